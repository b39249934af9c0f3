// Answers the report shown after a node file's send that went well, when the node kept secrets the
// file could not carry: notes its text and closes it. Another comparison report is left to the test.
#pragma once
#include <QPlainTextEdit>

#include <string>
#include <vector>

#include "shell/ops/StruCmpReportDlg.h"
#include "tesk/ModalWatch.h"

namespace tesktest {

class KeptSecretsWatch {
public:
    static constexpr const char* kHeading = "\nSECRETS LEFT AS THEY ARE ON THE NODE\n";

    // The texts shown, one per showing.
    const std::vector<std::string>& reports() const { return m_reports; }

private:
    std::vector<std::string> m_reports;
    ModalWatch<CApwStruCmpReportDlg> m_watch{[this](CApwStruCmpReportDlg& d) {
        const std::string text = d.ReportEdit()->toPlainText().toStdString();
        // The section alone: the comparison before it went well and is not shown again.
        if (text.rfind(kHeading, 0) != 0) return;
        m_reports.push_back(text);
        d.endDialog(fw::IdOk);
    }};
};

}  // namespace tesktest
