/*
 * Pairs up the channel lists of a hop's two ends and judges whether a dialog's choice may stand,
 * keeping no state and touching no window. AlignHopLists comes first; its offsets and row count
 * then drive HopRowFarIndexes, which must be given the same two lists. The check functions return
 * a verdict, and ChannelString supplies the message texts, some of them printf formats that the
 * caller fills with limits.
 */
#include "radio-hop/ChannelChoice.h"

#include <algorithm>
#include <cstdio>

namespace radiohop {

std::string ChannelText(long frequencyMhz) {
    char text[32];
    std::snprintf(text, sizeof text, "%02.3f GHz", static_cast<double>(frequencyMhz) / 1000.0);
    return text;
}

// Near channels A B C D against far C D give nearOffset 2 and rows min(2, 4 - 2) = 2; an initial
// near index of 3 is then row 1, so initialFar becomes 1. Lists of equal length are paired from
// index 0 without comparing texts.
HopAlignment AlignHopLists(const std::vector<PolviHopChannelEntry>& nearList,
                           const std::vector<PolviHopChannelEntry>& farList, int initialNear) {
    HopAlignment a;
    const int nearCount = static_cast<int>(nearList.size());
    const int farCount = static_cast<int>(farList.size());
    a.rows = nearCount;
    if (nearCount != farCount) {
        const bool nearLonger = nearCount > farCount;
        const auto& longer = nearLonger ? nearList : farList;
        const auto& shorter = nearLonger ? farList : nearList;
        int offset = 0;
        if (!shorter.empty())
            for (int i = 0; i < static_cast<int>(longer.size()); ++i)
                if (longer[static_cast<size_t>(i)].text == shorter.front().text) offset = i;
        (nearLonger ? a.nearOffset : a.farOffset) = offset;
        // A late match leaves fewer entries on the longer side than the shorter side has.
        a.rows = std::min(static_cast<int>(shorter.size()), static_cast<int>(longer.size()) - offset);
    }
    const int row = initialNear - a.nearOffset;
    if (row >= 0 && row < a.rows) a.initialFar = a.farOffset + row;
    return a;
}

// The aligned entry is tried first; the far list is searched from its start when that entry's text
// differs or its index is past the end. The result has one element per row, so callers index it by
// row number.
std::vector<int> HopRowFarIndexes(const std::vector<PolviHopChannelEntry>& nearList,
                                  const std::vector<PolviHopChannelEntry>& farList, const HopAlignment& a) {
    std::vector<int> out(static_cast<size_t>(std::max(a.rows, 0)), -1);
    for (int i = 0; i < a.rows; ++i) {
        const std::string& text = nearList[static_cast<size_t>(a.nearOffset + i)].text;
        const int aligned = a.farOffset + i;
        if (aligned < static_cast<int>(farList.size()) && farList[static_cast<size_t>(aligned)].text == text) {
            out[static_cast<size_t>(i)] = aligned;
            continue;
        }
        const auto found = std::find_if(farList.begin(), farList.end(),
                                        [&](const PolviHopChannelEntry& e) { return e.text == text; });
        if (found != farList.end()) out[static_cast<size_t>(i)] = static_cast<int>(found - farList.begin());
    }
    return out;
}

// Disabled wins over guard, so a channel that is both is not shown as a guard channel.
RowLook RowLookOf(bool factoryDisabled, bool guard) {
    if (factoryDisabled) return RowLook::Disabled;
    return guard ? RowLook::Guard : RowLook::Normal;
}

// Noise equal to the limit passes: a limit of -80 refuses -79.5 but accepts -80. The initial
// channel may be kept however noisy it is, and offline the noise is ignored.
ChoiceCheck CheckManualChoice(int selected, int initial, bool connected, float limit, double noise) {
    if (selected < 0) return ChoiceCheck::NothingSelected;
    if (connected && static_cast<double>(limit) < noise && selected != initial) return ChoiceCheck::NoiseTooHigh;
    return ChoiceCheck::Accept;
}

// One end above its limit is enough to refuse a new channel. The near index alone decides whether
// the choice changed.
ChoiceCheck CheckHopChoice(int selectedNear, int initialNear, float nearLimit, float farLimit, float nearNoise,
                           float farNoise) {
    if (selectedNear < 0) return ChoiceCheck::NothingSelected;
    if ((nearLimit < nearNoise || farLimit < farNoise) && selectedNear != initialNear)
        return ChoiceCheck::NoiseTooHigh;
    return ChoiceCheck::Accept;
}

std::string ChannelString(unsigned id) {
    switch (id) {
        case IDS_RH_NOTHING_SELECTED:
            return "There was nothing selected. You must select a channel from the list before continuing.";
        case IDS_RH_NOISE_TOO_HIGH:
            return "The channel selected has a measured noise value that is greater than the allowed %.1f dBm. "
                   "Select another channel.";
        case IDS_RH_GUARD_SELECTED:
            return "The selected transmission channel is a guard channel and should not be used for a "
                   "operational radio hop.";
        case IDS_RH_HOP_NOISE_TOO_HIGH:
            return "One of the units in the channel selected has a measured noise value that is greater than the "
                   "allowed limits of %.1f dBm (near-end) or %.1f dBm (far-end). Select another channel.";
        default:
            return {};
    }
}

}  // namespace radiohop
