// Node times (milliseconds since 1970 as two 32-bit words) as seconds and as the program's date and
// time texts (base/DateTimeText.h) of the node's own wall clock.
#pragma once
#include <cstdint>
#include <string>

#include "base/NodeTime.h"

class CNodeTimeHandler {
public:
    CNodeTimeHandler() = default;
    virtual ~CNodeTimeHandler() = default;

    // Kind 0 date, 1 time, 2-6 and 11 "time date"; any other kind gives an empty text. The time is the
    // node's clock as it stands (base::nodeTimeFields): no zone of this computer applies.
    std::string& Format(std::string& out, int kind, std::uint32_t low, std::uint32_t high);
    // The same for the count as one number.
    static std::string& FormatWallClock(std::string& out, int kind, std::uint64_t nodeTime);
    // The strftime form of a kind; other kinds leave format as it was.
    void GetFormat(int kind, std::string& format);

    // Seconds of a short record's time against the reference's low and high words, as the performance
    // decoder reads them (base::nodeShortTimeToSeconds): no lead over the reference allowed.
    int MsToSeconds(std::uint32_t reference, std::uint32_t high, std::uint32_t low, std::uint32_t* seconds);
    // The same for a node clock that may run up to 40 minutes ahead of the reference.
    int MsToSecondsWithTolerance(std::uint32_t reference, std::uint32_t high, std::uint32_t low,
                                 std::uint32_t* seconds);

    static constexpr std::uint32_t kToleranceMs = base::kNodeClockToleranceMs;
};
