/*
 * Gives the unit two text items, both filled with its type text, and reads its version through
 * items 10053 and 10054.
 */
#include "units/GenericFe.h"

#include "CfgItems/CfgString.h"
#include "units/UnitCommon.h"

long CQelGenericFe::CreateCfgItems() {
    std::string type;
    const long r = GetFeType(m_feNumber, type);
    if (r < 0) return r;
    auto* unitType = dynamic_cast<CCfgString*>(qelunits::Add(*this, 10046, CfgItemKind::String));
    // Added only when the first item exists, so one null test below covers both.
    auto* unitName =
        unitType ? dynamic_cast<CCfgString*>(qelunits::Add(*this, 10047, CfgItemKind::String)) : nullptr;
    if (!unitName) return QEL_E_OUTOFMEMORY;
    *unitType = type;
    *unitName = type;
    return r;
}

long CQelGenericFe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    return qelunits::ReadVersionPattern(link, buffer, m_feNumber, 10053, 10054, version);
}
