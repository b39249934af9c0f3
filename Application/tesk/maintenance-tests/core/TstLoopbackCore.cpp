/*
 * Keeps the loops of each page in a container of lists, reads their items from the node on the
 * container's own scan thread and switches loops by changing the model item. The root and link
 * must be set before a container is created, because the container copies both pointers; then come
 * its lists, the loop groups and the start. A press runs from the loop to its list, which marks or
 * sets the item, and the scan passes over items that are modified but not sent. Scan ends are
 * posted to the notification window. Node values are read and changed under the model lock, while
 * separate mutexes guard the container map, each container's list map and the window pointer.
 */
#include "TstLoopbackCore.h"

#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "TstCore.h"
#include "TstModel.h"

namespace {

constexpr unsigned kTarvexLoop = 1184;
constexpr unsigned kTributaryLoop = 1185;
constexpr unsigned kChannelLoop = 1186;
constexpr unsigned kRadioLoop = 1188;
constexpr unsigned kRadioLoop2 = 1194;
constexpr unsigned kWideChannelLoop = 1216;
constexpr unsigned kMainLoop = 1410;
constexpr unsigned kTormLoop = 1569;
constexpr int kTreskType = 11;

// 1 is the off state: no loop index maps to it in ActiveAttribute. The other four are the on
// values of indexes 0 to 3.
bool IsLoopState(int attribute) {
    return attribute == 1 || attribute == 2 || attribute == 3 || attribute == 202 || attribute == 203;
}

}  // namespace

// ---- loop ----

int CTstLoopback::ActiveAttribute(int index) {
    switch (index) {
        case 0: return 2;
        case 1: return 3;
        case 2: return 202;
        case 3: return 203;
        default: return -1;
    }
}

const char* CTstLoopback::LoopName(int index) {
    switch (index) {
        case 0: return "Loop to interface";
        case 1: return "Loop to equipment";
        case 2: return "Chain loop to interface";
        case 3: return "Chain loop to equipment";
        default: return "Error!";
    }
}

long CTstLoopback::Toggle(int requested) {
    return m_pList ? m_pList->ToggleLoop(this, requested) : mtst::kMissing;
}

// The loops of a group share one item, so at most one of them is active: with attribute 3, index 1
// is on and index 0 is off. An item that is not a CCfgList counts as off.
bool CTstLoopback::IsActive() const {
    auto* list = dynamic_cast<CCfgList*>(GetItem());
    return list && list->GetFenkAttr() == ActiveAttribute(m_nIndex);
}

std::string CTstLoopback::GetTooltip() const {
    return LoopName(m_nIndex);
}

// ---- list ----

long CTstLoopbackList::AddLoop(int kind, unsigned unit, unsigned guid, int sb, unsigned char flag) {
    mtst::ItemPlace place;
    const long r = mtst::FindItem(m_pRoot, unit, guid, sb, -1, place);
    // A failed lookup returns before anything is stored, so the list is unchanged.
    if (r < 0) return r;
    const int count = kind == kOne ? 1 : kind == kTwo ? 2 : 4;
    // Held by pointer so that its address stays the same when m_items grows; the loops below keep
    // that raw address.
    m_items.push_back(std::make_unique<CTstCfgObject>(CTstCfgObject{place.item, place.unit, sb}));
    CTstCfgObject* cfg = m_items.back().get();
    // All loops of the group point to the same cfg and differ only in index, so kTwo gives indexes
    // 0 and 1 on one item.
    for (int i = 0; i < count; ++i) m_loops.push_back(std::make_unique<CTstLoopback>(cfg, place.holder, i, this, flag));
    return 0;
}

// pos is the index of the loop to hand out next. An empty list gives nullptr at once, as does
// GetNextLoop after the last loop.
CTstLoopback* CTstLoopbackList::GetFirstLoop(std::size_t& pos) const {
    pos = 0;
    return GetNextLoop(pos);
}

CTstLoopback* CTstLoopbackList::GetNextLoop(std::size_t& pos) const {
    if (pos >= m_loops.size()) return nullptr;
    return m_loops[pos++].get();
}

long CTstLoopbackList::ToggleLoop(CTstLoopback* loop, int requested) {
    bool mine = false;
    // Compares addresses only, so a pointer this list does not own is refused before it is
    // dereferenced.
    for (const auto& l : m_loops) mine = mine || l.get() == loop;
    if (!mine || !loop->GetItem()) return mtst::kMissing;
    // Held over both the reading of the current attribute and the change, so a scan cannot replace
    // the value in between.
    mtst::ModelLock hold(m_pRoot);
    return SetLoopAttribute(*loop, requested);
}

// The caller holds the model lock. The next value follows from the current one, the requested one
// and, for a plain toggle, the loop's index.
long CTstLoopbackList::SetLoopAttribute(CTstLoopback& loop, int requested) {
    auto* item = dynamic_cast<CCfgList*>(loop.GetItem());
    if (!item) return mtst::kMissing;
    int current = item->GetFenkAttr();
    // A loop item not read is shown off: a press means what it shows, whatever the model held, and
    // goes to the node even when the model held that value.
    const bool read = mtst::HoldsNodeValue(item);
    // Both an unread item and an unknown attribute start from off, so the switch below sees 1 and
    // turns a loop on.
    if (!IsLoopState(current) || !read) {
        item->SetFenkAttr(1);
        current = 1;
    }
    int next = 0;
    // Requesting the value already set turns the loop off: 202 requested while 202 is set gives 1.
    // Requesting 203 instead moves straight to 203.
    if (requested == current) {
        next = 1;
    } else if (requested >= 0) {
        next = requested;
    } else {
        // A plain toggle switches between the two simple loops without passing through off: at 2,
        // index 0 goes to 1, but index 1 goes to 3.
        const int index = loop.GetIndex();
        switch (current) {
            case 1: next = index == 0 ? 2 : 3; break;
            case 2: next = index == 0 ? 1 : 3; break;
            case 3: next = index == 1 ? 1 : 2; break;
            default: return mtst::kMissing;  // a chain loop takes only a requested value
        }
    }
    // Marking the item modified by hand also keeps the next scan from reading over the press
    // before it is sent.
    if (!read) {
        item->SetFenkAttr(next);
        item->SetAsModified();
        return 0;
    }
    return item->SetFenkAttr(next) ? 0 : mtst::kMissing;
}

// Takes no lock itself; ClearReadFlagsAll calls it with the model lock held.
void CTstLoopbackList::ClearReadFlags() {
    for (const auto& i : m_items) i->m_pItem->ResetRead();
}

// ---- container ----

CTstLoopbackListsContainer::CTstLoopbackListsContainer(CTstLoopbackCore& owner, int id, CQel* root, COvraCore* link)
    : m_owner(owner), m_nId(id), m_pRoot(root), m_pLink(link), m_buffer(kBufferSize, 0) {}

CTstLoopbackListsContainer::~CTstLoopbackListsContainer() {
    // The scan thread runs this class's overrides and uses its buffer and lists, so it has to end
    // before these members are destroyed.
    Stop();
}

int CTstLoopbackListsContainer::AddList(mtst::CTstIdDrawer& ids) {
    std::lock_guard<std::mutex> g(m_listsMutex);
    const int id = ids.Draw(m_lists);
    if (id >= 0) m_lists[id] = std::make_unique<CTstLoopbackList>(m_pRoot);
    return id;
}

CTstLoopbackList* CTstLoopbackListsContainer::FindList(int id) {
    std::lock_guard<std::mutex> g(m_listsMutex);
    auto it = m_lists.find(id);
    return it == m_lists.end() ? nullptr : it->second.get();
}

// Compares the model's item pointer, so a loop is recognised whichever list of the container has
// it.
bool CTstLoopbackListsContainer::HoldsItem(const CCfgObject* item) {
    std::lock_guard<std::mutex> g(m_listsMutex);
    for (const auto& [id, list] : m_lists)
        for (const auto& cfg : list->Items())
            if (cfg->m_pItem == item) return true;
    return false;
}

// A snapshot, so that the mutex is not held during node reads. The pointers stay valid while the
// container lives, since lists are added but not removed one by one.
std::vector<CTstLoopbackList*> CTstLoopbackListsContainer::Lists() {
    std::lock_guard<std::mutex> g(m_listsMutex);
    std::vector<CTstLoopbackList*> out;
    for (auto& [id, list] : m_lists) out.push_back(list.get());
    return out;
}

// Reads the items one at a time and takes the model lock anew for each, so other threads get a
// turn between two reads.
mtst::CTstScanner::ScanEnd CTstLoopbackListsContainer::Scan() {
    bool counted = false, failed = false, cut = false, unanswered = false;
    const std::vector<CTstLoopbackList*> lists = Lists();
    for (std::size_t l = 0; l < lists.size(); ++l) {
        CTstLoopbackList* list = lists[l];
        if (cut) break;
        std::vector<CTstCfgObject> items;
        {
            mtst::ScanLock hold(m_pRoot, GoOn());
            if (!hold.Held()) {
                cut = true;
                break;
            }
            // Copies the entries, so that the loop below can run without holding the lock
            // throughout; m_pItem still points into the model.
            for (const auto& i : list->Items()) items.push_back(*i);
        }
        for (std::size_t n = 0; n < items.size(); ++n) {
            const CTstCfgObject& i = items[n];
            // The window's Send and Refresh pause the scanner before its next read.
            if (!WaitWhilePaused() || Leave()) {
                cut = true;
                break;
            }
            // Set before the modified check, so a scan that finds nothing but unsent changes ends
            // as Complete and not as Nothing.
            counted = true;
            mtst::ScanLock hold(m_pRoot, GoOn());
            if (!hold.Held()) {
                cut = true;
                break;
            }
            // A loop the user changed and has not sent is not overwritten.
            if (i.m_pItem->IsModified()) continue;
            StopIfNodeFellSilent();
            const long r = i.m_pItem->ReadFromNode(m_pLink, m_buffer.data(), kBufferSize, i.m_nUnit, mtst::Param(i.m_nSb));
            // A wait the cancel flag ended is no answer of the node's: the loop keeps what it showed.
            if (mtst::CutShort(r, GoOn())) {
                cut = true;
                break;
            }
            // TakeRead stands first in the expression because it has to run for each item, even
            // after an earlier failure.
            failed = !mtst::TakeRead(i.m_pItem, r) || failed;
            // A node that left a read unanswered may hold anything for the loops after it: they show
            // as not read until a scan reads them, not as the node's states of an earlier scan.
            if (!unanswered && mtst::GotNoAnswer(r)) {
                // Done once per scan, at the first unanswered read. With lists of three and two
                // items and no answer for the second item, the third and both of the next list
                // become unread; the scan still goes on and may read them after all.
                unanswered = true;
                for (std::size_t later = n + 1; later < items.size(); ++later)
                    mtst::LeaveUnread(items[later].m_pItem);
                for (std::size_t other = l + 1; other < lists.size(); ++other)
                    for (const auto& o : lists[other]->Items()) mtst::LeaveUnread(o->m_pItem);
            }
        }
    }
    // Also the result when the scan was cut before its first item. After that, a failure outranks
    // a cut.
    if (!counted) return ScanEnd::Nothing;
    if (failed) return ScanEnd::Failed;
    return cut || Leave() ? ScanEnd::Cut : ScanEnd::Complete;
}

void CTstLoopbackListsContainer::Scanned(ScanEnd end) {
    m_owner.PostScanned(m_nId, end);
}

// ---- core ----

CTstLoopbackCore::CTstLoopbackCore() = default;

CTstLoopbackCore::~CTstLoopbackCore() {
    RemoveAllContainers();
}

base::MessageId CTstLoopbackCore::Message() {
    static const base::MessageId id = base::registerMessage("TstLoopbackScanStatus");
    return id;
}

void CTstLoopbackCore::SetNotificationWindow(std::shared_ptr<base::MessageTarget> target) {
    std::lock_guard<std::mutex> g(m_windowMutex);
    m_window = std::move(target);
}

void CTstLoopbackCore::PostScanned(int id, mtst::CTstScanner::ScanEnd end) {
    std::shared_ptr<base::MessageTarget> window;
    {
        std::lock_guard<std::mutex> g(m_windowMutex);
        window = m_window;
    }
    // Posted from a copy taken under the mutex: the target stays alive during the call, and
    // SetNotificationWindow need not wait for it. Nothing, Failed and Cut all send 1.
    if (window) window->post(Message(), end == mtst::CTstScanner::ScanEnd::Complete ? 0 : 1, id);
}

int CTstLoopbackCore::CreateContainer(int scanInterval) {
    std::lock_guard<std::mutex> g(m_lock);
    const int id = m_ids.Draw(m_containers);
    if (id < 0) return -1;
    auto container = std::make_unique<CTstLoopbackListsContainer>(*this, id, m_pRoot, m_pLink);
    // Set before the container enters the map, so the rate is in place before anyone can start it.
    container->SetScanInterval(scanInterval);
    m_containers[id] = std::move(container);
    return id;
}

void CTstLoopbackCore::StartContainer(int id) {
    std::lock_guard<std::mutex> g(m_lock);
    if (auto it = m_containers.find(id); it != m_containers.end()) it->second->Resume();
}

void CTstLoopbackCore::StopContainer(int id) {
    CTstLoopbackListsContainer* c = FindContainer(id);
    // Outside the lock: the scan thread may be posting or reading.
    if (c) c->Stop();
}

int CTstLoopbackCore::SetActiveContainer(int id) {
    std::lock_guard<std::mutex> g(m_lock);
    // Also covers -1 while no container is active.
    if (id == m_nActive) return id;
    // The old container stops monitoring before the new one begins. An unknown id therefore leaves
    // no container active and returns -1.
    if (auto it = m_containers.find(m_nActive); it != m_containers.end()) it->second->SetMonitoring(false);
    m_nActive = -1;
    auto it = m_containers.find(id);
    if (it == m_containers.end()) return -1;
    it->second->SetMonitoring(true);
    m_nActive = id;
    return id;
}

// The pointer is used after m_lock is released, so it must not be kept across RemoveAllContainers.
CTstLoopbackListsContainer* CTstLoopbackCore::FindContainer(int id) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_containers.find(id);
    return it == m_containers.end() ? nullptr : it->second.get();
}

void CTstLoopbackCore::SetScanIntervalAll(int seconds) {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& [id, c] : m_containers) c->SetScanInterval(seconds);
}

void CTstLoopbackCore::MarkReadAll() {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& [id, c] : m_containers) c->MarkRead();
}

void CTstLoopbackCore::MarkUnansweredAll() {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& [id, c] : m_containers) c->MarkUnanswered();
}

void CTstLoopbackCore::MarkRefreshedAll() {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& [id, c] : m_containers) c->MarkRefreshed();
}

void CTstLoopbackCore::ClearReadFlagsAll() {
    std::lock_guard<std::mutex> g(m_lock);
    // The order is m_lock, then the model lock. Code that already holds the model lock must not
    // wait for m_lock.
    mtst::ModelLock hold(m_pRoot);
    for (auto& [id, c] : m_containers)
        for (CTstLoopbackList* list : c->Lists()) list->ClearReadFlags();
}

void CTstLoopbackCore::RemoveAllContainers() {
    std::map<int, std::unique_ptr<CTstLoopbackListsContainer>> containers;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The map is emptied under the lock, but the threads are stopped and the containers
        // destroyed outside it, so nobody waits on m_lock while a scan ends. A second call finds
        // an empty map.
        containers.swap(m_containers);
        m_nActive = -1;
    }
    for (auto& [id, c] : containers) c->Stop();
}

// -1 means either an unknown container or no free list id.
int CTstLoopbackCore::CreateList(int containerId) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_containers.find(containerId);
    return it == m_containers.end() ? -1 : it->second->AddList(m_ids);
}

CTstLoopbackList* CTstLoopbackCore::FindList(int containerId, int listId) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_containers.find(containerId);
    return it == m_containers.end() ? nullptr : it->second->FindList(listId);
}

long CTstLoopbackCore::AddGroups(int container, int list, CTstCore* engine, unsigned unit,
                                 const std::vector<Group>& groups) {
    CTstLoopbackList* l = FindList(container, list);
    CTstLoopbackListsContainer* c = FindContainer(container);
    if (!l || !c || !engine) return mtst::kMissing;
    long r = 0;
    bool added = false, held = false;
    for (const Group& g : groups) {
        // Two buses that report the same connection name the same sub-blocks: one loop on the node,
        // held by the list that has it first, so a press sets (and a send or release names) it once.
        mtst::ItemPlace place;
        // An item that is not found falls through to AddLoop, which repeats the lookup and returns
        // the error.
        if (mtst::FindItem(m_pRoot, unit, g.guid, g.sb, -1, place) >= 0 && c->HoldsItem(place.item)) {
            held = true;
            continue;
        }
        added = true;
        r = l->AddLoop(g.kind, unit, g.guid, g.sb, g.flag);
        // A group that fails is not given to the engine, but the remaining groups are still tried,
        // so a later success replaces this result.
        if (r < 0) continue;
        r = engine->AddCfgObject(unit, g.guid, g.sb, -1, 0);
    }
    // If all 16 tributary items are held already, the result is kHeldElsewhere; if one is new, it
    // is that one's result. A failed lookup counts as added, so its error is not hidden.
    return held && !added ? kHeldElsewhere : r;
}

long CTstLoopbackCore::AddTarvexLoops(int container, int list, CTstCore* engine, unsigned unit) {
    return AddGroups(container, list, engine, unit,
                     {{CTstLoopbackList::kTwo, kTarvexLoop, 1}, {CTstLoopbackList::kTwo, kTarvexLoop, 2}});
}

long CTstLoopbackCore::AddTarvexLoopsChecked(int container, int list, CTstCore* engine, unsigned unit) {
    if (!m_pRoot || !m_pRoot->GetNodePtr()) return mtst::kMissing;
    return AddTarvexLoops(container, list, engine, unit);
}

long CTstLoopbackCore::AddTarvexLoops34(int container, int list, CTstCore* engine, unsigned unit) {
    std::vector<Group> groups{{CTstLoopbackList::kTwo, kTarvexLoop, 3}};
    CQelNe* ne = m_pRoot ? m_pRoot->GetNodePtr() : nullptr;
    unsigned mode = 0;
    // Sub-block 4 joins only in operating mode 1 and when the unit has it; a failed query leaves
    // sub-block 3 alone.
    if (ne && ne->QueryOperatingMode(mode) >= 0 && mode == 1 && ne->FindSb(unit, 4))
        groups.push_back({CTstLoopbackList::kTwo, kTarvexLoop, 4});
    return AddGroups(container, list, engine, unit, groups);
}

long CTstLoopbackCore::AddTributaryLoops(int container, int list, CTstCore* engine, int firstSb, unsigned unit) {
    std::vector<Group> groups;
    // Sixteen sub-blocks with one loop each: a firstSb of 17 covers 17 to 32.
    for (int sb = firstSb; sb < firstSb + 16; ++sb) groups.push_back({CTstLoopbackList::kOne, kTributaryLoop, sb});
    return AddGroups(container, list, engine, unit, groups);
}

long CTstLoopbackCore::AddChannelLoops(int container, int list, CTstCore* engine, unsigned unit, bool wide) {
    CQelNe* ne = m_pRoot ? m_pRoot->GetNodePtr() : nullptr;
    // Units above kLastNearUnit are not looked up, so they take the general branch below.
    CQelFe* fe = ne && unit <= mtst::kLastNearUnit ? ne->FindFe(unit) : nullptr;
    std::vector<Group> groups;
    // This type has its loops on sub-blocks 12 to 15 whatever wide says. Others use 1 to 16 when
    // wide, else 1 to 4.
    if (fe && fe->IsA() == kTreskType) {
        for (int sb = 12; sb <= 15; ++sb) groups.push_back({CTstLoopbackList::kOne, kMainLoop, sb});
    } else {
        const unsigned guid = wide ? kWideChannelLoop : kChannelLoop;
        for (int sb = 1; sb <= (wide ? 16 : 4); ++sb) groups.push_back({CTstLoopbackList::kOne, guid, sb});
    }
    return AddGroups(container, list, engine, unit, groups);
}

long CTstLoopbackCore::AddRadioLoop(int container, int list, CTstCore* engine, unsigned unit) {
    return AddGroups(container, list, engine, unit, {{CTstLoopbackList::kTwo, kRadioLoop, -1}});
}

long CTstLoopbackCore::AddRadioLoop2(int container, int list, CTstCore* engine, unsigned unit) {
    return AddGroups(container, list, engine, unit, {{CTstLoopbackList::kTwo, kRadioLoop2, -1}});
}

// Six loops in all, four on sub-block 1 and two on sub-block 2, each carrying the flag.
long CTstLoopbackCore::AddTormLoops(int container, int list, CTstCore* engine, unsigned unit, unsigned char flag) {
    return AddGroups(container, list, engine, unit,
                     {{CTstLoopbackList::kFour, kTormLoop, 1, flag}, {CTstLoopbackList::kTwo, kTormLoop, 2, flag}});
}

// The order of the groups is the order in which the list hands out its loops, so sub-block 2 comes
// first here. The flag stays 0.
long CTstLoopbackCore::AddTormLoopsReversed(int container, int list, CTstCore* engine, unsigned unit) {
    return AddGroups(container, list, engine, unit,
                     {{CTstLoopbackList::kTwo, kTormLoop, 2}, {CTstLoopbackList::kFour, kTormLoop, 1}});
}
