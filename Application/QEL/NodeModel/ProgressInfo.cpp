/*
 * Turns command results into words for the user, collects the failures of a long node operation,
 * and carries progress, cancel and warnings between its worker and the window. SetItemCount opens
 * a walk, and after a failed item LinkFault decides whether the walk goes on; if not, it puts one
 * closing entry into the attached actor's list. A warning runs the other way: PostWarning posts a
 * message and blocks on an event that an answer, a cancel or a closing window sets. The failure
 * list and the sink's texts each have their own mutex, while the sink's counters and flags are
 * atomics.
 */
#include "NodeModel/ProgressInfo.h"

#include "CfgItems/CfgObject.h"
#include "CfgItems/QelResults.h"
#include "ovra/OvraCore.h"
#include "base/Clock.h"

std::string QelRefusalText(long r) {
    if (r == ovra::kIllegalCommand || r == QEL_E_CFG_ILLEGAL_COMMAND || r == QEL_E_EQS_ILLEGAL_COMMAND)
        return "illegal command";
    if (r == ovra::kMissingRights || r == QEL_E_CFG_MISSING_RIGHTS || r == QEL_E_EQS_MISSING_RIGHTS)
        return "missing rights";
    if (r == ovra::kFunctionalError || r == QEL_E_CFG_FUNCTIONAL_ERROR || r == QEL_E_EQS_FUNCTIONAL_ERROR)
        return "functional error";
    if (r == ovra::kNodeBusy || r == QEL_E_CFG_NODE_BUSY) return "the node is busy";
    return {};
}

long QelRefusalResult(long r) {
    // A negative code is a failure already and passes unchanged; only the link's non-negative
    // statuses go through the mapping below, which works on a local copy.
    if (r < 0) return r;
    long result = r;
    CCfgObject::CFG_FENKCOMMAND_FAILED(result);
    return result;
}

std::string QelFailureText(long r) {
    // Refusals come first, so both texts for a failed command name a refusal with the same words.
    if (std::string refusal = QelRefusalText(r); !refusal.empty()) return refusal;
    if (r == ovra::kTimeout) return "no answer in time";
    if (r == ovra::kAnswerLost) return "the answer was lost";
    if (r == ovra::kLinkLost || r == QEL_E_CONNECTION_LOST || r == QEL_E_CFG_COMMAND_FAILED_LINK)
        return "the link was lost";
    if (r == QEL_E_NODE_SILENT) return "the node does not answer";
    if (r == ovra::kNotConnected) return "not connected";
    if (r == QEL_E_CFG_TAKEN_LINK_NOT_REOPENED) return "the node took it, but the link could not be opened again after it";
    if (r == ovra::kBadAnswer || r == ovra::kAnswerTooLong) return "the answer could not be read";
    if (r == ovra::kCancelledBeforeSend || r == QEL_E_CFG_COMMAND_NOT_SENT) return "cancelled, not sent";
    if (r == ovra::kCancelled || r == QEL_E_CANCELLED) return "cancelled";
    return {};
}

std::string QelWithRefusal(const std::string& text, const std::string& refusal) {
    return refusal.empty() ? text : text + "\nThe node refused it: " + refusal + ".";
}

std::string QelWithReason(const std::string& text, long r) {
    if (std::string refusal = QelRefusalText(r); !refusal.empty()) return QelWithRefusal(text, refusal);
    // Only these three codes add the sentence about a missing answer. A lost link or a cancel
    // returns the text alone; QelFailureText is the one that names those.
    if (r == QEL_E_NODE_SILENT || r == ovra::kTimeout || r == QEL_E_CFG_COMMAND_FAILED)
        return text + "\nThe node did not answer.";
    return text;
}

int CPrgsActFailureObject::GetType() const {
    // A negative number means that the part is absent. Sub-block -1 with fault -1 gives 0,
    // sub-block 2 with fault -1 gives 1, but sub-block 0 with fault -1 gives 2, because 0 is not
    // above zero.
    if (m_sb < 0 && m_fault < 0) return 0;
    if (m_sb > 0 && m_fault < 0) return 1;
    return 2;
}

// The command is masked before it is stored, so the list holds no plain secret from it. An empty
// reason is replaced by the text for the error code, which may itself be empty for a code
// QelFailureText does not know.
CPrgsActFailureStringObject::CPrgsActFailureStringObject(const std::string& name, const std::string& command,
                                                         long error, int fe, int sb, int fault, bool write,
                                                         bool farEnd, const std::string& reason)
    : CPrgsActFailureObject(fe, sb, fault, error, write),
      m_name(name),
      m_command(QelMaskSecrets(command)),
      m_farEnd(farEnd),
      m_reason(reason.empty() ? QelFailureText(error) : reason) {}

// Does no node work itself: it starts a clean run by zeroing the walk's counters and dropping old
// failures. Action 2 makes the failures added afterwards count as writes.
long CQelProgressActor::ActSend(CQelProgressInfo& progress) {
    progress.SetItemCount(0);
    std::lock_guard<std::mutex> g(m_mutex);
    m_lastError = 0;
    m_failures.clear();
    m_lastAction = 2;
    return 0;
}

long CQelProgressActor::ActRefresh(CQelProgressInfo& progress) {
    progress.SetItemCount(0);
    std::lock_guard<std::mutex> g(m_mutex);
    m_lastError = 0;
    m_failures.clear();
    // AddToFailureList compares with this value to mark later failures as reads.
    m_lastAction = 1;
    return 0;
}

int CQelProgressActor::GetCountOfFailedItems() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return static_cast<int>(m_failures.size());
}

void CQelProgressActor::TakeFailures(CQelProgressActor& other) {
    if (&other == this) return;
    // The two mutexes are held one after the other, not together, so two actors taking from each
    // other cannot deadlock. Swap and splice relink the list nodes, so no entry is copied.
    FailureList taken;
    {
        std::lock_guard<std::mutex> g(other.m_mutex);
        taken.swap(other.m_failures);
    }
    std::lock_guard<std::mutex> g(m_mutex);
    m_failures.splice(m_failures.end(), taken);
}

void CQelProgressActor::DeleteFailedList() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_failures.clear();
}

long CQelProgressActor::AddToFailureList(const std::string& name, const std::string& command, long error,
                                         unsigned fe, unsigned sb, unsigned fault, const std::string& reason) {
    try {
        // Taken before the entry is built because m_lastAction, which ActSend and ActRefresh write
        // under this mutex, decides the write mark. An actor that has run nothing yet has action 0
        // and so counts as writing.
        std::lock_guard<std::mutex> g(m_mutex);
        // A failure of a read (a refresh, a connect) is no write the node may have taken.
        auto f = std::make_unique<CPrgsActFailureStringObject>(name, command, error, static_cast<int>(fe),
                                                               static_cast<int>(sb), static_cast<int>(fault),
                                                               m_lastAction != 1, false, reason);
        // Set once the entry exists: running out of memory while building it leaves the previous
        // last error in place.
        m_lastError = error;
        m_failures.push_back(std::move(f));
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

CQelProgressInfo::CQelProgressInfo() = default;

// The sink serves as its own failure store until AttachActor names another. Any type but send,
// prgs_info_none included, starts as a refresh.
CQelProgressInfo::CQelProgressInfo(prgs_info_type type) : m_type(type) {
    m_actor = &m_ownActor;
    if (type == prgs_info_send)
        m_ownActor.ActSend(*this);
    else
        m_ownActor.ActRefresh(*this);
}

CQelProgressInfo::~CQelProgressInfo() {
    // A worker must not be left waiting on an event that is about to go.
    AbortWarning();
}

void CQelProgressInfo::SetActionString(const std::string& text, int max) {
    {
        std::lock_guard<std::mutex> g(m_textMutex);
        m_text = text;
    }
    m_max = max;
    m_position = 0;
}

void CQelProgressInfo::SetActionString(const std::string& text) {
    std::lock_guard<std::mutex> g(m_textMutex);
    m_text = text;
}

std::string CQelProgressInfo::GetPgString() const {
    std::lock_guard<std::mutex> g(m_textMutex);
    return m_text;
}

void CQelProgressInfo::SetItemCount(int total) {
    // A negative total becomes 0, which LinkFault treats as not known. Clearing the stored fault
    // lets the next walk report its own.
    m_itemsTotal = total < 0 ? 0 : total;
    m_itemsDone = 0;
    m_linkFault = 0;
}

long CQelProgressInfo::LinkFault(COvraCore* link) {
    // The first fault found sticks until SetItemCount, so further calls return the same code
    // without a second list entry.
    if (const long known = m_linkFault) return known;
    // A cancelled run ends as cancelled: the silence other threads met on the link is not its end.
    if (!link || !GetContinueFlag()) return 0;
    long code = 0;
    if (link->IsLinkLost())
        code = QEL_E_CONNECTION_LOST;
    // A run that stops on silence found it at its first unanswered command: it sends nothing more.
    else if (link->GetConsecutiveTimeouts() >= kSilentLimit || ovra::StopOnSilenceScope::FoundSilence())
        code = QEL_E_NODE_SILENT;
    if (!code) return 0;
    m_linkFault = code;
    const int total = m_itemsTotal;
    const int done = m_itemsDone.load();
    std::string count = std::to_string(done);
    if (total > 0) count += " of " + std::to_string(total);
    // The plural follows the total when it is known: 12 done of 40 gives "12 of 40 items", 0 of 1
    // gives "0 of 1 item", and 1 done with no total gives "1 item".
    count += (total > 0 ? total : done) == 1 ? " item" : " items";
    // The name column names what failed, the reason column says why and how far the walk came.
    const std::string text = code == QEL_E_CONNECTION_LOST
                                 ? "connection lost after " + count + "; the rest were not reached"
                                 : "the node does not answer: stopped after " + count +
                                       "; the rest were not reached";
    if (m_actor)
        m_actor->AddToFailureList("Connection to the node", std::string(), code, 0, CFG_NO_PARAM, CFG_NO_PARAM,
                                  text);
    return code;
}

bool CQelProgressInfo::SleepUnlessCancelled(long ms) {
    // The wait is cut into slices so that a cancel is noticed after at most one: 500 ms sleeps
    // 200, 200 and 100. Zero or less just returns the flag.
    constexpr long kSliceMs = 200;
    while (ms > 0 && GetContinueFlag()) {
        const long step = ms < kSliceMs ? ms : kSliceMs;
        base::sleepMs(step);
        ms -= step;
    }
    return GetContinueFlag();
}

void CQelProgressInfo::SetContinueFlag(bool goOn) {
    m_continue = goOn;
    if (!goOn) m_warningEvent.set();
}

long CQelProgressInfo::SendWarning(long code) {
    return PostWarning(code, std::nullopt);
}

long CQelProgressInfo::SendWarning(long code, const std::string& report) {
    return PostWarning(code, report);
}

std::optional<std::string> CQelProgressInfo::GetWarningReport() const {
    std::lock_guard<std::mutex> g(m_textMutex);
    return m_warningReport;
}

long CQelProgressInfo::PostWarning(long code, std::optional<std::string> report) {
    {
        std::lock_guard<std::mutex> g(m_textMutex);
        m_warningReport = std::move(report);
    }
    // 1 is the result when nobody can be asked, either without a window or when the post fails.
    m_warningAnswer = 1;
    static const base::MessageId id = base::registerMessage("PrgrsWrngNotification");
    base::MessageTarget* window = GetWarningProcessorHWnd();
    if (!window) return 1;
    // The reset must come before the check of the flags. Cancel and AbortWarning write their flag
    // first and set the event second, so if this reset wipes their signal, the check still sees
    // the flag.
    m_warningEvent.reset();
    // A window that has gone answers nothing: a warning sent after it would wait for ever.
    if (!m_continue || m_warningAborted) return 0;
    if (!window->post(id, 0, static_cast<std::intptr_t>(code))) return 1;
    // Steps of 50 ms; a cancel or a closing window ends the wait, so the worker never hangs.
    while (!m_warningEvent.wait(50)) {
        if (!m_continue || m_warningAborted) break;
    }
    // A cancel or abort wins even over an answer that arrived at the same time.
    if (!m_continue || m_warningAborted) return 0;
    return m_warningAnswer;
}

void CQelProgressInfo::WarningProcessed(long answer) {
    // Stored before the event is set, so the woken worker reads this answer and not the preset
    // one.
    m_warningAnswer = answer;
    m_warningEvent.set();
}

void CQelProgressInfo::AbortWarning() {
    m_warningAborted = true;
    m_warningEvent.set();
}
