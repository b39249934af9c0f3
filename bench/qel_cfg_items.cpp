// Items created per second from the definition table, and command expansions per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CfgItems/CfgFactory.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"

namespace {

// Collects the ids whose kind lies between Int and Void. The range test depends on the declaration
// order of CfgItemKind: a kind inserted between the two joins the benchmark.
std::vector<unsigned int> scalarIds() {
    std::vector<unsigned int> ids;
    std::size_t n = 0;
    const CfgDefinitionEntry* d = CfgDefinitions(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CfgItemKind k = CfgKindOf(d[i].id);
        if (k >= CfgItemKind::Int && k <= CfgItemKind::Void) ids.push_back(d[i].id);
    }
    return ids;
}

void BM_CreateEveryItem(benchmark::State& state) {
    // Gathered before the loop, so scanning the table is not timed.
    const std::vector<unsigned int> ids = scalarIds();
    for (auto _ : state) {
        for (unsigned int id : ids) {
            // The pointer deletes the item at the end of each pass, so the figure covers creation
            // and destruction.
            std::unique_ptr<CCfgObject> item(CfgCreateItem(id, nullptr));
            benchmark::DoNotOptimize(item.get());
        }
    }
    // One iteration handles the whole id list: 10 iterations over 50 ids count as 500 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}
BENCHMARK(BM_CreateEveryItem);

void BM_CreateListItem(benchmark::State& state) {
    for (auto _ : state) {
        CCfgList baud(10023, 20268, nullptr, true);
        benchmark::DoNotOptimize(baud.GetFenkAttr());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateListItem);

void BM_ExpandNearWrite(benchmark::State& state) {
    CCfgInt pre(10036, nullptr);
    // Assigned once outside the loop, which leaves only the expansion in the timing.
    pre = 250L;
    char buf[4096];
    for (auto _ : state) benchmark::DoNotOptimize(pre.GetExpandedFenkWriteCmd(buf, sizeof buf, 1, 2, 3));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpandNearWrite);

void BM_ExpandFarRead(benchmark::State& state) {
    CCfgString name(1, 10002, nullptr);
    char buf[4096];
    for (auto _ : state) benchmark::DoNotOptimize(name.GetExpandedFenkReadCmd(buf, sizeof buf, 5, 1, 2));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpandFarRead);

}  // namespace
