// The diagnostic wizard's window: the five-page sheet over the wizard core, and its entry point.
#pragma once
#include <atomic>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Selection.h"
#include "TestRun.h"
#include "WizardCore.h"
#include "ui/PropertySheet.h"
#include "ui/UiCalls.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class QCheckBox;
class QDialog;
class QEventLoop;

namespace fw {
class HelpSystem;
}

namespace medrin {

// Shows the wizard modally; returns when the user closes it. Never throws.
void TestWizard(int first, const char* waypoint, const char* neName, int last);
// Closes the wizard TestWizard shows as its Cancel does: a test run stops and puts the node back
// first, a read of the node under way is cancelled first. True when no wizard is open any more (false:
// it stays, e.g. it is already closing).
bool CloseOpenWizard();

class CWizardSheet;

// The folder of the wizard's help topics; by default "Medrin" beside the program.
void SetHelpFolder(const std::string& folder);

class CWizardPage : public fw::PropertyPage {
public:
    CWizardPage(CWizardSheet& sheet, int dialogId);
    void onHelp() override;

protected:
    // Runs f on the UI thread, calls in the order they came; any thread.
    void onUiThread(std::function<void()> f);

    CWizardSheet& m_wizard;
    QLabel* m_side = nullptr;  // the picture strip on the left
    QWidget* m_body = nullptr;

private:
    fw::UiCalls m_calls{this};  // the workers' calls, to the UI thread
};

class CWizardWelcome : public CWizardPage {
public:
    explicit CWizardWelcome(CWizardSheet& sheet);
    bool onSetActive() override;
    int onWizardNext() override;
    // While Next waits on the node, Cancel ends that wait and the wizard stays.
    bool onQueryCancel() override;
    // For the program's end: a wait of Next on the node is cancelled and its worker's end waited for
    // (the link's cancel is brief), so the wizard's Cancel then closes it. A worker that outlives the
    // program's bound for it ends the process without it.
    void EndWaitForClose();

private:
    QProgressBar* m_bar = nullptr;
    std::atomic<bool> m_goOn{true};
    bool m_waiting = false;
    bool m_readEnded = false;            // the worker of Next has reported its end
    QEventLoop* m_endWait = nullptr;     // EndWaitForClose's wait for it, while it runs
};

class CWizardPreReport : public CWizardPage {
public:
    explicit CWizardPreReport(CWizardSheet& sheet);
    bool onSetActive() override;
    int onWizardNext() override;
};

class CWizardSelectTest : public CWizardPage {
public:
    explicit CWizardSelectTest(CWizardSheet& sheet);
    bool onSetActive() override;
    int onWizardNext() override;

    void FillTree();
    void UpdateSelection();
    void OnConfigure();
    QTreeWidget* Tree() const { return m_tree; }

private:
    void OnItemChanged(QTreeWidgetItem* item);
    void SyncChecks();

    QTreeWidget* m_tree = nullptr;
    CSelectionModel m_model;
    bool m_filling = false;
};

class CWizardProgress : public CWizardPage {
public:
    explicit CWizardProgress(CWizardSheet& sheet);
    ~CWizardProgress() override;
    bool onSetActive() override;
    int onWizardNext() override;
    bool onQueryCancel() override;
    // Every road that cancels the wizard: what an ended run left on the node is offered again.
    void onCancel() override;
    // The wizard ends by any road (also from outside, without its Cancel): a run under way stops and
    // puts the node back under the clean-up's window, and what an ended run left is offered again,
    // unless this road's Cancel already did so.
    void BeforeClose();
    // Offers to put back, by name, what the ended runs left on the node; Yes runs their clean-up
    // again under the clean-up's window. earlierOnly: only what steps before the last run left (the
    // preparation, earlier runs), as the stop of that run has just said its own.
    void OfferCleanUpAgain(bool earlierOnly = false);
    // The tests whose last run or clean-up left settings on the node.
    const std::vector<CTestCase*>& Left() const { return m_left; }
    // Items run outside this page whose settings are offered again with the page's own.
    void AddLeft(const std::vector<CTestCase*>& tests) {
        m_left.insert(m_left.end(), tests.begin(), tests.end());
    }

    void OnStart();
    void OnStop();
    bool IsRunning() const { return m_run.IsRunning(); }
    // Waits for the worker and lets its last updates through (tests).
    void WaitForRun();
    // Stops a run as closing does and waits for its brief clean-up.
    void EndRun();
    // The window that shows the clean-up of a run stopped by closing the wizard, while it is up.
    QDialog* CleanupWindow() const { return m_cleanupWindow; }

private:
    // Stops the run for closing; the clean-up goes out under a small window with Cancel, and what
    // did not reach the node is said before the wizard closes.
    void StopForClose();
    // Runs start (which starts the run's worker) under the clean-up's small window with Cancel, and
    // says what did not reach the node once the window is down.
    void UnderCleanupWindow(const std::function<void()>& start);
    CTestRun::View RunView();
    void UpdateList();
    void ShowEstimate(int minutes);
    void ShowProgress(int position, int total, const std::string& text);
    void Finished();

    CTestRun m_run;
    std::vector<CTestCase*> m_tests;
    QTreeWidget* m_list = nullptr;
    QProgressBar* m_bar = nullptr;
    QDialog* m_cleanupWindow = nullptr;
    QLabel* m_cleanupText = nullptr;
    bool m_closing = false;
    std::string m_leftText;  // what the run said of settings left on the node, while closing
    bool m_stoppedForClose = false;  // this cancel stopped a run: what it left was said
    bool m_closeHandled = false;     // this road's Cancel stopped the run or offered what it left
    std::vector<CTestCase*> m_left;  // tests whose last run or clean-up left settings on the node
};

class CWizardReport : public CWizardPage {
public:
    explicit CWizardReport(CWizardSheet& sheet);
    bool onSetActive() override;
    void OnSaveAs();
    void OnPrint();
};

class CWizardSheet : public fw::PropertySheet {
public:
    CWizardSheet(const std::string& waypoint, const std::string& nodeLabel, const std::string& caption,
                 QWidget* parent = nullptr);
    ~CWizardSheet() override;

    CWizardCore& Core() { return m_core; }
    void AddPage(WizardPage page);
    void RemovePagesAfter(fw::PropertyPage* page);
    void SetHelpPage(const std::string& page) { m_helpPage = page; }
    const std::string& GetHelpPage() const { return m_helpPage; }
    // Opens the current page's help topic; false when it could not.
    bool ShowHelp();
    // The topic the last ShowHelp opened (tests).
    std::string ShownHelpPage() const;
    bool IsRunning() const { return m_progress->IsRunning(); }

    CWizardWelcome& Welcome() { return *m_welcome; }
    CWizardPreReport& PreReport() { return *m_preReport; }
    CWizardSelectTest& Selection() { return *m_select; }
    CWizardProgress& Progress() { return *m_progress; }
    CWizardReport& Report() { return *m_report; }
    const std::vector<fw::PropertyPage*>& PageStack() const { return m_stack; }

    // The close box and Esc are refused while tests run.
    void reject() override;
    // Every end of the dialog, also one from outside without Cancel, leaves the node as the Cancel does.
    void done(int result) override;

private:
    CWizardCore m_core;
    std::unique_ptr<CWizardWelcome> m_welcome;
    std::unique_ptr<CWizardPreReport> m_preReport;
    std::unique_ptr<CWizardSelectTest> m_select;
    std::unique_ptr<CWizardProgress> m_progress;
    std::unique_ptr<CWizardReport> m_report;
    std::vector<fw::PropertyPage*> m_stack;
    bool m_ending = false;  // done() is under way
    std::string m_helpPage = "Help_on_help.htm";
    std::unique_ptr<fw::HelpSystem> m_help;
    QString m_sharedHelpPage;  // the page last shown in the program's help window
};

}  // namespace medrin
