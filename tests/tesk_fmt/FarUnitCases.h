// Far nodes whose equipment structure holds units the far model keeps no object for: radios under a
// TV unit, an unmanaged radio, DAV, Cordane and 2M units, more than ten units.
#pragma once
#include <string>
#include <vector>

#include "nodesim/src/SimNode.h"
#include "qel/families/FamilyWorld.h"

namespace fmttest {

struct FarUnitCase {
    const char* profile;
    int hop;
    std::vector<sim::Unit> added;  // units the test adds to the far node of hop
};

inline sim::Unit farUnit(const char* position, int fe, const char* type) {
    sim::Unit u;
    u.position = position;
    u.feNumber = fe;
    u.typeName = type;
    return u;
}

inline std::vector<FarUnitCase> farUnitCases() {
    return {
        {"demo",
         1,
         {farUnit("13", 4, "TV"), farUnit("131", 5, "ZentriVantor"), farUnit("132", 6, "PolviVantor"),
          farUnit("11", 7, "4x2M"), farUnit("14", 8, "16x2M"), farUnit("15", 9, "DAV"), farUnit("17", 10, "Cordane"),
          farUnit("12", 11, "16x2M"), farUnit("2", 12, "ORVU 19")}},
        {"far_types", 1, {farUnit("11", 4, "4x2M"), farUnit("17", 5, "PolviVantor")}},
        {"pelta_protected_hop", 1, {farUnit("25", 7, "DAV"), farUnit("11", 8, "4x2M"), farUnit("17", 9, "Cordane")}},
        // Its radio at "13" is no radio of the far model.
        {"tresk_hops", 2, {}},
    };
}

// Adds the case's units to its far node; answers every unit the far node now gives.
inline std::vector<sim::Unit> addFarUnits(familytest::World& w, const FarUnitCase& c) {
    sim::SimNode& far = w.link.farNode(c.hop);
    std::vector<sim::Unit> units = far.units();
    units.insert(units.end(), c.added.begin(), c.added.end());
    far.setUnits(units);
    return units;
}

inline bool isAdded(const FarUnitCase& c, const sim::Unit& u) {
    for (const sim::Unit& a : c.added)
        if (a.feNumber == u.feNumber) return true;
    return false;
}

}  // namespace fmttest
