/*
 * Shows a date and time that tick on from the current wall clock until the user edits them, and
 * writes them to the node on Finish together with the installer's name. onInitDialog registers the
 * node's three items and fills the fields; onSetActive lists the units and starts the tick. The
 * pickers hold the values, and two hidden line edits mirror them as the text that the items take.
 * onWizardFinish copies those texts into the items of the node and of the ticked units, asks for
 * consent, sets the clock, sends through the sheet's runner and then runs the chosen resets.
 */
#include "commissioning/CmrSignature.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QVariant>
#include <ctime>

#include "CfgItems/CfgObject.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "base/DateTimeText.h"
#include "commissioning/CmrReport.h"
#include "node-settings/CallActor.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OkCancelRow.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/SetClockDlg.h"
#include "shell/ops/OpsSeams.h"
#include "shell/ops/OpsStrings.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/CfgCtrl.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;
using tesk::Ne;

namespace {

// Both tables share the index order of m_items and of the texts in onWizardFinish: 0 date, 1 time,
// 2 name. The name has to stay last, because it is left out by ending the loops at 2.
constexpr unsigned kNodeItems[3] = {1013, 1014, 1015};     // installation date, time, person name of the node
constexpr unsigned kUnitItems[3] = {10055, 10056, 10057};  // the same of a unit

// Runs work on a progress worker; its result (RESULT_CANCELLED when Cancel ended its wait on the node).
long OnWorker(QWidget* parent, std::function<long()> work) {
    // The runner is given the actor's address, so the actor is declared first and is destroyed
    // after it.
    CCallActor actor(std::move(work));
    CPrgs runner(false, parent);
    runner.SetActor(&actor);
    return runner.Send();
}



}  // namespace

CCwzSignature::CCwzSignature(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CCfgPropertyPage(519, sheetRunner, sheetActor) {
    setTitle("Commissioning Wizard");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        tesk::WrappedLabel(this,
                           "Set final installation details, including clock, installation date/time and "
                           "installer's name. If required, reset performance counters."));
    auto* form = new QFormLayout;
    const QDateTime low(QDate(1999, 1, 1), QTime(0, 0, 0));
    // The range ends two days before signed 32-bit Unix time runs out on 19 January 2038.
    const QDateTime high(QDate(2038, 1, 17), QTime(0, 0, 0));
    m_date = new QDateEdit(this);
    m_date->setAlignment(Qt::AlignRight);
    m_date->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));  // the program's date form
    m_date->setDateRange(low.date(), high.date());
    addControl(kDate, m_date);
    form->addRow(QStringLiteral("&Date:"), m_date);
    m_time = new QTimeEdit(this);
    m_time->setAlignment(Qt::AlignRight);
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    addControl(kTime, m_time);
    form->addRow(QStringLiteral("&Time:"), m_time);
    m_name = new QLineEdit(this);
    m_name->setMaxLength(80);
    addControl(kName, m_name);
    form->addRow(QStringLiteral("&Installer's name:"), m_name);
    layout->addLayout(form);
    m_dateText = new QLineEdit(this);
    m_dateText->setReadOnly(true);
    // Hidden on purpose: these two fields carry the text for the items, and UpdateHiddenTexts has
    // to run after a picker changes to keep them in step.
    m_dateText->hide();
    addControl(kDateText, m_dateText);
    m_timeText = new QLineEdit(this);
    m_timeText->setReadOnly(true);
    m_timeText->hide();
    addControl(kTimeText, m_timeText);
    layout->addWidget(tesk::WrappedLabel(this, "Set installation details for the selected units:"));
    m_units = new QTreeWidget(this);
    m_units->setRootIsDecorated(false);
    m_units->setSelectionBehavior(QAbstractItemView::SelectRows);
    addControl(kUnits, m_units);
    layout->addWidget(m_units, 1);
    // The last two boxes are created hidden and disabled, so the user cannot tick them, and
    // onWizardFinish does not look at them.
    const struct {
        int id;
        const char* text;
        bool shown;
    } boxes[] = {{kResetCounters, "Reset performance &counters", true},
                 {kResetRxAlarms, "Reset RX level alarm", true},
                 {kClearHistory, "Clear &alarm history", true},
                 {1117, "&Send to all units", false},
                 {1116, "Reset &alarms history", false}};
    for (const auto& b : boxes) {
        auto* box = new QCheckBox(QString::fromUtf8(b.text), this);
        addControl(b.id, box);
        layout->addWidget(box);
        if (!b.shown) {
            box->hide();
            box->setEnabled(false);
        }
    }
    SetPicture(544, 1100);
    // These signals also fire when the code itself sets a picker. m_setting tells the two cases
    // apart, so a tick is not taken for an edit.
    QObject::connect(m_date, &QDateEdit::dateChanged, this, [this] { OnPickerChanged(); });
    QObject::connect(m_time, &QTimeEdit::timeChanged, this, [this] { OnPickerChanged(); });
}

CCwzSignature::~CCwzSignature() = default;

bool CCwzSignature::onInitDialog() {
    for (int i = 0; i < 3; ++i) {
        // An entry can be null, which is why m_items is tested before use here and in
        // onWizardFinish.
        m_items[i] = RegisterItem(0u, kNodeItems[i], -1, -1);
        if (m_items[i]) m_items[i]->Save();
    }
    const auto& tools = tesk::toolSeams();
    // The box needs both the hook and its consent; with no hook set it stays hidden.
    // onWizardFinish relies on this visibility.
    ShowDlgItem(kClearHistory, tools.canClearAlarmHistory && tools.canClearAlarmHistory());
    CCfgPropertyPage::onInitDialog();
    // The installer's name as the model has it; the page does not ask the node. One the node never
    // gave (no read got it, or none asked) is no name: the field starts empty, marked not read.
    std::string name;
    const CCfgObject* named = m_items[2];
    // A modified item counts as known even if it was never read, since its value was set here and
    // not by the node. An unmodified one with a last read time of 0 counts as not read.
    m_nameNotRead = named && !named->IsModified() && (CfgItemNotRead(named) || !named->LastReadMs());
    if (m_items[2] && !m_nameNotRead) m_items[2]->GetValueAsString(name);
    m_name->setText(QString::fromStdString(name));
    m_name->setPlaceholderText(m_nameNotRead ? QString::fromLatin1(kCfgCtrlNotReadText) : QString());
    const QDateTime now = QDateTime::fromSecsSinceEpoch(base::wallNow());
    // Without this flag the two setters would reach OnPickerChanged as if the user had typed.
    m_setting = true;
    m_date->setDate(now.date());
    m_time->setTime(now.time());
    m_setting = false;
    return true;
}

// Runs at each activation: the unit list is rebuilt with its ticks cleared, and the clock starts
// ticking again from the values in the pickers, even after an edit had stopped it.
bool CCwzSignature::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizFinish);
    m_units->clear();
    m_units->setColumnCount(1);
    m_units->setHeaderLabels({QStringLiteral("Unit")});
    m_units->setColumnWidth(0, 210);
    FillUnitList(0);
    UpdateHiddenTexts();
    if (timers().setTimer(kTick, 1000) == 0)
        fw::interaction().message("Can't create a timer", fw::kOk, 0, this);
    // Not the settings pages' read: these items take what the installer types.
    return fw::PropertyPage::onSetActive();
}

bool CCwzSignature::Ticking() const {
    return const_cast<CCwzSignature*>(this)->timers().isRunning(kTick);
}

void CCwzSignature::onTimer(unsigned id) {
    if (id != kTick) return;
    // Date and time are joined before the second is added so that midnight carries into the date:
    // 31-12-2024 23:59:59 becomes 01-01-2025 00:00:00. The step starts from the shown value, not
    // from the wall clock, so a late tick is not caught up.
    const QDateTime next = QDateTime(m_date->date(), m_time->time()).addSecs(1);
    m_setting = true;
    m_date->setDate(next.date());
    m_time->setTime(next.time());
    m_setting = false;
    UpdateHiddenTexts();
}

void CCwzSignature::OnPickerChanged() {
    if (m_setting) return;
    // The user's value stays: the clock stops ticking.
    timers().killTimer(kTick);
    UpdateHiddenTexts();
}

void CCwzSignature::UpdateHiddenTexts() {
    // The items get year first: 5 March 2024 goes out as 2024-03-05 while the picker shows
    // 05-03-2024.
    m_dateText->setText(m_date->date().toString(QStringLiteral("yyyy-MM-dd")));
    m_timeText->setText(m_time->time().toString(QStringLiteral("HH:mm:ss")));
}

std::string CCwzSignature::ShownDate() const {
    // The node's item keeps its own form; the user reads the program's.
    const QDate d = m_date->date();
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0, so 5 March 2024 becomes 124, 2 and 5.
    fields.tm_year = d.year() - 1900;
    fields.tm_mon = d.month() - 1;
    fields.tm_mday = d.day();
    return base::dateTimeText(fields, base::kDateFormat);
}

std::uint64_t CCwzSignature::PickedNodeTime() const {
    return tesk::WallClockToNodeTime(m_date->date(), m_time->time());
}

void CCwzSignature::FillUnitList(unsigned unit) {
    auto& env = cfgPageEnvironment();
    // In any other connection state the list stays empty, and Finish then has no units to write.
    if (env.ConnectionState() != 2) return;
    const auto rows = tesk::cmr::InstallationUnitRows(
        Ne(), unit, [](unsigned u) { return CanOpenUnitSheet(static_cast<int>(u), 1); });
    for (const auto& r : rows) {
        auto* row = new QTreeWidgetItem(m_units, {QString::fromStdString(r.text)});
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
        // onWizardFinish takes the unit number from here, so the row's text can change freely.
        row->setData(0, Qt::UserRole, r.unit);
    }
}

// Both exits return true: a failed clock write or send is reported in a message and does not hold
// the wizard open.
bool CCwzSignature::onWizardFinish() {
    auto& env = cfgPageEnvironment();
    // The tick stops first. The confirmation below may stay open for a while, and a running tick
    // would move the pickers away from the texts already taken before PickedNodeTime reads them.
    timers().killTimer(kTick);
    UpdateHiddenTexts();
    const std::string texts[3] = {m_dateText->text().toStdString(), m_timeText->text().toStdString(),
                                  m_name->text().toStdString()};
    // A name the node did not give, left empty, stays as the node and its units have it.
    const bool keepName = m_nameNotRead && texts[2].empty();
    // With 2, the loops cover date and time and leave the name's items alone. A name that was read
    // and then emptied by the user still gives 3 and is written as empty.
    const int written = keepName ? 2 : 3;
    for (int i = 0; i < written; ++i) {
        if (!m_items[i]) continue;
        m_items[i]->SetValueFromString(texts[i]);
        m_items[i]->SetAsModified();
    }
    CPrgsCfgActor* actor = GetSheetActor();
    int units = 0;
    for (int r = 0; r < m_units->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = m_units->topLevelItem(r);
        if (row->checkState(0) != Qt::Checked || !actor) continue;
        ++units;
        const int unit = row->data(0, Qt::UserRole).toInt();
        for (int i = 0; i < written; ++i) {
            auto item = std::make_unique<CCfgString>(kUnitItems[i], nullptr);
            item->SetValueFromString(texts[i]);
            item->SetAsModified();
            // The actor gets a plain pointer while m_unitItems keeps the ownership. Moving the
            // unique_ptr, or growing the vector, does not move the item itself, so the pointer
            // stays valid.
            actor->AddCfgObject(item.get(), unit, -1, -1);
            m_unitItems.push_back(std::move(item));
        }
    }
    // Declining restores the items and leaves before the clock write and the resets, so none of
    // them happens. With nothing to send, no question is asked.
    if (actor && actor->IsSendNeeded() && !env.ConfirmSendToNode()) {
        actor->RestoreAll();
        env.InvalidateReportView();
        return true;
    }
    // The clock is set only once the installer has agreed to send.
    const std::uint64_t time = PickedNodeTime();
    COvraCore* link = env.Link();
    // Keeps WriteClock's own result apart from what OnWorker returns, for the message after a
    // cancelled wait. It starts as cancelled to cover a write that has not returned.
    long wrote = RESULT_CANCELLED;
    const long clock = link ? OnWorker(this,
                                       [link, time, &wrote] {
                                           long r = wrote = CNESClock(link).WriteClock(time);
                                           // A refusal ('?', '!', '#') is a failure too.
                                           CCfgObject::CFG_FENKCOMMAND_FAILED(r);
                                           return r;
                                       })
                            : QEL_E_FAIL;
    // A Cancel that cut the wait for the answer leaves the write's own outcome to tell.
    if (clock < 0)
        fw::interaction().message(tesk::ClockNotSetText(clock == RESULT_CANCELLED ? wrote : clock),
                                  fw::kOk | fw::kIconExclamation, 0, this);
    // A clock that could not be set does not stop the installation details from being sent.
    if (actor && GetSheetRunner()) {
        const long r = GetSheetRunner()->Send();
        // A cancel opens the result dialog only if some items had failed by then; a cancel without
        // failures passes silently.
        if ((r < 0 || r == RESULT_CANCELLED) && (r != RESULT_CANCELLED || actor->GetCountOfFailedItems() > 0))
            CPrgsResultDlg(actor, this).Show(32515, r);
        else if (r >= 0 && r != RESULT_CANCELLED)
            // The wizard closes at once: the status bar says it, with no box to dismiss.
            tesk::SayInStatusBar(env.MainWindow(),
                           tesk::cmr::InstallationWrittenText(ShownDate(), texts[1], texts[2], units, keepName));
    }
    // The resets do not depend on the outcome of the clock write or the send above.
    if (buttonState(kResetCounters) == 1 && env.Model()) {
        CQel* model = env.Model();
        const long r = OnWorker(this, [model, link] { return tesk::cmr::ResetAllCounters(*model, link); });
        tesk::AfterCounterReset(r, false, this);
    }
    if (buttonState(kResetRxAlarms) == 1) ResetRxLevelAlarms();
    // isVisibleTo asks whether the box would show within this page, so a box hidden in
    // onInitDialog is skipped whatever its tick says.
    if (buttonState(kClearHistory) == 1 && control(kClearHistory)->isVisibleTo(this)) ClearAlarmHistory();
    return true;
}

void CCwzSignature::ResetRxLevelAlarms() {
    auto& env = cfgPageEnvironment();
    CQelNe* ne = Ne();
    COvraCore* link = env.Link();
    if (!ne || env.ConnectionState() != 2) return;
    std::string message;
    bool listed = false;
    {
        fw::WaitCursor wait;
        // The worker's result is a fixed 0; the outcome comes back through listed and message,
        // which are captured by reference.
        OnWorker(this, [&] {
            listed = tesk::cmr::ResetRxLevelAlarms(ne, link, message);
            return 0L;
        });
    }
    if (listed) fw::interaction().message(message, fw::kOk | fw::kIconInformation, 0, this);
}

// With no hook set, r stays 0 and nothing is reported. The inner block ends the wait cursor before
// a message box opens.
void CCwzSignature::ClearAlarmHistory() {
    const auto& tools = tesk::toolSeams();
    long r = 0;
    std::string notCleared;
    {
        fw::WaitCursor wait;
        if (tools.clearAlarmHistory) r = tools.clearAlarmHistory(notCleared);
    }
    if (r != 0)
        fw::interaction().message(tesk::HistoryNotClearedText(r, notCleared), fw::kOk | fw::kIconError, 0, this);
}
