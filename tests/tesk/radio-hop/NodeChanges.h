// What a run changed on a simulated node: every value whose text differs from a state taken before.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nodesim/src/SimNode.h"

namespace tesktest {

using NodeValues = std::map<std::pair<int, std::string>, std::string>;

// The values that differ, as "<unit>:<key>=<before>><after>" ("<none>" for a value one side lacks).
inline std::vector<std::string> Changes(const NodeValues& before, const NodeValues& after) {
    std::vector<std::string> out;
    auto entry = [&](const std::pair<int, std::string>& k) {
        const auto b = before.find(k), a = after.find(k);
        const std::string was = b == before.end() ? "<none>" : b->second;
        const std::string is = a == after.end() ? "<none>" : a->second;
        if (was != is) out.push_back(std::to_string(k.first) + ":" + k.second + "=" + was + ">" + is);
    };
    for (const auto& [k, v] : before) entry(k);
    for (const auto& [k, v] : after)
        if (!before.count(k)) entry(k);
    return out;
}

// The far indoor unit's capacity, which the simulated node otherwise makes at its first read (the hop
// pages read it), so that it is no change.
inline void MakeFarCapacity(sim::SimNode& far) {
    if (!far.value("k:6,5,1,200,1,0", 1)) far.setValue("k:6,5,1,200,1,0", "1", 1);
}

}  // namespace tesktest
