/*
 * Tests the performance core from building its database to reading, monitoring and resetting, over
 * a fake node model, a scripted link and hand-driven timers. A test lists units in the model,
 * scripts their sub-blocks, items and record format with unit(), and calls build(), which fills
 * the catalogues that later reads and resets work on. It then changes single answers and checks
 * the result codes, the slots and the commands sent. Scripted answers and recorded requests
 * outlast a build, so tests clear or replace them before a step that counts or alters them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "FmtFixture.h"
#include "PmFixture.h"
#include "alarms-performance/core/PmCore.h"
#include "alarms-performance/core/PmMeasLines.h"
#include "alarms-performance/core/PmResults.h"
#include "alarms-performance/core/PmTexts.h"
#include "ovra/OvraResults.h"

using namespace pmtest;
using fmttest::ScriptedLink;

namespace {

// Plays the node's equipment. Tests change the lists and types between calls to act out units that
// come, go or are replaced.
class FakeModel : public PmNodeModel {
public:
    base::Result NearUnits(std::vector<int>& units) override {
        units = near;
        return nearResult;
    }
    void FarUnits(std::vector<int>& units) override { units = far; }
    // A unit has type 7 unless a test sets another, so setting 9 after a build looks like a
    // replaced unit.
    std::uint32_t UnitType(int unit) override { return types.count(unit) ? types[unit] : 7; }
    base::Result QueryPMReset(int unit, bool& byUnitCommand) override {
        // Writes the flag only for units listed in perSb. For the others the caller's initial
        // value stands, and the core then resets them with the unit command.
        if (perSb.count(unit)) byUnitCommand = false;
        return 0;
    }
    std::vector<int> near{2};
    std::vector<int> far;
    base::Result nearResult = 0;
    std::map<int, std::uint32_t> types;
    std::set<int> perSb;
};

// Holds the link and timers itself but borrows the model, which a test may set to null to act out
// a node without one.
class Env : public PmCoreEnv {
public:
    PmNodeModel* Model() override { return model; }
    FmtLink* Link() override { return &link; }
    FmtTimers* Timers() override { return &timers; }
    PmNodeModel* model = nullptr;
    ScriptedLink link;
    fmttest::ManualTimers timers;
};

struct PmCoreTest : ::testing::Test {
    PmCoreTest() {
        env.model = &model;
        core = std::make_unique<CPMCore>(env);
    }
    // Unit with SB sb holding the given item ids.
    void unit(int u, int sb, std::vector<std::uint32_t> ids, int format = 1002) {
        int to = 0;
        // Addressing an empty command yields just the wrapper and the receiver. Unit 1003 gives
        // "k:20,1,1,3," and 126; near unit 2 gives an empty prefix and 2. The same three scripts
        // thus serve near and far units.
        const std::string prefix = CPMDravoFenkCommand::Addressed(u, "", to);
        env.link.onData(prefix + "k:15,2", {static_cast<std::uint8_t>(sb)}, to);
        FmtBytes items;
        for (auto id : ids) items = items + item(id, "I" + std::to_string(id), id == 12 ? 1 : 0);
        env.link.onData(prefix + "k:15,3," + std::to_string(sb), items, to);
        // The format goes high byte first: 1002 becomes 0x03 0xEA.
        env.link.onData(prefix + "k:15,4", {static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format)},
                        to);
    }
    // The node answers differently from now on.
    void answer(const std::string& text, FmtBytes bytes, int to, base::Result status = 0) {
        // The old queue has to go first, because on() appends and the earlier answer would still
        // be given.
        env.link.answers.erase({to, text});
        env.link.on(text, std::move(bytes), to, status);
    }
    base::Result build() {
        // Each build gets a fresh go-on flag and progress position, so an earlier cancel has no
        // effect here.
        CPMCore::Flag goOn{true};
        CPMCore::Position pos{0};
        return core->CreateDb(goOn, pos);
    }
    std::vector<CPMMeasurement> catalog(int type) {
        std::vector<CPMMeasurement> out;
        core->GetCatalog(type, out);
        return out;
    }
    std::vector<std::uint32_t> ids(int type) {
        std::vector<std::uint32_t> out;
        for (auto& s : catalog(type)) out.push_back(s.item.id);
        return out;
    }
    FakeModel model;
    Env env;
    // Declared last so that it is destroyed first, while the environment and model it works on
    // still exist.
    std::unique_ptr<CPMCore> core;
};

}  // namespace

TEST_F(PmCoreTest, ItemsLandInTheirCatalogueById) {
    // The ids are out of order and at the edges of the ranges: 150 and 301 are counters, 250 and
    // 499 measurements, 42 a statistic. Items 0 and 600 belong to no catalogue and are dropped
    // without failing the build.
    unit(2, 1, {150, 250, 42, 0, 600, 301, 499});
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(ids(CPMCore::kCounters), (std::vector<std::uint32_t>{150, 301}));
    EXPECT_EQ(ids(CPMCore::kMeasurements), (std::vector<std::uint32_t>{250, 499}));
    EXPECT_EQ(ids(CPMCore::kStatistics), (std::vector<std::uint32_t>{42}));
    EXPECT_EQ(catalog(CPMCore::kStatistics)[0].unit, 2);
    EXPECT_STREQ(catalog(CPMCore::kStatistics)[0].item.name, "I42");
    std::vector<CPMMeasurement> none;
    EXPECT_EQ(core->GetCatalog(3, none), pm::kBadCatalog);
}

TEST_F(PmCoreTest, RecordFormatFollowsTheUnitsAnswer) {
    model.near = {2, 3};
    unit(2, 1, {42});
    unit(3, 1, {42}, 1002);
    // Unit 2 now refuses the format question as illegal, which counts as format 1001, while unit 3
    // goes on reporting 1002.
    answer("k:15,4", {'?'}, 2);
    ASSERT_EQ(build(), 0);
    // Starts at 9 so that the 0 expected below proves the call wrote it.
    std::uint32_t flag = 9;
    core->GetRecordFormat(2, flag);
    EXPECT_EQ(flag, 0u);  // 1001 is not above 1001: 12-byte records
    core->GetRecordFormat(3, flag);
    EXPECT_EQ(flag, 1u);
}

TEST_F(PmCoreTest, AUnitWithoutSubBlocksIsDropped) {
    model.near = {2, 3};
    unit(2, 1, {42});
    // A valid frame with no payload: the unit answers well but has no sub-blocks. That leaves it
    // out of the database and the build still succeeds.
    env.link.onData("k:15,2", {}, 3);
    ASSERT_EQ(build(), 0);
    std::vector<int> units;
    core->GetUnits(units);
    EXPECT_EQ(units, (std::vector<int>{2}));
}

TEST_F(PmCoreTest, OnlyASuccessfulBuildMarksTheDatabaseCreated) {
    unit(2, 1, {42});
    // The flag is already down when the build starts, so it ends as cancelled and leaves the
    // database marked as not created.
    CPMCore::Flag stop{false};
    CPMCore::Position pos{0};
    EXPECT_EQ(core->CreateDb(stop, pos), pm::kCancelled);
    EXPECT_FALSE(core->IsDbCreated());
    // The sub-block list still answers but the item list is refused, so the build fails halfway.
    // The next build must not keep what this one gathered.
    answer("k:15,3,1", {'#'}, 2);
    EXPECT_EQ(build(), pm::kFail);
    EXPECT_FALSE(core->IsDbCreated());
    answer("k:15,3,1", fmttest::frame(item(42, "I42")), 2);
    EXPECT_EQ(build(), 0);
    EXPECT_TRUE(core->IsDbCreated());
    std::vector<int> units;
    core->GetUnits(units);
    EXPECT_EQ(units, (std::vector<int>{2}));  // built again, not twice
    // Losing the model takes back the created mark that the successful build had set.
    env.model = nullptr;
    EXPECT_EQ(build(), pm::kNoModel);
    EXPECT_FALSE(core->IsDbCreated());
}

TEST_F(PmCoreTest, NoUnitsAndEmptyListsDoNotDivideByZero) {
    model.near = {};
    CPMCore::Flag goOn{true};
    CPMCore::Position pos{0};
    EXPECT_EQ(core->CreateDb(goOn, pos), 0);
    EXPECT_EQ(core->RefreshDb(goOn, pos), 0);
    std::vector<CPMMeasurement> empty;
    EXPECT_EQ(core->ReadStatistics(empty, goOn, pos), 0);
    EXPECT_EQ(core->ReadMeasurements(empty, goOn, pos), 0);
    // With nothing to read the progress still ends at its full range, so a progress display can
    // finish.
    EXPECT_EQ(pos, CPMCore::kRange);
    EXPECT_EQ(core->ResetAllCounters(), pm::kFail);  // nothing to reset
}

TEST_F(PmCoreTest, StatisticsOfOneSbAreReadAsOneRange) {
    // Items 12 to 14 lie side by side in one sub-block, so a single command for the range 12 to 14
    // can fetch them all.
    unit(2, 1, {12, 13, 14}, 1002);
    ASSERT_EQ(build(), 0);
    auto slots = catalog(CPMCore::kStatistics);
    ASSERT_EQ(slots.size(), 3u);
    // Selected in the order 12, 14, 13.
    std::swap(slots[1], slots[2]);
    for (auto& s : slots) s.wantLatest = 1;
    slots[0].item.attr[1] = 0;
    // The records come in id order while the slots are ordered 12, 14, 13. Slot 1 must get 4, the
    // value of item 14, and not 3, so records have to be matched by id rather than by position.
    env.link.onData("k:15,1,1,12,14,3,0",
                    longRecord(12, 5000, 1) + longRecord(13, 5000, 3) + longRecord(14, 5000, 4), 2);
    // Drops the requests of the build, so the count below covers the read alone.
    env.link.requests.clear();
    CPMCore::Flag goOn{true};
    CPMCore::Position pos{0};
    EXPECT_EQ(core->ReadStatistics(slots, goOn, pos), 0);
    EXPECT_EQ(env.link.count("k:15,1,"), 1u);
    EXPECT_EQ(env.link.texts().back(), "2:k:15,1,1,12,14,3,0");
    std::vector<CPMMcData> rec;
    ASSERT_EQ(core->GetRecords(slots[1], 0, rec), 0);
    EXPECT_EQ(rec.at(0).value, 4u);  // item 14
    EXPECT_FALSE(core->IsStatisticsUnreadable(slots[0]));

    // A read that got nothing keeps the last values and says why.
    answer("k:15,1,1,12,14,3,0", {'#'}, 2);
    EXPECT_EQ(core->ReadStatistics(slots, goOn, pos), pm::kRefusedFunctional);
    EXPECT_FALSE(core->IsStatisticsUnreadable(slots[0]));
    EXPECT_EQ(slots[1].latestValid, 1);
    EXPECT_FALSE(core->IsHistoryTimeRule());
}

TEST_F(PmCoreTest, AUnitResetByItsOwnCommandGetsOnlyThat) {
    // The unit is not in perSb, so the closing command "k:8,3,121" does the whole reset and no id
    // ranges are sent.
    unit(2, 1, {150});
    ASSERT_EQ(build(), 0);
    env.link.requests.clear();
    EXPECT_EQ(core->ResetAllCounters(), 0);
    EXPECT_EQ(env.link.texts(), (std::vector<std::string>{"2:k:8,3,121"}));
}

TEST_F(PmCoreTest, ResetReportsTheRealOutcomeAndReachesFarUnits) {
    // Unit 2 is reset by sub-block: its sub-block list is asked anew, then the counter ranges 100
    // to 199 and 300 to 399 are reset on sub-block 1, and the closing command follows. Far unit
    // 1003 is not listed and gets the closing command alone, wrapped for hop 1, unit 3.
    model.perSb = {2};
    model.far = {1003};
    unit(2, 1, {150});
    unit(1003, 4, {150});
    ASSERT_EQ(build(), 0);
    env.link.requests.clear();
    EXPECT_EQ(core->ResetAllCounters(), 0);
    EXPECT_EQ(env.link.texts(), (std::vector<std::string>{
                                    "2:k:15,2",
                                    "2:k:15,1,1,100,199,5,0",
                                    "2:k:15,1,1,300,399,5,0",
                                    "2:k:8,3,121",
                                    "126:k:20,1,1,3,k:8,3,121",
                                }));
    // A refused sub-block reset is a failed reset, even when the closing command goes through.
    answer("k:15,1,1,300,399,5,0", {'!'}, 2);
    EXPECT_EQ(core->ResetAllCounters(), pm::kRefusedRights);
    // The earlier refusal is lifted before the next one is set, so each expected code has a single
    // cause.
    answer("k:15,1,1,300,399,5,0", {'\r'}, 2);
    answer("k:20,1,1,3,k:8,3,121", {'?'}, 126, ovra::kIllegalCommand);
    EXPECT_EQ(core->ResetAllCounters(), pm::kRefusedIllegal);
    // A sub-block reset the node answers busy did not happen, and says why, whatever comes after it.
    answer("k:20,1,1,3,k:8,3,121", {'\r'}, 126);
    // The later range, the closing command and the far unit all succeed here, and the busy answer
    // must still be the result.
    answer("k:15,1,1,100,199,5,0", {}, 2, ovra::kNodeBusy);
    EXPECT_EQ(core->ResetAllCounters(), pm::kNodeBusy);
}

TEST_F(PmCoreTest, RefreshKeepsFarUnitsAndRebuildsChangedOnes) {
    model.near = {2, 3};
    model.far = {2001};
    unit(2, 1, {150});
    unit(3, 1, {250});
    unit(2001, 1, {42});
    ASSERT_EQ(build(), 0);
    // Unit 3 is gone and unit 2 has changed from type 7 to 9. The refresh has to drop the first,
    // build the second again and leave far unit 2001 as it was.
    model.near = {2};
    model.types[2] = 9;  // unit 2 was replaced by another type
    core->OnEquipmentChanged();
    CPMCore::Flag goOn{true};
    CPMCore::Position pos{0};
    EXPECT_EQ(core->RefreshDb(goOn, pos), 0);
    std::vector<int> units;
    core->GetUnits(units);
    // The rebuilt unit is added at the end, which is why 2 now stands behind 2001.
    EXPECT_EQ(units, (std::vector<int>{2001, 2}));
    EXPECT_EQ(ids(CPMCore::kStatistics), (std::vector<std::uint32_t>{42}));
    EXPECT_EQ(ids(CPMCore::kCounters), (std::vector<std::uint32_t>{150}));
    // Item 250 belonged to unit 3 and leaves together with it.
    EXPECT_TRUE(ids(CPMCore::kMeasurements).empty());
    EXPECT_FALSE(core->IsEquipmentChanged());
}

// A unit replaced by another: its new entries start unchosen and unread, whatever the entries they
// take the place of held (another unit's choice and value).
TEST_F(PmCoreTest, AReplacedUnitsEntriesStartUnchosenAndUnread) {
    model.near = {2, 3};
    // Unit 2 has two counters and unit 3 one, so the rebuild of unit 2 moves entries to other
    // positions. State carried over by position would land on the wrong item.
    unit(2, 1, {150, 151});
    unit(3, 1, {160});
    ASSERT_EQ(build(), 0);
    auto slots = catalog(CPMCore::kCounters);
    ASSERT_EQ(slots.size(), 3u);
    for (auto& s : slots) s.wantLatest = 1;
    core->SetCatalog(CPMCore::kCounters, slots);
    // All three counters get a value first, so that a mark left over from the old unit would show
    // after the refresh.
    env.link.onData("k:15,1,1,150,150,3,0", longRecord(150, 9000, 11), 2);
    env.link.onData("k:15,1,1,151,151,3,0", longRecord(151, 9000, 12), 2);
    env.link.onData("k:15,1,1,160,160,3,0", longRecord(160, 9000, 13), 3);
    std::vector<CPMMeasurement> out;
    CPMCore::Flag goOn{true};
    CPMCore::Position pos{0};
    ASSERT_EQ(core->ReadCounters(out, goOn, pos), 0);
    // The new unit answers with the same ids, so unit and id alone cannot tell old entries from
    // new ones. The changed type is the sign.
    model.types[2] = 9;  // unit 2 was replaced by another type with the same counters
    core->OnEquipmentChanged();
    ASSERT_EQ(core->RefreshDb(goOn, pos), 0);
    for (const CPMMeasurement& s : catalog(CPMCore::kCounters)) {
        SCOPED_TRACE(std::to_string(s.unit) + ":" + std::to_string(s.item.id));
        // Unit 3 was not replaced, so its counter 160 keeps both its choice and its value.
        EXPECT_EQ(s.wantLatest, s.unit == 3 ? 1 : 0);
        EXPECT_EQ(s.latestValid, s.unit == 3 ? 1 : 0);
    }
}

TEST_F(PmCoreTest, MonitoringReadsOnTheTimerAndHandsOver) {
    unit(2, 1, {250});
    ASSERT_EQ(build(), 0);
    auto slots = catalog(CPMCore::kMeasurements);
    slots[0].wantLatest = 1;
    env.link.onData("k:15,1,1,250,250,3,0", longRecord(250, 7000, 33), 2);
    // The period is two seconds: the first tick only counts down and the second one reads.
    ASSERT_EQ(core->StartMonitoring(2, slots), 0);
    EXPECT_EQ(core->GetMonitoringCountdown(), 2);
    env.timers.tick();
    EXPECT_FALSE(core->HasNewMonitoringData());
    env.timers.tick();
    EXPECT_TRUE(core->HasNewMonitoringData());
    // The handover has two steps: the valid flags are copied first, then the values. Fetching the
    // values also takes back the sign that new data is waiting.
    std::vector<CPMMeasurement> copy = slots;
    core->CopyMonitoredValidFlags(copy);
    EXPECT_EQ(copy[0].latestValid, 1);
    core->GetMeasurementResults(copy);
    EXPECT_EQ(copy[0].latest.value, 33u);
    EXPECT_FALSE(core->HasNewMonitoringData());
    core->StopMonitoring();
    // Stopping has to unregister the timer, or it would go on calling the core.
    EXPECT_TRUE(env.timers.timers.empty());
}

TEST_F(PmCoreTest, CountersReadTheirLatestValues) {
    unit(2, 1, {150, 151});
    ASSERT_EQ(build(), 0);
    auto slots = catalog(CPMCore::kCounters);
    // Only counter 151 is chosen. Both counters come back in out, but 150 stays without a value
    // and no command is sent for it.
    slots[1].wantLatest = 1;
    core->SetCatalog(CPMCore::kCounters, slots);
    env.link.onData("k:15,1,1,151,151,3,0", longRecord(151, 9000, 12), 2);
    std::vector<CPMMeasurement> out;
    CPMCore::Flag goOn{true};
    CPMCore::Position pos{0};
    EXPECT_EQ(core->ReadCounters(out, goOn, pos), 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].latestValid, 1);
    EXPECT_EQ(out[1].latest.value, 12u);
    EXPECT_EQ(out[0].latestValid, 0);
    EXPECT_EQ(env.link.count("k:15,1,1,150"), 0u);
}

// After a good reading the unit stops answering: the slot must say so, on a direct read and on the
// monitoring timer alike, whatever else of the slot was read.
TEST_F(PmCoreTest, AFailedReadAfterAGoodOneIsNotReadable) {
    unit(2, 1, {250});
    ASSERT_EQ(build(), 0);
    for (const bool monitoring : {false, true}) {
        SCOPED_TRACE(monitoring ? "monitoring" : "direct read");
        // Removes the refusal left by the first round. The answers used for the build go too,
        // which does no harm because the catalogue already exists.
        env.link.answers.clear();
        auto slots = catalog(CPMCore::kMeasurements);
        slots[0].wantLatest = 1;
        slots[0].want15Min = 1;
        // The two commands differ only in the last but one number: 3 asks for the latest value, 33
        // here, and 1 for the 15-minute history, 30 here.
        env.link.onData("k:15,1,1,250,250,3,0", longRecord(250, 7000, 33), 2);
        env.link.onData("k:15,1,1,250,250,1,0", longRecord(250, 7000, 30), 2);
        // One full reading by either way. Under monitoring, two ticks complete the two-second
        // period, then flags and values are fetched into slots as a caller would do it. That path
        // has no result of its own and answers 0.
        auto read = [&] {
            CPMCore::Flag goOn{true};
            CPMCore::Position pos{0};
            if (!monitoring) return core->ReadMeasurements(slots, goOn, pos);
            env.timers.tick();
            env.timers.tick();
            core->CopyMonitoredValidFlags(slots);
            core->GetMeasurementResults(slots);
            return base::Result{0};
        };
        // Monitoring takes the slots as they are now, so it starts after the choices above are
        // made.
        if (monitoring) {
            ASSERT_EQ(core->StartMonitoring(2, slots), 0);
        }
        read();
        ASSERT_EQ(slots[0].latestValid, 1);
        ASSERT_EQ(PmMeasCurrentText(slots[0]), "33");
        // The current value is refused while its history still answers.
        answer("k:15,1,1,250,250,3,0", {'#'}, 2);
        const base::Result r = read();
        // The history was read and the latest value refused, so a direct read reports a partial
        // success.
        if (!monitoring) {
            EXPECT_EQ(r, pm::kReadInPart);
        }
        EXPECT_EQ(slots[0].history15Valid, 1);
        // The good history must not hide the refused value: the old 33 may no longer be shown as
        // current.
        EXPECT_EQ(slots[0].latestValid, 0);
        EXPECT_EQ(PmMeasCurrentText(slots[0]), "Not readable");
        core->StopMonitoring();
    }
}

// One rule for the three reads: what the node gave is taken, an item it refused is not readable and
// named with the node's reason; a read that got nothing (every item refused, the node silent, the link lost, Cancel) keeps
// the last values and says why.
TEST_F(PmCoreTest, AReadTakesWhatTheNodeGaveAndKeepsTheLastValuesWhenItGotNothing) {
    // Three counters, three measurements and a single statistic. Item 12 takes the place of three
    // items, because its reads with 1, 2 and 3 are separate commands that can be refused one by
    // one.
    unit(2, 1, {12, 150, 151, 152, 250, 251, 252});
    ASSERT_EQ(build(), 0);
    struct Read {
        const char* name;
        int catalogue;
        std::vector<std::string> commands;  // the reads of the three items; the second is refused
        bool statistics;
    } reads[] = {
        {"counters", CPMCore::kCounters, {"k:15,1,1,150,150,3,0", "k:15,1,1,151,151,3,0", "k:15,1,1,152,152,3,0"}, false},
        {"measurements", CPMCore::kMeasurements,
         {"k:15,1,1,250,250,3,0", "k:15,1,1,251,251,3,0", "k:15,1,1,252,252,3,0"}, false},
        {"statistics", CPMCore::kStatistics, {"k:15,1,1,12,12,1,0", "k:15,1,1,12,12,2,0", "k:15,1,1,12,12,3,0"}, true},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(read.name);
        auto slots = catalog(read.catalogue);
        for (auto& s : slots) s.wantLatest = 1;
        core->SetCatalog(read.catalogue, slots);
        // Hides which of the three reads is called, so the same steps run for each catalogue.
        // Passing false starts the read already cancelled.
        auto run = [&](bool goOn) {
            CPMCore::Flag flag{goOn};
            CPMCore::Position pos{0};
            if (read.catalogue == CPMCore::kCounters) return core->ReadCounters(slots, flag, pos);
            if (read.catalogue == CPMCore::kMeasurements) return core->ReadMeasurements(slots, flag, pos);
            return core->ReadStatistics(slots, flag, pos);
        };
        std::uint32_t value = 40;
        for (const std::string& c : read.commands) {
            // The id starts at position 9 of the command, behind "k:15,1,1,", and the conversion
            // stops at the comma: "k:15,1,1,151,151,3,0" gives 151.
            const std::uint32_t id = static_cast<std::uint32_t>(std::stoul(c.substr(9)));
            // The values count up from 40, so the three reads give 40, 41 and 42 and a mix-up
            // between them would show.
            answer(c, fmttest::frame(longRecord(id, 9000, value++)), 2);
        }
        ASSERT_EQ(run(true), 0);
        auto unread = [&] { return PmUnreadItems(slots, [](const CPMMeasurement&) { return "U"; }, read.statistics); };
        EXPECT_TRUE(unread().empty());

        // One refusal among three reads: the read reports success in part and names just the
        // refused one.
        answer(read.commands[1], {'#'}, 2);
        EXPECT_EQ(run(true), pm::kReadInPart);
        const std::vector<std::string> refused = unread();
        ASSERT_EQ(refused.size(), 1u);
        // Named with the node's reason for the refusal.
        EXPECT_EQ(refused[0], (read.statistics ? "U: I12 (24h History)" : "U: I" + read.commands[1].substr(9, 3)) +
                                  " (the node answered: functional error)");
        for (auto& s : slots) {
            // For the statistic the refused read is its 24h history, so its 15-minute history and
            // latest value stay valid. In the other catalogues the refused slot loses its latest
            // value and the other two keep theirs.
            if (read.statistics) {
                EXPECT_EQ(s.history15Valid, 1);
                EXPECT_EQ(s.latestValid, 1);
            } else {
                EXPECT_EQ(s.latestValid, std::to_string(s.item.id) != read.commands[1].substr(9, 3)) << s.item.id;
            }
        }
        // Nothing got: the values and their marks stay as the last read left them.
        const auto before = slots;
        for (const auto& [why, status, goOn] : {std::tuple{"link lost", ovra::kLinkLost, true},
                                                std::tuple{"cancelled", base::Result{0}, false}}) {
            SCOPED_TRACE(why);
            for (const std::string& c : read.commands) answer(c, {}, 2, status);
            // The node time question gets the same status, so that no exchange succeeds by way of
            // the default answer.
            answer("k:11,50,30,0", {}, 0, status);
            EXPECT_TRUE(base::failed(run(goOn)));
            EXPECT_EQ(unread(), refused);
            for (std::size_t i = 0; i < slots.size(); ++i) {
                EXPECT_EQ(slots[i].latestValid, before[i].latestValid);
                EXPECT_EQ(slots[i].latest.value, before[i].latest.value);
            }
        }
        // With all three refused there is nothing to take, so the result is the node's reason and
        // not a partial success, and the earlier marks stay.
        for (const std::string& c : read.commands) answer(c, {'#'}, 2);
        EXPECT_EQ(run(true), pm::kRefusedFunctional);
        EXPECT_EQ(unread(), refused);
        // Drops this catalogue's choice from the core before the next one is tried.
        core->ClearSelection(read.catalogue);
    }
}

// The database build gives up on a silent way after three time-outs: a silent far node leaves the
// near units built (the build then done in part, naming each far unit left out), a silent near node ends
// the build with its cause.
TEST_F(PmCoreTest, TheBuildGivesUpOnASilentWayAndKeepsTheOthers) {
    struct Case {
        const char* name;
        bool nearSilent;
        base::Result result;
        std::vector<int> units;
        // The far case expects five sub-block list requests: one for each of the two near units,
        // then three time-outs on the far node. The near case stops after three and does not turn
        // to the far units.
        std::size_t sbReads;
    } cases[] = {
        {"far node silent", false, pm::kReadInPart, {2, 3}, 2 + 3},
        {"near node silent", true, ovra::kTimeout, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The queues of the previous round have to go, because unit() would append behind them and
        // the old answers would come first.
        env.link.answers.clear();
        env.link.requests.clear();
        model.near = {2, 3, 4, 5};
        model.far = {1002, 1003, 1004, 1005};
        for (int u : model.near) {
            if (c.nearSilent)
                answer("k:15,2", {}, u, ovra::kTimeout);
            else
                unit(u, 1, {150});
        }
        // All four far units are on hop 1, so they share one way and their time-outs add up. Unit
        // 1002 is asked as "k:20,1,1,2,k:15,2".
        for (int u : model.far) answer("k:20,1,1," + std::to_string(u % 1000) + ",k:15,2", {}, 126, ovra::kTimeout);
        // Two near units are enough when they answer; the silent case keeps all four to show that
        // the fourth is no longer asked.
        if (!c.nearSilent) model.near = {2, 3};
        EXPECT_EQ(build(), c.result);
        std::vector<int> units;
        core->GetUnits(units);
        EXPECT_EQ(units, c.units);
        // Near requests start with "k:15,2" and far ones with "k:20,1,", so the two counts do not
        // overlap.
        EXPECT_EQ(env.link.count("k:15,2") + env.link.count("k:20,1,"), c.sbReads);
        std::vector<int> left;
        for (const CPMCore::LeftOut& l : core->GetLeftOutUnits()) {
            left.push_back(l.unit);
            EXPECT_EQ(l.why, ovra::kTimeout);
        }
        // The near node: the units asked before the build gave up.
        EXPECT_EQ(left, (c.nearSilent ? std::vector<int>{2, 3, 4} : model.far));
    }
}

// A counter reset on a node that falls silent ends after three time-outs, not one per unit, and
// answers the silence; a silent far node leaves the near units reset.
TEST_F(PmCoreTest, AResetGivesUpOnASilentWay) {
    model.near = {2, 3, 4, 5};
    model.far = {1002, 1003, 1004, 1005};
    for (int u : model.near) unit(u, 1, {150});
    for (int u : model.far) unit(u, 1, {150});
    // Built once while all units answer. Both rounds reset the same database, and only the answers
    // to the closing command change.
    ASSERT_EQ(build(), 0);
    for (const bool nearSilent : {false, true}) {
        SCOPED_TRACE(nearSilent ? "near node silent" : "far node silent");
        env.link.requests.clear();
        for (int u : model.far) answer("k:20,1,1," + std::to_string(u % 1000) + ",k:8,3,121", {}, 126, ovra::kTimeout);
        // In the first round the near units succeed with status kOk and an empty reply. In the
        // second they are silent, and the far answers remain time-outs.
        for (int u : model.near) answer("k:8,3,121", {}, u, nearSilent ? ovra::kTimeout : base::kOk);
        EXPECT_EQ(core->ResetAllCounters(), ovra::kTimeout);
        // Near units go first. With a silent far node all four are reset and the far side stops
        // after three tries; with a silent near node three tries end the reset before a far unit
        // is sent anything.
        EXPECT_EQ(env.link.count("k:8,3,121"), nearSilent ? 3u : 4u);
        EXPECT_EQ(env.link.count("k:20,1,"), nearSilent ? 0u : 3u);
    }
}

// Cancel during a counter reset (the link ends its wait with the cancel): no further unit is sent a
// reset, and the reset answers the cancel.
TEST_F(PmCoreTest, ACancelledResetSendsToNoFurtherUnit) {
    model.near = {2, 3, 4};
    for (int u : model.near) unit(u, 1, {150});
    ASSERT_EQ(build(), 0);
    env.link.requests.clear();
    // The first unit's own command comes back as cancelled. The link's code has to be turned into
    // the core's cancel code, and units 3 and 4 must not appear among the requests.
    answer("k:8,3,121", {}, 2, ovra::kCancelled);
    EXPECT_EQ(core->ResetAllCounters(), pm::kCancelled);
    EXPECT_EQ(env.link.texts(), (std::vector<std::string>{"2:k:8,3,121"}));
}
