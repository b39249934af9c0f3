// Shows the structural comparison made before a node file is sent to a node.
#pragma once
#include <string>

#include "ui/Dialog.h"

class QPlainTextEdit;

class CApwStruCmpReportDlg : public fw::Dialog {
public:
    static constexpr int kDialogId = 213;
    static constexpr int kReport = 218;

    CApwStruCmpReportDlg(const std::string& report, QWidget* parent = nullptr);
    QPlainTextEdit* ReportEdit() const { return m_pReport; }

protected:
    bool onInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The text never appears all selected; the caret stays where it was and in view.
    void Unselect();

    QPlainTextEdit* m_pReport;
    std::string m_strReport;
};
