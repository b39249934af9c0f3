#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

// "m:4,1": the node's family at unit 0, a unit's type name at its FE number; "k:4,1" asks a unit.
std::optional<Reply> nodeType(SimNode&, SimNode::State& st, const Command& c) {
    if (c.text != "m:4,1" && c.text != "k:4,1") return std::nullopt;
    if (c.unit == 0) return c.text == "m:4,1" ? answerText(st.family) : refuse('?');
    const Unit* u = st.unit(c.unit);
    if (!u || !u->present) return refuse('?');
    return answerText(u->typeName);
}

}  // namespace sim::handlers
