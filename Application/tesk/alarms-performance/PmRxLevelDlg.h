// The RX-level statistics of one outdoor unit: start of the period, reading time and the average,
// minimum and maximum levels. Reads and the reset run on a reader thread; the wait after a reset is
// a timer, so the dialog never freezes.
#pragma once
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

#include "alarms-performance/FmtAlarmWindows.h"

class QPushButton;
class QTreeWidget;
class QTimer;

class CRXLevelMonitoringDialog : public QDialog {
public:
    static constexpr int kResetWaitMs = 3000;

    CRXLevelMonitoringDialog(int unit, QWidget* parent = nullptr);
    ~CRXLevelMonitoringDialog() override;

    void Refresh();
    void Reset();
    // The wait after a reset is over.
    void OnResetWaitOver();
    // Fills the list; false (list unchanged) when the reply does not have the expected length.
    bool ParseRxLevelReply(const std::uint8_t* reply, int length);

    QTreeWidget* List() const { return m_pList; }
    QTimer* ResetTimer() const { return m_pResetTimer; }
    CFmtReader& Reader() { return m_reader; }

private:
    // Reset and Refresh are greyed while a command waits on the node.
    void ShowBusy(bool busy);
    // The title with how the last read ended (empty: read).
    void ShowReadState(const std::string& state);

    struct RxLevelRead;
    // A reset waiting on the node; its outcome is said after the dialog is gone when it closes first.
    std::shared_ptr<RxLevelRead> m_pendingReset;
    std::string m_radio;
    std::string m_title;
    int m_nUnit;
    QTreeWidget* m_pList = nullptr;
    QTimer* m_pResetTimer = nullptr;
    QPushButton* m_pReset = nullptr;
    QPushButton* m_pRefresh = nullptr;
    QWidget* m_pRefocus = nullptr;  // the button that had the keyboard when a command started
    CFmtReader m_reader;
};

// What a reset came to when the dialog closed before its answer could be shown (radio: its name,
// silent: the node did not answer, error: the node's refusal).
std::string PmRxLevelResetOutcomeText(const std::string& radio, long result, bool silent, const std::string& error);

namespace tesk {
void installPmRxLevelTool();
}  // namespace tesk
