// The "Radio" pages of a protected pair of first-family outdoor units: the hot-standby page (one TX
// frequency for both) and the diversity page (each unit its own). Shared settings are shown from the
// active unit and copied to the standby unit on OK; the commissioning wizard uses them too.
#pragma once
#include <vector>
#include <array>
#include <memory>
#include <string>

#include "radio-hop/RhBinderPage.h"

class CCfgString;
class CQelOrnisFe;
namespace radiohop {
class RhSpin;
}

// What the commissioning wizard offers the pages it builds.
class CZentriPairWizardHost {
public:
    virtual ~CZentriPairWizardHost() = default;
    virtual void AddCommandItem(unsigned unit) = 0;
    virtual void RemoveCommandItem(unsigned unit) = 0;
    // The bus use the wizard plans for a bus of an indoor unit (capacity code 1..4, -1 unknown).
    virtual int GetBusUse(unsigned indoorUnit, unsigned bus) = 0;
    virtual void SetResetNeeded() = 0;
    // Code of the protection equipment of the wizard's network element.
    virtual int ProtectionEquipment() = 0;
};

class CZentriPairPage : public CRhBinderPage {
public:
    enum : int {
        kTxPowerOn1 = 104,
        kAutoPower = 105,
        kTxPowerOn2 = 106,
        kPower1 = 107,
        kSetPoint1 = 108,
        kInterleave = 109,
        kPower2 = 110,
        kSetPoint2 = 111,
        kCurrentModCombo = 112,
        kFreqSpin1 = 115,
        kPowerSpin1 = 116,
        kPowerSpin2 = 117,
        kFreqSpin2 = 118,
        kTxFreq1 = 180,
        kRxFreq1 = 181,
        kTxFreq2 = 182,
        kRxFreq2 = 183,
        kStep1 = 221,
        kStep2 = 222,
        kStepText1 = 288,
        kStepText2 = 289,
        kPowerLimits1 = 302,
        kPowerLimitsLabel = 303,
        kPowerLimits2 = 304,
        kSecondGroup = 314,
        kDivLow1 = 315,
        kDivLow2 = 316,
        kDivHigh2 = 317,
        kModulation = 331,
        kCurrentMod = 453,
        kCurrentModLabel = 454,
        kModulationLabel = 455,
        kScramblerLabel = 472,
        kScramblerShared = 473,
        kScrambler2 = 475,
        kScrambler1 = 476,
        kSharedGroup = 606,
        kFreqLimits = 1114,
        kDivHigh1 = 1115,
        kModify = 1125,
        kDepth4 = 1116,
        // The second unit's scrambler label on the diversity page.
        kScramblerLabel2 = 1117,
    };

    bool onSetActive() override;
    void ShowOwnFilledValues(bool afterRead) override;
    bool onApply() override;
    void onOK() override;
    int onWizardBack() override;
    int onWizardNext() override;
    void SaveToModel() override;
    std::string GetSummaryText() override;

    void OnModulationChange();
    void OnModify();
    void SetWizardHost(CZentriPairWizardHost* host) { m_pHost = host; }

    unsigned FirstUnit() const { return m_unit[0]; }
    unsigned SecondUnit() const { return m_unit[1]; }
    unsigned ActiveUnit() const { return m_unit[m_active]; }
    unsigned StandbyUnit() const { return m_unit[1 - m_active]; }
    bool ModulationSupported() const { return m_bModulation; }
    bool ModulationMismatch() const { return m_bMismatch; }
    bool LimitsKnown(int index) const { return m_bKnown[index]; }
    int PowerLow(int index) const { return m_powerLow[index]; }
    int PowerHigh(int index) const { return m_powerHigh[index]; }
    unsigned long FrequencyLow(int index) const { return m_freqLow[index]; }
    unsigned long FrequencyHigh(int index) const { return m_freqHigh[index]; }
    void SetModify(bool on);

protected:
    CZentriPairPage(int dialogId, unsigned unit, CPrgs* runner, CPrgsCfgActor* actor, bool diversity, bool wizard);
    ~CZentriPairPage() override;

private:
    void BuildControls();
    void ChooseUnits(unsigned unit);
    void BindItems();
    void UpdateLimits();
    void ClampTxPower(int index);
    void UpdateInterleaveVisibility();
    bool Checks();
    // levelUnedited: a setting the units hold differently, which nobody edited, is copied too.
    void CopyShared(bool levelUnedited = true);
    void CommitModulation(bool ask, bool levelUnedited = true);
    // The shared settings the two units hold differently with no edit, named for the user; interrupts: one
    // of them cuts the payload while it changes.
    std::vector<std::string> UneditedDifferences(bool& interrupts);
    int FreqIndexOf(int unitIndex) const { return m_bDiversity ? unitIndex : m_active; }

    bool m_bDiversity;
    bool m_bWizard;
    bool m_bModify = false;
    bool m_bModulation = false;
    bool m_bMismatch = false;
    bool m_bScrambler = false;
    bool m_bAllow16 = true;
    bool m_bSpinsInit = false;
    unsigned m_nOperatingMode = 0;
    int m_nCapacity = -1;
    // The wizard's first sight of the modulation: the node's, before a capacity rule resets it.
    std::string m_nodeModulation;
    std::string m_strSlot;
    std::array<unsigned, 2> m_unit{};
    std::array<CQelOrnisFe*, 2> m_fe{};
    int m_active = 0;
    std::array<std::unique_ptr<CCfgString>, 2> m_freqRange;
    std::array<std::unique_ptr<CCfgString>, 2> m_powerRange;
    std::array<unsigned long, 2> m_freqLow{}, m_freqHigh{};
    std::array<unsigned long, 2> m_step{1750, 1750};
    std::array<int, 2> m_powerLow{}, m_powerHigh{};
    std::array<bool, 2> m_bKnown{};
    std::array<bool, 2> m_bPowerKnown{};  // each unit's TX power range as the node gave it
    std::array<bool, 2> m_bFreqKnown{};   // each frequency's range as the node gave it
    std::array<radiohop::RhSpin*, 2> m_powerSpin{};
    std::array<radiohop::RhSpin*, 2> m_freqSpin{};
    CZentriPairWizardHost* m_pHost = nullptr;
};

// Both units on one TX frequency (hot standby).
class CZentriOU1BPage1prot : public CZentriPairPage {
public:
    CZentriOU1BPage1prot(unsigned unit, CPrgs* runner, CPrgsCfgActor* actor)
        : CZentriPairPage(315, unit, runner, actor, false, false) {}
    // The wizard's: its own dialog, the future queries.
    CZentriOU1BPage1prot(int dialogId, unsigned unit, CPrgs* runner, CPrgsCfgActor* actor)
        : CZentriPairPage(dialogId, unit, runner, actor, false, true) {}
};

// Each unit its own TX frequency (diversity).
class CZentriOU1BPage1Divprot : public CZentriPairPage {
public:
    CZentriOU1BPage1Divprot(unsigned unit, CPrgs* runner, CPrgsCfgActor* actor)
        : CZentriPairPage(318, unit, runner, actor, true, false) {}
    CZentriOU1BPage1Divprot(int dialogId, unsigned unit, CPrgs* runner, CPrgsCfgActor* actor)
        : CZentriPairPage(dialogId, unit, runner, actor, true, true) {}
};
