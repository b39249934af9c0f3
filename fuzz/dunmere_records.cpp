// Software lists and K answers as a unit sends them: records become banks, answers a record or
// packet state, and every text stays within its field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Dunmere.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CSwmSwUnit unit;
    unit.SetDataFromBuffer(data, static_cast<int>(size));
    volatile std::size_t n = unit.GetStringProgramID().size() + unit.GetStringVersion().size() +
                             unit.GetStringUserLabel().size() + unit.GetStringDownloadTime().size() +
                             unit.GetStringActivationTime().size() + unit.GetStringStatus().size() +
                             unit.GetStringActivity().size();
    std::uint8_t out[64];
    int outLength = 0;
    CDunmere::DecodeKMenuAnswer(data, static_cast<int>(size), out, sizeof out, outLength);
    if (size >= 20) {
        CSwmPacketStateInfo state;
        state.SetData(data);
    }

    // The same bytes as a software list, read and refreshed.
    const std::size_t count = size / sizeof(SSwmSwUnitInformation);
    std::vector<SSwmSwUnitInformation> records(count);
    if (count) std::memcpy(records.data(), data, count * sizeof(SSwmSwUnitInformation));
    CDunmere core;
    core.AddSwmFe(1, "IU", "1");
    core.ProcessConfigurationData(records.data(), static_cast<int>(count));
    core.ProcessRefreshConfigurationData(records.data(), static_cast<int>(count), 1);
    CDunmere::Position pos;
    CSwmSwUnit* prev = nullptr;
    for (CSwmSwUnit* u = core.GetSWUnitFirst(pos, -1); u; u = core.GetSWUnitNext(pos, -1)) {
        std::string key;
        u->GetKey(key);
        if (prev) n = n + static_cast<std::size_t>(prev->Compare(*u) + 1);
        prev = u;
    }
    (void)n;
    return 0;
}
