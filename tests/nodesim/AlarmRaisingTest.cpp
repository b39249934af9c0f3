/*
 * Sends text commands to a simulated node built from a named profile and compares each reply
 * exactly. Every test builds its own node, but inside a test the order of calls matters, because
 * later reads depend on earlier writes. The unit number passed beside the command selects whose
 * value is meant, with 0 for the node itself.
 */
#include <gtest/gtest.h>

#include "nodesim/src/SimNode.h"
#include "support/core/ScopedFakeClock.h"

namespace {

std::string ask(sim::SimNode& n, const std::string& cmd, int unit = 0) {
    const sim::Reply r = n.process(sim::Bytes(cmd.begin(), cmd.end()), unit);
    return std::string(r.data.begin(), r.data.end());
}

}  // namespace

TEST(AlarmRaising, WriteThenReadPerUnitAndAlarm) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    EXPECT_EQ(ask(*n, "k:6,6,1,16,113,3,0", 1), "0");
    // The field after the 3 picks the action: 0 reads, while 1 writes the value that follows, so
    // "3,1,1" sets the alarm and "3,1,0" clears it. An accepted write answers a bare CR.
    EXPECT_EQ(ask(*n, "k:6,6,1,16,113,3,1,1", 1), "\r");
    EXPECT_EQ(ask(*n, "k:6,6,1,16,113,3,0", 1), "1");
    EXPECT_EQ(ask(*n, "m:6,6,1,16,113,3,0", 1), "1");
    // Other units, sub-blocks and the node keep their own.
    EXPECT_EQ(ask(*n, "k:6,6,1,16,113,3,0", 2), "0");
    EXPECT_EQ(ask(*n, "k:6,6,1,17,113,3,0", 1), "0");
    EXPECT_EQ(ask(*n, "k:6,6,1,16,113,3,0", 0), "0");
    EXPECT_EQ(ask(*n, "k:6,6,1,16,113,3,1,0", 1), "\r");
    EXPECT_EQ(ask(*n, "k:6,6,1,16,113,3,0", 1), "0");
    // A unit the node lacks, or one not present, refuses.
    EXPECT_EQ(ask(*n, "k:6,6,1,1,258,3,1,1", 9), "?");
    EXPECT_EQ(ask(*n, "k:6,6,1,1,258,3,1,1", 4), "?");
}

TEST(AlarmRaising, ClassesAndRights) {
    auto n = sim::SimNode::fromProfile("pelta_protected");
    ASSERT_TRUE(n);
    EXPECT_EQ(ask(*n, "m:6,6,1,1,258,6,0", 1), "Warning");
    EXPECT_EQ(ask(*n, "m:6,6,1,16,113,6,0", 1), "Major");
    // Set through the k: form and read back through m:, so both must reach the same value.
    n->setValue("k:6,6,1,16,113,6,0", "Warning", 1);
    EXPECT_EQ(ask(*n, "m:6,6,1,16,113,6,0", 1), "Warning");
    // Missing rights answer "!", not "?"; the read after it proves the refused write changed
    // nothing.
    EXPECT_EQ(ask(*n, "k:6,6,1,16,113,3,1,1", 1), "!");
    EXPECT_EQ(ask(*n, "k:6,6,1,16,113,3,0", 1), "0");
    n->setRights(true);
    EXPECT_EQ(ask(*n, "k:6,6,1,16,113,3,1,1", 1), "\r");
    EXPECT_EQ(ask(*n, "k:6,6,1,16,113,3,0", 1), "1");
}

TEST(AlarmRaising, ProductCodeAsMenuRead) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    EXPECT_EQ(ask(*n, "m:4,20,4", 3), "ZVR300102");
    EXPECT_EQ(ask(*n, "m:4,20,5", 3), "C0");
    EXPECT_EQ(ask(*n, "m:4,20,4", 0), "OVU190004");  // the node: its first indoor unit
    n->setValue("m:4,20,4", "P30110.01", 1);
    EXPECT_EQ(ask(*n, "m:4,20,4", 1), "P30110.01");
    EXPECT_EQ(ask(*n, "m:4,20,4", 9), "?");
}

TEST(AlarmRaising, WritesTakeTheProfilesTime) {
    // Faked time lets the write's delay be checked as exactly 20 ms.
    testsupport::ScopedFakeClock clock;
    auto n = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(n);
    const auto start = base::nowMs();
    EXPECT_EQ(ask(*n, "k:6,6,1,1,258,3,1,1", 1), "\r");
    EXPECT_EQ(base::nowMs() - start, 20);
    ask(*n, "k:6,6,1,1,258,3,0", 1);
    EXPECT_EQ(base::nowMs() - start, 20);  // reads are at once
}
