// The decisions of the radio and hop settings as tables: which sheet and page, where limits come
// from, and the checks of typed values.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "radio-hop/RadioRules.h"

using namespace radiohop;

namespace {

// The mode picks which count matters. Mode 1 looks at onIuA and wants at least 2, so 2 and 3 pass
// and 1 fails even with firstPositions at 2. Mode 2 looks at firstPositions, so 0 and 2 pass while
// 2 and 1 fail. Mode 0 gives no pair with both counts at 2, and an unprotected radio gives none in
// either mode.
TEST(RadioRules, ProtectedPairDecision) {
    const struct {
        bool protectedRadio;
        int onIuA, firstPositions;
        unsigned mode;
        bool pair;
    } cases[] = {
        {true, 2, 0, 1, true},   {true, 2, 2, 0, false}, {true, 1, 2, 1, false}, {true, 0, 2, 2, true},
        {true, 2, 1, 2, false},  {false, 2, 2, 1, false}, {false, 2, 2, 2, false}, {true, 3, 0, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsProtectedPair(c.protectedRadio, c.onIuA, c.firstPositions, c.mode), c.pair)
            << c.protectedRadio << " " << c.onIuA << " " << c.firstPositions << " " << c.mode;
}

// Only methods 1 and 4 lead to the hot standby page. The unlisted values 9 and 0 fall through to
// diversity, so an unexpected method still gets a page.
TEST(RadioRules, ProtectionMethodChoosesThePairPage) {
    const std::pair<int, RadioPage> cases[] = {{1, RadioPage::HotStandby}, {4, RadioPage::HotStandby},
                                               {2, RadioPage::Diversity},  {3, RadioPage::Diversity},
                                               {9, RadioPage::Diversity},  {0, RadioPage::Diversity}};
    for (const auto& [method, page] : cases) EXPECT_EQ(RadioPageFor(true, method), page) << method;
    // Method 1 would mean hot standby for a pair; without a pair the method is not consulted.
    EXPECT_EQ(RadioPageFor(false, 1), RadioPage::Single);
}

// A single hop goes by the first type alone: 7 with 3 behind it still gives no page. On a
// protected hop one end of type 2 is enough beside a 4, but 4 with 4 has no page although a single
// 4 has one.
TEST(RadioRules, FarRadioTypesChooseTheHopPage) {
    const struct {
        bool hop, prot;
        int a, b;
        HopPage page;
    } cases[] = {
        {true, false, 2, 0, HopPage::ZentriSingle},   {true, false, 3, 0, HopPage::ZentriSingle},
        {true, false, 4, 0, HopPage::PolviSingle},    {true, false, 0, 0, HopPage::None},
        {true, false, 7, 3, HopPage::None},           {true, true, 3, 3, HopPage::ZentriProtected},
        {true, true, 4, 2, HopPage::ZentriProtected}, {true, true, 4, 4, HopPage::None},
        {false, false, 3, 0, HopPage::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HopPageFor(c.hop, c.prot, c.a, c.b), c.page) << c.prot << " " << c.a << " " << c.b;
}

// The B code is one above its A code, and the radio codes lie 256 below the indoor ones.
TEST(RadioRules, FarIdentificationCodesOfHopOne) {
    const FarIdCodes c = FarIdCodesOf(1);
    EXPECT_EQ(c.indoorA, 1537);
    EXPECT_EQ(c.indoorB, 1538);
    EXPECT_EQ(c.radioA, 1281);
    EXPECT_EQ(c.radioB, 1282);
}

TEST(RadioRules, LimitSourcePrecedence) {
    // Frequency: the model only when both ends are known; power: unless both are 0.
    const struct {
        // Zero stands for an unknown limit. The text flag matters only once the model is ruled
        // out, and then decides between Text and None.
        long low, high;
        bool text;
        LimitSource freq, power;
    } cases[] = {
        {37000000, 38000000, true, LimitSource::Model, LimitSource::Model},
        {0, 38000000, true, LimitSource::Text, LimitSource::Model},
        {37000000, 0, false, LimitSource::None, LimitSource::Model},
        {0, 0, true, LimitSource::Text, LimitSource::Text},
        {0, 0, false, LimitSource::None, LimitSource::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrequencyLimitSource(static_cast<unsigned long>(c.low), static_cast<unsigned long>(c.high), c.text),
                  c.freq)
            << c.low << "/" << c.high;
        // The frequency rows are reused by turning each known end into a small power value. The
        // row 0/38000000 becomes 0 and 20 and still counts as Model, because 0 is also a real
        // power level.
        EXPECT_EQ(PowerLimitSource(c.low == 0 ? 0 : -5, c.high == 0 ? 0 : 20, c.text), c.power) << c.low << "/" << c.high;
    }
}

TEST(RadioRules, RangeTextsOfTheNode) {
    // The unit and the question mark after the second number must not disturb the parse.
    EXPECT_EQ(ParseFrequencyRange("7115750 ... 39438000 kHz?"), std::make_pair(7115750ul, 39438000ul));
    EXPECT_FALSE(ParseFrequencyRange("no range"));
    EXPECT_EQ(ParsePowerRange("-10 ... 30 ?"), std::make_pair(-10, 30));
    // Decimals are accepted, but the result is a pair of whole numbers.
    EXPECT_EQ(ParsePowerRange("-10.0 ... 30.0 dBm?"), std::make_pair(-10, 30));
    // Two readable numbers are not enough: the dots between them are required.
    EXPECT_FALSE(ParsePowerRange("-10 to 30"));
    EXPECT_FALSE(ParsePowerRange(""));
}

TEST(RadioRules, StepGrid) {
    EXPECT_EQ(StepOfAttribute(1), 1u);
    // Only attribute 1 gives the fine step; 0 and the negative value both fall back to 1750.
    EXPECT_EQ(StepOfAttribute(0), 1750u);
    EXPECT_EQ(StepOfAttribute(-1), 1750u);
    // The grid counts from zero, not from the lower band limit: 38001250 is 21715 times 1750.
    EXPECT_TRUE(OnGrid(38001250, 1750));
    EXPECT_FALSE(OnGrid(38001251, 1750));
    EXPECT_TRUE(OnGrid(38001751, 1));
    // An unset step is the 1.75 MHz grid, never a division by zero.
    EXPECT_TRUE(OnGrid(1750 * 3, 0));
    EXPECT_FALSE(OnGrid(1751, 0));
}

TEST(RadioRules, TypedFrequencyChecks) {
    // The unary plus turns the lambda into a plain function pointer, the same kind of argument as
    // the nullptr passed at the end of this test.
    auto band = +[](unsigned long v) { return v >= 37000000 && v <= 39000000; };
    const struct {
        const char* text;
        bool known;
        unsigned long step;
        // Zero means accepted, 168 not a number, 169 out of range and 170 off the grid. The rows
        // expecting 169 use step 1, so the grid cannot be what refuses them. With step 0 the 1750
        // grid applies: 38000000 leaves a remainder of 500 and is refused.
        std::uint32_t id;
    } cases[] = {
        {"abc", true, 1750, 168},      {"", false, 1750, 168},        {"36999999", true, 1, 169},
        {"38000001", true, 1750, 170}, {"38000001", true, 1, 0},      {"38001250", true, 1750, 0},
        {"40000000", false, 1, 169},   {"38000001", false, 1750, 170}, {"38001250", false, 0, 0}, {"38000000", false, 0, 170},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckTxFrequency(c.text, c.known, 37000000, 38500000, c.step, band), c.id) << c.text;
    // No unit model to tell the sub-bands: refused.
    EXPECT_EQ(CheckTxFrequency("38000000", false, 0, 0, 1, nullptr), 169u);
}

// Both limits belong to the range, and a leading blank is tolerated. Text without a number gives
// 175, a number outside the range 174.
TEST(RadioRules, TypedPowerChecks) {
    const std::pair<const char*, std::uint32_t> cases[] = {{"x", 175}, {"", 175}, {"-11", 174}, {"-10", 0},
                                                           {"30", 0},  {"31", 174}, {" 5", 0}};
    for (const auto& [text, id] : cases) EXPECT_EQ(CheckTxPower(text, -10, 30), id) << text;
}

// An empty result means the press is refused, which differs from returning the unchanged value.
// From beyond an end the press lands on that end without a further step: 40 down gives 30, not 29.
TEST(RadioRules, SpinRefusedAtBothEnds) {
    EXPECT_EQ(SpinPress(30, 1, -10, 30), std::nullopt);
    EXPECT_EQ(SpinPress(-10, -1, -10, 30), std::nullopt);
    EXPECT_EQ(SpinPress(29, 1, -10, 30), 30);
    EXPECT_EQ(SpinPress(-9, -1, -10, 30), -10);
    // A start beyond an end starts from that end.
    EXPECT_EQ(SpinPress(40, -1, -10, 30), 30);
    EXPECT_EQ(SpinPress(-20, 1, -10, 30), -10);
}

// Unlike CheckTxPower, which refuses 31 with an id, this pulls an outlying number back to the
// nearest limit.
TEST(RadioRules, ClampOfTypedPower) {
    EXPECT_EQ(ClampPower("45", -10, 30), 30);
    EXPECT_EQ(ClampPower("-45", -10, 30), -10);
    EXPECT_EQ(ClampPower("12", -10, 30), 12);
    // No number: nothing is made up.
    EXPECT_EQ(ClampPower("abc", -10, 30), std::nullopt);
}

// Only codes 1 and 2 rule it out; the unknown code -1 is allowed.
TEST(RadioRules, SixteenStateAgainstCapacityAndInterleave) {
    const std::pair<int, bool> allowed[] = {{1, false}, {2, false}, {3, true}, {4, true}, {-1, true}};
    for (const auto& [code, ok] : allowed) EXPECT_EQ(SixteenStateAllowed(code), ok) << code;
    // Interleave is hidden only when the flag is set and the value is 1 together.
    EXPECT_FALSE(InterleaveShown(true, 1));
    EXPECT_TRUE(InterleaveShown(true, 0));
    EXPECT_TRUE(InterleaveShown(false, 1));
}

// The combo entry counts from 0 and the attribute from 1, so entries 0 and 1 are the same
// capacities as attributes 1 and 2. Both directions must refuse the same combinations, and an
// unknown attribute of -1 refuses nothing.
TEST(RadioRules, CapacityModulationConflicts) {
    // Modulation choice against the capacity combo entry (0 2x2 .. 3 16x2).
    const struct {
        int mod, cap;
        bool refused;
    } modulation[] = {{1, 0, true}, {1, 1, true}, {1, 2, false}, {1, 3, false}, {0, 0, false}, {0, 1, false}};
    for (const auto& c : modulation) EXPECT_EQ(ModulationRefused(c.mod, c.cap), c.refused) << c.mod << c.cap;
    // Capacity attribute (1..4) against the modulation choice.
    const struct {
        int attr, mod;
        bool refused;
    } capacity[] = {{1, 1, true}, {2, 1, true}, {3, 1, false}, {4, 1, false}, {1, 0, false}, {-1, 1, false}};
    for (const auto& c : capacity) EXPECT_EQ(CapacityRefused(c.attr, c.mod), c.refused) << c.attr << c.mod;
}

TEST(RadioRules, ShownEndOfAHop) {
    EXPECT_TRUE(ShowNearEnd(38000000, 37000000));
    EXPECT_FALSE(ShowNearEnd(37000000, 38000000));
    // TX equal to RX shows the far end.
    EXPECT_FALSE(ShowNearEnd(38000000, 38000000));
}

// Without a parent the near end passes, and for the far end an empty type does the same. ORVU 19,
// and NUBO at the far end, depend on cap66. VAMO, WOKA and ZEMI pass without it, while TRESK and
// JOST fail even with it.
TEST(RadioRules, ScramblerGating) {
    const struct {
        bool parent;
        const char* type;
        bool cap66, passes;
    } nearCases[] = {{false, "", false, true},
                     {true, "ORVU 19", true, true},
                     {true, "ORVU 19", false, false},
                     {true, "TRESK", true, false}};
    for (const auto& c : nearCases)
        EXPECT_EQ(NearIndoorPassesScrambler(c.parent, c.type, c.cap66), c.passes) << c.type << c.cap66;
    const struct {
        const char* type;
        bool cap66, passes;
    } farCases[] = {{"", false, true},     {"ORVU 19", true, true}, {"ORVU 19", false, false},
                    {"NUBO", true, true},  {"NUBO", false, false},  {"VAMO", false, true},
                    {"WOKA", false, true}, {"ZEMI", false, true},   {"JOST", true, false}};
    for (const auto& c : farCases)
        EXPECT_EQ(FarIndoorPassesScrambler(c.type, c.cap66), c.passes) << c.type << c.cap66;
}

// The result takes the higher low end and the lower high end. A zero at either end stays zero for
// that end only; a plain maximum would turn the low 0 into 37200000 and hide that it is unknown.
TEST(RadioRules, HotStandbyFrequencyIntersection) {
    EXPECT_EQ(Intersect(37000000, 38000000, 37200000, 38200000), std::make_pair(37200000ul, 38000000ul));
    EXPECT_EQ(Intersect(0, 38000000, 37200000, 38200000), std::make_pair(0ul, 38000000ul));
    EXPECT_EQ(Intersect(37000000, 0, 37200000, 38200000), std::make_pair(37200000ul, 0ul));
}

// Differing values block, whichever is larger. A missing value against a present one counts as a
// difference, two missing ones do not.
TEST(RadioRules, BerGatingTime) {
    EXPECT_TRUE(GatingBlocks(5u, 1u));
    EXPECT_TRUE(GatingBlocks(1u, 4u));
    EXPECT_FALSE(GatingBlocks(3u, 3u));
    EXPECT_FALSE(GatingBlocks(std::nullopt, std::nullopt));
    EXPECT_TRUE(GatingBlocks(std::nullopt, 9u));
}

// One match across the pairs is enough: first with fourth in the first call, second with third in
// the next. Equal values in the same position are not a crossing.
TEST(RadioRules, CrossedPairs) {
    EXPECT_TRUE(PairsCrossed(37000000, 37500000, 38000000, 37000000));
    EXPECT_TRUE(PairsCrossed(37000000, 37500000, 37500000, 38000000));
    EXPECT_FALSE(PairsCrossed(37000000, 37500000, 37000000, 37500000));
}

// The flag selects the first unit when false and the second when true.
TEST(RadioRules, ActiveUnitOfAPair) {
    EXPECT_EQ(ActiveUnit(std::nullopt, 3, 5, false), 3u);
    EXPECT_EQ(ActiveUnit(std::nullopt, 3, 5, true), 5u);
    // The transmitting unit wins over the pair query.
    EXPECT_EQ(ActiveUnit(5u, 3, 5, false), 5u);
    // The flag points at 5 here, so only the transmitting unit can produce 3.
    EXPECT_EQ(ActiveUnit(3u, 3, 5, true), 3u);
    // A transmitting unit that is not one of the pair is no answer.
    EXPECT_EQ(ActiveUnit(9u, 3, 5, true), 5u);
}

// The expected texts also fix the wording of the string resources, so rewording one of them fails
// here too.
TEST(RadioRules, FormatFillsInOrder) {
    EXPECT_EQ(RhFormat(RhString(IDS_RH_FREQ_OFF_GRID), {"1750", "37000000", "38000000"}),
              "The entered frequency is not within the unit frequency grid. The frequency grid is (=1750kHz) in "
              "sub-band [37000000KHz...38000000kHz].");
    EXPECT_EQ(RhFormat(RhString(IDS_RH_POWER_RANGE), {"-10", "30"}),
              "The entered TX power is not within the valid range. This range is [-10 dBm...30 dBm].");
}

}  // namespace
