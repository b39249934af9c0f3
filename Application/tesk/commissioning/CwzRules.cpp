/*
 * Gives the wizard its answers on plain values, so they can be worked out without a node or a
 * dialog. BusUseMap and ResetList are the two pieces that keep state; the remaining functions
 * depend on their arguments alone. The largest, PlanPages, goes once over a list of visited units
 * and fills a PagePlan of unit and dialog numbers, in which 0 means no page. Its result depends on
 * the order of the list, since earlier units decide what later ones may still take. The text
 * functions build CR LF strings that are joined as they are.
 */
#include "commissioning/CwzRules.h"

#include <algorithm>
#include <cctype>

#include "CfgItems/QelResults.h"
#include "NodeModel/ProgressInfo.h"
#include "ovra/OvraResults.h"

namespace tesk::cwz {

int BusFromSlot(const std::string& slot) {
    // The short form without a letter counts for buses 1 and 2 only: "OU2" gives 2 and "OU3A"
    // gives 3, but "OU3", "OU1C" and "OU1AB" give 0.
    if (slot.size() < 3 || slot.compare(0, 2, "OU") != 0) return 0;
    const char d = slot[2];
    if (d < '1' || d > '4') return 0;
    if (slot.size() == 3) return (d == '1' || d == '2') ? d - '0' : 0;
    if (slot.size() == 4 && (slot[3] == 'A' || slot[3] == 'B')) return d - '0';
    return 0;
}

void BusUseMap::Set(int indoorUnit, int bus, int value) {
    if (bus < 1 || bus > 4) return;
    // A second Set for the same pair overwrites the first. A stored 0 stays distinct from the -1
    // that Get returns for no entry.
    m_map[{indoorUnit, bus}] = value;
}

int BusUseMap::Get(int indoorUnit, int bus) const {
    if (bus < 1 || bus > 4) return -1;
    const auto it = m_map.find({indoorUnit, bus});
    return it == m_map.end() ? -1 : it->second;
}

void ResetList::Add(int unit) {
    // A unit is listed once. After Remove its old place holds -1 and no longer matches, so adding
    // it again puts it at the end: 3, 6 with 3 removed and added again is -1, 6, 3, and Live gives
    // 6, 3.
    if (std::find(m_units.begin(), m_units.end(), unit) == m_units.end()) m_units.push_back(unit);
}

void ResetList::Remove(int unit) {
    for (int& u : m_units)
        if (u == unit) u = -1;
}

std::vector<int> ResetList::Live() const {
    std::vector<int> out;
    for (int u : m_units)
        if (u != -1) out.push_back(u);
    return out;
}

PagePlan PlanPages(const std::vector<UnitVisit>& walk, int protectionEquipment, int protectionMethod,
                   int indoorUnits) {
    PagePlan p;
    int interfaceCount = 0;
    int tvCount = 0;
    for (const UnitVisit& v : walk) {
        // Unit 0 must not get in, because 0 marks an empty place in the plan.
        if (v.unit == 0) continue;
        const std::string& t = v.type;
        if (t == "TRESK") {
            // Counting the TRESK here keeps an ORVU 19 met later from being planned as the first
            // interface unit.
            ++interfaceCount;
            p.tresk = v.unit;
        } else if (t == "ORVU 19") {
            if (protectionEquipment == 2 && interfaceCount == 0 && indoorUnits > 1) {
                // One page stands for both indoor units, so the count jumps to 2 and the second
                // ORVU 19 gets none. Units 1 and 2 with equipment 2 give orvu {1, 0} and dialogs
                // {330, 0}.
                interfaceCount = 2;
                p.orvuProtected = true;
                p.orvu[0] = v.unit;
                p.orvuDialog[0] = 330;
                p.orvu[1] = 0;
                p.orvuDialog[1] = 0;
            } else if (interfaceCount == 0) {
                interfaceCount = 1;
                p.orvu[0] = v.unit;
                p.orvuDialog[0] = protectionEquipment == 1 ? 316 : 313;
            } else if (interfaceCount == 1) {
                interfaceCount = 2;
                p.orvu[1] = v.unit;
                p.orvuDialog[1] = 313;
            }
        } else if (t == "ZentriVantor" || t == "Cordane") {
            const std::string& s = v.slot;
            // Which slots form the pair depends on the equipment: with 1 it spans buses 1 and 2,
            // with 2 it is A and B of bus 1. A radio in another slot gets a page of its own.
            const bool isProtected =
                (protectionEquipment == 1 && (s == "OU1A" || s == "OU2A" || s == "OU1" || s == "OU2")) ||
                (protectionEquipment == 2 && (s == "OU1A" || s == "OU1B"));
            if (isProtected) {
                ++p.protectedCount;
                if (p.protectedCount == 1) {
                    p.protectedSingle = v.unit;
                } else if (p.protectedCount == 2) {
                    const int m = protectionMethod;
                    p.pairDialog = (m == 1 || m == 4) ? 317 : (m == 2 || m == 3) ? 326 : 0;
                    if (p.pairDialog) {
                        // The pair uses up two of the four places. Radios 10 in OU1A, 11 in OU1B
                        // and 12 in OU2A with equipment 2 and method 1 give dialog 317 for unit
                        // 10, and 12 lands in firstFamily[2].
                        p.firstFamilyCount += 2;
                        p.pairUnit = p.protectedSingle;
                    }
                    // The pair page replaces the single page of the first radio.
                    p.protectedSingle = 0;
                }
                for (int& u : p.firstFamily)
                    if (u == v.unit) u = 0;
            } else if (p.firstFamilyCount < 4) {
                p.firstFamily[p.firstFamilyCount] = v.unit;
                ++p.firstFamilyCount;
            }
        } else if (t == "PolviVantor") {
            // Counting goes on past four, but only the first four units are stored, which keeps
            // the index inside the array.
            if (p.secondFamilyCount < 4) p.secondFamily[p.secondFamilyCount] = v.unit;
            ++p.secondFamilyCount;
        } else if (t == "TV") {
            if (tvCount < 2) p.tv[tvCount++] = v.unit;
        }
    }
    return p;
}

bool IsNodeRefusal(long result) {
    return result == ovra::kIllegalCommand || result == ovra::kMissingRights || result == ovra::kFunctionalError ||
           result == ovra::kNodeBusy;
}

std::string RefusalReason(long result, const std::string& errorText) {
    // The refusal codes are tested apart from the sign, so one of them counts as a refusal even
    // when it is not negative.
    if (!IsNodeRefusal(result) && result >= 0) return {};
    if (!errorText.empty()) return errorText;
    const std::string refusal = QelRefusalText(result);
    return refusal.empty() ? "the node did not answer" : refusal;
}

std::string ConfirmText(int kind) {
    switch (kind) {
        case 0:
            return "Are you sure you want to save these settings to a file?";
        case 1:
            return "Are you sure you want to save and send these settings to the network element?";
        default:
            return "Are you sure you want to send these settings to the network element?";
    }
}

bool ParseAddress(const std::string& text, long min, long max, long& value) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    // At most nine digits are taken, leading zeros included, so n stays at or below 999999999 and
    // cannot overflow a 32-bit long.
    if (b == e || e - b > 9) return false;
    long n = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        n = n * 10 + (text[i] - '0');
    }
    if (n < min || n > max) return false;
    // Written only on success; after a refusal the caller's value is unchanged. With limits 4050
    // to 4059, " 4055 " gives 4055, while "4060" and "-5" are refused.
    value = n;
    return true;
}

std::string SummaryLine(const std::string& label, const std::string& value) {
    return "    " + label + "\t\t: " + value + "\r\n";
}

std::string IdentificationSummary(const std::string& equipment, const std::string& group,
                                  const std::string& site, const std::string& location) {
    return "Node name:\r\n" + SummaryLine("Equipment name", equipment) + SummaryLine("Group name", group) +
           SummaryLine("Site name", site) + SummaryLine("Site location", location) + "\r\n";
}

std::string ManagementSummary(const std::string& fenkBaud, const std::string& group, const std::string& address,
                              const std::string& lmpBaud) {
    return "\r\nFenk Port Settings:\r\n" + SummaryLine("Baud rate", fenkBaud) + SummaryLine("Group address", group) +
           SummaryLine("Fenk address", address) + "\r\nLMP Settings:\r\n" + SummaryLine("Baud rate", lmpBaud) +
           "\r\n";
}

std::string SwitchText(int state) {
    return state < 0 ? kSummaryNotRead : state ? "On" : "Off";
}

std::string SummaryText(const std::vector<std::string>& blocks) {
    std::string s = "SUMMARY:\r\n==========\r\n\r\n";
    // No separator is put between blocks, so each block must bring its own blank lines; an empty
    // one leaves no trace.
    for (const std::string& b : blocks) s += b;
    return s;
}

}  // namespace tesk::cwz
