/*
 * Passes UDP datagrams between a client and a server on loopback from one thread of its own, and
 * applies the fault rules on the way. What the client sends arrives at the front socket or at a
 * mirror socket and leaves through a back socket kept for that client port. The server's answers
 * arrive at the back socket and leave through a mirror socket kept for that pair of client and
 * server ports. Sockets are opened when a first packet needs them, and m_routes tells what each is
 * for. The test's thread reads the counters while the relay runs, so m_mutex guards them together
 * with the socket maps.
 */
#include "LossyRelay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace tftptest {

namespace {

sockaddr_in loopbackAt(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

std::uint16_t portOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

}  // namespace

// m_done takes its size from the member m_rules, which is declared earlier and so already filled;
// the parameter has been moved from by then.
LossyRelay::LossyRelay(std::uint16_t serverPort, std::vector<Rule> rules)
    : m_serverPort(serverPort), m_rules(std::move(rules)), m_done(m_rules.size(), 0) {
    // Opened before the thread starts, so that port() is valid at once and m_routes needs no lock
    // here.
    m_front = openSocket({Route::Front, 0, 0});
    m_port = m_front >= 0 ? portOf(m_front) : 0;
    m_thread = std::thread([this] { run(); });
}

LossyRelay::~LossyRelay() {
    // The thread sees the flag within one poll timeout. The sockets are closed only after the
    // join, so it never polls a closed one.
    m_stop = true;
    m_thread.join();
    for (const auto& [fd, route] : m_routes) ::close(fd);
}

// Binds to a port the system picks and records the route, which makes run() poll the socket from
// its next round. Returns -1 on failure. Once the thread runs, the caller must hold m_mutex.
int LossyRelay::openSocket(Route route) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    const sockaddr_in a = loopbackAt(0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    m_routes[fd] = route;
    return fd;
}

int LossyRelay::seen(std::uint16_t op, std::uint16_t block) {
    std::lock_guard<std::mutex> g(m_mutex);
    const auto it = m_seen.find({op, block});
    // Looked up with find, so asking about a packet that never came adds no entry.
    return it == m_seen.end() ? 0 : it->second;
}

bool LossyRelay::allFaultsDone() {
    // The last packet of a transfer may still be on its way through the relay.
    std::unique_lock<std::mutex> lk(m_mutex);
    // relay() notifies after each packet, and the rules are then checked again under the lock.
    return m_relayed.wait_for(lk, std::chrono::seconds(5), [this] {
        for (std::size_t i = 0; i < m_rules.size(); ++i)
            if (m_done[i] < m_rules[i].times) return false;
        return true;
    });
}

void LossyRelay::run() {
    // Larger than any UDP payload, so no datagram is cut short.
    std::vector<std::uint8_t> buf(70000);
    while (!m_stop) {
        std::vector<pollfd> fds;
        {
            // The list is built anew each round because relay() may have added sockets. The lock
            // is released before the poll, so the test's thread is not kept waiting.
            std::lock_guard<std::mutex> g(m_mutex);
            for (const auto& [fd, route] : m_routes) fds.push_back({fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        for (const auto& p : fds) {
            if (!(p.revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                ::recvfrom(p.fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) continue;
            Route route;
            {
                // The route is copied and the lock released, because relay() locks the same mutex,
                // which cannot be locked twice by one thread.
                std::lock_guard<std::mutex> g(m_mutex);
                route = m_routes.at(p.fd);
            }
            relay(route, buf.data(), static_cast<std::size_t>(n), ntohs(from.sin_port));
        }
    }
}

void LossyRelay::relay(const Route& route, const std::uint8_t* data, std::size_t n, std::uint16_t fromPort) {
    std::lock_guard<std::mutex> g(m_mutex);
    int out = -1;
    std::uint16_t to = 0;
    switch (route.kind) {
        case Route::Front:
        case Route::Mirror: {
            // From the client: to the server's request port, or to the transfer id this socket stands for.
            auto& back = m_back[fromPort];
            // A new client port gives 0 and an earlier failed open left -1; either way a socket is
            // opened now.
            if (back <= 0) back = openSocket({Route::Back, fromPort, 0});
            out = back;
            // A first request goes to the server's known port. Later packets arrive at a mirror
            // socket, whose route holds the port the server answered from.
            to = route.kind == Route::Front ? m_serverPort : route.serverTid;
            break;
        }
        case Route::Back: {
            // From the server (fromPort is its transfer id) to the client this socket serves.
            auto& mirror = m_mirror[{route.clientPort, fromPort}];
            if (mirror <= 0) mirror = openSocket({Route::Mirror, route.clientPort, fromPort});
            out = mirror;
            to = route.clientPort;
            break;
        }
    }
    if (out < 0) return;
    // Both fields are big-endian: bytes 00 03 00 02 are opcode 3, block 2. Packets too short for a
    // field, and the block of other opcodes, count as 0.
    const std::uint16_t op = n >= 2 ? static_cast<std::uint16_t>((data[0] << 8) | data[1]) : 0;
    const std::uint16_t block =
        (op == 3 || op == 4) && n >= 4 ? static_cast<std::uint16_t>((data[2] << 8) | data[3]) : 0;
    ++m_seen[{op, block}];
    int copies = 1;
    bool late = false;
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        const Rule& r = m_rules[i];
        // A rule that has done all its faults is passed over, so a later rule for the same packet
        // can take its turn.
        if (r.op != op || r.block != block || m_done[i] >= r.times) continue;
        ++m_done[i];
        if (r.fault == Fault::Drop) copies = 0;
        if (r.fault == Fault::Duplicate) copies = 2;
        if (r.fault == Fault::Late) late = true;
        // One packet spends at most one rule.
        break;
    }
    for (int i = 0; i < copies; ++i) send(out, data, n, to);
    // Copies held back for this way go out behind the packet that follows them.
    auto held = std::move(m_late[out]);
    // A moved-from vector has no promised content, so it is emptied before it is used again.
    m_late[out].clear();
    for (const auto& h : held) send(out, h.bytes.data(), h.bytes.size(), h.port);
    // Stored after the held copies went out, so this one waits for the next packet from the same
    // socket. The bytes are copied because data points into the buffer run() reuses.
    if (late) m_late[out].push_back({std::vector<std::uint8_t>(data, data + n), to});
    m_relayed.notify_all();
}

void LossyRelay::send(int outFd, const std::uint8_t* data, std::size_t n, std::uint16_t toPort) {
    const sockaddr_in a = loopbackAt(toPort);
    ::sendto(outFd, data, n, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

}  // namespace tftptest
