#include "ovra/AsioTransport.h"

#include <termios.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <asio.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "base/Clock.h"
#include "ovra/OvraResults.h"

namespace ovra {

namespace {

// A connect in progress looks at its cancel flag this often.
constexpr std::chrono::milliseconds kConnectSlice{10};

// One stream (socket or serial port) served by a thread of its own. Reads run all the
// time and queue what arrives; callers wait on the process clock for it.
template <class Stream>
class StreamTransport final : public Transport {
public:
    StreamTransport(std::unique_ptr<asio::io_context> io, std::unique_ptr<Stream> stream, bool checksum)
        : m_io(std::move(io)), m_stream(std::move(stream)), m_checksum(checksum) {
        m_work.emplace(asio::make_work_guard(*m_io));
        startRead();
        m_thread = std::thread([this] { m_io->run(); });
    }

    ~StreamTransport() override {
        close();
        m_work.reset();
        m_io->stop();
        if (m_thread.joinable()) m_thread.join();
    }

    base::Result write(const Bytes& bytes) override {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_lost) return kLinkLost;
        }
        auto done = std::make_shared<std::promise<bool>>();
        auto result = done->get_future();
        auto data = std::make_shared<Bytes>(bytes);
        asio::post(*m_io, [this, data, done] {
            asio::async_write(*m_stream, asio::buffer(*data),
                              [this, data, done](const asio::error_code& ec, std::size_t) {
                                  if (ec) markLost();
                                  done->set_value(!ec);
                              });
        });
        // A peer that stops reading must not hold the caller for ever.
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            markLost();
            return kLinkLost;
        }
        return result.get() ? base::kOk : kLinkLost;
    }

    base::Result read(Bytes& in, base::TimePoint deadline, const std::atomic<bool>* goOn) override {
        std::unique_lock<std::mutex> lk(m_mutex);
        base::clock().waitUntil(lk, m_cv, deadline,
                                [this, goOn] { return !m_in.empty() || m_lost || (goOn && !*goOn); });
        if (!m_in.empty()) {
            in.insert(in.end(), m_in.begin(), m_in.end());
            m_in.clear();
            return base::kOk;
        }
        return m_lost ? kLinkLost : kTimeout;
    }

    void discardInput() override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_in.clear();
    }

    bool checksummed() const override { return m_checksum; }

    void close() override {
        std::promise<void> done;
        auto closed = done.get_future();
        asio::post(*m_io, [this, &done] {
            asio::error_code ec;
            m_stream->close(ec);
            done.set_value();
        });
        // The I/O thread runs until the destructor; wait so nothing touches the stream after.
        closed.wait();
        markLost();
    }

private:
    void startRead() {
        m_stream->async_read_some(asio::buffer(m_chunk), [this](const asio::error_code& ec, std::size_t n) {
            if (ec) {
                markLost();
                return;
            }
            {
                std::lock_guard<std::mutex> g(m_mutex);
                m_in.insert(m_in.end(), m_chunk.begin(), m_chunk.begin() + static_cast<std::ptrdiff_t>(n));
            }
            m_cv.notify_all();
            startRead();
        });
    }

    void markLost() {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_lost = true;
        }
        m_cv.notify_all();
    }

    std::unique_ptr<asio::io_context> m_io;
    std::unique_ptr<Stream> m_stream;
    bool m_checksum;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::array<std::uint8_t, 4096> m_chunk{};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    Bytes m_in;
    bool m_lost = false;
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<Transport> openTcp(const std::string& host, unsigned short port, int timeoutMs,
                                   base::Result* result, const std::atomic<bool>* goOn,
                                   const std::atomic<bool>* closing) {
    auto io = std::make_unique<asio::io_context>();
    auto socket = std::make_unique<asio::ip::tcp::socket>(*io);
    asio::error_code ec;
    asio::ip::tcp::resolver resolver(*io);
    auto endpoints = resolver.resolve(host, std::to_string(port), ec);
    if (ec) {
        if (result) *result = kUnknownNode;
        return nullptr;
    }
    // Connect with a bound wait so an unreachable host can't hang the caller.
    bool finished = false;
    asio::async_connect(*socket, endpoints, [&](const asio::error_code& e, const asio::ip::tcp::endpoint&) {
        ec = e;
        finished = true;
    });
    // In short slices: a host that drops the request leaves the connect waiting its whole time, and
    // the user's Cancel must end that wait as it ends any other.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!finished) {
        if (goOn && !goOn->load()) {
            if (result) *result = kCancelledBeforeSend;
            return nullptr;
        }
        if (closing && closing->load()) {
            if (result) *result = kNotConnected;
            return nullptr;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) break;
        io->run_for(std::min<std::chrono::steady_clock::duration>(end - now, kConnectSlice));
    }
    if (!finished || ec) {
        if (result) *result = kConnectFailed;
        return nullptr;
    }
    io->restart();
    socket->set_option(asio::ip::tcp::no_delay(true), ec);
    if (result) *result = base::kOk;
    return std::make_unique<StreamTransport<asio::ip::tcp::socket>>(std::move(io), std::move(socket), false);
}

std::unique_ptr<Transport> openSerial(const std::string& device, int speed, base::Result* result,
                                      std::string* why) {
    auto io = std::make_unique<asio::io_context>();
    auto port = std::make_unique<asio::serial_port>(*io);
    asio::error_code ec;
    port->open(device, ec);
    if (!ec) port->set_option(asio::serial_port::baud_rate(static_cast<unsigned>(speed)), ec);
    if (!ec) port->set_option(asio::serial_port::character_size(8), ec);
    if (!ec) port->set_option(asio::serial_port::parity(asio::serial_port::parity::none), ec);
    if (!ec) port->set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one), ec);
    if (!ec) port->set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none), ec);
    if (ec) {
        if (result) *result = kConnectFailed;
        if (why) *why = ec.message();
        return nullptr;
    }
    // Bytes left in the line from an earlier user belong to nobody.
    ::tcflush(port->native_handle(), TCIOFLUSH);
    if (result) *result = base::kOk;
    return std::make_unique<StreamTransport<asio::serial_port>>(std::move(io), std::move(port), true);
}

std::string serialPortProblem(const std::string& device) {
    asio::io_context io;
    asio::serial_port port(io);
    asio::error_code ec;
    // Opening sets the line up, which a device that is no terminal refuses.
    port.open(device, ec);
    if (!ec) port.close(ec);
    return ec ? ec.message() : std::string();
}

}  // namespace ovra
