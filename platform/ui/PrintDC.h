// Drawing in the program's logical units (0.01 inch, 0.1 mm, twips, ...; y grows upwards) on a
// QPainter, with the text metrics and text layout (word break, tab expansion) that printouts use.
#pragma once
#include <QColor>
#include <QFont>
#include <string>
#include <vector>

class QPainter;

namespace fw {

enum class MapMode {
    Text,       // device pixels, y down
    LoMetric,   // 0.1 mm
    HiMetric,   // 0.01 mm
    LoEnglish,  // 0.01 inch
    HiEnglish,  // 0.001 inch
    Twips,      // 1/1440 inch
};

// Logical units per inch of a mode (0 for Text).
double unitsPerInch(MapMode m);

// A rectangle in logical units; with y up, top is above bottom (top > bottom).
struct LRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return top > bottom ? top - bottom : bottom - top; }
};

struct LSize {
    int cx = 0, cy = 0;
};

struct TextMetrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

// drawText format bits, numbered as the original system's.
enum DrawTextFormat : unsigned {
    kDtLeft = 0x0,
    kDtCenter = 0x1,
    kDtRight = 0x2,
    kDtVCenter = 0x4,
    kDtBottom = 0x8,
    kDtWordBreak = 0x10,
    kDtSingleLine = 0x20,
    kDtExpandTabs = 0x40,
    kDtTabStop = 0x80,  // bits 8-15 give the tab length in average characters
    kDtNoClip = 0x100,
    kDtExternalLeading = 0x200,
    kDtCalcRect = 0x400,
    kDtNoPrefix = 0x800,
    kDtEndEllipsis = 0x8000,
};

// One laid-out line: characters [start, start + length) of the text.
struct TextLine {
    std::size_t start = 0;
    std::size_t length = 0;
};

class PrintDC {
public:
    // dpi of the device the painter draws on (printer resolution, or the screen's).
    PrintDC(QPainter& painter, double dpiX, double dpiY, bool printing);

    QPainter& painter() { return m_painter; }
    bool isPrinting() const { return m_printing; }

    void setMapMode(MapMode m) { m_mode = m; }
    MapMode mapMode() const { return m_mode; }
    void setWindowOrg(int x, int y) { m_winX = x, m_winY = y; }
    void setViewportOrg(double x, double y) { m_vpX = x, m_vpY = y; }

    // Logical <-> device.
    double toDeviceX(int x) const;
    double toDeviceY(int y) const;
    double toDeviceCx(int cx) const;  // lengths, always positive for positive input
    double toDeviceCy(int cy) const;
    int toLogicalX(double x) const;
    int toLogicalY(double y) const;
    int toLogicalCx(double cx) const;
    int toLogicalCy(double cy) const;
    // The device rectangle as logical units.
    LRect toLogical(double x, double y, double w, double h) const;

    // height > 0: cell height; height < 0: character height (as the original font request);
    // both in logical units.
    void setFont(int height, int weight = 400, bool italic = false, bool underline = false,
                 const std::string& face = {});
    const QFont& font() const { return m_font; }
    void setTextColor(const QColor& c) { m_textColor = c; }

    TextMetrics textMetrics() const;
    LSize textExtent(const std::string& text) const;
    // Extent with tabs expanded (tab stops every tabLength logical units from the start).
    LSize tabbedTextExtent(const std::string& text, int tabLength) const;

    // Text with its top-left cell corner at (x, y).
    void textOut(int x, int y, const std::string& text);
    // Tabs jump to the next multiple of tabLength from tabOrigin (<= 0: 8 average characters).
    // Returns the extent drawn.
    LSize tabbedTextOut(int x, int y, const std::string& text, int tabLength, int tabOrigin);
    // Lays out and draws text in r; returns the height used. With kDtCalcRect nothing is drawn and
    // r is set to the space the text needs.
    int drawText(LRect& r, const std::string& text, unsigned format, int rightMargin = 0);

    // Lines of text within width (logical), with word break and tabs as in drawText.
    std::vector<TextLine> layout(const std::string& text, int width, unsigned format, int tabLength) const;

    void moveTo(int x, int y);
    void lineTo(int x, int y);
    void rectangle(const LRect& r);
    void fillRect(const LRect& r, const QColor& c);

private:
    double measure(const std::string& s, std::size_t from, std::size_t to, double startX,
                   int tabLength) const;
    int tabLengthOf(unsigned format) const;

    QPainter& m_painter;
    double m_dpiX, m_dpiY;
    bool m_printing;
    MapMode m_mode = MapMode::Text;
    int m_winX = 0, m_winY = 0;
    double m_vpX = 0, m_vpY = 0;
    QFont m_font;
    QColor m_textColor = Qt::black;
    int m_curX = 0, m_curY = 0;
};

}  // namespace fw
