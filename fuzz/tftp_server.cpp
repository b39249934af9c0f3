// The TFTP server's packet handling: a request and then the client's packets from the input, sent
// one after each packet of the server, to a server whose files answer by name: reads of any name
// but "missing" get a file, writes keep a held part when the name starts with 'r' (resume).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "support/Script.h"
#include "support/TftpLoopback.h"
#include "tftp/Server.h"

using namespace tftp;

namespace {

class Sink final : public WriteSink {
public:
    explicit Sink(std::uint64_t held) : m_held(held) {}
    std::uint64_t held() const override { return m_held; }
    void restart() override { m_held = 0; }
    bool write(const std::uint8_t*, std::size_t n) override {
        m_held += n;
        return m_held < (1u << 20);
    }
    void finish(bool) override {}

private:
    std::uint64_t m_held;
};

class Files final : public ServerHandler {
public:
    bool openRead(const std::string& name, Bytes& data, std::uint16_t& code, std::string& text) override {
        if (name == "missing") {
            code = kErrNotFound;
            text = "File not found";
            return false;
        }
        data.assign(name.size() * 97, 0xA5);
        return true;
    }
    std::unique_ptr<WriteSink> openWrite(const std::string& name, std::uint16_t& code,
                                         std::string& text) override {
        if (name.empty()) {
            code = kErrAccess;
            text = "No name";
            return nullptr;
        }
        return std::make_unique<Sink>(name[0] == 'r' ? name.size() * 64 : 0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzztftp::useShortTimeouts();
    static Files files;
    static Server server(files, "127.0.0.1", 0);
    static Channel client("127.0.0.1", 0);
    if (!server.isOpen() || !client.isOpen()) return 0;
    fuzztftp::drain(client);
    Endpoint listener, session;
    resolve("127.0.0.1", server.port(), listener);
    bool known = false;
    fuzznode::Script packets(data, size);
    Bytes in;
    Endpoint from;
    while (!packets.done()) {
        client.send(packets.next(), known ? session : listener);
        if (client.receive(in, from, 20, nullptr) == Channel::Wait::Got && from != listener) {
            session = from;
            known = true;
        }
    }
    // Ends the transfer, so no session waits out a long time-out the request asked for.
    if (known) client.send(encodeError(kErrUndefined, "done"), session);
    return 0;
}
