/*
 * Holds the item handling that model objects share: lookup, adding, deleting and bulk actions on
 * the owned item list, plus the climb through GetParentVg to the top of the tree. GetCfgCommPort
 * uses that climb to get the port from the network element.
 */
#include "NodeModel/QelVg.h"

#include <algorithm>

#include "NodeModel/QelNe.h"

CQelVg::~CQelVg() {
    DeleteCfgItems(nullptr);
}

bool CQelVg::ActOnCfgItems(int action) {
    for (CCfgObject* item : m_items) {
        switch (action) {
            case acoi_check_modified:
                if (item->IsModified()) return true;
                break;
            case acoi_clear_modified:
                CfgItemMarks::ClearEdit(*item);
                break;
            case acoi_save:
                item->Save();
                break;
            case acoi_restore:
                item->Restore();
                break;
            default:
                // An unknown action gives up at the first item, leaving the list untouched.
                return false;
        }
    }
    return false;
}

CCfgObject* CQelVg::FindCfgItem(unsigned id) const {
    for (CCfgObject* item : m_items)
        if (item->GetGUID() == id) return item;
    return nullptr;
}

bool CQelVg::DELETE_CFGITEM(unsigned id) {
    auto it =
        std::find_if(m_items.begin(), m_items.end(), [id](CCfgObject* i) { return i->GetGUID() == id; });
    if (it == m_items.end()) return false;
    CCfgObject* item = *it;
    m_items.erase(it);
    delete item;
    return true;
}

void CQelVg::DeleteCfgItems(CfgList* list) {
    CfgList& l = list ? *list : m_items;
    CfgList doomed;
    // Emptying the list before the deletes keeps it from holding pointers to deleted items while
    // destructors run.
    doomed.swap(l);
    for (CCfgObject* item : doomed) delete item;
}

void CQelVg::CopyPtrList(const CfgList& from, CfgList& to) {
    for (CCfgObject* item : from)
        if (item) to.push_back(item);
}

CQelVg* CQelVg::GetNodePtr() {
    CQelVg* vg = this;
    // The limit ends the climb even if the parent links form a ring; after 64 steps the object
    // reached is returned.
    for (int guard = 0; guard < 64; ++guard) {
        CQelVg* parent = vg->GetParentVg();
        if (!parent) return vg;
        vg = parent;
    }
    return vg;
}

void CQelVg::AddCfgItem(CCfgObject* item) {
    if (item) m_items.push_back(item);
}

long CQelVg::GetCfgCommPort(int& port) {
    auto* ne = dynamic_cast<CQelNe*>(GetNodePtr());
    if (!ne) return QEL_E_FAIL;
    return ne->GetNodeCommunicationPort(port);
}
