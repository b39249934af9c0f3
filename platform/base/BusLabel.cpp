/*
 * Builds bus labels in one function; a numbered bus, 0 included, goes through it as text.
 */
#include "base/BusLabel.h"

namespace base {

std::string TarvexBusLabel(const std::string& carrier, const std::string& bus) {
    return carrier + ":Tarvex" + (bus.empty() ? std::string() : " " + bus);
}

std::string TarvexBusLabel(const std::string& carrier, int bus) {
    return TarvexBusLabel(carrier, std::to_string(bus));
}

}  // namespace base
