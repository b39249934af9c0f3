// Windows and tools of later parts of the program that the main frame's commands open. An empty seam
// keeps its command disabled (or, inside a longer operation, answers as the user's No or Cancel).
#pragma once
#include <functional>
#include <string>

class CapwFrameWnd;
class QWidget;

namespace tesk {

struct NodeOpsSeams {
    // The one-page sheet of the node's Fenk port (code 0x02100403) or local management port (0x02100404)
    // settings; true after OK (its items then carry an undo point).
    std::function<bool(CapwFrameWnd&, long code)> portSettingsSheet;
    // The one-page radio sheet of a first-family outdoor unit that the node file does not fit; true after OK.
    std::function<bool(CapwFrameWnd&, int unit, const std::string& title)> radioSettingsSheet;
    // "Network Settings" (the node's IP pages) and the oscillator calibration wizard.
    std::function<void(CapwFrameWnd&)> networkSettingsSheet;
    std::function<void(CapwFrameWnd&)> oscillatorCalibration;
    // The configuration report rebuilt from the model (after the commissioning wizard changed it).
    std::function<void(CapwFrameWnd&)> rebuildReport;
};
NodeOpsSeams& nodeOpsSeams();

// Said when the node left a unit's alarm-history clear unanswered (or the user cancelled the wait).
constexpr const char* kHistoryNotCleared =
    "The alarm history was not cleared from every unit: the node did not answer.";
// The main window's status bar says text, marked "said" so that it stays when a modal window closes.
void SayInStatusBar(QWidget* window, const std::string& text);
// Takes back what SayInStatusBar said, when it is still what the bar says.
void UnsayInStatusBar(QWidget* window, const std::string& text);
// Said when every supporting unit's alarm history was cleared.
constexpr const char* kHistoryCleared = "The alarm history was cleared from each supported unit in the network element.";
// Said when an alarm-history clear failed (clearAlarmHistory's answer): the node's refusal with its
// reason, or kHistoryNotCleared.
std::string HistoryNotClearedText(long result);
// The same, followed by units: the units not cleared, each with why ("" names none).
std::string HistoryNotClearedText(long result, const std::string& units);
// True when the node answered each clear asked (cleared, refused or busy), so it can be read at once.
bool HistoryClearAnswered(long result);

// Said when a reset of every performance counter failed: the node's refusal with its reason; a lost
// answer or a cut wait says the counters may have been reset.
std::string CounterResetFailureText(long result);
// After a reset of every counter ran (result: its answer): a failure is said over parent, success only
// with sayDone. The open Counters and Statistics windows read again on every outcome: a lost answer or a
// refusal of one unit may leave counters reset, and counts from before are not shown as current.
void AfterCounterReset(long result, bool sayDone, QWidget* parent);

struct ToolSeams {
    // Modal tools of their own libraries: the alarm configuration answers its status.
    std::function<int(const std::string& waypoint, int mode, int unit, int showProgress)> configAlarms;
    std::function<void(const std::string& waypoint, const std::string& nodeType)> testWizard;
    // The commissioning wizard in a mode (4 open node file, 5 connected, 6 node-file reconfiguration)
    // and the commissioning report.
    std::function<void(CapwFrameWnd&, int mode)> commissioningWizard;
    std::function<void(CapwFrameWnd&)> commissioningReport;
    // Hop measurement dialogs of the chosen outdoor unit.
    std::function<void(CapwFrameWnd&, int unit)> rxLevelMonitoring;
    std::function<void(CapwFrameWnd&, int unit, int partner, bool farEnd)> fadingMargin;
    // Alarm and performance commands.
    std::function<bool()> canClearAlarmHistory;
    // 0 cleared; the node's refusal ('?', '!', '#') or busy answer when a unit kept its history; below 0 the node
    // did not answer (or the user cancelled the wait). HistoryNotClearedText says a failure, with notCleared:
    // the units that kept their history, each with why.
    std::function<long(std::string& notCleared)> clearAlarmHistory;
    std::function<bool(CapwFrameWnd&)> resetUnitsDialog;  // true after OK
    std::function<long()> resetAllCounters;
    std::function<void(CapwFrameWnd&)> refreshCounterWindows;
    std::function<void(CapwFrameWnd&)> faultSettingsSheet;
    std::function<void(CapwFrameWnd&)> auxPppSheet;
    std::function<void(CapwFrameWnd&)> softwareSettingsDialog;
    std::function<void(CapwFrameWnd&)> factoryDefaultsSheet;
    std::function<void(CapwFrameWnd&)> configurationBackupSheet;
    // Opens a help page (the user manual, the alarm help) in the desktop's viewer; false when it could not.
    std::function<bool(const std::string& path)> openDocument;
};
ToolSeams& toolSeams();

void resetOpsSeams();

}  // namespace tesk
