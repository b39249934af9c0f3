// One line of a print form: up to ten text cells, each with its horizontal print place in twips.
// Printing and exporting walk the cells up to and including the count; the cell at the count is
// empty, so every exported line ends with an empty field.
#pragma once
#include <array>
#include <string>
#include <vector>

class CFrmPFString {
public:
    virtual ~CFrmPFString() = default;
    int Set(const std::string& text, int value) {
        m_text = text;
        m_value = value;
        return 0;
    }
    int Get(std::string& text, int& value) const {
        text = m_text;
        value = m_value;
        return 0;
    }

private:
    std::string m_text;
    int m_value = 0;
};

class CFrmPFLine {
public:
    struct Cell {
        std::string text;
        int place = 0;
    };
    static constexpr int kCapacity = 10;

    // 0 stored, 1 the line is full.
    int AddCell(const std::string& text, int value);
    // 0 for an index 0..9 (a cell not filled gives an empty text and 0); 1 otherwise, outputs untouched.
    int GetCell(int index, std::string& text, int& value) const;
    int GetCellCount(int& count) const {
        count = m_count;
        return 0;
    }
    // The filled cells, in order.
    std::vector<Cell> Cells() const;

    // The line as exported: each cell up to and including the count, each followed by the separator
    // (quoted with the comma separator), then CR LF.
    std::string ExportText(char separator) const;

private:
    std::array<CFrmPFString, kCapacity> m_cells;
    int m_count = 0;
};
