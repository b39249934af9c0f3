// Handlers of the management protocol's password change.
#pragma once
#include "nodesim/src/State.h"

namespace sim::handlers {

std::optional<Reply> managementPassword(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
