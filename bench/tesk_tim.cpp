/*
 * Times timer bookkeeping in CTim as the number of registered timers grows: a tick alone, a tick
 * with dispatch, and a register and unregister pair. All timers share one client whose OnTimer
 * only counts, so the callback adds next to nothing.
 */
#include <benchmark/benchmark.h>

#include "shell/app/Tim.h"

namespace {

class Idle : public CBaseTimer {
public:
    void OnTimer(unsigned) override { ++calls; }
    unsigned long calls = 0;
};

void BM_TickPass(benchmark::State& state) {
    CTim t;
    Idle client;
    for (long i = 0; i < state.range(0); ++i) t.Register(1000000, &client, nullptr);
    for (auto _ : state) t.Tick();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TickPass)->Arg(3)->Arg(100)->Arg(10000);

void BM_DispatchAllDue(benchmark::State& state) {
    CTim t;
    Idle client;
    for (long i = 0; i < state.range(0); ++i) t.Register(0, &client, nullptr);
    for (auto _ : state) {
        t.Tick();
        t.DispatchExpired();
    }
    benchmark::DoNotOptimize(client.calls);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DispatchAllDue)->Arg(3)->Arg(100)->Arg(1000);

void BM_RegisterUnregister(benchmark::State& state) {
    CTim t;
    Idle client;
    for (long i = 0; i < state.range(0); ++i) t.Register(5, &client, nullptr);
    for (auto _ : state) {
        unsigned id = 0;
        // The id written here is what Unregister needs. Removing the timer in the same pass keeps
        // the population at range(0).
        t.Register(5, &client, &id);
        t.Unregister(id);
    }
}
BENCHMARK(BM_RegisterUnregister)->Arg(3)->Arg(1000);

}  // namespace
