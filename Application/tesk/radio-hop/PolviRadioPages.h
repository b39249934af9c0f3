// The pages of a second-family outdoor unit: "Radio" (transmitter mode, hop-end mode, channel,
// commissioning method; the mode is driven through the radio's own operations after the sheet's
// send) and "Channel Spacing".
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "radio-hop/ChannelChoice.h"
#include "radio-hop/RhBinderPage.h"

class CCfgInt;
class CCfgList;
class CQelLumoFe;
class CQelProgressActor;
class CQelProgressInfo;

namespace radiohop {
// Runs node work on a runner's worker under its progress window; the work's result, or the
// runner's (cancelled) result. With reasons, the failures the work listed are added to it.
long RunOnWorker(int captionId, bool allowCancel, const std::function<long(CQelProgressInfo&)>& work,
                 QWidget* parent, std::string* reasons = nullptr);
// The failures a run listed, each on a line of its own with its reason.
std::string FailureLines(const CQelProgressActor& actor);
// A message and, after a blank line, the failures' lines (none: the message alone).
std::string WithReasons(const std::string& message, const std::string& lines);
}  // namespace radiohop

class CPolviOU1BPage1 : public CRhBinderPage {
public:
    enum : int {
        kActiveSync = 107,
        kModeItem = 112,
        kHopId = 113,
        kInterleave = 127,
        kHopEnd = 180,
        kChannel = 181,
        kSetChannel = 232,
        kManual = 234,
        kAuto = 235,
        kFreqText = 266,
        kModeList = 296,
        kAllowed = 323,
        kCurrentHopEnd = 411,
        kGuardText = 604,
        kGuardIcon = 605,
    };
    CPolviOU1BPage1(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    ~CPolviOU1BPage1() override;

    bool onSetActive() override;
    void ShowOwnFilledValues(bool afterRead) override;
    bool onApply() override;
    void onOK() override;
    void onCancel() override;

    void OnSetChannel();
    void OnAllowedChannels();
    // The enable and guard rules, re-evaluated on every command that reaches the page.
    void UpdateControls();
    int GetSelectedMode() const;
    // The transmitter mode list shows not read (the node never gave the mode).
    bool ModeShownNotRead() const;
    unsigned RadioState() const { return m_radioState; }
    bool ChannelSet() const { return m_channelSet; }
    bool ChannelDataAvailable() const { return m_channelData; }
    const std::vector<radiohop::PolviChannelEntry>& Channels() const { return m_channels; }

private:
    bool Live() const;
    void ScanState();
    void ShowHopEndMode();
    // The texts of the node's channel and hop end, as onSetActive shows them.
    void ShowChannelText(bool mayRead);
    void ShowCurrentHopEnd();
    void CopyModeToList();
    bool HopEndMaster() const;
    long ReadChannelList();
    long ReadNoiseLevels(std::vector<double>& noise, float& limit);
    long SendExcludedChannels();
    long CancelCommissioning();
    long SetMode(unsigned mode);
    // Sets the radio transmitting in mode again; what became of it, in words for the user.
    std::string ReturnToMode(unsigned mode);
    // The radio back in the mode a Set Channel took it from, when one did; a failure is said.
    void ReturnFromSetChannel();
    // The channel the page may send: the node's, or one the user chose with Set Channel.
    bool ChannelKnown() const;
    std::vector<CCfgObject*> PageItems() const;

    unsigned m_nUnit;
    CQelLumoFe* m_pFe = nullptr;
    unsigned m_radioState = 1;
    std::vector<radiohop::PolviChannelEntry> m_channels;
    bool m_manualChosen = false, m_allowedChanged = false, m_channelData = true, m_channelSet = false;
    int m_previousMode = 1;
    // The transmitting mode Set Channel left for receive-only, to return to when the sheet is cancelled.
    std::optional<unsigned> m_modeToRestore;
    bool m_scanned = false;
    // The user picked a transmitter mode in the list.
    bool m_modeChosen = false;
    // The channel whose text kFreqText shows, and that text.
    std::optional<long> m_textChannel;
    std::string m_channelText;
    std::unique_ptr<CCfgList> m_hopEndCopy;
    CCfgList* m_hopEndModel = nullptr;
    std::unique_ptr<CCfgList> m_spacing;
    std::unique_ptr<CCfgInt> m_channelCount;
    CCfgObject* m_items[5] = {};  // 1134, 1137, 1138, 1139, 1141
};

class CPolviOU1BPage4 : public CRhBinderPage {
public:
    enum : int { kSpacing = 476, kCurrentText = 477, kCurrent = 478, kActivate = 475 };
    CPolviOU1BPage4(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    bool onSetActive() override;
    void ShowOwnFilledValues(bool afterRead) override;
    void UpdateControls();
    void OnActivate();

private:
    bool SpacingChosen() const;

    unsigned m_nUnit;
    CQelLumoFe* m_pFe = nullptr;
};
