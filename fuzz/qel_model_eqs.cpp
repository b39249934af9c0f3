// Equipment-structure answers as a node might send them, in both record layouts.
#include <cstddef>
#include <cstdint>

#include "NodeModel/QelNe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    CQelNe::Records present, absent;
    const bool longRecords = (data[0] & 1) != 0;
    CQelNe::ParseEQStructureAnswer(data + 1, static_cast<int>(size - 1), longRecords, present, absent);
    for (auto& r : present) {
        r.GetPosKey();
        r.GetFeType();
    }
    return 0;
}
