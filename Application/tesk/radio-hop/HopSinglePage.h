// The settings page of an unprotected first-family hop: the shared settings of both ends edited once
// and handed to the hop's set-hop-parameters actor (far end first), the maximum TX power and set point
// of each end side by side.
#pragma once
#include <memory>

#include "radio-hop/RhBinderPage.h"

class CCfgInt;
class CCfgList;
class CCfgString;
class CQelFarHop;
class CQelFarOrnis;
class CQelFe;
class CQelOrnisFe;
namespace radiohop {
class RhSpin;
}

class CHopPageZentriSingleSetting : public CRhBinderPage {
public:
    enum : int {
        kTxFreq = 380,
        kRxFreq = 381,
        kFreqLimits = 382,
        kNearPower = 385,
        kNearLimits = 386,
        kNearSetPoint = 387,
        kFarPower = 388,
        kFarSetPoint = 389,
        kFarLimits = 390,
        kInterleave = 391,
        kAutoPower = 392,
        kCapacity = 393,
        kNearGroup = 394,
        kFarGroup = 395,
        kNearSpin = 396,
        kFarSpin = 397,
        kFreqSpin = 400,
        kModulation = 401,
        kCurrentMod = 456,
        kCurrentModLabel = 457,
        kModulationLabel = 458,
        kCurrentModCombo = 459,
        kScramblerLabel = 472,
        kScrambler = 473,
        kPowerLabel = 303,
    };

    CHopPageZentriSingleSetting(int hopItem, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    // Defined out of line, as the range items below are unique_ptrs to a type that is incomplete
    // here.
    ~CHopPageZentriSingleSetting() override;

    bool onSetActive() override;
    void ShowOwnFilledValues(bool afterRead) override;
    bool onApply() override;
    void onOK() override;
    void OnModulationChange();
    void OnCapacityChange();

    // m_pHop, m_pNear and m_pFar are set together or stay null, so testing one covers all three.
    bool Bound() const { return m_pFar != nullptr; }
    bool NearShown() const { return m_bNearShown; }
    unsigned long FrequencyLow() const { return m_freqLow; }
    unsigned long FrequencyHigh() const { return m_freqHigh; }
    int NearPowerLow() const { return m_nearLow; }
    int NearPowerHigh() const { return m_nearHigh; }
    int FarPowerLow() const { return m_farLow; }
    int FarPowerHigh() const { return m_farHigh; }
    bool ModulationSupported() const { return m_bModulation; }
    bool ScramblerSupported() const { return m_bScrambler; }
    // The note shown while the limits could not be learnt.
    bool LimitsUnknown() const { return m_bLimitsUnknown; }

private:
    void BindHopItems();
    void BindFrequencyItems();
    void FrequencyLimits();
    void PowerLimits(bool firstActivation);
    void UpdateLimits();
    void UpdateInterleaveState();

    int m_nHopItem;
    CQelFarHop* m_pHop = nullptr;
    CQelOrnisFe* m_pNear = nullptr;
    CQelFarOrnis* m_pFar = nullptr;
    // The page owns the two range items and registers them for the near unit; the items of the
    // radios themselves are reached through plain pointers.
    std::unique_ptr<CCfgString> m_pFreqRange;
    std::unique_ptr<CCfgString> m_pPowerRange;
    CCfgList* m_pNearCapacity = nullptr;
    CCfgList* m_pFarCapacity = nullptr;
    radiohop::RhSpin* m_pFreqSpin;
    radiohop::RhSpin* m_pNearSpin;
    radiohop::RhSpin* m_pFarSpin;
    // Stays true when the near end lacks a TX or RX frequency item, as there is then nothing to
    // compare.
    bool m_bNearShown = true;
    // In kHz, with both bounds allowed; 0 and 0 mean that no source gave limits.
    unsigned long m_freqLow = 0, m_freqHigh = 0;
    int m_nearLow = 0, m_nearHigh = 0, m_farLow = 0, m_farHigh = 0;
    // 0xFFFFFFFF means the frequency was not read. It is noted once, at the first activation, so
    // it remains the value from before the edits.
    unsigned m_oldFrequency = 0xFFFFFFFFu;
    // Stays -1 when neither end gives a capacity.
    int m_oldCapacity = -1;
    // Cleared at the end of the first activation of a bound page; until then ShowOwnFilledValues
    // does nothing.
    bool m_bFirst = true;
    bool m_bModulation = false;
    bool m_bScrambler = false;
    bool m_bLimitsUnknown = false;
    // A combo index, unlike the capacity value in m_oldCapacity; OnCapacityChange selects it again
    // after a refusal.
    int m_nCapacityAtFirst = -1;
};
