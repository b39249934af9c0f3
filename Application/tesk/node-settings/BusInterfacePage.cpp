/*
 * Sets the capacity, use and outdoor-unit power supply of an indoor unit's Tarvex buses, on one
 * page for a single unit and another for a protected pair, each usable in the settings sheet or
 * the wizard. Activation takes the model's values as the starting point and fills the capacity
 * boxes. onApply compares the selection with that start and may refuse it, onOK writes the items
 * and queues what changed, and OnSheetSent passes the queue to the cross-connection model.
 * SetWizard has to come before onInitDialog, which reads what it leaves. The rules in tesk::bus
 * are free functions that both pages share.
 */
#include "node-settings/BusInterfacePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "commissioning/CwzRules.h"
#include "cross-connections/CcoInstall.h"
#include "families/PeltaNe.h"
#include "farend/QelFem.h"
#include "cross-connections/core/CcoCore.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/ProtectionPage.h"
#include "shell/app/TeskApp.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;
using tesk::Ne;

namespace {
// Ids that Text turns into wording. The rule functions return 0 for "nothing to say", so no
// message may take the id 0.
constexpr unsigned kMsgRadio = 191;
constexpr unsigned kMsgCrossConnections = 173;
constexpr unsigned kMsgModulation = 61469;
constexpr unsigned kMsgSio = 61472;
constexpr unsigned kModulationHelp = 61469;

// An unknown id gives an empty text rather than an error, so a new message id needs its own case
// here.
std::string Text(unsigned id) {
    switch (id) {
        case kMsgRadio:
            return "This Tarvex capacity is not appropriate for the connected radio. For PolviVantor outdoor "
                   "units the Tarvex/hop capacity is 4X2M.";
        case kMsgCrossConnections:
            return "This modification can not be made because cross-connections exist which are outside the "
                   "range of the new capacity. Remove the cross-connections and then change the capacity.";
        case kMsgModulation:
            // The last sentence is kept by the callers: after this message they put the box back
            // to the row it had at activation.
            return "This capacity does not match the outdoor unit modulation.\n\nWith 16-state modulation only "
                   "Tarvex capacities 8x2M and 16x2M are allowed.\nFor 4-state modulation all capacities are "
                   "allowed.\n\nIf improper configuration is used the outdoor unit will not function.\n"
                   "Capacity setting is now reset to the previous value.";
        case kMsgSio:
            return "Tarvex capacity cannot be smaller than SIO capacity.";
        default:
            return {};
    }
}

// Null while there is no application object; the callers then go without the cross-connection
// model.
CCCOCore* Core() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? tesk::CcoCoreOf(*app) : nullptr;
}

// -1 covers both a null item and an item that is not a list, so callers need no check of their
// own.
int ListAttr(CCfgObject* item) {
    auto* list = dynamic_cast<CCfgList*>(item);
    return list ? list->GetFenkAttr() : -1;
}

// Another unit's setting a capacity rule judges by: none while the model holds no value of the node's
// for it (never read, or the unit's settings replaced since), so the rule judges nothing.
int RuleAttr(CCfgObject* item) {
    return item && !item->HoldsNoNodeValue() ? ListAttr(item) : -1;
}

// The capacity attribute a list holds: 1..4, else -1.
int ModelCapacity(const CCfgList* list) {
    // Anything outside 1..4 becomes -1, so a later comparison sees one single value for "no usable
    // capacity".
    const int attr = list ? list->GetFenkAttr() : -1;
    return attr >= 1 && attr <= 4 ? attr : -1;
}

// Goes by the GUID stored with the row, not by the row number: FillCapacityBox may leave entries
// out, so row 0 can be any entry of the list. No row, no list or an untranslatable GUID gives -1.
int SelectedCapacity(const QComboBox* box, const CCfgList* list) {
    if (!box || !list || box->currentIndex() < 0) return -1;
    int attr = -1;
    if (!list->TranslateItemGUIDToFenkAttr(attr, box->currentData().toInt())) return -1;
    return attr >= 1 && attr <= 4 ? attr : -1;
}

// 1 in use, else 2.
int ModelUse(CCfgObject* item) {
    // An item that is missing or holds another value counts as 2, the same fallback as CheckedUse,
    // so the two can be compared to find a change.
    return ListAttr(item) == 1 ? 1 : 2;
}

// The check box yields a list GUID, which only the item's own list can turn into the attribute.
// Without a binder or a list the answer is 2, not in use.
int CheckedUse(CCfgCtrl* binder, CCfgObject* item) {
    auto* check = dynamic_cast<CCfgCtrlCheck*>(binder);
    auto* list = dynamic_cast<CCfgList*>(item);
    int attr = -1;
    if (!check || !list || !list->TranslateItemGUIDToFenkAttr(attr, check->GetCheckGUID())) return 2;
    return attr == 1 ? 1 : 2;
}

// The unit type of the radio on a bus of an indoor unit (or a "TV" unit's buses 3, 4); 0 for none.
int RadioTypeAt(CQelNe* ne, unsigned unitFe, int bus) {
    CQelFe* unit = ne ? ne->FindFe(unitFe) : nullptr;
    BYTE slot = 0;
    if (unit) unit->GetFeSlotByte(slot);
    // The key depends on the slot the unit sits in: bus 2 is "17" for slot byte 16 and "27"
    // otherwise, bus 4 is "132" for slot byte 19 and "232" otherwise. A unit that is not found
    // leaves the byte at 0 and so takes the second key of each pair.
    const char* key = nullptr;
    switch (bus) {
        case 1: key = slot == 16 ? "16" : "26"; break;
        case 2: key = slot == 16 ? "17" : "27"; break;
        case 3: key = slot == 19 ? "131" : "231"; break;
        case 4: key = slot == 19 ? "132" : "232"; break;
        default: return 0;
    }
    CQelFe* fe = ne ? ne->FindFe(key) : nullptr;
    // Only types 2 to 4 are passed on; other equipment found under the key counts as no radio,
    // which leaves the capacity rules open.
    const int type = fe ? fe->IsA() : 0;
    return type >= 2 && type <= 4 ? type : 0;
}

// A radio of type 4 carries 4X2M only: the one entry, selected, the box disabled.
void FillCapacityBox(QComboBox* box, const CCfgList* list, int radioType) {
    if (!box || !list) return;
    const bool fourOnly = radioType == 4;
    // Refilling raises no capacity check, because the pages listen to activated, which Qt sends
    // for a user's choice and not for changes made by code.
    box->clear();
    int selected = -1;
    for (int i = 0; i < list->GetListItemCount(); ++i) {
        std::string name;
        int guid = 0;
        if (list->GetListItem(i, name, guid)) selected = i;
        const CCfgListItem* item = list->GetListItemAt(i);
        // Attribute 2 is the 4X2M entry. Skipping the others shifts the rows, so the list index in
        // selected no longer fits the box and row 0 is chosen below instead.
        if (fourOnly && item && item->GetFenkAttribute() != 2) continue;
        box->addItem(QString::fromStdString(name), guid);
    }
    box->setCurrentIndex(fourOnly ? 0 : selected);
    // Enables the box for every other radio, whatever its state was. Callers that want it disabled
    // for another reason have to do so after this call.
    box->setEnabled(!fourOnly);
}

// The cross-connection query of a unit's buses (bus index 0 is the first bus given).
std::function<long(int, int, int)> CapacityQuery(unsigned unit, std::array<int, 2> buses) {
    auto& hooks = tesk::busCapacityHooks();
    const int u = static_cast<int>(unit);
    // An installed hook goes before the real model. The lambda owns copies of the unit and the
    // buses, so it stays valid after this function returns, and it looks the hook up again at each
    // call.
    if (hooks.query) return [u, buses](int i, int n, int o) { return tesk::busCapacityHooks().query(u, buses[i], n, o); };
    if (CCCOCore* core = Core())
        return [u, buses, core](int i, int n, int o) { return core->OnTvCapacityChanged(1, u, buses[i], n, o); };
    // An empty function means there is nobody to ask; CheckApply then skips the cross-connection
    // test instead of refusing.
    return {};
}

using Pending = std::vector<std::array<int, 3>>;

// The cross-connection model hears of a change only once the node has it.
void TellCrossConnections(unsigned unit, const Pending& capacity, const Pending& use) {
    // Each entry is {bus, new value, old value}: {2, 2, 3} says that bus 2 went from capacity 3 to
    // capacity 2.
    const int u = static_cast<int>(unit);
    auto& hooks = tesk::busCapacityHooks();
    // The model is looked up only if at least one hook is missing; each kind of change then falls
    // back to it on its own.
    CCCOCore* core = hooks.capacityChanged && hooks.usageChanged ? nullptr : Core();
    // The leading 0 in the model call tells of a change, where CapacityQuery passes 1 to ask about
    // one. Capacities are told before uses.
    for (const auto& [b, n, o] : capacity) {
        if (hooks.capacityChanged)
            hooks.capacityChanged(u, b, n, o);
        else if (core)
            core->OnTvCapacityChanged(0, u, b, n, o);
    }
    for (const auto& [b, n, o] : use) {
        if (hooks.usageChanged)
            hooks.usageChanged(u, b, n, o);
        else if (core)
            core->OnTvUsageChanged(u, b, n, o);
    }
}

// The focus moves only after the message call, so the user lands on the control to correct. A null
// control leaves the focus where it is.
void ShowRefusal(QWidget* page, unsigned message, QWidget* focus) {
    fw::interaction().message(Text(message), fw::kOk | fw::kIconError, tesk::kNsHelpContext, page);
    if (focus) focus->setFocus();
}
}  // namespace

namespace tesk {

// One set of hooks for the whole program, created at the first call. What is installed here acts
// on both pages and on the lambdas CapacityQuery has already handed out.
BusCapacityHooks& busCapacityHooks() {
    static BusCapacityHooks hooks;
    return hooks;
}

namespace bus {

// Capacity 2 gives 2 << 2 = 8, 3 gives 16 and 4 gives 32. Capacity 1 and all values out of range,
// -1 included, give 4, the lowest rate.
int RateMbit(int capacity) {
    return capacity >= 2 && capacity <= 4 ? 2 << capacity : 4;
}

// No capacity at all (-1) counts as smaller than any other: (2, 3) and (-1, 1) are reductions, (3,
// -1) and (3, 3) are not. So an unknown old value never leads to a cross-connection query.
bool IsSmallerCapacity(int newCapacity, int oldCapacity) {
    return newCapacity != oldCapacity && (newCapacity == -1 || newCapacity < oldCapacity);
}

// Only radio type 4 restricts anything: it refuses 3 and 4. An empty selection passes, since there
// is no capacity to judge.
bool AllowedForRadio(int radioType, int capacity) {
    return capacity == -1 || radioType != 4 || capacity < 3;
}

// Returns the message id for a choice, 0 if it may stand. The modulation rule comes first and is
// left out in the wizard. A SIO limit of 0 means no limit; with a limit of 8, capacity 1 (4 Mbit)
// gives the SIO message and capacity 2 (8 Mbit) passes.
unsigned SelectionMessage(bool wizard, bool sixteenState, int sioLimitMbit, int capacity) {
    if (sixteenState && !wizard && (capacity == 1 || capacity == 2)) return kMsgModulation;
    if (sioLimitMbit > 0 && RateMbit(capacity) < sioLimitMbit) return kMsgSio;
    return 0;
}

// Judges both buses of a unit before anything is stored and returns the first refusal. The query
// receives the index 0 or 1, not the bus number; CapacityQuery maps it to the real bus.
Refusal CheckApply(const BusCheck& first, const BusCheck& second,
                   const std::function<long(int, int, int)>& query) {
    const BusCheck* buses[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        const BusCheck& b = *buses[i];
        // An absent bus ends the check, so the second bus is only looked at when the first one is
        // present.
        if (!b.present) break;
        // The id of the control to return to: 121 or 122 when a capacity is selected on the first
        // or second bus, 205 or 206 when none is.
        const int focus = i == 0 ? (b.selected != -1 ? 121 : 205) : (b.selected == -1 ? 206 : 122);
        if (b.selected != -1 && (!b.hasList || !AllowedForRadio(b.radioType, b.selected)))
            return {kMsgRadio, focus, false};
        // Asked only for a reduction, as a larger capacity takes no time slots away. A negative
        // answer refuses. This is the one refusal with activate set, which makes the caller bring
        // its page to the front.
        if (IsSmallerCapacity(b.selected, b.initial) && query && query(i, b.selected, b.initial) < 0)
            return {kMsgCrossConnections, focus, true};
    }
    return {};
}

// A slot name not listed gives empty labels, and the summary then has no header or line captions.
// The plugin slots carry Tarvex 3 and 4.
SummaryLabels SummaryLabelsForSlot(const std::string& slot) {
    if (slot == "IUA" || slot == "IUB")
        return {"Tarvexes in " + slot, "        Tarvex 1\t\t: ", "        Tarvex 2\t\t: "};
    if (slot == "SLOT3A" || slot == "SLOT3B")
        return {std::string("Tarvex plugin in ") + (slot == "SLOT3A" ? "IUA" : "IUB"), "        Tarvex 3\t\t: ",
                "        Tarvex 4\t\t: "};
    return {};
}

// Three states for the summary: -1 when the box shows a value the node did not give, else 1 or 0.
// Not-read is tested first, because the tick of such a box says nothing about the node.
int UseShown(const CBinderPage& page, int control) {
    CCfgCtrl* binder = page.Binder(control);
    if (binder && binder->ShowsNotRead()) return -1;
    auto* box = page.control<QCheckBox>(control);
    return box && box->isChecked() ? 1 : 0;
}

// Not read counts only while the selection is still the starting one. With a start of 2 and an
// unread item, 2 is "not read", but 3 is a choice the user or the radio made and is treated as a
// real value.
bool CapacityNotRead(int selected, const CCfgList* list, int initial) {
    return list && CfgItemNotRead(list) && selected == initial;
}

std::string CapacityShown(const QComboBox* box, const CCfgList* list, int initial) {
    if (CapacityNotRead(SelectedCapacity(box, list), list, initial)) return tesk::cwz::kSummaryNotRead;
    return box ? box->currentText().toStdString() : std::string();
}

// Only the first page (ordinal 1) writes the section heading; later pages add their block beneath
// it.
std::string SummaryText(const SummaryLabels& labels, const SummaryInput& in) {
    const auto onOff = [](int on) { return tesk::cwz::SwitchText(on); };
    const std::string capacity = "\r\n        Capacity\t\t: ";
    const auto unchanged = [](bool notRead) {
        return std::string(notRead ? "unchanged (hop status not read)" : "unchanged");
    };
    std::string s = in.ordinal == 1 ? "Tarvex Interface:\r\n" : "";
    // A protected pair has one capacity and one decision, so modify1 alone governs the whole block
    // and modify2 is not looked at.
    if (in.protectedCapacity) {
        s += "    Protected " + labels.header;
        if (!in.modify1) return s + "\t: " + unchanged(in.notRead1) + "\r\n";
        s += capacity + in.capacity1 + "\r\n";
        s += labels.line1 + onOff(in.use1) + "\r\n";
        return s + labels.line2 + onOff(in.use2) + "\r\n";
    }
    s += "    " + labels.header + "\r\n" + labels.line1;
    s += (in.modify1 ? onOff(in.use1) + capacity + in.capacity1 : unchanged(in.notRead1)) + "\r\n";
    if (in.secondBus)
        s += labels.line2 + (in.modify2 ? onOff(in.use2) + capacity + in.capacity2 : unchanged(in.notRead2)) + "\r\n";
    return s;
}

std::string MessageText(unsigned id) {
    return Text(id);
}
// This and the following forwarders open the file-local helpers to other pages. The leading :: is
// needed: without it the name would find the function itself and recurse without end.
void FillCapacityBox(QComboBox* box, const CCfgList* list, int radioType) {
    ::FillCapacityBox(box, list, radioType);
}
int ModelCapacity(const CCfgList* list) {
    return ::ModelCapacity(list);
}
int SelectedCapacity(const QComboBox* box, const CCfgList* list) {
    return ::SelectedCapacity(box, list);
}
int ModelUse(CCfgObject* item) {
    return ::ModelUse(item);
}
int CheckedUse(CCfgCtrl* binder, CCfgObject* item) {
    return ::CheckedUse(binder, item);
}
std::function<long(int, int, int)> CapacityQuery(unsigned unit, std::array<int, 2> buses) {
    return ::CapacityQuery(unit, buses);
}
void TellCrossConnections(unsigned unit, const std::vector<std::array<int, 3>>& capacity,
                          const std::vector<std::array<int, 3>>& use) {
    ::TellCrossConnections(unit, capacity, use);
}
}  // namespace bus
}  // namespace tesk

// The settings-sheet form. The type given here only chooses captions in onInitDialog;
// BuildControls asks the model for the unit's type itself.
COrvuSettingPage1::COrvuSettingPage1(int dialogId, unsigned unit, const std::string& type, CPrgs* sheetRunner,
                                     CPrgsCfgActor* sheetActor)
    : CBinderPage(dialogId, sheetRunner, sheetActor), m_nUnit(unit), m_strType(type) {
    BuildControls();
}

// The wizard form. The wizard flag has to be set before BuildControls runs, which creates the
// header and the modify boxes only if it is true.
COrvuSettingPage1::COrvuSettingPage1(int dialogId, unsigned unit, int ordinal, CPrgs* sheetRunner,
                                     CPrgsCfgActor* sheetActor)
    : CBinderPage(dialogId, sheetRunner, sheetActor), m_nUnit(unit), m_bWizard(true), m_nOrdinal(ordinal) {
    SetPicture(308, 1100);
    BuildControls();
}

// Call before onInitDialog, which copies the matching rows of the table into the bus states and
// reads the protection equipment. busUse may be empty; onWizardNext tests it.
void COrvuSettingPage1::SetWizard(int protectionEquipment, const std::vector<tesk::bus::WizardBusState>& table,
                                  std::function<void(unsigned, int, int)> busUse) {
    m_nProtectionEquipment = protectionEquipment;
    m_wizardTable = table;
    m_busUse = std::move(busUse);
}

// Creates the controls first and binds the items after, since Bind refers to controls by id. A bus
// number of 0 in m_nBus marks a bus the unit does not have, and the other methods skip it.
void COrvuSettingPage1::BuildControls() {
    const unsigned unit = m_nUnit;
    setTitle(m_bWizard ? "Commissioning Wizard" : "Interfaces");
    CQelNe* ne = Ne();
    std::string modelType;
    if (ne) ne->GetFeType(unit, modelType);
    if (modelType == "TV") {
        m_nBus[0] = 3;
        m_nBus[1] = ne && ne->FindSb(unit, 4) ? 4 : 0;
        // Without the node's protection the model leaves the fourth Tarvex out: the page says why.
        const CQelFe* fe = ne ? ne->FindFe(unit) : nullptr;
        m_bFourthBusNotRead = m_nBus[1] == 0 && fe && fe->ProtectionOnlyBusesLeftOut();
    } else {
        RegisterItem(0u, 1043u, 72);
    }

    auto* outer = new QVBoxLayout(this);
    if (m_bWizard) {
        auto* header = new QLabel(this);
        addControl(kHeader, header);
        outer->addWidget(header);
    }
    auto* layout = new QHBoxLayout;
    outer->addLayout(layout);
    const struct {
        int group, use, capacity, power, label;
        const char *title, *useText;
    } rows[] = {{kGroup1, kUse1, kCapacity1, kPower1, kCapacityLabel1, "Tarvex 1", "&In use"},
                {kGroup2, kUse2, kCapacity2, kPower2, kCapacityLabel2, "Tarvex 2", "In &use"}};
    for (int i = 0; i < 2; ++i) {
        const auto& r = rows[i];
        auto* group = new QGroupBox(QString::fromUtf8(r.title), this);
        addControl(r.group, group);
        auto* v = new QVBoxLayout(group);
        if (m_bWizard) {
            auto* modify = new QCheckBox(dialogId() == 316
                                             ? QStringLiteral("&Modify the settings for these operating Tarvexes")
                                             : QStringLiteral("&Modify the settings for this operating Tarvex"),
                                         group);
            // Starts hidden; onInitDialog shows it only for a hop that is operating, where a
            // change needs the user's explicit consent.
            modify->hide();
            addControl(i == 0 ? kModify1 : kModify2, modify);
            v->addWidget(modify);
            connect(modify, &QCheckBox::clicked, this, [this, i] { i == 0 ? OnModifyBus1() : OnModifyBus2(); });
        }
        auto* use = new QCheckBox(QString::fromUtf8(r.useText), group);
        addControl(r.use, use);
        v->addWidget(use);
        auto* label = new QLabel(QStringLiteral("C&apacity"), group);
        addControl(r.label, label);
        auto* box = new QComboBox(group);
        label->setBuddy(box);
        addControl(r.capacity, box);
        v->addWidget(label);
        v->addWidget(box);
        auto* forced = new QLabel(group);
        forced->setWordWrap(true);
        forced->hide();
        addControl(i == 0 ? kForced1 : kForced2, forced);
        v->addWidget(forced);
        auto* power = new QCheckBox(QStringLiteral("&OU power supply"), group);
        addControl(r.power, power);
        v->addWidget(power);
        // Hidden in the wizard but still created and bound below, so onOK can store it in both
        // forms.
        if (m_bWizard) power->hide();
        v->addStretch();
        layout->addWidget(group);
        // activated comes only from the user's choice, so OnCapacityChanged can set the row of
        // either box without calling itself again.
        connect(box, qOverload<int>(&QComboBox::activated), this, [this, i] { OnCapacityChanged(i); });
    }

    for (int i = 0; i < 2; ++i) {
        const int b = m_nBus[i];
        if (b == 0) continue;
        const auto sb = static_cast<unsigned>(b);
        Bind<CCfgCtrlCheck>(i == 0 ? kUse1 : kUse2, unit, 1229, b);
        // The capacity list is registered with the page but has no binder: its box is filled by
        // FillCapacityList, which may leave entries out, and onOK writes it through SetFenkAttr.
        if (ne) m_pList[i] = dynamic_cast<CCfgList*>(ne->SeekCfgObject(unit, 1230, sb, static_cast<unsigned>(-1)));
        if (m_pList[i]) RegisterItem(m_pList[i], unit, b);
        Bind<CCfgCtrlCheck>(i == 0 ? kPower1 : kPower2, unit, 1279, b);
    }

    // The future modulation of the radio on each bus of the active indoor unit.
    if (CQel* model = cfgPageEnvironment().Model())
        for (int i = 0; i < 2 && ne; ++i) {
            unsigned radio = 0;
            if (m_nBus[i] == 0 || model->QueryTarvexRadio(static_cast<unsigned>(m_nBus[i]), radio, 0) < 0) continue;
            // An item without a value from the node gives -1 here, so the flag is false and the
            // modulation rule stays out of play.
            if (CQelFe* fe = ne->FindFe(radio)) m_b16State[i] = RuleAttr(fe->FindCfgItem(1534)) == 1;
        }

    // The SIO interfaces of a TORM in slot 2 of indoor unit A must fit in the buses.
    if (CQelFe* torm = ne ? ne->FindFe("12") : nullptr; torm && torm->IsA() == 10) {
        const unsigned fe = torm->GetFeNumber();
        CCfgObject* sio1 = ne->SeekCfgObject(fe, 1557, 4, static_cast<unsigned>(-1));
        CCfgObject* sio2 = ne->SeekCfgObject(fe, 1557, 5, static_cast<unsigned>(-1));
        if (sio1 && sio2) {
            // A missing or unread value (-1) is raised to 0, which SelectionMessage takes as "no
            // limit".
            m_nSioLimit[0] = std::max(RuleAttr(sio1), 0);
            m_nSioLimit[1] = std::max(RuleAttr(sio2), 0);
            if (m_nBus[0] == 3) {
                // A "TV" unit carries SIO2 only in 1IU+2OU protection, on its first bus.
                m_nSioLimit[0] = tesk::OperatingMode() == 1 ? std::max(RuleAttr(sio2), 0) : 0;
                m_nSioLimit[1] = 0;
            }
        }
    }
}

bool COrvuSettingPage1::onInitDialog() {
    CBinderPage::onInitDialog();
    if (m_strType == "TV") {
        if (auto* g = control<QGroupBox>(kGroup1)) g->setTitle(QStringLiteral("Tarvex 3"));
        if (auto* g = control<QGroupBox>(kGroup2)) g->setTitle(QStringLiteral("Tarvex 4"));
    }
    if (m_bWizard) {
        // A "TV" page keeps the captions "Tarvex 1" and "Tarvex 2"; its summary names 3 and 4.
        m_bProtected = m_nProtectionEquipment == 1;
        std::string slot;
        BYTE slotByte = 0;
        if (CQelNe* ne = Ne()) {
            ne->GetFeSlotname(m_nUnit, slot);
            if (CQelFe* fe = ne->FindFe(m_nUnit)) fe->GetFeSlotByte(slotByte);
        }
        m_labels = tesk::bus::SummaryLabelsForSlot(slot);
        // The protected treatment is dropped for unit B and for the plugin slots, even if the
        // protection equipment asks for it.
        if (slot == "IUB" || slot == "SLOT3A" || slot == "SLOT3B") m_bProtected = false;
        const int wizardBus[2] = {slot == "SLOT3A" || slot == "SLOT3B" ? 3 : 1, slot == "SLOT3A" || slot == "SLOT3B" ? 4 : 2};
        setItemText(kHeader, m_labels.header);
        // A row belongs to this page if both the slot byte and the bus number fit. A bus without a
        // row keeps the state it had.
        for (const auto& entry : m_wizardTable) {
            if (entry.iuSlot != slotByte) continue;
            if (entry.bus == wizardBus[0])
                m_state[0] = entry;
            else if (entry.bus == wizardBus[1])
                m_state[1] = entry;
        }
        // Both halves of a protected hop share one state: that of the first bus if its hop is up,
        // else that of the second. If neither is up, both stay as the table gave them.
        if (m_bProtected) {
            if (m_state[0].hopUp)
                m_state[1] = m_state[0];
            else if (m_state[1].hopUp)
                m_state[0] = m_state[1];
        }
        // The boxes must be set before OnModifyBus1 and OnModifyBus2 run below, because in the
        // wizard these read the decision back from the boxes and would otherwise overwrite the
        // table's value.
        checkButton(kModify1, m_state[0].modify ? 1 : 0);
        showItem(kModify1, m_state[0].hopUp);
        if (m_nBus[1] != 0) {
            checkButton(kModify2, m_state[1].modify ? 1 : 0);
            showItem(kModify2, m_state[1].hopUp && !m_bProtected);
        }
        OnModifyBus1();
        OnModifyBus2();
    }
    // The 1IU+2OU protected form: one protected capacity, shown on the first bus.
    if (dialogId() == 314 || dialogId() == 316) {
        if (auto* label = control<QLabel>(kCapacityLabel1)) label->setText(QStringLiteral("P&rotected capacity:"));
        for (int id : {kCapacity2, kCapacityLabel2}) ShowDlgItem(id, false);
    }
    return true;
}

QComboBox* COrvuSettingPage1::Box(int index) const {
    return control<QComboBox>(index == 0 ? kCapacity1 : kCapacity2);
}

// -1 for a bus the unit does not have, the same answer as for an empty box.
int COrvuSettingPage1::GetSelectedCapacity(int index) const {
    return m_nBus[index] == 0 ? -1 : SelectedCapacity(Box(index), m_pList[index]);
}

int COrvuSettingPage1::GetModelUse(int index) const {
    return ModelUse(BoundItem(index == 0 ? kUse1 : kUse2));
}

int COrvuSettingPage1::GetCheckedUse(int index) const {
    const int id = index == 0 ? kUse1 : kUse2;
    return CheckedUse(Binder(id), BoundItem(id));
}

// Has to run before FillCapacityList, which uses the radio type to decide which entries to offer.
void COrvuSettingPage1::FindBusRadio(int index) {
    m_nRadioType[index] = RadioTypeAt(Ne(), m_nUnit, m_nBus[index]);
}

void COrvuSettingPage1::FillCapacityList(int index) {
    FillCapacityBox(Box(index), m_pList[index], m_nRadioType[index]);
}

bool COrvuSettingPage1::onSetActive() {
    const bool r = CBinderPage::onSetActive();
    for (int i = 0; i < 2; ++i) {
        if (m_nBus[i] == 0) continue;
        // The start value is the model's, not the box's. If the radio forces another entry, the
        // two differ, and that difference is what onOK stores and the forced note reports.
        m_nInitCapacity[i] = ModelCapacity(m_pList[i]);
        m_nInitUse[i] = GetModelUse(i);
        FindBusRadio(i);
        FillCapacityList(i);
        // The refill has just dropped the user's row, so the one onKillActive kept is put back.
        // Only then is the activation row taken, which is where a refused choice returns to.
        if (m_nRemembered[i] != -1 && Box(i)) Box(i)->setCurrentIndex(m_nRemembered[i]);
        m_nActivation[i] = Box(i) ? Box(i)->currentIndex() : -1;
    }
    if (m_nBus[1] == 0)
        for (int id : {kCapacity2, kUse2, kPower2, kGroup2, kCapacityLabel2}) ShowDlgItem(id, false);
    // Comes after the hiding above: the empty group is shown again merely to carry the note about
    // the fourth Tarvex.
    if (m_bFourthBusNotRead) ShowDlgItem(kGroup2, true);
    // FillCapacityBox has just enabled the boxes, so the wizard has to lock the hops the user has
    // not released once more.
    if (m_bWizard) {
        OnModifyBus1();
        OnModifyBus2();
    }
    // The OnModify handlers also refresh the notes, but they run here only in the wizard; the
    // sheet form depends on this call.
    UpdateForcedNotes();
    return r;
}

// Empty unless the radio alone caused a change. Example: the node holds capacity 3 and the radio
// is of type 4; the box then offers only the entry with attribute 2, so the selection is 2
// although nobody chose it, and the text names both.
std::string COrvuSettingPage1::ForcedCapacityText(int index) const {
    if (index < 0 || index > 1 || m_nBus[index] == 0 || !m_state[index].modify || !m_pList[index]) return {};
    const int selected = GetSelectedCapacity(index);
    if (m_nRadioType[index] != 4 || selected == -1 || selected == m_nInitCapacity[index]) return {};
    std::string held = "no capacity the program could read", now;
    // The name of the held capacity comes from the list itself. With a start of -1 there is no
    // name to look up and the fallback wording stays.
    if (m_nInitCapacity[index] != -1) m_pList[index]->TranslateFenkAttrToString(m_nInitCapacity[index], held);
    m_pList[index]->TranslateFenkAttrToString(selected, now);
    return "The node holds " + held + ", but a PolviVantor outdoor unit on this Tarvex carries " + now +
           " only: " + now + " will be sent.";
}

void COrvuSettingPage1::UpdateForcedNotes() {
    for (int i = 0; i < 2; ++i) {
        // On the second group the note about the unread fourth Tarvex goes before the forced text;
        // both use the same label, and an empty text hides it.
        const std::string text = i == 1 && m_bFourthBusNotRead ? std::string(kFourthBusNotRead) : ForcedCapacityText(i);
        setItemText(i == 0 ? kForced1 : kForced2, text);
        ShowDlgItem(i == 0 ? kForced1 : kForced2, !text.empty());
    }
}

// Keeps the rows because onSetActive refills the boxes from the model. Leaving the page is never
// refused here; the checks wait for onApply.
bool COrvuSettingPage1::onKillActive() {
    for (int i = 0; i < 2; ++i)
        if (m_nBus[i] != 0 && Box(i)) m_nRemembered[i] = Box(i)->currentIndex();
    return true;
}

// Outside the wizard there is no modify box, so the flag keeps its value. A box for a type 4 radio
// stays disabled even when the hop is released, as it has just one entry.
void COrvuSettingPage1::OnModifyBus1() {
    if (m_bWizard) m_state[0].modify = buttonState(kModify1) != 0;
    const bool on = m_state[0].modify;
    enableItem(kUse1, on);
    enableItem(kCapacity1, on && m_nRadioType[0] != 4);
    // The second modify box is hidden for a protected hop, so the first one also has to release
    // the second use box.
    if (m_bProtected) enableItem(kUse2, on);
    UpdateForcedNotes();
}

void COrvuSettingPage1::OnModifyBus2() {
    if (m_nBus[1] == 0) return;
    if (m_bWizard) m_state[1].modify = buttonState(kModify2) != 0;
    const bool on = m_state[1].modify;
    enableItem(kUse2, on);
    enableItem(kCapacity2, on && m_nRadioType[1] != 4);
    UpdateForcedNotes();
}

int COrvuSettingPage1::onWizardNext() {
    for (int i = 0; i < 2; ++i) {
        const int c = GetSelectedCapacity(i);
        // An unread capacity the user has not changed is not reported, since the number in the box
        // did not come from the node.
        if (tesk::bus::CapacityNotRead(c, m_pList[i], m_nInitCapacity[i])) continue;
        if (c != -1 && m_busUse) m_busUse(m_nUnit, m_nBus[i], c);
    }
    return 0;
}

void COrvuSettingPage1::SaveToModel() {
    onApply();
}

// Checks a choice at once, before onApply, so the user sees the reason while still at the box.
void COrvuSettingPage1::OnCapacityChanged(int index) {
    if (m_nBus[index] == 0) return;
    // Both buses carry the one protected capacity.
    if (m_bProtected && m_nBus[1] != 0 && Box(0) && Box(1)) Box(1 - index)->setCurrentIndex(Box(index)->currentIndex());
    // A refused choice goes back to the activation's; that one is checked again (a second-bus SIO
    // limit also holds for the restored choice).
    for (int round = 0; round < 2; ++round) {
        const unsigned msg =
            tesk::bus::SelectionMessage(m_bWizard, m_b16State[index], m_nSioLimit[index], GetSelectedCapacity(index));
        if (msg == 0) return;
        fw::interaction().message(Text(msg), fw::kOk | fw::kIconExclamation | fw::kHelpButton, kModulationHelp, this);
        if (Box(index)) Box(index)->setCurrentIndex(m_nActivation[index]);
        // A second round runs only after a modulation refusal on the second bus. Example: choosing
        // 1 is refused and 3 (16 Mbit) comes back; if the SIO limit is above 16, the second round
        // reports that as well.
        if (msg != kMsgModulation || index == 0) return;
    }
}

void COrvuSettingPage1::Refuse(unsigned message, int focus) {
    querySiblings(kQueryClearDone, 0);
    ShowRefusal(this, message, control(focus));
}

// Runs the rules before the base class applies anything; a refusal returns false with the
// selection left in the box for the user to correct.
bool COrvuSettingPage1::onApply() {
    tesk::bus::BusCheck buses[2];
    for (int i = 0; i < 2; ++i) {
        buses[i].present = m_nBus[i] != 0;
        buses[i].selected = GetSelectedCapacity(i);
        buses[i].initial = m_nInitCapacity[i];
        buses[i].radioType = m_nRadioType[i];
        buses[i].hasList = m_pList[i] != nullptr;
    }
    const auto query = CapacityQuery(m_nUnit, {m_nBus[0], m_nBus[1]});
    const tesk::bus::Refusal refusal = tesk::bus::CheckApply(buses[0], buses[1], query);
    if (refusal.message != 0) {
        // The page must be in front before Refuse sets the focus, since a control on a hidden page
        // cannot take it.
        if (refusal.activate && sheet() && sheet()->activePage() != this) sheet()->setActivePage(this);
        Refuse(refusal.message, refusal.focus);
        return false;
    }
    return CBinderPage::onApply();
}

// Writes the user's choices into the items and queues the changes for OnSheetSent. The queues are
// emptied first, so a repeated OK does not report a change twice.
void COrvuSettingPage1::onOK() {
    m_pendingCapacity.clear();
    m_pendingUse.clear();
    for (int i = 0; i < 2; ++i) {
        if (m_nBus[i] == 0) continue;
        // The hidden second modify box does not follow the user's clicks on the first, so the
        // decision for the protected hop is copied over before it is used.
        if (i == 1 && m_bProtected) m_state[1] = m_state[0];
        if (!m_state[i].modify) {
            // An operating hop the user left alone keeps its use; capacity and power stay as they were.
            if (CCfgObject* use = BoundItem(i == 0 ? kUse1 : kUse2)) use->Restore();
            continue;
        }
        Store({i == 0 ? kUse1 : kUse2});
        const int c = GetSelectedCapacity(i);
        // Written only if it differs from the start and is a real capacity, so an untouched or
        // empty box leaves the item alone.
        if (c != m_nInitCapacity[i] && c != -1 && m_pList[i]) m_pList[i]->SetFenkAttr(c);
        Store({i == 0 ? kPower1 : kPower2});
        if (c != m_nInitCapacity[i]) m_pendingCapacity.push_back({m_nBus[i], c, m_nInitCapacity[i]});
        // Compares the box with the use recorded at activation. Only a difference is queued, so
        // confirming the page without changes tells the cross-connection model nothing.
        const int use = GetCheckedUse(i);
        if (use != m_nInitUse[i]) m_pendingUse.push_back({m_nBus[i], use, m_nInitUse[i]});
    }
    CBinderPage::onOK();
}

// Builds the review text from what the controls show at this moment, not from the items.
std::string COrvuSettingPage1::GetSummaryText() {
    std::string slot;
    if (CQelNe* ne = Ne()) ne->GetFeSlotname(m_nUnit, slot);
    tesk::bus::SummaryInput in;
    in.ordinal = m_nOrdinal;
    in.protectedCapacity = m_bProtected;
    in.modify1 = m_state[0].modify;
    in.modify2 = m_state[1].modify;
    in.notRead1 = m_state[0].notRead;
    in.notRead2 = m_state[1].notRead;
    in.secondBus = m_nBus[1] != 0;
    in.use1 = tesk::bus::UseShown(*this, kUse1);
    in.use2 = tesk::bus::UseShown(*this, kUse2);
    in.capacity1 = tesk::bus::CapacityShown(Box(0), m_pList[0], m_nInitCapacity[0]);
    in.capacity2 = tesk::bus::CapacityShown(Box(1), m_pList[1], m_nInitCapacity[1]);
    // A capacity the radio forces is a change the user did not make: the review says so.
    std::string* capacity[2] = {&in.capacity1, &in.capacity2};
    for (int i = 0; i < 2; ++i) {
        if (ForcedCapacityText(i).empty()) continue;
        *capacity[i] = Box(i) ? Box(i)->currentText().toStdString() : std::string();
        // With an unread capacity no old value can be named, so the text states that instead of
        // "changed from".
        if (m_pList[i] && CfgItemNotRead(m_pList[i])) {
            *capacity[i] += " (the node's capacity was not read: a PolviVantor outdoor unit carries " + *capacity[i] +
                            " only)";
            continue;
        }
        std::string held = "unknown";
        if (m_nInitCapacity[i] != -1 && m_pList[i]) m_pList[i]->TranslateFenkAttrToString(m_nInitCapacity[i], held);
        *capacity[i] += " (changed from " + held + ": a PolviVantor outdoor unit carries " + *capacity[i] + " only)";
    }
    return tesk::bus::SummaryText(tesk::bus::SummaryLabelsForSlot(slot), in);
}

// If the node did not take the settings, the queued changes are dropped and the cross-connection
// model keeps its old picture. The vectors are cleared after the move because a moved-from vector
// has no guaranteed content.
void COrvuSettingPage1::OnSheetSent(bool taken) {
    const Pending capacity = std::move(m_pendingCapacity), use = std::move(m_pendingUse);
    m_pendingCapacity.clear();
    m_pendingUse.clear();
    if (taken) TellCrossConnections(m_nUnit, capacity, use);
}

// ---- the protected pair

COrvuSettingPage1prot::COrvuSettingPage1prot(int dialogId, unsigned unit, CPrgs* sheetRunner,
                                             CPrgsCfgActor* sheetActor, bool wizard)
    : CBinderPage(dialogId, sheetRunner, sheetActor), m_bWizard(wizard), m_nActive(unit) {
    // The arrays of this page run by k: 0 and 1 are unit A's buses 1 and 2, 2 and 3 are unit B's.
    // Hops run differently: 0 is the protected pair (k 0 and 2), 1 is k 1 and 2 is k 3.
    setTitle(wizard ? "Commissioning Wizard" : "Interfaces");
    if (wizard) SetPicture(308, 1100);
    CQelNe* ne = Ne();
    if (auto* pelta = dynamic_cast<CQelPeltaNe*>(ne)) {
        bool isProtected = false;
        int secondActive = 0;
        pelta->QueryProtectedIUPairInfo(unit, isProtected, secondActive, m_nUnitA, m_nUnitB);
        // The active unit is the one whose cross-connections count in onApply and OnSheetSent.
        // Without a protected pair it stays the unit the page was opened for.
        if (isProtected) m_nActive = secondActive == 1 ? m_nUnitB : m_nUnitA;
    }

    auto* layout = new QVBoxLayout(this);
    auto* protectedGroup = new QGroupBox(QStringLiteral("Protected Tarvex 1 IUA and IUB"), this);
    addControl(228, protectedGroup);
    auto* pg = new QGridLayout(protectedGroup);
    if (wizard) {
        auto* modify = new QCheckBox(QStringLiteral("Modify the settings for these operating Tarvexes"), protectedGroup);
        modify->hide();
        addControl(kModify[0], modify);
        pg->addWidget(modify, 3, 0, 1, 3);
    }
    pg->addWidget(new QLabel(QStringLiteral("P&rotected capacity:"), protectedGroup), 0, 0);
    // Column 1 of the grid is unit A and column 2 unit B, so each unit's capacity, use and power
    // stand beneath one another.
    for (int k : {0, 2}) {
        auto* box = new QComboBox(protectedGroup);
        addControl(kBox[k], box);
        pg->addWidget(box, 0, k == 0 ? 1 : 2);
        const bool a = k == 0;
        auto* use = new QCheckBox(a ? QStringLiteral("&In use, IUA") : QStringLiteral("&In use, IUB"), protectedGroup);
        auto* power = new QCheckBox(a ? QStringLiteral("&OU power supply, IUA") : QStringLiteral("&OU power supply, IUB"),
                                    protectedGroup);
        addControl(kUse[k], use);
        addControl(kPower[k], power);
        if (wizard) power->hide();
        pg->addWidget(use, 1, k == 0 ? 1 : 2);
        pg->addWidget(power, 2, k == 0 ? 1 : 2);
    }
    control<QComboBox>(kBox[2])->setEnabled(false);
    layout->addWidget(protectedGroup);
    auto* row = new QHBoxLayout;
    for (int k : {1, 3}) {
        auto* group = new QGroupBox(k == 1 ? QStringLiteral("Tarvex 2 IUA") : QStringLiteral("Tarvex 2 IUB"), this);
        addControl(k == 1 ? 229 : 231, group);
        auto* v = new QVBoxLayout(group);
        if (wizard) {
            auto* modify = new QCheckBox(k == 1 ? QStringLiteral("&Modify the settings for this operating Tarvex")
                                                : QStringLiteral("M&odify the settings for this operating Tarvex"),
                                         group);
            modify->hide();
            addControl(kModify[k == 1 ? 1 : 2], modify);
            v->addWidget(modify);
        }
        auto* use = new QCheckBox(QStringLiteral("In &use"), group);
        auto* box = new QComboBox(group);
        auto* power = new QCheckBox(QStringLiteral("OU &power supply"), group);
        if (wizard) power->hide();
        addControl(kUse[k], use);
        addControl(kBox[k], box);
        addControl(kPower[k], power);
        v->addWidget(use);
        v->addWidget(box);
        v->addWidget(power);
        row->addWidget(group);
    }
    layout->addLayout(row);
    layout->addStretch();
    // Only the protected capacity is checked on selection; the bus 2 boxes have no handler and are
    // judged in onApply.
    connect(control<QComboBox>(kBox[0]), qOverload<int>(&QComboBox::activated), this,
            [this] { OnProtectedCapacityChanged(); });
    // The wizard test sits in the loop condition because the modify boxes exist only there, and
    // connecting a null control would fail.
    for (int hop = 0; hop < 3 && wizard; ++hop)
        connect(control<QCheckBox>(kModify[hop]), &QCheckBox::clicked, this, [this, hop] { OnModify(hop); });

    for (int k = 0; k < 4; ++k) {
        const unsigned fe = UnitOf(k);
        // Turns the array index into the bus number: k 0 and 2 give bus 1, k 1 and 3 give bus 2.
        const int b = k % 2 + 1;
        Bind<CCfgCtrlCheck>(kUse[k], fe, 1229, b);
        if (ne) m_pList[k] = dynamic_cast<CCfgList*>(ne->SeekCfgObject(fe, 1230, static_cast<unsigned>(b),
                                                                         static_cast<unsigned>(-1)));
        if (m_pList[k]) RegisterItem(m_pList[k], fe, b);
        Bind<CCfgCtrlCheck>(kPower[k], fe, 1279, b);
    }
    unsigned radio = 0;
    if (CQel* model = cfgPageEnvironment().Model(); model && ne && model->QueryTarvexRadio(1, radio, 1) >= 0)
        if (CQelFe* fe = ne->FindFe(radio)) m_b16State = RuleAttr(fe->FindCfgItem(1534)) == 1;
}

// Call before onInitDialog, which asks hopUp for the hops 1, 2 and 3. Without hopUp the page asks
// the node itself.
void COrvuSettingPage1prot::SetWizard(std::function<bool(int)> hopUp, std::function<void(unsigned, int, int)> busUse) {
    m_hopQuery = std::move(hopUp);
    m_busUse = std::move(busUse);
}

bool COrvuSettingPage1prot::onInitDialog() {
    CBinderPage::onInitDialog();
    for (int hop = 0; hop < 3; ++hop) {
        m_hopUp[hop] = false;
        m_hopNotRead[hop] = false;
        // The sheet form keeps these defaults, so onOK stores all hops there; only the wizard
        // narrows them.
        m_modify[hop] = true;
    }
    if (m_bWizard) {
        CQelNe* ne = Ne();
        for (int hop = 0; hop < 3; ++hop) {
            bool up = false;
            if (m_hopQuery) {
                up = m_hopQuery(hop + 1);
            } else if (auto* fem = ne && ne->IsFEMSupported() ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr) {
                // A hop whose state the node did not give may be operating: it is guarded as one.
                if (fem->QueryHopUp(up, cfgPageEnvironment().Link(), hop + 1, nullptr) < 0) {
                    up = true;
                    m_hopNotRead[hop] = true;
                }
            }
            // An operating hop is only changed when the user says so.
            m_hopUp[hop] = up;
            m_modify[hop] = !up;
            checkButton(kModify[hop], m_modify[hop] ? 1 : 0);
            showItem(kModify[hop], up);
        }
        // Follows the loop that sets the boxes, because OnModify takes its decision from them.
        for (int hop = 0; hop < 3; ++hop) OnModify(hop);
    }
    // The undo point of the use items an untouched hop keeps.
    for (int k = 0; k < 4; ++k)
        if (CCfgObject* use = BoundItem(kUse[k])) use->Save();
    return true;
}

// Hop 0 releases the use boxes of both units but only unit A's capacity box, as unit B's merely
// mirrors it.
void COrvuSettingPage1prot::OnModify(int hop) {
    if (m_bWizard) m_modify[hop] = buttonState(kModify[hop]) != 0;
    const bool on = m_modify[hop];
    if (hop == 0) {
        enableItem(kUse[0], on);
        enableItem(kBox[0], on && m_nRadioType[0] != 4);
        enableItem(kUse[2], on);
    } else {
        const int k = hop == 1 ? 1 : 3;
        enableItem(kUse[k], on);
        enableItem(kBox[k], on && m_nRadioType[k] != 4);
    }
}

int COrvuSettingPage1prot::onWizardNext() {
    const std::pair<unsigned, int> buses[4] = {{m_nUnitA, 1}, {m_nUnitB, 1}, {m_nUnitA, 2}, {m_nUnitB, 2}};
    // Pairs each entry above with its place in the page's arrays: the list goes bus by bus, the
    // arrays unit by unit, so {m_nUnitB, 1} belongs to index 2.
    const int boxes[4] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) {
        const int c = GetSelectedCapacity(boxes[i]);
        if (tesk::bus::CapacityNotRead(c, m_pList[boxes[i]], m_nInitCapacity[boxes[i]])) continue;
        if (c != -1 && m_busUse) m_busUse(buses[i].first, buses[i].second, c);
    }
    return 0;
}

void COrvuSettingPage1prot::SaveToModel() {
    onApply();
}

std::string COrvuSettingPage1prot::GetSummaryText() {
    const auto onOff = [this](int k) { return tesk::cwz::SwitchText(tesk::bus::UseShown(*this, kUse[k])); };
    const auto text = [this](int k) { return tesk::bus::CapacityShown(Box(k), m_pList[k], m_nInitCapacity[k]); };
    const auto unchanged = [this](int hop) {
        return std::string(m_hopNotRead[hop] ? "        unchanged (hop status not read)\r\n" : "        unchanged\r\n");
    };
    std::string s = "Tarvex Interface:\r\n    Protected Tarvex 1 in IUA and IUB\r\n";
    // One capacity line, read from unit A's box, serves both units, while each unit's use has its
    // own line.
    if (m_modify[0])
        s += "        Capacity\t\t: " + text(0) + "\r\n        IUA Tarvex 1\t\t: " + onOff(0) +
             "\r\n        IUB Tarvex 1\t\t: " + onOff(2) + "\r\n";
    else
        s += unchanged(0);
    for (int hop : {1, 2}) {
        const int k = hop == 1 ? 1 : 3;
        s += std::string("    Tarvex 2 in ") + (hop == 1 ? "IUA" : "IUB") + "\r\n";
        if (m_modify[hop])
            s += "        Capacity\t\t: " + text(k) + "\r\n        Tarvex 2\t\t: " + onOff(k) + "\r\n";
        else
            s += unchanged(hop);
    }
    return s + "\r\n";
}

QComboBox* COrvuSettingPage1prot::Box(int k) const {
    return control<QComboBox>(kBox[k]);
}

int COrvuSettingPage1prot::GetSelectedCapacity(int k) const {
    return SelectedCapacity(Box(k), m_pList[k]);
}

bool COrvuSettingPage1prot::onSetActive() {
    const bool r = CBinderPage::onSetActive();
    // Only a refresh takes new start values and refills the boxes. On other activations the user's
    // selections stay and are still compared with the earlier start.
    if (IsRefresh())
        for (int k = 0; k < 4; ++k) {
            m_nInitCapacity[k] = ModelCapacity(m_pList[k]);
            m_nInitUse[k] = ModelUse(BoundItem(kUse[k]));
            m_nRadioType[k] = RadioTypeAt(Ne(), UnitOf(k), k % 2 + 1);
            FillCapacityBox(Box(k), m_pList[k], m_nRadioType[k]);
        }
    // Unit B's protected capacity only mirrors unit A's.
    if (Box(2)) Box(2)->setEnabled(false);
    if (m_bWizard)
        for (int hop = 0; hop < 3; ++hop) OnModify(hop);
    // Taken after the refill, so a refused protected capacity returns to a row that exists in the
    // present box.
    m_nActivation = Box(0) ? Box(0)->currentIndex() : -1;
    return r;
}

void COrvuSettingPage1prot::OnProtectedCapacityChanged() {
    // Passing false for the wizard applies the modulation rule in both forms, and a limit of 0
    // switches the SIO rule off. Any non-zero result is therefore the modulation message.
    if (tesk::bus::SelectionMessage(false, m_b16State, 0, GetSelectedCapacity(0)) != 0) {
        fw::interaction().message(Text(kMsgModulation), fw::kOk | fw::kIconExclamation | fw::kHelpButton,
                                  kModulationHelp, this);
        Box(0)->setCurrentIndex(m_nActivation);
    }
    // Mirrored last, so unit B's box also follows when the choice has just been taken back.
    if (Box(2)) Box(2)->setCurrentIndex(Box(0)->currentIndex());
}

bool COrvuSettingPage1prot::onApply() {
    // Both units are checked in turn, unit A first, and the first refusal ends the apply before
    // the base class has done anything.
    for (int unit = 0; unit < 2; ++unit) {
        tesk::bus::BusCheck buses[2];
        for (int i = 0; i < 2; ++i) {
            const int k = unit * 2 + i;
            buses[i] = {true, GetSelectedCapacity(k), m_nInitCapacity[k], m_nRadioType[k], m_pList[k] != nullptr};
        }
        const bool active = UnitOf(unit * 2) == m_nActive;
        // Cross-connections are asked about for the active unit only. The other unit gets an empty
        // query, so for it just the radio rule counts.
        const auto refusal =
            tesk::bus::CheckApply(buses[0], buses[1], active ? CapacityQuery(m_nActive, {1, 2}) : nullptr);
        if (refusal.message == 0) continue;
        // The rules name unit A's controls; unit B's bus-1 box is a mirror, so the focus stays on 121.
        int focus = refusal.focus;
        // Moves the focus to unit B's matching control: the use boxes go from 0 to 2 and from 1 to
        // 3, the bus 2 capacity from 1 to 3.
        if (unit == 1) focus = focus == kUse[0] ? kUse[2] : focus == kUse[1] ? kUse[3] : focus == kBox[1] ? kBox[3] : focus;
        if (refusal.activate && sheet() && sheet()->activePage() != this) sheet()->setActivePage(this);
        querySiblings(kQueryClearDone, 0);
        ShowRefusal(this, refusal.message, control(focus));
        return false;
    }
    return CBinderPage::onApply();
}

// Stores hop by hop as the modify flags allow, then queues the active unit's changes for
// OnSheetSent.
void COrvuSettingPage1prot::onOK() {
    m_pendingCapacity.clear();
    m_pendingUse.clear();
    // An operating hop the user left alone keeps its use; capacity and power stay as they were.
    const auto restore = [this](int k) {
        if (CCfgObject* use = BoundItem(kUse[k])) use->Restore();
    };
    if (m_modify[0]) {
        Store({kUse[0], kUse[2]});
        // The capacity of the selection, not its place in the box: one protected capacity for both units.
        const int a = GetSelectedCapacity(0);
        // Tested against both units' start values, so units that differed are brought together:
        // with A at 3, B at 2 and 3 selected, A has no change but B still has to be written.
        if (a != -1 && (a != m_nInitCapacity[0] || a != m_nInitCapacity[2]))
            for (int k : {0, 2})
                if (m_pList[k]) m_pList[k]->SetFenkAttr(a);
        Store({kPower[0], kPower[2]});
    } else {
        restore(0);
        restore(2);
    }
    for (int k : {1, 3}) {
        if (!m_modify[k == 1 ? 1 : 2]) {
            restore(k);
            continue;
        }
        Store({kUse[k]});
        const int c = GetSelectedCapacity(k);
        if (c != -1 && c != m_nInitCapacity[k] && m_pList[k]) m_pList[k]->SetFenkAttr(c);
        Store({kPower[k]});
    }
    // Offset of the active unit's entries: with unit B active, base is 2 and its bus 2 is k = 3.
    // The standby unit's changes are not queued, just as onApply does not ask about them.
    const int base = m_nActive == m_nUnitB ? 2 : 0;
    for (int i = 0; i < 2; ++i) {
        const int k = base + i;
        const int c = GetSelectedCapacity(k);
        if (c != m_nInitCapacity[k]) m_pendingCapacity.push_back({i + 1, c, m_nInitCapacity[k]});
    }
    for (int i = 0; i < 2; ++i) {
        const int k = base + i;
        const int use = CheckedUse(Binder(kUse[k]), BoundItem(kUse[k]));
        if (use != m_nInitUse[k]) m_pendingUse.push_back({i + 1, use, m_nInitUse[k]});
    }
    CBinderPage::onOK();
}

// The queue belongs to the active unit, so it is told under that unit's number. It is emptied even
// when the node did not take the settings, so nothing old goes out with the next send.
void COrvuSettingPage1prot::OnSheetSent(bool taken) {
    const Pending capacity = std::move(m_pendingCapacity), use = std::move(m_pendingUse);
    m_pendingCapacity.clear();
    m_pendingUse.clear();
    if (taken) TellCrossConnections(m_nActive, capacity, use);
}
