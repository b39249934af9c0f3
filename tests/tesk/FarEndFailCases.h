// Far ends that fail while the node is read through the near one (a connect, a rebuild): what each
// failure leaves of the far node and the rows the user's result list names, with the node's reason.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "nodesim/src/SimNode.h"

namespace tesktest {

struct FarCase {
    const char* name;
    std::function<void(sim::SimNode&)> fault;  // put on the near node, whose hop 1 leads to the far node
    bool farNodeKept;
    std::vector<std::string> rows;  // "item | reason"; none when the list is not shown
};

inline void PrintTo(const FarCase& c, std::ostream* os) {
    *os << c.name;
}

// The result list's text, then its rows; nothing when there are no rows.
inline std::vector<std::string> ResultListOf(const FarCase& c) {
    if (c.rows.empty()) return {};
    std::vector<std::string> shown{"Vantor Manager encountered a problem reading configuration data from the network element."};
    shown.insert(shown.end(), c.rows.begin(), c.rows.end());
    return shown;
}

// A hop the near node reports down had no far end to ask: no failure.
inline const std::vector<FarCase>& FarEndFailCases() {
    static const std::vector<FarCase> cases{
        {"HopDown", [](sim::SimNode& n) { n.setValue("hop.1.down", "1"); }, false, {}},
        // A hop whose status the node refuses is not known down: what its far end did not give is said,
        // with the refusal.
        {"HopStatusRefused",
         [](sim::SimNode& n) {
             n.injectFault("k:20,4,1", sim::Fault::RefuseIllegal);
             n.farNode(1)->injectFault("*", sim::Fault::Silence);
         },
         false,
         {"Equipment/unit type | no answer", "Get far-end managed tarvex | illegal command"}},
        // A functional error is the node's refusal too: the hop is not known down.
        {"HopStatusFunctionalError",
         [](sim::SimNode& n) {
             n.injectFault("k:20,4,1", sim::Fault::RefuseFunctional);
             n.farNode(1)->injectFault("*", sim::Fault::Silence);
         },
         false,
         {"Equipment/unit type | no answer", "Get far-end managed tarvex | functional error"}},
        {"FarNodeSilent",
         [](sim::SimNode& n) { n.farNode(1)->injectFault("*", sim::Fault::Silence); },
         false,
         {"Equipment/unit type | no answer"}},
        {"FarTypeRefused",
         [](sim::SimNode& n) { n.injectFault("k:20,1,1,126,m:4,1", sim::Fault::RefuseFunctional); },
         false,
         {"Equipment/unit type | functional error"}},
        {"FarProtectionRefused",
         [](sim::SimNode& n) { n.injectFault("k:20,1,1,0,k:6,5,72,200,2,0", sim::Fault::RefuseIllegal); },
         false,
         {"Protection equipment | illegal command"}},
        // A far unit's name refused: the far node stands without it.
        {"FarUnitNameRefused",
         [](sim::SimNode& n) { n.injectFault("k:20,1,1,3,k:4,2,0", sim::Fault::RefuseIllegal); },
         true,
         {"Equipment/unit name | illegal command"}},
    };
    return cases;
}

}  // namespace tesktest
