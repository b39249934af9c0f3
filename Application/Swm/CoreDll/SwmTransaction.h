// The transaction framework: a transaction runs one software operation on its own worker thread,
// filed in the manager under a random id, reporting through the callback and stoppable any time.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SwmCallback.h"
#include "SwmSwUnit.h"

class CDunmere;
class CSwmTransMngr;
class CQel;

constexpr std::uint16_t SWM_REPORT_ERROR = 1;
constexpr std::uint16_t SWM_REPORT_STEP = 6;

namespace swm {
// A command failed: no answer, or the node answered '?', '!' or '#'.
bool isFailure(long result);
// Why a command failed, in the user's words: the node's refusal or its silence.
std::string failureReason(long result);
// The same for a unit's restart, which acts on no bank.
std::string resetFailureReason(long result);
// Why a file transfer failed: the transfer's own text, or a plain word when it gave none.
std::string transferFailureText(const char* reason);
// Why a file transfer never began: the transfer library took no more transfers.
extern const char* const kTransferNotStarted;
// Why a unit's list its transfer brought was not taken: it lacked a bank known before.
extern const char* const kListCutShort;
constexpr int kAnswerCapacity = 4096;
constexpr int kBusyTries = 5;
// What a stopped copy's worker reports before its end, the only reports of a stopped worker but
// that end: the node did not confirm the abort (refused or left unanswered; the detail names the
// destination bank and why), or the copy was stopped before the node was ordered to make it.
constexpr long kStopNotConfirmed = 120;
constexpr long kStoppedBeforeStart = 121;
// A bank command the node left unanswered: it may have carried it out.
constexpr long kNotAnswered = 122;
// A failed command that went out and got no answer: neither refused, busy nor stopped.
bool notAnswered(long result);
// Why an erase before a download or copy failed; one the node left unanswered may have emptied the
// bank, and again names what the user does next.
std::string eraseFailureReason(long result, const char* again);
}  // namespace swm

// What an error report names, when it can: the unit, its bank and why (the third data word of
// event 1 points to it during the report; null when there is nothing to name).
struct SSwmErrorDetail {
    short unit = -1;
    long softwareId = -1;
    std::string reason;
    bool refused = false;  // a file transfer the node refused (its transfer side answered)
};

class CSwmTransaction {
public:
    CSwmTransaction();
    virtual ~CSwmTransaction();
    CSwmTransaction(const CSwmTransaction&) = delete;
    CSwmTransaction& operator=(const CSwmTransaction&) = delete;

    virtual long Execute() { return 0; }
    virtual void Stop() { RaiseStop(); }
    virtual long OnStopped() { return 0; }

    long ReportError(long code, long argument, const SSwmErrorDetail* detail = nullptr);
    // An error on the bank of unit: names the unit, the bank and the node's reason.
    long ReportBankError(long code, const CSwmSwUnit& unit, const std::string& reason);
    // How a stop ended on the node (swm::kStopNotConfirmed or swm::kStoppedBeforeStart): reported
    // although the worker was stopped.
    long ReportStopOutcome(long code, const SSwmErrorDetail* detail = nullptr);
    long ReportStep(long step, long itemIndex, CSwmSwUnit* unit);
    long ReportAbort(long code, const SSwmErrorDetail* detail = nullptr);

    long SendMenuCommand(short unit, const std::string& command, int option, COvraFenkCSError* error);
    long SendKCommand(short unit, const std::string& command, int option, COvraFenkCSError* error);
    static void AddFarEndPrefix(short unit, std::string& command);
    long DecodeAnswer();
    void ReopenConnection();
    // The selection as it stood at registration: the user may change the core's list meanwhile.
    std::vector<CSwmSelItem*> GetSelectionList() const;
    void TakeSelectionSnapshot(const std::vector<CSwmSelItem*>& items);
    void GetDistinctUnits(std::map<short, CSwmSwUnit*>& units) const;
    // Sends command with the busy-node retry: false when all five tries found the node busy.
    bool SendWithBusyRetry(short target, const std::string& command);
    // Sleeps n x 100 ms, ending at once when the stop flag is set.
    void WaitInterruptible(int n) const;

    bool IsStopped() const { return m_stop != 0; }
    void Start();
    bool HasStarted() const { return m_thread.joinable(); }
    bool HasEnded() const { return m_ended; }
    void Join();

    long GetTID() const { return m_tid; }
    short GetUnitNumber() const { return m_unit; }
    CSwmCallback* GetCallback() const { return m_callback; }
    const std::uint8_t* Answer() const { return m_answer.data(); }
    std::uint8_t* Answer() { return m_answer.data(); }
    int AnswerLength() const { return m_answerLength; }
    long LastResult() const { return m_lastResult; }

    COvraCore* Link() const;
    CQel* Model() const;
    CDunmere* Core() const;

protected:
    friend class CSwmTransMngr;
    void ThreadProc();
    // Sets the stop flag and ends the worker's wait for the node's answer.
    void RaiseStop() {
        m_stop = 1;
        m_goOn = false;
    }

    std::atomic<int> m_stop{0};
    std::atomic<bool> m_goOn{true};  // the worker's cancel scope: false once stopped
    long m_tid = -1;
    short m_unit = -1;
    CSwmCallback* m_callback = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_endReported{false};
    std::atomic<bool> m_finishing{false};  // the worker is done: a stopped end may be reported now
    CSwmTransMngr* m_manager = nullptr;
    std::vector<std::uint8_t> m_answer;
    int m_answerLength = 0;
    long m_lastResult = 0;
    std::vector<std::unique_ptr<CSwmSelItem>> m_snapshot;
    bool m_hasSnapshot = false;
};

class CSwmTransMngr {
public:
    CSwmTransMngr();
    ~CSwmTransMngr();
    CSwmTransMngr(const CSwmTransMngr&) = delete;
    CSwmTransMngr& operator=(const CSwmTransMngr&) = delete;

    // Files t (the manager owns it from now on, also on failure); TID 0..32767 or -1.
    long Register(std::unique_ptr<CSwmTransaction> t, short unit, CSwmCallback* callback);
    long Resume(long tid);
    long Kill(long tid);
    long Remove(long tid);
    void KillAll();
    void SetContinueOnError(int flag);
    // Sets the stop flag and waits up to timeoutMs for the worker's end; false when unknown.
    bool StopAndWait(long tid, long timeoutMs);
    // Asks the transaction to stop and returns at once. True when its worker runs: it then reports its
    // stopped end (step -1) once it is done, and files itself for the reaping. False when nothing runs
    // (unknown, already over, or never started: then it is gone already).
    bool RequestStop(long tid);
    // Asks every running transaction to stop, without waiting.
    void RequestStopAll();

    CDunmere* GetCore() const { return m_core; }
    void SetCore(CDunmere* core) { m_core = core; }
    void SetActiveTransactionInfo(const CSwmActiveTransactionInfo* info) {
        std::lock_guard<std::mutex> g(m_infoMutex);
        m_info = info ? *info : CSwmActiveTransactionInfo();
    }
    CSwmActiveTransactionInfo GetActiveTransactionInfo() const {
        std::lock_guard<std::mutex> g(m_infoMutex);
        return m_info;
    }
    void AttachOvraCore(COvraCore* link) { m_link = link; }
    void DetachOvraCore() { m_link = nullptr; }
    void AttachQEL(CQel* model) { m_model = model; }
    void DetachQEL() { m_model = nullptr; }
    COvraCore* GetOvraCore() const { return m_link; }
    CQel* GetQEL() const { return m_model; }
    bool IsRegistered(long tid);
    std::size_t Count();
    // No transaction is filed and every worker has ended.
    bool Idle();

    // Tests replace the random source (values 0..32767).
    void SetRandomSource(std::function<int()> source) { m_random = std::move(source); }
    // How long Kill waits for a worker before it leaves it to the manager's end (ms).
    static constexpr long kKillWaitMs = 10000;

private:
    friend class CSwmTransaction;
    void reap(bool all);
    // The worker's last step: out of the registry if t is still filed there. True when it was stopped
    // (decided under the lock, so that a stop asked meanwhile is either seen here or finds t gone).
    bool finish(CSwmTransaction* t);

    std::map<std::uint16_t, std::unique_ptr<CSwmTransaction>> m_registry;
    CDunmere* m_core = nullptr;
    std::mutex m_lock;
    std::atomic<COvraCore*> m_link{nullptr};
    std::atomic<CQel*> m_model{nullptr};
    mutable std::mutex m_infoMutex;
    CSwmActiveTransactionInfo m_info;
    std::function<int()> m_random;
    std::mt19937 m_engine;
    // The numbers handed out last: a window may still take a late report of a stopped transaction by
    // its number, so a number is not handed out again soon after.
    static constexpr std::size_t kRecentTids = 1024;
    std::deque<std::uint16_t> m_recentOrder;
    std::set<std::uint16_t> m_recent;
    // Transactions out of the registry whose workers may still run.
    std::list<std::unique_ptr<CSwmTransaction>> m_ended;
};
