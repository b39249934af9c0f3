// The command-family handlers; allHandlers() lists them in one place.
#pragma once
#include "nodesim/src/State.h"

namespace sim::handlers {

std::optional<Reply> farEnd(SimNode& node, SimNode::State& st, const Command& c);
std::optional<Reply> nodeType(SimNode& node, SimNode::State& st, const Command& c);
std::optional<Reply> unitVersion(SimNode& node, SimNode::State& st, const Command& c);
std::optional<Reply> equipmentStructure(SimNode& node, SimNode::State& st, const Command& c);
std::optional<Reply> unitInstall(SimNode& node, SimNode::State& st, const Command& c);
std::optional<Reply> reset(SimNode& node, SimNode::State& st, const Command& c);
std::optional<Reply> privilege(SimNode& node, SimNode::State& st, const Command& c);
std::optional<Reply> normalState(SimNode& node, SimNode::State& st, const Command& c);
// Generic item reads and writes keyed by read command; the last resort.
std::optional<Reply> parameterStore(SimNode& node, SimNode::State& st, const Command& c);
std::optional<Reply> siteTexts(SimNode& node, SimNode::State& st, const Command& c);
// Outdoor-unit bus power of the unit the command is sent to.
std::optional<Reply> busPower(SimNode& node, SimNode::State& st, const Command& c);
// Whether a bus interface of the unit the command is sent to is in use.
std::optional<Reply> busInUse(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
