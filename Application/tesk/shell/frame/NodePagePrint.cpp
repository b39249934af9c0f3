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
    // The footer's top line (y grows upwards here): the page's lines end above it.
    const int footerTop = info.drawRect.bottom + 720;
    const int room = (y - (footed ? footerTop : info.drawRect.bottom)) / std::max(1, lineHeight);
    const int perPage = std::max(1, std::min(linesPerPage, room));
    info.setMaxPage(std::max<int>(1, static_cast<int>((lineCount + static_cast<std::size_t>(perPage) - 1) /
                                                      static_cast<std::size_t>(perPage))));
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
    int fy = footerTop;
    for (int row = 0; row < 3; ++row, fy -= lineHeight) {
        if (!footer[2 * row].empty()) dc.textOut(10, fy, footer[2 * row]);
        if (!footer[2 * row + 1].empty()) dc.textOut(5000, fy, footer[2 * row + 1]);
        if (row == 2) dc.textOut(info.drawRect.width() / 2, fy, "( " + std::to_string(n) + " )");
    }
}
