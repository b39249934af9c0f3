// The simulated radios: binary answers, commissioning, and the reset after which a
// second-family radio stays silent while it restarts.
#include <gtest/gtest.h>

#include <string>

#include "nodesim/src/SimNode.h"
#include "support/core/ScopedFakeClock.h"

namespace {

sim::Reply Ask(sim::SimNode& n, const std::string& cmd, int unit) {
    return n.process(sim::Bytes(cmd.begin(), cmd.end()), unit);
}

std::string Text(const sim::Reply& r) {
    return std::string(r.data.begin(), r.data.end());
}

constexpr int kZentri = 9;  // "16" in pelta_units
constexpr int kPolvi = 10;  // "17"

TEST(SimRadios, BinaryAnswersHaveTheirLayouts) {
    auto n = sim::SimNode::fromProfile("pelta_units");
    ASSERT_TRUE(n);
    struct Case {
        const char* command;
        int unit;
        std::size_t length;
        std::uint8_t status;
    };
    const Case cases[] = {
        {"k:6,5,1,100,1,1,2", kZentri, 4 + 48 + 1, '1'}, {"k:6,5,1,100,2,4", kZentri, 4 + 24 + 1, '1'},
        {"k:7,1,200", kZentri, 4 + 4 + 1, '1'},          {"k:7,1,200", kPolvi, 4 + 2 + 1, '1'},
        {"k:11,200,6", kPolvi, 4 + 2 * 22 + 1, '3'},
    };
    for (const Case& c : cases) {
        const sim::Reply r = Ask(*n, c.command, c.unit);
        ASSERT_EQ(r.kind, sim::Reply::Kind::Answer) << c.command;
        EXPECT_EQ(r.data.size(), c.length) << c.command;
        EXPECT_EQ(r.data[1], c.status) << c.command;
    }
    // The first family's BER is text, not the indoor unit's status frame.
    EXPECT_EQ(Text(Ask(*n, "k:7,200,1", kZentri)), "0");
    n->setValue("k:7,1,200", "hex:0231", kZentri);
    EXPECT_EQ(Ask(*n, "k:7,1,200", kZentri).data.size(), 2u);
}

TEST(SimRadios, CommissioningMovesTheTransmitterMode) {
    auto n = sim::SimNode::fromProfile("pelta_units");
    ASSERT_TRUE(n);
    struct Case {
        const char* command;
        const char* mode;
    };
    for (const Case& c : {Case{"k:11,200,1,1", "3"}, Case{"k:11,200,1,2", "1"}, Case{"k:11,200,1,3", "3"}}) {
        EXPECT_EQ(Text(Ask(*n, c.command, kPolvi)), "\r") << c.command;
        EXPECT_EQ(Text(Ask(*n, "k:5,200,3,0", kPolvi)), c.mode) << c.command;
    }
    EXPECT_EQ(Text(Ask(*n, "k:11,200,1,4", kPolvi)), "?");
}

TEST(SimRadios, ResetKeepsTheRadioSilentWhileItRestarts) {
    testsupport::ScopedFakeClock clock;
    auto n = sim::SimNode::fromProfile("pelta_units");
    ASSERT_TRUE(n);
    EXPECT_EQ(Text(Ask(*n, "k:11,200,20,3,2", kPolvi)), "\r");
    EXPECT_EQ(Text(Ask(*n, "k:11,200,20,1", kPolvi)), "1");
    EXPECT_EQ(Ask(*n, "m:11,2", kPolvi).kind, sim::Reply::Kind::AcceptedReset);
    EXPECT_EQ(Ask(*n, "k:6,200,14", kPolvi).kind, sim::Reply::Kind::Silence);
    clock.clock().advance(base::Millis(44000));
    EXPECT_EQ(Ask(*n, "k:6,200,14", kPolvi).kind, sim::Reply::Kind::Silence);
    clock.clock().advance(base::Millis(1000));
    // Back with the new spacing and its channel table.
    EXPECT_EQ(Text(Ask(*n, "k:11,200,20,1", kPolvi)), "2");
    EXPECT_EQ(Text(Ask(*n, "k:6,200,14", kPolvi)), "40");
    // Other units never went silent.
    EXPECT_EQ(Ask(*n, "k:7,1,200", kZentri).kind, sim::Reply::Kind::Answer);
}

}  // namespace

// The hop ID goes to the radio in hexadecimal and comes back in decimal; the node's own
// fast-line command of the same shape stays the AUX cross-connection table's.
TEST(SimRadios, TheHopIdIsWrittenInHexAndReadInDecimal) {
    auto n = sim::SimNode::fromProfile("pelta_units");
    ASSERT_TRUE(n);
    n->setRights(true);
    struct Case {
        const char* value;
        const char* reply;
        const char* read;
    };
    const Case cases[] = {{"4d2", "\r", "1234"}, {"FFFFFFFF", "\r", "4294967295"}, {"10", "\r", "16"},
                          {"xyz", "?", "16"},    {"100000000", "?", "16"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Text(Ask(*n, std::string("k:6,200,4,1,") + c.value, kPolvi)), c.reply) << c.value;
        EXPECT_EQ(Text(Ask(*n, "k:6,200,4,0", kPolvi)), c.read) << c.value;
    }
    EXPECT_NE(Text(Ask(*n, "k:6,200,4,1,0", 0)), "?");
}

// A first-family radio keeps its maximum TX power inside the range it reports, near or far alike.
TEST(SimRadios, MaximumTxPowerOutsideTheRadiosRangeIsRefused) {
    auto n = sim::SimNode::fromProfile("pelta_units");
    ASSERT_TRUE(n);
    n->setRights(true);
    struct Case {
        const char* value;
        const char* reply;
        const char* read;
    };
    const Case cases[] = {
        {"12", "\r", "12"}, {"99", "#", "12"}, {"-11", "#", "12"}, {"30", "\r", "30"}, {"-10", "\r", "-10"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Text(Ask(*n, std::string("k:6,5,1,100,2,2,1,") + c.value, kZentri)), c.reply) << c.value;
        EXPECT_EQ(Text(Ask(*n, "k:6,5,1,100,2,2,0", kZentri)), c.read) << c.value;
    }
}
