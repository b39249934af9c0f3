/*
 * Passes requests for table items and auxiliary contexts to makers that other parts install. The
 * makers sit in one process-wide set guarded by a mutex; each request copies the maker it needs
 * under the lock and calls the copy outside it. Table items fall back to the item factory,
 * contexts to null.
 */
#include "families/FamilyExtras.h"

#include <mutex>
#include <new>

#include "CfgItems/CfgFactory.h"

namespace {
std::mutex g_extrasMutex;
QelFamilyExtras& extras() {
    static QelFamilyExtras e;
    return e;
}

CfgItemKind kindOf(QelTableItem kind) {
    switch (kind) {
        case QelTableItem::RoutingTable:
            return CfgItemKind::RoutingTable;
        case QelTableItem::DynamicRoutingTable:
            return CfgItemKind::DynamicRoutingTable;
        case QelTableItem::OSPFArea:
            return CfgItemKind::OSPFArea;
        case QelTableItem::NeighbourStateTable:
            return CfgItemKind::NeighbourStateTable;
        case QelTableItem::VirtualLinkTable:
            return CfgItemKind::VirtualLinkTable;
        default:
            return CfgItemKind::None;  // no kind of the item table: only an installed maker makes it
    }
}
}  // namespace

// The set is replaced as a whole: a member left empty in e removes the maker installed before.
void QelSetFamilyExtras(QelFamilyExtras e) {
    std::lock_guard<std::mutex> g(g_extrasMutex);
    extras() = std::move(e);
}

CCfgObject* QelMakeTableItem(QelTableItem kind, unsigned definitionId, CCfgParent* parent) {
    decltype(QelFamilyExtras::makeTableItem) make;
    {
        std::lock_guard<std::mutex> g(g_extrasMutex);
        make = extras().makeTableItem;
    }
    try {
        // An installed maker has the last word: if it returns null, the item factory is not tried.
        if (make) return make(kind, definitionId, parent);
        const CfgItemKind k = kindOf(kind);
        return k == CfgItemKind::None ? nullptr : CfgCreateItemAs(k, definitionId, parent);
    } catch (const std::bad_alloc&) {
        // Out of memory looks the same to the caller as a table that nobody makes.
        return nullptr;
    }
}

std::unique_ptr<CQelAuxCCContextIF> QelMakeAuxCCContext(CQelNe& ne) {
    decltype(QelFamilyExtras::makeAuxCCContext) make;
    {
        std::lock_guard<std::mutex> g(g_extrasMutex);
        make = extras().makeAuxCCContext;
    }
    return make ? make(ne) : nullptr;
}

std::unique_ptr<CQelAuxFaultContextIF> QelMakeAuxFaultContext(CQelNe& ne) {
    decltype(QelFamilyExtras::makeAuxFaultContext) make;
    {
        std::lock_guard<std::mutex> g(g_extrasMutex);
        make = extras().makeAuxFaultContext;
    }
    return make ? make(ne) : nullptr;
}
