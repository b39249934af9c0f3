// Message texts of the main frame's node operations and tools.
#pragma once
#include <cstdint>
#include <string>

namespace tesk {
// The text of a node-operation or tool message; other ids fall back to the shell's table.
std::string OpsStr(std::uint32_t id);
}  // namespace tesk
