/*
 * Answers unit and sub-block names from maps kept per hop and asks the far node only for an entry
 * that is still unread. A query finds or makes the map entry, answers its text when it was read,
 * and otherwise runs the item's read through ReadEntry. The unit cache reads straight into the
 * mapped item and takes no lock. The sub-block cache reads into a separate item between two short
 * locked sections and then copies the result over. Entries made here own their item; those
 * registered from a unit borrow it, so the unit's item must live as long as its entry is queried.
 */
#include "farend/QelFarNameCache.h"

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "CfgItems/CfgString.h"

namespace {
constexpr std::size_t kWorkBufferSize = 4095;

// Runs the entry's read; an item marked ReturnsAlwaysError counts as read well. A refused read
// ("#" and the like) is no name: the item keeps its text and stays unread, so it is asked again.
long ReadEntry(CCfgString* item, COvraCore* link, std::vector<char>& buffer, unsigned fe, unsigned p1) {
    // AddFeNameObject accepts a null item, and a query for such an entry ends here.
    if (!item) return QEL_E_FAIL;
    // Text and status are saved before the read, since a refused read may have overwritten them by
    // the time its result is known.
    const std::string before = item->GetValue();
    const std::uint32_t status = item->GetStatusBits();
    const long r =
        item->ReadOnceFromNode(link, buffer.data(), static_cast<int>(buffer.size()), fe, p1, CFG_NO_PARAM);
    if (item->ReturnsAlwaysError()) return 0;
    if (r < 0) {
        item->SetString(before);
        item->SetStatusBits(status & ~CFG_STATUS_READ);
    }
    return r;
}

// Allocates only when the buffer is still empty, so the unit cache's member buffer is made once
// and reused. Running out of memory becomes false, because the callers report by result code.
bool EnsureBuffer(std::vector<char>& buffer) {
    try {
        if (buffer.empty()) buffer.resize(kWorkBufferSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
}  // namespace

CQelFeNameCache::CCacheItem::~CCacheItem() {
    // A borrowed item belongs to its unit and is left alone.
    if (owned) delete item;
}

bool CQelFeNameCache::CCacheItem::IsRead() const {
    return item && item->IsReadAlready();
}

std::string CQelFeNameCache::CCacheItem::Name() const {
    if (IsRead()) return item->GetValue();
    // An unread unit 12 is called "FE12".
    return "FE" + std::to_string(fe);
}

CQelFeNameCache::CCacheItem* CQelFeNameCache::Entry(unsigned fe, long& result) {
    result = 0;
    auto it = m_entries.find(fe);
    if (it != m_entries.end()) return it->second.get();
    try {
        auto entry = std::make_unique<CCacheItem>();
        entry->fe = fe;
        entry->item = new CCfgString(m_hop, m_definitionId, nullptr);
        entry->owned = true;
        // Taken before the move empties entry. The pointer stays good while the map grows, because
        // the map holds a pointer to the heap object, and ends with UnCache or UnCacheAll.
        CCacheItem* raw = entry.get();
        m_entries.emplace(fe, std::move(entry));
        return raw;
    } catch (const std::bad_alloc&) {
        result = QEL_E_OUTOFMEMORY;
        return nullptr;
    }
}

long CQelFeNameCache::QueryFeName(std::string& name, unsigned fe, COvraCore* link) {
    auto it = m_entries.find(fe);
    if (it != m_entries.end() && it->second->IsRead()) {
        name = it->second->Name();
        return 0;
    }
    long r = 0;
    CCacheItem* entry = Entry(fe, r);
    if (!entry) return r;
    if (!EnsureBuffer(m_buffer)) return QEL_E_OUTOFMEMORY;
    if (!link) return QEL_E_UNEXPECTED;
    r = ReadEntry(entry->item, link, m_buffer, fe, CFG_NO_PARAM);
    if (r >= 0) name = entry->Name();
    return r;
}

long CQelFeNameCache::QueryFeName(CCfgString*& item, unsigned fe) {
    item = nullptr;
    long r = 0;
    CCacheItem* entry = Entry(fe, r);
    if (!entry) return r;
    item = entry->item;
    return 0;
}

long CQelFeNameCache::AddFeNameObject(unsigned fe, CCfgString* item) {
    if (m_entries.count(fe)) return 0;
    try {
        auto entry = std::make_unique<CCacheItem>();
        entry->fe = fe;
        entry->item = item;
        entry->owned = false;
        // Registering changes the unit's own item: from here on it is addressed to the far end of
        // this hop.
        if (item) item->MakeItBeFarEndCommand(m_hop);
        m_entries.emplace(fe, std::move(entry));
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

long CQelFeNameCache::UnCache(unsigned fe) {
    // Erasing an unknown number is no error. An item made by the cache dies here, so a pointer
    // handed out by QueryFeName must not be used afterwards.
    m_entries.erase(fe);
    return 0;
}

long CQelFeNameCache::UnCacheAll() {
    m_entries.clear();
    return 0;
}

CQelSbNameCache::CCacheItem::~CCacheItem() {
    if (owned) delete item;
}

bool CQelSbNameCache::CCacheItem::IsRead() const {
    return item && item->IsReadAlready();
}

std::string CQelSbNameCache::CCacheItem::Name() const {
    if (IsRead()) return item->GetValue();
    return "SB" + std::to_string(sb);
}

// Takes no lock itself: the caller must hold m_lock for the call and for as long as it uses the
// returned pointer.
CQelSbNameCache::CCacheItem* CQelSbNameCache::Entry(unsigned fe, unsigned sb, long& result) {
    result = 0;
    auto it = m_entries.find({fe, sb});
    if (it != m_entries.end()) return it->second.get();
    try {
        auto entry = std::make_unique<CCacheItem>();
        entry->fe = fe;
        entry->sb = sb;
        entry->item = new CCfgProtocolString(m_hop, m_definitionId, nullptr);
        CCacheItem* raw = entry.get();
        m_entries.emplace(std::make_pair(fe, sb), std::move(entry));
        return raw;
    } catch (const std::bad_alloc&) {
        result = QEL_E_OUTOFMEMORY;
        return nullptr;
    }
}

long CQelSbNameCache::QuerySbName(std::string& name, unsigned fe, unsigned sb, COvraCore* link) {
    {
        // This lock covers the lookup only. The entry pointer is not used past the block, as
        // another thread may uncache it while the node is being read.
        std::lock_guard<std::mutex> hold(m_lock);
        long r = 0;
        CCacheItem* entry = Entry(fe, sb, r);
        if (!entry) return r;
        if (entry->IsRead()) {
            name = entry->Name();
            return 0;
        }
    }
    if (!link) return QEL_E_UNEXPECTED;
    // The read waits on the node: it fills an item of its own, and the entry takes what it got.
    std::vector<char> buffer;
    // A local buffer, not a member, because several threads can be reading at the same time.
    if (!EnsureBuffer(buffer)) return QEL_E_OUTOFMEMORY;
    // Owns its item by default, so the temporary item is freed on every return below.
    CCacheItem read;
    read.fe = fe;
    read.sb = sb;
    try {
        read.item = new CCfgProtocolString(m_hop, m_definitionId, nullptr);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    const long r = ReadEntry(read.item, link, buffer, fe, sb);
    if (r < 0) return r;
    name = read.Name();
    std::lock_guard<std::mutex> hold(m_lock);
    // Gone meanwhile (uncached): the name was still the node's answer, but nothing keeps it.
    const auto it = m_entries.find({fe, sb});
    // If another thread stored a name in the meantime, that one stays, while this caller still
    // gets the text it read itself.
    if (it != m_entries.end() && !it->second->IsRead()) {
        it->second->item->SetString(read.item->GetValue());
        it->second->item->SetStatusBits(read.item->GetStatusBits());
    }
    return r;
}

long CQelSbNameCache::QuerySbName(CCfgProtocolString*& item, unsigned fe, unsigned sb) {
    std::lock_guard<std::mutex> hold(m_lock);
    item = nullptr;
    long r = 0;
    CCacheItem* entry = Entry(fe, sb, r);
    if (!entry) return r;
    item = entry->item;
    return 0;
}

bool CQelSbNameCache::CachedName(unsigned fe, unsigned sb, std::string& name) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_entries.find({fe, sb});
    // Looks with find and not through Entry, so asking for an unknown sub-block leaves no new
    // entry behind.
    if (it == m_entries.end() || !it->second->IsRead()) return false;
    name = it->second->Name();
    return true;
}

long CQelSbNameCache::UnCache(unsigned fe, unsigned sb) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.erase({fe, sb});
    return 0;
}

long CQelSbNameCache::UnCacheAll() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.clear();
    return 0;
}
