// The performance-management commands of a node.
#pragma once
#include "nodesim/src/State.h"

namespace sim::handlers {

// "k:15,2" SB list, "k:15,3,<sb>" items, "k:15,4" record format, "k:15,1,<sb>,<first>,<last>,<op>,0"
// values (op 1, 2, 3) and counter reset (op 5); "k:8,3,121" resets every counter of the unit.
std::optional<Reply> pmCommands(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
