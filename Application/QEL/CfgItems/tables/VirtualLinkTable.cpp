/*
 * Keeps virtual links as node rows plus pending removals and additions, and moves them between
 * text, memory and the node. Edits through add, del or SetValueFromString only change the lists in
 * m_table; WriteOnceIntoNode later turns them into commands. A read decodes the node's answer into
 * a separate vector first and takes it over only if the rows were not edited meanwhile.
 */
#include "CfgItems/tables/VirtualLinkTable.h"

#include <algorithm>
#include <utility>

#include "CfgItems/CfgTemplate.h"
#include "CfgItems/tables/TableLink.h"
#include "CfgItems/tables/TableText.h"

using namespace cfgtables;

namespace {
constexpr unsigned kReadLinks = 20541, kAddLink = 20542, kRemoveLink = 20543;
}

CfgVirtualLinkTable::CfgVirtualLinkTable(unsigned int definitionId, CCfgParent* parent)
    : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

bool CfgVirtualLinkTable::indexInUse(int index) const {
    return m_table.rows.find([&](const VirtualLinkEntry& r) { return r.index == index; }) != nullptr;
}

int CfgVirtualLinkTable::add(std::uint32_t destination, std::uint32_t area) {
    // Destination 0 is refused before any list is touched.
    if (destination == 0) return -1;
    // A removed node link entered again as it was is no change: it keeps its number and is not sent.
    if (const auto* kept = m_table.rows.putBackUnderItsIndex([&](const VirtualLinkEntry& removed) {
            return removed.destination == destination && removed.area == area;
        }))
        return kept->index;
    // Indexes stay within 16 bits and never repeat one still in use.
    for (int tries = 0; tries <= kLastIndex - kFirstIndex; ++tries) {
        // The counter goes on from the last index given and wraps only past the end: after 65534
        // it stands at 65535, so the next call starts again at 60000. The loop bound lets one call
        // try all 5535 numbers once before it gives up.
        if (m_counter > kLastIndex) m_counter = kFirstIndex;
        const int index = m_counter++;
        if (indexInUse(index)) continue;
        VirtualLinkEntry r;
        r.index = static_cast<std::uint16_t>(index);
        r.destination = destination;
        r.area = area;
        m_table.rows.added.push_back(r);
        return index;
    }
    return -1;
}

bool CfgVirtualLinkTable::del(int index) {
    return m_table.rows.remove([&](const VirtualLinkEntry& r) { return r.index == index; });
}

VirtualLinkEntry CfgVirtualLinkTable::get(int index) const {
    const auto* r = m_table.rows.find([&](const VirtualLinkEntry& e) { return e.index == index; });
    // An unknown index yields a default-constructed entry, not an error.
    return r ? *r : VirtualLinkEntry{};
}

std::string& CfgVirtualLinkTable::GetValueAsString(std::string& out) {
    std::vector<std::string> rows;
    // Pending additions come before the node's rows in the text; rows marked for removal are not
    // listed.
    for (const auto* list : {&m_table.rows.added, &m_table.rows.node})
        for (const auto& r : *list) rows.push_back(r.rowText());
    out = joinBraced(rows);
    return out;
}

void CfgVirtualLinkTable::chopString(const std::string& row, std::string& destination, std::string& area) {
    destination.clear();
    area.clear();
    const std::string s = stripRow(row);
    const auto b = s.find(' ');
    // Without a blank, or with nothing before it, both parts stay empty. For "A B" the blank is at
    // 1, so the destination is "A" and the area, trimmed of the blank, is "B".
    if (b == std::string::npos || b == 0) return;
    destination = trim(s.substr(0, b));
    area = trim(s.substr(b));
}

int CfgVirtualLinkTable::SetValueFromString(const std::string& text) {
    NoteRowsGiven();
    // Only pending additions are replaced; node rows and pending removals stay. Empty text
    // therefore just drops the additions and returns 0.
    m_table.rows.added.clear();
    if (text.empty()) return 0;
    for (const auto& row : splitBraced(text)) {
        std::string d, a;
        chopString(row, d, a);
        // The result of add is not looked at: a row it refuses is left out and the call still
        // returns 1.
        add(cfgtables::IPTextToDWORD(d), cfgtables::IPTextToDWORD(a));
    }
    return 1;
}

void CfgVirtualLinkTable::Save() {
    CCfgObject::Save();
    m_table.rows.save();
}

void CfgVirtualLinkTable::Restore() {
    // Without an earlier Save there is no saved state to go back to, so the current rows stay.
    if (!IsSaved()) return;
    m_table.rows.restore();
    CCfgObject::Restore();
}

long CfgVirtualLinkTable::readNodeRows(COvraCore* link, std::vector<VirtualLinkEntry>& rows) {
    std::vector<std::uint8_t> answer;
    long r = readText(link, 0, commandTemplate(kReadLinks, false), 1, &m_error, &answer);
    if (commandFailed(r)) return r;
    const auto data = tableDataLength(answer.size());
    // A bad length and an undecodable answer both end as QEL_E_INVALID_DATA, and rows is assigned
    // only after a full decode, so a failure leaves the caller's vector as it was.
    const auto decoded = data ? decodeVirtualLinks(answer.data(), *data) : std::nullopt;
    if (!decoded) return QEL_E_INVALID_DATA;
    rows = *decoded;
    m_error.ClearError();
    return 0;
}

long CfgVirtualLinkTable::ReadOnceFromNode(COvraCore* link, char*, int, unsigned int, unsigned int,
                                           unsigned int) {
    // Must be taken before the node is asked; a token taken after the answer would not notice
    // edits made during the wait.
    const ReadToken token = BeginRead();
    ReadScope scope(*this, &m_error);
    std::vector<VirtualLinkEntry> rows;
    const long r = readNodeRows(link, rows);
    if (r < 0) return scope.end(r);
    // Rows the user changed while the node answered stay as they are, marked.
    StoreIfUnedited(token, [&] {
        m_table.takeRead(rows);
        m_dwStatus = CFG_STATUS_READ;
        SetValueUnknown(false);
    });
    return scope.end(0);
}

long CfgVirtualLinkTable::WriteOnceIntoNode(COvraCore* link, char*, int, unsigned int unit, unsigned int,
                                            unsigned int) {
    const std::string removeTmpl = commandTemplate(kRemoveLink, true);
    const std::string addTmpl = commandTemplate(kAddLink, true);
    // The first argument is true only if the status says read and the rows are not flagged as
    // unread. The pair of destination and area identifies a link without its index, and
    // readNodeRows lets the write fetch the node's current rows.
    return m_table.write(
        (m_dwStatus & CFG_STATUS_READ) != 0 && !RowsNotRead(),
        [](const VirtualLinkEntry& e) { return std::make_pair(e.destination, e.area); },
        [&](std::vector<VirtualLinkEntry>& rows) { return readNodeRows(link, rows); },
        [&](const VirtualLinkEntry& row) {
            // A removal names the link by its row index alone, so the index must be the one the
            // node uses.
            return sendText(link, unit, CfgFormatTemplate(removeTmpl, {static_cast<int>(row.index)}), 0,
                            &m_error);
        },
        [&](const VirtualLinkEntry& row) {
            return sendText(link, unit, CfgFormatTemplate(addTmpl, {row.commandText()}), 0, nullptr);
        },
        &m_error);
}
