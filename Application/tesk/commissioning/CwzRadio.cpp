/*
 * Builds two wizard pages that set up one outdoor radio each, one page class per radio family, and
 * carries their values from the controls to the model. Each constructor finds the unit, lays out
 * the controls and binds them to configuration items; activation then refreshes what is shown and
 * enabled, Next checks the input, and SaveToModel stores it. Both pages share one switch,
 * m_position.hopDown: it starts from the hop's state, is overwritten by the "Modify" box, and
 * while it is false nothing is stored. The second page also runs node commands on a worker, to
 * prepare the radio and to start the commissioning.
 */
#include "commissioning/CwzRadio.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "CfgItems/CfgInt.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "commissioning/CwzSheet.h"
#include "commissioning/CwzShown.h"
#include "farend/SetHopParams.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/ProtectionPage.h"
#include "radio-hop/PolviRadioPages.h"
#include "radio-hop/RadioKit.h"
#include "radio-hop/RadioRules.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/Interaction.h"
#include "units/LumoFe.h"
#include "units/OrnisFe.h"

using namespace radiohop;
using tesk::cfgPageEnvironment;
using tesk::Link;

namespace {

constexpr unsigned kWarmReset = 20508;  // "Warm reset command"

// An id of 0 marks a fixed caption that is not registered with the host; a label whose text or
// visibility changes later needs its own id.
QLabel* Label(fw::ControlHost& host, QWidget* parent, int id, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    if (id) host.addControl(id, l);
    return l;
}

}  // namespace

// Gathers where the radio sits and whether its hop may be in use. The hop state is looked up by
// the parent's number and the slot name, so a unit without a parent is looked up under number 0,
// and a unit not in the model gives the default position.
tesk::cwz::OuPosition RadioPosition(unsigned unit) {
    tesk::cwz::OuPosition p;
    CQelFe* fe = FindUnit(unit);
    if (!fe) return p;
    const std::string slot = SlotName(fe);
    BYTE b = 0;
    fe->GetFeSlotByte(b);
    p.ouSlot = b;
    unsigned parentNumber = 0;
    if (CQelFe* parent = fe->GetParentFe()) {
        BYTE pb = 0;
        parent->GetFeSlotByte(pb);
        p.iuSlot = pb;
        parentNumber = parent->GetFeNumber();
    }
    p.bus = tesk::cwz::BusFromSlot(slot);
    const auto state = tesk::protection::HopStateOf(parentNumber, slot);
    // A hop whose status the node did not give may be operating: its settings are guarded as such.
    p.hopNotRead = state == tesk::protection::HopState::NotRead;
    p.hopUp = state != tesk::protection::HopState::Down;
    p.hopDown = !p.hopUp;
    return p;
}

// ---- first family --------------------------------------------------------------------------------

CCwzPage08::CCwzPage08(CCwzPropertySheet& sheet, unsigned unit, int index)
    : CBinderPage(514, sheet.Runner(), sheet.Actor()),
      m_wizard(sheet),
      m_unit(unit),
      m_index(index),
      m_freqSpin(new RhSpin(this)),
      m_powerSpin(new RhSpin(this)) {
    setTitle("Commissioning Wizard");
    m_fe = dynamic_cast<CQelOrnisFe*>(FindUnit(unit));
    const std::string type = m_fe ? TypeText(m_fe) : std::string();
    m_title = tesk::cwz::RadioTitle(type == "Cordane" ? "Cordane" : "ZentriVantor", m_fe ? SlotName(m_fe) : "");
    m_modulation = HasCapability(54, unit);
    m_scrambler = HasCapability(60, unit);
    // The unit's own capability is not enough: the indoor unit above it must support the scrambler
    // too. A parent of type "TV" is stepped over to reach that unit, and a missing parent at
    // either level turns the option off.
    if (m_scrambler && m_fe) {
        CQelFe* parent = m_fe->GetParentFe();
        if (parent && TypeText(parent) == "TV") parent = parent->GetParentFe();
        m_scrambler = parent && TypeText(parent) == "ORVU 19" && HasCapability(66, parent);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label(*this, this, kTitle, m_title.c_str()));
    auto* grid = new QGridLayout;
    int row = 0;
    // Adds one grid row and moves on to the next. The buddy link lets the mnemonic of the caption,
    // such as Alt+T for "&TX", put the focus in the field beside it.
    auto line = [&](QLabel* label, QWidget* w, QWidget* extra = nullptr) {
        if (label) {
            label->setBuddy(w);
            grid->addWidget(label, row, 0);
        }
        grid->addWidget(w, row, 1);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
    };
    auto* freq = new QLineEdit(this);
    addControl(kTxFreq, freq);
    addControl(kFreqSpin, m_freqSpin);
    line(Label(*this, this, 0, "&TX frequency (kHz):"), freq, m_freqSpin);
    // This box stays hidden and disabled: it only holds the bound step entry, whose text
    // UpdateLimits copies to the visible label.
    auto* step = new QComboBox(this);
    addControl(kStep, step);
    step->hide();
    step->setEnabled(false);
    line(Label(*this, this, 0, "Step:"), Label(*this, this, kStepText, ""));
    line(Label(*this, this, 0, "TX frequency limits:"), Label(*this, this, kFreqLimits, ""));
    auto* power = new QLineEdit(this);
    addControl(kMaxPower, power);
    addControl(kPowerSpin, m_powerSpin);
    line(Label(*this, this, 0, "Maximum TX power (dBm):"), power, m_powerSpin);
    line(Label(*this, this, kPowerLimitsLabel, "TX power limits:"), Label(*this, this, kPowerLimits, ""));
    auto* on = new QCheckBox(QStringLiteral("TX &power on"), this);
    addControl(kTxPowerOn, on);
    line(nullptr, on);
    auto* interleave = new QComboBox(this);
    addControl(kInterleave, interleave);
    line(Label(*this, this, kInterleaveLabel, "Interleave status:"), interleave);
    auto* scrambler = new QComboBox(this);
    addControl(kScrambler, scrambler);
    auto* scramblerLabel = Label(*this, this, kScramblerLabel, "Scrambler:");
    line(scramblerLabel, scrambler);
    auto* modulation = new QComboBox(this);
    addControl(kModulation, modulation);
    auto* modulationLabel = Label(*this, this, kModulationLabel, "Modulation:");
    line(modulationLabel, modulation);
    auto* current = new QComboBox(this);
    current->hide();
    addControl(kCurrentModCombo, current);
    line(Label(*this, this, kCurrentModLabel, "Current modulation:"), Label(*this, this, kCurrentMod, ""));
    layout->addLayout(grid);
    auto* modify = new QCheckBox(QStringLiteral("Modify the settings for this operating outdoor unit"), this);
    addControl(kModify, modify);
    layout->addWidget(modify);
    layout->addStretch();
    // These rows start hidden, and onSetActive shows the ones the unit's capabilities allow.
    for (int id : {kScrambler, kScramblerLabel, kModulation, kModulationLabel, kCurrentMod, kCurrentModLabel})
        ShowDlgItem(id, false);
    SetPicture(544, 1100);

    connect(modify, &QCheckBox::clicked, this, [this] { OnModify(); });
    // The activated signal comes only from a user's choice, so OnModulationChange can set the box
    // back to entry 0 without calling itself again.
    connect(modulation, qOverload<int>(&QComboBox::activated), this, [this] { OnModulationChange(); });
    // Typing moves the spin positions along, so the next press starts from the text in the field
    // and not from an older value.
    connect(freq, &QLineEdit::textChanged, this, [this] { SyncSpins(); });
    connect(power, &QLineEdit::textChanged, this, [this] { SyncSpins(); });
    m_freqSpin->onDeltaPos([this](int, int delta) {
        const auto value = ParseUnsigned(itemText(kTxFreq));
        if (!value) return false;
        // The press is applied to the typed value rounded down to the step: with a step of 250,
        // 7000100 counts as 7000000. The usable test comes first, so SpinFrequency is not asked
        // when the value allows no spinning, and the text then stays as it is.
        const auto spin = tesk::cwz::FrequencySpinFor(*value, m_freqLow, m_freqHigh, m_step);
        unsigned long next = 0;
        if (!spin.usable ||
            !tesk::cwz::SpinFrequency(*value - *value % m_step, spin.position, spin.position + delta, m_freqLow,
                                      m_freqHigh, m_step, next))
            return false;
        setItemText(kTxFreq, std::to_string(next));
        return false;
    });
    m_powerSpin->onDeltaPos([this](int, int delta) {
        const auto value = ParseSigned(itemText(kMaxPower));
        if (!value) return false;
        // Without a result from SpinPress the field keeps its text; unreadable text is left alone
        // as well.
        const auto next = SpinPress(static_cast<int>(*value), delta, m_powerLow, m_powerHigh);
        if (next) setItemText(kMaxPower, std::to_string(*next));
        return false;
    });

    // The modulation first: it decides the limits.
    if (m_modulation) {
        Bind<CCfgCtrlCombo>(kModulation, unit, 1534);
        Bind<CCfgCtrlCombo>(kCurrentModCombo, unit, 1535);
    }
    Bind<CCfgCtrlUInt>(kTxFreq, unit, 1105);
    Bind<CCfgCtrlInt>(kMaxPower, unit, 1107);
    Bind<CCfgCtrlCombo>(kStep, unit, 1280);
    Bind<CCfgCtrlCheck>(kTxPowerOn, unit, 1104);
    Bind<CCfgCtrlCombo>(kInterleave, unit, 1110);
    if (m_scrambler) Bind<CCfgCtrlCombo>(kScrambler, unit, 1564);
    // The two range texts have no control of their own; UpdateLimits parses them when the model
    // gives no range. The page owns the objects and the actor gets plain pointers to them.
    m_freqRange = std::make_unique<CCfgString>(20220u, nullptr);
    m_powerRange = std::make_unique<CCfgString>(20221u, nullptr);
    GetPageActor().AddCfgObject(m_freqRange.get(), static_cast<int>(unit));
    GetPageActor().AddCfgObject(m_powerRange.get(), static_cast<int>(unit));
}

CCwzPage08::~CCwzPage08() = default;

// Takes the "Modify" box into hopDown and enables the fields to match. Since the box wins over the
// stored flag, onSetActive must set the box before the first call.
void CCwzPage08::EnableRule() {
    if (auto* modify = control<QCheckBox>(kModify)) m_position.hopDown = modify->isChecked();
    const bool apply = m_position.hopDown;
    for (int id : {kTxFreq, kFreqSpin, kMaxPower, kStepText, kFreqLimits, kPowerLimits, kPowerSpin, kTxPowerOn})
        enableItem(id, apply);
    if (m_scrambler) enableItem(kScrambler, apply);
    if (m_modulation) {
        enableItem(kModulation, apply);
        enableItem(kCurrentMod, apply);
    }
    // Whether the interleave row is shown depends on the selected modulation entry, so this method
    // has to run again after each modulation change.
    const bool shown = InterleaveShown(m_modulation, ComboIndex(Binder(kModulation)));
    ShowDlgItem(kInterleave, shown);
    ShowDlgItem(kInterleaveLabel, shown);
    enableItem(kInterleave, shown && apply);
}

void CCwzPage08::OnModify() { EnableRule(); }

// Works out the power and frequency limits, the step and their texts. The item's own minimum and
// maximum serve for power until a range is found, or -326 to 326 when there is no such item;
// ranges are looked up only while connected.
void CCwzPage08::UpdateLimits() {
    auto* power = dynamic_cast<CCfgInt*>(BoundItem(kMaxPower));
    m_powerLow = power ? static_cast<int>(power->GetMin()) : -326;
    m_powerHigh = power ? static_cast<int>(power->GetMax()) : 326;
    // Entry 1 stands for a step of 1 and holds whenever the limits are not known. Only known
    // limits together with a step attribute other than 1 select entry 0, which gives kDefaultStep.
    int stepEntry = 1;
    m_limitsKnown = false;
    if (Connected()) {
        unsigned long fl = 0, fh = 0;
        // The model is asked for the range at this capacity and modulation first. Only when its
        // answer is not usable as a source is the range text of the unit parsed instead.
        if (m_modulation && m_fe) m_fe->GetTxFrequencyRange(m_capacity, ComboAttr(Binder(kModulation)), fl, fh);
        bool freqOk = true;
        if (FrequencyLimitSource(fl, fh, false) != LimitSource::Model) {
            const auto text = ParseFrequencyRange(ItemText(m_freqRange.get()));
            freqOk = text.has_value();
            if (text) fl = text->first, fh = text->second;
        }
        int pl = 0, ph = 0;
        if (m_modulation && m_fe) m_fe->GetTxPowerRange(m_capacity, ComboAttr(Binder(kModulation)), pl, ph);
        bool powerOk = true;
        if (PowerLimitSource(pl, ph, false) != LimitSource::Model) {
            const auto text = ParsePowerRange(ItemText(m_powerRange.get()));
            powerOk = text.has_value();
            if (text) pl = text->first, ph = text->second;
        }
        m_freqLow = fl;
        m_freqHigh = fh;
        if (powerOk) m_powerLow = pl, m_powerHigh = ph;
        // Both ranges are needed. If either text cannot be parsed, the limits count as unknown,
        // the step stays 1 and SyncSpins takes the frequency limits from the sub-band of the typed
        // value.
        if (freqOk && powerOk) {
            m_limitsKnown = true;
            stepEntry = qelhop::Attr(BoundItem(kStep)) == 1 ? 1 : 0;
        }
    }
    // The entry must be selected before its text and index are read back below, because both the
    // label and m_step come from the box.
    if (auto* step = dynamic_cast<CCfgCtrlCombo*>(Binder(kStep))) step->SetCurSel(stepEntry);
    auto* stepBox = control<QComboBox>(kStep);
    setItemText(kStepText, stepBox ? stepBox->currentText().toStdString() : std::string());
    m_step = stepBox && stepBox->currentIndex() > 0 ? 1 : kDefaultStep;
    if (Connected()) {
        m_powerUnit.clear();
        if (power) power->GetUnit(m_powerUnit);
        setItemText(kPowerLimits, std::to_string(m_powerLow) + m_powerUnit + "..." + std::to_string(m_powerHigh) + m_powerUnit);
        ShowDlgItem(kPowerLimitsLabel, true);
    } else {
        m_powerUnit = "dBm";
        setItemText(kPowerLimits, "");
        ShowDlgItem(kPowerLimitsLabel, false);
    }
    // Must come before the limits text is written, since SyncSpins may replace m_freqLow and
    // m_freqHigh.
    SyncSpins();
    setItemText(kFreqLimits, std::to_string(m_freqLow) + "..." + std::to_string(m_freqHigh) + " kHz");
}

// Brings both spin controls in line with the typed values. A field that does not parse keeps its
// previous spin position, and an unparsed frequency also keeps the previous limits.
void CCwzPage08::SyncSpins() {
    if (const auto value = ParseUnsigned(itemText(kTxFreq))) {
        if (!m_limitsKnown && m_fe) {
            int sb = 0;
            unsigned long low = 0, high = 0, grid = 0;
            // Both calls must succeed before the limits change: the first finds the sub-band that
            // holds the frequency, the second reads its ends.
            if (CQelOrnisFe::CheckTxFrequency(sb, *value) >= 0 && CQelOrnisFe::GetSubBandData(low, high, grid, sb) >= 0)
                m_freqLow = low, m_freqHigh = high;
        }
        const auto spin = tesk::cwz::FrequencySpinFor(*value, m_freqLow, m_freqHigh, m_step);
        // The spin position does not hold the frequency itself, only a place in a small range of 0
        // to 2; a range of 0 to 0 leaves no room to move.
        m_freqSpin->setSpinRange(0, spin.usable ? 2 : 0);
        m_freqSpin->setPosition(spin.position);
    }
    m_powerSpin->setSpinRange(m_powerLow, m_powerHigh);
    if (const auto p = ParseSigned(itemText(kMaxPower))) m_powerSpin->setPosition(static_cast<int>(*p));
}

// Refuses modulation entry 1 when the bus capacity rules it out, then brings everything that
// depends on the modulation up to date. The limits are renewed before the power is clamped, or the
// value would be held to the range of the previous modulation. onSetActive calls this too, so the
// warning can also appear on entering the page.
void CCwzPage08::OnModulationChange() {
    if (m_modulation && ComboIndex(Binder(kModulation)) == 1 && !m_allow16) {
        ModulationWarning(RhString(IDS_RH_MOD_CAPACITY), this);
        if (auto* b = dynamic_cast<CCfgCtrlCombo*>(Binder(kModulation))) b->SetCurSel(0);
    }
    UpdateLimits();
    if (const auto v = ClampPower(itemText(kMaxPower), m_powerLow, m_powerHigh)) setItemText(kMaxPower, std::to_string(*v));
    EnableRule();
}

void CCwzPage08::ShowOwnFilledValues(bool) {
    if (m_modulation && Connected()) ShowComboText(*this, Binder(kCurrentModCombo), kCurrentModCombo, kCurrentMod);
}

bool CCwzPage08::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizNext);
    if (auto* modify = control<QCheckBox>(kModify)) {
        // The box is set before EnableRule reads it back. Setting it from code does not emit
        // clicked, so OnModify does not run here. The box is visible only for a hop that may be
        // operating; for one that is down the settings apply anyway.
        modify->setChecked(m_position.hopDown);
        modify->setVisible(m_position.hopUp);
        if (m_position.hopNotRead) modify->setText(QString::fromStdString(tesk::cwz::kModifyNotReadText));
    }
    EnableRule();
    m_firstActivation = false;
    CBinderPage::onSetActive();
    if (m_modulation) {
        // Both values are worked out afresh on each activation, because the use of the bus may
        // have been changed on another page. A capacity of -1 means that no bus or parent unit was
        // found; capacities 1 and 2 forbid modulation entry 1.
        m_allow16 = true;
        m_capacity = -1;
        const unsigned bus = BusOfRadio(m_unit, 0);
        if (bus && m_fe && m_fe->GetParentFe()) {
            m_capacity = m_wizard.BusUse().Get(static_cast<int>(m_fe->GetParentFe()->GetFeNumber()), static_cast<int>(bus));
            if (m_capacity == 1 || m_capacity == 2) m_allow16 = false;
        }
    }
    // Runs again after the base activation, so the state of the fields follows the values now in
    // the controls; OnModulationChange then needs the m_allow16 and m_capacity set just above.
    EnableRule();
    OnModulationChange();
    if (m_modulation) {
        ShowDlgItem(kModulation, true);
        ShowDlgItem(kModulationLabel, true);
        if (Connected()) {
            ShowComboText(*this, Binder(kCurrentModCombo), kCurrentModCombo, kCurrentMod);
            ShowDlgItem(kCurrentMod, true);
            ShowDlgItem(kCurrentModLabel, true);
        }
        if (CCfgObject* m = BoundItem(kModulation)) m->Save();
    }
    if (m_scrambler) {
        ShowDlgItem(kScrambler, true);
        ShowDlgItem(kScramblerLabel, true);
        // The third scrambler entry is offered only if it is the current one. The count test keeps
        // a later activation from removing anything more.
        if (auto* c = control<QComboBox>(kScrambler); c && c->count() > 2 && c->currentIndex() != 2) c->removeItem(2);
    }
    return true;
}

// Checks the frequency first, then the power, and reports only the first failure. A check result
// of 0 means the value is accepted.
bool CCwzPage08::Validate() {
    // A setting the node did not give and the user left is not sent: there is nothing to check.
    const auto freqCheck = [this] {
        // With known limits the value is held to the range and the step. The callback lets
        // CheckTxFrequency ask instead whether the frequency falls in some sub-band.
        return CheckTxFrequency(itemText(kTxFreq), m_limitsKnown, m_freqLow, m_freqHigh, m_step,
                                [](unsigned long kHz) {
                                    int sb = 0;
                                    return CQelOrnisFe::CheckTxFrequency(sb, kHz) >= 0;
                                });
    };
    const std::uint32_t f = tesk::cwz::ShownNotRead(*this, kTxFreq) ? 0 : freqCheck();
    if (f != 0) {
        if (!m_limitsKnown && !m_fe) return false;
        std::string text = RhString(f);
        // Only this message has places for the step and the two limits; the other frequency
        // messages are shown as they are.
        if (f == IDS_RH_FREQ_OFF_GRID)
            text = RhFormat(text, {std::to_string(m_step), std::to_string(m_freqLow), std::to_string(m_freqHigh)});
        Stop(text, this);
        return false;
    }
    const std::uint32_t p = tesk::cwz::ShownNotRead(*this, kMaxPower)
                                ? 0
                                : CheckTxPower(itemText(kMaxPower), m_powerLow, m_powerHigh);
    if (p != 0) {
        std::string text = RhString(p);
        if (p == IDS_RH_POWER_RANGE) text = RhFormat(text, {std::to_string(m_powerLow), std::to_string(m_powerHigh)});
        Stop(text, this);
        return false;
    }
    return true;
}

// An operating hop left alone keeps the node's values, which are neither edited nor stored: only
// settings that apply are checked, or the user could not leave the page.
int CCwzPage08::onWizardBack() { return !SettingsApply() || Validate() ? 0 : fw::kStay; }

int CCwzPage08::onWizardNext() {
    if (SettingsApply() && !Validate()) return fw::kStay;
    // A choice that differs from the modulation in use needs a warm reset to take effect. The flag
    // belongs to the whole wizard and this page only ever sets it, so going on from another
    // radio's page does not lose it.
    if (m_modulation && ComboAttr(Binder(kModulation)) != ComboAttr(Binder(kCurrentModCombo)))
        m_wizard.resetNeeded = true;
    return 0;
}

// Stores the fields only if the settings apply. The modulation comes last, because a change to it
// also brings in the reset handling below.
void CCwzPage08::SaveToModel() {
    if (!m_position.hopDown) return;
    updateData(true);
    Store({kTxPowerOn, kTxFreq, kMaxPower, kInterleave});
    if (m_scrambler) Store({kScrambler});
    if (!m_modulation) return;
    Store({kModulation});
    CCfgObject* future = BoundItem(kModulation);
    // An unchanged modulation needs no reset, so the command list of the unit is left as it is.
    if (!future || !future->IsModified()) return;
    // Ties the warm reset to the write of item 1534, the modulation item bound in the constructor,
    // so that it follows that write for this unit.
    if (m_wizard.resetNeeded && GetSheetActor())
        GetSheetActor()->SetResetAfterWrite(static_cast<int>(m_unit), 1534, -1, -1,
                                            new CPrgsResetRecord{kWarmReset, 45, IDS_RH_WARM_RESET_WAIT,
                                                                 static_cast<int>(m_unit)});
    // The warm reset after the modulation write takes the place of a later unit reset.
    m_wizard.RemoveCommandItem(static_cast<int>(m_unit));
}

// Builds the text from what the controls show now, not from stored values. Only the page with
// index 1 asks for the heading, so several radios in one summary share it.
std::string CCwzPage08::GetSummaryText() {
    tesk::cwz::ZentriSummaryInput in;
    in.heading = m_index == 1;
    in.title = m_title;
    in.apply = m_position.hopDown;
    in.hopNotRead = m_position.hopNotRead;
    using tesk::cwz::TextShown;
    in.frequency = TextShown(*this, kTxFreq, itemText(kTxFreq));
    in.power = TextShown(*this, kMaxPower, itemText(kMaxPower));
    in.powerUnit = m_powerUnit;
    if (auto* c = control<QComboBox>(kInterleave)) in.interleave = TextShown(*this, kInterleave, c->currentText().toStdString());
    in.txOn = tesk::cwz::SwitchShown(*this, kTxPowerOn);
    in.scrambler = m_scrambler;
    if (auto* c = control<QComboBox>(kScrambler)) in.scramblerText = TextShown(*this, kScrambler, c->currentText().toStdString());
    in.modulation = m_modulation;
    if (auto* c = control<QComboBox>(kModulation)) in.modulationText = TextShown(*this, kModulation, c->currentText().toStdString());
    return tesk::cwz::ZentriSummary(in);
}

// ---- second family -------------------------------------------------------------------------------

CCwzPage09::CCwzPage09(CCwzPropertySheet& sheet, unsigned unit, int slot)
    : CRhBinderPage(515, sheet.Runner(), sheet.Actor()), m_wizard(sheet), m_unit(unit), m_slot(slot) {
    setTitle("Commissioning Wizard");
    m_fe = dynamic_cast<CQelLumoFe*>(FindUnit(unit));
    m_title = tesk::cwz::RadioTitle("PolviVantor", m_fe ? SlotName(m_fe) : "");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label(*this, this, kTitle, m_title.c_str()));
    auto* grid = new QGridLayout;
    int row = 0;
    auto line = [&](QLabel* label, QWidget* w) {
        if (label) {
            label->setBuddy(w);
            grid->addWidget(label, row, 0);
        }
        grid->addWidget(w, row++, 1);
    };
    auto* hopEnd = new QComboBox(this);
    addControl(kHopEnd, hopEnd);
    line(Label(*this, this, 0, "Hop end:"), hopEnd);
    line(Label(*this, this, 0, "Current hop end mode:"), Label(*this, this, kCurrentHopEnd, ""));
    auto* hopId = new QLineEdit(this);
    addControl(kHopId, hopId);
    line(Label(*this, this, 0, "Temporary Hop &ID:"), hopId);
    auto* interleave = new QComboBox(this);
    addControl(kInterleave, interleave);
    line(Label(*this, this, kInterleaveLabel, "Interleaving &status:"), interleave);
    auto* sync = new QCheckBox(QStringLiteral("Active s&ynchronisation"), this);
    addControl(kSync, sync);
    line(nullptr, sync);
    // Radio buttons with the same parent exclude each other in Qt, so following the toggled signal
    // of Autosearch alone is enough to know which of the two is chosen.
    auto* autosearch = new QRadioButton(QStringLiteral("Autosearch"), this);
    auto* manual = new QRadioButton(QStringLiteral("Manual channel selection"), this);
    addControl(kAutosearch, autosearch);
    addControl(kManual, manual);
    line(Label(*this, this, 0, "Commissioning mode:"), autosearch);
    line(nullptr, manual);
    layout->addLayout(grid);
    auto* modify = new QCheckBox(QStringLiteral("Modify the settings for this operating outdoor unit"), this);
    addControl(kModify, modify);
    layout->addWidget(modify);
    layout->addStretch();
    SetPicture(544, 1100);
    connect(modify, &QCheckBox::clicked, this, [this] { OnModify(); });
    // Unlike activated, currentIndexChanged also fires when code changes the selection, so the
    // synchronisation box follows a hop end filled in by CopyHopEnd as well.
    connect(hopEnd, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnHopEnd(); });
    connect(autosearch, &QRadioButton::toggled, this, [this](bool on) { m_autosearch = on; });

    // Without the unit nothing is bound and both hop-end pointers stay null, which is why the
    // later methods test them.
    if (!m_fe) return;
    // The box is bound to a list owned by the page and not to the unit's own hop-end item, because
    // the unit can report value 2, which is shown here as Master. CopyHopEnd carries the value in
    // and SaveToModel carries it back.
    m_hopEnd = std::make_unique<CCfgList>(10137u, 20401u, nullptr, false);
    BindItem<CCfgCtrlCombo>(kHopEnd, m_hopEnd.get());
    Register(m_hopEnd.get(), unit);
    m_hopEnd->SetStatusBits(0);
    m_unitHopEnd = dynamic_cast<CCfgList*>(RegisterItem(unit, 1136));
    BindItem<CCfgCtrlUInt>(kHopId, RegisterItem(unit, 1138));
    BindItem<CCfgCtrlCombo>(kInterleave, RegisterItem(unit, 1139));
    BindItem<CCfgCtrlCheck>(kSync, RegisterItem(unit, 1141));
}

CCwzPage09::~CCwzPage09() = default;

bool CCwzPage09::Master() const { return ComboAttr(Binder(kHopEnd)) == 1; }

// Needs a non-null m_unitHopEnd, which the callers test first. While connected, an item that has
// neither been read nor modified also counts as unread; offline, only the item's own mark decides.
bool CCwzPage09::UnitHopEndUnread() const {
    return m_unitHopEnd->HoldsNoNodeValue() ||
           (Connected() && !m_unitHopEnd->IsReadAlready() && !m_unitHopEnd->IsModified());
}

// Shows the unit's hop end as the current mode and preselects it in the box. If it is unread, the
// selection is left as it was.
void CCwzPage09::CopyHopEnd() {
    if (!m_unitHopEnd || !m_hopEnd) return;
    // A hop end the node did not give (or not yet) is shown not read, not as the list's first entry.
    if (UnitHopEndUnread()) {
        setItemText(kCurrentHopEnd, kCfgCtrlNotReadText);
        updateData(false);
        return;
    }
    const int v = m_unitHopEnd->GetFenkAttr();
    std::string text;
    if (m_unitHopEnd->TranslateFenkAttrToString(v, text)) setItemText(kCurrentHopEnd, text);
    // Value 2, the synchronising master, is selected as 1, so Master() holds for it too. A
    // negative value is not copied.
    if (v >= 0) m_hopEnd->SetFenkAttr(v == 2 ? 1 : v);
    updateData(false);
}

// Takes the "Modify" box into hopDown and enables the fields to match. The synchronisation box is
// missing from the list because it depends on the hop end as well, which OnHopEnd handles at the
// end.
void CCwzPage09::OnModify() {
    if (auto* modify = control<QCheckBox>(kModify)) m_position.hopDown = modify->isChecked();
    for (int id : {kHopEnd, kHopId, kInterleave, kAutosearch, kManual}) enableItem(id, m_position.hopDown);
    // The commissioning mode is carried out by commands to the node, so there is nothing to choose
    // while offline.
    if (!Connected()) {
        enableItem(kAutosearch, false);
        enableItem(kManual, false);
    }
    OnHopEnd();
}

// Synchronisation can be active only on a master, so for any other hop end the box is cleared and
// locked.
void CCwzPage09::OnHopEnd() {
    if (!Master()) {
        // A box the node did not give stays so: unticked, it would be sent as Off.
        if (!tesk::cwz::ShownNotRead(*this, kSync)) checkButton(kSync, 0);
        enableItem(kSync, false);
    } else {
        enableItem(kSync, m_position.hopDown);
    }
}

bool CCwzPage09::onInitDialog() {
    CRhBinderPage::onInitDialog();
    checkButton(m_autosearch ? kAutosearch : kManual, 1);
    if (auto* modify = control<QCheckBox>(kModify)) {
        // Set before OnModify below, which reads the box back into hopDown; the other way round
        // the hop's state would be lost.
        modify->setChecked(m_position.hopDown);
        modify->setVisible(m_position.hopUp);
        if (m_position.hopNotRead) modify->setText(QString::fromStdString(tesk::cwz::kModifyNotReadText));
    }
    OnModify();
    CopyHopEnd();
    return true;
}

bool CCwzPage09::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizNext);
    CRhBinderPage::onSetActive();
    // The hop end is copied once more after the first base activation. Later activations skip
    // this, so that coming back to the page does not overwrite the user's choice.
    if (m_firstActivation) {
        m_firstActivation = false;
        ShowDlgItem(kInterleave, true);
        ShowDlgItem(kInterleaveLabel, true);
        CopyHopEnd();
    }
    OnModify();
    return true;
}

int CCwzPage09::onWizardNext() {
    auto* item = dynamic_cast<CCfgUInt*>(BoundItem(kHopId));
    // Without a bound item the upper limit is the largest 32-bit value.
    const unsigned long max = item ? item->GetMax() : 4294967295UL;
    if (m_position.hopDown && !tesk::cwz::HopIdValid(itemText(kHopId), max)) {
        if (auto* edit = control<QLineEdit>(kHopId)) {
            edit->setFocus();
            edit->selectAll();
        }
        fw::interaction().message("Check that the values are between the limits.", fw::kOk, 0, this);
        return fw::kStay;
    }
    // Slave or Master decides the channel page and the search: the user chooses one the node did not give.
    if (m_position.hopDown && tesk::cwz::ShownNotRead(*this, kHopEnd)) {
        fw::interaction().message("The hop end of " + m_title + " could not be read. Choose Slave or Master.",
                                  fw::kOk | fw::kIconExclamation, 0, this);
        return fw::kStay;
    }
    // The summary page is requested even when the settings do not apply; the channel mode is then
    // worked out with hopDown false.
    m_wizard.AddSummaryPage(m_slot, tesk::cwz::ChannelModeFor(m_position.hopDown, m_autosearch, Master()));
    return 0;
}

// Stores the fields and writes the chosen hop end back to the unit's item, but only when it is a
// real change.
void CCwzPage09::SaveToModel() {
    if (!m_position.hopDown || !m_fe) return;
    updateData(true);
    Store({kHopEnd, kHopId, kInterleave, kSync});
    // Master shown for a synchronising master is no change; a hop end the node never gave is none to
    // compare the choice with.
    const int node = m_unitHopEnd ? m_unitHopEnd->GetFenkAttr() : -1;
    const int chosen = m_hopEnd ? m_hopEnd->GetFenkAttr() : -1;
    // Node 2 with Master (1) chosen is left alone, so the synchronising master keeps its value;
    // node 2 with 0 chosen, or node 0 with 1, is written. An unread hop end is written whatever
    // was chosen. The null tests come first because UnitHopEndUnread uses the pointer.
    if (m_unitHopEnd && m_hopEnd && (UnitHopEndUnread() || (node != chosen && !(node == 2 && chosen == 1)))) {
        m_unitHopEnd->SetFenkAttr(m_hopEnd->GetFenkAttr());
        m_unitHopEnd->SetAsModified();
    }
    // The page-local copy is no node item: only the unit's own hop-end item is sent.
    m_hopEnd->SetStatusBits(0);
}

// Reads the radio's present mode, then switches the radio to commissioning. It does nothing, and
// leaves the result at 0, unless the settings apply and the node is connected.
void CCwzPage09::PrepareOnNode() {
    m_prepareResult = 0;
    if (!m_position.hopDown || !m_fe || cfgPageEnvironment().ConnectionState() != 2 || !Link()) return;
    unsigned before = 1, state = 0;
    bool scanned = false;
    // The steps run in this order so that the mode before the switch is known. If the scan fails,
    // the switch is not tried and no mode is noted. The lambda writes to local variables by
    // reference, so it must finish before RunOnWorker returns.
    m_prepareResult = RunOnWorker(-1, true, [&](CQelProgressInfo& p) {
        const long r = m_fe->ScanRadioState(Link(), before, &p);
        if (r < 0) return r;
        scanned = true;
        return m_fe->PrepareRadioCommissioning(Link(), state, &p);
    }, this);
    // Noted whatever the switch's answer: one whose answer was lost may have been taken.
    if (scanned) m_wizard.NoteRadioMode(m_unit, before);
    const std::string failure =
        tesk::cwz::RadioOperationFailure("Preparing the commissioning", m_title, m_prepareResult);
    if (!failure.empty()) fw::interaction().message(failure, fw::kOk | fw::kIconError, 0, this);
}

// Starts the search or the manual mode, as chosen on the page, and passes the node's result to the
// caller without showing a message. A result of 0 is also returned when there was nothing to
// start.
long CCwzPage09::StartCommissioning() {
    if (!m_position.hopDown || !m_fe || !Link() || cfgPageEnvironment().ConnectionState() != 2) return 0;
    return RunOnWorker(-1, true, [&](CQelProgressInfo& p) {
        return m_autosearch ? m_fe->GotoAutoSearchCommissioning(Link(), &p)
                            : m_fe->GotoManualCommissioning(Link(), &p);
    }, this);
}

// Builds the text from what the controls show now; only the page for slot 1 asks for the heading.
std::string CCwzPage09::GetSummaryText() {
    tesk::cwz::PolviSummaryInput in;
    in.heading = m_slot == 1;
    in.title = m_title;
    in.apply = m_position.hopDown;
    in.hopNotRead = m_position.hopNotRead;
    using tesk::cwz::TextShown;
    if (auto* c = control<QComboBox>(kHopEnd)) in.hopEnd = TextShown(*this, kHopEnd, c->currentText().toStdString());
    in.hopId = TextShown(*this, kHopId, itemText(kHopId));
    if (auto* c = control<QComboBox>(kInterleave)) in.interleave = TextShown(*this, kInterleave, c->currentText().toStdString());
    in.sync = tesk::cwz::SwitchShown(*this, kSync);
    return tesk::cwz::PolviSummary(in);
}
