// The pages of a protected first-family hop: the hop settings page (hot standby: one TX frequency;
// diversity: one per radio pair), then the individual power settings of all four radios. The last
// page to finish runs the hop's set-hop-parameters actor, which writes everything, far end first.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "radio-hop/HopKit.h"
#include "radio-hop/RhBinderPage.h"

class CCfgList;
class CCfgString;
class CCfgUInt;

// Both layouts share this class. The diversity flag passed to the constructor decides how many
// radio pairs count and which id the modulation combo has. What is kept per pair sits in m_pair
// and m_spin, indexed 0 or 1.
class CHopProtectedPage : public CRhBinderPage {
public:
    enum : int {
        kTxFreq = 380,
        kRxFreq = 381,
        kFreqLimits = 382,
        kTxFreqB = 386,
        kRxFreqB = 387,
        kFreqLimitsB = 388,
        kInterleave = 391,
        kAutoPower = 392,
        kCapacity = 393,
        kFreqSpin = 400,
        kFreqSpinB = 401,
        kMissing = 408,
        kCurrentMod = 456,
        kCurrentModLabel = 457,
        kModulationLabel = 458,
        kCurrentModCombo = 459,
        kScramblerLabel = 472,
        kScrambler = 473,
        kScramblerLabelB = 474,
        kScramblerB = 475,
        kScramblerA = 476,
        kScramblerLabelA = 477,
        kSharedGroup = 606,
        kHopOne = 611,
        kHopTwo = 612,
    };

    bool onSetActive() override;
    void ShowOwnFilledValues(bool afterRead) override;
    bool onApply() override;
    void onOK() override;
    void CheckSharedSettings() override;
    void OnModulationChange();
    void OnCapacityChange();

    bool UnitsMissing() const { return m_bMissing; }
    bool ModulationSupported() const { return m_bModulation; }
    bool ScramblerSupported() const { return m_bScrambler; }
    bool Crossed() const { return m_bCrossed; }
    // The index is not checked, so pair must be 0 or 1; Pairs() tells how many the layout uses.
    bool NearShown(int pair) const { return m_pair[pair].nearShown; }
    unsigned long FrequencyLow(int pair) const { return m_pair[pair].low; }
    unsigned long FrequencyHigh(int pair) const { return m_pair[pair].high; }
    // The modulation combo's id depends on the layout: in diversity 401 would collide with
    // kFreqSpinB, so it is 402 there. Look the combo up through this method instead of by a
    // constant.
    int ModulationId() const { return m_bDiversity ? 402 : 401; }

protected:
    CHopProtectedPage(int dialogId, int hopItem, CPrgs* runner, CPrgsCfgActor* actor, bool diversity);
    // Defined out of line because the unique_ptr members hold types that are only forward-declared
    // here; an inline destructor would not compile without their headers.
    ~CHopProtectedPage() override;

private:
    struct Pair {
        bool nearShown = true;
        unsigned long low = 0, high = 0;
        bool unknown = false;
        // HopSinglePage.cpp uses the same value for a frequency that was never read, so a pair
        // starts without an old frequency.
        unsigned oldFrequency = 0xFFFFFFFFu;
        std::unique_ptr<CCfgString> range;
    };
    void BuildControls();
    void BindHopItems();
    void BindFrequencyItems(int pair);
    void FrequencyLimits(int pair);
    void UpdateLimits();
    void UpdateInterleaveState();
    bool GatingBlocked();
    int Pairs() const { return m_bDiversity ? 2 : 1; }
    CQelFe* Radio(int index) const;  // 0 near A, 1 near B, 2 far A, 3 far B
    unsigned UnitOf(int index) const;

    bool m_bDiversity;
    int m_nHopItem;
    radiohop::HopRadios m_r;
    bool m_bMissing = false;
    bool m_bFirst = true;
    bool m_bModulation = false;
    bool m_bMismatch = false;
    bool m_bScrambler = false;
    bool m_bCrossed = false;
    CCfgObject* m_pNearGating = nullptr;
    std::unique_ptr<CCfgUInt> m_pFarGating;
    CCfgList* m_pNearCapacity = nullptr;
    CCfgList* m_pFarCapacity = nullptr;
    int m_oldCapacity = -1;
    int m_nCapacityAtFirst = -1;
    std::array<Pair, 2> m_pair;
    std::array<radiohop::RhSpin*, 2> m_spin{};
};

// Passes dialog 335 without diversity, so Pairs() is 1 and ModulationId() is 401.
class CHopPageZentriProtectedHopSetting : public CHopProtectedPage {
public:
    CHopPageZentriProtectedHopSetting(int hopItem, CPrgs* runner, CPrgsCfgActor* actor)
        : CHopProtectedPage(335, hopItem, runner, actor, false) {}
};

// Passes dialog 337 with diversity, so Pairs() is 2 and ModulationId() is 402.
class CHopPageZentriProtectedHopSettingDiv : public CHopProtectedPage {
public:
    CHopPageZentriProtectedHopSettingDiv(int hopItem, CPrgs* runner, CPrgsCfgActor* actor)
        : CHopProtectedPage(337, hopItem, runner, actor, true) {}
};

// The maximum TX power and set point of each of the four radios of a protected hop.
class CHopPageZentriRadioSetting : public CRhBinderPage {
public:
    CHopPageZentriRadioSetting(int hopItem, CPrgs* runner, CPrgsCfgActor* actor);
    ~CHopPageZentriRadioSetting() override;
    bool onSetActive() override;
    bool onApply() override;
    void onOK() override;

    // Radio order: near A, far A, near B, far B.
    static constexpr int kGroups[4] = {394, 395, 398, 401};
    // These arrays and kGroups run in parallel: radio 2, near B, has group 398, power 391, spin
    // 400, limits 392 and set point 393. A change of order has to be made in all of them.
    static constexpr int kPowers[4] = {385, 388, 391, 402};
    static constexpr int kSpins[4] = {396, 397, 400, 403};
    static constexpr int kLimits[4] = {386, 390, 392, 404};
    static constexpr int kSetPoints[4] = {387, 389, 393, 405};
    int PowerLow(int radio) const { return m_low[radio]; }
    int PowerHigh(int radio) const { return m_high[radio]; }

private:
    void Limits(bool first);
    // With the order above, 1 is far A, while index 1 in CHopProtectedPage::Radio is near B. An
    // index must not be carried from one page to the other.
    CQelFe* Radio(int i) const;

    radiohop::HopRadios m_r;
    // Two entries, while the near radios are numbers 0 and 2 in the order above; using a radio
    // number directly as the index would run past the end for near B.
    std::array<std::unique_ptr<CCfgString>, 2> m_nearRange;
    std::array<radiohop::RhSpin*, 4> m_spin{};
    std::array<int, 4> m_low{}, m_high{};
    bool m_bFirst = true;
};
