// The rules of the AUX I/O line and alarm pages that need no window: the direction rule of a
// line, the fault-status radios and the severity choice.
#pragma once
#include <set>
#include <tuple>

class CCfgList;

namespace auxsettings {

// Whether a line's state radios are enabled: only for an output (Input, both or neither count as
// Input).
bool StateEnabled(bool outputChecked, bool inputChecked);
// The user's choice of a line's direction: the direction item takes Output (2) or Input (1); an
// input's state is not sent (its modified bit cleared), an output's state only when the user set it.
// Returns StateEnabled.
bool ApplyDirection(bool outputChecked, bool inputChecked, CCfgList* direction, CCfgList* state);

// Permanent state of a fault: radios Normal, Forced on, Forced off against attributes 0, 2, 1.
enum class FaultStatus { Normal, ForcedOn, ForcedOff, None };
int PermanentStateAttribute(FaultStatus radio);
FaultStatus RadioOfPermanentState(int attribute);  // None when the attribute is unknown

// Severity combo entries Critical, Major, Minor, Warning carry 1..4. A fault may not be set to
// Warning; a Warning fault cannot be changed at all.
constexpr int kWarning = 4;
bool SeverityChoiceAllowed(int itemData);
bool SeverityEditable(int attribute);

// Units (by index) or faults (slot, sub-block, code) already read from the node in this sheet.
template <typename Key>
class ReadOnce {
public:
    // True the first time a key is asked for.
    bool Take(const Key& key) { return m_done.insert(key).second; }
    bool Done(const Key& key) const { return m_done.count(key) != 0; }

private:
    std::set<Key> m_done;
};
using FaultKey = std::tuple<unsigned, unsigned, unsigned>;

}  // namespace auxsettings
