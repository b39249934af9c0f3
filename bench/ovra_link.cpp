// Round trips per second through COvraCore, and the bytes each command puts on the wire.
#include <benchmark/benchmark.h>

#include <string>

#include "nodesim/src/InProcess.h"
#include "nodesim/src/Server.h"
#include "ovra/Frame.h"
#include "ovra/OvraCore.h"

namespace {

const std::string kRead = "k:6,1,1,1,2,0";

// Shared by both transports, so their figures differ only by the link. The core must already be
// connected. A failed send returns before any counter is set.
void roundTrips(benchmark::State& state, COvraCore& core) {
    BYTE buf[4096];
    for (auto _ : state) {
        // Set again on each pass, because the call receives a pointer to it and may leave another
        // length there.
        int len = sizeof buf;
        const base::Result r =
            core.SendMenuCommand(0, reinterpret_cast<const BYTE*>(kRead.data()),
                                 static_cast<int>(kRead.size()), buf, &len, 1, -1, -1, -1, -1, nullptr, "");
        if (r < 0) {
            state.SkipWithError("send failed");
            return;
        }
        benchmark::DoNotOptimize(buf);
    }
    // Request and answer frame of this read ("17"): header, command, answer bytes.
    const std::size_t wire = ovra::kRequestHeader + kRead.size() + ovra::kAnswerHeader + 2;
    state.counters["bytes_per_cmd"] = static_cast<double>(wire);
    // One checksum for the request frame and one for the answer frame.
    state.counters["serial_bytes_per_cmd"] = static_cast<double>(wire + 2 * ovra::kChecksumSize);
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_InProcess(benchmark::State& state) {
    auto node = sim::SimNode::fromProfile("pelta_single");
    // The node must be registered before the connect, which finds it by this same name.
    sim::registerNode("bench-inprocess", node);
    COvraCore core;
    CString a = "bench-inprocess";
    if (core.ConnectToNode(a, nullptr) < 0) {
        state.SkipWithError("connect failed");
        return;
    }
    roundTrips(state, core);
}
BENCHMARK(BM_InProcess);

void BM_TcpLoopback(benchmark::State& state) {
    auto node = sim::SimNode::fromProfile("pelta_single");
    sim::Server server(node);
    // The port is needed to build the address below, and 0 is treated as a failure to listen.
    const unsigned short port = server.listenTcp();
    server.start();
    COvraCore core;
    CString a = "127.0.0.1:" + std::to_string(port);
    if (port == 0 || core.ConnectToNode(a, nullptr) < 0) {
        state.SkipWithError("connect failed");
        return;
    }
    roundTrips(state, core);
    core.CloseT();
}
// Time spent waiting for the socket is not CPU time of this thread, so the rate is taken from the
// wall clock.
BENCHMARK(BM_TcpLoopback)->UseRealTime();

}  // namespace
