/*
 * Turns a left click on a check box, or the Space key, into a change of a whole subtree, and works
 * out each ancestor's box from its children. The input handlers find the item and hand it to
 * Toggle, which sets the descendants, then the item and its ancestors, and then runs the callback.
 * Beside its check state an item carries a flag telling a box set directly from one that merely
 * follows its children, and both must stay in step.
 */
#include "alarms-performance/PmCheckedTree.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

// Qt::UserRole itself is left to the dialogs, which keep their own keys there.
constexpr int kPickedRole = Qt::UserRole + 1;

int opposite(int state) { return state == CPMCheckedTreeCtrl::kUnchecked ? CPMCheckedTreeCtrl::kChecked : CPMCheckedTreeCtrl::kUnchecked; }

}  // namespace

CPMCheckedTreeCtrl::CPMCheckedTreeCtrl(QWidget* parent) : QTreeWidget(parent) {}

void CPMCheckedTreeCtrl::InitItem(QTreeWidgetItem* item) {
    // Not user-checkable: the tree itself decides what a click on the box does.
    item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    SetState(item, kUnchecked);
}

int CPMCheckedTreeCtrl::GetState(const QTreeWidgetItem* item) {
    // A partly checked box reads as unchecked, so its opposite is checked and a click on it fills
    // the subtree.
    return item->checkState(0) == Qt::Checked ? kChecked : kUnchecked;
}

void CPMCheckedTreeCtrl::SetState(QTreeWidgetItem* item, int state) {
    item->setCheckState(0, state == kChecked ? Qt::Checked : Qt::Unchecked);
    // Setting a state directly also sets or clears the pick, so descendants of a clicked item
    // count as picked too.
    item->setData(0, kPickedRole, state == kChecked);
}

bool CPMCheckedTreeCtrl::IsPicked(const QTreeWidgetItem* item) {
    return GetState(item) == kChecked && item->data(0, kPickedRole).toBool();
}

void CPMCheckedTreeCtrl::CheckDescendants(QTreeWidgetItem* item, int oldState) {
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        SetState(child, opposite(oldState));
        CheckDescendants(child, oldState);
    }
}

void CPMCheckedTreeCtrl::UpdateItemAndAncestors(QTreeWidgetItem* item, int oldState) {
    SetState(item, opposite(oldState));
    // Runs from the bottom up, because each parent is worked out from children that must already
    // be final. With two of three children checked, both all and none end false and the parent
    // becomes partly checked; a partly checked child has the same effect.
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
        bool all = true;
        bool none = true;
        for (int i = 0; i < parent->childCount(); ++i) {
            const Qt::CheckState child = parent->child(i)->checkState(0);
            all = all && child == Qt::Checked;
            none = none && child == Qt::Unchecked;
        }
        parent->setCheckState(0, all ? Qt::Checked : none ? Qt::Unchecked : Qt::PartiallyChecked);
        // An ancestor loses its pick on any change below it, and ticking the child again does not
        // bring it back.
        parent->setData(0, kPickedRole, false);
    }
}

void CPMCheckedTreeCtrl::Toggle(QTreeWidgetItem* item) {
    // Read once before anything changes: both steps need the state from before the click.
    const int old = GetState(item);
    CheckDescendants(item, old);
    UpdateItemAndAncestors(item, old);
    if (m_changed) m_changed();
}

QRect CPMCheckedTreeCtrl::StateIconRect(QTreeWidgetItem* item) {
    const QModelIndex index = indexFromItem(item);
    if (!index.isValid()) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.index = index;
    // The style places the box only for an item said to have one, and the text takes part in the
    // same layout.
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void CPMCheckedTreeCtrl::mousePressEvent(QMouseEvent* event) {
    // Cleared at each press, so a mark left from an earlier one cannot swallow this press's
    // release.
    m_pressOnIcon = false;
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        if (QTreeWidgetItem* item = itemAt(at); item && StateIconRect(item).contains(at)) {
            m_pressOnIcon = true;
            Toggle(item);
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}

void CPMCheckedTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // The base class never saw the press, so it must not get the release either.
    if (m_pressOnIcon) {
        m_pressOnIcon = false;
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void CPMCheckedTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click on the box is a second toggle, not an expand.
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        if (QTreeWidgetItem* item = itemAt(at); item && StateIconRect(item).contains(at)) {
            // The release after the double click is swallowed as well.
            m_pressOnIcon = true;
            Toggle(item);
            event->accept();
            return;
        }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CPMCheckedTreeCtrl::keyPressEvent(QKeyEvent* event) {
    // Plain Space is consumed even without a current item; with a modifier it goes to the base
    // class.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (QTreeWidgetItem* item = currentItem()) Toggle(item);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
