/*
 * Builds identification pages by pairing control ids with the items of one unit. Each constructor
 * creates its fields, directly or through its base class, before it binds them. Control ids are
 * local to a page: 180 is an installation field on one page and the notes field on another. Only
 * the general page adds work on OK.
 */
#include "node-settings/ConfigIdPages.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "node-settings/NodeSettingsEnv.h"

CConfigIdPage1::CConfigIdPage1(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CIdBindingPage(146, sheetRunner, sheetActor) {
    setTitle("General");
    auto* form = new QFormLayout(this);
    AddEdit(form, 113, "Product family type:", true);
    AddEdit(form, 114, "Equipment type:", true);
    AddEdit(form, 106, "Equipment &name:", false);
    AddEdit(form, 107, "&Group name:", false);
    AddEdit(form, 108, "&Site name:", false);
    AddEdit(form, 105, "Site &location:", false);
    // Item numbers follow neither the control ids nor the row order: 106 goes with 1001, but 107
    // with 1006. Check the pair when a field is added or moved.
    Bind(113, unit, 1004);
    Bind(114, unit, 1000);
    Bind(106, unit, 1001);
    Bind(107, unit, 1006);
    Bind(108, unit, 1005);
    Bind(105, unit, 1007);
}

// The base OK runs first, so the refreshes come after its work. The frame title is touched only in
// connection state 2.
void CConfigIdPage1::onOK() {
    CIdBindingPage::onOK();
    auto& env = tesk::cfgPageEnvironment();
    env.UpdateEquipmentView();
    // The main window's title shows the node name.
    if (env.ConnectionState() == 2) env.UpdateFrameTitle();
}

CConfigIdPage2::CConfigIdPage2(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CIdBindingPage(156, sheetRunner, sheetActor) {
    setTitle("Product");
    auto* layout = new QVBoxLayout(this);
    auto* node = new QGroupBox(QStringLiteral("Node"), this);
    auto* nodeForm = new QFormLayout(node);
    AddCodeAndVersion(nodeForm, 100, 101);
    AddEdit(nodeForm, 102, "Serial number:", true);
    auto* manual = new QGroupBox(QStringLiteral("User's manual"), this);
    auto* manualForm = new QFormLayout(manual);
    AddCodeAndVersion(manualForm, 103, 104);
    layout->addWidget(node);
    layout->addWidget(manual);
    Bind(100, unit, 1008);
    Bind(101, unit, 1009);
    Bind(102, unit, 1010);
    Bind(103, unit, 1011);
    Bind(104, unit, 1012);
}

// No widgets are made here: the base class receives the control ids, and this constructor binds
// items to 180, 181 and 109 only.
CConfigIdPage3::CConfigIdPage3(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CInstallationPage(149, {180, 181, 307, 308, 109}, sheetRunner, sheetActor) {
    setTitle("Installation");
    Bind(180, unit, 1013);
    Bind(181, unit, 1014);
    Bind(109, unit, 1015);
}

CConfigIdPage5::CConfigIdPage5(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CIdBindingPage(153, sheetRunner, sheetActor) {
    setTitle("User Notes");
    auto* form = new QFormLayout(this);
    AddNotes(form, 180, "&User notes:");
    Bind(180, unit, 1016);
}
