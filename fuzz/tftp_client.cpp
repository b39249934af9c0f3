// The TFTP client's packet handling: a read or a write against a peer whose answers come from the
// input, one datagram for each packet the client sends (the first from a stranger's port when
// asked), so every step of the lock-step and the option exchange meets any packet.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "support/Script.h"
#include "support/TftpLoopback.h"
#include "tftp/Client.h"

using namespace tftp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Channel peer("127.0.0.1", 0);
    static Channel stranger("127.0.0.1", 0);
    fuzztftp::useShortTimeouts();
    if (size < 1 || !peer.isOpen() || !stranger.isOpen()) return 0;
    const std::uint8_t mode = data[0];
    fuzztftp::drain(peer);
    fuzztftp::drain(stranger);

    std::atomic<bool> stop{false};
    std::thread answering([&] {
        fuzznode::Script answers(data + 1, size - 1);
        Bytes in;
        Endpoint from;
        bool first = true;
        while (!stop) {
            if (peer.receive(in, from, 20, &stop) != Channel::Wait::Got) continue;
            if (answers.done()) continue;
            const Bytes out = answers.next();
            (first && (mode & 0x40) ? stranger : peer).send(out, from);
            first = false;
        }
    });

    Endpoint server;
    resolve("127.0.0.1", peer.localPort(), server);
    static const std::size_t sizes[] = {0, 8, 512, 1428};
    ClientOptions o;
    o.blockSize = sizes[mode & 3];
    o.resume = mode & 4;
    std::uint64_t total = 0, last = 0;
    o.total = [&](std::uint64_t n) { total = n; };
    o.progress = [&](std::uint64_t n) {
        if (n < last) __builtin_trap();  // progress never goes back
        last = n;
    };
    if (mode & 8) {
        Bytes out;
        const ClientResult r = get(server, "fuzz", out, o);
        if (r.ok && r.blockSize == 0) __builtin_trap();
    } else {
        const Bytes file(static_cast<std::size_t>(mode >> 4) * 300, 0x5A);
        const ClientResult r = put(server, "fuzz", file, o);
        if (r.ok && r.firstBlock == 0) __builtin_trap();
    }
    stop = true;
    answering.join();
    (void)total;
    return 0;
}
