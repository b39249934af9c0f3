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
// The hop a near radio at this position ends ("16", "131"), as the node lays its hops out by the
// radio's slot and its protection equipment; 0 for no hop.
int hopOfRadio(const SimNode::State& st, const std::string& position);
// The radio of this FE number ends a hop that is down: it receives nothing from the far end.
bool radioHopDown(const SimNode::State& st, int fe);
// The position of the radio on a bus of the unit at this position (an indoor unit's buses 1 and
// 2, a TV plug-in's 3 and 4); empty for none.
std::string radioOnBus(const std::string& unitPosition, int bus);

}  // namespace sim::handlers
