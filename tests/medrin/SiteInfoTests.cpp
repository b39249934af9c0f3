#include <gtest/gtest.h>

#include "MedrinFakes.h"
#include "SiteInfo.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

using namespace medrin;
using namespace medrintest;

namespace {

struct SiteInfo : ::testing::Test {
    ScopedFakeNode fake;
    CHardwareModel model;
    void SetUp() override {
        fake.node.answers = {{"m:4,1", "Vantor 19"},   {"m:4,2,0", "North"}, {"m:4,7,0", "Group 1"},
                             {"m:4,6,0", "Site A"}, {"m:4,8,0", "Hill"}};
        model.SetWaypoint("node");
    }
};

TEST_F(SiteInfo, AllReadingsGiveFiveItemsInOrderAndNoMessage) {
    CSiteInfo s(&model);
    s.Execute(nullptr);
    EXPECT_EQ(s.GetResult(),
              "<testname>General information</testname><testbody>"
              "<item><label>Node type: </label><value>Vantor 19</value></item>"
              "<item><label>Equipment name: </label><value>North</value></item>"
              "<item><label>Group name: </label><value>Group 1</value></item>"
              "<item><label>Site name: </label><value>Site A</value></item>"
              "<item><label>Site location: </label><value>Hill</value></item></testbody>");
}

TEST_F(SiteInfo, TheThirdReadFailingLeavesThreeNotAvailableAndSaysWhyInTheMessage) {
    testsupport::ScopedFakeClock clock;
    fake.node.failing = {"m:4,7,0"};
    CSiteInfo s(&model);
    s.Execute(nullptr);
    const std::string r = s.GetResult();
    EXPECT_NE(r.find("<value>North</value>"), std::string::npos);
    EXPECT_NE(r.find("<label>Group name: </label><value>N/A</value>"), std::string::npos);
    EXPECT_NE(r.find("<label>Site name: </label><value>N/A</value>"), std::string::npos);
    EXPECT_NE(r.find("<label>Site location: </label><value>N/A</value>"), std::string::npos);
    // N/A is no value of the node's: the message names each reading not made, the first with the reason.
    EXPECT_NE(r.find("<messagebody><br />Group name not read: no answer to m:4,7,0<br />Site name not read: not asked "
                     "after the failed reading above<br />Site location not read: not asked after the failed "
                     "reading above</messagebody></testbody>"),
              std::string::npos)
        << r;
    EXPECT_EQ(model.GetUnread(), (std::vector<std::string>{"Group name not read: no answer to m:4,7,0",
                                                           "Site name not read: not asked after the failed reading above",
                                                           "Site location not read: not asked after the failed reading above"}));
    // One retry, 2 s apart; nothing after the failure is asked.
    EXPECT_EQ(std::count(fake.node.sent.begin(), fake.node.sent.end(), "m:4,7,0"), 2);
    EXPECT_EQ(std::count(fake.node.sent.begin(), fake.node.sent.end(), "m:4,6,0"), 0);
    EXPECT_EQ(clock.clock().sleptMs(), 2000);
}

TEST_F(SiteInfo, ThePlaceholderAnswerIsEmptyExceptForTheNodeType) {
    fake.node.answers["m:4,6,0"] = "\\n";
    fake.node.answers["m:4,1"] = "\\n";
    CSiteInfo s(&model);
    s.Execute(nullptr);
    EXPECT_NE(s.GetResult().find("<label>Site name: </label><value></value>"), std::string::npos);
    EXPECT_NE(s.GetResult().find("<label>Node type: </label><value>\\n</value>"), std::string::npos);
}

TEST_F(SiteInfo, TheProgressAdvancesFiveStepsAndComesBack) {
    std::vector<int> positions;
    ProgressSink sink{&positions, [](void* ctx, int p, int, const char*) {
                          static_cast<std::vector<int>*>(ctx)->push_back(p);
                      }};
    CSiteInfo s(&model);
    s.SetProgressPosition(10);
    s.Execute(&sink);
    EXPECT_EQ(positions.back(), 15);
    EXPECT_EQ(s.GetProgressPosition(), 10);
}

// Through the real link to the simulated node: the identification texts as the node keeps them.
TEST(SiteInfoOnTheNode, ReadsTheNodesOwnTexts) {
    testsupport::SimLink link("pelta_single");
    link.node().setValue("m:4,6,0", "Site <B> & C");
    CHardwareModel model;
    model.SetWaypoint(link.nodeName());
    CSiteInfo s(&model);
    s.Execute(nullptr);
    EXPECT_NE(s.GetResult().find("<label>Node type: </label><value>Vantor 19</value>"), std::string::npos)
        << s.GetResult();
    EXPECT_NE(s.GetResult().find("<value>Site &lt;B&gt; &amp; C</value>"), std::string::npos) << s.GetResult();
}

}  // namespace
