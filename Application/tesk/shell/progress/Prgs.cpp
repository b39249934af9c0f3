#include "shell/progress/Prgs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <chrono>

#include "NodeModel/Qel.h"
#include "base/Clock.h"
#include "ovra/OvraCore.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/TeskApp.h"
#include "ui/Interaction.h"

namespace {
// The idle worker looks at its command word this often.
constexpr auto kPollPeriod = std::chrono::milliseconds(100);
std::atomic<int> g_actorsRunning{0};
}  // namespace

bool CPrgs::AnyActorRunning() {
    return g_actorsRunning.load() > 0;
}

CPrgs::CPrgs(bool noCancel, QWidget* parent) : m_dlg(noCancel, parent) {
    Start();
}

CPrgs::CPrgs(int captionId, bool noCancel, QWidget* parent)
    : m_dlg(noCancel, parent), m_bCaptionGiven(true), m_nCaptionId(captionId) {
    Start();
}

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
    if (m_bCaptionGiven && m_nCaptionId != -1)
        m_dlg.SetCaptionId(m_nCaptionId);
    else
        m_dlg.SetCaptionId(command == 2 ? 9003 : 9004);
    m_lResult = 0;
    // A new piece of work: a password prompt the user refused during an earlier one may ask again.
    if (CTeskApp* app = AfxGetTeskApp())
        if (COvraCore* link = app->GetCommCore()) link->ResetPrivilegeFaultHandler();
    // Set here, not by the worker: a Cancel pressed before the worker looks must not be lost.
    m_dlg.SetContinueFlag(true);
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_bBusy = true;
        m_nCommand = command;
    }
    m_cv.notify_all();
    // A run over before the user could see its window shows none, unless its window shows at once.
    if (!m_bShowAtOnce && EndedWithin(CPrgsDlg::ShowDelayMs()))
        m_dlg.EndUnseen();
    else
        m_dlg.doModal();
    // The window only ends once the worker is done; should it end otherwise (the program closing), stop
    // the actor and wait for it, so the result and the actor are never used by two threads.
    if (m_bBusy) {
        m_dlg.SetContinueFlag(false);
        m_dlg.AbortWarning();
        std::unique_lock<std::mutex> lk(m_mutex);
        m_cv.wait(lk, [this] { return !m_bBusy; });
    }
    long result = m_lResult;
    if (m_dlg.IsCancelled()) result = RESULT_CANCELLED;
    return result;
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
                m_nCommand = 0;
                m_bBusy = false;
                m_cv.notify_all();
                continue;
            }
        }
        if (command != 1 && command != 2) continue;
        CQelProgressActor* actor = m_pActor;
        {
            ++g_actorsRunning;
            // A status scan already under way holds the model lock: it gives its wait on the node up
            // and ends before the actor starts, and later scans see the count and skip.
            if (CQel* model = CQel::GetInstance()) {
                model->AskHolderToYield();
                CSingleLock* lock = nullptr;
                model->LockNE(lock);
                model->UnLockNE(lock);
            }
            // Cancel also ends a wait for a node's answer, not only the walk between items.
            ovra::CancelScope cancel(m_dlg.GetContinueFlagPtr());
            m_lResult = command == 1 ? actor->ActRefresh(m_dlg) : actor->ActSend(m_dlg);
            --g_actorsRunning;
        }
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

void TellReadCancelled(const std::string& notDone, QWidget* parent) {
    fw::interaction().message(notDone + ": reading it from the node was cancelled.", fw::kOk | fw::kIconInformation,
                              0, parent);
}

void TellSendCancelled(const std::string& notDone, QWidget* parent) {
    fw::interaction().message(notDone + ": sending it to the node was cancelled.", fw::kOk | fw::kIconInformation,
                              0, parent);
}
