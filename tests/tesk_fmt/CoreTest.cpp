#include <gtest/gtest.h>

#include <algorithm>

#include "alarms-performance/core/FmtResults.h"
#include "tesk_fmt/FmtFixture.h"

using fmttest::record;

namespace {

FmtBytes records(int n, int code = 7) {
    FmtBytes b;
    for (int i = 0; i < n; ++i) {
        const FmtBytes r = record(1, 0x81, code, 1000ull * (i + 1));
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.link = &link;
        core.SetNames(&names);
        core.Database().SetCommand(&core.Command());
    }
    fmttest::ScriptedLink link;
    fmttest::Env env;
    fmttest::FakeNames names;
    CFMTCore core{env};
};

}  // namespace

TEST(FmtStatus, StatusByteDecoding) {
    EXPECT_EQ(CFMTCore::DecodeStatusByte(0x01), 1);
    EXPECT_EQ(CFMTCore::DecodeStatusByte(0x03), 1);
    EXPECT_EQ(CFMTCore::DecodeStatusByte(0x02), 3);
    EXPECT_EQ(CFMTCore::DecodeStatusByte(0x04), 0);
    EXPECT_TRUE(CFMTCore::IsStatusSkipped(0));
    EXPECT_TRUE(CFMTCore::IsStatusSkipped(0xC0));
    EXPECT_FALSE(CFMTCore::IsStatusSkipped(0x04));
}

TEST_F(CoreTest, CurrentReadWalksUnitsByTheirStatusByte) {
    // unit 0 quiet, 1 dead, 2 bit 2 only, 3 critical
    link.onStatus({0x00, 0xC0, 0x04, 0x01});
    FmtBytes two = record(4, 0x04, 300, 2000);
    two.push_back(0xEE);  // a trailing part shorter than a record is ignored
    link.onData("k:13,2", two, 2);
    link.onData("k:13,2", record(5, 0x01, 301, 3000), 3);
    link.onData("k:6,6,1,4,300,1", {'L', 'o', 'w'});
    link.onData("k:6,6,1,5,301,1", {'D', 'o', 'w', 'n'});
    EXPECT_EQ(core.ReadCurrentAlarms(), base::kOk);
    EXPECT_EQ(link.count("k:13,2"), 2u);
    ASSERT_EQ(core.GetCurrentAlarmCount(), 2u);
    CFMTAlarmObjUI row;
    EXPECT_EQ(core.GetCurrentAlarm(row, 0), base::kOk);
    EXPECT_EQ(row.unit, 2);
    EXPECT_EQ(row.faultText, "Low");
    EXPECT_EQ(row.time, 2u);
    EXPECT_EQ(row.unitName, "Unit 2");
    EXPECT_EQ(core.GetCurrentAlarm(row, 2), fmt::kBadIndex);
    EXPECT_EQ(core.GetRequest(), 0);
}

TEST_F(CoreTest, FailedUnitMarksTheReadButTheWalkGoesOn) {
    link.onStatus({0x00, 0x01, 0x01});
    link.on("k:13,2", {}, 1, ovra::kLinkLost);
    link.onData("k:13,2", record(1, 1, 9, 1000), 2);
    EXPECT_EQ(core.ReadCurrentAlarms(), ovra::kLinkLost);
    EXPECT_EQ(core.GetCurrentAlarmCount(), 1u);
    const std::vector<FmtUnreadUnit> unread = core.GetUnreadUnits();
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].hop, 0);
    EXPECT_EQ(unread[0].unit, 1);
    EXPECT_EQ(unread[0].name, "Unit 1");
}

// A node that does not answer the status read, whether or not a unit was in alarm: nothing is known
// of its alarms, so the read fails and the last list stays.
TEST_F(CoreTest, AStatusReadThatFailsFailsTheReadAndKeepsTheLastList) {
    for (const FmtBytes& quiet : {FmtBytes{0x00, 0x00}, FmtBytes{0x00, 0x01}}) {
        SCOPED_TRACE(quiet[1]);
        link.onStatus({0x00, 0x01});
        link.statusFails = 0;
        link.onData("k:13,2", record(1, 1, 9, 1000), 1);
        ASSERT_EQ(core.ReadCurrentAlarms(), base::kOk);
        ASSERT_EQ(core.GetCurrentAlarmCount(), 1u);
        link.onStatus(quiet);
        link.statusFails = ovra::kTimeout;
        const std::size_t asked = link.count("k:13,2");
        EXPECT_EQ(core.ReadCurrentAlarms(), ovra::kTimeout);
        EXPECT_EQ(link.count("k:13,2"), asked);
        EXPECT_EQ(core.GetCurrentAlarmCount(), 1u);
        EXPECT_TRUE(core.GetUnreadUnits().empty());
        // Monitoring waits for its next interval rather than asking the silent node again at once.
        EXPECT_EQ(core.GetRequest(), 0);
    }
}

TEST_F(CoreTest, UnreadableLiteralIsNotFatalAndNotRetriedEverySecond) {
    link.onStatus({0x00, 0x01});
    link.onData("k:13,2", record(1, 1, 9, 1000), 1);
    link.on("k:6,6,1,1,9,1", {'#'}, -1, ovra::kFunctionalError);
    EXPECT_EQ(core.ReadCurrentAlarms(), base::kOk);
    CFMTAlarmObjUI row;
    core.GetCurrentAlarm(row, 0);
    EXPECT_EQ(row.faultText, "Fault text not read (the node answered: functional error)");
    // The monitoring request is served: the window waits for its next interval.
    EXPECT_EQ(core.GetRequest(), 0);
}

TEST_F(CoreTest, HistoryPagesOf840AskForMoreAnd839Ends) {
    link.onStatus({0x00, 0x00, 0xC0});
    link.onData("k:11,50,30,0", {0, 0, 0, 0, 0, 0, 0x27, 0x10});
    link.onData("k:13,4,0,70,0", records(70), 0);
    link.onData("k:13,4,70,70,0", records(3), 0);
    FmtBytes short839 = records(70);
    short839.pop_back();
    link.onData("k:13,4,0,70,0", short839, 1);
    EXPECT_EQ(core.ReadAlarmHistory(), base::kOk);
    const std::vector<std::string> expected = {"0:datalink:1", "0:k:11,50,30,0", "0:k:13,4,0,70,0",
                                               "0:k:13,4,70,70,0", "1:k:13,4,0,70,0", "0:k:6,6,1,1,7,1"};
    EXPECT_EQ(link.texts(), expected);  // the dead unit 2 is not asked
    EXPECT_EQ(core.GetHistoryAlarmCount(), 70u + 3u + 69u);
}

TEST_F(CoreTest, SecondHistoryReadAsksFromTheFirstReadsNodeTime) {
    link.onStatus({0x00});
    link.onData("k:11,50,30,0", {0, 0, 0, 0, 0, 0, 0x27, 0x10});  // 10000
    link.onData("k:11,50,30,0", {0, 0, 0, 0, 0, 0, 0x4E, 0x20});  // 20000
    link.onData("k:13,4,0,70,0", records(1), 0);
    link.onData("k:13,4,0,70,10000", records(1, 8), 0);
    EXPECT_EQ(core.ReadAlarmHistory(), base::kOk);
    EXPECT_EQ(core.GetHistorySince(), 10000u);
    EXPECT_EQ(core.ReadAlarmHistory(), base::kOk);
    EXPECT_EQ(link.count("k:13,4,0,70,10000"), 1u);
    EXPECT_EQ(core.GetHistoryAlarmCount(), 2u);
    // Emptied: the next read asks for everything again.
    core.ClearAlarmList(1);
    EXPECT_EQ(core.GetHistorySince(), 0u);
}

// A node gives the events from the asked time on, that time included: an event logged in the very
// millisecond of the last read's node time comes again in the next read, and is listed once.
TEST_F(CoreTest, AnEventAtTheLastReadsNodeTimeIsListedOnce) {
    link.onStatus({0x00});
    link.onData("k:11,50,30,0", {0, 0, 0, 0, 0, 0, 0x27, 0x10});  // 10000
    link.onData("k:11,50,30,0", {0, 0, 0, 0, 0, 0, 0x4E, 0x20});  // 20000
    const FmtBytes atTheTime = record(1, 0x81, 7, 10000);
    link.onData("k:13,4,0,70,0", atTheTime, 0);
    // Again, beside another event of that millisecond (a new one) and a later one.
    FmtBytes next = atTheTime;
    for (const FmtBytes& r : {record(2, 0x81, 8, 10000), record(1, 0x01, 7, 15000)})
        next.insert(next.end(), r.begin(), r.end());
    link.onData("k:13,4,0,70,10000", next, 0);
    EXPECT_EQ(core.ReadAlarmHistory(), base::kOk);
    EXPECT_EQ(core.ReadAlarmHistory(), base::kOk);
    EXPECT_EQ(core.GetHistoryAlarmCount(), 3u);
}

// A unit whose read fails is asked again from its own last time: its earlier events are not lost
// because another unit's read went well, and the events of its cut read are not taken twice.
TEST_F(CoreTest, AUnitWhoseHistoryReadFailedIsAskedFromItsOwnTime) {
    link.onStatus({0x00, 0x00});
    link.onData("k:11,50,30,0", {0, 0, 0, 0, 0, 0, 0x27, 0x10});  // 10000
    link.onData("k:11,50,30,0", {0, 0, 0, 0, 0, 0, 0x4E, 0x20});  // 20000
    link.onData("k:13,4,0,70,0", records(1), 0);
    link.onData("k:13,4,0,70,10000", {}, 0);
    // Unit 1: a full first page, then the link drops; the next time it answers.
    link.onData("k:13,4,0,70,0", records(70), 1);
    link.on("k:13,4,70,70,0", {}, 1, ovra::kLinkLost);
    EXPECT_EQ(core.ReadAlarmHistory(), fmt::kFail);
    EXPECT_EQ(core.GetHistoryAlarmCount(), 1u);
    // Unit 0 answered: unit 1 is named as not read.
    ASSERT_EQ(core.GetUnreadHistoryUnits().size(), 1u);
    EXPECT_EQ(core.GetUnreadHistoryUnits()[0].unit, 1);
    EXPECT_EQ(core.GetUnreadHistoryUnits()[0].result, ovra::kLinkLost);
    link.answers.erase({1, "k:13,4,70,70,0"});
    link.onData("k:13,4,70,70,0", records(2), 1);
    EXPECT_EQ(core.ReadAlarmHistory(), base::kOk);
    EXPECT_TRUE(core.GetUnreadHistoryUnits().empty());
    EXPECT_EQ(link.count("k:13,4,0,70,10000"), 1u);  // unit 0 from its own read
    const auto texts = link.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("1:k:13,4,0,70,0")), 2);
    EXPECT_EQ(core.GetHistoryAlarmCount(), 1u + 70u + 2u);
    EXPECT_EQ(core.GetHistorySince(), 20000u);
}

TEST_F(CoreTest, FailedNodeTimeReadsNothing) {
    link.onStatus({0x00});
    link.on("k:11,50,30,0", {'?'}, -1, ovra::kIllegalCommand);
    EXPECT_EQ(core.ReadAlarmHistory(), fmt::kRefusedIllegal);
    EXPECT_EQ(link.count("k:13,4"), 0u);
    EXPECT_TRUE(core.GetUnreadHistoryUnits().empty());
}

TEST_F(CoreTest, ChangedUnitCountEmptiesTheHistory) {
    link.onStatus({0x00});
    link.onData("k:11,50,30,0", {0, 0, 0, 0, 0, 0, 0x27, 0x10});
    link.onData("k:13,4,0,70,0", records(2), 0);
    link.onData("k:13,4,0,70,10000", {}, 0);
    core.ReadAlarmHistory();
    EXPECT_EQ(core.GetHistoryAlarmCount(), 2u);
    link.onStatus({0x00, 0x00});
    core.ReadAlarmHistory();
    EXPECT_EQ(link.count("k:13,4,0,70,0"), 3u);  // both units from time 0
}

TEST_F(CoreTest, MonitoringRequestFollowsTheTimers) {
    EXPECT_EQ(core.GetRequest(), 2);
    core.StartMonitoring(2, 5);
    EXPECT_EQ(core.GetRequest(), 0);
    EXPECT_EQ(core.GetMonitoringCountdown(), 2);
    env.timers.tick();
    env.timers.tick();
    EXPECT_EQ(core.GetRequest(), 1);
    core.StartMonitoring(2, 5);  // a restart keeps only two timers
    EXPECT_EQ(env.timers.timers.size(), 2u);
    for (int i = 0; i < 5; ++i) env.timers.tick();
    EXPECT_EQ(core.GetRequest(), 2);
    core.StopMonitoring();
    EXPECT_TRUE(env.timers.timers.empty());
}

TEST_F(CoreTest, FarEndSelectionIgnoresIndexFour) {
    core.SetFarEndSelected(4, 1);
    core.SetFarEndSelected(0, 1);
    EXPECT_TRUE(core.IsFarEndSelected(0));
    EXPECT_FALSE(core.IsFarEndSelected(4));
    EXPECT_FALSE(core.IsFarEndPresent(4));
    core.SetFarEndSelected(0, 2);
    EXPECT_FALSE(core.IsFarEndSelected(0));
}

TEST_F(CoreTest, TroubleshootingTextGoesIntoTheRow) {
    link.on("k:6,6,1,4,300,10,0", {'C', 'h', 'e', 'c', 'k'}, 2);
    CFMTAlarmObjUI row;
    row.unit = 2;
    row.subBlock = 4;
    row.faultCode = 300;
    EXPECT_EQ(core.ReadTroubleshootingText(&row), base::kOk);
    EXPECT_EQ(row.troubleshootingText, "Check");
    EXPECT_EQ(core.ReadTroubleshootingText(nullptr), base::kOk);
}

TEST_F(CoreTest, AReadDueAfterTheTimeFrameDoesNotRestartMonitoring) {
    core.StartMonitoring(2, 4);
    for (int i = 0; i < 4; ++i) env.timers.tick();
    EXPECT_EQ(core.GetRequest(), 2);
    env.timers.tick();
    env.timers.tick();  // the read timer fires again before the window's next look
    EXPECT_EQ(core.GetRequest(), 2);
}
