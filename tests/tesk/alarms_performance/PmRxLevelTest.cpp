// RX-level monitoring on the simulated node: reads and the reset run off the window's thread and the
// wait after a reset is a timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <memory>
#include <thread>

#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "alarms-performance/PmMeasWindows.h"
#include "alarms-performance/PmRxLevelDlg.h"
#include "alarms-performance/core/PmRxLevel.h"
#include "node-settings/SelectObjDlg.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/pm_store.h"
#include "shell/app/HelpTopics.h"
#include "shell/ops/FrameTools.h"
#include "shell/ops/NodeOps.h"
#include "tesk/ConnectFixture.h"
#include "tesk/HelpAsked.h"
#include "tesk/ModalWatch.h"
#include "tesk/Shots.h"
#include "ui/TreeView.h"

namespace {

class PmRxLevel : public tesktest::ConnectFlow {
protected:
    PmRxLevel() : ConnectFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installPmMeasWindows();
        ASSERT_TRUE(start());
        ASSERT_TRUE(connection().Connect());
        uiThread = std::this_thread::get_id();
    }
    static void settle(CRXLevelMonitoringDialog& d) {
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            d.Reader().Join();
            QApplication::processEvents();
        }
    }
    static std::string value(CRXLevelMonitoringDialog& d, const char* item) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            if (d.List()->topLevelItem(i)->text(0) == item) return d.List()->topLevelItem(i)->text(1).toStdString();
        return "(none)";
    }
    // Waits for the command to reach the node (the reader thread sends it).
    bool waitSent(const char* command) {
        const auto sent = [&] {
            const auto& got = link.node().received();
            return std::count(got.begin(), got.end(), command) > 0;
        };
        for (int i = 0; i < 2000 && !sent(); ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return sent();
    }
    std::thread::id uiThread;
};

std::vector<std::uint8_t> reply(std::int32_t minimum, std::int32_t maximum, std::int32_t average, std::size_t extra = 1) {
    std::vector<std::uint8_t> b = {0x02, '1', 0, 28};
    auto put = [&b](std::uint64_t v, int n) {
        for (int s = (n - 1) * 8; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    };
    put(1700000000000ull, 8);
    put(1700000100000ull, 8);
    put(static_cast<std::uint32_t>(minimum), 4);
    put(static_cast<std::uint32_t>(maximum), 4);
    put(static_cast<std::uint32_t>(average), 4);
    b.resize(b.size() + extra, 0x03);
    return b;
}

}  // namespace

TEST(PmRxLevelText, RoundsHalvesAwayFromZero) {
    const std::pair<std::int32_t, const char*> cases[] = {{-4550, "-46 dBm"}, {-4549, "-45 dBm"}, {50, "1 dBm"},
                                                          {-50, "-1 dBm"},    {49, "0 dBm"},      {-49, "0 dBm"},
                                                          {0, "0 dBm"}};
    for (auto [level, text] : cases) EXPECT_EQ(PmRxLevelText(level), text) << level;
}

TEST(PmRxLevelText, ParsesOnlyAReplyOfTheExactLength) {
    const auto b = reply(-4620, -4401, -4550);
    PmRxLevelValues v;
    ASSERT_TRUE(PmParseRxLevelReply(b.data(), static_cast<int>(b.size()) - 1, v));
    EXPECT_EQ(v.startMs, 1700000000000ull);
    EXPECT_EQ(v.readMs, 1700000100000ull);
    EXPECT_EQ(v.minimum, -4620);
    EXPECT_EQ(v.maximum, -4401);
    EXPECT_EQ(v.average, -4550);
    EXPECT_FALSE(PmParseRxLevelReply(b.data(), static_cast<int>(b.size()) - 2, v));
    EXPECT_FALSE(PmParseRxLevelReply(b.data(), static_cast<int>(b.size()), v));
}

TEST_F(PmRxLevel, ShowsTheUnitsLevelsReadOffTheWindowThread) {
    link.node().pmStore()->setRxLevels(2, -4620, -4401, -4550);
    CRXLevelMonitoringDialog d(2);
    settle(d);
    ASSERT_EQ(d.List()->topLevelItemCount(), 5);
    EXPECT_EQ(d.List()->topLevelItem(0)->text(0), "Start time");
    EXPECT_EQ(d.List()->topLevelItem(1)->text(0), "Read time");
    EXPECT_EQ(value(d, "Average RX-level"), "-46 dBm");
    EXPECT_EQ(value(d, "Minimum RX-level"), "-46 dBm");
    EXPECT_EQ(value(d, "Maximum RX-level"), "-44 dBm");
    EXPECT_EQ(log.onThreadContaining(uiThread, "k:7,1,400,0"), 0u);
    EXPECT_TRUE(ui.messages().empty());
    // The times are the node's: the value says which clock.
    EXPECT_TRUE(QString::fromStdString(value(d, "Read time")).endsWith(" (node clock)"))
        << value(d, "Read time");
}

// The window names the radio it monitors, and its level is the one the equipment view shows.
TEST_F(PmRxLevel, TheWindowNamesItsRadioAndShowsItsLevel) {
    CRXLevelMonitoringDialog d(4);
    settle(d);
    EXPECT_EQ(d.windowTitle().toStdString(), "RX-Level Monitoring - OU2A:PolviVantor");
    EXPECT_EQ(value(d, "Average RX-level"), "-52 dBm");
    EXPECT_GE(d.List()->columnWidth(1),
              d.List()->fontMetrics().horizontalAdvance(QString::fromStdString(value(d, "Read time"))));
}

// Its Help button and F1 open the dialog's own page.
TEST_F(PmRxLevel, HelpOpensTheDialogsOwnTopic) {
    CRXLevelMonitoringDialog d(2);
    settle(d);
    tesktest::shoot(d, "rx-level-monitoring.png");
    EXPECT_EQ(tesktest::helpOfDialog(d, d.List()),
              (std::vector<unsigned>{tesk::help::kRxLevelMonitoring, tesk::help::kRxLevelMonitoring}));
}

TEST_F(PmRxLevel, AShortReplyIsReportedAndKeepsTheRows) {
    link.node().pmStore()->setRxLevels(2, -4620, -4401, -4550);
    CRXLevelMonitoringDialog d(2);
    settle(d);
    ASSERT_EQ(d.List()->topLevelItemCount(), 5);
    const auto shortReply = reply(-100, -100, -100, 0);
    EXPECT_FALSE(d.ParseRxLevelReply(shortReply.data(), static_cast<int>(shortReply.size()) - 1));
    EXPECT_EQ(value(d, "Average RX-level"), "-46 dBm");
    // From the node too: a refused read leaves the rows and tells the user.
    link.node().injectFault("k:7,1,400,0", sim::Fault::RefuseIllegal);
    ui.answerMessage(fw::IdOk);
    d.Refresh();
    settle(d);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(value(d, "Average RX-level"), "-46 dBm");
}

// A read the node refused says so with its reason; only a read the link lost points at the cable.
TEST_F(PmRxLevel, AFailedReadSaysWhetherTheNodeRefusedIt) {
    const struct Case {
        const char* name;
        sim::Fault fault;
        const char* said;
    } cases[] = {
        {"Illegal", sim::Fault::RefuseIllegal,
         "The node refused to give the RX-level monitoring information (illegal command)."},
        {"Functional", sim::Fault::RefuseFunctional,
         "The node refused to give the RX-level monitoring information (functional error)."},
        {"Garbled", sim::Fault::Garbage, "Check the cable"},
    };
    CRXLevelMonitoringDialog d(2);
    settle(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().injectFault("k:7,1,400,0", c.fault);
        ui.clear();
        ui.answerMessage(fw::IdOk);
        d.Refresh();
        settle(d);
        ASSERT_EQ(ui.messages().size(), 1u);
        const std::string& text = ui.messages()[0].text;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        if (c.fault != sim::Fault::Garbage) EXPECT_EQ(text.find("cable"), std::string::npos) << text;
        link.node().clearFaults();
    }
}

TEST_F(PmRxLevel, ResetWaitsOnATimerAndThenReadsTheNewPeriod) {
    CRXLevelMonitoringDialog d(2);
    settle(d);
    const std::string before = value(d, "Start time");
    clock->clock().advance(std::chrono::minutes(10));
    link.node().alarmStore()->setNodeTime(link.node().alarmStore()->nodeTime() + 600000);
    d.Reset();
    settle(d);
    const auto& sent = link.node().received();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "k:7,1,400,1"), 1);
    // The wait is a timer: the window thread goes on serving meanwhile.
    ASSERT_TRUE(d.ResetTimer()->isActive());
    EXPECT_EQ(d.ResetTimer()->interval(), 3000);
    EXPECT_EQ(value(d, "Start time"), before);
    d.ResetTimer()->stop();
    d.OnResetWaitOver();
    settle(d);
    EXPECT_EQ(value(d, "Start time"), value(d, "Read time"));
    EXPECT_NE(value(d, "Start time"), before);
    EXPECT_EQ(log.onThreadContaining(uiThread, "k:7,1,400"), 0u);
}

// A reset whose answer never came (lost on the way back, or its wait cancelled after it went out) may
// have been taken: it is said so, never that the monitoring could not be reset, and the list, still
// the earlier period's, is marked; a Refresh then shows the node's period.
TEST_F(PmRxLevel, AResetWhoseAnswerNeverCameMayHaveBeenReset) {
    struct Case {
        const char* name;
        bool cancel;
    } const cases[] = {{"AnswerLost", false}, {"CancelledAfterItWentOut", true}};
    CRXLevelMonitoringDialog d(2);
    settle(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearReceived();
        link.node().injectFault("k:7,1,400,1", c.cancel ? sim::Fault::Silence : sim::Fault::AnswerLost);
        clock->clock().advance(std::chrono::minutes(10));
        link.node().alarmStore()->setNodeTime(link.node().alarmStore()->nodeTime() + 600000);
        const std::string before = value(d, "Start time");
        const QString title = d.windowTitle();
        const std::size_t shown = ui.messages().size();
        ui.answerMessage(fw::IdOk);
        if (c.cancel) {
            // Time stands still: the wait ends only by the Cancel, once the reset has gone out.
            clock->clock().setAutoAdvance(false);
            d.Reset();
            ASSERT_TRUE(waitSent("k:7,1,400,1"));
            auto* cancel = d.Reader().Indicator(nullptr)->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            cancel->click();
            settle(d);
            clock->clock().setAutoAdvance(true);
        } else {
            d.Reset();
            settle(d);
        }
        link.node().clearFaults();
        EXPECT_FALSE(d.ResetTimer()->isActive());
        ASSERT_EQ(ui.messages().size(), shown + 1);
        const std::string text = ui.messages().back().text;
        EXPECT_NE(text.find("may have been reset"), std::string::npos) << text;
        EXPECT_EQ(text.find("could not be reset"), std::string::npos) << text;
        EXPECT_EQ(d.windowTitle(), title + " - may have been reset");
        EXPECT_EQ(value(d, "Start time"), before);
        d.Refresh();
        settle(d);
        EXPECT_EQ(d.windowTitle(), title);
        // The node took the lost one: its new period starts at the read.
        if (!c.cancel) EXPECT_EQ(value(d, "Start time"), value(d, "Read time"));
    }
}

// The dialog closed while its reset waits on the node, or in the wait before it reads the new period:
// once it is gone the user is told, once, what the reset came to (taken, refused with the node's
// reason, or unanswered and so maybe taken), and the node's period is as that says.
TEST_F(PmRxLevel, AResetStillWaitingWhenTheDialogClosesIsSaidOnceItIsGone) {
    enum class End { Taken, TakenClosedInTheWaitAfterIt, Refused, ClosedWhileWaiting };
    struct Case {
        const char* name;
        sim::Fault fault;
        End end;
        const char* said;
    } const cases[] = {
        {"Taken", sim::Fault::None, End::Taken, "The RX-level monitoring of SLOT3A:TV was reset."},
        {"TakenClosedInTheWaitAfterIt", sim::Fault::None, End::TakenClosedInTheWaitAfterIt,
         "The RX-level monitoring of SLOT3A:TV was reset."},
        {"Refused", sim::Fault::RefuseFunctional, End::Refused,
         "The RX-level monitoring of SLOT3A:TV could not be reset."},
        {"ClosedWhileWaiting", sim::Fault::Silence, End::ClosedWhileWaiting,
         "The wait for the node's answer ended with the window. The RX-level monitoring of SLOT3A:TV "
         "may have been reset or not."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        link.node().clearReceived();
        std::string start;
        const std::size_t shown = ui.messages().size();
        {
            auto d = std::make_unique<CRXLevelMonitoringDialog>(2);
            settle(*d);
            start = value(*d, "Start time");
            ASSERT_NE(start, "(none)");
            clock->clock().advance(std::chrono::minutes(10));
            link.node().alarmStore()->setNodeTime(link.node().alarmStore()->nodeTime() + 600000);
            ui.answerMessage(fw::IdOk);
            if (c.fault != sim::Fault::None) link.node().injectFault("k:7,1,400,1", c.fault);
            if (c.end == End::ClosedWhileWaiting) clock->clock().setAutoAdvance(false);
            d->Reset();
            ASSERT_TRUE(waitSent("k:7,1,400,1"));
            // The answer is in (or still awaited) but the dialog has not shown it: it closes first.
            if (c.end != End::ClosedWhileWaiting) d->Reader().Join();
            // Or it has, and closes in the wait before the read of the new period.
            if (c.end == End::TakenClosedInTheWaitAfterIt) {
                settle(*d);
                ASSERT_TRUE(d->ResetTimer()->isActive());
                ASSERT_EQ(ui.messages().size(), shown);
            }
            d->reject();
            d.reset();
            clock->clock().setAutoAdvance(true);
        }
        link.node().clearFaults();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        ASSERT_EQ(ui.messages().size(), shown + 1);
        const std::string text = ui.messages().back().text;
        EXPECT_EQ(text.rfind("The RX-level monitoring window was closed before it could show what its reset came to. ", 0), 0u)
            << text;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        if (c.end == End::Refused) {
            EXPECT_NE(text.find("functional"), std::string::npos) << text;
        }
        // The node's period is as said: a new one from the reset, or the one before.
        CRXLevelMonitoringDialog again(2);
        settle(again);
        if (c.end == End::Taken || c.end == End::TakenClosedInTheWaitAfterIt) {
            EXPECT_NE(value(again, "Start time"), start);
        } else {
            EXPECT_EQ(value(again, "Start time"), start);
        }
        again.reject();
    }
}

// While a read or a reset waits on the node, Reset and Refresh are greyed: a press then would do
// nothing, and a Reset the user believes done would never reach the unit.
TEST_F(PmRxLevel, ResetAndRefreshAreGreyedWhileACommandWaits) {
    auto button = [](CRXLevelMonitoringDialog& d, const char* text) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    // Time stands still: each wait ends only by its Cancel.
    clock->clock().setAutoAdvance(false);
    link.node().injectFault("k:7,1,400", sim::Fault::Silence);
    CRXLevelMonitoringDialog d(2);
    QPushButton* reset = button(d, "&Reset");
    QPushButton* refresh = button(d, "Re&fresh");
    ASSERT_TRUE(reset && refresh);
    for (const char* road : {"Opening read", "Reset"}) {
        SCOPED_TRACE(road);
        const bool isReset = std::string(road) == "Reset";
        link.node().clearReceived();
        if (isReset) d.Reset();
        ASSERT_TRUE(d.Reader().Busy());
        // Cancelled once it has gone out: a cancelled reset then says it may have been done.
        if (isReset) ASSERT_TRUE(waitSent("k:7,1,400,1"));
        EXPECT_FALSE(reset->isEnabled());
        EXPECT_FALSE(refresh->isEnabled());
        if (isReset) ui.answerMessage(fw::IdOk);
        d.Reader().Cancel();
        settle(d);
        EXPECT_TRUE(reset->isEnabled());
        EXPECT_TRUE(refresh->isEnabled());
    }
    clock->clock().setAutoAdvance(true);
    link.node().clearFaults();
}

// A node with radios that cannot be monitored: the choice offers only those that can, and names the
// others with the reason, so none is refused after being chosen and none seems lost.
class PmRxLevelOffer : public tesktest::ConnectFlow {
protected:
    PmRxLevelOffer() : ConnectFlow("pelta_units") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installFrameTools();
        tesk::installPmMeasWindows();
        ASSERT_TRUE(start());
        ASSERT_TRUE(connection().Connect());
    }
};

TEST_F(PmRxLevelOffer, OnlyRadiosThatSupportItAreOfferedAndTheOthersAreNamed) {
    CQelNe* ne = app->GetNodePtr();
    ASSERT_NE(ne, nullptr);
    std::vector<std::string> served, notServed;
    const CVersionDB db;
    std::vector<unsigned> units;
    std::function<void(unsigned)> walk = [&](unsigned parent) {
        unsigned count = 0;
        ne->GetChildFeCount(parent, count);
        for (unsigned i = 0; i < count; ++i) {
            unsigned fe = 0;
            if (ne->GetChildFeNumber(parent, i, fe) < 0) continue;
            units.push_back(fe);
            walk(fe);
        }
    };
    walk(0);
    for (unsigned fe : units) {
        std::string type, slot;
        ne->GetFeType(fe, type);
        ne->GetFeSlotname(fe, slot);
        if (type != "ZentriVantor" && type != "Cordane" && type != "PolviVantor" && type != "KAPU") continue;
        CQelFe* unit = ne->FindFe(fe);
        ASSERT_NE(unit, nullptr);
        const bool supported =
            tesk::SupportsRxLevelMonitoring(unit->IsA(), db.GetCompatibilityStatus(73, fe, app->GetModel()),
                                            db.GetCompatibilityStatus(76, fe, app->GetModel()));
        (supported ? served : notServed).push_back(slot);
    }
    ASSERT_FALSE(served.empty());
    ASSERT_FALSE(notServed.empty());  // the profile shows the fault
    std::string prompt;
    std::vector<std::string> offered;
    tesktest::ModalWatch<CSelectObjDlg> watch([&](CSelectObjDlg& d) {
        prompt = d.itemText(CSelectObjDlg::kPrompt);
        tesktest::shoot(d, "rx-level-choice.png");
        for (QTreeWidgetItemIterator it(d.Tree()); *it; ++it) offered.push_back((*it)->text(0).toStdString());
        d.endDialog(fw::IdCancel);
    });
    ASSERT_TRUE(app->GetMainFrame()->Execute(32224));
    ASSERT_EQ(watch.count(), 1);
    auto listed = [&](const std::string& slot) {
        return std::any_of(offered.begin(), offered.end(),
                           [&](const std::string& o) { return o.find(slot + ":") != std::string::npos; });
    };
    for (const std::string& slot : served) EXPECT_TRUE(listed(slot)) << slot;
    for (const std::string& slot : notServed) {
        EXPECT_FALSE(listed(slot)) << slot;
        EXPECT_NE(prompt.find(slot + ":"), std::string::npos) << prompt;
    }
    EXPECT_NE(prompt.find("not support RX-level monitoring."), std::string::npos) << prompt;
    EXPECT_TRUE(ui.messages().empty());
}
