// The core on a model connected to the simulated node, through the program's link.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "alarms-performance/core/FmtResults.h"
#include "farend/QelFarFe.h"
#include "farend/QelFem.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "qel/families/FamilyWorld.h"
#include "tesk_fmt/FarUnitCases.h"
#include "tesk_fmt/FmtFixture.h"

namespace {

class CoreModelTest : public ::testing::Test {
protected:
    CoreModelTest() : w("demo"), link(&w.link.core()) {}
    void SetUp() override {
        familytest::AnsweringSink sink(1);
        ASSERT_EQ(w.Connect(sink), 0);
        env.model = w.root.get();
        env.link = &link;
        env.ovra = &w.link.core();
        store = w.link.node().alarmStore();
        store->clearAll();
        farStore = w.link.farNode(1).alarmStore();
        store->setNodeTime(1700000000000ull);
    }
    // The equipment window's status round, then one fault poll: how often it asked the far status of hop 1.
    long pollAfter(CFMTCore& core, bool statusRound) {
        if (statusRound) {
            bool changed = false;
            std::vector<BYTE> buffer(4096, 0);
            CQelProgressInfo progress;
            w.ne()->ScanStatus(changed, &w.link.core(), progress, buffer.data());
        }
        w.link.node().clearReceived();
        core.ReadFaultStatus();
        const auto sent = w.link.node().received();
        return std::count(sent.begin(), sent.end(), std::string("k:20,2,1,1"));
    }
    familytest::World w;
    COvraFmtLink link;
    fmttest::Env env;
    std::shared_ptr<sim::AlarmStore> store, farStore;
};

CQelFarFe* farUnit(CQel& root, int hop, int unit) {
    auto& fem = dynamic_cast<CQelFem&>(root.GetNodePtr()->GetFEM());
    return fem.FindFarFe(hop, unit);
}

// A node connected with the far node of hop given these units, each far unit with one alarm (code 500 +
// its FE number) and the near node with none; env reaches it through the program's link.
struct FarUnitsWorld {
    FarUnitsWorld(const char* profile, int hop, const std::vector<sim::Unit>& added)
        : w(profile), link(&w.link.core()) {
        units = fmttest::addFarUnits(w, {profile, hop, added});
        sim::SimNode& far = w.link.farNode(hop);
        familytest::AnsweringSink sink(1);
        connected = w.Connect(sink);
        env.model = w.root.get();
        env.link = &link;
        env.ovra = &w.link.core();
        w.link.node().alarmStore()->clearAll();
        const auto store = far.alarmStore();
        store->clearAll();
        for (const sim::Unit& u : units) store->raise(u.feNumber, 1, 0x01, 500 + u.feNumber);
    }
    familytest::World w;
    COvraFmtLink link;
    fmttest::Env env;
    std::vector<sim::Unit> units;
    long connected = 0;
};

}  // namespace

TEST_F(CoreModelTest, InitFindsTheFarEndAndItsUnits) {
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    EXPECT_TRUE(core.IsFarEndManagementOn());
    EXPECT_TRUE(core.IsFarEndPresent(0));
    EXPECT_FALSE(core.IsFarEndPresent(1));
    EXPECT_EQ(core.GetUnitCount(), 5);
}

TEST_F(CoreModelTest, OversizedNearStatusEmptiesTheDeathRowAndStillPollsTheFarEnd) {
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    farStore->raise(3, 1, 0x01, 77);
    store->setStatusOverride(sim::Bytes(51, 0x01));
    w.link.node().clearReceived();
    EXPECT_EQ(core.ReadFaultStatus(), base::kOk);  // the far read came last and succeeded
    const auto sent = w.link.node().received();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "k:20,2,1,1"), sent.end());
    CQelFarFe* radio = farUnit(*w.root, 1, 3);
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->GetAlarmStatus() != 99, true);
    // Exactly 50 is fine.
    store->setStatusOverride(sim::Bytes(50, 0x00));
    core.ReadFaultStatus();
    EXPECT_EQ(core.GetUnitCount(), 50);
}

// A hop the near node's status scan found down: the fault poll does not ask the far node it cannot
// reach (the question would only wait out the link), and the far node's units are not read this poll;
// once the hop is back they are asked and read again.
TEST_F(CoreModelTest, TheFaultPollDoesNotAskAFarNodeBehindADownHop) {
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    auto& fem = dynamic_cast<CQelFem&>(w.root->GetNodePtr()->GetFEM());
    for (const char* down : {"0", "1", "0"}) {
        SCOPED_TRACE(std::string("hop.1.down ") + down);
        w.link.node().setValue("hop.1.down", down);
        const bool isDown = down[0] == '1';
        EXPECT_EQ(pollAfter(core, true), isDown ? 0 : 1);
        ASSERT_NE(fem.GetFarNode(1), nullptr);
        EXPECT_EQ(fem.GetFarNode(1)->GetFaultStatusResult() < 0, isDown);
    }
}

// The near radios' hop state is the last status round's: with the equipment window's refresh off, a hop
// that came up again since is not taken as down for ever; the near node is asked.
TEST_F(CoreModelTest, AHopBackUpSinceTheLastStatusRoundIsPolledAgain) {
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    const struct Step {
        const char* down;
        bool statusRound;  // the equipment window's status round runs before the poll
        int asked;         // far status reads
    } steps[] = {{"1", true, 0}, {"0", false, 1}, {"1", false, 0}, {"0", true, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("hop.1.down ") + step.down + (step.statusRound ? " after a round" : ""));
        w.link.node().setValue("hop.1.down", step.down);
        EXPECT_EQ(pollAfter(core, step.statusRound), step.asked);
    }
}

// A status byte for a unit the model does not hold is skipped: the units after it and the far end
// are still polled.
TEST_F(CoreModelTest, AStatusByteOfAnUnknownUnitDoesNotEndThePoll) {
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    farStore->raise(3, 1, 0x01, 77);
    store->setStatusOverride(sim::Bytes(7, 0x00));
    w.link.node().clearReceived();
    EXPECT_EQ(core.ReadFaultStatus(), base::kOk);
    const auto sent = w.link.node().received();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "k:20,2,1,1"), sent.end());
    CQelFarFe* radio = farUnit(*w.root, 1, 3);
    ASSERT_NE(radio, nullptr);
    EXPECT_NE(radio->GetAlarmStatus(), 99);
}

TEST_F(CoreModelTest, AlarmsRaisedOnTheNodeAppearWithTheirTexts) {
    store->setFaultText(1234, "Loss of frame");
    store->raise(3, 2, 0x01, 1234);
    store->raise(1, 1, 0x04, 55);
    farStore->setFaultText(900, "Far loss  \r\n");
    farStore->raise(3, 1, 0x02, 900);
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    core.SetFarEndSelected(0, 1);
    EXPECT_EQ(core.ReadCurrentAlarms(), base::kOk);
    ASSERT_EQ(core.GetCurrentAlarmCount(), 3u);
    std::map<int, CFMTAlarmObjUI> byCode;
    for (std::size_t i = 0; i < 3; ++i) {
        CFMTAlarmObjUI row;
        core.GetCurrentAlarm(row, i);
        byCode[row.faultCode] = row;
    }
    EXPECT_EQ(byCode[1234].faultText, "Loss of frame");
    EXPECT_EQ(byCode[1234].time, 1700000000u);
    EXPECT_EQ(byCode[55].faultText, "Fault 55");
    EXPECT_EQ(byCode[900].faultText, "Far loss");
    EXPECT_EQ(byCode[900].hop, 1);
    EXPECT_EQ(byCode[900].unitName.rfind("Hop 1 Far-end: ", 0), 0u);
    // Cleared alarms go at the next read.
    store->clear(3, 2, 1234);
    EXPECT_EQ(core.ReadCurrentAlarms(), base::kOk);
    EXPECT_EQ(core.GetCurrentAlarmCount(), 2u);
}

// A far node whose status read fails may have alarms on any unit: the read fails and names the hop;
// the near node's alarms are still read.
TEST_F(CoreModelTest, AFarStatusThatFailsNamesTheHopAndKeepsTheNearAlarms) {
    store->raise(3, 2, 0x01, 1234);
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    core.SetFarEndSelected(0, 1);
    w.link.node().injectFault("k:20,2,1,1", sim::Fault::RefuseIllegal);
    EXPECT_TRUE(base::failed(core.ReadCurrentAlarms()));
    EXPECT_EQ(core.GetCurrentAlarmCount(), 1u);
    const std::vector<FmtUnreadUnit> unread = core.GetUnreadUnits();
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].hop, 1);
    EXPECT_EQ(unread[0].unit, -1);
    EXPECT_EQ(unread[0].name, "Hop 1 Far-end");
}

// The current alarms of a far node behind a down hop: named as not read because the hop is down,
// whether the status scan found the hop down (the far node is then not asked) or not (its silence is
// told by the near node's hop state); the near alarms are read.
TEST_F(CoreModelTest, AFarNodeBehindADownHopIsNamedWithTheHopDown) {
    store->raise(3, 2, 0x01, 1234);
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    core.SetFarEndSelected(0, 1);
    w.link.node().setValue("hop.1.down", "1");
    for (const bool scanned : {false, true}) {
        SCOPED_TRACE(scanned ? "the scan found the hop down" : "no scan since");
        if (scanned) {
            bool changed = false;
            std::vector<BYTE> buffer(4096, 0);
            CQelProgressInfo progress;
            w.ne()->ScanStatus(changed, &w.link.core(), progress, buffer.data());
        }
        w.link.node().clearReceived();
        EXPECT_TRUE(base::failed(core.ReadCurrentAlarms()));
        EXPECT_EQ(core.GetCurrentAlarmCount(), 1u);
        const std::vector<FmtUnreadUnit> unread = core.GetUnreadUnits();
        ASSERT_EQ(unread.size(), 1u);
        EXPECT_EQ(unread[0].name, "Hop 1 Far-end");
        EXPECT_EQ(unread[0].result, fmt::kHopDown);
        const auto sent = w.link.node().received();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("k:20,2,1,1")), scanned ? 0 : 2);
    }
}

TEST_F(CoreModelTest, HistoryRefreshReadsOnlyNewEvents) {
    store->raise(3, 2, 0x01, 1234);
    store->setNodeTime(1700000005000ull);
    store->clear(3, 2, 1234);
    store->setNodeTime(1700000006000ull);
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    EXPECT_EQ(core.ReadAlarmHistory(), base::kOk);
    EXPECT_EQ(core.GetHistoryAlarmCount(), 2u);
    store->setNodeTime(1700000009000ull);
    store->raise(1, 1, 0x02, 77);
    EXPECT_EQ(core.ReadAlarmHistory(), base::kOk);
    ASSERT_EQ(core.GetHistoryAlarmCount(), 3u);
    CFMTAlarmObjUI row;
    core.GetHistoryAlarm(row, 2);
    EXPECT_EQ(row.faultCode, 77);
    EXPECT_EQ(row.flags & 0x80, 0x80);
}

// A history read whose status read fails knows nothing of the node's units this time: it reads no
// unit on the last read's status (a unit dead since, or one come since, would be asked or left out
// on a guess), fails, and keeps the events already read.
TEST_F(CoreModelTest, AHistoryReadWhoseStatusFailsReadsNoUnitOnTheLastStatus) {
    store->raise(3, 2, 0x01, 1234);
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    ASSERT_EQ(core.ReadAlarmHistory(), base::kOk);
    ASSERT_EQ(core.GetHistoryAlarmCount(), 1u);
    store->raise(1, 1, 0x02, 77);
    // More units than a status reply may hold: the node's status is not read.
    store->setStatusOverride(sim::Bytes(51, 0x01));
    w.link.node().clearReceived();
    EXPECT_TRUE(base::failed(core.ReadAlarmHistory()));
    for (const std::string& sent : w.link.node().received()) EXPECT_NE(sent.rfind("k:13,4,", 0), 0u) << sent;
    EXPECT_EQ(core.GetHistoryAlarmCount(), 1u);
    // Once the status comes again, the event is read.
    store->setStatusOverride(std::nullopt);
    EXPECT_EQ(core.ReadAlarmHistory(), base::kOk);
    EXPECT_EQ(core.GetHistoryAlarmCount(), 2u);
}

TEST_F(CoreModelTest, ClearGoesOnlyToSupportingUnits) {
    store->raise(1, 1, 0x01, 5);
    store->raise(3, 1, 0x01, 6);
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    core.SetUnitClearRule([](unsigned unit) { return unit == 1 || unit == 3; });
    EXPECT_TRUE(core.CanClearAlarmHistory());
    w.link.node().clearReceived();
    EXPECT_EQ(core.ClearAlarmHistory(), base::kOk);
    int clears = 0;
    for (const auto& t : w.link.node().received()) clears += t == "k:6,200,13,1";
    EXPECT_EQ(clears, 2);
    EXPECT_EQ(store->historySize(1), 0u);
    EXPECT_EQ(store->historySize(3), 0u);
    // A unit that refuses makes the result a failure; the others are still cleared.
    store->raise(1, 2, 0x01, 8);
    store->setHistoryClearable(3, false);
    EXPECT_EQ(core.ClearAlarmHistory(), ovra::kIllegalCommand);
    EXPECT_EQ(store->historySize(1), 0u);
    core.SetUnitClearRule([](unsigned) { return false; });
    EXPECT_FALSE(core.CanClearAlarmHistory());
}

TEST_F(CoreModelTest, PollerAndReaderShareTheCoreSafely) {
    store->raise(3, 2, 0x01, 1234);
    CFMTCore core(env);
    ASSERT_EQ(core.Init(), base::kOk);
    std::atomic<bool> go{true};
    std::thread poller([&] {
        while (go) core.ReadFaultStatus();
    });
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(core.ReadCurrentAlarms(), base::kOk);
        EXPECT_EQ(core.GetCurrentAlarmCount(), 1u);
        EXPECT_EQ(core.GetStatusBytes().size(), 5u);
    }
    go = false;
    poller.join();
}

// Every unit a far node gave in its equipment structure is asked for its alarms, also those the far
// model holds no object for (radios under its TV unit, an unmanaged radio, DAV, Cordane, 2M units,
// more than ten units), and each is named by its slot and the type the far node gave.
TEST(FarUnitAlarms, EveryUnitTheFarNodeGaveIsAskedAndNamed) {
    for (const fmttest::FarUnitCase& c : fmttest::farUnitCases()) {
        SCOPED_TRACE(std::string(c.profile) + " hop " + std::to_string(c.hop));
        FarUnitsWorld world(c.profile, c.hop, c.added);
        ASSERT_EQ(world.connected, 0);
        familytest::World& w = world.w;
        const std::vector<sim::Unit>& units = world.units;
        CFMTCore core(world.env);
        ASSERT_EQ(core.Init(), base::kOk);
        core.SetFarEndSelected(c.hop - 1, 1);
        EXPECT_EQ(core.ReadCurrentAlarms(), base::kOk);
        EXPECT_TRUE(core.GetUnreadUnits().empty());
        std::map<int, CFMTAlarmObjUI> byCode;
        for (std::size_t i = 0; i < core.GetCurrentAlarmCount(); ++i) {
            CFMTAlarmObjUI row;
            core.GetCurrentAlarm(row, i);
            byCode[row.faultCode] = row;
        }
        for (const sim::Unit& u : units) {
            SCOPED_TRACE(u.position + " " + u.typeName);
            const auto row = byCode.find(500 + u.feNumber);
            if (row == byCode.end()) {
                ADD_FAILURE() << "its alarm was not read";
                continue;
            }
            EXPECT_EQ(row->second.hop, c.hop);
            EXPECT_EQ(row->second.unit, u.feNumber);
            const std::string lead = "Hop " + std::to_string(c.hop) + " Far-end: ";
            EXPECT_EQ(row->second.unitName.rfind(lead, 0), 0u) << row->second.unitName;
            EXPECT_EQ(row->second.unitName.find("Unidentified"), std::string::npos) << row->second.unitName;
            // A unit the far model holds is named by the model, the others by the type the far node gave.
            if (fmttest::isAdded(c, u)) EXPECT_NE(row->second.unitName.find(":" + u.typeName), std::string::npos) << row->second.unitName;
        }
        if (c.added.empty()) continue;
        // One such unit refuses its alarms: it alone is named as not read, with the node's reason.
        const sim::Unit& refusing = c.added.back();
        w.link.node().injectFault("k:20,1," + std::to_string(c.hop) + "," + std::to_string(refusing.feNumber) + ",k:13,2",
                                  sim::Fault::RefuseFunctional);
        EXPECT_EQ(core.ReadCurrentAlarms(), fmt::kRefusedFunctional);
        const std::vector<FmtUnreadUnit> unread = core.GetUnreadUnits();
        ASSERT_EQ(unread.size(), 1u);
        EXPECT_EQ(unread[0].unit, refusing.feNumber);
        EXPECT_EQ(unread[0].result, fmt::kRefusedFunctional);
        EXPECT_EQ(unread[0].name.find("Unidentified"), std::string::npos) << unread[0].name;
        EXPECT_NE(unread[0].name.find(":" + refusing.typeName), std::string::npos) << unread[0].name;
        EXPECT_EQ(core.GetCurrentAlarmCount(), units.size() - 1);
    }
}

// A far unit taken out of the far node while the program is connected: the far status no longer tells
// of it (a unit between others answers as absent, the last one is left out of the reply), so it is not
// asked for its alarms, its old alarms leave the list, and nothing is said of a read that failed.
TEST(FarUnitAlarms, AUnitTheFarStatusNoLongerTellsOfIsNotAskedAndItsAlarmsGo) {
    const struct Case {
        const char* name;
        int removed;  // FE number
    } cases[] = {
        {"Between", 4},
        {"Last", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FarUnitsWorld world("demo", 1,
                            {fmttest::farUnit("15", 4, "DAV"), fmttest::farUnit("11", 5, "4x2M"),
                             fmttest::farUnit("14", 6, "4x2M")});
        ASSERT_EQ(world.connected, 0);
        familytest::World& w = world.w;
        sim::SimNode& far = w.link.farNode(1);
        std::vector<sim::Unit> units = world.units;
        CFMTCore core(world.env);
        ASSERT_EQ(core.Init(), base::kOk);
        core.SetFarEndSelected(0, 1);
        ASSERT_EQ(core.ReadCurrentAlarms(), base::kOk);
        ASSERT_EQ(core.GetCurrentAlarmCount(), units.size());

        std::erase_if(units, [&c](const sim::Unit& u) { return u.feNumber == c.removed; });
        far.setUnits(units);
        w.link.node().clearReceived();
        EXPECT_EQ(core.ReadCurrentAlarms(), base::kOk);
        EXPECT_TRUE(core.GetUnreadUnits().empty());
        std::vector<int> codes;
        for (std::size_t i = 0; i < core.GetCurrentAlarmCount(); ++i) {
            CFMTAlarmObjUI row;
            core.GetCurrentAlarm(row, i);
            codes.push_back(row.faultCode);
        }
        std::sort(codes.begin(), codes.end());
        std::vector<int> expected;
        for (const sim::Unit& u : units) expected.push_back(500 + u.feNumber);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(codes, expected);
        const std::string asked = "k:20,1,1," + std::to_string(c.removed) + ",";
        for (const std::string& sent : w.link.node().received()) EXPECT_NE(sent.rfind(asked, 0), 0u) << sent;
    }
}
