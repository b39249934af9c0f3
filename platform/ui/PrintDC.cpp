/*
 * Converts logical coordinates to device pixels and back, and measures, breaks and draws text and
 * simple shapes on a QPainter. Measuring and layout work in device pixels as doubles and are
 * rounded to whole logical units only when a result is returned, so errors do not add up along a
 * line. drawText takes its lines from layout, which uses measure when tabs are expanded. Mapping
 * mode, origins, font, text colour and pen position are state that later calls use. The font's
 * pixel size is fixed when setFont runs, so the mapping mode has to be set before it.
 */
#include "ui/PrintDC.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/Text.h"

namespace fw {

// One inch is 25.4 mm, hence 254 units of 0.1 mm. The 0 for Text tells scaleOf that the mode has
// no physical size.
double unitsPerInch(MapMode m) {
    switch (m) {
        case MapMode::LoMetric:
            return 254.0;
        case MapMode::HiMetric:
            return 2540.0;
        case MapMode::LoEnglish:
            return 100.0;
        case MapMode::HiEnglish:
            return 1000.0;
        case MapMode::Twips:
            return 1440.0;
        case MapMode::Text:
            break;
    }
    return 0.0;
}

// A resolution of zero or less falls back to 96. The starting font is 12 pixels high, since the
// mode is still Text here.
PrintDC::PrintDC(QPainter& painter, double dpiX, double dpiY, bool printing)
    : m_painter(painter), m_dpiX(dpiX > 0 ? dpiX : 96), m_dpiY(dpiY > 0 ? dpiY : 96), m_printing(printing) {
    setFont(-12);
}

namespace {
// Device pixels per logical unit: at 600 dpi LoEnglish gives 600 / 100 = 6, while Text gives 1 at
// any resolution.
double scaleOf(MapMode m, double dpi) {
    const double upi = unitsPerInch(m);
    return upi > 0 ? dpi / upi : 1.0;
}
}  // namespace

// The window origin is subtracted in logical units before scaling, and the viewport origin is
// added in pixels after it.
double PrintDC::toDeviceX(int x) const {
    return (x - m_winX) * scaleOf(m_mode, m_dpiX) + m_vpX;
}
double PrintDC::toDeviceY(int y) const {
    // With both origins at 0, LoEnglish at 600 dpi puts y = -100 at pixel 600, one inch down the
    // page.
    const double s = scaleOf(m_mode, m_dpiY);
    // Every mode but Text has y growing upwards.
    return m_mode == MapMode::Text ? (y - m_winY) * s + m_vpY : -(y - m_winY) * s + m_vpY;
}
double PrintDC::toDeviceCx(int cx) const {
    return cx * scaleOf(m_mode, m_dpiX);
}
double PrintDC::toDeviceCy(int cy) const {
    return cy * scaleOf(m_mode, m_dpiY);
}
// Rounds to the nearest unit, so a round trip may shift a pixel position: at 6 pixels per unit,
// pixel 604 becomes 101, which maps back to 606.
int PrintDC::toLogicalX(double x) const {
    return static_cast<int>(std::lround((x - m_vpX) / scaleOf(m_mode, m_dpiX))) + m_winX;
}
int PrintDC::toLogicalY(double y) const {
    const double s = scaleOf(m_mode, m_dpiY);
    // Rounded before the sign is turned, so the result is the exact mirror of the Text case.
    const long v = std::lround((y - m_vpY) / s);
    return static_cast<int>(m_mode == MapMode::Text ? v : -v) + m_winY;
}
int PrintDC::toLogicalCx(double cx) const {
    return static_cast<int>(std::lround(cx / scaleOf(m_mode, m_dpiX)));
}
int PrintDC::toLogicalCy(double cy) const {
    return static_cast<int>(std::lround(cy / scaleOf(m_mode, m_dpiY)));
}

// The corners are converted, not the size, so with y up the bottom comes out below the top: 4800 x
// 6600 pixels at 600 dpi in LoEnglish with origins at 0 give right 800 and bottom -1100.
LRect PrintDC::toLogical(double x, double y, double w, double h) const {
    return LRect{toLogicalX(x), toLogicalY(y), toLogicalX(x + w), toLogicalY(y + h)};
}

void PrintDC::setFont(int height, int weight, bool italic, bool underline, const std::string& face) {
    QFont f;
    if (!face.empty()) f.setFamily(toQ(face));
    // Weights 100..900 map onto Qt's scale of the same numbers.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight <= 0 ? 400 : weight, 100, 900)));
    f.setItalic(italic);
    f.setUnderline(underline);
    // A height of 0 is taken as -12. The sign only chooses between character and cell height, so
    // the size itself is made positive and at least one pixel.
    const double want = std::max(1.0, std::abs(toDeviceCy(height == 0 ? -12 : height)));
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(want))));
    if (height > 0) {
        // A positive height asks for the cell height, leading included.
        const double cell = QFontMetricsF(f, m_painter.device()).height();
        // The font was first made want pixels high and its cell measured; scaling by want / cell
        // brings the cell to the wanted height. With want 72 and a measured cell of 84, the size
        // becomes 5184 / 84, rounded to 62.
        if (cell > 0) f.setPixelSize(std::max(1, static_cast<int>(std::lround(want * want / cell))));
    }
    m_font = f;
}

TextMetrics PrintDC::textMetrics() const {
    const QFontMetricsF fm(m_font, m_painter.device());
    TextMetrics t;
    t.ascent = toLogicalCy(fm.ascent());
    t.descent = toLogicalCy(fm.descent());
    // Rounded from the exact sum, so it can differ by one from ascent plus descent: 10.4 and 3.4
    // in Text mode give 10 and 3, but a height of 14.
    t.height = toLogicalCy(fm.ascent() + fm.descent());
    t.internalLeading = std::max(0, t.height - toLogicalCy(m_font.pixelSize()));
    t.externalLeading = toLogicalCy(fm.leading());
    // At least 1, so that tab lengths derived from it do not become zero.
    t.aveCharWidth = std::max(1, toLogicalCx(fm.averageCharWidth()));
    t.maxCharWidth = toLogicalCx(fm.maxWidth());
    return t;
}

// Width in device pixels of the characters from "from" up to, not including, "to". Tab stops are
// multiples of the tab length counted from x = 0, so startX matters when the range contains tabs.
double PrintDC::measure(const std::string& s, std::size_t from, std::size_t to, double startX,
                        int tabLength) const {
    const QFontMetricsF fm(m_font, m_painter.device());
    const double tab = tabLength > 0 ? toDeviceCx(tabLength) : 8 * fm.averageCharWidth();
    double x = startX;
    std::size_t run = from;
    // Runs one step past the last character to flush the final run; i == to is tested first, so
    // s[to] is not read.
    for (std::size_t i = from; i <= to; ++i) {
        if (i == to || s[i] == '\t') {
            if (i > run) x += fm.horizontalAdvance(toQ(s.substr(run, i - run)));
            // Jumps to the next stop strictly after x: with stops every 40, 50 goes to 80 and 80
            // goes to 120. The tiny addend keeps an x that rounding left just short of a stop from
            // getting a tab of no width.
            if (i < to && tab > 0) x = (std::floor(x / tab + 1e-9) + 1) * tab;
            run = i + 1;
        }
    }
    return x - startX;
}

LSize PrintDC::textExtent(const std::string& text) const {
    const QFontMetricsF fm(m_font, m_painter.device());
    return LSize{toLogicalCx(fm.horizontalAdvance(toQ(text))), toLogicalCy(fm.ascent() + fm.descent())};
}

LSize PrintDC::tabbedTextExtent(const std::string& text, int tabLength) const {
    const QFontMetricsF fm(m_font, m_painter.device());
    return LSize{toLogicalCx(measure(text, 0, text.size(), 0, tabLength)),
                 toLogicalCy(fm.ascent() + fm.descent())};
}

void PrintDC::textOut(int x, int y, const std::string& text) {
    const QFontMetricsF fm(m_font, m_painter.device());
    m_painter.save();
    m_painter.setFont(m_font);
    m_painter.setPen(m_textColor);
    // Qt places text by its baseline, so the ascent moves it down from the cell's top. It is added
    // in pixels, where y always grows downwards, whatever the mapping mode.
    m_painter.drawText(QPointF(toDeviceX(x), toDeviceY(y) + fm.ascent()), toQ(text));
    m_painter.restore();
}

LSize PrintDC::tabbedTextOut(int x, int y, const std::string& text, int tabLength, int tabOrigin) {
    const QFontMetricsF fm(m_font, m_painter.device());
    // Stops are counted from tabOrigin rather than from x, so columns line up between texts that
    // start at different places. Text left of the origin works too: at -30 with stops every 100,
    // the next stop is the origin itself.
    const double originDev = toDeviceX(tabOrigin);
    const double tab = tabLength > 0 ? toDeviceCx(tabLength) : 8 * fm.averageCharWidth();
    double dx = toDeviceX(x);
    const double baseline = toDeviceY(y) + fm.ascent();
    m_painter.save();
    m_painter.setFont(m_font);
    m_painter.setPen(m_textColor);
    std::size_t run = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\t') {
            if (i > run) {
                const QString part = toQ(text.substr(run, i - run));
                m_painter.drawText(QPointF(dx, baseline), part);
                dx += fm.horizontalAdvance(part);
            }
            if (i < text.size() && tab > 0)
                dx = originDev + (std::floor((dx - originDev) / tab + 1e-9) + 1) * tab;
            run = i + 1;
        }
    }
    m_painter.restore();
    // The extent includes the jump of a trailing tab, so the next piece of text can start at x
    // plus cx.
    return LSize{toLogicalCx(dx - toDeviceX(x)), toLogicalCy(fm.ascent() + fm.descent())};
}

int PrintDC::tabLengthOf(unsigned format) const {
    const int avg = textMetrics().aveCharWidth;
    // The second byte of the format is the count: 4 with an average width of 7 gives stops every
    // 28 units.
    if (format & kDtTabStop) return avg * static_cast<int>((format >> 8) & 0xFF);
    return avg * 8;
}

// Returns offsets into text, not copies, so the lines hold only for the same string. Empty text
// gives one empty line, and so does the end of a text that closes with a line break: "a" plus a
// line feed yields two lines.
std::vector<TextLine> PrintDC::layout(const std::string& text, int width, unsigned format,
                                      int tabLength) const {
    std::vector<TextLine> lines;
    const bool tabs = (format & kDtExpandTabs) != 0;
    const int tabLen = tabs ? tabLength : 0;
    // A negative width counts as zero, which with word break leaves one character per line.
    const double maxW = toDeviceCx(std::max(0, width));
    auto widthOf = [&](std::size_t from, std::size_t to) {
        if (tabs) return measure(text, from, to, 0, tabLen);
        std::string part = text.substr(from, to - from);
        return QFontMetricsF(m_font, m_painter.device()).horizontalAdvance(toQ(part));
    };
    std::size_t pos = 0;
    const std::size_t n = text.size();
    // Line breaks are not looked for here; the whole text is one line, whatever its width.
    if (format & kDtSingleLine) {
        lines.push_back({0, n});
        return lines;
    }
    while (pos <= n) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = n;
        std::size_t paraEnd = end;
        // Drops the carriage return of a CR LF pair, so that it is neither measured nor drawn.
        if (paraEnd > pos && text[paraEnd - 1] == '\r') --paraEnd;
        if (!(format & kDtWordBreak)) {
            lines.push_back({pos, paraEnd - pos});
        } else {
            std::size_t start = pos;
            // The body runs at least once, so an empty paragraph still produces its empty line.
            do {
                // Longest run of whole words that fits; a word wider than the line is cut.
                std::size_t fit = start;
                std::size_t i = start;
                // Adds one word or one blank at a time. With room for seven equal characters, "one
                // two three" takes "one", the blank and "two"; the next blank would be the eighth,
                // so the line ends there and "three" starts the next.
                while (i < paraEnd) {
                    std::size_t wordEnd = i;
                    while (wordEnd < paraEnd && text[wordEnd] != ' ' && text[wordEnd] != '\t') ++wordEnd;
                    if (wordEnd == i) ++wordEnd;  // a blank or tab on its own
                    if (widthOf(start, wordEnd) > maxW + 0.01) break;
                    fit = wordEnd;
                    i = wordEnd;
                }
                if (fit == start) {
                    // Not even one word: as many characters as fit, at least one.
                    std::size_t c = start + 1;
                    while (c < paraEnd && widthOf(start, c + 1) <= maxW + 0.01) ++c;
                    // In an empty paragraph c already lies past the end, so it is pulled back.
                    // Otherwise fit is at least start + 1, which makes sure the loop moves on.
                    fit = std::min(c, paraEnd);
                }
                // Blanks at the end of a line are left out of it, so they do not shift centred or
                // right-aligned text. Those at the break are skipped below, while blanks that open
                // a paragraph stay.
                std::size_t shown = fit;
                while (shown > start && text[shown - 1] == ' ') --shown;
                lines.push_back({start, shown - start});
                start = fit;
                while (start < paraEnd && text[start] == ' ') ++start;
            } while (start < paraEnd);
        }
        if (end == n) break;
        pos = end + 1;
    }
    return lines;
}

int PrintDC::drawText(LRect& r, const std::string& text, unsigned format, int rightMargin) {
    const QFontMetricsF fm(m_font, m_painter.device());
    const int tabLen = tabLengthOf(format);
    // The right margin narrows only the width used for word break; alignment, ellipsis and
    // clipping use the whole rectangle.
    const int width = r.width() - std::max(0, rightMargin);
    const std::vector<TextLine> lines = layout(text, width, format, tabLen);
    double lineH = fm.ascent() + fm.descent();
    if (format & kDtExternalLeading) lineH += fm.leading();
    const double total = lineH * static_cast<double>(lines.size());
    // Sorted in device pixels, since which edge has the larger value depends on the mapping mode
    // and on the caller's rectangle.
    const double devLeft = std::min(toDeviceX(r.left), toDeviceX(r.right));
    const double devRight = std::max(toDeviceX(r.left), toDeviceX(r.right));
    const double devTop = std::min(toDeviceY(r.top), toDeviceY(r.bottom));
    const double devBottom = std::max(toDeviceY(r.top), toDeviceY(r.bottom));

    auto lineText = [&](const TextLine& l) { return text.substr(l.start, l.length); };
    auto lineWidth = [&](const TextLine& l) {
        return (format & kDtExpandTabs) ? measure(text, l.start, l.start + l.length, 0, tabLen)
                                        : fm.horizontalAdvance(toQ(lineText(l)));
    };

    if (format & kDtCalcRect) {
        double widest = 0;
        for (const TextLine& l : lines) widest = std::max(widest, lineWidth(l));
        r.right = r.left + toLogicalCx(widest);
        const int h = toLogicalCy(total);
        // Left and top stay fixed and the bottom moves down the page: from top 0 a height of 34
        // gives 34 in Text mode and -34 in the others.
        r.bottom = m_mode == MapMode::Text ? r.top + h : r.top - h;
        return h;
    }

    double y = devTop;
    if ((format & kDtSingleLine) && (format & kDtVCenter)) y = devTop + (devBottom - devTop - lineH) / 2;
    if ((format & kDtSingleLine) && (format & kDtBottom)) y = devBottom - lineH;
    m_painter.save();
    m_painter.setFont(m_font);
    m_painter.setPen(m_textColor);
    if (!(format & kDtNoClip))
        m_painter.setClipRect(QRectF(devLeft, devTop, devRight - devLeft, devBottom - devTop));
    for (const TextLine& l : lines) {
        std::string s = lineText(l);
        double w = lineWidth(l);
        // Characters are dropped from the end until the rest fits together with the dots; if
        // nothing fits, the dots stand alone. The width is then measured again, because the
        // alignment below depends on it.
        if ((format & kDtEndEllipsis) && w > devRight - devLeft) {
            while (!s.empty() && fm.horizontalAdvance(toQ(s + "...")) > devRight - devLeft) s.pop_back();
            s += "...";
            w = fm.horizontalAdvance(toQ(s));
        }
        double x = devLeft;
        if (format & kDtCenter) x = devLeft + (devRight - devLeft - w) / 2;
        if (format & kDtRight) x = devRight - w;
        if (format & kDtExpandTabs) {
            const QFontMetricsF m(m_font, m_painter.device());
            const double tab = toDeviceCx(tabLen);
            double dx = x;
            std::size_t run = 0;
            for (std::size_t i = 0; i <= s.size(); ++i) {
                if (i == s.size() || s[i] == '\t') {
                    if (i > run) {
                        const QString part = toQ(s.substr(run, i - run));
                        m_painter.drawText(QPointF(dx, y + fm.ascent()), part);
                        dx += m.horizontalAdvance(part);
                    }
                    // Stops count from the line's own start x, as they did when lineWidth measured
                    // it, so aligned lines keep the width they were placed by.
                    if (i < s.size() && tab > 0) dx = x + (std::floor((dx - x) / tab + 1e-9) + 1) * tab;
                    run = i + 1;
                }
            }
        } else {
            m_painter.drawText(QPointF(x, y + fm.ascent()), toQ(s));
        }
        y += lineH;
    }
    m_painter.restore();
    // Counts the height of the laid-out lines even where clipping cut them off, so a caller can
    // compare it with its rectangle.
    return toLogicalCy(total);
}

void PrintDC::moveTo(int x, int y) {
    m_curX = x, m_curY = y;
}

void PrintDC::lineTo(int x, int y) {
    m_painter.drawLine(QPointF(toDeviceX(m_curX), toDeviceY(m_curY)), QPointF(toDeviceX(x), toDeviceY(y)));
    // The end becomes the next start, so successive calls draw a connected path. The position is
    // kept in logical units and follows a later change of mapping.
    moveTo(x, y);
}

void PrintDC::rectangle(const LRect& r) {
    const double x1 = toDeviceX(r.left), x2 = toDeviceX(r.right);
    const double y1 = toDeviceY(r.top), y2 = toDeviceY(r.bottom);
    // The corners are sorted because y may run either way; outline and filling come from the
    // painter's current pen and brush.
    m_painter.drawRect(
        QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2))));
}

void PrintDC::fillRect(const LRect& r, const QColor& c) {
    const double x1 = toDeviceX(r.left), x2 = toDeviceX(r.right);
    const double y1 = toDeviceY(r.top), y2 = toDeviceY(r.bottom);
    m_painter.fillRect(
        QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2))), c);
}

}  // namespace fw
