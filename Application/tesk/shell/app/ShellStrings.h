// The shell's string table: messages, titles and pane texts by id.
#pragma once
#include <cstdint>
#include <string>

#include "base/StringTable.h"

namespace tesk {
const base::StringTable& shellStrings();
// Empty for an id the table does not hold.
std::string LoadStr(std::uint32_t id);
}  // namespace tesk
