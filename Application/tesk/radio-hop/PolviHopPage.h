// The settings page of an unprotected second-family hop: hop id, interleaving and one channel for
// both ends, chosen from both radios' channel tables and noise, sent through the hop's
// set-hop-parameters actor.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "radio-hop/ChannelChoice.h"
#include "radio-hop/RhBinderPage.h"

class CCfgInt;
class CCfgList;
class CQelFarHop;
class CQelFarLumo;
class CQelLumoFe;
class CQelProgressInfo;
class COvraCore;

namespace radiohop {
// Asks the hop's state until it is up, 8 s, then 4 s, then 2 s apart; a failed question is
// returned, a hop still down after limitMs or a cancel on the sink gives QEL_E_LUMO_NOISE_REPLY.
long WaitHopUpBounded(CQelFarHop* hop, COvraCore* link, CQelProgressInfo& progress, long limitMs);
constexpr long kHopUpLimitMs = 120000;
}  // namespace radiohop

class CHopPagePolviSingleSetting : public CRhBinderPage {
public:
    enum : int { kHopId = 401, kFreqText = 402, kInterleave = 403, kChannel = 404, kSetChannel = 405 };
    CHopPagePolviSingleSetting(int hopItem, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    ~CHopPagePolviSingleSetting() override;

    bool onSetActive() override;
    void ShowOwnFilledValues(bool afterRead) override;
    bool onApply() override;
    void onOK() override;
    void OnSetChannel();

    bool Bound() const { return m_pFar != nullptr; }
    bool ChannelChosen() const { return m_chosen; }
    int ChosenFar() const { return m_chosenFar; }
    long ReadHopChannels();
    long ReadHopNoiseLevels();
    const std::vector<radiohop::PolviHopChannelEntry>& NearList() const { return m_near; }
    const std::vector<radiohop::PolviHopChannelEntry>& FarList() const { return m_far; }

private:
    long CheckHopUp();
    // The text of the near channel, as onSetActive shows it.
    void ShowChannelText(bool mayRead);
    CQelFarHop* m_pHop = nullptr;
    CQelLumoFe* m_pNear = nullptr;
    CQelFarLumo* m_pFar = nullptr;
    CCfgInt* m_pFarChannel = nullptr;
    CCfgList* m_pFarInterleave = nullptr;
    long m_nearAtActivation = 0, m_farAtActivation = 0;
    int m_chosenNear = 0, m_chosenFar = 0;
    bool m_chosen = false;
    // The channel whose text kFreqText shows, and that text.
    std::optional<long> m_textChannel;
    std::string m_channelText;
    std::vector<radiohop::PolviHopChannelEntry> m_near, m_far;
    float m_nearLimit = 0, m_farLimit = 0;
    // What the node refused or left unanswered in the last channel or noise reading, one line each.
    std::string m_reasons;
};
