#include "node-settings/ProtectionPage.h"

#include <algorithm>
#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "cross-connections/CcoInstall.h"
#include "cross-connections/core/CcoCore.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
#include "node-settings/NeSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/app/TeskApp.h"
#include "ui/CfgCtrl.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/Interaction.h"
#include "units/PeltaFe.h"
#include "units/RadioStatusIF.h"

using tesk::cfgPageEnvironment;
using tesk::Ne;

namespace {
constexpr int kNoProtection = 9;
const char* const kResetQuestion =
    "Changes to the node and protection settings are not automatically activated. To activate these changes the "
    "indoor unit should be reset.\n\nDo you want to reset the indoor unit now?";
const char* const kModeRefusedWith = "The operation mode cannot be changed because of these cross-connections:\n\n%s";
const char* const kModeRefused =
    "The operaton mode cannot be changed because cross-connections exist are not valid in the new mode. Remove the "
    "cross-connections and change the operation mode again.";
const char* const kDiversityWarning =
    "Frequency and polarity diversity are not supported on this hardware revision of ORVU 19.";

std::string NameOf(const CCfgList* list, int attr) {
    std::string name;
    if (list) list->TranslateFenkAttrToString(attr, name);
    return name;
}

int AttrOf(const CCfgList* list) {
    return list ? list->GetFenkAttr() : kNoProtection;
}

bool IsOutdoorSlot(bool tresk, const std::string& slot) {
    static const char* const pelta[] = {"OU1A", "OU2A", "OU3A", "OU4A", "OU1B", "OU2B", "OU3B", "OU4B"};
    if (tresk) return slot == "OU1" || slot == "OU2";
    for (const char* s : pelta)
        if (slot == s) return true;
    return false;
}
}  // namespace

namespace tesk::protection {

Capabilities CapabilitiesOf(bool tresk, bool feature26) {
    return {!tresk && feature26, tresk || feature26};
}

std::vector<int> EquipmentChoices(const Capabilities& c) {
    return c.twoIu ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 2};
}

std::vector<int> MethodChoices(int equipment, const Capabilities& c) {
    if (equipment != 2 && equipment != 3) return {kNoProtection};
    return c.diversity ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{1};
}

std::vector<std::pair<int, std::string>> PrimaryOuChoices(int equipment) {
    if (equipment == 2) return {{1, "OU1A"}, {2, "OU2A"}};
    if (equipment == 3) return {{1, "OU1A"}, {2, "OU1B"}};
    return {{kNoProtection, "None"}};
}

std::string CurrentPrimaryOuText(int attribute, int iuConfig, int ouCount, int method,
                                 const std::function<std::string(int)>& nameOf) {
    if (attribute != 2) return nameOf(attribute);
    if (ouCount > 1 && method != kNoProtection) return iuConfig == 1 ? "OU2A" : "OU1B";
    return nameOf(kNoProtection);
}

bool SettingsChanged(const int current[3], const int future[3]) {
    if (current[0] != future[0]) return true;
    if (future[0] != 2 && future[0] != 3) return false;
    return current[1] != future[1] || current[2] != future[2];
}

ResetOutcome OutcomeOfAnswer(int answer) {
    if (answer == fw::IdYes) return {true, true};
    if (answer == fw::IdNo) return {true, false};
    return {false, false};
}

OperatingModeQuery& operatingModeQuery() {
    static OperatingModeQuery query;
    return query;
}

int RadioNumberOfSlot(const std::string& slot) {
    static const struct {
        const char* slot;
        int radio;
    } map[] = {{"OU1A", 1}, {"OU1B", 1}, {"OU1", 1}, {"OU2A", 2}, {"OU2B", 2}, {"OU2", 2},
               {"OU3A", 3}, {"OU3B", 3}, {"OU4A", 4}, {"OU4B", 4}};
    for (const auto& m : map)
        if (slot == m.slot) return m.radio;
    return 0;
}

HopState HopStateOf(unsigned parent, const std::string& slot) {
    const int radio = RadioNumberOfSlot(slot);
    CQelNe* ne = Ne();
    CQelFe* unit = ne ? ne->FindFe(parent) : nullptr;
    if (radio == 0 || !unit) return HopState::Down;
    // The bus's hop status the node refused or left unanswered says nothing of the hop.
    if (auto* bus = dynamic_cast<CQelTarvexSbIF*>(unit->FindSb(static_cast<unsigned>(radio)));
        bus && bus->TarvexStatus().ReadFailed())
        return HopState::NotRead;
    BYTE slotByte = 0;
    unit->GetFeSlotByte(slotByte);
    bool up = false;
    long r = -1;
    if (auto* pelta = dynamic_cast<CQelPeltaNe*>(ne))
        r = pelta->QScHopUp(slotByte, radio, up);
    else if (auto* tresk = dynamic_cast<CQelTRESKNe*>(ne))
        r = tresk->QScHopUp(slotByte, radio, up);
    // A node file has no hop running: only a node's hop not read may be operating.
    if (r == QEL_E_HOP_NOT_READ) return Connected() ? HopState::NotRead : HopState::Down;
    return r >= 0 && up ? HopState::Up : HopState::Down;
}

bool RefuseUnreadEquipment(const CCfgObject* equipment, bool editable, bool chosen, QWidget* parent) {
    if ((editable && chosen) || !equipment || !CfgItemNotRead(equipment)) return false;
    const std::string how = editable ? "Choose the protection equipment"
                                     : "Tick the box to modify the settings and choose the protection equipment";
    fw::interaction().message("The protection equipment of the node could not be read, so the pages that "
                              "follow cannot be made for it. " + how + ", or press Cancel.",
                              fw::kOk | fw::kIconExclamation, 0, parent);
    return true;
}

void ShowEquipmentNotRead(QComboBox* box, bool notRead) {
    if (!box) return;
    if (notRead) box->setCurrentIndex(-1);
    box->setPlaceholderText(notRead ? QString::fromLatin1(kCfgCtrlNotReadText) : QString());
}

bool HopMayBeUp(unsigned parent, const std::string& slot) {
    return HopStateOf(parent, slot) != HopState::Down;
}

void GuardOperatingHop(unsigned parent, const std::string& slot, bool& editable, bool& notRead) {
    const HopState state = HopStateOf(parent, slot);
    if (state == HopState::Down) return;
    editable = false;
    notRead = notRead || state == HopState::NotRead;
}

std::string UnchangedSummary(bool hopNotRead) {
    return hopNotRead ? "    settings unchanged (hop status not read)\r\n" : "    settings unchanged\r\n";
}

}  // namespace tesk::protection

CNESPage1Prot::CNESPage1Prot(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor,
                             CProtectionEQChecker* checker, bool wizard)
    : CBinderPage(wizard ? 548 : 312, sheetRunner, sheetActor), m_nUnit(unit), m_bWizard(wizard),
      m_pChecker(wizard ? nullptr : checker) {
    setTitle(wizard ? "Commissioning Wizard" : "Operation Mode");
    if (wizard) SetPicture(544, 1100);
    auto* layout = new QVBoxLayout(this);
    if (wizard) layout->addWidget(new QLabel(QStringLiteral("Enter the protection mode for this installation."), this));
    auto* form = new QFormLayout;
    const struct {
        int box, current;
        const char *label, *currentLabel;
    } rows[] = {{kEquipmentBox, kCurrentEquipment, "&Protection equipment:", "Current protection equipment:"},
                {kMethodBox, kCurrentMethod, "Protection &method:", "Current protection method:"},
                {kPrimaryBox, kCurrentPrimary, "Primary &OU TX:", "Current primary OU TX:"}};
    for (const auto& r : rows) {
        auto* box = new QComboBox(this);
        addControl(r.box, box);
        form->addRow(QString::fromUtf8(r.label), box);
        auto* current = new QLabel(this);
        addControl(r.current, current);
        form->addRow(QString::fromUtf8(r.currentLabel), current);
    }
    layout->addLayout(form);
    for (int id : {kEquipmentItem, kMethodItem, kPrimaryItem}) {
        auto* hidden = new QComboBox(this);
        hidden->hide();
        addControl(id, hidden);
    }
    auto* modify = new QCheckBox(wizard ? QStringLiteral("Modify the settings for this operating node")
                                        : QStringLiteral("This node has operating hops. Changing these settings will "
                                                         "break up the hop. Tick this checkbox to enable modifications."),
                                 this);
    addControl(kModify, modify);
    layout->addWidget(modify);
    layout->addWidget(new QLabel(
        QStringLiteral("The indoor unit must be reset before changes to\nprotection settings take effect."), this));
    layout->addStretch();
    connect(Box(kEquipmentBox), qOverload<int>(&QComboBox::activated), this, [this] {
        m_equipmentChosen = true;
        m_futureChosen[0] = true;
        tesk::protection::ShowEquipmentNotRead(Box(kEquipmentBox), false);
        OnSelchangeProtectionEquipment();
    });
    connect(Box(kMethodBox), qOverload<int>(&QComboBox::activated), this, [this] {
        m_futureChosen[1] = true;
        tesk::protection::ShowEquipmentNotRead(Box(kMethodBox), false);
        OnSelchangeProtectionMethod();
    });
    connect(Box(kPrimaryBox), qOverload<int>(&QComboBox::activated), this, [this] {
        m_futureChosen[2] = true;
        tesk::protection::ShowEquipmentNotRead(Box(kPrimaryBox), false);
        OnSelchangePrimaryOu();
    });
    connect(modify, &QCheckBox::clicked, this, [this] { OnProtectionModify(); });
    if (!wizard) BindItems();
}

CNESPage1Prot::~CNESPage1Prot() {
    if (m_bOwnChecker) delete m_pChecker;
}

QComboBox* CNESPage1Prot::Box(int id) const {
    return control<QComboBox>(id);
}

void CNESPage1Prot::BindItems() {
    if (m_bBound) return;
    m_bBound = true;
    CQelNe* ne = Ne();
    if (m_bWizard) {
        m_pChecker = new CProtectionEQChecker(0);
        m_bOwnChecker = true;
    }
    std::string type;
    if (ne) ne->GetNodeType(type);
    m_bTresk = type == "Vantor TRESK";
    m_caps = tesk::protection::CapabilitiesOf(m_bTresk, !m_bTresk && tesk::HasFeature(26, 0));
    const unsigned current[3] = {1042, 1043, 1044}, future[3] = {1440, 1442, 1444};
    const int controls[3] = {kEquipmentItem, kMethodItem, kPrimaryItem};
    for (int i = 0; i < 3; ++i) {
        m_pCurrent[i] = dynamic_cast<CCfgList*>(RegisterItem(m_nUnit, current[i], kSubBlock));
        Bind<CCfgCtrlCombo>(controls[i], m_nUnit, future[i], kSubBlock);
        m_pFuture[i] = dynamic_cast<CCfgList*>(BoundItem(controls[i]));
    }
    m_nIUConfig = 1;
    m_nOUCount = 0;
    m_bEditable = true;
    m_bHopNotRead = false;
    // The undo point of the modify check box.
    for (CCfgList* f : m_pFuture)
        if (f) f->Save();
    ScanUnitTree(0);
}

void CNESPage1Prot::ScanUnitTree(unsigned parent) {
    CQelNe* ne = Ne();
    if (!ne) return;
    unsigned count = 0;
    ne->GetChildFeCount(parent, count);
    for (unsigned i = 0; i < count; ++i) {
        unsigned child = 0;
        if (ne->GetChildFeNumber(parent, i, child) < 0 || child == 0) continue;
        std::string slot;
        ne->GetFeSlotname(child, slot);
        if (m_bTresk ? slot == "IU" : slot == "IUB") m_nIUConfig = m_bTresk ? 1 : 2;
        if (IsOutdoorSlot(m_bTresk, slot)) {
            ++m_nOUCount;
            // An operating hop is only changed when the user says so.
            if (m_bWizard) tesk::protection::GuardOperatingHop(parent, slot, m_bEditable, m_bHopNotRead);
        }
        unsigned grand = 0;
        ne->GetChildFeCount(child, grand);
        if (grand > 0) ScanUnitTree(child);
    }
}

int CNESPage1Prot::FutureAttr(int itemControl) const {
    const int i = itemControl == kEquipmentItem ? 0 : itemControl == kMethodItem ? 1 : 2;
    const CCfgList* list = m_pFuture[i];
    auto* box = Box(itemControl);
    if (!list || !box || box->currentIndex() < 0) return kNoProtection;
    const CCfgListItem* item = list->GetListItemAt(box->currentIndex());
    return item ? static_cast<int>(item->GetFenkAttribute()) : kNoProtection;
}

void CNESPage1Prot::SelectItemByAttr(int itemControl, int attr) {
    const int i = itemControl == kEquipmentItem ? 0 : itemControl == kMethodItem ? 1 : 2;
    int index = 0;
    if (const CCfgList* list = m_pFuture[i])
        for (int k = 0; k < list->GetListItemCount(); ++k)
            if (const CCfgListItem* item = list->GetListItemAt(k); item && static_cast<int>(item->GetFenkAttribute()) == attr) {
                index = k;
                break;
            }
    if (auto* binder = dynamic_cast<CCfgCtrlCombo*>(Binder(itemControl)); binder && binder->GetWindow())
        binder->SetCurSel(index);
    else if (auto* box = Box(itemControl))
        box->setCurrentIndex(index);
}

bool CNESPage1Prot::onInitDialog() {
    if (m_bWizard) BindItems();
    // A node file: the future values start as the current ones. A value the file lacks, on either
    // side, is none to copy: the future item stays not read until the user chooses one.
    if (cfgPageEnvironment().ConnectionState() != 2)
        for (int i = 0; i < 3; ++i)
            if (CCfgList* f = m_pFuture[i];
                m_pCurrent[i] && f && !CfgItemNotRead(m_pCurrent[i]) && !CfgItemNotRead(f)) {
                m_beforeCopy[i] = {f->GetFenkAttr(), f->GetStatusBits(), f->IsValueUnknown(), true};
                f->SetFenkAttr(m_pCurrent[i]->GetFenkAttr());
            }
    CBinderPage::onInitDialog();
    if (auto* modify = control<QCheckBox>(kModify)) {
        modify->setChecked(m_bEditable);
        modify->setVisible(!m_bEditable);
    }
    OnProtectionModify();
    return true;
}

void CNESPage1Prot::OnProtectionModify() {
    auto* modify = control<QCheckBox>(kModify);
    m_bEditable = modify && modify->isChecked();
    if (!m_bEditable) {
        for (CCfgList* f : m_pFuture)
            if (f) f->Restore();
        if (m_bWizard && sheet()) sheet()->postWizardButtons(fw::kWizBack | fw::kWizNext);
    }
    for (int id : {kEquipmentBox, kCurrentEquipment, kMethodBox, kCurrentMethod, kPrimaryBox, kCurrentPrimary})
        enableItem(id, m_bEditable);
    // Modify ticked on an equipment the node did not give: the box holds no equipment of the program's,
    // and the boxes that follow it wait for the user's choice.
    if (AwaitsEquipmentChoice()) {
        FillEquipmentBox();
        FillMethodBox();
        FillPrimaryOuBox();
    }
    // Not ticked, the box still holds no equipment of the node's.
    tesk::protection::ShowEquipmentNotRead(Box(kEquipmentBox), EquipmentNotGiven());
}

void CNESPage1Prot::FillEquipmentBox() {
    auto* box = Box(kEquipmentBox);
    box->clear();
    int last = 1;
    for (int attr : tesk::protection::EquipmentChoices(m_caps)) {
        box->addItem(QString::fromStdString(NameOf(m_pFuture[0], attr)), attr);
        last = attr;
    }
    auto* hidden = Box(kEquipmentItem);
    const int wanted = hidden && hidden->currentIndex() >= 0 ? FutureAttr(kEquipmentItem) : last;
    const int at = box->findData(wanted);
    box->setCurrentIndex(at >= 0 ? at : 0);
    // The wizard: a pending equipment the node did not give is no choice of the program's either.
    tesk::protection::ShowEquipmentNotRead(
        box, EquipmentNotGiven() || (m_bWizard && !m_equipmentChosen && FutureNotGiven(kEquipmentItem)));
}

bool CNESPage1Prot::EquipmentNotGiven() const {
    if (m_equipmentChosen) return false;
    if (!m_bWizard) return FutureNotGiven(kEquipmentItem);
    return m_pCurrent[0] && CfgItemNotRead(m_pCurrent[0]);
}

bool CNESPage1Prot::FutureNotGiven(int itemControl) const {
    if (const int i = itemControl == kEquipmentItem ? 0 : itemControl == kMethodItem ? 1 : 2;
        m_futureRefused[i] && !m_futureChosen[i])
        return true;
    CCfgCtrl* binder = Binder(itemControl);
    return binder && binder->ShowsNotRead();
}

int CNESPage1Prot::GivenFutureAttr(int itemControl) const {
    const CCfgList* f = m_pFuture[itemControl == kEquipmentItem ? 0 : itemControl == kMethodItem ? 1 : 2];
    if (FutureNotGiven(itemControl) && !(f && f->IsModified())) return -1;
    return FutureAttr(itemControl);
}

bool CNESPage1Prot::AwaitsEquipmentChoice() const {
    return m_bEditable && EquipmentNotGiven();
}

void CNESPage1Prot::OnSelchangeProtectionEquipment() {
    auto* box = Box(kEquipmentBox);
    if (box->currentIndex() >= 0) SelectItemByAttr(kEquipmentItem, box->currentData().toInt());
    if (m_bWizard && sheet() && cfgPageEnvironment().ConnectionState() == 2) {
        // Only an equipment the node gave can have been changed: a page left blank by a refused read
        // shows no current text, which is no choice of the user's.
        const bool finish = !CfgItemNotRead(m_pCurrent[0]) && !itemText(kCurrentEquipment).empty() &&
                            itemText(kCurrentEquipment) != Box(kEquipmentItem)->currentText().toStdString() &&
                            FutureAttr(kEquipmentItem) == 3;
        sheet()->postWizardButtons(fw::kWizBack | (finish ? fw::kWizFinish : fw::kWizNext));
    }
    FillMethodBox();
    // No equipment chosen yet (the node did not give it): the method and primary unit keep what the node
    // gave until the user chooses one.
    if (box->currentIndex() < 0) {
        FillPrimaryOuBox();
        return;
    }
    OnSelchangeProtectionMethod();
}

int CNESPage1Prot::ListedEquipment() const {
    auto* box = Box(kEquipmentBox);
    if (box->currentIndex() >= 0) return box->currentData().toInt();
    // The wizard without the pending equipment: the method and primary unit the node gave are listed
    // as its running equipment offers them.
    if (m_bWizard && m_pCurrent[0] && !CfgItemNotRead(m_pCurrent[0])) return AttrOf(m_pCurrent[0]);
    return 0;
}

void CNESPage1Prot::FillMethodBox() {
    auto* box = Box(kMethodBox);
    box->clear();
    const int equipment = ListedEquipment();
    for (int attr : tesk::protection::MethodChoices(equipment, m_caps))
        box->addItem(QString::fromStdString(NameOf(m_pFuture[1], attr)), attr);
    box->setEnabled(m_bEditable && (equipment == 2 || equipment == 3));
    const int at = box->findData(FutureAttr(kMethodItem));
    box->setCurrentIndex(at >= 0 ? at : 0);
    tesk::protection::ShowEquipmentNotRead(box, FutureNotGiven(kMethodItem));
}

void CNESPage1Prot::OnSelchangeProtectionMethod() {
    auto* box = Box(kMethodBox);
    const int method = box->currentData().toInt();
    // A method the file lacks stays so until the user chooses one.
    if (box->currentIndex() >= 0) SelectItemByAttr(kMethodItem, method);
    CQelNe* ne = Ne();
    std::string type;
    if (ne) ne->GetNodeType(type);
    if ((method == 2 || method == 3) && type == "Vantor 19" && !m_bWarned) {
        bool missing = false;
        for (const char* key : {"1", "2"})
            if (auto* iu = dynamic_cast<CQelPeltaFe*>(ne->FindFe(key))) {
                bool present = true;
                if (iu->IsDiversityHWPresent(present) >= 0 && !present) missing = true;
            }
        if (missing) {
            m_bWarned = true;
            fw::interaction().message(kDiversityWarning, fw::kOk | fw::kIconExclamation, 0, this);
        }
    }
    FillPrimaryOuBox();
    OnSelchangePrimaryOu();
}

void CNESPage1Prot::FillPrimaryOuBox() {
    auto* box = Box(kPrimaryBox);
    box->clear();
    const int equipment = ListedEquipment();
    for (const auto& [attr, text] : tesk::protection::PrimaryOuChoices(equipment))
        box->addItem(QString::fromStdString(text), attr);
    box->setEnabled(m_bEditable && (equipment == 2 || equipment == 3));
    const int at = box->findData(FutureAttr(kPrimaryItem));
    box->setCurrentIndex(at >= 0 ? at : 0);
    tesk::protection::ShowEquipmentNotRead(box, FutureNotGiven(kPrimaryItem));
}

void CNESPage1Prot::OnSelchangePrimaryOu() {
    if (auto* box = Box(kPrimaryBox); box->currentIndex() >= 0) SelectItemByAttr(kPrimaryItem, box->currentData().toInt());
    ApplySingleRule();
}

// "Single" leaves no method and no primary OU.
void CNESPage1Prot::ApplySingleRule() {
    const bool single = FutureAttr(kEquipmentItem) == 1;
    for (int id : {kMethodItem, kPrimaryItem}) {
        enableItem(id, !single);
        if (single) SelectItemByAttr(id, kNoProtection);
    }
}

void CNESPage1Prot::ShowCurrentSettings() {
    // A current value the node never gave (or the file lacks) shows as not read, never by the
    // value its item only holds by default.
    const auto shown = [](const CCfgList* item, const std::string& text) {
        return CfgItemNotRead(item) ? std::string(kCfgCtrlNotReadText) : text;
    };
    const int equipment = AttrOf(m_pCurrent[0]);
    std::string text = NameOf(m_pCurrent[0], equipment);
    if (text.empty()) return;
    setItemText(kCurrentEquipment, shown(m_pCurrent[0], text));
    // A node without protection runs no method, whatever its method item holds.
    const bool protectedNode = CfgItemNotRead(m_pCurrent[0]) || equipment == 2 || equipment == 3;
    const int method = m_pCurrent[1] && protectedNode ? m_pCurrent[1]->GetFenkAttr() : kNoProtection;
    text = NameOf(m_pCurrent[1], method);
    if (text.empty()) return;
    setItemText(kCurrentMethod, protectedNode ? shown(m_pCurrent[1], text) : text);
    // Nor has it a primary OU: an item holding one there is no unit transmitting as the primary.
    text = protectedNode ? tesk::protection::CurrentPrimaryOuText(AttrOf(m_pCurrent[2]), m_nIUConfig, m_nOUCount,
                                                                  method,
                                                                  [this](int a) { return NameOf(m_pCurrent[2], a); })
                         : NameOf(m_pCurrent[2], kNoProtection);
    if (text.empty()) return;
    setItemText(kCurrentPrimary, protectedNode ? shown(m_pCurrent[2], text) : text);
}

bool CNESPage1Prot::onSetActive() {
    const bool wasFilled = IsFilled(), first = !IsActivated();
    const bool r = CBinderPage::onSetActive();
    if (m_bWizard && sheet()) sheet()->postWizardButtons(fw::kWizBack | fw::kWizNext);
    // A read refused in part still fills the page: with what the node gave, the rest not read.
    if (first || (!wasFilled && IsFilled())) {
        const bool connected = cfgPageEnvironment().ConnectionState() == 2;
        m_bFound = true;
        for (int i = 0; i < 3; ++i)
            if (const CCfgList* f = m_pFuture[i]) {
                m_found[i] = {f->GetFenkAttr(), f->IsModified(), f->IsValueUnknown()};
                m_futureRefused[i] = !m_bWizard && connected && f->HoldsStaleNodeValue();
            }
        // The reset question compares with the node's running settings, never with values not read.
        if (m_pChecker && std::none_of(std::begin(m_pCurrent), std::end(m_pCurrent),
                                       [](const CCfgList* c) { return CfgItemNotRead(c); }))
            m_pChecker->Remember();
        FillEquipmentBox();
        OnSelchangeProtectionEquipment();
        ShowCurrentSettings();
    }
    // A read the node refused fills nothing, yet the user may choose the equipment here.
    if (!IsFilled() && Box(kEquipmentBox)->count() == 0 && AwaitsEquipmentChoice()) FillEquipmentBox();
    if (m_bWizard) OnSelchangeProtectionEquipment();
    return r;
}

// Cancel leaves the file as it was: the copy made on opening goes too.
void CNESPage1Prot::onCancel() {
    CBinderPage::onCancel();
    for (int i = 0; i < 3; ++i) {
        CCfgList* f = m_pFuture[i];
        const BeforeCopy& b = m_beforeCopy[i];
        if (!f || !b.copied) continue;
        f->SetFenkAttr(b.attr);
        f->SetStatusBits(b.status);
        f->SetValueUnknown(b.unknown);
    }
}

void CNESPage1Prot::onOK() {
    if (!m_bWizard) Store({kEquipmentItem, kMethodItem, kPrimaryItem});
    MarkChoicesOnRefused();
    KeepNodeValuesUnderSingle();
    CBinderPage::onOK();
}

void CNESPage1Prot::MarkChoicesOnRefused() {
    const bool madeSingle = m_futureChosen[0] && FutureAttr(kEquipmentItem) == 1;
    for (int i = 0; i < 3; ++i)
        if (CCfgList* f = m_pFuture[i]; f && m_futureRefused[i] && (m_futureChosen[i] || (i > 0 && madeSingle)))
            f->SetEdited();
}

// A single node runs no method and no primary OU: the "None" its page shows for them is no edit,
// and unless the user made the node single, the node keeps what it holds.
void CNESPage1Prot::KeepNodeValuesUnderSingle() {
    if (!m_bFound || FutureAttr(kEquipmentItem) != 1) return;
    if (!m_pFuture[0] || m_pFuture[0]->IsModified()) return;
    for (int i = 1; i < 3; ++i) {
        CCfgList* f = m_pFuture[i];
        if (!f || m_found[i].edited || !f->IsModified()) continue;
        f->SetFenkAttr(m_found[i].attr);
        f->ForgetEdit();
        f->SetValueUnknown(m_found[i].unknown);
    }
}

bool CNESPage1Prot::onApply() {
    auto& env = cfgPageEnvironment();
    if (!m_bEditable) {
        // Nothing of this page changes; the sheet's OK still goes on through it.
        CBinderPage::onOK();
        return true;
    }
    if (!m_pChecker) return CBinderPage::onApply();
    if (!updateData(true)) {
        Reactivate();
        return false;
    }
    Store({kEquipmentItem, kMethodItem, kPrimaryItem});
    const int future[3] = {FutureAttr(kEquipmentItem), FutureAttr(kMethodItem), FutureAttr(kPrimaryItem)};
    const int state = env.ConnectionState();
    // Only an equipment the user chose is a new mode: one the file lacks is none, and the current
    // one the file lacks is no mode to keep.
    const bool newMode = m_pFuture[0] && m_pFuture[0]->IsModified() &&
                         (CfgItemNotRead(m_pCurrent[0]) || future[0] != AttrOf(m_pCurrent[0]));
    if (!m_bWizard && state == 1 && newMode) {
        CQelNe* ne = Ne();
        const unsigned mode = dynamic_cast<CQelTRESKNe*>(ne) ? CQelTRESKNe::CfgObjectOperatingMode2QelVar(future[0])
                                                             : CQelPeltaNe::CfgObjectOperatingMode2QelVar(future[0]);
        std::string reasons;
        long r = 0;
        if (auto& query = tesk::protection::operatingModeQuery())
            r = query(mode, reasons);
        else if (CTeskApp* app = AfxGetTeskApp())
            if (CCCOCore* core = tesk::CcoCoreOf(*app)) r = core->OnOperatingModeChanged(1, static_cast<int>(mode), &reasons);
        if (r < 0) {
            Reactivate();
            std::string text = kModeRefused;
            if (!reasons.empty()) {
                text = kModeRefusedWith;
                text.replace(text.find("%s"), 2, reasons);
            }
            fw::interaction().message(text, fw::kOk | fw::kIconError, 0, this);
            return false;
        }
    }
    if (state != 2) {
        onOK();
        // Offline the node file keeps both sets equal; "None" is a choice like any other. A value not
        // edited is the current one already (or one the file lacks, which stays so).
        for (int i = 0; i < 3; ++i)
            if (m_pCurrent[i] && m_pFuture[i] && m_pFuture[i]->IsModified())
                m_pCurrent[i]->SetFenkAttr(m_pFuture[i]->GetFenkAttr());
        return true;
    }
    // A single node runs no method and no primary OU: whatever those items hold then is no reason
    // to reset the indoor unit.
    const bool single = future[0] == 1;
    if (m_pChecker->Differs(GivenFutureAttr(kEquipmentItem), single ? -1 : GivenFutureAttr(kMethodItem),
                            single ? -1 : GivenFutureAttr(kPrimaryItem), -1)) {
        const int answer =
            m_bWizard ? fw::IdNo
                      : fw::interaction().message(kResetQuestion, fw::kYesNoCancel | fw::kIconExclamation, 0, this);
        const tesk::protection::ResetOutcome outcome = tesk::protection::OutcomeOfAnswer(answer);
        m_pChecker->SetResetRequested(outcome.resetRequested);
        if (!outcome.apply) {
            if (!m_bWizard) Reactivate();
            querySiblings(kQueryClearDone, 0);
            return false;
        }
    }
    onOK();
    return true;
}

int CNESPage1Prot::onWizardNext() {
    // The pages that follow are made for the node's protection: one never read is none of them.
    if (m_bWizard &&
        tesk::protection::RefuseUnreadEquipment(m_pCurrent[0], m_bEditable, !AwaitsEquipmentChoice(), this))
        return fw::kStay;
    onApply();
    if (m_sink.chosen) {
        const int controls[3] = {kEquipmentItem, kMethodItem, kPrimaryItem};
        int current[3], future[3];
        bool given[3];
        for (int i = 0; i < 3; ++i) {
            current[i] = AttrOf(m_pCurrent[i]);
            future[i] = FutureAttr(controls[i]);
            given[i] = !FutureNotGiven(controls[i]);
        }
        int equipment = future[0], method = future[1];
        // The node's running protection, where the page leaves it or the node did not give what is pending.
        if (!m_bEditable || !given[0] || !given[1]) {
            CQelNe* ne = Ne();
            int found = kNoProtection, sensed = kNoProtection, methodFut = kNoProtection;
            if (ne) {
                ne->QueryProtectionEQ(found);
                ne->ReSenseProtectionMethod(sensed, methodFut, false, nullptr, nullptr);
            }
            if (!m_bEditable || !given[0]) equipment = found;
            if (!m_bEditable || !given[1]) method = sensed;
        }
        // A value not read on either side is no change: only what the node gave is compared.
        for (int i = 0; i < 3; ++i) {
            if (!given[i]) future[i] = current[i];
            if (i > 0 && CfgItemNotRead(m_pCurrent[i])) current[i] = future[i];
        }
        const bool changed = m_bEditable && tesk::protection::SettingsChanged(current, future);
        m_sink.chosen(equipment, method, changed);
    }
    return 0;
}

bool CNESPage1Prot::onWizardFinish() { return m_sink.finish ? m_sink.finish() : true; }

void CNESPage1Prot::SaveToModel() {
    if (m_bEditable) onApply();
}

std::string CNESPage1Prot::GetSummaryText() {
    std::string s = "Operation Mode:\r\n";
    if (!m_bEditable) return s + tesk::protection::UnchangedSummary(m_bHopNotRead);
    // What the page shows, as the user saw it: a box left on "Not read" says so, never the item's
    // starting value.
    auto shown = [this](int id) {
        const QComboBox* box = Box(id);
        return (box->currentIndex() < 0 ? box->placeholderText() : box->currentText()).toStdString();
    };
    s += "    Protection equipment\t: " + shown(kEquipmentBox) + "\r\n";
    s += "    Protection method\t: " + shown(kMethodBox) + "\r\n";
    return s + "    Primary OU TX\t\t: " + shown(kPrimaryBox) + "\r\n";
}
