/*
 * Creates configuration items from definition ids and converts their values between text and
 * numbers. List items take a path of their own: their number is the selected node attribute, while
 * other items go through their text.
 */
#include "NodeModel/QelItems.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgFactory.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"

CCfgObject* QelMakeItem(unsigned definitionId, CCfgParent* parent) {
    try {
        if (CCfgObject* item = CfgCreateItem(definitionId, parent)) return item;
        // A definition no class makes is still read and written as text.
        if (!CfgFindDefinition(definitionId)) return nullptr;
        return new CCfgString(definitionId, parent);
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
    // The bars on both sides make the match exact: GUID 12 looks for "|12|" and does not stop at
    // "|123|".
    const std::string prefix = "|" + std::to_string(guid) + "|";
    for (std::size_t i = 0; i < n; ++i)
        if (std::strncmp(defs[i].text, prefix.c_str(), prefix.size()) == 0) return defs[i].id;
    return 0;
}

long QelItemNumber(CCfgObject* item) {
    if (!item) return 0;
    if (auto* list = dynamic_cast<CCfgList*>(item)) return list->GetFenkAttr();
    std::string v;
    item->GetValueAsString(v);
    // Text that does not start with a number gives 0.
    return std::atol(v.c_str());
}

void QelSetItemText(CCfgObject* item, const std::string& text) {
    if (!item) return;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    auto* list = dynamic_cast<CCfgList*>(item);
    // The whole text must be a number: "12" selects attribute 12, while "12a" leaves end at the
    // "a" and is set as text.
    if (list && !text.empty() && end && *end == 0) {
        list->SetFenkAttr(static_cast<int>(n));
        return;
    }
    item->SetValueFromString(text);
}
