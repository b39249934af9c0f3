/*
 * Runs the settings page for the two outdoor units of a protected pair, in the node settings and
 * as a wizard step. The constructor builds the controls, picks the units and the active one, then
 * binds controls to items; shared fields bind to the active unit's items. Activation works out the
 * bus capacity, the modulation it allows and the frequency and power limits, which the checks
 * before apply and wizard moves then use. Edits are stored in onOK, or in SaveToModel for the
 * wizard, and the active unit's shared values are copied to the standby.
 */
#include "radio-hop/ZentriProtPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <optional>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "farend/SetHopParams.h"
#include "node-settings/NodeSettingsEnv.h"
#include "radio-hop/HopKit.h"
#include "radio-hop/RadioKit.h"
#include "radio-hop/RadioRules.h"
#include "shell/progress/PrgsCfgActor.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/Text.h"
#include "units/OrnisFe.h"

using namespace radiohop;

namespace {

// The shared group's own title; each activation names the unit its defaults come from after it.
const char* const kSharedTitle = "Shared settings";
// Each pair maps a position, 0 or 1, to a control, so one loop can serve both units. With a shared
// frequency only entry 0 of the frequency, RX and step arrays has a control, whichever unit is
// active.
constexpr int kPowerIds[2] = {CZentriPairPage::kPower1, CZentriPairPage::kPower2};
constexpr int kTxOnIds[2] = {CZentriPairPage::kTxPowerOn1, CZentriPairPage::kTxPowerOn2};
constexpr int kSetPointIds[2] = {CZentriPairPage::kSetPoint1, CZentriPairPage::kSetPoint2};
constexpr int kPowerLimitIds[2] = {CZentriPairPage::kPowerLimits1, CZentriPairPage::kPowerLimits2};
constexpr int kPowerSpinIds[2] = {CZentriPairPage::kPowerSpin1, CZentriPairPage::kPowerSpin2};
constexpr int kFreqIds[2] = {CZentriPairPage::kTxFreq1, CZentriPairPage::kTxFreq2};
constexpr int kRxIds[2] = {CZentriPairPage::kRxFreq1, CZentriPairPage::kRxFreq2};
constexpr int kStepIds[2] = {CZentriPairPage::kStep1, CZentriPairPage::kStep2};
constexpr int kStepTextIds[2] = {CZentriPairPage::kStepText1, CZentriPairPage::kStepText2};
constexpr int kFreqSpinIds[2] = {CZentriPairPage::kFreqSpin1, CZentriPairPage::kFreqSpin2};
constexpr int kDivScramblerIds[2] = {CZentriPairPage::kScrambler1, CZentriPairPage::kScrambler2};
}  // namespace

// The slot name is taken before ChooseUnits, which in the wizard looks the unit up by it.
// BindItems comes last because it needs the units, the active index and the capability flags that
// ChooseUnits sets.
CZentriPairPage::CZentriPairPage(int dialogId, unsigned unit, CPrgs* runner, CPrgsCfgActor* actor, bool diversity,
                                 bool wizard)
    : CRhBinderPage(dialogId, runner, actor), m_bDiversity(diversity), m_bWizard(wizard) {
    setTitle("Radio");
    if (m_bWizard) {
        m_strSlot = SlotName(FindUnit(unit));
        SetPicture(544, 1100);
    }
    BuildControls();
    ChooseUnits(unit);
    BindItems();
}

CZentriPairPage::~CZentriPairPage() = default;

// The layout depends on m_bDiversity alone: one shared frequency block, or one in each unit's
// group. Capabilities are not known yet, so the scrambler and modulation controls are created
// hidden and onSetActive reveals them.
void CZentriPairPage::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    // Id 0 makes a plain caption that is not registered, so it cannot be reached by control id
    // later.
    auto label = [this](int id, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        if (id) addControl(id, l);
        return l;
    };
    auto edit = [this](int id, bool ro) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(ro);
        addControl(id, e);
        return e;
    };
    auto combo = [this](int id) {
        auto* c = new QComboBox(this);
        addControl(id, c);
        return c;
    };
    auto spin = [this](int id) {
        auto* s = new RhSpin(this);
        addControl(id, s);
        return s;
    };
    auto* shared = new QGroupBox(fw::toQ(kSharedTitle), this);
    addControl(kSharedGroup, shared);
    auto* sf = new QGridLayout(shared);
    int row = 0;
    // The buddy link lets the caption's & mnemonic move the focus to field a. The row is taken by
    // reference, so each call advances the caller's counter.
    auto put = [&](QGridLayout* g, int& r, QLabel* l, QWidget* a, QWidget* b = nullptr) {
        l->setBuddy(a);
        g->addWidget(l, r, 0);
        g->addWidget(a, r, 1);
        if (b) g->addWidget(b, r, 2);
        ++r;
    };
    if (!m_bDiversity) {
        m_freqSpin[0] = spin(kFreqSpin1);
        put(sf, row, label(0, "&TX frequency (kHz):"), edit(kTxFreq1, false), m_freqSpin[0]);
        put(sf, row, label(0, "TX frequency limits:"), edit(kFreqLimits, true));
        put(sf, row, label(0, "RX frequency (kHz):"), edit(kRxFreq1, true));
        // The step combo and its text stay hidden. They exist so that the step item has a control
        // to bind to, whose selection and text UpdateLimits sets and reads.
        combo(kStep1)->hide();
        label(kStepText1, "")->hide();
    }
    auto* ilBox = new QWidget(this);
    auto* il = new QHBoxLayout(ilBox);
    il->setContentsMargins(0, 0, 0, 0);
    il->addWidget(combo(kInterleave));
    // The combo and the fixed depth text share one cell; UpdateInterleaveVisibility shows one or
    // the other.
    auto* depth = label(kDepth4, "Depth 4");
    depth->hide();
    il->addWidget(depth);
    put(sf, row, label(0, "&Interleave status:"), ilBox);
    put(sf, row, label(0, "Auto TX &power control:"), combo(kAutoPower));
    if (!m_bDiversity) {
        auto* l = label(kScramblerLabel, "&Scrambler:");
        auto* c = combo(kScramblerShared);
        put(sf, row, l, c);
        l->hide();
        c->hide();
    }
    auto* ml = label(kModulationLabel, "&Modulation:");
    auto* mc = combo(kModulation);
    put(sf, row, ml, mc);
    ml->hide();
    mc->hide();
    combo(kCurrentModCombo)->hide();
    auto* cl = label(kCurrentModLabel, "Current modulation:");
    auto* cs = label(kCurrentMod, "");
    put(sf, row, cl, cs);
    cl->hide();
    cs->hide();
    layout->addWidget(shared);
    auto* units = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto* g = new QGroupBox(i == 0 ? QStringLiteral("OU1A - Tarvex 1") : QStringLiteral("OU2A - Tarvex 2"), this);
        if (i == 1) addControl(kSecondGroup, g);
        auto* gl = new QGridLayout(g);
        int r = 0;
        if (m_bDiversity) {
            m_freqSpin[i] = spin(kFreqSpinIds[i]);
            put(gl, r, label(0, "&TX frequency (kHz):"), edit(kFreqIds[i], false), m_freqSpin[i]);
            // The two limits are separate labels here and go in through a nested layout. The put
            // helper takes only widgets, so the row is advanced by hand.
            auto* lim = new QHBoxLayout;
            const int lowId = i == 0 ? kDivLow1 : kDivLow2, highId = i == 0 ? kDivHigh1 : kDivHigh2;
            lim->addWidget(label(lowId, ""));
            lim->addWidget(label(highId, ""));
            gl->addWidget(label(0, "TX frequency limits:"), r, 0);
            gl->addLayout(lim, r++, 1);
            combo(kStepIds[i])->hide();
            label(kStepTextIds[i], "")->hide();
            put(gl, r, label(0, "RX frequency (kHz):"), edit(kRxIds[i], true));
        }
        m_powerSpin[i] = spin(kPowerSpinIds[i]);
        put(gl, r, label(0, "Maxim&um TX power (dBm):"), edit(kPowerIds[i], false), m_powerSpin[i]);
        put(gl, r, label(i == 0 ? kPowerLimitsLabel : 0, "TX power limits:"), label(kPowerLimitIds[i], ""));
        auto* on = new QCheckBox(i == 0 ? QStringLiteral("T&X power") : QStringLiteral("TX p&ower"), this);
        addControl(kTxOnIds[i], on);
        gl->addWidget(on, r++, 1);
        put(gl, r, label(0, "&ALCQ/ATPC set point:"), edit(kSetPointIds[i], false));
        if (m_bDiversity) {
            auto* l = label(i == 0 ? kScramblerLabel : kScramblerLabel2, "&Scrambler:");
            auto* c = combo(kDivScramblerIds[i]);
            put(gl, r, l, c);
            l->hide();
            c->hide();
        }
        units->addWidget(g);
        const int index = i;
        // The limits are read at the moment of the press, so a range changed by UpdateLimits
        // applies at once. When SpinPress gives no value, spin and edit box stay as they are;
        // otherwise both are set together and agree.
        m_powerSpin[i]->onDeltaPos([this, index](int pos, int delta) {
            const auto next = SpinPress(pos, delta, m_powerLow[index], m_powerHigh[index]);
            if (next) {
                m_powerSpin[index]->setPosition(*next);
                setItemText(kPowerIds[index], std::to_string(*next));
            }
            return false;
        });
    }
    layout->addLayout(units);
    auto* modify = new QCheckBox(QStringLiteral("Modify the settings for these operating outdoor units"), this);
    addControl(kModify, modify);
    layout->addWidget(modify);
    modify->setVisible(false);
    layout->addStretch();
    // Qt emits toggled also when code changes the box, but activated only on a user's choice. The
    // selection changes made inside OnModulationChange therefore do not start it again.
    connect(modify, &QCheckBox::toggled, this, [this] { OnModify(); });
    connect(mc, qOverload<int>(&QComboBox::activated), this, [this] { OnModulationChange(); });
}

// Fills the unit numbers, unit pointers, active index and capability flags that the rest of the
// page relies on. In the wizard, the far end found under the slot name overrides the number passed
// in; if none is found, that number stands.
void CZentriPairPage::ChooseUnits(unsigned unit) {
    if (m_bWizard) {
        if (CQelNe* ne = Ne())
            if (CQelFe* fe = ne->FindFeFromSlotName(m_strSlot.c_str())) unit = fe->GetFeNumber();
    }
    if (CQel* model = Model()) {
        if (m_bWizard)
            model->QueryOperatingModeFut(m_nOperatingMode);
        else
            model->QueryOperatingMode(m_nOperatingMode);
    }
    // Stays empty in the wizard, without a connection, for slot 0, or when no far end is found at
    // the slot. ActiveUnit then has only the pair's own data to decide from.
    std::optional<unsigned> transmitting;
    if (Connected() && !m_bWizard)
        if (const unsigned char slot = TransmitterSlot(); slot != 0)
            if (CQelNe* ne = Ne())
                if (CQelFe* fe = ne->FindFe(static_cast<BYTE>(slot))) transmitting = fe->GetFeNumber();
    const PairInfo pair = ProtectedPair(unit, m_bWizard);
    m_unit = {pair.first, pair.second};
    const unsigned active = radiohop::ActiveUnit(transmitting, pair.first, pair.second, pair.secondActive);
    // Index 1 needs a second unit that differs from the first. Units 7 and 8 with 8 active give 1;
    // units 7 and 7 give 0, although the active number equals the second.
    m_active = active == pair.second && pair.second != pair.first ? 1 : 0;
    // The cast leaves null for a unit that is not found or is of another type, so m_fe has to be
    // tested before a call through it.
    for (int i = 0; i < 2; ++i) m_fe[i] = dynamic_cast<CQelOrnisFe*>(FindUnit(m_unit[i]));
    // One capable unit is enough to offer modulation, but a mismatch makes OnModulationChange turn
    // 16-state down. With c0 true and c1 false both flags are set; with both true only
    // m_bModulation is.
    const bool c0 = HasCapability(54, m_unit[0]), c1 = HasCapability(54, m_unit[1]);
    m_bModulation = c0 || c1;
    m_bMismatch = c0 != c1;
    m_bScrambler = HasCapability(60, m_unit[0]) && HasCapability(60, m_unit[1]);
    CQelFe* p0 = m_fe[0] ? m_fe[0]->GetParentFe() : nullptr;
    CQelFe* p1 = m_fe[1] ? m_fe[1]->GetParentFe() : nullptr;
    // This second test applies only when both units have a parent with a nonzero number. Otherwise
    // the result of the capability test above stands.
    if (m_bScrambler && p0 && p1 && p0->GetFeNumber() != 0 && p1->GetFeNumber() != 0)
        m_bScrambler = TypeText(p0) == "ORVU 19" && HasCapability(66, p0) && HasCapability(66, p1);
}

// A shared field binds to the active unit's item alone, yet the items of both units are
// registered, because the standby's values are compared and overwritten when the page is
// confirmed.
void CZentriPairPage::BindItems() {
    CQelOrnisFe* act = m_fe[m_active];
    CQelOrnisFe* sby = m_fe[1 - m_active];
    const unsigned actUnit = m_unit[m_active], sbyUnit = m_unit[1 - m_active];
    BindItem<CCfgCtrlCombo>(kInterleave, FindItem(act, 1110));
    BindItem<CCfgCtrlCombo>(kAutoPower, FindItem(act, 1108));
    if (m_bModulation) {
        BindItem<CCfgCtrlCombo>(kModulation, FindItem(act, 1534));
        BindItem<CCfgCtrlCombo>(kCurrentModCombo, FindItem(act, 1535));
    }
    for (int i = 0; i < 2; ++i) {
        // No control shows these range texts directly; UpdateLimits draws on them. The page owns
        // them and hands the actor raw pointers, so they must stay alive for as long as the actor
        // uses them.
        m_freqRange[i] = std::make_unique<CCfgString>(20220u, nullptr);
        m_powerRange[i] = std::make_unique<CCfgString>(20221u, nullptr);
    }
    // Modulation is registered first in the node settings and last in the wizard. The frequency
    // range text is requested for the active unit only, as both units share one frequency in that
    // case.
    auto sharedOf = [&](CQelOrnisFe* fe, unsigned u, bool withText) {
        if (m_bModulation && !m_bWizard) {
            Register(FindItem(fe, 1534), u);
            Register(FindItem(fe, 1535), u);
        }
        if (!m_bDiversity) Register(FindItem(fe, 1105), u);
        Register(FindItem(fe, 1110), u);
        Register(FindItem(fe, 1108), u);
        if (!m_bDiversity) {
            Register(FindItem(fe, 1106), u);
            Register(FindItem(fe, 1280), u);
        }
        if (m_bModulation && m_bWizard) {
            Register(FindItem(fe, 1534), u);
            Register(FindItem(fe, 1535), u);
        }
        if (!m_bDiversity && m_bScrambler) Register(FindItem(fe, 1564), u);
        if (withText && !m_bDiversity) GetPageActor().AddCfgObject(m_freqRange[m_active].get(), static_cast<int>(u));
    };
    // Registers and binds what a unit holds for itself. With diversity this includes the
    // frequencies, the step and the scrambler, which are otherwise shared fields bound to the
    // active unit.
    auto perUnit = [&](int i) {
        if (m_bDiversity) {
            for (unsigned id : {1105u, 1106u, 1280u}) Register(FindItem(m_fe[i], id), m_unit[i]);
            BindItem<CCfgCtrlUInt>(kFreqIds[i], FindItem(m_fe[i], 1105));
            BindItem<CCfgCtrlUInt>(kRxIds[i], FindItem(m_fe[i], 1106));
            BindItem<CCfgCtrlCombo>(kStepIds[i], FindItem(m_fe[i], 1280));
        }
        for (unsigned id : {1107u, 1104u, 1109u}) Register(FindItem(m_fe[i], id), m_unit[i]);
        BindItem<CCfgCtrlInt>(kPowerIds[i], FindItem(m_fe[i], 1107));
        BindItem<CCfgCtrlCheck>(kTxOnIds[i], FindItem(m_fe[i], 1104));
        BindItem<CCfgCtrlInt>(kSetPointIds[i], FindItem(m_fe[i], 1109));
        if (m_bDiversity) {
            if (m_bScrambler) {
                Register(FindItem(m_fe[i], 1564), m_unit[i]);
                BindItem<CCfgCtrlCombo>(kDivScramblerIds[i], FindItem(m_fe[i], 1564));
            }
            GetPageActor().AddCfgObject(m_freqRange[i].get(), static_cast<int>(m_unit[i]));
        }
        GetPageActor().AddCfgObject(m_powerRange[i].get(), static_cast<int>(m_unit[i]));
    };
    if (!m_bDiversity) {
        BindItem<CCfgCtrlUInt>(kTxFreq1, FindItem(act, 1105));
        BindItem<CCfgCtrlUInt>(kRxFreq1, FindItem(act, 1106));
        BindItem<CCfgCtrlCombo>(kStep1, FindItem(act, 1280));
        if (m_bScrambler) BindItem<CCfgCtrlCombo>(kScramblerShared, FindItem(act, 1564));
        sharedOf(act, actUnit, true);
        sharedOf(sby, sbyUnit, false);
        perUnit(0);
        perUnit(1);
    } else if (!m_bWizard) {
        sharedOf(act, actUnit, false);
        sharedOf(sby, sbyUnit, false);
        perUnit(0);
        perUnit(1);
    } else {
        perUnit(0);
        perUnit(1);
        sharedOf(act, actUnit, false);
        sharedOf(sby, sbyUnit, false);
    }
    // Item 1230 belongs to the unit's parent and is registered per bus. Bus 0 means none was
    // found, as in onSetActive, so nothing is registered then.
    if (m_bModulation && !m_bWizard && act && act->GetParentFe()) {
        const unsigned bus = BusOfRadio(actUnit, 0);
        if (bus) RegisterItem(act->GetParentFe()->GetFeNumber(), 1230, static_cast<int>(bus));
    }
    // One group per item id ties the two units' copies together. With diversity the frequency and
    // the scrambler are left out, since each unit has its own field for them.
    std::vector<unsigned> groups;
    if (!m_bDiversity) groups = {1105, 1110, 1108};
    else groups = {1110, 1108};
    if (!m_bDiversity && m_bScrambler) groups.push_back(1564);
    if (m_bModulation) {
        groups.push_back(1534);
        groups.push_back(1535);
    }
    for (unsigned id : groups) {
        CCfgSharedGroup* g = AddSharedGroup();
        for (int i = 0; i < 2; ++i)
            if (CCfgObject* item = FindItem(m_fe[i], id)) AddToGroup(g, item);
    }
}

// Recomputes the ranges for the modulation now selected. The first loop gathers limits and known
// flags, the second shows the power limits, and the last sets the step, the frequency spin and the
// limit texts from them, so their order matters. Without a connection the power limits remain
// those of the item definition.
void CZentriPairPage::UpdateLimits() {
    const int modulation = ComboAttr(Binder(kModulation));
    const bool connected = Connected();
    for (int i = 0; i < 2; ++i) {
        auto* power = dynamic_cast<CCfgInt*>(BoundItem(kPowerIds[i]));
        std::tie(m_powerLow[i], m_powerHigh[i]) = DefinitionLimits(power);
        m_bPowerKnown[i] = false;
        if (!connected) continue;
        // Each unit keeps its own limits and its own known flag: one failing query leaves the
        // other unit's limits as the node gave them.
        bool freqOk = true;
        const int f = FreqIndexOf(i);
        if (m_bDiversity || i == m_active) {
            unsigned long low = 0, high = 0;
            // Both bounds stay 0 if the unit is not asked. When FrequencyLimitSource does not
            // accept them, the range text is parsed instead; a text that does not parse keeps the
            // earlier limits and clears the known flag.
            if (m_bModulation && m_fe[i]) m_fe[i]->GetTxFrequencyRange(m_nCapacity, modulation, low, high);
            if (FrequencyLimitSource(low, high, false) != LimitSource::Model) {
                const auto t = ParseFrequencyRange(ItemText(m_freqRange[f].get()));
                if (t) std::tie(low, high) = *t;
                else freqOk = false;
            }
            if (freqOk) {
                m_freqLow[f] = low;
                m_freqHigh[f] = high;
            }
            m_bFreqKnown[f] = freqOk;
        } else {
            // The standby is not asked for a frequency range when the frequency is shared. It
            // passes if the active unit is already known or limits have been filled in.
            freqOk = m_bKnown[m_active] || (m_freqLow[f] != 0 && m_freqHigh[f] != 0);
        }
        const PowerRange p = NearPowerRange(m_fe[i], m_bModulation, m_nCapacity, modulation, m_powerRange[i].get());
        if (p.known) {
            m_powerLow[i] = p.low;
            m_powerHigh[i] = p.high;
            m_bPowerKnown[i] = true;
        }
        // This flag needs both ranges and is not cleared here, so it survives a later failed
        // query. The separate power and frequency flags follow the latest query made while
        // connected.
        if (freqOk && p.known) m_bKnown[i] = true;
    }
    for (int i = 0; i < 2; ++i) {
        auto* power = dynamic_cast<CCfgInt*>(BoundItem(kPowerIds[i]));
        std::string unitText;
        if (power) power->GetUnit(unitText);
        // A range the node did not give is not shown as its own (the item definition's bounds).
        std::string limits;
        // With limits -5 and 20 and the unit text dBm the label reads "-5dBm...20dBm". Without a
        // connection it is empty.
        if (connected)
            limits = m_bPowerKnown[i] ? std::to_string(m_powerLow[i]) + unitText + "..." +
                                            std::to_string(m_powerHigh[i]) + unitText
                                      : std::string("Not read");
        setItemText(kPowerLimitIds[i], limits);
        m_powerSpin[i]->setSpinRange(m_powerLow[i], m_powerHigh[i]);
    }
    ShowDlgItem(kPowerLimitsLabel, connected);
    // With a shared frequency there is one pass: the controls are those of index 0, while the
    // limits and step are those of the active unit. If unit index 1 is active, i is 0 and f is 1.
    for (int i = 0; i < (m_bDiversity ? 2 : 1); ++i) {
        const int f = m_bDiversity ? i : m_active;
        auto* step = dynamic_cast<CCfgCtrlCombo*>(Binder(kStepIds[i]));
        const int stepAttr = qelhop::Attr(m_bDiversity ? BoundItem(kStepIds[i]) : BoundItem(kStep1));
        // A known unit with step attribute 0 selects entry 0; attribute 1 selects entry 1. While
        // the unit is not known, entry 1 is selected and the step is computed from attribute 1, so
        // the combo and m_step agree.
        if (step) step->SetCurSel(m_bKnown[m_bDiversity ? i : m_active] && stepAttr == 0 ? 0 : 1);
        m_step[f] = StepOfAttribute(m_bKnown[m_bDiversity ? i : m_active] ? stepAttr : 1);
        if (auto* c = control<QComboBox>(kStepIds[i])) setItemText(kStepTextIds[i], c->currentText().toStdString());
        // The sub-band of the frequency shown bounds the spin only where the node gave no frequency range.
        if (!m_bFreqKnown[f] && m_fe[m_bDiversity ? i : m_active])
            if (const auto v = ParseUnsigned(itemText(kFreqIds[i]))) {
                // The first call finds the sub-band of the frequency in the edit box, the second
                // reads its bounds. Both must succeed, so a frequency that belongs to no sub-band
                // leaves the earlier limits in place.
                int sb = 0;
                unsigned long lo = 0, hi = 0, grid = 0;
                if (CQelOrnisFe::CheckTxFrequency(sb, *v) >= 0 && CQelOrnisFe::GetSubBandData(lo, hi, grid, sb) >= 0) {
                    m_freqLow[f] = lo;
                    m_freqHigh[f] = hi;
                }
            }
        if (m_freqSpin[i]) {
            m_freqSpin[i]->setSpinRange(static_cast<int>(m_freqLow[f]), static_cast<int>(m_freqHigh[f]));
            m_freqSpin[i]->setStep(static_cast<int>(m_step[f]));
        }
        // Without the node's range the spin keeps the sub-band table's bounds, which are not the node's.
        const bool shown = !connected || m_bFreqKnown[f];
        // For limits 100 and 200 the diversity labels read "100..." and "200kHz" side by side,
        // while the shared field reads "100...200 kHz".
        if (m_bDiversity) {
            setItemText(i == 0 ? kDivLow1 : kDivLow2, shown ? std::to_string(m_freqLow[f]) + "..." : "Not read");
            setItemText(i == 0 ? kDivHigh1 : kDivHigh2, shown ? std::to_string(m_freqHigh[f]) + "kHz" : "");
        } else {
            setItemText(kFreqLimits, shown ? std::to_string(m_freqLow[f]) + "..." + std::to_string(m_freqHigh[f]) + " kHz"
                                           : std::string("Not read"));
        }
    }
}

// Sets spin and edit box to the same value, so that the next spin press starts from what is shown.
// When ClampPower gives no value, both are left alone. The limits must be current, hence the call
// to UpdateLimits before it.
void CZentriPairPage::ClampTxPower(int i) {
    const auto v = ClampPower(itemText(kPowerIds[i]), m_powerLow[i], m_powerHigh[i]);
    if (!v) return;
    m_powerSpin[i]->setPosition(*v);
    setItemText(kPowerIds[i], std::to_string(*v));
}

// Exactly one of the combo and the fixed depth text is shown, depending on the modulation
// selected. In the wizard the combo also needs the modify box to be checked.
void CZentriPairPage::UpdateInterleaveVisibility() {
    const bool shown = InterleaveShown(m_bModulation, ComboIndex(Binder(kModulation)));
    ShowDlgItem(kInterleave, shown);
    ShowDlgItem(kDepth4, !shown);
    if (m_bWizard) enableItem(kInterleave, shown && m_bModify);
}

// Setting the box raises toggled only if its state changes, so OnModify is called directly to
// cover a box that already had that state.
void CZentriPairPage::SetModify(bool on) {
    if (auto* c = control<QCheckBox>(kModify)) c->setChecked(on);
    OnModify();
}

// Copies the box into m_bModify, which also decides whether SaveToModel writes anything and what
// the summary lists. A missing box counts as unchecked.
void CZentriPairPage::OnModify() {
    auto* box = control<QCheckBox>(kModify);
    m_bModify = box && box->isChecked();
    std::vector<int> ids = {kInterleave, kPower1, kPowerSpin1, kPowerLimits1, kTxPowerOn1,
                            kPower2,     kPowerSpin2, kPowerLimits2, kTxPowerOn2};
    if (m_bDiversity) {
        for (int id : {kTxFreq1, kTxFreq2, kDivLow1, kDivHigh1, kDivLow2, kDivHigh2, kRxFreq1, kRxFreq2, kFreqSpin1,
                       kFreqSpin2})
            ids.push_back(id);
        if (m_bScrambler) ids.insert(ids.end(), {kScrambler1, kScrambler2});
    } else {
        ids.insert(ids.end(), {kTxFreq1, kFreqLimits, kRxFreq1});
        if (m_bScrambler) ids.push_back(kScramblerShared);
    }
    for (int id : ids) enableItem(id, m_bModify);
    if (m_bModulation) {
        enableItem(kModulation, m_bModify);
        enableItem(kCurrentMod, m_bModify);
    }
    // Comes last because it sets the interleave combo's enabled state again in the wizard, where
    // being shown counts as well as m_bModify.
    UpdateInterleaveVisibility();
}

// Entry 1 of the combo is 16-state. It is put back to entry 0, after a warning, when the bus
// capacity is too low or when only one unit of the pair has the modulation capability.
void CZentriPairPage::OnModulationChange() {
    auto* mod = dynamic_cast<CCfgCtrlCombo*>(Binder(kModulation));
    const bool sixteenAtStart = ComboIndex(mod) == 1;
    if (m_bModulation && sixteenAtStart && !m_bAllow16) {
        ModulationWarning(RhString(IDS_RH_MOD_CAPACITY), this);
        if (mod) mod->SetCurSel(0);
    }
    // The hot-standby page looks at the choice again; the diversity page tested it once, so there
    // both messages can come one after the other.
    const bool sixteen = m_bDiversity ? sixteenAtStart : ComboIndex(mod) == 1;
    if (m_bModulation && m_bMismatch && sixteen) {
        ModulationWarning(RhString(IDS_RH_MOD_BREAKS_HOP), this);
        if (mod) mod->SetCurSel(0);
    }
    // The limits depend on the final modulation, so they are refreshed after any fallback, and
    // only then are the power values fitted to them.
    UpdateLimits();
    ClampTxPower(0);
    ClampTxPower(1);
    if (m_bWizard)
        OnModify();
    else
        UpdateInterleaveVisibility();
}

// Brings the page up to date on each activation. Capacity and m_bAllow16 have to be settled before
// OnModulationChange, which uses both to judge the selection and to compute the limits.
bool CZentriPairPage::onSetActive() {
    if (auto* g = control<QGroupBox>(kSharedGroup))
        g->setTitle(fw::toQ(RhFormat(RhString(IDS_RH_DEFAULTS_FROM), {kSharedTitle, SlotName(m_fe[m_active])})));
    if (m_bWizard) {
        if (auto* c = control<QCheckBox>(kModify)) {
            // The wizard has no use for the choice: the box is checked and hidden, and OnModify is
            // called below in case it was checked already and raised no signal.
            c->setChecked(true);
            c->hide();
        }
        OnModify();
    }
    m_bSpinsInit = true;
    CRhBinderPage::onSetActive();
    if (m_bModulation) {
        m_bAllow16 = true;
        const unsigned actUnit = m_unit[m_active];
        unsigned bus = 0;
        int iu = 1;
        // Tries index 1, then index 2 only on an ORVU-based node, and stops at the first bus
        // found. If none is found, bus stays 0, the capacity is not updated and 16-state remains
        // allowed.
        for (; iu <= 2 && bus == 0; ++iu) {
            if (iu == 2 && !(Ne() && Ne()->IsORVUBasedNode())) break;
            bus = BusOfRadio(actUnit, iu);
        }
        if (bus && m_fe[m_active]) {
            // The wizard asks its host for the bus use, while the node settings take the capacity
            // from the unit. Without a host or a parent the wizard falls back to the unit as well.
            m_nCapacity = m_bWizard && m_pHost && m_fe[m_active]->GetParentFe()
                              ? m_pHost->GetBusUse(m_fe[m_active]->GetParentFe()->GetFeNumber(), bus)
                              : BusCapacity(m_fe[m_active], bus);
            if (!radiohop::SixteenStateAllowed(m_nCapacity)) m_bAllow16 = false;
        }
    }
    if (m_bWizard)
        OnModify();
    else
        UpdateInterleaveVisibility();
    // Must be read before OnModulationChange, which may force another entry. It is kept from the
    // first activation that finds a text, so that the summary can name the modulation the page
    // started with.
    if (m_bWizard && m_bModulation && m_nodeModulation.empty())
        if (auto* c = control<QComboBox>(kModulation)) m_nodeModulation = c->currentText().toStdString();
    OnModulationChange();
    CheckSharedSettings();
    // Only a refresh reveals the controls that BuildControls left hidden, and then only those the
    // capability flags allow.
    if (IsRefresh()) {
        enableItem(kAutoPower, HasCapability(1, m_unit[m_active]));
        if (m_nOperatingMode == 2)
            if (auto* g = control<QGroupBox>(kSecondGroup)) g->setTitle(fw::toQ(RhString(IDS_RH_OU1B)));
        if (m_bModulation) {
            ShowDlgItem(kModulation, true);
            ShowDlgItem(kModulationLabel, true);
            if (Connected()) {
                ShowComboText(*this, Binder(kCurrentModCombo), kCurrentModCombo, kCurrentMod);
                ShowDlgItem(kCurrentMod, true);
                ShowDlgItem(kCurrentModLabel, true);
            }
            if (CCfgObject* m = BoundItem(kModulation)) m->Save();
        }
        if (m_bScrambler) {
            if (m_bDiversity) {
                ShowScrambler(*this, kScrambler1, kScramblerLabel);
                ShowScrambler(*this, kScrambler2, kScramblerLabel2);
            } else {
                ShowScrambler(*this, kScramblerShared, kScramblerLabel);
            }
        }
    }
    return true;
}

void CZentriPairPage::ShowOwnFilledValues(bool) {
    if (m_bModulation && Connected()) ShowComboText(*this, Binder(kCurrentModCombo), kCurrentModCombo, kCurrentMod);
}

// Returns true when every field passes and stops at the first that does not, so the user gets one
// message at a time. Fields whose value was left not read are passed over.
bool CZentriPairPage::Checks() {
    auto freq = [this](int i) {
        if (radiohop::LeftNotRead(Binder(kFreqIds[i]))) return true;
        const int f = FreqIndexOf(i);
        CQelOrnisFe* fe = m_fe[m_bDiversity ? i : m_active];
        // The result 0 means the text is acceptable; any other value is the id of the message to
        // show. The sub-band test is handed over only when the limits are known or there is a
        // unit.
        const std::uint32_t id = CheckTxFrequency(itemText(kFreqIds[i]), m_bKnown[f], m_freqLow[f], m_freqHigh[f],
                                                  m_step[f], m_bKnown[f] || fe ? &InSubBand : nullptr);
        if (id == 0) return true;
        if (!m_bKnown[f] && !fe) return false;
        std::string text = RhString(id);
        // Only the off-grid message has places for the step and the two limits; the other
        // frequency messages are shown as they stand.
        if (id == IDS_RH_FREQ_OFF_GRID)
            text = RhFormat(text, {std::to_string(m_step[f]), std::to_string(m_freqLow[f]), std::to_string(m_freqHigh[f])});
        Stop(text, this);
        return false;
    };
    auto power = [this](int i) {
        if (radiohop::LeftNotRead(Binder(kPowerIds[i]))) return true;
        const std::uint32_t id = CheckTxPower(itemText(kPowerIds[i]), m_powerLow[i], m_powerHigh[i]);
        if (id == 0) return true;
        std::string text = RhString(id);
        if (id == IDS_RH_POWER_RANGE)
            text = RhFormat(text, {std::to_string(m_powerLow[i]), std::to_string(m_powerHigh[i])});
        Stop(text, this);
        return false;
    };
    if (m_bDiversity) return freq(0) && freq(1) && power(0) && power(1);
    return freq(0) && power(0) && power(1);
}

// A failed check keeps the base class from applying and activates the page again, so the user can
// correct the field.
bool CZentriPairPage::onApply() {
    if (Checks()) return CRhBinderPage::onApply();
    Reactivate();
    return false;
}

int CZentriPairPage::onWizardBack() {
    return Checks() ? 0 : -1;
}

// A modulation that differs from the current one is reported to the host as needing a reset. This
// is done after the checks, so a refused move does not report it.
int CZentriPairPage::onWizardNext() {
    if (!Checks()) return -1;
    if (m_bModulation && ComboIndex(Binder(kModulation)) != ComboIndex(Binder(kCurrentModCombo)) && m_pHost)
        m_pHost->SetResetNeeded();
    return 0;
}

namespace {
// A setting that both units should hold alike, with the wording used in the question put to the
// user.
struct SharedSetting {
    unsigned id;
    const char* name;
    bool interrupts;  // cuts the payload while it changes
};
}  // namespace

// Names the shared settings on which the units disagree although the user edited neither side. An
// item that is missing or was never read is no difference. The flag is true if at least one listed
// setting cuts the payload: a TX frequency difference sets it, a power control difference alone
// does not.
std::vector<std::string> CZentriPairPage::UneditedDifferences(bool& interrupts) {
    std::vector<SharedSetting> shared;
    if (!m_bDiversity) shared = {{1105, "TX frequency", true}, {1280, "TX frequency step", false}};
    shared.push_back({1110, "interleaving", true});
    shared.push_back({1108, "automatic TX power control (ALCQ/ATPC)", false});
    if (!m_bDiversity && m_bScrambler) shared.push_back({1564, "scrambler", false});
    if (m_bModulation) shared.push_back({1534, "modulation", true});
    interrupts = false;
    std::vector<std::string> out;
    for (const SharedSetting& s : shared) {
        CCfgObject* from = FindItem(m_fe[m_active], s.id);
        CCfgObject* to = FindItem(m_fe[1 - m_active], s.id);
        if (!from || !to || from->IsModified() || to->IsModified()) continue;
        // The frequency is compared as an unsigned value, the list settings by attribute. Both
        // sides must be known before either is dereferenced.
        const bool differ = s.id == 1105 ? qelhop::KnownUValue(from) && qelhop::KnownUValue(to) &&
                                               *qelhop::KnownUValue(from) != *qelhop::KnownUValue(to)
                                         : qelhop::KnownAttr(from) && qelhop::KnownAttr(to) &&
                                               *qelhop::KnownAttr(from) != *qelhop::KnownAttr(to);
        if (!differ) continue;
        out.emplace_back(s.name);
        interrupts |= s.interrupts;
    }
    return out;
}

// Copies shared values one way, from the active unit to the standby. With levelUnedited false only
// settings edited on the active unit are copied. Modulation is left to CommitModulation, because
// it can call for a reset.
void CZentriPairPage::CopyShared(bool levelUnedited) {
    CQelOrnisFe* act = m_fe[m_active];
    CQelOrnisFe* sby = m_fe[1 - m_active];
    // The standby takes the active unit's value. One never read is none to give; a standby never read
    // is no difference known, so it gets only what the user changed; one the user did not agree to set
    // alike keeps what it holds.
    auto due = [levelUnedited](CCfgObject* from, CCfgObject* to) {
        return to && (from->IsModified() || (levelUnedited && !to->HoldsNoNodeValue()));
    };
    if (!m_bDiversity) {
        CCfgObject* from = FindItem(act, 1105);
        CCfgObject* to = FindItem(sby, 1105);
        if (const std::optional<unsigned> v = qelhop::KnownUValue(from); v && due(from, to)) qelhop::SetUValue(to, *v);
    }
    // With diversity the frequency, the step and the scrambler belong to each unit, so they must
    // not be copied across.
    std::vector<unsigned> lists;
    if (!m_bDiversity) lists = {1280, 1110, 1108};
    else lists = {1110, 1108};
    if (!m_bDiversity && m_bScrambler) lists.push_back(1564);
    for (unsigned id : lists) {
        CCfgObject* from = FindItem(act, id);
        CCfgObject* to = FindItem(sby, id);
        if (const std::optional<int> v = qelhop::KnownAttr(from); v && due(from, to)) qelhop::SetAttr(to, *v);
    }
}

// Stores the modulation, brings the standby in line and arranges the resets a change needs. With
// ask true the user can still refuse and both units go back; with ask false the resets are
// attached without a question.
void CZentriPairPage::CommitModulation(bool ask, bool levelUnedited) {
    if (!m_bModulation) return;
    CCfgObject* actMod = FindItem(m_fe[m_active], 1534);
    CCfgObject* sbyMod = FindItem(m_fe[1 - m_active], 1534);
    if (!actMod) return;
    const bool edited = actMod->IsModified();
    // A modulation never read is no difference known and none to copy.
    const std::optional<int> act = qelhop::KnownAttr(actMod);
    const std::optional<int> sby = qelhop::KnownAttr(sbyMod);
    if (edited || (levelUnedited && act && sby && *act != *sby)) {
        Store({kModulation});
        if (sbyMod && act) qelhop::SetAttr(sbyMod, *act);
    }
    // Pending means that at least one unit's chosen modulation differs from the one it runs now.
    // If units hold 1 and 0 as chosen and both run 0, the first alone makes it true.
    bool pending = false;
    for (int i = 0; i < 2; ++i) {
        const std::optional<int> future = qelhop::KnownAttr(FindItem(m_fe[i], 1534));
        const std::optional<int> current = qelhop::KnownAttr(FindItem(m_fe[i], 1535));
        pending |= future && current && *future != *current;
    }
    // Both units get a reset tied to the write of item 1534, even if only one of them is pending.
    // Without a sheet actor there is nothing to attach to.
    auto attachResets = [this] {
        if (!GetSheetActor()) return;
        for (int i = 0; i < 2; ++i)
            GetSheetActor()->SetResetAfterWrite(static_cast<int>(m_unit[i]), 1534, -1, -1,
                                                new CPrgsResetRecord{20508, 45, IDS_RH_WARM_RESET_WAIT,
                                                                     static_cast<int>(m_unit[i])});
    };
    // The silent path also counts an edit that leaves nothing pending; the path with the question
    // needs a connection and a real difference.
    if (!ask) {
        if (edited || pending) attachResets();
        return;
    }
    if (!Connected() || !pending) return;
    // A future modulation that already differed from the current one is no question of this edit.
    if (!edited && !(sbyMod && sbyMod->IsModified())) return;
    // The units are added as command items for the time of the question and removed below,
    // whichever answer is given.
    if (m_bWizard && m_pHost)
        for (unsigned u : m_unit) m_pHost->AddCommandItem(u);
    if (AskYesNo(RhString(IDS_RH_MOD_QUESTION), this)) {
        attachResets();
    } else {
        // Both units go back: a standby left with the copied value would disagree with the node.
        actMod->Restore();
        actMod->ForgetEdit();
        if (sbyMod) {
            sbyMod->Restore();
            sbyMod->ForgetEdit();
        }
    }
    if (m_bWizard && m_pHost)
        for (unsigned u : m_unit) m_pHost->RemoveCommandItem(u);
}

// Stores the fields, levels the two units, commits the modulation and then lets the base class
// finish. The wizard skips the first two steps here, since SaveToModel does them.
void CZentriPairPage::onOK() {
    bool unitChanged = false;
    if (!m_bWizard) {
        for (int i = 0; i < 2; ++i) {
            if (CCfgObject* on = BoundItem(kTxOnIds[i])) unitChanged |= on->IsModified();
            if (m_bDiversity)
                if (CCfgObject* f = BoundItem(kFreqIds[i])) unitChanged |= f->IsModified();
        }
        // Controls that do not exist in the current layout have no binder, and Store passes over
        // them, so one list serves both layouts. Modulation is missing because CommitModulation
        // stores it.
        Store({kTxFreq1, kTxFreq2, kStep1, kStep2, kInterleave, kAutoPower, kScramblerShared, kScrambler1,
               kScrambler2, kPower1, kPower2, kTxPowerOn1, kTxPowerOn2, kSetPoint1, kSetPoint2});
    }
    // Units that disagree on what nobody edited are set alike only when the user says so.
    bool level = true;
    if (!m_bWizard) {
        bool interrupts = false;
        // The differences have to be collected before CopyShared, which would remove them. The
        // answer also goes to CommitModulation, so modulation is levelled only under the same
        // consent.
        const std::vector<std::string> differ = UneditedDifferences(interrupts);
        if (!differ.empty())
            level = AskSetAlike(differ, "The two units of this protected pair", "the active unit", this, interrupts);
        CopyShared(level);
    }
    CommitModulation(true, level);
    CRhBinderPage::onOK();
    if (unitChanged) tesk::cfgPageEnvironment().UpdateEquipmentView();
}

// Writes the wizard's choices to the items, and does nothing when the modify box is off. It asks
// no questions: the modulation is committed with ask false.
void CZentriPairPage::SaveToModel() {
    if (!m_bModify) return;
    // The wizard offers these as fixed values, so whatever the fields held is replaced. They are
    // set before updateData and Store so that both pick them up.
    if (auto* b = dynamic_cast<CCfgCtrlCombo*>(Binder(kAutoPower))) b->SetCurSel(0);
    setItemText(kSetPoint1, "40");
    setItemText(kSetPoint2, "40");
    updateData(true);
    Store({kTxFreq1, kTxFreq2, kInterleave, kAutoPower, kScramblerShared, kScrambler1, kScrambler2, kPower1, kPower2,
           kTxPowerOn1, kTxPowerOn2, kSetPoint1, kSetPoint2});
    CopyShared();
    CommitModulation(false);
    if (m_pHost)
        for (unsigned u : m_unit) m_pHost->RemoveCommandItem(u);
}

// Builds the tab-separated text for the wizard's summary. The first heading is used only when the
// settings stay unchanged; otherwise it follows the host's equipment code and is empty for codes
// other than 2 and 3.
std::string CZentriPairPage::GetSummaryText() {
    const std::string nl = "\r\n";
    std::string heading = "Protected Outdoor Units:";
    if (!m_bModify) return heading + nl + "    settings unchanged" + nl + nl;
    const int code = m_pHost ? m_pHost->ProtectionEquipment() : 0;
    if (code == 2)
        heading = "Two ZentriVantor OUs - Tarvex 1 and 2 in IUA";
    else if (code == 3)
        heading = "Two ZentriVantor OUs - Tarvex 1 in IUA and IUB";
    else
        heading.clear();
    auto comboText = [this](int id) {
        auto* c = control<QComboBox>(id);
        return c ? c->currentText().toStdString() : std::string();
    };
    auto on = [this](int id) {
        auto* c = control<QCheckBox>(id);
        return std::string(c && c->isChecked() ? "On" : "Off");
    };
    std::string s = heading + nl;
    if (!m_bDiversity) s += "\tTX frequency\t: " + itemText(kTxFreq1) + " kHz" + nl;
    s += "\tInterleaving\t: " + comboText(kInterleave) + nl;
    if (!m_bDiversity && m_bScrambler) s += "\tScrambler\t\t: " + comboText(kScramblerShared) + nl;
    if (m_bModulation) {
        // A modulation the bus capacity forces is a change the user did not make: the review says so.
        std::string modulation = comboText(kModulation);
        // All three conditions are needed: a low capacity alone is no change if the page started
        // with the same modulation, and with no starting text there is nothing to name.
        if (!m_bAllow16 && !m_nodeModulation.empty() && modulation != m_nodeModulation)
            modulation += " (changed from " + m_nodeModulation +
                          ": 16-state needs a Tarvex capacity of 8X2Mbit/s or more)";
        s += "\tModulation\t: " + modulation + nl;
    }
    s += nl;
    for (int i = 0; i < 2; ++i) {
        s += "\tOU" + std::to_string(i + 1) + " " + nl;
        if (m_bDiversity) s += "\tTX frequency\t: " + itemText(kFreqIds[i]) + " kHz" + nl;
        s += "\tMax TX power\t: " + itemText(kPowerIds[i]) + " dBm" + nl;
        s += "\tTX power\t\t: " + on(kTxOnIds[i]) + nl;
        if (m_bDiversity && m_bScrambler) s += "\tScrambler\t\t: " + comboText(kDivScramblerIds[i]) + nl;
        s += nl;
    }
    return s;
}
