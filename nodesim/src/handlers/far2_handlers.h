// Hops whose two ends must agree on their shared settings.
#pragma once
#include "nodesim/src/State.h"

namespace sim::handlers {

// "k:20,0,<hop>" at unit 126 while the hop's radio pairs are configured: busy while the ends
// disagree or restart; marks the warm resets of the hop's radios. Passes everything on.
std::optional<Reply> hopSettings(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
