// The RX-level statistics an outdoor unit keeps: the reply of "k:7,1,400,0" and its texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PmRxLevelValues {
    std::uint64_t startMs = 0;  // start of the monitoring period, ms since 1970
    std::uint64_t readMs = 0;   // time of the reading
    std::int32_t minimum = 0;   // hundredths of a dB
    std::int32_t maximum = 0;
    std::int32_t average = 0;
};

// The reply without its end byte must be exactly 32 bytes: a 4-byte header, then big-endian fields.
bool PmParseRxLevelReply(const std::uint8_t* reply, int length, PmRxLevelValues& out);
// Hundredths of a dB to whole dB, halves away from zero, as "%ddB".
std::string PmRxLevelText(std::int32_t hundredths);

struct PmRxLevelRow {
    std::string item, value;
};
// The five rows: start and read time (by timeText), then average, minimum and maximum.
std::vector<PmRxLevelRow> PmRxLevelRows(const PmRxLevelValues& values, std::string (*timeText)(std::uint64_t ms));
