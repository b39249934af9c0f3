/*
 * Maps a definition kind to the table class that handles it and creates the object.
 * CfgRegisterTableItems hands this function to the general item factory as a callback, so that
 * factory needs no knowledge of the table classes.
 */
#include "CfgItems/tables/TableItemFactory.h"

#include "CfgItems/CfgFactory.h"
#include "CfgItems/tables/NeighbourStateTable.h"
#include "CfgItems/tables/OSPFArea.h"
#include "CfgItems/tables/RemappingTable.h"
#include "CfgItems/tables/RoutingTable.h"
#include "CfgItems/tables/VLANTable.h"
#include "CfgItems/tables/VirtualLinkTable.h"

CCfgObject* CfgCreateTableItem(CfgItemKind kind, int hopId, unsigned int id, CCfgParent* parent) {
    // Tables exist for hop -1 alone; another hop gets null before the kind is looked at.
    if (hopId != -1) return nullptr;
    switch (kind) {
        case CfgItemKind::RoutingTable:
            return new CCfgRoutingTable(id, parent);
        case CfgItemKind::DynamicRoutingTable:
            return new CCfgDynamicRoutingTable(id, parent);
        case CfgItemKind::OSPFArea:
            return new CCfgOSPFArea(id, parent);
        case CfgItemKind::NeighbourStateTable:
            return new CfgNeighbourStateTable(id, parent);
        case CfgItemKind::RemappingTable:
            return new CfgRemappingTable(id, parent);
        case CfgItemKind::VirtualLinkTable:
            return new CfgVirtualLinkTable(id, parent);
        case CfgItemKind::VLANTable:
            return new CfgVLANTable(id, parent);
        // Null tells the caller that the kind is not a table, so a new table kind needs its own
        // case here.
        default:
            return nullptr;
    }
}

void CfgRegisterTableItems() {
    CfgRegisterTableItemCreator(&CfgCreateTableItem);
}
