#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CfgItems/QelResults.h"
#include "NodeModel/Qel.h"
#include "NodeModel/VersionDB.h"
#include "base/ProgramEnd.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "support/core/ScopedFakeClock.h"
#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "node-settings/UnitSheets.h"
#include "ovra/OvraResults.h"
#include "support/sim/SimLink.h"
#include "tesk/ModalWatch.h"
#include "tesk/ScriptActor.h"

namespace {

using namespace std::chrono_literals;
using tesktest::ScriptActor;

// Waits for the continue flag to drop; the limit only keeps a failing test from hanging.
long WaitForCancel(CQelProgressInfo& p) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (p.GetContinueFlag() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    return p.GetContinueFlag() ? -1 : 0;
}

class PrgsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CPrgsDlg::SetEndHoldMs(0);
        CPrgsDlg::SetShowDelayMs(0);
    }
    void TearDown() override {
        CPrgsDlg::SetEndHoldMs(500);
        CPrgsDlg::SetShowDelayMs(100);
    }
    fw::test::ScriptedInteraction ui;
    fw::test::ModalGuard guard;
};

// A runner that never ran has no worker: a sheet closing its pages' idle runners waits for no thread.
TEST_F(PrgsTest, AWorkerStartsWithTheFirstRunOnly) {
    ScriptActor actor;
    actor.work = [](CQelProgressInfo&) { return 0L; };
    CPrgs prgs;
    prgs.SetActor(&actor);
    EXPECT_EQ(prgs.GetWorkerId(), std::thread::id());
    EXPECT_EQ(prgs.Refresh(), 0);
    EXPECT_NE(prgs.GetWorkerId(), std::thread::id());
    EXPECT_EQ(actor.thread, prgs.GetWorkerId());
}

TEST_F(PrgsTest, RunsTheActorOnTheWorkerAndReturnsItsResult) {
    ScriptActor actor;
    actor.work = [](CQelProgressInfo& p) {
        p.SetActionString("step 3", 70000);
        p.SetPgPosition(12);
        return -7L;
    };
    CPrgs prgs;
    prgs.SetActor(&actor);
    EXPECT_EQ(prgs.Refresh(), -7);
    EXPECT_EQ(prgs.GetDialog().windowTitle().toStdString(), "Refreshing...");
    EXPECT_EQ(actor.refreshes, 1);
    EXPECT_NE(actor.thread, std::this_thread::get_id());
    EXPECT_EQ(actor.thread, prgs.GetWorkerId());
    // The window mirrors the sink; the 16-bit bar range wraps, and a finished run shows the bar full.
    EXPECT_EQ(prgs.GetDialog().TextControl()->toPlainText().toStdString(), "step 3");
    EXPECT_EQ(prgs.GetDialog().Bar()->maximum(), 70000 - 65536);
    EXPECT_EQ(prgs.GetDialog().GetPgPosition(), 70000);

    EXPECT_EQ(prgs.Send(), -7);
    EXPECT_EQ(actor.sends, 1);
    EXPECT_EQ(prgs.GetDialog().windowTitle().toStdString(), "Sending...");
}

TEST_F(PrgsTest, CaptionFromTheRunnerUnlessItIsMinusOne) {
    struct Case {
        int id;
        const char* caption;
    };
    // The captions the program's runs are given come from the program's string table.
    for (const Case c : {Case{138, "Connecting to the network element..."},
                         Case{150, "Reading attributes from the network element..."},
                         Case{193, "Refreshing names from the node..."},
                         Case{1553, "Refreshing the network element equipment structure data..."},
                         Case{1554, "Scanning the network element equipment structure..."},
                         Case{-1, "Refreshing..."}, Case{99999, "Reading..."}}) {
        ScriptActor actor;
        CPrgs prgs(c.id, false);
        prgs.SetActor(&actor);
        EXPECT_EQ(prgs.Refresh(), 0);
        EXPECT_EQ(prgs.GetDialog().windowTitle().toStdString(), c.caption) << c.id;
    }
}

// The longest captions (the commissioning report's) fit in the title bar beside its buttons.
TEST_F(PrgsTest, TheWindowIsWideEnoughForItsCaption) {
    for (int id : {1103, 1104, 1553}) {
        ScriptActor actor;
        CPrgs prgs(id, false);
        prgs.SetActor(&actor);
        EXPECT_EQ(prgs.Refresh(), 0);
        CPrgsDlg& dlg = prgs.GetDialog();
        EXPECT_GE(dlg.width(),
                  dlg.fontMetrics().horizontalAdvance(dlg.windowTitle()) + CPrgsDlg::kCaptionButtonsRoom)
            << dlg.windowTitle().toStdString();
    }
}

TEST_F(PrgsTest, NothingToDoShowsNoWindow) {
    ScriptActor actor;
    actor.sendNeeded = actor.refreshNeeded = false;
    tesktest::ModalWatch<CPrgsDlg> watch([](CPrgsDlg&) {});
    CPrgs prgs;
    EXPECT_EQ(prgs.Send(), 0);  // no actor: nothing would ever close the window
    prgs.SetActor(&actor);
    EXPECT_EQ(prgs.Send(), 0);
    EXPECT_EQ(prgs.Refresh(), 0);
    EXPECT_EQ(actor.sends + actor.refreshes, 0);
    EXPECT_EQ(watch.count(), 0);
}

TEST_F(PrgsTest, CancelWinsOverTheActorsResultAndDoesNotCarryOver) {
    ScriptActor actor;
    actor.work = [](CQelProgressInfo& p) { return WaitForCancel(p); };
    CPrgs prgs;
    prgs.SetActor(&actor);
    {
        bool enterIgnored = false;
        tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) {
            // Enter never ends a run (Escape is the Cancel button's: see PrgsEscape).
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&d, &enter);
            enterIgnored = d.isVisible();
            ASSERT_TRUE(d.CancelButton()->isEnabled());
            d.CancelButton()->click();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(prgs.Refresh(), RESULT_CANCELLED);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);  // the actor saw the cancel
        EXPECT_TRUE(enterIgnored);
        EXPECT_LT(prgs.GetDialog().GetPgPosition(), 1);  // a cancelled run is not shown as complete
    }
    // The next run starts afresh.
    actor.work = [](CQelProgressInfo& p) { return p.GetContinueFlag() ? 5L : -1L; };
    EXPECT_EQ(prgs.Send(), 5);
}

// A Cancel pressed once the actor had ended, while the window still shows its full bar, stopped nothing:
// the run's result stands (a caller would say its reads were not done), and the window closes.
TEST_F(PrgsTest, ACancelAfterTheActorEndedLeavesItsResult) {
    CPrgsDlg::SetEndHoldMs(60000);
    std::atomic<bool> shown{false};
    ScriptActor actor;
    actor.work = [&](CQelProgressInfo&) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!shown && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        return 7L;
    };
    CPrgs prgs;
    prgs.SetActor(&actor);
    bool held = false;
    tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) {
        shown = true;
        // The worker's end reaches the window: it holds its full bar a moment.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (d.LastHoldMs() == 0 && d.isVisible() && std::chrono::steady_clock::now() < end)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        held = d.LastHoldMs() > 0 && d.isVisible();
        if (held) d.CancelButton()->click();
    });
    EXPECT_EQ(prgs.Refresh(), 7);
    EXPECT_TRUE(held);
    EXPECT_EQ(watch.count(), 1);
}

TEST_F(PrgsTest, CancelEndsAWaitOnASilentNodeAndShowsAtOnce) {
    // Time stands still: the wait for the answer can only end by the cancel.
    testsupport::ScopedFakeClock clock(false);
    testsupport::SimLink link;
    link.node().injectFault("*", sim::Fault::Silence);
    link.node().clearReceived();
    ScriptActor actor;
    base::Result linkResult = 0;
    actor.work = [&](CQelProgressInfo&) {
        link.send("m:4,1", &linkResult);
        return -1L;
    };
    CPrgs prgs;
    prgs.SetActor(&actor);
    QString shownText;
    bool enabledAfterClick = true;
    {
        tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) {
            EXPECT_EQ(d.CancelButton()->text(), QStringLiteral("Cancel"));
            // Cancel while the worker waits for the node's answer.
            // A guard against a hang only: the command reaches the node however loaded the machine.
            const auto until = std::chrono::steady_clock::now() + 60s;
            while (link.node().received().empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(20ms);
            d.CancelButton()->click();
            shownText = d.CancelButton()->text();
            enabledAfterClick = d.CancelButton()->isEnabled();
        });
        // With the clock standing still, only the Cancel can end the wait (checked below: no time passed).
        EXPECT_EQ(prgs.Refresh(), RESULT_CANCELLED);
    }
    EXPECT_EQ(linkResult, ovra::kCancelled);
    EXPECT_EQ(clock.clock().elapsedMs(), 0);
    EXPECT_EQ(link.node().received().size(), 1u);
    EXPECT_EQ(shownText, QStringLiteral("Cancelling..."));
    EXPECT_FALSE(enabledAfterClick);
    // The next run shows the button as it was.
    link.node().clearFaults();
    QString nextText;
    bool nextEnabled = false;
    tesktest::ModalWatch<CPrgsDlg> again([&](CPrgsDlg& d) {
        nextText = d.CancelButton()->text();
        nextEnabled = d.CancelButton()->isEnabled();
    });
    actor.work = [&](CQelProgressInfo&) {
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (again.count() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        link.send("m:4,1", &linkResult);
        return 0L;
    };
    EXPECT_EQ(prgs.Refresh(), 0);
    EXPECT_EQ(linkResult, base::kOk);
    EXPECT_EQ(nextText, QStringLiteral("Cancel"));
    EXPECT_TRUE(nextEnabled);
}

// A sheet keeps its runner to its close, where the UI thread joins the runner's worker: that join must
// never wait on the node. A run returns only once its actor ended, so the worker is idle by then, also
// when the run's window ends under it: its window closing (the sheet closes) or its window ending
// otherwise (the program closes). Either way the run cancels its actor, whose wait for the silent
// node's answer ends by that cancel, not by the link's time-out: time stands still, so nothing else
// could end it.
class PrgsEndedUnderTheRun : public PrgsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PrgsEndedUnderTheRun, TheRunnersCloseJoinsAWorkerNoLongerOnTheNode) {
    testsupport::ScopedFakeClock clock(false);
    testsupport::SimLink link;
    link.node().injectFault("*", sim::Fault::Silence);
    link.node().clearReceived();
    QWidget sheet;
    std::atomic<bool> onTheNode{false};
    base::Result linkResult = 0;
    ScriptActor actor;
    actor.work = [&](CQelProgressInfo&) {
        onTheNode = true;
        link.send("m:4,1", &linkResult);
        onTheNode = false;
        return 0L;
    };
    auto runner = std::make_unique<CPrgs>(false, &sheet);
    runner->SetActor(&actor);
    long result = 0;
    {
        tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) {
            // A guard against a hang only: the command reaches the node however loaded the machine.
            const auto until = std::chrono::steady_clock::now() + 60s;
            while (link.node().received().empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            ASSERT_TRUE(onTheNode);
            if (GetParam())
                CPrgs::CancelRunsIn(&sheet);
            else
                d.endDialog(fw::IdCancel);
        });
        result = runner->Refresh();
    }
    EXPECT_EQ(result, RESULT_CANCELLED);
    EXPECT_FALSE(onTheNode);
    EXPECT_FALSE(CPrgs::AnyActorRunning());
    EXPECT_EQ(linkResult, ovra::kCancelled);
    EXPECT_EQ(clock.clock().elapsedMs(), 0);
    EXPECT_EQ(runner->OwnerClosed(), GetParam());
    // The sheet's close: the worker it joins does no node work.
    runner.reset();
    EXPECT_EQ(link.node().received().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Roads, PrgsEndedUnderTheRun, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "TheSheetCloses" : "TheWindowEndsOtherwise");
                         });

// The program's end takes a run's window down under it. An actor that does not end by its cancel (a wait
// that ignores it) cannot hold the program's end: past a bound the process ends without it (here the
// test's stand-in for that end lets the actor go). An actor the cancel ends is waited for: nothing ends
// without it.
TEST_F(PrgsTest, TheProgramsEndIsNotHeldByAnActorThatIgnoresItsCancel) {
    struct Case {
        const char* name;
        bool ignoresCancel;
    };
    for (const Case& c : {Case{"IgnoresTheCancel", true}, Case{"EndsByTheCancel", false}}) {
        SCOPED_TRACE(c.name);
        base::setCancelledWorkerGraceMs(c.ignoresCancel ? 0 : 60000);
        std::promise<void> letGo;
        std::shared_future<void> goes = letGo.get_future().share();
        int endedWithoutActor = 0;
        base::setEndWithoutWorker([&] {
            ++endedWithoutActor;
            letGo.set_value();
        });
        std::atomic<bool> atWork{false};
        ScriptActor actor;
        actor.work = [&](CQelProgressInfo& p) {
            atWork = true;
            if (!c.ignoresCancel) return WaitForCancel(p);
            goes.wait_for(60s);  // the limit only keeps a failing test from hanging
            return 0L;
        };
        CPrgs runner;
        runner.SetActor(&actor);
        long result = 0;
        {
            tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) {
                const auto until = std::chrono::steady_clock::now() + 60s;  // only ends a hang
                while (!atWork && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
                d.endDialog(fw::IdCancel);  // as the program's end does
            });
            result = runner.Refresh();
        }
        EXPECT_EQ(result, RESULT_CANCELLED);
        EXPECT_EQ(endedWithoutActor, c.ignoresCancel ? 1 : 0);
        EXPECT_FALSE(CPrgs::AnyActorRunning());
        base::setEndWithoutWorker({});
    }
    base::setCancelledWorkerGraceMs(10000);
}

// Whether a run's own commands left the node silent, which the window that started it tells the user:
// another thread's unanswered command, or a far node's, is not this run's silence.
struct RunSilenceCase {
    const char* name;
    std::vector<std::pair<std::string, int>> own;  // the run's commands (text, unit), in order
    bool otherThreadSilentAfter;  // another thread's command goes unanswered as the run ends
    bool silent;
};

class RunSilence : public PrgsTest, public ::testing::WithParamInterface<RunSilenceCase> {};

TEST_P(RunSilence, TheRunTellsItsOwnSilenceOnly) {
    const RunSilenceCase& c = GetParam();
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link;
    link.node().injectFault("m:4,9", sim::Fault::Silence);
    link.node().injectFault("m:4,8", sim::Fault::RefuseFunctional);
    link.node().injectFault("k:20,1,1", sim::Fault::Silence);
    ScriptActor actor;
    actor.work = [&](CQelProgressInfo&) {
        for (const auto& [text, unit] : c.own) link.send(text, nullptr, unit);
        if (c.otherThreadSilentAfter) std::thread([&] { link.send("m:4,9"); }).join();
        return -1L;
    };
    CPrgs prgs;
    prgs.SetActor(&actor);
    EXPECT_EQ(prgs.Refresh(), -1);
    EXPECT_EQ(CPrgs::LastRunMetSilence(), c.silent);
    if (c.otherThreadSilentAfter) {
        EXPECT_GT(link.core().GetConsecutiveTimeouts(), 0) << "the case needs the link-wide count up";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Prgs, RunSilence,
    ::testing::Values(RunSilenceCase{"OwnCommandUnanswered", {{"m:4,9", 0}}, false, true},
                      RunSilenceCase{"RefusedWhileAnotherThreadMetSilence", {{"m:4,8", 0}}, true, false},
                      RunSilenceCase{"FarNodeUnanswered", {{"k:20,1,1,0,m:4,1", 126}}, false, false},
                      RunSilenceCase{"UnansweredThenAnswered", {{"m:4,9", 0}, {"m:4,1", 0}}, false, false},
                      RunSilenceCase{"AnsweredThenUnanswered", {{"m:4,1", 0}, {"m:4,9", 0}}, false, true}),
    [](const auto& i) { return std::string(i.param.name); });

// Escape is the Cancel of a live Cancel button, as in any dialog; Enter never ends a run, and Escape
// does nothing where the run cannot be cancelled.
struct EscapeCase {
    const char* name;
    bool noCancel;
    int key;
    long expected;
};

class PrgsEscape : public PrgsTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(PrgsEscape, EscapeCancelsOnlyWhereTheButtonWould) {
    const EscapeCase& c = GetParam();
    testsupport::SimLink link;
    link.node().injectFault("*", sim::Fault::Silence);
    ScriptActor actor;
    std::atomic<bool> keyGiven{false};
    actor.work = [&](CQelProgressInfo& p) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!keyGiven && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        // The key has been handled on the UI thread: a cancel it made has dropped the flag by now.
        return p.GetContinueFlag() ? 0L : -1L;
    };
    CPrgs prgs(c.noCancel);
    prgs.SetActor(&actor);
    tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) {
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(&d, &press);
        EXPECT_TRUE(d.isVisible());
        keyGiven = true;
    });
    EXPECT_EQ(prgs.Refresh(), c.expected);
    EXPECT_EQ(watch.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, PrgsEscape,
                         ::testing::Values(EscapeCase{"Escape", false, Qt::Key_Escape, RESULT_CANCELLED},
                                           EscapeCase{"EscapeWithoutCancel", true, Qt::Key_Escape, 0L},
                                           EscapeCase{"Enter", false, Qt::Key_Return, 0L}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrgsTest, NoCancelRunnerDisablesTheButton) {
    ScriptActor actor;
    bool enabled = true;
    tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) { enabled = d.CancelButton()->isEnabled(); });
    CPrgs prgs(true);
    prgs.SetActor(&actor);
    actor.work = [&](CQelProgressInfo&) {
        // Stay long enough for the window to be seen.
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (watch.count() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        return 0L;
    };
    EXPECT_EQ(prgs.Refresh(), 0);
    EXPECT_EQ(watch.count(), 1);
    EXPECT_FALSE(enabled);
}

struct WarningCase {
    const char* name;
    long code;
    int button;  // answer of the unknown-software question, 0 when none is asked
    long answer;
};

class PrgsWarning : public PrgsTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(PrgsWarning, TheWindowAnswersWhileTheWorkerWaits) {
    const WarningCase c = GetParam();
    ScriptActor actor;
    long answer = -99;
    actor.work = [&](CQelProgressInfo& p) {
        answer = p.SendWarning(c.code);
        return 0L;
    };
    int rows = -1;
    tesktest::ModalWatch<CIncompatUnitRepDlg> watch([&](CIncompatUnitRepDlg& d) {
        rows = d.List()->topLevelItemCount();
        d.endDialog(c.button);
    });
    CPrgs prgs;
    prgs.SetActor(&actor);
    EXPECT_EQ(prgs.Refresh(), 0);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(watch.count(), c.button ? 1 : 0);
    if (c.button) {
        EXPECT_EQ(rows, 1);  // no node: the single row "Empty"
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PrgsWarning,
                         ::testing::Values(WarningCase{"Continue", QEL_W_UNIT_VERSIONS_INCOMPATIBLE, fw::IdOk, 1},
                                           WarningCase{"Cancel", QEL_W_UNIT_VERSIONS_INCOMPATIBLE, fw::IdCancel, 2},
                                           WarningCase{"OtherCode", QEL_E_FAIL, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The question lists each unit the check named; a unit whose version the node did not give is said
// as not read, and the window advises an upgrade only for software it has a version of.
TEST_F(PrgsTest, TheVersionQuestionTellsAnUnreadVersionFromAnUnknownOne) {
    const std::string unknown = "OU1A:ZentriVantor\tZVR999999 A0\tZVR300103 G2\n";
    const std::string unread = std::string("OU2A:ZentriVantor\t") + kQelVersionNotGiven + "\t\n";
    struct Case {
        const char* name;
        std::string report;
        bool upgrade;  // the advice to upgrade the program
        bool notRead;  // the line on versions the node did not give
    };
    const Case cases[] = {
        {"unknown", unknown, true, false},
        {"not read", unread, false, true},
        {"both", unknown + unread, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIncompatUnitRepDlg dlg;
        dlg.SetReport(c.report);
        dlg.showModeless();
        const int rows = dlg.List()->topLevelItemCount();
        std::vector<std::string> versions;
        for (int i = 0; i < rows; ++i) versions.push_back(dlg.List()->topLevelItem(i)->text(1).toStdString());
        EXPECT_NE(std::find(versions.begin(), versions.end(), c.upgrade ? "ZVR999999 A0" : "Not read"), versions.end())
            << ::testing::PrintToString(versions);
        EXPECT_EQ(std::count(versions.begin(), versions.end(), "Not read"), c.notRead ? 1 : 0);
        EXPECT_EQ(std::count(versions.begin(), versions.end(), std::string()), 0);
        auto shown = [&](int id) {
            const auto* label = dlg.control<QLabel>(id);
            return label && !label->isHidden();
        };
        EXPECT_EQ(shown(9012), c.upgrade);
        EXPECT_EQ(shown(9013), c.notRead);
        // "Newer than this program" is no guess to make of a version never given.
        ASSERT_NE(dlg.control<QLabel>(9004), nullptr);
        EXPECT_EQ(dlg.control<QLabel>(9004)->text().contains(QStringLiteral("newer")), c.upgrade);
        dlg.endDialog(fw::IdCancel);
    }
}

TEST_F(PrgsTest, AWorkerWaitingOnAWarningWakesWhenTheWindowCloses) {
    CPrgsDlg dlg;
    dlg.showModeless();
    // The window never gets to answer: its event loop does not run before it closes.
    auto worker = std::async(std::launch::async, [&] { return dlg.SendWarning(QEL_W_UNIT_VERSIONS_INCOMPATIBLE); });
    std::this_thread::sleep_for(20ms);  // mostly the worker waits by now; the next test covers the other order
    dlg.endDialog(fw::IdOk);
    // The bound only ends a hang; the worker is released then, so the test fails instead of hanging.
    const bool woke = worker.wait_for(60s) == std::future_status::ready;
    if (!woke) dlg.SetContinueFlag(false);
    ASSERT_TRUE(woke);
    EXPECT_EQ(worker.get(), 0);
}

TEST_F(PrgsTest, AWarningSentAfterTheWindowClosedIsAnsweredAtOnce) {
    CPrgsDlg dlg;
    dlg.showModeless();
    dlg.endDialog(fw::IdOk);
    auto worker = std::async(std::launch::async, [&] { return dlg.SendWarning(QEL_W_UNIT_VERSIONS_INCOMPATIBLE); });
    const bool answered = worker.wait_for(60s) == std::future_status::ready;
    if (!answered) dlg.SetContinueFlag(false);
    ASSERT_TRUE(answered);
    EXPECT_EQ(worker.get(), 0);
    // Shown again, the window takes warnings again.
    dlg.showModeless();
    auto again = std::async(std::launch::async, [&] { return dlg.SendWarning(QEL_W_UNIT_VERSIONS_INCOMPATIBLE); });
    EXPECT_EQ(again.wait_for(100ms), std::future_status::timeout);  // waits for the window's answer
    dlg.endDialog(fw::IdOk);
    ASSERT_EQ(again.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(again.get(), 0);
}

// A run started from inside another run's window (a timer, a posted message), as the re-read after a
// software activation is: the outer run is cancelled first, or it goes on.
// Another run holds the model to its end: a run started meanwhile says what it waits for, and its
// Cancel ends that wait at once; its actor never starts, so nothing goes to the node.
TEST_F(PrgsTest, ARunWaitingForTheModelSaysSoAndItsCancelEndsTheWait) {
    CQel model;
    std::atomic<bool> held{false}, release{false}, letGo{false};
    std::thread holder([&] {
        CSingleLock* lock = nullptr;
        model.LockNE(lock);
        held = true;
        // Let go in any case after a hang guard far beyond any machine's load (5 s were passed under
        // ThreadSanitizer beside other builds), so that a run that cannot be cancelled still ends.
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!release && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        letGo = true;
        model.UnLockNE(lock);
    });
    while (!held) std::this_thread::sleep_for(1ms);
    ScriptActor actor;
    std::string shown;
    tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) {
        const auto end = std::chrono::steady_clock::now() + 60s;
        // The run's own text shows first, until its worker finds the model held.
        const QString waiting = QStringLiteral("Waiting for another read or send on the node to end...");
        while (d.TextControl()->toPlainText() != waiting && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(1ms);
        }
        shown = d.TextControl()->toPlainText().toStdString();
        d.CancelButton()->click();
    });
    CPrgs prgs;
    prgs.SetActor(&actor);
    const long result = prgs.Refresh();
    const bool heldAtTheEnd = !letGo;
    release = true;
    holder.join();
    EXPECT_EQ(result, RESULT_CANCELLED);
    EXPECT_EQ(actor.refreshes, 0) << "the actor ran after the Cancel";
    EXPECT_TRUE(heldAtTheEnd);
    EXPECT_EQ(shown, "Waiting for another read or send on the node to end...");
}

class NestedRun : public PrgsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NestedRun, ARunStartedAfterACancelWaitsForTheCancelledActorButNotForALiveOne) {
    const bool cancelOuter = GetParam();
    std::atomic<bool> outerStarted{false}, nestedAsked{false}, nestedStarted{false}, outerEnded{false};
    std::atomic<bool> nestedSeenWhileOuterWorked{false}, outerSawNested{false};
    ScriptActor outer;
    outer.work = [&](CQelProgressInfo& p) {
        outerStarted = true;
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!nestedAsked && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        if (cancelOuter) {
            // A cancelled actor still finishing its last step: the nested actor must not start meanwhile.
            const auto grace = std::chrono::steady_clock::now() + 300ms;
            while (!nestedStarted && std::chrono::steady_clock::now() < grace) std::this_thread::sleep_for(1ms);
        } else {
            // A live outer actor that waits for what the nested run does must not hold it up.
            while (!nestedStarted && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        }
        outerSawNested = nestedStarted.load();
        outerEnded = true;
        return p.GetContinueFlag() ? 0L : -1L;
    };
    ScriptActor inner;
    inner.work = [&](CQelProgressInfo&) {
        nestedSeenWhileOuterWorked = !outerEnded;
        nestedStarted = true;
        return 4L;
    };
    const auto [outerResult, innerResult] = tesktest::RunNested(outer, outerStarted, inner, cancelOuter, &nestedAsked);
    EXPECT_EQ(innerResult, 4);
    EXPECT_EQ(inner.refreshes, 1);
    if (cancelOuter) {
        EXPECT_EQ(outerResult, RESULT_CANCELLED);
        EXPECT_FALSE(nestedSeenWhileOuterWorked) << "the nested actor ran beside the cancelled one";
        EXPECT_FALSE(outerSawNested);
    } else {
        EXPECT_EQ(outerResult, 0);
        EXPECT_TRUE(outerSawNested) << "the nested run waited for the live outer one";
    }
}

INSTANTIATE_TEST_SUITE_P(Prgs, NestedRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "OuterCancelled" : "OuterLive"; });

// The windows' timers leave the model alone while a run's actor may work: they look at AnyActorRunning,
// which must hold from the moment the command is handed over, before the worker has picked it up.
TEST_F(PrgsTest, ARunCountsAsRunningFromItsHandOver) {
    std::atomic<bool> actorDone{false};
    ScriptActor actor;
    actor.work = [&](CQelProgressInfo&) {
        actorDone = true;
        return 0L;
    };
    int notCounted = 0, looks = 0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Looked at before the actor's end: an actor that ends between the two looks counted until then.
        const bool counted = CPrgs::AnyActorRunning();
        if (!CPrgs::AnyRunUp() || actorDone) return;
        ++looks;
        if (!counted) ++notCounted;
    });
    watch.start();
    CPrgs prgs;
    prgs.SetActor(&actor);
    // The gap before the worker looks is short: many runs meet it.
    for (int i = 0; i < 1000; ++i) {
        actorDone = false;
        ASSERT_EQ(prgs.Refresh(), 0);
    }
    watch.stop();
    EXPECT_EQ(notCounted, 0) << "of " << looks << " looks before the actor ended";
    EXPECT_FALSE(CPrgs::AnyActorRunning());
}

// Before its actor says what it does (its worker may first wait for a processor or the model), a
// run's window says what the run is for, with an empty bar: never nothing, nor an earlier run's text.
TEST_F(PrgsTest, TheWindowSaysWhatTheRunIsForBeforeItsActorSpeaks) {
    std::atomic<bool> looked{false};
    ScriptActor actor;
    actor.work = [&](CQelProgressInfo& p) {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!looked && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        p.SetActionString("step 3", 10);
        p.SetPgPosition(10);
        return 0L;
    };
    std::vector<std::string> seen;
    std::vector<int> bars;
    CPrgs prgs;
    // The same window shows for each run: looked at once per run.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        CPrgsDlg& d = prgs.GetDialog();
        if (looked || !d.isVisible()) return;
        seen.push_back(d.TextControl()->toPlainText().toStdString());
        bars.push_back(d.Bar()->value());
        looked = true;
    });
    watch.start();
    prgs.SetActor(&actor);
    for (int run = 0; run < 2; ++run) {
        looked = false;
        EXPECT_EQ(prgs.Refresh(), 0);
    }
    looked = false;
    EXPECT_EQ(prgs.Send(), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"Refreshing attributes from the node...",
                                              "Refreshing attributes from the node...",
                                              "Sending attributes to the node..."}));
    EXPECT_EQ(bars, (std::vector<int>{0, 0, 0}));
}

TEST_F(PrgsTest, IdleRunnerEndsItsWorkerPromptly) {
    const auto start = std::chrono::steady_clock::now();
    { CPrgs prgs; }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(PrgsTest, IncompatibleReportShowsUnitAndVersionOnly) {
    CIncompatUnitRepDlg dlg;
    EXPECT_EQ(dlg.FillFromReport("IUA:ORVU 19\tOVU190009 Z9\tOVU190003 C2\nOU1A:ZentriVantor\tZVR39\t\n"), 2);
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(0).toStdString(), "IUA:ORVU 19");
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(1).toStdString(), "OVU190009 Z9");
    EXPECT_EQ(dlg.List()->columnCount() <= 2, true);
}

// Result dialog: an actor that ran (or not) with the failures a test gives it.
struct ResultCase {
    const char* name;
    int action;  // 0 never ran, 1 refresh, 2 send
    int messageId;
    int icon;
    long code;
    const char* text;  // start of the message box text; empty: none
    unsigned iconFlag;
    int returned;
};

class PrgsResult : public PrgsTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(PrgsResult, WithoutFailuresOneSentenceOrNothing) {
    const ResultCase c = GetParam();
    CQelProgressActor actor;
    CQelProgressInfo sink;
    if (c.action == 1) actor.ActRefresh(sink);
    if (c.action == 2) actor.ActSend(sink);
    if (c.text[0]) ui.answerMessage(fw::IdOk);
    CPrgsResultDlg dlg(&actor);
    dlg.m_nMessageId = c.messageId;
    EXPECT_EQ(dlg.Show(c.icon, c.code), c.returned);
    if (!c.text[0]) {
        EXPECT_TRUE(ui.messages().empty());
        return;
    }
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.rfind(c.text, 0), 0u) << ui.messages()[0].text;
    EXPECT_EQ(ui.messages()[0].flags & fw::kIconMask, c.iconFlag);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrgsResult,
    ::testing::Values(
        ResultCase{"NeverRan", 0, -1, 32513, QEL_E_FAIL, "", 0, -1},
        ResultCase{"ReadFailed", 1, -1, 32513, QEL_E_FAIL,
                   "Vantor Manager could not read the hardware configuration", fw::kIconError, 0},
        ResultCase{"SendFailed", 2, -1, 32515, QEL_E_FAIL, "Vantor Manager could not write modifications",
                   fw::kIconExclamation, 0},
        ResultCase{"CallersMessage", 2, 137, 32516, QEL_E_FAIL,
                   "Vantor Manager could not communicate with the network element.", fw::kIconInformation, 0},
        ResultCase{"OutOfMemory", 1, -1, 32513, QEL_E_OUTOFMEMORY, "Vantor Manager has run out of memory.",
                   fw::kIconError, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrgsTest, ResultDialogListsEveryFailureInSendingWords) {
    CQelProgressActor actor;
    CQelProgressInfo sink;
    actor.ActSend(sink);
    for (const char* name : {"Node name", "Privilege timeout", "Node protection"})
        actor.AddToFailureList(name, "k:1", QEL_E_FAIL, 0, static_cast<unsigned>(-1), static_cast<unsigned>(-1));
    std::vector<std::string> names;
    std::string heading, label;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            names.push_back(d.List()->topLevelItem(i)->text(0).toStdString());
        heading = d.itemText(9004);
        label = d.itemText(9010);
        d.endDialog(fw::IdOk);
    });
    CPrgsResultDlg dlg(&actor);
    EXPECT_EQ(dlg.Show(32513), fw::IdOk);
    EXPECT_EQ(names, (std::vector<std::string>{"Node name", "Privilege timeout", "Node protection"}));
    EXPECT_EQ(heading, "Vantor Manager encountered a problem sending modifications to the network element.");
    EXPECT_EQ(label, "The following attributes could not be sent:");
    EXPECT_TRUE(ui.messages().empty());
}

// A write whose answer never came is not called unsent: the node may hold either value. A read that
// got no answer changed nothing on the node and says only why.
TEST_F(PrgsTest, ResultDialogSaysAnUnansweredWriteMayHaveReachedTheNode) {
    struct Case {
        bool send;
        const char* unanswered;
        const char* label;
    };
    for (const Case& c : {Case{true, "no answer in time: the node did not confirm it and may hold the old or the new value",
                               "The following attributes could not be sent, or the node did not confirm them:"},
                          Case{false, "no answer in time", "The following attributes could not be read:"}}) {
        SCOPED_TRACE(c.send ? "send" : "read");
        CQelProgressActor actor;
        CQelProgressInfo sink;
        if (c.send)
            actor.ActSend(sink);
        else
            actor.ActRefresh(sink);
        actor.AddToFailureList("Group name", "k:4,7,1,x", ovra::kTimeout, 0, static_cast<unsigned>(-1),
                               static_cast<unsigned>(-1), "no answer in time");
        actor.AddToFailureList("Node name", "k:4,2,1,x", QEL_E_EQS_FUNCTIONAL_ERROR, 0, static_cast<unsigned>(-1),
                               static_cast<unsigned>(-1), "refused");
        std::vector<std::string> reasons;
        std::string label;
        tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
            for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
                reasons.push_back(d.List()->topLevelItem(i)->text(2).toStdString());
            label = d.itemText(9010);
            d.endDialog(fw::IdOk);
        });
        CPrgsResultDlg dlg(&actor);
        EXPECT_EQ(dlg.Show(32513), fw::IdOk);
        ASSERT_EQ(reasons.size(), 2u);
        EXPECT_EQ(reasons[0], c.unanswered);
        EXPECT_EQ(reasons[1], "refused");
        EXPECT_EQ(label, c.label);
    }
}

// Every reason is shown whole: its column reaches it, or its row wraps it onto more lines.
TEST_F(PrgsTest, ResultDialogShowsEveryReasonWhole) {
    CQelProgressActor actor;
    CQelProgressInfo sink;
    actor.ActSend(sink);
    actor.AddToFailureList("Group name", "k:4,7,1,x", ovra::kTimeout, 0, static_cast<unsigned>(-1),
                           static_cast<unsigned>(-1), "no answer in time");
    actor.AddToFailureList("Connection to the node", "", QEL_E_NODE_SILENT, 0, static_cast<unsigned>(-1),
                           static_cast<unsigned>(-1),
                           "the node does not answer: stopped after 12 of 420 items; the rest were not reached");
    int rows = 0;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        QTreeWidget* list = d.List();
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QString text = list->topLevelItem(i)->text(2);
            const QRect cell = list->visualRect(list->model()->index(i, 2));
            const QRect need = list->fontMetrics().boundingRect(QRect(0, 0, cell.width() - 2 * margin, 100000),
                                                                Qt::TextWordWrap, text);
            EXPECT_LE(cell.right(), list->viewport()->width()) << text.toStdString();
            EXPECT_GE(cell.height(), need.height()) << text.toStdString() << ": cut to one line of " << cell.width();
            ++rows;
        }
        d.endDialog(fw::IdOk);
    });
    CPrgsResultDlg dlg(&actor);
    EXPECT_EQ(dlg.Show(32513), fw::IdOk);
    EXPECT_EQ(rows, 2);
}

// A settings sheet's send can be stopped between two items.
TEST_F(PrgsTest, TheSettingsSheetsSendOffersCancel) {
    tesk::SheetRoad road;
    ScriptActor actor;
    bool enabled = false;
    tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) { enabled = d.CancelButton()->isEnabled(); });
    road.runner.SetActor(&actor);
    actor.work = [&](CQelProgressInfo&) {
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (watch.count() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        return 0L;
    };
    EXPECT_EQ(road.runner.Send(), 0);
    EXPECT_EQ(watch.count(), 1);
    EXPECT_TRUE(enabled);
}

}  // namespace
