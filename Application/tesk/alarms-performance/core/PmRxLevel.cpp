/*
 * Decodes the fixed-layout RX-level reply into PmRxLevelValues and turns those numbers into five
 * labelled text rows, leaving the time format to the caller's function.
 */
#include "alarms-performance/core/PmRxLevel.h"

#include "base/Format.h"

namespace {

std::uint64_t be(const std::uint8_t* b, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[i];
    return v;
}

}  // namespace

bool PmParseRxLevelReply(const std::uint8_t* reply, int length, PmRxLevelValues& out) {
    if (!reply || length != 32) return false;
    out.startMs = be(reply + 4, 8);
    out.readMs = be(reply + 12, 8);
    // The level fields are signed, but be() returns them unsigned: the bytes FF FF FF 9C come back
    // as 4294967196, and the cast makes them -100.
    out.minimum = static_cast<std::int32_t>(be(reply + 20, 4));
    out.maximum = static_cast<std::int32_t>(be(reply + 24, 4));
    out.average = static_cast<std::int32_t>(be(reply + 28, 4));
    return true;
}

std::string PmRxLevelText(std::int32_t hundredths) {
    const std::int64_t v = hundredths;
    // Division truncates toward zero, so the sign is taken off before the 50 is added: -6050 gives
    // -((6050 + 50) / 100) = -61.
    const std::int64_t db = v >= 0 ? (v + 50) / 100 : -((-v + 50) / 100);
    // An absolute level: dBm, as the equipment view shows the radio's level.
    return base::withUnit(std::to_string(db), "dBm");
}

std::vector<PmRxLevelRow> PmRxLevelRows(const PmRxLevelValues& values, std::string (*timeText)(std::uint64_t ms)) {
    // The node's own clock, which may differ from this computer's.
    auto nodeTime = [&](std::uint64_t ms) {
        return timeText ? timeText(ms) + " (node clock)" : std::string();
    };
    return {{"Start time", nodeTime(values.startMs)},
            {"Read time", nodeTime(values.readMs)},
            {"Average RX-level", PmRxLevelText(values.average)},
            {"Minimum RX-level", PmRxLevelText(values.minimum)},
            {"Maximum RX-level", PmRxLevelText(values.maximum)}};
}
