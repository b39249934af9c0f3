// The wizard's own node-command client: it opens its own link to the waypoint, so the wizard never
// shares the program's connection object. Failures raise CTaskException.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace ovra {
class CancelScope;
}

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

// The state of the node's answers during one run on the running thread. Once a command got no answer
// within the link's time-out, every later command of the run fails at once ("The node does not
// answer.") instead of waiting out the link again; a stop request ends a command's wait at once.
class RunWatch {
public:
    // goOn: cleared by another thread to end the wait of the command in flight (null: never);
    // cleanupGoOn: the same for the clean-up that follows a stop, which a stop alone must not cut.
    explicit RunWatch(const std::atomic<bool>* goOn = nullptr,
                      const std::atomic<bool>* cleanupGoOn = nullptr);
    ~RunWatch();
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    bool NodeSilent() const { return m_silent; }
    const std::atomic<bool>* CleanupGoOn() const { return m_cleanupGoOn; }

    // The innermost watch of this thread, or null.
    static RunWatch* Current();
    void MarkSilent() { m_silent = true; }

private:
    RunWatch* m_outer;
    const std::atomic<bool>* m_cleanupGoOn;
    std::atomic<bool> m_silent{false};
    std::unique_ptr<ovra::CancelScope> m_cancel;
};

// The text of a run the node stopped answering.
extern const char* const kNodeDoesNotAnswer;

// Tests replace the factory; an empty one restores the link-layer client.
using NodeClientFactory = std::function<std::unique_ptr<NodeClient>()>;
void SetNodeClientFactory(NodeClientFactory factory);
std::unique_ptr<NodeClient> MakeNodeClient();

}  // namespace medrin
