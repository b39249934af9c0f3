/*
 * Runs single test cases and containers of test cases against a fake node and checks their status,
 * their XML result fragment and which stages were called. The tests hand a ScriptedTest lambdas
 * for the stages they care about, call Execute, and read the outcome afterwards. A CTaskException
 * thrown in a stage becomes a message in the result, while a refused client open leaves Execute as
 * an exception. The container tests do the same with several children and watch the order in which
 * they run.
 */
#include <gtest/gtest.h>

#include "MedrinFakes.h"
#include "MedrinStrings.h"
#include "TestReport.h"
#include "support/core/ScopedFakeClock.h"
#include "xml/XmlStyle.h"

using namespace medrin;
using namespace medrintest;

namespace {

// The fake node is declared before the model, so it is built first and destroyed last, and the
// model never outlives it. The aliases TestCaseRun and Container give this one fixture two suite
// names.
struct Fixture : ::testing::Test {
    ScopedFakeNode fake;
    CHardwareModel model;
    void SetUp() override { model.SetWaypoint("node"); }
};

using TestCaseRun = Fixture;

TEST_F(TestCaseRun, APrepareFailureSkipsEveryLaterStageIncludingCleanUp) {
    ScriptedTest t(&model, "T");
    bool ran = false;
    t.prepare = [] { throw CTaskException("link down"); };
    t.run = [&ran](ScriptedTest&) {
        ran = true;
        return std::string();
    };
    t.Execute(nullptr);
    EXPECT_FALSE(ran);
    EXPECT_EQ(t.cleanUps, 0);
    EXPECT_EQ(t.GetStatus(), kStatusProblems);
    // The whole string is compared, which pins the order of name, status and body and shows that a
    // preparation message has no leading break.
    EXPECT_EQ(t.GetResult(),
              "<testname>T</testname><teststatus>Warning, problems occurred during testing</teststatus>"
              "<testbody><messagebody><strong>Test case preparation failed:</strong> link down</messagebody>"
              "</testbody>");
}

// Unlike a failed preparation, a failed set-up is followed by exactly one clean-up.
TEST_F(TestCaseRun, ASetUpFailureStillCleansUpAndItsMessageStartsWithABreak) {
    ScriptedTest t(&model, "T");
    t.setUp = [] { throw CTaskException("busy"); };
    t.Execute(nullptr);
    EXPECT_EQ(t.cleanUps, 1);
    EXPECT_EQ(t.GetStatus(), kStatusProblems);
    EXPECT_NE(t.GetResult().find("<messagebody><br /><strong>Test setup failed:</strong> busy</messagebody>"),
              std::string::npos);
}

// IsPassed reflects the verdict of the run alone, while IsSuccessful also turns false when the
// clean-up threw. A caller that needs to know whether the node was restored has to ask
// IsSuccessful.
TEST_F(TestCaseRun, ACleanUpFailureAfterAPassedRunKeepsStatusZeroAndAddsItsMessage) {
    ScriptedTest t(&model, "T");
    t.cleanUp = [] { throw CTaskException("restore refused"); };
    t.Execute(nullptr);
    EXPECT_EQ(t.GetStatus(), kStatusPassed);
    EXPECT_TRUE(t.IsPassed());
    EXPECT_FALSE(t.IsSuccessful());
    EXPECT_NE(t.GetResult().find("<teststatus>Test passed</teststatus>"), std::string::npos);
    EXPECT_NE(t.GetResult().find("<strong>Test clean up failed:</strong> The network element was not restored "
                                 "to the original configuration:<br />restore refused"),
              std::string::npos);
}

TEST_F(TestCaseRun, TheProgressPositionIsTheSameAfterARun) {
    ScriptedTest t(&model, "T");
    // The position set before the run, 7, must come back even though the test moves itself to 99
    // while running.
    t.SetProgressPosition(7);
    t.run = [](ScriptedTest& self) {
        self.SetProgressPosition(99);
        return std::string();
    };
    t.Execute(nullptr);
    EXPECT_EQ(t.GetProgressPosition(), 7);
    EXPECT_FALSE(t.IsRunning());
}

TEST_F(TestCaseRun, AFailingClientOpenLeavesExecuteAndMarkFailedRecordsIt) {
    ScriptedTest t(&model, "T");
    // A refused open is not turned into a status by Execute. The caller has to catch the exception
    // and call MarkFailed, which escapes the text it is given.
    fake.node.refuseOpen = true;
    EXPECT_THROW(t.Execute(nullptr), CTaskException);
    t.MarkFailed("cannot open <node>");
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetStatus(), kStatusFailed);
    EXPECT_EQ(t.GetStatusText(), "Failed");
    EXPECT_NE(t.GetResult().find("cannot open &lt;node&gt;"), std::string::npos);
}

// The report uses a long text and the list a short one, so statuses 2 and 3 differ in the report
// but both read Warning in the list. An unknown status such as 9 gives "Not set" in the report and
// nothing in the list.
TEST_F(TestCaseRun, StatusTextsOfTheReportAndTheList) {
    struct Row {
        int status;
        const char* report;
        const char* list;
    } rows[] = {{-1, "", ""},
                {0, "Test passed", "Passed"},
                {1, "Test failed", "Failed"},
                {2, "Warning", "Warning"},
                {3, "Warning, problems occurred during testing", "Warning"},
                {4, "Test was not completed. Cancelled by user.", "Cancelled"},
                {9, "Not set", ""}};
    for (const Row& r : rows) {
        ScriptedTest t(&model, "T");
        t.status = r.status;
        t.Execute(nullptr);
        EXPECT_EQ(CTestCase::StatusReportText(r.status), r.report) << r.status;
        EXPECT_EQ(t.GetStatusText(), r.list) << r.status;
        // Two truth values are compared: the status element is missing exactly when the status is
        // -1. Status 9 therefore still writes the element.
        EXPECT_EQ(t.GetResult().find("<teststatus>") == std::string::npos, r.status == -1) << r.status;
    }
}

TEST_F(TestCaseRun, ACancelledTestWritesItsStatusAfterTheBody) {
    ScriptedTest t(&model, "T");
    t.status = kStatusCancelled;
    t.run = [](ScriptedTest&) { return std::string("B"); };
    t.Execute(nullptr);
    // A cancelled test is the exception to the usual order: its status element follows the body
    // instead of preceding it.
    EXPECT_EQ(t.GetResult(), "<testname>T</testname><testbody>B</testbody><teststatus>Test was not completed. "
                             "Cancelled by user.</teststatus>");
}

// What the node says and what errors say reach the reader exactly as they were, whatever they hold.
TEST_F(TestCaseRun, NodeAnswersAndErrorTextsWithMarkupCharactersAppearExactlyAsReceived) {
    // The answer holds all five characters that XML treats specially, so a missed or doubled
    // escape shows up in the rendered text.
    const std::string answer = "A<B & \"C\" 'D'>";
    const std::string error = "bad <reply> & \"quote\"";
    ScriptedTest t(&model, "Loop & <back>");
    t.SetDescription("Checks <strong>the</strong> loop", true);
    t.run = [&answer](ScriptedTest& self) { return self.FormatItem("Answer: ", answer); };
    t.cleanUp = [&error] { throw CTaskException(error); };
    t.Execute(nullptr);
    ReportEntries entries;
    entries.Add(t, true);
    const std::string xml = WrapReport(entries.Join());
    ASSERT_TRUE(xmlx::isWellFormed(xml)) << xml;

    const std::string text = RenderReportText(xml, 200);
    EXPECT_NE(text.find("  Answer: " + answer), std::string::npos) << text;
    EXPECT_NE(text.find(error), std::string::npos) << text;
    EXPECT_NE(text.find("Loop & <back>"), std::string::npos) << text;

    const std::string html = RenderReportHtml(xml);
    // In the HTML only the angle brackets and the ampersand become entities; both kinds of quote
    // stay as they are.
    EXPECT_NE(html.find("A&lt;B &amp; \"C\" 'D'&gt;"), std::string::npos) << html;
    EXPECT_NE(html.find("bad &lt;reply&gt; &amp; \"quote\""), std::string::npos) << html;
    EXPECT_EQ(html.find("<reply>"), std::string::npos);
    EXPECT_EQ(html.find("<back>"), std::string::npos);
    // The wizard's own markup stays markup.
    EXPECT_NE(html.find("<strong>Test clean up failed:</strong>"), std::string::npos) << html;
}

TEST_F(TestCaseRun, ANameWithAnAmpersandIsEscapedInTheFragment) {
    ScriptedTest t(&model, "HW & SW");
    t.Execute(nullptr);
    // A reverse search limited to position 0 can match only at the start, so this is a starts-with
    // check.
    EXPECT_EQ(t.GetResult().rfind("<testname>HW &amp; SW</testname>", 0), 0u);
}

using Container = Fixture;

// The child keeps a reference to the order list, so the list must outlive it; the callers declare
// the list before the container. The name is recorded before the throw, so a failing child still
// counts as having run.
std::unique_ptr<ScriptedTest> child(CHardwareModel* m, const std::string& name, bool fails, std::vector<std::string>& order) {
    auto t = std::make_unique<ScriptedTest>(m, name);
    t->run = [fails, name, &order](ScriptedTest&) -> std::string {
        order.push_back(name);
        if (fails) throw CTaskException("fail " + name);
        return "";
    };
    return t;
}

TEST_F(Container, StopOnFailureEndsAfterTheFirstChildThatDidNotSucceed) {
    for (bool stop : {true, false}) {
        std::vector<std::string> order;
        CContainerTestCase c(&model, stop);
        c.AddTest(child(&model, "a", false, order));
        c.AddTest(child(&model, "b", true, order));
        c.AddTest(child(&model, "c", false, order));
        c.Execute(nullptr);
        // The extra parentheses keep the preprocessor from splitting the macro arguments at the
        // commas inside the braces.
        EXPECT_EQ(order, (stop ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"a", "b", "c"}));
        EXPECT_NE(c.GetResult().find("<testname>b</testname>"), std::string::npos);
    }
}

TEST_F(Container, ACancelRequestReportsAbortingForEachRemainingChildAndCancels) {
    std::vector<std::string> order;
    std::vector<std::string> progress;
    CContainerTestCase c(&model, false);
    auto first = std::make_unique<ScriptedTest>(&model, "a");
    // The first child does not write to the order list, so an empty list later proves that neither
    // b nor c ran.
    first->run = [&c](ScriptedTest&) {
        c.RequestCancel();
        return std::string();
    };
    c.AddTest(std::move(first));
    c.AddTest(child(&model, "b", false, order));
    c.AddTest(child(&model, "c", false, order));
    // The callback captures nothing; the list reaches it through the untyped context pointer,
    // which must be cast back to the same type.
    ProgressSink sink{&progress, [](void* ctx, int, int, const char* text) {
                          static_cast<std::vector<std::string>*>(ctx)->push_back(text);
                      }};
    c.Execute(&sink);
    EXPECT_TRUE(order.empty());
    // Three children less the one that ran leaves two, each reporting the abort once.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "Aborting..."), 2);
    EXPECT_EQ(c.GetStatus(), kStatusCancelled);
}

TEST_F(Container, AddingChildrenSumsTimesAndRangesAndPassesTheDiagnosticFlag) {
    CContainerTestCase c(&model, false);
    // The flag is set before any child is added, and neither child sets it itself, so the value
    // read at the end came from the container.
    c.SetDiagnostic(false);
    auto a = std::make_unique<ScriptedTest>(&model, "a");
    a->SetTimes(60, 0, 0, false);
    a->SetProgressTotal(3);
    auto b = std::make_unique<ScriptedTest>(&model, "b");
    b->SetTimes(30, 0, 0, false);
    b->SetProgressTotal(5);
    c.AddTest(std::move(a));
    c.AddTest(std::move(b));
    // The sums are 60 + 30 = 90 for the time and 3 + 5 = 8 for the progress range.
    EXPECT_EQ(c.GetTestingTime(), 90);
    EXPECT_EQ(c.GetProgressTotal(), 8);
    EXPECT_FALSE(c.GetTests()[1]->IsDiagnostic());
}

}  // namespace
