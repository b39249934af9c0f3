// Texts of the script tool window, by the ids its code uses.
#pragma once
#include <cstdint>
#include <string>

namespace scrtool {

const std::string& Str(std::uint32_t id);
// A string that holds one "%d", filled with n.
std::string StrN(std::uint32_t id, int n);

}  // namespace scrtool
