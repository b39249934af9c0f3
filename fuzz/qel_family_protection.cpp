// Protection answers of a read Pelta or TRESK node: equipment, method, primary outdoor unit and
// the attributes that follow them.
#include <cstddef>
#include <cstdint>

#include "families/FamilyNe.h"
#include "support/FuzzNode.h"

// The low bit of the first byte picks the node profile (0x03 gives 1, tresk_single), and the bytes
// after it answer the protection reads in turn. Return values and outputs go unchecked, so only a
// crash or trap counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const profiles[] = {"pelta_protected", "tresk_single"};
    fuzznode::World& w = fuzznode::World::get(profiles[data[0] & 1]);
    auto* ne = dynamic_cast<CQelFamilyNe*>(&w.ne());
    // The reads below need CQelFamilyNe, so a profile with another node type must stop here.
    if (!ne) __builtin_trap();
    w.run(data + 1, size - 1, [&](CQelProgressInfo& progress) {
        int code = 0, method = 0, methodFut = 0, primary = 0;
        ne->RefreshNEProtection(&w.link(), w.buffer(), code, &progress);
        ne->RefreshPrimaryOU(&w.link(), w.buffer(), primary, &progress);
        ne->ReSenseProtectionMethod(method, methodFut, true, &w.link(), &progress);
        ne->ReSenseProtectionEQ(code, true, &w.link(), &progress, false, 0);
        ne->FreshCCOAttributes(&w.link(), w.buffer(), progress, 0);
        ne->RefreshMasterSlaveAttributes(&w.link(), w.buffer(), progress);
    });
    return 0;
}
