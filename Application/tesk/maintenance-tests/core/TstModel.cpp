/*
 * Looks up configuration items in the node's object tree, guards that tree with its lock, and
 * settles what an item's state says after a read. FindItem hands out the item, TakeRead takes the
 * result of reading it, and LeaveUnread covers the items a broken-off walk did not reach. The
 * three lock classes keep one rule: past the constructor, m_root is set only while the object
 * itself owns the lock, so a destructor that finds it null releases nothing.
 */
#include "TstModel.h"

#include "CfgItems/CfgObject.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"

namespace mtst {

unsigned Param(int v) {
    return v < 0 ? CFG_NO_PARAM : static_cast<unsigned>(v);
}

bool TakeRead(CCfgObject* item, long result) {
    if (result < 0) {
        item->ResetRead();
        return false;
    }
    // What a later close puts back is what the node gave, not an edit its answer passed by.
    if (!item->IsModified()) item->Save();
    return true;
}

bool GotNoAnswer(long result) {
    return QelIsUnconfirmedWrite(result) || QelIsNotSent(result) || QelIsLinkStop(result);
}

bool CutShort(long result, const std::atomic<bool>& goOn) {
    // With goOn still set, the same codes count as a real failure; only a cleared flag turns them
    // into a cut.
    return !goOn && (result == QEL_E_CFG_COMMAND_FAILED || QelIsNotSent(result));
}

void LeaveUnread(CCfgObject* item) {
    if (item && !item->IsModified()) item->ResetRead();
}

bool HoldsNodeValue(const CCfgObject* item) {
    return item && (item->IsReadAlready() || item->IsModified());
}

void KeepChoiceOverUnread(CCfgObject* item, bool read) {
    if (item && !read) item->SetAsModified();
}

long FindItem(CQel* root, unsigned unit, unsigned guid, int sb, int fault, ItemPlace& out) {
    // Cleared first, so a failed lookup cannot leave the caller an item from an earlier one.
    out = ItemPlace{};
    CQelNe* ne = root ? root->GetNodePtr() : nullptr;
    if (!ne) return kMissing;
    CQelVg* holder = nullptr;
    int hop = 0;
    unsigned ownUnit = unit;
    if (unit <= kLastNearUnit) {
        CQelFe* fe = ne->FindFe(unit);
        if (!fe) return kMissing;
        holder = fe;
        if (sb != -1) {
            CQelSb* s = fe->FindSb(static_cast<unsigned>(sb));
            if (!s) return kMissing;
            holder = s;
            if (fault != -1) {
                CQelVg* f = s->FindFault(static_cast<unsigned>(fault));
                if (!f) return kMissing;
                holder = f;
            }
        } else if (fault != -1) {
            return kMissing;  // a fault lives in a sub-block
        }
    } else {
        // Unit 2003, say, gives hop 2 and unit 3, while 1000 itself still takes the near-end
        // branch.
        hop = static_cast<int>(unit / 1000);
        ownUnit = unit % 1000;
        // A far-end item always sits in a sub-block of its far unit.
        if (sb == -1) return kMissing;
        CQelFe* far = ne->GetFEM().FindFEMFe(hop, static_cast<int>(ownUnit));
        if (!far) return kMissing;
        CQelSb* s = far->FindSb(static_cast<unsigned>(sb));
        if (!s) return kMissing;
        holder = s;
    }
    CCfgObject* found = nullptr;
    for (CCfgObject* item : holder->GetCfgListPtr()) {
        if (item && item->GetGUID() == guid) {
            found = item;
            break;
        }
    }
    if (!found) return kMissing;
    if (hop > 0) found->MakeItBeFarEndCommand(hop);
    out.item = found;
    out.holder = holder;
    out.unit = ownUnit;
    out.hop = hop;
    return 0;
}

ModelLock::ModelLock(CQel* root) : m_root(root && !root->IsLockedByMe() ? root : nullptr) {
    // A caller that already holds the lock keeps it; the lock does not nest.
    if (m_root) m_root->LockNE(m_lock);
}

ModelLock::~ModelLock() {
    if (m_root) m_root->UnLockNE(m_lock);
}

RunLock::RunLock(CQel* root, const std::atomic<bool>& goOn) : m_root(root && !root->IsLockedByMe() ? root : nullptr) {
    // m_held stays true here: with no model, or a lock this thread already has, the run may go on.
    if (!m_root) return;
    m_root->AskHolderToYield();
    m_held = m_root->LockNEWhile(m_lock, goOn) != nullptr;
    // Without the lock the root is dropped, or the destructor would release a lock that was not
    // taken.
    if (!m_held) m_root = nullptr;
}

RunLock::~RunLock() {
    if (m_root) m_root->UnLockNE(m_lock);
}

ScanLock::ScanLock(CQel* root, std::atomic<bool>& goOn)
    : m_root(root && !root->IsLockedByMe() ? root : nullptr), m_goOn(goOn) {
    if (!m_root) return;
    // Named before the wait, so a UI thread that finds the lock taken finds the flag.
    m_root->AddYieldFlag(&m_goOn);
    m_held = m_root->LockNEWhile(m_lock, m_goOn) != nullptr;
    if (!m_held) {
        m_root->RemoveYieldFlag(&m_goOn);
        m_root = nullptr;
    }
}

ScanLock::~ScanLock() {
    if (!m_root) return;
    // Unlocked before the flag is withdrawn, so while the lock is held a waiting UI thread still
    // finds a flag to clear.
    m_root->UnLockNE(m_lock);
    m_root->RemoveYieldFlag(&m_goOn);
}

}  // namespace mtst
