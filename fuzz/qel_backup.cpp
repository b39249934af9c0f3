// Configuration backup records as the node answers them: the ids of stored backups, and a store
// with its open and close of the backup switches.
#include <cstddef>
#include <cstdint>

#include "NodeModel/aux/FeCBContext.h"
#include "support/FuzzNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const char* const profiles[] = {"pelta_units", "tresk_single"};
    fuzznode::World& w = fuzznode::World::get(profiles[data[0] & 1]);
    const auto units = w.units();
    CQelFe* owner = units[data[1] % units.size()];
    w.run(data + 2, size - 2, [&](CQelProgressInfo& progress) {
        CQelFeCBContext context(owner);
        context.CfgBackUpGetBackUpIDs(&w.link(), &progress);
        for (const auto& id : context.GetBackUpIds()) (void)id;
        bool answer = false;
        context.HasStoredConfigData(answer);
        context.HasBackupDevice(answer);
        context.CfgBackUpStore(&w.link(), &progress);
    });
    return 0;
}
