// A node that falls silent near the end of the connect, while the far ends are read through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeModel/QelNe.h"
#include "nodesim/src/SimNode.h"
#include "tesk/ConnectFixture.h"

namespace {

// pelta_single with the far node behind hop 1: the connect sends 52 commands, from 34 on to read the
// far node through the near one and to ask the near node for its hops.
constexpr int kConnectCommands = 52;

class LateSilence : public tesktest::ConnectFlow {
protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        // The profile's own unit versions manage far ends, so the connect reads the far node too.
        link.node().setUnits(sim::SimNode::fromProfile("pelta_single")->units());
    }
};

class NearNodeFallsSilent : public LateSilence, public ::testing::WithParamInterface<int> {};

// The near node answers the first n commands and then no more: the connect fails and says why, and
// nothing of it stays open.
TEST_P(NearNodeFallsSilent, TheConnectFailsAndSaysTheNodeStoppedAnswering) {
    ASSERT_TRUE(start());
    link.node().injectFault("*", sim::Fault::Silence, -1, 0, GetParam());
    std::vector<std::string> shown;
    EXPECT_FALSE(connectNoting(shown));
    const std::vector<std::string> expected{
        "Vantor Manager encountered a problem reading configuration data from the network element.",
        "Connection to the node | the node stopped answering while the far ends were read"};
    EXPECT_EQ(shown, expected);
    expectNothingOpen();
}

INSTANTIATE_TEST_SUITE_P(AfterAnswer, NearNodeFallsSilent, ::testing::Range(33, kConnectCommands),
                         [](const auto& info) { return std::to_string(info.param); });

// Every command of the connect answered: the node falling silent afterwards is the poller's to see.
TEST_F(LateSilence, ANodeThatAnsweredTheWholeConnectIsConnected) {
    ASSERT_TRUE(start());
    link.node().injectFault("*", sim::Fault::Silence, -1, 0, kConnectCommands);
    std::vector<std::string> shown;
    EXPECT_TRUE(connectNoting(shown));
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(link.node().received().size(), static_cast<std::size_t>(kConnectCommands));
    EXPECT_EQ(app->GetConnectionState(), 2);
}

// A far end that does not answer, or whose hop is down, is left out; the near node answered every
// command of its own, so the connect stands.
class FarEndFails : public LateSilence, public ::testing::WithParamInterface<bool> {};

TEST_P(FarEndFails, TheConnectStandsWithoutIt) {
    ASSERT_TRUE(start());
    if (GetParam())
        link.node().setValue("hop.1.down", "1");
    else
        link.node().farNode(1)->injectFault("*", sim::Fault::Silence);
    std::vector<std::string> shown;
    EXPECT_TRUE(connectNoting(shown));
    EXPECT_TRUE(shown.empty()) << shown.front();
    ASSERT_NE(app->GetNodePtr(), nullptr);
    EXPECT_FALSE(app->GetNodePtr()->GetFEM().HasFarNodes());
    EXPECT_EQ(app->GetConnectionState(), 2);
}

INSTANTIATE_TEST_SUITE_P(Far, FarEndFails, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "HopDown" : "FarNodeSilent"); });

}  // namespace
