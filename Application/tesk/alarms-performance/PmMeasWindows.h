// The measurement window (list, side bar, status bar, monitoring, log, printout and export) and the
// dialog that selects its measurements. Node reads run behind the progress window or on the core's
// timer, never on the window's thread.
#pragma once
#include <QDialog>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "alarms-performance/PmCheckedTree.h"
#include "shell/files/LogWriter.h"
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/frame/ApwDocument.h"
#include "shell/frame/BaseFrame.h"
#include "ui/Print.h"
// Qt's "slots" keyword would swallow the core's member names.
#pragma push_macro("slots")
#undef slots
#include "alarms-performance/core/PmMeasLines.h"
#include "alarms-performance/core/PmQelModel.h"
#pragma pop_macro("slots")

class CQelFile;
class QLabel;
class QStatusBar;
class QTimer;
class QWidget;

namespace tesk {
// The labels of the connected node's model.
CQelPmLabels PmMeasLabels();
// The supervision-block text of a selection tree item: near end "Unknown Supervision Block" and its
// number when the name is not known.
std::string PmMeasSbText(PmLabelSource& labels, const CPMMeasurement& slot, bool& known);
}  // namespace tesk

class CPMSelectMeasurementDlg : public QDialog {
public:
    // Tree item kinds.
    enum Kind { kUnit = 0, kLatest = 1, k15Min = 2, k24h = 3, kLatestChild = 4, kGroup = 5 };
    struct CPMItemData {
        int slot;
        int kind;
    };

    explicit CPMSelectMeasurementDlg(QWidget* parent = nullptr);
    void SetSlots(const std::vector<CPMMeasurement>& targets) { m_slots = targets; }
    const std::vector<CPMMeasurement>& GetSlots() const { return m_slots; }
    void SetPreset() { m_bPreset = true; }

    // Fills the tree from the core's database; the modal run calls it first. False when the database
    // could not be brought up to date (said to the user): the dialog is not shown.
    bool Init();
    // False: nothing selected (told) or nothing to store; the dialog stays.
    bool OnOK();
    int DoModal();
    CPMCheckedTreeCtrl* Tree() const { return m_pTree; }
    const CPMItemData& DataOf(QTreeWidgetItem* item) const;

private:
    void Walk(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*, const CPMItemData&)>& leaf);
    QTreeWidgetItem* Add(QTreeWidgetItem* parent, const std::string& text, int slot, int kind);

    std::vector<CPMMeasurement> m_slots;
    bool m_bPreset = false;
    CPMCheckedTreeCtrl* m_pTree = nullptr;
    std::vector<CPMItemData> m_map;
};

class CPMMeasurementLog : public CLogWriter {
public:
    // 0 logging on, 1 cancelled, 7 no file and the user said No.
    int AskAndCreate();
    bool HasFile() const {
        std::string p;
        GetFilePath(p);
        return !p.empty();
    }
    // One reading: the header block, then its lines. False when the file could not be written (said,
    // and the log closed).
    bool Flush(const std::vector<std::string>& lines, const std::string& localTime);
};

class CPMMeasurementChildWnd;

class CPMMeasurementView : public CBaseView, public fw::Printout {
public:
    explicit CPMMeasurementView(QWidget* parent = nullptr);
    ~CPMMeasurementView() override;

    void OnInitialUpdate() override;
    bool OnCommandHelp() override;
    // False when the node read failed: the list, its log and its read time stay as they were.
    bool RefreshList();
    void OnRefresh();
    void OnReselect();
    void OnMonitor();
    void SetMonitoring(bool on);
    void OnTimerTick();
    void StartLog();
    void StopLog() { m_bLogging = false; }
    void OnLoggingSwitch();
    // The bar names the file the log goes to.
    void ShowLogFile();
    // A log that could not be written: logging off, as the bar's switch would turn it.
    void StopLogging();
    // The window closes: monitoring stops with it and the selection is forgotten.
    void OnClose();

    std::vector<CMcPrintLine> BuildPrintLines() const;
    bool Export(CQelFile& file, const std::string& extension);
    std::string ExportBytes(const std::string& extension) const;

    bool onPreparePrinting(fw::PrintInfo& info) override;
    void onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrint(fw::PrintDC& dc, fw::PrintInfo& info) override;

    QTreeWidget* List() const { return m_pList; }
    std::vector<CPMMeasurement>& Slots() { return m_slots; }
    bool IsMonitoring() const { return m_bMonitoring; }
    bool IsLogging() const { return m_bLogging; }
    int Interval() const { return m_nInterval; }
    int TimeFrame() const { return m_nTimeFrame; }
    CPMMeasurementLog& Log() { return m_log; }
    QTimer* Timer() const { return m_pTimer; }
    CapwDocument* m_pDoc = nullptr;
    // The selection dialog's modal run; tests replace it.
    std::function<int(CPMSelectMeasurementDlg&)> runSelection;

private:
    CPMMeasurementChildWnd* Frame() const;
    void Status(int read, int monitoring, int wait);
    void FillList();
    std::string LabelOf(const CPMMeasurement& slot) const;
    // The read's result (negative: the slots stay as they were).
    long ReadFromNode();
    // The chosen targets of a new list take the last read's values of the same targets; the rest
    // are not read yet.
    void TakeEarlierValues(std::vector<CPMMeasurement>& chosen) const;
    // A read that got nothing: the list keeps the earlier read's rows under the not-read line, and the
    // log gets that line.
    void MarkReadFailed(long result);
    std::string FailedReadLine() const;
    bool RestartMonitoring();
    // Starts the core's timed passes; when it cannot, monitoring ends and the user is told why.
    bool StartCoreMonitoring();
    void ShowContextMenu(const QPoint& global);

    QTreeWidget* m_pList = nullptr;
    QTimer* m_pTimer = nullptr;
    std::vector<CPMMeasurement> m_slots;
    bool m_bMonitoring = false;
    bool m_bLogging = false;
    int m_nInterval = 60;
    int m_nTimeFrame = 60;
    std::int64_t m_nStart = 0;
    bool m_bWait = false;
    bool m_bEverRead = false;
    bool m_bReadFailed = false;
    bool m_bReadCancelled = false;
    std::vector<std::string> m_unread;  // what the last monitoring pass did not get, with why
    CPMMeasurementLog m_log;
    std::vector<CMcPrintLine> m_print;
};

class CPMMeasurementChildWnd : public CBaseFrame, public CAlarmMeasurementTestsFrameIF {
public:
    CPMMeasurementChildWnd();
    QStatusBar* GetStatusBar() override { return m_pStatus; }
    void SetView(QWidget* view) override;
    void UpdateStatusBar(int read, int monitoring, int rate, int wait) override;
    fw::MessagePort* GetMessagePort() override { return m_pPort; }
    QString PaneText(int pane) const;
    CAlarmMeasurementTestsWndDlgBar* Bar() const { return dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(m_pDlgBar); }

protected:
    CBaseWndDlgBar* MakeDlgBar() override { return new CAlarmMeasurementTestsWndDlgBar(8); }

private:
    QStatusBar* m_pStatus = nullptr;
    QLabel* m_panes[4] = {};
    fw::MessagePort* m_pPort = nullptr;
};

namespace tesk {
// Window kind 8, the performance core and the main frame's Measurements command; then the counter
// window, its dialogs and the RX-level tool.
void installPmMeasWindows();
}  // namespace tesk
