#include "nodesim/src/SimNode.h"

namespace sim {

struct SimNode::State {};

SimNode::SimNode() : m_state(std::make_unique<State>()) {}
SimNode::~SimNode() = default;

std::shared_ptr<SimNode> SimNode::fromProfile(const std::string&, std::string*) {
    return std::make_shared<SimNode>();
}
std::shared_ptr<SimNode> SimNode::fromJsonText(const std::string&, std::string*) {
    return std::make_shared<SimNode>();
}
std::string SimNode::profileDir() {
    return VM_NODESIM_PROFILES;
}
Reply SimNode::process(const Bytes&, int, int) {
    return {};
}
Reply SimNode::processDatalink(const Bytes&, int, int) {
    return {};
}
std::optional<std::string> SimNode::value(const std::string&) const {
    return std::nullopt;
}
void SimNode::setValue(const std::string&, const std::string&) {}
void SimNode::injectFault(const std::string&, Fault, int, int) {}
void SimNode::clearFaults() {}
SimNode* SimNode::farNode(int) {
    return nullptr;
}
bool SimNode::hasRights() const {
    return false;
}
void SimNode::setRights(bool) {}
bool SimNode::isProtected() const {
    return false;
}
std::string SimNode::password() const {
    return {};
}
std::string SimNode::family() const {
    return {};
}
std::string SimNode::release() const {
    return {};
}
std::vector<Unit> SimNode::units() const {
    return {};
}
void SimNode::setUnits(std::vector<Unit>) {}
std::vector<std::string> SimNode::received() const {
    return {};
}
void SimNode::clearReceived() {}
Reply SimNode::processLocked(const std::string&, int, int, bool) {
    return {};
}

}  // namespace sim
