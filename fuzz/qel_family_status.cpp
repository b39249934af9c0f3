// Status scans of a read Pelta or TRESK node: the network element's own scan and every radio's.
#include <cstddef>
#include <cstdint>

#include "support/FuzzNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const profiles[] = {"pelta_protected", "tresk_single"};
    fuzznode::World& w = fuzznode::World::get(profiles[data[0] & 1]);
    w.run(data + 1, size - 1, [&](CQelProgressInfo& progress) {
        bool changed = false;
        w.ne().ScanStatus(changed, &w.link(), progress, w.buffer());
        w.ne().ScanStatus(changed, &w.link(), progress, nullptr);
    });
    return 0;
}
