/*
 * Turns a QTreeWidget into a flat list whose owner is asked before the user changes a row's
 * selection or check box, and told afterwards. Check boxes take this path in ListItem::setData,
 * selection through the veto and the selectionChanged handler set up in the constructor; both use
 * askChange and tellChange. The calls that check, select, insert, delete or sort set
 * m_programmatic, which skips the check box question and the reports, and those that select or
 * sort also switch the veto off with setBypass.
 */
#include "ui/ListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "ui/Text.h"
#include "ui/VetoSelection.h"

namespace fw {

namespace {
constexpr int kDataRole = Qt::UserRole + 1;
}

// A row whose check box asks the list before it changes.
class ListItem : public QTreeWidgetItem {
public:
    explicit ListItem(ListView* owner) : m_owner(owner) {}
    // Check box changes arrive here, whether from a click or from setCheckState. The owner is
    // asked first; on refusal nothing is stored, so the box keeps its old state. An item not yet
    // in the list has row -1 and is stored without asking.
    void setData(int column, int role, const QVariant& value) override {
        if (role == Qt::CheckStateRole && column == 0 && m_owner && !m_owner->m_programmatic) {
            const int row = m_owner->indexOfTopLevelItem(this);
            if (row >= 0) {
                const ItemState before = m_owner->stateOf(row);
                ItemState after = before;
                after.checked = value.toInt() == Qt::Checked;
                if (!(before == after)) {
                    if (!m_owner->askChange(row, before, after)) return;
                    QTreeWidgetItem::setData(column, role, value);
                    m_owner->tellChange(row, before, after);
                    return;
                }
            }
        }
        QTreeWidgetItem::setData(column, role, value);
    }
    ListView* m_owner;
};

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);  // full-row selection
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setColumnCount(0);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    m_selection = new VetoSelectionModel(model(), this);
    setSelectionModel(m_selection);
    // Only rows whose selection differs are put to the owner, and one refusal turns down the whole
    // change. In single selection, clicking row 2 while row 0 is selected asks about row 0 losing
    // its selection, then about row 2 gaining it; refusing the second leaves row 0 selected.
    m_selection->setVeto([this](const QModelIndexList& before, const QModelIndexList& after) {
        for (int row = 0; row < itemCount(); ++row) {
            const QModelIndex i = model()->index(row, 0);
            const bool was = before.contains(i), will = after.contains(i);
            if (was == will) continue;
            ItemState b = stateOf(row), a = b;
            b.selected = was;
            a.selected = will;
            if (!askChange(row, b, a)) return false;
        }
        return true;
    });
    connect(m_selection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& sel, const QItemSelection& desel) {
                if (m_programmatic) return;
                // stateOf already sees the new selection here, so the state before is rebuilt by
                // flipping the selected flag. Deselected rows are reported ahead of newly selected
                // ones.
                for (const QModelIndex& i : VetoSelectionModel::rowsOf(desel.indexes())) {
                    ItemState a = stateOf(i.row()), b = a;
                    b.selected = true;
                    tellChange(i.row(), b, a);
                }
                for (const QModelIndex& i : VetoSelectionModel::rowsOf(sel.indexes())) {
                    ItemState a = stateOf(i.row()), b = a;
                    b.selected = false;
                    tellChange(i.row(), b, a);
                }
            });
    connect(header(), &QHeaderView::sectionClicked, this, [this](int c) {
        if (m_columnClick) m_columnClick(c);
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (m_doubleClick) m_doubleClick(indexOfTopLevelItem(item));
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The point is in viewport coordinates, so the viewport maps it to the screen. Over empty
    // space itemAt gives null, which becomes row -1.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (m_contextMenu) m_contextMenu(indexOfTopLevelItem(itemAt(p)), viewport()->mapToGlobal(p));
    });
}

void ListView::keyPressEvent(QKeyEvent* e) {
    // The base class handles the key first, so m_return gets the selection as it stands
    // afterwards, or -1 when there is none.
    QTreeWidget::keyPressEvent(e);
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_return) {
        m_return(selectedRow());
        e->accept();
    }
}

int ListView::insertColumn(int column, const std::string& heading, int width, Align align) {
    QStringList labels;
    for (int i = 0; i < columnCount(); ++i) labels << headerItem()->text(i);
    column = std::clamp(column, 0, static_cast<int>(labels.size()));
    labels.insert(column, toQ(heading));
    m_align.insert(m_align.begin() + column, align);
    setColumnCount(static_cast<int>(labels.size()));
    setHeaderLabels(labels);
    // Sub-item texts move with their column.
    for (int r = 0; r < itemCount(); ++r) {
        QTreeWidgetItem* it = topLevelItem(r);
        // Working from the right keeps a text from being overwritten before it is copied:
        // inserting at 1 into three columns copies 2 to 3, then 1 to 2, and then empties 1.
        for (int c = columnCount() - 1; c > column; --c) it->setText(c, it->text(c - 1));
        it->setText(column, QString());
    }
    setColumnWidth(column, width);
    return column;
}

int ListView::insertItem(int row, const std::string& text, std::uintptr_t data) {
    auto* item = new ListItem(this);
    m_programmatic = true;
    item->setText(0, toQ(text));
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    if (m_checkBoxes) item->setCheckState(0, Qt::Unchecked);
    for (int c = 0; c < static_cast<int>(m_align.size()); ++c) {
        if (m_align[static_cast<std::size_t>(c)] == Align::Right)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        if (m_align[static_cast<std::size_t>(c)] == Align::Center) item->setTextAlignment(c, Qt::AlignCenter);
    }
    // A negative row goes to the top and one past the end is appended: with 3 rows, 99 becomes 3,
    // and the caller gets 3 back. The tree owns the item once it is inserted.
    row = std::clamp(row, 0, itemCount());
    insertTopLevelItem(row, item);
    m_programmatic = false;
    return row;
}

bool ListView::setItemText(int row, int column, const std::string& text) {
    QTreeWidgetItem* it = topLevelItem(row);
    // With no columns defined yet, column 0 is still accepted, so a plain list can hold texts
    // without headings.
    if (!it || column < 0 || column >= std::max(1, columnCount())) return false;
    it->setText(column, toQ(text));
    return true;
}

std::string ListView::itemText(int row, int column) const {
    QTreeWidgetItem* it = topLevelItem(row);
    return it ? fromQ(it->text(column)) : std::string();
}

bool ListView::setItemData(int row, std::uintptr_t data) {
    QTreeWidgetItem* it = topLevelItem(row);
    if (!it) return false;
    it->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

std::uintptr_t ListView::itemData(int row) const {
    QTreeWidgetItem* it = topLevelItem(row);
    return it ? static_cast<std::uintptr_t>(it->data(0, kDataRole).toULongLong()) : 0;
}

int ListView::findItemData(std::uintptr_t data) const {
    for (int r = 0; r < itemCount(); ++r)
        if (itemData(r) == data) return r;
    return -1;
}

bool ListView::deleteItem(int row) {
    if (row < 0 || row >= itemCount()) return false;
    m_programmatic = true;
    // takeTopLevelItem gives ownership back, so the item is deleted here. Removing a selected row
    // changes the selection, and the flag keeps that from being reported to the owner.
    delete takeTopLevelItem(row);
    m_programmatic = false;
    return true;
}

void ListView::deleteAllItems() {
    m_programmatic = true;
    clear();
    m_programmatic = false;
}

// Turning the boxes on resets every row to unchecked, even if they were on already. Turning them
// off stores an empty value, which removes the box itself rather than just unchecking it.
void ListView::setCheckBoxes(bool on) {
    m_checkBoxes = on;
    m_programmatic = true;
    for (int r = 0; r < itemCount(); ++r) {
        if (on)
            topLevelItem(r)->setCheckState(0, Qt::Unchecked);
        else
            topLevelItem(r)->setData(0, Qt::CheckStateRole, QVariant());
    }
    m_programmatic = false;
}

void ListView::setCheck(int row, bool on) {
    if (QTreeWidgetItem* it = topLevelItem(row)) {
        m_programmatic = true;
        it->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        m_programmatic = false;
    }
}

bool ListView::check(int row) const {
    QTreeWidgetItem* it = topLevelItem(row);
    return it && it->checkState(0) == Qt::Checked;
}

void ListView::setMultiSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void ListView::setItemSelected(int row, bool on) {
    QTreeWidgetItem* it = topLevelItem(row);
    if (!it) return;
    m_programmatic = true;
    m_selection->setBypass(true);
    const QModelIndex i = indexFromItem(it);
    auto flags =
        (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    // The selection model does not apply the view's selection mode, so the earlier row has to be
    // cleared here; otherwise selecting row 2 after row 0 would leave both selected.
    if (on && selectionMode() == QAbstractItemView::SingleSelection) flags |= QItemSelectionModel::Clear;
    m_selection->select(i, flags);
    // Moves the keyboard position to the row; NoUpdate leaves the selection just made alone.
    if (on) m_selection->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    m_selection->setBypass(false);
    m_programmatic = false;
}

bool ListView::isItemSelected(int row) const {
    // Ask the selection model: the items' own flag follows only the view's original model.
    return row >= 0 && row < itemCount() && m_selection->isRowSelected(row, QModelIndex());
}

std::vector<int> ListView::selectedRows() const {
    std::vector<int> rows;
    for (int r = 0; r < itemCount(); ++r)
        if (isItemSelected(r)) rows.push_back(r);
    return rows;
}

int ListView::selectedRow() const {
    const auto rows = selectedRows();
    return rows.empty() ? -1 : rows.front();
}

void ListView::setRowColors(int row, const QColor& text, const QColor& background) {
    QTreeWidgetItem* it = topLevelItem(row);
    if (!it) return;
    for (int c = 0; c < std::max(1, columnCount()); ++c) {
        it->setForeground(c, text);
        it->setBackground(c, background);
    }
}

void ListView::sortByData(const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) {
    m_programmatic = true;
    m_selection->setBypass(true);
    std::vector<std::pair<QTreeWidgetItem*, bool>> items;
    for (int r = 0; r < itemCount(); ++r) items.emplace_back(topLevelItem(r), isItemSelected(r));
    m_selection->clear();
    while (itemCount() > 0) takeTopLevelItem(0);
    // The rows are out of the list while compare runs, so it must work from the two data values
    // alone and not from row numbers. Stable sorting leaves rows that compare equal in their
    // earlier order.
    std::stable_sort(items.begin(), items.end(), [&compare](const auto& a, const auto& b) {
        return compare(static_cast<std::uintptr_t>(a.first->data(0, kDataRole).toULongLong()),
                       static_cast<std::uintptr_t>(b.first->data(0, kDataRole).toULongLong())) < 0;
    });
    // An item has an index only once it is back in the list, so a row is reselected after it is
    // added. With an ascending compare, data 3, 1, 2 with the first row selected ends as 1, 2, 3
    // with the last one selected.
    for (auto& [it, sel] : items) {
        addTopLevelItem(it);
        if (sel)
            m_selection->select(indexFromItem(it), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    m_selection->setBypass(false);
    m_programmatic = false;
}

// Cells are compared as texts, not by numeric value; sortByData serves owners who need another
// order.
void ListView::sortByText(int column, bool ascending) {
    m_programmatic = true;
    m_selection->setBypass(true);
    // Persistent indexes carry the selection through the sort.
    sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_selection->setBypass(false);
    m_programmatic = false;
}

ItemState ListView::stateOf(int row) const {
    return ItemState{isItemSelected(row), check(row)};
}

// Without a handler every change is allowed.
bool ListView::askChange(int row, ItemState before, ItemState after) {
    return !m_changing || m_changing(row, before, after);
}

void ListView::tellChange(int row, ItemState before, ItemState after) {
    if (m_changed) m_changed(row, before, after);
}

}  // namespace fw
