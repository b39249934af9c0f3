#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

// "k:4,20,4" software product code, "k:4,20,5" version: the two halves of a unit's
// version text "CODE9 V". A value stored under the command wins.
std::optional<Reply> unitVersion(SimNode&, SimNode::State& st, const Command& c) {
    if (c.text != "k:4,20,4" && c.text != "k:4,20,5") return std::nullopt;
    if (auto* m = st.mapOf(c.text, c.unit)) return answerText((*m)[c.text]);
    const Unit* u = st.unit(c.unit);
    if (!u || !u->present) return refuse('?');
    const auto blank = u->version.find(' ');
    if (c.text == "k:4,20,4") return answerText(u->version.substr(0, blank));
    return answerText(blank == std::string::npos ? std::string() : u->version.substr(blank + 1));
}

}  // namespace sim::handlers
