// Command families of the radio and plug-in units: their items' factory values, the radios'
// binary answers (ranges, RX input level, noise values), commissioning, channel spacing and
// the unit reset that keeps a second-family radio silent while it restarts.
#pragma once
#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

// The unit type number of a radio or plug-in unit (profiles give only its type name); 0 else.
int plugInType(const Unit& u);
// Fills a radio or plug-in unit's factory values on its first command (stored values win),
// and keeps a restarting radio silent.
std::optional<Reply> plugInDefaults(SimNode& node, SimNode::State& st, const Command& c);
// The radios' own commands.
std::optional<Reply> radioCommands(SimNode& node, SimNode::State& st, const Command& c);
// The first-family radios' fading margin measurement.
std::optional<Reply> fadingMargin(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
