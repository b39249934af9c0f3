// COvraCore: the one connection to a node (TCP, serial or in-process) and its command calls.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/MessageTarget.h"
#include "base/Result.h"
#include "ovra/OvraResults.h"

using BYTE = std::uint8_t;
using CString = std::string;

class COvraCore;

namespace ovra {
class Transport;
class LogSink;
struct Waypoint;
}  // namespace ovra

// Error record of one command: four words and a text. Word 1 is the major code, word 2 the
// minor code (see ovra::kMajor*); words 0 and 3 are ours (0 and the raw result bits).
class COvraFenkCSError {
public:
    COvraFenkCSError() = default;
    ~COvraFenkCSError() = default;
    COvraFenkCSError(const COvraFenkCSError&) = default;
    COvraFenkCSError& operator=(const COvraFenkCSError&) = default;

    void ClearError() {
        for (auto& w : m_lWord) w = 0;
        m_strText.clear();
    }
    void SetError(std::int32_t major, std::int32_t minor, std::int32_t raw, const CString& text) {
        m_lWord[0] = 0;
        m_lWord[1] = major;
        m_lWord[2] = minor;
        m_lWord[3] = raw;
        m_strText = text;
    }
    std::int32_t GetWord(int i) const { return (i >= 0 && i < 4) ? m_lWord[i] : 0; }
    std::int32_t GetMajorCode() const { return m_lWord[1]; }
    std::int32_t GetMinorCode() const { return m_lWord[2]; }
    const CString& GetErrorText() const { return m_strText; }

    std::int32_t m_lWord[4] = {0, 0, 0, 0};
    CString m_strText;
};

// The program's side of node access rights. The link calls these on the thread that sent the
// refused command, while that command holds the link (other senders wait): an implementation
// must not send on the same link from inside them. Attach or detach only while no command runs.
class COvraPrivilegeInterface {
public:
    virtual ~COvraPrivilegeInterface() = default;
    // on = 1 when the node's protection is on, 0 when off.
    virtual base::Result IsNodeProtectionOn(int* on) = 0;
    // The password the session presents to the near node (may be empty).
    virtual base::Result GetPassword(CString& password) = 0;
    // The password kept for one node: farHop -1 the near node, else the far node behind that hop.
    // A far node has a password of its own: without an override none is kept for it.
    virtual base::Result GetPasswordOf(int farHop, CString& password) {
        if (farHop < 0) return GetPassword(password);
        password.clear();
        return 0;
    }
    // record: a zero-terminated command that presents password to the node ("m:10,1,<pw>"),
    // in a buffer of 128 bytes. The pointer stays valid until the next call.
    virtual base::Result GetPasswordRecord(BYTE** record, const CString& password) = 0;
    // Asks the user; ovra::RESULT_PRIVILEGE_RETRY with the typed password, or
    // ovra::RESULT_PRIVILEGE_CLOSE (or a failure) to give up. Not called for a command whose
    // CancelScope was cancelled; one cancelled during the prompt should give up at once.
    virtual base::Result AskPassword(CString& password, int attempt) = 0;
    virtual bool IsPromptEnabled() = 0;
    // 1 when the next prompt is for a far end, else 0.
    virtual void SetPromptMode(int farEndPrompt) = 0;
    // Asks for the password of one node (farHop as in GetPasswordOf): the typed password is that
    // node's alone.
    virtual base::Result AskPasswordOf(int farHop, CString& password, int attempt) {
        SetPromptMode(farHop < 0 ? 0 : 1);
        return AskPassword(password, attempt);
    }

    // The answer of one node (farHop as in GetPasswordOf) to a presented password: taken, or refused
    // with '!'.
    virtual void PasswordAnswered(const CString& /*password*/, int /*farHop*/, bool /*accepted*/) {}
    // A presented password got no answer: the node may or may not have taken it.
    virtual void PasswordUnanswered(int /*farHop*/) {}

    virtual bool EnabledToCallPrivilegePasswordSetDialog() { return true; }
    virtual void SetIsFarEnd(bool) {}
};

namespace ovra {

// Opens a read phase of link (may be null) for its life, on the calling thread.
class ReadPhase {
public:
    explicit ReadPhase(COvraCore* link);
    ~ReadPhase();
    ReadPhase(const ReadPhase&) = delete;
    ReadPhase& operator=(const ReadPhase&) = delete;

private:
    COvraCore* m_link;
};

// Receives every command and answer of a link, in order, on the sending thread. Secrets
// (passwords, communities, keys) are already masked. Called under the log's lock: it must not
// call back into the link.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void logged(const std::string& text) = 0;
};

// Lets the user pick a node when ConnectToNode gets an empty address text. Fills address
// (and may fill the two connection values); false means the user cancelled.
using NodeChooser = std::function<bool(std::string& address, int& value1, int& value2)>;

// While one lives on a thread, a command sent from that thread stops waiting for its answer
// within 50 ms once *goOn reads false (kCancelled), and one sent after that ends at once with
// kCancelledBeforeSend without reaching the node. The progress runner puts one around each run, so
// Cancel ends a wait on a silent node at once and nothing more goes out. Scopes nest; the innermost one
// counts: a clean-up that must still reach the node after a Cancel runs in a CleanupScope.
class CancelScope {
public:
    explicit CancelScope(const std::atomic<bool>* goOn);
    ~CancelScope();
    // True when the calling thread's innermost scope was cancelled.
    static bool Cancelled();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const std::atomic<bool>* m_outer;
    const std::atomic<bool>* m_outerCleanupOf;
};

// Around a clean-up that puts back what a run left on the node (releasing a forced control,
// switching back to the bank the node ran): its commands go out even after the Cancel of the
// enclosing CancelScope. That Cancel, before or during the clean-up, only shortens each command's
// wait for its answer (and for the link) to kWaitAfterCancelMs, without repeats, so a silent node
// still lets the run end soon. A CancelScope opened inside counts again.
class CleanupScope {
public:
    static constexpr int kWaitAfterCancelMs = 1000;
    CleanupScope();
    // A clean-up that can itself be cancelled: as above, and once *stop reads false its command
    // stops waiting at once and later ones end with kCancelledBeforeSend without reaching the node.
    explicit CleanupScope(const std::atomic<bool>* stop);
    ~CleanupScope();
    CleanupScope(const CleanupScope&) = delete;
    CleanupScope& operator=(const CleanupScope&) = delete;

private:
    const std::atomic<bool>* m_outer;
    const std::atomic<bool>* m_outerCleanupOf;
};

// While one lives on a thread, a command sent from that thread waits at most ms for its answer
// (never longer than the link's own time) and is not repeated: a last, brief try at a node that
// stopped answering. Scopes nest; the innermost one counts.
class WaitLimitScope {
public:
    explicit WaitLimitScope(int ms);
    ~WaitLimitScope();
    WaitLimitScope(const WaitLimitScope&) = delete;
    WaitLimitScope& operator=(const WaitLimitScope&) = delete;
    // The limit in force on this thread; 0 for none.
    static int Current();

private:
    int m_outer;
};

// While one lives on a thread, a command sent from that thread is one the node would carry out again
// if it came twice (an add to a table the node numbers itself): it goes out once and waits the link's
// whole give-up time for its answer. When no whole answer comes, the result is kAnswerLost: the node
// may or may not have carried it out, and only the caller can tell, by reading what the command
// changes. Every other command keeps the link's repeats. Scopes nest; the innermost one counts.
class SendOnceScope {
public:
    SendOnceScope();
    ~SendOnceScope();
    SendOnceScope(const SendOnceScope&) = delete;
    SendOnceScope& operator=(const SendOnceScope&) = delete;

private:
    bool m_outer;
};

// While one lives on a thread, once a command of the connected node itself got no answer, the
// thread's later commands are not sent and fail at once as unanswered: a round of status reads on a
// node that stopped answering costs one wait, not one per command. A far node's command that got no
// answer says nothing of the near node and does not count. Scopes nest; the innermost one counts.
//
// A scope made with stop false only watches: the thread's commands go on, and the scope tells whether
// its thread's last command (in it or in a scope inside it) found the node silent: a run's end tells
// by it whether its own commands left the node silent, whatever other threads met.
class StopOnSilenceScope {
public:
    explicit StopOnSilenceScope(bool stop = true);
    ~StopOnSilenceScope();
    StopOnSilenceScope(const StopOnSilenceScope&) = delete;
    StopOnSilenceScope& operator=(const StopOnSilenceScope&) = delete;
    // True once a command in this scope found the node silent.
    bool Silent() const { return m_silent; }
    bool Stops() const { return m_stop; }
    // True when the calling thread's innermost stopping scope found the node silent.
    static bool FoundSilence();
    // The calling thread's innermost stopping scope, or null.
    static StopOnSilenceScope* Stopping();
    // The link's own call, when a command of the node itself got no answer: noted here, in the
    // innermost stopping scope and in every watching scope.
    void NoteSilence();
    // The link's own call, when a command got an answer: the watching scopes no longer see a silent
    // node (a stopping scope keeps its silence).
    void NoteAnswer();

private:
    StopOnSilenceScope* m_outer;
    bool m_stop;
    bool m_silent = false;
};

}  // namespace ovra

// One link. Every call may come from any thread: callers queue on the link's lock and only
// one command is in flight at a time. Node I/O blocks the caller: never call from the UI thread.
class COvraCore {
public:
    COvraCore();
    ~COvraCore();
    COvraCore(const COvraCore&) = delete;
    COvraCore& operator=(const COvraCore&) = delete;

    // Start-up: both succeed (kept for the program's start-up order).
    base::Result StartSyncronization();
    base::Result InitializeT();
    // Channel 0..9 for software transfers; other values are refused with kBadArgument.
    base::Result SetChannelNumber(int channel);
    int GetChannelNumber() const;

    // Remote link. address: "demo" (built-in simulated node), a name from the node
    // directory, or "host:port". An empty address asks the node chooser (see
    // setNodeChooser); without one, or when the user cancels, RESULT_CONNECT_NO_READ.
    // The two values are filled with 0 (reserved). Inside a CancelScope its Cancel ends the wait for
    // the connect at once (kCancelledBeforeSend); the link is then closed. So does each re-open's.
    base::Result ConnectToNode(CString& address, COvraFenkCSError* error);
    base::Result ConnectToNode(CString& address, int& value1, int& value2, COvraFenkCSError* error);
    // Local serial link: "WP=COM,PORT=%d,SPEED=%d,TIME=%d,RETRY=%d,WP=NEFENK,ADDR=%d,...".
    // TIME (ms) and RETRY of the last group that gives them are the command time-out and
    // the number of repeats after a time-out.
    base::Result OpenT(CString& address, COvraFenkCSError* error);
    // Closes any open link, opens the serial link of address at its one speed, asks the node
    // once ("m:4,1") and closes again.
    // Not negative when the node answered. second (the data-link waypoint) and flag are kept
    // for the program's calling order; flag is not changed. Inside a cancelled CancelScope it ends
    // with kCancelledBeforeSend and leaves the open link as it was.
    base::Result TestConT(CString& address, int unused, CString& second, BYTE* flag);
    // Closes the link; a command in flight on another thread ends with kLinkLost.
    base::Result CloseT();
    // Opens the last waypoint again (both arguments -1: unchanged). Inside a cancelled CancelScope
    // it, or its wait for another thread's command, ends with kCancelledBeforeSend and the link is left
    // as it was.
    base::Result ReopenConnection(int a, int b);
    // Opens the last waypoint again and checks that the node answers. kCancelledBeforeSend when a
    // CancelScope ended the wait for the link, kCancelled when it ended the wait for the answer.
    base::Result ReOpenAndCheckConnection();
    // A link that went down is opened again at its last waypoint (the node may be back); any other
    // link is left as it is (kOk). A re-open that fails leaves the link lost. Cancellable as
    // ReopenConnection.
    base::Result ReopenIfLost();
    base::Result SetFenkTunnelingMode(bool on);

    // One node command (text or binary bytes, no terminator) to unit (126: wrapped far end).
    // *answerLength in: the answer buffer's capacity; out: the answer bytes received. One
    // byte is always kept free: answer[*answerLength] == 0 on return, so a text answer
    // ends with a zero byte. An answer that does not fit in capacity - 1 bytes is a failure
    // (kAnswerTooLong, *answerLength 0, answer[0] 0), never cut. Results: negative when
    // nothing usable came back (kLinkLost, kTimeout, kBadAnswer, ...); kIllegalCommand,
    // kMissingRights, kFunctionalError for answers starting '?', '!', '#' (the answer bytes
    // are still returned); kNodeBusy; kDone for a bare CR; kOk for any other answer.
    // options go to the node with the command; baudRate, address and text are not used.
    base::Result SendMenuCommand(int unit, const BYTE* command, int length, BYTE* answer, int* answerLength,
                                 int options, int reserved1, int baudRate, int address, int reserved2,
                                 COvraFenkCSError* error, CString text);
    // A read: as SendMenuCommand, for a command that changes nothing on the node. Inside a read
    // phase opened by this thread, a read answered before in the phase is answered again from
    // the phase's cache without node I/O (same result, bytes and error record).
    base::Result ReadMenuCommand(int unit, const BYTE* command, int length, BYTE* answer, int* answerLength,
                                 int options, COvraFenkCSError* error);
    // Read phases (a connect, a read-all) share answers between the items that ask the same
    // command. A phase belongs to the thread that opened it and nests; the cache lives until
    // the outermost end. Any command other than a read, from any thread, may change the node
    // and empties the cache; so do closing and opening the link. Begin returns false when
    // another thread's phase is open (nothing is cached for this thread then).
    bool BeginReadPhase();
    void EndReadPhase();
    // As SendMenuCommand; channel selects the software channel (-1: the link's channel).
    // An unsupported channel answers kMajorBusBusy/kMinorChannelNotSupported in the error.
    base::Result NPHSendMenuCommand(int unit, const BYTE* command, int length, BYTE* answer,
                                    int* answerLength, int kFlag, int reserved1, int reserved2, int reserved3,
                                    int channel, COvraFenkCSError* error);
    // A data-link read: as SendDatalinkCmd, answered from the read phase as ReadMenuCommand.
    base::Result ReadDatalinkCmd(int address, const BYTE* command, int length, BYTE* answer, int* answerLength,
                                 COvraFenkCSError* error);
    // A binary data-link command; answer rules as SendMenuCommand.
    base::Result SendDatalinkCmd(int address, const BYTE* command, int length, BYTE* answer,
                                 int* answerLength, COvraFenkCSError* error);
    base::Result NPHSendDatalinkCmd(int unit, const BYTE* command, int length, BYTE* answer,
                                    int* answerLength, COvraFenkCSError* error);

    // True once the open link went down (the peer closed it or a write failed); cleared by the
    // next open or close.
    bool IsLinkLost() const;
    // Commands in a row that got no answer at all in their time (repeats included); any answer
    // and every open start it again at 0.
    int GetConsecutiveTimeouts() const;
    // As GetConsecutiveTimeouts, counting only the connected node's own commands (not those wrapped
    // for a far node, "k:20,1,..." at unit 126): the near node's silence. Any answer, also a far
    // node's, starts it again at 0. A cancelled wait is no silence and counts nowhere.
    int GetNearNodeTimeouts() const;
    // The same for the calling thread's own commands: the near node left them unanswered.
    int GetThreadNearNodeTimeouts() const;
    // True while the far node behind hop left the last command sent to it unanswered (and the link
    // was not opened since): the next far read may ask the near node first whether the hop is down.
    bool IsFarHopSilent(int hop) const;
    // How long the open (or last) link waits for an answer before it gives a command up, its
    // repeats included.
    int GetGiveUpMs() const;

    // The address text of the open (or last) link.
    CString GetWaypoint() const;
    // Serial speed of the open link; -1 when not serial or not known.
    int GetActualBaudRate() const;
    // True after the user chose to close the connection at a password prompt.
    bool GetCloseConnectionFlag() const;
    // Connection state: 0 closed, 1 open (also the program's own value set by SetState).
    int GetAction() const;
    void SetState(int state);
    void TurnOnFileLogFlag();
    void TurnOffFileLogFlag();
    int GetFileLogFlag() const;

    // Log window: each logged text is posted with "OvraSendLogMsgToLogWindow" (lParam: a
    // const char* valid until MsgLogged); the next text waits for MsgLogged. Texts are
    // queued, never block a sender; the queue is bounded (oldest dropped).
    base::Result AttachLogWindow(base::MessageTarget* window);
    base::Result DetachLogWindow();
    base::Result LOG(const CString& text);
    base::Result MsgLogged();
    // Our hook beside the window: called synchronously for each text (null detaches).
    void setLogSink(ovra::LogSink* sink);

    base::Result AttachPrivilegeInterface(COvraPrivilegeInterface* privilege);
    // Forgets a refused prompt, so the next "missing rights" answer may ask again (a new
    // connection forgets it too). Until then a refused command does not ask again.
    base::Result ResetPrivilegeFaultHandler();

    void setNodeChooser(ovra::NodeChooser chooser);

    // Set non-zero when the user closed the connection at a password prompt (the sender
    // then skips its failure report); cleared by the next open.
    std::atomic<std::int32_t> m_lStatus{0};

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
