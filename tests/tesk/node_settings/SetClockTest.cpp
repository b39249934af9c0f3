// The node clock: its requests, the wall-clock time it writes whatever the computer's zone, and the
// dialog against the simulated node (running pickers, read and write failures).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/SetClockDlg.h"
#include "nodesim/src/SimNode.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/Shots.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

// A time zone for the test's length.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_old) setenv("TZ", m_old->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST(NodeClock, WriteRequestCarriesTheTimeBigEndianAndEndsWithCr) {
    const auto zero = CNESClock::WriteRequest(0);
    std::vector<std::uint8_t> expected{'k', ':', '1', '1', ',', '5', '0', ',', '3', '0', ',', '1', 0x00, '1', 0x00, 0x08};
    expected.insert(expected.end(), 8, 0x00);
    expected.push_back(0x0D);
    EXPECT_EQ(zero, expected);
    const auto time = CNESClock::WriteRequest(0x0102030405060708ull);
    ASSERT_EQ(time.size(), 25u);
    EXPECT_EQ(std::vector<std::uint8_t>(time.begin() + 16, time.begin() + 24),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(NodeClock, ReadRequestIsTheTwelveCommandBytesWithoutCr) {
    const auto read = CNESClock::ReadRequest();
    EXPECT_EQ(read, (std::vector<std::uint8_t>{'k', ':', '1', '1', ',', '5', '0', ',', '3', '0', ',', '0'}));
}

TEST(NodeClock, OnlyAWholeReplyGivesATime) {
    // The answer frame's four header bytes (count 8), then the time big-endian, then ETX.
    const std::vector<std::uint8_t> full{0x02, '1', 0, 8, 0x00, 0x00, 0x01, 0x9B, 0x76, 0x0E, 0x3C, 0x00, 0x03};
    struct Case {
        int length;
        bool taken;
    };
    for (const Case c : {Case{13, true}, Case{12, true}, Case{11, false}, Case{8, false}, Case{7, false}, Case{0, false}}) {
        std::uint64_t time = 42;
        EXPECT_EQ(CNESClock::ParseReadReply(full.data(), c.length, time), c.taken) << c.length;
        EXPECT_EQ(time, c.taken ? 0x0000019B760E3C00ull : 42u) << c.length;
    }
    // Seven time bytes and the ETX make twelve bytes too: the frame's count tells them apart.
    std::vector<std::uint8_t> cut{0x02, '1', 0, 7, 0x00, 0x00, 0x01, 0x9B, 0x76, 0x0E, 0x3C, 0x03};
    std::uint64_t time = 42;
    EXPECT_FALSE(CNESClock::ParseReadReply(cut.data(), static_cast<int>(cut.size()), time));
    EXPECT_EQ(time, 42u);
}

TEST(NodeClock, WallClockIsWrittenWithoutTheZoneOffset) {
    for (const char* tz : {"EET-2", "JST-9", "UTC0", "EST5EDT"}) {
        ScopedTimeZone zone(tz);
        // 2000-01-01 12:00:00 counted from 1970-01-01 00:00:00, no offset applied.
        EXPECT_EQ(tesk::WallClockToNodeTime(QDate(2000, 1, 1), QTime(12, 0, 0)), 946728000000ull) << tz;
        // A summer date: no daylight saving either.
        EXPECT_EQ(tesk::WallClockToNodeTime(QDate(2020, 7, 1), QTime(0, 0, 30, 999)), 1593561630000ull) << tz;
    }
}

class SetClockFlow : public tesktest::NodeSettingsFlow {
protected:
    // Runs the dialog from the main window's command.
    int run(const std::function<void(CSetClock&)>& act) {
        tesktest::ModalWatch<CSetClock> watch([&](CSetClock& d) { act(d); });
        app->GetMainFrame()->runCommand(32188);
        return watch.count();
    }
    std::string clockValue() { return link.node().value("sim:clock").value_or("<none>"); }
    static void press(CSetClock& d, int id) { d.control<QPushButton>(id)->click(); }
};

TEST_F(SetClockFlow, SetsTheEnteredWallClockFromAZoneEastOfUtc) {
    ScopedTimeZone zone("EET-2");
    EXPECT_EQ(run([](CSetClock& d) {
                  EXPECT_EQ(d.itemText(CSetClock::kCurrent).empty(), false);
                  EXPECT_NE(d.itemText(CSetClock::kCurrent), "Not readable");
                  d.control<QDateEdit>(CSetClock::kDate)->setDate(QDate(2000, 1, 1));
                  d.control<QTimeEdit>(CSetClock::kTime)->setTime(QTime(12, 0, 0));
                  tesktest::shoot(d, "set-clock.png");
                  press(d, fw::IdOk);
              }),
              1);
    EXPECT_EQ(clockValue(), "946728000000");
}

TEST_F(SetClockFlow, PickersRunUntilTheUserEditsOne) {
    run([](CSetClock& d) {
        ASSERT_TRUE(d.IsRunning());
        auto* date = d.control<QDateEdit>(CSetClock::kDate);
        auto* time = d.control<QTimeEdit>(CSetClock::kTime);
        {
            const QSignalBlocker b1(date), b2(time);
            date->setDate(QDate(2010, 12, 31));
            time->setTime(QTime(23, 59, 59));
        }
        d.OnTick();
        EXPECT_EQ(d.PickedDate(), QDate(2011, 1, 1));
        EXPECT_EQ(d.PickedTime(), QTime(0, 0, 0));
        EXPECT_TRUE(d.IsRunning());
        // The user changes only the date: the time stays where it was.
        date->setDate(QDate(2011, 2, 3));
        EXPECT_FALSE(d.IsRunning());
        EXPECT_EQ(d.PickedTime(), QTime(0, 0, 0));
        // Dates after 17 January 2038 are not taken.
        date->setDate(QDate(2038, 6, 1));
        EXPECT_LE(d.PickedDate(), QDate(2038, 1, 17));
        press(d, fw::IdCancel);
    });
    // received() hands out a copy: take one, so both ends belong to the same vector.
    const std::vector<std::string> received = link.node().received();
    EXPECT_TRUE(std::none_of(received.begin(), received.end(),
                             [](const std::string& t) { return t.rfind("k:11,50,30,1", 0) == 0; }));
}

// The time just set reads back as it was entered, whatever the computer's zone.
TEST_F(SetClockFlow, TheTimeSetReadsBackUnchangedInEveryZone) {
    for (const char* tz : {"EST5EDT", "JST-9"}) {
        SCOPED_TRACE(tz);
        ScopedTimeZone zone(tz);
        run([](CSetClock& d) {
            d.control<QDateEdit>(CSetClock::kDate)->setDate(QDate(2001, 2, 3));
            d.control<QTimeEdit>(CSetClock::kTime)->setTime(QTime(10, 30, 15));
            press(d, fw::IdOk);
        });
        // Hold the node's clock where it was set, so the read meets the very value.
        link.node().alarmStore()->setNodeTime(std::stoull(clockValue()), true);
        std::string shown;
        run([&](CSetClock& d) {
            shown = d.itemText(CSetClock::kCurrent);
            press(d, fw::IdCancel);
        });
        EXPECT_NE(shown.find("10:30:15"), std::string::npos) << shown;
        EXPECT_NE(shown.find("read at "), std::string::npos) << shown;
    }
}

// Typed digits land in the time field and stop the running clock; ticks no longer move the field.
TEST_F(SetClockFlow, TypedTimeStaysAndStopsTheRunningClock) {
    run([](CSetClock& d) {
        ASSERT_TRUE(d.IsRunning());
        auto* time = d.control<QTimeEdit>(CSetClock::kTime);
        time->setFocus();
        time->setCurrentSection(QDateTimeEdit::HourSection);
        time->setSelectedSection(QDateTimeEdit::HourSection);
        for (const char* digit : {"0", "7"}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (digit[0] - '0'), Qt::NoModifier,
                            QString::fromLatin1(digit));
            QApplication::sendEvent(time, &press);
        }
        EXPECT_FALSE(d.IsRunning());
        EXPECT_EQ(d.PickedTime().hour(), 7);
        const QTime typed = d.PickedTime();
        if (d.IsRunning()) d.OnTick();
        EXPECT_EQ(d.PickedTime(), typed);
        press(d, fw::IdCancel);
    });
}

// A single click into a section and typed digits, as a user gives them: the click lands in the
// field, the keys go to the widget that has the focus.
TEST_F(SetClockFlow, ASingleClickIntoASectionLetsTypedDigitsReplaceIt) {
    struct Case {
        int section;  // 0 hour, 1 minute, 2 second
        QTime want;
    };
    const Case cases[] = {{0, QTime(7, 45, 30)}, {1, QTime(19, 7, 30)}, {2, QTime(19, 45, 7)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        run([&](CSetClock& d) {
            auto* time = d.control<QTimeEdit>(CSetClock::kTime);
            time->setTime(QTime(19, 45, 30));
            d.activateWindow();
            time->setFocus();
            auto* field = time->findChild<QLineEdit*>();
            ASSERT_NE(field, nullptr);
            // Just inside the section's first digit.
            const QFontMetrics fm(field->font());
            const int x = field->contentsRect().left() + field->textMargins().left() + 2 +
                          fm.horizontalAdvance(QStringLiteral("19:45:30").left(3 * c.section)) +
                          fm.horizontalAdvance(QLatin1Char('1')) / 2;
            const QPoint at(x, field->height() / 2);
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent e(type, at, field->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
                QApplication::sendEvent(field, &e);
            }
            QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : time;
            for (char digit : {'0', '7'}) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (digit - '0'), Qt::NoModifier,
                                QString(QLatin1Char(digit)));
                QApplication::sendEvent(keys, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + (digit - '0'), Qt::NoModifier,
                                  QString(QLatin1Char(digit)));
                QApplication::sendEvent(keys, &release);
            }
            EXPECT_EQ(d.PickedTime(), c.want) << d.PickedTime().toString().toStdString();
            EXPECT_FALSE(d.IsRunning());
            press(d, fw::IdCancel);
        });
    }
}

TEST_F(SetClockFlow, UnreadableClockStillSetsAndARefusedWriteKeepsTheDialog) {
    link.node().injectFault("k:11,50,30,0", sim::Fault::RefuseFunctional);
    link.node().injectFault("k:11,50,30,1", sim::Fault::RefuseFunctional, 1);
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    const std::string before = clockValue();
    int tries = 0;
    run([&](CSetClock& d) {
        EXPECT_EQ(d.itemText(CSetClock::kCurrent), "Not readable");
        EXPECT_FALSE(d.IsReadable());
        d.control<QDateEdit>(CSetClock::kDate)->setDate(QDate(2001, 2, 3));
        d.control<QTimeEdit>(CSetClock::kTime)->setTime(QTime(4, 5, 6));
        press(d, fw::IdOk);  // refused once: stays open
        ++tries;
        EXPECT_FALSE(d.isFinished());
        EXPECT_EQ(d.itemText(CSetClock::kCurrent), "Not readable");
        press(d, fw::IdOk);
        ++tries;
    });
    EXPECT_EQ(tries, 2);
    std::vector<std::string> texts;
    for (const auto& m : ui.messages()) texts.push_back(m.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Cannot read the network element clock.\nThe node refused it: "
                                               "functional error.",
                                               "Cannot set the network element clock.\nThe node refused it: "
                                               "functional error."}));
    EXPECT_NE(before, clockValue());
    EXPECT_EQ(clockValue(), std::to_string(tesk::WallClockToNodeTime(QDate(2001, 2, 3), QTime(4, 5, 6))));
}

// A clock write that got no answer may have reached the node: the user is told the clock may be set,
// never that it cannot be. A refusal is an answer and keeps its reason; the dialog stays open for another
// try.
TEST_F(SetClockFlow, AClockWriteWithoutItsAnswerMayHaveSetTheClock) {
    const std::string mayBeSet =
        "The network element clock may have been set: the node's answer to the new time was lost.";
    struct Case {
        const char* name;
        sim::Fault fault;
        const std::string& said;
        bool taken;           // the node holds the new time afterwards
        bool cancel = false;  // the user cancels the wait for the answer
    };
    const std::string refused =
        "Cannot set the network element clock.\nThe node refused it: functional error.";
    for (const Case& c : {Case{"refused", sim::Fault::RefuseFunctional, refused, false},
                          Case{"silent", sim::Fault::Silence, mayBeSet, false},
                          Case{"answer lost", sim::Fault::AnswerLost, mayBeSet, true},
                          Case{"cancelled", sim::Fault::Silence, mayBeSet, false, true}}) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        link.node().injectFault("k:11,50,30,1", c.fault);
        link.node().clearReceived();
        ui.clear();
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
        const std::string before = clockValue();
        const QDate date(2003, 4, 5);
        std::optional<tesktest::CancelWhenOffered> cancel;
        run([&](CSetClock& d) {
            d.control<QDateEdit>(CSetClock::kDate)->setDate(date);
            d.control<QTimeEdit>(CSetClock::kTime)->setTime(QTime(6, 7, 8));
            if (c.cancel)
                cancel.emplace(clock->clock(), [this] {
                    const auto got = link.node().received();
                    return std::any_of(got.begin(), got.end(),
                                       [](const std::string& t) { return t.rfind("k:11,50,30,1", 0) == 0; });
                });
            press(d, fw::IdOk);
            if (cancel) EXPECT_EQ(cancel->pressed, 1);
            cancel.reset();
            EXPECT_FALSE(d.isFinished());
            link.node().clearFaults();
            press(d, fw::IdCancel);
        });
        ASSERT_EQ(ui.messages().size(), 1u);
        const std::string& text = ui.messages()[0].text;
        EXPECT_EQ(text.rfind(c.said, 0), 0u) << text;
        EXPECT_EQ(clockValue() != before, c.taken) << clockValue();
    }
}

// The clock read as the dialog opens says why it failed, as the write does: refused, unanswered, an
// answer too short to hold a time, or the user's Cancel of the read.
TEST_F(SetClockFlow, AClockReadTheNodeRefusedOrLeftUnansweredSaysWhy) {
    struct Case {
        const char* name;
        sim::Fault fault;
        const char* reason;
        const char* replyBytes = nullptr;  // the clock's answer cut to this many bytes
        bool cancel = false;               // the user cancels the read while the node is silent
    };
    for (const Case& c : {Case{"refused", sim::Fault::RefuseIllegal, "\nThe node refused it: "},
                          Case{"refused functional", sim::Fault::RefuseFunctional,
                               "\nThe node refused it: functional error"},
                          Case{"silent", sim::Fault::Silence, "\nThe node did not answer."},
                          Case{"too short", sim::Fault::None, "\nThe node's answer is too short to hold a time.", "4"},
                          Case{"cancelled", sim::Fault::Silence, "\nThe read was cancelled.", nullptr, true}}) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        link.node().setValue("sim:clock-reply-bytes", c.replyBytes ? c.replyBytes : "");
        if (c.fault != sim::Fault::None) link.node().injectFault("k:11,50,30,0", c.fault);
        link.node().clearReceived();
        ui.clear();
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
        std::optional<tesktest::CancelWhenOffered> cancel;
        if (c.cancel)
            cancel.emplace(clock->clock(), [this] {
                const auto got = link.node().received();
                return std::find(got.begin(), got.end(), "k:11,50,30,0") != got.end();
            });
        run([](CSetClock& d) {
            EXPECT_EQ(d.itemText(CSetClock::kCurrent), "Not readable");
            press(d, fw::IdCancel);
        });
        if (cancel) EXPECT_EQ(cancel->pressed, 1);
        cancel.reset();
        link.node().clearFaults();
        ASSERT_EQ(ui.messages().size(), 1u);
        const std::string& text = ui.messages()[0].text;
        EXPECT_EQ(text.rfind("Cannot read the network element clock.", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    link.node().setValue("sim:clock-reply-bytes", "");
}

TEST_F(SetClockFlow, ShortClockReplyIsAFailureWithoutATime) {
    CNESClock clock(tesk::cfgPageEnvironment().Link());
    std::uint64_t time = 7;
    ASSERT_EQ(clock.ReadClock(time), 0);
    EXPECT_EQ(std::to_string(time), clockValue());
    for (const char* bytes : {"7", "3", "0"}) {
        link.node().setValue("sim:clock-reply-bytes", bytes);
        time = 7;
        EXPECT_LT(clock.ReadClock(time), 0) << bytes;
        EXPECT_EQ(time, 7u) << bytes;
    }
    // The dialog says the clock cannot be read instead of showing a made-up time.
    link.node().setValue("sim:clock-reply-bytes", "4");
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    run([](CSetClock& d) {
        EXPECT_EQ(d.itemText(CSetClock::kCurrent), "Not readable");
        press(d, fw::IdCancel);
    });
}

}  // namespace
