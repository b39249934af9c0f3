// Node times: a node keeps milliseconds since 1970; short records carry only their low 32 bits.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace base {

// Milliseconds a node's clock may run ahead of the reference read before its records.
constexpr std::uint32_t kNodeClockToleranceMs = 2400000;

// Seconds of a record's 32-bit millisecond time, its high word taken from a reference node time read
// after the record. A record is never later than the reference (beyond aheadMs, for a clock that runs
// ahead), so a low word above the reference's low word by more than aheadMs was taken before the low
// word wrapped: its high word is one less. A low word at or below the reference's is the reference's
// own span, however old the record is. The result is the low 32 bits of the quotient.
std::uint32_t nodeShortTimeToSeconds(std::uint32_t referenceLow, std::uint32_t referenceHigh,
                                     std::uint32_t low, std::uint32_t aheadMs);

// A node time's calendar fields. A node keeps its own wall clock, with no zone of this computer: the
// count is split as it stands, so every window shows the time the node's clock showed.
bool nodeTimeFields(std::uint64_t seconds, std::tm& out);
// strftime text of a node time's fields; empty when the time has no calendar form.
std::string nodeTimeText(std::uint64_t seconds, const char* format);

}  // namespace base
