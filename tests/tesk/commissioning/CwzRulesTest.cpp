/*
 * Checks the rules behind the commissioning wizard's pages with literal inputs, without a sheet or
 * a simulated node. PlanPages turns a walk of visited units and three numbers into a plan whose
 * fields hold unit numbers and dialog numbers, with 0 where a page is not wanted. The other rules
 * cover small containers, the parsing of slots and addresses, and fixed texts compared in full. No
 * state is shared between tests, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "commissioning/CwzRules.h"

using namespace tesk::cwz;

TEST(CwzRules, BusUseOnlyKeepsBusesOneToFour) {
    BusUseMap m;
    // Buses 0 and 5 lie just outside the range on either side. Both writes are dropped, and
    // reading them gives the same -1 as bus 1, which was never set.
    m.Set(3, 0, 7);
    m.Set(3, 5, 7);
    m.Set(3, 2, 9);
    EXPECT_EQ(m.Get(3, 0), -1);
    EXPECT_EQ(m.Get(3, 5), -1);
    EXPECT_EQ(m.Get(3, 2), 9);
    EXPECT_EQ(m.Get(3, 1), -1);
    m.Set(3, 2, 4);
    EXPECT_EQ(m.Get(3, 2), 4);
}

TEST(CwzRules, ResetListSkipsRemovedEntriesAndListsOnce) {
    ResetList l;
    l.Add(5);
    l.Add(7);
    l.Add(5);
    // Remove blanks the entry in place: 5, 7 becomes -1, 7, so 7 keeps its position. Live leaves
    // the blank out.
    l.Remove(5);
    EXPECT_EQ(l.Entries(), (std::vector<int>{-1, 7}));
    EXPECT_EQ(l.Live(), (std::vector<int>{7}));
}

TEST(CwzRules, BusFromSlotNames) {
    // A bare OU1 or OU2 names its bus, but a bare OU3 does not. 0 stands for no bus.
    const std::pair<const char*, int> cases[] = {{"OU1A", 1}, {"OU1B", 1}, {"OU3B", 3}, {"OU4A", 4}, {"OU1", 1},
                                                 {"OU2", 2},  {"OU3", 0},  {"IU A", 0}, {"OU5A", 0}, {"", 0}};
    for (const auto& [slot, bus] : cases) EXPECT_EQ(BusFromSlot(slot), bus) << slot;
}

TEST(CwzRules, FiveSecondFamilyRadiosGivePagesForFour) {
    std::vector<UnitVisit> walk = {{1, "ORVU 19", "IU A"}};
    // The slot number wraps, so the fifth radio, unit 14, sits in OU1A again. It is counted,
    // though only four radios get pages.
    for (int i = 0; i < 5; ++i) walk.push_back({10 + i, "PolviVantor", "OU" + std::to_string(i % 4 + 1) + "A"});
    const PagePlan p = PlanPages(walk, 0, 0, 1);
    EXPECT_EQ(p.secondFamilyCount, 5);
    EXPECT_EQ(p.secondFamily[0], 10);
    EXPECT_EQ(p.secondFamily[3], 13);
}

TEST(CwzRules, ProtectedPairGivesOnePairPage) {
    const std::vector<UnitVisit> walk = {{1, "ORVU 19", "IU A"},
                                         {2, "ZentriVantor", "OU1A"},
                                         {3, "ZentriVantor", "OU2A"},
                                         {4, "Cordane", "OU3A"}};
    const PagePlan hot = PlanPages(walk, 1, 1, 1);
    EXPECT_EQ(hot.pairDialog, 317);
    EXPECT_EQ(hot.pairUnit, 2);
    EXPECT_EQ(hot.protectedSingle, 0);
    // The pair counts two, so the next radio takes slot 3.
    EXPECT_EQ(hot.firstFamilyCount, 3);
    // The pair page covers units 2 and 3, so the first single slot stays empty and unit 4 lands at
    // index 2.
    EXPECT_EQ(hot.firstFamily[0], 0);
    EXPECT_EQ(hot.firstFamily[2], 4);
    EXPECT_EQ(hot.orvuDialog[0], 316);
    // Only the third argument differs from the plan above, and it alone turns dialog 317 into 326.
    EXPECT_EQ(PlanPages(walk, 1, 3, 1).pairDialog, 326);
    // Unprotected, the same radios each get their own page.
    const PagePlan open = PlanPages(walk, 0, 0, 1);
    EXPECT_EQ(open.pairDialog, 0);
    EXPECT_EQ(open.firstFamily[0], 2);
    EXPECT_EQ(open.firstFamily[2], 4);
}

TEST(CwzRules, TreskNodeBranches) {
    const PagePlan p = PlanPages({{1, "TRESK", "IU A"}, {2, "TV", "TV1"}}, 0, 0, 1);
    EXPECT_EQ(p.tresk, 1);
    EXPECT_EQ(p.orvu[0], 0);
    const PagePlan q = PlanPages({{1, "ORVU 19", "IU A"}, {2, "ORVU 19", "IU B"}}, 2, 1, 2);
    EXPECT_EQ(q.tresk, 0);
    EXPECT_TRUE(q.orvuProtected);
    EXPECT_EQ(q.orvuDialog[0], 330);
    EXPECT_EQ(q.orvu[1], 0);
}

TEST(CwzRules, ConfirmTextByKind) {
    EXPECT_EQ(ConfirmText(0), "Are you sure you want to save these settings to a file?");
    EXPECT_EQ(ConfirmText(1), "Are you sure you want to save and send these settings to the network element?");
    EXPECT_EQ(ConfirmText(2), "Are you sure you want to send these settings to the network element?");
}

TEST(CwzRules, AddressesOutsideTheLimitsOrNotNumbersAreRefused) {
    // Both limits are inclusive, spaces around a number are accepted, and a trailing letter
    // refuses the whole text.
    const struct {
        const char* text;
        long min, max;
        bool ok;
    } cases[] = {{"4049", 4050, 4059, false}, {"4060", 4050, 4059, false}, {"4050", 4050, 4059, true},
                 {"4000", 0, 3999, false},    {"3999", 0, 3999, true},      {" 12 ", 0, 3999, true},
                 {"abc", 0, 3999, false},     {"", 0, 3999, false},         {"12x", 0, 3999, false}};
    for (const auto& c : cases) {
        long v = -5;
        EXPECT_EQ(ParseAddress(c.text, c.min, c.max, v), c.ok) << c.text;
    }
}

TEST(CwzRules, IdentificationSummaryHeadsWithTheNodeName) {
    EXPECT_EQ(IdentificationSummary("N1", "", "S", "L"),
              "Node name:\r\n    Equipment name\t\t: N1\r\n    Group name\t\t: \r\n    Site name\t\t: S\r\n"
              "    Site location\t\t: L\r\n\r\n");
    // The parts are joined without a separator, so each must bring its own line ends.
    EXPECT_EQ(SummaryText({"a", "b"}), "SUMMARY:\r\n==========\r\n\r\nab");
}
