#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "AlarmConfigTask.h"
#include "base/ProgramEnd.h"
#include "ovra/OvraCore.h"
#include "ovra/Transport.h"
#include "support/core/ScopedFakeClock.h"
#include "support/qt/ScriptedInteraction.h"
#include "support/sim/SimLink.h"
#include "ui/AlarmProgress.h"
#include "ui/ConfigAlarms.h"
#include "ui/Interaction.h"

using namespace sirelo;

TEST(AlarmProgress, ShowsTheFirstJobOfAll) {
    CAlarmProgressState state;
    state.SetProgress("Configuring alarm \"Unavailability\" in unit NE:Vantor 19", 0, 121);
    CAlarmProgress dlg;
    dlg.ShowFor(state);
    EXPECT_EQ(dlg.windowTitle(), "Configuring alarms...");
    EXPECT_EQ(dlg.bar()->maximum(), 121);
    EXPECT_EQ(dlg.bar()->value(), 0);
    EXPECT_EQ(dlg.textControl()->text(), "Configuring alarm \"Unavailability\" in unit NE:Vantor 19");
    // Two updates between copies: the last one shows.
    state.SetProgress("first", 5, 121);
    state.SetProgress("second", 6, 121);
    dlg.Copy();
    EXPECT_EQ(dlg.textControl()->text(), "second");
    EXPECT_EQ(dlg.bar()->value(), 6);
    dlg.endDialog(fw::IdOk);
}

// A long alarm name and its unit are shown whole, wrapped, not cut at the box's edge.
TEST(AlarmProgress, ALongTextIsShownWhole) {
    CAlarmProgressState state;
    const std::string text =
        "Configuring alarm \"Loss of frame alignment on the far-end receiver\" in unit OU1A:ZentriVantor "
        "radio";
    state.SetProgress(text, 3, 121);
    CAlarmProgress dlg;
    dlg.ShowFor(state);
    QApplication::processEvents();
    QLabel* label = dlg.textControl();
    EXPECT_EQ(label->text().toStdString(), text);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_GE(label->height(), label->heightForWidth(label->contentsRect().width()));
    EXPECT_LE(label->geometry().right(), dlg.width());
    dlg.endDialog(fw::IdOk);
}

TEST(AlarmProgress, CancelClosesAtOnceAndTellsTheWorker) {
    CAlarmProgressState state;
    CAlarmProgress dlg;
    dlg.ShowFor(state);
    ASSERT_TRUE(dlg.isVisible());
    dlg.cancelButton()->click();
    EXPECT_TRUE(dlg.isFinished());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(state.IsCancelled());
}

TEST(AlarmProgress, AWorkerThatEndedFirstLeavesNoWindow) {
    CAlarmProgressState state;
    state.Finish();
    CAlarmProgress dlg;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = dlg.isVisible();
        dlg.endDialog(fw::IdCancel);
    });
    dlg.RunModal(state);
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(state.IsCancelled());
}

TEST(AlarmProgress, ClosesWhenTheWorkerEndsWhileShown) {
    CAlarmProgressState state;
    state.SetProgress("job 0", 0, 2000);
    CAlarmProgress dlg;
    std::thread worker;
    // The worker starts once the window's own loop runs, so it ends while the window is shown.
    QTimer::singleShot(0, [&] {
        worker = std::thread([&] {
            for (int i = 0; i < 2000; ++i) state.SetProgress("job " + std::to_string(i), i, 2000);
            state.Finish();
        });
    });
    dlg.RunModal(state);  // returns only once the timer has seen the end
    worker.join();
    EXPECT_TRUE(dlg.isFinished());
    EXPECT_EQ(dlg.bar()->maximum(), 2000);
    EXPECT_EQ(dlg.bar()->value(), 1999);
    EXPECT_EQ(dlg.textControl()->text(), "job 1999");
}

TEST(ConfigAlarmsEntry, RunsAgainstTheNodeBehindItsWindow) {
    testsupport::SimLink sim("pelta_single");
    fw::test::ScriptedInteraction ask;
    ask.answerMessage(fw::IdOk);
    EXPECT_EQ(ConfigAlarms(sim.nodeName(), 1, 2, 1), 0);
    ASSERT_EQ(ask.messages().size(), 1u);
    EXPECT_EQ(ask.messages()[0].text,
              "The alarm configuration is done: 1 unit has the reduced alarm configuration.");
    EXPECT_EQ(sim.send("k:6,6,1,3,100,3,0", nullptr, 2), "1");
    EXPECT_EQ(sim.send("k:6,6,1,16,113,3,0", nullptr, 1), "0");  // outside the filter
}

// Switches the node refuses are failures with its reason: the summary counts what it took, and
// the node's alarm settings stay as they were.
TEST(ConfigAlarmsEntry, RefusedSwitchesAreNamedAndNotCountedAsDone) {
    const struct {
        sim::Fault fault;
        const char* reason;
    } cases[] = {{sim::Fault::RefuseIllegal, "Sarn - Illegal command"},
                 {sim::Fault::RefuseFunctional, "Sarn - Functional error"}};
    for (const auto& c : cases) {
        testsupport::SimLink sim("pelta_single");
        sim.node().setValue("k:6,6,1,16,113,3,0", "1", 1);  // the indoor unit's alarm is off
        // The alarm switches the node holds, per unit.
        const auto switches = [&] {
            auto values = sim.node().allValues();
            std::erase_if(values, [](const auto& v) { return v.first.second.rfind("k:6,6,1,", 0) != 0; });
            return values;
        };
        const auto before = switches();
        sim.node().injectFault("k:6,6,1,", c.fault);
        fw::test::ScriptedInteraction ask;
        ask.answerMessage(fw::IdOk);
        EXPECT_EQ(ConfigAlarms(sim.nodeName(), 0, -1, 1), kAlarmSwitchRefused);
        ASSERT_EQ(ask.messages().size(), 1u);
        const std::string& said = ask.messages()[0].text;
        EXPECT_EQ(said.find("done"), std::string::npos) << said;
        EXPECT_NE(said.find("Units in the full alarm configuration: none\n"), std::string::npos) << said;
        EXPECT_NE(said.find("The node refused:\nNE:Vantor 19 alarm \""), std::string::npos) << said;
        EXPECT_NE(said.find("\nIUA:ORVU 19 alarm \""), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(switches(), before);
    }
}

namespace {

// A node whose alarm switching waits until the user has cancelled.
struct WaitingNode final : NodeInterface {
    explicit WaitingNode(CAlarmProgressState*& s) : NodeInterface("w"), state(s) {}
    void GetUnitList(std::vector<NodeUnit>& units, int) override { units.clear(); }
    void GetEquipmentName(std::string&, int, int) override {}
    int SetAlarmState(int, int, bool, int, int, bool) override {
        ++calls;
        entered = true;
        while (!state->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    void GetUnitType(std::string& type, int, int) override { type = "Vantor 19"; }
    void GetProductCode(int, int, std::string& c, std::string& v) override { c = v = ""; }
    int Connect() override { return 0; }
    int Disconnect() override { return 0; }
    CAlarmProgressState*& state;
    static inline std::atomic<int> calls{0};
    static inline std::atomic<bool> entered{false};
};

}  // namespace

TEST(ConfigAlarmsEntry, CancelFromTheWindowGivesOne) {
    CAlarmProgressState* state = nullptr;
    AlarmTaskDeps deps;
    deps.createNodeInterface = [&](const std::string&, const std::string&) -> std::unique_ptr<NodeInterface> {
        return std::make_unique<WaitingNode>(state);
    };
    CAlarmConfigTask task("w", 0, -1, 1, deps);
    state = &task.Progress();
    CAlarmProgress dlg;
    // The user clicks while the first alarm is being switched.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (WaitingNode::entered && dlg.isVisible()) dlg.cancelButton()->click();
    });
    poll.start(1);
    WaitingNode::calls = 0;
    WaitingNode::entered = false;
    EXPECT_EQ(task.Run(&dlg), 1);
    EXPECT_EQ(WaitingNode::calls, 1);  // the job under way ends; no later one starts
    EXPECT_TRUE(task.IsCancelled());
}

TEST(ConfigAlarmsEntry, AFailedQueryClosesTheWindowWithMinusTwenty) {
    CAlarmProgressState* state = nullptr;
    AlarmTaskDeps deps;
    deps.createNodeInterface = [&](const std::string&, const std::string&) -> std::unique_ptr<NodeInterface> {
        return std::make_unique<WaitingNode>(state);
    };
    // The table fails once the window is up: the worker must still close it.
    std::atomic<bool> shown{false};
    deps.unitAlarms = [&](int, const std::string&) -> std::vector<AlarmEntry> {
        while (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw CTaskException("Alarm configuration could not be loaded");
    };
    CAlarmConfigTask task("w", 0, -1, 1, deps);
    state = &task.Progress();
    CAlarmProgress dlg;
    QTimer::singleShot(0, [&] { shown = dlg.isVisible(); });
    EXPECT_EQ(task.Run(&dlg), -20);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dlg.isFinished());
    EXPECT_FALSE(task.IsCancelled());
}

TEST(ConfigAlarmsEntry, UsesTheProgramsLinkToThatNode) {
    testsupport::SimLink sim("pelta_single");
    fw::test::ScriptedInteraction ask;
    ask.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    ovra::unregisterInProcessNode(sim.nodeName());
    EXPECT_EQ(ConfigAlarms(sim.nodeName(), 1, 3, 1), -1);  // no second link to it
    EXPECT_EQ(ConfigAlarms(sim.nodeName(), 1, 3, 1, &sim.core()), 0);
    EXPECT_EQ(sim.send("k:6,6,1,103,165,3,0", nullptr, 3), "1");
    COvraCore other;
    EXPECT_EQ(ConfigAlarms(sim.nodeName(), 0, 3, 1, &other), -1);  // a link to another node is not lent
}

// The program's end takes the progress window down while a switch waits on a slow node: the worker is
// cancelled, so the UI thread neither waits out the node nor retries, and the user reads where the run
// left the units. A worker that ignores its cancel does not hold the program's end: past its bound the
// process ends without it (here the test's stand-in for that end lets it go).
TEST(ConfigAlarmsEntry, TheProgramsEndStopsARunWaitingOnTheNode) {
    struct Row {
        const char* name;
        bool ignoresCancel;
    };
    for (const Row row : {Row{"EndsByItsCancel", false}, Row{"IgnoresItsCancel", true}}) {
        SCOPED_TRACE(row.name);
        testsupport::SimLink sim("pelta_single");
        const auto switches = [&sim] {
            int n = 0;
            for (const std::string& t : sim.node().received()) n += t.rfind("k:6,6,1,", 0) == 0 ? 1 : 0;
            return n;
        };
        std::promise<void> letGo;
        const std::shared_future<void> goes = letGo.get_future().share();
        int endedWithoutWorker = 0;
        base::setCancelledWorkerGraceMs(row.ignoresCancel ? 0 : 60000);
        base::setEndWithoutWorker([&] {
            ++endedWithoutWorker;
            letGo.set_value();
        });
        if (row.ignoresCancel) {
            // The first switch's wait is one no cancel reaches.
            sim.setBetween([&](testsupport::SimLink::Moment m) {
                if (m == testsupport::SimLink::Moment::AfterNode && switches() == 1)
                    goes.wait_for(std::chrono::minutes(1));  // the limit only ends a hang
            });
        } else {
            sim.holdAnswers(0, "k:6,6,1,");
        }
        QTimer end;
        end.setInterval(2);
        QObject::connect(&end, &QTimer::timeout, [&] {
            if (switches() == 0 || !dynamic_cast<CAlarmProgress*>(QApplication::activeModalWidget())) return;
            end.stop();
            QCoreApplication::exit(0);
        });
        end.start();
        fw::test::ScriptedInteraction ask;
        ask.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
        EXPECT_EQ(ConfigAlarms(sim.nodeName(), 1, -1, 1), 1);
        end.stop();
        // The toolkit's own loop takes the end back, so later loops of this program run again.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        EXPECT_EQ(switches(), 1);
        EXPECT_EQ(endedWithoutWorker, row.ignoresCancel ? 1 : 0);
        ASSERT_EQ(ask.messages().size(), 1u);
        const std::string& said = ask.messages()[0].text;
        EXPECT_EQ(said.rfind("The alarm configuration was stopped as the program ends.\n\n", 0), 0u) << said;
        EXPECT_NE(said.find("Units not configured: NE:Vantor 19"), std::string::npos) << said;
        sim.setBetween({});
        sim.holdAnswers(-1);
        sim.releaseAnswers();
        base::setEndWithoutWorker({});
    }
    base::setCancelledWorkerGraceMs(10000);
}

TEST(ConfigAlarmsEntry, NoNodeClosesTheWindowAndGivesMinusOne) {
    EXPECT_EQ(ConfigAlarms("no-such-node-here", 0, -1, 1), -1);
}

namespace {

// Two units of two alarms each; the third switch waits until the user has cancelled, once.
struct TwoUnitNode final : NodeInterface {
    TwoUnitNode() : NodeInterface("w") {}
    void GetUnitList(std::vector<NodeUnit>& units, int) override { units = {{1, "OU1"}, {2, "OU2"}}; }
    void GetEquipmentName(std::string&, int, int) override {}
    int SetAlarmState(int, int, bool, int, int, bool) override {
        if (++calls == 3 && !released) {
            waiting = true;
            while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
    void GetUnitType(std::string& type, int fe, int) override { type = fe == 0 ? "Vantor 19" : "Radio"; }
    void GetProductCode(int, int, std::string& c, std::string& v) override { c = v = ""; }
    int Connect() override { return 0; }
    int Disconnect() override { return 0; }
    static inline std::atomic<int> calls{0};
    static inline std::atomic<bool> waiting{false};
    static inline std::atomic<bool> released{false};
};

}  // namespace

// Cancel part-way says which units were configured and which were not, and runs again on Yes; the
// run that ends says it is done.
TEST(ConfigAlarmsEntry, CancelPartWayNamesTheUnitsAndOffersToRunAgain) {
    AlarmTaskDeps deps;
    deps.createNodeInterface = [](const std::string&, const std::string&) -> std::unique_ptr<NodeInterface> {
        return std::make_unique<TwoUnitNode>();
    };
    deps.unitAlarms = [](int, const std::string& type) -> std::vector<AlarmEntry> {
        if (type != "Radio") return {};
        return {AlarmEntry{1, 10, "Alarm A", true}, AlarmEntry{1, 11, "Alarm B", true}};
    };
    deps.warningPolicy = [](int, const std::string&) { return WarningPolicy::None; };
    TwoUnitNode::calls = 0;
    TwoUnitNode::waiting = false;
    TwoUnitNode::released = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = dynamic_cast<CAlarmProgress*>(QApplication::activeModalWidget());
        if (TwoUnitNode::waiting && !TwoUnitNode::released && dlg) {
            dlg->cancelButton()->click();
            TwoUnitNode::released = true;
        }
    });
    poll.start(1);
    fw::test::ScriptedInteraction ask;
    ask.answerMessage(fw::IdYes);
    ask.answerMessage(fw::IdOk);
    EXPECT_EQ(RunAlarmConfiguration("w", 0, -1, 1, deps), 0);
    ASSERT_EQ(ask.messages().size(), 2u);
    const std::string& report = ask.messages()[0].text;
    EXPECT_NE(report.find("Units in the full alarm configuration: OU1:Radio\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Units not configured: OU2:Radio\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Do you want to run the alarm configuration again?"), std::string::npos) << report;
    EXPECT_EQ(ask.messages()[1].text,
              "The alarm configuration is done: 2 units have the full alarm configuration.");
    EXPECT_EQ(TwoUnitNode::calls, 3 + 4);
}

// A unit's type query the node refuses ends the run before any switch: the user reads the node's
// reason and that no unit was configured, not only of communication problems.
TEST(ConfigAlarmsEntry, ARefusedUnitQueryNamesTheNodesReasonAndTheUnitsLeft) {
    testsupport::SimLink sim("pelta_single");
    // The type is asked once per record of the unit list (4), then for the node; the next is a unit's.
    sim.node().injectFault("m:4,1", sim::Fault::RefuseIllegal, 1, 0, 5);
    fw::test::ScriptedInteraction ask;
    ask.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    EXPECT_EQ(ConfigAlarms(sim.nodeName(), 1, -1, 1), -20);
    for (const std::string& t : sim.node().received()) EXPECT_NE(t.rfind("k:6,6,1,", 0), 0u) << t;
    ASSERT_EQ(ask.messages().size(), 1u);
    const std::string& text = ask.messages()[0].text;
    EXPECT_EQ(text, "The alarm configuration stopped before any alarm was switched: Sarn - Illegal command.");
}

namespace {

// Two units of two alarms each: the first unit's switches are taken, then every switch fails with
// the given status, and a re-open after the first connect fails.
struct FailingAfterOneUnitNode final : NodeInterface {
    explicit FailingAfterOneUnitNode(int f) : NodeInterface("w"), failure(f) {}
    void GetUnitList(std::vector<NodeUnit>& units, int) override { units = {{1, "OU1"}, {2, "OU2"}}; }
    void GetEquipmentName(std::string&, int, int) override {}
    int SetAlarmState(int, int, bool, int, int, bool) override { return ++calls <= 2 ? 0 : failure; }
    void GetUnitType(std::string& type, int fe, int) override { type = fe == 0 ? "Vantor 19" : "Radio"; }
    void GetProductCode(int, int, std::string& c, std::string& v) override { c = v = ""; }
    int Connect() override { return connects++ == 0 ? 0 : -1; }
    int Disconnect() override { return 0; }
    int failure;
    int calls = 0;
    int connects = 0;
};

}  // namespace

// A run that stops part-way leaves the node partly switched, whatever stopped it: a lost link that
// could not be opened again, or the node's refusal for missing rights. The user reads which units
// have the configuration and which not, with the reason.
TEST(ConfigAlarmsEntry, ARunStoppedPartWayByALostLinkOrMissingRightsNamesTheUnitsLeft) {
    testsupport::ScopedFakeClock clock;
    const struct {
        int failure;
        int status;
        const char* reason;
    } cases[] = {{-20, -1, "the link to the node was lost and could not be opened again"},
                 {-10, -10, "the node refused an alarm switch for missing access rights"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        AlarmTaskDeps deps;
        deps.createNodeInterface = [&c](const std::string&,
                                        const std::string&) -> std::unique_ptr<NodeInterface> {
            return std::make_unique<FailingAfterOneUnitNode>(c.failure);
        };
        deps.unitAlarms = [](int, const std::string& type) -> std::vector<AlarmEntry> {
            if (type != "Radio") return {};
            return {AlarmEntry{1, 10, "Alarm A", true}, AlarmEntry{1, 11, "Alarm B", true}};
        };
        deps.warningPolicy = [](int, const std::string&) { return WarningPolicy::None; };
        fw::test::ScriptedInteraction ask;
        ask.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
        EXPECT_EQ(RunAlarmConfiguration("w", 1, -1, 1, deps), c.status);
        ASSERT_EQ(ask.messages().size(), 1u);
        const std::string& text = ask.messages()[0].text;
        EXPECT_NE(text.find(std::string("The alarm configuration stopped: ") + c.reason + "."),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Units in the reduced alarm configuration: OU1:Radio\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("Units not configured: OU2:Radio"), std::string::npos) << text;
    }
}
