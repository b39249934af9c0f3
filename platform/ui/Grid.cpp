/*
 * Keeps typed cells in a QTableWidget and tells the owner when the user changes one. A cell's
 * type, number and bytes sit in extra data roles on its item, and setCell() and cell() convert
 * between a GridCell and that item. Both take the column first, where Qt's own calls take the row
 * first. Writes by setCell() raise the same itemChanged signal as user edits, so a flag shared
 * with the constructor's handler keeps them from the owner's callback.
 */
#include "ui/Grid.h"

#include <QHeaderView>

#include "ui/Text.h"

namespace fw {

namespace {
constexpr int kNumberRole = Qt::UserRole + 1;
constexpr int kBytesRole = Qt::UserRole + 2;
constexpr int kTypeRole = Qt::UserRole + 3;

Qt::Alignment qtAlign(unsigned a) {
    // Centre wins when both the centre and right bits are set. For example 0x24 gives AlignHCenter
    // with AlignVCenter, and 0 gives AlignLeft with AlignTop.
    Qt::Alignment h = (a & kGridCenter)  ? Qt::AlignHCenter
                      : (a & kGridRight) ? Qt::AlignRight
                                         : Qt::AlignLeft;
    return h | ((a & kGridVCenter) ? Qt::AlignVCenter : Qt::AlignTop);
}

unsigned kitAlign(Qt::Alignment a) {
    unsigned r = 0;
    if (a & Qt::AlignHCenter) r |= kGridCenter;
    if (a & Qt::AlignRight) r |= kGridRight;
    if (a & Qt::AlignVCenter) r |= kGridVCenter;
    return r;
}
}  // namespace

Grid::Grid(QWidget* parent) : QTableWidget(parent) {
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (m_programmatic) return;
        m_programmatic = true;
        // The number follows the tick before the owner is called, so cell() read from the callback
        // already gives 1 or 0. setData() raises itemChanged again, and the flag stops that nested
        // call.
        if (it->data(kTypeRole).toInt() == static_cast<int>(CellType::Check))
            it->setData(kNumberRole, it->checkState() == Qt::Checked ? 1.0 : 0.0);
        m_programmatic = false;
        if (m_changed) m_changed(it->column(), it->row());
    });
}

void Grid::setDefaultFont(const QFont& f) {
    setFont(f);
    horizontalHeader()->setFont(f);
    verticalHeader()->setFont(f);
}

void Grid::setNumberCols(int n) {
    setColumnCount(std::max(0, n));
}
void Grid::setNumberRows(int n) {
    setRowCount(std::max(0, n));
}

bool Grid::appendRow() {
    const int before = rowCount();
    insertRow(before);
    return rowCount() == before + 1;
}

void Grid::setColHeading(int col, const std::string& text, unsigned align) {
    if (col < 0 || col >= columnCount()) return;
    auto* h = new QTableWidgetItem(toQ(text));
    h->setTextAlignment(qtAlign(align));
    setHorizontalHeaderItem(col, h);
}

void Grid::setRowHeading(int row, const std::string& text) {
    if (row < 0 || row >= rowCount()) return;
    setVerticalHeaderItem(row, new QTableWidgetItem(toQ(text)));
}

void Grid::setSideHeadingWidth(int px) {
    verticalHeader()->setFixedWidth(std::max(0, px));
}

bool Grid::setCell(int col, int row, const GridCell& c) {
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount()) return false;
    // The flag stays up until the cell is complete, as setItem() and the setters below can each
    // raise itemChanged.
    m_programmatic = true;
    auto* it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, col, it);
    }
    it->setText(toQ(c.text));
    it->setTextAlignment(qtAlign(c.align));
    it->setData(kTypeRole, static_cast<int>(c.type));
    it->setData(kNumberRole, c.number);
    it->setData(kBytesRole, QByteArray(reinterpret_cast<const char*>(c.data.data()),
                                       static_cast<qsizetype>(c.data.size())));
    if (c.type == CellType::Check) {
        it->setFlags((it->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        it->setCheckState(c.number != 0 ? Qt::Checked : Qt::Unchecked);
    } else {
        // An invalid value removes the box, where Qt::Unchecked would still draw an empty one.
        it->setData(Qt::CheckStateRole, QVariant());
    }
    m_programmatic = false;
    return true;
}

bool Grid::cell(int col, int row, GridCell& out) const {
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount()) return false;
    out = GridCell{};
    const QTableWidgetItem* it = item(row, col);
    // A cell inside the table that was never filled has no item; it reads as a default GridCell
    // and still counts as existing.
    if (!it) return true;
    out.text = fromQ(it->text());
    out.align = kitAlign(Qt::Alignment(it->textAlignment()));
    out.type = static_cast<CellType>(it->data(kTypeRole).toInt());
    out.number = it->data(kNumberRole).toDouble();
    const QByteArray b = it->data(kBytesRole).toByteArray();
    out.data.assign(b.begin(), b.end());
    return true;
}

bool Grid::setCellText(int col, int row, const std::string& text) {
    GridCell c;
    // The whole cell is read and written back so that its type, number, bytes and alignment
    // survive the new text.
    if (!cell(col, row, c)) return false;
    c.text = text;
    return setCell(col, row, c);
}

std::string Grid::cellText(int col, int row) const {
    GridCell c;
    cell(col, row, c);
    return c.text;
}

void Grid::allowColumnSizing(std::set<int> cols) {
    m_sizable = std::move(cols);
    // Only columns present now are set, so the column count has to come first; those not named go
    // back to Fixed.
    for (int c = 0; c < columnCount(); ++c)
        horizontalHeader()->setSectionResizeMode(
            c, m_sizable.count(c) ? QHeaderView::Interactive : QHeaderView::Fixed);
}

}  // namespace fw
