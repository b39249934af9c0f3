// Hops whose two ends must agree on their shared settings.
#pragma once
#include "nodesim/src/State.h"

namespace sim::handlers {

// "k:20,0,<hop>" at unit 126 while the hop's radio pairs are configured: busy while the ends
// disagree or restart; marks the warm resets of the hop's radios. Passes everything on.
std::optional<Reply> hopSettings(SimNode& node, SimNode::State& st, const Command& c);

// A far node managed by a VAMO module: "k:6,2,1,1" at unit 126 and "k:7,200,6" (module status,
// transmitter and receiver state) at its interface unit.
std::optional<Reply> vamoModule(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
