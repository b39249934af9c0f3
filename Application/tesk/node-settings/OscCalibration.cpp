/*
 * Runs the two-page wizard that calibrates an indoor unit's TX oscillator. The start page picks
 * the unit and sends the start command; the calibrate page then reads, changes and finally stores
 * the value. All commands go through SendCalibrationCommand, where a negative result means
 * failure. A refusal by the node is kept apart from a missing answer, because an unanswered
 * command may still have taken effect. Each page therefore remembers whether a unit may be in
 * calibration mode (m_nMaybeOn, m_bShown) and sends a cancel when the wizard is left.
 */
#include "node-settings/OscCalibration.h"

#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <cstdlib>
#include <functional>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/CallActor.h"
#include "node-settings/NodeSettingsEnv.h"
#include "ovra/OvraCore.h"
#include "shell/app/HelpTopics.h"
#include "shell/progress/Prgs.h"
#include "ui/CfgCtrl.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

using tesk::cfgPageEnvironment;

namespace {
constexpr unsigned kDefStart = 20450, kDefSet = 20451, kDefStore = 20453, kDefCancel = 20454, kDefStatus = 20455;
constexpr unsigned kHelp = 61458;
constexpr int kMaxValue = 255;
// ReadStatus uses the bytes at index 5 and 6, so a shorter reply cannot be evaluated.
constexpr std::size_t kStatusLength = 7;


// The node's refusal with its reason; anything else as no communication.
std::string FailureText(const std::string& what, long r) {
    const std::string reason = QelRefusalText(r);
    if (!reason.empty()) return what + ": the node refused it (" + reason + ").";
    return what + "\n\n" + tesk::NsString(tesk::IDS_NS_NO_COMMUNICATION);
}

void Report(QWidget* parent, const std::string& what, long r) {
    fw::interaction().message(FailureText(what, r), fw::kOk | fw::kIconExclamation, kHelp, parent);
}

// A unit with no calibration running refuses the session's commands as a functional error.
bool NoCalibrationRunning(long r) {
    // Two decisions rest on this test: an unanswered store counts as done, and a cancel counts as
    // needless. A code added here changes both.
    return r == ovra::kFunctionalError || r == QEL_E_CFG_FUNCTIONAL_ERROR || r == QEL_E_EQS_FUNCTIONAL_ERROR;
}

// These texts begin the messages shown to the user; the status command is covered by the default.
const char* ActionName(unsigned definitionId) {
    switch (definitionId) {
        case kDefStart:
            return "Start TX Oscillator calibration";
        case kDefSet:
            return "Set TX Oscillator calibration value";
        case kDefStore:
            return "Store TX Oscillator calibration value";
        case kDefCancel:
            return "Cancel TX Oscillator calibration";
        default:
            return "TX Oscillator calibration status";
    }
}
}  // namespace

// Runs one command inside a progress runner and returns its result, negative on failure. The value
// is used by the set command alone, and answer is filled by the status command alone; the other
// commands leave it untouched. Without a link it fails at once and nothing is sent.
long tesk::SendCalibrationCommand(unsigned unit, unsigned definitionId, int value, std::vector<unsigned char>& answer) {
    COvraCore* link = cfgPageEnvironment().Link();
    if (!link) return QEL_E_FAIL;
    // Positive, so it cannot be taken for a failure code. If the runner ends before the actor has
    // run, outcome still holds 1 and the runner's own result is returned.
    constexpr long kNotRun = 1;
    long outcome = kNotRun;
    CCallActor actor([&]() -> long { return outcome = [&]() -> long {
        std::array<char, 4096> buffer{};
        const int size = static_cast<int>(buffer.size());
        if (definitionId == kDefSet) {
            CCfgInt item(definitionId, nullptr);
            item.SetValueFromString(std::to_string(value));
            return item.WriteOnceIntoNode(link, buffer.data(), size, unit, CFG_NO_PARAM, CFG_NO_PARAM);
        }
        // The caller needs the raw reply bytes, so the item only builds the command text and the
        // link sends it directly.
        if (definitionId == kDefStatus) {
            CCfgVoid item(definitionId, nullptr);
            const long x = item.GetExpandedFenkWriteCmd(buffer.data(), size, unit, CFG_NO_PARAM, CFG_NO_PARAM);
            if (x < 0) return x;
            // The string ends at the first zero byte, so the length sent is that of the command
            // and not the 4096 bytes of the buffer.
            const std::string request(buffer.data());
            std::array<BYTE, 4096> reply{};
            // Passed in as the room available in reply, and used afterwards as the number of bytes
            // received.
            int length = static_cast<int>(reply.size());
            const long s = link->SendMenuCommand(static_cast<int>(unit), reinterpret_cast<const BYTE*>(request.data()),
                                                 static_cast<int>(request.size()), reply.data(), &length, 1, -1, -1,
                                                 -1, -1, nullptr, CString());
            long result = s;
            if (CCfgObject::CFG_FENKCOMMAND_FAILED(result)) return result;
            // Copies just the received bytes, so the caller can judge the reply by its size; a
            // negative length gives an empty answer.
            answer.assign(reply.begin(), reply.begin() + std::max(length, 0));
            return 0;
        }
        // Start, store and cancel arrive here. They are sent by reading a string item once, and
        // the text that comes back in buffer is not passed on.
        CCfgString item(definitionId, nullptr);
        // The unit refuses a repeated store, having left calibration mode: the store goes out once.
        std::optional<ovra::SendOnceScope> once;
        // Held in an optional declared outside the condition, so that the scope is still in force
        // during the read below and ends when the lambda returns.
        if (definitionId == kDefStore) once.emplace();
        return item.ReadOnceFromNode(link, buffer.data(), size, unit, CFG_NO_PARAM, CFG_NO_PARAM);
    }(); });
    // One command: a cancelled one leaves the node as one that went unanswered.
    CPrgs runner(false, cfgPageEnvironment().MainWindow());
    runner.SetActor(&actor);
    const long r = runner.Send();
    // The command's own outcome when it went out: a Cancel during its wait shows as an answer that
    // never came, so the caller knows the node may have taken it.
    return r < 0 && outcome != kNotRun && outcome < 0 ? outcome : r;
}

bool tesk::CalibrationMayHaveStarted(long r) {
    // True for a failure that carries no refusal text and counts as an unconfirmed write. The set
    // and store commands use it as well as the start, to tell "not done" from "not known".
    return r < 0 && QelRefusalText(r).empty() && QelIsUnconfirmedWrite(r);
}

// ---- start page

OscillatorCalibrationStartPage::OscillatorCalibrationStartPage(int) : PropertyPage(350), m_pUnits(new QComboBox(this)) {
    setTitle("Oscillator Calibration Wizard");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("This Wizard will guide you through the oscillator calibration process. "
                                            "Follow the instruction carefully step by step. "),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(new QLabel(QStringLiteral("1) Select the indoor unit to calibrate:"), this));
    layout->addWidget(m_pUnits);
    auto* step2 = new QLabel(
        QStringLiteral("2) Connect the frequency counter to the Measurement Point of the selected indoor unit."), this);
    step2->setWordWrap(true);
    layout->addWidget(step2);
    layout->addWidget(new QLabel(QStringLiteral("3) Press Next to start calibration process."), this));
    layout->addStretch();
    addControl(kUnits, m_pUnits);
}

// Rebuilds the unit list from the current model on each activation, so the choice goes back to the
// first entry.
bool OscillatorCalibrationStartPage::onSetActive() {
    if (sheet()) sheet()->postWizardButtons(fw::kWizNext);
    m_pUnits->clear();
    m_nIua = m_nIub = 0;
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    // The third letter of the slot name selects the member: "IUB" has 'B' there, so its unit
    // number goes to m_nIub. A slot without a unit leaves its member at 0 and gets no entry in the
    // box.
    for (const char* slot : {"IUA", "IUB"}) {
        CQelFe* fe = ne ? ne->FindFeFromSlotName(slot) : nullptr;
        if (!fe) continue;
        (slot[2] == 'A' ? m_nIua : m_nIub) = fe->GetFeNumber();
        m_pUnits->addItem(QString::fromLatin1(slot));
    }
    m_pUnits->setCurrentIndex(0);
    return PropertyPage::onSetActive();
}

// Moves on only after the unit has accepted the start; each failure returns kStay. Pressing Next
// again for the same unit after a missing answer skips the cancel and simply sends the start once
// more.
int OscillatorCalibrationStartPage::onWizardNext() {
    const std::string slot = fw::fromQ(m_pUnits->currentText());
    // An empty box gives an empty text, which matches neither slot and ends up as 0.
    const unsigned unit = slot == "IUA" ? m_nIua : slot == "IUB" ? m_nIub : 0;
    // No indoor unit: nothing to calibrate.
    if (unit == 0 || !m_pCalibrate) return fw::kStay;
    // Another unit than the one whose start went unanswered: that one leaves calibration first.
    if (m_nMaybeOn != 0 && m_nMaybeOn != unit && !CancelUnconfirmedStart()) return fw::kStay;
    // The calibrate page must know its unit before it opens, because it reads the status as soon
    // as it becomes active. If the start fails, the next attempt sets the unit again.
    m_pCalibrate->SetUnit(unit);
    std::vector<unsigned char> answer;
    const long r = tesk::SendCalibrationCommand(unit, kDefStart, 0, answer);
    if (r < 0) {
        // No session starts. A start whose answer never came may have put the unit into calibration
        // mode: leaving the wizard cancels it.
        if (tesk::CalibrationMayHaveStarted(r)) {
            // Kept until a cancel is settled or a later start succeeds; a later refusal of the
            // start does not clear it.
            m_nMaybeOn = unit;
            fw::interaction().message(std::string(ActionName(kDefStart)) +
                                          ": no answer came. The unit may be in calibration mode; leaving the "
                                          "wizard cancels the calibration.\n\n" +
                                          tesk::NsString(tesk::IDS_NS_NO_COMMUNICATION),
                                      fw::kOk | fw::kIconExclamation, kHelp, this);
        } else {
            Report(this, ActionName(kDefStart), r);
        }
        return fw::kStay;
    }
    // The calibrate page has the session now, and cancels it when left.
    m_nMaybeOn = 0;
    // Zero lets the wizard go on to the next page.
    return 0;
}

// May keep the wizard open: when the cancel fails and the user chooses to stay, the unit remains
// remembered for the next try. Clearing it on success keeps onCancel from sending a second cancel.
bool OscillatorCalibrationStartPage::onQueryCancel() {
    if (m_nMaybeOn == 0) return true;
    if (!tesk::CancelCalibration(this, m_nMaybeOn, tesk::CalibrationLeave::AskToStay)) return false;
    m_nMaybeOn = 0;
    return true;
}

// At this point the wizard can no longer be held, so the user is told about a failure and the unit
// is forgotten either way.
void OscillatorCalibrationStartPage::onCancel() {
    if (m_nMaybeOn == 0) return;
    tesk::CancelCalibration(this, m_nMaybeOn, tesk::CalibrationLeave::Tell);
    m_nMaybeOn = 0;
}

// Used when the user switches units, for example from IUA, whose start went unanswered, to IUB.
// False means that the start for the new unit must not be sent yet.
bool OscillatorCalibrationStartPage::CancelUnconfirmedStart() {
    if (m_nMaybeOn == 0) return true;
    // Still maybe in calibration: the wizard stays on this unit, and a later leave tries again.
    if (!tesk::CancelCalibration(this, m_nMaybeOn, tesk::CalibrationLeave::Stay)) return false;
    m_nMaybeOn = 0;
    return true;
}

// ---- calibrate page

OscillatorCalibrationCalibratePage::OscillatorCalibrationCalibratePage(int) : PropertyPage(351) {
    setTitle("Oscillator Calibration Wizard");
    auto* layout = new QVBoxLayout(this);
    auto* text1 = new QLabel(QStringLiteral("The frequency counter should now show some value. Optimal frequency is "
                                            "37 721 020 Hz. You can adjust oscillator by pressing Up and Down "
                                            "arrows. Press Set button to set the new value."),
                             this);
    auto* text2 = new QLabel(
        QStringLiteral("When frequency is close to the optimal value press FINISH to store new calibration value."),
        this);
    for (QLabel* l : {text1, text2}) {
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    auto* grid = new QGridLayout;
    auto* value = new QLineEdit(this);
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    // The two arrow buttons share one parent widget, so the pair is registered as a single
    // control, kSpin.
    auto* spin = new QWidget(this);
    auto* spinLayout = new QHBoxLayout(spin);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->addWidget(up);
    spinLayout->addWidget(down);
    auto* set = new QPushButton(QStringLiteral("&Set"), this);
    auto* original = new QLineEdit(this);
    original->setReadOnly(true);
    auto* valueLabel = new QLabel(QStringLiteral("Set &value (0-255):"), this);
    valueLabel->setBuddy(value);
    grid->addWidget(valueLabel, 0, 0);
    grid->addWidget(value, 0, 1);
    grid->addWidget(spin, 0, 2);
    grid->addWidget(set, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Original value:"), this), 1, 0);
    grid->addWidget(original, 1, 1);
    layout->addLayout(grid);
    auto* note = new QLabel(QStringLiteral("Frequency is updated in 10 second intervals. The first reading in the "
                                           "frequency counter after each adjustment may be inaccurate. Check at "
                                           "least two readings before proceeding."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
    addControl(kValue, value);
    addControl(kOriginal, original);
    addControl(kSpin, spin);
    addControl(kSet, set);
    set->connect(set, &QPushButton::clicked, this, [this] { OnSetValue(); });
    // Each arrow click changes the value by one and sends it at once, without the Set button.
    up->connect(up, &QToolButton::clicked, this, [this] { OnDeltaposSpin(1); });
    down->connect(down, &QToolButton::clicked, this, [this] { OnDeltaposSpin(-1); });
}

bool OscillatorCalibrationCalibratePage::onSetActive() {
    if (sheet()) sheet()->postWizardButtons(fw::kWizFinish);
    PropertyPage::onSetActive();
    // Set before the status is read and whatever that read gives: the start was accepted, so the
    // session has to be cancelled on leaving even if no value could be shown.
    m_bShown = true;
    ReadStatus();
    return true;
}

// Takes the current and the original value from the status reply. If byte 5 is 130 and byte 6 is
// 128, the value edit shows 130, the original shows 128, and m_current becomes 130. On failure the
// user gets a message, and m_current and both edits stay as they were.
bool OscillatorCalibrationCalibratePage::ReadStatus() {
    std::vector<unsigned char> reply;
    const long r = tesk::SendCalibrationCommand(m_nUnit, kDefStatus, 0, reply);
    if (r < 0 || reply.size() < kStatusLength) {
        Report(this, ActionName(kDefStatus), r);
        return false;
    }
    m_current = reply[5];
    setItemText(kValue, std::to_string(reply[5]));
    setItemText(kOriginal, std::to_string(reply[6]));
    return true;
}

// Keeps m_current in step with the unit: the new value after success, the old one after a refusal,
// and no value at all when the answer is missing.
bool OscillatorCalibrationCalibratePage::SendValue(int value) {
    std::vector<unsigned char> answer;
    const long r = tesk::SendCalibrationCommand(m_nUnit, kDefSet, value, answer);
    if (r >= 0) {
        m_current = value;
        return true;
    }
    // A set whose answer never came may have been taken: the unit's value is no longer known.
    if (tesk::CalibrationMayHaveStarted(r)) m_current.reset();
    Report(this, ActionName(kDefSet), r);
    return false;
}

// Replaces whatever was typed with the last known value, or clears the edit when there is none.
void OscillatorCalibrationCalibratePage::ShowCurrent() {
    setItemText(kValue, m_current ? std::to_string(*m_current) : std::string());
}

void OscillatorCalibrationCalibratePage::OnSetValue() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string text = itemText(kValue);
    const int value = std::atoi(text.c_str());
    // Rejects an empty text, signs and blanks, so "-5" and " 7" are refused although atoi would
    // convert them. "300" passes this test and is stopped by the upper limit instead.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    QApplication::restoreOverrideCursor();
    if (!digits || value > kMaxValue) {
        // The unit takes 0..255; anything else is not sent.
        fw::interaction().message(CfgCtrlLoadString(112), fw::kOk | fw::kIconExclamation, kHelp, this);
    } else {
        // The distance is judged from the unit's own value: not known, the step counts as a large one.
        if (!m_current) ReadStatus();
        // The limit applies in both directions and includes its end points. An empty m_current
        // makes this false before it is dereferenced, and the user is then asked.
        const bool near = m_current && value - *m_current >= -kQuietSteps && value - *m_current <= kQuietSteps;
        if (near || fw::interaction().message("Changing value more than 10 steps may cut the hop traffic. Do you "
                                              "want to send this walue anyway?",
                                              fw::kYesNo | fw::kIconExclamation, kHelp, this) == fw::IdYes)
            SendValue(value);
    }
    // Reached on every path, also after a bad text or a No, so the edit ends up showing the unit's
    // value rather than the typed one. If the read fails, the last known value is used.
    if (!ReadStatus()) ShowCurrent();
}

// Counts from m_current and ignores text typed but not yet set: with 120 in the unit and 200 in
// the edit, one step up sends 121.
void OscillatorCalibrationCalibratePage::OnDeltaposSpin(int delta) {
    // A step from the unit's value: not known, it is read first; still not known, nothing is sent.
    if (!m_current && !ReadStatus()) return;
    const int next = *m_current + delta;
    // At 255 a step up gives 256, and at 0 a step down gives -1; both are dropped without a
    // message.
    if (next < 0 || next > kMaxValue) return;
    // OnSetValue takes its number from the edit, so the text must be in place before the call.
    setItemText(kValue, std::to_string(next));
    OnSetValue();
}

// Stores the value after a confirmation and closes the wizard only if the store is taken as done.
bool OscillatorCalibrationCalibratePage::onWizardFinish() {
    if (fw::interaction().message("This will store new value. Old value can not be restored anymore afterwards!",
                                  fw::kYesNo | fw::kIconExclamation, kHelp, this) != fw::IdYes)
        return false;
    std::vector<unsigned char> answer;
    long r = tesk::SendCalibrationCommand(m_nUnit, kDefStore, 0, answer);
    // Unanswered, the store is judged by the unit: out of calibration mode, it stored.
    long status = 0;
    if (r < 0 && tesk::CalibrationMayHaveStarted(r)) {
        // Three results are possible. A "no calibration running" refusal means the store took
        // effect, and r becomes 0. A normal status reply means the unit is still calibrating, so
        // the store is reported as failed. Any other failure leaves the question open, and the
        // message says so.
        status = tesk::SendCalibrationCommand(m_nUnit, kDefStatus, 0, answer);
        if (NoCalibrationRunning(status)) r = 0;
    }
    if (r < 0) {
        // Not stored: the wizard stays, so the user can try again or cancel.
        std::string text = FailureText(ActionName(kDefStore), r);
        if (status < 0) text += "\n\nThe unit may or may not have stored the new value.";
        fw::interaction().message(text, fw::kOk | fw::kIconExclamation, kHelp, this);
        return false;
    }
    // The session has ended with the store, so closing the wizard must not send a cancel.
    m_bShown = false;
    return true;
}

// Lets the wizard close when the cancel went through, when no calibration was running, or when the
// user accepts the doubt. Clearing m_bShown then makes a following onCancel do nothing.
bool OscillatorCalibrationCalibratePage::onQueryCancel() {
    if (!m_bShown) return true;
    if (!tesk::CancelCalibration(this, m_nUnit, tesk::CalibrationLeave::AskToStay)) return false;
    m_bShown = false;
    return true;
}

void OscillatorCalibrationCalibratePage::onCancel() {
    if (!m_bShown) return;
    // Cleared without waiting for the result, since the page closes whatever the unit answers.
    m_bShown = false;
    tesk::CancelCalibration(this, m_nUnit, tesk::CalibrationLeave::Tell);
}

// Returns true when the caller may treat the calibration as left, which is not the same as a
// confirmed cancel. If the outcome is in doubt, the leave mode decides: Tell informs and returns
// true, Stay informs and returns false, and AskToStay returns true only for a Yes.
bool tesk::CancelCalibration(QWidget* parent, unsigned unit, CalibrationLeave leave) {
    std::vector<unsigned char> answer;
    const long r = SendCalibrationCommand(unit, kDefCancel, 0, answer);
    if (r >= 0) return true;
    const std::string what = ActionName(kDefCancel);
    if (NoCalibrationRunning(r)) {
        // An answer: the unit is not in calibration mode, so a start whose answer was lost never
        // reached it (or the unit ended the calibration itself).
        fw::interaction().message(what + ": the node refused it (" + QelRefusalText(r) +
                                      "): the unit has no calibration running, so it is not in calibration "
                                      "mode.",
                                  fw::kOk | fw::kIconInformation, kHelp, parent);
        return true;
    }
    std::string text = FailureText(what, r);
    text += "\n\nThe unit may still be in calibration mode.";
    if (leave == CalibrationLeave::Tell) {
        fw::interaction().message(text, fw::kOk | fw::kIconExclamation, kHelp, parent);
        return true;
    }
    if (leave == CalibrationLeave::Stay) {
        fw::interaction().message(text + " The wizard stays with this unit: cancel it again, or leave the wizard.",
                                  fw::kOk | fw::kIconExclamation, kHelp, parent);
        return false;
    }
    text +=
        "\n\nLeave the wizard anyway?\n\nYes leaves it with the unit maybe in calibration mode, No keeps the "
        "wizard open so that you can cancel the calibration again.";
    return fw::interaction().message(text, fw::kYesNo | fw::kIconExclamation, kHelp, parent) == fw::IdYes;
}

void tesk::RunOscillatorCalibration(QWidget* parent) {
    auto& env = cfgPageEnvironment();
    // Leaves before the refresh is suspended, so there is nothing to restore on this path.
    if (env.ConnectionState() != 2) return;
    // Automatic refresh stays off for the whole wizard; ApplyRefreshSettings turns the user's
    // settings back on after the inner block has destroyed the sheet and the pages.
    env.SuspendAutoRefresh();
    {
        OscillatorCalibrationStartPage start;
        OscillatorCalibrationCalibratePage calibrate;
        // The start page needs this pointer to hand over the chosen unit; without it Next stays on
        // the page.
        start.SetCalibratePage(&calibrate);
        fw::PropertySheet sheet("Oscillator Calibration Wizard", parent);
        sheet.setHelpContext(tesk::help::kOscillatorCalibration);
        sheet.setWizardMode(true);
        sheet.addPage(&start);
        sheet.addPage(&calibrate);
        sheet.doModal();
        // The pages are local objects, so they are taken out of the sheet before the block ends
        // and destroys them.
        sheet.removePage(&calibrate);
        sheet.removePage(&start);
    }
    env.ApplyRefreshSettings();
}
