// How the program names a Tarvex bus: its carrier unit's slot name, ":Tarvex" and the bus
// ("IUA:Tarvex 1", "IUA:Tarvex 1&2"). The loopback pages and the diagnostic wizard share it.
#pragma once
#include <string>

namespace base {

// bus empty: the carrier's buses as a whole ("IUA:Tarvex").
std::string TarvexBusLabel(const std::string& carrier, const std::string& bus);
std::string TarvexBusLabel(const std::string& carrier, int bus);

}  // namespace base
