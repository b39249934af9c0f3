// Maintenance tests of the node: loopbacks and forced controls that hold until the node's
// control timeout runs out on its own clock, or until the node is taken back to normal.
#pragma once
#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

// Units' "k:5,<a>,<b>,<value>" writes (loops "k:5,2,<sb>,<state>" among them), the reads of their
// state ("k:5,<a>,<b>,0", answered from the store once ended loops went back) and "m:5,1"
// (every loop and forced control back to normal; the normal-state handler still counts it).
std::optional<Reply> testControls(SimNode& node, SimNode::State& st, const Command& c);

// Internal tests of indoor units: "m:9,5,<sb>,200,<9 stop|1 infinite|2 timed>[,<seconds>]" and
// the read "k:9,5,<sb>,200,0" ("<attr>[ <seconds> <seconds>]"; 0 performed). A timed test ends
// performed after its time, an infinite one stops at the node's control timeout, "m:5,1" stops
// both.
std::optional<Reply> internalTests(SimNode& node, SimNode::State& st, const Command& c);

// The control timeout ("k:6,1,2,1,0", written "k:6,1,2,1,1,<seconds>") is the node's own item:
// asked of one of its units, the node answers `?`.
std::optional<Reply> controlTimeoutUnit(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
