// The side bar of the alarm, measurement and test windows: refresh rate, logging, far ends and the
// node's control timeout, adapted to the window it sits in.
#pragma once
#include <string>

#include "base/MessageTarget.h"
#include "shell/frame/BaseFrame.h"

class CCfgObject;
class CQel;
class QLineEdit;
class QListWidget;
class CSpinArrows;
namespace fw {
class MessagePort;
}

// What the bar asks of the window frame it sits in; the alarm, measurement and test frames implement it.
class CAlarmMeasurementTestsFrameIF {
public:
    virtual ~CAlarmMeasurementTestsFrameIF() = default;
    // Alarm and measurement frames: the status bar's read, monitoring, interval and wait panes.
    virtual void UpdateStatusBar(int /*read*/, int /*monitoring*/, int /*rate*/, int /*wait*/) {}
    // Test frames: their scan lists' interval and the "Interval %d secs" pane.
    virtual void SetScanInterval(int /*seconds*/) {}
    virtual void ShowInterval(int /*seconds*/) {}
    // Loopbacks: the far-end timeout item of the current page, null when it has none.
    virtual CCfgObject* GetFarEndTimeoutItem() { return nullptr; }
    // Where the logging messages go; null: nobody listens.
    virtual fw::MessagePort* GetMessagePort() { return nullptr; }
};

class CAlarmMeasurementTestsWndDlgBar : public CBaseWndDlgBar {
public:
    // The window kind of the frame (2, 3, 8, 15, or 12-14); it gives the bar kind.
    explicit CAlarmMeasurementTestsWndDlgBar(int windowKind);

    // Bar kind of a window kind: 0 current alarms, 1 alarm history, 2 measurements, 3 loopbacks,
    // 4 forced controls, internal tests and measurement interface; -1 for other windows.
    static int BarKindOf(int windowKind);
    // The bar template of a bar kind.
    static unsigned TemplateOf(int barKind);

    bool InitDialogBar() override;
    void SetControlTimeout(int seconds) override;
    void ControlTimeoutNotRead() override;
    void ClearTimeoutModified() override;

    void AttachFarEndTimeout(CCfgObject* item);
    // Reads the far node's timeout into its item (not one the user typed); a refusal or silence is said.
    void ReadFarEndTimeout(CCfgObject* item);
    void ApplyFarEndSelection();
    void ExchangeLoggingSetting(bool save);
    // Names the log file the window writes (empty: none) beside the log box, the folder in its tip.
    void ShowLogFile(const std::string& path);
    void ShowRefreshRate(int seconds);
    // Shows the control timeout's current value (another test window's edit, or the node's); the
    // bar's unsent mark follows the item's.
    void ShowControlTimeoutValue(int seconds);
    // The node's control timeout is not known (its read failed): the edit is empty unless it holds
    // an unsent value.
    void ShowControlTimeoutNotRead();

    int GetBarKind() const { return m_nBarKind; }
    int GetWindowKind() const { return m_nWindowKind; }
    int GetRate() const { return m_nRate; }
    bool GetLogging() const { return m_bLogging; }
    // The timeout shown; kNotRead while the node's is not known.
    static constexpr int kNotRead = -1;
    int GetTimeout() const { return m_nTimeout; }
    bool IsTimeoutModified() const { return m_bTimeoutModified; }
    int GetFarEndTimeout() const { return m_nFeTimeout; }
    bool IsFarEndTimeoutModified() const { return m_bFeTimeoutModified; }
    CCfgObject* GetControlTimeoutItem() const { return m_pTimeoutItem; }

    // Rate, timeout and far-end timeout edits losing the focus (also called by the focus filter).
    bool OnRateKillFocus();
    bool OnTimeoutKillFocus();
    bool OnFarEndTimeoutKillFocus();
    void OnLogClicked();

    // Why a far end the far ends' read left out is missing ("The far node behind this hop was not read
    // ..."), and what the user cannot have of it (lost: "its alarms cannot be read").
    static std::string FarEndNotReadText(long result, const std::string& what,
                                         const std::string& lost = "its alarms cannot be read");

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    static CQel* timeoutModel();
    void BuildControls();
    void FillFarEndList();
    // The reason alone, short enough for the list item's own text.
    static std::string FarEndNotReadReason(long result, const std::string& what);
    void ShowTimeoutItem();
    void OnTimeoutChanged();
    void OnFarEndTimeoutChanged();
    void ApplyRate();
    void SaveLogging();
    void SyncOtherTimeouts();
    // Sets an edit's text without running the bar's change handling.
    void SetEditQuietly(QLineEdit* edit, int value);
    bool CheckRange(QLineEdit* edit, const char* prefix, int lo, int hi);
    CAlarmMeasurementTestsFrameIF* FrameIF() const;
    base::MessageId LoggingMessage() const;
    bool* LoggingSetting() const;
    int* RateSetting() const;

    bool m_bUpdating = false;
    int m_nWindowKind;
    int m_nBarKind;
    QLineEdit* m_pRateEdit = nullptr;
    CSpinArrows* m_pRateSpin = nullptr;
    int m_nRate = 0;
    int m_nRateMin = 10;
    int m_nRateMax = 3600;
    bool m_bLogging = true;
    CCfgObject* m_pTimeoutItem = nullptr;
    QLineEdit* m_pTimeoutEdit = nullptr;
    CSpinArrows* m_pTimeoutSpin = nullptr;
    int m_nTimeout = 0;
    int m_nTimeoutMin = 0;
    int m_nTimeoutMax = 0;
    bool m_bTimeoutModified = false;
    QLineEdit* m_pFeTimeoutEdit = nullptr;
    CSpinArrows* m_pFeTimeoutSpin = nullptr;
    int m_nFeTimeout = 0;
    int m_nFeTimeoutMin = 0;
    int m_nFeTimeoutMax = 0;
    bool m_bFeTimeoutModified = false;
    QListWidget* m_pFarEnds = nullptr;
};

namespace tesk {
// Far-end list labels by the node's operating mode (0 none, 1 "1IU+2OU", 2 "2IU+2OU").
const char* FarEndLabel(unsigned operatingMode, int farEnd);
}  // namespace tesk
