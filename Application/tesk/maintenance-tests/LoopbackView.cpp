#include "maintenance-tests/LoopbackView.h"

#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <ctime>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/LoopbackStrategies.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "maintenance-tests/TestSheet.h"
#include "maintenance-tests/core/TstLoopbackPlan.h"
#include "maintenance-tests/core/TstModel.h"
#include "maintenance-tests/core/TstPaneTexts.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"

namespace {

constexpr unsigned kLoopbacksHelp = tesk::help::kLoopbacks;
const char* const kNoLink =
    "Vantor Manager could not communicate with the network element. Check the cable and any connection device.";

CQelNe* nodeOf(CTeskApp* app) {
    return app ? app->GetNodePtr() : nullptr;
}

void showFailures(CQelProgressActor* actor, int icon, long code, QWidget* parent) {
    CPrgsResultDlg dlg(actor, parent);
    if (actor->GetCountOfFailedItems() == 0) {
        fw::interaction().message(kNoLink,
                                  fw::kOk | (icon == kIconErrorId ? fw::kIconError : fw::kIconExclamation));
        return;
    }
    dlg.Show(icon, code);
}

}  // namespace

std::string ShownLoopName(const std::string& page, const CTstLoopButton& button) {
    std::string name = page;
    const auto* box = qobject_cast<const QGroupBox*>(button.parentWidget());
    if (box && !box->title().isEmpty()) name += ": " + box->title().toStdString();
    std::string text = button.text().toStdString();
    std::replace(text.begin(), text.end(), '\n', ' ');
    name += (box && !box->title().isEmpty() ? " " : ": ") + text;
    // A numbered button says which channel, not which loop.
    if (button.m_pLoop && !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])))
        name += std::string(": ") + CTstLoopback::LoopName(button.m_pLoop->GetIndex());
    return name;
}

CTstLoopbackView::CTstLoopbackView(CTeskApp* app) : m_pApp(app) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pSheet = new QTabWidget(this);
    column->addWidget(m_pSheet, 1);
    m_pStatus = new QLabel(this);
    column->addWidget(m_pStatus);
    m_pPort = new fw::MessagePort(this);
    if (const CRegistryInfo* s = app ? app->GetRegistryInfo() : nullptr) m_nRate = s->m_nLoopsRefresh;

    CQel* root = app ? app->GetModel() : nullptr;
    COvraCore* link = app ? app->GetCommCore() : nullptr;
    m_engine.SetModelRoot(root);
    m_engine.SetLink(link);
    m_engine.SetNotificationWindow(m_pPort->target());
    m_core.SetModelRoot(root);
    m_core.SetLink(link);
    m_core.SetNotificationWindow(m_pPort->target());
    // The refresh announces itself on the worker: the read bits are cleared there, and the active
    // page's reachability reads stay off the UI thread.
    m_engine.SetRefreshStartHandler([this] {
        m_refreshThreads.push_back(std::this_thread::get_id());
        m_core.ClearReadFlagsAll();
        if (m_pRefreshPage) {
            m_pRefreshPage->UpdateAvailability();
            m_pRefreshPage->ReadFarEndTimeoutOnce();
        }
    });
    m_shared.toggled = [this](CTstLoopbackPropPage* page, CTstLoopButton* button) { OnToggle(page, button); };

    m_pPort->on(CTstCore::Message(), [this](std::uintptr_t w, std::intptr_t l) { return OnCoreNotification(w, l); });
    m_pPort->on(CTstLoopbackCore::Message(), [this](std::uintptr_t w, std::intptr_t l) { return OnScanStatus(w, l); });

    BuildPages();
    m_engine.SaveAll();
    unsigned mode = 0;
    if (CQelNe* ne = nodeOf(app); ne && ne->QueryOperatingMode(mode) >= 0 && mode == 2) LinkIUPageButtons();
    QObject::connect(m_pSheet, &QTabWidget::currentChanged, this, [this] { OnPageChanged(); });
    OnPageChanged();

    m_pTimer = new QTimer(this);
    QObject::connect(m_pTimer, &QTimer::timeout, this, [this] { UpdateStatus(); });
    m_pTimer->start(500);

    onCommand(32091, [this] { OnRefresh(); });
    onUpdate(32091, [](fw::CommandUi& ui) { ui.enable(true); });
    onCommand(32092, [this] { OnSend(); });
    onUpdate(32092, [this](fw::CommandUi& ui) {
        CAlarmMeasurementTestsWndDlgBar* bar = Bar();
        ui.enable(IsControlTimeoutModified() || (bar && bar->IsFarEndTimeoutModified()) || IsFarEndTimeoutModified() ||
                  m_engine.IsSendNeeded());
    });
    onUpdate(32121, [](fw::CommandUi& ui) { ui.enable(true); });
}

CTstLoopbackView::~CTstLoopbackView() {
    // Pages going away must not make a half-destroyed page the active one.
    QObject::disconnect(m_pSheet, nullptr, this, nullptr);
    m_pTimer->stop();
    m_engine.SetNotificationWindow(nullptr);
    m_core.SetNotificationWindow(nullptr);
    // No model item here: the node's element may be gone (the document left it when it closed).
    m_core.RemoveAllContainers();
    for (CTstLoopbackPropPage* p : m_pages) delete p;
    m_pages.clear();
}

void CTstLoopbackView::LeaveModel() {
    if (m_bLeft) return;
    m_bLeft = true;
    m_pTimer->stop();
    m_engine.SetNotificationWindow(nullptr);
    m_core.SetNotificationWindow(nullptr);
    // Scan results posted before the scanners stopped would show the items again.
    m_pPort->close();
    // The scanners read the items that are put back now.
    for (CTstLoopbackPropPage* p : m_pages) m_core.StopContainer(p->GetContainer());
    for (CTstLoopbackPropPage* p : m_pages) p->UndoUnsentLoops();
    m_engine.RestoreAll();
}

void CTstLoopbackView::NearNodeBackToNormal() {
    if (m_bLeft) return;
    mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
    std::erase_if(m_loopsSetHere, OnNearNode);
    std::erase_if(m_unconfirmed, [](const auto& entry) { return OnNearNode(entry.first); });
}

void CTstLoopbackView::BuildPages() {
    CQelNe* ne = nodeOf(m_pApp);
    if (!ne) return;
    const std::vector<LoopbackPagePlan> plan = PlanLoopbackPages(ne);
    if (!plan.empty()) {
        CStrategyOperatingMode* strategy = nullptr;
        QelAdoptStrategyOperatingMode(ne, strategy);
        m_shared.strategy.reset(strategy);
    }
    const CTstLoopbackEnv env{m_pApp->GetModel(), m_pApp->GetCommCore(), &m_engine, &m_core, &m_shared};
    for (const LoopbackPagePlan& p : plan) {
        CQelFe* unit = ne->FindFe(p.unit);
        if (!unit) continue;
        CTstLoopbackPropPage* page = nullptr;
        switch (p.kind) {
            case LoopbackPageKind::IndoorUnit: page = new CTstLoopbackIUPage(unit, env); break;
            case LoopbackPageKind::OutdoorUnit: page = new CTstLoopbackOUPage(unit, env); break;
            case LoopbackPageKind::ProtectedHop: page = new CTstLoopbackProtHopPage(unit, p.partner, env); break;
            case LoopbackPageKind::Torm:
                // A second TORM page only where the plan says why (the active indoor unit not read).
                if (m_bTorm && p.note.empty()) continue;
                m_bTorm = true;
                page = new CTstLoopTormPage(unit, env, p.note, p.farEnd);
                break;
        }
        page->CreateContainer(m_nRate);
        m_pages.push_back(page);
        m_pSheet->addTab(page, QString::fromStdString(page->Title()));
    }
}

void CTstLoopbackView::LinkIUPageButtons() {
    CTstLoopbackPropPage* first = nullptr;
    CTstLoopbackPropPage* second = nullptr;
    for (CTstLoopbackPropPage* p : m_pages) {
        if (!p->IsIUPage()) continue;
        if (!first)
            first = p;
        else if (!second)
            second = p;
    }
    m_shared.links.clear();
    if (!first || !second) return;
    auto link = [this](CTstLoopButton* a, CTstLoopButton* b) {
        if (!a || !b) return;
        m_shared.links[a] = b;
        m_shared.links[b] = a;
    };
    for (CTstLoopButton* b : first->Buttons())
        if (b->m_nGroup > 0) link(b, second->ButtonAt(b->m_nGroup, b->m_nPosition));
    const auto& pa = first->PairButtons();
    const auto& pb = second->PairButtons();
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) link(pa[i], pb[i]);
}

bool CTstLoopbackView::OnCommandHelp() {
    fw::showHelp(kLoopbacksHelp);
    return true;
}

QWidget* CTstLoopbackView::GetActivePageWnd() {
    return m_pSheet->currentWidget();
}

CTstLoopbackPropPage* CTstLoopbackView::ActivePage() const {
    return dynamic_cast<CTstLoopbackPropPage*>(m_pSheet->currentWidget());
}

void CTstLoopbackView::SetActivePage(int index) {
    m_pSheet->setCurrentIndex(index);
}

CAlarmMeasurementTestsWndDlgBar* CTstLoopbackView::Bar() {
    CBaseFrame* f = GetParentFrame();
    return f ? dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(f->GetDlgBar()) : nullptr;
}

void CTstLoopbackView::OnPageChanged() {
    CTstLoopbackPropPage* page = ActivePage();
    if (!page) return;
    m_core.SetActiveContainer(page->GetContainer());
    page->RefreshButtons();
    ShowPageState(page);
    // The side bar's far-end timeout belongs to the radio pages that have one.
    if (CAlarmMeasurementTestsWndDlgBar* bar = Bar()) {
        CCfgObject* item = page->IsIUPage() || page->IsTormPage() ? nullptr : page->GetFarEndTimeoutItem();
        if (item && page->FirstFarTimeoutShow()) bar->ReadFarEndTimeout(item);
        bar->AttachFarEndTimeout(item);
        if (QWidget* edit = bar->Control(8508)) edit->setEnabled(item != nullptr);
        if (QWidget* spin = bar->Control(8509)) spin->setEnabled(item != nullptr);
    }
    UpdateStatus();
}

void CTstLoopbackView::ShowPageState(CTstLoopbackPropPage* page) {
    CStrategyOperatingMode* s = m_shared.strategy.get();
    if (!s || !page) return;
    const bool on = !m_pApp || !m_pApp->GetRegistryInfo() || m_pApp->GetRegistryInfo()->m_bShowHopAndStatus;
    if (page->IsIUPage()) s->ShowIUPageRole(on, page);
    if (page->IsProtHopPage()) s->ShowProtHopPageTxRx(on, page);
    page->ShowAlarmState(on);
}

void CTstLoopbackView::SetScanPause(bool on) {
    CTstLoopbackPropPage* page = ActivePage();
    if (CTstLoopbackListsContainer* c = page ? m_core.FindContainer(page->GetContainer()) : nullptr) c->SetPause(on);
}

void CTstLoopbackView::OnRefresh() {
    CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr;
    if (main && !main->ConfirmReadFromNode()) return;
    m_pRefreshPage = ActivePage();
    m_refreshThreads.clear();
    SetScanPause(true);
    long r = 0;
    {
        CPrgs prgs(static_cast<int>(kCaptionRefreshing), false, main);
        prgs.StopOnSilence();
        prgs.SetActor(&m_engine);
        r = prgs.Refresh();
    }
    // The status line's read time follows the Refresh: the buttons show what the node reported then.
    if (r >= 0)
        m_core.MarkReadAll();
    else if (NodeLeftUnanswered(r))
        m_core.MarkUnansweredAll();
    else
        m_core.MarkRefreshedAll();
    m_pRefreshPage = nullptr;
    // The pages' roles show what the Refresh read. Done while the scans still pause: a scan waiting
    // on a silent node would hold the model the UI thread needs here.
    for (CTstLoopbackPropPage* p : m_pages) ShowPageState(p);
    // The pause ends with the run, whether or not the run posted its end.
    SetScanPause(false);
    if (CTstLoopbackPropPage* p = ActivePage()) p->RefreshButtons();
    if (CAlarmMeasurementTestsWndDlgBar* bar = Bar()) {
        bar->RefreshControlTimeoutAfter(r);
        if (CTstLoopbackPropPage* p = ActivePage()) bar->AttachFarEndTimeout(p->GetFarEndTimeoutItem());
    }
}

void CTstLoopbackView::OnSend() {
    CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr;
    if (main && !main->ConfirmSendToNode()) return;
    SendControlTimeout();
    SendFarEndControlTimeout();
    SetScanPause(true);
    SendTracked(false);
    // A send with nothing to send posts no end: the pause must not outlive it.
    SetScanPause(false);
    if (CTstLoopbackPropPage* p = ActivePage()) p->RefreshButtons();
}

bool CTstLoopbackView::IsFarEndTimeoutModified() {
    for (CTstLoopbackPropPage* p : m_pages)
        if (CCfgObject* item = p->GetFarEndTimeoutItem(); item && item->IsModified()) return true;
    return false;
}

void CTstLoopbackView::SendFarEndControlTimeout() {
    if (!m_pApp) return;
    CPrgsCfgActor actor;
    actor.m_pModel = m_pApp->GetModel();
    actor.m_pLink = m_pApp->GetCommCore();
    // Each radio page has its own far node's timeout: a value typed on any of them goes, whatever
    // page is active now.
    for (CTstLoopbackPropPage* p : m_pages)
        if (CCfgObject* item = p->GetFarEndTimeoutItem(); item && p->GetFarHop() >= 1)
            actor.AddCfgObject(item, static_cast<int>(CTstLoopbackPropPage::kFarTimeoutUnit));
    if (!actor.IsSendNeeded()) return;
    CapwFrameWnd* main = m_pApp->GetMainFrame();
    if (main && !main->ConfirmSendToNode()) {
        actor.RestoreAll();
        return;
    }
    // Cancel ends the wait on the far node; a value whose answer never came, or that the far node
    // refused, stays to send.
    CPrgs prgs(false, main);
    prgs.SetActor(&actor);
    prgs.GetDialog().SetOption(2);
    const long r = prgs.Send();
    if (r < 0 && !(r == RESULT_CANCELLED && actor.GetCountOfFailedItems() == 0))
        CPrgsResultDlg(&actor, main).Show(kIconExclamationId, r);
    if (CAlarmMeasurementTestsWndDlgBar* bar = Bar()) bar->ClearTimeoutModified();
}

bool CTstLoopbackView::SendBeforeClose(bool ask) {
    SetScanPause(true);
    auto yes = [ask](const char* question) {
        return !ask || fw::interaction().message(question, fw::kYesNo | fw::kIconQuestion) == fw::IdYes;
    };
    if (IsControlTimeoutModified() && yes("Do you want to send the modified timeout control value ?"))
        SendControlTimeout();
    CAlarmMeasurementTestsWndDlgBar* bar = Bar();
    if (((bar && bar->IsFarEndTimeoutModified()) || IsFarEndTimeoutModified()) &&
        yes("Do you want to send the modified far-end timeout control value ?"))
        SendFarEndControlTimeout();
    if (!m_engine.IsSendNeeded()) {
        SetScanPause(false);
        return !ask || OfferLoopRelease();
    }
    CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr;
    if (ask) {
        if (fw::interaction().message("Do you want to send the modified loopback data into the the node.",
                                      fw::kYesNo | fw::kIconQuestion) != fw::IdYes) {
            SetScanPause(false);
            return OfferLoopRelease();
        }
        // Not sent after all: the window still closes, and a loop it set earlier is still offered.
        if (main && !main->ConfirmSendToNode()) {
            SetScanPause(false);
            return OfferLoopRelease();
        }
    }
    const std::shared_ptr<base::MessageTarget> window = m_engine.GetNotificationWindow();
    m_engine.SetNotificationWindow(nullptr);
    const long r = SendTracked(true);
    SetScanPause(false);
    m_engine.SetNotificationWindow(window);
    if (r < 0) {
        // The window stays: its buttons show the failed loops back as they were.
        if (CTstLoopbackPropPage* p = ActivePage()) p->RefreshButtons();
        showFailures(&m_engine, ask ? kIconExclamationId : kIconErrorId, r, main);
        return false;
    }
    // The node has the loops: their buttons lose the unsent mark.
    for (CTstLoopbackPropPage* p : m_pages) p->RefreshButtons();
    return !ask || OfferLoopRelease();
}

long CTstLoopbackView::SendTracked(bool noCancel) {
    std::vector<std::pair<CCfgObject*, int>> sent;
    {
        mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
        for (const CTstCoreCfgObject& e : m_engine.Entries())
            if (e.m_pItem && e.m_pItem->IsModified()) {
                auto* list = dynamic_cast<CCfgList*>(e.m_pItem);
                sent.emplace_back(e.m_pItem, list ? list->GetFenkAttr() : -1);
            }
    }
    long r = 0;
    {
        CPrgs prgs(static_cast<int>(kCaptionSending), noCancel, m_pApp ? m_pApp->GetMainFrame() : nullptr);
        prgs.SetActor(&m_engine);
        r = prgs.Send();
    }
    mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
    for (const auto& [item, attr] : sent) {
        // A set whose answer never came may be on the node: counted as set until one is confirmed,
        // also over later runs of the engine (a Refresh).
        const bool unconfirmed = UnconfirmedInRun(m_engine, item);
        if (unconfirmed)
            m_unconfirmed[item].insert(attr);
        else if (!item->IsModified() && !FailedInRun(m_engine, item))
            m_unconfirmed.erase(item);
        // Refused or never sent (cancelled before it): the node keeps what it had.
        if (!unconfirmed && (item->IsModified() || FailedInRun(m_engine, item))) continue;
        auto* list = dynamic_cast<CCfgList*>(item);
        if (list && list->GetFenkAttr() != 1)
            m_loopsSetHere.insert(item);
        else if (!unconfirmed)
            m_loopsSetHere.erase(item);
    }
    return r;
}

bool CTstLoopbackView::NodeMayHoldLoop(const CTstLoopback& loop) {
    auto* item = dynamic_cast<CCfgList*>(loop.GetItem());
    if (!item) return false;
    const int active = CTstLoopback::ActiveAttribute(loop.GetIndex());
    // A set whose answer never came may be on the node, as it was sent, until the node confirms one.
    if (auto it = m_unconfirmed.find(item); it != m_unconfirmed.end() && it->second.count(active)) return true;
    if (!item->IsModified()) return item->GetFenkAttr() == active;
    // The item's saved value is what the node last gave: a choice not sent is not on the node, and a
    // release whose answer never came may have left the loop as it was. The choice itself stays until
    // the window really closes.
    const int guid = item->GetSelectedItemGUID();
    const std::uint32_t status = item->GetStatusBits();
    const bool unknown = item->IsValueUnknown();
    item->Restore();
    const bool on = item->GetFenkAttr() == active;
    item->SetSelectedItemGUID(guid);
    item->SetStatusBits(status);
    item->SetValueUnknown(unknown);
    return on;
}

void CTstLoopbackView::PutBackUnsent() {
    {
        mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
        for (const CTstCoreCfgObject& e : m_engine.Entries())
            if (e.m_pItem && e.m_pItem->IsModified() && !m_unconfirmed.count(e.m_pItem)) {
                e.m_pItem->Restore();
                e.m_pItem->ForgetEdit();
            }
    }
    for (CTstLoopbackPropPage* p : m_pages) p->RefreshButtons();
}

bool CTstLoopbackView::OfferLoopRelease() {
    struct Set {
        CTstLoopback* loop;
        std::string name;
    };
    std::vector<Set> set;
    // Without the node nothing can be released.
    if (!m_pApp || m_pApp->GetConnectionState() != 2) return true;
    {
        mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
        // Only what the node has (or may have) is offered.
        for (CTstLoopbackPropPage* p : m_pages)
            for (CTstLoopButton* b : p->Buttons()) {
                CTstLoopback* loop = b->m_pLoop;
                if (!loop || !m_loopsSetHere.count(loop->GetItem()) || !NodeMayHoldLoop(*loop)) continue;
                if (std::any_of(set.begin(), set.end(), [loop](const Set& s) { return s.loop == loop; })) continue;
                set.push_back({loop, ShownLoopName(p->Title(), *b)});
            }
    }
    // A choice not sent stays until the window really closes (LeaveModel): the road that asked may
    // still be refused, and the window then keeps it.
    if (set.empty()) return true;
    std::string text = "These loops stay set on the node after this window closes, and traffic through them stays broken:\n";
    for (const Set& s : set) text += "\n" + s.name;
    text +=
        "\n\nRelease them now?\n\nYes releases them, No leaves them set, Cancel keeps the window open.";
    const int answer = fw::interaction().message(text, fw::kYesNoCancel | fw::kIconQuestion);
    // Cancel keeps the window, and with it the user's choices not sent.
    if (answer != fw::IdYes && answer != fw::IdNo) return false;
    if (answer == fw::IdNo) return true;
    // The changes the user chose not to send go back before anything is released.
    PutBackUnsent();
    for (const Set& s : set) s.loop->Toggle(1);
    {
        // The node may hold the loop though the model shows it off (a set whose answer never came,
        // then a refused release): the release goes all the same.
        mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
        for (const Set& s : set)
            if (CCfgObject* item = s.loop->GetItem()) item->SetAsModified();
    }
    SetScanPause(true);
    const std::shared_ptr<base::MessageTarget> window = m_engine.GetNotificationWindow();
    m_engine.SetNotificationWindow(nullptr);
    const long r = SendTracked(true);
    m_engine.SetNotificationWindow(window);
    SetScanPause(false);
    for (CTstLoopbackPropPage* p : m_pages) p->RefreshButtons();
    if (r >= 0) return true;
    // The node's reasons; the loops it refused to release stay set and the window open.
    showFailures(&m_engine, kIconExclamationId, r, m_pApp ? m_pApp->GetMainFrame() : nullptr);
    return false;
}

void CTstLoopbackView::OnToggle(CTstLoopbackPropPage* page, CTstLoopButton* button) {
    CTstLoopbackPropPage* active = ActivePage();
    if (!active) active = page;
    if (!active->IsIUPage() || !m_shared.linkBox || !m_shared.linkOn) {
        active->OnButtonToggled(button);
        return;
    }
    CTstLoopbackPropPage* other = nullptr;
    for (CTstLoopbackPropPage* p : m_pages)
        if (p != active && p->IsIUPage()) other = other ? other : p;
    active->OnButtonToggled(button);
    if (!other) return;
    auto it = m_shared.links.find(button);
    if (it != m_shared.links.end()) other->SetLinkedButtonState(it->second, button->isChecked());
}

std::intptr_t CTstLoopbackView::OnCoreNotification(std::uintptr_t wParam, std::intptr_t lParam) {
    if (wParam == CTstCore::kDone) {
        if (CTstLoopbackPropPage* p = ActivePage()) p->RefreshButtons();
        SetScanPause(false);
    } else if (wParam == CTstCore::kFailed) {
        showFailures(&m_engine, kIconExclamationId, static_cast<long>(lParam),
                     m_pApp ? m_pApp->GetMainFrame() : nullptr);
    }
    return 0;
}

std::intptr_t CTstLoopbackView::OnScanStatus(std::uintptr_t wParam, std::intptr_t lParam) {
    // A scan that failed or was cut short may have marked loops not read: they show so too. A run
    // (a refresh, a send) holds the model while it waits on the node, so the page shows after it.
    if (CTstLoopbackPropPage* page = ActivePage(); page && page->GetContainer() == lParam)
        WhenNoRun(this, [this, lParam] {
            // The window closed while a run held the redisplay: its items may be gone with the model.
            if (m_bLeft) return;
            if (CTstLoopbackPropPage* p = ActivePage(); p && p->GetContainer() == lParam) {
                p->RefreshButtons();
                ShowPageState(p);
            }
        });
    if (wParam == 0 && m_pApp && m_pApp->GetMainFrame()) m_pApp->GetMainFrame()->InvalidateReportView();
    UpdateStatus();
    return 0;
}

std::int64_t CTstLoopbackView::GetActiveLastScanTime() {
    CTstLoopbackPropPage* p = ActivePage();
    CTstLoopbackListsContainer* c = p ? m_core.FindContainer(p->GetContainer()) : nullptr;
    return c && c->HasRead() ? c->GetLastReadTime() : 0;
}

int CTstLoopbackView::GetActiveScanInterval() {
    CTstLoopbackPropPage* p = ActivePage();
    CTstLoopbackListsContainer* c = p ? m_core.FindContainer(p->GetContainer()) : nullptr;
    return c ? c->GetScanInterval() : 0;
}

int CTstLoopbackView::GetActiveSecondsToNextScan() {
    CTstLoopbackPropPage* p = ActivePage();
    CTstLoopbackListsContainer* c = p ? m_core.FindContainer(p->GetContainer()) : nullptr;
    return c ? c->SecondsToNextScan() : 0;
}

void CTstLoopbackView::SetScanInterval(int seconds) {
    m_nRate = seconds;
    m_core.SetScanIntervalAll(seconds);
    UpdateStatus();
}

CCfgObject* CTstLoopbackView::GetFarEndTimeoutItem() {
    CTstLoopbackPropPage* p = ActivePage();
    return p ? p->GetFarEndTimeoutItem() : nullptr;
}

void CTstLoopbackView::UpdateStatus() {
    const std::int64_t last = GetActiveLastScanTime();
    std::time_t shown = 0;
    // The scanners keep process-clock seconds; show the wall-clock time they stand for.
    if (last > 0) shown = base::wallTimeOfMs(last * 1000);
    CTstLoopbackPropPage* p = ActivePage();
    CTstLoopbackListsContainer* c = p ? m_core.FindContainer(p->GetContainer()) : nullptr;
    std::string text = mtst::ReadStateText(shown, c && c->LastScanFailed());
    const int interval = GetActiveScanInterval();
    if (interval > 0) text += "    " + mtst::IntervalText(interval);
    text += "    " + mtst::WaitText(GetActiveSecondsToNextScan());
    m_pStatus->setText(QString::fromStdString(text));
    // A run may hold the model while it waits for the user: a later tick marks.
    if (!CPrgs::AnyActorRunning()) ShowControlTimeoutUnsent();
}
