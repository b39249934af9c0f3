/*
 * Two wizard pages choose the equipment of a node, and the second builds the node file from it.
 * The first reads the indoor unit, its plug-in units and the expansion slots from its controls
 * into an HwChoices, and the second adds the outdoor units. In mode 6 both preselect what the open
 * model holds, and a build whose choices equal that snapshot leaves the model alone; otherwise the
 * model is recreated and unit codes and versions are written afterwards by slot name. m_applying
 * marks changes made by code, so that the change handlers stay out of them. The first
 * updateData(false) binds the controls, and storing does nothing before that.
 */
#include "commissioning/CwzHardware.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "commissioning/CwzSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OkCancelRow.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "ui/Interaction.h"

using namespace tesk::cwz;
using tesk::cfgPageEnvironment;
using tesk::Ne;

namespace {

constexpr const char* kInternalError = "Internal application error";

// Every unit of the element, depth first from unit 0, children in index order.
void WalkUnits(CQelNe* ne, const std::function<void(unsigned unit, const std::string& slot, const std::string& type)>& f) {
    if (!ne) return;
    std::function<void(unsigned)> visit = [&](unsigned parent) {
        unsigned count = 0;
        // A failed count ends only this branch; the walk goes on with the siblings of the parent.
        if (ne->GetChildFeCount(parent, count) < 0) return;
        for (unsigned i = 0; i < count; ++i) {
            unsigned child = 0;
            // Number 0 is the root the walk starts from, so following it would recurse without
            // end. A child whose number cannot be read is left out together with the units below
            // it.
            if (ne->GetChildFeNumber(parent, i, child) < 0 || child == 0) continue;
            std::string slot, type;
            ne->GetFeSlotname(child, slot);
            ne->GetFeType(child, type);
            // A unit is reported before the units below it.
            f(child, slot, type);
            visit(child);
        }
    };
    visit(0);
}

// The value of one item of a unit as text. A null unit, a missing item and the text "not defined"
// all give an empty string, so callers need only one test for "no value".
std::string UnitItemText(CQelFe* unit, unsigned item) {
    CCfgObject* o = unit ? unit->SeekCfgObject(item, static_cast<unsigned>(-1), static_cast<unsigned>(-1)) : nullptr;
    std::string v;
    if (o) o->GetValueAsString(v);
    return v == "not defined" ? std::string() : v;
}

// Registering the combo under its id is what lets control(), enableItem() and the binders find it
// later. It starts without entries.
QComboBox* AddCombo(CCfgPropertyPage& page, QFormLayout* form, int id, const char* label) {
    auto* combo = new QComboBox(&page);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    page.addControl(id, combo);
    form->addRow(QString::fromUtf8(label), combo);
    return combo;
}

// The key is the data stored with the entry, not its position in the list. A missing combo or one
// without a selection reads as kKeyNone.
int SelectedKey(const QComboBox* c) {
    return c && c->currentIndex() >= 0 ? c->currentData().toInt() : kKeyNone;
}

// A key the list does not offer leaves the present selection as it is.
void SelectKey(QComboBox* c, int key) {
    if (!c) return;
    const int i = c->findData(key);
    if (i >= 0) c->setCurrentIndex(i);
}

}  // namespace

// ---- indoor unit and plug-in units ------------------------------------------------------------------

CCwzHwPage1::CCwzHwPage1(CCwzPropertySheet& sheet, bool newFile)
    : CCfgPropertyPage(newFile ? 542 : 138, sheet.Runner(), sheet.Actor()), m_wizard(sheet) {
    RegisterHardwareLists();
    setTitle(newFile ? "New File Wizard" : "Commissioning Wizard");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tesk::WrappedLabel(this, "Select the indoor unit and any plugin units"));
    auto* typeForm = new QFormLayout;
    auto* variant = new QComboBox(this);
    variant->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    addControl(kVariantBox, variant);
    typeForm->addRow(QStringLiteral("Indoor unit &type:"), variant);
    layout->addLayout(typeForm);

    auto* groupA = new QGroupBox(QStringLiteral("Indoor Unit A (IU A)"), this);
    addControl(1090, groupA);
    auto* formA = new QFormLayout(groupA);
    AddCombo(*this, formA, kSlotA[0], "Slot 1A:");
    AddCombo(*this, formA, kSlotA[1], "Slot 2A:");
    AddCombo(*this, formA, kSlotA[2], "Slot 3A:");
    layout->addWidget(groupA);

    auto* expansion = new QCheckBox(QStringLiteral("&Expansion Unit"), this);
    addControl(kExpansionBox, expansion);
    layout->addWidget(expansion);
    auto* groupX = new QGroupBox(this);
    auto* formX = new QFormLayout(groupX);
    AddCombo(*this, formX, kExpansionSlot[0], "Expansion slot A:");
    AddCombo(*this, formX, kExpansionSlot[1], "Expansion slot B:");
    layout->addWidget(groupX);

    auto* iuB = new QCheckBox(QStringLiteral("&Indoor Unit B (IU B)"), this);
    addControl(kIuBBox, iuB);
    layout->addWidget(iuB);
    auto* groupB = new QGroupBox(this);
    auto* formB = new QFormLayout(groupB);
    AddCombo(*this, formB, kSlotB[0], "Slot 1B:");
    AddCombo(*this, formB, kSlotB[1], "Slot 2B:");
    AddCombo(*this, formB, kSlotB[2], "Slot 3B:");
    layout->addWidget(groupB);
    layout->addStretch();
    SetPicture(544, 1100);

    // The page owns the lists and the binders get plain pointers to them. Each list is allocated
    // on its own, so those pointers stay valid when the vector grows.
    auto list = [this](unsigned id, bool selectFirst) {
        m_lists.push_back(std::make_unique<CCfgList>(kHwPlaceholderDefinition, id, nullptr, selectFirst));
        return m_lists.back().get();
    };
    // The order is that of the ids in exchange(): three slots of IU A, three of IU B, then the two
    // expansion slots. Index 4, for example, is slot 2B and so takes the list of slot 2. A change
    // here needs the same change there.
    const unsigned slotLists[8] = {kHwListSlot1, kHwListSlot2, kHwListSlot3, kHwListSlot1,
                                   kHwListSlot2, kHwListSlot3, kHwListExpansion, kHwListExpansion};
    for (int i = 0; i < 8; ++i) m_slots[i].AttachObject(list(slotLists[i], true));
    // The boxes start unticked: neither entry selected reads as NO.
    m_expansion.AttachObject(list(kHwListYesNo, false));
    m_iuB.AttachObject(list(kHwListYesNo, false));

    // currentIndexChanged is also emitted when code sets the index, hence the test of m_applying
    // in these handlers.
    QObject::connect(variant, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_applying) OnIndoorUnitTypeChanged();
    });
    QObject::connect(expansion, &QCheckBox::clicked, this, [this] {
        if (!m_applying) OnExpansionUnitClicked();
    });
    QObject::connect(iuB, &QCheckBox::clicked, this, [this] {
        if (!m_applying) OnIndoorUnitBClicked();
    });
    for (int id : {kSlotA[0], kSlotA[1], kSlotA[2], kSlotB[0], kSlotB[1], kSlotB[2]})
        QObject::connect(control<QComboBox>(id), &QComboBox::currentIndexChanged, this, [this, id] {
            if (!m_applying) OnPlugInSlotChanged(id);
        });
    for (int id : kExpansionSlot)
        QObject::connect(control<QComboBox>(id), &QComboBox::currentIndexChanged, this, [this, id] {
            if (!m_applying) OnExpansionSlotChanged(id);
        });
}

CCwzHwPage1::~CCwzHwPage1() = default;

// Binder i belongs to the control ids[i], in the order in which the constructor attached the
// lists.
void CCwzHwPage1::exchange(fw::DataExchange& dx) {
    const int ids[8] = {kSlotA[0], kSlotA[1], kSlotA[2], kSlotB[0], kSlotB[1], kSlotB[2], kExpansionSlot[0],
                        kExpansionSlot[1]};
    for (int i = 0; i < 8; ++i) m_slots[i].DoDataExchange(&dx, static_cast<unsigned>(ids[i]), nullptr);
    m_expansion.DoDataExchange(&dx, kExpansionBox, nullptr);
    m_iuB.DoDataExchange(&dx, kIuBBox, nullptr);
}

void CCwzHwPage1::StoreControls() {
    // Before the binders have their controls an exchange would fill the controls instead.
    if (m_slots[0].GetWindow()) updateData(true);
}

// The lists take over what the controls show before the base class handles OK.
void CCwzHwPage1::onOK() {
    StoreControls();
    CCfgPropertyPage::onOK();
}

int CCwzHwPage1::Key(int id) const { return SelectedKey(control<QComboBox>(id)); }

bool CCwzHwPage1::Ticked(int id) const { return buttonState(id) == 1; }

// Selects an entry without starting the change handlers; a position outside the list is ignored.
// The former flag is put back instead of false, so a call from ApplyExistingUnit, which has set
// m_applying itself, does not switch the handlers on too early.
void CCwzHwPage1::SetPosition(int id, int position) {
    auto* c = control<QComboBox>(id);
    if (!c || position < 0 || position >= c->count()) return;
    const bool was = m_applying;
    m_applying = true;
    c->setCurrentIndex(position);
    m_applying = was;
}

// Reads the controls directly, not the bound lists, so it is right even before StoreControls. The
// kind of indoor unit comes from m_orvu and not from the selected row, because a TRESK unit in a
// file can have a code that no row names. No selected row counts as row 0.
HwChoices CCwzHwPage1::Choices() const {
    HwChoices c;
    c.tresk = !m_orvu;
    auto* variant = control<QComboBox>(kVariantBox);
    c.variant = variant && variant->currentIndex() >= 0 ? variant->currentIndex() : 0;
    c.expansion = Ticked(kExpansionBox);
    c.iuB = Ticked(kIuBBox);
    for (int i = 0; i < 3; ++i) {
        c.slotA[i] = Key(kSlotA[i]);
        c.slotB[i] = Key(kSlotB[i]);
    }
    for (int i = 0; i < 2; ++i) c.expansionSlot[i] = Key(kExpansionSlot[i]);
    if (c.tresk) {
        // A TRESK indoor unit has no slots of these kinds.
        c.expansion = c.iuB = false;
        for (int i = 0; i < 3; ++i) c.slotA[i] = c.slotB[i] = kKeyNone;
    }
    return c;
}

// Expansion slot A follows the expansion box; slot B needs IU B as well. With the expansion box
// ticked and IU B unticked, A can be used and B cannot.
void CCwzHwPage1::ApplyExpansionRule() {
    if (!m_orvu) {
        for (int id : {kExpansionSlot[0], kExpansionSlot[1], kExpansionBox}) enableItem(id, false);
        return;
    }
    const bool expansion = Ticked(kExpansionBox);
    enableItem(kExpansionSlot[0], expansion);
    enableItem(kExpansionSlot[1], expansion && Ticked(kIuBBox));
}

// Sets what can be used after a change of the IU B box or of the indoor unit type. For an ORVU
// without IU B it only disables the B side and leaves the slots of IU A as they are, so a caller
// coming from a TRESK type must enable those itself.
void CCwzHwPage1::ApplyIuBRule() {
    ApplyExpansionRule();
    if (!m_orvu) {
        for (int id : {kSlotA[0], kSlotA[1], kSlotA[2], kSlotB[0], kSlotB[1], kSlotB[2], kExpansionSlot[0],
                       kExpansionSlot[1], kIuBBox})
            enableItem(id, false);
        return;
    }
    if (Ticked(kIuBBox)) {
        for (int id : {kSlotB[0], kSlotB[1], kSlotB[2], kSlotA[0], kSlotA[1], kSlotA[2]}) enableItem(id, true);
    } else {
        for (int id : {kSlotB[0], kSlotB[1], kSlotB[2], kExpansionSlot[1]}) enableItem(id, false);
    }
    ApplyExpansionRule();
}

void CCwzHwPage1::OnExpansionUnitClicked() { ApplyExpansionRule(); }

void CCwzHwPage1::OnIndoorUnitBClicked() { ApplyIuBRule(); }

void CCwzHwPage1::OnPlugInSlotChanged(int id) {
    // A 4x2 plug-in unit and a 16x2M IC never coexist.
    if (Key(id) != kKey4x2) return;
    // Position 0 takes a 16x2M out, which ApplyExistingUnit places at position 1. SetPosition
    // holds the handlers off, so this does not call OnExpansionSlotChanged in turn.
    for (int x : kExpansionSlot) SetPosition(x, 0);
}

void CCwzHwPage1::OnExpansionSlotChanged(int id) {
    auto* c = control<QComboBox>(id);
    if (!c) return;
    // With IU B the two expansion slots are kept at the same position: choosing position 1 in slot
    // A moves slot B to 1 as well. The silent SetPosition keeps the two from calling each other
    // back and forth.
    if (Ticked(kIuBBox)) SetPosition(id == kExpansionSlot[0] ? kExpansionSlot[1] : kExpansionSlot[0], c->currentIndex());
    if (Key(id) != kKey16x2) return;
    // The other direction of the rule in OnPlugInSlotChanged: each plug-in slot of either indoor
    // unit that holds a 4x2 goes back to position 0, and other plug-in units stay.
    for (int s : {kSlotA[0], kSlotA[1], kSlotA[2], kSlotB[0], kSlotB[1], kSlotB[2]})
        if (Key(s) == kKey4x2) SetPosition(s, 0);
}

// m_orvu is set first because the rules read it; with false they disable the plug-in slots, the
// expansion slots and both boxes.
void CCwzHwPage1::DisableOrvuControls() {
    m_orvu = false;
    ApplyIuBRule();
    m_wizard.SetNonTreskNode(false);
}

void CCwzHwPage1::EnableOrvuControls() {
    m_orvu = true;
    ApplyIuBRule();
    m_wizard.SetNonTreskNode(true);
    // ApplyIuBRule enables the slots of IU A only when IU B is ticked, and it never enables the
    // expansion box. Without this line they would stay disabled after a change from a TRESK type
    // to an ORVU type. The IU B box is left to the caller.
    for (int id : {kSlotA[0], kSlotA[1], kSlotA[2], kExpansionBox, 1090}) enableItem(id, true);
}

// The position in the combo box is used as the index into IuVariants(), so the box must be filled
// in that order, as onSetActive does. No selection or a position past the table changes nothing.
void CCwzHwPage1::OnIndoorUnitTypeChanged() {
    auto* box = control<QComboBox>(kVariantBox);
    const auto& rows = IuVariants();
    const int at = box ? box->currentIndex() : -1;
    if (at < 0 || at >= int(rows.size())) return;
    if (rows[std::size_t(at)].tresk) {
        DisableOrvuControls();
        return;
    }
    // The oldest indoor unit cannot carry a second one.
    const bool single = std::string(rows[std::size_t(at)].name) == "ORVU19 HW A";
    if (single) {
        // The tick goes before EnableOrvuControls runs the rules, so they already see a unit
        // without IU B and disable its slots.
        const bool was = m_applying;
        m_applying = true;
        checkButton(kIuBBox, 0);
        m_applying = was;
    } else {
        enableItem(kIuBBox, true);
    }
    EnableOrvuControls();
    if (single) {
        enableItem(kIuBBox, false);
        ApplyIuBRule();
    }
}

// Selects the row whose product code the unit in this slot has; item 1052 is where
// WriteUnitVersions puts that code. An empty code keeps the selection, and a code without a row
// falls back to row 0, which is why ApplyExistingUnit sets m_orvu for a TRESK on its own.
void CCwzHwPage1::FindVariantOfUnit(const char* slot) {
    CQelNe* ne = Ne();
    if (!ne) {
        fw::interaction().message(kInternalError, fw::kOk | fw::kIconError, 0, this);
        return;
    }
    const std::string code = UnitItemText(ne->FindFeFromSlotName(slot), 1052);
    if (code.empty()) return;
    const int row = FindIuVariant(code);
    auto* box = control<QComboBox>(kVariantBox);
    if (box) box->setCurrentIndex(row < 0 ? 0 : row);
}

// Shows one unit of the open model in the controls. The last letter of the slot picks the indoor
// unit: type "AUX" in "SLOT2B" sets the combo of slot 2B to position 2. The positions are those of
// the entries in the registered lists, so a change in a list's order must be made here too. A type
// missing from a slot's table leaves its combo alone.
void CCwzHwPage1::ApplyExistingUnit(const std::string& slot, const std::string& type) {
    const bool was = m_applying;
    m_applying = true;
    if (type == "TRESK") {
        m_orvu = false;
        FindVariantOfUnit("IU");
    } else if (type == "ORVU 19") {
        FindVariantOfUnit("IUA");
    }
    const bool a = !slot.empty() && slot.back() == 'A';
    auto slotPos = [&](int idA, int idB, std::initializer_list<std::pair<const char*, int>> table) {
        for (const auto& t : table)
            if (type == t.first) SetPosition(a ? idA : idB, t.second);
    };
    if (slot == "SLOT1A" || slot == "SLOT1B") slotPos(kSlotA[0], kSlotB[0], {{"4x2M", 1}, {"AUX", 2}});
    if (slot == "SLOT2A" || slot == "SLOT2B") slotPos(kSlotA[1], kSlotB[1], {{"4x2M", 1}, {"AUX", 2}, {"TORM", 3}});
    if (slot == "SLOT3A" || slot == "SLOT3B") slotPos(kSlotA[2], kSlotB[2], {{"4x2M", 1}, {"AUX", 2}, {"TV", 3}});
    if ((slot == "SLOT4A" || slot == "SLOT4B") && type == "16x2M") {
        // A 16x2M on either side also ticks the expansion box, without which the expansion rule
        // would disable the slot just filled.
        SetPosition(a ? kExpansionSlot[0] : kExpansionSlot[1], 1);
        checkButton(kExpansionBox, 1);
    }
    if (slot == "IUB") checkButton(kIuBBox, 1);
    m_applying = was;
}

void CCwzHwPage1::ReadExistingEquipment() {
    WalkUnits(Ne(), [this](unsigned, const std::string& slot, const std::string& type) {
        ApplyExistingUnit(slot, type);
    });
}

// The first showing binds and fills the controls and, in mode 6, reads the open model. Each
// showing then applies the type rules again and stores the controls.
bool CCwzHwPage1::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizNext);
    if (m_first) {
        m_first = false;
        // The binders take their controls first, so what is set below is what the lists keep.
        updateData(false);
        // Adding the first entry to an empty combo box selects it and emits currentIndexChanged,
        // so the handlers are held off while the page is filled.
        m_applying = true;
        checkButton(kExpansionBox, 0);
        checkButton(kIuBBox, 0);
        auto* box = control<QComboBox>(kVariantBox);
        for (const auto& row : IuVariants()) box->addItem(QString::fromUtf8(row.name));
        box->setCurrentIndex(0);
        m_applying = false;
        if (m_wizard.Mode() == 6) {
            ReadExistingEquipment();
            // The indoor unit of an existing file stays what it is.
            enableItem(kVariantBox, false);
        }
    }
    const bool was = m_applying;
    m_applying = true;
    // A TRESK unit read from the file stays one even when its code names no row.
    const bool treskUnit = !m_orvu;
    // The reading above ran with the handlers held off, so the type rules are applied here by
    // hand. The call may change m_orvu, for instance when an unknown code fell back to row 0, and
    // for that reason the flag was noted before it.
    OnIndoorUnitTypeChanged();
    if (treskUnit) DisableOrvuControls();
    m_applying = was;
    StoreControls();
    ApplyIuBRule();
    // Taken once, after the rules have run and before the user can change anything. The second
    // page compares against it to tell whether the equipment is still that of the file.
    if (m_wizard.Mode() == 6 && !m_readChoices) m_readChoices = Choices();
    const bool r = CCfgPropertyPage::onSetActive();
    if (m_wizard.Mode() == 1) setTitle("New File Wizard");
    return r;
}

int CCwzHwPage1::onWizardNext() {
    StoreControls();
    // The form of the outdoor-unit page depends on the kind of indoor unit, so the wizard is told
    // before it moves on.
    m_wizard.SetHwPage2Variant(!m_orvu);
    return 0;
}

// ---- outdoor units --------------------------------------------------------------------------------

CCwzHwPage2::CCwzHwPage2(int dialogId, CCwzPropertySheet& sheet)
    : CCfgPropertyPage(dialogId, sheet.Runner(), sheet.Actor()), m_dialog(dialogId), m_wizard(sheet) {
    RegisterHardwareLists();
    const bool newFile = dialogId == 543 || dialogId == 544;
    setTitle(newFile ? "New File Wizard" : "Commissioning Wizard");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tesk::WrappedLabel(this, "Select the outdoor units connected to each Tarvex"));
    auto* groupA = new QGroupBox(QString::fromUtf8(IsTreskForm() ? "TRESK" : "Indoor Unit A (IU A)"), this);
    auto* formA = new QFormLayout(groupA);
    AddCombo(*this, formA, kBox[kOuA1], "Tarvex 1:");
    AddCombo(*this, formA, kBox[kOuA2], "Tarvex 2:");
    AddCombo(*this, formA, kBox[kOuA3], IsTreskForm() ? "Tarvex 3:" : "Plug-in Tarvex 1:");
    AddCombo(*this, formA, kBox[kOuA4], "Plug-in Tarvex 2:");
    layout->addWidget(groupA);
    auto* groupB = new QGroupBox(QStringLiteral("Indoor Unit B (IU B)"), this);
    auto* formB = new QFormLayout(groupB);
    AddCombo(*this, formB, kBox[kOuB1], "Tarvex 1:");
    AddCombo(*this, formB, kBox[kOuB2], "Tarvex 2:");
    AddCombo(*this, formB, kBox[kOuB3], "Plug-in Tarvex 1:");
    AddCombo(*this, formB, kBox[kOuB4], "Plug-in Tarvex 2:");
    layout->addWidget(groupB);
    // Both forms create all the combos, and the TRESK form only hides those it does not use: the
    // loops over kBox here and in other methods expect a control behind each id.
    if (IsTreskForm()) {
        // The TRESK form has the two buses of its one indoor unit.
        groupB->hide();
        for (int b : {kOuA3, kOuA4}) {
            control<QWidget>(kBox[b])->hide();
            if (QWidget* label = formA->labelForField(control<QWidget>(kBox[b]))) label->hide();
        }
    }
    if (newFile) {
        auto* go = new QPushButton(QStringLiteral("    Continue  Commissioning"), this);
        addControl(kContinue, go);
        layout->addWidget(go, 0, Qt::AlignLeft);
        QObject::connect(go, &QPushButton::clicked, this, [this] { OnContinueCommissioning(); });
    }
    layout->addStretch();
    SetPicture(544, 1100);

    const unsigned listId = (dialogId == 140 || dialogId == 541) ? kHwListOutdoorCwz : kHwListOutdoor;
    // Room for the longest unit name before the lists are filled.
    for (int id : kBox) {
        control<QComboBox>(id)->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        control<QComboBox>(id)->setMinimumContentsLength(22);
    }
    for (auto& box : m_boxes) {
        m_lists.push_back(std::make_unique<CCfgList>(kHwPlaceholderDefinition, listId, nullptr, true));
        box.AttachObject(m_lists.back().get());
    }
    for (int id : kBox)
        QObject::connect(control<QComboBox>(id), &QComboBox::currentIndexChanged, this, [this] {
            if (!m_applying) ApplyOutdoorUnitLimit();
        });
}

CCwzHwPage2::~CCwzHwPage2() = default;

void CCwzHwPage2::exchange(fw::DataExchange& dx) {
    for (int b = 0; b < kOuBoxes; ++b) m_boxes[b].DoDataExchange(&dx, static_cast<unsigned>(kBox[b]), nullptr);
}

// As on the first page, nothing is stored before the boxes are bound to their controls.
void CCwzHwPage2::StoreControls() {
    if (m_boxes[0].GetWindow()) updateData(true);
}

void CCwzHwPage2::onOK() {
    StoreControls();
    CCfgPropertyPage::onOK();
}

// The indoor-unit page is found by its place directly before this one. The result is null when
// this page is the first of its sheet or another kind of page stands there.
CCwzHwPage1* CCwzHwPage2::Page1() const {
    const int at = sheet() ? sheet()->pageIndex(this) : -1;
    return at > 0 ? dynamic_cast<CCwzHwPage1*>(sheet()->page(at - 1)) : nullptr;
}

// The whole equipment: the first page's choices with the outdoor keys of this page. It throws when
// the first page is not the direct neighbour, so the order of the two in the sheet must be kept.
HwChoices CCwzHwPage2::Choices() const {
    CCwzHwPage1* p1 = Page1();
    if (!p1) throw std::invalid_argument("the outdoor-unit page needs the indoor-unit page before it");
    HwChoices c = p1->Choices();
    for (int b = 0; b < kOuBoxes; ++b) c.outdoor[b] = SelectedKey(control<QComboBox>(kBox[b]));
    return c;
}

// When the number of outdoor units reaches kMaxOutdoorUnits, the boxes still empty are disabled,
// while those holding a unit stay usable. Taking a unit out brings the count below the limit, and
// the next run enables the empty boxes again.
void CCwzHwPage2::ApplyOutdoorUnitLimit() {
    const HwChoices c = Choices();
    const bool was = m_applying;
    m_applying = true;
    if (c.tresk) {
        for (int b : {kOuA1, kOuA2}) enableItem(kBox[b], true);
    } else {
        const bool more = CountOutdoorUnits(c) < kMaxOutdoorUnits;
        for (int b = 0; b < kOuBoxes; ++b)
            if (OuBoxApplicable(c, b) && c.outdoor[b] == kKeyNone) enableItem(kBox[b], more);
    }
    // A disabled box must not keep a unit that Choices() would still report. m_applying stops
    // these resets from starting this method again through currentIndexChanged.
    for (int b = 0; b < kOuBoxes; ++b)
        if (!isItemEnabled(kBox[b])) m_boxes[b].SetCurSel(0);
    m_applying = was;
}

// Preselects the outdoor units of the open model. m_existingUnits counts each unit the walk meets,
// indoor and plug-in units included, and adds up over calls, so this must run once only;
// m_preselected sees to that. Without a model the walk visits nothing, and ne is not used.
void CCwzHwPage2::ReadExistingOutdoorUnits() {
    CQelNe* ne = Ne();
    const bool was = m_applying;
    m_applying = true;
    WalkUnits(ne, [&](unsigned unit, const std::string& slot, const std::string& type) {
        ++m_existingUnits;
        const int feType = qeltype::NearType(type);
        // The product code is in item 1128 for this type and in 1098 otherwise, the same pairing
        // WriteUnitVersions uses when it writes.
        const std::string code = UnitItemText(ne->FindFe(unit), feType == QelFePolviVantor ? 1128 : 1098);
        const int box = OuBoxOfSlot(slot);
        if (box >= 0) SelectKey(control<QComboBox>(kBox[box]), OutdoorKeyOfCode(code, feType));
    });
    m_applying = was;
}

// Mode 1 can finish here, while other modes go on to a next page. Each showing works out anew
// which boxes apply, because the user may have gone back and changed the plug-in units.
bool CCwzHwPage2::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | (m_wizard.Mode() == 1 ? fw::kWizFinish : fw::kWizNext));
    if (m_wizard.Mode() == 1) setTitle("New File Wizard");
    const bool first = !IsActivated();
    if (first) updateData(false);
    if (m_wizard.Mode() == 6 && !m_preselected) {
        m_preselected = true;
        ReadExistingOutdoorUnits();
    }
    StoreControls();
    const bool r = CCfgPropertyPage::onSetActive();
    const HwChoices c = Choices();
    m_applying = true;
    for (int b = 0; b < kOuBoxes; ++b) {
        const bool on = OuBoxApplicable(c, b);
        enableItem(kBox[b], on);
        // A box that no longer applies loses its unit, so an outdoor unit chosen for a removed
        // plug-in unit does not reach the node file.
        if (!on) m_boxes[b].SetCurSel(0);
    }
    m_applying = false;
    StoreControls();
    // The limit comes after the clearing, so it counts the boxes as they now stand.
    ApplyOutdoorUnitLimit();
    // The equipment of the open model: the first page's as read, the outdoor units as read here.
    if (m_wizard.Mode() == 6 && !m_modelChoices && Page1() && Page1()->ReadChoices()) {
        // The indoor part comes from the snapshot, not from what the first page shows now: a
        // plug-in unit changed there before this page was first shown must still count as a
        // change.
        m_modelChoices = *Page1()->ReadChoices();
        const HwChoices shown = Choices();
        std::copy(std::begin(shown.outdoor), std::end(shown.outdoor), std::begin(m_modelChoices->outdoor));
    }
    return r;
}

// Builds the node from the choices of both pages. False means that a message was shown and the
// caller must stay on the page; true means that the identification pages have been requested,
// whether or not the model had to be replaced.
bool CCwzHwPage2::BuildNodeFile() {
    StoreControls();
    const HwChoices c = Choices();
    CQel* model = cfgPageEnvironment().Model();
    if (!model) {
        fw::interaction().message(kInternalError, fw::kOk | fw::kIconError, 0, this);
        return false;
    }
    CVersionDB db;
    m_built = BuildEquipmentStructure(c, m_wizard.Mode() == 6 ? m_existingUnits : 0,
                                      [&db](unsigned list, const std::string& code) { return db.GetLastVersion2(list, code); });
    // An earlier build may have left slots here, and WriteUnitVersions would then skip units that
    // were not kept this time.
    m_keptSlots.clear();
    if (m_wizard.Mode() == 6) {
        // The equipment is the one the open model has: nothing is built, so the file stays as it is.
        if (m_modelChoices && *m_modelChoices == c) {
            // The model is not replaced on this path, so the pages that follow can keep the items
            // they hold.
            m_wizard.AddIdentificationPages();
            return true;
        }
        // This must come before CreateFileFromWizard, while the units of the old model can still
        // be looked up.
        KeepExistingUnits();
    }
    // The pages after this one hold items of the model about to be replaced.
    m_wizard.DropPagesAfterHardware();
    const long r = model->CreateFileFromWizard(c.tresk ? QelNodeTRESK : QelNodePelta, m_built.records.data(),
                                               static_cast<unsigned>(m_built.records.size()),
                                               m_wizard.Mode() == 6 ? 1u : 0u);
    // A call that reports success but leaves no node counts as a failure too.
    if (r < 0 || !model->GetNodePtr()) {
        fw::interaction().message("The node file could not be created from the chosen equipment.",
                                  fw::kOk | fw::kIconError, 0, this);
        return false;
    }
    // The codes and versions are written to units found in the new model, so this can only follow
    // its creation.
    WriteUnitVersions();
    // The new equipment becomes the one to compare with, so a second Next without changes does not
    // build again. Outside mode 6 each call builds.
    if (m_wizard.Mode() == 6) m_modelChoices = c;
    CTeskApp* app = AfxGetTeskApp();
    if (app) {
        app->SetConnectionState(1, app->GetNodeFilePath());
        if (CapwFrameWnd* frame = app->GetMainFrame()) {
            if (m_wizard.Mode() == 6)
                frame->RefreshViewsAfterModelChange(false);
            else
                frame->ShowNewNodeFile();
        }
    }
    m_wizard.AddIdentificationPages();
    return true;
}

// A record whose slot holds a unit of the same type in the open model takes over that unit's
// version, and the slot is noted so that WriteUnitVersions passes over it. If slot 1A changes from
// AUX to 4x2M, the types differ and the record keeps the version it was built with.
void CCwzHwPage2::KeepExistingUnits() {
    CQelNe* ne = Ne();
    if (!ne) return;
    for (CQelFePosition& rec : m_built.records) {
        std::string slot, type, version;
        ne->TransSlotToSlotname(rec.GetPosKey(), slot);
        CQelFe* unit = slot.empty() ? nullptr : ne->FindFeFromSlotName(slot.c_str());
        // A lookup that ends at the element itself counts as no unit found.
        if (!unit || unit == ne) continue;
        unit->GetFeType(type);
        if (type != rec.GetTypeName() || unit->GetVersion(version) < 0) continue;
        rec.m_version = version;
        m_keptSlots.insert(slot);
    }
}

// Writes product code and version into the units of the new model. A failure at an indoor unit
// shows a message and ends the step; an outdoor unit that cannot be written is passed over and the
// others still get theirs.
void CCwzHwPage2::WriteUnitVersions() {
    CQelNe* ne = Ne();
    const bool tresk = !m_built.records.empty() && m_built.records.front().GetFeType() == QelFeTRESK;
    // Returns false when the unit or one of its two items is missing. A kept unit returns true,
    // because leaving it alone is the wanted result.
    auto write = [this](CQelFe* unit, unsigned codeItem, unsigned versionItem, const std::string& code,
                        const std::string& version, const std::string& text) {
        std::string slot;
        // A unit the file kept keeps its own code and version.
        if (unit && unit->GetFeSlotname(slot) >= 0 && m_keptSlots.count(slot)) return true;
        CCfgObject* c = unit ? unit->SeekCfgObject(codeItem, static_cast<unsigned>(-1), static_cast<unsigned>(-1)) : nullptr;
        CCfgObject* v = unit ? unit->SeekCfgObject(versionItem, static_cast<unsigned>(-1), static_cast<unsigned>(-1)) : nullptr;
        if (!c || !v) return false;
        c->SetValueFromString(code);
        v->SetValueFromString(version);
        unit->SelectVersion(text);
        return true;
    };
    const std::string iuText = m_built.iuProductCode + " " + m_built.iuVersion;
    std::vector<const char*> indoor = {tresk ? "IU" : "IUA"};
    bool iuB = false;
    // A record whose first position number is 2 belongs to IU B, and one such record is enough for
    // that unit to be written as well.
    for (const auto& rec : m_built.records)
        if (rec.m_position[0] == 2) iuB = true;
    if (iuB) indoor.push_back("IUB");
    for (const char* slot : indoor) {
        // The test of ne comes first because the lookup below uses it. An empty version means that
        // none was determined for the indoor unit.
        if (!ne || m_built.iuVersion.empty() ||
            !write(ne->FindFeFromSlotName(slot), 1052, 1053, m_built.iuProductCode, m_built.iuVersion, iuText)) {
            fw::interaction().message(kInternalError, fw::kOk | fw::kIconError, 0, this);
            return;
        }
    }
    // The order must be that of the boxes, since the box number is the index: box 4 is the first
    // of IU B and gives "OU1B".
    static const char* const orvuSlots[kOuBoxes] = {"OU1A", "OU2A", "OU3A", "OU4A", "OU1B", "OU2B", "OU3B", "OU4B"};
    // ne cannot be null here: the loop above runs at least once and returns without an element. A
    // TRESK uses only its first two boxes, with slot names of their own.
    for (int b = 0; b < (tresk ? 2 : kOuBoxes); ++b) {
        const UnitChoice& u = m_built.outdoor[b];
        // Type 0 stands for a box without an outdoor unit.
        if (u.type == 0) continue;
        const char* slot = tresk ? (b == 0 ? "OU1" : "OU2") : orvuSlots[b];
        const bool polvi = u.type == QelFePolviVantor;
        write(ne->FindFeFromSlotName(slot), polvi ? 1128 : 1098, polvi ? 1129 : 1099, u.productCode, u.version,
              u.versionText);
    }
}

// A failed build keeps the user on this page, with the choices still in the boxes.
int CCwzHwPage2::onWizardNext() { return BuildNodeFile() ? 0 : fw::kStay; }

bool CCwzHwPage2::onWizardFinish() { return BuildNodeFile(); }

// Builds as Finish does, but goes on to the next page instead of closing. The index is looked up
// after the build, because building drops and adds pages; if no page follows, this one stays
// active.
void CCwzHwPage2::OnContinueCommissioning() {
    if (!BuildNodeFile() || !sheet()) return;
    const int at = sheet()->pageIndex(this);
    if (at >= 0 && at + 1 < sheet()->pageCount()) sheet()->setActivePage(at + 1);
}
