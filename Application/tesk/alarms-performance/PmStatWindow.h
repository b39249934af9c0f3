// The statistics window: per selected target (unit and supervision block) its statistics counters
// as current values, 15-minute or 24-hour history in a grid; side bar, printing and export.
#pragma once
#include <QTableWidget>
#include <QWidget>
#include <memory>
#include <vector>

// The core names a member "slots", which Qt takes for its keyword.
#pragma push_macro("slots")
#undef slots
#include "alarms-performance/core/PmStatistics.h"
#pragma pop_macro("slots")
#include "shell/frame/ApwDocument.h"
#include "shell/frame/BaseFrame.h"
#include "ui/Print.h"

class CQelFile;
class CapwFrameWnd;
class QComboBox;
class QLabel;
class QListWidget;
class QStatusBar;
class QTabBar;

class CPMStatisticsDoc : public CapwDocument {
public:
    CPMStatisticsDoc() { SetTitle("Statistics"); }
};

// The grid: fixed column widths and row heights.
class CFrmGrid : public QTableWidget {
public:
    explicit CFrmGrid(QWidget* parent = nullptr);
    // Fills the grid; history tabs get their columns fitted with the headings measured.
    void Show(const PmStatGrid& grid, bool fitHeadings);
    QString CellText(int row, int column) const;
    QString SideHeading(int row) const;
    QString TopHeading(int column) const;
};

class CPMStatisticsChildWnd;

class CPMStatisticTabCtrl : public QWidget {
public:
    enum Tab { kCurrent = 0, kHistory15 = 1, kHistory24 = 2 };

    explicit CPMStatisticTabCtrl(QWidget* parent);
    ~CPMStatisticTabCtrl() override;

    // The target entries of the frame's list box and drop-down: 1 without a model, else 0.
    int FillTargets();
    void ShowSelection();
    void Refresh();
    long ReadStatistics();
    // After a read: its time when it succeeded, else what went wrong (nothing for a Cancel).
    void ReportRead(long r);
    // 1 after OK, 2 after Cancel or without a model.
    int Reselect();

    void SetFrame(CPMStatisticsChildWnd* frame);
    CFrmGrid* Grid() const { return m_pGrid; }
    QTabBar* Tabs() const { return m_pTabs; }
    const std::vector<CPMMeasurement>& List() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    CPMStatisticsChildWnd* m_pFrame;
    QTabBar* m_pTabs = nullptr;
    CFrmGrid* m_pGrid = nullptr;
    std::vector<CPMMeasurement> m_list;
};

class CPMStatisticsView : public CBaseView, public fw::Printout {
public:
    explicit CPMStatisticsView(QWidget* parent = nullptr);
    ~CPMStatisticsView() override;

    void OnInitialUpdate() override;
    bool OnCommandHelp() override;
    void OnRefresh();
    bool Export(CQelFile& file, const std::string& extension);
    std::string ExportBytes(const std::string& extension);
    CPMStatisticTabCtrl* TabCtrl() const { return m_pTabCtrl; }
    CFrmPF& PrintForm() { return *m_pForm; }

    // fw::Printout
    bool onPreparePrinting(fw::PrintInfo& info) override;
    void onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrint(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onEndPrinting(fw::PrintDC& dc, fw::PrintInfo& info) override;

    CapwDocument* m_pDoc = nullptr;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    CPMStatisticsChildWnd* Frame() const;
    void NewForm();
    CPMStatisticTabCtrl* m_pTabCtrl = nullptr;
    std::unique_ptr<PmLabelSource> m_pLabels;
    std::unique_ptr<CFrmPF> m_pForm;
    bool m_bFirstUpdate = true;
};

// Target list and buttons on the right edge of the statistics window.
class CPMStatisticsDlgBar : public CBaseWndDlgBar {
public:
    bool InitDialogBar() override;
    QListWidget* Targets() const { return m_pTargets; }

private:
    QListWidget* m_pTargets = nullptr;
};

class CPMStatisticsChildWnd : public CBaseFrame {
public:
    CPMStatisticsChildWnd();
    ~CPMStatisticsChildWnd() override;
    QStatusBar* GetStatusBar() override { return m_pStatus; }
    void SetView(QWidget* view) override;

    // Both target controls hold the same entries; item data is the slot index.
    void ClearTargets();
    void AddTarget(const std::string& text, int slot);
    void SelectTarget(int entry);
    // The selected entry's slot index, -1 when none.
    int SelectedSlot() const;
    QListWidget* TargetList() const;
    QComboBox* TargetCombo() const { return m_pCombo; }
    // "Read" and the local time.
    void UpdateReadTime();
    QString PaneText() const;

    CPMStatisticTabCtrl* m_pTabCtrl = nullptr;

protected:
    CBaseWndDlgBar* MakeDlgBar() override { return new CPMStatisticsDlgBar; }

private:
    QStatusBar* m_pStatus = nullptr;
    QLabel* m_pRead = nullptr;
    QWidget* m_pTopBar = nullptr;
    QComboBox* m_pCombo = nullptr;
    bool m_bSyncing = false;
};

namespace tesk {
// Window kind 10, the main frame's statistics command and the performance core.
void installStatisticsWindow();
// The main frame's statistics command: database, then an open window or the selection and a new one.
void OpenStatistics(CapwFrameWnd& frame);
}  // namespace tesk
