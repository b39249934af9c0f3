// The error-counter window (list, side bar, read time, printout and export), the dialog that selects
// its supervision blocks and the dialog that resets counters on the node.
#pragma once
#include <QDialog>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "alarms-performance/PmCheckedTree.h"
#include "shell/frame/ApwDocument.h"
#include "shell/frame/BaseFrame.h"
#include "ui/Print.h"
// Qt's "slots" keyword would swallow the core's member names.
#pragma push_macro("slots")
#undef slots
#include "alarms-performance/core/PmCounterLines.h"
#pragma pop_macro("slots")

class CQelFile;
class QLabel;
class QStatusBar;

class CPMSelectCounterDlg : public QDialog {
public:
    explicit CPMSelectCounterDlg(QWidget* parent = nullptr);
    void SetSlots(const std::vector<CPMMeasurement>& targets) { m_slots = targets; }
    void SetPreset() { m_bPreset = true; }
    // The selected targets, packed.
    std::vector<CPMMeasurement> GetSelectedSlots() const;

    // False when the database could not be brought up to date (said): the dialog is not shown.
    bool Init();
    bool OnOK();
    int DoModal();
    CPMCheckedTreeCtrl* Tree() const { return m_pTree; }

private:
    std::vector<CPMMeasurement> m_slots;
    bool m_bPreset = false;
    CPMCheckedTreeCtrl* m_pTree = nullptr;
};

class ResetUnitsDlg : public QDialog {
public:
    explicit ResetUnitsDlg(QWidget* parent = nullptr);
    // False when the database could not be built (said): the dialog is not shown.
    bool Init();
    // Asks, then writes one reset item per checked entry behind the progress window and shows what the
    // node refused; false when no reset reached the node (the dialog then closes as cancelled). With
    // nothing ticked it says so and sends nothing; the dialog stays open.
    bool OnOK();
    int DoModal();
    CPMCheckedTreeCtrl* Tree() const { return m_pTree; }
    const std::vector<PmResetEntry>& Entries() const { return m_entries; }
    // The unit's equipment name as the model holds it; empty when it has none, "Not read" when the node
    // did not give it.
    static std::string GetUnitName(int unit);

private:
    void Mark(QTreeWidgetItem* item);
    CPMCheckedTreeCtrl* m_pTree = nullptr;
    std::vector<PmResetEntry> m_entries;
    bool m_bNothingPicked = false;
};

class CPMErrorCounterView : public CBaseView, public fw::Printout {
public:
    explicit CPMErrorCounterView(QWidget* parent = nullptr);
    ~CPMErrorCounterView() override;
    void OnInitialUpdate() override;
    bool OnCommandHelp() override;
    void RefreshCounters();
    // 1 without a node model; -1 when the read failed (the rows and their read time stay, marked not
    // read in the list, the printout and the export); else reads and fills, 0.
    int ReadAndFill();
    void Reselect();
    void OnClose();

    bool Export(CQelFile& file, const std::string& extension);
    std::string ExportBytes(const std::string& extension) const;
    // The rows of the last read that got answers.
    std::vector<PmCounterRow> Rows() const { return m_readRows; }
    // What the printout lists: the read lines (each a row of its own), then the rows.
    std::vector<PmCounterRow> PrintRows() const;

    bool onPreparePrinting(fw::PrintInfo& info) override;
    void onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrint(fw::PrintDC& dc, fw::PrintInfo& info) override;

    QTreeWidget* List() const { return m_pList; }
    std::vector<CPMMeasurement>& Slots() { return m_slots; }
    CapwDocument* m_pDoc = nullptr;
    std::function<int(CPMSelectCounterDlg&)> runSelection;

private:
    void UpdateStatusBar();
    void ShowContextMenu(const QPoint& global);
    // The list: the not-read line of a read that got nothing, over the rows of the last read that got
    // answers.
    void FillList();
    // The lines above the rows in the printout and the export: the read the rows came from, and the
    // not-read line.
    std::vector<std::string> ReadLines() const;
    QTreeWidget* m_pList = nullptr;
    std::vector<CPMMeasurement> m_slots;
    std::vector<PmCounterRow> m_print;
    // What the last read that got answers gave, and when.
    std::vector<PmCounterRow> m_readRows;
    std::string m_readTime;
    bool m_bClosed = false;
    bool m_bReadFailed = false;
    bool m_bReadCancelled = false;
    bool m_bEverRead = false;
};

// The counter window's side bar: Reset counters, Reselect, Refresh, Close and Help.
class CPmCounterBar : public CBaseWndDlgBar {
public:
    bool InitDialogBar() override;
};

class CPMErrorCounterChildWnd : public CBaseFrame {
public:
    CPMErrorCounterChildWnd();
    QStatusBar* GetStatusBar() override { return m_pStatus; }
    void SetView(QWidget* view) override;
    void UpdateStatusBar(const std::string& readTime);
    QString PaneText() const;

protected:
    CBaseWndDlgBar* MakeDlgBar() override { return new CPmCounterBar; }

private:
    QStatusBar* m_pStatus = nullptr;
    QLabel* m_pRead = nullptr;
};
