// A protected node whose hop 1 ends at a protected far node: both ends Pelta side B with access rights,
// the far radios transmitting on the near radios' RX frequency and running their modulation.
#pragma once
#include <string>

#include "qel/families/FamilyWorld.h"
#include "nodesim/src/SimNode.h"

namespace tesktest {

// farBType: the far B radio's family (3 the first, 6 the second); the gating values are the BER
// gating switch of each end.
inline void ProtectedHopNode(sim::SimNode& n, int farBType = 3, const std::string& nearGating = "1",
                             const std::string& farGating = "1") {
    familytest::PeltaLayout(n, true, "OVU190003 C5");
    n.setValue("k:4,20,4", "OVU190003");
    n.setValue("k:4,20,5", "C5");
    sim::SimNode& f = *n.farNode(1);
    f.setUnits({{"1", 1, 1, "ORVU 19", "OVU190003 C5", true, true},
                {"16", 3, 3, "ZentriVantor", "ZVR300102 B0", true, true},
                {"2", 5, 1, "ORVU 19", "OVU190003 C5", true, true},
                {"26", 6, farBType, farBType == 3 ? "ZentriVantor" : "PolviVantor",
                 farBType == 3 ? "ZVR300102 B0" : "PVR100203 A0", true, true}});
    f.setValue("k:6,5,72,200,2,0", "3");
    n.setRights(true);
    f.setRights(true);
    for (int fe : {3, 6}) {
        f.setValue("k:6,5,1,100,1,1,0", "39010000", fe);
        f.setValue("k:6,5,1,100,1,2,0", "38000000", fe);
        for (const char* key : {"k:6,5,1,100,5,0", "k:6,5,1,100,5,99"}) f.setValue(key, n.value(key, fe).value_or("1"), fe);
    }
    f.setValue("k:6,200,7,1,211,1,0", farGating);
    n.setValue("k:6,200,7,1,211,1,0", nearGating);
}

}  // namespace tesktest
