/*
 * Builds the pages that show and edit a unit's identification data: type and name, product codes,
 * installation details, notes, and the names of its sub-blocks. GetOrvuIdItems turns the unit's
 * type text into a set of item ids, and the form pages bind their edits to those ids in their
 * constructors. A unit of 0 or a type text missing from the table leaves those edits in place but
 * unbound. The sub-block page works differently: it fills a list from the node model when it
 * becomes active, registers two items per row, and changes names through a dialog.
 */
#include "node-settings/OrvuIdPages.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "NodeModel/VersionDB.h"
#include "node-settings/ChangeNameDlg.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/CfgCtrl.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

using tesk::cfgPageEnvironment;

namespace {
// Asks the version database about the current model on each call. The product page stores the
// answers in its constructor, so its flags stay as they were when the page was made.
bool Feature(unsigned feature, unsigned unit) {
    return CVersionDB().GetCompatibilityStatus(feature, unit, cfgPageEnvironment().Model());
}
}  // namespace

// Exact, case-sensitive lookup; when the type is not found, ids keeps what the caller put there,
// which is why the callers pass a zeroed struct.
bool GetOrvuIdItems(const std::string& unitType, COrvuIdItems& ids) {
    // The numbers follow the field order of COrvuIdItems, so a new row must keep it. For "4x2M",
    // 1070 is the type, 1071 the name, 1074 to 1076 product code, version and serial number, the
    // two zeros say there are no software items, 1079 to 1081 are date, time and person, 1072 and
    // 1073 the sub-block type and name, and 1082 the notes.
    static const std::vector<std::pair<const char*, COrvuIdItems>> table = {
        {"4x2M", {1070, 1071, 1074, 1075, 1076, 0, 0, 1079, 1080, 1081, 1072, 1073, 1082}},
        {"16x2M", {1217, 1196, 1199, 1200, 1201, 0, 0, 1204, 1205, 1206, 1197, 1198, 1207}},
        {"ORVU 19", {1045, 1046, 1049, 1050, 1051, 1052, 1053, 1054, 1055, 1056, 1047, 1048, 1057}},
        {"TRESK", {1045, 1046, 1049, 1050, 1051, 1052, 1053, 1054, 1055, 1056, 1047, 1048, 1057}},
        {"ZentriVantor", {1091, 1092, 1095, 1096, 1097, 1098, 1099, 1100, 1101, 1102, 1093, 1094, 1103}},
        {"Cordane", {1091, 1092, 1095, 1096, 1097, 1098, 1099, 1100, 1101, 1102, 1093, 1094, 1103}},
        {"PolviVantor", {1121, 1122, 1125, 1126, 1127, 1128, 1129, 1130, 1131, 1132, 1123, 1124, 1133}},
        {"TV", {1239, 1240, 1241, 1242, 1243, 0, 0, 1246, 1247, 1248, 1047, 1048, 1249}},
        {"DAV", {1285, 1286, 1289, 1290, 1291, 0, 0, 1294, 1295, 1296, 1287, 1288, 1297}},
        {"AUX", {1452, 1453, 1456, 1457, 1458, 0, 0, 1461, 1462, 1463, 1454, 1455, 1464}},
        {"TORM", {1452, 1453, 1456, 1457, 1458, 1052, 1053, 1461, 1462, 1463, 1454, 1455, 1464}},
    };
    for (const auto& [type, items] : table)
        if (unitType == type) {
            ids = items;
            return true;
        }
    return false;
}

COrvuIdPage1::COrvuIdPage1(unsigned unit, const std::string& type, CPrgs* sheetRunner,
                           CPrgsCfgActor* sheetActor)
    : CIdBindingPage(154, sheetRunner, sheetActor) {
    setTitle("General");
    auto* form = new QFormLayout(this);
    AddEdit(form, 180, "Unit type:", true);
    AddEdit(form, 181, "Unit &name:", false);
    COrvuIdItems ids{};
    // The edits are created before this exit, so a page without a usable unit still has its full
    // layout.
    if (unit == 0 || !GetOrvuIdItems(type, ids)) return;
    Bind(180, unit, ids.type);
    Bind(181, unit, ids.name);
}

COrvuIdPage2::COrvuIdPage2(unsigned unit, const std::string& type, CPrgs* sheetRunner,
                           CPrgsCfgActor* sheetActor, int dialogId)
    : CIdBindingPage(dialogId, sheetRunner, sheetActor) {
    setTitle("Product");
    auto* layout = new QVBoxLayout(this);
    auto* unitBox = new QGroupBox(QStringLiteral("Unit"), this);
    auto* unitForm = new QFormLayout(unitBox);
    AddCodeAndVersion(unitForm, 180, 181);
    AddEdit(unitForm, 114, "Serial number:", true);
    auto* macLabel = new QLabel(QStringLiteral("MAC address:"), this);
    addControl(409, macLabel);
    // With no form given, the edit is only created here; the row is added by hand so that its
    // label has an id of its own and can be hidden together with the edit.
    unitForm->addRow(macLabel, AddEdit(nullptr, 115, "", true));
    auto* sw = new QGroupBox(QStringLiteral("Software"), this);
    addControl(226, sw);
    auto* swForm = new QFormLayout(sw);
    auto* swCode = new QLabel(QStringLiteral("Product code:"), this);
    auto* swVersion = new QLabel(QStringLiteral("version:"), this);
    addControl(227, swCode);
    addControl(302, swVersion);
    AddCodeAndVersion(swForm, 103, 104, swCode, swVersion);
    auto* releaseForm = new QFormLayout;
    auto* release = new QLabel(QStringLiteral("Release:"), this);
    addControl(614, release);
    releaseForm->addRow(release, AddEdit(nullptr, 439, "", true));
    layout->addWidget(unitBox);
    layout->addWidget(sw);
    layout->addLayout(releaseForm);

    // Set before the early return below, because onSetActive relies on these two flags even when
    // nothing is bound. The five types listed here are the ones whose software ids are 0 in the
    // table.
    m_bSoftware = !OneOf(type, {"DAV", "TV", "16x2M", "4x2M", "AUX"});
    m_bReleaseType = OneOf(type, {"ORVU 19", "ZentriVantor", "Cordane"});
    COrvuIdItems ids{};
    if (unit == 0 || !GetOrvuIdItems(type, ids)) return;
    // The MAC address is offered for "ORVU 19" alone; for other types m_bMac keeps its default of
    // false. The release needs both a fitting type and the feature that goes with that type.
    if (type == "ORVU 19") {
        m_bMac = Feature(50, unit);
        m_bReleaseSupported = Feature(78, unit);
    } else if (OneOf(type, {"ZentriVantor", "Cordane"})) {
        m_bReleaseSupported = Feature(79, unit);
    }
    Bind(180, unit, ids.productCode);
    Bind(181, unit, ids.productVersion);
    Bind(114, unit, ids.serial);
    if (m_bMac) Bind(115, unit, 1497);
    if (m_bSoftware && ids.swCode) {
        Bind(103, unit, ids.swCode);
        Bind(104, unit, ids.swVersion);
    }
    // These item ids are not in the type table: 1613 serves "ORVU 19", and 1614 serves
    // "ZentriVantor" and "Cordane".
    if (m_bReleaseType && m_bReleaseSupported) Bind(439, unit, type == "ORVU 19" ? 1613 : 1614);
}

// Hides labels along with their edits, so no caption is left without a field. The release is
// decided afresh on each activation since it also depends on the connection state, which can
// change while the sheet is open.
bool COrvuIdPage2::onSetActive() {
    if (!m_bMac)
        for (int id : {409, 115}) ShowDlgItem(id, false);
    if (!m_bSoftware)
        for (int id : {226, 227, 103, 104, 302}) ShowDlgItem(id, false);
    const bool release = m_bReleaseType && m_bReleaseSupported && cfgPageEnvironment().ConnectionState() == 2;
    for (int id : {439, 614}) ShowDlgItem(id, release);
    return CIdBindingPage::onSetActive();
}

COrvuIdPage3::COrvuIdPage3(unsigned unit, const std::string& type, CPrgs* sheetRunner,
                           CPrgsCfgActor* sheetActor)
    : CInstallationPage(174, {115, 116, 305, 306, 117}, sheetRunner, sheetActor), m_nUnit(unit) {
    setTitle("Installation");
    COrvuIdItems ids{};
    if (unit == 0 || !GetOrvuIdItems(type, ids)) return;
    Bind(115, unit, ids.date);
    Bind(116, unit, ids.time);
    Bind(117, unit, ids.person);
}

COrvuIdPage5::COrvuIdPage5(unsigned unit, const std::string& type, CPrgs* sheetRunner,
                           CPrgsCfgActor* sheetActor)
    : CIdBindingPage(176, sheetRunner, sheetActor) {
    setTitle("User Notes");
    auto* form = new QFormLayout(this);
    AddNotes(form, 120, "&User notes:");
    COrvuIdItems ids{};
    if (unit == 0 || !GetOrvuIdItems(type, ids)) return;
    Bind(120, unit, ids.notes);
}

// ---- interface and sub-block names

COrvuIdPage4::COrvuIdPage4(unsigned unit, const std::string& type, CPrgs* sheetRunner,
                           CPrgsCfgActor* sheetActor, bool ne)
    : CCfgPropertyPage(175, sheetRunner, sheetActor),
      m_nUnit(unit),
      m_pList(tesk::MakeReportList(this)),
      m_pEdit(new QPushButton(QStringLiteral("Edit..."), this)),
      m_strType(type),
      m_bNe(ne) {
    setTitle("Interface/SB Identifications");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList);
    layout->addWidget(
        new QLabel(QStringLiteral("To change name first select it and then press Edit."), this));
    layout->addWidget(m_pEdit);
    addControl(kList, m_pList);
    addControl(kEdit, m_pEdit);
    // A double click and the button both end in OnEdit, so that method checks the row itself
    // instead of relying on the button being enabled.
    m_pList->connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { OnListClick(); });
    m_pList->connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    m_pEdit->connect(m_pEdit, &QPushButton::clicked, this, [this] { OnEdit(); });
}

bool COrvuIdPage4::onInitDialog() {
    CCfgPropertyPage::onInitDialog();
    m_pEdit->setEnabled(false);
    return true;
}

bool COrvuIdPage4::onSetActive() {
    if (!m_bColumns) InsertColumns();
    // An empty result is tried again at the next activation, while a filled list is kept. Filling
    // comes before the base class call so that the items are registered by then; the rows are
    // redrawn after it.
    if (m_nRows == 0 && FillList() == 0) ShowEmptyList();
    CCfgPropertyPage::onSetActive();
    if (m_nRows > 0) RefreshList();
    return true;
}

void COrvuIdPage4::InsertColumns() {
    m_pList->setColumnCount(3);
    m_pList->setHeaderLabels({fw::toQ(tesk::NsString(tesk::IDS_NS_COL_NUMBER)),
                              fw::toQ(tesk::NsString(tesk::IDS_NS_COL_TYPE)),
                              fw::toQ(tesk::NsString(tesk::IDS_NS_COL_NAME))});
    m_pList->setColumnWidth(0, 75);
    m_pList->setColumnWidth(1, 150);
    m_pList->setColumnWidth(2, 300);
    m_bColumns = true;
}

namespace {
// The row holds the model's own sub-block pointer, so the sub-block must live as long as the row.
// The empty-list row carries no pointer and gives null.
CQelSb* RowSb(QTreeWidgetItem* row) {
    return row ? static_cast<CQelSb*>(row->data(0, Qt::UserRole).value<void*>()) : nullptr;
}
// A type or name the node did not give shows "Not read", never the sub-block's default.
bool SbItemNotRead(CQelSb* sb, unsigned guid) {
    // A guid of 0 matches nothing, so a row without registered items shows the model's texts
    // unchanged.
    for (CCfgObject* item : sb->GetCfgListPtr())
        if (item && guid && item->GetGUID() == guid) return CfgItemNotRead(item);
    return false;
}
void ShowSb(QTreeWidgetItem* row, CQelSb* sb, unsigned typeGuid, unsigned nameGuid) {
    std::string type, name;
    sb->GetSbType(type);
    sb->GetSbName(name);
    if (SbItemNotRead(sb, typeGuid)) type = kCfgCtrlNotReadText;
    if (SbItemNotRead(sb, nameGuid)) name = kCfgCtrlNotReadText;
    row->setText(0, QString::number(sb->GetSbNumber()));
    row->setText(1, fw::toQ(type));
    row->setText(2, fw::toQ(name));
}
}  // namespace

int COrvuIdPage4::FillList() {
    m_pList->clear();
    m_nRows = 0;
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    CQelFe* unit = ne ? ne->FindFe(m_nUnit) : nullptr;
    if (!unit) return 0;
    COrvuIdItems ids{};
    // The node itself uses fixed ids 1002 and 1003; other units take theirs from the type table.
    // An unknown type still gets its rows, but no items are registered for them.
    const bool known = m_bNe ? (ids.sbType = 1002, ids.sbName = 1003, true) : GetOrvuIdItems(m_strType, ids);
    for (CQelSb* sb : unit->GetSbList()) {
        if (!sb || !sb->IdentficationCapability()) continue;
        auto* row = new QTreeWidgetItem(m_pList);
        row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(sb)));
        // Zeros skip the not-read check here, since the items are registered a few lines further
        // down; RefreshList repeats the drawing with the real guids.
        ShowSb(row, sb, 0, 0);
        ++m_nRows;
        if (!known) continue;
        m_typeGuid = ids.sbType;
        m_nameGuid = ids.sbName;
        const int number = static_cast<int>(sb->GetSbNumber());
        // The ids are the same for each row; the sub-block number tells the registrations apart.
        RegisterItem(m_nUnit, ids.sbType, number);
        RegisterItem(m_nUnit, ids.sbName, number);
    }
    return m_nRows;
}

void COrvuIdPage4::ShowEmptyList() {
    // The message row is not counted in m_nRows, which keeps the Edit button disabled and OnEdit
    // without effect.
    m_pList->clear();
    new QTreeWidgetItem(m_pList, QStringList{fw::toQ(tesk::NsString(tesk::IDS_NS_EMPTY_LIST))});
}

void COrvuIdPage4::RefreshList() {
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        if (CQelSb* sb = RowSb(m_pList->topLevelItem(i)))
            ShowSb(m_pList->topLevelItem(i), sb, m_typeGuid, m_nameGuid);
}

void COrvuIdPage4::OnListClick() {
    m_bRowSelected = m_nRows > 0 && !m_pList->selectedItems().isEmpty();
    m_pEdit->setEnabled(m_bRowSelected);
}

void COrvuIdPage4::OnEdit() {
    QTreeWidgetItem* row = m_nRows > 0 ? m_pList->currentItem() : nullptr;
    CQelSb* sb = RowSb(row);
    if (!sb) {
        m_bRowSelected = false;
        return;
    }
    std::string type, name;
    sb->GetSbType(type);
    sb->GetSbName(name);
    if (SbItemNotRead(sb, m_typeGuid)) type = kCfgCtrlNotReadText;
    const int number = static_cast<int>(sb->GetSbNumber());
    CChangeNameDlg dlg(static_cast<int>(m_nUnit), number, m_strType, this);
    dlg.SetInfo(number, name, type);
    if (dlg.doModal() != fw::IdOk) return;
    // Reached after OK only. The name goes to the sub-block and the cell is updated directly,
    // without redrawing the other rows.
    sb->SetSbName(dlg.m_strNewName);
    row->setText(2, fw::toQ(dlg.m_strNewName));
}
