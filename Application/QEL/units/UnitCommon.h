// Helpers shared by the unit families: version lists, item making, the G.826 set and the
// version read of a unit.
#pragma once
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"

class CQelFeVersionInfo;

namespace qelunits {

constexpr int kBufferSize = 4096;

// The unit's version text is in compatibility list listId.
bool InList(CQelFeVersionInfo* unit, unsigned listId);
// The unit a sub-block belongs to (its version decides the sub-block's items).
CQelFeVersionInfo* VersionOf(CQelSb* sb);

// Makes the item of definitionId under the class the table names (or kind), appends it to
// owner's list and returns it; null on allocation failure (nothing appended).
CCfgObject* Add(CQelVg& owner, unsigned definitionId, CfgItemKind kind = CfgItemKind::None,
                unsigned listStringId = 0);
CCfgList* AddList(CQelVg& owner, unsigned definitionId, unsigned listStringId);

// The sub-block's type item: its type text, marked modified when that differs.
CCfgObject* AddTypeItem(CQelSb& sb, unsigned definitionId);
// The sub-block's name item (a protocol string) holding the sub-block's name.
CCfgObject* AddNameItem(CQelSb& sb, unsigned definitionId);

// The G.826 threshold set with "BER, Gating time" (measurement items) and the AIS set.
long AddG826Items(CQelSb& sb, bool withAis);
void DeleteG826Items(CQelSb& sb, bool withAis);
bool HasG826Items(CQelSb& sb);

// Reads the unit's version as product code, a blank and version with two temporary items.
long ReadVersionPattern(COvraCore* link, BYTE* buffer, unsigned fe, unsigned codeDefinition,
                        unsigned versionDefinition, std::string& version);

// The items of a unit sub-block of type number type (Pelta, or TRESK with its own leaves).
long CreateUnitSbItems(CQelSb& sb, int type, bool tresk);
// A progress text by its id.
std::string ProgressText(unsigned textId);

// Registers the sub-block definition strings of the Pelta and TRESK families (idempotent).
void RegisterSubBlockStrings();

// One sub-block to make: its definition, whether it is a Tarvex one, and the compatibility
// list the unit's version must be in (0: always).
struct SbRow {
    unsigned def;
    bool tarvex;
    unsigned list;
};

// Makes the sub-blocks of rows under unit, with their items and faults; the identification
// sub-block (15057) has its capability only when the version is in identificationList.
template <class Sb, class TarvexSb, class Unit>
long CreateSbsFromRows(Unit* unit, const std::vector<SbRow>& rows, unsigned identificationList) {
    for (const SbRow& row : rows) {
        if (row.list && !InList(unit, row.list)) continue;
        const bool identification = row.def == 15057 ? InList(unit, identificationList) : true;
        std::unique_ptr<CQelSb> sb;
        try {
            if (row.tarvex)
                sb = std::make_unique<TarvexSb>(unit, row.def, identification);
            else
                sb = std::make_unique<Sb>(unit, row.def, identification);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        long r = sb->CreateCfgItems();
        if (r >= 0) r = sb->CreateFaults();
        if (r < 0) return r;
        unit->GetSbList().push_back(sb.release());
    }
    return 0;
}

}  // namespace qelunits
