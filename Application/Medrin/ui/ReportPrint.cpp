/*
 * Wraps the report text into lines once, while the first page is drawn, and then prints each page
 * as a slice of those lines. The layout waits until then because it needs the page's drawing area
 * and the metrics of the selected font. Starting a new print job discards the old layout, so the
 * text is wrapped again for that job's page.
 */
#include "ReportPrint.h"

#include <algorithm>
#include <sstream>

namespace medrin {

namespace {
constexpr int kFontHeight = 35;  // 3.5 mm in low-metric units
}

void CReportPrintout::onBeginPrinting(fw::PrintDC&, fw::PrintInfo&) {
    m_laidOut = false;
    m_lines.clear();
    m_pages = 0;
}

void CReportPrintout::onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) {
    dc.setMapMode(fw::MapMode::LoMetric);
    dc.setWindowOrg(0, 0);
    dc.setViewportOrg(0, 0);
    // Until the first onPrint has laid the text out, the page count is unknown, so this test must
    // not end the job.
    if (m_laidOut && info.currentPage > m_pages) info.continuePrinting = false;
}

void CReportPrintout::onPrint(fw::PrintDC& dc, fw::PrintInfo& info) {
    dc.setFont(-kFontHeight, 400);
    const fw::LRect area = info.drawRect;
    const int lineHeight = std::max(1, dc.textMetrics().height);
    const int tab = 4 * std::max(1, dc.textMetrics().aveCharWidth);
    if (!m_laidOut) {
        m_laidOut = true;
        m_linesPerPage = std::max(1, area.height() / lineHeight);
        std::stringstream s(m_text);
        std::string line;
        while (std::getline(s, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto parts = dc.layout(line, area.width(), fw::kDtWordBreak | fw::kDtExpandTabs, tab);
            // A line that yields no parts still takes a row, which keeps blank lines in the
            // report.
            if (parts.empty()) m_lines.emplace_back();
            for (const fw::TextLine& p : parts) m_lines.push_back(line.substr(p.start, p.length));
        }
        const int count = static_cast<int>(m_lines.size());
        // Rounds up: at 50 lines a page, 100 lines give 2 pages and 101 give 3. An empty report
        // still has one page.
        m_pages = std::max(1, (count + m_linesPerPage - 1) / m_linesPerPage);
        info.setMaxPage(m_pages);
    }
    const int first = (info.currentPage - 1) * m_linesPerPage;
    int y = area.top;
    for (int i = first; i < first + m_linesPerPage && i < static_cast<int>(m_lines.size()); ++i) {
        dc.tabbedTextOut(area.left, y, m_lines[static_cast<std::size_t>(i)], tab, area.left);
        // In LoMetric y grows upwards, so moving down the page subtracts.
        y -= lineHeight;
    }
    info.continuePrinting = info.currentPage < m_pages;
}

}  // namespace medrin
