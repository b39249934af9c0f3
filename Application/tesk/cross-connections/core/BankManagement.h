// The bank dialog's rules without its window: free ids, which buttons work, and deleting banks.
#pragma once
#include <functional>
#include <vector>

#include "cross-connections/core/CcoModel.h"

class CCCOCore;

// The lowest of the ids 0..3 that no bank uses; id stays as it was when all are used.
void FindFreeBankId(const CCCOCore& core, BYTE& id);

struct BankButtons {
    bool add = true, remove = true, rename = true, copy = true, activate = true;
};
BankButtons BankButtonsFor(int rows);

// What Delete asks the user: the refusal for the active bank, and the one confirmation.
struct BankDeleteAnswers {
    std::function<void()> refuseActive;  // "You cannot remove active bank."
    std::function<bool()> confirm;       // "Are you sure you want to remove the selected bank(s)?"
};

// Deletes the selected banks but the active one; false when the user said No (nothing after it is
// removed). When the bank on show went, the active bank is shown.
bool DeleteBanks(CCCOCore& core, const std::vector<BYTE>& selected, const BankDeleteAnswers& ask);
