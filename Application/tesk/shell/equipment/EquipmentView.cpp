#include "shell/equipment/EquipmentView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QStatusBar>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "NodeModel/NodeFileIF.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "farend/QelFem.h"
#include "ovra/OvraCore.h"
#include "shell/app/FaultFarEnds.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/ShellStrings.h"
#include "shell/app/TeskApp.h"
#include "shell/equipment/EquipmentDialog.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/ScrollToFit.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"
#include "ui/Timers.h"

// ---------------------------------------------------------------------------------------------
// The program's environment

namespace {
EqvEnvironment g_defaultEnv;
EqvEnvironment* g_env = nullptr;
}  // namespace

EqvEnvironment& eqvEnvironment() {
    return g_env ? *g_env : g_defaultEnv;
}
void setEqvEnvironment(EqvEnvironment* env) {
    g_env = env;
}

CQel* EqvEnvironment::Model() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? app->GetModel() : nullptr;
}
CQelNe* EqvEnvironment::Ne() {
    CQel* m = Model();
    return m ? m->GetNodePtr() : nullptr;
}
std::shared_ptr<CQelNe> EqvEnvironment::HeldNe() {
    CQel* m = Model();
    return m ? m->GetNode() : nullptr;
}
COvraCore* EqvEnvironment::Link() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? app->GetCommCore() : nullptr;
}
int EqvEnvironment::ConnectionState() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? app->GetConnectionState() : 0;
}
CRegistryInfo* EqvEnvironment::Settings() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? app->GetRegistryInfo() : nullptr;
}
CapwFrameWnd* EqvEnvironment::MainFrame() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? app->GetMainFrame() : nullptr;
}
void EqvEnvironment::PostLinkState(long lParam) {
    if (CapwFrameWnd* f = MainFrame()) fw::post(f->GetPort(), tesk::msgStatusBarConUpdate, 0, lParam);
}
void EqvEnvironment::ReadFaultStatus() {
    CTeskApp* app = AfxGetTeskApp();
    const tesk::FaultCoreLease lease = app ? app->GetFaultCore() : nullptr;
    if (auto* core = dynamic_cast<tesk::FaultStatusIF*>(lease.get())) core->ReadFaultStatus();
}
bool EqvEnvironment::IsAnyNodeWindowOpen() {
    CapwFrameWnd* f = MainFrame();
    return f && f->IsAnyNodeWindowOpen();
}
bool EqvEnvironment::CloseNodeWindows() {
    CapwFrameWnd* f = MainFrame();
    return !f || f->CloseNodeWindows();
}
bool EqvEnvironment::AskNodeWindows() {
    CapwFrameWnd* f = MainFrame();
    return !f || f->AskNodeWindows();
}
bool EqvEnvironment::SaveNodeFileAs() {
    CapwFrameWnd* f = MainFrame();
    CApwNodeFiles* files = f ? CApwNodeFiles::Of(*f) : nullptr;
    return files && files->SaveNodeFileAs();
}
long EqvEnvironment::RunRefresh(CQelProgressActor& actor, unsigned captionId) {
    // Cancel ends the wait on the node; the caller reports the run as failed.
    CPrgs runner(static_cast<int>(captionId), false, MainFrame());
    runner.SetActor(&actor);
    return runner.Refresh();
}
bool EqvEnvironment::FarEndNeedsRefresh() {
    CQelNe* ne = Ne();
    auto* fem = ne ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
    return fem && Link() && fem->NeedRefreshment(Link());
}
long EqvEnvironment::RefreshFarEnd(CQelProgressActor* notRead) {
    CQelNe* ne = Ne();
    auto* fem = ne ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
    return fem && Link() ? fem->RefreshFEMmodel(Link(), notRead) : 0;
}
bool EqvEnvironment::StatusKnown() {
    CTeskApp* app = AfxGetTeskApp();
    return !app || app->GetLinkState() != 2;
}
bool EqvEnvironment::ConfirmDisconnect() {
    return CapwFrameWnd::ConfirmDisconnectFor(Settings());
}
bool EqvEnvironment::AlarmsState() {
    CRegistryInfo* s = Settings();
    return s ? s->m_bShowHopAndStatus : true;
}
bool EqvEnvironment::LedFlash() {
    CRegistryInfo* s = Settings();
    return s ? s->m_bConnectionNotification : false;
}
int EqvEnvironment::EqViewPeriod() {
    CRegistryInfo* s = Settings();
    return s ? s->m_nEqViewRefresh : 30;
}
bool EqvEnvironment::FemFullSupport() {
    CRegistryInfo* s = Settings();
    return s ? s->m_bFemFullSupport : false;
}

namespace {
// One a line, at most a dozen named.
std::string namesList(const std::vector<std::string>& names) {
    constexpr std::size_t kShown = 12;
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i) list += "\n" + names[i];
    if (names.size() > kShown) list += "\n... and " + std::to_string(names.size() - kShown) + " more";
    return list;
}

// The items marked for the next send, one a line (at most a dozen named); none when nothing is.
std::optional<std::string> unsentList(CQel* model, CQelNe::UnsentScope scope) {
    const bool farOnly = scope == CQelNe::UnsentScope::FarOnly;
    if (!model) return {};
    std::vector<std::string> names;
    {
        CQelQueryLock hold(model);
        CQelNe* ne = model->GetNodePtr();
        if (!ne) return {};
        // The model answers for every kind of edit it holds.
        if (!ne->UnsentEdits(&names, scope)) {
            bool dirty = false;
            if (scope == CQelNe::UnsentScope::All) ne->IsDirty(dirty);
            if (!dirty) return {};
        }
    }
    std::string list = namesList(names);
    if (list.empty()) list = farOnly ? "\nChanged settings of the far nodes" : "\nChanged settings of the node";
    return list;
}

std::string unsentQuestion(CQel* model, const std::string& question, CQelNe::UnsentScope scope) {
    const std::optional<std::string> list = unsentList(model, scope);
    if (!list) return {};
    return "These changes have not reached the node and will not reach it:\n" + *list + "\n\n" + question;
}
}  // namespace

std::string tesk::UnsentAlarmSettingsList(CQel* model) {
    if (!model) return {};
    std::vector<std::string> names;
    CQelQueryLock hold(model);
    CQelNe* ne = model->GetNodePtr();
    if (CQelAuxFaultContextIF* faults = ne ? ne->GetAuxFaultContext() : nullptr) faults->UnsentNames(names, false);
    return namesList(names);
}

std::string tesk::UnsentFarItemsList(CQel* model) {
    return unsentList(model, CQelNe::UnsentScope::FarOnly).value_or(std::string());
}

std::string tesk::UnsentItemsQuestion(CQel* model, const std::string& question) {
    return unsentQuestion(model, question, CQelNe::UnsentScope::All);
}

std::string tesk::UnsentFarItemsQuestion(CQel* model, const std::string& question) {
    return unsentQuestion(model, question, CQelNe::UnsentScope::FarOnly);
}

std::string tesk::UnsentProtectionBoundQuestion(CQel* model, const std::string& question) {
    return unsentQuestion(model, question, CQelNe::UnsentScope::ProtectionBound);
}

std::string tesk::EqvString(unsigned id) {
    static const std::map<unsigned, std::string> t = {
        {137,
         "Vantor Manager could not communicate with the network element. Check the cable and any connection "
         "device."},
        {183,
         "Vantor Manager has run out of memory. Close any other applications and unnecessary documents in "
         "your system and try again."},
        {1557, "Creating the new equipment structure..."},
        {1558,
         "There is no change in the network element equipment structure. Refreshing the view is not "
         "required."},
        {1559,
         "There are changes in the network element.\nRefreshing the Manager view requires closing all "
         "windows.\nDo you want to continue?"},
        {1560, "Do you want to save the node file before closing?"},
        {1561, "Nothing was installed: the unit is installed already, or it is not in the node."},
        {1562, "Nothing was uninstalled: the unit is not installed."},
    };
    // Texts that are also progress captions live in the shell's table, where the progress window finds them.
    auto it = t.find(id);
    return it == t.end() ? tesk::LoadStr(id) : it->second;
}

namespace {

// A progress actor around one piece of node work, so that it runs on the progress worker.
class EqvWorkActor : public CQelProgressActor {
public:
    // textId: what the progress window says while the work runs.
    EqvWorkActor(unsigned textId, std::function<long(CQelProgressInfo&)> work)
        : m_textId(textId), m_work(std::move(work)) {}
    long ActRefresh(CQelProgressInfo& progress) override {
        CQelProgressActor::ActRefresh(progress);
        progress.SetActionString(tesk::EqvString(m_textId));
        return m_work(progress);
    }
    bool IsSendNeeded() override { return false; }

private:
    unsigned m_textId;
    std::function<long(CQelProgressInfo&)> m_work;
};

}  // namespace

void EqvEnvironment::RecreateCores() {
    CTeskApp* app = AfxGetTeskApp();
    if (!app || app->GetConnectionState() != 2) return;
    app->CreatePMCore();
    // The new fault core reads the far ends' units and status from the node: on the progress worker.
    EqvWorkActor work(1553, [app](CQelProgressInfo&) {
        app->CreateFaultCore();
        return 0L;
    });
    RunRefresh(work, 1553);
}

bool EqvEnvironment::FaultCoreHoldsFarEnds() {
    CTeskApp* app = AfxGetTeskApp();
    const tesk::FaultCoreLease lease = app ? app->GetFaultCore() : nullptr;
    auto* far = dynamic_cast<tesk::FaultFarEndIF*>(lease.get());
    if (!far) return false;
    std::lock_guard<std::mutex> hold(far->FarEndLock());
    for (int i = 0; i < tesk::kFarEndCount; ++i) {
        std::string why;
        if (far->IsFarEndPresent(i) || far->FarEndNotRead(i, why) < 0) return true;
    }
    return false;
}

namespace {

CEqvView* equipmentViewOfMainFrame(CEqvView* self) {
    CapwFrameWnd* f = eqvEnvironment().MainFrame();
    auto* v = f ? dynamic_cast<CEqvView*>(f->GetViewSlot(1)) : nullptr;
    return v ? v : self;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Document and frame

namespace {
// The model's changes, asked of the network element under the model lock: the status poller writes
// the items' status bits meanwhile. The main frame asks on every idle turn and must not wait for a
// scan on the node: while the poller holds the lock it gets the last answer.
bool modelChanged(bool wait, std::atomic<bool>& last) {
    EqvEnvironment& env = eqvEnvironment();
    CQelQueryLock hold(env.Model(), wait);
    if (!hold.Held()) return last;
    bool dirty = false;
    if (const std::shared_ptr<CQelNe> ne = env.HeldNe()) ne->IsDirty(dirty);
    last = dirty;
    return dirty;
}
}  // namespace

bool CEqvDoc::HasPendingChanges() {
    return modelChanged(false, m_lastDirty);
}

bool CEqvDoc::SaveModified() {
    EqvEnvironment& env = eqvEnvironment();
    // The node windows close with this one: each asks its own question first.
    return env.AskNodeWindows() && AskOwnQuestion();
}

bool CEqvDoc::AskOwnQuestion() {
    EqvEnvironment& env = eqvEnvironment();
    const bool modified = modelChanged(true, m_lastDirty);
    CRegistryInfo* s = env.Settings();
    if (!s) return true;
    if (!s->m_bVerifyOnClose && !modified) return true;
    if (env.ConnectionState() == 2) {
        // What the node has not got is named and asked about whatever the verification setting says.
        const std::string unsent = modified ? tesk::UnsentItemsQuestion(env.Model(), tesk::LoadStr(160)) : "";
        const bool agreed =
            unsent.empty() ? env.ConfirmDisconnect()
                           : fw::interaction().message(unsent, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2) ==
                                 fw::IdYes;
        if (agreed) return true;
        // The session goes on: a password prompt refused in it may ask again.
        if (COvraCore* link = env.Link()) link->ResetPrivilegeFaultHandler();
        return false;
    }
    if (modified) {
        switch (fw::interaction().message(tesk::EqvString(1560), fw::kYesNoCancel | fw::kIconExclamation)) {
            case fw::IdYes:
                return env.SaveNodeFileAs();
            case fw::IdNo:
                return true;
            default:
                return false;
        }
    }
    return true;
}

void CEqvDoc::OnCloseDocument() {
    if (auto* view = dynamic_cast<CEqvView*>(GetFirstView())) view->StopAutoRefresh();
    if (CTeskApp* app = AfxGetTeskApp(); app && app->GetMainFrame()) app->CloseEquipmentWindowHook();
    CapwDocument::OnCloseDocument();
}

CEqvFrameWnd::CEqvFrameWnd(QWidget* parent) : CapwChildFrame(parent) {
    // A fixed picture: no maximise box, no sizing border.
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    onUpdate(57607, [](fw::CommandUi& ui) { ui.enable(false); });
    onUpdate(57609, [](fw::CommandUi& ui) { ui.enable(false); });
}

void CEqvFrameWnd::SetView(QWidget* view) {
    // The picture at its own size: a client area smaller than the picture scrolls it instead of letting
    // the window open past the area's edge.
    setWidget(new CScrollToFit(view, false, this));
    adjustSize();
}

void CEqvFrameWnd::FitToView() {
    // The frame never grows past the whole picture.
    adjustSize();
    setMaximumSize(sizeHint());
}

// ---------------------------------------------------------------------------------------------
// View

std::function<void(int, int)>& CEqvView::OpenUnitSheet() {
    static std::function<void(int, int)> f;
    return f;
}
std::function<bool(int, int)>& CEqvView::CanOpenUnitSheet() {
    static std::function<bool(int, int)> f;
    return f;
}
std::function<void()>& CEqvView::RefreshUnitNames() {
    static std::function<void()> f;
    return f;
}

CEqvView::CEqvView(QWidget* parent) : QWidget(parent) {
    EqvEnvironment& env = eqvEnvironment();
    m_pNe = env.Ne();
    if (CRegistryInfo* s = env.Settings()) m_nRefreshPeriod = s->m_nEqViewRefresh * 1000;
    m_pPort = new fw::MessagePort(this);
    m_pPort->on(tesk::msgEqwRefreshment, [this](std::uintptr_t, std::intptr_t) -> std::intptr_t {
        // A progress actor may be writing the model (this runs inside its window's loop): redraw once
        // it is done.
        if (CPrgs::AnyActorRunning()) {
            m_bRefreshPending = true;
            return 1;
        }
        UpdateView(false);
        return 1;
    });
    m_pTimers = new fw::TimerPort(this, [this](unsigned) { OnTimer(); });
    AddCommands();
}

CEqvView::~CEqvView() {
    m_bDestroying = true;
    StopAutoRefresh();
    MarkPictureUnsure(false);
}

void CEqvView::AddCommands() {
    auto state = [] { return eqvEnvironment().ConnectionState(); };
    onCommand(32091, [this] { OnRefresh(); });
    onUpdate(32091, [=](fw::CommandUi& ui) { ui.enable(state() == 2); });
    auto can = [](int unit, int mode) {
        auto& f = CanOpenUnitSheet();
        return f && f(unit, mode);
    };
    onCommand(32204, [this] {
        if (OpenUnitSheet()) OpenUnitSheet()(m_nSelectedUnit, 0);
        RefreshDialog();
    });
    onCommand(32203, [this] {
        if (OpenUnitSheet()) OpenUnitSheet()(m_nSelectedUnit, 1);
        RefreshDialog();
    });
    // The checks read the unit's items, which a rebuild on a worker replaces under the model lock.
    onUpdate(32203, [=, this](fw::CommandUi& ui) {
        const CQelQueryLock hold(eqvEnvironment().Model());
        ui.enable(m_bSelectedInModel && can(m_nSelectedUnit, 1));
    });
    onUpdate(32204, [=, this](fw::CommandUi& ui) {
        const CQelQueryLock hold(eqvEnvironment().Model());
        int port = 0;
        if (const std::shared_ptr<CQelNe> ne = eqvEnvironment().HeldNe()) ne->GetNodeCommunicationPort(port);
        const bool nearOrPort = m_nSelectedUnit <= 125 || port == 1;
        ui.enable(m_bSelectedInModel && ((nearOrPort && can(m_nSelectedUnit, 0)) ||
                                         (!nearOrPort && eqvEnvironment().FemFullSupport())));
    });
    onCommand(32211, [this] { OnInstallUnit(false); });
    onCommand(32213, [this] { OnInstallUnit(true); });
    onUpdate(32211, [=, this](fw::CommandUi& ui) {
        ui.enable(state() == 2 && m_nSelectedUnit > 0 && !m_bSelectedInstalled);
    });
    onUpdate(32213, [=, this](fw::CommandUi& ui) {
        ui.enable(state() == 2 && m_nSelectedUnit > 0 && m_bSelectedInstalled);
    });
}

fw::CommandRoute CEqvView::Route() {
    fw::CommandRoute r;
    r.add(this);
    if (CapwFrameWnd* f = eqvEnvironment().MainFrame()) {
        // Kept in a variable: a range-for over the chain of a temporary route would dangle.
        const fw::CommandRoute frameRoute = f->Route();
        for (fw::CommandTarget* t : frameRoute.chain())
            if (t != this) r.add(t);
    }
    return r;
}

void CEqvView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!m_bInitialised) OnInitialUpdate();
}

void CEqvView::OnInitialUpdate() {
    if (m_bInitialised) return;
    m_bInitialised = true;
    // The picture and its hover texts show the names the node holds now.
    if (eqvEnvironment().ConnectionState() == 2 && RefreshUnitNames()) RefreshUnitNames()();
    CreateEquipmentDialog();
    // Connected: the first status read runs on the poller at once, never on this thread.
    if (eqvEnvironment().ConnectionState() == 2) StartAutoRefresh(true);
}

void CEqvView::CreateEquipmentDialog() {
    EqvEnvironment& env = eqvEnvironment();
    m_pNe = env.Ne();
    std::string type;
    if (m_pNe) m_pNe->GetNodeType(type);
    delete m_pDlg;
    m_pDlg = nullptr;
    if (type == "Vantor TRESK")
        m_pDlg = new CEqvTresk(this, this);
    else
        m_pDlg = new CEqv2IU(this, this);
    m_pDlg->RefreshFromModel();
    m_pDlg->move(0, 0);
    m_pDlg->raise();
    m_pDlg->show();
    setFixedSize(m_pDlg->size());
    FitFrame();
}

void CEqvView::FitFrame() {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* frame = dynamic_cast<CEqvFrameWnd*>(p)) {
            frame->FitToView();
            return;
        }
    }
}

void CEqvView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
}

void CEqvView::UpdateView(bool readStatus) {
    if (eqvEnvironment().ConnectionState() == 2 && readStatus && m_pPoller) m_pPoller->RequestRead();
    RefreshDialog();
}

void CEqvView::RefreshDialog() {
    if (!m_pDlg) return;
    // The status poller scans under the model lock; the window does not wait for the node: it
    // redraws on its next timer tick.
    CQelQueryLock lock(eqvEnvironment().Model(), false);
    if (!lock.Held()) {
        m_bRefreshPending = true;
        return;
    }
    m_pDlg->RefreshFromModel();
}

bool CEqvView::SetRefreshPeriod(int seconds) {
    if (eqvEnvironment().ConnectionState() != 2 || seconds == m_nRefreshPeriod) return false;
    m_nRefreshPeriod = seconds;
    if (m_pPoller) m_pPoller->SetPeriod(seconds);
    if (m_pDlg && m_pDlg->hasControl(1580)) m_pDlg->setItemText(1580, std::to_string(seconds));
    return true;
}

void CEqvView::StartAutoRefresh(bool dueNow) {
    EqvEnvironment& env = eqvEnvironment();
    if (env.ConnectionState() == 2) {
        if (!m_pPoller)
            m_pPoller.reset(
                new CEqvStatusPoller(static_cast<CEqvStatusPoller::Host*>(this), env.EqViewPeriod(), false));
        m_pPoller->SetEnabled(env.AlarmsState());
        if (dueNow) {
            m_pPoller->MakeDue();
            m_pPoller->RequestRead();
        }
    }
    if (m_pTimers->setTimer(1010, 500) == 0) {
        m_bTimerRunning = false;
        fw::interaction().message("Can't create a timer");
    } else {
        m_bTimerRunning = true;
    }
}

void CEqvView::StopAutoRefresh() {
    if (m_bTimerRunning) {
        m_pTimers->killTimer(1010);
        m_bTimerRunning = false;
    }
    if (!m_pPoller) return;
    fw::WaitCursor wait;
    m_pPoller->SetEnabled(false);
    m_pPoller->Stop();
    // A read in progress ends while the window keeps painting; the join below is then quick.
    if (!m_bDestroying)
        m_pPoller->WaitIdle([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); },
                            120000);
    m_pPoller.reset();
}

bool CEqvView::ApplyRefreshSettings() {
    EqvEnvironment& env = eqvEnvironment();
    if (env.ConnectionState() != 2) return false;
    if (m_pPoller) {
        m_pPoller->SetPeriod(env.EqViewPeriod());
        m_pPoller->SetEnabled(env.AlarmsState());
    } else {
        StartAutoRefresh(false);
    }
    return true;
}

bool CEqvView::SuspendAutoRefresh() {
    if (eqvEnvironment().ConnectionState() != 2) return false;
    if (m_pPoller) {
        m_pPoller->SetEnabled(false);
        m_pPoller->CancelRequest();
        // A read in progress gives up its wait on the node before the caller's own node work
        // starts; the window keeps painting meanwhile.
        m_pPoller->Yield();
        m_pPoller->WaitIdle([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); },
                            120000);
    }
    return true;
}

bool CEqvView::RefreshStatus() {
    // A progress actor reads or writes the model now; the next cycle scans.
    if (CPrgs::AnyActorRunning()) return true;
    EqvEnvironment& env = eqvEnvironment();
    CQelProgressInfo sink;
    COvraCore* link = env.Link();
    CQelNe* ne = env.Ne();
    if (link && ne) {
        bool changed = false;
        const long r = ne->ScanStatus(changed, link, sink, nullptr);
        // A read given up for a thread that waits for the model lock says nothing of the link.
        if (ovra::CancelScope::Cancelled()) return false;
        // Far nodes that failed, or a status the near node refused, while the near node answered: the
        // link is fine, and the bar names the hops or the node's reason instead. A far node that
        // refused is named with its reason, not as silent.
        long farHops = 0;
        long farRefused = 0;
        long refused = 0;
        if (r < 0 && !link->IsLinkLost() && link->GetThreadNearNodeTimeouts() == 0) {
            const long nearResult = ne->LastNearScanResult();
            refused = nearResult < 0 ? CapwFrameWnd::StatusRefusalKind(nearResult) : 0;
            if (nearResult >= 0 || refused)
                for (const CQelFemIF::FailedHop& failed : ne->GetFEM().ScanFailedHops()) {
                    const long kind = CapwFrameWnd::StatusRefusalKind(failed.result);
                    if (kind && failed.hop >= 1 && failed.hop <= CapwFrameWnd::kFarRefusalHops)
                        farRefused |= kind << (3 * (failed.hop - 1));
                    else if (failed.hop >= 1 && failed.hop <= 8)
                        farHops |= 1L << (failed.hop - 1);
                }
        }
        env.PostLinkState(r == 0 || farHops || farRefused || refused
                              ? 1 | (farHops << 4) | (refused << 12) | (farRefused << 16)
                              : 2);
        env.ReadFaultStatus();
    }
    // The poller notes the time itself: m_pPoller belongs to the UI thread, which may be resetting it.
    return true;
}

void CEqvView::PostRefreshment() {
    m_pPort->post(tesk::msgEqwRefreshment, 0, 0);
}

CQel* CEqvView::Model() {
    return eqvEnvironment().Model();
}

bool CEqvView::KeepAliveOn() {
    return eqvEnvironment().LedFlash();
}

bool CEqvView::SendKeepAlive() {
    COvraCore* link = eqvEnvironment().Link();
    if (!link) return true;
    std::vector<BYTE> reply(4096);
    int length = 4096;
    const BYTE command[2] = {'0', 0};
    COvraFenkCSError error;
    const base::Result r = link->SendDatalinkCmd(0, command, 2, reply.data(), &length, &error);
    // The status bar says whether the node answers; a keep-alive cut by a cancel says nothing of it. An
    // answer says nothing of the far nodes or of the node's status either: what the last status round
    // found of them stays shown (3).
    if (!ovra::wasCancelled(r) && !ovra::CancelScope::Cancelled()) eqvEnvironment().PostLinkState(r >= 0 ? 3 : 2);
    return r >= 0;
}

void CEqvView::ReopenLink() {
    if (COvraCore* link = eqvEnvironment().Link()) link->ReopenConnection(-1, -1);
}

void CEqvView::OnTimer() {
    if (m_bRefreshPending && !m_bDestroying && !CPrgs::AnyActorRunning()) {
        m_bRefreshPending = false;
        UpdateView(false);
    }
    if (!m_pPoller) return;
    // A read that gave the model lock up to a command runs again now that the command is over.
    if (!m_bDestroying && m_pPoller->IsHeldBack()) m_pPoller->Resume();
    m_strCountdown = m_pPoller->GetStatusText();
    if (!m_bDestroying && m_pDlg) m_pDlg->setItemText(1620, m_strCountdown);
}

void CEqvView::SetSelectedUnit(int unit, bool installed, bool inModel) {
    m_nSelectedUnit = unit;
    m_bSelectedInstalled = installed;
    m_bSelectedInModel = inModel;
}

int CEqvView::GetPollingChoice(const std::string& slot) const {
    // The far ends are polled until the user switches a hop's polling off.
    auto it = m_pollingChoices.find(slot);
    return it == m_pollingChoices.end() ? 1 : it->second;
}

void CEqvView::SetPollingChoice(const std::string& slot, int state) {
    if (!slot.empty()) m_pollingChoices[slot] = state;
}

long CEqvView::RescanEquipmentStructure(COvraCore* link, std::uint8_t* buffer, CQelProgressInfo& progress,
                                        bool force, CQelNe::RefusedEquipment refused) {
    if (!link) return tesk::EQV_E_NO_LINK;
    if (!buffer) return tesk::EQV_E_NO_BUFFER;
    CQelNe* ne = eqvEnvironment().Ne();
    if (!ne) return tesk::EQV_E_NO_NE;
    // A run that ends before the rebuild took nothing, whatever an earlier one took.
    ne->ForgetLastRebuild();
    progress.SetActionString(tesk::EqvString(1554));
    CQelNe::Records present, absent;
    int changed = 0;
    // A refusal keeps the node's reason for the user.
    if (const long r = ne->ScanEQStructure(link, buffer, present, absent, changed); r < 0)
        return QelRefusalText(r).empty() ? tesk::EQV_E_SCAN : r;
    progress.SetPgPosition(1);
    if (!changed && !force) {
        progress.SetPgPosition(2);
        return tesk::RESULT_EQ_UNCHANGED;
    }
    progress.SetActionString(tesk::EqvString(1557));
    if (ne->SetupNewEQStructure(link, buffer, std::move(present), std::move(absent), refused) < 0)
        return tesk::EQV_E_SCAN;
    progress.SetPgPosition(2);
    return 0;
}

long CEqvRefreshActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    return m_pView ? m_pView->RescanEquipmentStructure(m_pLink, m_pBuffer, progress, m_bForce, m_refused)
                   : tesk::EQV_E_NO_NE;
}

namespace {
const char* const kPictureUnsure =
    "The picture may no longer match the node: Refresh reads it again.";

// A Refresh the user cancelled is said as such, not as a node that failed to answer. True when said.
bool TellRefreshCancelled(bool cancelled) {
    if (cancelled) TellReadCancelled("The equipment structure was not refreshed", eqvEnvironment().MainFrame());
    return cancelled;
}
}  // namespace

bool CEqvView::RefreshEquipment(bool noAsk, long& result, bool editsAgreed) {
    result = 0;
    EqvEnvironment& env = eqvEnvironment();
    COvraCore* link = env.Link();
    CQelNe* ne = env.Ne();
    if (!link || !ne) return false;
    std::vector<std::uint8_t> buffer;
    try {
        buffer.assign(4096, 0);
    } catch (const std::bad_alloc&) {
        fw::interaction().message(tesk::EqvString(183), fw::kIconError);
        return false;
    }
    fw::WaitCursor wait;
    CEqvView* main = equipmentViewOfMainFrame(this);
    auto commonEnd = [main] { main->ApplyRefreshSettings(); };

    // The first scan is node work too: it runs on the progress worker.
    int changed = 0;
    // What an earlier rebuild was refused is not this scan's.
    ne->ForgetLastRebuild();
    EqvWorkActor scan(1554, [&](CQelProgressInfo& progress) {
        CQelNe::Records present, absent;
        return ne->ScanEQStructure(link, buffer.data(), present, absent, changed);
    });
    result = env.RunRefresh(scan, 1554);
    if (result < 0) {
        // The picture stands: nothing was rebuilt.
        if (const std::string refused = RebuildRefusal(result); !refused.empty())
            fw::interaction().message("The equipment structure was not refreshed: " + refused, fw::kIconError);
        else if (!TellRefreshCancelled(result == RESULT_CANCELLED))
            fw::interaction().message(tesk::EqvString(137), fw::kIconError);
        commonEnd();
        return false;
    }
    if (!changed) {
        MarkPictureUnsure(false);
        main->SuspendAutoRefresh();
        if (ne->IsFarEndActive()) {
            if (env.FarEndNeedsRefresh())
                RefreshFarEndModel(noAsk, editsAgreed);
            else
                TellFarHopsNotRead();
        }
        if (m_pPoller) m_pPoller->RequestRead();
        UpdateView(false);
        commonEnd();
        return false;
    }
    // The rebuild drops what the model holds unsent: the old units stay until the user agrees.
    if (!editsAgreed && !AgreeToLoseUnsent("The equipment structure was not refreshed")) {
        MarkPictureUnsure(true);
        commonEnd();
        return false;
    }
    if (env.IsAnyNodeWindowOpen() && !noAsk) {
        if (fw::interaction().message(tesk::EqvString(1559),
                                      fw::kYesNo | fw::kIconExclamation | fw::kDefButton2) != fw::IdYes) {
            commonEnd();
            return false;
        }
    }
    if (!env.CloseNodeWindows()) {
        commonEnd();
        return false;
    }
    CEqvRefreshActor actor(this, false, link, buffer.data());
    result = env.RunRefresh(actor, 1553);
    const bool done = ShowRebuildOutcome(result);
    commonEnd();
    return done;
}

bool CEqvView::ShowRebuildOutcome(long result, bool sayUnchanged, std::vector<std::string>* told) {
    CQelNe* ne = eqvEnvironment().Ne();
    if (result < 0 && ne && ne->LastRebuildTookUnits()) {
        // The model holds the node's new units already: what was done is said, and what was not.
        fw::interaction().message(std::string("The node's new units were taken into the equipment structure, but "
                                              "their settings were not read: ") +
                                      (result == RESULT_CANCELLED ? "reading them was cancelled."
                                                                  : "the node did not answer.") +
                                      "\n\nRefresh reads them again.",
                                  fw::kIconExclamation);
        TellRebuildGaps(nullptr, told);
        // The cores follow the units the model now holds, not those they were made on.
        RenewCoresAfterRebuild();
        MarkPictureUnsure(true);
        UpdateView(true);
        return false;
    }
    if (result < 0) {
        // The node answered: what it refused and why, not a cable to check.
        if (const std::string refused = RebuildRefusal(result); !refused.empty())
            fw::interaction().message("The equipment structure was not refreshed: " + refused + "\n\n" +
                                          kPictureUnsure,
                                      fw::kIconError);
        else if (!TellRefreshCancelled(result == RESULT_CANCELLED))
            fw::interaction().message(tesk::EqvString(137), fw::kIconError);
        // The node's units changed and the model may keep the old ones.
        MarkPictureUnsure(true);
        UpdateView(false);
        return false;
    }
    if (result == tesk::RESULT_EQ_UNCHANGED) {
        if (sayUnchanged) {
            fw::interaction().message(tesk::EqvString(1558));
        } else {
            MarkPictureUnsure(false);
            UpdateView(false);
        }
        return false;
    }
    MarkPictureUnsure(false);
    TakeRebuild(nullptr, told);
    UpdateView(true);
    return true;
}

std::string CEqvView::RebuildRefusal(long result) {
    if (result == RESULT_CANCELLED) return {};
    std::string lines;
    if (CQelNe* ne = eqvEnvironment().Ne())
        for (const std::string& line : ne->LastRebuildNotRead()) lines += "\n" + line;
    if (!lines.empty()) return "the node refused to give these settings:" + lines;
    // Nothing of the units was refused: the refusal was of the structure read itself.
    const std::string why = QelRefusalText(result);
    return why.empty() ? std::string() : "the node refused to give its equipment structure (" + why + ").";
}

void CEqvView::TakeRebuild(QWidget* parent, std::vector<std::string>* toldBefore) {
    TellRebuildGaps(parent, toldBefore);
    RenewCoresAfterRebuild();
}

void CEqvView::RenewCoresAfterRebuild() {
    // The rebuild built the far ends already (a silent far node is waited for once): only the cores
    // that hold them are made anew, also when the model has none now but the fault core still has.
    EqvEnvironment& env = eqvEnvironment();
    if (CQelNe* ne = env.Ne(); ne && (ne->IsFarEndActive() || env.FaultCoreHoldsFarEnds())) env.RecreateCores();
}

void CEqvView::TellRebuildGaps(QWidget* parent, std::vector<std::string>* toldBefore) {
    CQelNe* ne = eqvEnvironment().Ne();
    if (!ne) return;
    std::string refused;
    for (const std::string& line : ne->LastRebuildNotRead()) {
        if (toldBefore) {
            if (std::find(toldBefore->begin(), toldBefore->end(), line) != toldBefore->end()) continue;
            toldBefore->push_back(line);
        }
        refused += "\n" + line;
    }
    if (!refused.empty())
        fw::interaction().message("The node refused to give these settings. They show as not read:" + refused +
                                      "\n\nRefresh reads them again.",
                                  fw::kIconExclamation, 0, parent);
    // The far ends' reads that failed, listed as the connect lists them; a road that rebuilds again and
    // again (the wizard's scans) lists them again only when one is new.
    CQelProgressActor& farNotRead = ne->LastRebuildFarNotRead();
    bool farNew = !toldBefore;
    for (const auto& failure : farNotRead.GetFailureList()) {
        if (!toldBefore) break;
        std::string name, command, reason;
        failure->GetCommandName(name);
        failure->GetCommand(command);
        failure->GetFenkError(reason);
        const std::string line = "far end: " + name + " " + command + " " + reason;
        if (std::find(toldBefore->begin(), toldBefore->end(), line) != toldBefore->end()) continue;
        toldBefore->push_back(line);
        farNew = true;
    }
    if (farNew) CPrgsResultDlg::ListNotRead(farNotRead, ne->LastRebuildFarEndResult(), parent);
    TellFarEndsLost(ne->LastRebuildFarEndResult(), ne->FarEndsBeforeLastRebuild(), parent);
}

bool CEqvView::AgreeToLoseUnsent(const std::string& notDone) {
    const std::string unsent =
        tesk::UnsentItemsQuestion(eqvEnvironment().Model(),
                                  "Reading the node's units builds the equipment structure anew.\n\n"
                                  "Do you want to continue?");
    if (unsent.empty()) return true;
    if (fw::interaction().message(unsent, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2) == fw::IdYes)
        return true;
    fw::interaction().message(notDone + ": the changes not sent to the node are kept.", fw::kIconInformation);
    return false;
}

namespace {
// Yes (the default button) to read the node's equipment again; No marks the picture unsure.
bool askReread(CEqvView& view, const std::string& text) {
    if (fw::interaction().message(text + ": the equipment picture may no longer match the node.\n\nRead the "
                                         "node's equipment again now?",
                                  fw::kYesNo | fw::kIconQuestion) == fw::IdYes)
        return true;
    view.MarkPictureUnsure(true);
    return false;
}
}  // namespace

bool CEqvView::AskRereadAfterCancel(const std::string& what) {
    return askReread(*this, what + " may have changed the node's units before the Cancel");
}

bool CEqvView::AskRereadAfterUnconfirmed(const std::string& what) {
    return askReread(*this, what + " may have changed the node's units: the node did not confirm the command");
}

void CEqvView::MarkPictureUnsure(bool unsure) {
    const QString note = QString::fromUtf8(kPictureUnsure);
    if (unsure) {
        CapwFrameWnd* frame = m_bDestroying ? nullptr : eqvEnvironment().MainFrame();
        m_pUnsureBar = frame ? frame->statusBar() : nullptr;
        if (!m_pUnsureBar) return;
        // Marked "said": the frame keeps it when a modal window comes or goes.
        m_pUnsureBar->setProperty("said", note);
        m_pUnsureBar->showMessage(note);
        return;
    }
    // Only the bar this view told, while it is there (it may go before the view when the program ends).
    QStatusBar* bar = m_pUnsureBar;
    m_pUnsureBar = nullptr;
    if (bar && bar->property("said").toString() == note) {
        bar->setProperty("said", QVariant());
        if (bar->currentMessage() == note) bar->clearMessage();
    }
}

bool CEqvView::RefreshFarEndModel(bool force, bool editsAgreed) {
    EqvEnvironment& env = eqvEnvironment();
    CQelNe* ne = env.Ne();
    if (!ne || !ne->IsFarEndActive()) return false;
    if (!force && !env.FarEndNeedsRefresh()) return false;
    // The far nodes are built anew from nothing: their unsent edits go unless the user agrees.
    if (!editsAgreed) {
        const std::string unsent = tesk::UnsentFarItemsQuestion(
            env.Model(), "Reading the far ends builds them anew.\n\nDo you want to continue?");
        if (!unsent.empty() &&
            fw::interaction().message(unsent, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2) != fw::IdYes) {
            fw::interaction().message("The far ends were not read again: the changes not sent to them are kept.",
                                      fw::kIconInformation);
            MarkPictureUnsure(true);
            return false;
        }
    }
    if (env.IsAnyNodeWindowOpen() && !force) {
        if (fw::interaction().message(tesk::EqvString(1559),
                                      fw::kYesNo | fw::kIconExclamation | fw::kDefButton2) != fw::IdYes)
            return false;
    }
    if (!env.CloseNodeWindows()) return false;
    auto* fem = dynamic_cast<CQelFem*>(&ne->GetFEM());
    std::vector<int> hadFarEnd;
    for (int hop = 0; fem && hop <= CQelFem::kHops; ++hop)
        if (fem->GetFarNode(hop)) hadFarEnd.push_back(hop);
    long built = 0;
    CQelReadFailures notRead;
    EqvWorkActor work(1553, [&env, &built, &notRead](CQelProgressInfo&) {
        built = env.RefreshFarEnd(&notRead);
        return 0L;
    });
    const long run = env.RunRefresh(work, 1553);
    env.RecreateCores();
    if (run != RESULT_CANCELLED) CPrgsResultDlg::ListNotRead(notRead, built, nullptr);
    TellFarEndsLost(run == RESULT_CANCELLED ? run : built, hadFarEnd);
    return true;
}

void CEqvView::TellFarEndsLost(long result, const std::vector<int>& hadFarEnd, QWidget* parent) {
    // The rebuild starts from no far end: one the node did not give again is gone from the picture.
    auto* fem = eqvEnvironment().Ne() ? dynamic_cast<CQelFem*>(&eqvEnvironment().Ne()->GetFEM()) : nullptr;
    std::string lost;
    for (int hop : hadFarEnd) {
        if (fem && fem->GetFarNode(hop)) continue;
        std::string why;
        if (fem) {
            const auto failed = fem->GetBuildFailures().find(hop);
            if (failed != fem->GetBuildFailures().end()) why = QelFailureText(failed->second);
        }
        if (why.empty())
            why = result == RESULT_CANCELLED ? "the read was cancelled"
                  : QelIsLinkStop(result)   ? QelFailureText(result)
                                            : "the node did not give it";
        lost += "\nHop " + std::to_string(hop) + ": " + why;
    }
    if (lost.empty()) return;
    const std::string lead = result == RESULT_CANCELLED
                                 ? "Reading the far ends was cancelled. These far ends were removed from the picture:"
                             : QelIsLinkStop(result)
                                 ? "The node did not answer while its far ends were read. These far ends were "
                                   "removed from the picture:"
                                 : "These far ends were removed from the picture because the far node did not "
                                   "answer:";
    fw::interaction().message(lead + lost + "\n\nRefresh reads them again.", fw::kIconExclamation, 0, parent);
}

void CEqvView::TellFarHopsNotRead() {
    CQelNe* ne = eqvEnvironment().Ne();
    auto* fem = ne ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
    if (!fem) return;
    std::string lines;
    for (const near_hop_info& h : fem->HopsNotRead()) {
        const std::string refusal = QelRefusalText(h.refused);
        const std::string why =
            h.refused == QEL_E_NODE_ANSWER ? "the answer could not be read" : QelFailureText(h.refused);
        lines += "\nHop " + std::to_string(h.hop) + ": " +
                 (!refusal.empty() ? "the node refused it (" + refusal + ")"
                  : why.empty()    ? std::string("not read")
                                   : why);
    }
    if (lines.empty()) return;
    fw::interaction().message("The node did not give the state of these hops. Their far ends were not read again "
                              "and are shown as last read:" +
                                  lines + "\n\nRefresh asks again.",
                              fw::kIconExclamation);
}

void CEqvView::OnRefresh() {
    CEqvView* main = equipmentViewOfMainFrame(this);
    main->SuspendAutoRefresh();
    EqvEnvironment& env = eqvEnvironment();
    if (COvraCore* link = env.Link()) {
        long check = 0;
        EqvWorkActor reopen(1553, [this, link, &check](CQelProgressInfo&) {
            check = link->ReOpenAndCheckConnection();
            if (check >= 0 && m_pPoller) m_pPoller->KeepAlive(true);
            return 0L;
        });
        // A node that does not answer the check (or a check the user cancelled) is not read either.
        const long run = env.RunRefresh(reopen, 1553);
        if (run < 0 || check < 0) {
            if (!TellRefreshCancelled(run == RESULT_CANCELLED || ovra::wasCancelled(check)))
                fw::interaction().message(tesk::EqvString(137), fw::kIconError);
            main->ApplyRefreshSettings();
            return;
        }
    }
    long result = 0;
    RefreshEquipment(false, result);
    main->ApplyRefreshSettings();
}

void CEqvView::OnInstallUnit(bool uninstall) {
    CEqvView* main = equipmentViewOfMainFrame(this);
    main->SuspendAutoRefresh();
    EqvEnvironment& env = eqvEnvironment();
    COvraCore* link = env.Link();
    CQelNe* ne = env.Ne();
    if (link && ne) {
        const int unit = m_nSelectedUnit;
        int need = 0;
        long result = QEL_E_CFG_COMMAND_NOT_SENT;
        EqvWorkActor install(1553, [=, &need, &result](CQelProgressInfo& progress) {
            ne->QueryNeedUnitInstall(need, unit, uninstall ? 1 : 0);
            std::vector<BYTE> buffer(4096);
            result = ne->InstallUnit(link, buffer.data(), progress, unit, uninstall ? 1 : 0);
            return 0L;
        });
        const long run = env.RunRefresh(install, 1553);
        const std::string what = uninstall ? "Uninstall unit" : "Install unit";
        if (run == RESULT_CANCELLED) {
            // One Cancel ends the command. A command that may have reached the node leaves the user
            // to say whether to read the node now; one that never went out changed nothing.
            if (!need || (result < 0 && !QelIsUnconfirmedWrite(result)))
                TellSendCancelled(what, env.MainFrame());
            else if (AskRereadAfterCancel(what))
                OnRefresh();
            main->ApplyRefreshSettings();
            return;
        }
        // The user hears of a command that did nothing or failed, not only of the redraw.
        if (run >= 0 && !need)
            fw::interaction().message(tesk::EqvString(uninstall ? 1562 : 1561), fw::kIconInformation);
        else if (run >= 0 && result < 0 && !QelRefusalText(result).empty())
            // The node said no: its reason, not a cable to check.
            fw::interaction().message(what + ": the node refused the command (" + QelRefusalText(result) + ").",
                                      fw::kIconError);
        else if (run >= 0 && result < 0 && QelIsUnconfirmedWrite(result))
            // The node may have carried it out: the read that follows shows what it did.
            fw::interaction().message(what + ": the node did not confirm the command, so it may have been carried "
                                             "out. The equipment is read again.",
                                      fw::kIconExclamation);
        else if (run >= 0 && result < 0)
            fw::interaction().message(tesk::EqvString(137), fw::kIconError);
    }
    OnRefresh();
    main->ApplyRefreshSettings();
}

void tesk::installEquipmentWindow() {
    WindowClasses& kind = shellSeams().windows[1];
    kind.document = [] { return std::make_unique<CEqvDoc>(); };
    kind.frame = [] { return new CEqvFrameWnd; };
    kind.view = [](CapwDocument&) { return new CEqvView; };
}
