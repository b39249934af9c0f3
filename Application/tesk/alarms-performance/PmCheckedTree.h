// A tree with a check box in front of every item: a change checks or unchecks the item's whole
// subtree; every ancestor is checked when all of its children are, unchecked when none is, and partly
// checked otherwise. A partly checked item counts as unchecked: a click on it checks its whole subtree.
#pragma once
#include <QTreeWidget>
#include <functional>

class CPMCheckedTreeCtrl : public QTreeWidget {
public:
    enum State { kUnchecked = 1, kChecked = 2 };

    explicit CPMCheckedTreeCtrl(QWidget* parent = nullptr);

    // An item as the dialogs add it: unchecked.
    static void InitItem(QTreeWidgetItem* item);
    static int GetState(const QTreeWidgetItem* item);
    static void SetState(QTreeWidgetItem* item, int state);
    // Checked by the user's own click on it or on an ancestor, not only because all of its children
    // are: where an item stands for something of its own besides its children, only a pick counts.
    static bool IsPicked(const QTreeWidgetItem* item);

    // Every descendant takes the state opposite to old.
    void CheckDescendants(QTreeWidgetItem* item, int oldState);
    // The item takes the state opposite to old; each ancestor then follows its children (checked,
    // unchecked or partly checked).
    void UpdateItemAndAncestors(QTreeWidgetItem* item, int oldState);

    // Where the item's check box is drawn, in viewport coordinates.
    QRect StateIconRect(QTreeWidgetItem* item);

    // Called after every change the user makes.
    void SetChangedCallback(std::function<void()> callback) { m_changed = std::move(callback); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Toggle(QTreeWidgetItem* item);
    bool m_pressOnIcon = false;
    std::function<void()> m_changed;
};
