// Makes a configuration item of the model from its definition id.
#pragma once
#include <string>

#include "CfgItems/CfgObject.h"

// The item of the class its definition names; null when the id has no definition or the
// allocation fails. The caller owns it.
CCfgObject* QelMakeItem(unsigned definitionId, CCfgParent* parent);
// A secret item (password, community, key): never written to files or failure texts in clear.
bool QelIsSecretItem(const CCfgObject* item);
// The definition id of an item GUID; 0 when no definition makes it.
unsigned QelDefinitionOfGuid(unsigned guid);
// An item's value read as a number (a list item's selected node attribute).
long QelItemNumber(CCfgObject* item);
// Sets an item from text; a number given to a list item selects the entry of that node attribute.
void QelSetItemText(CCfgObject* item, const std::string& text);
