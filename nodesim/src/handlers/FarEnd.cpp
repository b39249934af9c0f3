#include <cstdlib>

#include "nodesim/src/handlers/Handlers.h"
#include "nodesim/src/handlers/far_handlers.h"

namespace sim::handlers {

// "k:20,1,<hop>,<unit>,<inner>" to unit 126: the inner command goes to that unit of the
// far node behind the hop.
std::optional<Reply> farEnd(SimNode&, SimNode::State& st, const Command& c) {
    if (c.unit != 126) return std::nullopt;
    const std::string& t = c.text;
    std::size_t p = 7;
    int fields[2];
    for (int& f : fields) {
        const std::size_t comma = t.find(',', p);
        if (comma == std::string::npos || comma == p || comma - p > 4) return refuse('?');
        const std::string n = t.substr(p, comma - p);
        if (n.find_first_not_of("0123456789") != std::string::npos) return refuse('?');
        f = std::atoi(n.c_str());
        p = comma + 1;
    }
    auto it = st.far.find(fields[0]);
    // No node behind the hop: the near node can't deliver it.
    if (it == st.far.end() || !it->second) return refuse('#');
    // Over a down hop the command goes out and no far answer ever comes back.
    if (hopDown(st, fields[0])) return Reply{Reply::Kind::Silence, {}};
    const std::string inner = t.substr(p);
    // The far node moves its own answer, as it alone knows its layout.
    Reply r = it->second->process(Bytes(inner.begin(), inner.end()), fields[1], c.speed, c.binary, c.moved);
    r.movesItself = r.movesItself || c.moved;
    return r;
}

}  // namespace sim::handlers
