#include "shell/frame/NodePagePrint.h"

#include "NodeModel/Qel.h"

void tesk::PrintNodeLinePage(fw::PrintDC& dc, const fw::PrintInfo& info, CQel& model, std::size_t lineCount,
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
    const int n = info.currentPage;
    const std::size_t first = static_cast<std::size_t>((n - 1) * linesPerPage);
    for (std::size_t i = first; i < first + static_cast<std::size_t>(linesPerPage) && i < lineCount; ++i) {
        PrintCells cells;
        if (!lineAt(i, cells)) continue;
        for (const auto& [text, x] : cells) dc.textOut(x, y, text);
        y -= lineHeight;
    }
    if (info.drawRect.height() < 360) return;
    std::string footer[6];
    CQel::GetFooterData(QelPrintDefault, footer);
    int fy = info.drawRect.bottom + 720;
    for (int row = 0; row < 3; ++row, fy -= lineHeight) {
        if (!footer[2 * row].empty()) dc.textOut(10, fy, footer[2 * row]);
        if (!footer[2 * row + 1].empty()) dc.textOut(5000, fy, footer[2 * row + 1]);
        if (row == 2) dc.textOut(info.drawRect.width() / 2, fy, "( " + std::to_string(n) + " )");
    }
}
