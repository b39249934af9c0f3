// A report-style list: columns, rows with sub-item texts and item data, full-row and
// multi-selection, check boxes, row colours, sorting, and changes the owner may refuse.
#pragma once
#include <QColor>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fw {

class VetoSelectionModel;

struct ItemState {
    bool selected = false;
    bool checked = false;
    bool operator==(const ItemState&) const = default;
};

enum class Align { Left, Right, Center };

class ListView : public QTreeWidget {
public:
    explicit ListView(QWidget* parent = nullptr);

    int insertColumn(int column, const std::string& heading, int width, Align align = Align::Left);
    int columnWidth(int column) const { return QTreeWidget::columnWidth(column); }

    // Inserts at row (clamped to the end); returns the row.
    int insertItem(int row, const std::string& text, std::uintptr_t data = 0);
    int itemCount() const { return topLevelItemCount(); }
    bool setItemText(int row, int column, const std::string& text);
    std::string itemText(int row, int column) const;
    bool setItemData(int row, std::uintptr_t data);
    std::uintptr_t itemData(int row) const;
    int findItemData(std::uintptr_t data) const;
    bool deleteItem(int row);
    void deleteAllItems();

    void setCheckBoxes(bool on);
    void setCheck(int row, bool on);
    bool check(int row) const;

    void setMultiSelect(bool on);
    void setItemSelected(int row, bool on);
    bool isItemSelected(int row) const;
    std::vector<int> selectedRows() const;
    int selectedRow() const;  // the first, -1 when none

    void setRowColors(int row, const QColor& text, const QColor& background);

    // Orders the rows by their item data (negative: a before b), as the owner's compare says.
    void sortByData(const std::function<int(std::uintptr_t a, std::uintptr_t b)>& compare);
    void sortByText(int column, bool ascending);

    // Asked before a row's selection or check changes by the user; false refuses.
    void onItemChanging(std::function<bool(int row, ItemState before, ItemState after)> f) {
        m_changing = std::move(f);
    }
    void onItemChanged(std::function<void(int row, ItemState before, ItemState after)> f) {
        m_changed = std::move(f);
    }
    void onColumnClick(std::function<void(int column)> f) { m_columnClick = std::move(f); }
    void onDoubleClick(std::function<void(int row)> f) { m_doubleClick = std::move(f); }
    // Right click or the menu key: the row under the point (-1 for none) and the screen position.
    void onContextMenu(std::function<void(int row, QPoint globalPos)> f) { m_contextMenu = std::move(f); }
    // Enter on the list.
    void onReturn(std::function<void(int row)> f) { m_return = std::move(f); }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class ListItem;
    bool askChange(int row, ItemState before, ItemState after);
    void tellChange(int row, ItemState before, ItemState after);
    ItemState stateOf(int row) const;

    VetoSelectionModel* m_selection;
    bool m_checkBoxes = false;
    bool m_programmatic = false;
    std::vector<Align> m_align;
    std::function<bool(int, ItemState, ItemState)> m_changing;
    std::function<void(int, ItemState, ItemState)> m_changed;
    std::function<void(int)> m_columnClick;
    std::function<void(int)> m_doubleClick;
    std::function<void(int, QPoint)> m_contextMenu;
    std::function<void(int)> m_return;
};

}  // namespace fw
