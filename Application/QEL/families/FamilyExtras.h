// What the node families take from neighbouring parts of the model: table items (routes,
// traps, NTP, OSPF) and the auxiliary contexts. Those parts install their makers at start-up;
// without one an item or context is simply absent.
#pragma once
#include <functional>
#include <memory>

#include "CfgItems/CfgDefinitions.h"
#include "NodeModel/NodeFileIF.h"

class CCfgObject;
class CCfgParent;
class CQelNe;

// A table item's class by the name the node families know it under.
enum class QelTableItem {
    FaultTraps,
    RoutingTable,
    NTPTable,
    DynamicRoutingTable,
    OSPFArea,
    NeighbourStateTable,
    VirtualLinkTable
};

struct QelFamilyExtras {
    // Makes a table item of definitionId owned by parent; null when there is none.
    std::function<CCfgObject*(QelTableItem kind, unsigned definitionId, CCfgParent* parent)> makeTableItem;
    std::function<std::unique_ptr<CQelAuxCCContextIF>(CQelNe& ne)> makeAuxCCContext;
    std::function<std::unique_ptr<CQelAuxFaultContextIF>(CQelNe& ne)> makeAuxFaultContext;
};

// Replaces the makers (process-wide). Unset members keep the defaults: table items through
// the item table's registered creator, no contexts.
void QelSetFamilyExtras(QelFamilyExtras extras);
CCfgObject* QelMakeTableItem(QelTableItem kind, unsigned definitionId, CCfgParent* parent);
std::unique_ptr<CQelAuxCCContextIF> QelMakeAuxCCContext(CQelNe& ne);
std::unique_ptr<CQelAuxFaultContextIF> QelMakeAuxFaultContext(CQelNe& ne);
