#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

// "m:10,1,<password>" grants the session's rights, "m:10,3" cancels them,
// "m:10,4,3,<new>" changes the password (needs rights). Other "m:10," commands are items.
std::optional<Reply> privilege(SimNode&, SimNode::State& st, const Command& c) {
    const std::string& t = c.text;
    if (t.rfind("m:10,1,", 0) == 0) {
        if (t.substr(7) != st.password) return refuse('!');
        st.rights = true;
        return done();
    }
    if (t == "m:10,3" || t.rfind("m:10,3,", 0) == 0) {
        st.rights = false;
        return done();
    }
    if (t.rfind("m:10,4,3,", 0) == 0) {
        if (st.protectionOn() && !st.rights) return refuse('!');
        const std::string pw = t.substr(9);
        if (pw.empty() || pw.size() > 7) return refuse('#');
        st.password = pw;
        return done();
    }
    return std::nullopt;
}

}  // namespace sim::handlers
