#include "ui/CfgCtrlList.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <cstdint>
#include <optional>

#include "CfgItems/tables/RowsReadState.h"
#include "base/Clock.h"
#include "base/DateTimeText.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

bool CCfgCtrlList::DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) {
    CCfgCtrl::DoDataExchange(dx, id, item);
    if (!dx || (dx->saving() && dx->failed())) return false;
    const MarkAfter mark{*this, dx};
    if (dx->saving()) {
        if (!m_pCfgObject) return false;
        SaveCtrlData();
        // The rows' edit is the item's now, marked modified until the node has it.
        if (!IsReadOnly()) m_bRowsChanged = false;
        return true;
    }
    if (m_list) {
        // A load shows the item's rows; an operation that refills the list is the user's edit.
        m_bFilling = true;
        const bool whole = Refill();
        m_bFilling = false;
        m_bRowsChanged = false;
        return whole;
    }
    m_list = FindControl<QTreeWidget>(*dx, id);
    if (!m_list) {
        dx->failQuietly(static_cast<int>(id));
        return false;
    }
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Columns keep the widths they are given, as a report list does.
    m_list->header()->setStretchLastSection(false);
    m_columns = Columns(m_list->width());
    m_list->setColumnCount(static_cast<int>(m_columns.size()));
    QStringList headers;
    for (const Column& c : m_columns) headers << QString::fromLatin1(c.header);
    m_list->setHeaderLabels(headers);
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i)
        m_list->setColumnWidth(i, m_columns[static_cast<std::size_t>(i)].width);
    // A row added or removed other than by a load is the user's edit.
    m_rowWatch[0] = QObject::connect(m_list->model(), &QAbstractItemModel::rowsInserted, m_list,
                                     [this] { RowsChanged(); });
    m_rowWatch[1] = QObject::connect(m_list->model(), &QAbstractItemModel::rowsRemoved, m_list,
                                     [this] { RowsChanged(); });
    TakeControl(m_list);
    // The rows come with the next load, when the item has been read.
    return true;
}

CCfgCtrlList::~CCfgCtrlList() {
    // The list may outlive its binder.
    for (const QMetaObject::Connection& c : m_rowWatch) QObject::disconnect(c);
}

void CCfgCtrlList::RowsChanged() {
    if (!m_bFilling && !IsReadOnly()) m_bRowsChanged = true;
}

bool CCfgCtrlList::SaveCtrlData() {
    // A scanner's answer or a send's confirmation lands wholly before or after this store.
    const CfgItemEdit edit(m_pCfgObject);
    if (IsReadOnly() || !m_pCfgObject || RowEditsMark()) return true;
    m_pCfgObject->SetEdited();
    return true;
}

void CCfgCtrlList::MarkRowsEdited() {
    const CfgItemEdit edit(m_pCfgObject);
    if (!IsReadOnly() && m_pCfgObject) m_pCfgObject->SetEdited();
}

bool CCfgCtrlList::Refill() {
    if (!m_list) return false;
    DeleteAllItems();
    if (!m_pCfgObject) return false;
    const bool whole = Fill();
    if (const std::string note = RowsNotReadNote(); !note.empty()) {
        const bool filling = m_bFilling;
        m_bFilling = true;
        auto* line = new QTreeWidgetItem(QStringList{fw::toQ(note)});
        line->setFlags(Qt::ItemIsEnabled);
        line->setToolTip(0, fw::toQ(note));
        m_list->insertTopLevelItem(0, line);
        line->setFirstColumnSpanned(true);
        m_bNoteLine = true;
        m_bFilling = filling;
    }
    // The note spans the columns: the last one takes the rest of the list's width, so the note is not
    // cut at the columns' end.
    m_list->header()->setStretchLastSection(m_bNoteLine);
    if (AutoSizes()) SizeColumns();
    return whole;
}

std::string CCfgCtrlList::RowsNotReadNote() const {
    const auto* rows = dynamic_cast<const cfgtables::RowsReadState*>(m_pCfgObject);
    if (rows && rows->RowsNotRead()) {
        // What the rows listed are, so that none is taken for the node's list of now.
        std::string listed = "; the node";
        if (rows->RowsArePart())
            listed = "; the rows listed are only those the read got; the node";
        else if (const std::optional<std::int64_t> at = rows->RowsReadAtMs())
            listed = "; the rows listed are the node's as of " +
                     base::localDateTimeText(base::wallTimeOfMs(*at)) + "; it";
        return "Not read: " + rows->RowsNotReadWhy() + listed + " may hold rows not listed here.";
    }
    if (CfgItemNotRead(m_pCfgObject)) return "Not read: the node did not give this list.";
    return {};
}

bool CCfgCtrlList::CheckRowsRead(const std::string& name, QWidget* parent) const {
    const std::string note = RowsNotReadNote();
    if (note.empty()) return true;
    fw::interaction().message("The " + name + " list was not read from the node (" + note +
                                  ")\n\nA free index cannot be chosen from it. Open the page again to read "
                                  "the list.",
                              fw::kOk | fw::kIconExclamation, 0, parent);
    return false;
}

void CCfgCtrlList::SizeColumns() {
    const bool rows = GetItemCount() > 0;
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
        if (rows && m_columns[static_cast<std::size_t>(i)].autoSize)
            m_list->resizeColumnToContents(i);
        else
            m_list->setColumnWidth(i, m_list->header()->sectionSizeHint(i));
    }
}

int CCfgCtrlList::GetItemCount() const {
    return m_list ? m_list->topLevelItemCount() - (m_bNoteLine ? 1 : 0) : 0;
}

QTreeWidgetItem* CCfgCtrlList::RowItem(int row) const {
    if (!m_list || row < 0) return nullptr;
    return m_list->topLevelItem(row + (m_bNoteLine ? 1 : 0));
}

std::string CCfgCtrlList::GetItemText(int row, int column) const {
    QTreeWidgetItem* it = RowItem(row);
    return it ? fw::fromQ(it->text(column)) : std::string();
}

std::uint64_t CCfgCtrlList::GetItemData(int row) const {
    QTreeWidgetItem* it = RowItem(row);
    return it ? it->data(0, Qt::UserRole).toULongLong() : 0;
}

void CCfgCtrlList::SelectRows(const std::vector<int>& rows) {
    if (!m_list) return;
    m_list->clearSelection();
    for (int r : rows)
        if (QTreeWidgetItem* it = RowItem(r)) it->setSelected(true);
}

void CCfgCtrlList::DeleteAllItems() {
    if (m_list) m_list->clear();
    m_bNoteLine = false;
}

void CCfgCtrlList::AppendRow(const std::vector<std::string>& texts, std::uint64_t key) {
    if (!m_list) return;
    auto* it = new QTreeWidgetItem;
    for (std::size_t i = 0; i < texts.size(); ++i) it->setText(static_cast<int>(i), fw::toQ(texts[i]));
    it->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(key));
    m_list->addTopLevelItem(it);
    FitColumns(*it);
}

void CCfgCtrlList::FitColumns(const QTreeWidgetItem& line) {
    if (!m_list) return;
    const QFontMetrics metrics(m_list->font());
    // The view keeps this margin on each side of a cell's text before it elides it.
    const int margin = 2 * (m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1) + 1;
    for (int c = 0; c < line.columnCount() && c < m_list->columnCount(); ++c) {
        const int needed = metrics.horizontalAdvance(line.text(c)) + margin;
        if (m_list->columnWidth(c) < needed) m_list->setColumnWidth(c, needed);
    }
}

bool CCfgCtrlList::IsRowSelected(int row) const {
    QTreeWidgetItem* it = RowItem(row);
    return it && it->isSelected();
}

int CCfgCtrlList::FirstSelected() const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (IsRowSelected(i)) return i;
    return -1;
}

void CCfgCtrlList::DeleteRow(int row) {
    if (m_list && row >= 0) delete m_list->takeTopLevelItem(row + (m_bNoteLine ? 1 : 0));
}
