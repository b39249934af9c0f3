// Creates configuration items from the definition table by definition id.
#pragma once
#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgObject.h"

// Table items (routes, OSPF, traps, NTP, VLANs, ...) live in their own files; they register a
// creator here so the table can make them too. Returns null for kinds it doesn't make.
using CfgTableItemCreator = CCfgObject* (*)(CfgItemKind kind, int hopId, unsigned int definitionId,
                                            CCfgParent* parent);
void CfgRegisterTableItemCreator(CfgTableItemCreator creator);

// The class a definition is created under: the table's first class, or, for a definition
// the model doesn't create itself, the class its fields suggest (a real range: fixed point;
// a text conversion: text; an unsigned conversion: unsigned; a unit or a numeric range with
// a "%d" write: integer; a length limit: text; otherwise command-only).
CfgItemKind CfgKindOf(unsigned int definitionId);
CfgItemKind CfgInferKind(const std::string& definition);
// Scale of a fixed-point definition: 10 to the most decimals of its default and range.
long CfgScaleOf(const std::string& definition);

// Creates the item for definitionId with the class CfgKindOf names (or the given kind),
// near end for hopId -1, else far end of that hop. Lists and selectors take listStringId
// (0: the first one the table names). Null when the id is unknown or no creator makes it.
CCfgObject* CfgCreateItem(unsigned int definitionId, CCfgParent* parent, int hopId = -1,
                          unsigned int listStringId = 0, bool selectFirst = true);
CCfgObject* CfgCreateItemAs(CfgItemKind kind, unsigned int definitionId, CCfgParent* parent, int hopId = -1,
                            unsigned int listStringId = 0, bool selectFirst = true);
