// Download of a 4 MiB image over loopback TFTP. Ours must keep at least half of tftp-hpa's
// client's throughput on the same file into the same server.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "PeerProcess.h"
#include "tftp/Client.h"
#include "tftp/Server.h"

namespace {

constexpr std::size_t kImage = 4u << 20;

// Takes every write and keeps only its size.
class Discard : public tftp::ServerHandler {
public:
    // Reads are refused with a not-found error, so this server only takes uploads.
    bool openRead(const std::string&, tftp::Bytes&, std::uint16_t& code, std::string& text) override {
        code = tftp::kErrNotFound;
        text = "no files";
        return false;
    }
    std::unique_ptr<tftp::WriteSink> openWrite(const std::string&, std::uint16_t&, std::string&) override {
        // Each upload gets its own sink, handed over to the caller, so byte counts of separate
        // transfers do not mix.
        return std::make_unique<Sink>();
    }

private:
    struct Sink : tftp::WriteSink {
        std::size_t n = 0;
        bool write(const std::uint8_t*, std::size_t k) override {
            n += k;
            return true;
        }
        void finish(bool) override {}
    };
};

tftp::Bytes image() {
    tftp::Bytes b(kImage);
    // The first term repeats every 256 bytes; the second adds one for each 4096 bytes, so
    // neighbouring 4 KiB stretches differ: byte 0 is 0 and byte 4096 is 1.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 31 + (i >> 12));
    return b;
}

void BM_OurClient(benchmark::State& state) {
    Discard files;
    tftp::Server server(files);
    tftp::Endpoint peer;
    if (!server.isOpen() || !tftp::resolve("127.0.0.1", server.port(), peer)) {
        state.SkipWithError("no loopback server");
        return;
    }
    const tftp::Bytes data = image();
    tftp::ClientOptions o;
    // At 512 the image fills 8192 blocks exactly, and TFTP then needs an empty block to mark the
    // end. At 1428 it takes 2938 blocks, the last holding 268 bytes.
    o.blockSize = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        const auto r = tftp::put(peer, "2/SWDownload3", data, o);
        if (!r.ok) state.SkipWithError("transfer failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImage));
}
BENCHMARK(BM_OurClient)->Arg(512)->Arg(1428)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HpaClient(benchmark::State& state) {
    if (!tftptest::haveTftpHpa()) {
        state.SkipWithError("tftp-hpa is not installed");
        return;
    }
    Discard files;
    tftp::Server server(files);
    // The process id keeps benchmark processes running at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / ("bench-tftp-" + std::to_string(::getpid()) + ".bin");
    {
        const tftp::Bytes data = image();
        // The enclosing block closes the stream, which flushes the file to its full length before
        // the client reads it.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    for (auto _ : state) {
        if (!tftptest::hpaClient(server.port(), {"put", path.string(), "2/SWDownload3"}))
            state.SkipWithError("tftp-hpa's transfer failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImage));
    std::error_code ec;
    // With the error code overload, a failed removal does not throw.
    std::filesystem::remove(path, ec);
}
BENCHMARK(BM_HpaClient)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
