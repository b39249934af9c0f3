#include <string>

#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

// "m:11,2" resets the unit it is sent to; at unit 0 the whole node restarts and drops the link.
std::optional<Reply> reset(SimNode&, SimNode::State& st, const Command& c) {
    if (c.text != "m:11,2") return std::nullopt;
    if (st.protectionOn() && !st.rights) return refuse('!');
    const Unit* u = c.unit == 0 ? nullptr : st.unit(c.unit);
    if (c.unit != 0 && (!u || !u->present)) return refuse('?');
    // The reset indoor unit (or the whole node) starts with the future protection settings as its
    // current ones.
    for (const char* n : {"1", "2", "3", "4"}) {
        const std::string head = std::string("k:6,5,72,200,") + n;
        if (auto future = st.values.find(head + ",0"); future != st.values.end()) st.values[head + ",99"] = future->second;
    }
    if (c.unit == 0) {
        st.rights = false;
        return Reply{Reply::Kind::AcceptedLinkDown, {}};
    }
    return Reply{Reply::Kind::AcceptedReset, {}};
}

}  // namespace sim::handlers
