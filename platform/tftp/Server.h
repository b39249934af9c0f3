// A TFTP server on one UDP port: each request runs on a thread of its own with a port of its own,
// and the handler decides what is read and where written data go.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tftp/Channel.h"

namespace tftp {

class WriteSink {
public:
    virtual ~WriteSink() = default;
    // Bytes kept from an earlier, broken write of the same file ("resume"); 0 when none.
    virtual std::uint64_t held() const { return 0; }
    // Drops what was held: the writer starts from the beginning.
    virtual void restart() {}
    virtual bool write(const std::uint8_t* data, std::size_t n) = 0;
    // The write ended: complete (ok) or broken.
    virtual void finish(bool ok) = 0;
};

class ServerHandler {
public:
    virtual ~ServerHandler() = default;
    // The file's bytes, or false with an error code and text for the client.
    virtual bool openRead(const std::string& name, Bytes& data, std::uint16_t& code, std::string& text) = 0;
    // Where written data go, or null with an error code and text.
    virtual std::unique_ptr<WriteSink> openWrite(const std::string& name, std::uint16_t& code, std::string& text) = 0;
    // False while the side has fallen silent: requests then get no answer at all.
    virtual bool answers() { return true; }
    // False when this one request gets no answer at all (a file the server cannot reach).
    virtual bool answersRequest(const std::string& /*fileName*/) { return true; }
};

class Server {
public:
    // Serves on address:port (port 0: a free one, see port()). The handler outlives the server.
    Server(ServerHandler& handler, const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool isOpen() const { return m_listen.isOpen(); }
    std::uint16_t port() const { return m_listen.localPort(); }
    // Ends every transfer and the listener; waits for their threads.
    void stop();

private:
    struct Session {
        std::thread thread;
        std::atomic<bool> finished{false};
        std::atomic<bool> closing{false};  // the transfer is over; only a repeated last block is answered
        Endpoint client;
        Bytes request;
    };
    void listen();
    void serve(Packet request, Endpoint client, Session& session);
    void reap(bool all);

    ServerHandler& m_handler;
    std::string m_address;
    Channel m_listen;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::list<std::unique_ptr<Session>> m_sessions;
    std::thread m_thread;
};

}  // namespace tftp
