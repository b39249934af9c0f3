#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "LossyRelay.h"
#include "PeerProcess.h"
#include "base/FakeClock.h"
#include "nodesim/src/Server.h"
#include "nodesim/src/handlers/sw_banks.h"
#include "ovra/OvraCore.h"
#include "ovra/ScopedConfigDir.h"
#include "support/sim/SimLink.h"
#include "tftp/Client.h"
#include "tftp/Server.h"
#include "tftp/TftpApi.h"

namespace fs = std::filesystem;
using tftp::Bytes;

namespace {

Bytes pattern(std::size_t n, unsigned seed = 7) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 8));
    return b;
}

Bytes readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("vm-tftp-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial()));
        fs::create_directories(path);
        fs::permissions(path, fs::perms::all);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    static int& serial() {
        static int n = 0;
        return n;
    }
};

tftp::Endpoint loopback(std::uint16_t port) {
    tftp::Endpoint e;
    tftp::resolve("127.0.0.1", port, e);
    return e;
}

// Short time-outs, restored after each test.
struct FastTiming {
    tftp::Timing old = tftp::timing();
    explicit FastTiming(int ms = 100, int retries = 3) { tftp::setTiming({ms, retries}); }
    ~FastTiming() { tftp::setTiming(old); }
};

// Files in memory; writes land in written[name].
class MemoryFiles : public tftp::ServerHandler {
public:
    std::mutex mutex;
    std::map<std::string, Bytes> files;
    std::map<std::string, Bytes> written;
    std::map<std::string, bool> complete;
    std::condition_variable finished;

    // Waits (10 s at most) until the write of name has ended; true when it ended complete.
    bool waitComplete(const std::string& name) {
        std::unique_lock<std::mutex> lk(mutex);
        finished.wait_for(lk, std::chrono::seconds(10), [&] { return complete.count(name) != 0; });
        return complete.count(name) && complete[name];
    }

    bool openRead(const std::string& name, Bytes& data, std::uint16_t& code, std::string& text) override {
        std::lock_guard<std::mutex> g(mutex);
        const auto it = files.find(name);
        if (it == files.end()) {
            code = tftp::kErrNotFound;
            text = "File not found";
            return false;
        }
        data = it->second;
        return true;
    }
    class Sink : public tftp::WriteSink {
    public:
        Sink(MemoryFiles& f, std::string n) : files(f), name(std::move(n)) {}
        std::uint64_t held() const override {
            std::lock_guard<std::mutex> g(files.mutex);
            return files.written[name].size();
        }
        void restart() override {
            std::lock_guard<std::mutex> g(files.mutex);
            files.written[name].clear();
        }
        bool write(const std::uint8_t* d, std::size_t n) override {
            std::lock_guard<std::mutex> g(files.mutex);
            auto& b = files.written[name];
            b.insert(b.end(), d, d + n);
            return true;
        }
        void finish(bool ok) override {
            std::lock_guard<std::mutex> g(files.mutex);
            files.complete[name] = ok;
            files.finished.notify_all();
        }
        MemoryFiles& files;
        std::string name;
    };
    std::unique_ptr<tftp::WriteSink> openWrite(const std::string& name, std::uint16_t&, std::string&) override {
        return std::make_unique<Sink>(*this, name);
    }
};

}  // namespace

TEST(TftpPacket, RequestsAndAnswersRoundTrip) {
    const auto rq = tftp::decode(
        tftp::encodeRequest(tftp::Op::Wrq, "1/SWDownload7", {{"blksize", "1428"}, {"tsize", "99"}}).data(),
        tftp::encodeRequest(tftp::Op::Wrq, "1/SWDownload7", {{"blksize", "1428"}, {"tsize", "99"}}).size());
    ASSERT_TRUE(rq);
    EXPECT_EQ(rq->op, tftp::Op::Wrq);
    EXPECT_EQ(rq->fileName, "1/SWDownload7");
    EXPECT_EQ(rq->mode, "octet");
    EXPECT_EQ(rq->option("BLKSIZE"), "1428");
    EXPECT_EQ(rq->option("tsize"), "99");
    const Bytes d = tftp::encodeData(65535, reinterpret_cast<const std::uint8_t*>("ab"), 2);
    const auto data = tftp::decode(d.data(), d.size());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->block, 65535);
    EXPECT_EQ(data->data, (Bytes{'a', 'b'}));
}

TEST(TftpPacket, MalformedPacketsAreRefused) {
    const std::vector<Bytes> bad = {
        {},
        {0},
        {0, 1, 'f', 0},                  // request without a mode
        {0, 1, 'f', 0, 'o', 'c'},        // mode without its terminator
        {0, 2, 'f', 0, 'o', 0, 'x', 0},  // an option without a value
        {0, 3, 0},                       // DATA without a block number
        {0, 4, 0},                       // short ACK
        {0, 9, 0, 0},                    // unknown opcode
    };
    for (const auto& b : bad) EXPECT_FALSE(tftp::decode(b.data(), b.size())) << b.size();
    EXPECT_FALSE(tftp::numberOption("12a", 0, 100));
    EXPECT_FALSE(tftp::numberOption("101", 0, 100));
    EXPECT_EQ(tftp::numberOption("100", 0, 100), 100u);
}

// Our client against tftp-hpa's server, both ways, with the options negotiated.
TEST(TftpInterop, OurClientWithTftpdHpa) {
    if (!tftptest::haveTftpHpa()) GTEST_SKIP() << "tftp-hpa is not installed";
    TempDir dir;
    tftptest::TftpdHpa server(dir.path.string());
    ASSERT_TRUE(server.running());
    struct Case {
        std::size_t size, blockSize;
    };
    // Empty, exactly one and three blocks, a ragged end, and plain RFC 1350 (no options).
    const Case cases[] = {{0, 1428}, {1428, 1428}, {3 * 1428, 1428}, {100000, 1428}, {4 * 512, 0}, {700, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, block size " << c.blockSize);
        const Bytes want = pattern(c.size, static_cast<unsigned>(c.size));
        const std::string name = "up" + std::to_string(c.size) + "-" + std::to_string(c.blockSize);
        tftp::ClientOptions o;
        o.blockSize = c.blockSize;
        std::uint64_t total = 0, last = 0;
        o.total = [&](std::uint64_t n) { total = n; };
        o.progress = [&](std::uint64_t k) { last = k; };
        const auto put = tftp::put(loopback(server.port()), server.remoteName(name), want, o);
        ASSERT_TRUE(put.ok) << put.error;
        EXPECT_EQ(put.blockSize, c.blockSize ? c.blockSize : 512u);
        const std::size_t bs = put.blockSize;
        EXPECT_EQ(total, c.size / bs + 1);
        EXPECT_EQ(last, c.size / bs + 1);
        EXPECT_EQ(readAll(dir.path / name), want);

        Bytes got;
        total = 0;
        last = 0;
        const auto get = tftp::get(loopback(server.port()), server.remoteName(name), got, o);
        ASSERT_TRUE(get.ok) << get.error;
        EXPECT_EQ(got, want);
        EXPECT_EQ(last, c.size / bs + 1);
        if (c.blockSize) {
            EXPECT_EQ(total, c.size / bs + 1);  // known from the negotiated tsize
        }
    }
    Bytes none;
    const auto missing = tftp::get(loopback(server.port()), server.remoteName("no-such-file"), none, {});
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());
}

// tftp-hpa's client against our server, both ways.
TEST(TftpInterop, HpaClientWithOurServer) {
    if (!tftptest::haveTftpHpa()) GTEST_SKIP() << "tftp-hpa is not installed";
    TempDir dir;
    MemoryFiles files;
    tftp::Server server(files);
    ASSERT_TRUE(server.isOpen());
    for (std::size_t size : {std::size_t{0}, std::size_t{512 * 4}, std::size_t{3000}}) {
        SCOPED_TRACE(size);
        const Bytes want = pattern(size, 3);
        const std::string name = "f" + std::to_string(size);
        {
            std::lock_guard<std::mutex> g(files.mutex);
            files.files[name] = want;
        }
        const fs::path local = dir.path / ("got-" + name);
        ASSERT_TRUE(tftptest::hpaClient(server.port(), {"get", name, local.string()}));
        EXPECT_EQ(readAll(local), want);

        const fs::path src = dir.path / ("src-" + name);
        writeAll(src, want);
        ASSERT_TRUE(tftptest::hpaClient(server.port(), {"put", src.string(), "w" + name}));
        // The server's side of the transfer ends just after the client's.
        for (int i = 0; i < 100; ++i) {
            {
                std::lock_guard<std::mutex> g(files.mutex);
                if (files.complete.count("w" + name)) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> g(files.mutex);
        EXPECT_TRUE(files.complete["w" + name]);
        EXPECT_EQ(files.written["w" + name], want);
    }
    // tftp-hpa's client ends well even on a refusal; it must have received nothing.
    tftptest::hpaClient(server.port(), {"get", "missing", (dir.path / "x").string()});
    EXPECT_TRUE(!fs::exists(dir.path / "x") || fs::file_size(dir.path / "x") == 0);
}

TEST(TftpClientServer, ResumeContinuesAfterTheBlocksTheServerHolds) {
    FastTiming fast;
    MemoryFiles files;
    tftp::Server server(files);
    const Bytes want = pattern(5000);
    {
        std::lock_guard<std::mutex> g(files.mutex);
        files.written["img"] = Bytes(want.begin(), want.begin() + 2 * 1024);
    }
    tftp::ClientOptions o;
    o.blockSize = 1024;
    o.resume = true;
    std::vector<std::uint64_t> steps;
    o.progress = [&](std::uint64_t k) { steps.push_back(k); };
    const auto r = tftp::put(loopback(server.port()), "img", want, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.firstBlock, 3u);
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{3, 4, 5}));
    server.stop();
    EXPECT_EQ(files.written["img"], want);

    // Without resume the server starts from nothing.
    tftp::Server again(files);
    o.resume = false;
    steps.clear();
    ASSERT_TRUE(tftp::put(loopback(again.port()), "img", want, o).ok);
    EXPECT_EQ(steps.front(), 1u);
    again.stop();
    EXPECT_EQ(files.written["img"], want);
}

namespace {

// Records the events of the transfer API.
struct Recorder {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int, std::intptr_t>> events;
    Bytes uploaded;
    std::atomic<int> afterKill{0};
    bool killed = false;

    static std::int32_t callback(void* ctx, std::int32_t, std::uint16_t event, std::intptr_t* data) {
        auto* r = static_cast<Recorder*>(ctx);
        std::lock_guard<std::mutex> g(r->mutex);
        if (r->killed) ++r->afterKill;
        r->events.emplace_back(event, data[0]);
        if (event == 6 && data[0] == -1 && data[1]) r->uploaded = readAll(reinterpret_cast<const char*>(data[1]));
        r->cv.notify_all();
        return 0;
    }
    bool ended() const {
        for (const auto& [e, w] : events)
            if (e == 1 || (e == 6 && w == -1)) return true;
        return false;
    }
    bool waitEnd(int ms = 10000) {
        std::unique_lock<std::mutex> lk(mutex);
        return cv.wait_for(lk, std::chrono::milliseconds(ms), [this] { return ended(); });
    }
};

// A node peer for the API: a simulated link whose address maps to a server of ours.
struct ApiPeer {
    testsupport::SimLink link;
    MemoryFiles files;
    tftp::Server server{files};
    ApiPeer() {
        const std::uint16_t port = server.port();
        tftp::registerPeer(link.core().GetWaypoint(), [port](std::string& host, std::uint16_t& p) {
            host = "127.0.0.1";
            p = port;
            return true;
        });
    }
    ~ApiPeer() { tftp::unregisterPeer(link.core().GetWaypoint()); }
};

}  // namespace

TEST(TftpApi, UploadAndDownloadReportCountProgressAndEnd) {
    ApiPeer peer;
    tftp::setBlockSize(512);
    const Bytes list = pattern(1200);
    {
        std::lock_guard<std::mutex> g(peer.files.mutex);
        peer.files.files["3/SWUnitConf"] = list;
    }
    const std::int32_t h = TFTPRegisterSubsystem("test");
    Recorder up;
    const std::int32_t id =
        TFTPRegisterUpload(h, "SWUnitConf", 3, &Recorder::callback, &up, &peer.link.core(), nullptr);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(up.events.empty());  // idle until activated
    ASSERT_EQ(TFTPActivateTransaction(id), 0);
    EXPECT_LT(TFTPActivateTransaction(id), 0);  // once only
    ASSERT_TRUE(up.waitEnd());
    {
        std::lock_guard<std::mutex> g(up.mutex);
        const std::vector<std::pair<int, std::intptr_t>> want = {{2, 3}, {6, 1}, {6, 2}, {6, 3}, {6, -1}};
        EXPECT_EQ(up.events, want);
        EXPECT_EQ(up.uploaded, list);
    }

    TempDir dir;
    const Bytes image = pattern(1024, 9);  // two full blocks and the empty closing one
    writeAll(dir.path / "img.bin", image);
    Recorder down;
    const std::int32_t did = TFTPRegisterDownload(h, "SWDownload5", (dir.path / "img.bin").c_str(), 1001,
                                                  &Recorder::callback, &down, 0, &peer.link.core(), nullptr);
    ASSERT_GT(did, 0);
    ASSERT_EQ(TFTPActivateTransaction(did), 0);
    ASSERT_TRUE(down.waitEnd());
    {
        std::lock_guard<std::mutex> g(down.mutex);
        const std::vector<std::pair<int, std::intptr_t>> want = {{2, 3}, {6, 1}, {6, 2}, {6, 3}, {6, -1}};
        EXPECT_EQ(down.events, want);
    }
    peer.server.stop();
    EXPECT_EQ(peer.files.written["1001/SWDownload5"], image);
    TFTPUnregisterSubsystem(h);
    tftp::setBlockSize(1428);
}

TEST(TftpApi, RefusedTransferGivesEventOne) {
    FastTiming fast;
    ApiPeer peer;
    const std::int32_t h = TFTPRegisterSubsystem("test");
    Recorder r;
    const std::int32_t id = TFTPRegisterUpload(h, "SWUnitConf", 9, &Recorder::callback, &r, &peer.link.core(), nullptr);
    ASSERT_EQ(TFTPActivateTransaction(id), 0);
    ASSERT_TRUE(r.waitEnd());
    {
        // Released before the unregister below: it ends transfers, which takes their callback locks.
        std::lock_guard<std::mutex> g(r.mutex);
        ASSERT_EQ(r.events.size(), 1u);
        EXPECT_EQ(r.events[0].first, 1);
        // The node's transfer side answered: a refusal, not silence.
        EXPECT_EQ(r.events[0].second, 1);
    }
    // A missing image fails the same way, refused by no node.
    Recorder d;
    const std::int32_t did = TFTPRegisterDownload(h, "SWDownload1", "/nonexistent/image.bin", 1, &Recorder::callback,
                                                  &d, 0, &peer.link.core(), nullptr);
    ASSERT_EQ(TFTPActivateTransaction(did), 0);
    ASSERT_TRUE(d.waitEnd());
    EXPECT_EQ(d.events.front().first, 1);
    EXPECT_EQ(d.events.front().second, 0);
    TFTPUnregisterSubsystem(h);
    EXPECT_LT(TFTPRegisterUpload(h, "SWUnitConf", 1, &Recorder::callback, &r, &peer.link.core(), nullptr), 0);
}

// With a limit on transfers, a registration beyond it fails until one of them ends; an unlimited
// library takes them again.
TEST(TftpApi, ARegistrationBeyondTheTransferLimitFails) {
    const std::int32_t h = TFTPRegisterSubsystem("test");
    Recorder r;
    tftp::setTransferLimit(1);
    const std::int32_t first = TFTPRegisterUpload(h, "SWUnitConf", 1, &Recorder::callback, &r, nullptr, nullptr);
    EXPECT_GE(first, 0);
    EXPECT_LT(TFTPRegisterUpload(h, "SWUnitConf", 2, &Recorder::callback, &r, nullptr, nullptr), 0);
    EXPECT_LT(TFTPRegisterDownload(h, "SWDownload1", "image.bin", 2, &Recorder::callback, &r, 0, nullptr, nullptr), 0);
    EXPECT_EQ(TFTPKillTransaction(first), 0);
    const std::int32_t next = TFTPRegisterUpload(h, "SWUnitConf", 2, &Recorder::callback, &r, nullptr, nullptr);
    EXPECT_GE(next, 0);
    tftp::setTransferLimit(0);
    EXPECT_LT(TFTPRegisterUpload(h, "SWUnitConf", 3, &Recorder::callback, &r, nullptr, nullptr), 0);
    tftp::setTransferLimit(static_cast<std::size_t>(-1));
    EXPECT_GE(TFTPRegisterUpload(h, "SWUnitConf", 3, &Recorder::callback, &r, nullptr, nullptr), 0);
    TFTPUnregisterSubsystem(h);
}

namespace {

// A peer that takes requests and never answers.
struct SilentPeer {
    testsupport::SimLink link;
    tftp::Channel socket{"127.0.0.1", 0};
    SilentPeer() {
        const std::uint16_t port = socket.localPort();
        tftp::registerPeer(link.core().GetWaypoint(), [port](std::string& host, std::uint16_t& p) {
            host = "127.0.0.1";
            p = port;
            return true;
        });
    }
    ~SilentPeer() { tftp::unregisterPeer(link.core().GetWaypoint()); }
};

}  // namespace

TEST(TftpApi, TransferThatNeverEndsTimesOut) {
    FastTiming fast(50, 3);
    SilentPeer peer;
    const std::int32_t h = TFTPRegisterSubsystem("test");
    Recorder r;
    const std::int32_t id = TFTPRegisterUpload(h, "SWUnitConf", 1, &Recorder::callback, &r, &peer.link.core(), nullptr);
    ASSERT_EQ(TFTPActivateTransaction(id), 0);
    ASSERT_TRUE(r.waitEnd(5000));
    EXPECT_EQ(r.events.back().first, 1);
    EXPECT_EQ(r.events.back().second, 0);
    TFTPUnregisterSubsystem(h);
}

// "Continue after errors" is a download setting: a read from the node asks a silent peer no longer
// with it on than with it off.
TEST(TftpApi, AReadAsksASilentPeerAsOftenWhateverTheDownloadsContinueSetting) {
    FastTiming fast(50, 3);
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        TFTPSetContinueOnErrorFlag(flag);
        SilentPeer peer;
        const std::int32_t h = TFTPRegisterSubsystem("test");
        Recorder r;
        const std::int32_t id =
            TFTPRegisterUpload(h, "SWUnitConf", 1, &Recorder::callback, &r, &peer.link.core(), nullptr);
        ASSERT_EQ(TFTPActivateTransaction(id), 0);
        ASSERT_TRUE(r.waitEnd(60000));
        TFTPUnregisterSubsystem(h);
        int requests = 0;
        Bytes packet;
        tftp::Endpoint from;
        while (peer.socket.receive(packet, from, 0, nullptr) == tftp::Channel::Wait::Got) ++requests;
        EXPECT_EQ(requests, 4);  // the request and its three repeats
    }
    TFTPSetContinueOnErrorFlag(0);
}

TEST(TftpApi, KilledTransferEndsOnceAndCallsNoMore) {
    FastTiming slow(60000, 5);  // the peer's silence alone would keep it for minutes
    SilentPeer peer;
    const std::int32_t h = TFTPRegisterSubsystem("test");
    Recorder r;
    const std::int32_t id = TFTPRegisterUpload(h, "SWUnitConf", 1, &Recorder::callback, &r, &peer.link.core(), nullptr);
    ASSERT_EQ(TFTPActivateTransaction(id), 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(TFTPKillTransaction(id), 0);
    {
        std::lock_guard<std::mutex> g(r.mutex);
        r.killed = true;
        ASSERT_EQ(r.events.size(), 1u);
        EXPECT_EQ(r.events[0].first, 1);
    }
    EXPECT_LT(TFTPKillTransaction(id), 0);  // gone
    TFTPUnregisterSubsystem(h);             // joins the transfer's thread
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(r.afterKill, 0);
    // Killing a transfer that never started gives no event.
    const std::int32_t h2 = TFTPRegisterSubsystem("test");
    Recorder idle;
    const std::int32_t id2 =
        TFTPRegisterUpload(h2, "SWUnitConf", 1, &Recorder::callback, &idle, &peer.link.core(), nullptr);
    EXPECT_EQ(TFTPKillTransaction(id2), 0);
    EXPECT_TRUE(idle.events.empty());
    TFTPUnregisterSubsystem(h2);
}

// A node served over TCP is found where the link leads: its TCP port number over UDP, whether the
// link was opened by host:port or by a name of the nodes file.
TEST(TftpApi, ANodeOverTcpServesItsUnitsFilesWhereTheLinkLeads) {
    auto node = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(node);
    sim::Server server(node);
    const unsigned short port = server.listenTcp();
    ASSERT_NE(port, 0);
    server.start();
    ovratest::ScopedConfigDir config("tftp-nodes");
    config.write("nodes", "site12 127.0.0.1:" + std::to_string(port) + "\n");
    const std::string hostPort = "127.0.0.1:" + std::to_string(port);
    for (const std::string& address :
         {hostPort, hostPort + ",TIME=60000", std::string("site12"), std::string("site12,TIME=60000")}) {
        SCOPED_TRACE(address);
        COvraCore link;
        CString a = address;
        ASSERT_EQ(link.ConnectToNode(a, nullptr), base::kOk);
        const std::int32_t h = TFTPRegisterSubsystem("test");
        Recorder r;
        const std::int32_t id =
            TFTPRegisterUpload(h, "SWUnitConf", 1, &Recorder::callback, &r, &link, nullptr);
        ASSERT_GT(id, 0);
        ASSERT_EQ(TFTPActivateTransaction(id), 0);
        ASSERT_TRUE(r.waitEnd(60000));
        Bytes kept;
        {
            auto store = sim::swStore(*node);
            std::lock_guard<std::mutex> g(store->mutex);
            kept = store->records(1);
        }
        {
            std::lock_guard<std::mutex> g(r.mutex);
            ASSERT_FALSE(r.events.empty());
            EXPECT_EQ(r.events.back(), (std::pair<int, std::intptr_t>{6, -1}));
            EXPECT_EQ(r.uploaded.size(), 2u * 140u);  // banks 0 and 1
            EXPECT_EQ(r.uploaded, kept);
        }
        TFTPUnregisterSubsystem(h);
        link.CloseT();
    }
}

TEST(TftpBackoff, WaitsDoubleUpToACeilingAndOutlastAPeerThatResendsEveryFiveSeconds) {
    struct Case {
        int baseMs, retries;
        std::vector<int> waits;
    };
    const Case cases[] = {
        {1000, 5, {1000, 2000, 4000, 8000, 16000, 32000}},
        {1000, 7, {1000, 2000, 4000, 8000, 16000, 32000, 32000, 32000}},  // no longer than 32 first waits
        {5000, 1, {5000, 10000}},                                         // the peer asked for 5 s
        {100, 0, {100}},
        {0, 1, {1, 2}},  // never a wait of nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baseMs << " ms, " << c.retries << " retries");
        tftp::Backoff b(c.baseMs, c.retries);
        std::vector<int> waits{b.waitMs()};
        while (b.expired()) waits.push_back(b.waitMs());
        EXPECT_EQ(waits, c.waits);
        EXPECT_FALSE(b.expired());
    }
    // By default a silent peer is waited for as long as tftp-hpa's server does (63 first waits),
    // well past its client, which resends after 5 s of silence and gives up after 25 s.
    EXPECT_EQ(tftp::Backoff::totalMs(1000, 5), 63000);
    EXPECT_GT(tftp::Backoff::totalMs(tftp::Timing{}.timeoutMs, tftp::Timing{}.retries), 25000 + 5000);
}

namespace {

// The transfers' clock made fake (moved by hand) for one test.
struct FakeTransferClock {
    base::FakeClock clock{false};
    FakeTransferClock() { tftp::setClock(&clock); }
    ~FakeTransferClock() { tftp::setClock(nullptr); }
};

// A hand-driven TFTP peer on a loopback socket. Its waits are real and short: the time that
// counts is the fake clock the test moves.
class RawPeer {
public:
    RawPeer() : m_socket("127.0.0.1", 0) {}
    void send(const Bytes& b, std::uint16_t port) { m_socket.send(b, loopback(port)); }
    // The next packet within ms of real time.
    std::optional<tftp::Packet> receive(int ms) {
        Bytes in;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            // A deadline already reached makes the socket's wait one look.
            if (m_socket.receiveUntil(in, from, tftp::transferClock().now(), nullptr) == tftp::Channel::Wait::Got)
                return tftp::decode(in.data(), in.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    tftp::Endpoint from;

private:
    tftp::Channel m_socket;
};

bool writeEnded(MemoryFiles& files, const std::string& name) {
    std::lock_guard<std::mutex> g(files.mutex);
    return files.complete.count(name) != 0;
}

}  // namespace

// A writer that has gone silent is asked again with ever longer waits, and given up only when a
// peer that resends after 5 s of silence would have given up too.
TEST(TftpServerTiming, SilentWriterIsAskedAgainWithLongerWaitsThenGivenUp) {
    struct Case {
        tftp::Options options;
        tftp::Op hello;
        std::int64_t giveUpMs;
    };
    const Case cases[] = {
        {{}, tftp::Op::Ack, 63000},                       // 1 + 2 + 4 + 8 + 16 + 32 s
        {{{"timeout", "3"}}, tftp::Op::Oack, 3 * 63000},  // the client's first wait, backed off alike
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.giveUpMs);
        FakeTransferClock fake;
        MemoryFiles files;
        tftp::Server server(files);
        RawPeer client;
        client.send(tftp::encodeRequest(tftp::Op::Wrq, "img", c.options), server.port());
        const auto first = client.receive(10000);
        ASSERT_TRUE(first && first->op == c.hello);
        int hellos = 1;
        std::int64_t endedAt = -1;
        // Bounded in real time only: a server thread kept waiting by a busy machine sees the fake time late.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (endedAt < 0 && std::chrono::steady_clock::now() < bound) {
            fake.clock.advance(std::chrono::milliseconds(c.giveUpMs / 126));  // half a first wait
            while (const auto p = client.receive(5)) hellos += p->op == c.hello;
            if (writeEnded(files, "img")) endedAt = fake.clock.elapsedMs();
        }
        while (const auto p = client.receive(50)) hellos += p->op == c.hello;
        EXPECT_FALSE(files.waitComplete("img"));
        EXPECT_EQ(hellos, 6);  // the first and 5 repeats
        EXPECT_GE(endedAt, c.giveUpMs);
    }
}

// tftp-hpa's client as the writer: a lost block is sent again only after 5 s in which it heard
// nothing, and each repeated ACK of ours starts those 5 s again.
TEST(TftpServerTiming, WriterThatResendsAfterFiveQuietSecondsGetsItsLostBlockIn) {
    FakeTransferClock fake;
    MemoryFiles files;
    tftp::Server server(files);
    RawPeer client;
    const Bytes want = pattern(600);
    client.send(tftp::encodeRequest(tftp::Op::Wrq, "img", {}), server.port());
    const auto hello = client.receive(10000);
    ASSERT_TRUE(hello && hello->op == tftp::Op::Ack && hello->block == 0);
    const std::uint16_t tid = client.from.port();
    client.send(tftp::encodeData(1, want.data(), 512), tid);
    const auto ack1 = client.receive(10000);
    ASSERT_TRUE(ack1 && ack1->op == tftp::Op::Ack && ack1->block == 1);
    // Block 2 is lost on its way.
    const Bytes block2 = tftp::encodeData(2, want.data() + 512, want.size() - 512);
    std::int64_t lastHeard = fake.clock.elapsedMs();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writeEnded(files, "img") && std::chrono::steady_clock::now() < bound) {
        fake.clock.advance(std::chrono::milliseconds(100));
        while (client.receive(2)) lastHeard = fake.clock.elapsedMs();
        if (fake.clock.elapsedMs() - lastHeard >= 5000) {
            client.send(block2, tid);
            lastHeard = fake.clock.elapsedMs();
        }
    }
    EXPECT_TRUE(files.waitComplete("img"));
    std::lock_guard<std::mutex> g(files.mutex);
    EXPECT_EQ(files.written["img"], want);
}

namespace {

using Fault = tftptest::LossyRelay::Fault;
using Rule = tftptest::LossyRelay::Rule;
constexpr std::uint16_t kData = 3, kAck = 4, kOack = 6;

struct FaultCase {
    const char* what;
    Rule rule;
    std::size_t blockSize;  // asked for by our client; 0 asks no options
};

std::string describe(const FaultCase& c) {
    return std::string(c.what) + ", block size " + std::to_string(c.blockSize);
}

// A name per case, for the files of peers that share one folder.
std::string caseName(const char* prefix, std::size_t i) {
    return prefix + std::to_string(i);
}

}  // namespace

// Our client through a lossy link to tftp-hpa's server: each fault on reading and on writing,
// with and without the block size and transfer size options.
TEST(TftpInterop, OurClientWithTftpdHpaOverALossyLink) {
    if (!tftptest::haveTftpHpa()) GTEST_SKIP() << "tftp-hpa is not installed";
    TempDir dir;
    tftptest::TftpdHpa server(dir.path.string());
    ASSERT_TRUE(server.running());
    const Bytes want = pattern(5000, 5);  // 4 blocks of 1428, 10 of 512
    // Reading: the server sends the blocks and we acknowledge them.
    const FaultCase reads[] = {
        {"lost block", {kData, 2, Fault::Drop}, 1428},
        {"lost block", {kData, 2, Fault::Drop}, 0},
        {"lost ACK", {kAck, 2, Fault::Drop}, 1428},
        {"lost ACK of the options", {kAck, 0, Fault::Drop}, 1428},
        {"repeated block", {kData, 2, Fault::Duplicate}, 1428},
        {"block again after the next one", {kData, 2, Fault::Late}, 512},
        {"lost closing block", {kData, 4, Fault::Drop}, 1428},
    };
    for (std::size_t i = 0; i < std::size(reads); ++i) {
        const auto& c = reads[i];
        SCOPED_TRACE("reading: " + describe(c));
        const std::string name = caseName("r", i);
        writeAll(dir.path / name, want);
        tftptest::LossyRelay relay(server.port(), {c.rule});
        tftp::ClientOptions o;
        o.blockSize = c.blockSize;
        std::uint64_t total = 0;
        o.total = [&](std::uint64_t n) { total = n; };
        Bytes got;
        const auto r = tftp::get(loopback(relay.port()), server.remoteName(name), got, o);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(relay.allFaultsDone());
        EXPECT_EQ(got, want);
        if (c.blockSize) {
            EXPECT_EQ(total, want.size() / c.blockSize + 1);  // from the transfer size
        }
    }
    // Writing: we send the blocks and the server acknowledges them.
    const FaultCase writes[] = {
        {"lost block", {kData, 2, Fault::Drop}, 1428},
        {"lost block", {kData, 2, Fault::Drop}, 0},
        {"lost ACK", {kAck, 2, Fault::Drop}, 1428},
        {"repeated block", {kData, 2, Fault::Duplicate}, 1428},
        {"old ACK after the next one", {kAck, 1, Fault::Late}, 512},
        {"lost closing block", {kData, 4, Fault::Drop}, 1428},
    };
    for (std::size_t i = 0; i < std::size(writes); ++i) {
        const auto& c = writes[i];
        SCOPED_TRACE("writing: " + describe(c));
        const std::string name = caseName("w", i);
        tftptest::LossyRelay relay(server.port(), {c.rule});
        tftp::ClientOptions o;
        o.blockSize = c.blockSize;
        const auto r = tftp::put(loopback(relay.port()), server.remoteName(name), want, o);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(relay.allFaultsDone());
        EXPECT_EQ(readAll(dir.path / name), want);
        // An old ACK is not answered: every block went out once (the lost one twice).
        if (c.rule.fault == Fault::Late) {
            EXPECT_EQ(relay.seen(kData, 2), 1);
        }
    }
}

// tftp-hpa's client through a lossy link to our server, reading and writing with each fault.
TEST(TftpInterop, HpaClientWithOurServerOverALossyLink) {
    if (!tftptest::haveTftpHpa()) GTEST_SKIP() << "tftp-hpa is not installed";
    TempDir dir;
    MemoryFiles files;
    tftp::Server server(files);
    ASSERT_TRUE(server.isOpen());
    const Bytes want = pattern(3000, 11);  // blocks 1 to 6 of 512
    {
        std::lock_guard<std::mutex> g(files.mutex);
        files.files["img"] = want;
    }
    // The client takes no options: blocks of 512.
    const Rule reads[] = {
        {kData, 2, Fault::Drop}, {kAck, 2, Fault::Drop}, {kData, 2, Fault::Duplicate},
        {kData, 2, Fault::Late}, {kAck, 6, Fault::Drop},
    };
    for (std::size_t i = 0; i < std::size(reads); ++i) {
        SCOPED_TRACE(testing::Message() << "reading, rule " << i);
        tftptest::LossyRelay relay(server.port(), {reads[i]});
        const fs::path local = dir.path / caseName("got", i);
        std::string out;
        EXPECT_TRUE(tftptest::hpaClient(relay.port(), {"get", "img", local.string()}, &out)) << out;
        EXPECT_TRUE(relay.allFaultsDone());
        EXPECT_EQ(readAll(local), want) << out;
    }
    // A lost block of a write is the slow case and has a test of its own.
    const Rule writes[] = {
        {kAck, 2, Fault::Drop},
        {kData, 2, Fault::Duplicate},
        {kData, 2, Fault::Late},
        {kAck, 1, Fault::Late},
    };
    const fs::path src = dir.path / "src";
    writeAll(src, want);
    for (std::size_t i = 0; i < std::size(writes); ++i) {
        SCOPED_TRACE(testing::Message() << "writing, rule " << i);
        tftptest::LossyRelay relay(server.port(), {writes[i]});
        const std::string name = caseName("put", i);
        std::string out;
        EXPECT_TRUE(tftptest::hpaClient(relay.port(), {"put", src.string(), name}, &out)) << out;
        EXPECT_TRUE(relay.allFaultsDone());
        EXPECT_TRUE(files.waitComplete(name)) << out;
        std::lock_guard<std::mutex> g(files.mutex);
        EXPECT_EQ(files.written[name], want);
    }
}

// tftp-hpa's client resends a lost block only after 5 s without a packet, and starts those
// 5 s again on each repeated ACK: the server must wait it out.
TEST(TftpInterop, HpaClientWriteGetsALostBlockIn) {
    if (!tftptest::haveTftpHpa()) GTEST_SKIP() << "tftp-hpa is not installed";
    TempDir dir;
    MemoryFiles files;
    tftp::Server server(files);
    const Bytes want = pattern(3000, 13);
    const fs::path src = dir.path / "src";
    writeAll(src, want);
    tftptest::LossyRelay relay(server.port(), {{kData, 2, Fault::Drop}});
    std::string out;
    EXPECT_TRUE(tftptest::hpaClient(relay.port(), {"put", src.string(), "img"}, &out)) << out;
    EXPECT_EQ(out.find("timed out"), std::string::npos) << out;
    EXPECT_TRUE(files.waitComplete("img")) << out;
    std::lock_guard<std::mutex> g(files.mutex);
    EXPECT_EQ(files.written["img"], want);
}

// The closing ACK of a write is lost: the client repeats its last block 5 s later and the
// server, still listening, acknowledges it again, so the client too sees the write succeed.
TEST(TftpInterop, HpaClientWriteEndsWellWhenTheClosingAckIsLost) {
    if (!tftptest::haveTftpHpa()) GTEST_SKIP() << "tftp-hpa is not installed";
    TempDir dir;
    MemoryFiles files;
    tftp::Server server(files);
    const Bytes want = pattern(3000, 17);
    const fs::path src = dir.path / "src";
    writeAll(src, want);
    tftptest::LossyRelay relay(server.port(), {{kAck, 6, Fault::Drop}});
    std::string out;
    EXPECT_TRUE(tftptest::hpaClient(relay.port(), {"put", src.string(), "img"}, &out)) << out;
    EXPECT_EQ(relay.seen(kAck, 6), 2) << out;  // the closing ACK, lost, and its repeat
    EXPECT_EQ(out.find("timed out"), std::string::npos) << out;
    EXPECT_TRUE(files.waitComplete("img"));
    std::lock_guard<std::mutex> g(files.mutex);
    EXPECT_EQ(files.written["img"], want);
}

// Our client and server over a lossy link, with the options, so that the server's option
// handling meets every fault too (tftp-hpa's client asks no options).
TEST(TftpClientServer, TransfersWithOptionsSurviveALossyLink) {
    FastTiming fast(200, 5);
    MemoryFiles files;
    tftp::Server server(files);
    const Bytes want = pattern(5000, 19);  // 4 blocks of 1428
    {
        std::lock_guard<std::mutex> g(files.mutex);
        files.files["img"] = want;
    }
    const Rule rules[] = {
        {kOack, 0, Fault::Drop},  // the client repeats its request
        {kAck, 0, Fault::Drop},  {kData, 2, Fault::Drop}, {kAck, 2, Fault::Drop},  {kData, 2, Fault::Duplicate},
        {kData, 2, Fault::Late}, {kAck, 2, Fault::Late},  {kData, 4, Fault::Drop}, {kAck, 4, Fault::Drop},
    };
    for (std::size_t i = 0; i < std::size(rules); ++i) {
        SCOPED_TRACE(testing::Message() << "rule " << i);
        tftp::ClientOptions o;
        o.blockSize = 1428;
        std::uint64_t total = 0;
        o.total = [&](std::uint64_t n) { total = n; };
        {
            tftptest::LossyRelay relay(server.port(), {rules[i]});
            Bytes got;
            const auto r = tftp::get(loopback(relay.port()), "img", got, o);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_TRUE(relay.allFaultsDone());
            EXPECT_EQ(r.blockSize, 1428u);
            EXPECT_EQ(total, 4u);
            EXPECT_EQ(got, want);
        }
        if (rules[i].op == kAck && rules[i].block == 0) continue;  // a write has no ACK 0 after options
        tftptest::LossyRelay relay(server.port(), {rules[i]});
        const std::string name = caseName("put", i);
        const auto r = tftp::put(loopback(relay.port()), name, want, o);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(relay.allFaultsDone());
        EXPECT_TRUE(files.waitComplete(name));
        // A repeated request must start no second transfer that begins the file again.
        std::lock_guard<std::mutex> g(files.mutex);
        EXPECT_EQ(files.written[name], want);
    }
}

// A client that heard nothing yet repeats its request; the server must not start the write a
// second time (a second transfer would begin the file again and end it broken).
TEST(TftpClientServer, RepeatedRequestStartsNoSecondTransfer) {
    FakeTransferClock fake;  // no resends of the server's own muddle the exchange
    MemoryFiles files;
    tftp::Server server(files);
    RawPeer client;
    const Bytes wrq = tftp::encodeRequest(tftp::Op::Wrq, "img", {});
    client.send(wrq, server.port());
    const auto ack0 = client.receive(10000);
    ASSERT_TRUE(ack0 && ack0->op == tftp::Op::Ack && ack0->block == 0);
    const std::uint16_t tid = client.from.port();
    client.send(wrq, server.port());
    // Requests are taken in order: the answer to this one shows the repeat has been dealt with.
    client.send(tftp::encodeRequest(tftp::Op::Rrq, "none", {}), server.port());
    for (;;) {
        const auto p = client.receive(10000);
        ASSERT_TRUE(p);
        if (p->op == tftp::Op::Error && p->errorCode == tftp::kErrNotFound) break;
    }
    const Bytes want{'a', 'b', 'c'};
    client.send(tftp::encodeData(1, want.data(), want.size()), tid);
    for (;;) {
        const auto p = client.receive(10000);
        ASSERT_TRUE(p);
        if (client.from.port() == tid && p->op == tftp::Op::Ack && p->block == 1) break;
    }
    server.stop();
    std::lock_guard<std::mutex> g(files.mutex);
    EXPECT_TRUE(files.complete["img"]);
    EXPECT_EQ(files.written["img"], want);
}
