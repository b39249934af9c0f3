#include "TstCore.h"

#include "CfgItems/CfgObject.h"
#include "TstModel.h"
#include "base/Clock.h"

namespace {

// A far-end item's failure is named after the far end, not after a near unit of its number.
constexpr unsigned kFarEndUnit = 126;

}  // namespace

CTstCore::CTstCore() : m_buffer(kBufferSize, 0) {}

CTstCore::~CTstCore() = default;

base::MessageId CTstCore::Message() {
    static const base::MessageId id = base::registerMessage("TstCoreNotification");
    return id;
}

void CTstCore::SetNotificationWindow(std::shared_ptr<base::MessageTarget> target) {
    std::lock_guard<std::mutex> g(m_windowMutex);
    m_window = std::move(target);
}

std::shared_ptr<base::MessageTarget> CTstCore::GetNotificationWindow() const {
    std::lock_guard<std::mutex> g(m_windowMutex);
    return m_window;
}

long CTstCore::AddCfgObject(unsigned unit, unsigned guid, int sb, int fault, int position) {
    mtst::ItemPlace place;
    const long r = mtst::FindItem(m_pRoot, unit, guid, sb, fault, place);
    if (r < 0) return r;
    return AddCfgObjectEntry(place.item, place.unit, sb, fault, position);
}

long CTstCore::AddCfgObjectEntry(CCfgObject* item, unsigned unit, int sb, int fault, int position) {
    const CTstCoreCfgObject entry{item, unit, sb, fault};
    if (position == 1)
        m_entries.insert(m_entries.begin(), entry);
    else
        m_entries.push_back(entry);
    return 0;
}

long CTstCore::AddCopy(const CTstCoreCfgObject& entry, int position) {
    return AddCfgObjectEntry(entry.m_pItem, entry.m_nUnit, entry.m_nSb, entry.m_nFault, position);
}

long CTstCore::FindCfgObject(const CTstCoreCfgObject*& entry, const CCfgObject* item) const {
    entry = nullptr;
    for (const CTstCoreCfgObject& e : m_entries) {
        if (e.m_pItem == item) {
            entry = &e;
            return 0;
        }
    }
    return mtst::kMissing;
}

void CTstCore::SaveAll() {
    mtst::ModelLock hold(m_pRoot);
    for (const CTstCoreCfgObject& e : m_entries) e.m_pItem->Save();
}

void CTstCore::RestoreAll() {
    mtst::ModelLock hold(m_pRoot);
    for (const CTstCoreCfgObject& e : m_entries) e.m_pItem->Restore();
}

bool CTstCore::IsSendNeeded() {
    mtst::ModelLock hold(m_pRoot);
    for (const CTstCoreCfgObject& e : m_entries)
        if (e.m_pItem->IsModified()) return true;
    return false;
}

long CTstCore::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    return Run(progress, true);
}

long CTstCore::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    return Run(progress, false);
}

void CTstCore::TakeResult(const CTstCoreCfgObject& e, long r, bool send) {
    if (r >= 0) {
        e.m_pItem->Save();
        // A write the node confirmed is the node's value: its control shows it as read.
        if (send) e.m_pItem->SetAsRead();
        return;
    }
    // A refused write leaves the node's value; one whose answer never came may have reached the node,
    // and one the Cancel kept back never did: both stay marked for sending. A failed read marks the
    // item not read and keeps no older value as the node's.
    if (!send)
        mtst::TakeRead(e.m_pItem, r);
    else if (!QelIsUnconfirmedWrite(r) && !QelIsNotSent(r))
        e.m_pItem->Restore();
    // The node's reason goes with the failure, taken before a scan of the item can clear it.
    if (send)
        AddToFailureListAsSendError(e.m_pItem, r, e.m_nUnit, mtst::Param(e.m_nSb), mtst::Param(e.m_nFault));
    else
        AddToFailureListAsReadError(e.m_pItem, r, e.m_nUnit, mtst::Param(e.m_nSb), mtst::Param(e.m_nFault));
}

long CTstCore::Run(CQelProgressInfo& progress, bool send) {
    m_bFailed = false;
    m_lLastFailure = 0;
    const int count = GetCount();
    progress.SetActionString(send ? "Sending attributes to the node..." : "Refreshing attributes from the node...",
                             count);
    m_skipped.clear();
    if (!send && m_onRefreshStart) m_onRefreshStart();
    bool visited = false;
    for (int i = 0; i < count && progress.GetContinueFlag(); ++i) {
        visited = true;
        progress.SetPgPosition(send ? i + 1 : i);
        const CTstCoreCfgObject& e = m_entries[static_cast<std::size_t>(i)];
        long r = 0;
        {
            // Scanners and the window use the same items and link. A send's Cancel is met at its
            // item's write instead, which lists the item as not sent.
            static const std::atomic<bool> kWait{true};
            const mtst::RunLock hold(m_pRoot, send ? kWait : *progress.GetContinueFlagPtr());
            if (!hold.Held()) break;
            // A read never goes over an edit the node has not confirmed: it stays shown and to send.
            if (send ? !e.m_pItem->IsModified() : e.m_pItem->IsReadAlready() || e.m_pItem->IsModified()) continue;
            if (const auto skip = send ? m_skipped.end() : m_skipped.find(e.m_pItem); skip != m_skipped.end()) {
                // Out of reach: not read, and listed where finding that out failed.
                if (skip->second.why >= 0) continue;
                r = skip->second.why;
                AddToFailureList(e.m_pItem->GetName(),
                                 QelItemCommandText(e.m_pItem, false, static_cast<int>(e.m_nUnit), e.m_nSb, e.m_nFault),
                                 r, e.m_pItem->IsFarEndCommand() ? kFarEndUnit : e.m_nUnit, mtst::Param(e.m_nSb),
                                 mtst::Param(e.m_nFault), skip->second.reason);
            } else {
                r = send ? e.m_pItem->WriteIntoNode(m_pLink, m_buffer.data(), kBufferSize, e.m_nUnit,
                                                    mtst::Param(e.m_nSb), mtst::Param(e.m_nFault))
                         : e.m_pItem->ReadFromNode(m_pLink, m_buffer.data(), kBufferSize, e.m_nUnit,
                                                   mtst::Param(e.m_nSb), mtst::Param(e.m_nFault));
                TakeResult(e, r, send);
            }
        }
        if (r < 0) {
            m_bFailed = true;
            m_lLastFailure = r;
        } else {
            base::sleepMs(2);
        }
    }
    if (send && visited && m_onSendEnd) m_onSendEnd();
    Notify(visited);
    return m_lLastFailure;
}

void CTstCore::Notify(bool visited) {
    if (!visited) return;
    const std::shared_ptr<base::MessageTarget> window = GetNotificationWindow();
    if (!window) return;
    if (m_bFailed) window->post(Message(), kFailed, m_lLastFailure);
    window->post(Message(), kDone, 1);
}
