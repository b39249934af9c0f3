/*
 * Runs a three-page modal wizard and turns its choices into numbered equipment records. RunWizard
 * creates the pages and one list item per control, shows the sheet, and on Finish has the pages
 * store their widgets' values in those items. TakeChoices then reads the items into m_types, one
 * unit type per position, and BuildPositions walks the positions in a fixed order to append a
 * record for each filled one. While the sheet is open, the radio page reads the live widgets of
 * the indoor page, so that page must stay at index 0.
 */
#include "ui/NewFileWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <mutex>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgList.h"

namespace {

const char* const kCaption = "Create New Node File Wizard";

// The wizard's items are offline lists made from this placeholder definition.
constexpr unsigned kPlaceholderDefinition = 9502;
constexpr unsigned kListYesNo = 9503;
constexpr unsigned kListSlot1 = 9504;
constexpr unsigned kListSlot2 = 9505;
constexpr unsigned kListSlot3 = 9506;
constexpr unsigned kListRadio = 9507;
constexpr unsigned kListExpansion = 9509;
constexpr int kYes = 1;
// A unit type as ListValueToFeType returns it, not a list value; the list values mapped there end
// at 6.
constexpr int kSarkoType = 7;

void addPlaceholderDefinition() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string def;
        if (!CfgLoadString(kPlaceholderDefinition, def))
            CfgAddStrings({{kPlaceholderDefinition, "/1/X/X/X/0"}});
    });
}

QComboBox* addCombo(fw::PropertyPage& page, QFormLayout* form, int id, const char* label) {
    auto* combo = new QComboBox(&page);
    page.addControl(id, combo);
    form->addRow(QString::fromLatin1(label), combo);
    return combo;
}

QLabel* picture(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFixedWidth(96);
    l->setFrameShape(QFrame::StyledPanel);
    return l;
}

}  // namespace

// ---- indoor units

const int CPageIndoorUnits::kComboIds[kCombos] = {IDC_NFW_SLOT1A, IDC_NFW_SLOT2A, IDC_NFW_SLOT3A,
                                                  IDC_NFW_SLOT4A, IDC_NFW_SLOT4B, IDC_NFW_SLOT1B,
                                                  IDC_NFW_SLOT2B, IDC_NFW_SLOT3B};

CPageIndoorUnits::CPageIndoorUnits() : PropertyPage(kDialogId, kCaption) {
    auto* column = new QVBoxLayout;
    column->addWidget(
        new QLabel(QStringLiteral("Choose equipped indoor units and their optional plug-in units."), this));

    auto* groupA = new QGroupBox(QStringLiteral("Indoor Unit A (IU A)"), this);
    auto* formA = new QFormLayout(groupA);
    addCombo(*this, formA, IDC_NFW_SLOT1A, "Slot 1A:");
    addCombo(*this, formA, IDC_NFW_SLOT2A, "Slot 2A:");
    addCombo(*this, formA, IDC_NFW_SLOT3A, "Slot 3A:");
    column->addWidget(groupA);

    auto* expansion = new QCheckBox(QStringLiteral("Expansion Unit"), this);
    addControl(IDC_NFW_EXPANSION, expansion);
    column->addWidget(expansion);
    auto* groupX = new QGroupBox(this);
    auto* formX = new QFormLayout(groupX);
    addCombo(*this, formX, IDC_NFW_SLOT4A, "Slot 4A:");
    addCombo(*this, formX, IDC_NFW_SLOT4B, "Slot 4B:");
    column->addWidget(groupX);

    auto* iuB = new QCheckBox(QStringLiteral("Indoor Unit B (IU B)"), this);
    addControl(IDC_NFW_IUB, iuB);
    column->addWidget(iuB);
    auto* groupB = new QGroupBox(this);
    auto* formB = new QFormLayout(groupB);
    addCombo(*this, formB, IDC_NFW_SLOT1B, "Slot 1B:");
    addCombo(*this, formB, IDC_NFW_SLOT2B, "Slot 2B:");
    addCombo(*this, formB, IDC_NFW_SLOT3B, "Slot 3B:");
    column->addWidget(groupB);
    column->addStretch();

    auto* row = new QHBoxLayout(this);
    row->addWidget(picture(this));
    row->addLayout(column, 1);

    // A click on either box opens or closes its slots at once.
    QObject::connect(expansion, &QCheckBox::toggled, this, [this] { ApplyEnables(); });
    QObject::connect(iuB, &QCheckBox::toggled, this, [this] { ApplyEnables(); });
}

// m_combo[i] is bound to kComboIds[i]. CreatePages and TakeChoices index m_combo in the same
// order, so a change of order has to be made in all of them.
void CPageIndoorUnits::exchange(fw::DataExchange& dx) {
    for (int i = 0; i < kCombos; ++i)
        m_combo[i].DoDataExchange(&dx, static_cast<unsigned>(kComboIds[i]), nullptr);
    m_expansion.DoDataExchange(&dx, IDC_NFW_EXPANSION, nullptr);
    m_iuB.DoDataExchange(&dx, IDC_NFW_IUB, nullptr);
}

bool CPageIndoorUnits::ExpansionChecked() const {
    return buttonState(IDC_NFW_EXPANSION) == 1;
}

bool CPageIndoorUnits::IuBChecked() const {
    return buttonState(IDC_NFW_IUB) == 1;
}

// Reads the widget, not the stored item, so the radio page sees the choice as it stands now. A
// missing combo or one without a selection gives 0.
int CPageIndoorUnits::ChosenType(int comboId) const {
    auto* combo = control<QComboBox>(comboId);
    if (!combo || combo->currentIndex() < 0) return 0;
    return QelNewFileWizard::ListValueToFeType(combo->currentData().toInt());
}

// Clearing a box only disables its slots and leaves their selections alone; TakeChoices tests the
// boxes again before it uses those slots.
void CPageIndoorUnits::ApplyEnables() {
    const bool expansion = ExpansionChecked();
    const bool iuB = IuBChecked();
    enableItem(IDC_NFW_SLOT4A, expansion);
    enableItem(IDC_NFW_SLOT4B, expansion);
    enableItem(IDC_NFW_SLOT1B, iuB);
    enableItem(IDC_NFW_SLOT2B, iuB);
    enableItem(IDC_NFW_SLOT3B, iuB);
}

bool CPageIndoorUnits::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizNext);
    const bool r = PropertyPage::onSetActive();
    ApplyEnables();
    return r;
}

void CPageIndoorUnits::onOK() {
    for (auto& c : m_combo)
        if (c.GetWindow()) c.SaveCtrlData();
    if (m_expansion.GetWindow()) m_expansion.SaveCtrlData();
    if (m_iuB.GetWindow()) m_iuB.SaveCtrlData();
}

// ---- radios

const int CPageRadios::kComboIds[kCombos] = {IDC_NFW_A_TARVEX1, IDC_NFW_A_TARVEX2, IDC_NFW_A_SARKO1,
                                             IDC_NFW_A_SARKO2,  IDC_NFW_B_TARVEX1, IDC_NFW_B_TARVEX2,
                                             IDC_NFW_B_SARKO1,  IDC_NFW_B_SARKO2};

CPageRadios::CPageRadios() : PropertyPage(kDialogId, kCaption) {
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(QStringLiteral("Select radios for tarvexses:"), this));
    const char* const labels[4] = {"Tarvex 1:", "Tarvex 2:", "Sarko Tarvex 1:", "Sarko Tarvex 2:"};
    const char* const groups[2] = {"Indoor Unit A (IU A)", "Indoor Unit B (IU B)"};
    for (int g = 0; g < 2; ++g) {
        auto* group = new QGroupBox(QString::fromLatin1(groups[g]), this);
        auto* form = new QFormLayout(group);
        for (int i = 0; i < 4; ++i) {
            // The combo index is g * 4 + i: IU B's first Sarko port has g = 1 and i = 2, so it is
            // kComboIds[6], IDC_NFW_B_SARKO1.
            QComboBox* combo = addCombo(*this, form, kComboIds[g * 4 + i], labels[i]);
            QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this] { ApplyRadioLimit(); });
        }
        column->addWidget(group);
    }
    column->addStretch();
    auto* row = new QHBoxLayout(this);
    row->addWidget(picture(this));
    row->addLayout(column, 1);
}

void CPageRadios::exchange(fw::DataExchange& dx) {
    for (int i = 0; i < kCombos; ++i)
        m_combo[i].DoDataExchange(&dx, static_cast<unsigned>(kComboIds[i]), nullptr);
}

CPageIndoorUnits* CPageRadios::IndoorUnits() const {
    // Null outside a sheet or when the first page has another type; IsAllowed then opens only
    // ports 0 and 1.
    return sheet() ? dynamic_cast<CPageIndoorUnits*>(sheet()->page(0)) : nullptr;
}

bool CPageRadios::IsAllowed(int index) const {
    const CPageIndoorUnits* iu = IndoorUnits();
    if (!iu) return index < 2;
    const bool sarkoA = iu->ChosenType(IDC_NFW_SLOT3A) == kSarkoType;
    const bool iuB = iu->IuBChecked();
    // Slot 3B can still show a Sarko unit while IU B is unticked, so the box is tested as well;
    // otherwise ports 6 and 7 would open without an IU B.
    const bool sarkoB = iuB && iu->ChosenType(IDC_NFW_SLOT3B) == kSarkoType;
    switch (index) {
        case 0:
        case 1:
            return true;
        case 2:
        case 3:
            return sarkoA;
        case 4:
        case 5:
            return iuB;
        default:
            return sarkoB;
    }
}

void CPageRadios::ApplyRadioLimit() {
    int chosen = 0;
    for (int id : kComboIds) {
        auto* combo = control<QComboBox>(id);
        if (combo && combo->currentIndex() > 0) ++chosen;
    }
    for (int i = 0; i < kCombos; ++i) {
        auto* combo = control<QComboBox>(kComboIds[i]);
        // A combo with a radio stays enabled so that the user can take it back: with four chosen
        // the others close, and setting one to index 0 makes chosen 3 and opens the allowed ones
        // again. Ports that are not allowed are left as onSetActive set them.
        if (!combo || combo->currentIndex() > 0 || !IsAllowed(i)) continue;
        combo->setEnabled(chosen < 4);
    }
}

bool CPageRadios::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizNext);
    // The stored choices come back first, so the rules below have the last word.
    const bool r = PropertyPage::onSetActive();
    for (int i = 0; i < kCombos; ++i) {
        if (IsAllowed(i)) {
            enableItem(kComboIds[i], true);
        } else {
            // The user may have gone back and removed the unit this port belongs to. A radio left
            // here would still count towards the four and be stored by onOK.
            m_combo[i].SetCurSel(0);
            enableItem(kComboIds[i], false);
        }
    }
    // Must come after the loop, which enables every allowed port even when four radios are already
    // chosen.
    ApplyRadioLimit();
    return r;
}

void CPageRadios::onOK() {
    for (auto& c : m_combo)
        if (c.GetWindow()) c.SaveCtrlData();
}

// ---- end

CEndPage::CEndPage() : PropertyPage(kDialogId, kCaption) {
    auto* row = new QHBoxLayout(this);
    row->addWidget(picture(this));
    row->addWidget(new QLabel(QStringLiteral("The node file has been successfully defined."), this), 1);
}

bool CEndPage::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizFinish);
    return PropertyPage::onSetActive();
}

// ---- the wizard

const std::uint8_t QelNewFileWizard::kPositionBytes[kPositions][3] = {
    {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 3, 1}, {1, 3, 2}, {1, 4, 0},
    {1, 5, 0}, {1, 6, 0}, {1, 7, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0},
    {2, 3, 1}, {2, 3, 2}, {2, 4, 0}, {2, 5, 0}, {2, 6, 0}, {2, 7, 0},
};

QelNewFileWizard::QelNewFileWizard(QWidget* parent) : PropertySheet(kCaption, parent) {}

QelNewFileWizard::~QelNewFileWizard() {
    DestroyPages();
}

// Maps a list entry's GUID to a unit type, for instance 3 to QelFeTV. Values outside 2 to 6,
// including the -1 that Choice returns for no item, become QelFeUnknown.
int QelNewFileWizard::ListValueToFeType(int value) {
    switch (value) {
        case 2:
            return QelFe4x2M;
        case 3:
            return QelFeTV;
        case 4:
            return QelFeZentriVantor;
        case 5:
            return QelFePolviVantor;
        case 6:
            return QelFe16x2M;
        default:
            return QelFeUnknown;
    }
}

void QelNewFileWizard::CreatePages() {
    addPlaceholderDefinition();
    // Makes one item per control, even where controls share a list, so that each choice is stored
    // separately. m_items owns the item and the binder gets a plain pointer, which stays valid
    // when the vector grows because only the unique_ptr moves.
    auto make = [this](unsigned list) {
        m_items.push_back(std::make_unique<CCfgList>(kPlaceholderDefinition, list, nullptr, true));
        return m_items.back().get();
    };
    m_indoor = std::make_unique<CPageIndoorUnits>();
    m_radios = std::make_unique<CPageRadios>();
    m_end = std::make_unique<CEndPage>();
    const unsigned slotLists[CPageIndoorUnits::kCombos] = {kListSlot1,     kListSlot2,     kListSlot3,
                                                           kListExpansion, kListExpansion, kListSlot1,
                                                           kListSlot2,     kListSlot3};
    for (int i = 0; i < CPageIndoorUnits::kCombos; ++i) m_indoor->m_combo[i].AttachObject(make(slotLists[i]));
    m_indoor->m_expansion.AttachObject(make(kListYesNo));
    m_indoor->m_iuB.AttachObject(make(kListYesNo));
    for (auto& c : m_radios->m_combo) c.AttachObject(make(kListRadio));
}

// Null pages are skipped, so this can run before CreatePages or twice in a row. Each page leaves
// the sheet before it is deleted, so the sheet is not left with a page that is gone.
void QelNewFileWizard::DestroyPages() {
    for (fw::PropertyPage* p :
         {static_cast<fw::PropertyPage*>(m_indoor.get()), static_cast<fw::PropertyPage*>(m_radios.get()),
          static_cast<fw::PropertyPage*>(m_end.get())})
        if (p) removePage(p);
    // Pages go before the items their binders borrow.
    m_end.reset();
    m_radios.reset();
    m_indoor.reset();
    m_items.clear();
}

int QelNewFileWizard::Choice(const CCfgList* item) {
    return item ? item->GetSelectedItemGUID() : -1;
}

bool QelNewFileWizard::RunWizard() {
    // Every run starts afresh: no records of an earlier run, FE numbers from 1.
    m_count = 0;
    m_feCounter = 0;
    for (auto& r : m_records) r = CQelFePosition();
    DestroyPages();
    CreatePages();
    addPage(m_indoor.get());
    addPage(m_radios.get());
    addPage(m_end.get());
    setWizardMode(true);
    setActivePage(0);
    // Any result but Finish counts as cancelled; m_count is still 0 then, so Records() is empty.
    if (doModal() != fw::IdWizFinish) {
        DestroyPages();
        return false;
    }
    // The pages must store their values before TakeChoices reads the items, and pages and items
    // can go only after that. The records are held by the wizard itself and outlive them.
    m_indoor->onOK();
    m_radios->onOK();
    TakeChoices();
    BuildPositions();
    DestroyPages();
    return true;
}

void QelNewFileWizard::TakeChoices() {
    auto list = [](CCfgCtrl& c) { return dynamic_cast<CCfgList*>(c.GetCfgObject()); };
    CPageIndoorUnits& iu = *m_indoor;
    CPageRadios& radios = *m_radios;
    auto type = [&](CCfgCtrl& c) { return ListValueToFeType(Choice(list(c))); };
    m_expansion = Choice(list(iu.m_expansion)) == kYes;
    m_iuB = Choice(list(iu.m_iuB)) == kYes;
    // A position not set below stays 0, which AddPosition takes as empty, so no unit of an earlier
    // run remains.
    for (int& t : m_types) t = 0;
    m_types[IUA] = QelFeORVU19;
    m_types[SLOT1A] = type(iu.m_combo[0]);
    m_types[SLOT2A] = type(iu.m_combo[1]);
    m_types[SLOT3A] = type(iu.m_combo[2]);
    // Radio combos 2 and 3 are the Sarko ports and go to OU3A and OU4A. They are taken without a
    // test here; BuildPositions leaves them out unless slot 3A holds a Sarko unit.
    m_types[OU1A] = type(radios.m_combo[0]);
    m_types[OU2A] = type(radios.m_combo[1]);
    m_types[OU3A] = type(radios.m_combo[2]);
    m_types[OU4A] = type(radios.m_combo[3]);
    if (m_expansion) m_types[SLOT4A] = type(iu.m_combo[3]);
    if (m_iuB) {
        m_types[IUB] = QelFeORVU19;
        m_types[SLOT1B] = type(iu.m_combo[5]);
        m_types[SLOT2B] = type(iu.m_combo[6]);
        m_types[SLOT3B] = type(iu.m_combo[7]);
        // Slot 4B needs both boxes ticked, unlike slot 4A, which needs only the expansion unit.
        if (m_expansion) m_types[SLOT4B] = type(iu.m_combo[4]);
        m_types[OU1B] = type(radios.m_combo[4]);
        m_types[OU2B] = type(radios.m_combo[5]);
        m_types[OU3B] = type(radios.m_combo[6]);
        m_types[OU4B] = type(radios.m_combo[7]);
    }
    m_slot3ASarko = m_types[SLOT3A] == kSarkoType;
    m_slot3BSarko = m_types[SLOT3B] == kSarkoType;
}

// The order of these calls sets the order and the numbers of the records. With slots 1A and 3A
// filled (no Sarko unit), 2A empty and one radio on OU1A, the records are IUA 1, SLOT1A 2, SLOT3A
// 3 and OU1A 4.
void QelNewFileWizard::BuildPositions() {
    for (int p : {IUA, SLOT1A, SLOT2A, SLOT3A}) AddPosition(p);
    if (m_slot3ASarko) {
        AddPosition(OU3A);
        AddPosition(OU4A);
    }
    if (m_expansion) {
        AddPosition(SLOT4A);
        AddPosition(SLOT5A);
    }
    AddPosition(OU1A);
    AddPosition(OU2A);
    if (!m_iuB) return;
    for (int p : {IUB, SLOT1B, SLOT2B, SLOT3B}) AddPosition(p);
    if (m_slot3BSarko) {
        AddPosition(OU3B);
        AddPosition(OU4B);
    }
    if (m_expansion) {
        AddPosition(SLOT4B);
        AddPosition(SLOT5B);
    }
    AddPosition(OU1B);
    AddPosition(OU2B);
}

void QelNewFileWizard::AddPosition(int position) {
    const int type = m_types[position];
    // An empty position uses up neither a record nor a number, so the numbers have no gaps.
    // BuildPositions adds a position at most once, and kMaxRecords equals kPositions, 20, so all
    // of them fit.
    if (type == 0 || m_count >= kMaxRecords) return;
    ++m_feCounter;
    // The three bytes come from the table row of the same position, for example {1, 6, 0} for
    // OU1A, so the table and the enum must keep the same order.
    m_records[m_count++] =
        CQelFePosition(type, kPositionBytes[position], static_cast<std::uint8_t>(m_feCounter));
}

long QelRunNewFileWizard(std::vector<CQelFePosition>& records, QWidget* parent) {
    QelNewFileWizard wizard(parent);
    if (!wizard.RunWizard()) return QEL_E_WIZARD_CANCELLED;
    records = wizard.Records();
    return 0;
}

long QelCreateNewFileWithWizard(CQel& model, QelNodeType type, QWidget* parent) {
    std::vector<CQelFePosition> records;
    const long r = QelRunNewFileWizard(records, parent);
    // A negative result is passed on before the model is touched.
    if (r < 0) return r;
    return model.CreateFileFromWizard(type, records.data(), static_cast<unsigned>(records.size()), 0);
}
