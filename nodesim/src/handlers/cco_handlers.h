// The node's cross-connection banks ("k:14,6,1,..." and "k:14,6,7,...").
#pragma once
#include "nodesim/src/State.h"

namespace sim::handlers {

std::optional<Reply> ccoCommands(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
