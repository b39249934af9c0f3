/*
 * Picks ids for new banks, decides which bank buttons make sense and deletes the selected banks
 * without touching the active one.
 */
#include "cross-connections/core/BankManagement.h"

#include <algorithm>

#include "cross-connections/core/CcoCore.h"

void FindFreeBankId(const CCCOCore& core, BYTE& id) {
    std::vector<BYTE> ids;
    core.GetBankIds(ids);
    // The lowest unused id wins: 0, 1 and 3 in use give 2. With no id free, id keeps the caller's
    // value.
    for (BYTE candidate = 0; candidate < kCcoMaxBanks; ++candidate)
        if (std::find(ids.begin(), ids.end(), candidate) == ids.end()) {
            id = candidate;
            return;
        }
}

BankButtons BankButtonsFor(int rows) {
    BankButtons b;
    if (rows == 1) {
        b.remove = false;
        b.activate = false;
    } else if (rows >= kCcoMaxBanks) {
        b.add = false;
        b.copy = false;
    }
    return b;
}

bool DeleteBanks(CCCOCore& core, const std::vector<BYTE>& selected, const BankDeleteAnswers& ask) {
    BYTE active = 0xFF;
    core.GetActiveBankId(active);
    BYTE current = 0;
    core.GetCurrentBankId(current);
    bool asked = false, currentGone = false;
    for (BYTE id : selected) {
        if (id == active) {
            if (ask.refuseActive) ask.refuseActive();
            continue;
        }
        // Asked once, before the first removal, so a refusal leaves all banks in place.
        if (!asked) {
            asked = true;
            if (ask.confirm && !ask.confirm()) return false;
        }
        if (core.RemoveBank(id) >= 0 && id == current) currentGone = true;
    }
    // The active bank is never removed above, so it can take over as current.
    if (currentGone) core.SetCurrentBank(active);
    return true;
}
