// Serves a simulated node over TCP on loopback and over a pseudo-terminal.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "nodesim/src/SimNode.h"

namespace sim {

class Server {
public:
    explicit Server(std::shared_ptr<SimNode> node);
    ~Server();  // stops and joins the I/O thread
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on 127.0.0.1:port (0: any free port); the port, or 0 on failure. The node's file
    // transfers (TFTP) are served on the same port over UDP, as the program looks for them.
    unsigned short listenTcp(unsigned short port = 0);
    // The UDP port of the file transfers; 0 when that side could not listen.
    unsigned short tftpPort() const;
    // Opens a pseudo-terminal; the path of its serial side, empty on failure. The node
    // sees the speed the other side set on the line.
    std::string openPty();
    // Every link's requests are told to log, one line each (set before serving).
    void setLog(std::function<void(const std::string&)> log);
    // Starts serving (once, after listenTcp/openPty).
    void start();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sim
