#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgObject.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "base/Format.h"
#include "ovra/OvraCore.h"
#include "shell/app/FaultFarEnds.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/SpinArrows.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/PrgsStrings.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"
#include "ui/Text.h"

namespace {

constexpr int kRateEdit = 61451;
constexpr int kRateSpin = 61452;
constexpr int kLogCheck = 61453;
constexpr int kRateSet = 8190;
constexpr int kTimeoutEdit = 8506;
constexpr int kTimeoutSpin = 8507;
constexpr int kFeTimeoutEdit = 8508;
constexpr int kFeTimeoutSpin = 8509;
constexpr int kFarEndList = 2802;

// Limits of an item that has them; 0..0 for others.
void itemLimits(CCfgObject* item, int& lo, int& hi) {
    lo = hi = 0;
    if (auto* i = dynamic_cast<CCfgInt*>(item)) {
        lo = static_cast<int>(i->GetMin());
        hi = static_cast<int>(i->GetMax());
    }
}

int itemValue(CCfgObject* item) {
    std::string text;
    item->GetValueAsString(text);
    return tesk::LeadingNumber(text);
}

int editValue(const QLineEdit* edit) {
    return edit ? tesk::LeadingNumber(fw::fromQ(edit->text())) : 0;
}

// Reads one item of the network element's own unit on the progress worker.
// The first read of the control timeout, on the progress worker and under the model lock: the test
// windows' scanners read the same item on their own threads, under that lock.
class TimeoutRead : public CQelProgressActor {
public:
    TimeoutRead(CQel* model, COvraCore* link, CCfgObject* item, unsigned unit)
        : m_model(model), m_link(link), m_item(item), m_unit(unit),
          m_nSilentBefore(link ? link->GetConsecutiveTimeouts() : 0) {}
    // Asked on the window's thread: a busy model means a scan is on, and the worker looks again.
    bool IsRefreshNeeded() override {
        CQelQueryLock hold(m_model, false);
        return !hold.Held() || (!m_item->IsReadAlready() && !m_item->IsModified());
    }
    long ActRefresh(CQelProgressInfo& progress) override {
        CQelProgressActor::ActRefresh(progress);
        CQelQueryLock hold(m_model);
        // A value typed in another test window and not sent yet is never read over.
        if (m_item->IsReadAlready() || m_item->IsModified()) return 0;
        progress.SetActionString(tesk::PrgsStr(9002), 1);
        std::vector<char> buffer(4096, 0);
        // A window's scan that found the node silent while this read waited for the model lock: the
        // read fails at once as unanswered rather than wait out the same silence again.
        ovra::StopOnSilenceScope quiet;
        if (m_link && m_link->GetConsecutiveTimeouts() > m_nSilentBefore) quiet.NoteSilence();
        long r = QEL_E_FAIL;
        if (m_link) r = m_item->ReadFromNode(m_link, buffer.data(), static_cast<int>(buffer.size()), m_unit,
                                             CFG_NO_PARAM, CFG_NO_PARAM);
        // A read that failed leaves the item unread: the bar shows no value as the node's.
        if (r < 0) AddToFailureListAsReadError(m_item, r, m_unit, CFG_NO_PARAM, CFG_NO_PARAM);
        return r;
    }

private:
    CQel* m_model;
    COvraCore* m_link;
    CCfgObject* m_item;
    unsigned m_unit;
    int m_nSilentBefore;
};

// True when the item holds the node's value afterwards. Cancel ends the wait on the node at once
// and says what was not read; a read the node did not answer is said, with its reason.
constexpr const char* kFarTimeoutNotRead = "The far end's control time-out was not read";

bool readOnce(CTeskApp* app, CCfgObject* item, unsigned unit, const char* notRead) {
    TimeoutRead actor(app->GetModel(), app->GetCommCore(), item, unit);
    long r = 0;
    {
        CPrgs prgs(false, app->GetMainFrame());
        prgs.SetActor(&actor);
        r = prgs.Refresh();
    }
    if (r >= 0) return true;
    if (r == RESULT_CANCELLED)
        TellReadCancelled(notRead, app->GetMainFrame());
    else if (actor.GetCountOfFailedItems() > 0)
        CPrgsResultDlg(&actor, app->GetMainFrame()).Show(kIconExclamationId, r);
    return false;
}

// The item holds the node's value (or the user's unsent one), not a default.
bool holdsValue(CCfgObject* item) {
    return item->IsReadAlready() || item->IsModified();
}

}  // namespace

namespace tesk {
const char* FarEndLabel(unsigned operatingMode, int farEnd) {
    // Protected on buses 1 and 2 (mode 1), a node has no fourth hop.
    static const char* const kPlain[] = {"Tarvex 1", "Tarvex 2", "Tarvex 3", "Tarvex 4"};
    static const char* const kMode1[] = {"Protected hop", "Tarvex 3", "Tarvex 4", "Hop 4"};
    static const char* const kMode2[] = {"Protected hop", "Tarvex 2", "Tarvex 3", "Tarvex 4"};
    if (farEnd < 0 || farEnd >= kFarEndCount) return "";
    if (operatingMode == 1) return kMode1[farEnd];
    if (operatingMode == 2) return kMode2[farEnd];
    return kPlain[farEnd];
}
}  // namespace tesk

int CAlarmMeasurementTestsWndDlgBar::BarKindOf(int windowKind) {
    switch (windowKind) {
        case 2: return 0;
        case 3: return 1;
        case 8: return 2;
        case 15: return 3;
        case 12:
        case 13:
        case 14: return 4;
        default: return -1;
    }
}

unsigned CAlarmMeasurementTestsWndDlgBar::TemplateOf(int barKind) {
    static const unsigned kTemplates[] = {2374, 2373, 5749, 8431, 8337};
    return barKind >= 0 && barKind <= 4 ? kTemplates[barKind] : 0;
}

CAlarmMeasurementTestsWndDlgBar::CAlarmMeasurementTestsWndDlgBar(int windowKind)
    : m_nWindowKind(windowKind), m_nBarKind(BarKindOf(windowKind)) {
    CTeskApp* app = AfxGetTeskApp();
    CQelNe* ne = app ? app->GetNodePtr() : nullptr;
    if (ne) m_pTimeoutItem = ne->SeekCfgObject(ne->GetFeNumber(), kControlTimeoutItem, CFG_NO_PARAM, CFG_NO_PARAM);
    // The alarm and measurement windows never show it, so only the test windows read it.
    if (m_pTimeoutItem && (m_nBarKind == 3 || m_nBarKind == 4)) {
        if (app->GetConnectionState() == 2) {
            (void)readOnce(app, m_pTimeoutItem, ne->GetFeNumber(), "The control time-out was not read");
        } else {
            CQelQueryLock hold(app->GetModel());
            m_pTimeoutItem->SetAsRead();
        }
    }
}

// The test windows' scan threads read the control time-out under the model lock; the bar's changes of
// the item take it too (a scan holds it only for one node read).
CQel* CAlarmMeasurementTestsWndDlgBar::timeoutModel() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? app->GetModel() : nullptr;
}

CAlarmMeasurementTestsFrameIF* CAlarmMeasurementTestsWndDlgBar::FrameIF() const {
    return dynamic_cast<CAlarmMeasurementTestsFrameIF*>(m_pParentFrame);
}

void CAlarmMeasurementTestsWndDlgBar::BuildControls() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    int row = 0;
    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::number(id));
        QObject::connect(b, &QPushButton::clicked, this, [this, id] { OnControlCommand(id); });
        grid->addWidget(b, row++, 0, 1, 3);
        return b;
    };
    // Monitoring is on or off: a box that shows which (the view's command says).
    auto monitorCheck = [&](int id) {
        auto* c = new QCheckBox(QStringLiteral("&Monitoring on"), this);
        c->setObjectName(QString::number(id));
        QObject::connect(c, &QCheckBox::clicked, this, [this, id] { OnControlCommand(id); });
        grid->addWidget(c, row++, 0, 1, 3);
    };
    auto heading = [&](const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        grid->addWidget(l, row++, 0, 1, 3);
    };
    auto numberRow = [&](int editId, int spinId, const char* label, QLineEdit*& edit, CSpinArrows*& spin) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
        edit = new QLineEdit(this);
        edit->setObjectName(QString::number(editId));
        edit->setMaximumWidth(60);
        edit->installEventFilter(this);
        grid->addWidget(edit, row, 1);
        spin = new CSpinArrows(this);
        spin->setObjectName(QString::number(spinId));
        grid->addWidget(spin, row++, 2);
    };
    auto rateRow = [&] {
        numberRow(kRateEdit, kRateSpin, "Refresh rate (sec)", m_pRateEdit, m_pRateSpin);
        m_pRateSpin->onStep = [this](int d) {
            int v = editValue(m_pRateEdit);
            if (tesk::StepWithin(v, d, m_nRateMin, m_nRateMax)) m_pRateEdit->setText(QString::number(v));
        };
        button(kRateSet, "set");
    };
    auto logCheck = [&] {
        auto* c = new QCheckBox(QStringLiteral("Log to a &file"), this);
        c->setObjectName(QString::number(kLogCheck));
        c->installEventFilter(this);
        QObject::connect(c, &QCheckBox::clicked, this, [this] { OnLogClicked(); });
        grid->addWidget(c, row++, 0, 1, 3);
    };
    auto farEnds = [&](bool visible) {
        auto* l = new QLabel(QStringLiteral("Show far-end alarms for:"), this);
        grid->addWidget(l, row++, 0, 1, 3);
        m_pFarEnds = new QListWidget(this);
        m_pFarEnds->setObjectName(QString::number(kFarEndList));
        // Every far end stays in sight however short the window is.
        const int allInSight =
            tesk::kFarEndCount * m_pFarEnds->fontMetrics().height() + 2 * m_pFarEnds->frameWidth() + 6;
        m_pFarEnds->setMinimumHeight(allInSight);
        m_pFarEnds->setMaximumHeight(std::max(70, allInSight));
        m_pFarEnds->installEventFilter(this);
        grid->addWidget(m_pFarEnds, row++, 0, 1, 3);
        l->setVisible(visible);
        m_pFarEnds->setVisible(visible);
    };
    auto timeouts = [&](bool farEnd) {
        heading("Timeout control");
        numberRow(kTimeoutEdit, kTimeoutSpin, "Time (seconds)", m_pTimeoutEdit, m_pTimeoutSpin);
        QObject::connect(m_pTimeoutEdit, &QLineEdit::textChanged, this, [this] { OnTimeoutChanged(); });
        m_pTimeoutSpin->onStep = [this](int d) {
            int v = editValue(m_pTimeoutEdit);
            if (tesk::StepWithin(v, d, m_pTimeoutSpin->m_nMin, m_pTimeoutSpin->m_nMax))
                m_pTimeoutEdit->setText(QString::number(v));
        };
        if (farEnd) {
            heading("Far-end timeout control");
            numberRow(kFeTimeoutEdit, kFeTimeoutSpin, "Time (seconds)", m_pFeTimeoutEdit, m_pFeTimeoutSpin);
            QObject::connect(m_pFeTimeoutEdit, &QLineEdit::textChanged, this, [this] { OnFarEndTimeoutChanged(); });
            m_pFeTimeoutSpin->onStep = [this](int d) {
                int v = editValue(m_pFeTimeoutEdit);
                if (tesk::StepWithin(v, d, m_pFeTimeoutSpin->m_nMin, m_pFeTimeoutSpin->m_nMax))
                    m_pFeTimeoutEdit->setText(QString::number(v));
            };
        }
        heading("Monitoring rate (sec)");
        rateRow();
        button(32121, farEnd ? "To &Normal State\n (near-end only)" : "To &Normal State");
        button(32092, "&Send");
    };

    switch (m_nBarKind) {
        case 0:
            heading("Monitoring");
            monitorCheck(32081);
            rateRow();
            logCheck();
            farEnds(true);
            button(2803, "&Acknowledge");
            button(2804, "&Unacknowledge");
            button(2805, "&Information");
            button(2806, "A&larm Help");
            break;
        case 1:
            button(2807, "A&larm Help");
            button(1012, "Clear Hi&story");
            farEnds(false);
            break;
        case 2:
            heading("Monitoring");
            monitorCheck(32129);
            rateRow();
            logCheck();
            button(32152, "Rese&lect");
            break;
        case 3: timeouts(true); break;
        case 4: timeouts(false); break;
        default: break;
    }
    button(32091, "&Refresh");
    button(61456, "&Help");
    button(327, "&Close");
    grid->setRowStretch(row, 1);
    // The invisible control whose size is the bar's.
    auto* reference = new QWidget(this);
    reference->setObjectName(QString::number(kIdcBarSizeReference));
    reference->hide();
    reference->resize(std::max(170, sizeHint().width()), std::max(300, sizeHint().height()));
}

bool CAlarmMeasurementTestsWndDlgBar::InitDialogBar() {
    BuildControls();
    CTeskApp* app = AfxGetTeskApp();
    CRegistryInfo* settings = app ? app->GetRegistryInfo() : nullptr;
    if (m_nBarKind != 1 && settings) {
        if (int* rate = RateSetting()) m_nRate = *rate;
        if (m_nBarKind == 0 || m_nBarKind == 2) ExchangeLoggingSetting(false);
        if (m_nBarKind == 0) FillFarEndList();
        if (m_nBarKind == 3 || m_nBarKind == 4) ShowTimeoutItem();
    }
    if (m_pRateSpin) m_pRateSpin->SetRange(m_nRateMin, m_nRateMax);
    if (m_pRateEdit) SetEditQuietly(m_pRateEdit, m_nRate);
    if (QWidget* set = Control(kRateSet)) {
        set->setEnabled(true);
        // The rate takes effect when its box is left; the button is the visible way to do that.
        set->setToolTip(
            QStringLiteral(
                "Use the refresh rate typed above (%1 to %2 seconds). Leaving the box uses it too.")
                .arg(m_nRateMin)
                .arg(m_nRateMax));
    }
    return true;
}

int* CAlarmMeasurementTestsWndDlgBar::RateSetting() const {
    CTeskApp* app = AfxGetTeskApp();
    CRegistryInfo* s = app ? app->GetRegistryInfo() : nullptr;
    if (!s) return nullptr;
    switch (m_nBarKind) {
        case 0: return &s->m_nAlarmsRefreshRate;
        case 2: return &s->m_nMeasurementsRefresh;
        case 3: return &s->m_nLoopsRefresh;
        case 4: return &s->m_nForcedControlsRefresh;
        default: return nullptr;
    }
}

bool* CAlarmMeasurementTestsWndDlgBar::LoggingSetting() const {
    CTeskApp* app = AfxGetTeskApp();
    CRegistryInfo* s = app ? app->GetRegistryInfo() : nullptr;
    if (!s) return nullptr;
    if (m_nBarKind == 0) return &s->m_bAlarmLogging;
    if (m_nBarKind == 2) return &s->m_bMeasurementLogging;
    return nullptr;
}

base::MessageId CAlarmMeasurementTestsWndDlgBar::LoggingMessage() const {
    return m_nBarKind == 0 ? tesk::msgAlarmLoggingEnabled : tesk::msgMeasurementLoggingEnabled;
}

void CAlarmMeasurementTestsWndDlgBar::SetEditQuietly(QLineEdit* edit, int value) {
    if (!edit) return;
    const bool was = m_bUpdating;
    m_bUpdating = true;
    if (value == kNotRead)
        edit->clear();
    else
        edit->setText(QString::number(value));
    // An empty box is no value of the node's: it says so.
    edit->setPlaceholderText(value == kNotRead ? QStringLiteral("not read") : QString());
    m_bUpdating = was;
}

std::string CAlarmMeasurementTestsWndDlgBar::FarEndNotReadReason(long result, const std::string& what) {
    if (result == QEL_E_UNKNOWN_NODE_TYPE) return "unknown node type";
    std::string reason = what.empty() ? QelFailureText(result) : what;
    if (reason.empty()) reason = "the far node could not be built";
    return reason;
}

std::string CAlarmMeasurementTestsWndDlgBar::FarEndNotReadText(long result, const std::string& what,
                                                               const std::string& lost) {
    if (result == QEL_E_UNKNOWN_NODE_TYPE)
        return "The far node behind this hop is of a node type this program does not know: " + lost + ".";
    return "The far node behind this hop was not read when the far ends were read (" +
           FarEndNotReadReason(result, what) + "): " + lost + ". Refresh in the equipment window reads it again.";
}

void CAlarmMeasurementTestsWndDlgBar::FillFarEndList() {
    CTeskApp* app = AfxGetTeskApp();
    if (!app || !m_pFarEnds) return;
    const tesk::FaultCoreLease lease = app->GetFaultCore();
    auto* core = dynamic_cast<tesk::FaultFarEndIF*>(lease.get());
    if (!core) return;
    unsigned mode = 0;
    if (CQel* model = app->GetModel(); model && app->GetNodePtr()) model->QueryOperatingMode(mode);
    std::lock_guard<std::mutex> hold(core->FarEndLock());
    if (!core->IsFarEndManagementOn()) {
        m_pFarEnds->setEnabled(false);
        return;
    }
    m_pFarEnds->clear();
    for (int farEnd = 0; farEnd < tesk::kFarEndCount; ++farEnd) {
        if (!core->IsFarEndPresent(farEnd)) {
            // A far end the node has but the far ends' build could not read: its alarms cannot be read,
            // and the list says so rather than leave it out.
            std::string what;
            if (const long why = core->FarEndNotRead(farEnd, what); why < 0) {
                // The cause is in the text too, on a line of its own in the narrow bar: a keyboard never
                // shows the tooltip.
                const std::string reason = FarEndNotReadReason(why, what);
                const std::size_t cause = reason.rfind(": ");
                auto* item = new QListWidgetItem(
                    QString::fromLatin1(tesk::FarEndLabel(mode, farEnd)) +
                        QString::fromStdString(" - not read:\n" +
                                               (cause == std::string::npos ? reason : reason.substr(cause + 2))),
                    m_pFarEnds);
                item->setFlags(Qt::NoItemFlags);
                item->setToolTip(QString::fromStdString(FarEndNotReadText(why, what)));
            }
            continue;
        }
        auto* item = new QListWidgetItem(QString::fromLatin1(tesk::FarEndLabel(mode, farEnd)), m_pFarEnds);
        item->setData(Qt::UserRole, farEnd);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(core->IsFarEndSelected(farEnd) ? Qt::Checked : Qt::Unchecked);
    }
}

void CAlarmMeasurementTestsWndDlgBar::ApplyFarEndSelection() {
    if (m_nBarKind != 0 && m_nBarKind != 1) return;
    CTeskApp* app = AfxGetTeskApp();
    if (!app || !m_pFarEnds) return;
    const tesk::FaultCoreLease lease = app->GetFaultCore();
    auto* core = dynamic_cast<tesk::FaultFarEndIF*>(lease.get());
    if (!core) return;
    std::lock_guard<std::mutex> hold(core->FarEndLock());
    for (int farEnd = 0; farEnd < tesk::kFarEndCount; ++farEnd) core->SetFarEndSelected(farEnd, false);
    for (int i = 0; i < m_pFarEnds->count(); ++i) {
        QListWidgetItem* item = m_pFarEnds->item(i);
        if (item->checkState() == Qt::Checked) core->SetFarEndSelected(item->data(Qt::UserRole).toInt(), true);
    }
}

void CAlarmMeasurementTestsWndDlgBar::ShowTimeoutItem() {
    if (!m_pTimeoutItem || !m_pTimeoutEdit) return;
    const CQelQueryLock hold(timeoutModel());
    const bool wasModified = m_pTimeoutItem->IsModified();
    itemLimits(m_pTimeoutItem, m_nTimeoutMin, m_nTimeoutMax);
    m_pTimeoutSpin->SetRange(m_nTimeoutMin, m_nTimeoutMax);
    // A value typed in another test window and not sent yet is this window's to send too.
    m_bTimeoutModified = wasModified;
    if (!holdsValue(m_pTimeoutItem)) {
        // Not read from the node: the item's default is no value of the node's.
        m_nTimeout = kNotRead;
        SetEditQuietly(m_pTimeoutEdit, kNotRead);
        return;
    }
    m_nTimeout = itemValue(m_pTimeoutItem);
    SetEditQuietly(m_pTimeoutEdit, m_nTimeout);
    m_pTimeoutItem->SetValueFromString(std::to_string(m_nTimeout));
    if (!wasModified) m_pTimeoutItem->ForgetEdit();
}

void CAlarmMeasurementTestsWndDlgBar::OnTimeoutChanged() {
    // The bar's own settings of the text never come here, so this is the user typing.
    if (m_bUpdating || !m_pTimeoutEdit) return;
    const int value = editValue(m_pTimeoutEdit);
    const CQelQueryLock hold(timeoutModel());
    if (value == m_nTimeout) {
        // Typed back to what was shown: this bar's edit is no longer pending.
        if (m_pTimeoutItem && m_bTimeoutModified) m_pTimeoutItem->ForgetEdit();
        m_bTimeoutModified = false;
    } else if (m_pTimeoutItem && value >= m_nTimeoutMin && value <= m_nTimeoutMax) {
        m_nTimeout = value;
        // A scan's answer lands wholly before or after the typed value (the item's own lock).
        const CfgItemEdit edit(m_pTimeoutItem);
        m_pTimeoutItem->SetValueFromString(std::to_string(value));
        m_pTimeoutItem->SetAsModified();
        m_bTimeoutModified = true;
    }
    SyncOtherTimeouts();
}

void CAlarmMeasurementTestsWndDlgBar::SyncOtherTimeouts() {
    CTeskApp* app = AfxGetTeskApp();
    CapwFrameWnd* main = app ? app->GetMainFrame() : nullptr;
    if (!m_pParentFrame || !main) return;
    const int v = m_nTimeout;
    if (m_nWindowKind != 15) main->SyncLoopbacksTimeout(v);
    if (m_nWindowKind != 12) main->SyncForcedControlsTimeout(v);
    if (m_nWindowKind != 14) main->SyncMeasurementInterfaceTimeout(v);
    if (m_nWindowKind != 13) main->SyncInternalTestsTimeout(v);
}

bool CAlarmMeasurementTestsWndDlgBar::CheckRange(QLineEdit* edit, const char* prefix, int lo, int hi) {
    const int value = editValue(edit);
    if (value >= lo && value <= hi) return true;
    fw::interaction().message(base::formatTemplate("%s%d%s%d", (std::string(prefix) + "Please insert an integer between ").c_str(),
                                                   lo, " and ", hi),
                              fw::kIconExclamation);
    // Back into the edit once the message is gone.
    QTimer::singleShot(0, edit, [edit] {
        edit->setFocus();
        edit->selectAll();
    });
    return false;
}

bool CAlarmMeasurementTestsWndDlgBar::OnTimeoutKillFocus() {
    return !m_pTimeoutEdit || CheckRange(m_pTimeoutEdit, "Timeout control: ", m_nTimeoutMin, m_nTimeoutMax);
}

bool CAlarmMeasurementTestsWndDlgBar::OnFarEndTimeoutKillFocus() {
    return !m_pFeTimeoutEdit ||
           CheckRange(m_pFeTimeoutEdit, "Far-end timeout control: ", m_nFeTimeoutMin, m_nFeTimeoutMax);
}

void CAlarmMeasurementTestsWndDlgBar::OnFarEndTimeoutChanged() {
    if (m_bUpdating || !m_pFeTimeoutEdit) return;
    const int value = editValue(m_pFeTimeoutEdit);
    CAlarmMeasurementTestsFrameIF* f = FrameIF();
    CCfgObject* item = f ? f->GetFarEndTimeoutItem() : nullptr;
    if (value != m_nFeTimeout && item && value >= m_nFeTimeoutMin && value <= m_nFeTimeoutMax) {
        m_nFeTimeout = value;
        const CfgItemEdit edit(item);
        item->SetValueFromString(std::to_string(value));
        item->SetAsModified();
        m_bFeTimeoutModified = true;
        return;
    }
    if (value == m_nFeTimeout && item && m_bFeTimeoutModified) item->ForgetEdit();
    if (value == m_nFeTimeout) m_bFeTimeoutModified = false;
}

void CAlarmMeasurementTestsWndDlgBar::AttachFarEndTimeout(CCfgObject* item) {
    if (!m_pFeTimeoutEdit) return;
    if (!item) {
        // Each radio page has its own far node's item; one typed on another page stays in that item.
        m_nFeTimeout = m_nFeTimeoutMin = m_nFeTimeoutMax = 0;
        m_bFeTimeoutModified = false;
        const bool was = m_bUpdating;
        m_bUpdating = true;
        m_pFeTimeoutEdit->clear();
        m_bUpdating = was;
        return;
    }
    itemLimits(item, m_nFeTimeoutMin, m_nFeTimeoutMax);
    m_pFeTimeoutSpin->SetRange(m_nFeTimeoutMin, m_nFeTimeoutMax);
    {
        // A value typed for this far node and not sent yet stays shown and marked. An item the far
        // node has not answered holds its default, no value of the node's: none is shown.
        const CQelQueryLock hold(timeoutModel());
        m_bFeTimeoutModified = item->IsModified();
        m_nFeTimeout = holdsValue(item) ? itemValue(item) : kNotRead;
    }
    SetEditQuietly(m_pFeTimeoutEdit, m_nFeTimeout);
}

void CAlarmMeasurementTestsWndDlgBar::ReadFarEndTimeout(CCfgObject* item) {
    CTeskApp* app = AfxGetTeskApp();
    if (!item || !app || app->GetConnectionState() != 2) return;
    {
        const CQelQueryLock hold(timeoutModel());
        if (item->IsModified()) return;
        item->ResetRead();
    }
    (void)readOnce(app, item, 0, kFarTimeoutNotRead);
}

void CAlarmMeasurementTestsWndDlgBar::SetControlTimeout(int seconds) {
    bool unsent = m_bTimeoutModified;
    if (m_pTimeoutItem) {
        const CQelQueryLock hold(timeoutModel());
        // One item for every test window: a value typed in any of them and not sent stays.
        unsent = m_pTimeoutItem->IsModified();
        if (!unsent) {
            m_pTimeoutItem->SetValueFromString(std::to_string(seconds));
            // The node's own value: not an edit, and read.
            m_pTimeoutItem->ForgetEdit();
            m_pTimeoutItem->SetAsRead();
        }
    }
    m_bTimeoutModified = unsent;
    if (!unsent) {
        m_nTimeout = seconds;
        SetEditQuietly(m_pTimeoutEdit, seconds);
    }
    CAlarmMeasurementTestsFrameIF* f = FrameIF();
    CCfgObject* item = f ? f->GetFarEndTimeoutItem() : nullptr;
    CTeskApp* app = AfxGetTeskApp();
    if (m_pFeTimeoutEdit && m_pParentFrame && !m_bFeTimeoutModified && item && app) {
        // Read again now; the far node's silence leaves it unread, shown empty.
        ReadFarEndTimeout(item);
        AttachFarEndTimeout(item);
    }
}

void CAlarmMeasurementTestsWndDlgBar::ControlTimeoutNotRead() {
    if (m_pTimeoutItem) {
        const CQelQueryLock hold(timeoutModel());
        if (!m_pTimeoutItem->IsModified()) m_pTimeoutItem->ResetRead();
    }
    ShowControlTimeoutNotRead();
}

void CAlarmMeasurementTestsWndDlgBar::ShowControlTimeoutNotRead() {
    if (m_pTimeoutItem) {
        const CQelQueryLock hold(timeoutModel(), false);
        if (hold.Held()) m_bTimeoutModified = m_pTimeoutItem->IsModified();
    }
    if (m_bTimeoutModified || m_nTimeout == kNotRead) return;
    m_nTimeout = kNotRead;
    SetEditQuietly(m_pTimeoutEdit, kNotRead);
}

void CAlarmMeasurementTestsWndDlgBar::ClearTimeoutModified() {
    {
        // A value the node refused or never confirmed stays marked: it is still to send.
        const CQelQueryLock hold(timeoutModel());
        CAlarmMeasurementTestsFrameIF* f = FrameIF();
        CCfgObject* farEnd = f ? f->GetFarEndTimeoutItem() : nullptr;
        m_bTimeoutModified = m_pTimeoutItem && m_pTimeoutItem->IsModified();
        m_bFeTimeoutModified = farEnd && farEnd->IsModified();
    }
    // The other test windows show the same item: their marks follow it.
    SyncOtherTimeouts();
}

void CAlarmMeasurementTestsWndDlgBar::ShowRefreshRate(int seconds) {
    m_nRate = seconds;
    SetEditQuietly(m_pRateEdit, seconds);
}

void CAlarmMeasurementTestsWndDlgBar::ShowControlTimeoutValue(int seconds) {
    if (m_pTimeoutItem) {
        // Every test window edits the one item: its mark says whether the value shown is unsent.
        const CQelQueryLock hold(timeoutModel(), false);
        if (hold.Held()) m_bTimeoutModified = m_pTimeoutItem->IsModified();
    }
    // The same value leaves the edit alone: the user may be typing in it.
    if (seconds == m_nTimeout) return;
    m_nTimeout = seconds;
    SetEditQuietly(m_pTimeoutEdit, seconds);
}

bool CAlarmMeasurementTestsWndDlgBar::OnRateKillFocus() {
    if (!m_pRateEdit || m_nBarKind == 1) return true;
    const int value = editValue(m_pRateEdit);
    if (value == m_nRate) return true;
    if (!CheckRange(m_pRateEdit, "", m_nRateMin, m_nRateMax)) return false;
    m_nRate = value;
    if (int* setting = RateSetting(); setting && *setting != value) *setting = value;
    ApplyRate();
    return true;
}

void CAlarmMeasurementTestsWndDlgBar::ApplyRate() {
    CAlarmMeasurementTestsFrameIF* f = FrameIF();
    switch (m_nBarKind) {
        case 0:
        case 2:
            if (f) f->UpdateStatusBar(0, 0, m_nRate, 0);
            break;
        case 3:
        case 4:
            if (f) {
                f->SetScanInterval(m_nRate);
                f->ShowInterval(m_nRate);
            }
            if (m_nBarKind == 4) {
                CTeskApp* app = AfxGetTeskApp();
                if (CapwFrameWnd* main = app ? app->GetMainFrame() : nullptr) {
                    main->SyncForcedControlsRate();
                    main->SyncMeasurementInterfaceRate();
                    main->SyncInternalTestsRate();
                }
            }
            break;
        default:
            break;
    }
}

void CAlarmMeasurementTestsWndDlgBar::SaveLogging() {
    if (bool* setting = LoggingSetting(); setting && *setting != m_bLogging) *setting = m_bLogging;
}

void CAlarmMeasurementTestsWndDlgBar::OnLogClicked() {
    m_bLogging = !m_bLogging;
    if (auto* c = qobject_cast<QCheckBox*>(Control(kLogCheck))) c->setChecked(m_bLogging);
    if (m_nBarKind != 0 && m_nBarKind != 2) return;
    SaveLogging();
    CAlarmMeasurementTestsFrameIF* f = FrameIF();
    if (fw::MessagePort* port = f ? f->GetMessagePort() : nullptr) port->send(LoggingMessage(), 0, 0);
}

void CAlarmMeasurementTestsWndDlgBar::ExchangeLoggingSetting(bool save) {
    if (m_nBarKind != 0 && m_nBarKind != 2) return;
    if (save) {
        SaveLogging();
        return;
    }
    if (bool* setting = LoggingSetting()) m_bLogging = *setting;
    if (auto* c = qobject_cast<QCheckBox*>(Control(kLogCheck))) c->setChecked(m_bLogging);
}

void CAlarmMeasurementTestsWndDlgBar::ShowLogFile(const std::string& path) {
    auto* c = qobject_cast<QCheckBox*>(Control(kLogCheck));
    if (!c) return;
    if (path.empty()) {
        c->setText(QStringLiteral("Log to a &file"));
        c->setToolTip(QString());
        return;
    }
    const QFileInfo file(QString::fromLocal8Bit(path.c_str()));
    c->setText(QStringLiteral("Log to a &file: %1").arg(file.fileName()));
    c->setToolTip(QStringLiteral("Logging to %1 in %2").arg(file.fileName(), file.absolutePath()));
}

bool CAlarmMeasurementTestsWndDlgBar::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusOut) {
        if (watched == m_pRateEdit) OnRateKillFocus();
        else if (watched == m_pTimeoutEdit) OnTimeoutKillFocus();
        else if (watched == m_pFeTimeoutEdit) OnFarEndTimeoutKillFocus();
        else if (watched == m_pFarEnds) ApplyFarEndSelection();
        else if (watched == Control(kLogCheck)) SaveLogging();
    }
    return CBaseWndDlgBar::eventFilter(watched, e);
}
