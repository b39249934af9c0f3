// The node-command failure that test stages and the wizard catch; its text is shown to the user.
#pragma once
#include <stdexcept>
#include <string>

namespace medrin {

class CTaskException : public std::runtime_error {
public:
    // status: the node's refusal, kRefusedIllegal when it answered '?'; 0 for any other failure.
    explicit CTaskException(const std::string& text, int status = 0)
        : std::runtime_error(text), m_status(status) {}
    std::string GetErrorMessage() const { return what(); }
    int GetStatus() const { return m_status; }
    static constexpr int kRefusedIllegal = -14;
    // The node gave no answer within the link's time-out, or the link went down.
    static constexpr int kNoAnswer = -1001;
    // The user stopped the run while the command waited for its answer.
    static constexpr int kStopped = -1002;
    // A text of the wizard's own that carries its report markup (node texts in it already escaped).
    static CTaskException Markup(const std::string& text, int status = 0) {
        CTaskException e(text, status);
        e.m_markup = true;
        return e;
    }
    bool IsMarkup() const { return m_markup; }
    // The text as it goes into the report.
    std::string ReportText() const;

private:
    int m_status;
    bool m_markup = false;
};

// A failure's text inside a sentence of the report: escaped, without its closing full stops.
std::string FailureText(const CTaskException& e);

}  // namespace medrin
