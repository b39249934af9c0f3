#include "shell/frame/BaseFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelItems.h"
#include "NodeModel/QelNe.h"
#include "ovra/OvraCore.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/ScrollToFit.h"
#include "ui/UnsentMark.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Help.h"

namespace {

// The control timeout item of the network element's own unit, when the model has one.
CCfgObject* controlTimeoutItem(CTeskApp* app) {
    CQelNe* ne = app ? app->GetNodePtr() : nullptr;
    return ne ? ne->SeekCfgObject(ne->GetFeNumber(), kControlTimeoutItem, CFG_NO_PARAM, CFG_NO_PARAM) : nullptr;
}

bool wasCancelled(long r) {
    return r == RESULT_CANCELLED;
}

// Writes the node's "To normal state" command on the runner's worker.
class ToNormalStateActor : public CQelProgressActor {
public:
    ToNormalStateActor(CQelNe* ne, COvraCore* link) : m_ne(ne), m_link(link) {}
    bool IsRefreshNeeded() override { return false; }
    long ActSend(CQelProgressInfo& progress) override {
        CQelProgressActor::ActSend(progress);
        std::vector<BYTE> work(4096, 0);
        return m_ne ? m_ne->SetToNormalState(m_link, work.data(), progress) : QEL_E_FAIL;
    }

private:
    CQelNe* m_ne;
    COvraCore* m_link;
};

}  // namespace

CBaseWndDlgBar::CBaseWndDlgBar() {
    onCommand(327, [this] {
        if (m_pParentFrame) m_pParentFrame->CloseFrame();
    });
    // Help for these windows is whatever the active view offers.
    onCommand(61456, [this] { ForwardHelp(); });
    // The main frame's own handler: its route would come back to this bar first.
    onCommand(32208, [] {
        if (CTeskApp* app = AfxGetTeskApp(); app && app->GetMainFrame()) app->GetMainFrame()->runCommand(32208);
    });
}

bool CBaseWndDlgBar::Create(CBaseFrame* parent, unsigned templateId) {
    if (!parent) return false;
    setObjectName(QString::number(templateId));
    m_pParentFrame = parent;
    return InitDialogBar();
}

void CBaseWndDlgBar::SetControlTimeout(int) {}

bool CBaseWndDlgBar::InitDialogBar() {
    return true;
}

bool CBaseWndDlgBar::ForwardHelp() {
    auto* view = m_pParentFrame ? dynamic_cast<CBaseView*>(m_pParentFrame->GetView()) : nullptr;
    // Without a view, or when it has no help, the frame answers and does nothing else.
    if (view) view->OnCommandHelp();
    return true;
}

void CBaseWndDlgBar::RefreshControlTimeout() {
    CTeskApp* app = AfxGetTeskApp();
    std::unique_ptr<CCfgObject> item(QelMakeItem(kControlTimeoutDefinition, nullptr));
    if (!app || !item) return;
    // Read on the progress worker: node work stays off the UI thread; Cancel ends the wait. The
    // item's default is never shown as the node's value.
    CPrgsCfgActor actor;
    actor.m_pModel = app->GetModel();
    actor.m_pLink = app->GetCommCore();
    actor.AddCfgObject(item.get(), 0);
    long r = 0;
    {
        CPrgs prgs(false, app->GetMainFrame());
        prgs.SetActor(&actor);
        r = prgs.Refresh();
    }
    if (r < 0 || !item->IsReadAlready()) {
        ControlTimeoutNotRead();
        // The window's own read may have got every answer: the node's refusal of this one is said here.
        if (r < 0 && !wasCancelled(r) && actor.GetCountOfFailedItems() > 0)
            CPrgsResultDlg(&actor, app->GetMainFrame()).Show(kIconExclamationId, r);
        return;
    }
    std::string text;
    item->GetValueAsString(text);
    SetControlTimeout(std::atoi(text.c_str()));
}

void CBaseWndDlgBar::RefreshControlTimeoutAfter(long windowRead) {
    // The window's own read met the silence, not another window's scan.
    const bool nodeSilent = windowRead < 0 && CPrgs::LastRunMetSilence();
    if (wasCancelled(windowRead) || nodeSilent) {
        ControlTimeoutNotRead();
        return;
    }
    RefreshControlTimeout();
}

QWidget* CBaseWndDlgBar::Control(int id) const {
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

bool CBaseWndDlgBar::ReferenceSize(QSize& size) const {
    QWidget* ref = Control(kIdcBarSizeReference);
    if (!ref) return false;
    size = ref->size();
    return true;
}

void CBaseWndDlgBar::OnControlCommand(int id) {
    if (!runCommand(id))
        if (CTeskApp* app = AfxGetTeskApp(); app && app->GetMainFrame()) app->GetMainFrame()->Execute(id);
    ShowCommandChecks();
}

void CBaseWndDlgBar::ShowCommandChecks() {
    auto* view = m_pParentFrame ? dynamic_cast<fw::CommandTarget*>(m_pParentFrame->GetView()) : nullptr;
    if (!view) return;
    fw::CommandRoute route;
    route.add(view);
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        bool ok = false;
        const int id = box->objectName().toInt(&ok);
        if (!ok) continue;
        if (const std::optional<int> check = route.query(id).check()) box->setChecked(*check != 0);
    }
}

CBaseFrame::CBaseFrame(QWidget* parent) : CapwChildFrame(parent) {
    m_pBody = new QWidget;
    m_pColumn = new QVBoxLayout(m_pBody);
    m_pColumn->setContentsMargins(0, 0, 0, 0);
    m_pColumn->setSpacing(0);
    m_pRow = new QHBoxLayout;
    m_pRow->setContentsMargins(0, 0, 0, 0);
    m_pRow->setSpacing(0);
    m_pColumn->addLayout(m_pRow, 1);
    setWidget(m_pBody);
    installEventFilter(this);
    // F1 anywhere in the window opens what its side bar's Help opens.
    fw::addHelpKey(*this, [this] {
        auto* view = dynamic_cast<CBaseView*>(m_pView);
        return view && view->OnCommandHelp();
    });
}

CBaseFrame::~CBaseFrame() = default;

int CBaseFrame::CxDlgFrame() {
    return QApplication::style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
}
int CBaseFrame::CyDlgFrame() {
    return QApplication::style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
}
int CBaseFrame::CyCaption() {
    return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}
int CBaseFrame::CyBorder() {
    return 1;
}

void CBaseFrame::SetView(QWidget* view) {
    m_pView = view;
    // The view fills what the window gives it, and scrolls where that is less than it needs (a page of
    // fixed size in a client area lower than the page).
    m_pViewScroll = new CScrollToFit(view, true, m_pBody);
    m_pRow->insertWidget(0, m_pViewScroll, 1);
    view->installEventFilter(this);
}

void CBaseFrame::FitToViewNeed() {
    if (!m_pView || !m_pViewScroll || !isVisible()) return;
    const QSize need = m_pView->minimumSizeHint().expandedTo(m_pView->minimumSize());
    const QSize have = m_pViewScroll->viewport()->size();
    const QSize more(std::max(0, need.width() - have.width()), std::max(0, need.height() - have.height()));
    // The area then keeps the window inside it (KeepInsideArea); what does not fit scrolls.
    if (!more.isNull()) resize(size() + more);
}

namespace {
// The side bar at the height it needs where the window has room, scrolled where the client area is
// lower than that, so the window's status line below it stays in view. It takes a scroll bar's width
// more only while it scrolls.
class BarScroll : public QScrollArea {
public:
    explicit BarScroll(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return Need(widget() ? widget()->sizeHint() : QSize()); }
    QSize minimumSizeHint() const override {
        const QSize bar = widget() ? widget()->minimumSizeHint() : QSize();
        return {Need(bar).width(), std::min(bar.height(), 4 * Extent())};
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        // Whether a scroll bar is needed changes with the height: the width follows.
        if (width() != Need(QSize()).width()) updateGeometry();
    }

private:
    int Extent() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent); }
    QSize Need(QSize hint) const {
        const QSize least =
            widget() ? widget()->minimumSizeHint().expandedTo(widget()->minimumSize()) : QSize();
        const int wide = widget() ? std::max(least.width(), widget()->sizeHint().width()) : 0;
        const bool scrolls = widget() && height() > 0 && height() < least.height();
        return {wide + (scrolls ? Extent() : 0), hint.height()};
    }
};
}  // namespace

bool CBaseFrame::CreateDlgBar(unsigned templateId) {
    if (m_pDlgBar) return true;
    m_pDlgBar = MakeDlgBar();
    m_pBarScroll = new BarScroll(m_pBody);
    m_pBarScroll->setWidget(m_pDlgBar);
    m_pRow->addWidget(m_pBarScroll, 0);
    m_pDlgBar->installEventFilter(this);
    const bool ok = m_pDlgBar->Create(this, templateId);
    TakeBarSize();
    // Never narrower than the bar itself.
    if (m_nBarWidth > 0) setMinimumWidth(m_nBarWidth + 12);
    FitHeightToBar();
    return ok;
}

void CBaseFrame::FitHeightToBar() {
    if (!m_pDlgBar) return;
    if (QLayout* l = m_pBody->layout()) l->activate();
    // The window's least height holds the bar scrolled; as it opens it takes what the whole bar needs,
    // as far as the client area lets it (a lower area leaves the bar scrolling).
    const QSize bar = m_pDlgBar->minimumSizeHint().expandedTo(m_pDlgBar->minimumSize());
    const int view = m_pView ? m_pView->minimumSizeHint().expandedTo(m_pView->minimumSize()).height() : 0;
    const int row = m_pRow->minimumSize().height();
    const int need = minimumSizeHint().height() + std::max(0, std::max(view, bar.height()) - row);
    if (height() < need) resize(width(), need);
}

void CBaseFrame::MakeFixedSize() {
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setFixedSize(size());
}

void CBaseFrame::TakeBarSize() {
    QSize s;
    if (m_pDlgBar && m_pDlgBar->ReferenceSize(s)) {
        m_nBarWidth = s.width();
        m_nBarHeight = s.height();
    }
}

void CBaseFrame::ResizeToView(int cx, int /*cy*/) {
    int statusHeight = 0;
    if (m_pDlgBar) {
        TakeBarSize();
        if (QStatusBar* sb = GetStatusBar()) statusHeight = sb->height();
    }
    const int barW = m_pDlgBar ? m_nBarWidth : 0, barH = m_pDlgBar ? m_nBarHeight : 0;
    m_nFrameWidth = barW + 2 * CxDlgFrame() + cx;
    m_nFrameHeight = CyCaption() + 2 * (CyDlgFrame() + CyBorder()) + barH + statusHeight;
    resize(m_nFrameWidth, m_nFrameHeight);
}

void CBaseFrame::ComputeFrameSize(QWidget* page) {
    const int pageW = page ? page->width() : 0, pageH = page ? page->height() : 0;
    int statusHeight = 0;
    if (m_pDlgBar) {
        TakeBarSize();
        if (QStatusBar* sb = GetStatusBar()) statusHeight = sb->height();
    }
    m_nFrameWidth = m_nBarWidth + 2 * CxDlgFrame() + pageW;
    m_nFrameHeight =
        CyCaption() + 2 * (CyDlgFrame() + CyBorder()) + statusHeight + std::max(pageH, m_nBarHeight);
}

void CBaseFrame::FitToPage(QWidget* page) {
    ComputeFrameSize(page);
    resize(m_nFrameWidth, m_nFrameHeight);
    if (page && m_pDlgBar && page->height() < m_nBarHeight) page->resize(page->width(), m_nBarHeight);
}

bool CBaseFrame::OnMenuChar(unsigned ch) {
    if (!m_pDlgBar) return false;
    m_pDlgBar->m_nMenuChar = ch;
    const auto controls = m_pDlgBar->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (controls.isEmpty()) return false;
    for (QAbstractButton* c : controls) {
        const QString text = c->text().toLower();
        const auto amp = text.indexOf('&');
        if (amp < 0 || amp + 1 >= text.size() || text.at(amp + 1).unicode() != ch) continue;
        if (!c->isEnabled() || text.isEmpty()) continue;
        bool ok = false;
        const int id = c->objectName().toInt(&ok);
        if (!ok) continue;
        // Posted, like a click: the bar or its frame handles it after the key press is done.
        CBaseWndDlgBar* bar = m_pDlgBar;
        QTimer::singleShot(0, bar, [bar, id] { bar->OnControlCommand(id); });
    }
    return true;
}

bool CBaseFrame::eventFilter(QObject* watched, QEvent* e) {
    // The bar's needs change as its controls show, hide or take their real sizes (the style polishes
    // them as the window first shows).
    if (watched == m_pDlgBar && e->type() == QEvent::LayoutRequest) FitHeightToBar();
    // So do the view's, as a page first shows and fills its lists.
    if (watched == m_pView && e->type() == QEvent::LayoutRequest) FitToViewNeed();
    if (watched == this && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->modifiers() & Qt::AltModifier) && k->text().size() == 1 &&
            OnMenuChar(k->text().at(0).unicode()))
            return true;
    }
    return CapwChildFrame::eventFilter(watched, e);
}

CBaseView::CBaseView(QWidget* parent) : QWidget(parent) {
    onCommand(32121, [this] { OnToNormalState(); });
    // Only the test windows offer To Normal State; they enable it in their own update handlers.
    onUpdate(32121, [](fw::CommandUi& ui) { ui.enable(false); });
}

CBaseFrame* CBaseView::GetParentFrame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = dynamic_cast<CBaseFrame*>(w)) return f;
    return nullptr;
}

void CBaseView::FitFrameToView() {
    if (CBaseFrame* f = GetParentFrame()) f->ResizeToView(frameGeometry().width(), frameGeometry().height());
}

bool CBaseView::IsControlTimeoutModified() {
    CTeskApp* app = AfxGetTeskApp();
    CCfgObject* item = controlTimeoutItem(app);
    if (!item) return false;
    // Asked on every command update: a scan reading the item holds the model lock for one node read,
    // and the answer given before stands until the next update.
    const CQelQueryLock hold(app->GetModel(), false);
    if (hold.Held()) m_bTimeoutModified = item->IsModified();
    return m_bTimeoutModified;
}

void CBaseView::ShowControlTimeoutUnsent() {
    CBaseFrame* f = GetParentFrame();
    CBaseWndDlgBar* bar = f ? f->GetDlgBar() : nullptr;
    if (!bar) return;
    CfgCtrlShowUnsent(bar->Control(8506), IsControlTimeoutModified());
    if (auto* tests = dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(bar))
        CfgCtrlShowUnsent(bar->Control(8508), tests->IsFarEndTimeoutModified());
}

void CBaseView::SendControlTimeout() {
    CTeskApp* app = AfxGetTeskApp();
    CCfgObject* item = controlTimeoutItem(app);
    if (!item) return;
    CPrgsCfgActor actor;
    actor.m_pModel = app->GetModel();
    actor.m_pLink = app->GetCommCore();
    actor.AddCfgObject(item, static_cast<int>(app->GetNodePtr()->GetFeNumber()));
    // Cancel ends the wait on the node; a value whose answer never came stays to send.
    CPrgs prgs(false, app->GetMainFrame());
    prgs.SetActor(&actor);
    if (actor.IsSendNeeded() && app->GetMainFrame() && !app->GetMainFrame()->ConfirmSendToNode()) {
        actor.RestoreAll();
        return;
    }
    // A value the node refuses stays as the user typed it, to send again.
    prgs.GetDialog().SetOption(2);
    const long r = prgs.Send();
    // A password prompt the user cancelled closes nothing: the write the node refused is listed too.
    if (r < 0 || (wasCancelled(r) && actor.GetCountOfFailedItems() > 0)) {
        CPrgsResultDlg dlg(&actor, app->GetMainFrame());
        dlg.Show(kIconExclamationId, r);
    }
    if (CBaseFrame* f = GetParentFrame(); f && f->GetDlgBar()) f->GetDlgBar()->ClearTimeoutModified();
}

void CBaseView::OnToNormalState() {
    CTeskApp* app = AfxGetTeskApp();
    if (!app) return;
    if (app->GetMainFrame() && !app->GetMainFrame()->ConfirmSendToNode()) return;
    ToNormalStateActor actor(app->GetNodePtr(), app->GetCommCore());
    // Cancel ends the wait on a silent node.
    CPrgs prgs(8023, false, app->GetMainFrame());
    prgs.SetActor(&actor);
    const long r = prgs.Send();
    if ((r < 0 && !wasCancelled(r)) || (wasCancelled(r) && actor.GetCountOfFailedItems() > 0)) {
        CPrgsResultDlg dlg(&actor, app->GetMainFrame());
        dlg.Show(kIconExclamationId, r);
    } else if (wasCancelled(r)) {
        TellSendCancelled("To Normal State", app->GetMainFrame());
    } else if (r >= 0 && actor.GetCountOfFailedItems() == 0 && app->GetMainFrame()) {
        // Every test window's states on the near node ended, not only this window's.
        for (int kind = 0; kind <= 18; ++kind)
            if (auto* view = dynamic_cast<CBaseView*>(app->GetMainFrame()->GetViewSlot(kind)))
                view->NearNodeBackToNormal();
    }
    // The window reads its state again, unless the user's Cancel ended the command or the node did not
    // answer it: the read would only wait on the silent node in its turn.
    if (wasCancelled(r) || (r < 0 && CPrgs::LastRunMetSilence())) return;
    if (!runCommand(32091) && app->GetMainFrame()) app->GetMainFrame()->Execute(32091);
}

void CBaseView::OnInitialUpdate() {
    if (CBaseFrame* f = GetParentFrame()) f->FitToPage(GetActivePageWnd());
}
