// The node's real-time clock: milliseconds since 1970-01-01 00:00, read and set through unit 0.
// Turning it into a local date and time is the caller's business.
#pragma once
#include <cstdint>
#include <vector>

#include "base/Result.h"

class COvraCore;

class CNESClock {
public:
    // link: the connection to use; null takes the settings pages' link.
    explicit CNESClock(COvraCore* link = nullptr);
    virtual ~CNESClock() = default;

    // The node's answer result; the time only when the node took the new time.
    base::Result WriteClock(std::uint64_t nodeTime);
    // On success nodeTime holds the node's time; otherwise it is left as it was. An answer too short
    // to hold the whole time is kBadAnswer, never a time patched from leftover bytes.
    base::Result ReadClock(std::uint64_t& nodeTime);

    // The request bytes, as sent.
    static std::vector<std::uint8_t> ReadRequest();
    static std::vector<std::uint8_t> WriteRequest(std::uint64_t nodeTime);
    // The time of a read answer: false when the answer is shorter than its 12 bytes.
    static bool ParseReadReply(const std::uint8_t* reply, int length, std::uint64_t& nodeTime);

private:
    COvraCore* m_link;
};
