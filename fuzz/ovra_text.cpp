// Address texts and command texts: the waypoint and host parsers and the log masking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ovra/LogMask.h"
#include "ovra/Waypoint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)ovra::parseWaypoint(text);
    (void)ovra::parseHostPort(text);
    const std::string shown = ovra::logCommand(0, data, size);
    std::size_t offset = 0;
    // A secret's value never shows: the line ends in the mask right after the secret's field.
    const std::string tail = "****\r\n";
    if (ovra::secretWriteOffset(text, &offset) &&
        (shown.size() < tail.size() || shown.compare(shown.size() - tail.size(), tail.size(), tail) != 0)) {
        __builtin_trap();
    }
    (void)ovra::logAnswer(data, size, data, size);
    return 0;
}
