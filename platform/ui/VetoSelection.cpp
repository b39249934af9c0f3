/*
 * Works out what the selection would become, asks the veto, and passes the change on to Qt only
 * when it agrees. Both select overloads lead to allowed(), the one place where the question is
 * asked.
 */
#include "ui/VetoSelection.h"

#include <algorithm>

namespace fw {

QModelIndexList VetoSelectionModel::rowsOf(const QModelIndexList& list) {
    QModelIndexList rows;
    for (const QModelIndex& i : list) {
        const QModelIndex first = i.siblingAtColumn(0);
        if (!rows.contains(first)) rows.push_back(first);
    }
    // Sorted so that two lists of the same rows compare equal whatever order they were selected
    // in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool VetoSelectionModel::allowed(const QItemSelection& selection,
                                 QItemSelectionModel::SelectionFlags command) {
    if (!m_veto || m_bypass || command == QItemSelectionModel::NoUpdate) return true;
    // Work the change out on a scratch model, then ask.
    QItemSelectionModel scratch(model());
    scratch.select(this->selection(), QItemSelectionModel::ClearAndSelect);
    scratch.select(selection, command);
    const QModelIndexList before = rowsOf(selectedIndexes());
    const QModelIndexList after = rowsOf(scratch.selectedIndexes());
    // A command that leaves the same rows selected, such as selecting the selected row again, is
    // not asked about.
    if (before == after) return true;
    return m_veto(before, after);
}

void VetoSelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
    select(QItemSelection(index, index), command);
}

void VetoSelectionModel::select(const QItemSelection& selection,
                                QItemSelectionModel::SelectionFlags command) {
    if (!allowed(selection, command)) return;
    QItemSelectionModel::select(selection, command);
}

}  // namespace fw
