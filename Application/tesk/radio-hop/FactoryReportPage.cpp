/*
 * Builds a page with one read-only report field bound to item 1490 of a unit, and passes data
 * exchange on to the base page for a nonzero unit number.
 */
#include "radio-hop/FactoryReportPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/CfgCtrlEdit.h"
#include "ui/Edits.h"

CKAPUFactoryRep::CKAPUFactoryRep(unsigned unit, const std::string&, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(331, sheetRunner, sheetActor), m_nUnit(unit) {
    setTitle("Factory Report");
    auto* layout = new QVBoxLayout(this);
    auto* edit = new fw::MultiLineEdit(this);
    edit->setReadOnly(true);
    addControl(kReport, edit);
    auto* label = new QLabel(QStringLiteral("&Factory Report:"), this);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit, 1);
    Bind<CCfgCtrlEdit>(kReport, unit, 1490);
}

void CKAPUFactoryRep::exchange(fw::DataExchange& dx) {
    // Unit 0 still gets its field, which then stays out of the exchange.
    if (m_nUnit != 0) CBinderPage::exchange(dx);
}
