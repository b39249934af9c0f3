/*
 * Runs each software operation on a worker thread of its own and keeps the running ones in a
 * registry under random numbers. Register files a transaction, Resume starts its thread, and
 * ThreadProc calls Execute, then OnStopped if a stop was asked, and hands the object back through
 * finish. Commands go out through the callback and leave their result and answer in the
 * transaction, where DecodeAnswer and the swm helpers interpret them. Objects taken out of the
 * registry while their worker may still run wait in m_ended until reap joins and deletes them. The
 * registry, the recent numbers and m_ended are guarded by the manager's m_lock, which is released
 * before a thread is joined.
 */
#include "SwmTransaction.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "CfgItems/QelResults.h"
#include "Dunmere.h"
#include "base/Clock.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"
#include "tftp/TftpApi.h"
#include <cstring>

namespace swm {

bool isFailure(long r) {
    return r < 0 || ovra::isRefusal(r);
}

// The specific codes are compared before the general r < 0 test, so that a code which is itself
// negative keeps its own text. A result that matches nothing gives an empty string.
std::string failureReason(long r) {
    if (r == ovra::kFunctionalError) return "the node refused it ('#': not possible in the bank's present state)";
    if (r == ovra::kMissingRights) return "the node refused it ('!': missing access rights)";
    if (r == ovra::kIllegalCommand) return "the node refused it ('?': the unit does not know the command)";
    if (r == ovra::kNodeBusy) return "the node stayed busy";
    if (ovra::wasCancelled(r)) return "stopped by the user";
    if (r < 0) return "the node did not answer";
    return {};
}

std::string resetFailureReason(long r) {
    if (r == ovra::kFunctionalError) return "the node refused the unit's restart ('#': functional error)";
    if (r == ovra::kMissingRights) return "the node refused the unit's restart ('!': missing access rights)";
    if (r == ovra::kIllegalCommand)
        return "the node refused the unit's restart ('?': the unit does not know the command)";
    return failureReason(r);
}

// Starts from isFailure and takes away refusals, busy and cancelled, which leaves the negative
// results that say nothing about whether the node carried the command out.
bool notAnswered(long r) {
    return isFailure(r) && !ovra::isRefusal(r) && r != ovra::kNodeBusy && !ovra::wasCancelled(r);
}

std::string eraseFailureReason(long r, const char* again) {
    // A refusal, a busy node or a stop keeps its ordinary text; the warning that the bank may be
    // empty is only for silence.
    if (!notAnswered(r)) return failureReason(r);
    return std::string(
               "the node did not answer the erase of the bank, so the bank may have been erased (its row "
               "shows what the node holds now); ") +
           again;
}

std::string transferFailureText(const char* reason) {
    return reason && *reason ? std::string(reason) : std::string("the file transfer failed");
}

const char* const kTransferNotStarted = "the file transfer (TFTP) could not be started on this computer";
const char* const kListCutShort = "the node's list of the unit's banks was cut short";

}  // namespace swm

CSwmTransaction::CSwmTransaction() : m_answer(swm::kAnswerCapacity, 0) {}

// A thread cannot join itself, so a transaction must not be destroyed on its own worker; Kill,
// Remove and finish park it in m_ended for that reason.
CSwmTransaction::~CSwmTransaction() {
    if (m_thread.joinable()) m_thread.join();
}

COvraCore* CSwmTransaction::Link() const {
    return m_manager ? m_manager->GetOvraCore() : nullptr;
}

CQel* CSwmTransaction::Model() const {
    return m_manager ? m_manager->GetQEL() : nullptr;
}

CDunmere* CSwmTransaction::Core() const {
    return m_manager ? m_manager->GetCore() : nullptr;
}

long CSwmTransaction::ReportError(long code, long argument, const SSwmErrorDetail* detail) {
    if (!m_callback) return -1;
    // After a Stop the commands ended on the stop, not on the node: no failure. The stopped end is
    // reported once the worker is done (ThreadProc).
    if (IsStopped()) return 0;
    // The array and the detail it points to live on the stack of the caller's side, so a receiver
    // that needs them after the call returns must copy them.
    std::intptr_t data[3] = {code, argument, reinterpret_cast<std::intptr_t>(detail)};
    return m_callback->CBTransactionReport(m_tid, SWM_REPORT_ERROR, data);
}

// Leaves out the IsStopped test of ReportError, because it is meant for a worker that has been
// stopped and would otherwise be silenced.
long CSwmTransaction::ReportStopOutcome(long code, const SSwmErrorDetail* detail) {
    if (!m_callback) return -1;
    std::intptr_t data[3] = {code, 0, reinterpret_cast<std::intptr_t>(detail)};
    return m_callback->CBTransactionReport(m_tid, SWM_REPORT_ERROR, data);
}

long CSwmTransaction::ReportBankError(long code, const CSwmSwUnit& unit, const std::string& reason) {
    SSwmErrorDetail detail;
    detail.unit = unit.GetFE();
    detail.softwareId = static_cast<long>(unit.GetSoftwareID());
    detail.reason = reason;
    return ReportError(code, 0, &detail);
}

long CSwmTransaction::ReportStep(long step, long itemIndex, CSwmSwUnit* unit) {
    if (!m_callback) return -1;
    // Steps of -5 and below are all reported as -3: -7 becomes -3, while -4 goes through
    // unchanged.
    if (step <= -5) step = -3;
    // A stopped worker reports its end only when it is done (ThreadProc): whoever waits for that
    // report must find nothing of the operation still running.
    if (step == -1 && IsStopped() && !m_finishing) return 0;
    // The end is reported once.
    if (step == -1 && m_endReported.exchange(true)) return 0;
    std::intptr_t data[3] = {step, itemIndex, reinterpret_cast<std::intptr_t>(unit)};
    return m_callback->CBTransactionReport(m_tid, SWM_REPORT_STEP, data);
}

// The error goes first because step -1 marks the end. On a stopped worker both calls hold back,
// and ThreadProc reports the end later.
long CSwmTransaction::ReportAbort(long code, const SSwmErrorDetail* detail) {
    ReportError(code, 0, detail);
    ReportStep(-1, -1, nullptr);
    return 0;
}

long CSwmTransaction::SendMenuCommand(short unit, const std::string& command, int option, COvraFenkCSError* error) {
    // The length goes in as the buffer's capacity, and DecodeAnswer later reads the same member as
    // the answer's length, so it has to be reset before each send.
    m_answerLength = swm::kAnswerCapacity;
    if (!m_callback) return m_lastResult = QEL_E_FAIL;
    // Attach and detach bracket the request; a new return path between them must keep the pair.
    m_callback->AttachTransaction(this);
    m_lastResult = m_callback->RQSendMenuCommand(unit, command, m_answer.data(), m_answerLength, option, error);
    m_callback->DetachTransaction();
    return m_lastResult;
}

long CSwmTransaction::SendKCommand(short unit, const std::string& command, int option, COvraFenkCSError* error) {
    m_answerLength = swm::kAnswerCapacity;
    if (!m_callback) return m_lastResult = QEL_E_FAIL;
    m_callback->AttachTransaction(this);
    m_lastResult = m_callback->RQSendKCommand(unit, command, m_answer.data(), m_answerLength, option, error);
    m_callback->DetachTransaction();
    return m_lastResult;
}

// Splits the unit number into thousands and remainder: unit 2005 puts "k:20,1,2,5," before the
// command. The longest short values still fit the 40 characters.
void CSwmTransaction::AddFarEndPrefix(short unit, std::string& command) {
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "k:20,1,%d,%d,", static_cast<short>(unit / 1000),
                  static_cast<short>(unit % 1000));
    command = prefix + command;
}

// Strips the framing from the last answer in place. A framed answer has a first byte below 9,
// taken as signed so that bytes from 128 up also count, and a digit 0 to 7 as its second.
long CSwmTransaction::DecodeAnswer() {
    const int n = m_answerLength;
    if (n >= 2 && static_cast<signed char>(m_answer[0]) < 9 && m_answer[1] >= '0' && m_answer[1] <= '7') {
        if (n >= 6) {
            // Drops four bytes in front and one at the end: 10 bytes leave 5. The ranges overlap,
            // hence memmove. Framed answers of 2 to 5 bytes hold no content and succeed with
            // length 0.
            std::memmove(m_answer.data(), m_answer.data() + 4, static_cast<std::size_t>(n - 5));
            m_answerLength = n - 5;
        } else {
            m_answerLength = 0;
        }
        return 0;
    }
    // Both remaining paths fail, but a bare carriage return or refusal sign empties the answer,
    // while any other unframed answer stays in the buffer with its length for the caller to
    // examine.
    if (n >= 1 && (m_answer[0] == 13 || m_answer[0] == '!' || m_answer[0] == '#' || m_answer[0] == '?')) {
        m_answerLength = 0;
        return QEL_E_FAIL;
    }
    return QEL_E_FAIL;
}

void CSwmTransaction::ReopenConnection() {
    if (COvraCore* link = Link()) link->ReOpenAndCheckConnection();
}

std::vector<CSwmSelItem*> CSwmTransaction::GetSelectionList() const {
    // The pointers handed out belong to the snapshot, so they hold only as long as this
    // transaction lives and no new snapshot is taken.
    if (m_hasSnapshot) {
        std::vector<CSwmSelItem*> out;
        for (const auto& item : m_snapshot) out.push_back(item.get());
        return out;
    }
    CDunmere* core = Core();
    if (!core) return {};
    const auto lock = core->LockSelections();
    return core->GetSelectionList();
}

void CSwmTransaction::TakeSelectionSnapshot(const std::vector<CSwmSelItem*>& items) {
    m_snapshot.clear();
    for (CSwmSelItem* item : items)
        if (item) m_snapshot.push_back(std::make_unique<CSwmSelItem>(*item));
    // Set even when no item was copied, so that an empty selection stays empty instead of falling
    // back to the core's current list.
    m_hasSnapshot = true;
}

// The first item of each unit wins: references on units 3, 3 and 5 give two entries, with the
// first one kept for 3. Entries already in the map are left as they are.
void CSwmTransaction::GetDistinctUnits(std::map<short, CSwmSwUnit*>& units) const {
    for (CSwmSelItem* item : GetSelectionList()) {
        CSwmSwUnit* u = item ? item->GetReference() : nullptr;
        if (u && !units.count(u->GetFE())) units[u->GetFE()] = u;
    }
}

// True says only that a try did not find the node busy. A refusal or another failure also returns
// true, so the caller has to look at LastResult.
bool CSwmTransaction::SendWithBusyRetry(short target, const std::string& command) {
    for (int tries = 0; tries < swm::kBusyTries; ++tries) {
        COvraFenkCSError error;
        const long r = SendMenuCommand(target, command, -1, &error);
        const bool busy = error.m_lWord[1] == ovra::kMajorBusBusy || r == ovra::kNodeBusy;
        if (!busy) return true;
        // 150 steps of 100 ms make 15 seconds between tries, cut short by a stop.
        if (!IsStopped()) WaitInterruptible(150);
        ReopenConnection();
    }
    return false;
}

void CSwmTransaction::WaitInterruptible(int n) const {
    for (int i = 0; i < n && !IsStopped(); ++i) base::sleepMs(100);
}

// Resume calls this under m_lock, which finish also needs, so the worker cannot leave the registry
// before m_thread has been assigned.
void CSwmTransaction::Start() {
    m_thread = std::thread([this] { ThreadProc(); });
}

// Does nothing on the worker itself, where std::thread would throw. After a join HasStarted is
// false again, since it asks whether the thread is joinable.
void CSwmTransaction::Join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CSwmTransaction::ThreadProc() {
    {
        // Stop ends a wait on a silent node at once, and nothing more of the operation goes out.
        ovra::CancelScope cancel(&m_goOn);
        Execute();
        if (IsStopped()) {
            // What puts the node back (a copy's abort) still goes out, with a brief wait.
            ovra::CleanupScope cleanup;
            OnStopped();
        }
    }
    // Out of the registry (if a Kill did not take it out already); it is joined and deleted later.
    const bool stopped = m_manager ? m_manager->finish(this) : IsStopped();
    // Uses the answer finish gave under the lock, not a fresh look at the flag: a stop raised
    // later must not add an end report. m_finishing opens the gate in ReportStep for this one
    // report.
    if (stopped) {
        m_finishing = true;
        ReportStep(-1, -1, nullptr);
    }
    // Must stay the last step, because Kill and reap take it as leave to join and delete the
    // object.
    m_ended = true;
}

CSwmTransMngr::CSwmTransMngr() : m_engine(static_cast<unsigned>(std::time(nullptr))) {}

// Unlike Kill, the final reap joins without a time limit, so destruction lasts until the slowest
// worker has returned.
CSwmTransMngr::~CSwmTransMngr() {
    KillAll();
    reap(true);
}

long CSwmTransMngr::Register(std::unique_ptr<CSwmTransaction> t, short unit, CSwmCallback* callback) {
    reap(false);
    if (!t) return -1;
    std::lock_guard<std::mutex> g(m_lock);
    std::uniform_int_distribution<int> draw(0, 32767);
    for (int i = 0; i < 100; ++i) {
        const auto tid = static_cast<std::uint16_t>(m_random ? m_random() : draw(m_engine));
        // A number is refused while it is filed or among the last 1024 handed out. After 100
        // unlucky draws Register gives up with -1, and t is destroyed on return.
        if (m_registry.count(tid) || m_recent.count(tid)) continue;
        m_recentOrder.push_back(tid);
        m_recent.insert(tid);
        // The 1025th number pushes out the first, which may then be drawn again unless its
        // transaction is still filed.
        if (m_recentOrder.size() > kRecentTids) {
            m_recent.erase(m_recentOrder.front());
            m_recentOrder.pop_front();
        }
        t->m_tid = tid;
        t->m_unit = unit;
        t->m_callback = callback;
        t->m_manager = this;
        if (callback) callback->AttachOvraCore(m_link);
        m_registry[tid] = std::move(t);
        return tid;
    }
    return -1;
}

long CSwmTransMngr::Resume(long tid) {
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_registry.find(static_cast<std::uint16_t>(tid));
    // A negative tid needs its own test because the cast wraps it: -1 becomes 65535. A second
    // start is refused since assigning over a joinable std::thread terminates the program.
    if (tid < 0 || it == m_registry.end() || it->second->HasStarted()) return -1;
    it->second->Start();
    return tid;
}

long CSwmTransMngr::Remove(long tid) {
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_registry.find(static_cast<std::uint16_t>(tid));
    if (tid < 0 || it == m_registry.end()) return -1;
    // The worker that calls this is still running: it is joined and deleted later.
    m_ended.push_back(std::move(it->second));
    m_registry.erase(it);
    return 0;
}

long CSwmTransMngr::Kill(long tid) {
    std::unique_ptr<CSwmTransaction> t;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const auto it = m_registry.find(static_cast<std::uint16_t>(tid));
        if (tid < 0 || it == m_registry.end()) return -1;
        // Taking ownership under the lock means that of two concurrent Kills one gets the object
        // and the other gets -1.
        t = std::move(it->second);
        m_registry.erase(it);
    }
    // Stop and wait outside the lock: a worker ending now must find its entry gone, not block.
    t->Stop();
    // A worker that kills its own transaction must not wait for itself; it skips the wait and its
    // object goes to m_ended.
    const bool self = t->HasStarted() && t->m_thread.get_id() == std::this_thread::get_id();
    if (t->HasStarted() && !self) {
        // Bounded on the process clock (which tests move) and in real time alike; the polls themselves
        // move no clock, so they cut no other thread's wait short.
        const base::TimePoint until = base::clock().now() + base::Millis(kKillWaitMs);
        const auto realUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKillWaitMs);
        while (!t->HasEnded() && base::clock().now() < until && std::chrono::steady_clock::now() < realUntil)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Here the join is brief or not needed, and the object is deleted on return.
    if (!t->HasStarted() || (t->HasEnded() && !self)) {
        t->Join();
        return 0;
    }
    // A worker that does not end in time is left to the manager's end, never deleted under it.
    std::lock_guard<std::mutex> g(m_lock);
    m_ended.push_back(std::move(t));
    return 0;
}

// Returns true also when the time ran out with the worker still busy, so true does not prove that
// it ended.
bool CSwmTransMngr::StopAndWait(long tid, long timeoutMs) {
    CSwmTransaction* t = nullptr;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const auto it = m_registry.find(static_cast<std::uint16_t>(tid));
        if (tid < 0 || it == m_registry.end()) return false;
        t = it->second.get();
        t->Stop();
    }
    // A stopped worker does not remove itself, so t stays valid until Kill.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (t->HasStarted() && !t->HasEnded() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

bool CSwmTransMngr::RequestStop(long tid) {
    std::unique_ptr<CSwmTransaction> idle;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const auto it = m_registry.find(static_cast<std::uint16_t>(tid));
        if (tid < 0 || it == m_registry.end()) return false;
        it->second->Stop();
        if (it->second->HasStarted()) return true;
        // Moved out so that the transaction that never started is destroyed after the lock is
        // released; idle is declared outside the locked block for this.
        idle = std::move(it->second);
        m_registry.erase(it);
    }
    return false;
}

void CSwmTransMngr::RequestStopAll() {
    std::lock_guard<std::mutex> g(m_lock);
    // Stop runs under m_lock here, as in StopAndWait and RequestStop, so an override must not call
    // a manager method that takes this non-recursive lock.
    for (auto& entry : m_registry) entry.second->Stop();
}

bool CSwmTransMngr::finish(CSwmTransaction* t) {
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_registry.find(static_cast<std::uint16_t>(t->GetTID()));
    // The pointer is compared as well as the number, since after a Kill the number may in time
    // belong to another transaction.
    if (it != m_registry.end() && it->second.get() == t) {
        m_ended.push_back(std::move(it->second));
        m_registry.erase(it);
    }
    return t->IsStopped();
}

void CSwmTransMngr::KillAll() {
    // Every worker is asked first, so that their ends overlap rather than add up.
    RequestStopAll();
    std::vector<long> tids;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The numbers are copied first because Kill takes the lock itself and changes the map. One
        // that ended meanwhile just returns -1.
        for (const auto& [tid, t] : m_registry) tids.push_back(tid);
    }
    for (long tid : tids) Kill(tid);
}

void CSwmTransMngr::SetContinueOnError(int flag) {
    std::size_t n;
    {
        std::lock_guard<std::mutex> g(m_lock);
        n = m_registry.size();
    }
    // Calls the library once for each transaction counted, after releasing the lock; with none
    // filed the flag is not passed on.
    for (std::size_t i = 0; i < n; ++i) TFTPSetContinueOnErrorFlag(flag);
}

bool CSwmTransMngr::IsRegistered(long tid) {
    std::lock_guard<std::mutex> g(m_lock);
    return tid >= 0 && m_registry.count(static_cast<std::uint16_t>(tid)) > 0;
}

std::size_t CSwmTransMngr::Count() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_registry.size();
}

bool CSwmTransMngr::Idle() {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_registry.empty()) return false;
    // Ended workers that still await reaping do not count as activity.
    for (const auto& t : m_ended)
        if (t->HasStarted() && !t->HasEnded()) return false;
    return true;
}

// Collects under the lock but joins outside it: a worker still on its way out needs m_lock in
// finish, and joining it with the lock held would deadlock. With all set it also takes workers
// that have not ended, and waits for them.
void CSwmTransMngr::reap(bool all) {
    std::list<std::unique_ptr<CSwmTransaction>> done;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto it = m_ended.begin(); it != m_ended.end();) {
            const bool self = (*it)->HasStarted() && (*it)->m_thread.get_id() == std::this_thread::get_id();
            if (!self && (all || (*it)->HasEnded() || !(*it)->HasStarted())) {
                done.push_back(std::move(*it));
                it = m_ended.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& t : done) t->Join();
}
