#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "MedrinFakes.h"
#include "TestReport.h"

using namespace medrin;
using namespace medrintest;

namespace {

std::tm fixedTime() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 3;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    return t;
}

struct Report : ::testing::Test {
    ScopedFakeNode fake;
    CHardwareModel model;
    void SetUp() override {
        model.SetWaypoint("node");
        SetReportTimeSource(fixedTime);
    }
    void TearDown() override { SetReportTimeSource(nullptr); }
};

std::string golden(const std::string& name) {
    std::ifstream in(std::string(MEDRIN_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(Report, NoEntriesRendersTheHeaderDateAndTimeOnly) {
    ReportEntries entries;
    const std::string xml = WrapReport(entries.Join());
    EXPECT_EQ(xml, "<?xml version=\"1.0\"?>\n<testreport><date>12/03/26</date><time>14:05:09</time></testreport>");
    EXPECT_EQ(RenderReportText(xml, 40),
              "Dravo Quandel Networks\nDiagnostic Wizard Test Report\nDate: 12/03/26\nTime: 14:05:09\n");
}

TEST_F(Report, EntriesAreOrderedByReportOrderKeepingTheirAddedOrder) {
    ScriptedTest a(&model, "two-a"), b(&model, "two-b"), c(&model, "one");
    a.SetReportOrder(2);
    b.SetReportOrder(2);
    for (ScriptedTest* t : {&a, &b, &c}) t->Execute(nullptr);
    ReportEntries entries;
    entries.Add(a, false);
    entries.Add(b, false);
    entries.Add(c, false);
    const std::string joined = entries.Join();
    EXPECT_LT(joined.find("one"), joined.find("two-a"));
    EXPECT_LT(joined.find("two-a"), joined.find("two-b"));
}

TEST_F(Report, FilterKeepsExactlyTheAskedKinds) {
    ScriptedTest info(&model, "info"), prep(&model, "prep"), run(&model, "run"), runInfo(&model, "runinfo");
    info.SetDiagnostic(false);
    runInfo.SetDiagnostic(false);
    for (ScriptedTest* t : {&info, &prep, &run, &runInfo}) t->Execute(nullptr);
    auto fill = [&](ReportEntries& e) {
        e.Add(info, false);
        e.Add(prep, false);
        e.Add(run, true);
        e.Add(runInfo, true);
    };
    auto names = [](const ReportEntries& e) {
        std::string s;
        for (const ReportEntry& x : e.Entries()) s += x.text.substr(22, x.text.find("</testname>") - 22) + ",";
        return s;
    };
    struct Row {
        bool informational, preparation;
        const char* kept;
    } rows[] = {{false, false, ""},
                {true, true, "info,prep,runinfo,"},
                {true, false, "info,runinfo,"},
                {false, true, "info,prep,"}};
    for (const Row& r : rows) {
        ReportEntries e;
        fill(e);
        e.Filter(r.informational, r.preparation);
        EXPECT_EQ(names(e), r.kept) << r.informational << r.preparation;
    }
}

TEST_F(Report, ALongLineWithoutSpacesIsCutAtTheWidth) {
    const std::string line(100, 'x');
    const std::string xml = "<?xml version=\"1.0\"?>\n<testreport><testresult>" + line + "</testresult></testreport>";
    const std::string text = RenderReportText(xml, 40);
    EXPECT_NE(text.find("\n" + std::string(40, 'x') + "\n" + std::string(40, 'x') + "\n" + std::string(20, 'x') + "\n"),
              std::string::npos)
        << text;
}

TEST_F(Report, WrappingCutsAfterTheLastSpaceWithinTheWidth) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<testreport><testresult>aaaa bbbb cccc</testresult></testreport>";
    EXPECT_NE(RenderReportText(xml, 10).find("\naaaa bbbb \ncccc\n"), std::string::npos);
}

TEST_F(Report, NamesAndStatusesAreRuledToTheirLength) {
    ScriptedTest t(&model, std::string(25, 'N'));
    t.status = kStatusWarning;  // "Warning": 7 + 13
    t.Execute(nullptr);
    ReportEntries e;
    e.Add(t, false);
    const std::string text = RenderReportText(WrapReport(e.Join()), 80);
    EXPECT_NE(text.find("\n" + std::string(25, '=') + "\n" + std::string(25, 'N') + "\n" + std::string(25, '=') + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n" + std::string(20, '-') + "\nTest status: Warning\n" + std::string(20, '-') + "\n"),
              std::string::npos)
        << text;
    // Longer than one rule string: ruled on.
    ScriptedTest longName(&model, std::string(45, 'L'));
    longName.Execute(nullptr);
    ReportEntries e2;
    e2.Add(longName, false);
    EXPECT_NE(RenderReportText(WrapReport(e2.Join()), 80).find("\n" + std::string(45, '=') + "\n"), std::string::npos);
}

// A small report with an item, a group label, a message with inline markup and a status.
std::string smallReport(CHardwareModel& model) {
    ScriptedTest t(&model, "Loopback test");
    t.SetDescription("Runs a loop.", true);
    t.status = kStatusFailed;
    t.run = [](ScriptedTest& self) {
        return self.FormatGroupLabel("OU1A: PolviVantor") + self.FormatItem("Serial number: ", "A123") +
               self.FormatMessage("<strong>Cause:</strong> no loop\nWorkaround<p />Check the cable.");
    };
    t.Execute(nullptr);
    ReportEntries e;
    e.Add(t, true);
    return WrapReport(e.Join());
}

TEST_F(Report, GoldenTextRendering) {
    EXPECT_EQ(RenderReportText(smallReport(model), 40), golden("small-report.txt"));
}

TEST_F(Report, GoldenHtmlRendering) {
    EXPECT_EQ(RenderReportHtml(smallReport(model)), golden("small-report.html"));
}

TEST_F(Report, AReportThatIsNotWellFormedRendersAsAnEmptyDocument) {
    const std::string text = RenderReportText("<?xml version=\"1.0\"?>\n<testreport><item>a<b</item></testreport>", 40);
    EXPECT_EQ(text, "");
}

TEST_F(Report, EachWrapTakesTheTimeOfTheCall) {
    int second = 0;
    SetReportTimeSource([&second] {
        std::tm t = fixedTime();
        t.tm_sec = second;
        return t;
    });
    second = 1;
    const std::string first = WrapReport("");
    second = 2;
    const std::string later = WrapReport("");
    EXPECT_NE(first.find("14:05:01"), std::string::npos);
    EXPECT_NE(later.find("14:05:02"), std::string::npos);
}

}  // namespace
