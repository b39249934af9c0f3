/*
 * Fills one QelFamilyExtras record with three factories and hands it to QelSetFamilyExtras, so
 * that the node families can get table items and auxiliary contexts without naming the concrete
 * classes. One factory picks a table class by kind; the other two wrap a node in its
 * cross-connection or fault context. The installer also registers the table items and gives the
 * VLAN table a query for the root's save state.
 */
#include "families/ModelExtras.h"

#include "CfgItems/tables/FaultTraps.h"
#include "CfgItems/tables/NTPTable.h"
#include "CfgItems/tables/TableItemFactory.h"
#include "CfgItems/tables/VLANTable.h"
#include "NodeModel/Qel.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "families/FamilyExtras.h"
#include "families/PeltaNe.h"

namespace {

// Two kinds are constructed directly; the other five go through CfgCreateTableItem under the
// CfgItemKind of the same name. A value outside the listed kinds gives null.
CCfgObject* makeTableItem(QelTableItem kind, unsigned definitionId, CCfgParent* parent) {
    switch (kind) {
        case QelTableItem::FaultTraps:
            return new CCfgFaultTraps(definitionId, parent);
        case QelTableItem::NTPTable:
            return new CCfgNTPTable(definitionId, parent);
        case QelTableItem::RoutingTable:
            return CfgCreateTableItem(CfgItemKind::RoutingTable, -1, definitionId, parent);
        case QelTableItem::DynamicRoutingTable:
            return CfgCreateTableItem(CfgItemKind::DynamicRoutingTable, -1, definitionId, parent);
        case QelTableItem::OSPFArea:
            return CfgCreateTableItem(CfgItemKind::OSPFArea, -1, definitionId, parent);
        case QelTableItem::NeighbourStateTable:
            return CfgCreateTableItem(CfgItemKind::NeighbourStateTable, -1, definitionId, parent);
        case QelTableItem::VirtualLinkTable:
            return CfgCreateTableItem(CfgItemKind::VirtualLinkTable, -1, definitionId, parent);
    }
    return nullptr;
}

std::unique_ptr<CQelAuxCCContextIF> makeAuxCCContext(CQelNe& ne) {
    auto context = std::make_unique<CQelAuxCCContext>(&ne);
    // The BFI capacities come from the Pelta node's cross-connection port data.
    if (auto* pelta = dynamic_cast<CQelPeltaNe*>(&ne)) {
        // The lambda keeps a raw pointer to the node, so the context must not be used after the
        // node is gone. For other node classes the cast gives null and no query is set.
        context->SetBFICapacityQuery([pelta](unsigned mode, int& bfi1, int& bfi2, int& bfi3) {
            return pelta->GetBFICapacities(mode, bfi1, bfi2, bfi3);
        });
    }
    return context;
}

}  // namespace

void QelInstallModelExtras() {
    // Items made by definition (the Ethernet plug-in unit's VLAN and remapping tables) too.
    CfgRegisterTableItems();
    // The root is looked up at each call, not captured here, so the query can be installed before
    // a root exists; until then it answers false.
    CfgVLANTable::SetSavingFromFileToNodeQuery([] {
        CQel* root = CQel::GetInstance();
        return root && root->GetSavingFromFileToNode();
    });
    QelFamilyExtras extras;
    extras.makeTableItem = &makeTableItem;
    extras.makeAuxCCContext = &makeAuxCCContext;
    extras.makeAuxFaultContext = [](CQelNe& ne) -> std::unique_ptr<CQelAuxFaultContextIF> {
        return std::make_unique<CQelAuxFaultContext>(&ne);
    };
    QelSetFamilyExtras(std::move(extras));
}
