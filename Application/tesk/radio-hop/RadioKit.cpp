/*
 * Answers the pages' questions about a radio by asking the node object, and shows the results in
 * controls and message boxes. Look-ups that depend on the kind of node try it as CQelPeltaNe first
 * and then as CQelTRESKNe; with neither, or with no node, they return the fallback they started
 * with. Nothing is cached, so two calls can answer differently once the model has changed.
 * ProtectionMethod is the one look-up that may block, since it waits for the connected node under
 * a progress window.
 */
#include "radio-hop/RadioKit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <algorithm>

#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
#include "node-settings/CallActor.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/app/HelpTopics.h"
#include "shell/progress/Prgs.h"
#include "ui/CfgCtrl.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/ControlHost.h"
#include "ui/DataExchange.h"
#include "ui/Interaction.h"
#include "ui/UnsentMark.h"
#include "units/OrnisFe.h"

using tesk::cfgPageEnvironment;

namespace radiohop {

// Both buttons end in press(), so a click and a direct call follow the same rules. Auto-repeat
// makes a held button emit clicked again and again, and the owner is asked on each repeat.
RhSpin::RhSpin(QWidget* parent) : QWidget(parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    up->setAutoRepeat(true);
    down->setAutoRepeat(true);
    l->addWidget(up);
    l->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this] { press(1); });
    connect(down, &QToolButton::clicked, this, [this] { press(-1); });
}

void RhSpin::setSpinRange(int low, int high) {
    m_low = low;
    m_high = high;
}

void RhSpin::press(int delta) {
    // The owner gets the position before the move and the bare direction (1 or -1), not the step.
    // On true the position moves by a full step without being clamped, so the owner must check the
    // range itself; on false it stays.
    if (m_delta) {
        if (m_delta(m_pos, delta)) m_pos += delta * m_step;
        return;
    }
    // The range may run downwards, but std::clamp needs its lower bound first. With
    // setSpinRange(30, -10), position 29 and step 5, press(1) computes 34 and stops at 30.
    const int lo = std::min(m_low, m_high), hi = std::max(m_low, m_high);
    m_pos = std::clamp(m_pos + delta * m_step, lo, hi);
}

CQel* Model() {
    return cfgPageEnvironment().Model();
}

bool HasCapability(unsigned list, unsigned unit) {
    return CVersionDB().GetCompatibilityStatus(list, unit, Model());
}

bool HasCapability(unsigned list, CQelFeVersionInfo* unit) {
    return unit && CVersionDB().GetCompatibilityStatus(list, unit);
}

std::string SlotName(CQelFe* unit) {
    std::string s;
    if (unit) unit->GetFeSlotname(s);
    return s;
}

std::string TypeText(CQelFe* unit) {
    std::string s;
    if (unit) unit->GetFeType(s);
    return s;
}

bool IsProtectedRadio(unsigned unit) {
    bool yes = false;
    CQelNe* ne = Ne();
    // dynamic_cast of a null pointer gives null, so having no node needs no test of its own and
    // yields false.
    if (auto* pelta = dynamic_cast<CQelPeltaNe*>(ne))
        pelta->IsProtectedRadio(unit, yes);
    else if (auto* tresk = dynamic_cast<CQelTRESKNe*>(ne))
        tresk->IsProtectedRadio(unit, yes);
    return yes;
}

PairInfo ProtectedPair(unsigned unit, bool future) {
    PairInfo p{unit, unit, false};
    bool isProtected = false;
    int second = 0;
    unsigned a = unit, b = unit;
    long r = -1;
    CQelNe* ne = Ne();
    if (auto* pelta = dynamic_cast<CQelPeltaNe*>(ne))
        r = future ? pelta->QueryProtectedRadioPairInfoFut(unit, isProtected, second, a, b)
                   : pelta->QueryProtectedRadioPairInfo(unit, isProtected, second, a, b);
    else if (auto* tresk = dynamic_cast<CQelTRESKNe*>(ne))
        r = future ? tresk->QueryProtectedRadioPairInfoFut(unit, isProtected, second, a, b)
                   : tresk->QueryProtectedRadioPairInfo(unit, isProtected, second, a, b);
    // The pair is taken over only when the query succeeded. After a failure both members stay the
    // unit itself, whatever the query left in a and b.
    if (r >= 0) p = {a, b, second != 0};
    return p;
}

unsigned char TransmitterSlot() {
    bool both = false;
    BYTE first = 0, second = 0;
    long r = -1;
    CQelNe* ne = Ne();
    if (auto* pelta = dynamic_cast<CQelPeltaNe*>(ne))
        r = pelta->QScTransmitterOU(both, first, second);
    else if (auto* tresk = dynamic_cast<CQelTRESKNe*>(ne))
        r = tresk->QScTransmitterOU(both, first, second);
    // With both units transmitting there is no single answer, so the result is 0 as for a failed
    // query. Otherwise the non-zero byte wins: first 0 and second 7 give 7.
    if (r < 0 || both) return 0;
    return first != 0 ? first : second;
}

int ProtectionMethod(long* read) {
    // Set before any early return, so a caller without a node or a connection sees 0 and not a
    // failed read, and the method 9 then counts as the answer.
    if (read) *read = 0;
    CQelNe* ne = Ne();
    if (!ne) return 9;
    int method = 9, future = 9;
    if (Connected()) {
        // The node is asked on the runner's worker, never on this thread.
        CPrgs runner(kCaptionRefreshing, false, cfgPageEnvironment().MainWindow());
        // The call writes to method and future by reference, so both must outlive the worker's use
        // of them; they are read only after Send returns.
        CCallActor actor(
            [&] { return ne->ReSenseProtectionMethod(method, future, true, cfgPageEnvironment().Link(), nullptr); },
            "Reading the protection method...");
        runner.SetActor(&actor);
        runner.StopOnSilence();
        const long r = runner.Send();
        if (read) *read = r;
        if (r < 0) return 9;
    } else {
        // Offline the same query runs without a link. Its result is not looked at, so method keeps
        // its 9 unless the call fills it.
        ne->ReSenseProtectionMethod(method, future, false, nullptr, nullptr);
    }
    // Any other value is folded into 9, so callers only have to handle 1 to 4 and 9.
    return method == 1 || method == 2 || method == 3 || method == 4 ? method : 9;
}

unsigned BusOfRadio(unsigned unit, int iu) {
    CQel* model = Model();
    if (!model) return 0;
    for (unsigned bus = 1; bus <= 4; ++bus) {
        // Declared inside the loop so that a radio found on one bus cannot be mistaken for the
        // answer of the next. A failed query only skips its bus, and the lowest matching bus wins.
        unsigned radio = 0;
        if (model->QueryTarvexRadio(bus, radio, iu) >= 0 && radio == unit) return bus;
    }
    return 0;
}

int BusCapacity(CQelFe* radio, unsigned bus) {
    auto* family = dynamic_cast<CQelFamilyNe*>(Ne());
    // Bus 0 is what BusOfRadio returns for no bus, so its result can be passed straight in and
    // gives -1.
    if (!family || !radio || bus == 0) return -1;
    int code = -1;
    if (family->QueryTarvexCapacity(radio->GetParentFe(), code, bus) < 0) return -1;
    return code;
}

CCfgList* CapacityItem(CQelFe* radio, unsigned& unit, unsigned& bus) {
    CCfgList* item = nullptr;
    // Cleared before the null test, so the caller's unit and bus are defined even when no item is
    // returned.
    unit = bus = 0;
    if (!radio) return nullptr;
    BYTE slot = 0;
    radio->GetFeSlotByte(slot);
    CQelNe* ne = Ne();
    if (auto* pelta = dynamic_cast<CQelPeltaNe*>(ne))
        pelta->QueryRadioCapacityParams(item, unit, bus, slot);
    else if (auto* tresk = dynamic_cast<CQelTRESKNe*>(ne))
        tresk->QueryRadioCapacityParams(item, unit, bus, slot);
    return item;
}

int ComboAttr(CCfgCtrl* binder) {
    auto* combo = dynamic_cast<CCfgCtrlCombo*>(binder);
    auto* list = combo ? dynamic_cast<CCfgList*>(combo->GetCfgObject()) : nullptr;
    // list is null whenever combo is, so this first test covers both. An index below 0 means that
    // nothing is selected.
    if (!list || !combo->GetWindow() || combo->GetWindow()->currentIndex() < 0) return -1;
    int attr = -1;
    // The combo entry's data holds the list item's GUID, not the attribute, and has to be
    // translated through the list.
    if (!list->TranslateItemGUIDToFenkAttr(attr, combo->GetWindow()->currentData().toInt())) return -1;
    return attr;
}

int ComboIndex(CCfgCtrl* binder) {
    auto* combo = dynamic_cast<CCfgCtrlCombo*>(binder);
    return combo && combo->GetWindow() ? combo->GetWindow()->currentIndex() : -1;
}

bool LeftNotRead(CCfgCtrl* binder) {
    return binder && binder->ShowsNotRead();
}

std::string ItemText(CCfgObject* item) {
    std::string s;
    if (item) item->GetValueAsString(s);
    return s;
}

void ShowItemText(fw::ControlHost& page, int id, const std::string& text, const CCfgObject* item) {
    page.setItemText(id, text);
    CfgCtrlShowItemStale(page.control(id), item);
    // An edit the node has not got is marked as the binders mark theirs.
    CfgCtrlShowUnsent(page.control(id), item && item->IsModified());
}

void ShowComboText(fw::ControlHost& page, CCfgCtrl* binder, int comboId, int staticId) {
    auto* c = page.control<QComboBox>(comboId);
    if (!c || !binder) return;
    // The exchange with false goes from the item to the combo, so the text read below is the
    // item's value and not an earlier selection.
    fw::DataExchange dx(page, false);
    binder->DoDataExchange(&dx, static_cast<unsigned>(comboId), nullptr);
    const CCfgObject* item = binder->GetCfgObject();
    ShowItemText(page, staticId, CfgItemNotRead(item) ? std::string(kCfgCtrlNotReadText) : c->currentText().toStdString(),
                 item);
}

// Only the sign of the result counts; the sub-band index is dropped. The signature fits the inBand
// parameter of CheckTxFrequency in the rules, which uses it when no limits are known.
bool InSubBand(unsigned long kHz) {
    int sb = 0;
    return CQelOrnisFe::CheckTxFrequency(sb, kHz) >= 0;
}

void Stop(const std::string& text, QWidget* parent) {
    fw::interaction().message(text, fw::kOk | fw::kIconError, tesk::kNsHelpContext, parent);
}

void ModulationWarning(const std::string& text, QWidget* parent) {
    fw::interaction().message(text, fw::kOk | fw::kIconExclamation | fw::kHelpButton,
                              tesk::help::kCapacityModulation, parent);
}

void Exclaim(const std::string& text, QWidget* parent, unsigned help) {
    fw::interaction().message(text, fw::kOk | fw::kIconExclamation, help, parent);
}

bool AskYesNo(const std::string& text, QWidget* parent, bool exclamation) {
    const unsigned icon = exclamation ? fw::kIconExclamation : fw::kIconQuestion;
    // Only Yes gives true; any other way of ending the box counts as No.
    return fw::interaction().message(text, fw::kYesNo | icon, tesk::kNsHelpContext, parent) == fw::IdYes;
}

}  // namespace radiohop
