// Command families of the Pelta and TRESK node models: status scans and the items of the
// indoor units, their sub-blocks and the node itself.
#pragma once
#include <string>

#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

// "k:7,200,1": protection state; "k:7,200,1,<sb>": hop status of a tarvex bus of a unit.
std::optional<Reply> familyStatus(SimNode& node, SimNode::State& st, const Command& c);
// Reads of family items that hold no value yet answer the node's factory value, which is
// then kept so later writes and reads see it.
std::optional<Reply> familyItems(SimNode& node, SimNode::State& st, const Command& c);
// The factory value a family item answers before it holds one; null for other keys.
const char* familyDefault(const std::string& readKey);
// Installing all units, a unit's factory defaults and its oscillator calibration session.
std::optional<Reply> unitServices(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
