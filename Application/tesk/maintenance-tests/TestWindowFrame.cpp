#include "maintenance-tests/TestWindowFrame.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "maintenance-tests/core/TstCore.h"
#include "maintenance-tests/core/TstForcedControlCore.h"
#include "maintenance-tests/core/TstModel.h"
#include "maintenance-tests/core/TstPaneTexts.h"
#include "maintenance-tests/core/TstScanner.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "ui/UnsentMark.h"
#include "shell/progress/Prgs.h"
#include "ui/Messages.h"

CTestingViewIF* TestingViewOfKind(int kind) {
    CTeskApp* app = AfxGetTeskApp();
    CapwFrameWnd* main = app ? app->GetMainFrame() : nullptr;
    return main ? dynamic_cast<CTestingViewIF*>(main->GetViewSlot(kind)) : nullptr;
}

std::function<std::time_t()>& CTestingChildWnd::Now() {
    static std::function<std::time_t()> now = [] { return base::wallNow(); };
    return now;
}

CTestingChildWnd::CTestingChildWnd(int kind) : m_nKind(kind) {
    m_pStatus = new QStatusBar;
    m_pStatus->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        m_panes[i] = new QLabel;
        m_panes[i]->setObjectName(QString("testPane%1").arg(i));
        m_pStatus->addWidget(m_panes[i], i == 0 ? 2 : 1);
    }
    m_pTimer = new QTimer(this);
    QObject::connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CTestingChildWnd::~CTestingChildWnd() {
    m_pTimer->stop();
}

void CTestingChildWnd::StopTimer() {
    m_pTimer->stop();
}

void CTestingChildWnd::SetView(QWidget* view) {
    CBaseFrame::SetView(view);
    CreateDlgBar(CAlarmMeasurementTestsWndDlgBar::TemplateOf(CAlarmMeasurementTestsWndDlgBar::BarKindOf(m_nKind)));
    if (auto* layout = widget() ? qobject_cast<QVBoxLayout*>(widget()->layout()) : nullptr) layout->addWidget(m_pStatus);
    ShowReadTime(0);
    ShowInterval(-1);
    ShowWait(-1);
    m_pTimer->start(500);
    // A timeout typed in the side bar is marked at once, not at the next tick.
    CfgCtrlWatchEdits(GetDlgBar(), [this] {
        if (CTestingViewIF* v = TestingViewOfKind(m_nKind)) v->ShowUnsentMarks();
    });
}

CBaseWndDlgBar* CTestingChildWnd::MakeDlgBar() {
    return new CAlarmMeasurementTestsWndDlgBar(m_nKind);
}

void CTestingChildWnd::SetScanInterval(int seconds) {
    if (CTestingViewIF* v = TestingViewOfKind(m_nKind)) v->SetScanInterval(seconds);
}

void CTestingChildWnd::ShowInterval(int seconds) {
    m_panes[1]->setText(QString::fromStdString(mtst::IntervalText(seconds)));
}

void CTestingChildWnd::ShowWait(int seconds) {
    m_panes[2]->setText(QString::fromStdString(mtst::WaitText(seconds)));
}

void CTestingChildWnd::ShowReadTime(std::int64_t scanSeconds, bool failed) {
    std::time_t shown = 0;
    // The scanners keep process-clock seconds; show the wall-clock time they stand for.
    if (scanSeconds > 0) shown = Now()() - static_cast<std::time_t>(base::wallSecondsSince(scanSeconds * 1000));
    m_panes[0]->setText(QString::fromStdString(mtst::ReadStateText(shown, failed)));
}

std::string CTestingChildWnd::PaneText(int pane) const {
    return pane >= 0 && pane < 3 ? m_panes[pane]->text().toStdString() : std::string();
}

void CTestingChildWnd::OnTimer() {
    CTestingViewIF* v = TestingViewOfKind(m_nKind);
    if (!v) return;
    ShowInterval(v->GetActiveScanInterval());
    ShowReadTime(v->GetActiveLastScanTime(), v->IsActiveScanFailed());
    ShowWait(v->GetActiveSecondsToNextScan());
    // The scan lists read the node's control timeout once per scan on their threads; the tick only
    // shows what the model holds.
    ShowNodeTimeout(*v);
    // Another window's send or the node's scan may have changed what is still to send.
    v->ShowUnsentMarks();
}

void CTestingChildWnd::ShowNodeTimeout(CTestingViewIF& view) {
    auto* bar = dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(GetDlgBar());
    CCfgObject* item = bar ? bar->GetControlTimeoutItem() : nullptr;
    // The item's own mark tells an unsent value: the bar's may date from before another window sent it.
    if (!item) return;
    CTeskApp* app = AfxGetTeskApp();
    std::string text;
    bool read = false;
    // A run may hold the model while it waits for the user: a later tick shows the value.
    if (CPrgs::AnyActorRunning()) return;
    // Taken before the model: a scan counts under the model lock, so what the model shows below
    // includes every verdict counted so far.
    bool lastGiven = false;
    const int verdicts = view.GetTimeoutVerdicts(lastGiven);
    {
        // Never waits for, nor cuts, a scan that holds the model: a scan's wait on a silent node must
        // end by itself to tell the silence. The next tick shows the value; but a scan that found the
        // time-out not given since the last tick is told now, as the next scan may hold the model
        // for as long as the node stays silent.
        const CQelQueryLock hold(app ? app->GetModel() : nullptr, false);
        const bool newVerdict = verdicts != m_nTimeoutVerdictsShown;
        m_nTimeoutVerdictsShown = verdicts;
        if (!hold.Held()) {
            if (newVerdict && !lastGiven) bar->ShowControlTimeoutNotRead();
            return;
        }
        if (item->IsModified()) return;
        read = item->IsReadAlready();
        item->GetValueAsString(text);
    }
    // A value the node did not give is not shown as its own.
    if (!read)
        bar->ShowControlTimeoutNotRead();
    else if (!text.empty())
        bar->ShowControlTimeoutValue(std::atoi(text.c_str()));
}

CTestingViewIF* CTestingDoc::View() const {
    return dynamic_cast<CTestingViewIF*>(GetFirstView());
}

bool CTestingDoc::HasPendingChanges() {
    CTestingViewIF* v = View();
    return v && v->IsAnyPageModified();
}

bool CTestingDoc::SendPendingChanges() {
    CTestingViewIF* v = View();
    if (!v) return true;
    const bool sent = v->SendBeforeClose(false);
    v->ShowUnsentMarks();
    return sent;
}

bool CTestingDoc::SaveModified() {
    CTestingViewIF* v = View();
    if (!v) return true;
    const bool closes = v->SendBeforeClose(true);
    v->ShowUnsentMarks();
    return closes;
}

void CTestingDoc::OnCloseDocument() {
    if (CTestingViewIF* v = View()) {
        v->LeaveModel();
        // Scan results posted before the lists stopped would show model items on the old pages.
        if (auto* view = dynamic_cast<QObject*>(v))
            for (QObject* o : view->findChildren<QObject*>())
                if (auto* port = dynamic_cast<fw::MessagePort*>(o)) port->close();
    }
    if (auto* frame = dynamic_cast<CTestingChildWnd*>(GetFrame())) frame->StopTimer();
    CapwDocument::OnCloseDocument();
}

bool mtst::BindTestEngines(CTeskApp* app, std::initializer_list<CTstCore*> engines, CTstForcedControlCore& core,
                           fw::MessagePort& port, std::function<std::vector<int>()> listIds) {
    CQelNe* ne = app ? app->GetNodePtr() : nullptr;
    CQel* root = app ? app->GetModel() : nullptr;
    COvraCore* link = app ? app->GetCommCore() : nullptr;
    if (!ne || !link) return false;
    for (CTstCore* engine : engines) {
        engine->SetModelRoot(root);
        engine->SetLink(link);
        engine->SetNotificationWindow(port.target());
    }
    core.SetModelRoot(root);
    core.SetLink(link);
    core.SetNotificationWindow(port.target());
    core.SetControlTimeoutItem(ne->SeekCfgObject(ne->GetFeNumber(), kControlTimeoutItem, CFG_NO_PARAM, CFG_NO_PARAM),
                               ne->GetFeNumber());
    // Read marks are cleared on the worker at the start of a refresh.
    if (engines.size() > 0)
        (*engines.begin())->SetRefreshStartHandler([&core, listIds = std::move(listIds)] {
            for (int id : listIds())
                if (CTstForcedControlList* l = core.FindList(id)) l->ClearReadFlags();
        });
    return true;
}
