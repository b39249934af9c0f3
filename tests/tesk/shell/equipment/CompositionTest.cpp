/*
 * Checks how CNodeComposition tallies a node's units, in two ways. The table-driven cases build it
 * with a null network element and feed hand-written unit facts to Count, so just the counting
 * rules are at play. The later tests connect a simulated node and let the constructor walk the
 * model that was read. Table cases gather the ten counters into one Counts value, so a unit that
 * lands in a wrong counter fails the case too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qel/families/FamilyWorld.h"
#include "shell/equipment/Composition.h"

namespace {

using CompFacts = CNodeComposition::UnitFacts;

// The order of the fields is a contract: countsOf and the expected rows fill them by position, and
// two swapped ints would still compile.
struct Counts {
    int indoor, outdoor, aux, torm, activeTv, standbyTv, ou12a, ou1, zentri, polvi;
};

Counts countsOf(const CNodeComposition& c) {
    return {c.m_nIndoorUnits,        c.m_nOutdoorUnits,        c.m_nAuxUnits,         c.m_nTormUnits,
            c.m_nActiveTvInterfaces, c.m_nStandbyTvInterfaces, c.m_nZentriRadiosOU12A, c.m_nZentriRadiosOU1,
            c.m_nZentriRadios,       c.m_nPolviRadios};
}
// Comparing bytes works because the members are all int, which leaves no padding; a member of
// another type could bring in padding bytes with arbitrary values.
bool operator==(const Counts& a, const Counts& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
// GoogleTest finds this by argument-dependent lookup and prints named counters on a failure
// instead of raw bytes.
void PrintTo(const Counts& c, std::ostream* os) {
    *os << "indoor " << c.indoor << " outdoor " << c.outdoor << " aux " << c.aux << " torm " << c.torm
        << " activeTv " << c.activeTv << " standbyTv " << c.standbyTv << " ou12a " << c.ou12a << " ou1 " << c.ou1
        << " zentri " << c.zentri << " polvi " << c.polvi;
}

struct Case {
    const char* name;
    bool tresk;
    std::vector<CompFacts> units;
    Counts expected;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CompositionCountTest : public ::testing::TestWithParam<Case> {};

TEST_P(CompositionCountTest, CountsEachUnitByItsSlotAndType) {
    CNodeComposition c(nullptr);
    // Must be set before the first Count, since Tresk rows follow other rules: two IU entries
    // still give one indoor unit, and an AUX in SLOT1 adds nothing.
    c.m_bTreskNode = GetParam().tresk;
    for (const CompFacts& f : GetParam().units) c.Count(f);
    EXPECT_EQ(countsOf(c), GetParam().expected);
}

// Side codes used in the rows, where the last value is the active side. With A active, IUA gives
// two active TV interfaces, IUB two standby ones, and a TV plug-in under A raises active to 4.
constexpr std::uint8_t A = 16, B = 32;

// The radio counters overlap: in ZentriSlotsOfEachRow, OU1A counts in ou12a (with OU2A) and in ou1
// (with OU1B), while zentri takes all five, the Cordane included.
INSTANTIATE_TEST_SUITE_P(
    Composition, CompositionCountTest,
    ::testing::Values(
        Case{"TwoIndoorUnitsActiveA", false, {{"IUA", "ORVU 19", A, 0, A}, {"IUB", "ORVU 19", B, 0, A}},
             {2, 0, 0, 0, 2, 2, 0, 0, 0, 0}},
        Case{"TvPlugInOnTheActiveSide",
             false,
             {{"IUA", "ORVU 19", A, 0, A}, {"IUB", "ORVU 19", B, 0, A}, {"SLOT3A", "TV", 19, A, A}},
             {2, 0, 0, 0, 4, 2, 0, 0, 0, 0}},
        Case{"TvPlugInOnTheStandbySide", false, {{"SLOT3B", "TV", 35, B, A}}, {0, 0, 0, 0, 0, 2, 0, 0, 0, 0}},
        Case{"TreskCordaneInOu1", true, {{"IU", "TRESK", A, 0, 0}, {"OU1", "Cordane", 17, A, 0}},
             {1, 1, 0, 0, 0, 0, 1, 0, 1, 0}},
        Case{"TreskIndoorUnitIsSetNotAdded", true, {{"IU", "TRESK", A, 0, 0}, {"IU", "TRESK", A, 0, 0}},
             {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        Case{"TreskCountsNoPlugIns", true, {{"SLOT1", "AUX", 1, A, 0}, {"OU2", "PolviVantor", 18, A, 0}},
             {0, 1, 0, 0, 0, 0, 0, 0, 0, 1}},
        Case{"PolviInOu3B", false, {{"OU3B", "PolviVantor", 40, B, A}}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 1}},
        Case{"ZentriSlotsOfEachRow",
             false,
             {{"OU1A", "ZentriVantor", 0, A, A},
              {"OU2A", "ZentriVantor", 0, A, A},
              {"OU3A", "Cordane", 0, A, A},
              {"OU1B", "ZentriVantor", 0, B, A},
              {"OU4B", "ZentriVantor", 0, B, A}},
             {0, 5, 0, 0, 0, 0, 2, 2, 5, 0}},
        Case{"AuxAndTormAnywhere", false, {{"SLOT1A", "AUX", 0, A, A}, {"SLOT4B", "TORM", 0, B, A}},
             {0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
        Case{"SlotNamesAreCaseSensitive", false, {{"iua", "ORVU 19", A, 0, A}, {"ou1a", "ZentriVantor", 0, A, A}},
             {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        Case{"UnknownActiveSideCountsStandby", false, {{"IUA", "ORVU 19", A, 0, 0}}, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(Composition, WalksTheModelOfAProtectedPeltaNode) {
    familytest::World world("pelta_protected");
    familytest::PeltaLayout(world.link.node(), true);
    CQelProgressInfo sink;
    // A fatal check, because the constructor below needs a model that was really read.
    ASSERT_GE(world.Connect(sink), 0);
    CNodeComposition c(world.ne());
    EXPECT_FALSE(c.m_bTreskNode);
    EXPECT_EQ(c.m_nIndoorUnits, 2);
    EXPECT_EQ(c.m_nOutdoorUnits, 4);
    EXPECT_EQ(c.m_nZentriRadios, 4);
    EXPECT_EQ(c.m_nZentriRadiosOU12A, 2);
    EXPECT_EQ(c.m_nZentriRadiosOU1, 2);
    // Two per indoor unit and two for the TV plug-in, split by the active side.
    EXPECT_EQ(c.m_nActiveTvInterfaces + c.m_nStandbyTvInterfaces, 6);
    EXPECT_EQ(c.m_nPolviRadios, 0);
}

TEST(Composition, WalksTheModelOfATreskNode) {
    familytest::World world("tresk_single");
    familytest::TreskLayout(world.link.node());
    CQelProgressInfo sink;
    ASSERT_GE(world.Connect(sink), 0);
    CNodeComposition c(world.ne());
    EXPECT_TRUE(c.m_bTreskNode);
    EXPECT_EQ(c.m_nIndoorUnits, 1);
    EXPECT_EQ(c.m_nOutdoorUnits, 2);
    // On a Tresk node OU1 and OU2 both count here, and the OU1 counter stays 0.
    EXPECT_EQ(c.m_nZentriRadiosOU12A, 2);
    EXPECT_EQ(c.m_nZentriRadiosOU1, 0);
}

// The table cases rely on this too: their counts start from zero.
TEST(Composition, NoNetworkElementCountsNothing) {
    CNodeComposition c(nullptr);
    EXPECT_EQ(countsOf(c), (Counts{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
