// The channel dialogs of the second radio family: how the hop lists line up, which choices close a
// dialog, single choice, refused rows and the guard warning.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "radio-hop/ChannelDialogs.h"
#include "support/qt/ScriptedInteraction.h"
#include "ui/Interaction.h"

using namespace radiohop;

namespace {

// Entry i carries the text of firstMhz + i * stepMhz and nothing else; guard, noise and the other
// fields stay at their defaults until a test sets them. Lists match wherever two texts are equal,
// so the step decides which entries have a partner.
std::vector<PolviHopChannelEntry> HopList(int count, long firstMhz, long stepMhz = 50) {
    std::vector<PolviHopChannelEntry> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) list[static_cast<size_t>(i)].text = ChannelText(firstMhz + i * stepMhz);
    return list;
}

// The offsets come from looking up the first entry of the shorter list in the longer one. Near
// 24500 in a far list that starts at 24000 with 25 MHz steps is entry (24500 - 24000) / 25 = 20,
// and initial near channel 4 becomes far 20 + 4 = 24.
TEST(ChannelChoice, HopListsLineUpOnTheFirstCommonFrequency) {
    const struct {
        int nearCount;
        long nearFirst;
        int farCount;
        long farFirst;
        int initialNear;
        HopAlignment want;
    } cases[] = {
        // Same length: row i is channel i at both ends.
        {20, 24000, 20, 24000, 3, {0, 0, 20, 3}},
        // 20 near, 40 far: the far side starts where near channel 1 is.
        {20, 24500, 40, 24000, 4, {0, 20, 20, 24}},
        {40, 24000, 20, 24500, 14, {10, 0, 20, 4}},
        // No match: both start at 0 and the rows are the shorter count.
        {20, 30000, 40, 24000, 2, {0, 0, 20, 2}},
        // A late match leaves only five far entries: the rows stop at the end of the far list.
        {20, 24875, 40, 24000, 2, {0, 35, 5, 37}},
        // The initial channel lies before the rows or past them: no initial far channel.
        {40, 24000, 20, 24500, 3, {10, 0, 20, -1}},
        {20, 24875, 40, 24000, 7, {0, 35, 5, -1}},
        {20, 24000, 20, 24000, -1, {0, 0, 20, -1}},
    };
    for (const auto& c : cases) {
        // The near list uses the default 50 MHz step and the far list 25, so a far offset is the
        // MHz difference divided by 25, while a near offset is divided by 50.
        const auto a = AlignHopLists(HopList(c.nearCount, c.nearFirst), HopList(c.farCount, c.farFirst, 25),
                                     c.initialNear);
        EXPECT_EQ(a.nearOffset, c.want.nearOffset) << c.nearCount << "/" << c.farFirst << " " << c.initialNear;
        EXPECT_EQ(a.farOffset, c.want.farOffset) << c.nearCount << " " << c.nearFirst;
        EXPECT_EQ(a.rows, c.want.rows) << c.nearCount << " " << c.nearFirst;
        EXPECT_EQ(a.initialFar, c.want.initialFar) << c.nearCount << " " << c.nearFirst << " " << c.initialNear;
    }
}

// The text of near entry 0 stands in the far list twice, at 0 and at 4. The later one sets the
// offset, which leaves 6 - 4 = 2 rows although the near list has three entries.
TEST(ChannelChoice, TheLastMatchingEntryWins) {
    auto nearList = HopList(3, 24000);
    auto farList = HopList(6, 24000);
    farList[4].text = nearList[0].text;
    EXPECT_EQ(AlignHopLists(nearList, farList, 0).farOffset, 4);
    EXPECT_EQ(AlignHopLists(nearList, farList, 0).rows, 2);
}

TEST(ChannelChoice, OkRulesKeepTheInitialChannelAndRefuseNoisyOnes) {
    // Noise 100.0 is "not measured" and above any limit.
    EXPECT_EQ(CheckManualChoice(-1, 2, true, -80.f, 0.0), ChoiceCheck::NothingSelected);
    // The arguments are the chosen row, the initial row, whether noise is checked, the limit and
    // the measured noise. The same noise passes when the choice equals the initial row or the
    // check is off.
    EXPECT_EQ(CheckManualChoice(3, 2, true, -80.f, 100.0), ChoiceCheck::NoiseTooHigh);
    EXPECT_EQ(CheckManualChoice(2, 2, true, -80.f, 100.0), ChoiceCheck::Accept);
    EXPECT_EQ(CheckManualChoice(3, 2, false, -80.f, 100.0), ChoiceCheck::Accept);
    // The limit itself is still allowed: only noise strictly above -80.0 is refused.
    EXPECT_EQ(CheckManualChoice(3, 2, true, -80.f, -80.0), ChoiceCheck::Accept);
    EXPECT_EQ(CheckHopChoice(-1, 2, -80.f, -80.f, -90.f, -90.f), ChoiceCheck::NothingSelected);
    // One noisy end is enough to refuse the hop, so the two calls put the -70 on one end and then
    // on the other.
    EXPECT_EQ(CheckHopChoice(4, 2, -80.f, -80.f, -90.f, -70.f), ChoiceCheck::NoiseTooHigh);
    EXPECT_EQ(CheckHopChoice(4, 2, -80.f, -80.f, -70.f, -90.f), ChoiceCheck::NoiseTooHigh);
    EXPECT_EQ(CheckHopChoice(2, 2, -80.f, -80.f, 100.f, 100.f), ChoiceCheck::Accept);
    EXPECT_EQ(CheckHopChoice(4, 2, -80.f, -80.f, -90.f, -90.f), ChoiceCheck::Accept);
}

std::vector<PolviChannelEntry> Channels(int count) {
    std::vector<PolviChannelEntry> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) list[static_cast<size_t>(i)].text = ChannelText(24000 + 50 * i);
    return list;
}

// Walks one dialog through a refused choice, the return to the initial channel and an empty
// selection. The order matters, since each step starts from the selection and the result the
// previous one left.
TEST(ChannelDialogs, ManualChoiceIsSingleAndNoisyChannelsAreRefused) {
    fw::test::ScriptedInteraction ui;
    auto channels = Channels(5);
    channels[0].guard = true;
    std::vector<double> noise = {-95, -95, 100.0, -70, -95};
    CPolviManualChannel dlg(1, channels, noise, -80.f, true);
    EXPECT_TRUE(dlg.rowChecked(1));
    EXPECT_FALSE(dlg.guardWarningShown());
    // Checking row 3 has to clear row 1, because the dialog holds one choice at a time. Row 3
    // measures -70, above the -80 limit, so the accept that follows is refused.
    dlg.setRowChecked(3, true);
    EXPECT_FALSE(dlg.rowChecked(1));
    EXPECT_EQ(dlg.GetSelectedIndex(), 3);
    // The answer must be set before accept(), which raises the message and needs the reply during
    // that call.
    ui.answerMessage(fw::IdOk);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "The channel selected has a measured noise value that is greater than the allowed -80.0 dBm. Select "
              "another channel.");
    // Back to the initial channel, even with its noise: accepted.
    noise[1] = 100.0;
    dlg.setRowChecked(1, true);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetSelectedIndex(), 1);
    dlg.setRowChecked(0, true);
    EXPECT_TRUE(dlg.guardWarningShown());
    // Unchecking the only checked row is allowed and leaves no selection. The guard warning
    // follows the current choice, so it goes away too.
    dlg.setRowChecked(0, false);
    EXPECT_FALSE(dlg.selectionMade());
    EXPECT_FALSE(dlg.guardWarningShown());
    ui.answerMessage(fw::IdOk);
    // The earlier accept left the result at Accepted. Without this reset, the check below could
    // not tell a refused OK from that old value.
    dlg.setResult(0);
    dlg.accept();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(ui.messages().back().text,
              "There was nothing selected. You must select a channel from the list before continuing.");
}

TEST(ChannelDialogs, FactoryDisabledRowsRefuseTheCheck) {
    fw::test::ScriptedInteraction ui;
    auto channels = Channels(4);
    channels[2].factoryDisabled = true;
    // The flag would normally start the row checked; factoryDisabled overrides it, so the row
    // opens unchecked.
    channels[2].flag = true;
    CPolviAutoChannel autoDlg(channels);
    EXPECT_FALSE(autoDlg.rowChecked(2));
    autoDlg.setRowChecked(2, true);
    EXPECT_FALSE(autoDlg.rowChecked(2));
    // Covers the user's way in: Qt offers no check toggle for an item without this flag. The call
    // above covers the way in through code.
    EXPECT_FALSE(autoDlg.list()->topLevelItem(2)->flags() & Qt::ItemIsUserCheckable);

    std::vector<double> noise(4, -95.0);
    CPolviManualChannel manual(0, channels, noise, -80.f, true);
    // A refused check must also leave the present choice alone. If the other rows were cleared
    // before the refusal, row 0 would be lost and the index below would not be 0.
    manual.setRowChecked(2, true);
    EXPECT_FALSE(manual.rowChecked(2));
    EXPECT_TRUE(manual.rowChecked(0));
    EXPECT_EQ(manual.GetSelectedIndex(), 0);

    auto nearList = HopList(4, 24000);
    auto farList = HopList(4, 24000);
    // Only the far end is disabled here, yet the whole row is refused, since a row stands for both
    // ends. The selection stays on the initial pair 0, 0.
    farList[3].factoryDisabled = true;
    CLumoHopChannel hop(-80.f, -80.f, 0, nearList, farList);
    hop.setRowChecked(3, true);
    int n = 0, f = 0;
    hop.GetSelection(n, f);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(f, 0);
    EXPECT_TRUE(ui.messages().empty());
}

TEST(ChannelDialogs, AutosearchWritesTheFlagsOnlyOnOk) {
    fw::test::ScriptedInteraction ui;
    auto channels = Channels(3);
    channels[0].flag = true;
    channels[2].guard = true;
    {
        // The dialog reads its initial checks from the flags in channels and writes them back on
        // an accepted OK. The inner scope destroys it first, so the flags checked afterwards also
        // cover its destruction.
        CPolviAutoChannel dlg(channels);
        EXPECT_FALSE(dlg.guardWarningShown());
        dlg.setRowChecked(2, true);
        EXPECT_TRUE(dlg.guardWarningShown());
        dlg.setRowChecked(2, false);
        EXPECT_FALSE(dlg.guardWarningShown());
        // Row 2 is already unchecked, so this empties the selection and the next OK is refused
        // with a message.
        dlg.setRowChecked(0, false);
        ui.answerMessage(fw::IdOk);
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(channels[0].flag);  // a refused OK writes nothing
        dlg.setRowChecked(1, true);
        dlg.reject();
    }
    EXPECT_TRUE(channels[0].flag);
    EXPECT_FALSE(channels[1].flag);
    CPolviAutoChannel dlg(channels);
    // Row 0 starts checked from its flag and stays so: unlike the manual dialog, this one takes
    // several rows at once.
    dlg.setRowChecked(1, true);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(channels[0].flag);
    EXPECT_TRUE(channels[1].flag);
    EXPECT_FALSE(channels[2].flag);
}

// Each row sets both ends to the frequency it shows: a far channel of another frequency would take the
// hop, and the far node's management behind it, down. A frequency the far end lacks is no choice.
TEST(ChannelDialogs, EachHopRowSetsBothEndsToOneFrequency) {
    const struct {
        const char* name;
        int nearCount;
        long nearFirst;
        long nearStep;
        int farCount;
        long farFirst;
        long farStep;
        int initialNear;
        int initialFar;  // the far channel of the initial row; -1: none
        // Counted from the top of the dialog. In FarListShifted row 5 shows 24100 + 5 * 50 =
        // 24350, which is far entry (24350 - 24000) / 50 = 7. With a 25 MHz far step, as in
        // FarOfAnotherSpacing, row 6 shows 24800 and gives 800 / 25 = 32, so adding the row to a
        // fixed offset is not enough.
        int row;         // the row chosen
        int nearIndex, farIndex;  // what the choice hands back; -1, -1 when the row cannot be chosen
    } cases[] = {
        {"SameLists", 20, 24000, 50, 20, 24000, 50, 3, 3, 5, 5, 5},
        {"FarListShifted", 20, 24100, 50, 20, 24000, 50, 3, 5, 5, 5, 7},
        {"NearListShifted", 20, 24000, 50, 20, 24100, 50, 4, 2, 6, 6, 4},
        {"FarLacksTheFrequency", 20, 24100, 50, 20, 24000, 50, 3, 5, 19, -1, -1},
        {"LongerFarList", 20, 24500, 50, 40, 24000, 50, 2, 12, 6, 6, 16},
        {"FarOfAnotherSpacing", 20, 24500, 50, 40, 24000, 25, 2, 24, 6, 6, 32},
        {"NoCommonFrequency", 20, 30000, 50, 40, 24000, 50, 2, -1, 4, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fw::test::ScriptedInteraction ui;
        const auto nearList = HopList(c.nearCount, c.nearFirst, c.nearStep);
        const auto farList = HopList(c.farCount, c.farFirst, c.farStep);
        CLumoHopChannel dlg(-80.f, -80.f, c.initialNear, nearList, farList);
        int n = -1, f = -1;
        dlg.GetSelection(n, f);
        EXPECT_EQ(f, c.initialFar);
        // Turns a row into a near index, for the check that a refused row was not taken.
        const int first = dlg.alignment().nearOffset;
        dlg.setRowChecked(c.row, true);
        dlg.GetSelection(n, f);
        if (c.nearIndex < 0) {
            // The row stays unchosen: the initial choice holds.
            EXPECT_NE(n, first + c.row);
            continue;
        }
        EXPECT_EQ(n, c.nearIndex);
        EXPECT_EQ(f, c.farIndex);
        // Must stop the test here: a negative f cast to size_t would index far outside farList
        // below.
        ASSERT_GE(f, 0);
        EXPECT_EQ(farList[static_cast<size_t>(f)].text, nearList[static_cast<size_t>(n)].text);
    }
}

TEST(ChannelDialogs, HopDialogShowsAlignedRowsAndHandsBackBothIndexes) {
    fw::test::ScriptedInteraction ui;
    auto nearList = HopList(20, 24500);
    auto farList = HopList(40, 24000);
    for (auto& e : nearList) e.noise = -95.f;
    for (auto& e : farList) e.noise = -95.f;
    // Near channel 0 (24500) lines up with far 10, so far 16 belongs to row 6 and far 13 to row 3.
    // Only the far side is noisy or a guard channel, which shows that the far end alone triggers
    // the refusal and the warning.
    farList[16].noise = -60.f;
    farList[13].guard = true;
    CLumoHopChannel dlg(-80.f, -80.f, 2, nearList, farList);
    ASSERT_EQ(dlg.list()->topLevelItemCount(), 20);
    EXPECT_EQ(dlg.list()->topLevelItem(0)->text(0), QString::fromStdString(nearList[0].text));
    EXPECT_EQ(dlg.list()->topLevelItem(6)->text(2), QStringLiteral("-60.0"));
    int n = -1, f = -1;
    dlg.GetSelection(n, f);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(f, 12);
    dlg.setRowChecked(3, true);
    EXPECT_TRUE(dlg.guardWarningShown());
    dlg.setRowChecked(6, true);
    ui.answerMessage(fw::IdOk);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("-80.0 dBm (near-end) or -80.0 dBm (far-end)"), std::string::npos);
    // Row 5 pairs near 5 with far 15, both at -95, so the same dialog accepts after the refusal.
    dlg.setRowChecked(5, true);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    dlg.GetSelection(n, f);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(f, 15);
}

}  // namespace
