/*
 * Runs a test through fixed stages and builds its fragment of the XML report. Execute first puts
 * back what an earlier run left on the node; then RunStages calls Prepare, ReadConfiguration,
 * SetUp, Run and CleanUp between opening and closing the client. Stage failures arrive as
 * CTaskException and end up in m_status, m_error and m_errorMessages, whose text closes the body.
 * m_status holds the verdict, while m_error says that the run itself had trouble, and IsSuccessful
 * reads the second. A container is a test whose Run executes its children and joins their
 * fragments.
 */
#include "TestCase.h"

#include <algorithm>

#include "HardwareModel.h"
#include "MedrinStrings.h"
#include "NodeClient.h"
#include "TaskException.h"
#include "ovra/OvraCore.h"

namespace medrin {

std::string CTaskException::ReportText() const {
    // Plain text is escaped here; a Markup text already is, and a second pass would show its tags
    // as words.
    return m_markup ? std::string(what()) : Escape(what());
}

std::string FailureText(const CTaskException& e) {
    // Closing full stops go, so that the sentence around the text can set its own: "No reply.."
    // becomes "No reply".
    std::string t = Escape(e.what());
    while (!t.empty() && t.back() == '.') t.pop_back();
    return t;
}

CTestCase::CTestCase(CHardwareModel* model) : m_model(model) {}

void CTestCase::SetDescription(const std::string& description, bool descriptionFlag) {
    m_description = description;
    m_descriptionFlag = descriptionFlag;
}

std::string CTestCase::StatusReportText(int status) {
    switch (status) {
        case kStatusNotSet:
            return {};
        case kStatusPassed:
            return Str(6030);
        case kStatusFailed:
            return Str(6031);
        case kStatusWarning:
            return Str(6036);
        case kStatusProblems:
            return Str(6042);
        case kStatusCancelled:
            return Str(6041);
        default:
            return "Not set";
    }
}

std::string CTestCase::GetStatusText() const {
    if (m_running) return "On-going";
    switch (m_status) {
        case kStatusPassed:
            return "Passed";
        case kStatusFailed:
            return "Failed";
        case kStatusWarning:
        // The progress list has one word for both, while StatusReportText looks up a separate text
        // for each.
        case kStatusProblems:
            return "Warning";
        case kStatusCancelled:
            return "Cancelled";
        default:
            return {};
    }
}

void CTestCase::ReportProgress(const ProgressSink* sink, int position, int total,
                               const std::string& text) const {
    if (sink && sink->function) sink->function(sink->context, position, total, text.c_str());
}

void CTestCase::Execute(const ProgressSink* sink) {
    m_executed = false;
    m_cancelRequested = false;
    // On this early return the result and status written by PutBackWhatWasLeft stand, and no stage
    // runs.
    if (!m_leftOnNode.empty() && !PutBackWhatWasLeft(sink)) return;
    m_running = true;
    m_error = false;
    m_errorMessages.clear();
    m_result.clear();
    m_leftOnNode.clear();
    // Run may move the position forward; setting it back below lets a second run start from the
    // same point.
    const int position = m_progressPosition;
    m_status = kStatusNotSet;
    // A CTaskException from a stage ends inside RunStages. Any other exception leaves from here
    // with m_running still true, and MarkFailed is what clears it.
    m_result = RunStages(sink);
    m_progressPosition = position;
    m_running = false;
    m_executed = true;
}

// A new run over what the last one left would read the test's own settings as the node's, put
// those back at its end and forget the node's: they go back first, or the test does not run.
bool CTestCase::PutBackWhatWasLeft(const ProgressSink* sink) {
    CleanUpAgain(sink);
    if (m_leftOnNode.empty()) return true;
    std::string list;
    for (const std::string& s : m_leftOnNode) list += "\n- " + s;
    m_error = true;
    // WriteTestBody reads m_status for the status element and its place, so it has to be set
    // before that call.
    m_status = kStatusProblems;
    m_result = WriteTestBody(FormatMessage(
        Escape("Not run: the settings its earlier run left on the node could not be put back:" + list +
               "\nThe test runs again once they are back.")));
    m_executed = true;
    return false;
}

void CTestCase::CleanUpAgain(const ProgressSink* sink) {
    // Cleared before the attempt, so that afterwards the list holds just what CleanUp named again.
    m_leftOnNode.clear();
    m_model->OpenClient();
    struct CloseOnExit {
        CHardwareModel* model;
        ~CloseOnExit() { model->CloseClient(); }
    } closer{m_model};
    CleanUpGuarded(sink);
}

void CTestCase::CleanUpGuarded(const ProgressSink* sink) {
    CleanupScope cleanupScope;
    try {
        CleanUp(sink);
    } catch (const CTaskException& e) {
        // m_status keeps the run's verdict; the clean-up failure shows in m_error and the message.
        m_error = true;
        m_errorMessages += "\n" + Fill(Str(6011), e.ReportText());
    }
}

void CTestCase::MarkFailed(const std::string& reason) {
    m_running = false;
    m_executed = true;
    m_error = true;
    m_status = kStatusFailed;
    m_result = WriteTestBody(FormatMessage(Escape(reason)));
}

std::string CTestCase::RunStages(const ProgressSink* sink) {
    m_error = false;
    std::string body;
    m_model->OpenClient();
    // Any other exception closes the client and passes on; the run does not finish.
    struct CloseOnExit {
        CHardwareModel* model;
        ~CloseOnExit() { model->CloseClient(); }
    } closer{m_model};
    auto fail = [this](const std::string& text) {
        m_error = true;
        m_status = kStatusProblems;
        m_errorMessages += text;
    };
    // A command cut by the user's stop ends the test as cancelled, not as a fault of the node.
    auto stopped = [this](const CTaskException& e) {
        // A false result tells the catch block to record a real failure through fail.
        if (e.GetStatus() != CTaskException::kStopped) return false;
        m_status = kStatusCancelled;
        return true;
    };
    // Stays false when Prepare or ReadConfiguration throws; SetUp, Run and CleanUp are then
    // skipped together.
    bool configured = false;
    try {
        Prepare(sink);
        try {
            ReadConfiguration(sink);
            configured = true;
        } catch (const CTaskException& e) {
            if (!stopped(e)) fail(Fill(Str(6119), e.ReportText()));
        }
    } catch (const CTaskException& e) {
        if (!stopped(e)) fail(Fill(Str(6119), e.ReportText()));
    }
    if (configured) {
        // A SetUp that fails half way skips Run but not the clean-up, since part of the node's
        // settings may already be changed.
        bool setUp = false;
        try {
            SetUp(sink);
            setUp = true;
        } catch (const CTaskException& e) {
            if (!stopped(e)) fail("\n" + Fill(Str(6012), e.ReportText()));
        }
        if (setUp) {
            try {
                body = Run(sink);
            } catch (const CTaskException& e) {
                body.clear();
                if (!stopped(e)) fail("\n" + Fill(Str(6010), e.ReportText()));
            }
            // A test that went on past the node's silence (its reads failed and were counted) has
            // no verdict to give.
            if (!m_error && m_status != kStatusCancelled && NodeSilentNow()) {
                // What Run returned is dropped here; SaidWithoutVerdict supplies the text that
                // still holds without a verdict.
                body = SaidWithoutVerdict();
                fail("\n" + Fill(Str(6010), Escape(kNodeDoesNotAnswer)));
            }
        }
        // The clean-up puts the node back after a stop and after a time-out too: the stop that
        // cut the test's own waits does not cut its commands (closing the wizard does).
        CleanUpGuarded(sink);
    }
    // Added after the clean-up, so that a failure there is in the message too.
    if (m_error) body += FormatMessage(m_errorMessages);
    return WriteTestBody(body);
}

bool CTestCase::NodeSilentNow() {
    const RunWatch* watch = RunWatch::Current();
    // With no current watch the node counts as not silent.
    return watch && watch->NodeSilent();
}

void CTestCase::NoteLeftOnNode(const std::string& setting) {
    if (std::find(m_leftOnNode.begin(), m_leftOnNode.end(), setting) == m_leftOnNode.end())
        m_leftOnNode.push_back(setting);
}

std::string CTestCase::LeftReason(const CTaskException& e) {
    // Left unescaped, because PutBackWhatWasLeft escapes the whole list. "No answer." gives " (No
    // answer)", and an empty text gives no brackets.
    std::string why = e.what();
    while (!why.empty() && why.back() == '.') why.pop_back();
    return why.empty() ? std::string() : " (" + why + ")";
}

bool CTestCase::Interrupted() const {
    return m_cancelRequested || NodeSilentNow();
}

std::string CTestCase::WriteTestBody(const std::string& body) {
    std::string out = "<testname>" + Escape(m_name) + "</testname>";
    if (!m_description.empty()) {
        // Descriptions are the wizard's own texts and may carry its inline markup.
        out += m_descriptionFlag ? "<testdescription>" + m_description + "</testdescription>"
                                 : FormatMessage(m_description);
    }
    const std::string status = "<teststatus>" + StatusReportText(m_status) + "</teststatus>";
    const std::string b = "<testbody>" + body + "</testbody>";
    // The verdict stands above the body, but a cancelled test shows what it gathered first and its
    // status last. With no status set, the element is left out.
    if (m_status == kStatusNotSet)
        out += b;
    else if (m_status == kStatusCancelled)
        out += b + status;
    else
        out += status + b;
    return out;
}

std::string CTestCase::FormatItem(const std::string& label, const std::string& value) {
    return "<item><label>" + Escape(label) + "</label><value>" + Escape(value) + "</value></item>";
}

void CTestCase::NoteNotRead(std::string what, const std::string& reason) {
    while (!what.empty() && (what.back() == ' ' || what.back() == ':')) what.pop_back();
    // "Name: " with the reason "no answer" gives "Name not read: no answer"; without a reason it
    // is "Name not read." The report gets the line escaped, the model gets it plain.
    const std::string line = what + " not read" + (reason.empty() ? std::string(".") : ": " + reason);
    m_errorMessages += "\n" + Escape(line);
    if (m_model) m_model->NoteUnread(line);
}

std::string CTestCase::FormatMessage(const std::string& message) {
    std::string m;
    // Just line feeds are changed here. Markup passes through, so foreign text must be escaped
    // before the call.
    for (char c : message) {
        if (c == '\n')
            m += "<br />";
        else
            m += c;
    }
    return "<messagebody>" + m + "</messagebody>";
}

std::string CTestCase::FormatGroupLabel(const std::string& label) {
    return "<grouplabel>" + Escape(label) + "</grouplabel>";
}

void CContainerTestCase::RequestCancel() {
    // The container's own flag makes Run skip the children not yet started; the running child has
    // to be told directly.
    CTestCase::RequestCancel();
    for (auto& child : m_children)
        if (child->IsRunning()) child->RequestCancel();
}

CContainerTestCase::CContainerTestCase(CHardwareModel* model, bool stopOnFailure)
    : CTestCase(model), m_stopOnFailure(stopOnFailure) {
    m_name = "Test collection";
    m_description = "This is a collection of multiple test cases";
    m_result = "Test results are not available";
}

int CContainerTestCase::GetTestingTime() const {
    int sum = 0;
    // Summed at each call, so a child whose time was changed after AddTest counts with its new
    // time.
    for (const auto& c : m_children) sum += c->GetTestingTime();
    return sum;
}

void CContainerTestCase::AddTest(std::unique_ptr<CTestCase> child) {
    // The totals add up: children of 5 and 3 steps give 8. The child is read before the move below
    // empties the pointer.
    m_progressTotal += child->GetProgressTotal();
    m_testingTime += child->GetTestingTime();
    // The child takes the flag as it is now; a later SetDiagnostic on the container does not reach
    // it.
    child->SetDiagnostic(m_diagnostic);
    m_children.push_back(std::move(child));
}

std::string CContainerTestCase::Run(const ProgressSink* sink) {
    std::string r;
    for (auto& child : m_children) {
        if (m_cancelRequested) {
            ReportProgress(sink, 0, 0, Str(6008));
            // Goes on instead of leaving the loop, so the text is reported once for each remaining
            // child.
            continue;
        }
        const int position = child->GetProgressPosition();
        const int total = child->GetProgressTotal();
        // The child counts on the container's scale: after a child of 5 steps, one of 3 starts at
        // 5 of 8. GiveBack returns its own numbers even when Execute throws.
        child->SetProgressPosition(m_progressPosition);
        child->SetProgressTotal(m_progressTotal);
        struct GiveBack {
            CTestCase* child;
            int position, total;
            ~GiveBack() {
                child->SetProgressPosition(position);
                child->SetProgressTotal(total);
            }
        } giveBack{child.get(), position, total};
        child->Execute(sink);
        r += child->GetResult();
        // The child keeps its own list as well, and its next Execute puts those settings back
        // first.
        for (const std::string& left : child->GetLeftOnNode()) NoteLeftOnNode(left);
        // The child moved its own position, not the container's, so the container steps on by the
        // child's saved total, even if the child ended early.
        m_progressPosition += total;
        // IsSuccessful looks at m_error and not at the verdict: a child with status failed but no
        // error does not stop the rest.
        if (!child->IsSuccessful() && m_stopOnFailure) break;
    }
    if (m_cancelRequested) m_status = kStatusCancelled;
    return r;
}

}  // namespace medrin
