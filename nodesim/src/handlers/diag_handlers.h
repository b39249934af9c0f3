// What the diagnostic wizard reads and does on a node: identification menu reads, the protection
// status, the fault history with its fault texts.
#pragma once
#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

// The values of a unit (0: the node's own) and a command's prefix test, for the diagnostic handlers.
inline std::map<std::string, std::string>& valuesOf(SimNode::State& st, int unit) {
    return unit == 0 ? st.values : st.unitValues[unit];
}
inline bool startsWith(const std::string& t, const char* p) {
    return t.rfind(p, 0) == 0;
}

// "m:4,20,1..5" read what "k:4,20,1..5" reads; "k:10,4,2,0" answers 1 (protection on) or 2.
std::optional<Reply> diagnosticReads(SimNode& node, SimNode::State& st, const Command& c);
// "k:13,1" clears a unit's alarm log; the log itself, its pages and fault texts are the node's
// fault management (alarm_store.h).
std::optional<Reply> faultHistory(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers

namespace sim::handlers {

// The Tarvex bus readings of a unit: HDLC error counters (own commands and memory reads, the latter
// only with monitoring access on), Rx lock-lost count, bit error rate, signal quality and the
// monitoring access codes. Knobs at the unit: "sim:hdlc.step" adds to a counter at every read,
// "sim:lock.lost" the Rx lock-lost count and "sim:lock.step" what every read adds to it first,
// "sim:ber" the error rate word, "sim:sq" the signal-quality answer ("105,20").
std::optional<Reply> tarvexReads(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers

namespace sim::handlers {

// The loopback test's settings and switches: branching bridge, control timeout, gating time (each
// written value read back), the PRBSF test ("sim:prbs") and the OU loop ("sim:loop") of a unit.
// Knob: "sim:loop.refuse" at the OU makes it refuse the loop.
std::optional<Reply> loopbackCommands(SimNode& node, SimNode::State& st, const Command& c);

}  // namespace sim::handlers
