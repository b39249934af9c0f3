// The hop monitor of the commissioning wizard: after sending, for the outdoor units the user ticks,
// whether the hop is up and the RX level, scanned every 3 seconds for about a minute and a half.
// The scans run on a worker thread; the list takes their results on the user-interface thread.
#pragma once
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "commissioning/CwzHopMonitorRules.h"
#include "node-settings/CfgPropertyPage.h"
#include "ui/UiCalls.h"

class CCwzPropertySheet;
class QPushButton;
class QLabel;
class QTreeWidget;

class CCwzSignature;

class CCwzPage12 : public CCfgPropertyPage {
public:
    enum : int { kStart = 1071, kAnimation = 1072, kList = 1106 };
    static constexpr unsigned kTimer = 1002;

    explicit CCwzPage12(CCwzPropertySheet& sheet);
    ~CCwzPage12() override;

    bool onInitDialog() override;
    bool onSetActive() override;
    int onWizardNext() override;
    bool onWizardFinish() override;

    // Start / Stop pressed.
    void OnStartStop();
    // One timer tick (3 s): the countdown and a new scan.
    void OnTimer();
    // A row's tick changed: the selection is taken from the ticks and the Start rule applied.
    void OnRowTicked();

    const std::vector<tesk::cwz::HopRow>& Rows() const { return m_rows; }
    QTreeWidget* List() const { return m_list; }
    bool Scanning() const { return m_run.Scanning(); }
    const tesk::cwz::HopMonitorRun& Run() const { return m_run; }
    // Waits until the running scan (if any) has handed its results to the list.
    void WaitForScan();
    CCwzSignature* Signature() const { return m_signature.get(); }
    // Scans started so far.
    int ScansStarted() const { return m_scans; }

private:
    struct Result {
        std::size_t row;
        std::string status, rx;
    };
    void StartScan();
    // On the UI thread: the worker's finished scan.
    void TakeResults(const std::vector<Result>& results);
    void Fill();
    void StartRule();
    void StopScanning();
    // Cancels the running scan's node commands, then joins its thread: the wait is short.
    void EndWorker();
    void JoinWorker();

    // The installation-details page that follows the monitor, run on this page's runner and actor.
    std::unique_ptr<CCwzSignature> m_signature;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_start = nullptr;
    QLabel* m_animation = nullptr;
    std::vector<tesk::cwz::HopRow> m_rows;
    tesk::cwz::HopMonitorRun m_run;
    bool m_firstFill = true;
    bool m_filling = false;
    int m_scans = 0;
    std::thread m_worker;
    fw::UiCalls m_calls{this};  // the worker's results, to the UI thread
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_stopWorker{false};
    // The scan's cancel scope and its yield flag on the model lock: false (Next, closing, a thread
    // that wants the lock) ends its node commands at once and lets the lock go.
    std::atomic<bool> m_goOn{true};
};
