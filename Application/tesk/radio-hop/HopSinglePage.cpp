/*
 * Builds and runs the page on which both ends of a hop are edited, the shared settings once and
 * the power of each end separately. The constructor creates the controls and binds most of them to
 * configuration items; the frequency fields are bound at the first activation, because the values
 * read decide which end is shown. Capacity and modulation determine the frequency and power
 * limits, so a change of either works the limits out again, and onApply checks the entries against
 * them. onOK gives the hop's actor the old frequency and capacity noted at the first activation,
 * runs it, and then lets the base class finish.
 */
#include "radio-hop/HopSinglePage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/QelFarRadio.h"
#include "farend/SetHopParams.h"
#include "node-settings/FarIdPages.h"
#include "node-settings/SelectObjDlg.h"
#include "radio-hop/HopKit.h"
#include "radio-hop/RadioKit.h"
#include "radio-hop/RadioRules.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/Text.h"
#include "units/OrnisFe.h"

using namespace radiohop;

CHopPageZentriSingleSetting::CHopPageZentriSingleSetting(int hopItem, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CRhBinderPage(334, sheetRunner, sheetActor),
      m_nHopItem(hopItem),
      m_pFreqSpin(new RhSpin(this)),
      m_pNearSpin(new RhSpin(this)),
      m_pFarSpin(new RhSpin(this)) {
    setTitle("ZentriVantor - Single");
    HopForm form(this);
    form.Edit(kTxFreq, "&TX frequency (kHz):", false, m_pFreqSpin, kFreqSpin);
    form.Edit(kRxFreq, "&RX frequency (kHz):", true);
    form.Edit(kFreqLimits, "TX frequency limits:", true);
    form.Combo(kCapacity, "&Capacity:");
    form.Combo(kInterleave, "&Interleave status:");
    form.Combo(kAutoPower, "Auto TX &power control:");
    form.Combo(kScrambler, "Scrambler:", kScramblerLabel, true);
    form.Combo(kModulation, "&Modulation:", kModulationLabel, true);
    form.Current(kCurrentModCombo, kCurrentMod, kCurrentModLabel);
    auto* ends = new QHBoxLayout;
    ends->addWidget(form.PowerGroup(kNearGroup, "Near-end", kNearPower, m_pNearSpin, kNearSpin, kNearLimits,
                                    kNearSetPoint, kPowerLabel));
    ends->addWidget(form.PowerGroup(kFarGroup, "", kFarPower, m_pFarSpin, kFarSpin, kFarLimits, kFarSetPoint, 0));
    form.Add(ends);
    form.Warning();
    connect(control<QComboBox>(kModulation), qOverload<int>(&QComboBox::activated), this,
            [this] { OnModulationChange(); });
    connect(control<QComboBox>(kCapacity), qOverload<int>(&QComboBox::activated), this,
            [this] { OnCapacityChange(); });
    // The spins get functions that read the limit members at each call, so limits worked out later
    // apply without binding the spins again.
    BindSpin(*this, m_pNearSpin, kNearPower, [this] { return std::pair<long, long>(m_nearLow, m_nearHigh); });
    BindSpin(*this, m_pFarSpin, kFarPower, [this] { return std::pair<long, long>(m_farLow, m_farHigh); });
    BindSpin(*this, m_pFreqSpin, kTxFreq, [this] { return std::pair<long, long>(m_freqLow, m_freqHigh); });
    // Binding comes last because it looks up controls by the ids under which the form has just
    // added them.
    BindHopItems();
}

CHopPageZentriSingleSetting::~CHopPageZentriSingleSetting() = default;

// Binds and registers the items of both ends. Of the shared settings bound here, only the near
// end's item gets a control; the far end's counterpart is merely registered. If the hop or a radio
// is not found, the three pointers stay null and both support flags stay false.
void CHopPageZentriSingleSetting::BindHopItems() {
    HopRadios radios = TakeHopRadios(m_nHopItem);
    if (!radios.hop || !radios.nearA || !radios.farA) return;
    m_pHop = radios.hop;
    m_pNear = radios.nearA;
    m_pFar = radios.farA;
    const unsigned nearFe = m_pNear->GetFeNumber();
    const unsigned farFe = m_pFar->GetFeNumber();
    // A shared setting needs both ends, so the capability at one end is not enough. The scrambler
    // must also pass a further test at each end.
    m_bModulation = HasCapability(54, nearFe) && HasCapability(54, m_pFar);
    m_bScrambler = HasCapability(60, nearFe) && HasCapability(60, m_pFar) && NearEndPassesScrambler(m_pNear) &&
                   FarEndPassesScrambler(radios.farNode);

    BindItem<CCfgCtrlCombo>(kAutoPower, FindItem(m_pNear, 1108));
    BindItem<CCfgCtrlCombo>(kInterleave, FindItem(m_pNear, 1110));
    m_pFreqRange = std::make_unique<CCfgString>(20220u, nullptr);
    m_pPowerRange = std::make_unique<CCfgString>(20221u, nullptr);
    Register(FindItem(m_pNear, 1105), nearFe);
    Register(FindItem(m_pNear, 1280), nearFe);
    Register(m_pFreqRange.get(), nearFe);
    Register(FindItem(m_pNear, 1106), nearFe);
    Register(FindItem(m_pNear, 1108), nearFe);
    Register(FindItem(m_pNear, 1110), nearFe);
    Register(FindItem(m_pNear, 1107), nearFe);
    Register(m_pPowerRange.get(), nearFe);
    Register(FindItem(m_pNear, 1109), nearFe);
    BindItem<CCfgCtrlInt>(kNearPower, FindItem(m_pNear, 1107));
    BindItem<CCfgCtrlInt>(kNearSetPoint, FindItem(m_pNear, 1109));
    unsigned capUnit = 0, capBus = 0;
    m_pNearCapacity = CapacityItem(m_pNear, capUnit, capBus);
    if (m_pNearCapacity) {
        BindItem<CCfgCtrlCombo>(kCapacity, m_pNearCapacity);
        Register(m_pNearCapacity, capUnit, static_cast<int>(capBus));
    }
    if (m_bScrambler) {
        BindItem<CCfgCtrlCombo>(kScrambler, FindItem(m_pNear, 1564));
        Register(FindItem(m_pNear, 1564), nearFe);
    }
    if (m_bModulation) {
        BindItem<CCfgCtrlCombo>(kModulation, FindItem(m_pNear, 1534));
        BindItem<CCfgCtrlCombo>(kCurrentModCombo, FindItem(m_pNear, 1535));
        Register(FindItem(m_pNear, 1534), nearFe);
        Register(FindItem(m_pNear, 1535), nearFe);
    }
    // Going by their controls, 1105 and 1106 are the TX and RX frequency, 1107 the power, 1108
    // automatic power control, 1109 the set point, 1110 interleave, 1534 the modulation and 1564
    // the scrambler. PowerLimits looks for the far end's 1278 at the first activation.
    for (unsigned id : {1105u, 1280u, 1106u, 1108u, 1110u}) Register(FindItem(m_pFar, id), farFe);
    if (m_bScrambler) Register(FindItem(m_pFar, 1564), farFe);
    if (m_bModulation) Register(FindItem(m_pFar, 1534), farFe);
    for (unsigned id : {1107u, 1109u, 1277u, 1278u}) Register(FindItem(m_pFar, id), farFe);
    unsigned farCapUnit = 0, farCapBus = 0;
    // Both calls must succeed, as the item cannot be registered without its unit and bus. On
    // failure the pointer is reset to null, which onOK skips.
    if (m_pFar->GetCapacity(m_pFarCapacity) >= 0 && m_pFar->GetCapacityParams(farCapUnit, farCapBus) >= 0)
        Register(m_pFarCapacity, farCapUnit, static_cast<int>(farCapBus));
    else
        m_pFarCapacity = nullptr;
    BindItem<CCfgCtrlInt>(kFarPower, FindItem(m_pFar, 1107));
    BindItem<CCfgCtrlInt>(kFarSetPoint, FindItem(m_pFar, 1109));
}

// Compares the frequencies of both ends to choose the one shown, so it has to wait until values
// have been read and cannot run with the other bindings.
void CHopPageZentriSingleSetting::BindFrequencyItems() {
    CCfgObject* nearTx = FindItem(m_pNear, 1105);
    CCfgObject* nearRx = FindItem(m_pNear, 1106);
    // A frequency the node never gave is no value to compare: the pair that was read decides.
    if (nearTx && nearRx)
        m_bNearShown = ShowNearEndOf(nearTx, nearRx, FindItem(m_pFar, 1105), FindItem(m_pFar, 1106));
    CQelFe* shown = m_bNearShown ? static_cast<CQelFe*>(m_pNear) : m_pFar;
    BindItem<CCfgCtrlUInt>(kTxFreq, FindItem(shown, 1105));
    BindItem<CCfgCtrlUInt>(kRxFreq, FindItem(shown, 1106));
    FrequencyLimits();
}

// Finds the TX range of the shown end for the capacity and modulation selected in the combos. A
// range from the radio model is preferred; otherwise the range text of that end is used. The
// result goes to the spin, the limits field and the members that onApply checks.
void CHopPageZentriSingleSetting::FrequencyLimits() {
    const int capacity = ComboAttr(Binder(kCapacity));
    const int modulation = ComboAttr(Binder(kModulation));
    unsigned long low = 0, high = 0;
    // The far radio's range text the limits are from, when they are.
    const CCfgObject* limitsFrom = nullptr;
    if (m_bNearShown) {
        if (m_bModulation) m_pNear->GetTxFrequencyRange(capacity, modulation, low, high);
        if (FrequencyLimitSource(low, high, false) != LimitSource::Model) {
            // Clearing first makes a text that cannot be parsed end as 0 and 0, which is treated
            // below as limits unknown.
            low = high = 0;
            if (const auto text = ParseFrequencyRange(ItemText(m_pFreqRange.get()))) std::tie(low, high) = *text;
        }
    } else {
        if (m_bModulation) m_pFar->GetTxFrequencyRange(capacity, modulation, low, high);
        if (FrequencyLimitSource(low, high, false) != LimitSource::Model)
            limitsFrom = FarFrequencyRangeText(m_pFar, low, high);
    }
    m_freqLow = low;
    m_freqHigh = high;
    // No source for the limits: the frequency stays editable and says so, instead of refusing all.
    m_bLimitsUnknown = low == 0 && high == 0;
    m_pFreqSpin->setSpinRange(static_cast<int>(low), static_cast<int>(high));
    // Without a binder there is no TX frequency item to edit, so the field and its spin are
    // disabled. Unknown limits disable neither.
    if (!Binder(kTxFreq)) {
        ShowItemText(*this, kFreqLimits, "TX frequency not available", nullptr);
        enableItem(kTxFreq, false);
        enableItem(kFreqSpin, false);
    } else if (m_bLimitsUnknown) {
        ShowItemText(*this, kFreqLimits, "Limits unknown", nullptr);
    } else {
        ShowItemText(*this, kFreqLimits, std::to_string(low) + "..." + std::to_string(high) + " kHz", limitsFrom);
    }
    // The end not shown has its frequency too: one the node never gave is said beside the limits.
    if (Binder(kTxFreq) && ValueUnread(FindItem(m_bNearShown ? static_cast<CQelFe*>(m_pFar) : m_pNear, 1105)))
        setItemText(kFreqLimits, itemText(kFreqLimits) + (m_bNearShown ? "; far-end" : "; near-end") +
                                     " TX frequency not read");
}

// Works out the power range of each end from its own radio, with the shared capacity and
// modulation. At the first activation the far end is left out if it has no item 1278; later calls
// do not ask for that item.
void CHopPageZentriSingleSetting::PowerLimits(bool firstActivation) {
    const int capacity = ComboAttr(Binder(kCapacity));
    const int modulation = ComboAttr(Binder(kModulation));
    auto* nearPower = dynamic_cast<CCfgInt*>(FindItem(m_pNear, 1107));
    if (nearPower) {
        PowerRange range = NearPowerRange(m_pNear, m_bModulation, capacity, modulation, m_pPowerRange.get());
        ApplyPowerLimits(*this, nearPower, kNearLimits, m_pNearSpin, range);
        m_nearLow = range.low;
        m_nearHigh = range.high;
    }
    auto* farPower = dynamic_cast<CCfgInt*>(FindItem(m_pFar, 1107));
    CCfgObject* farRange = FindItem(m_pFar, 1278);
    if (farPower && (farRange || !firstActivation)) {
        PowerRange range = FarPowerRange(m_pFar, capacity, modulation);
        ApplyPowerLimits(*this, farPower, kFarLimits, m_pFarSpin, range);
        m_farLow = range.low;
        m_farHigh = range.high;
    }
}

void CHopPageZentriSingleSetting::UpdateLimits() {
    PowerLimits(false);
    FrequencyLimits();
}

// The interleave combo is enabled according to the selected modulation, so this has to run again
// after the modulation changes; a capacity change does not affect it.
void CHopPageZentriSingleSetting::UpdateInterleaveState() {
    enableItem(kInterleave, InterleaveShown(m_bModulation, ComboIndex(Binder(kModulation))));
}

// The first activation of a bound page completes the setup and notes the old capacity and
// frequency. Later ones only refresh the limits, so those old values stay the ones from before the
// user's edits.
bool CHopPageZentriSingleSetting::onSetActive() {
    CRhBinderPage::onSetActive();
    if (!m_pFar) {
        setItemText(kNearGroup, "Near-end");
        return true;
    }
    if (!m_bFirst) {
        UpdateLimits();
        return true;
    }
    if (m_bModulation) {
        ShowDlgItem(kModulation, true);
        ShowDlgItem(kModulationLabel, true);
        ShowDlgItem(kCurrentModLabel, true);
        ShowComboText(*this, Binder(kCurrentModCombo), kCurrentModCombo, kCurrentMod);
        ShowDlgItem(kCurrentMod, true);
    }
    m_nCapacityAtFirst = ComboIndex(Binder(kCapacity));
    UpdateInterleaveState();
    if (m_bScrambler) ShowScrambler(*this, kScrambler, kScramblerLabel);
    // Must come before the old frequency is noted below, which is read through the binding made
    // here.
    BindFrequencyItems();
    PowerLimits(true);
    if (auto* g = control<QGroupBox>(kNearGroup)) g->setTitle(fw::toQ(SlotName(m_pNear) + ":" + TypeText(m_pNear)));
    if (auto* g = control<QGroupBox>(kFarGroup)) g->setTitle(fw::toQ("Far-end:" + m_pFar->GetSlotName()));
    m_oldCapacity = qelhop::Attr(m_pNearCapacity);
    // The far end's capacity is used when the near end gives none.
    if (m_oldCapacity == -1) m_oldCapacity = qelhop::Attr(m_pFarCapacity);
    // An unread TX frequency is no old frequency: the hop's step from it would be a guess.
    m_oldFrequency = ValueUnread(BoundItem(kTxFreq)) ? 0xFFFFFFFFu : qelhop::UValue(BoundItem(kTxFreq));
    updateData(false);
    m_bFirst = false;
    return true;
}

void CHopPageZentriSingleSetting::ShowOwnFilledValues(bool) {
    // The first activation fills them once it has bound the frequency items.
    if (!m_pFar || m_bFirst) return;
    // The current modulation and the frequency limits depend on values that may just have been
    // filled in, so both are shown anew.
    if (m_bModulation) ShowComboText(*this, Binder(kCurrentModCombo), kCurrentModCombo, kCurrentMod);
    FrequencyLimits();
}

// A modulation that does not fit the capacity is put back to the first entry. The interleave state
// and the limits are worked out after that, so they follow the corrected choice and not the
// refused one.
void CHopPageZentriSingleSetting::OnModulationChange() {
    if (m_bModulation && ModulationRefused(ComboIndex(Binder(kModulation)), ComboIndex(Binder(kCapacity)))) {
        ModulationWarning(RhString(IDS_RH_MOD_CAPACITY), this);
        if (auto* b = dynamic_cast<CCfgCtrlCombo*>(Binder(kModulation))) b->SetCurSel(0);
    }
    UpdateInterleaveState();
    UpdateLimits();
}

// A refused capacity goes back to the index seen at the first activation, not to the last accepted
// one. Opened at index 2, changed to 3 and then to a refused 5, the combo returns to 2.
void CHopPageZentriSingleSetting::OnCapacityChange() {
    const int modulation = ComboIndex(Binder(kModulation));
    if (m_bModulation && CapacityRefused(ComboAttr(Binder(kCapacity)), modulation)) {
        ModulationWarning(RhString(IDS_RH_CAPACITY_MOD), this);
        if (auto* b = dynamic_cast<CCfgCtrlCombo*>(Binder(kCapacity))) b->SetCurSel(m_nCapacityAtFirst);
    }
    UpdateLimits();
}

// A failed check or a refused question returns false before the base class applies the page. Power
// is checked on the text in the fields, before updateData moves the entries into the items; the
// frequency is checked afterwards, on the item's value.
bool CHopPageZentriSingleSetting::onApply() {
    if (BoundItem(kNearPower) && !PowerTextAccepted(*this, kNearPower, m_nearLow, m_nearHigh)) return false;
    if (BoundItem(kFarPower) && !PowerTextAccepted(*this, kFarPower, m_farLow, m_farHigh)) return false;
    if (!updateData(true)) return false;
    if (CCfgObject* tx = BoundItem(kTxFreq); tx && !m_bLimitsUnknown) {
        const unsigned long v = qelhop::UValue(tx);
        // Both bounds are allowed: with limits of 7100000 and 7700000, an entry of 7700000 passes
        // and 7700001 is stopped.
        if (v < m_freqLow || v > m_freqHigh) {
            Stop(RhString(IDS_RH_FREQ_NOT_IN_BAND), this);
            return false;
        }
    }
    if (CCfgObject* tx = BoundItem(kTxFreq); tx && tx->IsModified()) {
        // The shown item already holds the new entry, so m_oldFrequency from the first activation
        // tells whether that end was ever read. The other end's item was not edited here and is
        // asked directly.
        const bool shownUnread = m_oldFrequency == 0xFFFFFFFFu;
        const bool nearUnread = m_bNearShown ? shownUnread : ValueUnread(FindItem(m_pNear, 1105));
        const bool farUnread = m_bNearShown ? ValueUnread(FindItem(m_pFar, 1105)) : shownUnread;
        if (!FrequencyChangeAllowed({{"near-end TX", nearUnread}, {"far-end TX", farUnread}}, this)) return false;
    }
    bool interrupting = false;
    // These settings, and the modulation below, lead to the question about interrupting the hop.
    // Power, set point, automatic power control and the scrambler do not.
    for (int id : {kTxFreq, kInterleave, kCapacity}) interrupting |= BoundItem(id) && BoundItem(id)->IsModified();
    if (m_bModulation && BoundItem(kModulation) && BoundItem(kModulation)->IsModified()) interrupting = true;
    if (interrupting && !AskYesNo(RhString(IDS_RH_INTERRUPT), this, true)) return false;
    // The second old frequency is left at 0xFFFFFFFF, as this page has a single radio pair. The
    // call returns nothing that is tested here, so it does not hold back the apply.
    AskLevelling(*this, m_pHop, m_oldFrequency, 0xFFFFFFFFu, "the near-end radio");
    return CRhBinderPage::onApply();
}

// The order matters: the entries are stored in the items, the actor gets the values from before
// the edit, which the items no longer hold, and the run comes before the base class sends what is
// left.
void CHopPageZentriSingleSetting::onOK() {
    CQelSetHopParamsActor* actor = m_pHop ? m_pHop->GetSetHopParamsActor(Link()) : nullptr;
    Store({kTxFreq, kAutoPower, kInterleave, kCapacity, kNearPower, kNearSetPoint, kFarPower, kFarSetPoint});
    if (actor) {
        actor->SetOldCapacity(m_oldCapacity);
        actor->SetOldFrequency(m_oldFrequency, 0xFFFFFFFFu);
    }
    if (m_bScrambler) Store({kScrambler});
    AskModulation(*this, m_bModulation ? BoundItem(kModulation) : nullptr);
    // Not the last page, or a cancelled run: the page stays unfinished and nothing more is sent.
    if (RunHopActor(*this, actor) != HopRun::Done) return;
    // A hop setting an end refused, or one the run never reached, is still unsent: it keeps its
    // mark, but stays out of the item list OK sends next, which would write it alone, outside the
    // hop's order.
    std::vector<CCfgObject*> unsent;
    std::vector<CCfgObject*> hopItems{m_pNearCapacity, m_pFarCapacity};
    // Both ends are searched, as a setting may be unsent at just one of them. Power and set point
    // are not in the list, so their edit marks are left as they are.
    for (unsigned id : {1105u, 1108u, 1110u, 1534u, 1564u}) {
        hopItems.push_back(FindItem(m_pNear, id));
        hopItems.push_back(FindItem(m_pFar, id));
    }
    for (CCfgObject* item : hopItems) {
        if (!item || !item->IsModified() || std::find(unsent.begin(), unsent.end(), item) != unsent.end()) continue;
        unsent.push_back(item);
        item->ForgetEdit();
    }
    // Unsent items are passed over here so that their read state is kept; for the other shown
    // settings both the read and the edit are forgotten.
    for (int id : {kTxFreq, kAutoPower, kInterleave, kCapacity, kModulation}) {
        CCfgObject* item = BoundItem(id);
        if (item && std::find(unsent.begin(), unsent.end(), item) == unsent.end()) {
            item->ForgetRead();
            item->ForgetEdit();
        }
    }
    CRhBinderPage::onOK();
    // Done after the base call, as marking the items earlier would put them back among those it
    // sends.
    for (CCfgObject* item : unsent) item->SetAsModified();
}
