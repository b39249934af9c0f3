#include "base/NodeTime.h"

namespace base {

std::uint32_t nodeShortTimeToSeconds(std::uint32_t referenceLow, std::uint32_t referenceHigh,
                                     std::uint32_t low, std::uint32_t aheadMs) {
    std::uint32_t high = referenceHigh;
    if (low > referenceLow && low - referenceLow > aheadMs && high > 0) --high;
    return static_cast<std::uint32_t>(((std::uint64_t{high} << 32) | low) / 1000);
}

}  // namespace base
