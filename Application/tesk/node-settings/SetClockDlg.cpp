#include "node-settings/SetClockDlg.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <functional>

#include "CfgItems/CfgObject.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/ProgressInfo.h"
#include "base/Clock.h"
#include "cross-connections/core/CcoCommands.h"
#include "node-settings/CallActor.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OkCancelRow.h"
#include "ovra/OvraCore.h"
#include "shell/app/NodeTimeHandler.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/Prgs.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

using tesk::cfgPageEnvironment;

namespace {
const char* const kReadCommand = "k:11,50,30,0";
const char* const kWriteCommand = "k:11,50,30,1";
constexpr int kTimerMs = 1000;


long Send(COvraCore* link, const std::uint8_t* request, int length, std::array<std::uint8_t, 4096>& reply, int& got) {
    if (!link) return QEL_E_FAIL;
    got = static_cast<int>(reply.size());
    return link->SendMenuCommand(0, request, length, reply.data(), &got, 1, -1, -1, -1, -1, nullptr, CString());
}

CapwFrameWnd* Frame() {
    return dynamic_cast<CapwFrameWnd*>(cfgPageEnvironment().MainWindow());
}

// A key, a wheel turn or a click in a picker is the user taking it over: the pickers stop running
// before the keystroke lands, so typed digits stay.
class TouchWatch : public QObject {
public:
    TouchWatch(QObject* parent, std::function<void()> touched)
        : QObject(parent), m_touched(std::move(touched)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::Wheel:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                m_touched();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> m_touched;
};

// A single click selects the section it lands in, so typed digits replace it: with only a cursor
// in the section the picker takes no digits, and only a double-click would work.
class SectionOnClick : public QObject {
public:
    explicit SectionOnClick(QDateTimeEdit* picker) : QObject(picker), m_picker(picker) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            m_picker->setSelectedSection(m_picker->currentSection());
        return QObject::eventFilter(watched, e);
    }

private:
    QDateTimeEdit* m_picker;
};
}  // namespace

// ---- the node clock

std::vector<std::uint8_t> CNESClock::WriteRequest(std::uint64_t time) {
    std::array<std::uint8_t, 8> payload{};
    for (int i = 0; i < 8; ++i) payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(time >> (56 - 8 * i));
    return BuildNodeBinaryRequest(kWriteCommand, payload.data(), payload.size());
}

long CNESClock::WriteClock(std::uint64_t time) {
    const std::vector<std::uint8_t> request = WriteRequest(time);
    std::array<std::uint8_t, 4096> reply{};
    int got = 0;
    return Send(m_pLink, request.data(), static_cast<int>(request.size()), reply, got);
}

std::vector<std::uint8_t> CNESClock::ReadRequest() {
    const std::string text = kReadCommand;
    return {text.begin(), text.end()};
}

bool CNESClock::ParseReadReply(const std::uint8_t* reply, int length, std::uint64_t& time) {
    // The answer frame: STX, '1', the big-endian count of the bytes that follow, the bytes, ETX. The
    // count says whether the eight time bytes are all there (the ETX alone could make up the length).
    if (!reply || length < 12 || ((reply[2] << 8) | reply[3]) < 8) return false;
    std::uint64_t t = 0;
    for (int i = 4; i < 12; ++i) t = (t << 8) | reply[i];
    time = t;
    return true;
}

long CNESClock::ReadClock(std::uint64_t& time) {
    const std::vector<std::uint8_t> request = ReadRequest();
    std::array<std::uint8_t, 4096> reply{};
    int got = 0;
    const long r = Send(m_pLink, request.data(), static_cast<int>(request.size()), reply, got);
    // A reply that cannot hold the whole time is no time at all: neither stale bytes nor success.
    if (r == 0 && !ParseReadReply(reply.data(), got, time)) return QEL_E_INVALID_DATA;
    return r;
}

std::uint64_t tesk::WallClockToNodeTime(const QDate& date, const QTime& time) {
    const QTime whole(time.hour(), time.minute(), time.second());
    const qint64 seconds = QDateTime(date, whole, Qt::UTC).toSecsSinceEpoch();
    return static_cast<std::uint64_t>(seconds < 0 ? 0 : seconds) * 1000u;
}

// ---- the dialog

CSetClock::CSetClock(QWidget* parent) : fw::Dialog(kDialogId, parent), m_pTimer(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Set Node Clock"));
    auto* date = new QDateEdit(this);
    auto* time = new QTimeEdit(this);
    auto* current = new QLineEdit(this);
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));  // the program's date form
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    current->setReadOnly(true);
    current->setMinimumWidth(current->fontMetrics().horizontalAdvance(
                                 QStringLiteral("00:00:00 00/00/0000, read at 00:00:00 (computer clock)")) +
                             12);
    addControl(kDate, date);
    addControl(kTime, time);
    addControl(kCurrent, current);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Date:"), date);
    form->addRow(QStringLiteral("&Time:"), time);
    form->addRow(QStringLiteral("Current node clock:"), current);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    QHBoxLayout* row = tesk::OkCancelRow(*this);
    QPushButton* help = addButton(kHelpButton, "&Help");
    row->addWidget(help);
    onCommand(kHelpButton, [this] { onHelp(); });
    layout->addLayout(row);
    // The pickers start at the computer's clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(base::wallNow());
    date->setDate(now.date());
    time->setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    date->connect(date, &QDateEdit::dateChanged, this, [this] { OnPickerChanged(); });
    time->connect(time, &QTimeEdit::timeChanged, this, [this] { OnPickerChanged(); });
    auto* watch = new TouchWatch(this, [this] { OnPickerChanged(); });
    for (QWidget* picker : {static_cast<QWidget*>(date), static_cast<QWidget*>(time)}) {
        picker->installEventFilter(watch);
        for (QWidget* part : picker->findChildren<QWidget*>()) part->installEventFilter(watch);
        // Text typed into the field is the user's too, whichever widget took the key.
        for (QLineEdit* text : picker->findChildren<QLineEdit*>()) {
            text->connect(text, &QLineEdit::textEdited, this, [this] { OnPickerChanged(); });
            text->installEventFilter(new SectionOnClick(static_cast<QDateTimeEdit*>(picker)));
        }
    }
    m_pTimer->setInterval(kTimerMs);
    m_pTimer->connect(m_pTimer, &QTimer::timeout, this, [this] { OnTick(); });
}

long CSetClock::RunOnNode(const std::function<long(CNESClock&)>& work, bool read) {
    COvraCore* link = cfgPageEnvironment().Link();
    CCallActor actor(
        [&]() -> long {
            CNESClock clock(link);
            long r = work(clock);
            // An answer too short to hold a time is said as such, not as the link's failure.
            if (r == QEL_E_INVALID_DATA) return r;
            // A refusal ('?', '!', '#') is a failure too.
            CCfgObject::CFG_FENKCOMMAND_FAILED(r);
            return r;
        },
        read ? "Reading the node clock..." : "Setting the node clock...");
    // One command: a cancelled one leaves the node as one that went unanswered.
    CPrgs runner(static_cast<int>(read ? kCaptionRefreshing : kCaptionSending), false, this);
    runner.SetActor(&actor);
    return runner.Send();
}

bool CSetClock::onInitDialog() {
    fw::Dialog::onInitDialog();
    std::string text;
    bool asked = true;
    if (CapwFrameWnd* frame = Frame()) asked = frame->ConfirmReadFromNode();
    long r = QEL_E_FAIL;
    if (asked) {
        std::uint64_t nodeTime = 0;
        r = RunOnNode([&nodeTime](CNESClock& c) { return c.ReadClock(nodeTime); }, true);
        if (r == 0) {
            // The node keeps its wall clock without a zone: shown as it stands, with the moment of
            // the read on this computer's clock, since the two clocks may differ.
            CNodeTimeHandler::FormatWallClock(text, 3, nodeTime);
            text += ", read at " + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString() +
                    " (computer clock)";
        }
    }
    if (!asked || r != 0)
        fw::interaction().message(tesk::ClockNotReadText(asked ? r : 0), fw::kOk | fw::kIconExclamation, 0, this);
    if (asked && r != 0) {
        m_bReadable = false;
        text = "Not readable";
    }
    if (auto* date = control<QDateEdit>(kDate))
        date->setDateRange(QDate(1999, 10, 1), QDate(2038, 1, 17));
    setItemText(kCurrent, text);
    m_pTimer->start();
    return true;
}

bool CSetClock::IsRunning() const {
    return m_pTimer->isActive();
}

QDate CSetClock::PickedDate() const {
    return control<QDateEdit>(kDate)->date();
}

QTime CSetClock::PickedTime() const {
    return control<QTimeEdit>(kTime)->time();
}

void CSetClock::OnTick() {
    auto* date = control<QDateEdit>(kDate);
    auto* time = control<QTimeEdit>(kTime);
    const QDateTime next = QDateTime(date->date(), time->time()).addSecs(1);
    // The dialog's own moves are no user edit.
    const QSignalBlocker b1(date), b2(time);
    date->setDate(next.date());
    time->setTime(next.time());
}

void CSetClock::OnPickerChanged() {
    m_pTimer->stop();
}

void CSetClock::onOK() {
    const std::uint64_t nodeTime = tesk::WallClockToNodeTime(PickedDate(), PickedTime());
    bool asked = true;
    if (CapwFrameWnd* frame = Frame()) asked = frame->ConfirmSendToNode();
    long wrote = RESULT_CANCELLED;
    const long r =
        asked ? RunOnNode([nodeTime, &wrote](CNESClock& c) { return wrote = c.WriteClock(nodeTime); }, false)
              : -1;
    if (asked && r >= 0) {
        m_pTimer->stop();
        fw::Dialog::onOK();
        return;
    }
    // A Cancel that cut the wait for the answer leaves the write's own outcome to tell.
    fw::interaction().message(tesk::ClockNotSetText(asked ? (r == RESULT_CANCELLED ? wrote : r) : 0),
                              fw::kOk | fw::kIconExclamation, 0, this);
}

std::string tesk::ClockNotReadText(long result) {
    const std::string text = "Cannot read the network element clock.";
    if (result == QEL_E_INVALID_DATA) return text + "\nThe node's answer is too short to hold a time.";
    if (result == RESULT_CANCELLED || result == QEL_E_CANCELLED || result == QEL_E_STOPPED ||
        result == QEL_E_CFG_COMMAND_NOT_SENT || result == ovra::kCancelled || result == ovra::kCancelledBeforeSend)
        return text + "\nThe read was cancelled.";
    return QelWithReason(text, result);
}

std::string tesk::ClockNotSetText(long result) {
    // The node may have taken a time whose answer never came: "cannot set" would be a guess.
    if (QelIsUnconfirmedWrite(result))
        return "The network element clock may have been set: the node's answer to the new time was lost.\n"
               "Read the node's clock again to see the time it holds.";
    if (result == RESULT_CANCELLED || QelIsNotSent(result))
        return "Cannot set the network element clock.\nThe setting was cancelled before it was sent.";
    return QelWithReason("Cannot set the network element clock.", result);
}

void tesk::OpenSetClockDialog() {
    if (cfgPageEnvironment().ConnectionState() != 2) return;
    CSetClock dlg(nullptr);
    dlg.doModal();
}
