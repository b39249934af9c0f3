/*
 * Prints one page from the top down, with y falling by one line height per row. The header's end
 * fixes where the lines start, and the footer's top limits how many fit. A smaller fit replaces
 * linesPerPage before the first line is computed, so each page has to be drawn with the same
 * metrics and header layout for the pages to join up.
 */
#include "shell/frame/NodePagePrint.h"

#include <algorithm>

#include "NodeModel/Qel.h"

void tesk::PrintNodeLinePage(fw::PrintDC& dc, fw::PrintInfo& info, CQel& model, std::size_t lineCount,
                             const std::function<bool(std::size_t, PrintCells&)>& lineAt, int linesPerPage) {
    dc.setFont(-200, 400, false, false, "Courier New");
    const fw::TextMetrics tm = dc.textMetrics();
    const int lineHeight = tm.height + tm.externalLeading;
    std::string header[10];
    model.GetHeaderData(QelPrintDefault, header);
    int y = -100;
    for (int row = 0; row < 5; ++row, y -= lineHeight) {
        if (!header[2 * row].empty()) dc.textOut(10, y, header[2 * row]);
        if (!header[2 * row + 1].empty()) dc.textOut(5000, y, header[2 * row + 1]);
    }
    y -= 2 * lineHeight;
    const bool footed = info.drawRect.height() >= 360;
    // The lines end above the footer: a page too short for linesPerPage takes fewer, and the pages
    // after it follow on.
    if (footed) {
        // The last line must end at or above the footer's top, drawRect.bottom + 720. With
        // lineHeight 240, y -1780 and bottom -15000 this gives 12260 / 240 + 1 = 52 lines; 120
        // lines then need (120 + 51) / 52 = 3 pages.
        const int fit = std::max(1, (y - info.drawRect.bottom - 720 - lineHeight) / lineHeight + 1);
        if (fit < linesPerPage) {
            linesPerPage = fit;
            info.setMaxPage(std::max(1, static_cast<int>((lineCount + static_cast<std::size_t>(fit) - 1) / static_cast<std::size_t>(fit))));
        }
    }
    const int n = info.currentPage;
    const std::size_t first = static_cast<std::size_t>((n - 1) * linesPerPage);
    for (std::size_t i = first; i < first + static_cast<std::size_t>(linesPerPage) && i < lineCount; ++i) {
        PrintCells cells;
        // A skipped line leaves no gap, as y stays put, but it still counts towards the page's
        // share of lines.
        if (!lineAt(i, cells)) continue;
        for (const auto& [text, x] : cells) dc.textOut(x, y, text);
        y -= lineHeight;
    }
    if (!footed) return;
    std::string footer[6];
    CQel::GetFooterData(QelPrintDefault, footer);
    int fy = info.drawRect.bottom + 720;
    for (int row = 0; row < 3; ++row, fy -= lineHeight) {
        if (!footer[2 * row].empty()) dc.textOut(10, fy, footer[2 * row]);
        if (!footer[2 * row + 1].empty()) dc.textOut(5000, fy, footer[2 * row + 1]);
        if (row == 2) dc.textOut(info.drawRect.width() / 2, fy, "( " + std::to_string(n) + " )");
    }
}
