// What the software window's banks list holds after a read that got nothing.
#pragma once
#include <string>
#include <vector>

#include "software/SwmOperations.h"

namespace swmtest {

// Every row says its unit was not read, and none holds a bank: empty when so, else what is wrong.
inline std::string NotAllNotRead(const std::vector<SwmBankRow>& rows) {
    if (rows.empty()) return "the list is empty";
    for (const SwmBankRow& r : rows)
        if (r.unit || r.texts[3] != "Not read" || r.texts[4] != "Not read" || r.texts[5] != "Not read")
            return "row \"" + r.texts[0] + "\": " + r.texts[3] + " / " + r.texts[4] + " / " + r.texts[5];
    return {};
}

}  // namespace swmtest
