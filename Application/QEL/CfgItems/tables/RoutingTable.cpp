/*
 * Implements two route lists: a static one that can be edited and a dynamic one that is read from
 * the node page by page. Static edits gather in m_table as added and removed rows, and the write
 * turns them into single add and remove commands, using the same row reader as a normal read. Both
 * reads run inside a ReadScope, which records whether the whole list was obtained. A read token
 * taken before the first command lets the base class notice edits made while the node answers.
 */
#include "CfgItems/tables/RoutingTable.h"

#include <algorithm>

#include "CfgItems/CfgTemplate.h"
#include "CfgItems/tables/TableLink.h"
#include "CfgItems/tables/TableText.h"
#include "base/Format.h"

using namespace cfgtables;

namespace {
constexpr unsigned kReadStatic = 20422, kAddStatic = 20423, kRemoveStatic = 20424;

// Serves both as a row's identity and as the argument of the add command. Index and flag are left
// out, so two rows with the same three numbers are the same route: 0xa, 0xff and 0x1 give
// "0xa,0xff,0x1".
std::string routeKey(const ipFenkRouteEntry& r) {
    return base::format("0x%x,0x%x,0x%x", r.destination, r.mask, r.nextHop);
}

std::string routeText(std::uint32_t d, std::uint32_t m, std::uint32_t n) {
    return cfgtables::DWORDToIPText(d) + " " + cfgtables::DWORDToIPText(m) + " " +
           cfgtables::DWORDToIPText(n);
}
}  // namespace

CCfgRoutingTable::CCfgRoutingTable(unsigned int definitionId, CCfgParent* parent)
    : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

int CCfgRoutingTable::add(const std::string& destination, const std::string& mask,
                          const std::string& nextHop) {
    if (destination.empty() || mask.empty() || nextHop.empty()) return -1;
    ipFenkRouteEntry r;
    r.flag = 0;
    r.destination = cfgtables::IPTextToDWORD(destination);
    r.mask = cfgtables::IPTextToDWORD(mask);
    r.nextHop = cfgtables::IPTextToDWORD(nextHop);
    // A removed node route entered again as it was is no change: it keeps its number and is not sent,
    // so the node never loses it.
    if (const auto* kept = m_table.rows.putBackUnderItsIndex(
            [&](const ipFenkRouteEntry& removed) { return routeKey(removed) == routeKey(r); }))
        return kept->index;
    // m_counter starts at 1000, so the first new row gets 1001. The number is a local one until
    // the node has numbered the row itself.
    ++m_counter;
    r.index = static_cast<std::uint16_t>(m_counter);
    m_table.rows.added.push_back(r);
    return m_counter;
}

bool CCfgRoutingTable::del(int index) {
    return m_table.rows.remove([&](const ipFenkRouteEntry& r) { return r.index == index; });
}

// An unknown index gives a default-constructed entry, not an error.
ipFenkRouteEntry CCfgRoutingTable::get(int index) const {
    const auto* r = m_table.rows.find([&](const ipFenkRouteEntry& e) { return e.index == index; });
    return r ? *r : ipFenkRouteEntry{};
}

std::string& CCfgRoutingTable::GetValueAsString(std::string& out) {
    std::vector<std::string> rows;
    // Pending additions come before the node's rows; pending removals are not listed.
    for (const auto* list : {&m_table.rows.added, &m_table.rows.node})
        for (const auto& r : *list) rows.push_back(routeText(r.destination, r.mask, r.nextHop));
    out = joinBraced(rows);
    return out;
}

// Replaces the pending additions and leaves the node's rows and the pending removals to add, which
// may put a removed row back. NoteRowsGiven comes before the empty check because an empty text is
// a given list too.
int CCfgRoutingTable::SetValueFromString(const std::string& text) {
    NoteRowsGiven();
    m_table.rows.added.clear();
    if (text.empty()) return 0;
    for (const auto& row : splitBraced(text)) {
        std::string a, b, c;
        chopString(row, a, b, c);
        // A row that chopString could not split arrives as empty texts, which add refuses with -1;
        // the remaining rows are still taken.
        add(a, b, c);
    }
    return 1;
}

// Splits at the first two spaces and leaves all three outputs empty when either is absent. For "aa
// bbb c" the spaces are at 2 and 6, so a is the 2 characters from 0, b the 3 from 3, and c
// everything from 7. Two spaces in a row make b empty, and add then refuses the row.
void CCfgRoutingTable::chopString(const std::string& row, std::string& a, std::string& b, std::string& c) {
    a.clear();
    b.clear();
    c.clear();
    const std::string s = stripRow(row);
    const auto b1 = s.find(' ');
    if (b1 == std::string::npos || b1 == 0) return;
    const auto b2 = s.find(' ', b1 + 1);
    if (b2 == std::string::npos) return;
    a = trim(s.substr(0, b1));
    b = trim(s.substr(b1 + 1, b2 - b1 - 1));
    c = trim(s.substr(b2 + 1));
}

void CCfgRoutingTable::Save() {
    CCfgObject::Save();
    m_table.rows.save();
}

void CCfgRoutingTable::Restore() {
    // Without an undo point nothing is touched, so the pending rows stay.
    if (!IsSaved()) return;
    m_table.rows.restore();
    CCfgObject::Restore();
}

// Shared by the read and the write. The result is already mapped by commandFailed, and rows is
// assigned only after the answer has proved to be a table, so a failure leaves the caller's list
// alone.
long CCfgRoutingTable::readNodeRows(COvraCore* link, std::vector<ipFenkRouteEntry>& rows) {
    std::vector<std::uint8_t> answer;
    long r = readText(link, 0, commandTemplate(kReadStatic, false), 1, &m_error, &answer);
    if (commandFailed(r)) return r;
    const auto data = tableDataLength(answer.size());
    if (!data) return QEL_E_INVALID_DATA;
    rows = decodeRoutes(answer.data(), *data);
    m_error.ClearError();
    return 0;
}

long CCfgRoutingTable::ReadOnceFromNode(COvraCore* link, char*, int, unsigned int, unsigned int,
                                        unsigned int) {
    const ReadToken token = BeginRead();
    // The scope's destructor notes a failure unless end() was given 0 or more, so each return
    // below goes through end(). It consults m_error at that moment to recognise a cancelled read,
    // so a failure's record must not be cleared before then.
    ReadScope scope(*this, &m_error);
    std::vector<ipFenkRouteEntry> rows;
    // An error answer is no table: the rows stay as they were.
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

long CCfgRoutingTable::WriteOnceIntoNode(COvraCore* link, char*, int, unsigned int unit, unsigned int,
                                         unsigned int) {
    const std::string removeTmpl = commandTemplate(kRemoveStatic, true);
    const std::string addTmpl = commandTemplate(kAddStatic, true);
    // Rows of a list not read whole are only known to be new once the node's are.
    return m_table.write(
        (m_dwStatus & CFG_STATUS_READ) != 0 && !RowsNotRead(), routeKey,
        [&](std::vector<ipFenkRouteEntry>& rows) { return readNodeRows(link, rows); },
        [&](const ipFenkRouteEntry& row) {
            // A removal names the row by the node's index, while an addition below sends the route
            // itself, since the node assigns the number.
            return sendText(link, unit, CfgFormatTemplate(removeTmpl, {static_cast<int>(row.index)}), 0,
                            &m_error);
        },
        [&](const ipFenkRouteEntry& row) {
            return sendText(link, unit, CfgFormatTemplate(addTmpl, {routeKey(row)}), 0, nullptr);
        },
        &m_error);
}

CCfgDynamicRoutingTable::CCfgDynamicRoutingTable(unsigned int definitionId, CCfgParent* parent)
    : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

int CCfgDynamicRoutingTable::add(const std::string& destination, const std::string& mask,
                                 const std::string& nextHop) {
    if (destination.empty() || mask.empty() || nextHop.empty()) return -1;
    return ++m_counter;
}

std::string& CCfgDynamicRoutingTable::GetValueAsString(std::string& out) {
    std::vector<std::string> rows;
    for (const auto& r : m_rows) rows.push_back(routeText(r.destination, r.mask, r.nextHop));
    out = joinBraced(rows);
    return out;
}

long CCfgDynamicRoutingTable::ReadOnceFromNode(COvraCore* link, char*, int, unsigned int, unsigned int,
                                               unsigned int) {
    const ReadToken token = BeginRead();
    ReadScope scope(*this, &m_error);
    const std::string tmpl = commandTemplate(20548, false);
    // With 16 rows a page and 256 pages, the read gives up after 4096 rows if no short page has
    // come.
    for (int page = 0; page < kPageCap; ++page) {
        std::vector<std::uint8_t> answer;
        long r = readText(link, 0, CfgFormatTemplate(tmpl, {page}), 1, &m_error, &answer);
        if (commandFailed(r)) return scope.end(r);
        const auto data = tableDataLength(answer.size());
        if (!data) return scope.end(QEL_E_INVALID_DATA);
        const auto rows = decodeDynamicRoutes(answer.data(), *data);
        // The rows listed stay the last read's until the node gives its first page.
        if (page == 0) {
            // Noted before the old rows go: if page 1 then fails, the list is reported as a part
            // and not as an earlier whole one.
            NoteRowsReplaced();
            m_rows.clear();
        }
        m_rows.insert(m_rows.end(), rows.begin(), rows.end());
        m_error.ClearError();
        // A page with fewer than 16 rows is the last. 35 routes come as 16, 16 and 3; 32 routes
        // need a third, empty page to show the end.
        if (rows.size() < kRowsPerPage) {
            MarkReadSince(token);
            return scope.end(0);
        }
    }
    // A node that keeps answering full pages: what was read stays, but the table is not complete.
    return scope.end(QEL_E_INVALID_DATA);
}
