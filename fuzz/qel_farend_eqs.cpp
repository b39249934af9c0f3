// Far-end equipment-structure answers as a far node might relay them, in both record layouts.
#include <cstddef>
#include <cstdint>

#include "farend/QelFarNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    CQelFarNode::Records present, absent;
    const bool longRecords = (data[0] & 1) != 0;
    CQelFarNode::ParseEQStructureAnswer(data + 1, static_cast<int>(size - 1), longRecords, present, absent);
    for (auto& r : present) {
        r.GetPosKey();
        r.GetFemFeType();
    }
    return 0;
}
