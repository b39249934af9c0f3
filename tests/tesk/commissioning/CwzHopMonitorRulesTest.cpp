// Which radios the hop monitor lists and how a started monitor runs down.
#include <gtest/gtest.h>

#include <map>

#include "commissioning/CwzHopMonitorRules.h"

using namespace tesk::cwz;

namespace {
// Radios by (side, bus); anything else answers no radio.
auto Query(std::map<std::pair<int, unsigned>, unsigned> radios) {
    return [radios](unsigned bus, unsigned& unit, int side) -> long {
        auto it = radios.find({side, bus});
        if (it == radios.end()) return -1;
        unit = it->second;
        return 0;
    };
}
void Describe(HopRow& r) {
    r.slot = "OU" + std::to_string(r.unit);
    r.type = "ZentriVantor";
    r.name = "R" + std::to_string(r.unit);
}
}  // namespace

TEST(CwzHopMonitorRules, RowsFollowTheBusesAndSkipEmptyOnes) {
    // Side 1: bus 2 empty, bus 3 holds a unit number too high to be a radio.
    auto rows = FindHopRows(3, true, 4, Query({{{1, 1}, 3}, {{1, 3}, 25}, {{1, 4}, 4}, {{2, 1}, 7}}), Describe);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].unit, 3u);
    EXPECT_EQ(rows[1].unit, 4u);
    EXPECT_EQ(rows[2].unit, 7u);
    for (const auto& r : rows) EXPECT_TRUE(r.present && r.selected);
    EXPECT_EQ(HopRowLabel(rows[0], 0), "OU3: ZentriVantor,R3");
    // One side only: the second row finds nothing and says so.
    rows = FindHopRows(2, false, 2, Query({{{1, 1}, 3}, {{2, 1}, 7}}), Describe);
    EXPECT_TRUE(rows[0].present);
    EXPECT_FALSE(rows[1].present);
    EXPECT_FALSE(rows[1].selected);
    EXPECT_EQ(rows[1].status, "No hardware");
    EXPECT_EQ(rows[1].rx, "N/A");
    EXPECT_EQ(HopRowLabel(rows[1], 1), "Tarvex 2");
    // No outdoor unit: no rows.
    EXPECT_TRUE(FindHopRows(0, true, 4, Query({{{1, 1}, 3}}), Describe).empty());
}

TEST(CwzHopMonitorRules, StatusTexts) {
    EXPECT_EQ(RadioStateText(0), "Operating (TDD)");
    EXPECT_EQ(RadioStateText(1), "Receiving only (RX)");
    EXPECT_EQ(RadioStateText(2), "Forced transmit (TX)");
    EXPECT_EQ(RadioStateText(3), "Commissioning (COMM)");
    EXPECT_EQ(RadioStateText(4), "");
    EXPECT_TRUE(ShowsCommissioningStatus(1));
    EXPECT_TRUE(ShowsCommissioningStatus(3));
    EXPECT_FALSE(ShowsCommissioningStatus(0));
    EXPECT_EQ(TrimRight("Searching   \t"), "Searching");
    EXPECT_EQ(ScanKindOf("Cordane"), ScanKind::FirstFamily);
    EXPECT_EQ(ScanKindOf("PolviVantor"), ScanKind::SecondFamily);
    EXPECT_EQ(ScanKindOf("TV"), ScanKind::None);
}

TEST(CwzHopMonitorRules, AStartedMonitorRunsThirtyOneTicks) {
    HopMonitorRun run;
    run.Start();
    int ticks = 0;
    while (run.Tick()) ++ticks;
    EXPECT_EQ(ticks + 1, 31);
    EXPECT_FALSE(run.Scanning());
    run.Start();
    EXPECT_EQ(run.Countdown(), 30);
}
