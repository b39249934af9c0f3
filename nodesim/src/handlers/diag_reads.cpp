/*
 * Answers the protection status, and serves an "m:" identification read by turning it into its
 * "k:" form and handing it to the handlers that hold those values.
 */
#include "nodesim/src/handlers/diag_handlers.h"
#include "nodesim/src/handlers/family_handlers.h"

namespace sim::handlers {

std::optional<Reply> diagnosticReads(SimNode& node, SimNode::State& st, const Command& c) {
    if (c.text == "k:10,4,2,0") {
        if (c.unit != 0) return refuse('?');
        return answerText(st.protectionOn() ? "1" : "2");
    }
    if (c.text.size() != 8 || c.text.rfind("m:4,20,", 0) != 0 || c.text[7] < '1' || c.text[7] > '5')
        return std::nullopt;
    if (st.mapOf(c.text, c.unit)) return std::nullopt;  // a value of its own, from the store
    if (c.unit != 0) {
        const Unit* u = st.unit(c.unit);
        if (!u || !u->present) return refuse('?');
    }
    Command read = c;
    read.text = "k:" + c.text.substr(2);
    // The first handler with a reply wins and the parameter store comes last; "m:4,20,3" is asked
    // as "k:4,20,3".
    if (auto r = unitVersion(node, st, read)) return r;
    if (auto r = familyItems(node, st, read)) return r;
    return parameterStore(node, st, read);
}

}  // namespace sim::handlers
