/*
 * Shows three check boxes and turns their states into the bit mask that GetLevel returns. The
 * constructor builds the boxes and registers them by id, onInitDialog sets the starting choice,
 * and exchange ties each box to its member and derives the mask.
 */
#include "shell/frame/ReportLevelDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CReportLevelDlg::CReportLevelDlg(QWidget* parent) : fw::Dialog(5016, parent) {
    setWindowTitle(QStringLiteral("Report View - View Level Selection"));
    auto* box = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* column = new QVBoxLayout(group);
    const struct {
        int id;
        const char* text;
    } boxes[] = {
        {IdMainUnit, "&Only the main hardware unit specific attributes"},
        {IdInterfaces, "&The main hardware unit and interface attributes"},
        {IdFaults, "The &main hardware unit, interface and fault attributes"},
    };
    for (const auto& b : boxes) {
        auto* check = new QCheckBox(QString::fromLatin1(b.text), group);
        addControl(b.id, check);
        column->addWidget(check);
    }
    box->addWidget(group);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(addButton(fw::IdOk, "OK", true));
    row->addWidget(addButton(fw::IdCancel, "Cancel"));
    row->addWidget(addButton(fw::IdHelp, "&Help"));
    onCommand(fw::IdHelp, [this] { onHelp(); });
    box->addLayout(row);
}

bool CReportLevelDlg::onInitDialog() {
    // The starting choice is set anew at each initialisation, so a dialog object shown twice
    // doesn't carry over the earlier boxes.
    m_nMainUnit = 1;
    m_nInterfaces = 0;
    m_nFaults = 0;
    const bool ok = fw::Dialog::onInitDialog();
    // The fault level is not offered.
    enableItem(IdFaults, false);
    return ok;
}

void CReportLevelDlg::exchange(fw::DataExchange& dx) {
    dx.check(IdMainUnit, m_nMainUnit);
    dx.check(IdInterfaces, m_nInterfaces);
    dx.check(IdFaults, m_nFaults);
    // The level is recomputed at each exchange, so it follows the three members: main unit and
    // interfaces checked give 1 | 2 = 3, and no box checked gives 0.
    m_nLevel = (m_nMainUnit ? MainUnit : 0) | (m_nInterfaces ? Interfaces : 0) | (m_nFaults ? Faults : 0);
}
