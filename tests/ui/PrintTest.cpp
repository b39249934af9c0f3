/*
 * Prints small reports through fw::printToPdf and the preview, then tests the coordinate and text
 * layout arithmetic of fw::PrintDC by itself. For each page the job calls onPrepareDC, which sets
 * the units, and then onPrint, which draws and may state the last page. LineReport counts these
 * calls so that the tests can check their order and number. The PDF's text is read back with the
 * external pdftotext tool, and that test is skipped where the tool is absent.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "ui/Print.h"
#include "ui/PrintDC.h"

namespace {

// A line report in 0.01 inch with y growing upwards, paginated while printing as the report
// view does: the job learns its length on page 1.
class LineReport : public fw::Printout {
public:
    explicit LineReport(int lines) : m_lines(lines) {}
    std::vector<int> prepared;
    int begun = 0, ended = 0;

    void onBeginPrinting(fw::PrintDC&, fw::PrintInfo&) override { ++begun; }
    void onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) override {
        // Set for every page before onPrint, whose drawRect and offsets are in these units.
        dc.setMapMode(fw::MapMode::LoEnglish);
        prepared.push_back(info.currentPage);
        // The length is still unknown here, so page 1 has to ask to go on; onPrint then gives the
        // real last page.
        if (info.currentPage == 1) info.continuePrinting = true;
    }
    void onPrint(fw::PrintDC& dc, fw::PrintInfo& info) override {
        dc.setFont(14 * 2);
        const int lineH = dc.textMetrics().height;
        const int perPage = 30;
        // Rounds up, so a partly filled page counts: 70 lines give (70 + 29) / 30 = 3 pages.
        const int pages = (m_lines + perPage - 1) / perPage;
        info.setMaxPage(pages);
        const fw::LRect& r = info.drawRect;
        EXPECT_GT(r.top, r.bottom);  // y up: the top of the page has the greater y
        // Subtracting moves down the page; 50 units are half an inch.
        int y = r.top - 50;
        dc.textOut(r.left + 50, y,
                   "Report View - page " + std::to_string(info.currentPage) + " of " + std::to_string(pages));
        y -= 2 * lineH;
        // Page 2 of 70 lines runs i from 30 to 59 and prints items 31 to 60. The minimum stops
        // page 3 at item 70.
        for (int i = (info.currentPage - 1) * perPage; i < std::min(m_lines, info.currentPage * perPage);
             ++i) {
            dc.tabbedTextOut(r.left + 50, y, "Item\t" + std::to_string(i + 1),
                             40 * dc.textMetrics().aveCharWidth, r.left + 50);
            y -= lineH;
        }
    }
    void onEndPrinting(fw::PrintDC&, fw::PrintInfo&) override { ++ended; }

private:
    int m_lines;
};

// Returns an empty string if the tool does not finish within 30 seconds, which the caller must
// check for. The last argument "-" sends the text to standard output.
std::string pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return {};
    return p.readAllStandardOutput().toStdString();
}

#if defined(__SANITIZE_THREAD__)
#define VM_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang reports the sanitizer through __has_feature. The test is nested because a preprocessor
// without that operator could not parse it in the same condition as defined().
#define VM_UNDER_TSAN 1
#endif
#endif

TEST(Print, ReportToPdfHasItsPagesAndText) {
#ifdef VM_UNDER_TSAN
    // QProcess's clone-based start trips a check in clang 14's ThreadSanitizer runtime.
    GTEST_SKIP() << "pdftotext is not started under ThreadSanitizer";
#endif
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    LineReport report(70);
    EXPECT_EQ(fw::printToPdf(report, path.toStdString()), 3);
    EXPECT_EQ(report.prepared, (std::vector<int>{1, 2, 3}));
    // Begin and end belong to the job and not to the page, so three pages still give one of each.
    EXPECT_EQ(report.begun, 1);
    EXPECT_EQ(report.ended, 1);
    const std::string text = pdfText(path);
    ASSERT_FALSE(text.empty());
    // pdftotext ends every page with a form feed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3);
    for (const char* s : {"Report View - page 1 of 3", "Report View - page 3 of 3", "Item", "70"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    // Page 2 holds items 31..60.
    const std::size_t p2 = text.find('\f') + 1;
    // Takes the text between the first and second form feed. The absence of 61 shows that the page
    // stops where it should.
    const std::string page2 = text.substr(p2, text.find('\f', p2) - p2);
    EXPECT_NE(page2.find("31"), std::string::npos);
    EXPECT_NE(page2.find("60"), std::string::npos);
    EXPECT_EQ(page2.find("61"), std::string::npos);
}

TEST(Print, WithoutAKnownLengthOnlyTheFirstPagePrints) {
    // Neither sets continuePrinting nor calls setMaxPage, unlike LineReport, so the job ends after
    // page 1.
    struct OnePager : fw::Printout {
        int pages = 0;
        void onPrint(fw::PrintDC& dc, fw::PrintInfo&) override {
            ++pages;
            dc.textOut(0, 0, "x");
        }
    } p;
    QTemporaryDir dir;
    EXPECT_EQ(fw::printToPdf(p, dir.filePath("one.pdf").toStdString()), 1);
    EXPECT_EQ(p.pages, 1);
    // A file that cannot be created gives -1, distinct from any page count.
    EXPECT_EQ(fw::printToPdf(p, "/nonexistent-folder/x.pdf"), -1);
}

struct Mapping {
    fw::MapMode mode;
    int logical;  // one inch in this mode
};

TEST(PrintDC, LogicalUnitsMapToDeviceWithYUp) {
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter painter(&img);
    for (const Mapping& m : {Mapping{fw::MapMode::LoEnglish, 100}, Mapping{fw::MapMode::LoMetric, 254},
                             Mapping{fw::MapMode::HiMetric, 2540}, Mapping{fw::MapMode::Twips, 1440},
                             Mapping{fw::MapMode::HiEnglish, 1000}}) {
        // The two resolutions differ on purpose of the check: 100 LoEnglish units must give 600
        // device units across but 300 down, so mixed-up axes would show.
        fw::PrintDC dc(painter, 600, 300, true);
        dc.setMapMode(m.mode);
        EXPECT_DOUBLE_EQ(dc.toDeviceX(m.logical), 600.0);
        EXPECT_DOUBLE_EQ(dc.toDeviceY(-m.logical), 300.0);  // one inch down the page
        EXPECT_EQ(dc.toLogicalY(300.0), -m.logical);
        // Device coordinates are doubles, so 123 survives the way there and back even where it
        // falls between pixels.
        EXPECT_EQ(dc.toLogicalX(dc.toDeviceX(123)), 123);
        const fw::LRect page = dc.toLogical(0, 0, 600, 300);
        EXPECT_EQ(page.top, 0);
        EXPECT_EQ(page.bottom, -m.logical);
        // With y up the top is the greater value, yet the height comes out positive: 0 - (-100) =
        // 100.
        EXPECT_EQ(page.height(), m.logical);
    }
    fw::PrintDC text(painter, 96, 96, false);
    EXPECT_DOUBLE_EQ(text.toDeviceY(10), 10.0);  // text mode: pixels, y down
}

TEST(PrintDC, WordBreakAndTabsLayOutWithinTheWidth) {
    QImage img(800, 800, QImage::Format_RGB32);
    QPainter painter(&img);
    fw::PrintDC dc(painter, 100, 100, true);
    dc.setMapMode(fw::MapMode::LoEnglish);
    dc.setFont(14);
    const int avg = dc.textMetrics().aveCharWidth;
    ASSERT_GT(avg, 0);
    const std::string text = "The quick brown fox jumps over the lazy dog again and again";
    const int width = 20 * avg;
    // Each line is a start and length into the original text, not a copy of it.
    const auto lines = dc.layout(text, width, fw::kDtWordBreak, 0);
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const auto& l : lines) {
        const std::string s = text.substr(l.start, l.length);
        // One unit of slack allows for rounding in the measured width.
        EXPECT_LE(dc.textExtent(s).cx, width + 1) << s;
        EXPECT_NE(s.front(), ' ');
        // The blank at a break belongs to neither line, so one is put back before comparing with
        // the original.
        if (!joined.empty()) joined += ' ';
        joined += s;
    }
    EXPECT_EQ(joined, text);  // nothing lost at the breaks
    // Everything fits on a wide line; a word wider than the line is cut, not lost.
    EXPECT_EQ(dc.layout(text, 1000 * avg, fw::kDtWordBreak, 0).size(), 1u);
    // There is no blank to break at, so the word is split by width; the lengths must still add up
    // to all 26 letters.
    const auto cut = dc.layout("abcdefghijklmnopqrstuvwxyz", 5 * avg, fw::kDtWordBreak, 0);
    std::size_t total = 0;
    for (const auto& l : cut) total += l.length;
    EXPECT_EQ(total, 26u);
    // Tabs jump to the next stop.
    const int tab = 40 * avg;
    // "a" is narrower than the stop at 40 average widths, so "b" starts exactly at the stop.
    EXPECT_EQ(dc.tabbedTextExtent("a\tb", tab).cx, tab + dc.textExtent("b").cx);
    EXPECT_EQ(dc.tabbedTextExtent("\t", tab).cx, tab);
    // Newlines start new lines; CalcRect measures without drawing.
    fw::LRect r{0, 0, 1000 * avg, 0};
    // "\r\n" counts as one break, giving three lines. The rectangle is fitted to them: its bottom
    // is negative because y grows upwards, and its right edge shrinks to the widest line.
    const int h = dc.drawText(r, "one\r\ntwo\nthree", fw::kDtCalcRect, 0);
    EXPECT_EQ(h, 3 * dc.textMetrics().height);
    EXPECT_EQ(r.bottom, -h);
    EXPECT_EQ(r.right, dc.textExtent("three").cx);
}

}  // namespace

namespace {

TEST(Print, PreviewRunsTheSamePageLoop) {
    // 40 lines make two pages. The report is declared before the preview and so outlives the
    // dialog that draws from it.
    LineReport report(40);
    std::unique_ptr<QPrintPreviewDialog> preview(fw::makePrintPreview(report, nullptr));
    preview->show();  // the preview asks for its pages when shown
    QCoreApplication::processEvents();
    // Only a lower bound, and below only the first and last page, so the check holds even if the
    // preview runs the job more than once.
    EXPECT_GE(report.begun, 1);
    EXPECT_EQ(report.prepared.front(), 1);
    EXPECT_EQ(report.prepared.back(), 2);
    preview->close();
}

}  // namespace
