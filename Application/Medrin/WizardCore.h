// The diagnostic wizard without windows: what the sheet keeps and what each page's Next decides.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "TestReport.h"
#include "TestSession.h"

namespace medrin {

enum class WizardPage { Welcome, PreReport, Selection, Progress, Report };

class CWizardCore {
public:
    CWizardCore(std::string waypoint, std::string nodeLabel);

    CTestSession& GetSession() { return *m_session; }
    const std::string& GetWaypoint() const { return m_waypoint; }
    const std::string& GetNodeLabel() const { return m_nodeLabel; }
    void SetNodeLabel(const std::string& label) { m_nodeLabel = label; }
    bool IsSelectionRequired() const { return m_selectionRequired; }
    void SetSelectionRequired(bool on) { m_selectionRequired = on; }
    const std::vector<CTestCase*>& GetSelectedTests() const { return m_selected; }
    void SetSelectedTests(std::vector<CTestCase*> tests) { m_selected = std::move(tests); }

    ReportEntries& Entries() { return m_entries; }
    void AddReportEntry(const CTestCase& test, bool stage) { m_entries.Add(test, stage); }
    void FilterReportEntries(bool keepInformational, bool keepPreparation) {
        m_entries.Filter(keepInformational, keepPreparation);
    }
    std::string BuildReport() const { return WrapReport(m_entries.Join()); }

    // Welcome Next: detection, protection check, preparation run. On failure error holds the page's
    // text and the wizard stays; otherwise next is the page to add.
    struct WelcomeOutcome {
        bool failed = false;
        std::string error;
        std::string unread;            // what the preparation could not read, one line each
        std::vector<CTestCase*> left;  // preparation items that left settings on the node
        WizardPage next = WizardPage::Selection;
    };
    WelcomeOutcome WelcomeNext(const ProgressSink* sink);

    // The diagnostic preparation items rendered as text at width 40.
    std::string PreparationText() const;
    WizardPage PreReportNext(bool addInformation);
    WizardPage SelectionNext(std::vector<CTestCase*> checked);
    // After a run: the executed tests' entries (once each), then the report page.
    WizardPage ProgressNext(const std::vector<CTestCase*>& executed);

    // The report page's text (width 40) and the Save As texts.
    std::string ReportText() const { return RenderReportText(BuildReport(), 40); }
    // html false: text at width 80.
    std::string SaveText(bool html) const;

private:
    void RunPreparation(const ProgressSink* sink, bool& goToPreReport);

    std::string m_waypoint;
    std::string m_nodeLabel;
    std::unique_ptr<CTestSession> m_session;
    std::vector<CTestCase*> m_selected;
    ReportEntries m_entries;
    bool m_selectionRequired = false;
};

// Runs a test and turns an exception that escapes it into a failed result, so callers always go on.
void ExecuteGuarded(CTestCase& test, const ProgressSink* sink);

}  // namespace medrin
