/*
 * Builds a one-column tree on QTreeWidget whose owner can refuse selection and check changes.
 * Selection changes pass through a VetoSelectionModel, which asks before they happen; its
 * selectionChanged signal then reports the old and the new item. Check changes pass through
 * TreeItem::setData, which asks, stores and reports. Two flags set the program's own changes
 * apart: the model's bypass silences the selection question, and m_programmatic silences both
 * check callbacks.
 */
#include "ui/TreeView.h"

#include <QHeaderView>

#include "ui/Text.h"
#include "ui/VetoSelection.h"

namespace fw {

namespace {
constexpr int kTreeDataRole = Qt::UserRole + 1;
}

// Catches a tick at the point where the new state is stored. An item without a check state yet is
// only being given its box, so nobody is asked. Only Checked against not Checked counts as a
// change: going from unchecked to partially checked is stored silently.
class TreeItem : public QTreeWidgetItem {
public:
    explicit TreeItem(TreeView* owner) : m_owner(owner) {}
    void setData(int column, int role, const QVariant& value) override {
        if (role == Qt::CheckStateRole && column == 0 && m_owner && !m_owner->m_programmatic &&
            data(0, Qt::CheckStateRole).isValid()) {
            const bool before = checkState(0) == Qt::Checked;
            const bool after = value.toInt() == Qt::Checked;
            if (before != after) {
                if (m_owner->m_checkChanging && !m_owner->m_checkChanging(this, after)) return;
                QTreeWidgetItem::setData(column, role, value);
                if (m_owner->m_checkChanged) m_owner->m_checkChanged(this, after);
                return;
            }
        }
        QTreeWidgetItem::setData(column, role, value);
    }
    TreeView* m_owner;
};

void ShowWholeItems(QTreeWidget* tree) {
    if (!tree) return;
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    header()->hide();
    ShowWholeItems(this);
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_selection = new VetoSelectionModel(model(), this);
    setSelectionModel(m_selection);
    m_selection->setVeto([this](const QModelIndexList& before, const QModelIndexList& after) {
        if (!m_selChanging) return true;
        Item b = before.isEmpty() ? nullptr : itemFromIndex(before.front());
        Item a = after.isEmpty() ? nullptr : itemFromIndex(after.front());
        return m_selChanging(b, a);
    });
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, [this] {
        Item now = selectedItem();
        Item was = m_lastSelected;
        // Updated before the callback runs, so a selection change made inside the callback starts
        // from the right old item.
        m_lastSelected = now;
        if (was != now && m_selChanged) m_selChanged(was, now);
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (m_contextMenu) m_contextMenu(itemAt(p), viewport()->mapToGlobal(p));
    });
}

TreeView::Item TreeView::insertItem(const std::string& text, Item parent, std::uintptr_t data, Item after) {
    auto* item = new TreeItem(this);
    m_programmatic = true;
    item->setText(0, toQ(text));
    item->setData(0, kTreeDataRole, QVariant::fromValue<qulonglong>(data));
    if (m_checkBoxes) item->setCheckState(0, Qt::Unchecked);
    if (parent) {
        // after counts only when it is a child of the same parent; otherwise the item goes last.
        // With three children and after the first of them, at is 1; with after from another
        // branch, at is 3.
        const int at =
            after && after->parent() == parent ? parent->indexOfChild(after) + 1 : parent->childCount();
        parent->insertChild(at, item);
    } else {
        const int at = after && !after->parent() ? indexOfTopLevelItem(after) + 1 : topLevelItemCount();
        insertTopLevelItem(at, item);
    }
    m_programmatic = false;
    return item;
}

void TreeView::setItemText(Item item, const std::string& text) {
    if (item) item->setText(0, toQ(text));
}

std::string TreeView::itemText(Item item) const {
    return item ? fromQ(item->text(0)) : std::string();
}

void TreeView::setItemData(Item item, std::uintptr_t data) {
    if (item) item->setData(0, kTreeDataRole, QVariant::fromValue<qulonglong>(data));
}

std::uintptr_t TreeView::itemData(Item item) const {
    return item ? static_cast<std::uintptr_t>(item->data(0, kTreeDataRole).toULongLong()) : 0;
}

// Walks the tree depth first and returns the first match. Items inserted without data hold 0, so 0
// matches the first of those.
TreeView::Item TreeView::findItemData(std::uintptr_t data) const {
    for (QTreeWidgetItemIterator it(const_cast<TreeView*>(this)); *it; ++it)
        if (itemData(*it) == data) return *it;
    return nullptr;
}

bool TreeView::deleteItem(Item item) {
    if (!item) return false;
    // Forget the last selection when it dies with this item (itself or any descendant).
    for (Item p = m_lastSelected; p; p = p->parent())
        if (p == item) m_lastSelected = nullptr;
    m_programmatic = true;
    m_selection->setBypass(true);
    delete item;
    m_selection->setBypass(false);
    m_programmatic = false;
    // Deleting may have moved the selection to another item; taking it over here gives the next
    // report the right old item.
    m_lastSelected = selectedItem();
    return true;
}

void TreeView::deleteAllItems() {
    m_programmatic = true;
    m_selection->setBypass(true);
    clear();
    m_selection->setBypass(false);
    m_programmatic = false;
    m_lastSelected = nullptr;
}

// Null stands for the top level, so childItem(nullptr) followed by nextSibling walks the top-level
// items.
TreeView::Item TreeView::childItem(Item item) const {
    if (!item) return topLevelItem(0);
    return item->childCount() ? item->child(0) : nullptr;
}

TreeView::Item TreeView::nextSibling(Item item) const {
    if (!item) return nullptr;
    if (Item p = item->parent()) {
        const int i = p->indexOfChild(item) + 1;
        return i < p->childCount() ? p->child(i) : nullptr;
    }
    const int i = indexOfTopLevelItem(item) + 1;
    return i < topLevelItemCount() ? topLevelItem(i) : nullptr;
}

void TreeView::expandItem(Item item, bool on) {
    if (item) item->setExpanded(on);
}

TreeView::Item TreeView::selectedItem() const {
    // The selection model is the truth: the items' own flag follows only the view's original model.
    const QModelIndexList s = m_selection->selectedIndexes();
    return s.isEmpty() ? nullptr : itemFromIndex(s.front());
}

void TreeView::selectItem(Item item) {
    // setCurrentItem goes through the selection model's select, which would ask the owner without
    // the bypass.
    m_selection->setBypass(true);
    if (item)
        setCurrentItem(item);
    else
        m_selection->clearSelection();
    m_selection->setBypass(false);
}

// Switching on unticks every existing item, even if boxes were already shown; switching off stores
// an invalid value, which removes the box. Items inserted later follow m_checkBoxes.
void TreeView::setCheckBoxes(bool on) {
    m_checkBoxes = on;
    m_programmatic = true;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if (on)
            (*it)->setCheckState(0, Qt::Unchecked);
        else
            (*it)->setData(0, Qt::CheckStateRole, QVariant());
    }
    m_programmatic = false;
}

void TreeView::setCheck(Item item, bool on) {
    if (!item) return;
    // With the flag up, TreeItem::setData stores the state without asking or reporting.
    m_programmatic = true;
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    m_programmatic = false;
}

bool TreeView::check(Item item) const {
    return item && item->checkState(0) == Qt::Checked;
}

}  // namespace fw
