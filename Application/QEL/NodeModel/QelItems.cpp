#include "NodeModel/QelItems.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"

CCfgObject* QelMakeItem(unsigned definitionId, CCfgParent* parent) {
    const CfgDefinitionEntry* def = CfgFindDefinition(definitionId);
    if (!def) return nullptr;
    try {
        switch (def->kind) {
            case CfgItemKind::Int:
                return new CCfgInt(definitionId, parent);
            case CfgItemKind::UInt:
                return new CCfgUInt(definitionId, parent);
            // The model reads and writes every other kind it makes itself as text.
            default:
                return new CCfgString(definitionId, parent);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool QelIsSecretItem(const CCfgObject* item) {
    return item && item->IsSecretValue();
}

unsigned QelDefinitionOfGuid(unsigned guid) {
    std::size_t n = 0;
    const CfgDefinitionEntry* defs = CfgDefinitions(n);
    const std::string prefix = "|" + std::to_string(guid) + "|";
    for (std::size_t i = 0; i < n; ++i)
        if (std::strncmp(defs[i].text, prefix.c_str(), prefix.size()) == 0) return defs[i].id;
    return 0;
}

long QelItemNumber(CCfgObject* item) {
    if (!item) return 0;
    std::string v;
    item->GetValueAsString(v);
    return std::atol(v.c_str());
}
