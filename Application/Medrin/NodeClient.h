// The wizard's node-command client: it sends through the program's open link when that link is lent
// and leads to the waypoint, else it opens a link of its own. Failures raise CTaskException.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class COvraCore;

namespace ovra {
class CancelScope;
class CleanupScope;
}

namespace medrin {

// The equipment structure answer "k:6,2,1,1": records of 25 bytes, or short ones of 21 (a four-byte
// position) from nodes of structure releases below 3.00. Offsets within a record.
struct EquipmentRecords {
    std::size_t size = 0;  // 0: the payload is neither (an answer cut short)
    std::size_t digits = 0, fe = 0, flags = 0, type = 0;
};
EquipmentRecords EquipmentRecordsOf(std::size_t payloadLength);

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

// The state of the node's answers during one run on the running thread. Once the near node gave no
// answer within the link's time-out, the run ends: every later command fails at once ("The node does
// not answer.") instead of waiting out the link again. A far end that gave none fails its own later
// commands the same way. A clean-up (CleanupScope) still tries the node once, with a short wait of
// its own, so what a test changed is put back when the node answers again. A stop request ends a
// command's wait at once, and after it no command of the test goes out; its clean-up still does.
class RunWatch {
public:
    // goOn: cleared by another thread to end the wait of the command in flight (null: never);
    // cleanupGoOn: the same for the clean-up that follows a stop, which a stop alone must not cut;
    // cleanupInFull: cleared when the window closes: the clean-up still goes out, but each of its
    // commands waits briefly, once, and a node that leaves one unanswered is not tried again.
    explicit RunWatch(const std::atomic<bool>* goOn = nullptr,
                      const std::atomic<bool>* cleanupGoOn = nullptr,
                      const std::atomic<bool>* cleanupInFull = nullptr);
    ~RunWatch();
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    // The near node stopped answering: the run ends.
    bool NodeSilent() const { return (m_silentHops.load() & 1u) != 0; }
    // Commands to hop (0: the near node) got no answer in time, or the near node did not.
    bool IsSilent(int hop) const;
    const std::atomic<bool>* CleanupGoOn() const { return m_cleanupGoOn; }
    bool InCleanup() const { return m_cleanupDepth > 0; }
    // The window is closing: the clean-up is brief.
    bool Closing() const { return m_cleanupInFull && !m_cleanupInFull->load(); }
    // The clean-up was given up: its commands do not go out.
    bool CleanupCut() const { return m_cleanupGoOn && !m_cleanupGoOn->load(); }
    // The user's stop outside a clean-up: nothing more is sent.
    bool StopRequested() const;

    // The innermost watch of this thread, or null.
    static RunWatch* Current();
    void MarkSilent(int hop = 0);

    // The rules every node client applies around a command to hop on this thread. Before: throws
    // CTaskException (kStopped, kNoAnswer) when the command must not go out; otherwise the wait
    // limit in milliseconds for it (0: the link's own). NoAnswer: it got no answer in time.
    static int BeforeCommand(int hop);
    static void NoAnswer(int hop);

    // The wait of a clean-up command at a node that stopped answering.
    static constexpr int kCleanupWaitMs = 3000;

private:
    friend class CleanupScope;
    static unsigned HopBit(int hop);

    RunWatch* m_outer;
    const std::atomic<bool>* m_goOn;
    const std::atomic<bool>* m_cleanupGoOn;
    const std::atomic<bool>* m_cleanupInFull;
    std::atomic<unsigned> m_silentHops{0};
    std::atomic<unsigned> m_cleanupGaveUp{0};  // hops where a clean-up's brief try went unanswered
    int m_cleanupDepth = 0;
    std::unique_ptr<ovra::CancelScope> m_cancel;
};

// Around a test's clean-up, or any restore of what a test changed, on the running thread: its
// commands go out after a stop and after a time-out of the run (see RunWatch), and while the wizard
// closes, each then with a brief wait; only giving the clean-up up (cleanupGoOn) cuts them. Without a
// watch on the thread it does nothing.
class CleanupScope {
public:
    CleanupScope();
    ~CleanupScope();
    CleanupScope(const CleanupScope&) = delete;
    CleanupScope& operator=(const CleanupScope&) = delete;

private:
    RunWatch* m_watch;
    std::unique_ptr<ovra::CancelScope> m_cancel;
    std::unique_ptr<ovra::CleanupScope> m_cleanup;
};

// The text of a run the node stopped answering.
extern const char* const kNodeDoesNotAnswer;
// The text of a command the user's stop ended or kept from going out.
extern const char* const kStoppedByUser;

// The program's link, lent while the wizard is open (null: none). A client opened on the waypoint of
// that link while it is open sends through it: a second link to the same node would compete with it
// for the line, and on a serial line each would take the other's answers.
void LendProgramLink(COvraCore* link);

// Tests replace the factory; an empty one restores the link-layer client.
using NodeClientFactory = std::function<std::unique_ptr<NodeClient>()>;
void SetNodeClientFactory(NodeClientFactory factory);
std::unique_ptr<NodeClient> MakeNodeClient();

}  // namespace medrin
