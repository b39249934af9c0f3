/*
 * Holds units, their supervision blocks and items as a tree, and decodes the node's big-endian
 * records into the values kept by each item. A unit must be added before its SBs and an SB before
 * its items, because each add looks up its parent and returns an error code when there is none.
 * The stores find an item by the 24-bit id in a record's key, and the getters copy out what was
 * stored last. A unit's record format has to be set before its values arrive, since it decides
 * whether records are cut at 12 or 16 bytes. CTempMc stands apart from the tree and keeps one slot
 * with its own copy of the records.
 */
#include "alarms-performance/core/PmDB.h"

#include <algorithm>
#include <cstring>

#include "alarms-performance/core/PmResults.h"
#include "base/BigEndian.h"
#include "base/NodeTime.h"

namespace {

// The name field has 17 bytes and is zeroed first, so copying at most 16 characters leaves it
// terminated.
void describe(const CPMDbItem& item, PmItemDesc& out) {
    out.id = item.id;
    out.attr = item.attr;
    std::memset(out.name, 0, sizeof out.name);
    std::memcpy(out.name, item.name.data(), std::min<std::size_t>(item.name.size(), 16));
}

}  // namespace

// The 64-bit reference is handed over as two words, the low one first. The history rule sets the
// allowed lead over the reference to 0.
std::uint32_t PmShortTimeToSeconds(std::uint64_t reference, std::uint32_t low, bool historyRule) {
    return base::nodeShortTimeToSeconds(static_cast<std::uint32_t>(reference),
                                        static_cast<std::uint32_t>(reference >> 32), low,
                                        historyRule ? 0 : base::kNodeClockToleranceMs);
}

// The first word holds the status in its top byte and the id in the other three: key 0x04000123
// gives status 4 and id 0x123. There is no length check here, so the caller must guarantee 16
// bytes for the long form and 12 for the short one.
CPMMcData PmDecodeRecord(const std::uint8_t* b, bool longForm, const PmTimeSource* time) {
    CPMMcData d;
    const std::uint32_t key = base::be32(b);
    d.status = static_cast<std::uint8_t>(key >> 24);
    d.id = key & 0xFFFFFFu;
    if (longForm) {
        // The high word is widened before the shift so that its bits are not lost. High word 1 and
        // low word 0 make 4294967296 ms, kept as 4294967 seconds.
        const std::uint64_t ms = (std::uint64_t{base::be32(b + 4)} << 32) | base::be32(b + 8);
        d.time = static_cast<std::uint32_t>(ms / 1000);
        d.value = base::be32(b + 12);
    } else {
        const std::uint32_t low = base::be32(b + 4);
        // With no time source the raw 32-bit field is kept as it came, neither extended nor
        // divided.
        d.time = time ? PmShortTimeToSeconds(time->GetReferenceTime(), low, time->IsHistoryTimeRule()) : low;
        d.value = base::be32(b + 8);
    }
    return d;
}

// Reads 25 bytes: a 4-byte id, 5 attribute bytes and 16 name characters. A blank name is reported
// by its own code, but id and attributes are already set by then and AddItem keeps the item in its
// list.
base::Result CPMDbItem::Init(const std::uint8_t* r) {
    id = base::be32(r);
    std::copy(r + 4, r + 9, attr.begin());
    std::string text(reinterpret_cast<const char*>(r + 9), 16);
    // The text is cut at the first zero byte before trailing spaces go, so "AB  " followed by a
    // zero and other bytes becomes "AB".
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.erase(nul);
    const std::size_t end = text.find_last_not_of(' ');
    if (end == std::string::npos) {
        name.clear();
        return pm::kItemBlankName;
    }
    name = text.substr(0, end + 1);
    return base::kOk;
}

// The items are held by unique_ptr, so the returned pointer survives growth of the list and ends
// only when the item is removed.
CPMDbItem* CPMSBs::Find(std::uint32_t id) {
    for (auto& i : items)
        if (i->id == id) return i.get();
    return nullptr;
}

CPMSBs* CPMFEs::Find(int sb) {
    for (auto& s : sbs)
        if (s->sb == sb) return s.get();
    return nullptr;
}

CPMFEs* CPMDB::Find(int unit) const {
    for (auto& u : m_units)
        if (u->unit == unit) return u.get();
    return nullptr;
}

base::Result CPMDB::AddFe(int unit) {
    m_units.push_back(std::make_unique<CPMFEs>());
    m_units.back()->unit = unit;
    return base::kOk;
}

base::Result CPMDB::AddSb(int unit, int sb) {
    CPMFEs* u = Find(unit);
    if (!u) return pm::kDbNoUnitForAdd;
    u->sbs.push_back(std::make_unique<CPMSBs>());
    u->sbs.back()->sb = static_cast<std::uint8_t>(sb);
    return base::kOk;
}

base::Result CPMDB::AddItem(int unit, int sb, const std::uint8_t* record) {
    CPMFEs* u = Find(unit);
    if (!u) return pm::kDbNoUnitForAdd;
    CPMSBs* s = u->Find(sb);
    if (!s) return pm::kUnitNoSbForAdd;
    s->items.push_back(std::make_unique<CPMDbItem>());
    return s->items.back()->Init(record);
}

// An unknown unit is not an error: nothing is written and the result is still kOk.
base::Result CPMDB::SetFeType(int unit, std::uint32_t type) {
    for (auto& u : m_units)
        if (u->unit == unit) u->type = type;
    return base::kOk;
}

// For an unknown unit the output stays untouched with kOk, so the caller must give it a starting
// value.
base::Result CPMDB::GetFeType(int unit, std::uint32_t& type) const {
    if (const CPMFEs* u = Find(unit)) type = u->type;
    return base::kOk;
}

base::Result CPMDB::SetRecordFormat(int unit, std::uint32_t flag) {
    for (auto& u : m_units)
        if (u->unit == unit) u->recordFormat = flag;
    return base::kOk;
}

base::Result CPMDB::GetRecordFormat(int unit, std::uint32_t& flag) const {
    if (const CPMFEs* u = Find(unit)) flag = u->recordFormat;
    return base::kOk;
}

void CPMDB::GetFeNumbers(std::vector<int>& numbers) const {
    numbers.clear();
    for (auto& u : m_units) numbers.push_back(u->unit);
}

void CPMDB::RemoveFe(int unit) {
    for (auto it = m_units.rbegin(); it != m_units.rend(); ++it)
        if ((*it)->unit == unit) {
            // The base of a reverse iterator lies one element further on; stepping once before
            // taking it gives the position of the unit that was found.
            m_units.erase(std::next(it).base());
            return;
        }
}

void CPMDB::RemoveEmptyFes() {
    std::erase_if(m_units, [](const std::unique_ptr<CPMFEs>& u) { return u->sbs.empty(); });
}

// Kind 0 fills the current value, kinds 1 and 4 the latest one. The result is that of the last
// record handled, while values stored from earlier records remain. A partial record at the end is
// ignored: 30 bytes of 12-byte records give two values.
base::Result CPMDB::StoreCurrent(int unit, int sb, int kind, const std::uint8_t* records, std::size_t length,
                                 bool several) {
    CPMFEs* u = Find(unit);
    if (!u) return pm::kDbStoreCurrent;
    CPMSBs* s = u->Find(sb);
    if (!s) return pm::kUnitStoreCurrent;
    const std::size_t size = u->recordFormat ? 16 : 12;
    if (length < size) return pm::kSbStoreCurrent;
    base::Result r = pm::kSbStoreCurrent;
    for (std::size_t at = 0; at + size <= length; at += size) {
        const CPMMcData d = PmDecodeRecord(records + at, u->recordFormat != 0, m_time);
        CPMDbItem* item = s->Find(d.id);
        if (!item) {
            r = pm::kSbStoreCurrent;
        } else if (kind == 0) {
            item->current = d;
            r = base::kOk;
        } else if (kind == 1 || kind == 4) {
            item->latest = d;
            r = base::kOk;
        } else {
            r = pm::kItemStoreCurrentKind;
        }
        if (!several) break;
    }
    return r;
}

// A history replaces the item's old list and is never appended to it. With less than one whole
// record, kind 0 keeps its old value and a history becomes empty, both with kOk.
base::Result CPMDB::StoreRun(CPMDbItem& item, int kind, const std::uint8_t* records, std::size_t length,
                             std::size_t size) const {
    const bool longForm = size == 16;
    std::vector<CPMMcData>* list = kind == 2 ? &item.history15 : kind == 3 ? &item.history24 : nullptr;
    if (kind == 0) {
        if (length >= size) item.current = PmDecodeRecord(records, longForm, m_time);
        return base::kOk;
    }
    if (!list) return pm::kItemStoreHistoryKind;
    list->clear();
    for (std::size_t at = 0; at + size <= length; at += size) list->push_back(PmDecodeRecord(records + at, longForm, m_time));
    return base::kOk;
}

base::Result CPMDB::StoreHistory(int unit, int sb, int kind, const std::uint8_t* records, std::size_t length,
                                 bool several) {
    CPMFEs* u = Find(unit);
    if (!u) return pm::kDbStoreHistory;
    CPMSBs* s = u->Find(sb);
    if (!s) return pm::kUnitStoreHistory;
    const std::size_t size = u->recordFormat ? 16 : 12;
    // The key needs four bytes; a shorter reply names no item.
    if (length < 4) return pm::kSbStoreHistory;
    // The status byte is masked off, so records of one item form one run even when their statuses
    // differ.
    auto keyAt = [&](std::size_t at) { return base::be32(records + at) & 0xFFFFFFu; };
    if (!several) {
        CPMDbItem* item = s->Find(keyAt(0));
        if (!item) return pm::kSbStoreHistory;
        // For a single item the first key decides, and the whole reply goes to that item without a
        // look at the later keys.
        return StoreRun(*item, kind, records, length, size);
    }
    base::Result r = pm::kSbStoreHistory;
    bool stored = false;
    std::size_t at = 0;
    while (at + 4 <= length) {
        const std::uint32_t key = keyAt(at);
        // Extends the run while the next key is the same. With 12-byte records for items A, A, B,
        // the runs are bytes 0 to 24 and 24 to 36. Capping at the length also lets a bare key form
        // a run, which empties that item's history.
        std::size_t end = std::min(at + size, length);
        while (end + 4 <= length && keyAt(end) == key) end = std::min(end + size, length);
        if (CPMDbItem* item = s->Find(key)) {
            r = StoreRun(*item, kind, records + at, end - at, size);
            // Once a run has been stored, a later unknown id no longer turns the result into an
            // error.
            stored = true;
        } else if (!stored) {
            r = pm::kSbStoreHistory;
        }
        at = end;
    }
    return r;
}

base::Result CPMDB::GetItemInfo(int unit, int sb, PmItemDesc& item) const {
    CPMFEs* u = Find(unit);
    if (!u) return pm::kDbItemInfo;
    CPMSBs* s = u->Find(sb);
    if (!s) return pm::kUnitItemInfo;
    CPMDbItem* i = s->Find(item.id);
    if (!i) return pm::kSbItemInfo;
    describe(*i, item);
    return base::kOk;
}

base::Result CPMDB::GetCurrent(int unit, int sb, int kind, PmItemDesc& item, CPMMcData& record) const {
    CPMFEs* u = Find(unit);
    if (!u) return pm::kDbGetCurrent;
    CPMSBs* s = u->Find(sb);
    if (!s) return pm::kUnitGetCurrent;
    CPMDbItem* i = s->Find(item.id);
    if (!i) return pm::kSbGetCurrent;
    // The kind is checked before anything is written, so a refused call leaves both outputs as
    // they were.
    if (kind != 0 && kind != 1 && kind != 4) return pm::kItemGetCurrentKind;
    describe(*i, item);
    record = kind == 0 ? i->current : i->latest;
    return base::kOk;
}

// Kind 0 gives a list of one record, even if no value was stored yet. On an error the caller's
// list keeps its old contents.
base::Result CPMDB::GetRecords(int unit, int sb, int kind, std::uint32_t id, std::vector<CPMMcData>& records) const {
    CPMFEs* u = Find(unit);
    if (!u) return pm::kDbGetRecords;
    CPMSBs* s = u->Find(sb);
    if (!s) return pm::kUnitGetRecords;
    CPMDbItem* i = s->Find(id);
    if (!i) return pm::kSbGetRecords;
    if (kind == 0)
        records = {i->current};
    else if (kind == 2)
        records = i->history15;
    else if (kind == 3)
        records = i->history24;
    else
        return pm::kItemGetRecordsKind;
    return base::kOk;
}

// The slot is remembered even when there are no records, so GetRecord can still hand it out
// together with its result 1.
void CTempMc::Set(const CPMMeasurement& slot, const CPMMcData* records, std::size_t count, int kind) {
    m_slot = slot;
    m_records.clear();
    if (!records) return;
    const std::size_t n = kind == 0 ? std::min<std::size_t>(count, 1) : count;
    m_records.assign(records, records + n);
}

int CTempMc::GetRecord(CPMMeasurement& slot, CPMMcData& record, std::size_t index) const {
    slot = m_slot;
    if (index >= m_records.size()) return 1;
    record = m_records[index];
    return 0;
}
