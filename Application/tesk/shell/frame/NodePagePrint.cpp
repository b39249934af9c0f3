#include "shell/frame/NodePagePrint.h"

#include <algorithm>

#include "NodeModel/Qel.h"

void tesk::PrintNodeLinePage(fw::PrintDC& dc, fw::PrintInfo& info, CQel& model, std::size_t lineCount,
                             const std::function<bool(std::size_t, PrintCells&)>& lineAt, int linesPerPage) {
    // In twips, y growing upwards: the header starts 100 below the top, the footer's three rows take
    // the 720 above the bottom.
    constexpr int kTop = -100;
    constexpr int kFooter = 720;
    constexpr int kHeaderRows = 5 + 2;
    constexpr int kFont = 200;
    constexpr int kSmallestFont = 120;
    const bool footed = info.drawRect.height() >= 360;
    const int bodyEnd = footed ? info.drawRect.bottom + kFooter : info.drawRect.bottom;
    const auto lineHeightOf = [&dc](int font) {
        dc.setFont(-font, 400, false, false, "Courier New");
        const fw::TextMetrics tm = dc.textMetrics();
        return std::max(1, tm.height + tm.externalLeading);
    };
    int lineHeight = lineHeightOf(kFont);
    // A page holds its lines: on a page too short for them at the usual size the text gets smaller,
    // never drawn over the footer, and only a page too short even for the smallest size takes fewer.
    const int fitStep = (kTop - bodyEnd) / (kHeaderRows + std::max(1, linesPerPage));
    if (fitStep < lineHeight) {
        lineHeight = lineHeightOf(std::max(kSmallestFont, kFont * fitStep / lineHeight));
        lineHeight = std::max(std::min(lineHeight, fitStep), lineHeightOf(kSmallestFont) * 9 / 10);
    }
    const int room = (kTop - bodyEnd) / lineHeight - kHeaderRows;
    const int perPage = std::max(1, std::min(linesPerPage, room));
    if (perPage < linesPerPage)
        info.setMaxPage(std::max<int>(1, static_cast<int>((lineCount + static_cast<std::size_t>(perPage) - 1) /
                                                          static_cast<std::size_t>(perPage))));
    std::string header[10];
    model.GetHeaderData(QelPrintDefault, header);
    int y = kTop;
    for (int row = 0; row < 5; ++row, y -= lineHeight) {
        if (!header[2 * row].empty()) dc.textOut(10, y, header[2 * row]);
        if (!header[2 * row + 1].empty()) dc.textOut(5000, y, header[2 * row + 1]);
    }
    y -= 2 * lineHeight;
    const int n = info.currentPage;
    const std::size_t first = static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(perPage);
    for (std::size_t i = first; i < first + static_cast<std::size_t>(perPage) && i < lineCount; ++i) {
        PrintCells cells;
        if (!lineAt(i, cells)) continue;
        for (const auto& [text, x] : cells) dc.textOut(x, y, text);
        y -= lineHeight;
    }
    if (!footed) return;
    std::string footer[6];
    CQel::GetFooterData(QelPrintDefault, footer);
    // Its three rows within the footer's room, whatever the font's height.
    const int footStep = std::min(lineHeight, kFooter / 3);
    int fy = bodyEnd;
    for (int row = 0; row < 3; ++row, fy -= footStep) {
        if (!footer[2 * row].empty()) dc.textOut(10, fy, footer[2 * row]);
        if (!footer[2 * row + 1].empty()) dc.textOut(5000, fy, footer[2 * row + 1]);
        if (row == 2) dc.textOut(info.drawRect.width() / 2, fy, "( " + std::to_string(n) + " )");
    }
}
