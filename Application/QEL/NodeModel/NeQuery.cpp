/*
 * Enumerates units, sub-blocks, faults and their items through a callback, and turns the handles
 * given to that callback back into names and values. QueryValues walks the whole tree by Walk,
 * while QueryUnitValues reports a single unit; both go through Report and ReportItems. They share
 * m_goOn, which holds the callback's last answer and is tested before each further call, so one 0
 * ends the nested loops at all levels. A stopped walk still returns 0.
 */
#include "NodeModel/NeQuery.h"

#include "CfgItems/QelResults.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"

namespace {
long handle(const void* p) {
    return static_cast<long>(reinterpret_cast<std::intptr_t>(p));
}
template <class T>
T* object(long h) {
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(h));
}
// An item without a read command is left out, as are control items and those that IsRpvItem
// refuses.
bool reportable(CCfgObject* item) {
    std::string read;
    item->GetFenkReadCmd(read);
    return item->IsRpvItem() && !item->IsFenkControl() && !read.empty();
}
}  // namespace

// Where long is narrower than a pointer, a handle would lose its upper bits, so such a build is
// refused here.
static_assert(sizeof(long) >= sizeof(void*), "object handles travel as long");

long CQelNeQuery::QueryValues(int& count, QelEnumCallback callback, long user, int depth) {
    if (depth < 1 || depth > 3) return QEL_E_FAIL;
    if (!m_ne) return QEL_E_QUERY_NO_NE;
    count = 0;
    // The qualified call runs the CQelFe version even if CQelNe overrides it. The count is ready
    // before the callback test, so a null callback serves to ask for the count alone.
    m_ne->CQelFe::CountFes(count);
    m_callback = callback;
    m_user = user;
    m_depth = depth;
    m_goOn = 1;
    m_ordinal = 0;
    if (!callback) return 0;
    const long r = Walk(m_ne);
    return r < 0 ? r : 0;
}

bool CQelNeQuery::ReportItems(CQelVg* object, unsigned fe, unsigned sb, unsigned fault) {
    for (CCfgObject* item : object->GetCfgListPtr()) {
        if (!m_goOn) return false;
        if (!reportable(item)) continue;
        m_goOn = m_callback(1, m_ordinal, handle(item), fe, sb, fault, m_user);
    }
    return m_goOn != 0;
}

long CQelNeQuery::QueryUnitValues(CQelFe* unit, unsigned fe, QelEnumCallback callback, long user, int depth) {
    if (depth < 1 || depth > 3) return QEL_E_FAIL;
    if (!unit) return QEL_E_QUERY_NO_OBJECT;
    m_callback = callback;
    m_user = user;
    m_depth = depth;
    m_goOn = 1;
    if (!callback) return 0;
    // The ordinal is not reset here: after a full walk over 5 units, this unit is reported as 6.
    ++m_ordinal;
    if (unit->IsFeVisible()) Report(unit, fe);
    return 0;
}

void CQelNeQuery::Report(CQelFe* unit, unsigned fe) {
    const unsigned none = static_cast<unsigned>(-1);
    // The cast to CQelVg comes before the handle is made, because QueryVGTitle turns the number
    // straight back into a CQelVg pointer and a base may lie at another address than the whole
    // object.
    m_goOn = m_callback(0, m_ordinal, handle(static_cast<CQelVg*>(unit)), fe, none, none, m_user);
    if (!m_goOn) return;
    ReportItems(unit, fe, none, none);
    if (m_depth < 2) return;
    for (CQelSb* sb : unit->GetSbList()) {
        if (!m_goOn) return;
        const unsigned n = sb->GetSbNumber();
        m_goOn = m_callback(0, m_ordinal, handle(static_cast<CQelVg*>(sb)), fe, n, none, m_user);
        if (!m_goOn) return;
        ReportItems(sb, fe, n, none);
        if (m_depth < 3) continue;
        for (CQelFault* f : sb->GetFaultListPtr()) {
            if (!m_goOn) return;
            const unsigned code = f->GetFaultCode();
            m_goOn = m_callback(0, m_ordinal, handle(static_cast<CQelVg*>(f)), fe, n, code, m_user);
            if (!m_goOn) return;
            ReportItems(f, fe, n, code);
        }
    }
}

long CQelNeQuery::Walk(CQelFe* unit) {
    if (!m_goOn) return 0;
    // Hidden units use up an ordinal as well, and their children are still walked: with the second
    // of three units hidden, the callback sees 1 and 3.
    ++m_ordinal;
    if (unit->IsFeVisible()) {
        Report(unit, unit->GetFeNumber());
        if (!m_goOn) return 0;
    }
    for (CQelFe* child : unit->GetChildren()) {
        if (!m_goOn) return 0;
        const long r = Walk(child);
        if (r < 0) return r;
    }
    return 0;
}

// Takes a handle reported with kind 0; the item queries below take one of kind 1. The handle
// carries no type, so a mix-up goes undetected.
long CQelNeQuery::QueryVGTitle(std::string& out, long obj) {
    if (!obj) return QEL_E_QUERY_NO_OBJECT;
    return object<CQelVg>(obj)->GetVgName(out);
}

long CQelNeQuery::QueryVGGuid(std::string& out, long obj) {
    return QueryVGTitle(out, obj);
}

long CQelNeQuery::QueryVITitle(std::string& out, long item) {
    if (!item) return QEL_E_QUERY_NO_ITEM;
    object<CCfgObject>(item)->GetNameString(out);
    return 0;
}

long CQelNeQuery::QueryVIValue(std::string& out, long item) {
    if (!item) return QEL_E_QUERY_NO_ITEM;
    object<CCfgObject>(item)->ShownValue(out);
    return 0;
}

long CQelNeQuery::QueryVICfgObjectPtr(CCfgObject*& out, long item) {
    if (!item) return QEL_E_QUERY_NO_ITEM;
    out = object<CCfgObject>(item);
    return 0;
}
