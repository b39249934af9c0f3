/*
 * Turns a definition id into a configuration item of the matching class. CfgCreateItem asks
 * CfgKindOf for the kind, which comes from the definition table or, where the table names none, is
 * inferred from the definition's fields. CfgCreateItemAs then constructs the item for the near end
 * or for a hop. Kinds it has no case for go to the one registered creator, so that creator must be
 * registered before such items are requested; until then they come back as null.
 */
#include "CfgItems/CfgFactory.h"

#include <atomic>

#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgIP.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "CfgItems/CfgVoid.h"

namespace {

// Atomic so that registering and creating may happen on different threads.
std::atomic<CfgTableItemCreator> g_tableCreator{nullptr};

bool contains(const std::string& s, const char* what) {
    return s.find(what) != std::string::npos;
}

// Accepts one optional sign followed by digits and dots. A lone sign is refused, but the dots
// aren't counted, so "1.2.3" passes.
bool isNumber(const std::string& s) {
    if (s.empty()) return false;
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if ((s[i] < '0' || s[i] > '9') && s[i] != '.') return false;
    return true;
}

}  // namespace

// A single creator is kept: a later call replaces the earlier one, and null removes it.
void CfgRegisterTableItemCreator(CfgTableItemCreator creator) {
    g_tableCreator = creator;
}

long CfgScaleOf(const std::string& def) {
    std::size_t decimals = 0;
    // Fields 5 to 7 are the default, minimum and maximum. The longest fraction sets the scale for
    // all three: "0.5", "0.25" and "10" have at most two decimals and give 100.
    for (unsigned int f = 5; f <= 7; ++f) {
        const std::string v = GetDefStringField(def, f);
        const std::size_t dot = v.find('.');
        if (dot != std::string::npos && v.size() - dot - 1 > decimals) decimals = v.size() - dot - 1;
    }
    long scale = 1;
    // Stopping at six decimals limits the scale to 1000000, which fits a 32-bit long.
    for (std::size_t i = 0; i < decimals && i < 6; ++i) scale *= 10;
    return scale;
}

CfgItemKind CfgInferKind(const std::string& def) {
    const std::string write = GetDefStringField(def, 2);
    const std::string read = GetDefStringField(def, 3);
    const std::string min = GetDefStringField(def, 6);
    const std::string max = GetDefStringField(def, 7);
    const std::string unit = GetDefStringField(def, 8);
    // The order of these tests decides the kind. A decimal point in the range comes first, so it
    // gives a fixed-point item even if the command has a text or unsigned conversion.
    if (contains(min, ".") || contains(max, ".")) return CfgItemKind::FloatLike;
    if (contains(write, "%s")) return CfgItemKind::String;
    if (contains(write, "%lu") || contains(write, "%u") || contains(write, "%lx")) return CfgItemKind::UInt;
    if (!unit.empty()) return CfgItemKind::Int;
    const bool range = isNumber(min) || isNumber(max);
    // The size test keeps the subtraction from wrapping round on a short command. A range of 0 to
    // 15 with a command ending in "%d" gives an integer; with another ending the range is taken as
    // a text length.
    if (range && write.size() >= 2 && write.compare(write.size() - 2, 2, "%d") == 0) return CfgItemKind::Int;
    if (range) return CfgItemKind::String;
    return CfgItemKind::Void;
}

CfgItemKind CfgKindOf(unsigned int definitionId) {
    const CfgDefinitionEntry* d = CfgFindDefinition(definitionId);
    // An unknown id gives None, which CfgCreateItemAs answers with null.
    if (!d) return CfgItemKind::None;
    if (d->kind != CfgItemKind::None) return d->kind;
    return CfgInferKind(d->text);
}

CCfgObject* CfgCreateItemAs(CfgItemKind kind, unsigned int id, CCfgParent* parent, int hop,
                            unsigned int listId, bool selectFirst) {
    const CfgDefinitionEntry* d = CfgFindDefinition(id);
    if (!d) return nullptr;
    // Only List and IntInt use this id. Zero means the table's first string, so a caller needs to
    // pass one only to choose another.
    if (listId == 0) listId = d->lists[0];
    const bool far = hop != -1;
    switch (kind) {
        case CfgItemKind::Int:
            return far ? new CCfgInt(hop, id, parent) : new CCfgInt(id, parent);
        case CfgItemKind::UInt:
            return far ? new CCfgUInt(hop, id, parent) : new CCfgUInt(id, parent);
        case CfgItemKind::IP:
            return far ? new CCfgIP(hop, id, parent) : new CCfgIP(id, parent);
        case CfgItemKind::FloatLike: {
            const long scale = CfgScaleOf(d->text);
            return far ? new CCfgFloatLike(hop, id, scale, parent) : new CCfgFloatLike(id, scale, parent);
        }
        case CfgItemKind::String:
            return far ? new CCfgString(hop, id, parent) : new CCfgString(id, parent);
        case CfgItemKind::HexString:
            return far ? new CCfgHexString(hop, id, parent) : new CCfgHexString(id, parent);
        case CfgItemKind::MultiLineString:
            return far ? new CCfgMultiLineString(hop, id, parent) : new CCfgMultiLineString(id, parent);
        case CfgItemKind::ProtocolString:
            return far ? new CCfgProtocolString(hop, id, parent) : new CCfgProtocolString(id, parent);
        case CfgItemKind::ReleaseName:
            return far ? new CCfgReleaseName(hop, id, parent) : new CCfgReleaseName(id, parent);
        case CfgItemKind::AuthenticationData:
            return far ? new CCfgAuthenticationData(hop, id, parent) : new CCfgAuthenticationData(id, parent);
        case CfgItemKind::List:
            return far ? new CCfgList(hop, id, listId, parent, selectFirst)
                       : new CCfgList(id, listId, parent, selectFirst);
        case CfgItemKind::IntInt:
            return far ? new CCfgIntInt(hop, id, listId, parent, selectFirst)
                       : new CCfgIntInt(id, listId, parent, selectFirst);
        case CfgItemKind::Void:
            return far ? new CCfgVoid(hop, id, parent) : new CCfgVoid(id, parent);
        case CfgItemKind::None:
            return nullptr;
        default: {
            // Loaded once, so the pointer tested is the one called even if another creator is
            // registered meanwhile.
            CfgTableItemCreator creator = g_tableCreator.load();
            return creator ? creator(kind, hop, id, parent) : nullptr;
        }
    }
}

CCfgObject* CfgCreateItem(unsigned int id, CCfgParent* parent, int hop, unsigned int listId,
                          bool selectFirst) {
    return CfgCreateItemAs(CfgKindOf(id), id, parent, hop, listId, selectFirst);
}
