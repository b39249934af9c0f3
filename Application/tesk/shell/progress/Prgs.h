// Runs a progress actor on a worker thread while the modal progress window keeps the program alive.
#pragma once
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "CfgItems/QelResults.h"
#include "shell/progress/PrgsDlg.h"

class QWidget;

// The user stopped a progress run (or it finished with failures).
constexpr long RESULT_CANCELLED = QEL_RESULT(0x81019001u);

// Captions of the progress window: "Sending..." and "Refreshing...".
constexpr unsigned kCaptionSending = 9003;
constexpr unsigned kCaptionRefreshing = 9004;

class CPrgs {
public:
    explicit CPrgs(bool noCancel = false, QWidget* parent = nullptr);
    CPrgs(int captionId, bool noCancel, QWidget* parent = nullptr);
    virtual ~CPrgs();
    CPrgs(const CPrgs&) = delete;
    CPrgs& operator=(const CPrgs&) = delete;

    // Attaches the actor (borrowed) to the runner and its window's sink; 0.
    int SetActor(CQelProgressActor* actor);
    CQelProgressActor* GetActor() const { return m_pActor; }

    // Run the actor's ActSend / ActRefresh on the worker under the modal window. The actor's result,
    // 0 when there is nothing to do (or no actor), RESULT_CANCELLED after Cancel.
    long Send();
    long Refresh();

    // True from a run's hand-over to its worker until the worker is done: its actor may work on the
    // model and the node meanwhile, so the status poller and the windows' timers leave the model alone.
    static bool AnyActorRunning();
    // Counts as an actor at work while it lives: what waits for the runs' actors waits for it too.
    // Tests hold a step back as a run would, and order it against what the run does meanwhile.
    class ActorAtWork {
    public:
        ActorAtWork();
        ~ActorAtWork();
        ActorAtWork(const ActorAtWork&) = delete;
        ActorAtWork& operator=(const ActorAtWork&) = delete;
    };

    // True while a run is up on the UI thread (its modal window, or the short wait before it shows):
    // the code that started it, and its window's, is on the stack below the run's event loop.
    static bool AnyRunUp();
    // Runs f once no run is up any more and the code that started the outermost one has gone back
    // to its event loop; at once when no run is up. What closes during a run is destroyed so.
    static void AfterRuns(std::function<void()> f);
    // Cancels the runs started for window or a widget inside it: the window is closing.
    static void CancelRunsIn(const QWidget* window);

    // The window shows as the run starts, however soon the run ends (it then stays its least time).
    void ShowAtOnce() { m_bShowAtOnce = true; }
    // Once a command of the node itself got no answer, the run's later commands are not sent and fail
    // at once (ovra::StopOnSilenceScope): a silent node costs the run one wait, not one per command.
    // Not for runs that wait through time-outs on purpose (a restart's wait, a scan of speeds).
    void StopOnSilence() { m_bStopOnSilence = true; }

    // The run that ended last on the UI thread: its own commands met a connected node that did not
    // answer, or the link was lost. Another thread's silence, and a far node's, are not its.
    static bool LastRunMetSilence();

    CPrgsDlg& GetDialog() { return m_dlg; }
    // The last run ended because the window it was for closed: that window has nothing more to say.
    bool OwnerClosed() const { return m_bClosed; }
    // The worker's thread (for checks that node work stays off the UI thread); none before the first run.
    std::thread::id GetWorkerId() const { return m_worker.get_id(); }

protected:
    virtual unsigned WorkerLoop();
    virtual void StopWorker();

private:
    long Run(int command);
    void Start();
    // On the worker: waits until no cancelled run's actor is still at work (false: this run was
    // cancelled first); the actor is then counted at work.
    bool WaitForCancelledActors();
    // On the worker: waits until the model is free for the actor (false: cancelled first).
    bool WaitForModel();
    // On the worker: the actor no longer counts as at work.
    void LeaveWork();
    // True when the worker finished the run within ms (the caller's window not yet shown).
    bool EndedWithin(int ms);
    // The run's window went under it as the program ends: waits for the cancelled actor, bounded.
    void WaitForActorAtProgramEnd();
    bool WorkerIdleWithin(std::chrono::milliseconds real);

    std::thread m_worker;
    std::atomic<long> m_lResult{0};
    std::atomic<int> m_nCommand{0};  // 0 idle, 1 refresh, 2 send
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bBusy{false};  // a command is being run by the worker
    std::mutex m_mutex;
    std::condition_variable m_cv;
    CPrgsDlg m_dlg;
    std::atomic<CQelProgressActor*> m_pActor{nullptr};
    // The widget the run is for; the window itself belongs to that widget's top-level window, which
    // outlives a node window closed under the run.
    QPointer<QWidget> m_owner;
    bool m_bClosed = false;  // the owner's window closed during the run
    bool m_bCaptionGiven = false;
    int m_nCaptionId = -1;
    bool m_bShowAtOnce = false;
    std::atomic<bool> m_bStopOnSilence{false};
    std::atomic<bool> m_bMetSilence{false};  // written by the worker before the run ends
    // The Cancel came before the actor ended (or kept it from starting); written by the worker.
    std::atomic<bool> m_bCancelReachedActor{false};
};

// After a Cancel that stopped a command: says what was not done and that the user's Cancel stopped
// it ("<notDone>: reading it from the node was cancelled."), so a window that does not open, or a
// step that does not go on, is not taken for a fault.
void TellReadCancelled(const std::string& notDone, QWidget* parent = nullptr);
void TellSendCancelled(const std::string& notDone, QWidget* parent = nullptr);
