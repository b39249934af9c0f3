// A node that falls silent near the end of the connect, while the far ends are read through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeModel/QelNe.h"
#include "nodesim/src/SimNode.h"
#include "tesk/ConnectFixture.h"
#include "tesk/FarEndFailCases.h"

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

// A far end that fails is left out, or kept without what it did not give; the near node answered
// every command of its own, so the connect stands. The user hears what was not read and why, unless
// the hop is down: its far end was never there to ask, and the picture shows the hop as it is.
class FarEndFails : public LateSilence, public ::testing::WithParamInterface<tesktest::FarCase> {};

TEST_P(FarEndFails, TheConnectStandsAndSaysWhatWasNotRead) {
    ASSERT_TRUE(start());
    GetParam().fault(link.node());
    std::vector<std::string> shown;
    EXPECT_TRUE(connectNoting(shown));
    EXPECT_EQ(shown, tesktest::ResultListOf(GetParam()));
    ASSERT_NE(app->GetNodePtr(), nullptr);
    EXPECT_EQ(app->GetNodePtr()->GetFEM().HasFarNodes(), GetParam().farNodeKept);
    EXPECT_EQ(app->GetConnectionState(), 2);
}

INSTANTIATE_TEST_SUITE_P(Far, FarEndFails, ::testing::ValuesIn(tesktest::FarEndFailCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Every read answered, a hop down included (demo's second hop has no far end): the connect says
// nothing and keeps the far nodes it could read.
struct CleanCase {
    const char* profile;
    bool farNodes;
};

class CleanConnect : public tesktest::ConnectFlow, public ::testing::WithParamInterface<CleanCase> {
protected:
    CleanConnect() : ConnectFlow(GetParam().profile) {}
};

TEST_P(CleanConnect, ShowsNoResultList) {
    ASSERT_TRUE(start());
    tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
    std::vector<std::string> shown;
    EXPECT_TRUE(connectNoting(shown));
    EXPECT_TRUE(shown.empty()) << shown.front();
    ASSERT_NE(app->GetNodePtr(), nullptr);
    EXPECT_EQ(app->GetNodePtr()->GetFEM().HasFarNodes(), GetParam().farNodes);
}

INSTANTIATE_TEST_SUITE_P(Profiles, CleanConnect,
                         ::testing::Values(CleanCase{"demo", true}, CleanCase{"far_hops", true},
                                           CleanCase{"far_types", true}, CleanCase{"tresk_hops", true},
                                           CleanCase{"polvi_hop", true}, CleanCase{"pelta_protected_hop", true},
                                           CleanCase{"pelta_aux", false}),
                         [](const auto& info) { return std::string(info.param.profile); });

}  // namespace
