/*
 * Drives the wizard's decisions without a window: each Next method does its step's work and
 * returns the page to add. WelcomeNext detects the node, stops if protection is on, runs the
 * session's containers and goes to PreReport when a diagnostic one did not pass, else to
 * Selection. The later steps store the ticked tests and rebuild m_entries, from which BuildReport
 * joins the report, so what the user chose on one page shows in the report at the end.
 */
#include "WizardCore.h"

#include "MedrinStrings.h"
#include "TaskException.h"

namespace medrin {

void ExecuteGuarded(CTestCase& test, const ProgressSink* sink) {
    try {
        test.Execute(sink);
    } catch (const std::exception& e) {
        test.MarkFailed(e.what());
    } catch (...) {
        test.MarkFailed("Unknown error.");
    }
}

CWizardCore::CWizardCore(std::string waypoint, std::string nodeLabel)
    : m_waypoint(std::move(waypoint)), m_nodeLabel(std::move(nodeLabel)), m_session(std::make_unique<CTestSession>()) {}

void CWizardCore::RunPreparation(const ProgressSink* sink, bool& goToPreReport) {
    const std::vector<CTestCase*> containers = m_session->GetContainers();
    m_entries.Filter(false, false);
    for (CTestCase* c : containers) {
        ExecuteGuarded(*c, sink);
        // The flag is set here but never cleared, so the caller must pass it in as false; one
        // diagnostic container that did not pass is enough.
        if (c->IsDiagnostic() && !c->IsPassed()) goToPreReport = true;
        m_entries.Add(*c, false);
    }
    m_session->CreateTestList(sink);
    if (sink && sink->function) sink->function(sink->context, 0, 0, "");
}

CWizardCore::WelcomeOutcome CWizardCore::WelcomeNext(const ProgressSink* sink) {
    WelcomeOutcome out;
    bool goToPreReport = false;
    try {
        std::string type;
        m_session->DetectNodeStrategy(m_waypoint, type, nullptr);
        m_nodeLabel = type;
    } catch (const CTaskException& e) {
        out.failed = true;
        out.error = Fill(Str(6043), e.what());
        return out;
    }
    // From here a failure leaves m_nodeLabel at the detected type, as detection has already
    // replaced it.
    try {
        if (m_session->IsNodeProtectionOn()) {
            out.failed = true;
            out.error = Str(6040);
            return out;
        }
    } catch (const CTaskException& e) {
        out.failed = true;
        out.error = std::string(e.what()) + "\n\nCheck the connection and try again.";
        return out;
    }
    RunPreparation(sink, goToPreReport);
    for (CTestCase* c : m_session->GetContainers())
        if (!c->GetLeftOnNode().empty()) out.left.push_back(c);
    for (const std::string& line : m_session->GetUnread()) out.unread += line + "\n";
    bool runnable = false;
    for (CTestCase* t : m_session->GetTests(-1, -1)) {
        // A ticked test is demanded later only when at least one diagnostic test can really be
        // run.
        if (!t->IsUnavailable() && t->IsDiagnostic()) runnable = true;
    }
    if (goToPreReport) {
        m_selectionRequired = false;
        out.next = WizardPage::PreReport;
    } else {
        m_selectionRequired = runnable;
        out.next = WizardPage::Selection;
    }
    return out;
}

std::string CWizardCore::PreparationText() const {
    std::string body;
    for (CTestCase* c : m_session->GetContainers()) {
        if (c->IsDiagnostic()) body += c->GetResultXml();
    }
    return RenderReportText(WrapReportUndated(body), 40);
}

WizardPage CWizardCore::PreReportNext(bool addInformation) {
    const WizardPage next = m_session->GetTests(-1, -1).empty() ? WizardPage::Report : WizardPage::Selection;
    if (addInformation) {
        m_selectionRequired = false;
        // The preparation run has entered the containers already, so the filter must come before
        // they are added again.
        m_entries.Filter(false, false);
        for (CTestCase* c : m_session->GetContainers()) m_entries.Add(*c, false);
    } else {
        m_entries.Filter(true, false);
        m_selectionRequired = true;
    }
    return next;
}

WizardPage CWizardCore::SelectionNext(std::vector<CTestCase*> checked) {
    // Taken before the move, which leaves checked without its tests.
    const bool any = !checked.empty();
    m_selected = std::move(checked);
    return any ? WizardPage::Progress : WizardPage::Report;
}

WizardPage CWizardCore::ProgressNext(const std::vector<CTestCase*>& executed) {
    // Entries of an earlier Next from the same run go first, so each test is reported once.
    m_entries.Filter(true, true);
    for (CTestCase* t : executed) m_entries.Add(*t, true);
    return WizardPage::Report;
}

std::string CWizardCore::SaveText(bool html) const {
    const std::string report = BuildReport();
    return html ? RenderReportHtml(report) : RenderReportText(report, 80);
}

}  // namespace medrin
