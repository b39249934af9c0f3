/*
 * Checks which alarms a configuration run switches on a node, in which order, and how it ends. The
 * first tests script a node in memory and read its counters afterwards; the AlarmTaskOnNode tests
 * run the whole task against a simulated node and mostly ask it for the result. In both, 0 means
 * done, 1 cancelled, -1 no connection, -10 missing rights and -20 a failed exchange, query or
 * table. Mode 1 switches alarms off and mode 0 switches them on. Tests that meet retry pauses
 * install the fake clock before the run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "AlarmConfigTask.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

using namespace sirelo;

namespace {

// One SetAlarmState call as the node received it, without the hop argument.
struct SetCall {
    int fe;
    int subBlock;
    int alarmId;
    bool on;
    bool switchOffWarnings;
};

// A node held in memory; every call is counted.
struct FakeNode : NodeInterface {
    // The task takes ownership of the node, so answers and counters live here, in the test, where
    // they can still be read after the run.
    struct Script {
        std::vector<NodeUnit> units;
        // Unit types by fe, where 0 is the node itself. A test that sets no types or units gets a
        // lone node with its 14 alarms.
        std::map<int, std::string> types{{0, "Vantor 19"}};
        std::vector<int> statuses;  // SetAlarmState answers in turn; then 0
        std::vector<int> connects;  // Connect answers in turn; then 0
        bool throwOnType = false;
        std::vector<SetCall> calls;
        int connectCalls = 0;
        int disconnectCalls = 0;
        int productCodeCalls = 0;
    };
    // Keeps only a reference, so the script must outlive the node.
    explicit FakeNode(Script& s) : NodeInterface("fake"), m(s) {}
    void GetUnitList(std::vector<NodeUnit>& units, int) override { units = m.units; }
    void GetEquipmentName(std::string& name, int, int) override { name = "NE"; }
    int SetAlarmState(int fe, int, bool on, int sb, int id, bool off) override {
        // Logged before the answer is chosen, so the first call takes statuses[0]. A retry is a
        // call like any other and takes the next answer: {-10, 0} fails the first try and lets the
        // second succeed.
        m.calls.push_back({fe, sb, id, on, off});
        const std::size_t i = m.calls.size() - 1;
        return i < m.statuses.size() ? m.statuses[i] : 0;
    }
    void GetUnitType(std::string& type, int fe, int) override {
        if (m.throwOnType) throw CTaskException("Sarn - Operation failure");
        // An fe without an entry answers "Unknown", a type for which the tables hold no alarms.
        type = m.types.count(fe) ? m.types[fe] : "Unknown";
    }
    void GetProductCode(int, int, std::string& code, std::string& version) override {
        ++m.productCodeCalls;
        code = "P30110.01";
        version = "B1";
    }
    int Connect() override {
        // The first connection takes connects[0], and each reconnect takes the next one.
        const std::size_t i = static_cast<std::size_t>(m.connectCalls++);
        return i < m.connects.size() ? m.connects[i] : 0;
    }
    int Disconnect() override {
        ++m.disconnectCalls;
        return 0;
    }
    Script& m;
};

// Replaces only the creation of the node; alarm tables and warning policies stay as AlarmTaskDeps
// sets them. The script is captured by reference and must live as long as the task may create a
// node.
AlarmTaskDeps depsFor(FakeNode::Script& s) {
    AlarmTaskDeps d;
    d.createNodeInterface = [&s](const std::string& type, const std::string&) -> std::unique_ptr<NodeInterface> {
        // The interface is asked for with this type even in tests where the node reports another.
        EXPECT_EQ(type, "Vantor 19");
        return std::make_unique<FakeNode>(s);
    };
    return d;
}

// Runs the task on the calling thread through Work(), without a window, and checks that progress
// is finished however the run ended.
int run(FakeNode::Script& s, int mode = 1, int filter = -1, AlarmTaskDeps* deps = nullptr,
        CAlarmConfigTask** out = nullptr) {
    // Static so that the pointer given through out stays valid after the return. The next call of
    // run() replaces the task and leaves an earlier pointer dangling.
    static std::unique_ptr<CAlarmConfigTask> keep;
    keep = std::make_unique<CAlarmConfigTask>("fake", mode, filter, 1, deps ? *deps : depsFor(s));
    keep->Work();
    EXPECT_TRUE(keep->Progress().IsFinished());
    if (out) *out = keep.get();
    return keep->Result();
}

}  // namespace

// Neither type has alarms in the tables, so there are no jobs, and that counts as done and not as
// a failure.
TEST(AlarmTask, NoKnownTypesMeansNothingToDo) {
    FakeNode::Script s;
    s.types = {{0, "Other"}, {1, "Unknown"}};
    s.units = {{1, "IUA"}};
    EXPECT_EQ(run(s), 0);
    EXPECT_TRUE(s.calls.empty());
}

TEST(AlarmTask, EveryUnitInOrderNodeFirst) {
    FakeNode::Script s;
    s.units = {{1, "IUA"}, {3, "OU1A"}};
    s.types = {{0, "Vantor 19"}, {1, "ORVU 19"}, {3, "PolviVantor"}};
    CAlarmConfigTask* task = nullptr;
    EXPECT_EQ(run(s, 1, -1, nullptr, &task), 0);
    // 14 alarms of the node, 88 of the ORVU 19 and 4 of the PolviVantor make 106. Calls 0 to 13
    // are the node's, and call 14 is the first of unit 1.
    ASSERT_EQ(s.calls.size(), 14u + 88u + 4u);
    EXPECT_EQ(s.calls[0].fe, 0);
    EXPECT_EQ(s.calls[14].fe, 1);
    EXPECT_EQ(s.calls.back().fe, 3);
    for (const SetCall& c : s.calls) EXPECT_FALSE(c.on);
    EXPECT_EQ(task->Jobs()[13].unitName, "NE");
    // The position is the index of the last job, 105, while the range is the number of jobs.
    EXPECT_EQ(task->Progress().Position(), 105);
    EXPECT_EQ(task->Progress().Range(), 106);
}

TEST(AlarmTask, FeFilterKeepsOneUnit) {
    FakeNode::Script s;
    s.units = {{1, "IUA"}, {3, "OU1A"}};
    s.types = {{0, "Vantor 19"}, {1, "ORVU 19"}, {3, "PolviVantor"}};
    EXPECT_EQ(run(s, 0, 3), 0);
    ASSERT_EQ(s.calls.size(), 4u);
    for (const SetCall& c : s.calls) EXPECT_EQ(c.fe, 3);
    // A fresh script, since calls pile up in the old one. The filter 0 selects the node itself;
    // only -1 means no filter.
    FakeNode::Script node;
    node.units = s.units;
    node.types = s.types;
    EXPECT_EQ(run(node, 0, 0), 0);
    ASSERT_EQ(node.calls.size(), 14u);
    EXPECT_EQ(node.calls[0].fe, 0);
}

TEST(AlarmTask, HurnVamoNodeRecordIsSkippedItsUnitsAreNot) {
    FakeNode::Script s;
    s.types = {{0, "Hurn VAMO"}, {2, "Hurn VAMO"}};
    s.units = {{2, "1-VAMO"}};
    EXPECT_EQ(run(s), 0);
    // All 16 calls belong to unit 2. The record of the node has the same type but adds none.
    ASSERT_EQ(s.calls.size(), 16u);
    EXPECT_EQ(s.calls[0].fe, 2);
}

TEST(AlarmTask, CancelBeforeTheFirstJobGivesOne) {
    FakeNode::Script s;
    s.units = {{1, "IUA"}};
    s.types = {{0, "Vantor 19"}, {1, "ORVU 19"}};
    CAlarmConfigTask task("fake", 1, -1, 1, depsFor(s));
    // Cancelled before Work() starts, so the flag must survive the start of the run.
    task.Progress().Cancel();
    task.Work();
    EXPECT_EQ(task.Result(), 1);
    EXPECT_TRUE(task.IsCancelled());
    EXPECT_TRUE(s.calls.empty());
}

TEST(AlarmTask, MissingRightsTriedFourTimesThreeSecondsApartThenStops) {
    testsupport::ScopedFakeClock clock;
    FakeNode::Script s;
    s.units = {{1, "IUA"}};
    s.types = {{0, "Vantor 19"}, {1, "ORVU 19"}};
    s.statuses = {-10, -10, -10, -10};
    const auto start = base::nowMs();
    EXPECT_EQ(run(s), -10);
    EXPECT_EQ(s.calls.size(), 4u);
    // Four tries have three pauses of 3000 ms between them and none after the last.
    EXPECT_EQ(base::nowMs() - start, 9000);
    // Missing rights do not lead to a reconnect: the single connection is the one at the start.
    EXPECT_EQ(s.connectCalls, 1);
}

TEST(AlarmTask, MissingRightsOnceThenDoneGoesOn) {
    testsupport::ScopedFakeClock clock;
    FakeNode::Script s;
    s.statuses = {-10, 0};
    EXPECT_EQ(run(s), 0);
    // 14 alarms and one repeated call.
    EXPECT_EQ(s.calls.size(), 15u);
}

TEST(AlarmTask, CommunicationFailureReconnectsBeforeEachRetry) {
    testsupport::ScopedFakeClock clock;
    FakeNode::Script s;
    s.statuses = {-20, -20, -20, -20};
    const auto start = base::nowMs();
    EXPECT_EQ(run(s), -20);
    EXPECT_EQ(s.calls.size(), 4u);
    // One connection at the start and one before each of the three retries.
    EXPECT_EQ(s.connectCalls, 4);
    EXPECT_EQ(s.disconnectCalls, 4);  // three reconnects and the end
    // Each retry costs 8000 ms, so 24000 ms in all.
    EXPECT_EQ(base::nowMs() - start, 3 * (3000 + 5000));

    FakeNode::Script lost;
    lost.statuses = {-20, -20, -20, -20};
    // The start and two reconnects succeed and the third reconnect fails. The run then ends with
    // the connection's -1 and not with the switch's -20.
    lost.connects = {0, 0, 0, -1};
    EXPECT_EQ(run(lost), -1);

    FakeNode::Script recovered;
    recovered.statuses = {-20, -20, 0};
    EXPECT_EQ(run(recovered), 0);
    // The first alarm takes three calls and the other 13 take one each, 16 in all.
    EXPECT_EQ(recovered.calls.size(), 3u + 13u);
}

// The user cancels while a switch fails: no retry, pause or reconnect follows, and the run counts as
// cancelled with that unit not configured.
TEST(AlarmTask, CancelDuringAFailingSwitchEndsTheRetriesAtOnce) {
    testsupport::ScopedFakeClock clock;
    // -20 would lead to a pause and a reconnect, -10 to a pause alone; the cancel must cut off
    // both.
    for (const int failure : {-20, -10}) {
        SCOPED_TRACE(failure);
        FakeNode::Script s;
        s.units = {{1, "IUA"}};
        s.types = {{0, "Vantor 19"}, {1, "ORVU 19"}};
        // The first switch succeeds, so the cancel falls into a run already under way. The further
        // failures are there for retries that must not come.
        s.statuses = {0, failure, failure, failure, failure};
        CAlarmConfigTask* task = nullptr;
        AlarmTaskDeps deps = depsFor(s);
        // The factory is set up before the task exists, so it gets the address of the pointer. The
        // pointer is filled in before Work(), and the node reads it only during a switch.
        CAlarmConfigTask* const* current = &task;
        deps.createNodeInterface = [&s, current](const std::string&, const std::string&) {
            struct Cancelling final : FakeNode {
                Cancelling(Script& sc, CAlarmConfigTask* const* t) : FakeNode(sc), task(t) {}
                int SetAlarmState(int fe, int hop, bool on, int sb, int id, bool off) override {
                    // The base call logs first, so a size of 2 below means this very call, the
                    // first that fails. The cancel is then set before the task sees the failure.
                    const int r = FakeNode::SetAlarmState(fe, hop, on, sb, id, off);
                    if (m.calls.size() == 2) (*task)->Progress().Cancel();
                    return r;
                }
                CAlarmConfigTask* const* task;
            };
            return std::unique_ptr<NodeInterface>(std::make_unique<Cancelling>(s, current));
        };
        // Built here and not through run(), which gives the task out only after Work() has
        // returned.
        CAlarmConfigTask t("fake", 1, -1, 1, deps);
        task = &t;
        const auto start = base::nowMs();
        t.Work();
        // The cancel wins over the failure code.
        EXPECT_EQ(t.Result(), 1);
        EXPECT_EQ(s.calls.size(), 2u);
        EXPECT_EQ(s.connectCalls, 1);
        EXPECT_EQ(base::nowMs() - start, 0);
        EXPECT_EQ(t.UnitsConfigured(false).size(), 2u);  // the node's own alarms and the unit's
    }
}

// No reconnect is tried when the very first connection fails.
TEST(AlarmTask, NoConnectionGivesMinusOneAndTouchesNothing) {
    FakeNode::Script s;
    s.connects = {-1};
    EXPECT_EQ(run(s), -1);
    EXPECT_TRUE(s.calls.empty());
}

// Four places can throw: the type query, the alarm table, the warning policy and the creation of
// the node. Each must give -20 and still finish the progress, which run() checks, as a window may
// be waiting for it.
TEST(AlarmTask, QueryOrTableFailureEndsWithMinusTwentyAndFinishes) {
    FakeNode::Script s;
    s.throwOnType = true;
    EXPECT_EQ(run(s), -20);
    // The query fails after the connection is made, so that connection still has to be closed.
    EXPECT_EQ(s.disconnectCalls, 1);

    FakeNode::Script t;
    AlarmTaskDeps deps = depsFor(t);
    deps.unitAlarms = [](int, const std::string&) -> std::vector<AlarmEntry> {
        throw CTaskException("Alarm configuration could not be loaded");
    };
    EXPECT_EQ(run(t, 1, -1, &deps), -20);

    FakeNode::Script p;
    AlarmTaskDeps policy = depsFor(p);
    // A plain std::runtime_error must end the run just as a CTaskException does.
    policy.warningPolicy = [](int, const std::string&) -> WarningPolicy { throw std::runtime_error("parse"); };
    EXPECT_EQ(run(p, 1, -1, &policy), -20);

    FakeNode::Script m;
    AlarmTaskDeps make = depsFor(m);
    make.createNodeInterface = [](const std::string&, const std::string&) -> std::unique_ptr<NodeInterface> {
        throw CTaskException("Sarn - Interface failure");
    };
    EXPECT_EQ(run(m, 1, -1, &make), -20);
}

TEST(AlarmTask, WarningPolicyFollowsTheParent) {
    // SLOT3A is a TV, whose policy is Parent, so the decision comes from IUA, an ORVU 19.
    FakeNode::Script s;
    s.units = {{1, "IUA"}, {2, "SLOT3A"}};
    s.types = {{0, "Vantor 19"}, {1, "ORVU 19"}, {2, "TV"}};
    EXPECT_EQ(run(s, 1), 0);
    // TV takes ORVU 19's product list: P30110.01 B1 is in it, so its warnings go off too.
    ASSERT_EQ(s.calls.size(), 14u + 88u + 30u);
    EXPECT_TRUE(s.calls.back().switchOffWarnings);
    // Three queries for 132 switches: the decision is made once per unit and not once per alarm.
    EXPECT_EQ(s.productCodeCalls, 3);  // node, IUA, and IUA again for the TV
}

TEST(AlarmTask, ParentChainIsBounded) {
    FakeNode::Script s;
    s.units = {{1, "IUA"}, {2, "SLOT3A"}};
    s.types = {{0, "Other"}, {1, "TV"}, {2, "TV"}};
    AlarmTaskDeps deps = depsFor(s);
    int lookups = 0;
    deps.warningPolicy = [&](int, const std::string&) {
        ++lookups;
        return WarningPolicy::Parent;
    };
    // Every type answers Parent, so SLOT3A's lookup would go to IUA again and again.
    s.types[0] = "Vantor 19";
    EXPECT_EQ(run(s, 1, 2, &deps), 0);
    // The unit's own lookup and kMaxParentDepth steps upwards; without the bound the run would
    // never end.
    EXPECT_EQ(lookups, kMaxParentDepth + 1);
    ASSERT_EQ(s.calls.size(), 30u);
    // A chain that reaches the bound still lets the warnings go off.
    EXPECT_TRUE(s.calls[0].switchOffWarnings);
}

TEST(AlarmTask, ProgressTextNamesAlarmUnitAndType) {
    FakeNode::Script s;
    CAlarmConfigTask task("fake", 0, -1, 1, depsFor(s));
    task.Work();
    std::string text;
    // Nothing took a text during the run, and one call now gives the text of the last alarm: a
    // newer text replaces an older one.
    ASSERT_TRUE(task.Progress().TakeText(text));
    EXPECT_EQ(text, "Configuring alarm \"Unavailability\" in unit NE:Vantor 19");
    EXPECT_EQ(task.Progress().Position(), 13);
    EXPECT_EQ(task.Progress().Range(), 14);
}

TEST(AlarmTask, RunWithoutWindowWaitsForTheWorker) {
    FakeNode::Script s;
    CAlarmConfigTask task("fake", 0, -1, 0, depsFor(s));
    EXPECT_EQ(task.Run(nullptr), 0);
    EXPECT_EQ(s.calls.size(), 14u);
    std::string text;
    task.Progress().TakeText(text);
    // With 0 as the fourth argument no text is left behind, while the same node with 1 leaves one
    // in the test above.
    EXPECT_TRUE(text.empty());
}

// The whole task against the simulated node: the reduced configuration, then the full one, each read
// back from the node afterwards.
TEST(AlarmTaskOnNode, ReducedThenFullConfiguration) {
    testsupport::SimLink sim("pelta_single");
    CAlarmConfigTask reduce(sim.nodeName(), 1, -1, 0);
    EXPECT_EQ(reduce.Run(nullptr), 0);
    EXPECT_EQ(reduce.Jobs().size(), 14u + 88u + 30u + 4u);  // the PolviVantor is not present
    for (const CAlarmJob& j : reduce.Jobs()) {
        // Asks the node for the state of this alarm: "1" means switched off, "0" switched on.
        const std::string state = sim.send("k:6,6,1," + std::to_string(j.subBlock) + "," + std::to_string(j.alarmId) +
                                               ",3,0",
                                           nullptr, j.fe);
        // Warnings of units whose warnings may not go off stay on.
        if (state != "1") {
            const std::string cls = sim.send(
                "m:6,6,1," + std::to_string(j.subBlock) + "," + std::to_string(j.alarmId) + ",6,0", nullptr, j.fe);
            EXPECT_EQ(cls, "Warning") << j.unitName << " " << j.alarmId;
        }
    }
    // The loop above accepts warnings that stay on, so one alarm is named here that must really be
    // off.
    EXPECT_EQ(sim.send("k:6,6,1,16,113,3,0", nullptr, 1), "1");
    // Runs on the node the first task has reduced, so each "0" below was set by this run.
    CAlarmConfigTask full(sim.nodeName(), 0, -1, 0);
    EXPECT_EQ(full.Run(nullptr), 0);
    for (const CAlarmJob& j : full.Jobs())
        EXPECT_EQ(sim.send("k:6,6,1," + std::to_string(j.subBlock) + "," + std::to_string(j.alarmId) + ",3,0", nullptr,
                           j.fe),
                  "0");
}

TEST(AlarmTaskOnNode, TheDemoNodeWalksAllItsUnits) {
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink sim("demo");
    CAlarmConfigTask task(sim.nodeName(), 1, -1, 0);
    EXPECT_EQ(task.Run(nullptr), 0);
    // Five units, the node itself included, with 140 alarms in all.
    EXPECT_EQ(task.Jobs().size(), 14u + 88u + 30u + 4u + 4u);
    EXPECT_EQ(task.Units().size(), 5u);
    EXPECT_EQ(sim.send("k:6,6,1,4,113,3,0", nullptr, 2), "0");  // the TV has no such alarm
    EXPECT_EQ(sim.send("k:6,6,1,3,100,3,0", nullptr, 2), "1");
    EXPECT_EQ(sim.send("k:6,6,1,103,165,3,0", nullptr, 4), "1");
}

// A unit list the node cut short names no unit: the run is no "done" with the node's own units left as
// they were, and nothing is switched on a list never read.
TEST(AlarmTaskOnNode, AUnitListCutShortSwitchesNothingAndIsNotDone) {
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink sim("pelta_single");
    sim.node().setValue("eqs.claim", "60");  // two records and a part of a third
    CAlarmConfigTask task(sim.nodeName(), 1, -1, 0);
    EXPECT_EQ(task.Run(nullptr), -20);
    // rfind with position 0 matches only at the start of the text, so this looks for messages that
    // begin like a switch.
    for (const std::string& t : sim.node().received()) EXPECT_NE(t.rfind("k:6,6,1,", 0), 0u) << t;
    EXPECT_TRUE(task.UnitsConfigured(true).empty());
}

TEST(AlarmTaskOnNode, ProtectedNodeGivesMinusTen) {
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink sim("pelta_single");
    // Each switch is refused, so the run goes through its pauses; the fake clock keeps them from
    // taking real time.
    sim.node().injectFault("k:6,6,1,", sim::Fault::RefuseRights);
    CAlarmConfigTask task(sim.nodeName(), 0, -1, 0);
    EXPECT_EQ(task.Run(nullptr), -10);
}

// Cancel while the node does not answer: time stands still, so only the cancel can end the wait on
// the node, and the window's thread gets the worker back with the run cancelled.
TEST(AlarmTaskOnNode, CancelEndsTheWaitOnASilentNode) {
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink sim("pelta_single");
    // Plays the user: it waits until the node has been sent a switch, then cancels.
    struct CancelOnceAsked final : AlarmProgressWindow {
        explicit CancelOnceAsked(sim::SimNode& n) : node(n) {}
        void RunModal(CAlarmProgressState& state) override {
            auto asked = [this] {
                for (const std::string& t : node.received())
                    if (t.rfind("k:6,6,1,", 0) == 0) return true;
                return false;
            };
            while (!asked() && !state.IsFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            state.Cancel();
        }
        sim::SimNode& node;
    } window(sim.node());
    sim.node().injectFault("k:6,6,1,", sim::Fault::Silence);
    clock.clock().setAutoAdvance(false);
    CAlarmConfigTask task(sim.nodeName(), 1, -1, 1);
    // On a thread of its own, so that this one can watch the run by real time.
    auto run = std::async(std::launch::async, [&] { return task.Run(&window); });
    // Only a guard against a hang: time is let go again if the cancel did not end the wait.
    if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the cancel did not end the wait on the node";
        clock.clock().setAutoAdvance(true);
    }
    // get() waits for the run, so window, task and clock outlive it.
    EXPECT_EQ(run.get(), 1);
    EXPECT_TRUE(task.IsCancelled());
}

TEST(AlarmTaskOnNode, UnknownNodeGivesMinusOne) {
    CAlarmConfigTask task("no-such-node-here", 0, -1, 0);
    EXPECT_EQ(task.Run(nullptr), -1);
}
// A node of an older structure release lists its units in short records: each of them is switched,
// not only the node itself.
TEST(AlarmTaskOnNode, UnitsListedInShortRecordsAreSwitched) {
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink sim("tresk_single");
    CAlarmConfigTask task(sim.nodeName(), 1, -1, 0);
    EXPECT_EQ(task.Run(nullptr), 0);
    std::vector<std::string> slots;
    for (const NodeUnit& u : task.Units()) slots.push_back(u.slotName);
    // The node comes first, under the name NE, then its units in list order.
    EXPECT_EQ(slots, (std::vector<std::string>{"NE", "IU", "OU1", "OU2"}));
    int switched = 0;
    for (const CAlarmJob& j : task.Jobs()) {
        // The node itself is left out, since its own alarms would pass even if no unit had been
        // read.
        if (j.fe == 0) continue;
        const std::string sb = std::to_string(j.subBlock), id = std::to_string(j.alarmId);
        if (sim.send("k:6,6,1," + sb + "," + id + ",3,0", nullptr, j.fe) == "1") ++switched;
    }
    // Not compared with the number of jobs, because some warnings may stay on.
    EXPECT_GT(switched, 0);
    EXPECT_EQ(task.UnitsConfigured(false), std::vector<std::string>{});
}
