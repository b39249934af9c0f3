// A table with fixed top and side headings, check-box cells, per-cell numbers and data, and
// sizing that the owner allows per column (in place of a third-party grid kit).
#pragma once
#include <QFont>
#include <QTableWidget>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fw {

// Cell alignment bits, numbered as the grid kit numbers them.
enum GridAlign : unsigned {
    kGridLeft = 0,
    kGridRight = 2,
    kGridCenter = 4,
    kGridVCenter = 0x20,
};

enum class CellType { Text, Check };

struct GridCell {
    std::string text;
    unsigned align = kGridLeft;
    CellType type = CellType::Text;
    double number = 0;               // a check cell: 1 ticked, 0 not
    std::vector<std::uint8_t> data;  // the owner's bytes
};

class Grid : public QTableWidget {
public:
    explicit Grid(QWidget* parent = nullptr);

    void setDefaultFont(const QFont& f);
    void setNumberCols(int n);
    void setNumberRows(int n);
    int numberCols() const { return columnCount(); }
    int numberRows() const { return rowCount(); }
    // False when the row could not be added.
    bool appendRow();
    void deleteAllRows() { setRowCount(0); }

    void setColHeading(int col, const std::string& text, unsigned align = kGridCenter | kGridVCenter);
    void setRowHeading(int row, const std::string& text);
    void setSideHeadingWidth(int px);
    void setColWidth(int col, int px) { setColumnWidth(col, px); }

    bool setCell(int col, int row, const GridCell& cell);
    // False when the cell does not exist.
    bool cell(int col, int row, GridCell& out) const;
    bool setCellText(int col, int row, const std::string& text);
    std::string cellText(int col, int row) const;

    // Which columns the user may resize; rows and headings are fixed.
    void allowColumnSizing(std::set<int> cols);

    // A cell changed by the user (text edited or box ticked).
    void onCellChanged(std::function<void(int col, int row)> f) { m_changed = std::move(f); }

private:
    std::set<int> m_sizable;
    bool m_programmatic = false;
    std::function<void(int, int)> m_changed;
};

}  // namespace fw
