#include <gtest/gtest.h>

#include <array>

#include "cross-connections/core/AuxPppLogic.h"

using namespace auxppp;

TEST(AuxPppTsa, EncodesAndDecodesEveryTarget) {
    struct Case {
        int target;
        bool numbered;
        std::uint32_t value;
    } cases[] = {
        {TopHop, false, 0xfe1020ffu}, {TopHop, true, 0xff1020ffu},  {RightHop, true, 0xff1030ffu},
        {LeftHop, true, 0xff1010ffu}, {P1Fast, true, 0xff105bffu},  {P2Fast, false, 0xfe105cffu},
        {P3Fast, true, 0xff105dffu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeTsa(c.target, c.numbered), c.value) << c.target;
        const DecodedTsa d = DecodeTsa(c.value);
        EXPECT_EQ(d.target, c.target);
        EXPECT_EQ(d.numbered, c.numbered);
    }
    EXPECT_EQ(TsaText(EncodeTsa(TopHop, false)), "4262469887");
    EXPECT_EQ(ParseTsaText("4262469887"), 0xfe1020ffu);
    EXPECT_EQ(DecodeTsa(kNoTsa).target, -1);
    EXPECT_EQ(DecodeTsa(0xff1077ffu).target, -1);  // unknown slot: no connection
    EXPECT_EQ(EncodeTsa(TopSlow, true), kNoTsa);
    for (const char* bad : {"", "x", "-1", "99999999999", "12a"}) EXPECT_EQ(ParseTsaText(bad), kNoTsa) << bad;
}

TEST(AuxPppPoints, CanJoinMatrix) {
    const Kind k[] = {Kind::Ppp, Kind::HopLan, Kind::AuxFast, Kind::AuxSlow};
    // rows self, columns other; with PPP over AUX allowed, then without.
    const bool withX[4][4] = {{1, 1, 1, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, 1}};
    const bool noX[4][4] = {{1, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(CanJoin(k[i], k[j], true), withX[i][j]) << i << "," << j;
            EXPECT_EQ(CanJoin(k[i], k[j], false), noX[i][j]) << i << "," << j;
        }
}

TEST(AuxPppPoints, TableMatchesControls) {
    EXPECT_EQ(PointOfControl(322), Ppp0);
    EXPECT_EQ(PointOfControl(8701), TopHop);
    EXPECT_EQ(PointOfControl(327), -1);
    EXPECT_EQ(Def(RightFast).code, 0x5b);
    EXPECT_EQ(Def(LeftSlow).group, 1);
    EXPECT_EQ(Def(P3Slow).auxSlot, 0x13);
}

TEST(AuxPppPoints, FreeAuxFastLineOrder) {
    EXPECT_EQ(FindFreeAuxFastLine(0, {true, true, true}), P2Fast);
    EXPECT_EQ(FindFreeAuxFastLine(0, {true, false, true}), P3Fast);
    EXPECT_EQ(FindFreeAuxFastLine(0, {true, false, false}), P1Fast);
    EXPECT_EQ(FindFreeAuxFastLine(0, {false, false, false}), -1);
    EXPECT_EQ(FindFreeAuxFastLine(2, {true, false, false}), -1);  // never P1 in mode 2
    EXPECT_EQ(FindFreeAuxFastLine(2, {true, false, true}), P3Fast);
}

TEST(AuxPppPoints, BusAvailabilityAndLabelsPerMode) {
    struct Case {
        unsigned mode;
        bool tv3A, tv3B;
        bool top, left;
        const char *rightLabel, *topLabel, *leftLabel;
    } cases[] = {
        {0, false, false, true, false, "IUA TV1", "IUA TV2", "Plug-in TV3\n(not present)"},
        {0, true, false, true, true, "IUA TV1", "IUA TV2", "Plug-in TV3"},
        {1, false, false, false, false, "Protected\nTV1 && TV2\nin\nIUA", "Plug-in TV3\n(not present)",
         "Plug-in TV4\n(not present)"},
        {1, true, false, true, true, "Protected\nTV1 && TV2\nin\nIUA", "Plug-in TV3", "Plug-in TV4"},
        {2, false, true, true, true, "Protected\nTV1\nin\nIUA && IUB", "IUA TV2", "Plug-in TV3"},
        {2, false, false, true, false, "Protected\nTV1\nin\nIUA && IUB", "IUA TV2", "Plug-in TV3\n(not present)"},
    };
    for (const Case& c : cases) {
        NodeFacts f;
        f.mode = c.mode;
        f.tarvexAt3A = c.tv3A;
        f.tarvexAt3B = c.tv3B;
        f.auxAt = {true, false, true};
        const auto a = Availability(f);
        EXPECT_TRUE(a[RightHop] && a[RightFast] && a[RightSlow]);
        EXPECT_EQ(a[TopHop], c.top) << c.mode;
        EXPECT_EQ(a[TopSlow], c.top);
        EXPECT_EQ(a[LeftFast], c.left) << c.mode;
        EXPECT_FALSE(a[Ppp0]);  // PPP not supported
        EXPECT_TRUE(a[P1Fast] && a[P1Slow] && a[P3Slow]);
        EXPECT_FALSE(a[P2Fast] || a[P2Slow]);
        const BusLabels l = Labels(c.mode, a[TopHop], a[LeftHop]);
        EXPECT_EQ(l.right, c.rightLabel);
        EXPECT_EQ(l.top, c.topLabel);
        EXPECT_EQ(l.left, c.leftLabel);
    }
}

TEST(AuxPppWrites, OnlyChangedInterfacesAreWritten) {
    const std::uint32_t a = 0xff1030ffu, b = 0xff1020ffu, c = 0xff1010ffu;
    // Nothing changed: nothing written, not even the clears the old page sent to all three.
    EXPECT_TRUE(PlanTsaWrites({a, b, kNoTsa}, {a, b, kNoTsa}).empty());
    // PPP 2 joined: one write; PPP 0 and 1 keep their link.
    auto w = PlanTsaWrites({a, b, kNoTsa}, {a, b, c});
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].ppp, 2);
    EXPECT_EQ(w[0].value, c);
    // PPP 0 and 1 swap slots: both cleared first, then both set.
    w = PlanTsaWrites({a, b, c}, {b, a, c});
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0].value, kNoTsa);
    EXPECT_EQ(w[1].value, kNoTsa);
    EXPECT_EQ(w[2].ppp, 0);
    EXPECT_EQ(w[2].value, b);
    EXPECT_EQ(w[3].ppp, 1);
    // A value that names no slot is no connection: no clear before the new value.
    w = PlanTsaWrites({0u, b, c}, {a, b, c});
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].value, a);
    // Disconnecting writes the clear once.
    w = PlanTsaWrites({a, b, c}, {a, kNoTsa, c});
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].ppp, 1);
    EXPECT_EQ(w[0].value, kNoTsa);
}

// While the writes run, no two interfaces hold one slot: a slot given up is freed before another
// interface takes it, whichever interface comes first.
TEST(AuxPppWrites, NoTwoInterfacesShareASlotBetweenWrites) {
    const std::uint32_t a = 0xff1030ffu, b = 0xff1020ffu, un = 0xfe1030ffu;
    struct Case {
        std::array<std::uint32_t, 3> before, after;
    };
    const Case cases[] = {
        {{kNoTsa, a, kNoTsa}, {a, kNoTsa, kNoTsa}},  // PPP 1 hands its slot to PPP 0
        {{kNoTsa, kNoTsa, a}, {a, b, kNoTsa}},
        {{kNoTsa, a, kNoTsa}, {un, kNoTsa, kNoTsa}},  // numbered or not, the slot is the same
        {{a, b, kNoTsa}, {b, a, kNoTsa}},
    };
    for (const Case& c : cases) {
        std::array<std::uint32_t, 3> node = c.before;
        for (const TsaWrite& w : PlanTsaWrites(c.before, c.after)) {
            node[static_cast<std::size_t>(w.ppp)] = w.value;
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t k = i + 1; k < 3; ++k)
                    EXPECT_FALSE(IsConnectedTsa(node[i]) &&
                                 DecodeTsa(node[i]).target == DecodeTsa(node[k]).target)
                        << "PPP " << i << " and " << k;
        }
        EXPECT_EQ(node, c.after);
    }
}

TEST(AuxPppWrites, WarnsOnlyWhenTheProgramsOwnLinkMoves) {
    const std::uint32_t a = 0xff1030ffu, b = 0xff1020ffu;
    EXPECT_TRUE(CutsOwnLink({a, b, kNoTsa}, {kNoTsa, b, kNoTsa}, 0));
    EXPECT_TRUE(CutsOwnLink({a, b, kNoTsa}, {b, a, kNoTsa}, 0));
    EXPECT_FALSE(CutsOwnLink({a, b, kNoTsa}, {a, kNoTsa, kNoTsa}, 0));
    EXPECT_FALSE(CutsOwnLink({a, b, kNoTsa}, {kNoTsa, b, kNoTsa}, -1));
    EXPECT_FALSE(CutsOwnLink({kNoTsa, b, kNoTsa}, {a, b, kNoTsa}, 0));  // joining cuts nothing
    EXPECT_FALSE(CutsOwnLink({0u, b, kNoTsa}, {a, b, kNoTsa}, 0));
}

namespace {

// A greyed point says why: no AUX unit in its slot, its fast line carrying a PPP, no PPP in the
// node's software, or the selected point being of a kind it can't join.
TEST(AuxPppPoints, GreyedReasons) {
    using namespace auxppp;
    GreyedState s;
    s.available.fill(true);
    s.available[P2Fast] = s.available[P2Slow] = false;
    s.inUse[P3Fast] = true;
    const struct {
        int point;
        int ref;
        bool x, ppp;
        const char* says;  // null: no reason
    } cases[] = {
        {P2Fast, -1, true, true, "SLOT2A"},
        {P2Slow, -1, true, true, "AUX P2"},
        {P3Fast, -1, true, true, "AUX P3 carries a PPP"},
        {P1Fast, -1, true, true, nullptr},
        {P1Slow, Ppp0, true, true, "AUX slow line"},
        {TopHop, P1Fast, true, true, "Hop lan"},
        {P1Fast, Ppp1, false, true, "PPP over an AUX fast line"},
        {P1Fast, Ppp1, true, true, nullptr},
        {Ppp0, Ppp0, true, true, nullptr},
    };
    for (const auto& c : cases) {
        s.ref = c.ref;
        s.x = c.x;
        s.pppSupported = c.ppp;
        const std::string why = GreyedReason(c.point, s);
        if (c.says)
            EXPECT_NE(why.find(c.says), std::string::npos) << c.point << ": " << why;
        else
            EXPECT_EQ(why, "") << c.point;
    }
    s.available[Ppp1] = false;
    s.pppSupported = false;
    s.ref = -1;
    EXPECT_NE(GreyedReason(Ppp1, s).find("no PPP"), std::string::npos);
}

}  // namespace
