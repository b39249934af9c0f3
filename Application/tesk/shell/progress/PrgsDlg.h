// The modal progress window of a progress run; also the sink the running actor reports to.
#pragma once
#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "NodeModel/ProgressInfo.h"
#include "base/Clock.h"
#include "ui/Dialog.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class CQelNe;

class CPrgsDlg : public fw::Dialog, public CQelProgressInfo {
public:
    explicit CPrgsDlg(bool noCancel = false, QWidget* parent = nullptr);
    ~CPrgsDlg() override;

    // Sink operations: called on the worker; the window follows on the UI thread.
    void SetPgMax(int max) override;
    void SetPgPosition(int pos) override;
    void SetActionString(const std::string& text, int max) override;
    void SetActionString(const std::string& text) override;
    void EndProgress() override;
    void SetProgressStatusPolling(bool on) override { m_bPolling = on; }
    base::MessageTarget* GetWarningProcessorHWnd() override { return m_target.get(); }

    // Set by the runner before each run; -1 keeps the window's own caption.
    void SetCaptionId(int id) { m_nCaptionId = id; }
    bool IsCancelled() const { return m_bCancelled; }
    // Ends the run as its Cancel button does.
    void CancelRun();
    bool IsRunning() const { return m_bRunning; }
    // Where the runner's worker posts the close message.
    const std::shared_ptr<base::MessageTarget>& Target() const { return m_target; }

    // The least time a shown window stays on screen, so its finished bar is seen (tests shorten it).
    static void SetEndHoldMs(int ms);
    // A run that ends within this time (base::clock()) shows no window at all; tests that act on
    // the window set 0.
    static void SetShowDelayMs(int ms);
    static int ShowDelayMs();
    // A run that ended before its window was shown: the sink ends as a shown run's would.
    void EndUnseen();
    // How long the last finished run held its window open after its work (ms).
    int LastHoldMs() const { return m_nLastHoldMs; }

    // What a title bar takes beside its caption (icon and buttons), in pixels.
    static constexpr int kCaptionButtonsRoom = 160;

    QProgressBar* Bar() const { return m_pBar; }
    QPushButton* CancelButton() const { return m_pCancel; }
    QPlainTextEdit* TextControl() const { return m_pText; }
    // The thread the runner's actor works on (set by the runner), so node work is told apart from
    // other threads' work on the same link.
    void SetWorkerThread(std::thread::id id) { m_worker = id; }
    std::thread::id WorkerThread() const { return m_worker; }

protected:
    bool onInitDialog() override;
    void onTimer(unsigned id) override;
    void onDestroy() override;
    // Enter never ends a run; Escape is the Cancel button's, while that button is live.
    void onOK() override {}
    void onCancel() override {}
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnCancelButton();
    std::intptr_t OnCloseMessage();
    std::intptr_t OnProgressWarning(std::intptr_t code);
    void Mirror();
    void RequestMirror();

    QLabel* m_pAnimation;
    QPlainTextEdit* m_pText;
    QProgressBar* m_pBar;
    QPushButton* m_pCancel;
    std::shared_ptr<base::MessageTarget> m_target;
    std::atomic<bool> m_bPolling{false};
    bool m_bNoCancel;
    int m_nCaptionId = -1;
    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bMirrorQueued{false};
    unsigned m_nTimerId = 0;
    int m_nFrame = 0;
    base::TimePoint m_shownAt{};
    int m_nLastHoldMs = 0;
    std::thread::id m_worker;
};

// Asks whether to go on with a node some of whose unit software is unknown.
class CIncompatUnitRepDlg : public fw::Dialog {
public:
    // ne: the node to report on (the application's when null).
    explicit CIncompatUnitRepDlg(QWidget* parent = nullptr, CQelNe* ne = nullptr);
    QTreeWidget* List() const { return m_pList; }
    int GetRowCount() const { return m_nRows; }
    // Rows from a report text: "slot:family\tversion\tknown\n" per unit.
    int FillFromReport(const std::string& report);
    // The report to show instead of asking the node: a node still being connected is not the
    // application's yet.
    void SetReport(const std::string& report) { m_report = report; }

protected:
    bool onInitDialog() override;

private:
    int FillList();

    QTreeWidget* m_pList;
    CQelNe* m_pNe;
    std::optional<std::string> m_report;
    int m_nColumns = 0;
    int m_nRows = 0;
};
