/*
 * Ties widgets to configuration items through numeric control ids. Each constructor builds its
 * layout, registers the controls under their ids and then binds items to those ids; on OK a page
 * stores its controls and then runs the base OK. The change-over page also reads a feature flag
 * once, at construction, and uses it to decide whether its indoor unit group is bound and shown.
 */
#include "node-settings/ChangeOverPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/CfgCtrlChoice.h"

// ---- protection change-over

CNesPageLazyTx::CNesPageLazyTx(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(347, sheetRunner, sheetActor), m_bIndoor(tesk::HasFeature(69, unit)) {
    setTitle("Protection Change Over");
    auto* layout = new QVBoxLayout(this);
    auto* lazy = new QGroupBox(QStringLiteral("Lazy TX change over"), this);
    auto* lazyForm = new QFormLayout(lazy);
    const auto combo = [this](QWidget* parent, int id) {
        auto* c = new QComboBox(parent);
        addControl(id, c);
        return c;
    };
    lazyForm->addRow(QStringLiteral("&Current lazy change over quality class:"), combo(lazy, kQualityClass));
    lazyForm->addRow(QStringLiteral("Current &BER-3 criteria:"), combo(lazy, kBer3));
    layout->addWidget(lazy);
    auto* indoor = new QGroupBox(QStringLiteral("Indoor unit change over"), this);
    addControl(kGroup, indoor);
    auto* indoorForm = new QFormLayout(indoor);
    auto* priorityLabel = new QLabel(QStringLiteral("&Indoor unit change over priority:"), indoor);
    auto* portLabel = new QLabel(QStringLiteral("&TORM Ethernet port state in passive indoor unit:"), indoor);
    addControl(kPriorityLabel, priorityLabel);
    addControl(kPortStateLabel, portLabel);
    auto* priority = combo(indoor, kPriority);
    auto* portState = combo(indoor, kPortState);
    // Rows added with a ready-made label get no buddy from QFormLayout, so it is set by hand to
    // make the & shortcuts reach the combos. The labels are separate objects so that they can be
    // hidden by id together with their fields.
    priorityLabel->setBuddy(priority);
    portLabel->setBuddy(portState);
    indoorForm->addRow(priorityLabel, priority);
    indoorForm->addRow(portLabel, portState);
    layout->addWidget(indoor);
    layout->addStretch();
    // Hidden until the software is known to have them.
    for (int id : {kGroup, kPriority, kPortState, kPriorityLabel, kPortStateLabel}) showItem(id, false);

    Bind<CCfgCtrlCombo>(kQualityClass, unit, 1536);
    Bind<CCfgCtrlCombo>(kBer3, unit, 1537);
    // Without the feature these two combos stay unbound as well as hidden.
    if (m_bIndoor) {
        Bind<CCfgCtrlCombo>(kPriority, unit, 1578);
        Bind<CCfgCtrlCombo>(kPortState, unit, 1579);
    }
}

// The indoor controls, hidden by the constructor, appear only here and only with the feature.
bool CNesPageLazyTx::onSetActive() {
    CBinderPage::onSetActive();
    if (m_bIndoor)
        for (int id : {kGroup, kPriority, kPortState, kPriorityLabel, kPortStateLabel}) showItem(id, true);
    return true;
}

// Storing comes before the base OK, which may be the step that sends the items.
void CNesPageLazyTx::onOK() {
    Store({kQualityClass, kBer3, kPriority, kPortState});
    CBinderPage::onOK();
}

// ---- TFTP server

CNesTftpServer::CNesTftpServer(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(352, sheetRunner, sheetActor) {
    setTitle("TFTP Server");
    auto* layout = new QVBoxLayout(this);
    auto* check = new QCheckBox(QStringLiteral("&Enable TFTP Server"), this);
    addControl(kEnable, check);
    layout->addWidget(check);
    layout->addStretch();
    // The item belongs to unit 0, which is why this page takes no unit argument.
    Bind<CCfgCtrlCheck>(kEnable, 0, 1548);
}

void CNesTftpServer::onOK() {
    Store({kEnable});
    CBinderPage::onOK();
}
