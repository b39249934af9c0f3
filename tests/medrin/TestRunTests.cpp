#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "MedrinFakes.h"
#include "NodeClient.h"
#include "TestRun.h"
#include "WizardCore.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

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
    // A stopped run's bar shows the share of the tests that ran: two of three.
    int position = 0, total = 0;
    ASSERT_EQ(std::sscanf(events[events.size() - 2].c_str(), "progress %d/%d", &position, &total), 2);
    EXPECT_EQ(position * 3, total * 2) << events[events.size() - 2];
    EXPECT_EQ(events.back(), "finished");
}

// A test's clean-up reports its own bar as full; after a stop in the first of four tests the run's
// bar shows one test's share, and its text says how many ran.
TEST_F(Run, AfterAStopTheBarShowsTheShareOfTheTestsThatRan) {
    // As every test's clean-up ends: its own bar full.
    struct FullAtCleanUp : ScriptedTest {
        using ScriptedTest::ScriptedTest;
        void CleanUp(const ProgressSink* sink) override { ReportProgress(sink, 19, 19, ""); }
    };
    CTestRun run;
    FullAtCleanUp a(&model, "a");
    ScriptedTest b(&model, "b"), c(&model, "c"), d(&model, "d");
    a.run = [&run](ScriptedTest& self) {
        run.Stop();
        self.SetStatus(kStatusCancelled);
        return std::string();
    };
    std::string lastText;
    int position = -1, total = -1;
    CTestRun::View v = view();
    v.progress = [&](int p, int t, const std::string& text) {
        position = p;
        total = t;
        lastText = text;
    };
    run.RunHere({&a, &b, &c, &d}, v);
    EXPECT_EQ(run.LastOutcome(), CTestRun::Outcome::Stopped);
    ASSERT_GT(total, 0);
    EXPECT_EQ(position * 4, total) << position << "/" << total;
    EXPECT_EQ(lastText, "Stopped by the user: 1 of 4 tests ran.");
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

// The wizard's own link to a simulated node that falls silent: scripted tests send real commands.
struct SilentRun : ::testing::Test {
    testsupport::SimLink link{"demo"};
    CHardwareModel model;
    std::string failedText;
    void SetUp() override {
        SetNodeClientFactory(nullptr);
        model.SetWaypoint(link.nodeName());
    }
    CTestRun::View view() {
        CTestRun::View v;
        v.failed = [this](const std::string& text) { failedText = text; };
        return v;
    }
    // A test that reads the node's type, as every test starts.
    std::unique_ptr<ScriptedTest> reader(const std::string& name, int* status = nullptr) {
        auto t = std::make_unique<ScriptedTest>(&model, name);
        t->run = [this, status](ScriptedTest&) {
            try {
                return model.GetClient().SendCommand(0, 0, "m:4,1");
            } catch (const CTaskException& e) {
                if (status) *status = e.GetStatus();
                throw;
            }
        };
        return t;
    }
    std::size_t received() { return link.node().received().size(); }
};

// One time-out of the link ends the whole run with the reason; the tests after it send nothing.
TEST_F(SilentRun, ANodeThatStopsAnsweringEndsTheRunAfterOneTimeOut) {
    testsupport::ScopedFakeClock clock;
    auto a = reader("a"), b = reader("b");
    bool thirdRan = false;
    ScriptedTest c(&model, "c");
    c.run = [&thirdRan](ScriptedTest&) {
        thirdRan = true;
        return std::string();
    };
    // The clean-up of the first test tries the node once more, briefly; its second command, after
    // that try went unanswered too, fails at once.
    int cleanupStatus = 0, secondStatus = 0;
    std::int64_t cleanupWaitMs = -1;
    a->cleanUp = [&] {
        const std::int64_t before = clock.clock().elapsedMs();
        try {
            model.GetClient().SendCommand(0, 0, "m:4,1");
        } catch (const CTaskException& e) {
            cleanupStatus = e.GetStatus();
        }
        cleanupWaitMs = clock.clock().elapsedMs() - before;
        try {
            model.GetClient().SendCommand(0, 0, "m:4,1");
        } catch (const CTaskException& e) {
            secondStatus = e.GetStatus();
        }
    };
    link.node().injectFault("", sim::Fault::Silence);
    link.node().clearReceived();
    CTestRun run;
    run.RunHere({a.get(), b.get(), &c}, view());
    EXPECT_EQ(run.LastOutcome(), CTestRun::Outcome::NodeSilent);
    EXPECT_NE(failedText.find("The node does not answer."), std::string::npos) << failedText;
    EXPECT_EQ(run.Executed().size(), 1u);
    EXPECT_FALSE(b->IsExecuted());
    EXPECT_FALSE(thirdRan);
    EXPECT_EQ(cleanupStatus, CTaskException::kNoAnswer);
    EXPECT_EQ(secondStatus, CTaskException::kNoAnswer);
    EXPECT_GE(cleanupWaitMs, RunWatch::kCleanupWaitMs);
    EXPECT_LT(cleanupWaitMs, 10000);  // less than the link's own give-up: 5 s and one repeat
    EXPECT_NE(a->GetResult().find("The node does not answer."), std::string::npos) << a->GetResult();
    // The first command (with the link's repeat) and the clean-up's one brief try reached the node.
    EXPECT_EQ(received(), 3u);
}

// The node answers again after the time-out: the clean-up reaches it and puts the node back; the
// run still ends there.
TEST_F(SilentRun, TheCleanUpReachesANodeThatAnswersAgain) {
    testsupport::ScopedFakeClock clock;
    auto a = reader("a"), b = reader("b");
    std::string restored;
    int cleanupStatus = 0;
    a->cleanUp = [&] {
        try {
            restored = model.GetClient().SendCommand(0, 0, "m:4,1");
        } catch (const CTaskException& e) {
            cleanupStatus = e.GetStatus();
        }
    };
    // The first command and its repeat get no answer; the node answers from then on.
    link.node().injectFault("", sim::Fault::Silence, 2);
    CTestRun run;
    run.RunHere({a.get(), b.get()}, view());
    EXPECT_EQ(run.LastOutcome(), CTestRun::Outcome::NodeSilent);
    EXPECT_EQ(cleanupStatus, 0);
    EXPECT_FALSE(restored.empty());
    EXPECT_FALSE(b->IsExecuted());
}

// Only a far end timed out (its hop was down): the near node's clean-up goes out with the link's
// own wait, and the run goes on with the next test.
TEST_F(SilentRun, AFarEndTimeOutLeavesTheNearCleanUpAndTheNextTestAlone) {
    testsupport::ScopedFakeClock clock;
    ScriptedTest a(&model, "a");
    a.run = [this](ScriptedTest&) { return model.GetClient().SendCommand(0, 1, "m:4,1"); };
    int cleanupStatus = -1;
    std::string nearAnswer;
    a.cleanUp = [&] {
        try {
            nearAnswer = model.GetClient().SendCommand(0, 0, "m:4,1");
            cleanupStatus = 0;
        } catch (const CTaskException& e) {
            cleanupStatus = e.GetStatus();
        }
    };
    auto b = reader("b");
    link.node().injectFault("k:20,1,1,", sim::Fault::Silence);
    CTestRun run;
    run.RunHere({&a, b.get()}, view());
    EXPECT_NE(a.GetResult().find("The node does not answer."), std::string::npos) << a.GetResult();
    EXPECT_EQ(cleanupStatus, 0);
    EXPECT_FALSE(nearAnswer.empty());
    EXPECT_TRUE(b->IsExecuted());
    EXPECT_EQ(b->GetStatusText(), "Passed") << b->GetResult();
    EXPECT_EQ(run.LastOutcome(), CTestRun::Outcome::Completed);
}

// Stop ends the wait for a silent node at once (the test is cancelled, the link never timed out);
// Abandon cuts the clean-up's wait as well.
TEST_F(SilentRun, StopEndsTheWaitForASilentNodeAndAbandonEndsTheCleanUpsToo) {
    for (const bool abandon : {false, true}) {
        int runStatus = 0, cleanupStatus = 0;
        auto a = reader("a", &runStatus), b = reader("b");
        if (abandon)
            a->cleanUp = [&] {
                try {
                    model.GetClient().SendCommand(0, 0, "m:4,1");
                } catch (const CTaskException& e) {
                    cleanupStatus = e.GetStatus();
                }
            };
        link.node().injectFault("", sim::Fault::Silence);
        link.node().clearReceived();
        CTestRun run;
        ASSERT_TRUE(run.Start({a.get(), b.get()}, view()));
        while (received() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (abandon) {
            // The clean-up waits for its own command before the run is abandoned.
            run.Stop();
            while (received() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            run.Abandon();
        } else {
            run.Stop();
        }
        run.Join();
        EXPECT_EQ(runStatus, CTaskException::kStopped) << abandon;
        EXPECT_EQ(a->GetStatusText(), "Cancelled") << abandon;
        EXPECT_FALSE(b->IsExecuted()) << abandon;
        EXPECT_EQ(run.LastOutcome(), CTestRun::Outcome::Stopped) << abandon;
        EXPECT_TRUE(failedText.empty()) << failedText;
        if (abandon) {
            EXPECT_EQ(cleanupStatus, CTaskException::kStopped);
        }
        link.node().clearFaults();
    }
}

}  // namespace
