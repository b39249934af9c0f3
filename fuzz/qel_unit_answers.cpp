// Every unit's items read as the node answers them: the mandatory items of each unit type (radios,
// plug-in units, TV, TORM) and then the full read walk.
#include <cstddef>
#include <cstdint>

#include "support/FuzzNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const char* const profiles[] = {"pelta_units", "tresk_single"};
    fuzznode::World& w = fuzznode::World::get(profiles[data[0] & 1]);
    const auto units = w.units();
    // One unit per input keeps the runs short; the second byte picks it.
    CQelFe* unit = units[data[1] % units.size()];
    w.run(data + 2, size - 2, [&](CQelProgressInfo& progress) {
        unit->ReadMandatoryCfgItemsFromNode(&w.link(), w.buffer(), progress);
        unit->ReadFromNode(&w.link(), w.buffer(), progress, 0);
    });
    return 0;
}
