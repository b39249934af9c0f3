/*
 * Carries commands to the node and decides, per thread, whether a command may still go out and how
 * long it may wait. SendCommand asks the current RunWatch before sending and tells it about a
 * missing answer, so later commands to a silent node fail at once instead of waiting again. A
 * CleanupScope changes these rules while settings are restored: the user's stop no longer blocks
 * commands, and a silent node gets one more try. The connection is either the client's own or one
 * lent by the program.
 */
#include "NodeClient.h"

#include <array>
#include <mutex>
#include <optional>

#include "TaskException.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"

namespace medrin {

const char* const kNodeDoesNotAnswer = "The node does not answer.";
const char* const kStoppedByUser = "Stopped by the user.";

namespace {

thread_local RunWatch* t_watch = nullptr;

// Not owned here; atomic because lending and opening may happen on different threads.
std::atomic<COvraCore*> g_lentLink{nullptr};

class OvraNodeClient final : public NodeClient {
public:
    void Open(const std::string& waypoint) override {
        Close();
        if (waypoint.empty()) throw CTaskException("No connection address was given.");
        // The lent link is used only if its waypoint equals the requested one; otherwise the
        // client opens its own connection.
        if (COvraCore* lent = g_lentLink.load();
            lent && lent->GetAction() == 1 && std::string(lent->GetWaypoint()) == waypoint) {
            m_link = lent;
            m_open = true;
            return;
        }
        CString address = waypoint;
        COvraFenkCSError error;
        // rfind with position 0 is a test for the beginning of the text: addresses starting with
        // WP= go to OpenT, others to ConnectToNode.
        const base::Result r = waypoint.rfind("WP=", 0) == 0 ? m_core.OpenT(address, &error)
                                                             : m_core.ConnectToNode(address, &error);
        if (base::failed(r)) {
            const std::string text = error.GetErrorText();
            throw CTaskException("The connection to " + waypoint + " could not be opened" +
                                 (text.empty() ? std::string(".") : ": " + text));
        }
        m_link = &m_core;
        m_open = true;
    }

    void Close() override {
        if (!m_open) return;
        // The program's link stays open for the program.
        if (m_link == &m_core) m_core.CloseT();
        m_link = nullptr;
        m_open = false;
    }

    bool IsOpen() const override { return m_open; }

    std::string SendCommand(int unit, int hop, const std::string& command) override {
        if (!m_open) throw CTaskException("The connection is not open.");
        // Throws before anything is sent if the run was stopped or the node is known to be silent.
        // 0 means no special limit.
        const int waitLimit = RunWatch::BeforeCommand(hop);
        std::optional<ovra::WaitLimitScope> brief;
        if (waitLimit > 0) brief.emplace(waitLimit);
        // A far node is reached through its hop, wrapped at the far-end unit.
        const std::string text =
            hop > 0 ? "k:20,1," + std::to_string(hop) + "," + std::to_string(unit) + "," + command : command;
        // For hop 2, unit 1 and "m:4,1" the text "k:20,1,2,1,m:4,1" goes to unit 126; without a
        // hop the command goes unchanged to the unit itself.
        const int target = hop > 0 ? 126 : unit;
        std::array<BYTE, 4096> answer{};
        int length = static_cast<int>(answer.size());
        COvraFenkCSError error;
        const base::Result r = m_link->SendMenuCommand(target, reinterpret_cast<const BYTE*>(text.data()),
                                                       static_cast<int>(text.size()), answer.data(), &length,
                                                       0, -1, -1, -1, -1, &error, CString());
        // Tested before the missing answers, so that a stop by the user does not mark the node as
        // silent.
        if (ovra::wasCancelled(r)) throw CTaskException(kStoppedByUser, CTaskException::kStopped);
        if (r == ovra::kTimeout || r == ovra::kLinkLost || r == ovra::kNotConnected) {
            // A lost link silences the near node as well as the far ends behind it.
            RunWatch::NoAnswer(r == ovra::kTimeout ? hop : 0);
            throw CTaskException(std::string(kNodeDoesNotAnswer) + " Command " + command + " got no answer.",
                                 CTaskException::kNoAnswer);
        }
        if (base::failed(r)) {
            const std::string why = error.GetErrorText();
            throw CTaskException("Command " + command + " failed" +
                                 (why.empty() ? std::string(".") : ": " + why));
        }
        if (ovra::isRefusal(r) || r == ovra::kNodeBusy) {
            // The link's error record names the refusal ("illegal command", "functional error").
            const std::string why = r == ovra::kNodeBusy ? std::string("the node is busy") : error.GetErrorText();
            // An illegal command gets its own status, by which SetMonitoring recognises a unit
            // without monitoring access.
            throw CTaskException("Command " + command + " was refused by the network element" +
                                     (why.empty() ? std::string(".") : ": " + why + "."),
                                 r == ovra::kIllegalCommand ? CTaskException::kRefusedIllegal : 0);
        }
        std::string out(reinterpret_cast<const char*>(answer.data()),
                        static_cast<std::size_t>(length < 0 ? 0 : length));
        while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
        return out;
    }

    ~OvraNodeClient() override { Close(); }

private:
    COvraCore m_core;
    COvraCore* m_link = nullptr;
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

// Watches nest: the new one hides the outer until its destructor puts it back. They must therefore
// end on the same thread, in reverse order.
RunWatch::RunWatch(const std::atomic<bool>* goOn, const std::atomic<bool>* cleanupGoOn,
                   const std::atomic<bool>* cleanupInFull)
    : m_outer(t_watch), m_goOn(goOn), m_cleanupGoOn(cleanupGoOn), m_cleanupInFull(cleanupInFull) {
    if (goOn) m_cancel = std::make_unique<ovra::CancelScope>(goOn);
    t_watch = this;
}

RunWatch::~RunWatch() {
    t_watch = m_outer;
}

RunWatch* RunWatch::Current() {
    return t_watch;
}

// Bit 0 stands for the near node, bits 1 to 31 for the hops: hop 3 gives 8. Any other number falls
// back to bit 0.
unsigned RunWatch::HopBit(int hop) {
    return hop > 0 && hop < 32 ? 1u << hop : 1u;
}

// The near node's bit counts for each hop, since far ends are reached through it. With a mask of 8
// only hop 3 is silent; with a mask of 1 they all are.
bool RunWatch::IsSilent(int hop) const {
    return (m_silentHops.load() & (HopBit(hop) | 1u)) != 0;
}

void RunWatch::MarkSilent(int hop) {
    m_silentHops |= HopBit(hop);
}

// The flag reads true for go on. Inside a clean-up a stop is ignored, or the node could not be
// restored.
bool RunWatch::StopRequested() const {
    return m_cleanupDepth == 0 && m_goOn && !m_goOn->load();
}

int RunWatch::BeforeCommand(int hop) {
    RunWatch* watch = t_watch;
    if (!watch) return 0;
    if (watch->StopRequested()) throw CTaskException(kStoppedByUser, CTaskException::kStopped);
    if (watch->InCleanup() && watch->CleanupCut()) throw CTaskException(kStoppedByUser, CTaskException::kStopped);
    // A closing window's clean-up waits briefly, once.
    const int brief = watch->InCleanup() && watch->Closing() ? ovra::CleanupScope::kWaitAfterCancelMs : 0;
    if (!watch->IsSilent(hop)) return brief;
    // A clean-up tries a silent node once more, briefly; after that try went unanswered too, the
    // rest of the clean-up does not wait again.
    const unsigned bits = HopBit(hop) | 1u;
    // Outside a clean-up a silent node is not asked again. Inside one, the bit of the hop or of
    // the near node in m_cleanupGaveUp shows that the extra try is spent.
    if (!watch->InCleanup() || (watch->m_cleanupGaveUp.load() & bits) != 0)
        throw CTaskException(kNodeDoesNotAnswer, CTaskException::kNoAnswer);
    return brief > 0 ? brief : kCleanupWaitMs;
}

void RunWatch::NoAnswer(int hop) {
    RunWatch* watch = t_watch;
    if (!watch) return;
    // A closing window's clean-up gives a node that did not answer no second try.
    if (watch->InCleanup() && (watch->IsSilent(hop) || watch->Closing())) watch->m_cleanupGaveUp |= HopBit(hop);
    // Has to come after the test above: marked earlier, the first timeout in a clean-up would
    // already count as the failed extra try.
    watch->MarkSilent(hop);
}

CleanupScope::CleanupScope() : m_watch(RunWatch::Current()) {
    if (!m_watch) return;
    // Scopes may nest, so this is a depth and not a flag; only the outermost scope resets
    // m_cleanupGaveUp at its end.
    ++m_watch->m_cleanupDepth;
    if (!m_watch->m_cleanupInFull) {
        m_cancel = std::make_unique<ovra::CancelScope>(m_watch->m_cleanupGoOn);
        return;
    }
    // Closing the window shortens the waits (even the one in flight); giving up ends them.
    m_cancel = std::make_unique<ovra::CancelScope>(m_watch->m_cleanupInFull);
    m_cleanup = std::make_unique<ovra::CleanupScope>(m_watch->m_cleanupGoOn);
}

CleanupScope::~CleanupScope() {
    if (!m_watch) return;
    // Undone in reverse order of creation, and before the depth drops.
    m_cleanup.reset();
    m_cancel.reset();
    // The next test's clean-up may try again.
    if (--m_watch->m_cleanupDepth == 0) m_watch->m_cleanupGaveUp = 0;
}

// Ownership stays with the caller. The link must outlive the clients opened on it, as they keep
// the bare pointer.
void LendProgramLink(COvraCore* link) {
    g_lentLink = link;
}

void SetNodeClientFactory(NodeClientFactory f) {
    std::lock_guard<std::mutex> g(factoryLock());
    factory() = std::move(f);
}

std::unique_ptr<NodeClient> MakeNodeClient() {
    std::lock_guard<std::mutex> g(factoryLock());
    // Runs with the lock held, so a factory must not call MakeNodeClient or SetNodeClientFactory
    // itself: the mutex is not recursive.
    if (factory()) return factory()();
    return std::make_unique<OvraNodeClient>();
}

EquipmentRecords EquipmentRecordsOf(std::size_t payloadLength) {
    // No node has the 21 units that would make both sizes fit: the long record wins a tie.
    if (payloadLength % 25 == 0) return {25, 7, 8, 9, 10};
    // A payload of 63 bytes leaves 13 over 25 but nothing over 21, so it holds three short
    // records. A length that fits neither size, such as 40, gives the default value.
    if (payloadLength % 21 == 0) return {21, 4, 4, 5, 6};
    return {};
}

}  // namespace medrin
