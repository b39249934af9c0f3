// Version records as the node answers them: each unit's version, the unit-version pass of the
// network element and the release numbers of the node's interfaces.
#include <cstddef>
#include <cstdint>
#include <string>

#include "NodeModel/ReleaseInfo.h"
#include "support/FuzzNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const profiles[] = {"pelta_units", "tresk_single"};
    fuzznode::World& w = fuzznode::World::get(profiles[data[0] & 1]);
    w.run(data + 1, size - 1, [&](CQelProgressInfo& progress) {
        for (CQelFe* unit : w.units()) {
            std::string version;
            unit->ReadVersionFromNode(&w.link(), w.buffer(), version);
        }
        w.ne().ReadUnitVersions(&w.link(), w.buffer(), progress);
        CQelReleaseInfo release;
        release.ReadFromNode(&w.link(), w.buffer(), progress);
        for (int i = 0; i < CQelReleaseInfo::kCount; ++i) {
            std::string number;
            release.GetReleaseNumber(number, i);
        }
        release.UsesLongEqRecords();
    });
    return 0;
}
