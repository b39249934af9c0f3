/*
 * Reads lists of controls from the node on scan threads and posts how each scan ended to a window.
 * A scan copies its list's controls, reads them one at a time under the model's scan lock, then
 * reads the control time-out item, which the lists share through their owner core. The core owns
 * the lists by id and monitors at most one, the active list. A list takes the core's model root
 * and link at its creation, so both must be set before CreateList.
 */
#include "TstForcedControlCore.h"

#include "CfgItems/CfgObject.h"
#include "TstModel.h"
#include "base/Clock.h"

CTstForcedControlList::CTstForcedControlList(CTstForcedControlCore& owner, int id, CQel* root, COvraCore* link)
    : m_owner(owner), m_nId(id), m_pRoot(root), m_pLink(link), m_buffer(kBufferSize, 0) {}

// The scan uses this class's own members, so it has to end here; stopping in the base destructor
// would come after they are gone.
CTstForcedControlList::~CTstForcedControlList() {
    Stop();
}

long CTstForcedControlList::AddControl(int preset, unsigned unit, unsigned guid, int sb) {
    if (unit > mtst::kLastNearUnit) return mtst::kMissing;
    mtst::ItemPlace place;
    const long r = mtst::FindItem(m_pRoot, unit, guid, sb, -1, place);
    if (r < 0) return r;
    std::lock_guard<std::mutex> g(m_controlsMutex);
    m_controls.push_back(CTstForcedControl{place.item, unit, sb, preset});
    return 0;
}

// Returns a copy, so a scan never holds the mutex during node reads; a control added meanwhile
// joins the next scan.
std::vector<CTstForcedControl> CTstForcedControlList::Controls() const {
    std::lock_guard<std::mutex> g(m_controlsMutex);
    return m_controls;
}

void CTstForcedControlList::ClearReadFlags() {
    mtst::ModelLock hold(m_pRoot);
    for (const CTstForcedControl& c : Controls()) c.m_pItem->ResetRead();
}

mtst::CTstScanner::ScanEnd CTstForcedControlList::Scan() {
    bool read = false, failed = false, cut = false, unanswered = false;
    const std::vector<CTstForcedControl> controls = Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const CTstForcedControl& c = controls[i];
        // The pause holds the next read, not the end of the list.
        if (!WaitWhilePaused() || Leave()) {
            cut = true;
            break;
        }
        // Set before the lock and the edit check: a list whose controls all hold unsent edits
        // still reads the time-out and does not end as Nothing.
        read = true;
        long r = 0;
        {
            // Taken anew for each control, so other users of the model can get in between two
            // reads.
            mtst::ScanLock hold(m_pRoot, GoOn());
            if (!hold.Held()) {
                cut = true;
                break;
            }
            // A control the window set and has not sent yet is not read over.
            if (c.m_pItem->IsModified()) continue;
            StopIfNodeFellSilent();
            r = c.m_pItem->ReadFromNode(m_pLink, m_buffer.data(), kBufferSize, c.m_nUnit,
                                        mtst::Param(c.m_nSb));
            // A wait the cancel flag ended is no answer of the node's: the control keeps what it showed.
            if (mtst::CutShort(r, GoOn())) {
                cut = true;
                break;
            }
            // TakeRead stands left of the || so that it runs for each answer, even after an
            // earlier failure.
            failed = !mtst::TakeRead(c.m_pItem, r) || failed;
            // A node that left a read unanswered may hold anything for the controls after it: they
            // show as not read until a scan reads them, not as the node's values of an earlier scan.
            if (!unanswered && mtst::GotNoAnswer(r)) {
                unanswered = true;
                // Done once per scan. With five controls and no answer at index 1, indexes 2 to 4
                // become unread; the loop still tries them, and one that answers keeps its new
                // value.
                for (std::size_t later = i + 1; later < controls.size(); ++later)
                    mtst::LeaveUnread(controls[later].m_pItem);
                m_owner.LeaveControlTimeoutUnread();
            }
        }
        if (r >= 0) base::sleepMs(2);
    }
    if (read && !Leave())
        failed = !m_owner.ReadControlTimeout(m_pLink, m_buffer, GoOn(), [this] { StopIfNodeFellSilent(); }) || failed;
    // Nothing means the list was empty or the scan was stopped before its first control. Below, a
    // failure outranks a cut: a failed read followed by a cut ends as Failed.
    if (!read) return ScanEnd::Nothing;
    // A read the UI thread cut short is no answer of the node's.
    if (cut || Leave()) return failed ? ScanEnd::Failed : ScanEnd::Cut;
    return failed ? ScanEnd::Failed : ScanEnd::Complete;
}

void CTstForcedControlList::Scanned(ScanEnd end) {
    m_owner.PostScanned(m_nId, end);
}

CTstForcedControlCore::CTstForcedControlCore() = default;

void CTstForcedControlCore::SetControlTimeoutItem(CCfgObject* item, unsigned unit) {
    m_nTimeoutUnit = unit;
    m_pTimeoutItem = item;
}

// False only when a finished read did not give the value. True also covers no item, no link, no
// lock, an unsent edit or a cut read; none of these counts as a verdict.
bool CTstForcedControlCore::ReadControlTimeout(COvraCore* link, std::vector<char>& buffer, std::atomic<bool>& goOn,
                                              const std::function<void()>& held) {
    CCfgObject* item = m_pTimeoutItem;
    if (!item || !link) return true;
    mtst::ScanLock hold(m_pRoot, goOn);
    if (!hold.Held()) return true;
    // An edit the user has not sent yet stays.
    if (item->IsModified()) return true;
    if (held) held();
    const long r = item->ReadFromNode(link, buffer.data(), static_cast<int>(buffer.size()), m_nTimeoutUnit, CFG_NO_PARAM);
    if (mtst::CutShort(r, goOn)) return true;
    const bool given = mtst::TakeRead(item, r);
    NoteTimeoutVerdict(given);
    return given;
}

// Runs under the model lock. One scan can count twice, as when a control gets no answer and the
// time-out read then finishes too, so compare the count for change only.
void CTstForcedControlCore::NoteTimeoutVerdict(bool given) {
    m_bTimeoutLastGiven = given;
    ++m_nTimeoutVerdicts;
}

// Takes no lock itself: the caller must hold the model, as Scan does.
void CTstForcedControlCore::LeaveControlTimeoutUnread() {
    CCfgObject* item = m_pTimeoutItem;
    if (!item || item->IsModified()) return;
    mtst::LeaveUnread(item);
    NoteTimeoutVerdict(false);
}

// With no active list the id is -1, which CreateList never stores, so FindList gives null and the
// result is 0.
std::int64_t CTstForcedControlCore::ActiveLastScanTime() {
    CTstForcedControlList* l = FindList(GetActiveList());
    return l && l->HasRead() ? l->GetLastReadTime() : 0;
}

bool CTstForcedControlCore::ActiveScanFailed() {
    CTstForcedControlList* l = FindList(GetActiveList());
    return l && l->LastScanFailed();
}

int CTstForcedControlCore::ActiveScanInterval() {
    CTstForcedControlList* l = FindList(GetActiveList());
    return l ? l->GetScanInterval() : 0;
}

int CTstForcedControlCore::ActiveSecondsToNextScan() {
    CTstForcedControlList* l = FindList(GetActiveList());
    return l ? l->SecondsToNextScan() : 0;
}

void CTstForcedControlCore::SetScanInterval(const std::vector<int>& ids, int seconds) {
    for (int id : ids)
        if (CTstForcedControlList* l = FindList(id)) l->SetScanInterval(seconds);
}

// The lists hold a reference to this core and post through it, so they must go before its members
// do.
CTstForcedControlCore::~CTstForcedControlCore() {
    RemoveAllLists();
}

base::MessageId CTstForcedControlCore::Message() {
    static const base::MessageId id = base::registerMessage("TstForcedControlScanStatus");
    return id;
}

void CTstForcedControlCore::SetNotificationWindow(std::shared_ptr<base::MessageTarget> target) {
    std::lock_guard<std::mutex> g(m_windowMutex);
    m_window = std::move(target);
}

// Posts 0 for Complete and 1 for any other end, with the list id: a cut scan of list 3 posts (1,
// 3). The target is copied first so that the mutex is free during the post.
void CTstForcedControlCore::PostScanned(int id, mtst::CTstScanner::ScanEnd end) {
    std::shared_ptr<base::MessageTarget> window;
    {
        std::lock_guard<std::mutex> g(m_windowMutex);
        window = m_window;
    }
    if (window) window->post(Message(), end == mtst::CTstScanner::ScanEnd::Complete ? 0 : 1, id);
}

int CTstForcedControlCore::CreateList() {
    std::lock_guard<std::mutex> g(m_lock);
    const int id = m_ids.Draw(m_lists);
    if (id < 0) return -1;
    m_lists[id] = std::make_unique<CTstForcedControlList>(*this, id, m_pRoot, m_pLink);
    return id;
}

int CTstForcedControlCore::StartList(int id) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_lists.find(id);
    if (it == m_lists.end()) return -1;
    it->second->Resume();
    return id;
}

// The core keeps ownership: the pointer is valid only until RemoveAllLists. Takes m_lock, so it
// must not be called with that lock held.
CTstForcedControlList* CTstForcedControlCore::FindList(int id) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_lists.find(id);
    return it == m_lists.end() ? nullptr : it->second.get();
}

// The old list stops being monitored before the new id is looked up. With list 2 active and no
// list 7, asking for 7 leaves none active and returns -1.
int CTstForcedControlCore::SetActiveList(int id) {
    std::lock_guard<std::mutex> g(m_lock);
    if (id == m_nActive) return id;
    if (auto it = m_lists.find(m_nActive); it != m_lists.end()) it->second->SetMonitoring(false);
    m_nActive = -1;
    auto it = m_lists.find(id);
    if (it == m_lists.end()) return -1;
    it->second->SetMonitoring(true);
    m_nActive = id;
    return id;
}

void CTstForcedControlCore::RemoveAllLists() {
    std::map<int, std::unique_ptr<CTstForcedControlList>> lists;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Emptying the map first makes FindList return null at once; the lists themselves are
        // destroyed on return, after all have been stopped.
        lists.swap(m_lists);
        m_nActive = -1;
    }
    // Stopped outside the lock: a scan thread may be posting.
    for (auto& [id, list] : lists) list->Stop();
}
