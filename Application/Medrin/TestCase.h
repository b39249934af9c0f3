// A check the wizard runs on the node: fixed stages, progress through a sink, and its fragment of the
// XML test report. A container runs its children one after the other as one test.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace medrin {

class CHardwareModel;
class CTaskException;

// Made by the page that runs tests; an absent sink (null) hears nothing.
struct ProgressSink {
    void* context = nullptr;
    void (*function)(void* context, int position, int total, const char* text) = nullptr;
};

enum TestStatus : int {
    kStatusNotSet = -1,
    kStatusPassed = 0,
    kStatusFailed = 1,
    kStatusWarning = 2,
    kStatusProblems = 3,
    kStatusCancelled = 4,
};

// Why a reading was skipped: the user's stop, or an earlier reading of the same item that failed.
inline constexpr const char* kReadingCancelled = "the reading was cancelled";
inline constexpr const char* kNotAskedAfterFailure = "not asked after the failed reading above";

class CTestCase {
public:
    explicit CTestCase(CHardwareModel* model);
    virtual ~CTestCase() = default;
    CTestCase(const CTestCase&) = delete;
    CTestCase& operator=(const CTestCase&) = delete;

    virtual std::string GetDescription() const { return m_description; }
    virtual void SetTestingTime(int /*seconds*/) {}
    virtual int GetTestingTime() const { return m_testingTime; }

    // The run entry of every caller.
    void Execute(const ProgressSink* sink);
    // The clean-up alone once more, for what the last run left on the node; what it still cannot
    // put back is named again.
    void CleanUpAgain(const ProgressSink* sink);

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    void SetDescription(const std::string& description, bool descriptionFlag);
    std::string GetResult() const { return m_result; }
    std::string GetResultXml() const { return "<testresult>" + m_result + "</testresult>"; }
    // The progress list's text; "On-going" while the test runs.
    std::string GetStatusText() const;
    // The report's text of a status; empty for "not set".
    static std::string StatusReportText(int status);
    int GetStatus() const { return m_status; }

    void ReportProgress(const ProgressSink* sink, int position, int total, const std::string& text) const;
    // Stop from another thread: the running test polls the flag between its steps.
    virtual void RequestCancel() { m_cancelRequested = true; }
    bool IsCancelRequested() const { return m_cancelRequested; }

    bool IsPassed() const { return m_status == kStatusPassed; }
    bool IsSuccessful() const { return m_executed && !m_error; }
    bool IsRunning() const { return m_running; }
    bool IsExecuted() const { return m_executed; }
    bool HasError() const { return m_error; }
    bool IsDiagnostic() const { return m_diagnostic; }
    void SetDiagnostic(bool on) { m_diagnostic = on; }
    bool IsUnavailable() const { return m_unavailable; }
    void SetUnavailable(bool on) { m_unavailable = on; }
    bool HasAttention() const { return m_attention; }
    // Parts of the test the program cannot offer because a reading failed, each with the reason.
    const std::vector<std::string>& GetNotOffered() const { return m_notOffered; }
    void AddNotOffered(std::string note) { m_notOffered.push_back(std::move(note)); }
    bool IsTimeConfigurable() const { return m_timeConfigurable; }
    bool IsSelected() const { return m_selected; }
    void SetSelected(bool on) { m_selected = on; }
    int GetMinTestingTime() const { return m_minTestingTime; }
    int GetMaxTestingTime() const { return m_maxTestingTime; }
    int GetProgressPosition() const { return m_progressPosition; }
    void SetProgressPosition(int p) { m_progressPosition = p; }
    int GetProgressTotal() const { return m_progressTotal; }
    void SetProgressTotal(int t) { m_progressTotal = t; }
    int GetHop() const { return m_hop; }
    int GetOwner() const { return m_owner; }
    unsigned GetReportOrder() const { return m_reportOrder; }
    void SetReportOrder(unsigned order) { m_reportOrder = order; }

    // A run that could not finish (an exception left Execute): failed, with the reason in the report.
    void MarkFailed(const std::string& reason);
    // What the last run changed on the node and could not put back ("the outdoor unit loop of OU1A").
    const std::vector<std::string>& GetLeftOnNode() const { return m_leftOnNode; }
    // The failure a left setting is named with, so the user sees why it stayed: " (<reason>)".
    static std::string LeftReason(const CTaskException& e);

    // Report writers. Labels and values are escaped; a message keeps its markup, so the callers escape
    // what they put into it from the node or an exception.
    virtual std::string WriteTestBody(const std::string& body);
    virtual std::string FormatItem(const std::string& label, const std::string& value);
    // A value the node did not give: the report's message says so with the reason, and the model
    // keeps the line for the user. `what` may end in the item label's ": ".
    void NoteNotRead(std::string what, const std::string& reason);
    virtual std::string FormatMessage(const std::string& message);
    virtual std::string FormatGroupLabel(const std::string& label);

protected:
    // Stage hooks; node errors arrive as CTaskException.
    virtual void Prepare(const ProgressSink*) {}
    virtual void ReadConfiguration(const ProgressSink*) {}
    virtual void SetUp(const ProgressSink*) {}
    virtual void CleanUp(const ProgressSink*) {}
    virtual std::string Run(const ProgressSink* sink) = 0;
    // What the report still says when the run ends without a verdict (the node fell silent): what the
    // test did to the user's data.
    virtual std::string SaidWithoutVerdict() { return {}; }

    std::string RunStages(const ProgressSink* sink);
    // The clean-up under its scope (its commands go out after a stop); a failure joins the messages.
    void CleanUpGuarded(const ProgressSink* sink);
    // What the last run left on the node, put back before the test runs again; false (and the
    // test's result says why) when some of it could not be.
    bool PutBackWhatWasLeft(const ProgressSink* sink);
    // The user's stop, or the near node stopped answering: a test's waits and loops end.
    bool Interrupted() const;
    static bool NodeSilentNow();
    void NoteLeftOnNode(const std::string& setting);

    std::string m_result;
    std::string m_errorMessages;
    std::vector<std::string> m_notOffered;
    CHardwareModel* m_model;
    int m_hop = 0;
    int m_owner = 0;
    std::string m_name;
    std::string m_description;
    bool m_descriptionFlag = true;
    unsigned m_reportOrder = 1;
    bool m_executed = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancelRequested{false};
    bool m_error = false;
    bool m_diagnostic = true;
    bool m_unavailable = false;
    bool m_attention = false;
    bool m_timeConfigurable = false;
    bool m_selected = false;
    int m_testingTime = 0;
    int m_minTestingTime = 0;
    int m_maxTestingTime = 0;
    int m_progressPosition = 0;
    int m_progressTotal = 0;
    int m_status = kStatusNotSet;
    std::vector<std::string> m_leftOnNode;
};

class CContainerTestCase : public CTestCase {
public:
    CContainerTestCase(CHardwareModel* model, bool stopOnFailure);

    int GetTestingTime() const override;
    // The container owns the child from now on.
    void AddTest(std::unique_ptr<CTestCase> child);
    const std::vector<std::unique_ptr<CTestCase>>& GetTests() const { return m_children; }
    // The running child hears it too, so its own waits end.
    void RequestCancel() override;

protected:
    std::string Run(const ProgressSink* sink) override;

private:
    std::vector<std::unique_ptr<CTestCase>> m_children;
    bool m_stopOnFailure;
};

}  // namespace medrin
