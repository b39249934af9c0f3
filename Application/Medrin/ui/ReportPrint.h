// Printing of the wizard's report: its text, word-wrapped to the page, page after page.
#pragma once
#include <string>
#include <vector>

#include "ui/Print.h"

namespace medrin {

class CReportPrintout : public fw::Printout {
public:
    explicit CReportPrintout(std::string text) : m_text(std::move(text)) {}
    std::string documentName() const override { return "Diagnostic Wizard report"; }
    void onBeginPrinting(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrint(fw::PrintDC& dc, fw::PrintInfo& info) override;
    int Pages() const { return m_pages; }

private:
    std::string m_text;
    std::vector<std::string> m_lines;
    int m_linesPerPage = 0;
    int m_pages = 0;
    bool m_laidOut = false;
};

}  // namespace medrin
