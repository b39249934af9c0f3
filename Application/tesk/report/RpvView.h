// The configuration report window (window kind 5): headings that fold out into their items, export of
// the whole report, and printing with the page header.
#pragma once
#include <QListWidget>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "report/RpvReport.h"
#include "shell/frame/ApwDocument.h"
#include "shell/progress/PrgsCfgActor.h"
#include "ui/Commands.h"
#include "ui/Print.h"

class CQelFile;
class CPrintAid;
class CTeskApp;

class CRpvDoc : public CapwDocument {};

// Enter on a row acts like a double-click.
class CRpvListBox : public QListWidget {
public:
    explicit CRpvListBox(QWidget* parent = nullptr);
    std::function<void()> m_onReturn;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class CRpvView : public QWidget, public fw::CommandTarget, public fw::Printout {
public:
    // level: 1 units, 2 and sub-blocks, 3 and faults.
    CRpvView(CTeskApp& app, int level, QWidget* parent = nullptr);
    ~CRpvView() override;

    // Builds the report; when connected, reads its items from the node first (under the progress window).
    void OnInitialUpdate();
    void Rebuild();
    void ToggleHeading();
    // Writes the whole report into file; extension picks the separator.
    bool Export(CQelFile& file, const std::string& extension);
    void OnExportCommand();

    CRpvListBox* List() const { return m_pList; }
    CRpvReport& Report() { return *m_pReport; }
    int GetLevel() const { return m_nLevel; }
    // The entry a row shows (null for none).
    CRPVCoreIBase* EntryOfRow(int row) const;

    // Printing.
    void onBeginPrinting(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrint(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onEndPrinting(fw::PrintDC& dc, fw::PrintInfo& info) override;
    std::string documentName() const override { return "Report View"; }
    const std::vector<std::string>& PrintLines() const { return m_printLines; }
    const std::vector<CRpvPage>& Pages() const { return m_pages; }

    static constexpr int kPrintFontHeight = 14;
    static constexpr int kPrintTabLength = 40;
    static constexpr int kMargin = 50;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FillHeadings();
    void ReadFromNode();
    void InsertRow(int index, RpvPosition position);
    fw::LRect TextRect(const fw::LRect& drawRect) const;
    void DrawPrintLines(fw::PrintDC& dc, int x, int y, int first, int count);

    CTeskApp& m_app;
    int m_nLevel;
    CRpvListBox* m_pList;
    std::unique_ptr<CPrgsCfgActor> m_pActor;
    std::unique_ptr<CRpvReport> m_pReport;
    bool m_bInitialised = false;

    std::unique_ptr<CPrintAid> m_pPrintAid;
    std::vector<std::string> m_printLines;
    std::vector<CRpvPage> m_pages;
    bool m_bPrintTextBuilt = false;
    bool m_bPrintError = false;
    bool m_bFirstPage = true;
    bool m_bPaginated = false;
};
