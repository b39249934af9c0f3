#include "cross-connections/core/AuxSettingsLogic.h"

#include "CfgItems/CfgList.h"

namespace auxsettings {

bool ApplyDirection(bool outputChecked, bool inputChecked, CCfgList* direction, CCfgList* state) {
    if (direction) direction->SetFenkAttr(outputChecked && !inputChecked ? 2 : 1);
    if (inputChecked) {
        if (state) state->ForgetEdit();
        return false;
    }
    if (state) state->SetAsModified();
    return true;
}

int PermanentStateAttribute(FaultStatus radio) {
    switch (radio) {
    case FaultStatus::ForcedOn: return 2;
    case FaultStatus::ForcedOff: return 1;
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

bool SeverityChoiceAllowed(int itemData) { return itemData >= 1 && itemData < kWarning; }
bool SeverityEditable(int attribute) { return attribute != kWarning; }

}  // namespace auxsettings
