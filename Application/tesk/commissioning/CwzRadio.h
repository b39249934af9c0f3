// The radio pages of the commissioning wizard: one page per first-family radio (TX frequency and
// power, interleaving, scrambler, modulation) and one per second-family radio (hop end, temporary
// hop ID, interleaving, synchronisation and how the channel is found).
#pragma once
#include <memory>
#include <string>

#include "commissioning/CwzRadioRules.h"
#include "node-settings/BinderPage.h"
#include "radio-hop/RhBinderPage.h"

class CCfgList;
class CCfgString;
class CQelLumoFe;
class CQelOrnisFe;
class CCwzPropertySheet;
namespace radiohop {
class RhSpin;
}

// Where a radio sits and whether its hop is up now (last scanned state, no node traffic).
tesk::cwz::OuPosition RadioPosition(unsigned unit);

class CCwzPage08 : public CBinderPage {
public:
    enum : int {
        kTxPowerOn = 104,
        kInterleave = 109,
        kCurrentModCombo = 110,
        kStep = 221,
        kModulation = 331,
        kCurrentMod = 453,
        kCurrentModLabel = 454,
        kModulationLabel = 455,
        kScramblerLabel = 456,
        kInterleaveLabel = 457,
        kTxFreq = 1015,
        kMaxPower = 1016,
        kFreqSpin = 1027,
        kPowerSpin = 1028,
        kTitle = 1046,
        kStepText = 1107,
        kPowerLimitsLabel = 1110,
        kPowerLimits = 1111,
        kFreqLimits = 1114,
        kModify = 1125,
        kScrambler = 1144,
    };
    // index: the sheet's first-family count when made (1 heads the summary's radio block).
    CCwzPage08(CCwzPropertySheet& sheet, unsigned unit, int index);
    ~CCwzPage08() override;

    bool onSetActive() override;
    void ShowOwnFilledValues(bool afterRead) override;
    int onWizardNext() override;
    int onWizardBack() override;
    void onOK() override {}
    void SaveToModel() override;
    std::string GetSummaryText() override;

    void SetPosition(const tesk::cwz::OuPosition& p) { m_position = p; }
    void SetIndex(int index) { m_index = index; }
    const tesk::cwz::OuPosition& Position() const { return m_position; }
    unsigned Unit() const { return m_unit; }
    const std::string& Title() const { return m_title; }
    bool SettingsApply() const { return m_position.hopDown; }
    bool SixteenStateAllowed() const { return m_allow16; }
    bool LimitsKnown() const { return m_limitsKnown; }
    unsigned long FrequencyLow() const { return m_freqLow; }
    unsigned long FrequencyHigh() const { return m_freqHigh; }
    unsigned long FrequencyStep() const { return m_step; }
    radiohop::RhSpin* FrequencySpin() const { return m_freqSpin; }
    radiohop::RhSpin* PowerSpin() const { return m_powerSpin; }

    void OnModify();
    void OnModulationChange();

private:
    void EnableRule();
    void UpdateLimits();
    void SyncSpins();
    bool Validate();

    CCwzPropertySheet& m_wizard;
    unsigned m_unit;
    int m_index;
    std::string m_title;
    tesk::cwz::OuPosition m_position;
    CQelOrnisFe* m_fe = nullptr;
    bool m_modulation = false;
    bool m_scrambler = false;
    bool m_allow16 = true;
    int m_capacity = -1;
    bool m_limitsKnown = false;
    unsigned long m_freqLow = 0, m_freqHigh = 0, m_step = 1750;
    int m_powerLow = 0, m_powerHigh = 0;
    bool m_firstActivation = true;
    std::string m_powerUnit = "dBm";
    radiohop::RhSpin* m_freqSpin;
    radiohop::RhSpin* m_powerSpin;
    std::unique_ptr<CCfgString> m_freqRange;
    std::unique_ptr<CCfgString> m_powerRange;
};

class CCwzPage09 : public CRhBinderPage {
public:
    enum : int {
        kHopId = 1016,
        kAutosearch = 1017,
        kManual = 1018,
        kCurrentHopEnd = 1019,
        kTitle = 1035,
        kInterleave = 1074,
        kSync = 1076,
        kInterleaveLabel = 1080,
        kModify = 1125,
        kHopEnd = 1141,
    };
    CCwzPage09(CCwzPropertySheet& sheet, unsigned unit, int slot);
    ~CCwzPage09() override;

    bool onInitDialog() override;
    bool onSetActive() override;
    int onWizardNext() override;
    void onOK() override {}
    void SaveToModel() override;
    std::string GetSummaryText() override;

    // After the send: the radio starts its commissioning (autosearch or manual) when its settings
    // apply; the result (0 when nothing was to do).
    long StartCommissioning();
    // On the summary's send, connected: the radio whose settings apply is switched to receive only,
    // ready for its commissioning.
    void PrepareOnNode();
    // The result of the last preparation for commissioning (0 when none was run).
    long PrepareResult() const { return m_prepareResult; }

    void SetPosition(const tesk::cwz::OuPosition& p) { m_position = p; }
    const tesk::cwz::OuPosition& Position() const { return m_position; }
    unsigned Unit() const { return m_unit; }
    int Slot() const { return m_slot; }
    const std::string& Title() const { return m_title; }
    bool SettingsApply() const { return m_position.hopDown; }
    bool Autosearch() const { return m_autosearch; }
    CQelLumoFe* Radio() const { return m_fe; }

    void OnModify();
    void OnHopEnd();

private:
    bool Master() const;
    bool UnitHopEndUnread() const;
    void CopyHopEnd();

    CCwzPropertySheet& m_wizard;
    unsigned m_unit;
    int m_slot;
    std::string m_title;
    tesk::cwz::OuPosition m_position;
    CQelLumoFe* m_fe = nullptr;
    bool m_autosearch = true;
    bool m_firstActivation = true;
    long m_prepareResult = 0;
    std::unique_ptr<CCfgList> m_hopEnd;
    CCfgList* m_unitHopEnd = nullptr;
};
