/*
 * Fills far plug-in units with their configuration items and builds the sub-blocks of the TORM
 * plug-in. Each item is first appended through the shared unit helpers and then bound to the hop
 * as a far-end command. A failed creation or allocation leaves these methods as QEL_E_OUTOFMEMORY,
 * not as an exception.
 */
#include "farend/QelFarPlugIn.h"

#include <new>

#include "CfgItems/CfgString.h"
#include "units/PlugInCommon.h"
#include "units/UnitCommon.h"

long CQelFarStdPlugin::CreateCfgItems() {
    try {
        for (unsigned def : {10046u, 10047u}) {
            auto* item = dynamic_cast<CCfgString*>(qelunits::Add(*this, def));
            if (!item) return QEL_E_OUTOFMEMORY;
            item->MakeItBeFarEndCommand(m_hop);
            // Both items end up with the same text; one that already holds it is not assigned
            // again.
            if (item->GetValue() != m_typeText) *item = m_typeText;
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

CQelFarSarko::CQelFarSarko(int hop) : CQelFarStdPlugin(hop, 16, "TV") {
    const int ids[] = {1049, 1050, 1051, -1, -1, 1054, 1055, 1056, 1057, -1};
    for (int i = 0; i < Count; ++i) m_ids[i] = ids[i];
}

long CQelFarTorm::CreateSbs() {
    return qelunits::CreateSbsFrom(*this, {20477, 20478},
                                   [this](unsigned e) { return new CQelFarTormSb(this, e, true); });
}

int CQelFarTormSb::IsA() {
    switch (GetDefinitionId()) {
        case 20477:
            return 1;
        case 20478:
            return 2;
        default:
            return 0;
    }
}

long CQelFarTormSb::CreateCfgItems() {
    // A sub-block has no hop of its own and takes it from the parent unit, or -1 if the parent is
    // not a far unit.
    auto* unit = dynamic_cast<CQelFarFe*>(m_parent);
    const int hop = unit ? unit->GetHopId() : -1;
    try {
        CCfgObject* type = qelunits::AddTypeItem(*this, 20323);
        CCfgObject* name = type ? qelunits::AddNameItem(*this, 20324) : nullptr;
        if (!name) return QEL_E_OUTOFMEMORY;
        type->MakeItBeFarEndCommand(hop);
        name->MakeItBeFarEndCommand(hop);
        // A definition other than 20477 or 20478 gives kind 0 and so gets no loopback list.
        const int kind = IsA();
        if (kind == 1 || kind == 2) {
            // Only eth1 offers the chain loops.
            CCfgList* loop = qelunits::AddList(*this, 20512, kind == 1 ? 20513 : 10303);
            if (!loop) return QEL_E_OUTOFMEMORY;
            loop->SetPropertyBit_LoopBack();
            loop->MakeItBeFarEndCommand(hop);
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return CQelSb::CreateCfgItems();
}
