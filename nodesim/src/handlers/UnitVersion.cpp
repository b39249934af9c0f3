#include <cstdio>

#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

namespace {

// The hardware product code: of the node by its family, of a unit by its type name.
std::string productCodeOf(const std::string& name, bool node) {
    static const struct {
        const char* name;
        const char* code;
    } kNodes[] = {{"Vantor 19", "HWX 190 1000"},
                  {"Vantor TRESK", "HWX 700 1000"},
                  {"Cordane", "HWX 310 1000"}},
      kUnits[] = {
          {"ORVU 19", "HWX 190 1001"}, {"TRESK", "HWX 700 1001"},       {"ZentriVantor", "HWX 300 1021"},
          {"Cordane", "HWX 300 1011"}, {"PolviVantor", "HWX 400 1001"}, {"TV", "HWX 170 1001"},
          {"4x2M", "HWX 140 1002"},    {"16x2M", "HWX 116 1002"},       {"DAV", "HWX 180 1001"},
          {"AUX", "HWX 190 1009"},     {"TORM", "HWX 110 1001"}};
    if (node) {
        for (const auto& c : kNodes)
            if (name == c.name) return c.code;
        return "HWX 900 1000";
    }
    for (const auto& c : kUnits)
        if (name == c.name) return c.code;
    return "HWX 900 1001";
}

// A unit's serial number: the node's first seven characters, "U" and the FE number in three digits,
// so no two units of a node (nor the node itself) share one.
std::string unitSerial(const std::string& nodeSerial, int fe) {
    char number[8];
    std::snprintf(number, sizeof number, "U%03d", fe % 1000);
    return nodeSerial.substr(0, 7) + number;
}

}  // namespace

// A unit's identification: "k:4,20,1" hardware product code, "k:4,20,3" serial number (each unit
// its own), "k:4,20,4" software product code and "k:4,20,5" version (the two halves of the unit's
// version text "CODE9 V"). A value stored for the unit itself wins; a unit never answers the node's.
std::optional<Reply> unitVersion(SimNode&, SimNode::State& st, const Command& c) {
    if (c.text != "k:4,20,1" && c.text != "k:4,20,3" && c.text != "k:4,20,4" && c.text != "k:4,20,5")
        return std::nullopt;
    const bool hardware = c.text == "k:4,20,1" || c.text == "k:4,20,3";
    if (hardware) {
        const auto units = st.unitValues.find(c.unit);
        const auto* own = c.unit == 0 ? &st.values : units == st.unitValues.end() ? nullptr : &units->second;
        if (own)
            if (auto it = own->find(c.text); it != own->end()) return answerText(it->second);
        if (c.unit == 0) return answerText(c.text == "k:4,20,1" ? productCodeOf(st.family, true) : st.serial);
    } else if (auto* m = st.mapOf(c.text, c.unit)) {
        // The software halves: a node value answers for every unit.
        return answerText((*m)[c.text]);
    }
    const Unit* u = st.unit(c.unit);
    if (!u || !u->present) return refuse('?');
    if (c.text == "k:4,20,1")
        return answerText(u->productCode.empty() ? productCodeOf(u->typeName, false) : u->productCode);
    if (c.text == "k:4,20,3")
        return answerText(u->serial.empty() ? unitSerial(st.serial, u->feNumber) : u->serial);
    const auto blank = u->version.find(' ');
    if (c.text == "k:4,20,4") return answerText(u->version.substr(0, blank));
    return answerText(blank == std::string::npos ? std::string() : u->version.substr(blank + 1));
}

}  // namespace sim::handlers
