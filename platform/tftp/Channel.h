// One UDP socket of a transfer: send, and receive with a time-out that a stop flag cuts short.
#pragma once
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <atomic>
#include <cstdint>
#include <string>

#include "tftp/Packet.h"

namespace tftp {

using Endpoint = asio::ip::udp::endpoint;

// Process-wide timing of transfers. retries: repeats of a packet after a time-out before the
// transfer fails. The program keeps the defaults; tests shorten them.
struct Timing {
    int timeoutMs = 1000;
    int retries = 5;
};
Timing timing();
void setTiming(const Timing& t);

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

private:
    asio::io_context m_io;
    asio::ip::udp::socket m_socket;
    bool m_open = false;
};

}  // namespace tftp
