/*
 * Checks how raw counter values, statuses, names, times and unit or slot numbers become display
 * text. Most cases are tables or direct calls on a hand-made measurement, with no node or core
 * behind them. The label tests go through a fake label source whose near slot and operating mode
 * can be changed between calls, since the far-end wording depends on both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "alarms-performance/core/PmTexts.h"

namespace {

// The value is stored unsigned, so negative readings are passed as their two's complement; the
// kind in attr[2] decides how they are read back. The default id is one for which the kind alone
// picks the format.
CPMMeasurement slotOf(int kind, std::uint32_t value, std::uint32_t id = 201) {
    CPMMeasurement s;
    s.item.id = id;
    s.item.attr[2] = static_cast<std::uint8_t>(kind);
    s.latest.value = value;
    return s;
}

class Labels : public PmLabelSource {
public:
    base::Result UnitLongTypeName(int unit, std::string& name) override {
        // Number 9 is the failing case for units and SBs alike, used to reach the fallback names.
        if (unit == 9) return -1;
        name = "Unit " + std::to_string(unit);
        return 0;
    }
    base::Result SbName(int, int sb, std::string& name) override {
        if (sb == 9) return -1;
        name = "SB " + std::to_string(sb);
        return 0;
    }
    bool HasNode() override { return true; }
    // Only hop 1 has a far node, so unit 1005 has a title and unit 2005 gets an empty one.
    bool HasFarNode(int hop) override { return hop == 1; }
    void FarSbName(int, int, int sb, std::string& name) override { name = "Far SB " + std::to_string(sb); }
    bool FarUnit(int, int unit, std::string& type, std::string& vg) override {
        type = "RAU";
        vg = "Radio " + std::to_string(unit);
        return unit != 7;
    }
    std::string NearRadioSlot(int) override { return nearSlot; }
    std::string FarSlotName(int, int unit) override { return unit == 3 ? "OU1A" : ""; }
    int OperatingMode() override { return mode; }
    std::string nearSlot = "OU2B";
    int mode = 1;
};

}  // namespace

TEST(PmTexts, ValuesByKind) {
    // Kinds 5 to 7 count tenths: 235 gives 23.5. The -5 case matters because -5 / 10 is 0 in
    // integers and would lose the sign. Kind 1 is unsigned, so -1 prints as 4294967295. Kind 16
    // has no unit.
    const struct {
        int kind;
        std::int32_t value;
        const char* text;
    } cases[] = {
        {0, 12, "12"},          {1, 5, "5 ms"},          {2, 5, "5 s"},         {3, 5, "5 min"},
        {4, -47, "-47 dBm"},    {5, 7, "0.7 K"},         {6, 235, "23.5 C"},    {6, -35, "-3.5 C"},
        {6, 0, "0.0 C"},        {6, -5, "-0.5 C"},       {7, -123, "-12.3 F"},  {8, -20, "-20 mV"},
        {9, 3, "3 mW"},         {10, 3, "3 W"},          {11, 3, "3 mA"},       {12, 3, "3 mAh"},
        {13, 3, "3 Ah"},        {14, 3, "3 Ws"},         {15, 3, "3 kWh"},      {16, 3, "3 Undefined"},
        {1, -1, "4294967295 ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPmValue(slotOf(c.kind, static_cast<std::uint32_t>(c.value))), c.text) << c.kind;
}

TEST(PmTexts, BitErrorRatiosPrintThreeExponentDigits) {
    // The value counts units of 1e-9, so 25 gives 2.5e-008. The id takes precedence over the kind:
    // kind 4 would otherwise print dBm.
    const struct {
        std::uint32_t id;
        std::int32_t value;
        const char* text;
    } cases[] = {
        {411, 25, "2.5e-008"}, {211, 1, "1.0e-009"}, {411, 0, "0.0e+000"},
        {211, -3000, "-3.0e-006"}, {211, 2000000000, "2.0e+000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PmValueText(slotOf(4, 0, c.id), static_cast<std::uint32_t>(c.value), 0, true), c.text);
}

TEST(PmTexts, StatusAndReadability) {
    const CPMMeasurement s = slotOf(4, 0);
    EXPECT_EQ(PmValueText(s, 3, 3, true), "Unknown status");
    EXPECT_EQ(PmValueText(s, 3, 1, true), "Suspect interval");
    // Not being readable outranks any status, and a nonzero status outranks the value.
    EXPECT_EQ(PmValueText(s, 3, 1, false), "Not readable");
    EXPECT_EQ(PmValueText(s, 3, 0, false), "Not readable");
    EXPECT_EQ(PmValueText(s, static_cast<std::uint32_t>(-50), 0, true), "-50 dBm");  // the history value
    EXPECT_EQ(PmStatusText(4), "No results ready");
}

TEST(PmTexts, NamesAreCutAtSixteen) {
    CPMMeasurement s;
    // Sixteen characters plus the terminator. The memcpy below overwrites that terminator, so the
    // name has to be cut by length and not by searching for its end.
    std::strcpy(s.item.name, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(PmNameText(s), "ABCDEFGHIJKLMNOP");
    std::memcpy(s.item.name, "ABCDEFGHIJKLMNOPQ", 17);  // a full field without its end
    EXPECT_EQ(PmNameText(s), "ABCDEFGHIJKLMNOP");
}

TEST(PmTexts, TimeIsNotShifted) {
    // The result is UTC whatever the time zone of the machine.
    EXPECT_EQ(PmTimeText(1700000000), "22:13:20 14-11-2023");
    EXPECT_EQ(PmTimeText(0), "00:00:00 01-01-1970");
}

TEST(PmTexts, NearLabels) {
    Labels l;
    CPMMeasurement s;
    s.unit = 2;
    s.sb = 3;
    EXPECT_EQ(PmTargetLabel(l, s), "Unit 2: SB 3");
    s.unit = 9;
    s.sb = 9;
    EXPECT_EQ(PmTargetLabel(l, s), "Unknown Functional Entity: Unknown Supervision Block");
    EXPECT_EQ(PmUnitTitle(l, 9), "Unknown Functional Entity");
}

TEST(PmTexts, FarLabelsByBusAndOperatingMode) {
    Labels l;
    CPMMeasurement s;
    s.unit = 1003;
    s.sb = 1;
    // Unit 1003 is hop 1, far unit 3. In mode 1 the hop is called protected whatever the near
    // slot.
    EXPECT_EQ(PmTargetLabel(l, s), "Protected hop far-end: OU1A:RAU: Far SB 1");
    l.mode = 2;
    // In mode 2 the number comes from the near slot: OU2B gives 2, OU1 gives the protected wording
    // again, and an unknown slot gives 0.
    EXPECT_EQ(PmTargetLabel(l, s), "Tarvex 2 far-end: OU1A:RAU: Far SB 1");
    l.nearSlot = "OU1";
    EXPECT_EQ(PmTargetLabel(l, s), "Protected hop far-end: OU1A:RAU: Far SB 1");
    l.nearSlot = "XY";
    s.unit = 1000;
    EXPECT_EQ(PmTargetLabel(l, s), "Tarvex 0 far-end: NE:RAU: Far SB 1");
    s.unit = 1004;
    // Far unit 4 has no slot name. The target label then says Unknown, while the unit title below
    // falls back to the radio group text.
    EXPECT_EQ(PmTargetLabel(l, s), "Tarvex 0 far-end: Unknown:RAU: Far SB 1");
    EXPECT_EQ(PmUnitTitle(l, 1000), "Tarvex 0 far-end: NE:RAU");
    EXPECT_EQ(PmUnitTitle(l, 1005), "Tarvex 0 far-end: Radio 5");
    EXPECT_EQ(PmUnitTitle(l, 2005), "");
}

TEST(PmTexts, BusNumbers) {
    // OU1 and OU2 count with or without a letter, but OU3 needs one; anything else is bus 0.
    const std::map<std::string, int> cases{{"OU1A", 1}, {"OU1B", 1}, {"OU1", 1}, {"OU2A", 2}, {"OU2", 2},
                                           {"OU3A", 3}, {"OU3", 0},  {"OU4B", 4}, {"", 0}};
    for (const auto& [slot, bus] : cases) EXPECT_EQ(PmBusOfSlot(slot), bus) << slot;
}
