/*
 * Builds and takes apart the text form of table rows: joinBraced and splitBraced handle the list
 * of rows, while FieldCutter walks through the fields of one row. Its calls share one position
 * that only moves forward, so fields must be asked for in the order they stand in the text.
 */
#include "CfgItems/tables/TableText.h"

#include "CfgItems/tables/TableRows.h"

namespace cfgtables {

std::string joinBraced(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows) {
        // An empty row still adds "{}", so out is empty only before the first row.
        if (!out.empty()) out += ' ';
        out += '{' + r + '}';
    }
    return out;
}

std::vector<std::string> splitBraced(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto open = text.find('{', pos);
        if (open == std::string::npos) break;
        const auto close = text.find('}', open + 1);
        if (close == std::string::npos) break;
        rows.push_back(text.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return rows;
}

std::string stripRow(const std::string& row) {
    std::string s;
    s.reserve(row.size());
    for (char c : row)
        if (c != '{' && c != '}') s += c;
    return trim(s);
}

std::string FieldCutter::toBlank() {
    const auto colon = m_text.find(':', m_pos);
    if (colon == std::string::npos) {
        m_pos = m_text.size();
        return {};
    }
    auto end = m_text.find(' ', colon + 1);
    if (end == std::string::npos) end = m_text.size();
    m_pos = end;
    return trim(m_text.substr(colon + 1, end - colon - 1));
}

// Suits values that contain blanks. The position stays on the marker, so its colon serves the next
// call: in "COMMUNITY:my net PROTOCOL:1" the stop " PROTOCOL:" gives "my net", and toBlank then
// gives "1".
std::string FieldCutter::toMarker(const char* stop) {
    const auto colon = m_text.find(':', m_pos);
    if (colon == std::string::npos) {
        m_pos = m_text.size();
        return {};
    }
    auto end = m_text.find(stop, colon + 1);
    if (end == std::string::npos) end = m_text.size();
    m_pos = end;
    return trim(m_text.substr(colon + 1, end - colon - 1));
}

std::string FieldCutter::toEnd() {
    const auto colon = m_text.find(':', m_pos);
    m_pos = m_text.size();
    if (colon == std::string::npos) return {};
    return trim(m_text.substr(colon + 1));
}

}  // namespace cfgtables
