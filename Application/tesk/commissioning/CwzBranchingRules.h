// The management branching page of the commissioning wizard without its window: the summary block.
#pragma once
#include <string>

namespace tesk::cwz {

struct BranchingSummaryInput {
    // The external-port radio button ticked: 1013 both, 1014 Fenk-2, 1015 Fenk-1, 113 all off, 0 none;
    // -1: the node did not give its switches.
    int radio = 0;
    int tarvex = 0, processor = 0;  // -1 not read
    bool embedded = false;  // the node has embedded-operations switches
    bool operatingMode1 = false;
    int bus[3] = {0, 0, 0};  // the three embedded-operations switches, -1 not read
};
std::string BranchingSummary(const BranchingSummaryInput& in);

}  // namespace tesk::cwz
