#include <gtest/gtest.h>

#include <stdexcept>

#include "MedrinFakes.h"
#include "TestRun.h"
#include "WizardCore.h"

using namespace medrin;
using namespace medrintest;

namespace {

struct Run : ::testing::Test {
    ScopedFakeNode fake;
    CHardwareModel model;
    std::vector<std::string> rows;
    std::vector<std::string> events;
    void SetUp() override { model.SetWaypoint("node"); }

    CTestRun::View view() {
        CTestRun::View v;
        v.row = [this](int i, const std::string& text) { rows.push_back(std::to_string(i) + ":" + text); };
        v.progress = [this](int p, int t, const std::string&) {
            events.push_back("progress " + std::to_string(p) + "/" + std::to_string(t));
        };
        v.started = [this] { events.push_back("started"); };
        v.finished = [this] { events.push_back("finished"); };
        return v;
    }
};

TEST_F(Run, StopInTheSecondOfThreeTestsEndsItByItsOwnHandlingAndSkipsTheThird) {
    CTestRun run;
    ScriptedTest a(&model, "a"), b(&model, "b"), c(&model, "c");
    bool thirdRan = false;
    b.run = [&run](ScriptedTest& self) {
        run.Stop();  // the user's Stop while the test runs
        self.SetStatus(self.IsCancelRequested() ? kStatusCancelled : kStatusPassed);
        return std::string();
    };
    c.run = [&thirdRan](ScriptedTest&) {
        thirdRan = true;
        return std::string();
    };
    ASSERT_TRUE(run.Start({&a, &b, &c}, view()));
    run.Join();
    EXPECT_FALSE(thirdRan);
    EXPECT_EQ(b.GetStatusText(), "Cancelled");
    EXPECT_EQ(rows, (std::vector<std::string>{"0:On-going", "0:Passed", "1:On-going", "1:Cancelled"}));
    EXPECT_EQ(run.Executed().size(), 2u);
    EXPECT_FALSE(run.IsRunning());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "progress 1/1");  // the bar ends full
    EXPECT_EQ(events.back(), "finished");
}

TEST_F(Run, TwoRunsThenNextGiveOneEntryEach) {
    CWizardCore core("node", "NE");
    CTestRun run;
    ScriptedTest a(&model, "a"), b(&model, "b");
    for (int i = 0; i < 2; ++i) {
        // Start drops the entries of earlier runs.
        core.FilterReportEntries(true, true);
        ASSERT_TRUE(run.Start({&a, &b}, view()));
        run.Join();
    }
    core.ProgressNext(run.Executed());
    core.ProgressNext(run.Executed());
    EXPECT_EQ(core.Entries().Entries().size(), 2u);
}

TEST_F(Run, AnExceptionEscapingATestMarksItFailedAndRestoresTheButtons) {
    CTestRun run;
    ScriptedTest a(&model, "a"), b(&model, "b");
    a.run = [](ScriptedTest&) -> std::string { throw std::runtime_error("bad <state>"); };
    ASSERT_TRUE(run.Start({&a, &b}, view()));
    run.Join();
    EXPECT_FALSE(run.IsRunning());
    EXPECT_FALSE(a.IsRunning());
    EXPECT_EQ(a.GetStatusText(), "Failed");
    EXPECT_NE(a.GetResult().find("bad &lt;state&gt;"), std::string::npos);
    EXPECT_EQ(b.GetStatusText(), "Passed");
    EXPECT_EQ(events.back(), "finished");
    // A new Start is accepted.
    EXPECT_TRUE(run.Start({&b}, view()));
    run.Join();
}

TEST_F(Run, TheEstimateBeforeATestCountsItAndTheRest) {
    ScriptedTest a(&model, "a"), b(&model, "b"), c(&model, "c");
    a.SetTimes(60, 0, 0, false);
    b.SetTimes(120, 0, 0, false);
    c.SetTimes(150, 0, 0, false);
    const std::vector<CTestCase*> tests{&a, &b, &c};
    EXPECT_EQ(CTestRun::EstimateMinutes(tests, 0), 5);
    EXPECT_EQ(CTestRun::EstimateMinutes(tests, 1), 4);
    EXPECT_EQ(CTestRun::EstimateMinutes(tests, 3), 0);
}

TEST_F(Run, StartIsIgnoredWhileRunning) {
    CTestRun run;
    ScriptedTest a(&model, "a");
    bool second = true;
    a.run = [&run, &second, this](ScriptedTest&) {
        ScriptedTest other(&model, "x");
        second = run.Start({&other}, CTestRun::View{});
        return std::string();
    };
    ASSERT_TRUE(run.Start({&a}, view()));
    run.Join();
    EXPECT_FALSE(second);
}

}  // namespace
