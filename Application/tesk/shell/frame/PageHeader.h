// Header and footer of the program's printed text reports: the node's identity, the report title
// with the print time and a rule; a rule, the product title and the page number.
#pragma once
#include <ctime>
#include <functional>
#include <string>

#include "base/Clock.h"
#include "ui/PrintDC.h"

class CQel;

class CPrintAid {
public:
    explicit CPrintAid(CQel* model) : m_pModel(model) {}
    virtual ~CPrintAid() = default;

    int GetHeaderHeight(int printType, fw::PrintDC& dc, const fw::LRect& r, int& height);
    int PrintHeader(int printType, fw::PrintDC& dc, const fw::LRect& r, bool takeTime);
    int GetFooterHeight(int printType, int page, fw::PrintDC& dc, const fw::LRect& r, int& height);
    int PrintFooter(int printType, int page, fw::PrintDC& dc, const fw::LRect& r);

    // The header title of a print type (types outside 1-4 give the configuration report's).
    static std::string TitleOf(int printType);
    // The program's date and time form in local time; empty when the time can't be converted.
    static std::string FormatPrintTime(std::time_t t);
    std::time_t GetPrintTime() const { return m_printTime; }
    // Where the current time comes from (tests pin it).
    std::function<std::time_t()> m_now = [] { return base::wallNow(); };
    // The pages show values just read from the node: the header's identity follows the same rule.
    bool m_bReadNow = false;

    // The texts the last header and footer drew, row by row (left, right), then the title line.
    std::vector<std::string> m_lastHeader;
    std::vector<std::string> m_lastFooter;

private:
    static int PenWidth(fw::PrintDC& dc);
    CQel* m_pModel;
    std::time_t m_printTime = 0;
};
