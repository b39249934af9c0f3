#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

// "m:4,N,0" (equipment, site, group name, site location) reads the same text as "k:4,N,0" when the
// node keeps no menu value of its own, so a write through either is read back through both.
std::optional<Reply> siteTexts(SimNode&, SimNode::State& st, const Command& c) {
    static const char* const kItems[] = {"m:4,2,0", "m:4,6,0", "m:4,7,0", "m:4,8,0"};
    for (const char* item : kItems) {
        if (c.text != item) continue;
        if (st.mapOf(c.text, c.unit)) return std::nullopt;
        if (auto* m = st.mapOf("k:" + c.text.substr(2), c.unit)) return answerText((*m)["k:" + c.text.substr(2)]);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace sim::handlers
