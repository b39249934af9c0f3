// The performance core on a model connected to the simulated node, through the program's link.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "alarms-performance/core/PmCore.h"
#include "alarms-performance/core/PmCounterLines.h"
#include "alarms-performance/core/PmQelModel.h"
#include "alarms-performance/core/PmResults.h"
#include "farend/QelFarFe.h"
#include "farend/QelFem.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/pm_store.h"
#include "qel/families/FamilyWorld.h"
#include "tesk_fmt/FarUnitCases.h"
#include "tesk_fmt/FmtFixture.h"
#include "tesk_fmt/PmFixture.h"

namespace {

class PmSimTest : public ::testing::Test {
protected:
    PmSimTest() : w("demo"), link(&w.link.core()) {}
    void SetUp() override {
        familytest::AnsweringSink sink(1);
        ASSERT_EQ(w.Connect(sink), 0);
        model = std::make_unique<CQelPmModel>(*w.root);
        env.model = model.get();
        env.link = &link;
        clock = w.link.node().alarmStore();
        clock->setNodeTime(1700000000000ull);
        w.link.farNode(1).alarmStore()->setNodeTime(1700000000000ull);
        core = std::make_unique<CPMCore>(env);
        CPMCore::Flag goOn{true};
        CPMCore::Position pos{0};
        ASSERT_EQ(core->CreateDb(goOn, pos), 0);
    }
    void advance(std::uint64_t ms) {
        for (sim::SimNode* n : {&w.link.node(), &w.link.farNode(1)})
            n->alarmStore()->setNodeTime(n->alarmStore()->nodeTime() + ms);
    }
    // The counter catalogue read with every slot wanted.
    std::vector<CPMMeasurement> readCounters(base::Result expected = 0) {
        std::vector<CPMMeasurement> slots;
        core->GetCatalog(CPMCore::kCounters, slots);
        for (auto& s : slots) s.wantLatest = 1;
        core->SetCatalog(CPMCore::kCounters, slots);
        // The window's road: its read stops at the node's own first silence, not at a far node's.
        CPMEcProgressActor actor(*core);
        actor.SetTargets(&slots);
        CQelProgressInfo progress(prgs_info_send);
        EXPECT_EQ(actor.ActSend(progress), expected);
        return slots;
    }
    familytest::World w;
    COvraFmtLink link;
    std::unique_ptr<CQelPmModel> model;
    pmtest::CoreEnv env;
    std::shared_ptr<sim::AlarmStore> clock;
    std::unique_ptr<CPMCore> core;
};

}  // namespace

TEST_F(PmSimTest, BuildsNearAndFarUnitsFromTheNode) {
    std::vector<int> units;
    core->GetUnits(units);
    ASSERT_FALSE(units.empty());
    EXPECT_TRUE(std::any_of(units.begin(), units.end(), [](int u) { return u >= 1000; }));
    EXPECT_TRUE(std::any_of(units.begin(), units.end(), [](int u) { return u < 1000; }));
    std::vector<CPMMeasurement> stats;
    core->GetCatalog(CPMCore::kStatistics, stats);
    EXPECT_EQ(stats.size(), units.size() * 4);  // ES, SES, BBE, UAS per unit
}

// Every unit a far node gave in its equipment structure may keep counters, also those the far model
// holds no object for: each is asked for them, its counters read, and it is named by its slot and the
// type the far node gave; one refusing its list is left out and named with the node's reason.
TEST(FarUnitCounters, EveryUnitTheFarNodeGaveIsAskedAndNamed) {
    for (const fmttest::FarUnitCase& c : fmttest::farUnitCases()) {
        SCOPED_TRACE(std::string(c.profile) + " hop " + std::to_string(c.hop));
        familytest::World w(c.profile);
        const std::vector<sim::Unit> units = fmttest::addFarUnits(w, c);
        familytest::AnsweringSink sink(1);
        ASSERT_EQ(w.Connect(sink), 0);
        COvraFmtLink link(&w.link.core());
        CQelPmModel model(*w.root);
        pmtest::CoreEnv env;
        env.model = &model;
        env.link = &link;
        CPMCore core(env);
        CPMCore::Flag goOn{true};
        CPMCore::Position pos{0};
        ASSERT_EQ(core.CreateDb(goOn, pos), base::kOk);
        std::vector<int> built;
        core.GetUnits(built);
        std::vector<CPMMeasurement> counters;
        core.GetCatalog(CPMCore::kCounters, counters);
        for (auto& s : counters) s.wantLatest = 1;
        core.SetCatalog(CPMCore::kCounters, counters);
        ASSERT_EQ(core.ReadCounters(counters, goOn, pos), base::kOk);
        CQelPmLabels labels(w.root.get(), &w.link.core());
        for (const sim::Unit& u : units) {
            if (u.feNumber <= 0 || !u.present || !u.installed) continue;
            SCOPED_TRACE(u.position + " " + u.typeName);
            const int unit = c.hop * 1000 + u.feNumber;
            EXPECT_NE(std::find(built.begin(), built.end(), unit), built.end());
            int read = 0;
            for (const CPMMeasurement& s : counters) {
                if (s.unit != unit) continue;
                EXPECT_EQ(s.latestValid, 1) << s.item.id;
                ++read;
                const std::string label = PmTargetLabel(labels, s);
                EXPECT_NE(label.find(" far-end: "), std::string::npos) << label;
                // A unit the far model holds is named by the model, the others by what the far node gave.
                if (fmttest::isAdded(c, u)) EXPECT_NE(label.find(":" + u.typeName + ": "), std::string::npos) << label;
            }
            EXPECT_GT(read, 0);
            const std::string title = PmUnitTitle(labels, unit);
            EXPECT_NE(title.find(" far-end: "), std::string::npos) << title;
            if (fmttest::isAdded(c, u)) EXPECT_NE(title.find(":" + u.typeName), std::string::npos) << title;
        }
        if (c.added.empty()) continue;
        // One such unit refuses its list: it alone is left out, named with the node's reason.
        const sim::Unit& refusing = c.added.back();
        const int unit = c.hop * 1000 + refusing.feNumber;
        w.link.node().injectFault("k:20,1," + std::to_string(c.hop) + "," + std::to_string(refusing.feNumber) +
                                      ",k:15,2",
                                  sim::Fault::RefuseFunctional);
        EXPECT_EQ(core.CreateDb(goOn, pos), pm::kReadInPart);
        const std::vector<CPMCore::LeftOut> left = core.GetLeftOutUnits();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].unit, unit);
        EXPECT_EQ(left[0].why, pm::kRefusedFunctional);
        EXPECT_NE(PmUnitTitle(labels, unit).find(":" + refusing.typeName), std::string::npos);
        core.GetUnits(built);
        for (const sim::Unit& u : units)
            if (u.feNumber > 0 && u.present && u.installed)
                EXPECT_EQ(std::find(built.begin(), built.end(), c.hop * 1000 + u.feNumber) != built.end(),
                          u.feNumber != refusing.feNumber)
                    << u.position;
    }
}

TEST_F(PmSimTest, CountersGrowWithTheNodeClockAndResetToZero) {
    auto before = readCounters();
    ASSERT_FALSE(before.empty());
    advance(60000);
    auto after = readCounters();
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].latestValid, 1) << after[i].unit;
        EXPECT_GT(after[i].latest.value, before[i].latest.value) << after[i].unit << " " << after[i].item.id;
    }
    EXPECT_EQ(core->ResetAllCounters(), 0);
    for (const auto& s : readCounters()) EXPECT_EQ(s.latest.value, 0u) << s.unit << " " << s.item.id;
}

TEST_F(PmSimTest, StatisticsCarryTheirHistory) {
    advance(3 * 3600 * 1000ull);
    std::vector<CPMMeasurement> stats;
    core->GetCatalog(CPMCore::kStatistics, stats);
    for (auto& s : stats) s.wantLatest = 1;
    CPMCore::Flag goOn{true};
    CPMCore::Position pos{0};
    EXPECT_EQ(core->ReadStatistics(stats, goOn, pos), 0);
    std::vector<CPMMcData> fifteen;
    ASSERT_EQ(core->GetRecords(stats[0], 2, fifteen), 0);
    ASSERT_EQ(fifteen.size(), 4u);
    EXPECT_EQ(fifteen[0].status, 0);
    EXPECT_EQ(fifteen[0].value, 15u);  // ES: one a minute
    EXPECT_EQ(fifteen[0].time % 900, 0u);
    std::vector<CPMMcData> current;
    ASSERT_EQ(core->GetRecords(stats[0], 0, current), 0);
    EXPECT_EQ(current[0].value, 180u);
}

TEST_F(PmSimTest, ARefusingNodeLeavesTheCountersUnread) {
    w.link.node().injectFault("k:15,1,", sim::Fault::RefuseFunctional);
    // The far node still gives its counters.
    const auto slots = readCounters(pm::kReadInPart);
    for (const auto& s : slots) EXPECT_EQ(s.latestValid, s.unit >= 1000 ? 1 : 0) << s.unit;
    w.link.node().injectFault("k:8,3,121", sim::Fault::RefuseRights);
    EXPECT_EQ(core->ResetAllCounters(), pm::kRefusedRights);
}

// A node that falls silent ends a pass after three time-outs in a row, whatever the number of items
// left; a pass that got nothing (silence, Cancel) leaves every value and mark as the last read left it.
TEST_F(PmSimTest, ASilentNodeEndsEveryPassAfterThreeTimeOuts) {
    std::vector<CPMMeasurement> counters = readCounters(), stats, measurements;
    core->GetCatalog(CPMCore::kStatistics, stats);
    for (auto& s : stats) s.wantLatest = 1;
    core->GetCatalog(CPMCore::kMeasurements, measurements);
    for (auto& s : measurements) s.wantLatest = s.want15Min = 1;
    ASSERT_GT(counters.size(), 4u);
    ASSERT_GT(stats.size(), 4u);
    ASSERT_GT(measurements.size(), 4u);
    struct Pass {
        const char* name;
        std::function<base::Result(CPMCore::Flag&, CPMCore::Position&)> run;
        std::vector<CPMMeasurement>& slots;
    } passes[] = {
        {"counters", [&](auto& f, auto& p) { return core->ReadCounters(counters, f, p); }, counters},
        {"statistics", [&](auto& f, auto& p) { return core->ReadStatistics(stats, f, p); }, stats},
        {"measurements", [&](auto& f, auto& p) { return core->ReadMeasurements(measurements, f, p); },
         measurements},
    };
    w.link.node().injectFault("*", sim::Fault::Silence);
    for (Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        for (const bool cancelled : {false, true}) {
            w.link.node().clearReceived();
            const std::vector<CPMMeasurement> before = pass.slots;
            CPMCore::Flag goOn{!cancelled};
            CPMCore::Position pos{0};
            EXPECT_TRUE(base::failed(pass.run(goOn, pos)));
            // At most the node time and three items (each sent twice: one repeat on a time-out).
            EXPECT_LE(w.link.node().received().size(), cancelled ? 2u : 8u);
            ASSERT_EQ(pass.slots.size(), before.size());
            for (std::size_t i = 0; i < before.size(); ++i) {
                EXPECT_EQ(pass.slots[i].latestValid, before[i].latestValid) << i;
                EXPECT_EQ(pass.slots[i].latest.value, before[i].latest.value) << i;
            }
        }
    }
    EXPECT_TRUE(std::any_of(counters.begin(), counters.end(), [](const CPMMeasurement& s) { return s.latestValid; }));
}

// Near and far counters with the hop down or the far node silent (a far read gets no answer either
// way and times out): the near counters are read, the far ones are not readable, and the unanswered
// far node costs three far reads, not one per counter.
TEST_F(PmSimTest, NearCountersAreReadWhenTheHopIsDown) {
    const auto first = readCounters();
    const auto farCount = std::count_if(first.begin(), first.end(), [](const CPMMeasurement& s) { return s.unit >= 1000; });
    ASSERT_GT(farCount, 3);
    ASSERT_LT(farCount, static_cast<long>(first.size()));
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "far node silent" : "hop down");
        w.link.node().clearFaults();
        w.link.node().setValue("hop.1.down", silent ? "0" : "1");
        if (silent) w.link.farNode(1).injectFault("*", sim::Fault::Silence);
        w.link.node().clearReceived();
        const auto slots = readCounters(pm::kReadInPart);
        ASSERT_EQ(slots.size(), first.size());
        for (const auto& s : slots) EXPECT_EQ(s.latestValid, s.unit >= 1000 ? 0 : 1) << s.unit << " " << s.item.id;
        std::size_t farReads = 0;
        for (const std::string& c : w.link.node().received()) farReads += c.rfind("k:20,1,1,", 0) == 0;
        EXPECT_LE(farReads, 6u);  // three, each repeated once
    }
    w.link.farNode(1).clearFaults();
}

TEST_F(PmSimTest, AModelRebuildRaisesTheChangedFlagAndTheActorRefreshes) {
    CEQChangeNotificationIF listener(*core, w.root.get());
    core->ClearEquipmentChanged();
    w.root->GetNotifier().QelNotifyNodeModelChanged();
    EXPECT_TRUE(core->IsEquipmentChanged());

    CPMDbProgressActor actor(*core);
    actor.SetRefreshMode();
    CQelProgressInfo progress(prgs_info_send);
    EXPECT_EQ(actor.ActSend(progress), 0);
    EXPECT_FALSE(core->IsEquipmentChanged());
    EXPECT_EQ(progress.GetPgPosition(), CPMCore::kRange);

    // Build mode: a cancelled build is not a created database.
    core->InvalidateDb();
    CPMDbProgressActor build(*core);
    progress.SetContinueFlag(false);
    EXPECT_EQ(build.ActSend(progress), pm::kCancelled);
    EXPECT_FALSE(core->IsDbCreated());
    progress.SetContinueFlag(true);
    EXPECT_EQ(build.ActSend(progress), 0);
    EXPECT_TRUE(core->IsDbCreated());
}

TEST_F(PmSimTest, MonitoringOnItsOwnThreadWhileTheWindowReads) {
    std::vector<CPMMeasurement> slots;
    core->GetCatalog(CPMCore::kMeasurements, slots);
    ASSERT_FALSE(slots.empty());
    for (auto& s : slots) s.wantLatest = 1;
    ASSERT_EQ(core->StartMonitoring(1, slots), 0);
    const unsigned id = env.timers.timers.begin()->first;
    std::thread timer([&] {
        for (int i = 0; i < 5; ++i) core->OnTimer(id);
    });
    // The window polls while the timer thread reads; each poll must see whole results.
    while (!core->HasNewMonitoringData()) {
        std::vector<CPMMeasurement> copy = slots;
        core->CopyMonitoredValidFlags(copy);
    }
    for (int i = 0; i < 20; ++i) {
        std::vector<CPMMeasurement> copy = slots;
        core->CopyMonitoredValidFlags(copy);
        std::vector<CPMMeasurement> catalogue;
        core->GetCatalog(CPMCore::kStatistics, catalogue);
    }
    timer.join();
    EXPECT_TRUE(core->HasNewMonitoringData());
    std::vector<CPMMeasurement> copy = slots;
    core->CopyMonitoredValidFlags(copy);
    core->GetMeasurementResults(copy);
    for (const auto& s : copy) {
        EXPECT_EQ(s.latestValid, 1) << s.unit << " " << s.item.id;
        if (s.item.id == 202) {
            EXPECT_EQ(s.latest.value / 10, 35u);  // 35.0 .. 35.4 C now
        }
        // The RX level's latest is its running 15-minute interval: none finished since the node started,
        // except on the radios, whose level is the one their own reading gives (OU1A -45, OU2A -52 dBm,
        // the far OU1A -45 dBm).
        if (s.item.id == 201) {
            if (s.unit == 3 || s.unit == 4 || s.unit == 1003) {
                EXPECT_EQ(s.latest.status, 0) << s.unit;
                EXPECT_EQ(static_cast<std::int32_t>(s.latest.value), s.unit == 4 ? -52 : -45);
            } else {
                EXPECT_EQ(s.latest.status, 4) << s.unit;
            }
        }
    }
    core->StopMonitoring();
}

TEST_F(PmSimTest, TargetLabelsFromTheModel) {
    CQelPmLabels labels(w.root.get(), &w.link.core());
    std::vector<CPMMeasurement> stats;
    core->GetCatalog(CPMCore::kStatistics, stats);
    bool nearSeen = false, farSeen = false, farUnitSeen = false;
    for (const auto& s : stats) {
        const std::string label = PmTargetLabel(labels, s);
        if (s.unit < 1000) {
            std::string unitName;
            w.root->QueryFeLongTypeName(static_cast<unsigned>(s.unit), unitName);
            EXPECT_EQ(label.rfind(unitName + ": ", 0), 0u) << label;
            nearSeen = true;
        } else {
            EXPECT_NE(label.find("far-end: "), std::string::npos) << label;
            EXPECT_EQ(label.find("Unknown Functional Entity"), std::string::npos) << label;
            if (s.unit % 1000 != 0) {
                // The far unit's slot as the selection tree names it, e.g. "OU1A".
                CQelFarFe* fe = dynamic_cast<CQelFem&>(w.root->GetNodePtr()->GetFEM())
                                    .FindFarFe(s.unit / 1000, s.unit % 1000);
                ASSERT_NE(fe, nullptr);
                std::string slot, type;
                fe->GetFeSlotname(slot);
                fe->GetFeTypeName(type);
                EXPECT_FALSE(slot.empty()) << label;
                EXPECT_NE(label.find("far-end: " + slot + ":" + type + ": "), std::string::npos) << label;
                EXPECT_EQ(label.find("Unknown"), std::string::npos) << label;
                farUnitSeen = true;
            }
            farSeen = true;
        }
    }
    EXPECT_TRUE(nearSeen);
    EXPECT_TRUE(farSeen);
    EXPECT_TRUE(farUnitSeen);
    const CPMMeasurement farNe = [] {
        CPMMeasurement s;
        s.unit = 1000;
        s.sb = 1;
        return s;
    }();
    EXPECT_EQ(PmTargetLabel(labels, farNe).rfind("Tarvex 1 far-end: NE:", 0), 0u)
        << PmTargetLabel(labels, farNe);
    CQelPmLabels none(nullptr, nullptr);
    EXPECT_EQ(PmUnitTitle(none, 2), "Unknown Functional Entity");
    EXPECT_EQ(PmUnitTitle(none, 1002), "Unknown Functional Entity");
}

// A refresh of the database where the node leaves some units unanswered (a silent far node, a near
// unit that refuses its list): those units keep their entries and the user's choices, and the
// refresh says it was done in part and which units were not read.
TEST_F(PmSimTest, ARefreshKeepsTheUnitsTheNodeDidNotAnswerAndTheUsersChoices) {
    const struct Case {
        const char* name;
        bool far;
    } cases[] = {{"far node silent", true}, {"a near unit refuses", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.link.node().clearFaults();
        w.link.farNode(1).clearFaults();
        core->InvalidateDb();
        CPMCore::Flag goOn{true};
        CPMCore::Position pos{0};
        ASSERT_EQ(core->CreateDb(goOn, pos), 0);
        std::vector<int> before;
        core->GetUnits(before);
        std::vector<CPMMeasurement> chosen;
        core->GetCatalog(CPMCore::kCounters, chosen);
        ASSERT_TRUE(std::any_of(chosen.begin(), chosen.end(), [](const CPMMeasurement& s) { return s.unit >= 1000; }));
        for (auto& s : chosen) s.wantLatest = 1;
        core->SetCatalog(CPMCore::kCounters, chosen);
        if (c.far)
            w.link.farNode(1).injectFault("*", sim::Fault::Silence);
        else
            w.link.node().injectFault("k:15,2", sim::Fault::RefuseFunctional, 1);
        core->OnEquipmentChanged();
        CPMDbProgressActor actor(*core);
        actor.SetRefreshMode();
        CQelProgressInfo progress(prgs_info_send);
        EXPECT_EQ(actor.ActSend(progress), pm::kReadInPart);
        const std::vector<int> unread = core->GetRefreshUnreadUnits();
        ASSERT_FALSE(unread.empty());
        for (int u : unread) EXPECT_EQ(u >= 1000, c.far) << u;
        if (!c.far) {
            EXPECT_EQ(unread.size(), 1u);
        }
        std::vector<int> after;
        core->GetUnits(after);
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
        std::vector<CPMMeasurement> kept;
        core->GetCatalog(CPMCore::kCounters, kept);
        ASSERT_EQ(kept.size(), chosen.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].unit, chosen[i].unit) << i;
            EXPECT_EQ(kept[i].wantLatest, 1) << i;
        }
        // Not read: asked again at the next refresh.
        EXPECT_TRUE(core->IsEquipmentChanged());
    }
    w.link.node().clearFaults();
    w.link.farNode(1).clearFaults();
}
