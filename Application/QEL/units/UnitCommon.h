// Helpers shared by the unit families: version lists, item making, the G.826 set and the
// version read of a unit.
#pragma once
#include <string>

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

}  // namespace qelunits
