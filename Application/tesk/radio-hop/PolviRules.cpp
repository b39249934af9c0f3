/*
 * Turns snapshots of the radio page's state into decisions: which controls are open, whether an
 * apply proceeds, is refused or needs a question, and which radio operations follow the send. The
 * functions keep no state of their own; the caller fills a plain struct, and the mode sequence
 * reaches the radio only through the callbacks it is handed. Problems come back as finished text
 * for the user, with an empty string meaning there is nothing to report.
 */
#include "radio-hop/PolviRules.h"

#include "units/LumoFe.h"

namespace radiohop {

namespace {
const char* const kModeNotSet = "the transmitter mode could not set.";
}

// The sync choice follows the hop end alone, so it stays open for a master even without a
// connection, while the rest also depend on the connection, the channel list or the mode.
PolviEnables PolviEnablesFor(const PolviControlState& s) {
    PolviEnables e{};
    e.sync = s.master;
    const bool live = s.connected && s.channelData;
    e.allowedChannels = live && s.master && s.autosearch && (s.mode == kModeComm || s.mode == kModeRx);
    // Without a connection the button stays open in every mode; only a connected unit with
    // Operating (TDD) selected closes it.
    e.setChannel = !s.connected || s.mode != kModeTdd;
    e.modeList = live;
    e.methods = live && s.mode == kModeComm;
    if (!e.setChannel)
        e.setChannelWhy =
            "The channel can not be set while the transmitter mode is \"Operating (TDD)\": choose "
            "another transmitter mode first.";
    // The tests below repeat the conditions of allowedChannels one at a time, so the first one
    // that fails gives the tooltip. A connected master with channel data but mode 0 gets the mode
    // text, whatever the commissioning method. A condition added above needs its own branch here,
    // or the Autosearch text will be shown for it.
    if (e.allowedChannels) return e;
    if (!s.connected)
        e.allowedWhy = "The allowed channels are chosen on the radio: connect to the node first.";
    else if (!s.channelData)
        e.allowedWhy = "The radio gave no channel list, so there are no channels to allow.";
    else if (!s.master)
        e.allowedWhy =
            "Only the master end of the hop chooses the allowed channels: set the hop end mode to Master.";
    else if (s.mode != kModeComm && s.mode != kModeRx)
        e.allowedWhy =
            "The allowed channels are chosen in the \"Commissioning (COMM)\" or \"Receiving only (RX)\" "
            "transmitter mode.";
    else
        e.allowedWhy = "The allowed channels are those autosearch may use: choose Autosearch first.";
    return e;
}

bool PolviGuardWarning(bool spacingRead, int spacing, bool countRead, int count, int channelNumber) {
    bool guard = false;
    // The number shown to the user counts from 1 and the check counts from 0: channel 1 with
    // nothing read asks about index 0 with spacing 2 and 10 channels.
    CQelLumoFe::IsGuardChannel(guard, spacingRead ? spacing : 2, countRead ? count : 10, channelNumber - 1);
    return guard;
}

// The first match wins, so refusals must stay ahead of questions: in mode 0 with both the channel
// and the interleave modified, the user is refused and not asked.
PolviApplyDecision PolviApplyFor(const PolviApplyInput& in) {
    if (in.mode == kModeTx && !in.master)
        return {PolviApplyDecision::Refuse,
                "Transmitting (TX) mode cannot be used when the outdoor unit is operating as a Slave.\nChange the "
                "mode before continuing."};
    if (in.mode == kModeTdd && (in.channelModified || in.hopEndModified || in.hopIdModified))
        return {PolviApplyDecision::Refuse, PolviString(186)};
    if (in.mode == kModeTdd && (in.interleaveModified || in.syncModified))
        return {PolviApplyDecision::Ask, PolviString(184)};
    // Only a radio now in Operating (TDD) has traffic to lose, so from any other state the change
    // proceeds without a question.
    if (in.radioState != kModeTdd) return {};
    switch (in.mode) {
        case kModeRx:
            return {PolviApplyDecision::Ask,
                    "This will place the radio in Receiving only (RX) mode and break all hop traffic.\n\nDo you want "
                    "to continue?"};
        case kModeTx:
            return {PolviApplyDecision::Ask,
                    "This will place the radio in Forced Transmit (TX) mode and break all hop traffic.\n\nDo you "
                    "want to continue?"};
        case kModeComm:
            return {PolviApplyDecision::Ask,
                    "This will re-commission an operating radio hop and will break all hop traffic.\nThis "
                    "commissioning must also be performed at the other end of the radio hop.\n\nDo you want to "
                    "continue?"};
        default:
            return {};
    }
}

// The reason lands in the middle of a sentence, after "because" and before "Check", so it must
// bring its own full stop.
std::string PolviConfigFailure(const std::string& reason) {
    return "Configuring the outdoor unit has failed. The failure occurred because " + reason +
           " Check the outdoor unit is operating and then reopen the settings and try again.";
}

std::string PolviRunModeSequence(const PolviOkInput& in, const PolviRadioOps& ops) {
    const bool changed = in.mode != in.previousMode || in.channelSet || in.settingsModified;
    // A changed set of allowed channels is enough to run the sequence, even when the mode and the
    // settings are as before.
    if (!(in.allowedChanged || changed) || !in.connected || !in.channelData) return {};
    auto fail = [](const char* reason) { return PolviConfigFailure(reason); };
    switch (in.mode) {
        case kModeTdd:
            // Operating mode is entered by way of receive-only, a step skipped when the radio is
            // already there: from state 2 the calls are setMode(1), setMode(0); from state 1 only
            // setMode(0). If the first call fails, the second is not made.
            if ((in.radioState != kModeRx && ops.setMode(kModeRx) < 0) || ops.setMode(kModeTdd) < 0)
                return PolviString(202);
            return {};
        case kModeRx:
            if (ops.setMode(kModeRx) < 0) return fail(kModeNotSet);
            if (in.allowedChanged && ops.sendExcluded() < 0) return fail("the channel settings could not be sent.");
            return {};
        case kModeTx:
            if (in.radioState != kModeRx && ops.setMode(kModeRx) < 0) return fail(kModeNotSet);
            if (ops.setMode(kModeTx) < 0) return fail(kModeNotSet);
            return {};
        case kModeComm: {
            // A commissioning left from the previous mode is cancelled before the unit is prepared
            // for the new one; if that fails, nothing further is sent.
            if (in.previousMode == kModeComm && ops.cancelCommissioning() < 0)
                return fail(" the current commissioning could not be canceled.");
            long r = ops.prepare();
            if (!in.autosearch) {
                if (in.manualChosen) {
                    // The unit must listen only before a hand-picked channel can be commissioned.
                    unsigned state = kModeRx;
                    // The state is scanned afresh because in.radioState was taken before the
                    // cancel and prepare steps; setMode is called only if the scan reports
                    // something other than receive-only.
                    r = ops.scan(state);
                    if (r >= 0 && state != kModeRx) r = ops.setMode(kModeRx);
                }
                if (r < 0) return fail(" the outdoor unit could not be configured for manual channel commissioning.");
                if (ops.gotoManual() < 0) return fail(" the manual commissioning could not be started.");
                return {};
            }
            if (in.allowedChanged) r = ops.sendExcluded();
            if (r < 0) return fail(" the outdoor unit could not be configured for autosearch commissioning.");
            if (ops.gotoAutosearch() < 0) return fail(" the autosearch commissioning could not be started.");
            return {};
        }
        default:
            return {};
    }
}

// An unknown id gives an empty string, which PolviRunModeSequence's callers would take for
// success, so a new id needs its case here.
std::string PolviString(unsigned id) {
    switch (id) {
        case 184:
            return "This will interrupt any payload over the hop. Do you want to continue?";
        case 185:
            return "The PolviVantor radio is not in the correct operating mode to respond to Vantor Manager "
                   "commands. Close the dialog and try this action again.";
        case 186:
            return "The changes made require that the hop be commissioned.\nTo complete the hop commissioning select "
                   "Commissioning (COMM) mode \nfrom the Transmitter Mode setting.";
        case 192:
            return "This will immeditately cancel the hop commissioning for this radio. Do you want to continue?";
        case 202:
            return "The PolviVantor oudoor unit could not be set to Operating (TDD) mode.\nTry commissioning the hop "
                   "by selecting Commissioning (COMM) mode \nfrom the Transmitter Mode setting.";
        case 61471:
            return "Changing the channel spacing will break any existing radio hop. Both ends of the radio hop must "
                   "be recommissioned after the change is activated.\n\nDo you want to continue?";
        default:
            return {};
    }
}

}  // namespace radiohop
