// The far second-family radio against the simulated far node: items, channel database,
// noise measurement on the fake clock, and its status scan.
#include <gtest/gtest.h>

#include "farend/QelFarRadioLumo.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace {

// Radio 3 of the far node behind hop 1 of "far_hops", made a second-family radio.
class LumoWorld {
public:
    // Builds the radio by itself instead of taking it from a connected model, so its hop (1,
    // passed to the constructor) and its unit number have to be set here to match the simulated
    // unit.
    LumoWorld() : link("far_hops"), radio(1) {
        auto units = far().units();
        for (auto& u : units)
            if (u.feNumber == 3) u.typeName = "PolviVantor", u.type = 4;
        // units is a copy, so the changed type reaches the simulated node only through this call.
        far().setUnits(units);
        radio.SetFeNumber(3);
    }
    sim::SimNode& far() { return *link.node().farNode(1); }

    // Declared first so that it is constructed before the link and the radio and destroyed after
    // them: both live entirely on fake time.
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link;
    CQelFarLumo radio;
};

TEST(FarLumo, ItemsAreFarEndItemsWithoutALoopback) {
    CQelFarLumo radio(2);
    ASSERT_EQ(radio.CreateCfgItems(), 0);
    EXPECT_EQ(radio.GetCfgListPtr().size(), 15u);
    // Hop 2, unlike the hop 1 of LumoWorld, shows that the items take their hop from the
    // constructor argument.
    for (CCfgObject* item : radio.GetCfgListPtr()) EXPECT_EQ(item->GetHopId(), 2);
    CCfgInt* channel = nullptr;
    EXPECT_EQ(radio.GetChannelCfgItem(channel), 0);
    CCfgList* loop = nullptr;
    EXPECT_EQ(radio.GetLoopbackRIFCfgItem(loop), QEL_E_FAIL);
    EXPECT_EQ(radio.IsA(), 4);
}

TEST(FarLumo, ReadsItsChannelDatabaseOverTheHop) {
    LumoWorld w;
    // The 5 that ends this command turns up as index 4 below: the node counts channels from 1, the
    // database from 0.
    w.far().setValue("k:6,200,11,2,5", "1", 3);
    int count = 0;
    CQelProgressInfo sink;
    ASSERT_GE(w.radio.CreateChannelData(&w.link.core(), count, &sink), 0);
    EXPECT_EQ(count, 20);
    long frequency = 0;
    ASSERT_EQ(w.radio.GetChannelFrequency(nullptr, frequency, 1), 0);
    EXPECT_EQ(frequency, 57100);
    bool flag = false;
    w.radio.GetChannelFactoryDisabledFlag(flag, 4);
    EXPECT_TRUE(flag);
    for (int i : {0, 19}) {
        w.radio.GetGuardChannelFlag(flag, i);
        EXPECT_TRUE(flag) << i;
    }
    // flag is still true from the loop, so the false has to be written by this call.
    w.radio.GetGuardChannelFlag(flag, 1);
    EXPECT_FALSE(flag);
    float noise = 0;
    // With 20 channels the last index is 19. Index 20 is refused, yet the output is still
    // overwritten, from 0 to 100.
    EXPECT_EQ(w.radio.GetChannelNoiseLevel(noise, 20), QEL_E_LUMO_CHANNEL_INDEX);
    EXPECT_EQ(noise, 100.0f);
    // A count the radio can't have leaves the database as it was.
    w.far().setValue("k:6,200,14", "41", 3);
    EXPECT_EQ(w.radio.CreateChannelData(&w.link.core(), count, &sink), QEL_E_LUMO_CHANNEL_COUNT);
    EXPECT_EQ(w.radio.GetChannelCount(), 20);
}

// With spacing 1 only the outermost channels of 20 are guards (0 and 19, not 1). With spacing 2 of
// 40 the guard reaches one channel further in (1 and 38, not 2), while spacing 2 of 20 has none at
// index 0.
struct GuardCase {
    int spacing, channels, index;
    bool guard;
};

class FarLumoGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(FarLumoGuard, ChannelsAtTheBandEdges) {
    // Starts as the opposite of the expected value, so a call that returns 0 without writing the
    // flag fails the test.
    bool guard = !GetParam().guard;
    EXPECT_EQ(CQelFarLumo::IsGuardChannel(guard, GetParam().spacing, GetParam().channels, GetParam().index),
              0);
    EXPECT_EQ(guard, GetParam().guard);
}

INSTANTIATE_TEST_SUITE_P(Rule, FarLumoGuard,
                         ::testing::Values(GuardCase{1, 20, 0, true}, GuardCase{1, 20, 19, true},
                                           GuardCase{1, 20, 1, false}, GuardCase{2, 40, 1, true},
                                           GuardCase{2, 40, 38, true}, GuardCase{2, 40, 2, false},
                                           GuardCase{2, 20, 0, false}),
                         [](const ::testing::TestParamInfo<GuardCase>& info) {
                             // All three numbers go into the name, as in Spacing2Of40Index38,
                             // because gtest needs a unique name for each case.
                             const GuardCase& c = info.param;
                             return "Spacing" + std::to_string(c.spacing) + "Of" +
                                    std::to_string(c.channels) + "Index" + std::to_string(c.index);
                         });

TEST(FarLumo, MeasuresNoiseOnTheFakeClock) {
    LumoWorld w;
    int count = 0;
    CQelProgressInfo sink;
    bool up = false;
    int remaining = -1;
    // Without a channel database there is nothing to measure, so this call must come before
    // CreateChannelData.
    EXPECT_EQ(w.radio.MeasureChannelNoiseLevels(&w.link.core(), up, 0, &remaining, &sink),
              QEL_E_LUMO_NO_CHANNELS);
    ASSERT_GE(w.radio.CreateChannelData(&w.link.core(), count, &sink), 0);
    EXPECT_EQ(w.radio.MeasureChannelNoiseLevels(&w.link.core(), up, 4, &remaining, &sink),
              QEL_E_LUMO_NOISE_STEP);
    ASSERT_EQ(w.radio.MeasureChannelNoiseLevels(&w.link.core(), up, 1, &remaining, &sink), 0);
    // The radio's 3000 ms and 10 s more.
    EXPECT_EQ(remaining, 13000);
    // The call above only started the measurement and gave the time left. ActSend sees it through,
    // after which the levels can be read by channel index.
    CQelFarLumoMeasureChannelNoisesProgressActor actor(&w.radio, &w.link.core());
    sink.AttachActor(&actor);
    ASSERT_EQ(actor.ActSend(sink), 0);
    float noise = 0;
    ASSERT_EQ(w.radio.GetChannelNoiseLevel(noise, 0), 0);
    EXPECT_FLOAT_EQ(noise, -80.0f);
    ASSERT_EQ(w.radio.GetChannelNoiseLevel(noise, 2), 0);
    EXPECT_FLOAT_EQ(noise, -78.0f);
}

TEST(FarLumo, StatusScanReportsOnlyAChangedLevel) {
    LumoWorld w;
    CQelProgressInfo sink;
    std::vector<BYTE> buffer(4096);
    bool changed = false;
    // The first scan has no earlier level to compare with, so it counts as a change.
    ASSERT_GE(w.radio.ScanStatus(changed, &w.link.core(), sink, buffer.data()), 0);
    EXPECT_TRUE(changed);
    std::string level;
    w.radio.QScRxLevel(level);
    EXPECT_EQ(level, "-52 dBm");
    // Cleared by hand, so that a true afterwards could come only from the second scan, which reads
    // the same -52 again.
    changed = false;
    ASSERT_GE(w.radio.ScanStatus(changed, &w.link.core(), sink, buffer.data()), 0);
    EXPECT_FALSE(changed);
    w.far().setValue("k:7,1,200", "-60", 3);
    ASSERT_GE(w.radio.ScanStatus(changed, &w.link.core(), sink, buffer.data()), 0);
    EXPECT_TRUE(changed);
}

}  // namespace
