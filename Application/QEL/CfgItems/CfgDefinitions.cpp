/*
 * Looks up configuration item definitions and strings by numeric id. The built-in tables are
 * constant and searched without a lock, while strings added at run time sit in a shared table
 * behind a mutex. CfgLoadString joins these sources and, for a definition listed as secret, puts
 * the default from the user's settings or the factory values into the text before returning it.
 */
#include "CfgItems/CfgDefinitions.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "base/SettingsStore.h"
#include "base/StringTable.h"

namespace {

#include "CfgItems/CfgDefinitionTable.inc"

// Rows must stay in ascending id order, because findById does a binary search on them.
struct FactoryDefault {
    std::uint32_t id;
    const char* value;
};
// The node's factory values; they live here and in the user's settings, not in the table.
const FactoryDefault kFactoryDefaults[] = {
    {20203, "KLEMTAB"},
    {20428, "GORVENT"},
    {20437, "MERSKO"},
};

// Created on first use, so strings can also be added while other static objects are still being
// initialised. Hold this lock for every access to extraStrings.
std::mutex& extraMutex() {
    static std::mutex m;
    return m;
}
base::StringTable& extraStrings() {
    static base::StringTable t;
    return t;
}

// The range must be sorted by ascending id. lower_bound stops at the first id not below the one
// sought, so the equality test is what rejects a gap: among the factory defaults, 20300 lands on
// 20428 and gives null.
template <class T>
const T* findById(const T* begin, const T* end, std::uint32_t id) {
    auto it = std::lower_bound(begin, end, id, [](const T& e, std::uint32_t v) { return e.id < v; });
    return (it != end && it->id == id) ? it : nullptr;
}

// Puts value into field 5 of a definition.
std::string withDefault(const std::string& def, const std::string& value) {
    // The first character of a definition is its separator, so an empty one has nothing to split
    // on.
    if (def.empty()) return def;
    const char sep = def[0];
    std::size_t pos = 0;
    // Fields count from 0. In ";a;b;c;d;e;f;g" the five searches end at the separator before f,
    // and the value X gives ";a;b;c;d;e;X;g". A definition with too few fields comes back
    // unchanged.
    for (int field = 0; field < 5; ++field) {
        pos = def.find(sep, pos + 1);
        if (pos == std::string::npos) return def;
    }
    // pos is the separator before field 5.
    std::size_t end = def.find(sep, pos + 1);
    // Field 5 may be the last one, with no separator after it; then everything up to the end is
    // replaced.
    if (end == std::string::npos) end = def.size();
    return def.substr(0, pos + 1) + value + def.substr(end);
}

}  // namespace

const char* CfgItemKindClassName(CfgItemKind kind) {
    switch (kind) {
        case CfgItemKind::None:
            return "";
        case CfgItemKind::Int:
            return "CCfgInt";
        case CfgItemKind::UInt:
            return "CCfgUInt";
        case CfgItemKind::IP:
            return "CCfgIP";
        case CfgItemKind::FloatLike:
            return "CCfgFloatLike";
        case CfgItemKind::String:
            return "CCfgString";
        case CfgItemKind::HexString:
            return "CCfgHexString";
        case CfgItemKind::MultiLineString:
            return "CCfgMultiLineString";
        case CfgItemKind::ProtocolString:
            return "CCfgProtocolString";
        case CfgItemKind::ReleaseName:
            return "CCfgReleaseName";
        case CfgItemKind::AuthenticationData:
            return "CCfgAuthenticationData";
        case CfgItemKind::List:
            return "CCfgList";
        case CfgItemKind::IntInt:
            return "CCfgIntInt";
        case CfgItemKind::Void:
            return "CCfgVoid";
        case CfgItemKind::RoutingTable:
            return "CCfgRoutingTable";
        case CfgItemKind::DynamicRoutingTable:
            return "CCfgDynamicRoutingTable";
        case CfgItemKind::OSPFArea:
            return "CCfgOSPFArea";
        case CfgItemKind::NeighbourStateTable:
            return "CfgNeighbourStateTable";
        case CfgItemKind::RemappingTable:
            return "CfgRemappingTable";
        case CfgItemKind::VirtualLinkTable:
            return "CfgVirtualLinkTable";
        case CfgItemKind::VLANTable:
            return "CfgVLANTable";
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return "";
}

// Returns the static table itself and sets count to its number of rows; the caller must not free
// it.
const CfgDefinitionEntry* CfgDefinitions(std::size_t& count) {
    count = std::size(kCfgDefinitions);
    return kCfgDefinitions;
}

const CfgListStringEntry* CfgListStrings(std::size_t& count) {
    count = std::size(kCfgListStrings);
    return kCfgListStrings;
}

const CfgDefinitionEntry* CfgFindDefinition(std::uint32_t id) {
    return findById(std::begin(kCfgDefinitions), std::end(kCfgDefinitions), id);
}

bool CfgIsSecretDefinition(std::uint32_t definitionId) {
    return findById(std::begin(kCfgSecretDefaults), std::end(kCfgSecretDefaults), definitionId) != nullptr;
}

std::string CfgSecretDefaultValue(std::uint32_t definitionId) {
    const CfgSecretDefault* s =
        findById(std::begin(kCfgSecretDefaults), std::end(kCfgSecretDefaults), definitionId);
    const FactoryDefault* f =
        findById(std::begin(kFactoryDefaults), std::end(kFactoryDefaults), definitionId);
    // The secret table decides: an id missing there gives an empty string even if it has a factory
    // value.
    if (!s) return {};
    // The user's stored setting wins; the factory value, or an empty string where there is none,
    // is only the fallback.
    return base::settings().getString(base::Scope::CurrentUser, base::kSettingsKey, s->valueName,
                                      f ? f->value : "");
}

// Works from its own fixed list, not from the secret table, so a new secret item may need an entry
// in both places.
bool CfgIsSecretGUID(unsigned int guid) {
    switch (guid) {
        case 1260:  // privilege password
        case 1263:  // change privilege password
        case 1516:  // 2k password
        case 1524:  // read-write community
        case 1532:  // read-only community
        case 1584:  // OSPF authentication data
            return true;
        default:
            return false;
    }
}

// The built-in tables are searched first, so an added string cannot replace a built-in one with
// the same id. When the id is found nowhere, out keeps its old content.
bool CfgLoadString(std::uint32_t id, std::string& out) {
    if (const CfgDefinitionEntry* d = CfgFindDefinition(id)) {
        out = d->text;
        if (CfgIsSecretDefinition(id)) out = withDefault(out, CfgSecretDefaultValue(id));
        return true;
    }
    if (const CfgListStringEntry* l = findById(std::begin(kCfgListStrings), std::end(kCfgListStrings), id)) {
        out = l->text;
        return true;
    }
    // One lock covers both the check and the read, so the table cannot change between them.
    std::lock_guard<std::mutex> lock(extraMutex());
    if (!extraStrings().contains(id)) return false;
    out = extraStrings().get(id);
    return true;
}

void CfgAddStrings(std::initializer_list<std::pair<std::uint32_t, const char*>> entries) {
    // Held for the whole batch, so a lookup in the added strings never sees it half entered.
    std::lock_guard<std::mutex> lock(extraMutex());
    for (const auto& e : entries) extraStrings().add(e.first, e.second);
}
