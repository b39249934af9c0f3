// The RX-level statistics of one outdoor unit: start of the period, reading time and the average,
// minimum and maximum levels. Reads and the reset run on a reader thread; the wait after a reset is
// a timer, so the dialog never freezes.
#pragma once
#include <QDialog>
#include <cstdint>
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

    std::string m_title;
    int m_nUnit;
    QTreeWidget* m_pList = nullptr;
    QTimer* m_pResetTimer = nullptr;
    QPushButton* m_pReset = nullptr;
    QPushButton* m_pRefresh = nullptr;
    QWidget* m_pRefocus = nullptr;  // the button that had the keyboard when a command started
    CFmtReader m_reader;
};

namespace tesk {
void installPmRxLevelTool();
}  // namespace tesk
