/*
 * Turns a node's 64-bit millisecond count into text, and short record times into seconds. Both
 * ways of formatting end in FormatWallClock, which cuts the count to whole seconds, has it split
 * into calendar fields and renders these with the pattern GetFormat picks for the kind. No state
 * is kept between calls.
 */
#include "shell/app/NodeTimeHandler.h"

#include "base/DateTimeText.h"
#include "base/NodeTime.h"

namespace {

// Accepts 0 to 6 and 11, the same kinds GetFormat knows. A kind added to one must be added to the
// other, or it yields no text or an empty pattern.
bool hasText(int kind) {
    const bool date = kind == 0 || (kind >= 2 && kind <= 6) || kind == 11;
    const bool time = kind >= 1 && (kind <= 6 || kind == 11);
    return date || time;
}

}  // namespace

std::string& CNodeTimeHandler::Format(std::string& out, int kind, std::uint32_t low, std::uint32_t high) {
    // Widening high before the shift matters, since shifting a 32-bit value by 32 is undefined;
    // high 1 and low 0 give 4294967296 ms.
    return FormatWallClock(out, kind, (std::uint64_t{high} << 32) | low);
}

std::string& CNodeTimeHandler::FormatWallClock(std::string& out, int kind, std::uint64_t nodeTime) {
    out.clear();
    if (!hasText(kind)) return out;
    std::tm tm{};
    // out is already cleared, so a count that can't be split into fields leaves an empty text. The
    // division drops the rest: 1999 ms counts as 1 s.
    if (!base::nodeTimeFields(nodeTime / 1000, tm)) return out;
    std::string format;
    CNodeTimeHandler().GetFormat(kind, format);
    out = base::dateTimeText(tm, format.c_str());
    return out;
}

void CNodeTimeHandler::GetFormat(int kind, std::string& format) {
    if (kind == 0)
        format = base::kDateFormat;
    else if (kind == 1)
        format = base::kTimeFormat;
    else if ((kind >= 2 && kind <= 6) || kind == 11)
        format = base::kDateTimeFormat;
}

int CNodeTimeHandler::MsToSeconds(std::uint32_t reference, std::uint32_t high, std::uint32_t low,
                                  std::uint32_t* seconds) {
    // A null seconds skips the conversion, and the result is 0 either way.
    if (seconds) *seconds = base::nodeShortTimeToSeconds(reference, high, low, 0);
    return 0;
}

int CNodeTimeHandler::MsToSecondsWithTolerance(std::uint32_t reference, std::uint32_t high, std::uint32_t low,
                                               std::uint32_t* seconds) {
    if (seconds) *seconds = base::nodeShortTimeToSeconds(reference, high, low, kToleranceMs);
    return 0;
}
