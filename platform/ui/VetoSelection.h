// A selection model that asks before the selection changes, so a view can refuse a change
// (the "changing" notifications of list and tree controls).
#pragma once
#include <QItemSelectionModel>
#include <functional>

namespace fw {

class VetoSelectionModel : public QItemSelectionModel {
public:
    // Rows (column 0) selected before and after; false refuses the change.
    using Veto = std::function<bool(const QModelIndexList& before, const QModelIndexList& after)>;
    explicit VetoSelectionModel(QAbstractItemModel* model, QObject* parent = nullptr)
        : QItemSelectionModel(model, parent) {}
    void setVeto(Veto v) { m_veto = std::move(v); }
    // Changes made by the program itself are not asked about.
    void setBypass(bool on) { m_bypass = on; }

    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

    static QModelIndexList rowsOf(const QModelIndexList& list);

private:
    bool allowed(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command);
    Veto m_veto;
    bool m_bypass = false;
};

}  // namespace fw
