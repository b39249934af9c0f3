// What a user's edit of an item looks like to the model, for tests that race edits with reads and sends.
#pragma once
#include <string>

#include "CfgItems/CfgObject.h"

namespace cfgtest {

inline std::string valueOf(CCfgObject& item) {
    std::string v;
    return item.GetValueAsString(v);
}

// The user's store as a settings page's binder makes it (CCfgCtrl::SaveCtrlData).
inline void typeInto(CCfgObject& item, const std::string& text) {
    const CfgItemEdit edit(&item);
    item.SetValueFromString(text);
    item.SetEdited();
}

}  // namespace cfgtest
