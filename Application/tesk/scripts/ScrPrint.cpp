/*
 * Prints the script and then the log, each starting on a new page, with headers and footers when a
 * model is given. onBeginPrinting resets the run, and the first onPrint call measures the page,
 * breaks both texts into printable rows and sets the page count. Later pages only pick their slice
 * of those rows. onPrepareDC and onPrint steer the run through continuePrinting, with m_bEnd
 * stopping it when not even one row fits.
 */
#include "scripts/ScrPrint.h"

#include "scripts/core/ScrLogBuffer.h"
#include "scripts/core/ScrScriptText.h"
#include "shell/frame/PageHeader.h"

namespace {
constexpr int kFontHeight = 14;
constexpr int kCommandHeader = 2, kLogHeader = 3, kFooter = 6;
}  // namespace

CScrPrintout::CScrPrintout(std::string script, std::string log, CQel* model)
    : m_script(std::move(script)), m_log(std::move(log)), m_pModel(model) {}

CScrPrintout::~CScrPrintout() = default;

void CScrPrintout::onBeginPrinting(fw::PrintDC&, fw::PrintInfo&) {
    if (m_pModel) m_pAid = std::make_unique<CPrintAid>(m_pModel);
    m_bFirstHeader = true;
    m_bLaidOut = false;
    m_bEnd = false;
}

void CScrPrintout::onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) {
    dc.setMapMode(fw::MapMode::LoMetric);
    dc.setWindowOrg(0, 0);
    dc.setViewportOrg(0, 0);
    if (info.currentPage == 1) info.continuePrinting = true;
    // Comes after the page 1 test so that a run already ended stays ended.
    if (m_bEnd) info.continuePrinting = false;
}

std::vector<std::string> CScrPrintout::Layout(fw::PrintDC& dc, const std::string& text, int width) const {
    std::vector<std::string> out;
    // onPrint draws with the same tab width; if the two differed, rows broken to fit here could
    // run past the margin there.
    const int tab = 4 * std::max(1, dc.textMetrics().aveCharWidth);
    for (const scrtool::LineSpan& l : scrtool::SplitLines(text)) {
        const std::string line = text.substr(static_cast<std::size_t>(l.start), static_cast<std::size_t>(l.length));
        const auto parts = dc.layout(line, width, fw::kDtWordBreak | fw::kDtExpandTabs, tab);
        // A blank line yields no parts, yet it needs a row of its own to keep its space on paper.
        if (parts.empty()) out.emplace_back();
        for (const fw::TextLine& p : parts) out.push_back(line.substr(p.start, p.length));
    }
    return out;
}

void CScrPrintout::onPrint(fw::PrintDC& dc, fw::PrintInfo& info) {
    const int page = info.currentPage;
    dc.setFont(-kFontHeight, 400);
    const fw::LRect area = info.drawRect;
    int header = 0, footer = 0;
    if (m_pAid) {
        m_pAid->GetHeaderHeight(kCommandHeader, dc, area, header);
        m_pAid->GetFooterHeight(kFooter, page, dc, area, footer);
    }
    const int lineHeight = std::max(1, dc.textMetrics().height);
    // Done here because it needs the font and the drawing area. A flag guards it, not the page
    // number, so a run may begin at a later page.
    if (!m_bLaidOut) {
        // A height of 2500 with header 200, footer 100 and line height 40 gives 55 rows; a partial
        // row is dropped.
        m_nLinesPerPage = (area.height() - header - footer) / lineHeight;
        m_bLaidOut = true;
        if (m_nLinesPerPage <= 0) {
            fw::LRect r = area;
            dc.drawText(r, "The current paper size is too small.", fw::kDtSingleLine);
            m_bEnd = true;
            info.setMaxPage(1);
            info.continuePrinting = false;
            return;
        }
        m_scriptLines = Layout(dc, m_script, area.width());
        m_logLines = m_log.empty() ? std::vector<std::string>{} : Layout(dc, m_log, area.width());
        m_nCommandPages = ScrPrintPages(static_cast<int>(m_scriptLines.size()), m_nLinesPerPage);
        m_nLogPages = m_logLines.empty() ? 0 : ScrPrintPages(static_cast<int>(m_logLines.size()), m_nLinesPerPage);
        info.setMaxPage(m_nCommandPages + m_nLogPages);
    }
    if (m_bEnd || page > m_nCommandPages + m_nLogPages) {
        info.continuePrinting = false;
        return;
    }
    const bool logPage = page > m_nCommandPages;
    const std::vector<std::string>& lines = logPage ? m_logLines : m_scriptLines;
    // With 50 rows a page and 2 script pages, page 2 starts at script row 50, and page 4, the
    // second log page, at log row 50.
    const int first = (logPage ? page - m_nCommandPages - 1 : page - 1) * m_nLinesPerPage;
    if (m_pAid) {
        m_pAid->PrintHeader(logPage ? kLogHeader : kCommandHeader, dc, area, m_bFirstHeader);
        m_bFirstHeader = false;
    }
    const int tab = 4 * std::max(1, dc.textMetrics().aveCharWidth);
    // Y falls towards the foot of the page, so the header height and each row are subtracted.
    int y = area.top - header;
    for (int i = first; i < first + m_nLinesPerPage && i < static_cast<int>(lines.size()); ++i) {
        dc.tabbedTextOut(area.left, y, lines[static_cast<std::size_t>(i)], tab, area.left);
        y -= lineHeight;
    }
    if (m_pAid) {
        // The footer takes the lowest strip of the area, its top lying above the bottom edge by
        // the footer height.
        const fw::LRect foot{area.left, area.bottom + footer, area.right, area.bottom};
        m_pAid->PrintFooter(kFooter, page, dc, foot);
    }
    info.continuePrinting = page < m_nCommandPages + m_nLogPages;
}
