#include <gtest/gtest.h>

#include <map>

#include "cross-connections/core/AuxPiccLogic.h"

using namespace auxpicc;

namespace {

// A stand-in for the model's PI-bit heap: (PI bit, slot, sub-block) in insertion order.
struct Heap {
    struct Row {
        int bit;
        std::uint8_t slot;
        int sb;
    };
    std::vector<Row> rows;
    long failWith = 0;
    ConnectionSource source() {
        return [this](int bit, const std::uint8_t*) {
            std::vector<RawConnection> out;
            for (const Row& r : rows)
                if (r.bit == bit) out.push_back({r.slot, r.sb});
            return out;
        };
    }
};

// Two AUX units (0x11, 0x12); PI bits at y 0..80 step 10 and lines 8..15 at y 0..80 step 10.
struct StripFixture : ::testing::Test {
    Heap heap;
    Strip strip;
    std::map<int, int> directions;  // line end -> attribute
    void SetUp() override {
        strip.SetSource(heap.source());
        for (int e = 0; e < 8; ++e) EXPECT_EQ(strip.SetPIBitBand(e, 10 * e + 8, 10 * e), e);
        for (int e = 8; e < 16; ++e)
            EXPECT_EQ(strip.SetLineBand(e, e < 12 ? 0x11 : 0x12, 10 * (e - 8), 10 * (e - 8) + 8, true), e);
    }
    Selection selection() {
        return Selection(
            strip, [this](int e) { return directions.count(e) ? directions[e] : -1; },
            [this](int unit, int line, int bit) {
                if (heap.failWith) return heap.failWith;
                heap.rows.push_back({bit, strip.Slots()[static_cast<std::size_t>(unit)], line + 2});
                return 0L;
            },
            [this](int unit, int line, int bit) {
                const std::uint8_t slot = strip.Slots()[static_cast<std::size_t>(unit)];
                for (auto it = heap.rows.begin(); it != heap.rows.end(); ++it)
                    if (it->bit == bit && it->slot == slot && it->sb == line + 2) {
                        heap.rows.erase(it);
                        return 0L;
                    }
                return -1L;
            });
    }
};

}  // namespace

TEST_F(StripFixture, SettersRefuseEndsOutOfRange) {
    EXPECT_EQ(strip.SetPIBitBand(8, 0, 1), -1);
    EXPECT_EQ(strip.SetLineBand(7, 0x11, 0, 1, true), -1);
    EXPECT_EQ(strip.SetLineBand(20, 0x11, 0, 1, true), -1);
    EXPECT_EQ(strip.SetLineOutput(3, false), -1);
    EXPECT_EQ(strip.BandOf(2).top, 20);
    EXPECT_EQ(strip.BandOf(2).bottom, 28);
    EXPECT_EQ(strip.UnitCount(), 2);
}

TEST_F(StripFixture, UnitsOutsideTheSlotListAreNeitherShownNorClickable) {
    heap.rows = {{1, 0x13, 3}, {2, 0x11, 7}, {3, 0x12, 4}};
    const auto all = strip.Connections();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].piEnd, 2);
    EXPECT_EQ(all[0].lineEnd, 13);
    EXPECT_FALSE(strip.HasConnection(0));
    EXPECT_FALSE(strip.HitTest(50, 4, 100).has_value());  // where bit 1 -> 0x13 would lie
    EXPECT_EQ(strip.Segments(100).size(), 1u);
}

TEST_F(StripFixture, OverlappingBandsPreferFirstThenSelected) {
    // Bit 1 -> line end 9 (y 4 -> 14) and bit 2 -> line end 8 (y 14 -> 4) cross mid-strip.
    heap.rows = {{2, 0x11, 3}, {1, 0x11, 4}};
    auto hit = strip.HitTest(50, 9, 101);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->piEnd, 0);  // PI-bit order, not the model's insertion order
    strip.SetSelection(8, 1);
    hit = strip.HitTest(50, 9, 101);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->piEnd, 1);
    EXPECT_EQ(hit->lineEnd, 8);
    EXPECT_FALSE(strip.HitTest(50, 60, 101));
    // The selected connection is drawn last.
    const auto segs = strip.Segments(101);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_TRUE(segs.back().selected);
    EXPECT_FALSE(segs.front().selected);
}

TEST_F(StripFixture, SetSelectionRules) {
    heap.rows = {{1, 0x11, 3}, {2, 0x11, 4}};
    struct Step {
        int a, b;
        int pi, line;  // selection afterwards
    } steps[] = {
        {0, 8, 0, 8},     // connected pair
        {9, 1, 1, 9},     // either order
        {0, 9, 1, 9},     // not connected: the previous selection stays
        {1, 0, -1, -1},   // one side missing: cleared
        {8, 0, 0, 8},
        {8, 99, -1, -1},  // out of range names no end
        {0, 8, 0, 8},
        {9, 8, -1, -1},   // both lines: no PI end
    };
    for (const Step& s : steps) {
        strip.SetSelection(s.a, s.b);
        EXPECT_EQ(strip.SelectedPi(), s.pi) << s.a << "," << s.b;
        EXPECT_EQ(strip.SelectedLine(), s.line) << s.a << "," << s.b;
    }
}

TEST_F(StripFixture, InputLinesAreDotted) {
    heap.rows = {{1, 0x11, 3}};
    EXPECT_FALSE(strip.Segments(100)[0].dotted);
    strip.SetLineOutput(8, false);
    EXPECT_TRUE(strip.Segments(100)[0].dotted);
}

TEST_F(StripFixture, ConnectRules) {
    heap.rows = {{1, 0x11, 3}};  // bit 1 -> unit 1 line 1
    directions[9] = 1;           // unit 1 line 2 is an input
    Selection sel = selection();
    sel.OnFocus(2, false);  // PI bit 3
    EXPECT_FALSE(sel.CanToIoLine(1, 1));  // line already taken
    EXPECT_FALSE(sel.CanToIoLine(1, 2));  // input
    EXPECT_TRUE(sel.CanToIoLine(1, 3));
    EXPECT_TRUE(sel.CanToIoLine(2, 4));
    EXPECT_FALSE(sel.CanToIoLine(3, 1));  // no third unit
    sel.OnFocus(0, false);  // PI bit 1 already feeds a line
    EXPECT_FALSE(sel.CanToIoLine(1, 3));
    sel.OnFocus(10, false);  // unit 1 line 3
    EXPECT_FALSE(sel.CanToPIBit(1));
    EXPECT_TRUE(sel.CanToPIBit(2));
    sel.OnFocus(9, false);  // the input line
    EXPECT_FALSE(sel.CanToPIBit(2));
    sel.OnFocus(8, false);  // a line that has a PI bit
    EXPECT_FALSE(sel.CanToPIBit(2));
    EXPECT_TRUE(sel.CanRemove());
}

TEST_F(StripFixture, FocusSelectsAndOnlyAClickConnects) {
    directions[9] = 1;
    Selection sel = selection();
    // Keyboard: PI bit 3, then output line 2 of unit 2: nothing is made.
    sel.OnFocus(2, false);
    sel.OnFocus(13, false);
    EXPECT_TRUE(heap.rows.empty());
    EXPECT_EQ(sel.Anchor(), 13);
    EXPECT_EQ(sel.Partner(), -1);
    // Click on PI bit 3 after the line: connects and selects.
    EXPECT_EQ(sel.OnFocus(2, true), 0);
    ASSERT_EQ(heap.rows.size(), 1u);
    EXPECT_EQ(heap.rows[0].bit, 3);
    EXPECT_EQ(heap.rows[0].slot, 0x12);
    EXPECT_EQ(heap.rows[0].sb, 4);
    EXPECT_EQ(sel.Anchor(), 2);
    EXPECT_EQ(sel.Partner(), 13);
    EXPECT_EQ(strip.SelectedPi(), 2);
    EXPECT_EQ(strip.SelectedLine(), 13);
    // Clicking them again only selects.
    sel.OnFocus(13, true);
    sel.OnFocus(2, true);
    EXPECT_EQ(heap.rows.size(), 1u);
    EXPECT_EQ(sel.Partner(), 13);
    // A click on an input line after a free PI bit does not connect.
    sel.OnFocus(4, false);
    sel.OnFocus(9, true);
    EXPECT_EQ(heap.rows.size(), 1u);
    EXPECT_EQ(sel.Partner(), -1);
    EXPECT_EQ(strip.SelectedPi(), -1);
}

TEST_F(StripFixture, FailedAddAndRemoveAreReported) {
    Selection sel = selection();
    heap.failWith = -5;
    sel.OnFocus(0, false);
    EXPECT_EQ(sel.OnFocus(8, true), -5);
    EXPECT_TRUE(heap.rows.empty());
    EXPECT_EQ(sel.ToPIBit(2), -5);
    heap.failWith = 0;
    EXPECT_EQ(sel.ToPIBit(2), 0);
    EXPECT_EQ(sel.Partner(), 1);
    heap.rows.clear();  // the model lost it behind the page's back
    EXPECT_EQ(sel.RemoveSelected(), -1);
    EXPECT_EQ(sel.Partner(), -1);
}

TEST_F(StripFixture, RemoveAndStripClick) {
    heap.rows = {{1, 0x11, 3}, {2, 0x12, 4}};
    Selection sel = selection();
    EXPECT_FALSE(sel.CanRemove());
    EXPECT_EQ(sel.RemoveSelected(), 0);
    std::vector<int> focused;
    sel.OnStripClick(1, 13, [&](int e) {
        focused.push_back(e);
        sel.OnFocus(e, false);
    });
    EXPECT_EQ(focused, std::vector<int>{13});
    EXPECT_EQ(sel.Anchor(), 13);
    EXPECT_EQ(sel.Partner(), 1);
    EXPECT_EQ(strip.SelectedPi(), 1);
    sel.OnStripClick(1, 13, [&](int e) { focused.push_back(e); });  // same: nothing
    EXPECT_EQ(focused.size(), 1u);
    EXPECT_EQ(sel.RemoveSelected(), 0);
    ASSERT_EQ(heap.rows.size(), 1u);
    EXPECT_EQ(heap.rows[0].bit, 1);
    EXPECT_EQ(sel.Partner(), -1);
    EXPECT_EQ(strip.SelectedPi(), -1);
}
