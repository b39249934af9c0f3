// The "Radio" page of a first-family outdoor unit that is not part of a protected pair: TX frequency
// and power within the limits the unit model and the node give, TX power on/off, automatic power
// control, interleaving, scrambler and modulation (with the warm reset a modulation change needs).
#pragma once
#include <memory>
#include <string>

#include "node-settings/BinderPage.h"

class CCfgString;
class CQelOrnisFe;
namespace radiohop {
class RhSpin;
}

class CZentriOU1BPage1 : public CBinderPage {
public:
    enum : int {
        kTxPowerOn = 104,
        kAutoPower = 105,
        kMaxPower = 107,
        kSetPoint = 108,
        kInterleave = 109,
        kCurrentModCombo = 110,
        kScrambler = 111,
        kFreqSpin = 115,
        kPowerSpin = 116,
        kTxFreq = 180,
        kRxFreq = 181,
        kStep = 221,
        kStepText = 288,
        kPowerLimits = 302,
        kPowerLimitsLabel = 303,
        kModulation = 331,
        kCurrentMod = 453,
        kCurrentModLabel = 454,
        kModulationLabel = 455,
        kScramblerLabel = 496,
        kFreqLimits = 1114,
        kDepth4 = 1116,
    };

    CZentriOU1BPage1(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    ~CZentriOU1BPage1() override;

    bool onSetActive() override;
    void ShowOwnFilledValues(bool afterRead) override;
    bool onApply() override;
    void onOK() override;

    void OnTxFrequencyChange();
    void OnTxPowerChange();
    // A press of the power spin; false refuses it.
    bool OnTxPowerSpin(int pos, int delta);
    void OnStepChange();
    void OnModulationChange();

    unsigned long FrequencyLow() const { return m_freqLow; }
    unsigned long FrequencyHigh() const { return m_freqHigh; }
    unsigned long FrequencyStep() const { return m_step; }
    int PowerLow() const { return m_powerLow; }
    int PowerHigh() const { return m_powerHigh; }
    bool LimitsKnown() const { return m_bLimitsKnown; }
    bool ModulationSupported() const { return m_bModulation; }
    bool ScramblerSupported() const { return m_bScrambler; }
    bool SixteenStateAllowed() const { return m_bAllow16; }
    radiohop::RhSpin* PowerSpin() const { return m_pPowerSpin; }
    radiohop::RhSpin* FrequencySpin() const { return m_pFreqSpin; }

private:
    bool GetTxFrequencyLimits(unsigned long& low, unsigned long& high, int& stepAttr);
    bool GetTxPowerLimits(int& low, int& high);
    void UpdateLimits();
    bool ParseTxPower();
    void ClampTxPower();
    void UpdateInterleaveVisibility();
    bool ValidateTxFrequency();
    bool ValidateTxPower();

    unsigned m_nUnit;
    CQelOrnisFe* m_pFe = nullptr;
    radiohop::RhSpin* m_pFreqSpin;
    radiohop::RhSpin* m_pPowerSpin;
    std::unique_ptr<CCfgString> m_pFreqRange;
    std::unique_ptr<CCfgString> m_pPowerRange;
    unsigned long m_freqLow = 0, m_freqHigh = 0;
    // Never 0: the grid check divides by it.
    unsigned long m_step = 1750;
    int m_powerLow = 0, m_powerHigh = 0;
    int m_lastPower = -10000;
    bool m_bLimitsKnown = false;
    bool m_bModulation = false;
    bool m_bScrambler = false;
    bool m_bSpinsInit = false;
    bool m_bAllow16 = true;
    int m_nInterleaveAtActivation = -1;
    int m_nCapacity = -1;
    unsigned m_nBus = 0;
};
