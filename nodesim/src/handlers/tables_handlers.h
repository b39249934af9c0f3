// Handlers of the management tables and of the auxiliary, fault-layout and backup commands.
#pragma once
#include "nodesim/src/State.h"

namespace sim::handlers {

std::optional<Reply> tableCommands(SimNode& node, SimNode::State& st, const Command& c);
std::optional<Reply> auxCommands(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
