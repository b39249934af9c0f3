// One UDP socket of a transfer: send, and receive with a time-out that a stop flag cuts short.
#pragma once
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <atomic>
#include <cstdint>
#include <string>

#include "base/Clock.h"
#include "tftp/Packet.h"

namespace tftp {

using Endpoint = asio::ip::udp::endpoint;

// Process-wide timing of transfers. timeoutMs: the first wait for an answer; retries: repeats of
// a packet after a time-out before the transfer fails. The program keeps the defaults; tests
// shorten them.
struct Timing {
    int timeoutMs = 1000;
    int retries = 5;
};
Timing timing();
void setTiming(const Timing& t);

// The clock that times transfers: the system's, unless a test sets one (null restores it).
// Transfers keep their own seam so that a test's fake clock for other work leaves them alone.
void setClock(base::Clock* c);
base::Clock& transferClock();

// The waits for one packet's answer. Each resend doubles the wait, up to kMaxBackoff times the
// first one, so that a peer that resends only after a longer silence of its own (5 s for common
// clients, which restart that wait on every repeated packet of ours) gets its turn; after the
// wait that follows the last of `retries` resends the transfer fails. The defaults wait
// 1 + 2 + 4 + 8 + 16 + 32 = 63 s in all, past the 25 s after which such a client gives up.
class Backoff {
public:
    static constexpr int kMaxBackoff = 32;
    Backoff(int baseMs, int retries);
    int waitMs() const { return m_wait; }
    // The wait ran out: true when a resend is due (and the next wait is longer), false to give up.
    bool expired();
    // All that is waited for a silent peer before giving up.
    static std::int64_t totalMs(int baseMs, int retries);

private:
    int m_base, m_wait, m_left;
};

// "127.0.0.1", "localhost" or a numeric address with a port; false when it doesn't resolve.
bool resolve(const std::string& host, std::uint16_t port, Endpoint& out);

class Channel {
public:
    // Bound to address:port (port 0: any free one).
    explicit Channel(const std::string& address = "0.0.0.0", std::uint16_t port = 0);
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool isOpen() const { return m_open; }
    std::uint16_t localPort() const;
    bool send(const Bytes& packet, const Endpoint& to);

    enum class Wait { Got, Timeout, Stopped };
    // Waits up to timeoutMs for one datagram; a set stop flag ends the wait within 50 ms.
    Wait receive(Bytes& packet, Endpoint& from, int timeoutMs, const std::atomic<bool>* stop);
    // The same up to a time of transferClock(), so that packets that change nothing do not
    // put off a resend.
    Wait receiveUntil(Bytes& packet, Endpoint& from, base::TimePoint deadline, const std::atomic<bool>* stop);

private:
    asio::io_context m_io;
    asio::ip::udp::socket m_socket;
    bool m_open = false;
};

}  // namespace tftp
