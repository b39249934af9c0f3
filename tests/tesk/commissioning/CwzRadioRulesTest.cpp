// The radio pages' texts and decisions without windows.
#include <gtest/gtest.h>

#include "commissioning/CwzBranchingRules.h"
#include "commissioning/CwzRadioRules.h"

using namespace tesk::cwz;

// Slots outside the known set give an empty text instead of an error: a plain IUA has no OU
// number, OU5A is past the fourth bus, and OU3 lacks the letter that OU4A carries. Without a
// letter, OU1 and OU2 still give a bus, but no IU is named.
TEST(CwzRadioRules, TitlesNameTheBusOfTheSlot) {
    const struct {
        const char* slot;
        const char* text;
    } cases[] = {{"OU1A", "Tarvex 1 in IUA"}, {"OU4A", "Tarvex 4 in IUA"}, {"OU2B", "Tarvex 2 in IUB"},
                 {"OU1", "Tarvex 1"},         {"OU2", "Tarvex 2"},         {"OU3", ""},
                 {"IUA", ""},                 {"OU5A", ""}};
    for (const auto& c : cases) EXPECT_EQ(BusText(c.slot), c.text) << c.slot;
    EXPECT_EQ(RadioTitle("PolviVantor", "OU2A"), "PolviVantor OU connected to Tarvex 2 in IUA");
}

// The typed text has to equal the decimal form of the number it stands for. 007 reads as 7 and
// prints as 7, so it is refused, as are blanks on either side, signs and trailing letters.
TEST(CwzRadioRules, HopIdMustPrintBackAsTyped) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"7", true},      {"007", false},        {"0", true},          {"", false},
                 {" 7", false},    {"7x", false},         {"-1", false},        {"4294967295", true},
                 {"4294967296", false}, {"99999999999999999999999", false}, {"12 ", false}};
    // The limit itself is allowed: 4294967295 passes and 4294967296 does not. Where unsigned long
    // has 32 bits the larger number cannot be held at all, so comparing a parsed value with the
    // limit is not enough to refuse it.
    for (const auto& c : cases) EXPECT_EQ(HopIdValid(c.text, 4294967295UL), c.ok) << "'" << c.text << "'";
    EXPECT_FALSE(HopIdValid("11", 10));
}

TEST(CwzRadioRules, ChannelPageByModeAndHopEnd) {
    // The result is -1 for no channel page, 0 for the channel list and 1 for autosearch;
    // NextAfterRadio takes the same numbers as its second argument. A false first argument decides
    // alone, whatever the hop end is.
    EXPECT_EQ(ChannelModeFor(false, false, true), -1);  // settings left alone
    EXPECT_EQ(ChannelModeFor(true, true, false), -1);   // a Slave searches by itself
    EXPECT_EQ(ChannelModeFor(true, true, true), 1);     // a Master gets the autosearch channels
    EXPECT_EQ(ChannelModeFor(true, false, false), 0);   // manual: always the channel list
    EXPECT_EQ(ChannelModeFor(true, false, true), 0);
}

TEST(CwzRadioRules, NextPagesAfterARadioPage) {
    // Slots count from 1 but the array from 0, so slot 2 is two[1]. After slot 1 that entry is
    // true and the next slot is 2; after slot 2 only false entries remain, which gives 0.
    const bool two[4] = {true, true, false, false};
    NextPages n = NextAfterRadio(1, 0, true, two);
    EXPECT_EQ(n.channelPage, 0);
    EXPECT_EQ(n.nextRadioSlot, 2);
    n = NextAfterRadio(2, 1, true, two);
    EXPECT_EQ(n.channelPage, 1);
    EXPECT_EQ(n.nextRadioSlot, 0);  // the summary
    // Offline there are no channel pages.
    n = NextAfterRadio(1, 0, false, two);
    EXPECT_EQ(n.channelPage, -1);
    EXPECT_EQ(n.nextRadioSlot, 2);
    // Slot 0 does not start the walk: the answer is 0 although two[0] is true.
    n = NextAfterRadio(0, -1, true, two);
    EXPECT_EQ(n.channelPage, -1);
    EXPECT_EQ(n.nextRadioSlot, 0);
    const bool four[4] = {true, true, true, true};
    // The last slot does not wrap round to slot 1, even with all four present.
    EXPECT_EQ(NextAfterRadio(4, 0, true, four).nextRadioSlot, 0);
}

TEST(CwzRadioRules, SummariesSayUnchangedWhenTheHopIsLeftAlone) {
    ZentriSummaryInput z;
    z.heading = true;
    z.title = "ZentriVantor OU connected to Tarvex 1 in IUA";
    // With apply false the title is followed by one line in place of the settings, so the value
    // fields need not be filled yet.
    z.apply = false;
    EXPECT_EQ(ZentriSummary(z), "Outdoor Units:\r\n    ZentriVantor OU connected to Tarvex 1 in IUA\r\n"
                                "    settings unchanged\r\n\r\n");
    z.apply = true;
    z.heading = false;
    z.frequency = "37002500";
    z.power = "20";
    z.powerUnit = "dBm";
    z.interleave = "On";
    // The field has three states, since -1 further down means not read; true is stored as 1.
    z.txOn = true;
    z.modulation = true;
    z.modulationText = "4-state";
    EXPECT_EQ(ZentriSummary(z), "    ZentriVantor OU connected to Tarvex 1 in IUA\r\n"
                                "\tTX frequency\t: 37002500 kHz\r\n\tMax TX power\t: 20 dBm\r\n"
                                "\tInterleaving\t: On\r\n\tTX power\t\t: On\r\n\tModulation\t: 4-state\r\n\r\n");
    PolviSummaryInput p;
    p.title = "PolviVantor OU connected to Tarvex 2 in IUA";
    p.hopEnd = "Master";
    p.hopId = "7";
    p.interleave = "Off";
    p.sync = true;
    EXPECT_EQ(PolviSummary(p), "    PolviVantor OU connected to Tarvex 2 in IUA\r\n\tHop end\t\t: Master\r\n"
                               "\tHop ID\t\t: 7\r\n\tInterleave status\t: Off\r\n\tActive sync\t: On\r\n\r\n");
    // A switch the node did not give is no value.
    z.txOn = -1;
    p.sync = -1;
    // Searching with the leading tab and the line end pins the whole line, while the other lines
    // were already compared in full above.
    EXPECT_NE(ZentriSummary(z).find("\tTX power\t\t: Not read (left as the node has it)\r\n"), std::string::npos);
    EXPECT_NE(PolviSummary(p).find("\tActive sync\t: Not read (left as the node has it)\r\n"), std::string::npos);
    EXPECT_EQ(AutosearchSummary(false, {}), "\tSelected channels\t:\r\n");
    // Each channel is followed by a line break and three tabs, so the list ends in a line holding
    // only tabs. The colon appears only in the form without autosearch channels.
    EXPECT_EQ(AutosearchSummary(true, {"10.500 GHz", "10.600 GHz"}),
              "\tSelected channels\t10.500 GHz\r\n\t\t\t10.600 GHz\r\n\t\t\t\r\n");
    EXPECT_EQ(ChannelListSummary("10.500 GHz"), "\tSelected channels\t: 10.500 GHz\r\n");
}

TEST(CwzRadioRules, FrequencySpinAtItsLimits) {
    // 1750 kHz grid from 0 kHz; limits 17 500 .. 35 000 kHz.
    const unsigned long low = 17500, high = 35000, step = 1750;
    // The spin position tells which ways are open: 0 at the low limit, 2 at the high one. A move
    // is given as old and new position, and its direction picks the step: 17500 goes up to 19250,
    // 35000 goes down to 33250.
    FrequencySpin s = FrequencySpinFor(low, low, high, step);
    EXPECT_TRUE(s.usable);
    EXPECT_EQ(s.position, 0);
    unsigned long out = 0;
    EXPECT_FALSE(SpinFrequency(low, s.position, s.position - 1, low, high, step, out));  // cannot go down
    // ASSERT stops the test here, because out holds no new frequency to compare if the move was
    // refused.
    ASSERT_TRUE(SpinFrequency(low, s.position, s.position + 1, low, high, step, out));
    EXPECT_EQ(out, low + step);
    s = FrequencySpinFor(high, low, high, step);
    EXPECT_EQ(s.position, 2);
    EXPECT_FALSE(SpinFrequency(high, s.position, s.position + 1, low, high, step, out));  // cannot go up
    ASSERT_TRUE(SpinFrequency(high, s.position, s.position - 1, low, high, step, out));
    EXPECT_EQ(out, high - step);
    // Two steps of room: no spin.
    EXPECT_FALSE(FrequencySpinFor(low, low, low + 2 * step, step).usable);
    // Outside the limits: no spin.
    EXPECT_FALSE(FrequencySpinFor(high + step, low, high, step).usable);
}

TEST(CwzRadioRules, FailuresOfRadioOperationsAreNamed) {
    // Code 0 gives an empty text, so the result itself tells whether there is anything to report.
    EXPECT_EQ(RadioOperationFailure("Starting the commissioning", "X", 0), "");
    EXPECT_EQ(RadioOperationFailure("Starting the commissioning", "X", -5),
              "Starting the commissioning failed for X (error -5).");
}

TEST(CwzBranchingRules, SummaryByTheRadioButtonAndTheBusLabels) {
    BranchingSummaryInput in;
    in.radio = 1015;
    in.tarvex = true;
    EXPECT_EQ(BranchingSummary(in), "Fenk Branching Bridge:\r\n    Fenk-1\t\t\t: On\r\n    Fenk-2\t\t\t: Off\r\n"
                                    "    TarVex\t\t: On\r\n    Processor\t\t: Off\r\n\r\n");
    in.radio = 0;  // none ticked: no port lines
    // This switch brings in the TV lines, which the first summary lacks; they stay when
    // operatingMode1 is cleared below.
    in.embedded = true;
    in.operatingMode1 = true;
    // The index stays while the label moves with the mode: bus[1] is TV3 when operatingMode1 is
    // set, because TV1&2 share bus[0], and TV2 when it is not.
    in.bus[1] = 1;
    EXPECT_EQ(BranchingSummary(in), "Fenk Branching Bridge:\r\n    TarVex\t\t: On\r\n    Processor\t\t: Off\r\n"
                                    "    TV1&2\t\t\t: Off\r\n    TV3\t\t\t: On\r\n    TV4\t\t\t: Off\r\n\r\n");
    // A value that is neither 0 nor -1 and matches no port still prints both Fenk lines, as Off.
    in.radio = 113;
    in.operatingMode1 = false;
    const std::string s = BranchingSummary(in);
    EXPECT_NE(s.find("    Fenk-1\t\t\t: Off\r\n    Fenk-2\t\t\t: Off\r\n"), std::string::npos);
    EXPECT_NE(s.find("    TV1\t\t\t: Off\r\n    TV2\t\t\t: On\r\n    TV3\t\t\t: Off\r\n"), std::string::npos);
    // Switches the node did not give are no value: each says so.
    in.radio = -1;
    in.processor = -1;
    // Each bus is judged by itself, so TV1 and TV2 keep their values. An unread radio, by
    // contrast, marks both Fenk lines, as one value feeds the two.
    in.bus[2] = -1;
    EXPECT_EQ(BranchingSummary(in), "Fenk Branching Bridge:\r\n    Fenk-1\t\t\t: Not read (left as the node has it)\r\n"
                                    "    Fenk-2\t\t\t: Not read (left as the node has it)\r\n    TarVex\t\t: On\r\n"
                                    "    Processor\t\t: Not read (left as the node has it)\r\n    TV1\t\t\t: Off\r\n"
                                    "    TV2\t\t\t: On\r\n    TV3\t\t\t: Not read (left as the node has it)\r\n\r\n");
}
