// The commissioning wizard's bookkeeping that needs no window: which settings pages a node's units
// get, the bus-capacity map, the list of units to reset after sending, and the texts the wizard
// builds (confirmation question, summary blocks, management-address check).
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tesk::cwz {

// The bus an outdoor-unit slot hangs on: "OU1A"/"OU1B"/"OU1" -> 1 ... "OU4A"/"OU4B" -> 4, else 0.
int BusFromSlot(const std::string& slot);

// Capacity attribute per (indoor unit, bus 1..4).
class BusUseMap {
public:
    // Buses outside 1..4 change nothing.
    void Set(int indoorUnit, int bus, int value);
    // -1 for a bus outside 1..4 or one without an entry.
    int Get(int indoorUnit, int bus) const;
    void Clear() { m_map.clear(); }

private:
    std::map<std::pair<int, int>, int> m_map;
};

// Units to reset after sending; a removed unit leaves -1 so the list keeps its length.
class ResetList {
public:
    void Add(int unit);
    void Remove(int unit);
    void Clear() { m_units.clear(); }
    const std::vector<int>& Entries() const { return m_units; }
    // The units to reset, in order, without the removed entries.
    std::vector<int> Live() const;

private:
    std::vector<int> m_units;
};

// One unit met while walking the node's units depth first.
struct UnitVisit {
    int unit = 0;
    std::string type;
    std::string slot;
};

// Which pages the unit walk gives, by the rules of the page factory.
struct PagePlan {
    // Units of the ORVU 19 / TV interface pages (0: none); orvuProtected: one 2IU page (dialog 330).
    int orvu[2] = {0, 0};
    int orvuDialog[2] = {0, 0};
    int tv[2] = {0, 0};
    bool orvuProtected = false;
    // The TRESK indoor unit (0: none); its interfaces page replaces the ORVU 19/TV pages.
    int tresk = 0;
    // Unprotected first-family radios, slots 1..4 (0: empty).
    int firstFamily[4] = {0, 0, 0, 0};
    // The single page of the first radio of a protected pair, while its partner is not found.
    int protectedSingle = 0;
    // The pair page: dialog 317 (hot standby) or 326 (diversity), 0 none; its first unit.
    int pairDialog = 0;
    int pairUnit = 0;
    // Second-family radios, slots 1..4.
    int secondFamily[4] = {0, 0, 0, 0};
    int secondFamilyCount = 0;  // every one seen
    int firstFamilyCount = 0;   // pages handed out; the pair counts 2
    int protectedCount = 0;
};

// protectionEquipment: 1 pair on one indoor unit, 2 pair across two; method 1/4 hot standby, 2/3
// diversity; indoorUnits: the node's indoor-unit count.
PagePlan PlanPages(const std::vector<UnitVisit>& walk, int protectionEquipment, int protectionMethod,
                   int indoorUnits);

// Why the node did not take a command, from the link's result and its error record's text; empty
// when it took it.
std::string RefusalReason(long result, const std::string& errorText);
// The node answered the command with a refusal (as against no answer or a failed link).
bool IsNodeRefusal(long result);

// The confirmation question: kind 0 file, 1 save and send, else send.
std::string ConfirmText(int kind);

// A management address typed by the user: decimal digits only (blanks around them allowed), within
// [min, max]. Anything else, empty text included, is refused.
bool ParseAddress(const std::string& text, long min, long max, long& value);

// One summary line: four blanks, label, two tabs, ": ", value, CR LF.
std::string SummaryLine(const std::string& label, const std::string& value);
// The identification block of the summary.
std::string IdentificationSummary(const std::string& equipment, const std::string& group,
                                  const std::string& site, const std::string& location);
// The management-address block of the summary.
std::string ManagementSummary(const std::string& fenkBaud, const std::string& group, const std::string& address,
                              const std::string& lmpBaud);
// "SUMMARY:" heading followed by the pages' blocks.
std::string SummaryText(const std::vector<std::string>& blocks);

// A summary value the node did not give and the user did not set: it is not sent.
inline constexpr char kSummaryNotRead[] = "Not read (left as the node has it)";
// A switch on a summary line: 1 "On", 0 "Off", -1 not read.
std::string SwitchText(int state);

}  // namespace tesk::cwz
