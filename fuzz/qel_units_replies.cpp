// Radio answers as a node might send them: range and level frames, noise values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NodeModel/QelNe.h"
#include "units/RadioCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    const int channels = data[0] % 41;
    const BYTE* reply = data + 1;
    const int length = static_cast<int>(size - 1);
    for (int minData : {1, 2, 4, 24, 48})
        if (qelunits::FrameDataLength(reply, length, minData) >= 0) FormatDbmFromBytes(reply, length, 4);
    FormatDbmFromByte(reply, length);
    std::vector<float> noise(static_cast<std::size_t>(channels) + 1);
    qelunits::DecodeNoiseReply(reply, length, channels, noise.data());
    return 0;
}
