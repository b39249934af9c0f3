// Far-end answers as the near node relays them: the far-end build (type checks, equipment
// structures, versions, items), the status scan and the hop-up queries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "farend/QelFarNode.h"
#include "farend/QelFem.h"
#include "support/FuzzNode.h"

// Rebuilds the far nodes from the input on each run, then scans and queries what that build left.
// The low bit of the first byte picks the profile, and the rest is one stream of answers, so bytes
// used by an early step shift what later steps receive.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const profiles[] = {"far_hops", "tresk_hops"};
    fuzznode::World& w = fuzznode::World::get(profiles[data[0] & 1]);
    auto* fem = dynamic_cast<CQelFem*>(&w.ne().GetFEM());
    if (!fem) __builtin_trap();
    w.run(data + 1, size - 1, [&](CQelProgressInfo& progress) {
        // The build takes this protection value as an argument, so it is queried first; zero
        // stands if the query sets nothing.
        int protection = 0;
        w.ne().QueryProtectionEQ(protection);
        fem->BuildUpFarNodes(protection, &w.link(), w.buffer(), progress);
        bool changed = false;
        fem->ScanStatus(changed, &w.link(), progress, w.buffer());
        for (int hop = 1; hop <= CQelFem::kHops; ++hop) {
            bool up = false;
            fem->QueryHopUp(up, &w.link(), hop, &progress);
        }
        // The list is fetched after the build; if it is empty, the loop below does nothing.
        std::vector<CQelFarNode*> nodes;
        fem->GetFarNodes(nodes);
        for (CQelFarNode* node : nodes) {
            node->ScanStatusOnlyNE(changed, &w.link(), progress, w.buffer());
            std::string version;
            node->ReadVersionFromNode(&w.link(), w.buffer(), progress, version);
        }
    });
    return 0;
}
