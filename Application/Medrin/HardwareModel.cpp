/*
 * Keeps the picture of a connected node that tests work from: its units, its hops with their
 * radios, and a stack of clients that carry commands. Commands go through the newest client, with
 * retries and a pause that a user's stop can cut short. The base class derives hops and buses from
 * a fixed table and one protection mode for the whole node. The second family derives them from
 * unit positions and keeps a mode for each VAMO unit. In both, the mode has to be known before
 * radios are added, because AddRadio uses it to choose the hop.
 */
#include "HardwareModel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "MedrinStrings.h"
#include "TaskException.h"
#include "base/Clock.h"

namespace medrin {

namespace {
// How often the pause between two attempts looks for a stop.
constexpr long kPauseSliceMs = 50;
}  // namespace

// The clients are closed under the lock, but the lock is gone once the destructor ends, so no
// other thread may still be using the model.
CHardwareModel::~CHardwareModel() {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& c : m_clients) c->Close();
}

// The waypoint is stored first because OpenClient reads it. Each call adds a client on top of
// those already open.
void CHardwareModel::SetWaypoint(const std::string& waypoint) {
    m_waypoint = waypoint;
    OpenClient();
}

// Opening happens outside the lock, so a slow connection does not hold up other threads. If Open
// throws, nothing has been added and the previous client stays current.
void CHardwareModel::OpenClient() {
    std::unique_ptr<NodeClient> client = MakeNodeClient();
    client->Open(m_waypoint);
    std::lock_guard<std::mutex> g(m_lock);
    m_clients.push_back(std::move(client));
}

// Closes the newest client, which makes the one below it current again. With none open, nothing
// happens.
void CHardwareModel::CloseClient() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_clients.empty()) return;
    m_clients.back()->Close();
    m_clients.pop_back();
}

// The lock covers the list, not the use of the client: the reference is good only until that
// client is closed.
NodeClient& CHardwareModel::current() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_clients.empty()) throw CTaskException("The connection is not open.");
    return *m_clients.back();
}

// Makes at most retries + 1 attempts, so the default of 1 means two sends. The client is looked up
// anew for each attempt, and a missing one counts as a failure that is retried like the rest.
std::string CHardwareModel::SendCommandAsString(int unit, int hop, const std::string& command, int retries,
                                                int pauseMs) {
    for (int attempt = 0;; ++attempt) {
        try {
            return current().SendCommand(unit, hop, command);
        } catch (const CTaskException& e) {
            // A silent node or the user's stop: another try would only wait again. A closing
            // window's clean-up tries each command once.
            const RunWatch* watch = RunWatch::Current();
            if (attempt >= retries || e.GetStatus() == CTaskException::kNoAnswer ||
                e.GetStatus() == CTaskException::kStopped || (watch && watch->InCleanup() && watch->Closing()))
                throw;
        }
        // A stop during the pause ends it, and the next attempt never goes out.
        const RunWatch* watch = RunWatch::Current();
        // The pause is cut into slices so that a stop is noticed within about 50 ms. A pause of
        // 120 ms sleeps 50, 50 and 20.
        for (long left = pauseMs; left > 0; left -= kPauseSliceMs) {
            if (watch && watch->StopRequested()) break;
            base::sleepMs(std::min<long>(left, kPauseSliceMs));
        }
        // Asked again after the loop, because the stop may have come during the last slice, or the
        // pause may be 0.
        if (watch && watch->StopRequested()) throw CTaskException(kStoppedByUser, CTaskException::kStopped);
    }
}

// Only the leading number counts, so an answer of 12 followed by a line end gives 12.
int CHardwareModel::SendCommandAsInt(int unit, int hop, const std::string& command, int retries,
                                     int pauseMs) {
    const std::string answer = SendCommandAsString(unit, hop, command, retries, pauseMs);
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(answer.c_str(), &end, 10);
    if (end == answer.c_str() || errno != 0) throw CTaskException("Command " + command + " gave no number.");
    return static_cast<int>(v);
}

}  // namespace medrin

namespace medrin {

namespace {

// Text without a leading number gives 0, which the callers' range checks then sort out.
long decimal(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

struct TvEntry {
    const char* ou;
    const char* indoor;
    const char* owning;
    int bus;
};

// Buses 3 and 4 hang on the plug-in in slot 3, so their owning unit differs from the indoor unit;
// for buses 1 and 2 both are the same.
const TvEntry kTvTable[] = {
    {"OU1A", "IUA", "IUA", 1},    {"OU2A", "IUA", "IUA", 2},    {"OU3A", "IUA", "SLOT3A", 3},
    {"OU4A", "IUA", "SLOT3A", 4}, {"OU1B", "IUB", "IUB", 1},    {"OU2B", "IUB", "IUB", 2},
    {"OU3B", "IUB", "SLOT3B", 3}, {"OU4B", "IUB", "SLOT3B", 4},
};

}  // namespace

// The two flags may come from different radios: one with only the interface and another with only
// the radio up make the hop operating. A hop without radios is not operating, since IsStateRead is
// true for an empty list.
bool CHop::IsOperating() const {
    bool anyInterface = false, anyRadio = false;
    for (const CRadio& r : m_radios) {
        anyInterface = anyInterface || r.interfaceFlag;
        anyRadio = anyRadio || r.radioFlag;
    }
    return (anyInterface && anyRadio) || !IsStateRead();
}

bool CHop::IsStateRead() const {
    for (const CRadio& r : m_radios)
        if (!r.stateRead) return false;
    return true;
}

std::string CHop::StateUnreadText() const {
    std::string text;
    for (const CRadio& r : m_radios) {
        if (r.stateRead) continue;
        text += (text.empty() ? "" : "; ") + std::string("the operating state of ") + r.ouSlotName + " was not read";
        if (!r.unreadReason.empty()) text += " (" + r.unreadReason + ")";
    }
    return text;
}

std::vector<std::string> CHop::GetRadioNames() const {
    std::vector<std::string> out;
    for (const CRadio& r : m_radios) out.push_back(r.ouSlotName);
    return out;
}

// The model takes ownership. Pointers from the Find methods stay valid as the list grows, because
// the units themselves do not move.
void CHardwareModel::AddFe(std::unique_ptr<CFe> fe) {
    m_units.push_back(std::move(fe));
}

CFe* CHardwareModel::FindFe(int feNumber) const {
    for (const auto& u : m_units)
        if (u->GetFeNumber() == feNumber) return u.get();
    return nullptr;
}

CFe* CHardwareModel::FindFeBySlotName(const std::string& slotName) const {
    for (const auto& u : m_units)
        if (u->GetSlotName() == slotName) return u.get();
    return nullptr;
}

CFe* CHardwareModel::GetFeAt(int index) const {
    if (index < 0 || index >= GetFeCount()) return nullptr;
    return m_units[static_cast<std::size_t>(index)].get();
}

// This family has one node-wide set of hops, so the owner is ignored and new hops get owner 0. An
// OU that the current mode gives no hop is still filed, under the number GetHopNumber returned.
bool CHardwareModel::AddRadio(const std::string& ou, bool interfaceFlag, bool radioFlag, int) {
    const int hop = GetHopNumber(ou);
    bool matched = false;
    for (auto& h : m_hops) {
        if (h->GetHopNumber() != hop) continue;
        h->AddRadio(ou, interfaceFlag, radioFlag);
        matched = true;
    }
    if (!matched) {
        m_hops.push_back(std::make_unique<CHop>(hop, 0));
        m_hops.back()->AddRadio(ou, interfaceFlag, radioFlag);
    }
    return true;
}

CHop* CHardwareModel::FindHop(int hop, int) const {
    for (const auto& h : m_hops)
        if (h->GetHopNumber() == hop) return h.get();
    return nullptr;
}

std::vector<int> CHardwareModel::GetHopList(int) const {
    std::vector<int> out;
    for (const auto& h : m_hops) out.push_back(h->GetHopNumber());
    return out;
}

// False means the hop is unknown, and *operating is then left untouched. Callers must check the
// return value before the flag.
bool CHardwareModel::IsHopOperating(int hop, bool* operating, int owner) const {
    const CHop* h = FindHop(hop, owner);
    if (!h) return false;
    if (operating) *operating = h->IsOperating();
    return true;
}

// Names without a unit in the model are dropped along with absent ones. The order of the rest is
// kept.
std::vector<std::string> CHardwareModel::presentOnly(std::vector<std::string> names) const {
    std::vector<std::string> out;
    for (auto& n : names) {
        const CFe* fe = FindFeBySlotName(n);
        if (fe && fe->IsPresent()) out.push_back(std::move(n));
    }
    return out;
}

// Mirrors GetHopNumber: in mode 2 hop 1 has OU1A and OU2A, and OU3A on bus 3 serves hop 2. Both
// must change together. Other hops or modes give an empty list.
std::vector<std::string> CHardwareModel::GetOuNames(int hop, bool onlyPresent, int) const {
    std::vector<std::string> names;
    switch (GetProtectionMode(0, 0)) {
        case 1:
            if (hop == 1) names = {"OU1A"};
            if (hop == 2) names = {"OU2A"};
            if (hop == 3) names = {"OU3A"};
            break;
        case 2:
            if (hop == 1) names = {"OU1A", "OU2A"};
            if (hop == 2) names = {"OU3A"};
            if (hop == 3) names = {"OU4A"};
            break;
        case 3:
            if (hop == 1) names = {"OU1A", "OU1B"};
            break;
        default:
            break;
    }
    return onlyPresent ? presentOnly(std::move(names)) : names;
}

// IUA with SLOT3A gives IUA. If the indoor unit is empty or unknown, the slot name has to do.
std::string BusCarrierName(const std::string& indoorUnit, const std::string& owningUnit) {
    if ((owningUnit == "SLOT3A" || owningUnit == "SLOT3B") && !indoorUnit.empty() && indoorUnit != "unknown")
        return indoorUnit;
    return owningUnit;
}

int CHardwareModel::GetTvNumberForOUSlotName(const std::string& ou, std::string& indoorUnit,
                                             std::string& owningUnit) const {
    for (const TvEntry& e : kTvTable) {
        if (ou != e.ou) continue;
        indoorUnit = e.indoor;
        owningUnit = e.owning;
        return e.bus;
    }
    indoorUnit = owningUnit = "unknown";
    return 0;
}

// In mode 2 buses 1 and 2 share hop 1, and the later buses move down by one: bus 3 is hop 2, bus 4
// is hop 3. In mode 3 every OU of the table serves hop 1.
int CHardwareModel::GetHopNumber(const std::string& ou) const {
    std::string indoor, owning;
    const int n = GetTvNumberForOUSlotName(ou, indoor, owning);
    switch (m_protectionMode) {
        case 1:
            return n;
        case 2:
            return n == 1 || n == 2 ? 1 : n - 1;
        case 3:
            return indoor == "IUA" || indoor == "IUB" ? 1 : 0;
        default:
            return 0;
    }
}

// The numbers fall as the hop rises, 83 for hop 1 down to 81 for hop 3, and both OUs of a
// protected hop share 83. 0 means that the OU has no such unit in this mode.
int CHardwareModel::GetOuUnitNumber(const std::string& ou) const {
    switch (m_protectionMode) {
        case 1:
            if (ou == "OU1A") return 83;
            if (ou == "OU2A") return 82;
            if (ou == "OU3A") return 81;
            return 0;
        case 2:
            if (ou == "OU1A" || ou == "OU2A") return 83;
            if (ou == "OU3A") return 82;
            if (ou == "OU4A") return 81;
            return 0;
        case 3:
            return ou == "OU1A" || ou == "OU1B" ? 83 : 0;
        default:
            return 0;
    }
}

// Hop 0 asks for the node's own mode. With mode 2 stored, hops 0 and 1 give 2 and hop 3 gives 1.
int CHardwareModel::GetProtectionMode(int hop, int) const {
    // Only hop 1 is protected; the other hops of a protected node run singly.
    if (hop != 0 && hop != 1 && (m_protectionMode == 2 || m_protectionMode == 3)) return 1;
    return m_protectionMode;
}

// Hops already filed are not sorted again, so a change of mode has to come before AddRadio.
void CHardwareModel::SetProtectionMode(int mode, int, int) {
    m_protectionMode = mode;
}

bool CHardwareModel::IsHopProtected(int hop, int) const {
    return hop == 1 && (m_protectionMode == 2 || m_protectionMode == 3);
}

// Works hop by hop, and a failed read leaves the other hops to be asked. A hop whose state was not
// read counts as operating and is asked as well.
void CHardwareModel::ReadFarEnds() {
    for (int number : GetHopList(0)) {
        // Hop 0 is the near node itself: an OU that serves no hop has no far end to ask.
        if (number <= 0) continue;
        bool operating = false;
        if (!IsHopOperating(number, &operating, 0) || !operating) continue;
        // Not null: IsHopOperating has just found the same hop.
        CHop* hop = FindHop(number, 0);
        try {
            // Setting the type also puts the mode back to 0, so a mode read that fails below
            // leaves 0 and not a value from an earlier pass.
            hop->SetFarEndType(SendCommandAsString(0, number, "m:4,1", 1, 2000));
        } catch (const CTaskException&) {
        }
        if (hop->GetFarEndType() != "Vantor 19" && hop->GetFarEndType() != "Vantor NUBO") continue;
        try {
            const long mode = decimal(GetClient().SendCommand(0, number, Str(1033)));
            // Anything outside 1 to 3, including an answer without a number, is stored as 0.
            hop->SetFarEndMode(mode >= 1 && mode <= 3 ? static_cast<int>(mode) : 0);
        } catch (const CTaskException&) {
        }
    }
}

// Second family.

const CVamoHardwareModel::CVamo* CVamoHardwareModel::vamo(int fe) const {
    for (const CVamo& v : m_vamos)
        if (v.feNumber == fe) return &v;
    return nullptr;
}

// The reference is taken before the move and stays good because only ownership changes hands. A
// VAMO unit is asked for its mode at once, so a client should be open before such units are added.
void CVamoHardwareModel::AddFe(std::unique_ptr<CFe> fe) {
    CFe& unit = *fe;
    CHardwareModel::AddFe(std::move(fe));
    if (unit.GetTypeName() == "Hurn VAMO") AddVamo(unit);
}

// A unit left out here has no mode, and GetProtectionMode, SetProtectionMode and IsHopProtected
// throw for it as owner.
void CVamoHardwareModel::AddVamo(const CFe& unit) {
    try {
        const int mode = SendCommandAsInt(unit.GetFeNumber(), 0, Str(1033), 1, 2000);
        m_vamos.push_back({unit.GetFeNumber(), mode});
    } catch (const CTaskException&) {
        // A unit whose mode cannot be read is no VAMO unit.
    }
}

std::vector<int> CVamoHardwareModel::GetVamoList() const {
    std::vector<int> out;
    for (const CVamo& v : m_vamos) out.push_back(v.feNumber);
    return out;
}

// Hops match on number and owner together, so hop 1 of two VAMO units stays two hops. GetHopNumber
// throws when the OU's indoor unit is not a listed VAMO, and nothing is filed then.
bool CVamoHardwareModel::AddRadio(const std::string& ou, bool interfaceFlag, bool radioFlag, int owner) {
    const int hop = GetHopNumber(ou);
    bool matched = false;
    for (auto& h : m_hops) {
        if (h->GetHopNumber() != hop || h->GetOwner() != owner) continue;
        h->AddRadio(ou, interfaceFlag, radioFlag);
        matched = true;
    }
    if (!matched) {
        m_hops.push_back(std::make_unique<CHop>(hop, owner));
        m_hops.back()->AddRadio(ou, interfaceFlag, radioFlag);
    }
    return true;
}

CHop* CVamoHardwareModel::FindHop(int hop, int owner) const {
    for (const auto& h : m_hops)
        if (h->GetHopNumber() == hop && h->GetOwner() == owner) return h.get();
    return nullptr;
}

std::vector<int> CVamoHardwareModel::GetHopList(int owner) const {
    std::vector<int> out;
    for (const auto& h : m_hops)
        if (h->GetOwner() == owner) out.push_back(h->GetHopNumber());
    return out;
}

bool CVamoHardwareModel::IsHopOperating(int hop, bool* operating, int owner) const {
    const CHop* h = FindHop(hop, owner);
    if (!h) return false;
    if (operating) *operating = h->IsOperating();
    return true;
}

// The names come from the radios filed by AddRadio, not from a table, so the list is empty until
// then.
std::vector<std::string> CVamoHardwareModel::GetOuNames(int hop, bool onlyPresent, int owner) const {
    const CHop* h = FindHop(hop, owner);
    if (!h) return {};
    return onlyPresent ? presentOnly(h->GetRadioNames()) : h->GetRadioNames();
}

// The position gives both answers: its first digit is the parent's position and its last digit the
// bus. An OU at 23 belongs to the unit at position 2 and sits on bus 3. Positions below 11 have no
// parent and give 0.
int CVamoHardwareModel::GetTvNumberForOUSlotName(const std::string& ou, std::string& indoorUnit,
                                                 std::string& owningUnit) const {
    indoorUnit = owningUnit = "unknown";
    const CFe* fe = FindFeBySlotName(ou);
    if (!fe || fe->GetPosition().empty() || decimal(fe->GetPosition()) < 11) return 0;
    const std::string parent = fe->GetPosition().substr(0, 1);
    for (const auto& u : m_units) {
        if (u->GetPosition() != parent) continue;
        indoorUnit = owningUnit = u->GetSlotName();
        return fe->GetPosition().back() - '0';
    }
    return 0;
}

// In mode 1 each bus is a hop of its own; in mode 2 all buses of the unit form hop 1. The mode is
// that of the indoor unit, so that unit has to be found first.
int CVamoHardwareModel::GetHopNumber(const std::string& ou) const {
    std::string indoor, owning;
    const int n = GetTvNumberForOUSlotName(ou, indoor, owning);
    const CFe* unit = FindFeBySlotName(indoor);
    if (!unit) return 0;
    switch (GetProtectionMode(0, unit->GetFeNumber())) {
        case 1:
            return n;
        case 2:
            return 1;
        default:
            return 0;
    }
}

// The mode belongs to the owner and holds for all its hops. Unlike in the base class, an unknown
// owner raises an exception, so callers must pass a number from GetVamoList.
int CVamoHardwareModel::GetProtectionMode(int, int owner) const {
    const CVamo* v = vamo(owner);
    if (!v) throw CTaskException("VAMO operation mode failure. Illegal VAMO Fe number.");
    return v->operationMode;
}

void CVamoHardwareModel::SetProtectionMode(int mode, int, int owner) {
    for (CVamo& v : m_vamos) {
        if (v.feNumber != owner) continue;
        v.operationMode = mode;
        return;
    }
    throw CTaskException("VAMO operation mode failure.");
}

// Only mode 2 protects here, while the base class also counts mode 3.
bool CVamoHardwareModel::IsHopProtected(int hop, int owner) const {
    const CVamo* v = vamo(owner);
    if (!v) throw CTaskException("Hop protection status failed. Illegal VAMO Fe number.");
    return hop == 1 && v->operationMode == 2;
}

}  // namespace medrin
