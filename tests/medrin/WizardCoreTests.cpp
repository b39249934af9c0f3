/*
 * Checks the wizard's core without any window: which page follows the welcome and pre-report
 * steps, which error is shown, which entries reach the report and how the session filters its
 * tests. Most tests share a fixture that registers a strategy factory for one node type and
 * scripts the node's answers. A test fills configure first, then builds a core and calls
 * WelcomeNext; that call reads the node type, and the factory hands the session a strategy shaped
 * by configure. The last tests skip that step and work on a bare session or a core that has
 * prepared nothing.
 */
#include <gtest/gtest.h>

#include "MedrinFakes.h"
#include "SiteInfo.h"
#include "TestSession.h"
#include "WizardCore.h"
#include "support/core/ScopedFakeClock.h"

using namespace medrin;
using namespace medrintest;

namespace {

// Registers a fake strategy for the node type "Test node" for the life of a test.
struct Wizard : ::testing::Test {
    ScopedFakeNode fake;
    FakeStrategy* strategy = nullptr;  // the current session's, once detected
    // Runs on each strategy the factory makes, so it must be set before WelcomeNext; left empty,
    // the strategy keeps its defaults.
    std::function<void(FakeStrategy&)> configure;
    // Scripted items hold a raw pointer to this model. It outlives them because a core is local to
    // the test body and goes before the fixture's members.
    std::unique_ptr<CHardwareModel> model = std::make_unique<CHardwareModel>();

    void SetUp() override {
        // The answer to m:4,1 picks the strategy; the others are site details.
        fake.node.answers = {{"m:4,1", "Test node"}, {"m:4,2,0", "North"}, {"m:4,7,0", "G"},
                             {"m:4,6,0", "S"},       {"m:4,8,0", "L"}};
        model->SetWaypoint("node");
        RegisterNodeStrategy("Test node", [this](const std::string&) {
            auto s = std::make_unique<FakeStrategy>();
            // Taken before ownership leaves with the return, so it is valid only as long as the
            // new owner keeps the strategy.
            strategy = s.get();
            if (configure) configure(*s);
            return s;
        });
    }
    // The registered factory captures this fixture, so it must be unregistered before the fixture
    // is destroyed.
    void TearDown() override { RegisterNodeStrategy("Test node", nullptr); }
};

TEST_F(Wizard, AnEmptyWaypointShowsTheErrorOnTheWelcomePageAndReturns) {
    CWizardCore core("", "");
    const auto out = core.WelcomeNext(nullptr);
    EXPECT_TRUE(out.failed);
    // rfind with position 0 can match only at the start, so this is a prefix check; the cause in
    // the middle of the text is left open.
    EXPECT_EQ(out.error.rfind("An error has occurred in refreshing equipment structure. The error is:\n", 0), 0u);
    EXPECT_NE(out.error.find("\n\nCheck the connection and try again."), std::string::npos);
}

TEST_F(Wizard, AnUnknownNodeTypeGivesNodeStrategyNotCreated) {
    // No factory is registered under this name, yet the label below still shows it: the type is
    // kept even when no strategy follows.
    fake.node.answers["m:4,1"] = "Vantor TRESK";
    CWizardCore core("node", "NE");
    const auto out = core.WelcomeNext(nullptr);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.error, "NodeStrategy not created!\n\nCheck the connection and try again.");
    EXPECT_EQ(core.GetNodeLabel(), "Vantor TRESK");
}

TEST_F(Wizard, ProtectionOnStopsTheWizardBeforeAnythingElseIsRead) {
    configure = [](FakeStrategy& s) { s.protection = true; };
    CWizardCore core("node", "NE");
    const auto out = core.WelcomeNext(nullptr);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.error.rfind("Diagnostic Wizard cannot operate when network element password protection is on.", 0),
              0u);
    // The type has to be read to find the strategy that knows about protection; names and site
    // details must not be asked for after that.
    EXPECT_EQ(fake.node.sent, std::vector<std::string>{"m:4,1"});
}

TEST_F(Wizard, AFailedDiagnosticPreAnalysisLeadsToThePreReport) {
    configure = [this](FakeStrategy& s) {
        s.containers = [this](std::vector<std::unique_ptr<CTestCase>>& list) {
            auto site = std::make_unique<CSiteInfo>(model.get());
            // Marks the item as informational, which keeps it in the entries when the box is
            // unchecked.
            site->SetDiagnostic(false);
            list.push_back(std::move(site));
            auto pre = std::make_unique<ScriptedTest>(model.get(), "Bus analysis");
            pre->status = kStatusFailed;
            pre->run = [](ScriptedTest& t) { return t.FormatItem("Bus: ", "errors seen"); };
            list.push_back(std::move(pre));
        };
        // One runnable test is needed here: with none, a selection would not be required even with
        // the box unchecked.
        s.tests = [this](std::vector<std::unique_ptr<CTestCase>>& list) {
            list.push_back(std::make_unique<ScriptedTest>(model.get(), "HDLC test", 1));
        };
    };
    CWizardCore core("node", "NE");
    const auto out = core.WelcomeNext(nullptr);
    ASSERT_FALSE(out.failed) << out.error;
    EXPECT_EQ(out.next, WizardPage::PreReport);
    EXPECT_EQ(core.GetNodeLabel(), "Test node");
    const std::string pre = core.PreparationText();
    EXPECT_NE(pre.find("Bus analysis"), std::string::npos);
    EXPECT_NE(pre.find("Bus: errors seen"), std::string::npos);
    EXPECT_EQ(pre.find("General information"), std::string::npos);
    // Unchecked box: only informational entries stay and a test must be chosen.
    EXPECT_EQ(core.PreReportNext(false), WizardPage::Selection);
    EXPECT_TRUE(core.IsSelectionRequired());
    ASSERT_EQ(core.Entries().Entries().size(), 1u);
    EXPECT_FALSE(core.Entries().Entries()[0].diagnostic);
    // Checked box: every preparation item goes into the report, choosing is optional.
    EXPECT_EQ(core.PreReportNext(true), WizardPage::Selection);
    EXPECT_FALSE(core.IsSelectionRequired());
    // The count goes from 1 back to 2, so unchecking the box must not discard the bus analysis for
    // good; each call chooses afresh from the full preparation.
    EXPECT_EQ(core.Entries().Entries().size(), 2u);
}

TEST_F(Wizard, AnInformationalItemNeverLeadsToThePreReport) {
    testsupport::ScopedFakeClock clock;
    // The site item's own read fails, but as it is not diagnostic the wizard still goes to the
    // selection.
    fake.node.failing = {"m:4,2,0"};
    configure = [this](FakeStrategy& s) {
        s.containers = [this](std::vector<std::unique_ptr<CTestCase>>& list) {
            auto site = std::make_unique<CSiteInfo>(model.get());
            site->SetDiagnostic(false);
            list.push_back(std::move(site));
        };
    };
    CWizardCore core("node", "NE");
    const auto out = core.WelcomeNext(nullptr);
    EXPECT_EQ(out.next, WizardPage::Selection);
    EXPECT_FALSE(core.IsSelectionRequired());  // no runnable tests
}

TEST_F(Wizard, AnExceptionFromAContainersClientOpenIsCaughtAndTheItemRecordedAsFailed) {
    // Declared before the core, so it outlives the item that points to it.
    auto other = std::make_unique<CHardwareModel>();  // no waypoint: its client cannot open
    configure = [&other](FakeStrategy& s) {
        s.containers = [&other](std::vector<std::unique_ptr<CTestCase>>& list) {
            list.push_back(std::make_unique<ScriptedTest>(other.get(), "Pre-analysis"));
        };
    };
    CWizardCore core("node", "NE");
    const auto out = core.WelcomeNext(nullptr);
    ASSERT_FALSE(out.failed);
    // The session's own open worked; the item's open fails only on its own model.
    ASSERT_EQ(core.Entries().Entries().size(), 1u);
    const std::string& text = core.Entries().Entries()[0].text;
    EXPECT_NE(text.find("<teststatus>Test failed</teststatus>"), std::string::npos) << text;
    EXPECT_EQ(out.next, WizardPage::PreReport);
    // The running flag must be cleared even when the open throws.
    EXPECT_FALSE(core.GetSession().GetContainers()[0]->IsRunning());
}

TEST_F(Wizard, GetTestsFiltersByHopAndOwner) {
    configure = [this](FakeStrategy& s) {
        s.tests = [this](std::vector<std::unique_ptr<CTestCase>>& list) {
            // The last two arguments are hop and owner, as the name spells out.
            list.push_back(std::make_unique<ScriptedTest>(model.get(), "h1o0", 1, 0));
            list.push_back(std::make_unique<ScriptedTest>(model.get(), "h2o0", 2, 0));
            list.push_back(std::make_unique<ScriptedTest>(model.get(), "h1o5", 1, 5));
        };
    };
    CWizardCore core("node", "NE");
    ASSERT_FALSE(core.WelcomeNext(nullptr).failed);
    auto names = [](const std::vector<CTestCase*>& v) {
        std::string s;
        for (CTestCase* t : v) s += t->GetName() + ",";
        return s;
    };
    CTestSession& session = core.GetSession();
    // -1 matches any value, and list order is kept. With (1, 5), h1o0 fails on owner and h2o0 on
    // hop, which leaves h1o5.
    EXPECT_EQ(names(session.GetTests(-1, -1)), "h1o0,h2o0,h1o5,");
    EXPECT_EQ(names(session.GetTests(1, -1)), "h1o0,h1o5,");
    EXPECT_EQ(names(session.GetTests(-1, 0)), "h1o0,h2o0,");
    EXPECT_EQ(names(session.GetTests(1, 5)), "h1o5,");
    EXPECT_EQ(names(session.GetTests(3, 0)), "");
}

TEST(Session, CreateTestListWithoutAStrategyEmptiesTheListAndReportsNothing) {
    ScopedFakeNode fake;
    CTestSession session;
    int reports = 0;
    // The callback captures nothing; the counter reaches it through the context pointer.
    ProgressSink sink{&reports, [](void* ctx, int, int, const char*) { ++*static_cast<int*>(ctx); }};
    session.CreateTestList(&sink);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(session.GetTests(-1, -1).empty());
    // With no strategy to ask, the session throws instead of answering that protection is off.
    EXPECT_THROW(session.IsNodeProtectionOn(), CTaskException);
}

TEST_F(Wizard, ProgressNextTwiceReportsEachExecutedTestOnce) {
    CWizardCore core("node", "NE");
    ScriptedTest a(model.get(), "a"), b(model.get(), "b");
    a.Execute(nullptr);
    b.Execute(nullptr);
    core.ProgressNext({&a, &b});
    // The second call passes the same tests again and must replace their entries, not append: 2
    // remain, not 4.
    core.ProgressNext({&a, &b});
    const std::string report = core.BuildReport();
    // The first and last positions differ as soon as the name appears twice.
    EXPECT_EQ(report.find("<testname>a</testname>"), report.rfind("<testname>a</testname>"));
    EXPECT_EQ(core.Entries().Entries().size(), 2u);
}

}  // namespace
