#include <cstdlib>
#include <string>

#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

// "m:5,1" takes the node's forced controls and loops back to normal. The node answers CR and counts the
// command under "sim:normal", so a test can see it arrived.
std::optional<Reply> normalState(SimNode&, SimNode::State& st, const Command& c) {
    if (c.text != "m:5,1") return std::nullopt;
    if (st.protectionOn() && !st.rights) return refuse('!');
    std::string& count = st.values["sim:normal"];
    count = std::to_string(std::atoi(count.c_str()) + 1);
    return done();
}

}  // namespace sim::handlers
