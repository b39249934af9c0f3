#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsStrings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "NodeModel/Qel.h"
#include "base/Clock.h"
#include "base/ProgramEnd.h"
#include "ovra/OvraCore.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/TeskApp.h"
#include "ui/Interaction.h"

namespace {
// The idle worker looks at its command word this often.
constexpr auto kPollPeriod = std::chrono::milliseconds(100);
// What a run's window says while the run waits for another one's work on the node to end.
constexpr const char* kWaitingForOtherWorkText = "Waiting for another read or send on the node to end...";
std::atomic<int> g_actorsRunning{0};

// The continue flag of every actor at work. A cancelled actor may still be finishing its last step on
// the model when a run started after the Cancel (a re-read that rebuilds the units) wants to begin.
std::mutex g_atWorkMutex;
std::condition_variable g_atWorkCv;
std::vector<const std::atomic<bool>*> g_atWork;

// The runs up on the UI thread, innermost last, and what waits for the last of them to end.
std::vector<CPrgs*> g_runsUp;
std::vector<std::function<void()>> g_afterRuns;
// UI thread only.
bool g_lastRunSilent = false;

// Runs what waited for the runs once its holder is deleted, which the event loop does when the code
// that started the outermost run has gone back to it (a deferred delete's own rule).
class AfterRunsRelease : public QObject {
public:
    explicit AfterRunsRelease(std::vector<std::function<void()>> work) : m_work(std::move(work)) {}
    ~AfterRunsRelease() override {
        for (auto& f : m_work) CPrgs::AfterRuns(std::move(f));
    }

private:
    std::vector<std::function<void()>> m_work;
};

// The top-level window of a run's widget: a node window closed during the run must not take the
// run's window (a member of the runner on the stack) with it.
QWidget* windowOf(QWidget* parent) {
    return parent ? parent->window() : nullptr;
}
}  // namespace

bool CPrgs::LastRunMetSilence() {
    return g_lastRunSilent;
}

bool CPrgs::AnyActorRunning() {
    return g_actorsRunning.load() > 0;
}

CPrgs::ActorAtWork::ActorAtWork() {
    ++g_actorsRunning;
}

CPrgs::ActorAtWork::~ActorAtWork() {
    --g_actorsRunning;
}

bool CPrgs::AnyRunUp() {
    return !g_runsUp.empty();
}

void CPrgs::AfterRuns(std::function<void()> f) {
    if (!f) return;
    if (g_runsUp.empty()) {
        f();
        return;
    }
    g_afterRuns.push_back(std::move(f));
}

void CPrgs::CancelRunsIn(const QWidget* window) {
    if (!window) return;
    for (CPrgs* run : g_runsUp) {
        QWidget* owner = run->m_owner.data();
        if (owner && (owner == window || window->isAncestorOf(owner))) {
            run->m_bClosed = true;
            run->m_dlg.CancelRun();
        }
    }
}

// The worker starts with the first run: a sheet makes a runner for each page, most never run, and
// closing the sheet would otherwise wait for each idle worker to wake and end.
CPrgs::CPrgs(bool noCancel, QWidget* parent) : m_dlg(noCancel, windowOf(parent)), m_owner(parent) {}

CPrgs::CPrgs(int captionId, bool noCancel, QWidget* parent)
    : m_dlg(noCancel, windowOf(parent)), m_owner(parent), m_bCaptionGiven(true), m_nCaptionId(captionId) {}

void CPrgs::Start() {
    m_worker = std::thread([this] { WorkerLoop(); });
    m_dlg.SetWorkerThread(m_worker.get_id());
}

CPrgs::~CPrgs() {
    StopWorker();
    if (m_worker.joinable()) m_worker.join();
}

void CPrgs::StopWorker() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_bStop = true;
    }
    m_dlg.SetContinueFlag(false);
    m_cv.notify_all();
}

int CPrgs::SetActor(CQelProgressActor* actor) {
    m_pActor = actor;
    m_dlg.AttachActor(actor);
    return 0;
}

long CPrgs::Send() {
    return Run(2);
}

long CPrgs::Refresh() {
    return Run(1);
}

long CPrgs::Run(int command) {
    CQelProgressActor* actor = m_pActor;
    // Nothing would ever close the window without an actor.
    if (!actor) return 0;
    if (!(command == 2 ? actor->IsSendNeeded() : actor->IsRefreshNeeded())) return 0;
    if (!m_worker.joinable()) Start();
    if (m_bCaptionGiven && m_nCaptionId != -1)
        m_dlg.SetCaptionId(m_nCaptionId);
    else
        m_dlg.SetCaptionId(command == 2 ? 9003 : 9004);
    m_lResult = 0;
    m_bMetSilence = false;
    m_bCancelReachedActor = false;
    // A new piece of work: a password prompt the user refused during an earlier one may ask again.
    if (CTeskApp* app = AfxGetTeskApp())
        if (COvraCore* link = app->GetCommCore()) link->ResetPrivilegeFaultHandler();
    // Set here, not by the worker: a Cancel pressed before the worker looks must not be lost.
    m_dlg.SetContinueFlag(true);
    // Until the actor says what it does (its worker may wait for a processor or the model first), the
    // window says what the run is for, not what an earlier run of it last did.
    m_dlg.SetActionString(tesk::PrgsStr(command == 2 ? 9001 : 9002), 0);
    // Counted from the hand-over, not from when the worker picks the command up: the window's loop
    // runs timers meanwhile, and a timer that took the model then would wait behind the actor's whole
    // read of a silent node. The worker uncounts it when it is done.
    ++g_actorsRunning;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_bBusy = true;
        m_nCommand = command;
    }
    m_cv.notify_all();
    m_bClosed = false;
    // While the run is up, its caller's windows are not destroyed under it (see AfterRuns).
    struct RunUp {
        explicit RunUp(CPrgs* run) : m_run(run) { g_runsUp.push_back(run); }
        ~RunUp() {
            g_runsUp.erase(std::find(g_runsUp.begin(), g_runsUp.end(), m_run));
            if (g_runsUp.empty() && !g_afterRuns.empty())
                (new AfterRunsRelease(std::exchange(g_afterRuns, {})))->deleteLater();
        }
        CPrgs* m_run;
    } up(this);
    // A run over before the user could see its window shows none, unless its window shows at once.
    if (!m_bShowAtOnce && EndedWithin(CPrgsDlg::ShowDelayMs()))
        m_dlg.EndUnseen();
    else
        m_dlg.doModal();
    // The window only ends once the worker is done; should it end otherwise (the program closing), stop
    // the actor and wait for it, so the result and the actor are never used by two threads.
    const bool stoppedUnderRun = m_bBusy;
    if (stoppedUnderRun) {
        m_dlg.SetContinueFlag(false);
        m_dlg.AbortWarning();
        WaitForActorAtProgramEnd();
    }
    long result = m_lResult;
    g_lastRunSilent = m_bMetSilence;
    // A run whose window closed under it ended as cancelled, whatever its window said, and so did one
    // whose actor that stop reached. A Cancel pressed once the actor had ended (its window still showing
    // the full bar) stopped nothing: its result stands.
    if (((m_dlg.IsCancelled() || stoppedUnderRun) && m_bCancelReachedActor) || m_bClosed) result = RESULT_CANCELLED;
    return result;
}

bool CPrgs::WorkerIdleWithin(std::chrono::milliseconds real) {
    std::unique_lock<std::mutex> lk(m_mutex);
    return m_cv.wait_for(lk, real, [this] { return !m_bBusy; });
}

void CPrgs::WaitForActorAtProgramEnd() {
    // The cancel ends every wait of the actor's on the link, so the actor ends soon; one that does not
    // must not hold the program's end.
    base::waitForCancelledWorker([this](std::chrono::milliseconds limit) { return WorkerIdleWithin(limit); });
}

bool CPrgs::EndedWithin(int ms) {
    if (ms <= 0) return false;
    // Waited for in short slices with the event loop served between them: the UI thread keeps painting
    // and running its timers, while the user's input waits as it would behind the window.
    constexpr base::Millis kSlice{5};
    const base::TimePoint deadline = base::clock().now() + base::Millis(ms);
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(m_mutex);
            const base::TimePoint until = std::min(deadline, base::clock().now() + kSlice);
            if (base::clock().waitUntil(lk, m_cv, until, [this] { return !m_bBusy; })) return true;
            if (base::clock().now() >= deadline) return false;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

unsigned CPrgs::WorkerLoop() {
    for (;;) {
        int command = 0;
        {
            std::unique_lock<std::mutex> lk(m_mutex);
            // Polls every 100 ms; a new command or the stop also wakes it at once.
            m_cv.wait_for(lk, kPollPeriod, [this] { return m_bStop || m_nCommand != 0; });
            if (m_bStop) return 0;
            command = m_nCommand;
            if (command != 0 && !m_pActor) {
                --g_actorsRunning;
                m_nCommand = 0;
                m_bBusy = false;
                m_cv.notify_all();
                continue;
            }
        }
        if (command != 1 && command != 2) continue;
        CQelProgressActor* actor = m_pActor;
        if (!WaitForCancelledActors()) {
            m_lResult = RESULT_CANCELLED;
            m_bCancelReachedActor = true;
        } else {
            if (!WaitForModel()) {
                // Cancelled before the actor started: it did nothing on the node.
                m_lResult = RESULT_CANCELLED;
                m_bCancelReachedActor = true;
            } else {
                // Cancel also ends a wait for a node's answer, not only the walk between items.
                ovra::CancelScope cancel(m_dlg.GetContinueFlagPtr());
                ovra::StopOnSilenceScope watch(false);
                std::optional<ovra::StopOnSilenceScope> quiet;
                if (m_bStopOnSilence) quiet.emplace();
                CTeskApp* app = AfxGetTeskApp();
                COvraCore* link = app ? app->GetCommCore() : nullptr;
                // A link that went down (a cable pulled, the node's connection dropped) is opened again
                // first: the node may be back, and a release or send must not fail on the old link.
                if (link && link->IsLinkLost()) link->ReopenIfLost();
                m_lResult = command == 1 ? actor->ActRefresh(m_dlg) : actor->ActSend(m_dlg);
                m_bMetSilence = watch.Silent() || (link && link->IsLinkLost());
                m_bCancelReachedActor = !m_dlg.GetContinueFlagPtr()->load();
            }
            LeaveWork();
        }
        --g_actorsRunning;
        // The result is stored before the close message, so the caller sees it once the window ends.
        m_dlg.Target()->post(tesk::msgPrgsDlgClose, 0, 0);
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_nCommand = 0;
            m_bBusy = false;
        }
        m_cv.notify_all();
    }
}

bool CPrgs::WaitForModel() {
    CQel* model = CQel::GetInstance();
    if (!model) return true;
    // A status scan under way holds the model lock: it gives its wait on the node up and ends before
    // the actor starts, and later scans see the count of running actors and skip. Another run holds
    // it to its end: the window says what it waits for, and its Cancel ends the wait.
    return model->WaitUntilFree(*m_dlg.GetContinueFlagPtr(),
                                [this] { m_dlg.SetActionString(kWaitingForOtherWorkText); });
}

void CPrgs::LeaveWork() {
    {
        std::lock_guard<std::mutex> g(g_atWorkMutex);
        g_atWork.erase(std::find(g_atWork.begin(), g_atWork.end(), m_dlg.GetContinueFlagPtr()));
    }
    g_atWorkCv.notify_all();
}

bool CPrgs::WaitForCancelledActors() {
    const std::atomic<bool>* own = m_dlg.GetContinueFlagPtr();
    std::unique_lock<std::mutex> lk(g_atWorkMutex);
    const auto cancelledAtWork = [] {
        return std::any_of(g_atWork.begin(), g_atWork.end(), [](const std::atomic<bool>* f) { return !f->load(); });
    };
    // An actor still at work but not cancelled is an outer run this one was started from: it is not
    // waited for, as it may itself be waiting for this run's end.
    bool told = false;
    while (cancelledAtWork()) {
        if (!own->load()) return false;
        if (!told) {
            told = true;
            lk.unlock();
            m_dlg.SetActionString(kWaitingForOtherWorkText);
            lk.lock();
            continue;
        }
        g_atWorkCv.wait_for(lk, kPollPeriod);
    }
    g_atWork.push_back(own);
    return true;
}

void TellReadCancelled(const std::string& notDone, QWidget* parent) {
    fw::interaction().message(notDone + ": reading it from the node was cancelled.", fw::kOk | fw::kIconInformation,
                              0, parent);
}

void TellSendCancelled(const std::string& notDone, QWidget* parent) {
    fw::interaction().message(notDone + ": sending it to the node was cancelled.", fw::kOk | fw::kIconInformation,
                              0, parent);
}
