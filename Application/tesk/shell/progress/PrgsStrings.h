// Texts of the progress windows, the connect commands and node security, by string id.
#pragma once
#include <cstdint>
#include <string>

namespace tesk {
// The text of id from this table, else from the shell's table; empty when neither holds it.
std::string PrgsStr(std::uint32_t id);
}  // namespace tesk
