// The 2K password is written as "old,new" and never read back: the node checks the old one.
#include "nodesim/src/handlers/mgmt_handlers.h"

namespace sim::handlers {

namespace {
constexpr const char* kWrite = "k:6,2,200,3,4,1,";
// Where the simulated node keeps the password (no read command reaches it).
constexpr const char* kKey = "sim:2kpassword";
}  // namespace

std::optional<Reply> managementPassword(SimNode&, SimNode::State& st, const Command& c) {
    if (c.text.rfind(kWrite, 0) != 0) return std::nullopt;
    if (st.protectionOn() && !st.rights) return refuse('!');
    const std::string pair = c.text.substr(std::string(kWrite).size());
    const auto comma = pair.find(',');
    if (comma == std::string::npos) return refuse('?');
    const std::string oldPassword = pair.substr(0, comma), newPassword = pair.substr(comma + 1);
    if (newPassword.empty() || newPassword.size() > 8 || newPassword.find(',') != std::string::npos)
        return refuse('?');
    std::string& kept = st.values[kKey];
    if (oldPassword != kept) return refuse('#');
    kept = newPassword;
    return done();
}

}  // namespace sim::handlers
