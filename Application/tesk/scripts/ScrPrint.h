// Printing of the script window: the script's pages, then the log's, each with the page header and footer.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ui/Print.h"

// Declares a print job that carries the script and the log as two separate strings, with laid-out
// lines and a page count kept apart for each. It overrides the printing framework's hooks and lets
// callers read the counts and one flag.
class CQel;
class CPrintAid;

class CScrPrintout : public fw::Printout {
public:
    CScrPrintout(std::string script, std::string log, CQel* model);
    // Declared without a body because CPrintAid is incomplete here, and unique_ptr needs the full
    // type to delete it.
    ~CScrPrintout() override;
    std::string documentName() const override { return "Script Tool"; }
    void onBeginPrinting(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrint(fw::PrintDC& dc, fw::PrintInfo& info) override;

    int CommandPages() const { return m_nCommandPages; }
    int LogPages() const { return m_nLogPages; }
    bool PaperTooSmall() const { return m_bEnd; }

private:
    std::vector<std::string> Layout(fw::PrintDC& dc, const std::string& text, int width) const;

    std::string m_script, m_log;
    CQel* m_pModel;
    std::unique_ptr<CPrintAid> m_pAid;
    bool m_bFirstHeader = true;
    bool m_bLaidOut = false;
    bool m_bEnd = false;
    int m_nLinesPerPage = 0;
    int m_nCommandPages = 0, m_nLogPages = 0;
    std::vector<std::string> m_scriptLines, m_logLines;
};
