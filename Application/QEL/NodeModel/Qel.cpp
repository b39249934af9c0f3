/*
 * Owns the model of one node, guards it with a lock of its own, builds it from a node, a file or a
 * wizard, and answers queries about it. The lock is a flag with an owner and a condition variable,
 * so that the UI thread can go ahead of other waiters and ask the holder to let go through flags
 * the holder named earlier. Connecting, loading and OnManageNew build the element aside, and
 * InstallNetworkElement swaps it in under the lock before listeners are told. Queries mostly open
 * with a CQelQueryLock, find their unit in the current element and return a failure code when
 * there is none. A separate list under its own mutex records units marked dead per hop.
 */
#include "NodeModel/Qel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "CfgItems/QelFemUtil.h"
#include "NodeModel/QelItems.h"
#include "base/NoWait.h"
#include "ovra/OvraCore.h"

namespace {
// Points to the model constructed last; atomic because GetInstance reads it without a lock.
std::atomic<CQel*> g_instance{nullptr};
}

CQel::CQel() {
    g_instance = this;
}

CQel::~CQel() {
    DeleteNetworkElement();
    // The exchange clears the pointer only if it still names this object, so a model constructed
    // later stays registered. It needs a local copy because a failed exchange overwrites the
    // expected value.
    CQel* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

CQel* CQel::GetInstance() {
    return g_instance.load();
}

void CQel::SetCCOInterfaceObject(CQelNodeFileIF* storage) {
    // Kept even when there is no element yet: the functions that build one later hand it on.
    m_storage = storage;
    CQelQueryLock g(this);
    if (m_ne) m_ne->SetCCOInterfaceObject(storage);
}

std::string CQel::StorageNotReadText() const {
    return m_storage ? m_storage->NotReadText() : std::string();
}

std::string CQel::StorageSendFailureText() const {
    return m_storage ? m_storage->SendFailureText() : std::string();
}

// Returns a token that the caller gives back to UnLockNE. Null means that memory ran out and the
// lock was not taken. The call must not be nested on one thread, because the lock refuses its own
// holder too; CQelQueryLock is the form that nests.
CSingleLock* CQel::LockNE(CSingleLock*& lock) {
    lock = nullptr;
    try {
        lock = new CSingleLock(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    try {
        AcquireLock();
    } catch (const base::WouldBlock&) {
        // On a refusal the token is freed and the caller's pointer is null again, so nothing is
        // left to unlock.
        delete lock;
        lock = nullptr;
        throw;
    }
    return lock;
}

// Names the one flag of this slot, or clears it with null. The flag is written only under this
// mutex, so once a clearing call has returned, its owner may destroy it.
void CQel::SetYieldFlag(std::atomic<bool>* goOn) {
    std::lock_guard<std::mutex> g(m_yieldMutex);
    m_yield = goOn;
}

namespace {
std::mutex g_holderWatchMutex;
std::shared_ptr<CQel::HolderWatch> g_holderWatch;  // under g_holderWatchMutex
std::atomic<bool> g_holderWatched{false};

std::shared_ptr<CQel::HolderWatch> CurrentHolderWatch() {
    // The atomic spares the mutex on each lock while no watch is set. The returned shared_ptr
    // keeps the watch alive for its callbacks even if SetHolderWatch replaces it meanwhile.
    if (!g_holderWatched) return nullptr;
    std::lock_guard<std::mutex> g(g_holderWatchMutex);
    return g_holderWatch;
}
}  // namespace

void CQel::SetHolderWatch(std::shared_ptr<HolderWatch> watch) {
    std::lock_guard<std::mutex> g(g_holderWatchMutex);
    g_holderWatch = std::move(watch);
    g_holderWatched = g_holderWatch != nullptr;
}

// Must be called with m_lockMutex held; on success the caller owns the model lock. A thread other
// than the UI one is refused even a free lock while the UI waits, which gives the UI its
// precedence. The describe callback runs under the mutex as well, so it must not call back into
// the lock functions.
bool CQel::TakeIfFree(bool ui) {
    if (m_locked || (!ui && m_uiWaiting > 0)) return false;
    m_locked = true;
    m_owner = std::this_thread::get_id();
    if (const auto watch = CurrentHolderWatch(); watch && watch->describe) m_holderSite = watch->describe();
    return true;
}

bool CQel::TryLock() {
    std::lock_guard<std::mutex> g(m_lockMutex);
    // The UI thread is told apart here too, so that its attempt is not refused on account of its
    // own precedence.
    return TakeIfFree(std::this_thread::get_id() == m_uiThread);
}

// To be called by the holder only, as the owner is not checked here.
void CQel::ReleaseLock() {
    {
        std::lock_guard<std::mutex> g(m_lockMutex);
        m_owner = std::thread::id();
        m_locked = false;
    }
    // Waiters have different conditions: a worker woken while the UI waits goes back to sleep.
    // Waking just one could pick that worker and leave the thread that may take the lock asleep.
    m_lockFree.notify_all();
}

int CQel::LockWaiters() const {
    std::lock_guard<std::mutex> g(m_lockMutex);
    return m_waiters;
}

void CQel::AcquireLock() {
    const bool ui = std::this_thread::get_id() == m_uiThread;
    std::unique_lock<std::mutex> lk(m_lockMutex);
    if (TakeIfFree(ui)) return;
    // An enable check on the UI thread neither waits nor stops the holder's read: it keeps its
    // last answer.
    if (base::NoWaitScope::active()) throw base::WouldBlock{};
    ++m_waiters;
    if (!ui) {
        // The condition itself takes the lock, so when the wait ends this thread already holds it.
        // It has no time limit and does not ask the holder to yield; only the UI path below does.
        m_lockFree.wait(lk, [this] { return TakeIfFree(false); });
        --m_waiters;
        return;
    }
    // From now on no other thread takes the lock. A holder that named a flag gives its wait on
    // the node up within the link's cancel slice; asking again at every slice also reaches one
    // that named its flag after the first request. Real time: a fake clock must not stall it.
    ++m_uiWaiting;
    const auto start = std::chrono::steady_clock::now();
    const auto bound = start + std::chrono::milliseconds(kUiWaitBoundMs);
    const auto watch = CurrentHolderWatch();
    std::string holder;  // the last holder seen while waiting
    for (;;) {
        // The mutex is let go while the flags are set, so the holder can release in the meantime
        // and the two mutexes are not nested here.
        lk.unlock();
        AskHolderToYield();
        lk.lock();
        // Copied while someone else still holds the lock, because TakeIfFree overwrites
        // m_holderSite with this thread's own description as soon as it succeeds.
        if (watch && m_locked) holder = m_holderSite;
        if (m_lockFree.wait_for(lk, std::chrono::milliseconds(20), [this] { return TakeIfFree(true); })) break;
        // The bound counts only inside a RefusableScope; without one the UI waits on until the
        // lock is free. It is checked after each 20 ms slice, so the refusal can come slightly
        // after the bound.
        if (std::chrono::steady_clock::now() >= bound && base::RefusableScope::active()) {
            --m_uiWaiting;
            --m_waiters;
            lk.unlock();
            // Giving up lowers m_uiWaiting, which may be all that kept workers out. No release
            // needs to follow, so they must be woken here to test their condition again.
            m_lockFree.notify_all();
            throw base::WouldBlock{};
        }
    }
    --m_uiWaiting;
    --m_waiters;
    const double waitedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (watch && watch->longWait && waitedMs >= watch->limitMs) {
        // The callback runs outside m_lockMutex but with the model lock held, so it may ask about
        // the waiters but delays them as long as it takes.
        lk.unlock();
        watch->longWait(waitedMs, holder);
    }
}

// Unlike the single slot of SetYieldFlag, this list holds the flags of several holders at once.
// The flag must live until RemoveYieldFlag returns.
void CQel::AddYieldFlag(std::atomic<bool>* goOn) {
    std::lock_guard<std::mutex> g(m_yieldMutex);
    m_yieldFlags.push_back(goOn);
}

void CQel::RemoveYieldFlag(std::atomic<bool>* goOn) {
    std::lock_guard<std::mutex> g(m_yieldMutex);
    // Takes out each entry for this flag, so one call undoes repeated adds.
    m_yieldFlags.erase(std::remove(m_yieldFlags.begin(), m_yieldFlags.end(), goOn), m_yieldFlags.end());
}

// Waits like LockNE but gives up once goOn turns false, and does not ask the holder to yield. Null
// means a cancel or no memory; in both cases nothing is held and lock is null. A flag that is
// false from the start returns null even if the lock is free.
CSingleLock* CQel::LockNEWhile(CSingleLock*& lock, const std::atomic<bool>& goOn) {
    lock = nullptr;
    try {
        lock = new CSingleLock(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::unique_lock<std::mutex> lk(m_lockMutex);
    ++m_waiters;
    // Short real-time slices: the flag is seen at once, and a fake clock in tests cannot stall it.
    while (goOn.load()) {
        // Competes as a worker whatever thread calls, so a waiting UI goes first.
        if (m_lockFree.wait_for(lk, std::chrono::milliseconds(2), [this] { return TakeIfFree(false); })) {
            --m_waiters;
            return lock;
        }
    }
    --m_waiters;
    delete lock;
    lock = nullptr;
    return nullptr;
}

// Waits for a moment in which the lock is free and does not keep it: it takes the lock and
// releases it at once. After true another thread may hold it again, so the caller still has to
// lock. The waiting callback runs at most once, and only if the first slice did not succeed.
bool CQel::WaitUntilFree(const std::atomic<bool>& goOn, const std::function<void()>& waiting) {
    bool told = false;
    std::unique_lock<std::mutex> lk(m_lockMutex);
    ++m_waiters;
    for (;;) {
        lk.unlock();
        // Asked again at every slice: a holder may name its flag, or take the lock anew, meanwhile.
        AskHolderToYield();
        lk.lock();
        // Short real-time slices: the flag is seen at once, and a fake clock in tests cannot stall it.
        if (m_lockFree.wait_for(lk, std::chrono::milliseconds(told ? 20 : 2), [this] { return TakeIfFree(false); }))
            break;
        // Tested after the attempt, so a free lock returns true even when goOn is already false.
        if (!goOn.load()) {
            --m_waiters;
            return false;
        }
        if (!told && waiting) {
            told = true;
            // The callback runs without the mutex, so it may take its time or use the lock
            // functions without stalling the holder's release.
            lk.unlock();
            waiting();
            lk.lock();
        }
    }
    --m_waiters;
    lk.unlock();
    ReleaseLock();
    return true;
}

void CQel::AskHolderToYield() {
    // The holder named its flag before it took the lock, so a holder that reads the node now is
    // asked; a flag cleared for a holder that has just let go only costs it its next read.
    std::lock_guard<std::mutex> g(m_yieldMutex);
    if (m_yield) m_yield->store(false);
    for (std::atomic<bool>* f : m_yieldFlags) f->store(false);
    // Counts requests, not flags: one call that clears three flags adds 1, and a call that finds
    // none adds nothing.
    if (m_yield || !m_yieldFlags.empty()) ++m_yieldsAsked;
}

// Reaches only the flag given to SetYieldFlag; holders in the list go on undisturbed.
void CQel::AskStatusReadToYield() {
    std::lock_guard<std::mutex> g(m_yieldMutex);
    if (!m_yield) return;
    m_yield->store(false);
    ++m_yieldsAsked;
}

void CQel::UnLockNE(CSingleLock* lock) {
    // Null is accepted, so a caller may pass on the result of a failed LockNE.
    if (!lock) return;
    ReleaseLock();
    delete lock;
}

// A thread that already holds the lock takes nothing here, and the destructor then releases
// nothing, so queries may call each other. With wait false a busy lock clears m_held, and the
// caller must check that before touching the model. If AcquireLock throws, the object was not
// constructed and holds nothing.
CQelQueryLock::CQelQueryLock(CQel* root, bool wait) : m_root(root) {
    if (m_root && !m_root->IsLockedByMe()) {
        if (wait) {
            m_root->AcquireLock();
        } else if (!m_root->TryLock()) {
            m_held = false;
            return;
        }
        m_taken = true;
    }
}

CQelQueryLock::~CQelQueryLock() {
    if (m_taken) m_root->ReleaseLock();
}

// Takes ownership of ne at once, before any locking, so the element is freed even if waiting for
// the lock throws. Null removes the current element.
void CQel::InstallNetworkElement(CQelNe* ne) {
    std::shared_ptr<CQelNe> next;
    try {
        next.reset(ne);
    } catch (const std::bad_alloc&) {
        // reset deleted ne: the model is left without an element, never with a half one.
        next = nullptr;
    }
    std::shared_ptr<CQelNe> old;
    {
        // The order is the model lock first and m_neMutex second; code that needs both must keep
        // it to avoid a deadlock.
        CQelQueryLock g(this);
        std::lock_guard<std::mutex> n(m_neMutex);
        old = std::exchange(m_ne, std::move(next));
    }
    // Freed here outside the locks, or later by a reader that still holds it.
}

void CQel::DeleteNetworkElement() {
    InstallNetworkElement(nullptr);
    // Dead marks are plain unit numbers, so without this they would apply to the units of the next
    // element.
    flushDeathRow();
}

// Null stands for a missing factory as well as for failed memory; the callers here report both as
// QEL_E_OUTOFMEMORY.
CQelNe* CQel::MakeNetworkElement(const std::string& nodeType) {
    if (!m_factory) return nullptr;
    try {
        return m_factory(nodeType, this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CQelNe* CQel::MakeNetworkElement(QelNodeType type) {
    // Any type other than QelNodeTRESK builds the "Vantor 19" element.
    return MakeNetworkElement(std::string(type == QelNodeTRESK ? "Vantor TRESK" : "Vantor 19"));
}

long CQel::NodeTypeCheck(const std::string& nodeType) {
    // The match is exact, case and spaces included.
    if (nodeType == "Vantor 19" || nodeType == "Cordane" || nodeType == "Vantor TRESK") return 0;
    return QEL_E_UNKNOWN_NODE_TYPE;
}

// Reads the type through a temporary item that belongs to no element, because the element class
// can only be chosen once the type is known. The buffer must hold 4096 bytes, the size passed to
// the read.
long CQel::NodeTypeCheckFromNode(COvraCore* link, BYTE* buffer, std::string& nodeType,
                                 CQelProgressInfo& progress) {
    progress.SetActionString("Checking node type...", 1);
    std::unique_ptr<CCfgObject> item(QelMakeItem(10001, nullptr));
    if (!item) return QEL_E_OUTOFMEMORY;
    if (!(item->GetStatusBits() & CFG_STATUS_READ)) {
        const long r = item->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), 4096, 0, CFG_NO_PARAM,
                                              CFG_NO_PARAM);
        // An item that is known to report an error with each read is not stopped by one; its value
        // is used all the same.
        if (r < 0 && !item->ReturnsAlwaysError()) return r;
    }
    item->GetValueAsString(nodeType);
    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    progress.SetPgPosition(1);
    return NodeTypeCheck(nodeType);
}

// The empty variable with type -1 selects the plain CreateFromNode in the overload below; the port
// is a dummy.
long CQel::OnManageConnect(COvraCore* link, CQelProgressInfo& progress, bool readAll) {
    std::string variable;
    int port = 0;
    return OnManageConnect(link, variable, -1, port, progress, readAll);
}

long CQel::OnManageConnect(COvraCore* link, std::string& nodeVariable, int variableType, int& port,
                           CQelProgressInfo& progress, bool readAll) {
    // The old model goes before the node is asked anything, so a connect that fails at its first
    // command has already removed it.
    DeleteNetworkElement();
    // Items that ask the same command share one answer.
    ovra::ReadPhase phase(link);
    std::vector<BYTE> work;
    try {
        work.assign(4096, 0);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    std::string nodeType;
    long r = NodeTypeCheckFromNode(link, work.data(), nodeType, progress);
    if (r < 0) return r;
    // The new element is built aside and becomes current only when complete, so no one
    // sees a half-built model and a failed connect leaves none.
    std::unique_ptr<CQelNe> ne(MakeNetworkElement(nodeType));
    if (!ne) return QEL_E_OUTOFMEMORY;
    ne->SetFeNumber(0);
    std::string version;
    // The version picks what the element is built from, so it is read and selected before
    // CreateFromNode. Each early return frees the unfinished element through the unique_ptr.
    if ((r = ne->ReadVersionFromNode(link, work.data(), version)) < 0) return r;
    if ((r = ne->SelectVersion(version)) < 0) return r;
    if (m_storage) {
        ne->SetCCOInterfaceObject(m_storage);
        // Emptied before the node is read, so data of the previous model does not mix with the
        // new; a connect that fails later leaves the storage empty.
        m_storage->ClearStorageData();
    }
    if (CQelAuxCCContextIF* aux = ne->GetAuxCrossConnectionContext()) aux->StandForNode();
    if (nodeVariable.empty() && variableType == -1)
        r = ne->CreateFromNode(link, progress, readAll);
    else
        r = ne->CreateFromNode(link, nodeVariable, variableType, port, progress, readAll);
    if (r < 0) return r;
    // Ownership passes to the model here. The notification comes last, so listeners that query at
    // once meet the new element.
    InstallNetworkElement(ne.release());
    if (m_settings) m_swdlContinue = m_settings->GetSwdlContinue();
    m_notifier.QelNotifyNodeModelChanged();
    return r;
}

long CQel::OnManageNew(QelNodeType type) {
    DeleteNetworkElement();
    std::unique_ptr<CQelNe> ne(MakeNetworkElement(type));
    if (!ne) return QEL_E_OUTOFMEMORY;
    ne->SetFeNumber(0);
    if (m_storage) {
        ne->SetCCOInterfaceObject(m_storage);
        m_storage->ClearStorageData();
    }
    const long r = ne->CreateNewFile();
    if (r < 0) return r;
    InstallNetworkElement(ne.release());
    // The element was built aside: listeners hear of it once it is the current one.
    m_notifier.QelNotifyNodeModelChanged();
    return r;
}

// Installs a bare element: nothing is read or created in it, and listeners are not told.
long CQel::CreateNewNetworkElement(const std::string& nodeType) {
    DeleteNetworkElement();
    CQelNe* ne = MakeNetworkElement(nodeType);
    if (!ne) return QEL_E_OUTOFMEMORY;
    ne->SetFeNumber(0);
    if (m_storage) {
        ne->SetCCOInterfaceObject(m_storage);
        m_storage->ClearStorageData();
    }
    InstallNetworkElement(ne);
    return 0;
}

// Unlike connecting, loading leaves the current model in place until the new one is complete, so a
// bad file costs the user nothing that is open.
long CQel::LoadNetworkElement(const std::string& nodeType, CQelFile& file, const std::string& version) {
    std::unique_ptr<CQelNe> ne(MakeNetworkElement(nodeType));
    if (!ne) return QEL_E_OUTOFMEMORY;
    ne->SetFeNumber(0);
    // The storage object gets its data only from a good file (CreateFromFile hands it over last).
    ne->SetCCOInterfaceObject(m_storage);
    const long r = ne->CreateFromFile(file, version);
    if (r < 0) return r;
    InstallNetworkElement(ne.release());
    // Needed here because this path skips DeleteNetworkElement, which otherwise clears the marks.
    flushDeathRow();
    m_notifier.QelNotifyNodeModelChanged();
    return r;
}

// Mode 1 continues with the element and records of an earlier call; any other mode remembers the
// given records and starts a fresh element. Records may be null, which counts as an empty list.
long CQel::CreateFileFromWizard(QelNodeType type, const CQelFePosition* records, unsigned count,
                                unsigned mode) {
    std::vector<CQelFePosition> given(records, records + (records ? count : 0));
    // Filled up with default records to at least kMaxRecords, so the element can index the whole
    // table. A longer list is not cut here, but the count passed on below is limited to
    // kMaxRecords.
    given.resize(std::max<std::size_t>(given.size(), CQelNe::kMaxRecords));
    if (mode != 1) {
        const unsigned kept = std::min<unsigned>(count, CQelNe::kMaxRecords);
        m_wizardRecords.assign(records, records + (records ? kept : 0));
        DeleteNetworkElement();
        CQelNe* ne = MakeNetworkElement(type);
        if (!ne) return QEL_E_OUTOFMEMORY;
        ne->SetFeNumber(0);
        if (m_storage) {
            ne->SetCCOInterfaceObject(m_storage);
            m_storage->ClearStorageData();
        }
        InstallNetworkElement(ne);
    } else if (!m_ne) {
        return QEL_E_OUTOFMEMORY;
    }
    // A copy, so what the element does to it leaves the remembered records alone. In mode 1 these
    // are the records of the earlier call, set beside the newly given ones.
    std::vector<CQelFePosition> stored = m_wizardRecords;
    const unsigned kept = std::min<unsigned>(count, CQelNe::kMaxRecords);
    const long r = m_ne->CreateFileFromWizard(given.data(), stored.data(), kept,
                                              static_cast<unsigned>(stored.size()), mode);
    if (r < 0) {
        // A failure removes the element in each mode, so with mode 1 the model built earlier is
        // gone too.
        DeleteNetworkElement();
        return r;
    }
    // The structure was announced before its tree was built; now the tree is there too.
    m_notifier.QelNotifyNodeModelChanged();
    return r;
}

void CQel::setFeDead(const int& unit, const int& hop) {
    // Valid hops run from 0 to kDeathRowHops - 1; a mark for any other is dropped. Marking a unit
    // twice is harmless, since the list is only searched and cleared.
    if (hop < 0 || hop >= kDeathRowHops) return;
    std::lock_guard<std::mutex> g(m_deathMutex);
    m_deathRow[hop].push_back(unit);
}

bool CQel::amIAlive(const int& unit, const int& hop) const {
    // A hop outside the table counts as not alive, whereas a unit with no mark on a valid hop
    // counts as alive.
    if (hop < 0 || hop >= kDeathRowHops) return false;
    std::lock_guard<std::mutex> g(m_deathMutex);
    const auto& l = m_deathRow[hop];
    return std::find(l.begin(), l.end(), unit) == l.end();
}

void CQel::flushDeathRow() {
    std::lock_guard<std::mutex> g(m_deathMutex);
    for (auto& l : m_deathRow) l.clear();
}

// ---- queries

long CQel::QueryFeNumber(int& fe, const BYTE positionBytes[]) {
    CQelQueryLock g(this);
    if (!m_ne) return QEL_E_FE_MISSING;
    std::string key;
    // Builds the search key from at most 8 position bytes, ending early at a zero byte: 1, 3, 2, 0
    // becomes "132". Eight nonzero bytes need no terminator, and a null array gives an empty key.
    for (int i = 0; i < 8 && positionBytes && positionBytes[i]; ++i)
        key += static_cast<char>('0' + positionBytes[i]);
    CQelFe* unit = m_ne->FindFe(key.c_str());
    if (!unit) return QEL_E_FE_MISSING;
    fe = static_cast<int>(unit->GetFeNumber());
    return 0;
}

long CQel::QueryFeNumber(int& fe, const std::string& slotName) {
    CQelQueryLock g(this);
    if (!m_ne) return QEL_E_FE_MISSING;
    CQelFe* unit = m_ne->FindFeFromSlotName(slotName.c_str());
    if (!unit) return QEL_E_FE_MISSING;
    fe = static_cast<int>(unit->GetFeNumber());
    return 0;
}

long CQel::QueryFeNumber(BYTE slotByte, unsigned& fe) {
    CQelQueryLock g(this);
    CQelFe* unit = m_ne ? m_ne->FindFe(slotByte) : nullptr;
    // This overload reports a missing unit as QEL_E_FAIL, while the two above use
    // QEL_E_FE_MISSING; callers that compare codes depend on the difference.
    if (!unit) return QEL_E_FAIL;
    fe = unit->GetFeNumber();
    return 0;
}

long CQel::QuerySlotByte(unsigned fe, BYTE& slotByte) {
    CQelQueryLock g(this);
    CQelFe* unit = m_ne ? m_ne->FindFe(fe) : nullptr;
    if (!unit) return QEL_E_FAIL;
    return unit->GetFeSlotByte(slotByte);
}

long CQel::QueryHWType(short fe, std::string& type) {
    CQelQueryLock g(this);
    if (!m_ne) return QEL_E_FAIL;
    return m_ne->GetFeType(static_cast<unsigned>(fe), type);
}

long CQel::QueryNEType(std::string& type) {
    CQelQueryLock g(this);
    return m_ne ? m_ne->GetNodeType(type) : QEL_E_FAIL;
}

long CQel::QueryFeName(unsigned fe, std::string& name) {
    CQelQueryLock g(this);
    return m_ne ? m_ne->GetFeName(fe, name) : QEL_E_FAIL;
}

long CQel::QueryFeLongTypeName(unsigned fe, std::string& name) {
    CQelQueryLock g(this);
    CQelFe* unit = m_ne ? m_ne->FindFe(fe) : nullptr;
    return unit ? unit->GetVgName(name) : QEL_E_FAIL;
}

long CQel::QuerySbName(unsigned fe, unsigned sb, std::string& name) {
    CQelQueryLock g(this);
    CQelSb* s = m_ne ? m_ne->FindSb(fe, sb) : nullptr;
    return s ? s->GetSbName(name) : QEL_E_FAIL;
}

long CQel::QuerySbNameEx(unsigned fe, unsigned sb, std::string& name, COvraCore* link) {
    CQelQueryLock g(this);
    CQelSb* s = m_ne ? m_ne->FindSb(fe, sb) : nullptr;
    if (!s) return QEL_E_FAIL;
    // The name is fetched from the node only if it was not read before. The result of the read is
    // ignored on purpose of the query: after a failure the caller still gets the name the model
    // has. The model lock is held during the node's answer.
    if (CCfgObject* item = s->GetNameCfgObject(); item && !(item->GetStatusBits() & CFG_STATUS_READ)) {
        char buffer[200] = {};
        item->ReadOnceFromNode(link, buffer, sizeof buffer, fe, sb, CFG_NO_PARAM);
    }
    return s->GetSbName(name);
}

// Meant to be called twice: with a null out it stores the needed number of entries in count, and
// then with an array of that size. Too small a count is answered with QEL_E_INVALIDARG and the
// needed number.
long CQel::QueryFEConfiguration(FE_DATA* out, int* count) {
    CQelQueryLock g(this);
    if ((!out && !count) || !m_ne || m_ne->GetPresentRecords().empty()) return QEL_E_FAIL;
    const auto& records = m_ne->GetPresentRecords();
    // One more than the records, for the node itself in entry 0: 3 records need 4 entries.
    const int needed = static_cast<int>(records.size()) + 1;
    if (!out) {
        *count = needed;
        return 0;
    }
    // The caller's array must be known to hold every entry.
    if (!count || *count < needed) {
        if (count) *count = needed;
        return QEL_E_INVALIDARG;
    }
    *count = needed;
    out[0] = FE_DATA{};
    std::strcpy(out[0].name, "Network Element");
    for (std::size_t i = 0; i < records.size(); ++i) {
        FE_DATA& e = out[i + 1];
        e = FE_DATA{};
        const std::string key = records[i].GetPosKey();
        // The entry was zeroed just before, so a key cut to the field's size still ends in a zero
        // byte.
        std::strncpy(e.key, key.c_str(), sizeof e.key - 1);
        CQelFe* unit = m_ne->FindFe(key.c_str());
        // A record without a unit ends the query with the earlier entries already written, so the
        // array counts only when the result is 0.
        if (!unit) return QEL_E_FAIL;
        e.fe = unit->GetFeNumber();
        std::string name;
        const long r = unit->GetVgName(name);
        if (r < 0) return r;
        std::strncpy(e.name, name.c_str(), 79);
    }
    return 0;
}

long CQel::GetHeaderData(QelPrintTypes, std::string texts[10], bool readNow) {
    for (int i = 0; i < 10; ++i) texts[i].clear();
    CQelQueryLock g(this);
    if (!m_ne) return QEL_E_FAIL;
    // edited: a text the user can change; one the node has not got is marked, not printed as the node's.
    auto field = [this, readNow](long (CQelNe::*get)(std::string&), int index, bool edited = false) {
        std::string v;
        // Tested before the read state, so a text the user changed is shown with its mark instead
        // of as "Not read". A negative index skips the read check, and the value is printed as the
        // element gives it.
        const bool unsent = edited && m_ne->IsIdentityItemUnsent(index);
        if (index >= 0 && !unsent &&
            (readNow ? !m_ne->IsIdentityItemReadNow(index) : !m_ne->IsIdentityItemGiven(index)))
            return std::string("Not read");
        ((*m_ne).*get)(v);
        return unsent ? kCfgChangedNotSent + v : v;
    };
    texts[0] = "Vantor Manager";
    texts[1] = "Node Type: " + field(&CQelNe::GetNodeType, m_ne->m_idxNodeType);
    texts[2] = "Node Name: " + field(&CQelNe::GetNodeName, m_ne->m_idxNodeName, true);
    texts[3] = "Site Name: " + field(&CQelNe::GetNodeSiteName, m_ne->m_idxSiteName, true);
    texts[4] = "Fenk Address: " + field(&CQelNe::GetNodeFenkBusAddress, m_ne->m_idxFenkBusAddress);
    texts[5] = "Location: " + field(&CQelNe::GetNodeLocation, m_ne->m_idxLocation, true);
    texts[8] = std::string(100, '-');
    return 0;
}

long CQel::GetFooterData(QelPrintTypes, std::string texts[6]) {
    for (int i = 0; i < 6; ++i) texts[i].clear();
    texts[0] = std::string(100, '-');
    texts[4] = "Vantor Manager";
    return 0;
}

long CQel::QueryEffectiveDataSizeForTFTPDATABLOCK(COvraCore*, unsigned, int mode, int& size) {
    if (mode == 1) {
        size = 512;
        return 0;
    }
    if (mode == 0) {
        // Sizes from 1 to 950 are used as set, anything else becomes 950: 400 stays 400, while 0
        // and 2000 both give 950.
        size = (m_swdlPacketSize >= 1 && m_swdlPacketSize <= 950) ? m_swdlPacketSize : 950;
        return 0;
    }
    // An unknown mode still leaves a usable size behind along with the failure.
    size = 512;
    return QEL_E_FAIL;
}

long CQel::QuerySWDLFenkChannelNumber(COvraCore* link, unsigned fe, int kind, int& channel) {
    // Set first, so -1 tells the caller that no channel was found, even where the result is 0.
    channel = -1;
    CQelQueryLock g(this);
    if (!m_ne) return QEL_E_FAIL;
    // 1000 itself is the far node of hop 1.
    if (CQelFemUtil::IsFarEndFeNumber(fe)) {
        CQelFemIF& fem = m_ne->GetFEM();
        // A node without far nodes is no error: the result is 0 with the channel left at -1.
        if (!fem.HasFarNodes()) return 0;
        CQelFe* unit = fem.FindFEMFe(CQelFemUtil::HopOfFeNumber(fe),
                                     static_cast<int>(CQelFemUtil::FarUnitOfFeNumber(fe)));
        if (!unit || (kind != 0 && kind != 1)) return QEL_E_FAIL;
        unit->QuerySWDLFenkChannelNumber(link, kind, channel);
        return 0;
    }
    CQelFe* unit = m_ne->FindFe(fe);
    if (!unit || (kind != 0 && kind != 1)) return QEL_E_FAIL;
    // The unit's own result is not passed on; the caller has to look at the channel.
    unit->QuerySWDLFenkChannelNumber(link, kind, channel);
    return 0;
}

bool CQel::QueryFeSupportSWDLFenkChannels(unsigned fe) {
    CQelQueryLock g(this);
    if (!m_ne) return false;
    // Far-end numbers are split into hop and unit and looked up in the FEM, the others directly in
    // the element. The lookup may give null, which the return below turns into false.
    CQelFe* unit = CQelFemUtil::IsFarEndFeNumber(fe)
                       ? m_ne->GetFEM().FindFEMFe(CQelFemUtil::HopOfFeNumber(fe),
                                                  static_cast<int>(CQelFemUtil::FarUnitOfFeNumber(fe)))
                       : m_ne->FindFe(fe);
    return unit && unit->QueryFeSupportSWDLFenkChannels();
}

long CQel::SelectSWDLFenkChannel(COvraCore* link, unsigned fe, int kind, int& useChannel,
                                 int& requestedChannel, std::string& errorText) {
    useChannel = requestedChannel = -1;
    CQelQueryLock g(this);
    CQelFe* unit = m_ne ? m_ne->FindFe(fe) : nullptr;
    if (!unit || (kind != 0 && kind != 1)) return QEL_E_FAIL;
    // Here the unit's result does reach the caller, and errorText is left to the unit, so it is
    // untouched when the unit or kind is rejected above.
    return unit->SelectSWDLFenkChannel(link, kind, useChannel, requestedChannel, errorText);
}

long CQel::SetFmtFaultStatus(BYTE slotByte, int status) {
    CQelQueryLock g(this);
    CQelFe* unit = m_ne ? m_ne->FindFe(slotByte) : nullptr;
    // The range 0 to 3 is checked while status is still signed; after the cast a negative value
    // would be a huge one.
    if (!unit || status < 0 || status > 3) return QEL_E_FAIL;
    unit->SetFaultStatus(static_cast<unsigned>(status));
    return 0;
}

long CQel::SetFmtFaultStatus(unsigned fe, int status) {
    CQelQueryLock g(this);
    CQelFe* unit = m_ne ? m_ne->FindFe(fe) : nullptr;
    if (!unit || status < 0 || status > 3) return QEL_E_FAIL;
    unit->SetFaultStatus(static_cast<unsigned>(status));
    return 0;
}

long CQel::SetFarendFaultStatus(int hop, int unit, int status) {
    CQelQueryLock g(this);
    if (!m_ne || status < 0 || status > 3) return QEL_E_FAIL;
    // Far units are found by hop and unit directly, without the combined number that the channel
    // queries take apart.
    CQelFe* far = m_ne->GetFEM().FindFEMFe(hop, unit);
    if (!far) return QEL_E_FAIL;
    far->SetFaultStatus(static_cast<unsigned>(status));
    return 0;
}

bool CQel::CheckModifiedCfgItems() {
    CQelQueryLock g(this);
    return m_ne && m_ne->ActOnCfgItems(acoi_check_modified);
}

bool CQel::CheckModel() {
    CQelQueryLock g(this);
    // Stays false without an element, so an empty model counts as unchanged.
    bool dirty = false;
    if (m_ne) m_ne->IsDirty(dirty);
    return dirty;
}

void CQel::MarkCfgDwldItems() {
    CQelQueryLock g(this);
    if (m_ne) m_ne->MarkCfgDwldItems();
}

void CQel::ClearAllCfgItemStatus() {
    CQelQueryLock g(this);
    if (m_ne) m_ne->ClearAllCfgItemStatus();
}

// False can mean no element, an unknown action or the element's own answer; the caller cannot tell
// these apart.
bool CQel::ActionOnModel(int action) {
    CQelQueryLock g(this);
    if (!m_ne) return false;
    switch (action) {
        case aom_clear_modified:
            return m_ne->ActOnCfgItems(acoi_clear_modified);
        case aom_save:
            return m_ne->ActOnCfgItems(acoi_save);
        case aom_restore:
            return m_ne->ActOnCfgItems(acoi_restore);
        default:
            return false;  // an unknown request must not wipe the user's changes
    }
}

long CQel::CreateNeEnum(CQelNeQuery*& query) {
    query = nullptr;
    try {
        // The query belongs to the caller, who gives it back through DestroyNeEnum. Without an
        // element it is created over a null pointer and the call still returns 0.
        query = new CQelNeQuery(m_ne.get());
    } catch (const std::bad_alloc&) {
        return QEL_E_FAIL;
    }
    return 0;
}

long CQel::DestroyNeEnum(CQelNeQuery* query) {
    delete query;
    return 0;
}

long CQel::QueryOperatingMode(unsigned& mode) {
    CQelQueryLock g(this);
    return m_ne ? m_ne->QueryOperatingMode(mode) : QEL_E_FAIL;
}

long CQel::QueryOperatingModeFut(unsigned& mode) {
    CQelQueryLock g(this);
    return m_ne ? m_ne->QueryOperatingModeFut(mode) : QEL_E_FAIL;
}

long CQel::QueryActiveIUSlotByte(BYTE& slot) {
    CQelQueryLock g(this);
    return m_ne ? m_ne->QueryActiveIUSlotByte(slot) : QEL_E_FAIL;
}

long CQel::QueryActiveOUSlotByte(BYTE& slot) {
    CQelQueryLock g(this);
    return m_ne ? m_ne->QueryActiveOUSlotByte(slot) : QEL_E_FAIL;
}

long CQel::QueryActiveOUSlotByteFut(BYTE& slot) {
    CQelQueryLock g(this);
    return m_ne ? m_ne->QueryActiveOUSlotByteFut(slot) : QEL_E_FAIL;
}

// Runs f on the element's CCO interface with the model lock held. The cast of a null element gives
// null, so having no element and having one without this interface both end in QEL_E_FAIL. The
// reference must not be kept beyond f, since the element may be replaced once the lock is
// released.
template <class F>
long CQel::WithCco(F f) {
    CQelQueryLock g(this);
    auto* cco = dynamic_cast<CQelCcoQueryIF*>(m_ne.get());
    return cco ? f(*cco) : QEL_E_FAIL;
}

long CQel::QueryCcoPortCapacity(int port, int& count, QelCcoCapacity* list, int capacity) {
    // Capturing by reference is enough here and in the wrappers below, because WithCco calls the
    // lambda before it returns and does not store it.
    return WithCco([&](CQelCcoQueryIF& c) { return c.QueryCcoPortCapacity(port, count, list, capacity); });
}

long CQel::QueryCcoPortTypeData(int port, unsigned long& type) {
    return WithCco([&](CQelCcoQueryIF& c) { return c.QueryCcoPortTypeData(port, type); });
}

long CQel::QueryCcoPortName(int port, std::string& name) {
    return WithCco([&](CQelCcoQueryIF& c) { return c.QueryCcoPortName(port, name); });
}

long CQel::QueryTarvexRadio(unsigned bus, unsigned& radioFe, int iu) {
    return WithCco([&](CQelCcoQueryIF& c) { return c.QueryTarvexRadio(bus, radioFe, iu); });
}

long CQel::QueryCcoTarvexBFIConnection(int fe, int bus, int& bfi) {
    return WithCco([&](CQelCcoQueryIF& c) { return c.QueryCcoTarvexBFIConnection(fe, bus, bfi); });
}

long CQel::QueryCcoTarvexInUseFlag(int bus, int& inUse) {
    return WithCco([&](CQelCcoQueryIF& c) { return c.QueryCcoTarvexInUseFlag(bus, inUse); });
}
