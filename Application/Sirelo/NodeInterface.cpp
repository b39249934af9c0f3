/*
 * Asks a node for its units, names and product codes and switches its alarms, by sending table
 * commands through the client it owns. A unit list is checked for whole records, split into units,
 * and each position is turned into a slot name that depends on the node type. FindParentUnit later
 * works on those same names, so the spellings in both places must agree. Queries let
 * CTaskException pass to the caller, while connecting, disconnecting and switching turn it into
 * return codes.
 */
#include "NodeInterface.h"

#include <cctype>

#include "SireloStrings.h"

namespace sirelo {

namespace {

// The match is exact. Slot naming and parent lookup both branch on it, so a type added here
// changes both together.
bool isFourSlotFamily(const std::string& nodeType) {
    return nodeType == "Vantor 19" || nodeType == "Vantor NUBO" || nodeType == "3GBTSORVU" || nodeType == "2GBTSORVU";
}

// Text of nothing but white space ends with b == e and gives an empty string. The unsigned char
// casts are needed because isspace is undefined for negative values.
std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void replaceFirst(std::string& s, const std::string& what, const std::string& with) {
    if (const std::size_t p = s.find(what); p != std::string::npos) s.replace(p, what.size(), with);
}

}  // namespace

// 100 bytes give 25 (four long records), 63 give 21 (three short ones) and 46 give 0. An empty
// payload gives 25, so a node without units counts as whole, not as cut short.
std::size_t UnitListRecordSize(std::size_t length) {
    // No node has the 21 units that would make both sizes fit: the long record wins a tie.
    if (length % kUnitListRecordSize == 0) return kUnitListRecordSize;
    if (length % kShortUnitListRecordSize == 0) return kShortUnitListRecordSize;
    return 0;
}

// Works on a copy, so the table keeps its placeholders. Id 25006 with sub-block 2 and alarm 14
// gives "k:6,6,1,2,14,3,1,0".
std::string AlarmCommand(unsigned stringId, int subBlock, int alarmId) {
    std::string c = SireloString(stringId);
    replaceFirst(c, "SB", std::to_string(subBlock));
    replaceFirst(c, "ID", std::to_string(alarmId));
    return c;
}

// First derives the parent's slot name from the unit's own name, then looks that name up in units,
// where the first match wins. On a four-slot node "SLOT3A" leads to "IUA"; on a type not named
// here "2-VAMO:OU1" leads to "2-VAMO". An indoor unit matches no pattern and so has no parent.
int NodeInterface::FindParentUnit(const std::vector<NodeUnit>& units, const std::string& unitName,
                                  const std::string& nodeType) {
    std::string parent;
    if (nodeType == "Vantor TRESK") {
        if (unitName == "OU1" || unitName == "OU2") parent = "IU";
    } else if (isFourSlotFamily(nodeType)) {
        for (const char side : {'A', 'B'}) {
            for (int i = 1; i <= 5; ++i)
                if (unitName == "SLOT" + std::to_string(i) + side) parent = std::string("IU") + side;
            for (int i = 1; i <= 4; ++i)
                if (unitName == "OU" + std::to_string(i) + side) parent = std::string("IU") + side;
        }
    } else {
        for (int v = 1; v <= 5; ++v) {
            const std::string vamo = std::to_string(v) + "-VAMO";
            if (unitName == vamo + ":OU1" || unitName == vamo + ":OU2") parent = vamo;
        }
    }
    // Leaving here keeps a unit with an empty slotName from passing as the parent of a slot that
    // has none.
    if (parent.empty()) return -1;
    for (const NodeUnit& u : units)
        if (u.slotName == parent) return u.fe;
    return -1;
}

VantorNodeInterface::VantorNodeInterface(std::string waypoint)
    : VantorNodeInterface(std::move(waypoint), std::make_unique<CSarnInterface>()) {}

// The node commands use m_client without a null test, so client must not be null.
VantorNodeInterface::VantorNodeInterface(std::string waypoint, std::unique_ptr<CSarnInterface> client)
    : NodeInterface(std::move(waypoint)), m_client(std::move(client)) {}

int VantorNodeInterface::Connect() {
    try {
        // The waypoint must be set before Open, which resolves it. Time and retry only go into the
        // routing text of later commands; a retry of 0 is still sent, as -1 alone leaves the field
        // out.
        m_client->SetWaypoint(m_waypoint);
        m_client->SetRetry(0);
        m_client->SetTime(35000);
        m_client->Open();
        return 0;
    } catch (const CTaskException&) {
        // Close resets the client's status, so after -1 GetStatus no longer tells why opening
        // failed.
        m_client->Close();
        return -1;
    }
}

int VantorNodeInterface::Disconnect() {
    try {
        m_client->Close();
        return 0;
    } catch (const CTaskException&) {
        return -2;
    }
}

void VantorNodeInterface::GetUnitType(std::string& type, int fe, int hop) {
    type = m_client->SendCommand(fe, hop, SireloString(25002), true);
}

void VantorNodeInterface::GetEquipmentName(std::string& name, int fe, int hop) {
    name = m_client->SendCommand(fe, hop, SireloString(25004), true);
}

// Two separate commands: when the second throws, productCode is already new while version keeps
// its old value.
void VantorNodeInterface::GetProductCode(int fe, int hop, std::string& productCode, std::string& version) {
    productCode = m_client->SendCommand(fe, hop, SireloString(25011), true);
    version = m_client->SendCommand(fe, hop, SireloString(25012), true);
}

void VantorNodeInterface::GetUnitList(std::vector<NodeUnit>& units, int hop) {
    // Asked for raw, because the typed decoder would turn the payload bytes into decimal text.
    const std::string answer = m_client->SendCommand(0, hop, SireloString(25005), false);
    const auto* data = reinterpret_cast<const std::uint8_t*>(answer.data());
    int pos = 0;
    const int n = CSarnInterface::ReadAnswerItem('1', data, static_cast<int>(answer.size()), pos);
    // A list cut inside a record names only some units: switching those and calling it done would
    // leave the others as they were with nothing said.
    if (UnitListRecordSize(static_cast<std::size_t>(n)) == 0)
        throw CTaskException("The node's unit list was cut short (" + std::to_string(n) +
                             " bytes, not whole records of " + std::to_string(kUnitListRecordSize) + " or " +
                             std::to_string(kShortUnitListRecordSize) + ").");
    // units is replaced only after every record is parsed, so a type query that throws leaves the
    // caller's list as it was.
    units = ParseUnitList(data + pos, static_cast<std::size_t>(n), [this] {
        std::string type;
        GetUnitType(type, 0, 0);
        return type;
    });
}

// Each record becomes a position text, an FE number and a flags byte. A long record starting
// 1,3,1,0 has position "131", which is "OU3A" on a four-slot node; its FE is byte 8 and its flags
// byte 9. Short records have them at bytes 4 and 5.
std::vector<NodeUnit> VantorNodeInterface::ParseUnitList(const std::uint8_t* payload, std::size_t length,
                                                         const std::function<std::string()>& nodeType) {
    std::vector<NodeUnit> units;
    const std::size_t size = UnitListRecordSize(length);
    if (!payload || size == 0) return units;
    // Position digits, then the FE number and the flags.
    const std::size_t digits = size == kUnitListRecordSize ? 7 : 4;
    const std::size_t feAt = size == kUnitListRecordSize ? 8 : 4;
    for (std::size_t off = 0; off < length; off += size) {
        const std::uint8_t* rec = payload + off;
        std::string position;
        for (std::size_t i = 0; i < digits && rec[i] != 0; ++i) position += static_cast<char>('0' + rec[i]);
        // Asked before the flags are tested, so a skipped record costs a query too.
        const std::string type = nodeType();
        // Both low bits must be set: 0x03 and 0x07 pass, 0x01 and 0x02 drop the record.
        if ((rec[feAt + 1] & 0x03) != 0x03) continue;
        units.push_back(NodeUnit{rec[feAt], SlotNameFromPosition(position, type)});
    }
    return units;
}

// A position without a name gives "unknown"; ParseUnitList still keeps such a unit with its FE.
std::string VantorNodeInterface::SlotNameFromPosition(const std::string& position, const std::string& nodeType) {
    if (nodeType == "Vantor TRESK") {
        if (position == "1") return "IU";
        if (position == "16") return "OU1";
        if (position == "17") return "OU2";
        return "unknown";
    }
    if (isFourSlotFamily(nodeType)) {
        static const char* const kSlots[][2] = {
            {"1", "IUA"},     {"11", "SLOT1A"}, {"12", "SLOT2A"}, {"13", "SLOT3A"}, {"131", "OU3A"},
            {"132", "OU4A"},  {"14", "SLOT4A"}, {"15", "SLOT5A"}, {"16", "OU1A"},   {"17", "OU2A"},
            {"2", "IUB"},     {"21", "SLOT1B"}, {"22", "SLOT2B"}, {"23", "SLOT3B"}, {"231", "OU3B"},
            {"232", "OU4B"},  {"24", "SLOT4B"}, {"25", "SLOT5B"}, {"26", "OU1B"},   {"27", "OU2B"},
        };
        for (const auto& s : kSlots)
            if (position == s[0]) return s[1];
        return "unknown";
    }
    for (int v = 1; v <= 5; ++v) {
        const std::string d = std::to_string(v);
        const std::string vamo = d + "-VAMO";
        // ParseUnitList ends a position at its first zero byte, so 2,0 arrives here as "2"; the
        // form "20" is accepted as well.
        if (position == d + "0" || position == d) return vamo;
        if (position == d + "1") return vamo + ":OU1";
        if (position == d + "2") return vamo + ":OU2";
    }
    return "unknown";
}

int VantorNodeInterface::SetAlarmState(int fe, int hop, bool on, int subBlock, int alarmId, bool switchOffWarnings) {
    auto mapped = [this](const CTaskException& e) {
        // Read the status before GetLastErrorText, which can overwrite it with
        // SARN_OPERATION_FAILURE and so turn a refusal into -20.
        const int status = m_client->GetStatus();
        std::string dropped;
        m_client->GetLastErrorText(dropped);
        switch (status) {
            case SARN_MISSING_RIGHTS: return -10;
            case SARN_ILLEGAL_COMMAND:
            case SARN_FUNCTIONAL_ERROR:
                // Written only on a refusal; a later success leaves the old text, so it belongs to
                // the latest call only when that returned kAlarmSwitchRefused.
                e.GetText(m_refusal);
                return kAlarmSwitchRefused;
            default: return -20;
        }
    };
    try {
        // Unless warnings may be switched off too, the node is first asked for the alarm's class.
        // A warning then returns 0 although nothing was switched.
        if (!on && !switchOffWarnings) {
            const std::string cls = m_client->SendCommand(fe, hop, AlarmCommand(25009, subBlock, alarmId), true);
            if (equalNoCase(cls, trimmed(SireloString(25010)))) return 0;
        }
        m_client->SendCommand(fe, hop, AlarmCommand(on ? 25006 : 25007, subBlock, alarmId), true);
        return 0;
    } catch (const CTaskException& e) {
        return mapped(e);
    }
}

// Other four-slot types give nullptr too, even though the parser can name their slots, so callers
// must test the result.
std::unique_ptr<NodeInterface> NodeInterfaceFactory::CreateNodeInterface(const std::string& nodeType,
                                                                         const std::string& waypoint) {
    if (nodeType == "Vantor 19") return std::make_unique<VantorNodeInterface>(waypoint);
    return nullptr;
}

}  // namespace sirelo
