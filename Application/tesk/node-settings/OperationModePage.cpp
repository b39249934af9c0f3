/*
 * Lets the user choose a node's protection equipment, method and primary outdoor unit, either as a
 * settings page or as a step of the commissioning wizard. A hidden combo box is bound to the
 * equipment item with its full list, while the visible box offers only what the scanned hardware
 * allows, so positions are translated between the two. BindItems binds the items and scans the
 * units, SelectFromItem shows the item's value, and a user's choice goes back through
 * OnSelchangeProtectionEquipment. In the wizard, an operating hop or an unread equipment can lock
 * controls until the user acts.
 */
#include "node-settings/OperationModePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/NeSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "ui/CfgCtrl.h"
#include "ui/CfgCtrlChoice.h"

using tesk::cfgPageEnvironment;

namespace {
// These two are positions in the hidden equipment list, not in the visible box. There 0 is "None"
// and 2 is one indoor unit with two protected outdoor units.
constexpr int kSingle = 1;
constexpr int kTwoIuProtected = 3;
}  // namespace

int CNESPage1::ConfigForSlot(bool tresk, const std::string& slot, int current) {
    // Called once per unit with the result so far, so a slot that does not matter must return
    // current. On a node other than TRESK, "IUB" followed by "IU" stays at 2.
    if (tresk) return slot == "IU" ? 1 : current;
    return slot == "IUB" ? 2 : current;
}

int CNESPage1::EquipmentIndexForChoice(int iuConfig, int boxIndex) {
    // With two indoor units the box has a single entry, so its position is ignored and the result
    // is 3. Otherwise the box lacks "None" and is one behind the list: entry 0 gives 1, entry 1
    // gives 2.
    return iuConfig == 2 ? kTwoIuProtected : boxIndex + 1;
}

CNESPage1::CNESPage1(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor, CProtectionEQChecker* checker,
                     bool wizard)
    : CBinderPage(wizard ? 509 : 157, sheetRunner, sheetActor), m_nUnit(unit), m_bWizard(wizard),
      m_pChecker(checker), m_pBox(new QComboBox(this)) {
    setTitle(wizard ? "Commissioning Wizard" : "Operation Mode");
    if (wizard) SetPicture(544, 1100);
    auto* layout = new QVBoxLayout(this);
    if (wizard) layout->addWidget(new QLabel(QStringLiteral("Enter the protection mode for this installation."), this));
    auto* form = new QFormLayout;
    addControl(kEquipmentBox, m_pBox);
    form->addRow(QStringLiteral("&Protection equipment:"), m_pBox);
    for (const auto& [id, text] : {std::pair{kMethod, "Protection &method:"}, std::pair{kPrimaryOu, "Primary &OU TX:"}}) {
        auto* box = new QComboBox(this);
        addControl(id, box);
        form->addRow(QString::fromUtf8(text), box);
    }
    // Never shown to the user, yet ItemIndex and the summary read the equipment from here rather
    // than from the visible box.
    auto* hidden = new QComboBox(this);
    hidden->hide();
    addControl(kEquipmentItem, hidden);
    layout->addLayout(form);
    auto* modify = new QCheckBox(wizard ? QStringLiteral("Modify the settings for this operating node")
                                        : QStringLiteral("This node has operating hops. Changing these settings will "
                                                         "break up the hop. Tick this checkbox to enable modifications."),
                                 this);
    addControl(kModify, modify);
    layout->addWidget(modify);
    layout->addStretch();
    // The activated signal comes from user picks only, not from setCurrentIndex. m_equipmentChosen
    // therefore stays false while the code fills the box.
    connect(m_pBox, qOverload<int>(&QComboBox::activated), this, [this] {
        m_equipmentChosen = true;
        tesk::protection::ShowEquipmentNotRead(m_pBox, false);
        OnSelchangeProtectionEquipment();
    });
    connect(modify, &QCheckBox::toggled, this, [this] { OnProtectionModify(); });

    // The wizard leaves out the primary unit and puts off binding to onInitDialog, so its unit
    // scan runs when the page opens rather than when it is built.
    if (wizard) {
        if (auto* primary = control<QComboBox>(kPrimaryOu)) primary->hide();
        if (auto* label = form->labelForField(control<QComboBox>(kPrimaryOu))) label->hide();
    } else {
        BindItems();
    }
}

void CNESPage1::BindItems() {
    // A second call would bind the same controls again and reset the edit state.
    if (m_bBound) return;
    m_bBound = true;
    const unsigned unit = m_nUnit;
    Bind<CCfgCtrlCombo>(kEquipmentItem, unit, 1042, kSubBlock);
    Bind<CCfgCtrlCombo>(kMethod, unit, 1043, kSubBlock);
    Bind<CCfgCtrlCombo>(kPrimaryOu, unit, 1044, kSubBlock);
    // Defaults come before the scan, which only adjusts them. Without a model they stand: one
    // indoor unit, editable.
    m_nIUConfig = 1;
    m_bEditable = true;
    m_bHopNotRead = false;
    if (CQel* model = cfgPageEnvironment().Model())
        if (CQelNe* ne = model->GetNodePtr()) {
            // The node type must be known before the scan, because ConfigForSlot reads the slots
            // by it.
            std::string type;
            ne->GetNodeType(type);
            m_bTresk = type == "Vantor TRESK";
        }
    ScanUnitTree(0);
}

void CNESPage1::ScanUnitTree(unsigned parent) {
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    if (!ne) return;
    unsigned count = 0;
    ne->GetChildFeCount(parent, count);
    for (unsigned i = 0; i < count; ++i) {
        unsigned child = 0;
        // Unit 0 is the root the scan starts from; descending into it again would recurse without
        // end.
        if (ne->GetChildFeNumber(parent, i, child) < 0 || child == 0) continue;
        std::string slot;
        ne->GetFeSlotname(child, slot);
        m_nIUConfig = ConfigForSlot(m_bTresk, slot, m_nIUConfig);
        // In the commissioning an operating hop (or one not read) is only changed when the user says so.
        if (m_bWizard) tesk::protection::GuardOperatingHop(parent, slot, m_bEditable, m_bHopNotRead);
        unsigned grand = 0;
        ne->GetChildFeCount(child, grand);
        // Goes down into each unit that has children, so slots at every depth count towards the
        // same result.
        if (grand > 0) ScanUnitTree(child);
    }
}

int CNESPage1::ItemIndex() const {
    auto* box = control<QComboBox>(kEquipmentItem);
    return box ? box->currentIndex() : -1;
}

void CNESPage1::FillEquipmentBox() {
    m_pBox->clear();
    auto* item = dynamic_cast<CCfgCtrlCombo*>(Binder(kEquipmentItem));
    if (m_nIUConfig == 2) {
        m_pBox->addItem(QStringLiteral("2IU+2OU Protected"));
        // The entry is looked up by its text, and the item is left alone when its list lacks it.
        if (item && item->GetWindow()) {
            const int at = item->GetWindow()->findText(QStringLiteral("2IU+2OU Protected"));
            if (at >= 0) item->SetCurSel(at);
        }
    } else {
        m_pBox->addItem(QStringLiteral("Single"));
        // A node that runs one indoor unit with two outdoor units protected shows it (box entry 1 is
        // list index 2), so the box never claims "Single" for it.
        auto* items = control<QComboBox>(kEquipmentItem);
        if (ItemIndex() == 2 && items) m_pBox->addItem(items->itemText(2));
    }
    // Only a starting point; SelectFromItem picks the entry that fits the item.
    m_pBox->setCurrentIndex(0);
}

// The position in the full method list, which can differ from the box position once onSetActive
// has removed entries. If the running method stood at 3, it may now be box entry 1, so the match
// goes by the entry's GUID. Without a selection or a match the result is 0.
int CNESPage1::MethodListIndex() const {
    auto* method = control<QComboBox>(kMethod);
    const auto* list = dynamic_cast<const CCfgList*>(BoundItem(kMethod));
    if (!method || !list || method->currentIndex() < 0) return 0;
    const int guid = method->currentData().toInt();
    for (int i = 0; i < list->GetListItemCount(); ++i)
        if (const CCfgListItem* e = list->GetListItemAt(i); e && e->GetItemGUID() == guid) return i;
    return 0;
}

void CNESPage1::ApplyEquipmentIndex(int index) {
    // Remembered for OnProtectionModify, which must not enable the method for "Single".
    m_nEquipIndex = index;
    const bool single = index == kSingle;
    for (int id : {kMethod, kPrimaryOu}) {
        if (auto* box = control<QComboBox>(id)) {
            box->setEnabled(!single && (id == kPrimaryOu || MethodOpen()));
            // "Single" has no use for either setting, so both go to their first entry, through the
            // binder where there is one and directly on the box otherwise.
            if (single) {
                if (auto* binder = dynamic_cast<CCfgCtrlCombo*>(Binder(id)))
                    binder->SetCurSel(0);
                else
                    box->setCurrentIndex(0);
            }
        }
    }
}

void CNESPage1::OnSelchangeProtectionEquipment() {
    const int index = EquipmentIndexForChoice(m_nIUConfig, m_pBox->currentIndex());
    if (auto* item = dynamic_cast<CCfgCtrlCombo*>(Binder(kEquipmentItem))) item->SetCurSel(index);
    ApplyEquipmentIndex(index);
}

void CNESPage1::OnProtectionModify() {
    if (auto* modify = control<QCheckBox>(kModify)) m_bEditable = modify->isChecked();
    m_pBox->setEnabled(m_bEditable);
    // An equipment the node did not give: the box holds no equipment of the program's, ticked or not.
    tesk::protection::ShowEquipmentNotRead(m_pBox, EquipmentNotGiven());
    // The tick alone does not open the method: it also needs an equipment other than "Single" and,
    // in the wizard, one that was read or chosen.
    if (auto* method = control<QComboBox>(kMethod)) method->setEnabled(MethodOpen() && m_nEquipIndex != kSingle);
}

// A method belongs to an equipment: none is offered before the user chose one.
bool CNESPage1::MethodOpen() const {
    return m_bEditable && !AwaitsEquipmentChoice();
}

// "None" is shown and stored as "Single"; the box offers the one choice the hardware allows.
void CNESPage1::SelectFromItem() {
    auto* item = dynamic_cast<CCfgCtrlCombo*>(Binder(kEquipmentItem));
    // "None" is replaced before the box is filled and the index is applied, so the later steps see
    // "Single".
    if (item && ItemIndex() == 0) item->SetCurSel(kSingle);
    FillEquipmentBox();
    if (m_nIUConfig == 2) {
        m_pBox->setCurrentIndex(0);
        if (item) item->SetCurSel(kTwoIuProtected);
    } else {
        // List index 2 becomes entry 1. An item without a selection gives -2, which falls back to
        // entry 0; ShowEquipmentNotRead is then told whether the value is missing.
        const int entry = ItemIndex() - 1;
        m_pBox->setCurrentIndex(entry >= 0 && entry < m_pBox->count() ? entry : 0);
    }
    tesk::protection::ShowEquipmentNotRead(m_pBox, EquipmentNotGiven());
    ApplyEquipmentIndex(ItemIndex());
}

bool CNESPage1::EquipmentNotGiven() const {
    // Applies in the wizard only, and ends as soon as the user picks an equipment, even if the
    // node still has not given one.
    return m_bWizard && !m_equipmentChosen && CfgItemNotRead(BoundItem(kEquipmentItem));
}

bool CNESPage1::AwaitsEquipmentChoice() const {
    return m_bEditable && EquipmentNotGiven();
}

bool CNESPage1::onInitDialog() {
    // Has to precede the base class call and SelectFromItem, which work with the bound items.
    if (m_bWizard) BindItems();
    CBinderPage::onInitDialog();
    SelectFromItem();
    if (auto* modify = control<QCheckBox>(kModify)) {
        modify->setChecked(m_bEditable);
        // The check box appears only when the scan locked the page; an editable page has nothing
        // to unlock.
        modify->setVisible(!m_bEditable);
    }
    // Called even though setChecked may already have triggered it, since toggled stays silent when
    // the state does not change.
    OnProtectionModify();
    return true;
}

bool CNESPage1::onSetActive() {
    // Taken before the base call, so that the block below runs only on the activation during which
    // the page becomes filled.
    const bool wasFilled = IsFilled();
    const bool r = CBinderPage::onSetActive();
    if (m_bWizard && sheet()) sheet()->postWizardButtons(fw::kWizBack | fw::kWizNext);
    m_nEquipIndex = ItemIndex();
    if (!wasFilled && IsFilled()) {
        if (m_pChecker) m_pChecker->Remember();
        SelectFromItem();
        // This page offers no protection method but "None", and the one the node runs: an OK
        // never turns the node's protection off unless the user chooses "None".
        if (auto* method = control<QComboBox>(kMethod)) {
            const QVariant running = method->currentData();
            // Counts down because removing an entry shifts those after it. If the running method
            // is at 3, entries 4, 2 and 1 go, which leaves entry 0 and the running one.
            for (int i = 4; i >= 1; --i)
                if (i < method->count() && method->itemData(i) != running) method->removeItem(i);
        }
    }
    OnProtectionModify();
    return r;
}

void CNESPage1::onOK() {
    // The wizard does not store here; its changes go out through SaveToModel.
    if (!m_bWizard) Store({kEquipmentItem, kMethod, kPrimaryOu});
    CBinderPage::onOK();
}

int CNESPage1::onWizardNext() {
    if (tesk::protection::RefuseUnreadEquipment(BoundItem(kEquipmentItem), m_bEditable, !AwaitsEquipmentChoice(),
                                                this))
        return fw::kStay;
    // Not read, the item holds no choice: the pages are made for the one the box shows the user.
    if (ItemIndex() < 0) OnSelchangeProtectionEquipment();
    if (m_sink.chosen) m_sink.chosen(ItemIndex(), MethodListIndex(), false);
    return 0;
}

void CNESPage1::SaveToModel() {
    // A locked page writes nothing, so an operating hop keeps its settings.
    if (m_bEditable) onApply();
}

std::string CNESPage1::GetSummaryText() {
    std::string s = "Operation Mode:\r\n";
    if (!m_bEditable) return s + tesk::protection::UnchangedSummary(m_bHopNotRead);
    auto text = [this](int id) {
        auto* box = control<QComboBox>(id);
        return box ? box->currentText().toStdString() : std::string();
    };
    s += "    Protection equipment\t: " + text(kEquipmentItem) + "\r\n";
    // With the item at "None" there is no method to name, so dashes take its place.
    s += "    Protection method\t: " + (ItemIndex() == 0 ? std::string("-----") : text(kMethod)) + "\r\n";
    return s;
}
