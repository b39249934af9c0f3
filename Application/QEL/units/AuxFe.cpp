/*
 * Builds the items and sub-objects of one plug-in unit. CreateSbs hands over nine definition ids
 * with a factory for CQelAuxSb; IsA groups those ids into six kinds, and the kind decides which
 * table of lists, if any, CreateCfgItems adds.
 */
#include "units/AuxFe.h"

#include "units/PlugInCommon.h"
#include "units/UnitCommon.h"

long CQelAuxFe::CreateCfgItems() {
    return qelunits::CreatePlugInItems(*this, qelunits::kAuxEntries);
}

long CQelAuxFe::CreateSbs() {
    return qelunits::CreateSbsFrom(*this, {15247, 15248, 15249, 15250, 15251, 15252, 15255, 15256, 15257},
                                   [this](unsigned e) { return new CQelAuxSb(this, e, true); });
}

long CQelAuxFe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    return qelunits::ReadProductVersion(link, buffer, m_feNumber, 20326, version);
}

// Four ids share kind 3: 15250, for example, gives 3 and so leads to the io table.
int CQelAuxSb::IsA() {
    switch (m_definitionId) {
        case 15247:
            return 1;
        case 15248:
            return 2;
        case 15249:
        case 15250:
        case 15251:
        case 15252:
            return 3;
        case 15255:
            return 4;
        case 15256:
            return 5;
        case 15257:
            return 6;
        default:
            return 0;
    }
}

long CQelAuxSb::CreateCfgItems() {
    long r = qelunits::AddSbIdentification(*this, 20323, 20324);
    if (r < 0) return r;
    struct Line {
        unsigned def;
        unsigned list;
    };
    // Fast and slow lines share GUIDs; the slow line's modes, rates and command branch differ.
    static const Line fast[] = {{20381, 20382}, {20341, 20348}, {20342, 20349}, {20343, 20350}};
    static const Line slow[] = {{20381, 20382}, {20341, 20347}, {20344, 20383}, {20345, 20350}};
    static const Line io[] = {{20381, 20382}, {20357, 20360}, {20358, 20361}, {20359, 20362}};
    // Stays null for kinds 4 to 6 and for 0; those get only the identification items and what the
    // base class adds.
    const Line* lines = nullptr;
    switch (IsA()) {
        case 1:
            lines = fast;
            break;
        case 2:
            lines = slow;
            break;
        case 3:
            lines = io;
            break;
        default:
            break;
    }
    // The loop reads four rows, so each table must have four. The first failed AddList ends it
    // before the base class call.
    if (lines)
        for (int i = 0; i < 4; ++i)
            if (!qelunits::AddList(*this, lines[i].def, lines[i].list)) return QEL_E_OUTOFMEMORY;
    return CQelSb::CreateCfgItems();
}
