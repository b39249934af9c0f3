/*
 * Fills a fixed array of cells from the front, m_count marking the next free one, and reads them
 * back as a list or as one delimited line. Both readers go through GetCell, which is bounded by
 * the capacity and not by the count, so the empty cell after the last filled one can be read too.
 */
#include "base/PrintFormLine.h"

#include "base/TableExport.h"

int CFrmPFLine::AddCell(const std::string& text, int value) {
    if (m_count >= kCapacity) return 1;
    m_cells[static_cast<std::size_t>(m_count++)].Set(text, value);
    return 0;
}

int CFrmPFLine::GetCell(int index, std::string& text, int& value) const {
    if (index < 0 || index >= kCapacity) return 1;
    return m_cells[static_cast<std::size_t>(index)].Get(text, value);
}

std::vector<CFrmPFLine::Cell> CFrmPFLine::Cells() const {
    std::vector<Cell> out;
    for (int i = 0; i < m_count; ++i) {
        Cell c;
        GetCell(i, c.text, c.place);
        out.push_back(std::move(c));
    }
    return out;
}

std::string CFrmPFLine::ExportText(char separator) const {
    const base::TableExport table(separator == ',' ? "csv" : "txt");
    std::string out;
    // Cells a and b with a comma give "a","b","", and then CR LF.
    for (int i = 0; i <= m_count; ++i) {
        std::string text;
        int value = 0;
        // The cell at the count of a full line is beyond the array: it is the empty closing field.
        if (GetCell(i, text, value) != 0) text.clear();
        out += table.field(text, true);
        out += table.separator();
    }
    return out + "\r\n";
}
