/*
 * Sends and receives UDP packets for TFTP transfers, and holds the timing, clock and retry
 * back-off that go with them. A channel is usable only once its constructor has opened and bound
 * the socket. Receiving turns a timeout into a deadline on the replaceable clock, then alternates
 * socket reads with short polls until a packet, a stop or the deadline ends it.
 */
#include "tftp/Channel.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace tftp {

namespace {
std::mutex g_timingMutex;
Timing g_timing;
base::SystemClock g_systemClock;
std::atomic<base::Clock*> g_clock{&g_systemClock};
}  // namespace

void setClock(base::Clock* c) {
    // Only the pointer is kept, so a clock set here must outlive its use; null brings the system
    // clock back.
    g_clock.store(c ? c : &g_systemClock, std::memory_order_release);
}

base::Clock& transferClock() {
    return *g_clock.load(std::memory_order_acquire);
}

Backoff::Backoff(int baseMs, int retries) : m_base(std::max(1, baseMs)), m_wait(m_base), m_left(std::max(0, retries)) {}

// Uses up one retry and doubles the wait up to kMaxBackoff times the base; false means none are
// left. From 100 ms with 2 retries the waits are 100, 200 and 400, 700 in total, unless the cap
// cuts in.
bool Backoff::expired() {
    if (m_left == 0) return false;
    --m_left;
    m_wait = static_cast<int>(std::min<std::int64_t>(std::int64_t{m_wait} * 2, std::int64_t{m_base} * kMaxBackoff));
    return true;
}

std::int64_t Backoff::totalMs(int baseMs, int retries) {
    Backoff b(baseMs, retries);
    std::int64_t total = b.waitMs();
    while (b.expired()) total += b.waitMs();
    return total;
}

Timing timing() {
    std::lock_guard<std::mutex> g(g_timingMutex);
    return g_timing;
}

void setTiming(const Timing& t) {
    std::lock_guard<std::mutex> g(g_timingMutex);
    g_timing = t;
}

bool resolve(const std::string& host, std::uint16_t port, Endpoint& out) {
    asio::error_code ec;
    const std::string h = host == "localhost" || host.empty() ? std::string("127.0.0.1") : host;
    // Takes numeric addresses only; apart from "localhost", a host name fails here without a DNS
    // query.
    const auto addr = asio::ip::make_address(h, ec);
    if (ec) return false;
    out = Endpoint(addr, port);
    return true;
}

Channel::Channel(const std::string& address, std::uint16_t port) : m_socket(m_io) {
    Endpoint at;
    if (!resolve(address, port, at)) return;
    asio::error_code ec;
    m_socket.open(at.protocol(), ec);
    if (ec) return;
    m_socket.bind(at, ec);
    if (ec) return;
    // The receive loop relies on this: a blocking read would see neither its stop flag nor its
    // deadline.
    m_socket.non_blocking(true, ec);
    m_open = !ec;
}

std::uint16_t Channel::localPort() const {
    asio::error_code ec;
    const auto ep = m_socket.local_endpoint(ec);
    return ec ? 0 : ep.port();
}

bool Channel::send(const Bytes& packet, const Endpoint& to) {
    if (!m_open) return false;
    asio::error_code ec;
    m_socket.send_to(asio::buffer(packet), to, 0, ec);
    return !ec;
}

Channel::Wait Channel::receive(Bytes& packet, Endpoint& from, int timeoutMs, const std::atomic<bool>* stop) {
    return receiveUntil(packet, from, transferClock().now() + base::Millis(timeoutMs), stop);
}

Channel::Wait Channel::receiveUntil(Bytes& packet, Endpoint& from, base::TimePoint deadline,
                                    const std::atomic<bool>* stop) {
    packet.resize(kMaxBlockSize + 4);
    for (;;) {
        if (stop && stop->load()) return Wait::Stopped;
        asio::error_code ec;
        const std::size_t n = m_socket.receive_from(asio::buffer(packet), from, 0, ec);
        if (!ec) {
            packet.resize(n);
            return Wait::Got;
        }
        // A refused connection is the late echo of an earlier send to a closed port, not the end
        // of this socket, so the wait goes on.
        if (ec != asio::error::would_block && ec != asio::error::try_again && ec != asio::error::connection_refused)
            return Wait::Timeout;
        const auto left = deadline - transferClock().now();
        if (left.count() <= 0) return Wait::Timeout;
        // Sleeps at most 50 ms at a time, so a stop is noticed soon even with a distant deadline.
        pollfd p{m_socket.native_handle(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

}  // namespace tftp
