#include "NodeClient.h"

#include <array>
#include <mutex>

#include "TaskException.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"

namespace medrin {

const char* const kNodeDoesNotAnswer = "The node does not answer.";

namespace {

thread_local RunWatch* t_watch = nullptr;

class OvraNodeClient final : public NodeClient {
public:
    void Open(const std::string& waypoint) override {
        Close();
        if (waypoint.empty()) throw CTaskException("No connection address was given.");
        CString address = waypoint;
        COvraFenkCSError error;
        const base::Result r = waypoint.rfind("WP=", 0) == 0 ? m_core.OpenT(address, &error)
                                                             : m_core.ConnectToNode(address, &error);
        if (base::failed(r)) {
            const std::string text = error.GetErrorText();
            throw CTaskException("The connection to " + waypoint + " could not be opened" +
                                 (text.empty() ? std::string(".") : ": " + text));
        }
        m_open = true;
    }

    void Close() override {
        if (!m_open) return;
        m_core.CloseT();
        m_open = false;
    }

    bool IsOpen() const override { return m_open; }

    std::string SendCommand(int unit, int hop, const std::string& command) override {
        if (!m_open) throw CTaskException("The connection is not open.");
        RunWatch* watch = RunWatch::Current();
        if (watch && watch->NodeSilent()) throw CTaskException(kNodeDoesNotAnswer, CTaskException::kNoAnswer);
        // A far node is reached through its hop, wrapped at the far-end unit.
        const std::string text =
            hop > 0 ? "k:20,1," + std::to_string(hop) + "," + std::to_string(unit) + "," + command : command;
        const int target = hop > 0 ? 126 : unit;
        std::array<BYTE, 4096> answer{};
        int length = static_cast<int>(answer.size());
        COvraFenkCSError error;
        const base::Result r = m_core.SendMenuCommand(target, reinterpret_cast<const BYTE*>(text.data()),
                                                      static_cast<int>(text.size()), answer.data(), &length,
                                                      0, -1, -1, -1, -1, &error, CString());
        if (r == ovra::kCancelled) throw CTaskException("Stopped by the user.", CTaskException::kStopped);
        if (r == ovra::kTimeout || r == ovra::kLinkLost || r == ovra::kNotConnected) {
            if (watch) watch->MarkSilent();
            throw CTaskException(std::string(kNodeDoesNotAnswer) + " Command " + command + " got no answer.",
                                 CTaskException::kNoAnswer);
        }
        if (base::failed(r)) {
            const std::string why = error.GetErrorText();
            throw CTaskException("Command " + command + " failed" +
                                 (why.empty() ? std::string(".") : ": " + why));
        }
        if (r == ovra::kIllegalCommand || r == ovra::kMissingRights || r == ovra::kFunctionalError ||
            r == ovra::kNodeBusy)
            throw CTaskException("Command " + command + " was refused by the network element.",
                                 r == ovra::kIllegalCommand ? CTaskException::kRefusedIllegal : 0);
        std::string out(reinterpret_cast<const char*>(answer.data()),
                        static_cast<std::size_t>(length < 0 ? 0 : length));
        while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
        return out;
    }

    ~OvraNodeClient() override { Close(); }

private:
    COvraCore m_core;
    bool m_open = false;
};

std::mutex& factoryLock() {
    static std::mutex m;
    return m;
}

NodeClientFactory& factory() {
    static NodeClientFactory f;
    return f;
}

}  // namespace

RunWatch::RunWatch(const std::atomic<bool>* goOn, const std::atomic<bool>* cleanupGoOn)
    : m_outer(t_watch), m_cleanupGoOn(cleanupGoOn) {
    if (goOn) m_cancel = std::make_unique<ovra::CancelScope>(goOn);
    t_watch = this;
}

RunWatch::~RunWatch() {
    t_watch = m_outer;
}

RunWatch* RunWatch::Current() {
    return t_watch;
}

void SetNodeClientFactory(NodeClientFactory f) {
    std::lock_guard<std::mutex> g(factoryLock());
    factory() = std::move(f);
}

std::unique_ptr<NodeClient> MakeNodeClient() {
    std::lock_guard<std::mutex> g(factoryLock());
    if (factory()) return factory()();
    return std::make_unique<OvraNodeClient>();
}

}  // namespace medrin
