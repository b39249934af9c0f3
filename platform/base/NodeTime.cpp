/*
 * Turns a node's clock readings into seconds, calendar fields and text, keeping no state between
 * calls.
 */
#include "base/NodeTime.h"

namespace base {

std::uint32_t nodeShortTimeToSeconds(std::uint32_t referenceLow, std::uint32_t referenceHigh,
                                     std::uint32_t low, std::uint32_t aheadMs) {
    std::uint32_t high = referenceHigh;
    // With reference high 5 and low 100 and aheadMs 50, a low of 200 takes high 4 while 150 keeps
    // 5. A high word of 0 stays, as one less would wrap to the largest value.
    if (low > referenceLow && low - referenceLow > aheadMs && high > 0) --high;
    return static_cast<std::uint32_t>(((std::uint64_t{high} << 32) | low) / 1000);
}

bool nodeTimeFields(std::uint64_t seconds, std::tm& out) {
    out = std::tm{};
    const auto t = static_cast<std::time_t>(seconds);
    return ::gmtime_r(&t, &out) != nullptr;
}

std::string nodeTimeText(std::uint64_t seconds, const char* format) {
    std::tm tm{};
    if (!nodeTimeFields(seconds, tm)) return {};
    char text[128];
    // strftime gives 0 when the text does not fit the buffer, so the result is then empty.
    return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

}  // namespace base
