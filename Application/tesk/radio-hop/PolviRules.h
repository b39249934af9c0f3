// The decisions of the second-family radio page that need no window: which commands are open, when
// the guard-channel warning shows, what an apply refuses or asks, and the radio operations that
// follow the sheet's send for each transmitter mode.
#pragma once
#include <functional>
#include <string>

namespace radiohop {

// Transmitter modes: the visible list's index, the mode item's value and the radio's state.
enum PolviMode : int { kModeTdd = 0, kModeRx = 1, kModeTx = 2, kModeComm = 3 };

struct PolviControlState {
    bool connected = false;
    bool channelData = true;
    bool master = false;      // the hop-end choice shows Master
    bool autosearch = false;  // the commissioning method
    int mode = kModeRx;       // the selected transmitter mode
};
struct PolviEnables {
    bool sync, allowedChannels, setChannel, methods, modeList;
    // Why a greyed button is greyed (its tooltip); empty while it is enabled.
    std::string allowedWhy, setChannelWhy;
};
PolviEnables PolviEnablesFor(const PolviControlState& s);

// The guard-channel warning for a 1-based channel number: spacing and channel count fall back to
// 2 and 10 while not read.
bool PolviGuardWarning(bool spacingRead, int spacing, bool countRead, int count, int channelNumber);

// What applying the page does before the base apply.
struct PolviApplyInput {
    int mode = kModeRx;
    bool master = false;
    unsigned radioState = kModeRx;
    bool channelModified = false, hopEndModified = false, hopIdModified = false;
    bool interleaveModified = false, syncModified = false;
};
struct PolviApplyDecision {
    enum Kind { Proceed, Refuse, Ask } kind = Proceed;
    std::string text;  // the refusal or the question
};
PolviApplyDecision PolviApplyFor(const PolviApplyInput& in);

// The radio operations after the sheet's send, as the unit answers them (0 or more: success).
struct PolviRadioOps {
    std::function<long(unsigned& state)> scan;
    std::function<long(unsigned mode)> setMode;
    std::function<long()> cancelCommissioning;
    std::function<long()> prepare;
    std::function<long()> sendExcluded;
    std::function<long()> gotoManual;
    std::function<long()> gotoAutosearch;
};
struct PolviOkInput {
    int mode = kModeRx;
    int previousMode = kModeRx;
    unsigned radioState = kModeRx;
    bool channelSet = false, allowedChanged = false, settingsModified = false;
    bool manualChosen = false, autosearch = false;
    bool connected = true, channelData = true;
};
// Empty: done or nothing to do; else the whole failure message.
std::string PolviRunModeSequence(const PolviOkInput& in, const PolviRadioOps& ops);
// "Configuring the outdoor unit has failed..." around a reason.
std::string PolviConfigFailure(const std::string& reason);

std::string PolviString(unsigned id);

}  // namespace radiohop
