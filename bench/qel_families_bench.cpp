// Connect and read-all of each simulated profile in-process: commands, node bytes each way and
// time, beside the pure line time the same bytes take on a serial link at 9600 and 115200 baud
// (10 bits a byte). The difference between the two is the program's own share.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "NodeModel/NodeActors.h"
#include "NodeModel/Qel.h"
#include "families/Families.h"
#include "nodesim/src/InProcess.h"
#include "ovra/OvraCore.h"
#include "ovra/Transport.h"

namespace {

// Counts the node bytes of every command and answer from the link's log: a command's text and
// its closing CR, an answer's bytes ("<XX>" stands for one unprintable byte).
class ByteCounter : public ovra::LogSink {
public:
    void logged(const std::string& text) override {
        if (text.rfind("> [", 0) == 0) {
            const auto start = text.find("] ");
            if (start == std::string::npos) return;
            ++commands;
            out += payload(text, start + 2) + 1;
        } else if (text.rfind("< ", 0) == 0 && text.rfind("< (", 0) != 0) {
            in += payload(text, 2);
        }
    }
    long commands = 0;
    long out = 0;
    long in = 0;

private:
    static long payload(const std::string& text, std::size_t from) {
        std::size_t end = text.size();
        if (end >= from + 2 && text.compare(end - 2, 2, "\r\n") == 0) end -= 2;
        long n = 0;
        for (std::size_t i = from; i < end; ++i, ++n)
            if (text[i] == '<' && i + 3 < end && text[i + 3] == '>') i += 3;
        return n;
    }
};

// Versions the compatibility table knows, so the connect asks nothing.
void knownVersions(sim::SimNode& node) {
    auto units = node.units();
    for (auto& u : units) {
        if (u.typeName == "ORVU 19") u.version = "OVU190003 C2";
        if (u.typeName == "TRESK") u.version = "TRK110003 A0";
        if (u.typeName == "ZentriVantor") u.version = "ZVR300102 B0";
        if (u.typeName == "PolviVantor") u.version = "PVR400001 C1";
        if (u.typeName == "TV") u.version = "SRK700001 A1";
    }
    node.setUnits(units);
}

std::atomic<int> g_serial{0};

void connectAndReadAll(benchmark::State& state, const char* profile) {
    ByteCounter total;
    for (auto _ : state) {
        state.PauseTiming();
        auto node = sim::SimNode::fromProfile(profile);
        if (!node) {
            state.SkipWithError("no profile");
            return;
        }
        knownVersions(*node);
        const std::string name = "bench-families-" + std::to_string(++g_serial);
        sim::registerNode(name, node);
        auto link = std::make_unique<COvraCore>();
        CString address = name;
        ByteCounter counter;
        const bool open = link->ConnectToNode(address, nullptr) >= 0;
        link->setLogSink(&counter);
        CQel root;
        QelInstallNodeFamilies(root);
        state.ResumeTiming();

        long r = open ? 0 : -1;
        if (r >= 0) {
            CQelConnectProgressActor connect(&root, link.get(), "", -1, 0, true);
            CQelProgressInfo sink(prgs_info_refresh);
            sink.SetOption(0);
            sink.AttachActor(&connect);
            r = connect.ActRefresh(sink);
            sink.AttachActor(nullptr);
        }
        if (r >= 0) {
            CQelReadAllFromNodeProgressActor readAll(&root, link.get());
            CQelProgressInfo sink(prgs_info_refresh);
            sink.SetOption(0);
            sink.AttachActor(&readAll);
            r = readAll.ActRefresh(sink);
            sink.AttachActor(nullptr);
        }

        state.PauseTiming();
        link->setLogSink(nullptr);
        root.DeleteNetworkElement();
        link.reset();
        ovra::unregisterInProcessNode(name);
        total = counter;
        state.ResumeTiming();
        if (r < 0) {
            state.SkipWithError(("connect or read-all failed: " + std::to_string(r)).c_str());
            return;
        }
    }
    const double bytes = static_cast<double>(total.out + total.in);
    state.counters["commands"] = static_cast<double>(total.commands);
    state.counters["bytes_out"] = static_cast<double>(total.out);
    state.counters["bytes_in"] = static_cast<double>(total.in);
    state.counters["line_s_9600"] = bytes * 10 / 9600;
    state.counters["line_s_115200"] = bytes * 10 / 115200;
}

void BM_PeltaSingle(benchmark::State& state) {
    connectAndReadAll(state, "pelta_single");
}
void BM_PeltaProtected(benchmark::State& state) {
    connectAndReadAll(state, "pelta_protected");
}
void BM_TreskSingle(benchmark::State& state) {
    connectAndReadAll(state, "tresk_single");
}
BENCHMARK(BM_PeltaSingle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeltaProtected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreskSingle)->Unit(benchmark::kMillisecond);

}  // namespace
