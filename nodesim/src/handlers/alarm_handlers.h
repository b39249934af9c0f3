// The fault-management commands of a node.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include "nodesim/src/State.h"

namespace sim::handlers {

// "k:13,2", "k:13,4,...", "k:6,6,1,..." and "k:6,200,13,1" to a unit (the node clock answers
// "k:11,50,30,0" from the alarm store's time).
std::optional<Reply> alarmCommands(SimNode& node, SimNode::State& st, const Command& c);
// "k:20,2,<hop>,1" to unit 126: the status bytes of the far node behind the hop.
std::optional<Reply> farAlarmStatus(SimNode& node, SimNode::State& st, const Command& c);
// The data-link status read (the one byte 0x01): one status byte per unit number.
Reply unitStatus(SimNode& node, SimNode::State& st);
// A profile's "alarms" object: node time, texts, active alarms, units without history clearing.
void loadAlarms(const nlohmann::json& j, AlarmStore& store);

}  // namespace sim::handlers
