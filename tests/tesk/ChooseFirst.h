// Answers a dialog that asks for objects to choose from as a user does who takes the first offered.
#pragma once
#include <QDialog>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace tesktest {

// A list of objects to choose from with nothing chosen: the first one the list lets be chosen
// (ticked, in a list of boxes).
inline void chooseFirst(QDialog& d) {
    for (QTreeWidget* tree : d.findChildren<QTreeWidget*>()) {
        QTreeWidgetItem* firstBox = nullptr;
        bool ticked = false;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if (!(*it)->data(0, Qt::CheckStateRole).isValid()) continue;
            ticked = ticked || (*it)->checkState(0) != Qt::Unchecked;
            if (!firstBox && (*it)->childCount() == 0) firstBox = *it;
        }
        if (firstBox && !ticked) firstBox->setCheckState(0, Qt::Checked);
        if (firstBox || !tree->selectedItems().isEmpty()) continue;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            tree->setCurrentItem(*it);
            if (tree->selectedItems().contains(*it)) break;
        }
    }
}

}  // namespace tesktest
