/*
 * Edits the priority remapping, the VLAN table and the per-port defaults of one Ethernet plug-in.
 * Each page picks its unit once, at construction, binds controls to that unit's items, and on OK
 * stores them, runs the base OK and then copies the same items to the partner. Table rows are
 * edited in modal dialogs that hold a reference to the caller's entry and write to it only on OK.
 * The pages share the class-of-service state through the sheet: one publishes its check box, the
 * other reads it when activated.
 */
#include "node-settings/CosVlanPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "CfgItems/CfgList.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OkCancelRow.h"
#include "node-settings/TormPages.h"
#include "shell/progress/PrgsCfgActor.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/CfgCtrlTables.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

using tesk::cfgPageEnvironment;

namespace {
constexpr unsigned kServiceModeReset = 20495;
constexpr int kServiceModeWait = 120;
constexpr unsigned kToCosText = 275, kToClassicText = 276;

// A node file open offline edits the unit it names; connected, the active indoor unit's plug-in.
unsigned EditedUnit(unsigned unit) {
    // In state 1 the unit passed in is kept; in any other state the local copy is handed to
    // GetActiveTormUnit before it is returned.
    if (cfgPageEnvironment().ConnectionState() != 1) tesk::GetActiveTormUnit(unit);
    return unit;
}

// The order is shared: entry n labels the nth id of each page's kDefaults and of the VLAN dialog's
// kPorts, so reordering one means reordering all.
const char* const kPortLabels[4] = {"Ethernet 1:", "Ethernet 2:", "SIO 1:", "SIO 2:"};

// The four per-port fields in a group, each with its range as a tool tip.
QGroupBox* PortFields(fw::ControlHost& host, QWidget* parent, const char* title, const int (&ids)[4], int min,
                      int max) {
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    auto* form = new QFormLayout(group);
    for (int n = 0; n < 4; ++n) {
        auto* e = tesk::Edit(host, group, ids[n]);
        // The validator restricts typing but tolerates unfinished text such as an empty field, so
        // the pages check the range again when they save. The edit owns the validator as its
        // parent.
        e->setValidator(new QIntValidator(min, max, e));
        e->setToolTip(QStringLiteral("%1...%2").arg(min).arg(max));
        form->addRow(QString::fromUtf8(kPortLabels[n]), e);
    }
    return group;
}

// A port default the page stores and so checks: one the node did not give and the user left is not sent.
bool ChecksRange(const CBinderPage& page, int id) {
    CCfgCtrl* binder = page.Binder(id);
    // A field without a bound item is skipped. A bound one is skipped only if its binder reports
    // the value as not read; having no binder does not exempt it.
    return page.BoundItem(id) && !(binder && binder->ShowsNotRead());
}

}  // namespace

bool tesk::IsVlanIdAvailable(int vlanId, int ownIndex, const std::vector<ipFenkVLANEntry>& all) {
    if (vlanId <= 0 || vlanId > 4094) return false;
    // The entry's own row is left out, so that it can keep its id. With rows (index 1, VLAN 10)
    // and (index 2, VLAN 20), row 1 may take 10 or 30 but not 20.
    return std::none_of(all.begin(), all.end(), [&](const ipFenkVLANEntry& e) {
        return e.index != ownIndex && e.vlanId == vlanId;
    });
}

// ---- class of service

CCoSSettingsPage::CCoSSettingsPage(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(604, sheetRunner, sheetActor), m_nUnit(EditedUnit(unit)) {
    setTitle("Class of Service");
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Class of Service"), this);
    auto* layout = new QVBoxLayout(box);
    auto* enable = new QCheckBox(QStringLiteral("Enable Class of Service"), box);
    addControl(kEnable, enable);
    layout->addWidget(enable);
    auto* scheduling = new QGroupBox(QStringLiteral("Scheduling Method"), box);
    auto* schedulingForm = new QFormLayout(scheduling);
    auto* method = new QComboBox(scheduling);
    addControl(kMethod, method);
    schedulingForm->addRow(QStringLiteral("Method:"), method);
    layout->addWidget(scheduling);
    auto* remapBox = new QGroupBox(QStringLiteral("Priority Remapping"), box);
    auto* remapLayout = new QHBoxLayout(remapBox);
    auto* remap = new QTreeWidget(remapBox);
    remap->setMinimumSize(220, 170);
    addControl(kRemap, remap);
    remapLayout->addWidget(remap, 1);
    auto* modify = tesk::Button(*this, remapBox, kModify, "Modify");
    remapLayout->addWidget(modify, 0, Qt::AlignTop);
    layout->addWidget(remapBox);
    layout->addWidget(PortFields(*this, box, "Default Priority Remapping Settings", kDefaults, 0, 7));
    outer->addWidget(box);

    // The clicked signal comes from the user only, while currentIndexChanged also fires when code
    // changes the combo, so OnMethodChanged can run while values are being loaded.
    enable->connect(enable, &QCheckBox::clicked, this, [this] { OnEnableClicked(); });
    method->connect(method, &QComboBox::currentIndexChanged, this, [this] { OnMethodChanged(); });
    remap->connect(remap, &QTreeWidget::itemSelectionChanged, this, [this] { OnListClicked(); });
    remap->connect(remap, &QTreeWidget::itemDoubleClicked, this, [this] { OnModify(); });
    modify->connect(modify, &QPushButton::clicked, this, [this] { OnModify(); });

    Bind<CCfgCtrlCheck>(kEnable, m_nUnit, tesk::kCosItem);
    Bind<CCfgCtrlCombo>(kMethod, m_nUnit, 1639);
    Bind<CfgCtrlRemappingTable>(kRemap, m_nUnit, 1640);
    // The items are consecutive in array order: control 650 gets 1649 and control 653 gets 1652.
    for (int n = 0; n < 4; ++n) Bind<CCfgCtrlInt>(kDefaults[n], m_nUnit, 1649 + static_cast<unsigned>(n));
}

// Gives null if the control has no binder or one of another type; callers test for that, and for
// the binder's window, before use.
CfgCtrlRemappingTable* CCoSSettingsPage::Remapping() const {
    return dynamic_cast<CfgCtrlRemappingTable*>(Binder(kRemap));
}

void CCoSSettingsPage::exchange(fw::DataExchange& dx) {
    CBinderPage::exchange(dx);
    // The range check applies only when saving, after the page has been activated once, and if the
    // base transfer succeeded. The number read is dropped: the call is made for its check, and the
    // first field that fails ends the loop.
    if (!m_bRangeCheck || !dx.saving() || dx.failed()) return;
    for (int id : kDefaults) {
        if (!ChecksRange(*this, id)) continue;
        int value = 0;
        dx.number(id, value, 0, 7);
        if (dx.failed()) return;
    }
}

bool CCoSSettingsPage::onSetActive() {
    CBinderPage::onSetActive();
    if (!m_bShown) {
        // The starting state is taken on the first activation only, after the base has run. Taking
        // it again on a later visit would make the user's own change the baseline, and onOK would
        // then miss it.
        m_bShown = true;
        m_nInitialCos = buttonState(kEnable);
    }
    m_bRangeCheck = true;
    // OnListClicked looks at the selection alone, so UpdateControls has to follow it to bring the
    // check box into the decision on Modify.
    OnListClicked();
    UpdateControls();
    return true;
}

void CCoSSettingsPage::UpdateControls() {
    const bool on = buttonState(kEnable) == 1;
    // Publishing the box at once lets the VLAN page follow a change that has not been stored yet.
    if (m_pSheet) m_pSheet->SetSharedFromCheck(control<QCheckBox>(kEnable));
    for (int id : {kMethod, kRemap}) enableItem(id, on);
    for (int id : kDefaults) enableItem(id, on);
    CfgCtrlRemappingTable* remap = Remapping();
    enableItem(kModify, on && remap && remap->GetWindow() && remap->HasSelection());
}

void CCoSSettingsPage::OnListClicked() {
    CfgCtrlRemappingTable* remap = Remapping();
    enableItem(kModify, remap && remap->GetWindow() && remap->HasSelection());
}

void CCoSSettingsPage::OnModify() {
    CfgCtrlRemappingTable* remap = Remapping();
    if (!remap || !remap->GetWindow() || !remap->CheckRead(this)) return;
    CoSValue value = remap->getSelected();
    // A negative index becomes 0, so the dialog has a P bit to name.
    if (value.index < 0) value.index = 0;
    const auto selected = remap->GetWindow()->selectedItems();
    // The row is noted before the dialog opens because the selection is restored by row number
    // after setValue. It is -1 when nothing is selected, and then nothing is restored.
    const int row = selected.isEmpty() ? -1 : remap->GetWindow()->indexOfTopLevelItem(selected.front());
    CoSModifyMappingDlg dlg(value, this);
    if (dlg.doModal() == fw::IdOk) {
        remap->setValue(value);
        if (row >= 0) {
            remap->SelectRows({row});
            if (QTreeWidgetItem* item = remap->RowItem(row)) remap->GetWindow()->setCurrentItem(item);
        }
    }
    UpdateControls();
}

void CCoSSettingsPage::onOK() {
    Store({kEnable, kMethod, kRemap, kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3]});
    const int now = buttonState(kEnable);
    // Only a net change counts: ticking and unticking again leaves the two values equal and
    // requests no reset. Going from 0 to 1 uses text 275, going from 1 to 0 text 276. The request
    // is made before the base OK, which may start the write.
    if (now != m_nInitialCos && GetSheetActor()) {
        // The plug-in restarts in the other mode after the write.
        auto* record = new CPrgsResetRecord;
        record->m_nResetItemId = kServiceModeReset;
        record->m_nWaitSeconds = kServiceModeWait;
        record->m_nCountdownTextId = now == 1 ? kToCosText : kToClassicText;
        record->m_nUnit = static_cast<int>(m_nUnit);
        GetSheetActor()->SetResetAfterWrite(static_cast<int>(m_nUnit), tesk::kCosItem, -1, -1, record);
    }
    CBinderPage::onOK();
    // This list repeats the items bound in the constructor. A newly bound item has to be added
    // both to the Store call and here, or the partner will not get it.
    tesk::CopyToPartnerTorm(m_nUnit, {{tesk::kCosItem, -1}, {1639, -1}, {1640, -1}, {1649, -1}, {1650, -1}, {1651, -1},
                                      {1652, -1}});
}

// ---- remapping dialog

CoSModifyMappingDlg::CoSModifyMappingDlg(CoSValue& value, QWidget* parent)
    : fw::Dialog(605, parent), m_value(value) {
    setWindowTitle(QStringLiteral("Modify Priority Remapping"));
    auto* form = new QFormLayout;
    auto* label = new QLabel(QStringLiteral("Priority remapping for P bit xxx:"), this);
    addControl(kLabel, label);
    form->addRow(label);
    auto* queue = new QComboBox(this);
    addControl(kQueue, queue);
    form->addRow(QStringLiteral("Remap to queue:"), queue);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(tesk::OkCancelRow(*this));
}

bool CoSModifyMappingDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    std::string text = itemText(kLabel);
    // The label text from the constructor must contain xxx: if it were not found, replace would
    // throw std::out_of_range. Index 5 gives "Priority remapping for P bit 5:".
    text.replace(text.find("xxx"), 3, std::to_string(m_value.index));
    setItemText(kLabel, text);
    auto* queue = control<QComboBox>(kQueue);
    for (const char* q : {"0", "1", "2", "3"}) queue->addItem(QString::fromLatin1(q));
    // The position in the combo equals the queue number, so onOK can store the index directly. A
    // value above 3 is shown as queue 3.
    queue->setCurrentIndex(std::min<int>(m_value.value, 3));
    return true;
}

void CoSModifyMappingDlg::onOK() {
    // With nothing chosen currentIndex is -1, which is stored as queue 0.
    m_value.value = static_cast<std::uint8_t>(std::max(0, control<QComboBox>(kQueue)->currentIndex()));
    fw::Dialog::onOK();
}

// ---- VLANs

VLANSettingsPage::VLANSettingsPage(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(606, sheetRunner, sheetActor), m_nUnit(EditedUnit(unit)) {
    setTitle("VLAN");
    auto* layout = new QVBoxLayout(this);
    // This box is never shown; it gives m_cos a control to transfer its value into.
    auto* hidden = new QCheckBox(QStringLiteral("Hidden CoS Enabled"), this);
    hidden->hide();
    hidden->setEnabled(false);
    addControl(kCosHidden, hidden);
    auto* box = new QGroupBox(QStringLiteral("VLAN Settings"), this);
    auto* row = new QHBoxLayout(box);
    auto* list = new QTreeWidget(box);
    list->setMinimumSize(380, 180);
    // Several rows can be selected: Remove acts on all of them, Modify on one.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    addControl(kList, list);
    row->addWidget(list, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(tesk::Button(*this, box, kNew, "&New VLAN"));
    buttons->addWidget(tesk::Button(*this, box, kModify, "&Modify"));
    buttons->addWidget(tesk::Button(*this, box, kRemove, "R&emove selected"));
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addWidget(box);
    layout->addWidget(PortFields(*this, this, "Default VLAN Settings", kDefaults, 1, 4094));

    control<QPushButton>(kNew)->connect(control<QPushButton>(kNew), &QPushButton::clicked, this,
                                        [this] { OnNewVlan(); });
    control<QPushButton>(kModify)->connect(control<QPushButton>(kModify), &QPushButton::clicked, this,
                                           [this] { OnModifyVlan(); });
    control<QPushButton>(kRemove)->connect(control<QPushButton>(kRemove), &QPushButton::clicked, this,
                                           [this] { OnRemoveVlan(); });
    list->connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { OnListClicked(); });
    list->connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { OnModifyVlan(); });

    // Class of service only decides what may be edited: shown by another page, never read here.
    m_cos.AttachObject(cfgPageEnvironment().Model(), m_nUnit, tesk::kCosItem, static_cast<unsigned>(-1),
                       static_cast<unsigned>(-1));
    Bind<CfgCtrlVLANTable>(kList, m_nUnit, 1641);
    // Here the control ids are not consecutive but the items are: 449 gets 1644, 440 gets 1645,
    // and so on. The array order decides the pairing.
    for (int n = 0; n < 4; ++n) Bind<CCfgCtrlInt>(kDefaults[n], m_nUnit, 1644 + static_cast<unsigned>(n));
}

CfgCtrlVLANTable* VLANSettingsPage::Vlans() const {
    return dynamic_cast<CfgCtrlVLANTable*>(Binder(kList));
}

void VLANSettingsPage::exchange(fw::DataExchange& dx) {
    // The box only shows the state: saved, it would write back what the class-of-service page changed.
    if (!dx.saving() && m_cos.GetCfgObject() && !m_cos.DoDataExchange(&dx, kCosHidden, nullptr)) return;
    CBinderPage::exchange(dx);
    // The defaults are checked under the same conditions as on the class-of-service page, but
    // against 1 to 4094.
    if (!m_bRangeCheck || !dx.saving() || dx.failed()) return;
    for (int id : kDefaults) {
        if (!ChecksRange(*this, id)) continue;
        int value = 1;
        dx.number(id, value, 1, 4094);
        if (dx.failed()) return;
    }
}

bool VLANSettingsPage::onSetActive() {
    CBinderPage::onSetActive();
    m_bCosOnInUnit = tesk::CosOn(m_cos);
    // The unit's state seeds the sheet's value only while that is unknown. A value already known
    // is kept, so that a change made on the sheet is not overwritten.
    if (m_pSheet && !m_pSheet->IsSharedKnown()) {
        m_pSheet->SetSharedValue(m_bCosOnInUnit ? 1 : 0);
        m_pSheet->SetSharedKnown(true);
    }
    m_bCosOnInSheet = m_pSheet && m_pSheet->GetSharedValue() != 0;
    // Both must be on: ticking the box on the sheet is not enough while the unit itself is still
    // off. Without a sheet the second flag is false and the fields stay disabled.
    const bool on = m_bCosOnInUnit && m_bCosOnInSheet;
    for (int id : {kNew, kModify, kRemove, kList}) enableItem(id, on);
    for (int id : kDefaults) enableItem(id, on);
    m_bRangeCheck = true;
    OnListClicked();
    return true;
}

void VLANSettingsPage::OnListClicked() {
    CfgCtrlVLANTable* vlans = Vlans();
    const bool any = vlans && vlans->GetWindow() && vlans->HasSelection();
    enableItem(kModify, any);
    enableItem(kRemove, any);
}

void VLANSettingsPage::OnNewVlan() {
    CfgCtrlVLANTable* vlans = Vlans();
    if (!vlans) return;
    auto* item = dynamic_cast<CfgVLANTable*>(BoundItem(kList));
    const std::vector<ipFenkVLANEntry> all = item ? item->getAll() : std::vector<ipFenkVLANEntry>{};
    // At 64 entries the user gets the message and the dialog is not opened.
    if (static_cast<int>(all.size()) >= tesk::kMaxVlans) {
        fw::interaction().message("Maximum number of VLANs in use.", fw::kOk | fw::kIconError, 0, this);
        return;
    }
    ipFenkVLANEntry entry;
    // The index 0xFFFF marks an entry that has no row yet, so the duplicate check compares its id
    // with the existing rows. Port value 1 is shown as "none" in the dialog.
    entry.index = 0xFFFF;
    entry.eth1 = entry.eth2 = entry.tv1 = entry.tv2 = 1;
    VLANNewEntryDlg dlg(entry, all, this);
    if (dlg.doModal() == fw::IdOk) vlans->add(entry);
    OnListClicked();
}

void VLANSettingsPage::OnModifyVlan() {
    CfgCtrlVLANTable* vlans = Vlans();
    const ipFenkVLANEntry* selected = vlans ? vlans->getSelected() : nullptr;
    if (!selected) return;
    // Working on a copy leaves the table alone on Cancel and keeps the data at hand after its row
    // is removed. The copy also carries the row's index, which lets Validate accept the unchanged
    // id.
    ipFenkVLANEntry entry = *selected;
    auto* item = dynamic_cast<CfgVLANTable*>(BoundItem(kList));
    VLANNewEntryDlg dlg(entry, item ? item->getAll() : std::vector<ipFenkVLANEntry>{}, this);
    if (dlg.doModal() == fw::IdOk) {
        // Only the row the dialog showed is replaced: other rows selected beside it stay.
        vlans->SelectRows({vlans->FirstSelected()});
        // A modification is a removal followed by an add, so the entry may end up in another row.
        vlans->removeSelected();
        const int at = vlans->add(entry);
        if (at >= 0 && vlans->GetWindow()) {
            // The value from add is matched against each row's item data, not used as a row
            // number. A negative value skips the reselection.
            for (int r = 0; r < vlans->GetItemCount(); ++r)
                if (vlans->GetItemData(r) == static_cast<std::uint64_t>(at)) {
                    vlans->SelectRows({r});
                    vlans->GetWindow()->setCurrentItem(vlans->RowItem(r));
                }
        }
    }
    OnListClicked();
}

void VLANSettingsPage::OnRemoveVlan() {
    CfgCtrlVLANTable* vlans = Vlans();
    const ipFenkVLANEntry* selected = vlans ? vlans->getSelected() : nullptr;
    if (!selected) return;
    // Every VLAN the Yes removes is named.
    std::string ids;
    // The ids come from column 0 of the selected rows: with 10 and 20 selected the question reads
    // "Delete VLAN ID 10, 20?".
    for (int r = 0; r < vlans->GetItemCount(); ++r)
        if (vlans->IsRowSelected(r)) ids += (ids.empty() ? "" : ", ") + vlans->GetItemText(r, 0);
    const std::string question = "Delete VLAN ID " + ids + "?";
    if (fw::interaction().message(question, fw::kYesNo | fw::kIconError, 0, this) != fw::IdYes) return;
    vlans->removeSelected();
    OnListClicked();
}

void VLANSettingsPage::onOK() {
    // The rows and defaults go into the items first: the base OK may be the one that sends.
    Store({kList, kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3]});
    CBinderPage::onOK();
    // The table and the four defaults are copied. The class-of-service item is left out because
    // this page only displays it.
    tesk::CopyToPartnerTorm(m_nUnit, {{1641, -1}, {1644, -1}, {1645, -1}, {1646, -1}, {1647, -1}});
}

// ---- VLAN entry

VLANNewEntryDlg::VLANNewEntryDlg(ipFenkVLANEntry& entry, std::vector<ipFenkVLANEntry> all, QWidget* parent)
    : fw::Dialog(607, parent), m_entry(entry), m_all(std::move(all)) {
    setWindowTitle(QStringLiteral("Add/Modify VLAN"));
    auto* group = new QGroupBox(QStringLiteral("VLAN Parameteters"), this);
    auto* form = new QFormLayout(group);
    auto* id = tesk::Edit(*this, group, kVlanId);
    // The validator is wider than the permitted ids so that a number such as 4095 can be typed and
    // answered with the warning.
    id->setValidator(new QIntValidator(0, 9999, id));
    form->addRow(QStringLiteral("VLAN ID:"), id);
    auto* warning = new QLabel(QStringLiteral("VLAN ID is not available"), group);
    addControl(kNotAvailable, warning);
    form->addRow(QString(), warning);
    for (int n = 0; n < 4; ++n) {
        auto* port = new QComboBox(group);
        addControl(kPorts[n], port);
        form->addRow(QString::fromUtf8(kPortLabels[n]), port);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(tesk::OkCancelRow(*this));
    id->connect(id, &QLineEdit::textChanged, this, [this] { Validate(); });
}

bool VLANNewEntryDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    setItemText(kVlanId, std::to_string(m_entry.vlanId));
    const std::uint8_t ports[4] = {m_entry.eth1, m_entry.eth2, m_entry.tv1, m_entry.tv2};
    for (int n = 0; n < 4; ++n) {
        auto* port = control<QComboBox>(kPorts[n]);
        for (const char* t : {"none", "untagged", "tagged"}) port->addItem(QString::fromLatin1(t));
        // Stored values 1 to 3 map to positions 0 to 2, so 2 selects "untagged". The subtraction
        // is done in int, so a stored 0 gives -1 and is clamped to "none", and 7 is clamped to
        // "tagged".
        port->setCurrentIndex(std::clamp(ports[n] - 1, 0, 2));
    }
    // The explicit call is needed because setting a text equal to the one already there emits no
    // textChanged. Validate does not use the port combos, so it may also run before they are
    // filled.
    Validate();
    return true;
}

bool VLANNewEntryDlg::Validate() {
    const std::string text = itemText(kVlanId);
    // An empty field counts as 0, which is outside the permitted range, so OK is disabled and the
    // warning is shown.
    const int id = text.empty() ? 0 : std::atoi(text.c_str());
    const bool available = tesk::IsVlanIdAvailable(id, m_entry.index, m_all);
    enableItem(fw::IdOk, available);
    showItem(kNotAvailable, !available);
    return available;
}

void VLANNewEntryDlg::onOK() {
    // The check is repeated so that a refused id is not written whichever way OK was triggered.
    // Once it passes, the id is between 1 and 4094 and fits the 16-bit field.
    if (!Validate()) return;
    m_entry.vlanId = static_cast<std::uint16_t>(std::atoi(itemText(kVlanId).c_str()));
    std::uint8_t* ports[4] = {&m_entry.eth1, &m_entry.eth2, &m_entry.tv1, &m_entry.tv2};
    // This reverses the mapping in onInitDialog: position 2 is stored as 3, and no choice (-1) as
    // 1. The pointers must stay in the same order as kPorts.
    for (int n = 0; n < 4; ++n)
        *ports[n] = static_cast<std::uint8_t>(std::max(0, control<QComboBox>(kPorts[n])->currentIndex()) + 1);
    fw::Dialog::onOK();
}
