// Creation of the table items by definition kind, for the definition table's factory.
#pragma once
#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgObject.h"

// The table item of that kind; null for other kinds and for far-end items (tables are read and
// written on the near node only).
CCfgObject* CfgCreateTableItem(CfgItemKind kind, int hopId, unsigned int definitionId, CCfgParent* parent);
// Lets CfgCreateItem make table items; call once at start-up (model or program).
void CfgRegisterTableItems();
