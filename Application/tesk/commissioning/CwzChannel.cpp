/*
 * Lets the user choose the channels of one radio in the wizard: one page measures the noise and
 * takes a single transmission channel, the other ticks the set the automatic search may use. Both
 * stand on a base page that prepares the radio, reads its channel data once into m_rows and shows
 * it as a list with check boxes. A channel's index is the same in m_rows, in m_checked, in the
 * list and in the calls to m_fe, so the four must keep one order. While a page fills its list,
 * m_filling keeps the change handler quiet. The choice goes to the radio only in
 * SendChoiceToRadio, which leaves its outcome in m_setResult or m_sendFailed.
 */
#include "commissioning/CwzChannel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commissioning/CwzRadioRules.h"
#include "commissioning/CwzRules.h"
#include "commissioning/CwzSheet.h"
#include "node-settings/CallActor.h"
#include "node-settings/NodeSettingsEnv.h"
#include "radio-hop/ChannelChoice.h"
#include "radio-hop/PolviRadioPages.h"
#include "radio-hop/RadioKit.h"
#include "ui/Interaction.h"
#include "units/ChannelDB.h"
#include "units/LumoFe.h"

using tesk::cfgPageEnvironment;
using tesk::Link;

namespace {
// An empty text shows nothing, so callers can hand over the text built from a result without
// testing that result first.
void ReportFailure(const std::string& text, QWidget* parent) {
    if (!text.empty()) fw::interaction().message(text, fw::kOk | fw::kIconError, 0, parent);
}

// Why a run did not take: the node's answer to the first command that failed.
std::string ChannelRunReason(const CQelProgressActor& actor, long r) {
    // The first failure that gives any text wins: the node's own text if there is one, otherwise
    // the text for its error code. A failure with neither is passed over.
    for (const auto& failure : actor.GetFailureList()) {
        std::string reason;
        failure->GetFenkError(reason);
        if (reason.empty()) reason = tesk::cwz::RefusalReason(failure->GetErrorCode(), {});
        if (!reason.empty()) return reason;
    }
    // A run can fail with a result of 0 or more when only its failure list says so; -1 then stands
    // for the failure. For example r = 0 is looked up as -1, while r = -5 is looked up as -5.
    return tesk::cwz::RefusalReason(r < 0 ? r : -1, {});
}

// Both signs are needed: a run may return 0 and still have listed a command that failed.
bool ChannelRunFailed(const CQelProgressActor& actor, long r) {
    return r < 0 || !actor.GetFailureList().empty();
}
}  // namespace

CCwzChannelPageBase::CCwzChannelPageBase(int dialog, CCwzPropertySheet& sheet, unsigned unit, int slot,
                                         const char* heading)
    : CCfgPropertyPage(dialog, sheet.Runner(), sheet.Actor()), m_wizard(sheet), m_unit(unit), m_slot(slot) {
    setTitle("Commissioning Wizard");
    // Null when the unit is not found or is of another type. The page is still built then, only
    // without its title, and reading, measuring and sending do nothing.
    m_fe = dynamic_cast<CQelLumoFe*>(radiohop::FindUnit(unit));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QString::fromUtf8(heading), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    if (m_fe) {
        auto* title = new QLabel(QString::fromStdString(tesk::cwz::RadioTitle("PolviVantor", radiohop::SlotName(m_fe))), this);
        layout->addWidget(title);
    }
    auto* unread = new QLabel(this);
    unread->setWordWrap(true);
    // Stays hidden until a read fails; its text is set at that moment.
    unread->hide();
    addControl(kUnread, unread);
    layout->addWidget(unread);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    addControl(kList, m_list);
    layout->addWidget(m_list);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* guard = new QLabel(QString::fromStdString(radiohop::ChannelString(radiohop::IDS_RH_GUARD_SELECTED)), this);
    guard->setWordWrap(true);
    addControl(kGuardIcon, icon);
    addControl(kGuardText, guard);
    row->addWidget(icon);
    row->addWidget(guard, 1);
    layout->addLayout(row);
    icon->hide();
    guard->hide();
    SetPicture(544, 1100);
    // This signal comes for changes made by code as well as for clicks, and for more than check
    // marks; OnItemChanged sorts out which ones count.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { OnItemChanged(item); });
}

bool CCwzChannelPageBase::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizNext);
    // Back gave the radio its earlier mode again, and ReadChannelData does its work only once, so
    // a return to the page has to prepare the radio here. If the link or the connection state does
    // not allow it, the flag stays set and the next activation tries again.
    if (m_modeGivenBack && m_fe && Link() && cfgPageEnvironment().ConnectionState() == 2) {
        m_modeGivenBack = false;
        PrepareRadio();
    }
    return true;
}

int CCwzChannelPageBase::onWizardBack() {
    // Only a mode noted by PrepareRadio is given back; a radio that was never switched needs no
    // new preparation either, so the flag stays as it is.
    if (m_wizard.RadioModeNoted(m_unit)) {
        m_wizard.RestoreRadioModes(m_unit, this);
        m_modeGivenBack = true;
    }
    return 0;
}

// Reads the radio's state and switches it for commissioning unless it is 1 already. The result is
// false only when the state could not be read; a refused switch is told to the user and still
// gives true. The caller must have checked m_fe and Link().
bool CCwzChannelPageBase::PrepareRadio() {
    unsigned state = 1;
    long r = radiohop::RunOnWorker(-1, true, [&](CQelProgressInfo& p) { return m_fe->ScanRadioState(Link(), state, &p); },
                                   this);
    // With state 1 nothing is switched, so nothing is noted and Back has nothing to restore.
    if (r < 0 || state == 1) return r >= 0;
    // Noted before the switch: one whose answer is lost may still have been taken.
    m_wizard.NoteRadioMode(m_unit, state);
    r = radiohop::RunOnWorker(-1, true, [&](CQelProgressInfo& p) {
        return m_fe->PrepareRadioCommissioning(Link(), state, &p);
    }, this);
    ReportFailure(tesk::cwz::RadioOperationFailure("Preparing the commissioning", radiohop::SlotName(m_fe), r), this);
    return true;
}

void CCwzChannelPageBase::ReadChannelData(bool allowedFlags) {
    if (m_created || !m_fe || !Link()) return;
    // Set before the run, so a second call does nothing whether this read succeeds or fails. A
    // call without a unit or a link returns earlier and does not use up the one attempt.
    m_created = true;
    PrepareRadio();
    CQelLumoCreateChannelDataProgressActor actor(m_fe, Link());
    CPrgs runner(194, false, this);
    runner.SetActor(&actor);
    const long read = runner.Refresh();
    if (ChannelRunFailed(actor, read)) {
        // An empty list is no list of channels: the page and a message say the read failed.
        const std::string text = "The channels of " + radiohop::SlotName(m_fe) +
                                 " could not be read: " + ChannelRunReason(actor, read) + ".";
        setItemText(kUnread, text);
        ShowDlgItem(kUnread, true);
        ReportFailure(text, this);
        return;
    }
    // Set only after a read without any failure. Measuring, reading the channel in use and sending
    // the search channels all depend on it.
    m_dataRead = true;
    m_rows.assign(static_cast<std::size_t>(actor.GetNumberOfChannels()), {});
    for (int i = 0; i < actor.GetNumberOfChannels(); ++i) {
        CwzChannelRow& row = m_rows[static_cast<std::size_t>(i)];
        m_fe->GetChannelFrequency(Link(), row.frequency, i);
        m_fe->GetGuardChannelFlag(row.guard, i);
        m_fe->GetChannelFactoryDisabledFlag(row.factoryDisabled, i);
        if (allowedFlags) {
            // The unit keeps the exclusion, the row keeps the permission: excluded = true becomes
            // allowed = false. CCwzPage105::SendChoiceToRadio turns it round again when it writes
            // the ticks back.
            bool excluded = false;
            m_fe->GetChannelXFlag(excluded, i);
            row.allowed = !excluded;
        }
    }
}

// Adds to the list and to m_checked together, so that both keep the index of the row in m_rows.
// Callers clear both first and add the rows in the order of m_rows.
void CCwzChannelPageBase::AddRow(const QStringList& columns, const CwzChannelRow& row, bool checked) {
    auto* item = new QTreeWidgetItem(columns);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    const radiohop::RowLook look = radiohop::RowLookOf(row.factoryDisabled, row.guard);
    const QColor colour = look == radiohop::RowLook::Disabled ? palette().color(QPalette::Disabled, QPalette::Text)
                          : look == radiohop::RowLook::Guard ? QColor(255, 0, 0)
                                                             : palette().color(QPalette::WindowText);
    for (int c = 0; c < columns.size(); ++c) item->setForeground(c, colour);
    m_list->addTopLevelItem(item);
    m_checked.push_back(checked);
}

void CCwzChannelPageBase::OnItemChanged(QTreeWidgetItem* item) {
    if (m_filling) return;
    const int row = m_list->indexOfTopLevelItem(item);
    if (row < 0 || static_cast<std::size_t>(row) >= m_checked.size()) return;
    const bool checked = item->checkState(0) == Qt::Checked;
    // A change of colour or text also arrives here; only a check state that differs from the
    // remembered one is a real tick or untick.
    if (checked == m_checked[static_cast<std::size_t>(row)]) return;
    if (m_rows[static_cast<std::size_t>(row)].factoryDisabled) {
        // A channel the factory disabled keeps its tick.
        m_filling = true;
        // Putting the tick back raises the same signal again, which m_filling makes the nested
        // call ignore.
        item->setCheckState(0, m_checked[static_cast<std::size_t>(row)] ? Qt::Checked : Qt::Unchecked);
        m_filling = false;
        return;
    }
    m_checked[static_cast<std::size_t>(row)] = checked;
    RowChanged(row, checked);
}

// Works without m_filling, so the change takes the same way as a click: a factory-disabled row
// springs back and RowChanged runs for the others.
void CCwzChannelPageBase::SetRowChecked(int row, bool checked) {
    if (auto* item = m_list->topLevelItem(row)) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// A row outside the list counts as not ticked, so callers may ask for rows that were never added.
bool CCwzChannelPageBase::RowChecked(int row) const {
    auto* item = m_list->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void CCwzChannelPageBase::ShowGuardWarning(bool show) {
    ShowDlgItem(kGuardText, show);
    ShowDlgItem(kGuardIcon, show);
}

bool CCwzChannelPageBase::GuardWarningShown() const {
    auto* w = control<QWidget>(kGuardText);
    // isHidden gives the label's own state, so the answer also holds while the page is not on
    // screen; isVisible would be false there.
    return w && !w->isHidden();
}

// ---- channel list --------------------------------------------------------------------------------

CCwzPage10::CCwzPage10(CCwzPropertySheet& sheet, unsigned unit, int slot)
    : CCwzChannelPageBase(516, sheet, unit, slot,
                          "Select the transmission channel for the outdoor unit. The measured noise of each channel "
                          "is shown; press Measure to measure again.") {
    auto* measure = new QPushButton(QStringLiteral("&Measure"), this);
    addControl(kMeasure, measure);
    // With a unit the layout holds heading, title, read message and list at 0 to 3, so index 3
    // puts the button right above the list. A widget added before the list in the base constructor
    // shifts this position.
    static_cast<QBoxLayout*>(layout())->insertWidget(3, measure, 0, Qt::AlignLeft);
    connect(measure, &QPushButton::clicked, this, [this] { Measure(); });
}

bool CCwzPage10::onInitDialog() {
    CCwzChannelPageBase::onInitDialog();
    // Has to come before Measure, which works on the rows and m_dataRead set here and fills the
    // list at its end.
    ReadChannelData(false);
    Measure();
    return true;
}

// Measures all channels and rebuilds the list. Without channel data there is nothing to measure,
// and the list is only filled, which still sets its headers.
void CCwzPage10::Measure() {
    if (m_dataRead && m_fe && Link()) {
        CQelLumoMeasureChannelNoisesProgressActor actor(m_fe, Link());
        CPrgs runner(196, false, this);
        runner.SetActor(&actor);
        const long r = runner.Send();
        const bool measured = !ChannelRunFailed(actor, r);
        // After a failed run every row loses its earlier value too, so the list says "Not
        // measured" and shows neither an old figure nor the 0 as a noise level.
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            float noise = 0;
            if (measured) m_fe->GetChannelNoiseLevel(noise, static_cast<int>(i));
            m_rows[i].noise = noise;
            m_rows[i].measured = measured;
        }
        // Filled before the message, so the list behind it already shows the new state.
        Fill();
        if (!measured)
            ReportFailure("The noise of the channels of " + radiohop::SlotName(m_fe) +
                              " could not be measured: " + ChannelRunReason(actor, r) + ".",
                          this);
        return;
    }
    Fill();
}

void CCwzPage10::Fill() {
    m_filling = true;
    // True only for the first fill. clear() keeps the headers, so a width the user gave the second
    // column survives a new measurement.
    const bool first = m_list->columnCount() < 2 || m_list->headerItem()->text(0) != QStringLiteral("Channel");
    m_list->clear();
    m_checked.clear();
    if (first) {
        m_list->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Measured value (dBm)")});
        m_list->setColumnWidth(0, 100);
        m_list->setColumnWidth(1, 120);
    }
    // The user's own tick stays over a new measurement; until then the node's channel in use.
    if (!m_userChose) ReadChannelInUse();
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        AddRow({QString::fromStdString(radiohop::ChannelText(m_rows[i].frequency)),
                m_rows[i].measured ? QString::fromStdString(tesk::cwz::NoiseText(m_rows[i].noise))
                                   : QStringLiteral("Not measured")},
               m_rows[i], static_cast<int>(i) == m_selected);
    m_list->resizeColumnToContents(0);
    m_filling = false;
    // Filling raises no RowChanged, so the warning is brought in line with the selection here.
    ShowGuardWarning(m_selected >= 0 && m_rows[static_cast<std::size_t>(m_selected)].guard);
}

void CCwzPage10::ReadChannelInUse() {
    // Cleared first, so each early return and each failure leaves no channel selected.
    m_selected = -1;
    if (!m_fe || !Link() || !m_dataRead) return;
    int actual = -1;
    CPrgs runner(-1, false, this);
    CCallActor actor([&] { return m_fe->GetActualChannel(Link(), actual, &runner.GetDialog()); });
    runner.SetActor(&actor);
    const long r = runner.Send();
    // The answer must also name a row that exists: with 8 rows, 0 to 7 are taken, while -1 or 8
    // count as not read.
    if (!ChannelRunFailed(actor, r) && actual >= 0 && static_cast<std::size_t>(actual) < m_rows.size()) {
        m_selected = actual;
        // Removes the message that an earlier failed attempt left on the page.
        ShowDlgItem(kUnread, false);
        return;
    }
    // Not known, no channel is ticked for the user: the send would move the radio to it.
    const std::string text = "The channel " + radiohop::SlotName(m_fe) + " uses now could not be read: " +
                             ChannelRunReason(actor, r) + ". Tick the channel it is to use.";
    setItemText(kUnread, text);
    ShowDlgItem(kUnread, true);
    ReportFailure(text, this);
}

bool CCwzPage10::onSetActive() {
    // The base enables both Back and Next, so Next can only be taken away after this call.
    CCwzChannelPageBase::onSetActive();
    // Next waits for a channel: none is chosen for the user.
    if (m_selected < 0 && sheet()) sheet()->setWizardButtons(fw::kWizBack);
    return true;
}

// Keeps at most one row ticked. With row 2 selected and row 5 ticked by the user, m_selected
// becomes 5 and row 2 loses its tick. Unticking row 5 afterwards sets m_selected to -1 and
// disables Next.
void CCwzPage10::RowChanged(int row, bool checked) {
    // Unticking counts as a choice too: a later measurement then leaves the list without a tick
    // and does not bring back the channel in use.
    m_userChose = true;
    if (checked) {
        m_selected = row;
        if (sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizNext);
        m_filling = true;
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            if (i != row && RowChecked(i)) {
                m_list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
                // The handler is quiet here, so the remembered state is changed by hand. Left at
                // true, it would equal the user's next tick on that row, and OnItemChanged would
                // drop that tick.
                m_checked[static_cast<std::size_t>(i)] = false;
            }
        m_filling = false;
    } else if (row == m_selected) {
        m_selected = -1;
    }
    if (m_selected < 0 && sheet()) sheet()->setWizardButtons(fw::kWizBack);
    ShowGuardWarning(m_selected >= 0 && m_rows[static_cast<std::size_t>(m_selected)].guard);
}

void CCwzPage10::SaveToModel() { m_setResult = 0; }

void CCwzPage10::SendChoiceToRadio() {
    // The result stays 0 when there is nothing to send, so an earlier failure does not linger.
    m_setResult = 0;
    if (!m_fe || !Link() || m_selected < 0) return;
    m_setResult = radiohop::RunOnWorker(-1, true, [&](CQelProgressInfo& p) {
        return m_fe->SetManualModeChannel(Link(), m_selected, &p);
    }, this);
    ReportFailure(tesk::cwz::RadioOperationFailure("Setting the transmission channel",
                                                   radiohop::SlotName(m_fe), m_setResult), this);
}

// Takes the channel text from the list as the user saw it; without a selection an empty text is
// passed on.
std::string CCwzPage10::GetSummaryText() {
    auto* item = m_selected >= 0 ? m_list->topLevelItem(m_selected) : nullptr;
    return tesk::cwz::ChannelListSummary(item ? item->text(0).toStdString() : std::string());
}

// ---- autosearch channels -------------------------------------------------------------------------

CCwzPage105::CCwzPage105(CCwzPropertySheet& sheet, unsigned unit, int slot)
    : CCwzChannelPageBase(540, sheet, unit, slot,
                          "Tick the channels the outdoor unit may use when it searches for the far end.") {}

bool CCwzPage105::onInitDialog() {
    CCwzChannelPageBase::onInitDialog();
    ReadChannelData(true);
    // Runs after a failed read as well and then leaves an empty list with its header.
    Fill();
    return true;
}

bool CCwzPage105::onSetActive() {
    CCwzChannelPageBase::onSetActive();
    // Without the list there is nothing to choose from: Next would start the search on unread channels.
    if (!m_dataRead && sheet()) sheet()->setWizardButtons(fw::kWizBack);
    return true;
}

// Builds the list from the rows' permissions. A channel that is allowed but disabled by the
// factory starts unticked, and OnItemChanged keeps it that way.
void CCwzPage105::Fill() {
    m_filling = true;
    m_list->clear();
    m_checked.clear();
    m_list->setHeaderLabels({QStringLiteral("Channel")});
    m_list->setColumnWidth(0, 100);
    for (const CwzChannelRow& r : m_rows)
        AddRow({QString::fromStdString(radiohop::ChannelText(r.frequency))}, r, r.allowed && !r.factoryDisabled);
    m_list->resizeColumnToContents(0);
    m_filling = false;
    // RowChanged does not run during the fill, so the warning is worked out once at the end.
    UpdateGuard();
}

void CCwzPage105::UpdateGuard() {
    bool guard = false;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (RowChecked(static_cast<int>(i)) && m_rows[i].guard) guard = true;
    ShowGuardWarning(guard);
}

// Looks at all rows again, because unticking one guard channel must leave the warning up while
// another is still ticked.
void CCwzPage105::RowChanged(int, bool) { UpdateGuard(); }

void CCwzPage105::SaveToModel() { m_sendFailed = false; }

void CCwzPage105::SendChoiceToRadio() {
    m_sendFailed = false;
    // Without channel data nothing is sent, and m_sendFailed stays false.
    if (!m_fe || !Link() || !m_dataRead) return;
    updateData(true);
    // The ticks are written into the unit object before the run sends the states. Every row is
    // written, ticked or not: a tick on row 4 becomes ExcludeChannel(false, 4).
    for (std::size_t i = 0; i < m_rows.size(); ++i) m_fe->ExcludeChannel(!RowChecked(static_cast<int>(i)), static_cast<int>(i));
    CQelLumoSendChannelStatesProgressActor actor(m_fe, Link());
    CPrgs runner(195, false, this);
    runner.SetActor(&actor);
    const long r = runner.Send();
    m_sendFailed = ChannelRunFailed(actor, r);
    // Started with channels the radio did not take, the automatic search would not search as chosen.
    if (m_sendFailed)
        ReportFailure("The radio " + radiohop::SlotName(m_fe) +
                          " did not take the channels the automatic search may use: " + ChannelRunReason(actor, r) +
                          ". Its commissioning is not started.",
                      this);
}

// The first argument tells a list that was never read from one in which the user ticked nothing;
// the ticked channels follow in list order.
std::string CCwzPage105::GetSummaryText() {
    std::vector<std::string> ticked;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (RowChecked(i)) ticked.push_back(m_list->topLevelItem(i)->text(0).toStdString());
    return tesk::cwz::AutosearchSummary(!m_rows.empty(), ticked);
}
