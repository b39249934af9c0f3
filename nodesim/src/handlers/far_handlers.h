// Far-end manager unit 126 of a node and the far nodes' own answers.
#pragma once
#include "nodesim/src/State.h"

namespace sim::handlers {

// Near node, unit 126: "k:20,4,<hop>" managed tarvex, "k:20,0,<hop>" hop status and
// "k:20,2,<hop>,71,<fe>,<sb>" far sub-block names (hexadecimal fe and sb).
std::optional<Reply> farManager(SimNode& node, SimNode::State& st, const Command& c);
// "m:4,1" at unit 126: what manages the far end ("fem.type", default "FEM").
std::optional<Reply> femType(SimNode& node, SimNode::State& st, const Command& c);

// A hop is down while the near node's value "hop.<n>.down" is "1".
bool hopDown(const SimNode::State& st, int hop);

}  // namespace sim::handlers
