#include <gtest/gtest.h>

#include "nodesim/src/SimNode.h"
#include "nodesim/src/handlers/sw_banks.h"

namespace {

sim::Reply ask(sim::SimNode& n, const std::string& cmd, int unit) {
    return n.process(sim::Bytes(cmd.begin(), cmd.end()), unit);
}

std::string text(const sim::Reply& r) {
    return std::string(r.data.begin(), r.data.end());
}

// The record a "k:11,1,1,2,n" answer carries: status and activity words.
std::pair<int, int> stateOf(sim::SimNode& n, int unit, int record) {
    const sim::Reply r = ask(n, "k:11,1,1,2," + std::to_string(record), unit);
    EXPECT_EQ(r.data.size(), 4u + 140u + 1u);
    if (r.data.size() < 16) return {-1, -1};
    return {r.data[4 + 7], r.data[4 + 11]};
}

TEST(SimSoftwareBanks, OperationsKeepTheirStateAcrossCommands) {
    auto node = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(node);
    EXPECT_EQ(stateOf(*node, 2, 0), std::make_pair(0, 0));  // running release
    EXPECT_EQ(stateOf(*node, 2, 1), std::make_pair(0, 2));
    EXPECT_EQ(stateOf(*node, 2, 2), std::make_pair(2, 2));  // empty bank

    struct Step {
        const char* command;
        const char* answer;
    } steps[] = {
        {"m:11,1,3,1", "#"},        // the running release stays
        {"m:11,1,5,3", "#"},        // nothing to validate in an empty bank
        {"m:11,1,2,1,3", "#"},      // nor to activate
        {"m:11,1,3,9", "?"},        // no such bank
        {"m:11,1,2,1,2", "\r"},     // pending until the reset
        {"m:11,1,4,1,2,Lab 1", "\r"},
        {"m:11,1,4,1,3,x", "#"},
    };
    for (const auto& s : steps) EXPECT_EQ(text(ask(*node, s.command, 2)), s.answer) << s.command;
    EXPECT_EQ(stateOf(*node, 2, 1), std::make_pair(0, 1));
    const sim::Reply rec = ask(*node, "k:11,1,1,2,1", 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data.data()) + 4 + 44), "Lab 1");

    EXPECT_EQ(ask(*node, "m:11,2", 2).kind, sim::Reply::Kind::AcceptedReset);
    EXPECT_EQ(stateOf(*node, 2, 0), std::make_pair(0, 2));
    EXPECT_EQ(stateOf(*node, 2, 1), std::make_pair(0, 0));
    EXPECT_EQ(text(ask(*node, "m:11,1,3,1", 2)), "\r");
    EXPECT_EQ(stateOf(*node, 2, 0), std::make_pair(2, 2));
    EXPECT_EQ(text(ask(*node, "k:11,1,1,2,3", 2)), "?");
    EXPECT_EQ(text(ask(*node, "m:11,1,3,1", 9)), "?");  // no such unit
}

TEST(SimSoftwareBanks, CopyMovesOnWithEachPollAndAbortLeavesTheDestinationEmpty) {
    auto node = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(node);
    auto poll = [&] {
        const sim::Reply r = ask(*node, "k:11,1,200,1", 2);
        EXPECT_EQ(r.data.size(), 4u + 20u + 1u);
        return std::make_pair(static_cast<int>(r.data[4 + 7]), static_cast<int>(r.data[4 + 11]));
    };
    EXPECT_EQ(poll(), std::make_pair(1, 0));
    EXPECT_EQ(text(ask(*node, "m:11,1,200,2,2,0,3", 2)), "\r");  // bank 2 of unit 2 into unit 3's empty bank
    EXPECT_EQ(text(ask(*node, "m:11,1,200,2,2,0,3", 2)), "#");   // one copy at a time
    EXPECT_EQ(poll(), std::make_pair(2, 1));
    EXPECT_EQ(poll(), std::make_pair(2, 2));
    EXPECT_EQ(poll(), std::make_pair(2, 3));
    EXPECT_EQ(poll(), std::make_pair(1, 0));  // done
    EXPECT_EQ(stateOf(*node, 3, 2), std::make_pair(0, 2));

    EXPECT_EQ(text(ask(*node, "m:11,1,3,3", 3)), "\r");
    EXPECT_EQ(text(ask(*node, "m:11,1,200,2,1,0,3", 2)), "\r");
    EXPECT_EQ(poll(), std::make_pair(2, 1));
    EXPECT_EQ(text(ask(*node, "m:11,1,200,3", 2)), "\r");
    EXPECT_EQ(poll(), std::make_pair(1, 0));
    EXPECT_EQ(stateOf(*node, 3, 2), std::make_pair(2, 2));
}

}  // namespace
