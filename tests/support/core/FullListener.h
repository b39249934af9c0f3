// An address on this machine that no longer takes connections, as a node switched off behind a
// router: a listener whose queue of connections is full drops every new request, so a connect to it
// waits until it gives up or is cancelled. Linux only.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

class FullListener {
public:
    FullListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(m_fd, 0) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        m_port = ntohs(a.sin_port);
    }
    ~FullListener() {
        for (int fd : m_fillers) ::close(fd);
        if (m_fd >= 0) ::close(m_fd);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    bool Ok() const { return m_port != 0; }
    unsigned short Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Fills the queue (nothing is ever accepted): later connects wait. A connection taken before
    // stays in the queue when its client closes it.
    void Fill() {
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(m_port);
            (void)::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            m_fillers.push_back(fd);
        }
    }
    // Connects to this address that wait for an answer now (the kernel's table of sockets: the
    // fillers' own count too).
    int WaitingConnects() const {
        std::ifstream f("/proc/net/tcp");
        std::string line;
        std::getline(f, line);
        char remote[16];
        std::snprintf(remote, sizeof remote, "0100007F:%04X", m_port);
        int n = 0;
        while (std::getline(f, line)) {
            std::istringstream in(line);
            std::string slot, local, rem, state;
            in >> slot >> local >> rem >> state;
            if (rem == remote && state == "02") ++n;  // SYN_SENT
        }
        return n;
    }

private:
    int m_fd = -1;
    unsigned short m_port = 0;
    std::vector<int> m_fillers;
};

}  // namespace testsupport
