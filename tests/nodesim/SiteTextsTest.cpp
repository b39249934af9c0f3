#include <gtest/gtest.h>

#include "nodesim/src/SimNode.h"

namespace {

std::string nodeAnswer(sim::SimNode& n, const std::string& cmd) {
    const sim::Reply r = n.process(sim::Bytes(cmd.begin(), cmd.end()), 0);
    EXPECT_EQ(r.kind, sim::Reply::Kind::Answer) << cmd;
    return std::string(r.data.begin(), r.data.end());
}

// The menu reads of the identification texts follow what the node keeps, also after a write.
TEST(SiteTexts, MenuReadsAnswerTheKeptTextsAndFollowWrites) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    EXPECT_EQ(nodeAnswer(*n, "m:4,6,0"), "Site A");
    EXPECT_EQ(nodeAnswer(*n, "m:4,7,0"), "Group 1");
    EXPECT_EQ(nodeAnswer(*n, "m:4,8,0"), "Hill top");
    EXPECT_EQ(nodeAnswer(*n, "m:4,2,0"), "Pelta North");
    nodeAnswer(*n, "k:4,6,1,Ridge");
    EXPECT_EQ(nodeAnswer(*n, "m:4,6,0"), "Ridge");
    EXPECT_EQ(nodeAnswer(*n, "k:4,6,0"), "Ridge");
}

}  // namespace
