#include "units/UnitCommon.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "CfgItems/CfgFactory.h"
#include "CfgItems/CfgString.h"
#include "NodeModel/FeVersionInfo.h"
#include "NodeModel/VersionDB.h"

namespace qelunits {

bool InList(CQelFeVersionInfo* unit, unsigned listId) {
    if (!unit) return false;
    const CVersionDB db;
    return db.GetCompatibilityStatus(listId, unit);
}

CQelFeVersionInfo* VersionOf(CQelSb* sb) {
    CQelVg* parent = sb ? sb->GetParentVg() : nullptr;
    return dynamic_cast<CQelFeVersionInfo*>(parent);
}

CCfgObject* Add(CQelVg& owner, unsigned definitionId, CfgItemKind kind, unsigned listStringId) {
    CCfgObject* item = nullptr;
    try {
        item = kind == CfgItemKind::None
                   ? CfgCreateItem(definitionId, &owner, -1, listStringId, true)
                   : CfgCreateItemAs(kind, definitionId, &owner, -1, listStringId, true);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (item) owner.AddCfgItem(item);
    return item;
}

CCfgList* AddList(CQelVg& owner, unsigned definitionId, unsigned listStringId) {
    return dynamic_cast<CCfgList*>(Add(owner, definitionId, CfgItemKind::List, listStringId));
}

CCfgObject* AddTypeItem(CQelSb& sb, unsigned definitionId) {
    auto* item = dynamic_cast<CCfgString*>(Add(sb, definitionId, CfgItemKind::String));
    if (!item) return nullptr;
    std::string type;
    sb.GetInitialTypeName(type);
    // The modifying assignment marks the item when the text changes.
    *item = type;
    return item;
}

CCfgObject* AddNameItem(CQelSb& sb, unsigned definitionId) {
    auto* item = dynamic_cast<CCfgString*>(Add(sb, definitionId, CfgItemKind::ProtocolString));
    if (!item) return nullptr;
    std::string name;
    sb.GetInitialName(name);
    *item = name;
    return item;
}

namespace {
constexpr unsigned kG826Definitions[] = {10193, 10194, 10195, 10196, 10197,
                                         10198, 10199, 10200, 10201, 10063};
constexpr unsigned kG826Guids[] = {1171, 1172, 1173, 1174, 1175, 1176, 1177, 1178, 1179, 1062};
constexpr unsigned kAisDefinitions[] = {20378, 20379, 20380};
constexpr unsigned kAisGuids[] = {1486, 1487, 1488};
}  // namespace

long AddG826Items(CQelSb& sb, bool withAis) {
    for (int i = 0; i < 10; ++i) {
        if (sb.FindCfgItem(kG826Guids[i])) continue;
        if (!Add(sb, kG826Definitions[i], CfgItemKind::UInt)) return QEL_E_OUTOFMEMORY;
        int first = sb.GetFirstMeasurementAttrIndex();
        if (first == -1) first = static_cast<int>(sb.GetCfgListPtr().size()) - 1;
        sb.SetMeasurementAttrs(first, sb.GetCountOfMeasurementAttrs() + 1);
    }
    if (!withAis) return 0;
    for (int i = 0; i < 3; ++i) {
        if (sb.FindCfgItem(kAisGuids[i])) continue;
        if (!Add(sb, kAisDefinitions[i], CfgItemKind::List)) return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

void DeleteG826Items(CQelSb& sb, bool withAis) {
    for (unsigned guid : kG826Guids) {
        if (!sb.DELETE_CFGITEM(guid)) continue;
        int count = sb.GetCountOfMeasurementAttrs();
        if (count > 0) --count;
        sb.SetMeasurementAttrs(count == 0 ? -1 : sb.GetFirstMeasurementAttrIndex(), count);
    }
    if (!withAis) return;
    for (unsigned guid : kAisGuids) sb.DELETE_CFGITEM(guid);
}

bool HasG826Items(CQelSb& sb) {
    return sb.FindCfgItem(1171) != nullptr;
}

long ReadVersionPattern(COvraCore* link, BYTE* buffer, unsigned fe, unsigned codeDefinition,
                        unsigned versionDefinition, std::string& version) {
    std::unique_ptr<CCfgString> code, ver;
    try {
        code = std::make_unique<CCfgString>(codeDefinition, nullptr);
        ver = std::make_unique<CCfgString>(versionDefinition, nullptr);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    char* b = reinterpret_cast<char*>(buffer);
    long r = code->ReadOnceFromNode(link, b, kBufferSize, fe, CFG_NO_PARAM, CFG_NO_PARAM);
    if (r < 0 && !code->ReturnsAlwaysError()) return r;
    std::string c;
    code->GetValueAsString(c);
    version = c;
    r = ver->ReadOnceFromNode(link, b, kBufferSize, fe, CFG_NO_PARAM, CFG_NO_PARAM);
    if (r < 0 && !ver->ReturnsAlwaysError()) return r;
    std::string v;
    ver->GetValueAsString(v);
    version = c + " " + v;
    return r;
}

std::string ProgressText(unsigned textId) {
    switch (textId) {
        case 9552:
        case 0xFFFFFFFFu:
            return "Refreshing Cross-connection attributes...";
        case 9554:
            return "Refreshing operation mode specific attributes...";
        case 9686:
            return "Refreshing protection settings...";
        default: {
            std::string text;
            CfgLoadString(textId, text);
            return text;
        }
    }
}

void RegisterSubBlockStrings() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct Def {
            unsigned id;
            unsigned sb;
            const char* type;
        };
        static const Def defs[] = {
            // unit sub-blocks
            {15001, 1, "Tarvex 1"},
            {15002, 2, "Tarvex 2"},
            {15003, 3, "Protection bus"},
            {15058, 8, "Measurement Point"},
            {15004, 9, "PRBS2"},
            {15005, 10, "PRBSF"},
            {15006, 11, "Power supply"},
            {15069, 12, "Clock monitor"},
            {15055, 70, "CC bank"},
            {15057, 71, "SW setup"},
            {15071, 81, "BFI1"},
            {15072, 82, "BFI2"},
            {15073, 83, "BFI3"},
            {15065, 100, "FM Setup"},
            {15066, 101, "FM Event history"},
            {15067, 102, "Identifications"},
            {15068, 103, "Real time clock"},
            {15070, 104, "HW setup"},
            {15074, 105, "LED"},
            {15230, 3, "Tarvex 3"},
            {15241, 7, "Measurement Point"},
            {15242, 8, "PRBS2"},
            {15243, 9, "PRBSF"},
            {15244, 10, "Power supply"},
            {15245, 11, "Clock monitor"},
            {15231, 12, "MAIN1"},
            {15232, 13, "MAIN2"},
            {15233, 14, "MAIN3"},
            {15234, 15, "MAIN4"},
            // node sub-blocks
            {15208, 9, "Loopback IF"},
            {15209, 10, "Ethernet"},
            {15210, 11, "ppp0"},
            {15211, 12, "ppp1"},
            {15212, 13, "ppp2"},
            {15246, 45, "TRUA"},
            {15200, 72, "Operation mode"},
            {15201, 100, "FM Setup"},
            {15202, 101, "FM event history"},
            {15203, 102, "Identifications"},
            {15204, 103, "Real time clock"},
            {15205, 104, "HW Setup"},
            {15206, 1, "Protected Hop"},
            {15207, 73, "Protection lost"},
        };
        for (const Def& d : defs) {
            const std::string text = "|" + std::to_string(d.sb) + "|" + d.type + "||0";
            CfgAddStrings({{d.id, text.c_str()}});
        }
        // The 48 BFI channels, in id order.
        for (unsigned b = 1; b <= 3; ++b) {
            for (unsigned c = 1; c <= 16; ++c) {
                const unsigned id = 15007 + 16 * (b - 1) + (c - 1);
                const unsigned sb = 15 + 16 * (b - 1) + c;
                const std::string text = "|" + std::to_string(sb) + "|BFI" + std::to_string(b) + " channel " +
                                         std::to_string(c) + "||0";
                CfgAddStrings({{id, text.c_str()}});
            }
        }
    });
}

}  // namespace qelunits
