// A UDP relay between a TFTP client and server on loopback that loses, repeats and delays chosen
// packets. The client sends its request to port(); each port the server answers from gets a port
// of the relay's own, so both ends see the other's transfer ids change as with a direct peer.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tftptest {

class LossyRelay {
public:
    enum class Fault {
        Drop,       // the packet is lost
        Duplicate,  // it arrives twice
        Late,       // a copy arrives again after the next packet the same way (out of order)
    };
    // opcode 3 DATA, 4 ACK, 6 OACK; the block number of DATA and ACK (0 for OACK). The fault hits
    // the first `times` packets that match.
    struct Rule {
        std::uint16_t op;
        std::uint16_t block;
        Fault fault;
        int times = 1;
    };

    // Relays to the server's request port on 127.0.0.1.
    LossyRelay(std::uint16_t serverPort, std::vector<Rule> rules);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    std::uint16_t port() const { return m_port; }
    // Packets of an opcode and block that reached the relay (before any fault).
    int seen(std::uint16_t op, std::uint16_t block);
    // Waits (5 s at most) until every rule has done all its faults; false if one has not.
    bool allFaultsDone();

private:
    // What a socket of the relay is for: the request port, the server side of a client, or the
    // client side of one of the server's transfer ids.
    struct Route {
        enum Kind { Front, Back, Mirror } kind;
        std::uint16_t clientPort;
        std::uint16_t serverTid;
    };
    void run();
    void relay(const Route& route, const std::uint8_t* data, std::size_t n, std::uint16_t fromPort);
    void send(int outFd, const std::uint8_t* data, std::size_t n, std::uint16_t toPort);
    int openSocket(Route route);

    std::uint16_t m_serverPort;
    std::uint16_t m_port = 0;
    int m_front = -1;
    std::mutex m_mutex;
    std::condition_variable m_relayed;
    std::vector<Rule> m_rules;
    std::map<std::pair<std::uint16_t, std::uint16_t>, int> m_seen;
    // Per client port: the socket that talks to the server for it.
    std::map<std::uint16_t, int> m_back;
    // Per (client port, server transfer id): the socket the client sees that id as.
    std::map<std::pair<std::uint16_t, std::uint16_t>, int> m_mirror;
    std::map<int, Route> m_routes;
    std::vector<int> m_done;  // faults done per rule
    struct Held {
        std::vector<std::uint8_t> bytes;
        std::uint16_t port;
    };
    std::map<int, std::vector<Held>> m_late;  // by the socket they leave from
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace tftptest
