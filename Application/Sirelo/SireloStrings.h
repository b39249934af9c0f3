// Texts and node commands of the alarm configuration, by their ids.
#pragma once
#include <string>

namespace sirelo {

// Empty text for an unknown id.
const std::string& SireloString(unsigned id);

}  // namespace sirelo
