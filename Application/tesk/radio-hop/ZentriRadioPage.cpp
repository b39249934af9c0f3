/*
 * Builds the radio page of a single unit in code, binds its controls to the unit's configuration
 * items and keeps frequency and power inside limits that depend on the modulation and the bus
 * capacity. The constructor only creates and binds; onSetActive then opens the change handlers
 * through m_bSpinsInit, finds the capacity and runs OnModulationChange, which refreshes the limits
 * before it clamps the power. Typed text and spin presses work on the same limit members. onApply
 * checks both numbers before the base class applies, and onOK asks about a modulation or
 * interleaver change before it hands over to the base class.
 */
#include "radio-hop/ZentriRadioPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "NodeModel/QelFe.h"
#include "farend/SetHopParams.h"
#include "node-settings/NodeSettingsEnv.h"
#include "radio-hop/RadioKit.h"
#include "radio-hop/RadioRules.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "units/OrnisFe.h"

using namespace radiohop;

CZentriOU1BPage1::CZentriOU1BPage1(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(171, sheetRunner, sheetActor),
      m_nUnit(unit),
      m_pFreqSpin(new RhSpin(this)),
      m_pPowerSpin(new RhSpin(this)) {
    setTitle("Radio");
    auto* grid = new QGridLayout(this);
    int row = 0;
    auto edit = [this](int id, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(readOnly);
        addControl(id, e);
        return e;
    };
    auto combo = [this](int id) {
        auto* c = new QComboBox(this);
        addControl(id, c);
        return c;
    };
    // An id of 0 leaves the label unregistered, for texts that no later code has to show, hide or
    // fill.
    auto label = [this](int id, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        if (id) addControl(id, l);
        return l;
    };
    // Fills one grid row and moves on to the next. The buddy makes the label's mnemonic lead to
    // the first widget, not to the spin beside it.
    auto line = [&](QLabel* lab, QWidget* a, QWidget* b = nullptr) {
        lab->setBuddy(a);
        grid->addWidget(lab, row, 0);
        grid->addWidget(a, row, 1);
        if (b) grid->addWidget(b, row, 2);
        ++row;
    };
    addControl(kFreqSpin, m_pFreqSpin);
    addControl(kPowerSpin, m_pPowerSpin);
    line(label(0, "&TX frequency (kHz):"), edit(kTxFreq, false), m_pFreqSpin);
    // Stays hidden and disabled but still holds the step: OnStepChange takes both the shown text
    // and m_step from its current entry.
    auto* step = combo(kStep);
    step->hide();
    step->setEnabled(false);
    line(label(0, "&Step:"), label(kStepText, ""));
    // The step shows as text; the mnemonic leads to the (disabled) step choice.
    control<QLabel>(kStepText)->setBuddy(step);
    line(label(0, "TX frequency limits:"), edit(kFreqLimits, true));
    line(label(0, "&RX frequency (kHz):"), edit(kRxFreq, true));
    line(label(0, "Maximum T&X power (dBm):"), edit(kMaxPower, false), m_pPowerSpin);
    line(label(kPowerLimitsLabel, "TX power limits:"), label(kPowerLimits, ""));
    auto* on = new QCheckBox(QStringLiteral("TX &power"), this);
    addControl(kTxPowerOn, on);
    grid->addWidget(on, row++, 1);
    line(label(0, "Auto TX power &control:"), combo(kAutoPower));
    line(label(0, "ALCQ/ATPC set p&oint (dB):"), edit(kSetPoint, false));
    auto* interleaveBox = new QWidget(this);
    auto* il = new QHBoxLayout(interleaveBox);
    il->setContentsMargins(0, 0, 0, 0);
    auto* interleave = combo(kInterleave);
    il->addWidget(interleave);
    auto* depth4 = label(kDepth4, "Depth 4");
    depth4->hide();
    il->addWidget(depth4);
    line(label(0, "&Interleave status:"), interleaveBox);
    auto* scr = combo(kScrambler);
    auto* scrLabel = label(kScramblerLabel, "Scram&bler:");
    scr->hide();
    scrLabel->hide();
    line(scrLabel, scr);
    auto* mod = combo(kModulation);
    auto* modLabel = label(kModulationLabel, "&Modulation:");
    mod->hide();
    modLabel->hide();
    line(modLabel, mod);
    combo(kCurrentModCombo)->hide();
    auto* cur = label(kCurrentMod, "");
    auto* curLabel = label(kCurrentModLabel, "Current modulation:");
    cur->hide();
    curLabel->hide();
    line(curLabel, cur);
    grid->setRowStretch(row, 1);

    // textChanged also fires when the page itself writes a field, so these handlers run for spin
    // presses and clamping as well as for typing.
    connect(control<QLineEdit>(kTxFreq), &QLineEdit::textChanged, this, [this] { OnTxFrequencyChange(); });
    connect(control<QLineEdit>(kMaxPower), &QLineEdit::textChanged, this, [this] { OnTxPowerChange(); });
    connect(step, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnStepChange(); });
    // activated fires for a user's choice only, so the SetCurSel inside OnModulationChange does
    // not call the handler again.
    connect(mod, qOverload<int>(&QComboBox::activated), this, [this] { OnModulationChange(); });
    m_pPowerSpin->onDeltaPos([this](int pos, int delta) { return OnTxPowerSpin(pos, delta); });
    // Moves the position and the text itself and returns false in both cases, so the spin makes no
    // move of its own. With a step of 1750, a press of +1 at 7000000 gives 7001750.
    m_pFreqSpin->onDeltaPos([this](int pos, int delta) {
        // The frequency moves on its grid inside the limits.
        const long next = static_cast<long>(pos) + delta * static_cast<long>(m_step);
        // Compared as signed numbers: a press down from 0 gives -1750 and is refused, where an
        // unsigned value would wrap to a huge one.
        if (next < static_cast<long>(m_freqLow) || next > static_cast<long>(m_freqHigh)) return false;
        m_pFreqSpin->setPosition(static_cast<int>(next));
        setItemText(kTxFreq, std::to_string(next));
        return false;
    });

    // Null when the unit is of another type; the model limits and the sub-band lookup are then
    // skipped.
    m_pFe = dynamic_cast<CQelOrnisFe*>(FindUnit(unit));
    m_bModulation = HasCapability(54, unit);
    m_bScrambler = HasCapability(60, unit);
    // The unit's own capability is not enough: the indoor unit it hangs on must pass the scrambler
    // too. A parent of type "TV" is stepped over to the one above it, and a parent numbered 0
    // counts as none.
    if (m_bScrambler && m_pFe) {
        CQelFe* parent = m_pFe->GetParentFe();
        if (parent && TypeText(parent) == "TV") parent = parent->GetParentFe();
        const bool hasParent = parent && parent->GetFeNumber() != 0;
        m_bScrambler = NearIndoorPassesScrambler(hasParent, TypeText(parent), hasParent && HasCapability(66, parent));
    }
    // Read in this order: the modulation first, it decides the limits.
    if (m_bModulation) {
        Bind<CCfgCtrlCombo>(kModulation, unit, 1534);
        Bind<CCfgCtrlCombo>(kCurrentModCombo, unit, 1535);
    }
    Bind<CCfgCtrlCheck>(kTxPowerOn, unit, 1104);
    Bind<CCfgCtrlUInt>(kTxFreq, unit, 1105);
    Bind<CCfgCtrlUInt>(kRxFreq, unit, 1106);
    Bind<CCfgCtrlInt>(kMaxPower, unit, 1107);
    Bind<CCfgCtrlCombo>(kAutoPower, unit, 1108);
    Bind<CCfgCtrlInt>(kSetPoint, unit, 1109);
    Bind<CCfgCtrlCombo>(kInterleave, unit, 1110);
    Bind<CCfgCtrlCombo>(kStep, unit, 1280);
    if (m_bScrambler) Bind<CCfgCtrlCombo>(kScrambler, unit, 1564);
    // The page owns these two items and the actor gets plain pointers to them. They have no
    // control; their texts are parsed when the model gives no limits.
    m_pFreqRange = std::make_unique<CCfgString>(20220u, nullptr);
    m_pPowerRange = std::make_unique<CCfgString>(20221u, nullptr);
    GetPageActor().AddCfgObject(m_pFreqRange.get(), static_cast<int>(unit));
    GetPageActor().AddCfgObject(m_pPowerRange.get(), static_cast<int>(unit));
    // The item is registered under the parent's unit number with the bus as its index, so it needs
    // both a parent and a bus other than 0.
    if (m_bModulation && m_pFe && m_pFe->GetParentFe()) {
        m_nBus = BusOfRadio(unit, 0);
        if (m_nBus) RegisterItem(m_pFe->GetParentFe()->GetFeNumber(), 1230, static_cast<int>(m_nBus));
    }
}

// Defined here because the header only forward-declares CCfgString, and unique_ptr needs the
// complete type to delete it.
CZentriOU1BPage1::~CZentriOU1BPage1() = default;

// Asks the unit model first, for the current capacity and modulation, and falls back to the range
// text read from the node. Returns false when neither gives a range; stepAttr is set in either
// case.
bool CZentriOU1BPage1::GetTxFrequencyLimits(unsigned long& low, unsigned long& high, int& stepAttr) {
    low = high = 0;
    if (m_bModulation && m_pFe) m_pFe->GetTxFrequencyRange(m_nCapacity, ComboAttr(Binder(kModulation)), low, high);
    bool ok = true;
    if (FrequencyLimitSource(low, high, false) != LimitSource::Model) {
        const auto text = ParseFrequencyRange(ItemText(m_pFreqRange.get()));
        if (text) {
            low = text->first;
            high = text->second;
        } else {
            ok = false;
        }
    }
    stepAttr = qelhop::Attr(BoundItem(kStep));
    // Without this a negative attribute would pass the "not 0" test in UpdateLimits and select the
    // 1 kHz step.
    if (stepAttr < 0) stepAttr = 0;
    return ok;
}

// Takes the model's range before the node's text, like the frequency limits. After false the
// caller must not use low and high; UpdateLimits then keeps the item's own bounds.
bool CZentriOU1BPage1::GetTxPowerLimits(int& low, int& high) {
    low = high = 0;
    if (m_bModulation && m_pFe) m_pFe->GetTxPowerRange(m_nCapacity, ComboAttr(Binder(kModulation)), low, high);
    if (PowerLimitSource(low, high, false) == LimitSource::Model) return true;
    const auto text = ParsePowerRange(ItemText(m_pPowerRange.get()));
    if (!text) return false;
    low = text->first;
    high = text->second;
    return true;
}

// Recomputes both ranges, then the step, the spins and the limit texts. It reads the modulation
// choice, so a refused modulation must be put back before this runs.
void CZentriOU1BPage1::UpdateLimits() {
    auto* power = dynamic_cast<CCfgInt*>(BoundItem(kMaxPower));
    m_powerLow = power ? static_cast<int>(power->GetMin()) : -326;
    m_powerHigh = power ? static_cast<int>(power->GetMax()) : 326;
    auto* step = dynamic_cast<CCfgCtrlCombo*>(Binder(kStep));
    // Entry 1 is the 1 kHz step. It stays selected offline or when a range is missing, so that no
    // coarser grid is imposed without the node's data.
    int stepEntry = 1;
    bool powerKnown = false, freqUnknown = false;
    if (Connected()) {
        unsigned long fl = 0, fh = 0;
        int stepAttr = 0, pl = 0, ph = 0;
        const bool freqOk = GetTxFrequencyLimits(fl, fh, stepAttr);
        const bool powerOk = GetTxPowerLimits(pl, ph);
        m_freqLow = fl;
        m_freqHigh = fh;
        // A range the node did not give keeps the definition's limits, never 0..0.
        if (powerOk) {
            m_powerLow = pl;
            m_powerHigh = ph;
        }
        powerKnown = powerOk;
        freqUnknown = !freqOk;
        // Both ranges are needed: one alone leaves m_bLimitsKnown as it was, and with it the
        // sub-band lookup in OnTxFrequencyChange.
        if (freqOk && powerOk) {
            stepEntry = stepAttr != 0 ? 1 : 0;
            m_bLimitsKnown = true;
        }
    }
    if (step) step->SetCurSel(stepEntry);
    if (QWidget* w = control<QWidget>(kStep)) w->setEnabled(false);
    if (Connected()) {
        std::string unitText;
        if (power) power->GetUnit(unitText);
        // The unit text follows each bound: with "dBm", -5 and 20 show as "-5dBm...20dBm".
        setItemText(kPowerLimits, powerKnown ? std::to_string(m_powerLow) + unitText + "..." +
                                                   std::to_string(m_powerHigh) + unitText
                                             : std::string("Not read"));
        ShowDlgItem(kPowerLimitsLabel, true);
    } else {
        setItemText(kPowerLimits, "");
        ShowDlgItem(kPowerLimitsLabel, false);
    }
    // These run before the frequency text and spin are set below, because the first may change
    // m_step and the second may replace m_freqLow and m_freqHigh with a sub-band's bounds.
    OnStepChange();
    OnTxFrequencyChange();
    OnTxPowerChange();
    // Without the node's range the spin keeps the sub-band table's bounds, which are not the node's.
    setItemText(kFreqLimits, freqUnknown ? std::string("Not read")
                                         : std::to_string(m_freqLow) + "..." + std::to_string(m_freqHigh) + " kHz");
    m_pFreqSpin->setSpinRange(static_cast<int>(m_freqLow), static_cast<int>(m_freqHigh));
    m_pFreqSpin->setStep(static_cast<int>(m_step));
}

void CZentriOU1BPage1::OnStepChange() {
    auto* combo = control<QComboBox>(kStep);
    if (!combo) return;
    setItemText(kStepText, combo->currentText().toStdString());
    // Before the first activation m_step keeps its initial value, whatever the combo does while
    // the page is being built.
    if (m_bSpinsInit) m_step = combo->currentIndex() == 1 ? 1 : kDefaultStep;
}

// Follows the typed frequency with the spin. Text that is no number, such as a field just emptied,
// leaves spin and limits alone.
void CZentriOU1BPage1::OnTxFrequencyChange() {
    if (!m_bSpinsInit || !m_pFe) return;
    const auto value = ParseUnsigned(itemText(kTxFreq));
    if (!value) return;
    m_pFreqSpin->setPosition(static_cast<int>(*value));
    int sb = 0;
    // While the limits are unknown, the typed frequency picks its sub-band, and that band's bounds
    // serve as limits. The spin handler compares with these members, so they count from the next
    // press. The band's grid is fetched but m_step is left as it is.
    if (!m_bLimitsKnown && CQelOrnisFe::CheckTxFrequency(sb, *value) >= 0) {
        unsigned long low = 0, high = 0, grid = 0;
        if (CQelOrnisFe::GetSubBandData(low, high, grid, sb) >= 0) {
            m_freqLow = low;
            m_freqHigh = high;
        }
    }
}

// Moves the power spin to the typed number and returns true only if that number differs from
// m_lastPower. The first number counts as a change, since m_lastPower starts at -10000, far below
// the fallback limit of -326.
bool CZentriOU1BPage1::ParseTxPower() {
    m_pPowerSpin->setSpinRange(m_powerLow, m_powerHigh);
    const auto value = ParseSigned(itemText(kMaxPower));
    if (!value) return false;
    const int v = static_cast<int>(*value);
    m_pPowerSpin->setPosition(v);
    const bool changed = v != m_lastPower;
    m_lastPower = v;
    return changed;
}

void CZentriOU1BPage1::OnTxPowerChange() {
    if (!m_bSpinsInit || !m_pFe) return;
    const int before = m_pPowerSpin->position();
    // False means no number or the same one as before; the spin then returns to where it stood.
    if (!ParseTxPower()) m_pPowerSpin->setPosition(before);
    m_pPowerSpin->setSpinRange(m_powerLow, m_powerHigh);
}

// Starts from the typed number when m_lastPower does not hold it yet: with 10 remembered, 15 typed
// and a range of 0..20, the press counts from 15. Every path returns false, because the position
// and the text are set here.
bool CZentriOU1BPage1::OnTxPowerSpin(int pos, int delta) {
    int start = pos;
    const auto typed = ParseSigned(itemText(kMaxPower));
    if (typed && static_cast<int>(*typed) != m_lastPower) {
        ParseTxPower();
        // Read back from the spin, which already has the current range.
        start = m_pPowerSpin->position();
    } else if (m_pPowerSpin->low() == 0 && m_pPowerSpin->high() == 0) {
        return false;
    }
    const auto next = SpinPress(start, delta, m_pPowerSpin->low(), m_pPowerSpin->high());
    if (!next) return false;
    m_pPowerSpin->setPosition(*next);
    setItemText(kMaxPower, std::to_string(*next));
    return false;
}

// Pulls the power into the current range after the limits have changed. A field still marked as
// not read is left alone, so that no value is invented for it.
void CZentriOU1BPage1::ClampTxPower() {
    if (radiohop::LeftNotRead(Binder(kMaxPower))) return;
    const auto v = ClampPower(itemText(kMaxPower), m_powerLow, m_powerHigh);
    if (!v) {
        // No number to pull into the range: say what the range is rather than make a value up.
        Stop(RhFormat(RhString(IDS_RH_POWER_RANGE), {std::to_string(m_powerLow), std::to_string(m_powerHigh)}), this);
        return;
    }
    // Remembered before the text is written: the write runs OnTxPowerChange, which then sees no
    // change and keeps this position.
    m_lastPower = *v;
    m_pPowerSpin->setPosition(*v);
    setItemText(kMaxPower, std::to_string(*v));
}

// The combo and the fixed "Depth 4" label share one place, and exactly one of them is shown.
void CZentriOU1BPage1::UpdateInterleaveVisibility() {
    const bool shown = InterleaveShown(m_bModulation, ComboIndex(Binder(kModulation)));
    ShowDlgItem(kInterleave, shown);
    ShowDlgItem(kDepth4, !shown);
}

// Also called on activation, so a stored choice that the capacity rules out is corrected without a
// click. The order matters: the modulation decides the limits, and the limits decide the clamping.
void CZentriOU1BPage1::OnModulationChange() {
    if (m_bModulation && ComboIndex(Binder(kModulation)) == 1 && !m_bAllow16) {
        ModulationWarning(RhString(IDS_RH_MOD_CAPACITY), this);
        if (auto* b = dynamic_cast<CCfgCtrlCombo*>(Binder(kModulation))) b->SetCurSel(0);
    }
    UpdateLimits();
    ClampTxPower();
    UpdateInterleaveVisibility();
}

bool CZentriOU1BPage1::onSetActive() {
    // Set before the base call, so that text changes made during it already reach the handlers.
    m_bSpinsInit = true;
    CBinderPage::onSetActive();
    if (m_bModulation) {
        // Starts from allowed each time, so a ban from an earlier capacity does not outlast it.
        // This must be settled before OnModulationChange, which tests the flag and uses
        // m_nCapacity for the limits.
        m_bAllow16 = true;
        if (m_pFe) {
            m_nBus = BusOfRadio(m_nUnit, 0);
            if (m_nBus) {
                m_nCapacity = BusCapacity(m_pFe, m_nBus);
                if (!radiohop::SixteenStateAllowed(m_nCapacity)) m_bAllow16 = false;
            }
        }
    }
    UpdateInterleaveVisibility();
    OnModulationChange();
    if (IsRefresh()) {
        if (QWidget* w = control<QWidget>(kAutoPower)) w->setEnabled(HasCapability(1, m_nUnit));
        if (m_bModulation) {
            ShowDlgItem(kModulation, true);
            ShowDlgItem(kModulationLabel, true);
            if (Connected()) {
                ShowComboText(*this, Binder(kCurrentModCombo), kCurrentModCombo, kCurrentMod);
                ShowDlgItem(kCurrentMod, true);
                ShowDlgItem(kCurrentModLabel, true);
            }
            // Saved as the value that onOK goes back to when the user declines the change.
            if (CCfgObject* m = BoundItem(kModulation)) m->Save();
        }
        if (m_bScrambler) {
            ShowDlgItem(kScramblerLabel, true);
            ShowDlgItem(kScrambler, true);
            // Drops the third entry unless it is the current one, since removing that would make
            // the combo select another. On a later refresh a list of three has only two left, and
            // the count test stops a second removal.
            if (auto* c = control<QComboBox>(kScrambler); c && c->currentIndex() != 2 && c->count() > 2)
                c->removeItem(2);
        }
        if (CCfgObject* il = BoundItem(kInterleave)) {
            il->Save();
            // onOK compares with this attribute to tell whether the interleaver was changed.
            m_nInterleaveAtActivation = qelhop::Attr(il);
        }
    }
    return true;
}

// The current modulation is shown by a label copied from a hidden combo, so it has to be copied
// again once the values are filled in.
void CZentriOU1BPage1::ShowOwnFilledValues(bool) {
    if (m_bModulation && Connected()) ShowComboText(*this, Binder(kCurrentModCombo), kCurrentModCombo, kCurrentMod);
}

bool CZentriOU1BPage1::ValidateTxFrequency() {
    if (radiohop::LeftNotRead(Binder(kTxFreq))) return true;
    // The condition groups as (limits known or unit present): the sub-band check is passed on if
    // either holds. A result of 0 means the text is accepted; otherwise it is the id of the
    // message.
    const std::uint32_t id = CheckTxFrequency(itemText(kTxFreq), m_bLimitsKnown, m_freqLow, m_freqHigh, m_step,
                                              m_bLimitsKnown || m_pFe ? &InSubBand : nullptr);
    if (id == 0) return true;
    if (!m_bLimitsKnown && !m_pFe) return false;
    std::string text = RhString(id);
    // Of the possible messages, this one takes numbers: the step and both limits.
    if (id == IDS_RH_FREQ_OFF_GRID)
        text = RhFormat(text, {std::to_string(m_step), std::to_string(m_freqLow), std::to_string(m_freqHigh)});
    Stop(text, this);
    return false;
}

bool CZentriOU1BPage1::ValidateTxPower() {
    if (radiohop::LeftNotRead(Binder(kMaxPower))) return true;
    const std::uint32_t id = CheckTxPower(itemText(kMaxPower), m_powerLow, m_powerHigh);
    if (id == 0) return true;
    std::string text = RhString(id);
    if (id == IDS_RH_POWER_RANGE) text = RhFormat(text, {std::to_string(m_powerLow), std::to_string(m_powerHigh)});
    Stop(text, this);
    return false;
}

// The power is checked only after the frequency has passed, so the user sees one message at a
// time. On a failure nothing is applied and the page is activated again.
bool CZentriOU1BPage1::onApply() {
    if (ValidateTxFrequency() && ValidateTxPower()) return CBinderPage::onApply();
    Reactivate();
    return false;
}

void CZentriOU1BPage1::onOK() {
    CCfgCtrl* on = Binder(kTxPowerOn);
    // Read before the values are stored, as storing may clear the mark; it is needed at the very
    // end.
    const bool powerSwitched = on && on->IsDirty();
    Store({kTxPowerOn, kTxFreq, kRxFreq, kMaxPower, kAutoPower, kSetPoint});
    if (m_bScrambler) Store({kScrambler});
    if (m_bModulation) {
        CCfgObject* future = BoundItem(kModulation);
        if (future && future->IsModified()) {
            const bool yes = AskYesNo(RhString(Connected() ? IDS_RH_MOD_QUESTION : IDS_RH_MOD_QUESTION_OFFLINE), this);
            if (!yes) {
                // A refusal takes back the value and also drops the edit, so the old value is not
                // left marked as a change.
                future->Restore();
                future->ForgetEdit();
            }
        }
        // Tested after a possible refusal and on the attributes, not on the edit: a modulation
        // that already differed from the current one also requests the reset. The record goes to
        // the actor, and the page keeps no pointer to it.
        if (future && qelhop::Attr(future) != qelhop::Attr(BoundItem(kCurrentModCombo)) && GetSheetActor())
            GetSheetActor()->SetResetAfterWrite(static_cast<int>(m_nUnit), 1534, -1, -1,
                                                new CPrgsResetRecord{20508, 45, IDS_RH_WARM_RESET_WAIT,
                                                                     static_cast<int>(m_nUnit)});
    }
    if (CCfgObject* il = BoundItem(kInterleave); il && qelhop::Attr(il) != m_nInterleaveAtActivation) {
        // Asked only when connected; offline the change is kept without a question.
        if (Connected() && !AskYesNo("Changing Interleaver will cut the traffic. Do you want to change it?", this))
            il->Restore();
    }
    CBinderPage::onOK();
    // Comes after the base class has finished, and only if the TX power box was switched.
    if (powerSwitched) tesk::cfgPageEnvironment().UpdateEquipmentView();
}
