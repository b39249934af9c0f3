/*
 * Asks the node for page 0, 1, 2 and so on until a page adds no row, which ends the list. Page 0
 * replaces the rows held and later pages are appended, so a failure midway leaves a partial list,
 * without MarkReadSince.
 */
#include "CfgItems/tables/NeighbourStateTable.h"

#include "CfgItems/tables/TableLink.h"

using namespace cfgtables;

CfgNeighbourStateTable::CfgNeighbourStateTable(unsigned int definitionId, CCfgParent* parent)
    : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

std::string CfgNeighbourStateTable::StateToString(std::uint32_t state) {
    static const char* const names[] = {"down",          "attempt",  "init",    "twoWay",
                                        "exchangeStart", "exchange", "loading", "full"};
    // States count from 1: 1 gives "down", 8 gives "full", and 0 or 9 an empty text.
    return state >= 1 && state <= 8 ? names[state - 1] : "";
}

bool CfgNeighbourStateTable::RrawDataToAreaTable(const std::uint8_t* data, std::size_t length, bool replace) {
    const auto rows = decodeNeighbours(data, length);
    if (!rows) return false;
    if (replace) {
        NoteRowsReplaced();
        m_rows.clear();
    }
    m_rows.insert(m_rows.end(), rows->begin(), rows->end());
    return true;
}

long CfgNeighbourStateTable::ReadOnceFromNode(COvraCore* link, char*, int, unsigned int, unsigned int,
                                              unsigned int) {
    const ReadToken token = BeginRead();
    ReadScope scope(*this, &m_error);
    const std::string tmpl = commandTemplate(20557, false);
    for (int page = 0; page < kPageCap; ++page) {
        // The rows listed stay the last read's until the node gives its first page.
        const std::size_t before = page == 0 ? 0 : m_rows.size();
        std::vector<std::uint8_t> answer;
        long r = readText(link, 0, tmpl + std::to_string(page), 1, &m_error, &answer);
        if (commandFailed(r)) return scope.end(r);
        const auto data = tableDataLength(answer.size());
        if (!data || !RrawDataToAreaTable(answer.data(), *data, page == 0)) return scope.end(QEL_E_INVALID_DATA);
        m_error.ClearError();
        // Page 0 is measured against 0 because it replaced the old rows: 5 new rows after 5 old
        // ones would otherwise pass for an empty page.
        if (m_rows.size() == before) {
            MarkReadSince(token);
            return scope.end(0);
        }
    }
    // Reached when all kPageCap pages brought rows: without an empty page the list's end is
    // unknown, so the read fails.
    return scope.end(QEL_E_INVALID_DATA);
}
