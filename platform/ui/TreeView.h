// A tree with item data and check states whose selection change the owner may refuse.
#pragma once
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <string>

namespace fw {

class VetoSelectionModel;

// The one column as wide as its widest item, the tree scrolling sideways, so no item's text is cut to
// "...": as a tree control shows its items.
void ShowWholeItems(QTreeWidget* tree);

class TreeView : public QTreeWidget {
public:
    using Item = QTreeWidgetItem*;
    explicit TreeView(QWidget* parent = nullptr);

    // Appends under parent (null: at the top), or after `after` when given.
    Item insertItem(const std::string& text, Item parent = nullptr, std::uintptr_t data = 0,
                    Item after = nullptr);
    void setItemText(Item item, const std::string& text);
    std::string itemText(Item item) const;
    void setItemData(Item item, std::uintptr_t data);
    std::uintptr_t itemData(Item item) const;
    Item findItemData(std::uintptr_t data) const;
    bool deleteItem(Item item);
    void deleteAllItems();

    Item rootItem() const { return topLevelItem(0); }
    Item childItem(Item item) const;
    Item nextSibling(Item item) const;
    Item parentItem(Item item) const { return item ? item->parent() : nullptr; }
    void expandItem(Item item, bool on);

    Item selectedItem() const;
    // By the program: not asked about; listeners hear of it.
    void selectItem(Item item);

    void setCheckBoxes(bool on);
    void setCheck(Item item, bool on);
    bool check(Item item) const;

    // Asked before the user moves the selection; false keeps the old one.
    void onSelChanging(std::function<bool(Item before, Item after)> f) { m_selChanging = std::move(f); }
    void onSelChanged(std::function<void(Item before, Item after)> f) { m_selChanged = std::move(f); }
    // Asked before the user ticks or unticks an item.
    void onCheckChanging(std::function<bool(Item item, bool after)> f) { m_checkChanging = std::move(f); }
    void onCheckChanged(std::function<void(Item item, bool after)> f) { m_checkChanged = std::move(f); }
    // Right click or the menu key: the item under the point (null for none) and the screen position.
    void onContextMenu(std::function<void(Item item, QPoint globalPos)> f) { m_contextMenu = std::move(f); }

private:
    friend class TreeItem;
    VetoSelectionModel* m_selection;
    bool m_checkBoxes = false;
    bool m_programmatic = false;
    Item m_lastSelected = nullptr;
    std::function<bool(Item, Item)> m_selChanging;
    std::function<void(Item, Item)> m_selChanged;
    std::function<bool(Item, bool)> m_checkChanging;
    std::function<void(Item, bool)> m_checkChanged;
    std::function<void(Item, QPoint)> m_contextMenu;
};

}  // namespace fw
