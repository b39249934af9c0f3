/*
 * Translates between the radios and combo entries of the settings pages and the attribute numbers
 * of the items behind them.
 */
#include "cross-connections/core/AuxSettingsLogic.h"

#include "CfgItems/CfgList.h"

namespace auxsettings {

bool StateEnabled(bool outputChecked, bool inputChecked) {
    return outputChecked && !inputChecked;
}

bool ApplyDirection(bool outputChecked, bool inputChecked, CCfgList* direction, CCfgList* state) {
    const bool output = StateEnabled(outputChecked, inputChecked);
    // Either item may be null and is then skipped.
    if (direction) direction->SetFenkAttr(output ? 2 : 1);
    // The node keeps an output's state unless the user sets one: a state it never gave is no value.
    if (!output && state) state->ForgetEdit();
    return output;
}

int PermanentStateAttribute(FaultStatus radio) {
    switch (radio) {
    case FaultStatus::ForcedOn: return 2;
    case FaultStatus::ForcedOff: return 1;
    // None also ends up as 0, so an unknown attribute does not survive a round trip: 7 reads as
    // None, and None gives Normal's 0.
    default: return 0;
    }
}

FaultStatus RadioOfPermanentState(int attribute) {
    switch (attribute) {
    case 0: return FaultStatus::Normal;
    case 1: return FaultStatus::ForcedOff;
    case 2: return FaultStatus::ForcedOn;
    default: return FaultStatus::None;
    }
}

// Entries 1 to 3 pass; 0 and below are refused as well as Warning.
bool SeverityChoiceAllowed(int itemData) { return itemData >= 1 && itemData < kWarning; }
bool SeverityEditable(int attribute) { return attribute != kWarning; }

}  // namespace auxsettings
