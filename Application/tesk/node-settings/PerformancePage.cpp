/*
 * Shows the thresholds of one unit's sub-blocks and lets the user change the selected one in a
 * dialog. The first activation that finds blocks fills the combo and registers the thresholds of
 * every listed block; the list is then built from the chosen block alone. Combo entries and list
 * rows carry raw model pointers stored as integers, so the page edits the model's own objects and
 * owns none of them. The counts m_nBlocks and m_nRows tell real entries from the placeholder shown
 * when there is nothing to list, and the handlers rely on them.
 */
#include "node-settings/PerformancePage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgUInt.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "node-settings/ChangeNameDlg.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/CfgCtrl.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

using tesk::cfgPageEnvironment;

namespace {
// Unit 0 stands for the node itself, which is returned through its CQelFe base; other numbers are
// looked up below it. Null comes back when there is no model or no node.
CQelFe* UnitOrNode(unsigned unit) {
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    if (!ne) return nullptr;
    return unit == 0 ? ne : ne->FindFe(unit);
}

// The threshold items of a sub-block, in order; empty for a sub-block without thresholds.
std::vector<CCfgObject*> Thresholds(CQelSb* sb) {
    std::vector<CCfgObject*> out;
    if (!sb) return out;
    const int first = sb->GetFirstMeasurementAttrIndex();
    const int count = sb->GetCountOfMeasurementAttrs();
    auto& items = sb->GetCfgListPtr();
    if (first < 0 || count <= 0) return out;
    // The range is also cut at the end of the item list: with first 10, count 4 and 12 items, only
    // items 10 and 11 are returned.
    for (int i = first; i < first + count && i < static_cast<int>(items.size()); ++i) out.push_back(items[static_cast<std::size_t>(i)]);
    return out;
}
}  // namespace

namespace {
// The kind must come from DialogKind, whose numbers match these cases. Only a dialog closed with
// OK gives true, so OnEdit leaves the row alone after Cancel or for an unknown kind.
bool RunThresholdDialog(int kind, CCfgObject* item, QWidget* parent) {
    switch (kind) {
        case 1:
            return CChangeThresholdUIntDlg(item, parent).doModal() == fw::IdOk;
        case 2:
            return CChangeThresholdListDlg(item, parent).doModal() == fw::IdOk;
        case 3:
            return CChangeThresholdFloatDlg(item, parent).doModal() == fw::IdOk;
        case 4:
            return CChangeThresholdIntDlg(item, parent).doModal() == fw::IdOk;
        default:
            return false;
    }
}
}  // namespace

COrvuSettingPage2::COrvuSettingPage2(unsigned unit, const std::string& unitType, CPrgs* sheetRunner,
                                     CPrgsCfgActor* sheetActor)
    : CCfgPropertyPage(177, sheetRunner, sheetActor),
      m_nUnit(unit),
      m_pBlocks(new QComboBox(this)),
      m_pList(tesk::MakeReportList(this)),
      m_pEdit(new QPushButton(QStringLiteral("Edit..."), this)),
      m_strUnitType(unitType) {
    setTitle("Performance Management");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* blockLabel = new QLabel(QStringLiteral("&Supervision block:"), this);
    blockLabel->setBuddy(m_pBlocks);
    top->addWidget(blockLabel);
    top->addWidget(m_pBlocks, 1);
    layout->addLayout(top);
    layout->addWidget(m_pList);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("To change threshold first select it and then press Edit."), this));
    bottom->addStretch();
    bottom->addWidget(m_pEdit);
    layout->addLayout(bottom);
    addControl(kBlocks, m_pBlocks);
    addControl(kList, m_pList);
    addControl(kEdit, m_pEdit);
    // Qt emits activated only for a choice made by the user, so the setCurrentIndex calls that
    // fill the combo do not run OnBlockChanged.
    m_pBlocks->connect(m_pBlocks, QOverload<int>::of(&QComboBox::activated), this, [this] { OnBlockChanged(); });
    m_pList->connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { OnListClick(); });
    m_pEdit->connect(m_pEdit, &QPushButton::clicked, this, [this] { OnEdit(); });
}

std::string COrvuSettingPage2::BlockLabel(const std::string& type, unsigned sb) {
    char number[48];
    // The number is passed twice because the loaded format prints it once in hex and once in
    // decimal; that text must keep two unsigned conversions. The parentheses are added below and
    // do not belong in it.
    std::snprintf(number, sizeof number, tesk::NsString(tesk::IDS_NS_HEX_DEC).c_str(), sb, sb);
    return type + "(" + number + ")";
}

// The first cast that succeeds decides, so the order of the tests matters if one item class
// derives from another. A null item fails them all and gives 0. A new kind needs a case in
// RunThresholdDialog too.
int COrvuSettingPage2::DialogKind(CCfgObject* item) {
    if (dynamic_cast<CCfgUInt*>(item)) return 1;
    if (dynamic_cast<CCfgList*>(item)) return 2;
    if (dynamic_cast<CCfgFloatLike*>(item)) return 3;
    if (dynamic_cast<CCfgInt*>(item)) return 4;
    return 0;
}

bool COrvuSettingPage2::onSetActive() {
    m_bInitialised = true;
    // Blocks are collected once. While none have been found the count stays 0, so each later
    // activation scans the unit again.
    if (m_nBlocks == 0 && FillBlockList() == 0) ShowNoBlocks();
    if (!m_bColumns) InsertColumns();
    if (m_nBlocks > 0) {
        // The base class is activated only when there are blocks, and after FillBlockList has
        // registered their items. Its result is not used: the page accepts activation either way.
        CCfgPropertyPage::onSetActive();
        if (FillThresholdList() > 0) return true;
    }
    // Reached without blocks, and also when the selected block yields no rows, for instance
    // because its first threshold index lies beyond its item list.
    ShowEmptyList();
    return true;
}

int COrvuSettingPage2::FillBlockList() {
    m_pBlocks->clear();
    m_nBlocks = 0;
    CQelFe* fe = UnitOrNode(m_nUnit);
    if (!fe) return 0;
    for (CQelSb* sb : fe->GetSbList()) {
        if (!sb || sb->GetFirstMeasurementAttrIndex() < 0 || sb->GetCountOfMeasurementAttrs() == 0) continue;
        std::string type;
        sb->GetSbType(type);
        // The entry keeps the sub-block's address, which SelectedBlock casts back, so the
        // sub-block must live as long as the entry can be chosen.
        m_pBlocks->addItem(fw::toQ(BlockLabel(type, sb->GetSbNumber())),
                           QVariant::fromValue(reinterpret_cast<quintptr>(sb)));
        // Thresholds are registered for each listed block, not just the selected one, so switching
        // blocks later only has to refill the list.
        AddThresholdItems(sb);
        ++m_nBlocks;
    }
    if (m_nBlocks > 0) m_pBlocks->setCurrentIndex(0);
    return m_nBlocks;
}

int COrvuSettingPage2::AddThresholdItems(CQelSb* sb) {
    int added = 0;
    for (CCfgObject* item : Thresholds(sb)) {
        RegisterItem(item, m_nUnit, static_cast<int>(sb->GetSbNumber()));
        ++added;
    }
    return added;
}

void COrvuSettingPage2::ShowNoBlocks() {
    m_pBlocks->clear();
    // The placeholder carries a zero pointer. SelectedBlock then returns null and Thresholds an
    // empty list, so choosing this entry is harmless.
    m_pBlocks->addItem(fw::toQ(tesk::NsString(tesk::IDS_NS_EMPTY_LIST)), QVariant::fromValue(quintptr{0}));
    m_pBlocks->setCurrentIndex(0);
}

// Runs once, guarded by m_bColumns, so column widths the user has dragged survive later
// activations.
void COrvuSettingPage2::InsertColumns() {
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({fw::toQ(tesk::NsString(tesk::IDS_NS_COL_MEASUREMENT)),
                              fw::toQ(tesk::NsString(tesk::IDS_NS_COL_VALUE))});
    m_pList->setColumnWidth(0, 230);
    m_pList->setColumnWidth(1, 150);
    m_bColumns = true;
}

CQelSb* COrvuSettingPage2::SelectedBlock() const {
    if (m_pBlocks->currentIndex() < 0) return nullptr;
    return reinterpret_cast<CQelSb*>(m_pBlocks->currentData().value<quintptr>());
}

// Rebuilds the rows and drops the selection state first, so Edit stays disabled until a row of the
// new block is selected. The returned count lets the caller put up the placeholder when it is 0.
int COrvuSettingPage2::FillThresholdList() {
    m_pList->clear();
    m_bRowSelected = false;
    m_pEdit->setEnabled(false);
    m_nRows = 0;
    for (CCfgObject* item : Thresholds(SelectedBlock())) {
        std::string name;
        item->GetNameString(name);
        auto* row = new QTreeWidgetItem(m_pList, {fw::toQ(name), fw::toQ(CfgItemRowText(*item))});
        // OnEdit finds the item to change through this pointer, not through the row's position or
        // name.
        row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
        ++m_nRows;
    }
    return m_nRows;
}

void COrvuSettingPage2::ShowEmptyList() {
    m_pList->clear();
    m_nRows = 0;
    // The tree takes ownership of the row. It has no item pointer, and with m_nRows at 0 neither
    // OnListClick nor OnEdit treats it as a threshold.
    new QTreeWidgetItem(m_pList, {fw::toQ(tesk::NsString(tesk::IDS_NS_EMPTY_LIST))});
    m_pEdit->setEnabled(false);
}

void COrvuSettingPage2::OnBlockChanged() {
    if (m_bInitialised && FillThresholdList() == 0) ShowEmptyList();
}

void COrvuSettingPage2::OnListClick() {
    QTreeWidgetItem* row = m_pList->currentItem();
    // Qt can keep a current item that is no longer selected, so both are tested before Edit is
    // enabled.
    m_bRowSelected = row && row->isSelected() && m_nRows > 0;
    m_pEdit->setEnabled(m_bRowSelected);
}

void COrvuSettingPage2::OnEdit() {
    QTreeWidgetItem* row = m_pList->currentItem();
    if (!row || m_nRows == 0) {
        m_bRowSelected = false;
        return;
    }
    auto* item = reinterpret_cast<CCfgObject*>(row->data(0, Qt::UserRole).value<quintptr>());
    if (!item) return;
    const int kind = DialogKind(item);
    if (kind == 0 || !RunThresholdDialog(kind, item, this)) return;
    // The value text is read back from the item after OK, so the row shows what the item now
    // holds.
    row->setText(1, fw::toQ(CfgItemRowText(*item)));
}
