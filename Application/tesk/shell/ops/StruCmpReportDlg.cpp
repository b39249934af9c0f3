/*
 * Builds a dialog around a report string and shows it unwrapped in a scrolling text box with a
 * Close button. The constructor only keeps the string and lays out the controls; onInitDialog puts
 * the text in. Unselect then clears any selection, and the event filter calls it again whenever
 * the box gains focus.
 */
#include "shell/ops/StruCmpReportDlg.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/Interaction.h"
#include "ui/Text.h"

CApwStruCmpReportDlg::CApwStruCmpReportDlg(const std::string& report, QWidget* parent)
    : fw::Dialog(kDialogId, parent), m_strReport(report) {
    setWindowTitle(QStringLiteral("Structural Comparison Report"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(
        new QLabel(QStringLiteral("The destination node and the node file data have been compared for compatibility."), this));
    m_pReport = new QPlainTextEdit(this);
    m_pReport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the Close button instead of typing a tab into the report.
    m_pReport->setTabChangesFocus(true);
    m_pReport->installEventFilter(this);
    addControl(kReport, m_pReport);
    column->addWidget(m_pReport, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* close = addButton(fw::IdOk, "Close", true);
    row->addWidget(close);
    column->addLayout(row);
    resize(560, 380);
}

bool CApwStruCmpReportDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    // The node's report lines end in CR LF.
    QString text = fw::toQ(m_strReport);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_pReport->setPlainText(text);
    m_pReport->moveCursor(QTextCursor::Start);
    Unselect();
    return true;
}

void CApwStruCmpReportDlg::Unselect() {
    QTextCursor c = m_pReport->textCursor();
    c.clearSelection();
    m_pReport->setTextCursor(c);
    m_pReport->ensureCursorVisible();
}

bool CApwStruCmpReportDlg::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_pReport && e->type() == QEvent::FocusIn) {
        // The base filter runs first and its answer is returned unchanged, so clearing the
        // selection does not alter whether the focus event goes on to the box.
        const bool r = fw::Dialog::eventFilter(watched, e);
        Unselect();
        return r;
    }
    return fw::Dialog::eventFilter(watched, e);
}
