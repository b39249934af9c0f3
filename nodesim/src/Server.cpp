/*
 * Serves one simulated node over loopback TCP and a pseudo-terminal, with a single background
 * thread running all the input and output. Listening and opening the terminal only queue the first
 * asynchronous operations; nothing is handled until start runs the io_context. Each TCP connection
 * has its own session, the terminal has one for its whole life, and all of them share the node.
 * Handlers queue their successor when they finish, so a chain ends simply by not doing so.
 */
#include "nodesim/src/Server.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <asio.hpp>
#include <cstdlib>
#include <thread>

#include "nodesim/src/Session.h"
#include "nodesim/src/handlers/sw_banks.h"

namespace sim {

namespace {

// The B constants are codes that need not equal the rate, hence the table. An unlisted speed gives
// 0, the value TCP connections pass too.
int speedOf(speed_t s) {
    switch (s) {
        case B110:
            return 110;
        case B300:
            return 300;
        case B600:
            return 600;
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

// One TCP connection: the session lives as long as reads go on.
class TcpConnection : public std::enable_shared_from_this<TcpConnection> {
public:
    TcpConnection(asio::ip::tcp::socket socket, std::shared_ptr<SimNode> node, Session::Log log)
        : m_socket(std::move(socket)), m_session(std::move(node), false, std::move(log)) {}

    void start() { read(); }

private:
    void read() {
        // The pending handler owns a reference to the connection. When a handler returns without
        // starting another operation, the last reference goes and the socket closes.
        auto self = shared_from_this();
        m_socket.async_read_some(
            asio::buffer(m_buf), [this, self](const asio::error_code& ec, std::size_t n) {
                if (ec) return;
                bool drop = false;
                // Shared, because the buffer must outlive this handler until async_write has
                // finished with it.
                auto out = std::make_shared<Bytes>(m_session.onBytes(m_buf.data(), n, 0, &drop));
                // On a drop the answer is thrown away unsent.
                if (drop) {
                    asio::error_code ignored;
                    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
                    m_socket.close(ignored);
                    return;
                }
                if (out->empty()) {
                    read();
                    return;
                }
                // The next read starts only after the whole answer is out, so m_buf and the
                // session are never used by two operations at once.
                asio::async_write(m_socket, asio::buffer(*out),
                                  [this, self, out](const asio::error_code& e, std::size_t) {
                                      if (!e) read();
                                  });
            });
    }

    asio::ip::tcp::socket m_socket;
    Session m_session;
    std::array<std::uint8_t, 4096> m_buf{};
};

}  // namespace

struct Server::Impl {
    std::shared_ptr<SimNode> node;
    // Declared before the acceptor and the master, so it is destroyed after them; both need it
    // while they close.
    asio::io_context io;
    std::optional<asio::ip::tcp::acceptor> acceptor;
    // The pty: the master is ours; we hold the serial side open too, so the master keeps
    // working between clients.
    std::optional<asio::posix::stream_descriptor> master;
    int slaveFd = -1;
    std::unique_ptr<Session> ptySession;
    std::array<std::uint8_t, 4096> ptyBuf{};
    std::thread thread;
    unsigned short tftpPort = 0;
    Session::Log log;

    void accept() {
        acceptor->async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket s) {
            if (ec) return;
            asio::error_code ignored;
            s.set_option(asio::ip::tcp::no_delay(true), ignored);
            // The connection copies the log here, so a later setLog doesn't reach it.
            std::make_shared<TcpConnection>(std::move(s), node, log)->start();
            accept();
        });
    }

    void readPty() {
        master->async_read_some(asio::buffer(ptyBuf), [this](const asio::error_code& ec, std::size_t n) {
            if (ec) return;
            termios t{};
            int speed = 0;
            // Asked anew for each read, as the client may change the line speed at any time.
            if (::tcgetattr(master->native_handle(), &t) == 0) speed = speedOf(cfgetospeed(&t));
            bool drop = false;
            Bytes out = ptySession->onBytes(ptyBuf.data(), n, speed, &drop);
            // A serial line can't be cut by the node: a plain drop loses this answer.
            (void)drop;
            if (!out.empty()) {
                asio::error_code e;
                // A blocking write: TCP clients wait until the terminal has taken the answer.
                asio::write(*master, asio::buffer(out), e);
            }
            readPty();
        });
    }
};

Server::Server(std::shared_ptr<SimNode> node) : m_impl(std::make_unique<Impl>()) {
    m_impl->node = std::move(node);
}

Server::~Server() {
    // The thread must be joined before the descriptors and Impl go away, since its handlers use
    // them.
    stop();
    if (m_impl->slaveFd >= 0) ::close(m_impl->slaveFd);
}

unsigned short Server::listenTcp(unsigned short port) {
    asio::error_code ec;
    m_impl->acceptor.emplace(m_impl->io);
    const asio::ip::tcp::endpoint ep(asio::ip::address_v4::loopback(), port);
    m_impl->acceptor->open(ep.protocol(), ec);
    // Lets a restarted server bind its port while old connections still linger in TIME_WAIT. Each
    // step runs only if the one before succeeded.
    if (!ec) m_impl->acceptor->set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) m_impl->acceptor->bind(ep, ec);
    if (!ec) m_impl->acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        m_impl->acceptor.reset();
        return 0;
    }
    m_impl->accept();
    // Read back from the socket, because for port 0 the number is known only after bind.
    const unsigned short tcp = m_impl->acceptor->local_endpoint().port();
    // The program finds a TCP node's file transfers (TFTP) on the same port over UDP.
    m_impl->tftpPort = swTftpPort(m_impl->node, tcp);
    return tcp;
}

unsigned short Server::tftpPort() const {
    return m_impl->tftpPort;
}

std::string Server::openPty() {
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0) return {};
    char name[128];
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        ::close(fd);
        return {};
    }
    // On Linux a master read fails once no one holds the serial side, which would end the readPty
    // chain.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        ::close(fd);
        return {};
    }
    // Raw mode matters: with echo on, the node's own answers would come back to it as input. 9600
    // is what readPty sees until a client sets another speed.
    termios t{};
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B9600);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    m_impl->slaveFd = slave;
    m_impl->master.emplace(m_impl->io, fd);
    m_impl->ptySession = std::make_unique<Session>(m_impl->node, true, m_impl->log);
    m_impl->readPty();
    return name;
}

void Server::setLog(std::function<void(const std::string&)> log) {
    m_impl->log = std::move(log);
}

void Server::start() {
    // A second call while running does nothing. Listen or open the terminal first: io.run()
    // returns as soon as it has no work.
    if (m_impl->thread.joinable()) return;
    m_impl->thread = std::thread([this] { m_impl->io.run(); });
}

void Server::stop() {
    // Handlers still queued don't run. Calling this again is harmless, which the destructor relies
    // on after an explicit stop.
    m_impl->io.stop();
    if (m_impl->thread.joinable()) m_impl->thread.join();
}

}  // namespace sim
