// A node's line printout (statistics, cross-connections, alarm lists) on pages of several sizes: a
// page holds its 60 lines, every line is printed once, in order, and none is drawn over the footer.
#include <gtest/gtest.h>

#include <QPageSize>
#include <QProcess>
#include <QString>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "NodeModel/Qel.h"
#include "shell/frame/NodePagePrint.h"
#include "ui/Print.h"

namespace {

class Lines : public fw::Printout {
public:
    explicit Lines(std::size_t n) : count(n) {}
    void onPrepareDC(fw::PrintDC& dc, fw::PrintInfo&) override {
        dc.setMapMode(fw::MapMode::Twips);
        dc.setWindowOrg(0, 0);
        dc.setViewportOrg(0, 0);
    }
    bool onPreparePrinting(fw::PrintInfo& info) override {
        // As the windows do: a page count taken from the most lines a page may hold.
        info.setMaxPage(static_cast<int>((count + 59) / 60));
        return true;
    }
    void onPrint(fw::PrintDC& dc, fw::PrintInfo& info) override {
        tesk::PrintNodeLinePage(dc, info, model, count, [](std::size_t i, tesk::PrintCells& cells) {
            cells.emplace_back("line" + std::to_string(1000 + i), 10);
            cells.emplace_back("value" + std::to_string(1000 + i), 3000);
            return true;
        });
    }
    CQel model;
    std::size_t count;
};

std::string PdfText(const std::string& pdf) {
    QProcess run;
    run.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
    if (!run.waitForFinished(60000)) return {};
    return run.readAllStandardOutput().toStdString();
}

TEST(NodePagePrint, APageHoldsItsSixtyLinesEachOnceInOrderAndNoneOverTheFooter) {
    const std::filesystem::path pdf =
        std::filesystem::temp_directory_path() / ("node-lines-" + std::to_string(::getpid()) + ".pdf");
    const std::pair<const char*, QPageSize::PageSizeId> sizes[] = {
        {"A4", QPageSize::A4}, {"Letter", QPageSize::Letter}, {"A5", QPageSize::A5}};
    for (const auto& [name, size] : sizes) {
        for (const std::size_t count : {std::size_t{59}, std::size_t{60}, std::size_t{61}, std::size_t{130}}) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(count) + " lines");
            Lines lines(count);
            EXPECT_EQ(fw::printToPdf(lines, pdf.string(), QPageSize(size)), static_cast<int>((count + 59) / 60));
            std::stringstream text(PdfText(pdf.string()));
            std::vector<std::size_t> seen;
            for (std::string l; std::getline(text, l);) {
                const std::size_t at = l.find("line");
                if (at == std::string::npos) continue;
                const std::size_t i = std::stoul(l.substr(at + 4, 4)) - 1000;
                seen.push_back(i);
                // A body line shares its text line with nothing but its own value.
                EXPECT_NE(l.find("value" + std::to_string(1000 + i)), std::string::npos) << l;
                EXPECT_EQ(l.find("( "), std::string::npos) << "drawn over the footer: " << l;
                EXPECT_EQ(l.find("Vantor Manager"), std::string::npos) << "drawn over the footer: " << l;
            }
            ASSERT_EQ(seen.size(), count);
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(seen[i], i);
        }
    }
    if (qgetenv("VM_KEEP_PDF").isEmpty()) std::filesystem::remove(pdf);
}

}  // namespace
