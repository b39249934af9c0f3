/*
 * Lays out the header and footer of printed reports and tells callers how much height they take.
 * The height methods and the print methods use the same text height and margins, so a change to
 * one must be matched in the other. The header's time is kept between calls, which lets later
 * pages repeat the first page's stamp. The texts last printed stay in m_lastHeader and
 * m_lastFooter.
 */
#include "shell/frame/PageHeader.h"

#include <QPainter>

#include "NodeModel/Qel.h"
#include "base/DateTimeText.h"

std::string CPrintAid::TitleOf(int printType) {
    switch (printType) {
        case 1:
            return "Script Tool report of script run : ";
        case 2:
            return "Script Tool - script commands : ";
        case 3:
            return "Script Tool - logged messages : ";
        case 4:
            return "Software Management - current software configuration : ";
        default:
            return "Report View - current node configuration : ";
    }
}

std::string CPrintAid::FormatPrintTime(std::time_t t) {
    return base::localDateTimeText(t);
}

// No pen, or a pen thinner than one logical unit, counts as 1.
int CPrintAid::PenWidth(fw::PrintDC& dc) {
    const QPen pen = dc.painter().pen();
    const int w = pen.style() == Qt::NoPen ? 0 : dc.toLogicalCx(pen.widthF());
    return w < 1 ? 1 : w;
}

int CPrintAid::GetHeaderHeight(int, fw::PrintDC& dc, const fw::LRect&, int& height) {
    // Four text rows, the title row and three margins of 5: with a text height of 200 and a pen of
    // 20 this gives 1035.
    height = PenWidth(dc) + 5 * dc.textMetrics().height + 15;
    return 0;
}

// Adds to the value height already holds, so the caller must have set it.
int CPrintAid::GetFooterHeight(int, int, fw::PrintDC& dc, const fw::LRect&, int& height) {
    height += PenWidth(dc) + 2 * dc.textMetrics().height + 10;
    return 0;
}

int CPrintAid::PrintHeader(int printType, fw::PrintDC& dc, const fw::LRect& r, bool takeTime) {
    m_lastHeader.clear();
    // y grows upwards: moving down the page decreases y.
    fw::LRect work = r;
    work.top -= 5;
    work.right -= 5;
    const int th = dc.textMetrics().height;
    std::string texts[10];
    // Without a model the texts stay empty, yet the rows still take their space, so the title
    // keeps its position.
    if (m_pModel) m_pModel->GetHeaderData(QelPrintDefault, texts, m_bReadNow);
    for (int i = 0; i < 4; ++i) {
        fw::LRect row{work.left, work.top, work.right, work.top - th};
        dc.drawText(row, texts[2 * i], fw::kDtSingleLine);
        row = {work.left, work.top, work.right, work.top - th};
        dc.drawText(row, texts[2 * i + 1], fw::kDtSingleLine | fw::kDtRight);
        m_lastHeader.push_back(texts[2 * i]);
        m_lastHeader.push_back(texts[2 * i + 1]);
        work.top -= th;
    }
    // With takeTime false the earlier m_printTime is printed again, so the first header of a
    // printout has to take the time.
    if (takeTime) m_printTime = m_now();
    const std::string title = TitleOf(printType) + FormatPrintTime(m_printTime);
    fw::LRect row{work.left, work.top, work.right, work.top - th};
    dc.drawText(row, title, fw::kDtSingleLine);
    m_lastHeader.push_back(title);
    // With r.top 0 and a text height of 200, the title starts at -805 and the rule is drawn at
    // -1010.
    const int y = work.top - th - 5;
    dc.moveTo(work.left, y);
    dc.lineTo(work.right, y);
    return 0;
}

int CPrintAid::PrintFooter(int, int page, fw::PrintDC& dc, const fw::LRect& r) {
    m_lastFooter.clear();
    std::string texts[6];
    CQel::GetFooterData(QelPrintDefault, texts);
    const int th = dc.textMetrics().height;
    dc.moveTo(r.left, r.top - 5);
    dc.lineTo(r.right, r.top - 5);
    const int top = r.top - 5 - th;
    fw::LRect row{r.left, top, r.right, top - th};
    dc.drawText(row, texts[4], fw::kDtSingleLine);
    const std::string pageText = "Page (" + std::to_string(page) + ")";
    row = {r.left, top, r.right, top - th};
    dc.drawText(row, pageText, fw::kDtSingleLine | fw::kDtCenter);
    m_lastFooter = {texts[4], pageText};
    return 0;
}
