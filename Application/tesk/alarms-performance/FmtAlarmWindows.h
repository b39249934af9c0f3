// The current-alarms and alarm-history windows: list, side bar, status bar, printing, export and
// the alarm log. Node reads run on a reader thread; the window shows what they bring back.
#pragma once
#include <QDialog>
#include <QPointer>
#include <QTreeWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "alarms-performance/core/FmtRows.h"
#include "shell/files/LogWriter.h"
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/frame/ApwDocument.h"
#include "shell/frame/BaseFrame.h"
#include "ui/Print.h"
#include "ui/UiCalls.h"

class CQelFile;
struct FmtHistoryClear;
class CRegistryInfo;
class CTeskApp;
class QLabel;
class QStatusBar;
class QTimer;
class QTextEdit;

CTeskApp* AfxGetTeskApp();
// The application, as the alarm and performance windows reach it; null without one.
inline CTeskApp* app() {
    return AfxGetTeskApp();
}

// The list of an alarm window; its item data is the row index.
class CFMTAlarmsListCtrl : public QTreeWidget {
public:
    explicit CFMTAlarmsListCtrl(QWidget* parent = nullptr);
    // The remembered selection: true and its row index, else false and -1.
    bool GetSelectedItem(int& index) const;
    // The list item of that row (after a refill it need not be the current item); null when none.
    QTreeWidgetItem* SelectedRowItem() const;
    void Fill(const std::vector<CFMTAlarmObjUI>& rows, const std::vector<int>& order);
    void SelectRow(int index);
    // Hides (width 0) the first three columns as the settings ask.
    void ApplyColumnSettings();
    static QIcon RowIcon(int icon);
    // Widens the first four columns to their texts (Fill does it).
    void FitColumns();

    std::function<void(int column)> onColumnClicked;
    std::function<void(const QPoint& global)> onRightClicked;
    std::function<void()> onDoubleClicked;
};

namespace tesk {
// After a read under the progress window: when it failed because the node stopped answering (the
// link gave up waiting, or is lost), says so with what could not be done, and gives true.
bool TellNodeSilent(long result, const std::string& what);
// Asks for a new log file (offered as baseName and the date), creates it and writes firstLine; a file
// that cannot be created is named with the reason and forgotten. 0 logging on, 1 no log (cancelled or
// not created), 7 no file and the user said No.
int AskAndCreateLog(CLogWriter& log, const std::string& baseName, const std::string& firstLine,
                    unsigned questionIcon);
// Appends the lines to a running log; a file that cannot be written (removed, the disk full) is named
// with the reason, once, and the log closed: false, and the caller turns its logging off.
bool AppendToLog(CLogWriter& log, const std::vector<std::string>& lines);
}  // namespace tesk

// Runs one node read at a time on its own thread and hands the result to the window's thread.
class CFmtReader {
public:
    explicit CFmtReader(QObject* context);
    ~CFmtReader();
    bool Busy() const { return m_busy; }
    // False while a read runs. done runs on the window's thread unless the window is gone.
    bool Start(std::function<void()> work, std::function<void()> done);
    // Blocks until the running read is over (tests).
    void Join();
    // The window closes: a wait on the node ends at once, what the read brings back is dropped, and
    // the window's thread keeps serving (a password prompt of the read) until the reader is done.
    void Stop();
    // The user cancels: the wait on the node ends at once; done still runs, with Cancelled() true.
    void Cancel();
    bool Cancelled() const { return m_cancelled; }
    // The last read ended because the node did not answer (the link gave up waiting, or is lost).
    bool NodeSilent() const { return m_silent; }
    // "Reading..." and Cancel, shown while a read runs; made once, owned by parent.
    QWidget* Indicator(QWidget* parent);
    // The message for a read that failed: the node-does-not-answer one when the link gave up,
    // else what; empty for a cancelled read.
    std::string FailureText(const std::string& what) const;

private:
    void ShowWaiting(bool on);

    fw::UiCalls m_calls;  // the ended read's done, to the window's thread
    QPointer<QWidget> m_pIndicator;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_silent{false};
    std::thread m_thread;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_goOn{true};
    std::atomic<bool> m_done{true};
    bool m_closing = false;
};

// What the two alarm views share: rows, sorting, list fill, printing and export.
class CFmtAlarmViewBase : public CBaseView, public fw::Printout {
public:
    CFmtAlarmViewBase(fmt::RowKind kind, QWidget* parent = nullptr);
    ~CFmtAlarmViewBase() override;

    const std::vector<CFMTAlarmObjUI>& Rows() const { return m_rows; }
    int SortMode() const { return m_nSortMode; }
    CFMTAlarmsListCtrl* List() const { return m_pList; }
    CFmtReader& Reader() { return m_reader; }
    // The document whose title the view sets.
    CapwDocument* m_pDoc = nullptr;
    std::vector<int> DisplayOrder() const;
    void OnColumnClicked(int column);
    // Export: the header of the node and the rows in display order.
    bool Export(CQelFile& file, const std::string& extension);
    std::string ExportBytes(const std::string& extension) const;
    void OnAlarmHelp();
    // The window's own help page (the side bar's Help and F1).
    bool OnCommandHelp() override;
    // The help window's page for an alarm without a help page of its own: what the alarm's
    // information holds. notRead: why the node's troubleshooting text could not be read ("" when it was).
    void ShowAlarmHelpPage(const CFMTAlarmObjUI& row, const std::string& unitType, const std::string& notRead = {});

    // fw::Printout
    bool onPreparePrinting(fw::PrintInfo& info) override;
    void onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onPrint(fw::PrintDC& dc, fw::PrintInfo& info) override;
    void onEndPrinting(fw::PrintDC& dc, fw::PrintInfo& info) override;

protected:
    // Alarm Help of an alarm whose troubleshooting text is not read yet; the base shows what the row holds.
    virtual void ReadInformationForHelp(int index, const std::string& unitType);
    void SortAndFill();
    void RegisterCommonCommands(const char* exportTitle);
    void ShowContextMenu(const QPoint& global, const std::vector<std::pair<int, const char*>>& items);

    fmt::RowKind m_kind;
    CFMTAlarmsListCtrl* m_pList = nullptr;
    std::vector<CFMTAlarmObjUI> m_rows;
    fmt::CFMTPf m_print;
    int m_nSortMode = 7;
    CFmtReader m_reader;
    // The last list read failed or was cancelled: the window keeps its last "Read" time.
    bool m_bReadFailed = false;
    // A read brought a list: a failed read keeps it, else the window shows none.
    bool m_bEverRead = false;
    // The units the last read that brought a list could not read: the title, print, export and log
    // name them.
    std::vector<std::string> m_notRead;
    // The title after a read: goodTitle for the list shown, and what went wrong with the read.
    std::string ReadTitle(const char* window, const std::string& goodTitle) const;
};

class CFmtCurrentAlarmsLog : public CLogWriter {
public:
    // 0 logging on, 1 cancelled, 7 no file and the user said No.
    int AskForLogFile();
    // False when the file could not be written (said, and the log closed).
    bool LogAlarms(const std::vector<CFMTAlarmObjUI>& rows, const std::vector<int>& order,
                   const std::vector<std::string>& notRead = {});
    bool HasFile() const {
        std::string p;
        GetFilePath(p);
        return !p.empty();
    }
};

class CFMTCurrentAlarmsChildWnd;

class CFMTCurrentAlarmsView : public CFmtAlarmViewBase {
public:
    explicit CFMTCurrentAlarmsView(QWidget* parent = nullptr);
    ~CFMTCurrentAlarmsView() override;

    void OnInitialUpdate() override;
    // Starts a read; done (when given) runs after the rows were merged.
    void RefreshAlarms(std::function<void()> done = {});
    void OnRefresh();
    void OnMonitor();
    void OnAcknowledge();
    void OnUnacknowledge();
    // asHelp: the text goes to the alarm's help page instead of the troubleshooting dialog.
    void OnInformation(bool asHelp = false, const std::string& unitType = {});
    void OnTimerTick();
    void OnLoggingSwitch();
    // The bar names the file the log goes to.
    void ShowLogFile();
    // The window closes: monitoring stops with it.
    void OnClose();
    bool IsMonitoring() const { return m_bMonitoring; }
    bool IsLogging() const { return m_bLogging; }
    CFmtCurrentAlarmsLog& Log() { return m_log; }
    int Interval() const { return m_nInterval; }
    // The troubleshooting dialog; tests replace it.
    std::function<void(const std::string& text)> showTroubleshooting;

protected:
    void ReadInformationForHelp(int index, const std::string& unitType) override;

private:
    CFMTCurrentAlarmsChildWnd* Frame() const;
    void Status(int read, int wait);
    void LogRows();
    void SetMonitoring(bool on);

    CFmtCurrentAlarmsLog m_log;
    bool m_bMonitoring = false;
    bool m_bLogging = false;
    int m_nTimeFrame = 0;
    int m_nWait = 0;
    int m_nInterval = 0;
    bool m_bTitleUpdates = false;
    bool m_bMessageShown = false;
    QTimer* m_pTimer = nullptr;
};

class CFMTAlarmHistoryView : public CFmtAlarmViewBase {
public:
    explicit CFMTAlarmHistoryView(QWidget* parent = nullptr);
    ~CFMTAlarmHistoryView() override;
    void OnInitialUpdate() override;
    void RefreshHistory(std::function<void()> done = {});
    void OnRefresh();
    void OnClearHistory();
    bool CanClear() const;
    // The window closes: a reopened one reads the whole history again.
    void OnClose();
    // After a clear of the node's history: the events of the units the node cleared go from the list
    // at once. answered: the node answered every clear asked, and the window reads the whole history
    // again; otherwise it is not asked again, and once a unit was cleared the events still listed are
    // marked as from the read before, their units named as not read.
    void AfterClear(const FmtHistoryClear& outcome, bool answered);

private:
    bool m_bInitDone = false;
    bool m_bClosed = false;
};

class CFMTCurrentAlarmsChildWnd : public CBaseFrame, public CAlarmMeasurementTestsFrameIF {
public:
    CFMTCurrentAlarmsChildWnd();
    QStatusBar* GetStatusBar() override { return m_pStatus; }
    void SetView(QWidget* view) override;
    void UpdateStatusBar(int read, int monitoring, int rate, int wait) override;
    fw::MessagePort* GetMessagePort() override { return m_pPort; }
    QString PaneText(int pane) const;
    CAlarmMeasurementTestsWndDlgBar* Bar() const { return dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(m_pDlgBar); }

protected:
    CBaseWndDlgBar* MakeDlgBar() override { return new CAlarmMeasurementTestsWndDlgBar(2); }

private:
    QStatusBar* m_pStatus = nullptr;
    QLabel* m_panes[4] = {};
    fw::MessagePort* m_pPort = nullptr;
};

class CFMTAlarmHistoryChildWnd : public CBaseFrame, public CAlarmMeasurementTestsFrameIF {
public:
    CFMTAlarmHistoryChildWnd();
    QStatusBar* GetStatusBar() override { return m_pStatus; }
    void SetView(QWidget* view) override;
    void UpdateReadTime();
    QString PaneText() const;
    CAlarmMeasurementTestsWndDlgBar* Bar() const { return dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(m_pDlgBar); }

protected:
    CBaseWndDlgBar* MakeDlgBar() override { return new CAlarmMeasurementTestsWndDlgBar(3); }

private:
    QStatusBar* m_pStatus = nullptr;
    QLabel* m_pRead = nullptr;
};

class CFMTTroubleshootingInfoDlg : public QDialog {
public:
    explicit CFMTTroubleshootingInfoDlg(QWidget* parent = nullptr);
    void SetText(const std::string& text);

private:
    QTextEdit* m_pText = nullptr;
};

namespace tesk {
// Window kinds 2 and 3, the fault core, the main frame's alarm commands and the poller's status read.
void installAlarmWindows();
// The local time as "%H:%M:%S %d-%m-%Y".
std::string LocalTimeText();
// The application's settings; null without an application.
CRegistryInfo* AppSettings();
}  // namespace tesk
