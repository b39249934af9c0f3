/*
 * Keeps the bank records received from the node and turns them into keys, display texts and a sort
 * order. SetDataFromBuffer checks an answer, converts it to host order and stores it through
 * SetSWInfo; the getters work on a copy from GetSWUnitInfo, so each sees one whole record. The
 * lock guards only that record, not the unit's other members. Selection and task items refer to
 * units through SwmHoldUnit.
 */
#include "SwmSwUnit.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "SwmStrings.h"
#include "base/DateTimeText.h"

namespace {

std::uint32_t swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// A text that fills its field has no zero byte, so the width must end the scan.
std::string SwmFieldText(const char* field, std::size_t width) {
    std::size_t n = 0;
    while (n < width && field[n] != '\0') ++n;
    return std::string(field, n);
}

CSwmSwUnit::CSwmSwUnit() {
    std::memset(&m_info, 0, sizeof m_info);
    // All ones marks a bank never read. Zeros wouldn't do, since status 0 and activity 0 mean
    // Valid and Active.
    m_info.id = static_cast<std::uint32_t>(-1);
    m_info.status = static_cast<std::uint32_t>(-1);
    m_info.activity = static_cast<std::uint32_t>(-1);
    m_info.downloadTime = {0xFFFFFFFFu, 0xFFFFFFFFu};
    m_info.activationTime = {0xFFFFFFFFu, 0xFFFFFFFFu};
}

int CSwmSwUnit::SetSWInfo(const SSwmSwUnitInformation* info) {
    std::lock_guard<std::mutex> g(m_infoMutex);
    // Null keeps the old record, and the call still returns 1.
    if (info) m_info = *info;
    return 1;
}

SSwmSwUnitInformation CSwmSwUnit::GetSWUnitInfo() const {
    std::lock_guard<std::mutex> g(m_infoMutex);
    return m_info;
}

void CSwmSwUnit::SetActivity(std::uint16_t a) {
    std::lock_guard<std::mutex> g(m_infoMutex);
    m_info.activity = a;
}

std::string CSwmSwUnit::MakeKey(int unit, std::uint32_t id) {
    char buf[32];
    // Unit 3 with id 26 gives "3@1a"; unit -1 gives "ffffffff" before the sign. At most 17
    // characters, well inside the buffer.
    std::snprintf(buf, sizeof buf, "%x@%x", static_cast<unsigned>(static_cast<std::int32_t>(unit)), id);
    return buf;
}

void CSwmSwUnit::GetKey(std::string& key) const {
    key = MakeKey(m_fe, GetSWUnitInfo().id);
}

std::string CSwmSwUnit::GetStringStatus() const {
    // Banks never read carry -1: no text.
    const auto s = static_cast<std::int32_t>(GetSWUnitInfo().status);
    if (s < 0) return {};
    // Status 1 gives id 145, "Invalid". Values above 3 are held at "Locked", as the next id
    // already belongs to the activity texts.
    return swm::text(swm::IDS_STATUS_VALID + static_cast<std::uint32_t>(s > 3 ? 3 : s));
}

std::string CSwmSwUnit::GetStringActivity() const {
    const auto a = static_cast<std::int32_t>(GetSWUnitInfo().activity);
    if (a < 0) return {};
    // Activity 2 gives id 150, "Inactive"; values above 6 are held at 154, because 155 is the date
    // format.
    return swm::text(swm::IDS_ACTIVITY_ACTIVE + static_cast<std::uint32_t>(a > 6 ? 6 : a));
}

std::string CSwmSwUnit::GetStringProgramID() const {
    const auto info = GetSWUnitInfo();
    return SwmFieldText(info.programId, sizeof info.programId);
}

std::string CSwmSwUnit::GetStringVersion() const {
    const auto info = GetSWUnitInfo();
    return SwmFieldText(info.version, sizeof info.version);
}

std::string CSwmSwUnit::GetStringUserLabel() const {
    const auto info = GetSWUnitInfo();
    return SwmFieldText(info.userLabel, sizeof info.userLabel);
}

std::string CSwmSwUnit::GetStringSoftwareUnitID() const {
    return std::to_string(static_cast<long>(GetSWUnitInfo().id));
}

std::string CSwmSwUnit::GetStringFENumber() const {
    return std::to_string(m_fe);
}

std::string CSwmSwUnit::GetStringDownloadTime() const {
    const auto info = GetSWUnitInfo();
    if (info.status == 2) return {};
    return GetDate(info.downloadTime);
}

std::string CSwmSwUnit::GetStringActivationTime() const {
    const auto info = GetSWUnitInfo();
    // An activation time is shown only for a bank that is both Valid and Active.
    if (info.status != 0 || info.activity != 0) return {};
    return GetDate(info.activationTime);
}

std::uint32_t CSwmSwUnit::GetSeconds(const SLongTime& t) {
    // The two words form one 64-bit count of milliseconds: high 1, low 0 is 4294967296 ms, or
    // 4294967 s.
    const std::uint64_t ms = (std::uint64_t{t.high} << 32) | t.low;
    return static_cast<std::uint32_t>(ms / 1000);
}

std::string CSwmSwUnit::GetDate(const SLongTime& t) {
    // A time the node never set (all ones) has no date.
    if (t.high == 0xFFFFFFFFu && t.low == 0xFFFFFFFFu) return {};
    const std::time_t secs = static_cast<std::time_t>(GetSeconds(t));
    std::tm tm{};
    // The time is broken down as UTC, into a local tm, so threads don't share a buffer.
    if (!gmtime_r(&secs, &tm)) return {};
    return base::dateTimeText(tm);
}

int CSwmSwUnit::Compare(const CSwmSwUnit& o) const {
    if (m_fe != o.m_fe) return m_fe < o.m_fe ? -1 : 1;
    const auto rank = [](const SSwmSwUnitInformation& i) {
        // Signed, so an unread bank (-1, -1) ranks -5 and comes first; status 1 with activity 2
        // ranks 6.
        return std::int64_t{static_cast<std::int32_t>(i.status)} * 4 + static_cast<std::int32_t>(i.activity);
    };
    // Each record is copied under its own lock in turn; the two locks are never held together, so
    // opposite comparisons on two threads can't deadlock.
    const std::int64_t a = rank(GetSWUnitInfo()), b = rank(o.GetSWUnitInfo());
    if (a != b) return a < b ? -1 : 1;
    if (m_lValue != o.m_lValue) return m_lValue < o.m_lValue ? -1 : 1;
    return 0;
}

bool CSwmSwUnit::SetDataFromBuffer(const std::uint8_t* answer, int length) {
    if (!answer || length < 4 || answer[1] != '1') return false;
    // Big-endian length: bytes 00 8C mean 140, which needs at least 144 bytes received.
    const int dataLength = (answer[2] << 8) | answer[3];
    // The data follow the four head bytes and must lie inside what was received.
    if (dataLength < static_cast<int>(kSwUnitRecordSize) || dataLength > length - 4) return false;
    SSwmSwUnitInformation info;
    std::memcpy(&info, answer + 4, sizeof info);
    ConvertSWUnitBEToLE(&info);
    // Stored in one step after conversion, so readers never see a record half in node order.
    SetSWInfo(&info);
    return true;
}

// Swaps only the seven numeric words, as text has no byte order. A second call on a little-endian
// host would undo the first.
void CSwmSwUnit::ConvertSWUnitBEToLE(SSwmSwUnitInformation* info) {
    if (!info || std::endian::native == std::endian::big) return;
    for (std::uint32_t* w : {&info->id, &info->status, &info->activity, &info->downloadTime.high,
                             &info->downloadTime.low, &info->activationTime.high, &info->activationTime.low})
        *w = swap32(*w);
}

CSwmFE::CSwmFE() {
    std::memset(&m_data, 0, sizeof m_data);
}

void CSwmFE::SetFeName(const std::string& name) {
    // A name that doesn't fit with its closing zero is ignored and the old one stays; GetFeName
    // relies on that zero.
    if (name.size() >= sizeof m_data.name) return;
    std::memset(m_data.name, 0, sizeof m_data.name);
    std::memcpy(m_data.name, name.data(), name.size());
}

void CSwmFE::SetFeSlotID(const std::string& slot) {
    if (slot.size() >= sizeof m_data.key) return;
    std::memset(m_data.key, 0, sizeof m_data.key);
    std::memcpy(m_data.key, slot.data(), slot.size());
}

// The result keeps a shared unit alive. For any other unit it has no owner and never deletes, so
// the caller must keep that unit alive as long as the pointer is used.
std::shared_ptr<CSwmSwUnit> SwmHoldUnit(CSwmSwUnit* unit) {
    if (!unit) return nullptr;
    if (auto owned = unit->weak_from_this().lock()) return owned;
    // A unit nobody shares (a caller's own object): point at it without owning it.
    return std::shared_ptr<CSwmSwUnit>(std::shared_ptr<void>(), unit);
}

void CSwmSelItem::SetReference(CSwmSwUnit* unit) {
    m_ref = SwmHoldUnit(unit);
}

// m_addedToTasks isn't copied: an assigned item keeps its own flag, and a copy-constructed one
// starts with false.
CSwmSelItem& CSwmSelItem::operator=(const CSwmSelItem& o) {
    if (this != &o) {
        m_ref = o.m_ref;
        m_itemIndex = o.m_itemIndex;
        m_fileName = o.m_fileName;
    }
    return *this;
}

// The operation and status texts aren't copied. The destination may be used here only while o
// still holds it.
CSwmTasksViewItem& CSwmTasksViewItem::operator=(const CSwmTasksViewItem& o) {
    if (this != &o) {
        // The destination is shared with o, not owned: only o deletes it.
        DeleteDestSwmSelItem();
        m_source = o.m_source;
        m_dest = o.m_dest;
        m_ownsDest = false;
        m_itemIndex = o.m_itemIndex;
        m_tid = o.m_tid;
    }
    return *this;
}

void CSwmTasksViewItem::SetDestSwmSelItem(const CSwmSelItem* item) {
    // The old destination goes first, so item must not be the one this object owns.
    DeleteDestSwmSelItem();
    if (!item) return;
    m_dest = new CSwmSelItem(*item);
    m_ownsDest = true;
}

// Clearing both members makes a repeated call harmless, such as the one from the destructor.
void CSwmTasksViewItem::DeleteDestSwmSelItem() {
    if (m_ownsDest) delete m_dest;
    m_dest = nullptr;
    m_ownsDest = false;
}

// The caller must supply 20 readable bytes, as no length is passed; null keeps the previous words.
void CSwmPacketStateInfo::SetData(const std::uint8_t* data) {
    if (!data) return;
    for (int i = 0; i < 5; ++i) m_words[static_cast<std::size_t>(i)] = be32(data + 4 * i);
}
