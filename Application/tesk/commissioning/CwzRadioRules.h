// The radio pages of the commissioning wizard without their windows: where a radio sits, the
// texts the pages show and summarise, the hop-ID check and which channel page follows a radio page.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tesk::cwz {

// Where a radio of the wizard sits and whether its hop was up (or not read) when the pages were made.
// The hop decides whether the settings of an operating radio may be changed.
struct OuPosition {
    std::uint8_t ouSlot = 0;
    std::uint8_t iuSlot = 0;
    int bus = 0;  // 1..4, 0 for a slot that is no outdoor-unit slot
    bool hopUp = false;
    bool hopDown = true;
    // The node gave no status of the hop: it is guarded as an operating one.
    bool hopNotRead = false;
};

// The Modify box of a radio whose hop status the node did not give.
inline constexpr char kModifyNotReadText[] =
    "Modify the settings for this outdoor unit (its hop status was not read: it may be operating)";

// "Tarvex 1 in IUA" .. "Tarvex 4 in IUB" for OU1A..OU4B, "Tarvex 1"/"Tarvex 2" for OU1/OU2, else "".
std::string BusText(const std::string& slot);
// "<family> OU connected to <bus text>".
std::string RadioTitle(const std::string& family, const std::string& slot);

// A temporary hop ID: a whole number that prints back as typed ("007" does not) within [0, max].
bool HopIdValid(const std::string& text, unsigned long max);

// The channel page a second-family radio page leads to: -1 none (settings left alone, or a Slave
// that searches by itself), 1 the autosearch channels, 0 the channel list.
int ChannelModeFor(bool settingsApply, bool autosearch, bool master);

// The page that follows second-family radio page `slot` (0: after the management pages).
struct NextPages {
    int channelPage = -1;  // -1 none, 0 channel list, 1 autosearch channels
    int nextRadioSlot = 0;  // 0: the summary
};
// present[i]: the radio page of slot i + 1 exists; connected: channel pages are only shown then.
NextPages NextAfterRadio(int slot, int channelMode, bool connected, const bool present[4]);

// Summary blocks (CR LF line ends). Heading "Outdoor Units:" for the first radio.
struct ZentriSummaryInput {
    bool heading = false;
    std::string title;
    bool apply = true;
    bool hopNotRead = false;
    std::string frequency, power, powerUnit, interleave;
    int txOn = 0;  // -1 not read
    bool scrambler = false;
    std::string scramblerText;
    bool modulation = false;
    std::string modulationText;
};
std::string ZentriSummary(const ZentriSummaryInput& in);
struct PolviSummaryInput {
    bool heading = false;
    std::string title;
    bool apply = true;
    bool hopNotRead = false;
    std::string hopEnd, hopId, interleave;
    int sync = 0;  // -1 not read
};
std::string PolviSummary(const PolviSummaryInput& in);
// The channel pages' blocks: the one selected channel; the ticked channels for the autosearch.
std::string ChannelListSummary(const std::string& selected);
std::string AutosearchSummary(bool anyChannel, const std::vector<std::string>& ticked);

// "%02.3f GHz" of a frequency in MHz, as the channel rows show it.
std::string NoiseText(double noise);

// The frequency spin of the first-family page: three positions, usable only with room to move.
struct FrequencySpin {
    bool usable = false;
    int position = 1;
};
FrequencySpin FrequencySpinFor(unsigned long value, unsigned long low, unsigned long high, unsigned long step);
// The frequency after a spin press from position `from` to `to` (nothing when outside 0..2 or
// outside the limits).
bool SpinFrequency(unsigned long value, int from, int to, unsigned long low, unsigned long high, unsigned long step,
                   unsigned long& out);

// Failure report of a radio operation the wizard runs after sending ("" when it worked).
std::string RadioOperationFailure(const std::string& operation, const std::string& title, long result);

}  // namespace tesk::cwz
