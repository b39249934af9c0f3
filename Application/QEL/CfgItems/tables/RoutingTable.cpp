#include "CfgItems/tables/RoutingTable.h"

#include <algorithm>

#include "CfgItems/CfgTemplate.h"
#include "CfgItems/tables/TableLink.h"
#include "CfgItems/tables/TableText.h"
#include "base/Format.h"

using namespace cfgtables;

namespace {
constexpr unsigned kReadStatic = 20422, kAddStatic = 20423, kRemoveStatic = 20424;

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
    ++m_counter;
    ipFenkRouteEntry r;
    r.flag = 0;
    r.index = static_cast<std::uint16_t>(m_counter);
    r.destination = cfgtables::IPTextToDWORD(destination);
    r.mask = cfgtables::IPTextToDWORD(mask);
    r.nextHop = cfgtables::IPTextToDWORD(nextHop);
    m_rows.added.push_back(r);
    return m_counter;
}

bool CCfgRoutingTable::del(int index) {
    return m_rows.remove([&](const ipFenkRouteEntry& r) { return r.index == index; });
}

ipFenkRouteEntry CCfgRoutingTable::get(int index) const {
    const auto* r = m_rows.find([&](const ipFenkRouteEntry& e) { return e.index == index; });
    return r ? *r : ipFenkRouteEntry{};
}

std::string& CCfgRoutingTable::GetValueAsString(std::string& out) {
    std::vector<std::string> rows;
    for (const auto* list : {&m_rows.added, &m_rows.node})
        for (const auto& r : *list) rows.push_back(routeText(r.destination, r.mask, r.nextHop));
    out = joinBraced(rows);
    return out;
}

int CCfgRoutingTable::SetValueFromString(const std::string& text) {
    m_rows.added.clear();
    if (text.empty()) return 0;
    for (const auto& row : splitBraced(text)) {
        std::string a, b, c;
        chopString(row, a, b, c);
        add(a, b, c);
    }
    return 1;
}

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
    m_rows.save();
}

void CCfgRoutingTable::Restore() {
    if (!IsSaved()) return;
    m_rows.restore();
    CCfgObject::Restore();
}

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
    std::vector<ipFenkRouteEntry> rows;
    // An error answer is no table: the rows stay as they were.
    const long r = readNodeRows(link, rows);
    if (r < 0) return r;
    m_rows.node = rows;
    m_ownNumbers.clear();
    m_dwStatus = CFG_STATUS_READ;
    return 0;
}

void CCfgRoutingTable::removeDuplicatedRoutes() {
    std::vector<ipFenkRouteEntry> kept;
    for (const auto& a : m_rows.added) {
        bool onNode = false;
        for (const auto& n : m_rows.node) onNode = onNode || routeKey(n) == routeKey(a);
        if (!onNode) kept.push_back(a);
    }
    std::vector<ipFenkRouteEntry> out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < kept.size(); ++j)
            later = later || routeKey(kept[j]) == routeKey(kept[i]);
        if (!later) out.push_back(kept[i]);
    }
    m_rows.added = out;
}

long CCfgRoutingTable::WriteOnceIntoNode(COvraCore* link, char*, int, unsigned int unit, unsigned int,
                                         unsigned int) {
    WriteOutcome outcome;
    // Rows of a node file are only known to be new once the node's own rows are; a removed row
    // still numbered by this item is only found on the node by its addresses.
    const bool ownNumberRemoved =
        std::any_of(m_rows.removed.begin(), m_rows.removed.end(),
                    [&](const ipFenkRouteEntry& r) { return m_ownNumbers.count(r.index); });
    if ((!m_rows.added.empty() && !(m_dwStatus & CFG_STATUS_READ)) || ownNumberRemoved) {
        std::vector<ipFenkRouteEntry> onNode;
        const long r = readNodeRows(link, onNode);
        if (r < 0) return r;
        // A row of this item's the node does not hold has nothing left to remove.
        std::vector<ipFenkRouteEntry> removed;
        for (auto row : m_rows.removed) {
            if (m_ownNumbers.count(row.index)) {
                const auto n = std::find_if(onNode.begin(), onNode.end(), [&](const ipFenkRouteEntry& e) {
                    return routeKey(e) == routeKey(row);
                });
                if (n == onNode.end()) continue;
                row.index = n->index;
            }
            removed.push_back(row);
        }
        m_rows.removed = removed;
        takeNodeRows(onNode);
    }
    removeDuplicatedRoutes();
    bool sent = false;
    const std::string removeTmpl = commandTemplate(kRemoveStatic, true);
    std::vector<ipFenkRouteEntry> stillRemoved, removedNow;
    for (const auto& row : m_rows.removed) {
        long r =
            sendText(link, unit, CfgFormatTemplate(removeTmpl, {static_cast<int>(row.index)}), 0, &m_error);
        if (commandFailed(r)) {
            outcome.note(r);
            stillRemoved.push_back(row);
        } else {
            removedNow.push_back(row);
            sent = true;
        }
    }

    const std::string addTmpl = commandTemplate(kAddStatic, true);
    std::vector<ipFenkRouteEntry> stillAdded, addedNow;
    for (const auto& row : m_rows.added) {
        long r = sendText(link, unit, CfgFormatTemplate(addTmpl, {routeKey(row)}), 0, nullptr);
        if (commandFailed(r)) {
            outcome.note(r);
            stillAdded.push_back(row);
        } else {
            addedNow.push_back(row);
            sent = true;
        }
    }
    m_rows.added = stillAdded;
    m_rows.removed = stillRemoved;
    if (!sent) return outcome.result;

    // The node numbers the routes it adds: only its numbers remove them later. Its table also
    // shows whether each command was carried out.
    std::vector<ipFenkRouteEntry> onNode;
    const long listed = readNodeRows(link, onNode);
    if (listed < 0) {
        // Not known: the added rows keep this item's numbers until the node's are read.
        for (const auto& row : addedNow) {
            m_rows.node.push_back(row);
            m_ownNumbers.insert(row.index);
        }
        outcome.note(listed);
        return outcome.result;
    }
    auto holds = [&](const ipFenkRouteEntry& row, bool sameNumber) {
        return std::any_of(onNode.begin(), onNode.end(), [&](const ipFenkRouteEntry& n) {
            return routeKey(n) == routeKey(row) && (!sameNumber || n.index == row.index);
        });
    };
    for (const auto& row : removedNow) {
        if (!holds(row, true)) continue;
        outcome.note(QEL_E_CFG_FUNCTIONAL_ERROR);
        m_rows.removed.push_back(row);
    }
    for (const auto& row : addedNow) {
        if (holds(row, false)) continue;
        outcome.note(QEL_E_CFG_FUNCTIONAL_ERROR);
        m_rows.added.push_back(row);
    }
    takeNodeRows(onNode);
    return outcome.result;
}

void CCfgRoutingTable::takeNodeRows(const std::vector<ipFenkRouteEntry>& onNode) {
    // Rows still to be removed stay out of the node rows.
    m_rows.node.clear();
    for (const auto& n : onNode) {
        const bool pending = std::any_of(m_rows.removed.begin(), m_rows.removed.end(),
                                         [&](const ipFenkRouteEntry& r) { return r.index == n.index; });
        if (!pending) m_rows.node.push_back(n);
    }
    m_ownNumbers.clear();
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
    m_rows.clear();
    const std::string tmpl = commandTemplate(20548, false);
    for (int page = 0; page < kPageCap; ++page) {
        std::vector<std::uint8_t> answer;
        long r = readText(link, 0, CfgFormatTemplate(tmpl, {page}), 1, &m_error, &answer);
        if (commandFailed(r)) return r;
        const auto data = tableDataLength(answer.size());
        if (!data) return QEL_E_INVALID_DATA;
        const auto rows = decodeDynamicRoutes(answer.data(), *data);
        m_rows.insert(m_rows.end(), rows.begin(), rows.end());
        m_error.ClearError();
        if (rows.size() < kRowsPerPage) {
            m_dwStatus = CFG_STATUS_READ;
            return 0;
        }
    }
    // A node that keeps answering full pages: what was read stays, but the table is not complete.
    return QEL_E_INVALID_DATA;
}
