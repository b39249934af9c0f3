// The rules of the second-family channel dialogs that need no window: the channel rows, how a hop's
// near and far lists line up, and whether a choice may close the dialog.
#pragma once
#include <string>
#include <vector>

namespace radiohop {

// One radio channel as the radio page and its dialogs see it; index = channel number - 1.
struct PolviChannelEntry {
    std::string text;  // "%02.3f GHz", or "Channel %d" offline
    bool flag = false;  // allowed, for the autosearch dialog
    bool factoryDisabled = false;
    bool guard = false;
};

// One channel of one end of a hop.
struct PolviHopChannelEntry {
    std::string text;
    bool flag = false;
    float noise = 0.0f;  // dBm
    bool factoryDisabled = false;
    bool guard = false;
};

// "%02.3f GHz" of a frequency in MHz.
std::string ChannelText(long frequencyMhz);

// Where the rows of the hop dialog start in each list and how many there are. The side with more
// channels starts at the last entry whose text equals the first entry of the other side (0 when
// none); rows never pass the end of either list. The initial far index is -1 when the initial near
// index has no row.
struct HopAlignment {
    int nearOffset = 0, farOffset = 0, rows = 0;
    int initialFar = -1;
};
HopAlignment AlignHopLists(const std::vector<PolviHopChannelEntry>& nearList,
                           const std::vector<PolviHopChannelEntry>& farList, int initialNear);
// The far channel of each aligned row: the far entry of the row's frequency, -1 where the far end has
// none. Lists of one spacing line up row by row; the search covers lists that do not.
std::vector<int> HopRowFarIndexes(const std::vector<PolviHopChannelEntry>& nearList,
                                  const std::vector<PolviHopChannelEntry>& farList, const HopAlignment& a);

enum class RowLook { Normal, Guard, Disabled };
RowLook RowLookOf(bool factoryDisabled, bool guard);

// What OK does with the current choice.
enum class ChoiceCheck { Accept, NothingSelected, NoiseTooHigh };
ChoiceCheck CheckManualChoice(int selected, int initial, bool connected, float limit, double noise);
ChoiceCheck CheckHopChoice(int selectedNear, int initialNear, float nearLimit, float farLimit, float nearNoise,
                           float farNoise);

// String ids of the channel dialogs and the second-family pages.
enum : unsigned {
    IDS_RH_NOTHING_SELECTED = 187,
    IDS_RH_NOISE_TOO_HIGH = 188,
    IDS_RH_GUARD_SELECTED = 262,
    IDS_RH_HOP_NOISE_TOO_HIGH = 473,
};
std::string ChannelString(unsigned id);

}  // namespace radiohop
