// Base of the table list views: a report-style list bound to a table item.
#pragma once
#include <QPointer>
#include <QTreeWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/CfgCtrl.h"

// The list is a QTreeWidget without tree decoration, one row per table row, each carrying the
// key by which the item knows the row. Every load refills it from the item; the first load
// only sets up the columns.
class CCfgCtrlList : public CCfgCtrl {
public:
    CCfgCtrlList() = default;
    CCfgCtrlList(const CCfgCtrlList&) = delete;
    CCfgCtrlList& operator=(const CCfgCtrlList&) = delete;

    void VerifyClass(CCfgObject*) override {}
    bool DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) override;
    // Editors mark their item modified; read-only lists change nothing.
    bool SaveCtrlData() override;
    bool IsDirty() override { return CCfgCtrl::IsDirty(m_list); }
    ~CCfgCtrlList() override;

    QTreeWidget* GetWindow() const { return m_list.data(); }
    int GetItemCount() const;
    std::string GetItemText(int row, int column) const;
    std::uint64_t GetItemData(int row) const;
    // Selects exactly these rows (tests and pages).
    void SelectRows(const std::vector<int>& rows);
    bool HasSelection() const { return FirstSelected() >= 0; }
    // Index of the first selected row from the top, -1 when none.
    int FirstSelected() const;
    bool IsRowSelected(int row) const;
    // The line the list shows above its rows while they are not the node's whole list (its read was
    // refused or cut short, or never reached it); empty when they are.
    virtual std::string RowsNotReadNote() const;
    // Before a row is added on an index of the list's own choosing: false, having said which list
    // was not read and why (name: "NTP server"), while the list is not read.
    bool CheckRowsRead(const std::string& name, QWidget* parent) const;
    // The list line of a row (the not-read line is no row); null when there is none.
    QTreeWidgetItem* RowItem(int row) const;

protected:
    struct Column {
        const char* header;
        int width;
        bool autoSize;
    };
    // The columns for a list W pixels wide.
    virtual std::vector<Column> Columns(int width) const = 0;
    // Appends the item's rows; false when the rows could not all be shown.
    virtual bool Fill() = 0;
    virtual bool IsReadOnly() const { return false; }
    // Lists whose columns follow their content after a fill.
    virtual bool AutoSizes() const { return false; }
    // The list's own row operations mark the item as they change it: a store then adds no mark, so
    // an OK without an edit leaves the table as it was.
    virtual bool RowEditsMark() const { return false; }
    // Marks the item edited (a row added, changed or removed), unsent until the node has it.
    void MarkRowsEdited();
    // The list's text says nothing of its rows: the rows the user added or removed since the last
    // load are the edit.
    bool HoldsUnsentEdit() override { return m_bRowsChanged; }

    bool Refill();
    void DeleteAllItems();
    void AppendRow(const std::vector<std::string>& texts, std::uint64_t key);
    // Widens the columns a line's texts would not fit, so no value is cut to "...".
    void FitColumns(const QTreeWidgetItem& line);
    // Removes the selected rows whose removal remove(key) accepts, from the top down.
    template <class Remove>
    void RemoveSelectedRows(Remove remove);
    void DeleteRow(int row);

private:
    void SizeColumns();
    void RowsChanged();

    QPointer<QTreeWidget> m_list;
    std::vector<Column> m_columns;
    QMetaObject::Connection m_rowWatch[2];
    bool m_bFilling = false;
    bool m_bRowsChanged = false;
    // The first list line is the not-read line.
    bool m_bNoteLine = false;
};

template <class Remove>
void CCfgCtrlList::RemoveSelectedRows(Remove remove) {
    for (int row = 0; row < GetItemCount();) {
        if (IsRowSelected(row) && remove(GetItemData(row))) {
            MarkRowsEdited();
            DeleteRow(row);
        } else
            ++row;
    }
}
