// Connect and read-all of each shipped simulated profile in-process, from one run: commands, node
// bytes each way, the program's own CPU time and that time's share of the pure line time the same
// bytes take on a serial link at 9600 and 115200 baud (10 bits a byte).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// CPU seconds of the whole process (the link's and the simulated node's threads too).
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void connectAndReadAll(benchmark::State& state, const std::string& profile) {
    ByteCounter total;
    double cpu = 0;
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
        const double cpuStart = processCpuSeconds();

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

        const double cpuRun = processCpuSeconds() - cpuStart;
        state.PauseTiming();
        cpu += cpuRun;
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
    // Counts and bytes are those of one run (every run sends the same); the CPU time is a run's mean.
    const double bytes = static_cast<double>(total.out + total.in);
    const double line9600 = bytes * 10 / 9600;
    const double line115200 = bytes * 10 / 115200;
    const double cpuPerRun = state.iterations() > 0 ? cpu / static_cast<double>(state.iterations()) : 0;
    state.counters["commands"] = static_cast<double>(total.commands);
    state.counters["bytes_out"] = static_cast<double>(total.out);
    state.counters["bytes_in"] = static_cast<double>(total.in);
    state.counters["cpu_s"] = cpuPerRun;
    state.counters["line_s_9600"] = line9600;
    state.counters["line_s_115200"] = line115200;
    state.counters["cpu_share_9600"] = line9600 > 0 ? cpuPerRun / line9600 : 0;
    state.counters["cpu_share_115200"] = line115200 > 0 ? cpuPerRun / line115200 : 0;
}

// One benchmark per shipped profile, so a new profile is measured without a change here.
const bool g_registered = [] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(sim::SimNode::profileDir(), ec))
        if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        benchmark::RegisterBenchmark(("BM_ConnectReadAll/" + name).c_str(),
                                     [name](benchmark::State& s) { connectAndReadAll(s, name); })
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
