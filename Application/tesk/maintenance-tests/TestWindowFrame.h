// Frame and document shared by the forced-controls, internal-tests and measurement-interface
// windows: the side bar, a three-pane status bar kept current by a 500-ms timer, and the link between
// the main frame's questions on closing or sending all and the window's view.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/frame/ApwDocument.h"
#include "shell/frame/BaseFrame.h"

class QLabel;
class QStatusBar;
class QTimer;

// What the frame and the document need of a test window's view.
class CTestingViewIF {
public:
    virtual ~CTestingViewIF() = default;
    // Scanner seconds of the active list's last scan that got its answers; 0: no active list or
    // nothing read yet.
    virtual std::int64_t GetActiveLastScanTime() = 0;
    // The active list's last scan had an item the node did not answer.
    virtual bool IsActiveScanFailed() { return false; }
    virtual int GetActiveScanInterval() = 0;
    virtual int GetActiveSecondsToNextScan() = 0;
    virtual bool IsAnyPageModified() = 0;
    // Each control whose value the node does not have yet carries the unsent mark; the others none.
    virtual void ShowUnsentMarks() = 0;
    // False keeps the window open (or stops the send-all).
    virtual bool SendBeforeClose(bool ask) = 0;
    // Every scan list of the view.
    virtual void SetScanInterval(int seconds) = 0;
    // The document closes while the node's model is still there: the scan lists stop and changes not
    // sent go back. The view's widgets may outlive the model; from then on they touch no model item.
    virtual void LeaveModel() = 0;
    // How many scans gave a verdict on the node's control time-out (0: the view does not read it),
    // and whether the node gave it in the last.
    virtual int GetTimeoutVerdicts(bool& lastGiven) {
        lastGiven = false;
        return 0;
    }
};

// Window kinds of the three test windows.
constexpr int kForcedControlsWindow = 12;
constexpr int kInternalTestsWindow = 13;
constexpr int kMeasurementInterfaceWindow = 14;

class CTestingChildWnd : public CBaseFrame, public CAlarmMeasurementTestsFrameIF {
public:
    explicit CTestingChildWnd(int kind);
    ~CTestingChildWnd() override;

    void SetView(QWidget* view) override;
    QStatusBar* GetStatusBar() override { return m_pStatus; }
    // The open view of this kind (through the main frame) takes the rate for all its lists.
    void SetScanInterval(int seconds) override;
    void ShowInterval(int seconds) override;
    // Scanner seconds; 0: nothing read yet. failed: the last read got no answer.
    void ShowReadTime(std::int64_t scanSeconds, bool failed = false);
    void ShowWait(int seconds);
    void OnTimer();
    void StopTimer();
    std::string PaneText(int pane) const;
    int Kind() const { return m_nKind; }
    // Clock of the read-time pane (tests fix it).
    static std::function<std::time_t()>& Now();

protected:
    CBaseWndDlgBar* MakeDlgBar() override;

private:
    void ShowNodeTimeout(CTestingViewIF& view);

    // The view's count of verdicts on the time-out, as last shown.
    int m_nTimeoutVerdictsShown = 0;
    int m_nKind;
    QStatusBar* m_pStatus;
    QLabel* m_panes[3];
    QTimer* m_pTimer;
};

class CTestingDoc : public CapwDocument {
public:
    bool HasPendingChanges() override;
    bool SendPendingChanges() override;
    bool SaveModified() override;
    void OnCloseDocument() override;

private:
    CTestingViewIF* View() const;
};

// The open view of a window kind, through the main frame; null without one.
CTestingViewIF* TestingViewOfKind(int kind);

class CTeskApp;
class CTstCore;
class CTstForcedControlCore;
namespace fw {
class MessagePort;
}

namespace mtst {
// Ties a test window's node engines and its scan core to the program's model and link and to the
// window's message port; the scan core reads the node's control time-out after each scan, and a refresh
// by the first engine clears its lists' read marks first. False without a connected node.
bool BindTestEngines(CTeskApp* app, std::initializer_list<CTstCore*> engines, CTstForcedControlCore& core,
                     fw::MessagePort& port, std::function<std::vector<int>()> listIds);
}  // namespace mtst
