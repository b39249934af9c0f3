// Far units' items as the far node answers them through the hop: every far unit's read walk
// (radios with their noise values, plug-in units, interface units).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "farend/QelFarNode.h"
#include "farend/QelFem.h"
#include "support/FuzzNode.h"

namespace {
void collect(CQelFe* unit, std::vector<CQelFe*>& out) {
    out.push_back(unit);
    for (CQelFe* child : unit->GetChildren()) collect(child, out);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const char* const profiles[] = {"far_hops", "far_types"};
    fuzznode::World& w = fuzznode::World::get(profiles[data[0] & 1]);
    auto* fem = dynamic_cast<CQelFem*>(&w.ne().GetFEM());
    if (!fem) __builtin_trap();
    std::vector<CQelFarNode*> nodes;
    fem->GetFarNodes(nodes);
    if (nodes.empty()) {
        // The read leaves far ends to the user's first far-end view; build them from the node once.
        CQelProgressInfo progress(prgs_info_refresh);
        int protection = 0;
        w.ne().QueryProtectionEQ(protection);
        fem->BuildUpFarNodes(protection, &w.link(), w.buffer(), progress);
        fem->GetFarNodes(nodes);
    }
    std::vector<CQelFe*> units;
    for (CQelFarNode* node : nodes) collect(node, units);
    if (units.empty()) return 0;
    CQelFe* unit = units[data[1] % units.size()];
    w.run(data + 2, size - 2, [&](CQelProgressInfo& progress) {
        unit->ReadMandatoryCfgItemsFromNode(&w.link(), w.buffer(), progress);
        unit->ReadFromNode(&w.link(), w.buffer(), progress, 0);
    });
    return 0;
}
