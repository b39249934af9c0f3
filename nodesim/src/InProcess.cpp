#include "nodesim/src/InProcess.h"

namespace sim {

std::unique_ptr<ovra::Transport> makeInProcessTransport(std::shared_ptr<SimNode>, int) {
    return nullptr;
}

void registerNode(const std::string& name, std::shared_ptr<SimNode> node) {
    ovra::registerInProcessNode(name, [node](int speed) { return makeInProcessTransport(node, speed); });
}

bool registerDemoNode() {
    auto node = SimNode::fromProfile("pelta_single");
    if (!node) return false;
    registerNode("demo", node);
    return true;
}

}  // namespace sim
