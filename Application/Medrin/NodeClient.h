// The wizard's own node-command client: it opens its own link to the waypoint, so the wizard never
// shares the program's connection object. Failures raise CTaskException.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace medrin {

class NodeClient {
public:
    virtual ~NodeClient() = default;
    // Opens the link to waypoint (a node name such as "demo", "host:port" or a serial waypoint text).
    virtual void Open(const std::string& waypoint) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // One text command to unit on hop (0: the near node); the answer text without its line end.
    virtual std::string SendCommand(int unit, int hop, const std::string& command) = 0;
};

// Tests replace the factory; an empty one restores the link-layer client.
using NodeClientFactory = std::function<std::unique_ptr<NodeClient>()>;
void SetNodeClientFactory(NodeClientFactory factory);
std::unique_ptr<NodeClient> MakeNodeClient();

}  // namespace medrin
