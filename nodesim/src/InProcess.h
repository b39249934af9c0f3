// Serving a simulated node to a link in the same process.
#pragma once
#include <memory>
#include <string>

#include "nodesim/src/SimNode.h"
#include "ovra/Transport.h"

namespace sim {

// A transport that hands each request frame to node on the caller's thread.
std::unique_ptr<ovra::Transport> makeInProcessTransport(std::shared_ptr<SimNode> node, int speed);

// Registers node with the link layer under name (ConnectToNode(name) then reaches it).
void registerNode(const std::string& name, std::shared_ptr<SimNode> node);

// The program's built-in node "demo" (profile "demo"); false when it can't load.
bool registerDemoNode();

}  // namespace sim
