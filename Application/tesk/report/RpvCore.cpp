/*
 * Holds a report as containers of entries, where groups and items fetch their texts by handle
 * through CQelNeQuery when asked. EnumNodeCallback passes each enumerated node to a build target,
 * and a container hands out 1-based positions for walking its entries. Containers are addressed by
 * an index that stays valid when others are removed.
 */
#include "report/RpvCore.h"

#include <new>

#include "CfgItems/CfgObject.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/NeQuery.h"

long CRPVCoreGroup::GetTitle(std::string& out) {
    const long r = CQelNeQuery::QueryVGTitle(out, m_handle);
    // The prefix is added only to a title that was really fetched.
    if (r >= 0 && !m_prefix.empty()) out.insert(0, m_prefix);
    return r;
}
long CRPVCoreGroup::GetGuid(std::string& out) {
    return CQelNeQuery::QueryVGGuid(out, m_handle);
}

long CRPVCoreItem::GetTitle(std::string& out) {
    return CQelNeQuery::QueryVITitle(out, m_handle);
}
long CRPVCoreItem::GetGuid(std::string& out) {
    return CQelNeQuery::QueryVIGuid(out, m_handle);
}

long CRPVCoreItem::GetValue(std::string& out) {
    CCfgObject* item = nullptr;
    // The result is not tested: if item stays null, the status checks are skipped and the value
    // query below decides.
    CQelNeQuery::QueryVICfgObjectPtr(item, m_handle);
    // The item's own starting value (a default, zeros, today's date that the model holds as an edit
    // to send) is not the node's. A node file's items hold the file's values; a value left unknown
    // is not read in either, nor is one kept from an earlier read when the latest got none.
    const bool unknown = item && (item->HoldsNoNodeValue() || item->HoldsStaleNodeValue());
    if (unknown || (item && m_bNodeValues && !(item->GetStatusBits() & CFG_STATUS_READ))) {
        out = kRpvNotRead;
        return 0;
    }
    const long r = CQelNeQuery::QueryVIValue(out, m_handle);
    // A line end kept from the node's answer is not part of the value.
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
    // Done after the trimming, so an answer of only a line end also shows as "-". The mark for an
    // unsent change goes in front of it afterwards.
    if (out.empty()) out = "-";
    if (item && m_bNodeValues && item->IsModified()) out.insert(0, kCfgChangedNotSent);
    return r;
}

// Only a missing title fails the line; the result of GetValue is ignored.
long CRPVCoreItem::GetLine(std::string& out) {
    std::string title, value;
    if (const long r = GetTitle(title); r < 0) return r;
    GetValue(value);
    out = "\t" + title + "\t" + value;
    return 0;
}

long CRPVCoreContainer::AddEntry(RpvPosition& position, std::unique_ptr<CRPVCoreIBase> entry) {
    if (!entry) return QEL_E_FAIL;
    try {
        // If this throws, the entry is still owned by the parameter and is freed on return.
        m_entries.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    // The size after the insertion is the position: the third entry gets 3 and sits at index 2,
    // which leaves 0 for "no entry".
    position = m_entries.size();
    m_entries.back()->m_position = position;
    return 0;
}

CRPVCoreIBase* CRPVCoreContainer::GetAt(RpvPosition position) const {
    return position >= 1 && position <= m_entries.size() ? m_entries[position - 1].get() : nullptr;
}

long CRPVCoreContainer::GetFirst(CRPVCoreIBase*& entry, RpvPosition& position) const {
    if (m_entries.empty()) return QEL_E_FAIL;
    position = 1;
    entry = m_entries.front().get();
    return 0;
}

long CRPVCoreContainer::GetNext(CRPVCoreIBase*& entry, RpvPosition& position) const {
    // At the last entry this fails and leaves position and entry unchanged, so a walk can end on
    // the error code.
    if (position == 0 || position >= m_entries.size()) return QEL_E_FAIL;
    ++position;
    entry = m_entries[position - 1].get();
    return 0;
}

void CRPVCoreContainer::RemoveAll() {
    while (!m_entries.empty()) m_entries.pop_back();
}

long CRPVCore::AddContainer(int& index, CRPVCoreContainer*& container) {
    try {
        m_containers.push_back(std::make_unique<CRPVCoreContainer>());
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    index = static_cast<int>(m_containers.size()) - 1;
    container = m_containers.back().get();
    return 0;
}

// Empties the slot instead of erasing it, so the indices already given out still fit. GetContainer
// then returns null for it and the count skips it.
void CRPVCore::RemoveContainer(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < m_containers.size())
        m_containers[static_cast<std::size_t>(index)].reset();
}

CRPVCoreContainer* CRPVCore::GetContainer(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_containers.size()) return nullptr;
    return m_containers[static_cast<std::size_t>(index)].get();
}

std::size_t CRPVCore::GetContainerCount() const {
    std::size_t n = 0;
    for (const auto& c : m_containers) n += c ? 1 : 0;
    return n;
}

int EnumNodeCallback(int kind, int, long handle, unsigned fe, unsigned sb, unsigned fault, long user) {
    // The enumeration carries only a long for its user, so the build target travels as a number
    // and is turned back here.
    auto* target = reinterpret_cast<CRpvBuildTarget*>(static_cast<std::intptr_t>(user));
    if (!target) return 0;
    if (kind == 0) return target->AddHeading(handle);
    if (kind == 1) return target->AddItem(handle, fe, sb, fault);
    return 1;
}
