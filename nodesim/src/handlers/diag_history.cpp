/*
 * Clears the alarm log of the node (unit 0) or of a present unit, after asking the alarm store
 * whether that log can be cleared.
 */
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/diag_handlers.h"

namespace sim::handlers {

std::optional<Reply> faultHistory(SimNode& node, SimNode::State& st, const Command& c) {
    if (c.text != "k:13,1") return std::nullopt;
    if (c.unit != 0) {
        const Unit* u = st.unit(c.unit);
        if (!u || !u->present) return refuse('?');
    }
    if (!node.alarmStore()->historyClearable(c.unit)) return refuse('?');
    node.alarmStore()->clearHistory(c.unit);
    return done();
}

}  // namespace sim::handlers
