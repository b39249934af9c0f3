// Handlers of the alarm configuration's commands: alarm raising on/off per unit, sub-block and fault
// code, the alarm's class, and the unit's product code and version as menu reads.
#pragma once
#include "nodesim/src/State.h"

namespace sim::handlers {

std::optional<Reply> alarmRaising(SimNode& node, SimNode::State& st, const Command& c);
std::optional<Reply> productCodeMenu(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
