/*
 * Implements the shared list, button, tip and bitmap drawing code. The report list and the toggled
 * button report user actions through a message port, looked up among the direct children of an
 * ancestor widget; without a port the action goes unreported. In the list box, mouse moves, row
 * changes, content changes and focus loss all go through AdjustTitleTip, which alone decides
 * whether the tip window is shown or hidden while the list lives. The tip belongs to the list box
 * as its child widget and is created on first use.
 */
#include "shell/frame/OwnerDrawList.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "ui/Messages.h"

namespace {
// The search stops at direct children, so a port belonging to a nested widget is not mistaken for
// w's own. A null w gives null, which callers rely on when the parent chain ends early.
fw::MessagePort* portOf(QWidget* w) {
    return w ? w->findChild<fw::MessagePort*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------------------------

CEListCtrl::CEListCtrl(QWidget* parent) : fw::ListView(parent) {
    setRootIsDecorated(false);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Must come after setSortingEnabled(false), which in Qt also makes the header unclickable;
    // sectionClicked would then not be emitted.
    header()->setSectionsClickable(true);
    QObject::connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { OnHeaderClicked(column); });
    SetHighlightMode(2);
}

void CEListCtrl::SetHighlightMode(int mode) {
    m_nHighlight = mode;
    // Whole-row highlight comes from the selection look of every column; a label-only highlight
    // would need the row drawn by hand, so modes 0 and others select just the first column's look.
    setAllColumnsShowFocus(mode == 1 || mode == 2);
    viewport()->update();
}

// Starts from the first column's cell and changes only the right edge, so the area moves with
// horizontal scrolling. A row without an item gives an empty rectangle.
QRect CEListCtrl::HighlightRect(int row) const {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return {};
    QRect r = visualRect(indexFromItem(item, 0));
    switch (m_nHighlight) {
        case 0: {
            const int blank = fontMetrics().horizontalAdvance(QLatin1Char(' '));
            const int w = fontMetrics().horizontalAdvance(item->text(0)) + 2 * blank;
            // One blank of margin on each side, limited to the column: a 50 pixel label with 4
            // pixel blanks gives 58, or 40 in a column 40 wide.
            r.setWidth(std::min(w, columnWidth(0)));
            return r;
        }
        case 1: {
            const int last = columnCount() - 1;
            // QRect's right edge is inclusive, hence the - 1: a last column at 200 with width 80
            // ends at 279.
            r.setRight(columnViewportPosition(last) + columnWidth(last) - 1);
            return r;
        }
        case 2:
            r.setRight(viewport()->width() - 1);
            return r;
        default:
            return r;
    }
}

// Draws a highlighted row in two passes with complementary clips, one inside the highlight area
// and one outside it, so a text crossing the edge is split there. Rows that are not selected, or
// whose list has neither focus nor the active state, take the base drawing. HighlightRect looks
// the row up among top-level items, so the index must be a top-level one.
void CEListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    if (!selected || (!hasFocus() && !(option.state & QStyle::State_Active))) {
        fw::ListView::drawRow(painter, option, index);
        return;
    }
    // The highlight first, over the area the mode gives; then the row's texts in highlight colours.
    QRect area = HighlightRect(index.row());
    area.setTop(option.rect.top());
    area.setBottom(option.rect.bottom());
    painter->fillRect(area, palette().color(QPalette::Highlight));
    QStyleOptionViewItem plain = option;
    plain.state &= ~QStyle::State_Selected;
    plain.palette.setColor(QPalette::Text, palette().color(QPalette::HighlightedText));
    painter->save();
    painter->setClipRect(area);
    fw::ListView::drawRow(painter, plain, index);
    painter->restore();
    painter->save();
    // The clip is the row minus the highlight; without it this pass would paint over the
    // highlighted texts.
    painter->setClipRegion(QRegion(option.rect).subtracted(QRegion(area)));
    QStyleOptionViewItem rest = option;
    rest.state &= ~QStyle::State_Selected;
    fw::ListView::drawRow(painter, rest, index);
    painter->restore();
}

void CEListCtrl::OnHeaderClicked(int column) {
    static const fw::MessageId msg = fw::registerMessage("WM_COLUMNCLICKED");
    if (column >= 4) return;
    if (fw::MessagePort* port = portOf(parentWidget())) port->post(msg, static_cast<std::uintptr_t>(column), 0);
}

// ---------------------------------------------------------------------------------------------

CImageButton::CImageButton(int identifier, const QPixmap& picture, int drawn, QWidget* parent)
    : fw::ImageButton(picture, parent), m_nId(identifier) {
    setDrawn(drawn != 0);
}

CToggledImageButton::CToggledImageButton(int identifier, const QPixmap& picture, int toggled, int ownerValue,
                                         QWidget* parent)
    : fw::ImageButton(picture, parent), m_nId(identifier), m_nOwnerValue(ownerValue) {
    setToggled(true);
    setChecked(toggled != 0);
    setLocked(true);
    // Connected last, so that setting the initial state above sends no notification to a window
    // that may still be building its buttons.
    onToggled([this](bool) { NotifyToggled(); });
}

void CToggledImageButton::NotifyToggled() {
    static const fw::MessageId msg = fw::registerMessage("TstToggleButtonNotification");
    update();
    QWidget* target = parentWidget();
    // Two steps up from the parent reach the third ancestor. The message carries this button's
    // address, so the receiver may use it only while the button exists.
    for (int i = 0; i < 2 && target; ++i) target = target->parentWidget();
    if (fw::MessagePort* port = portOf(target)) port->send(msg, 1, reinterpret_cast<std::intptr_t>(this));
}

// ---------------------------------------------------------------------------------------------

CTitleTipWnd::CTitleTipWnd(CTitleTipListBox* owner)
    : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint), m_pOwner(owner) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    setFont(owner->font());
}

// Takes its colours from the item's selection state at the time of the call; a later selection
// change shows only after another call.
void CTitleTipWnd::Show(const QRect& screenRect, int item) {
    if (item != m_nItem) update();
    m_nItem = item;
    QListWidgetItem* it = m_pOwner->item(item);
    setText(it ? it->text() : QString());
    QPalette pal = palette();
    const bool selected = it && it->isSelected();
    pal.setColor(QPalette::Window, selected ? m_pOwner->palette().color(QPalette::Highlight) : QColor(Qt::white));
    pal.setColor(QPalette::WindowText,
                 selected ? m_pOwner->palette().color(QPalette::HighlightedText) : QColor(Qt::black));
    setPalette(pal);
    setGeometry(screenRect);
    show();
    raise();
}

void CTitleTipWnd::Hide() {
    m_nItem = -1;
    hide();
}

CTitleTipListBox::CTitleTipListBox(QWidget* parent) : QListWidget(parent) {
    // Without tracking, Qt delivers mouse moves only while a button is held, and hovering would
    // show no tip.
    setMouseTracking(true);
    // Changing the content hides the tip first.
    QObject::connect(model(), &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { AdjustTitleTip(-1); });
    QObject::connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { AdjustTitleTip(-1); });
    QObject::connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { AdjustTitleTip(-1); });
    QObject::connect(this, &QListWidget::currentRowChanged, this, [this](int row) { AdjustTitleTip(row); });
}

CTitleTipListBox::~CTitleTipListBox() {
    // The list empties itself after this destructor: no tip handling then.
    QObject::disconnect(model(), nullptr, this, nullptr);
    QObject::disconnect(this, nullptr, this, nullptr);
    if (m_pTip) m_pTip->Hide();
}

QRect CTitleTipListBox::GetTipRect(int row) const {
    QListWidgetItem* it = item(row);
    if (!it) return {};
    QRect r = visualItemRect(it).intersected(viewport()->rect());
    // Four pixels of margin: a 120 pixel text in a visible width of 100 needs 124 and widens the
    // rectangle, while a 96 pixel text needs exactly 100 and leaves it unchanged.
    const int needed = fontMetrics().horizontalAdvance(it->text()) + 4;
    if (needed > r.width()) r.setWidth(needed);
    return r;
}

// The left edge is corrected last, so a tip wider than the screen starts at 0 and loses its end
// rather than its beginning. On a 1024 wide screen, a tip 124 wide at 950 moves to 900.
QRect CTitleTipListBox::FitToScreen(QRect r, int screenWidth) {
    if (r.right() >= screenWidth) r.moveRight(screenWidth - 1);
    if (r.left() < 0) r.moveLeft(0);
    return r;
}

void CTitleTipListBox::AdjustTitleTip(int row) {
    if (!m_pTip) m_pTip = new CTitleTipWnd(this);
    QListWidgetItem* it = row >= 0 ? item(row) : nullptr;
    if (!it) {
        m_pTip->Hide();
        return;
    }
    const QRect tip = GetTipRect(row);
    // GetTipRect returning the item's visible rectangle unchanged is the sign that the text fits;
    // an override must keep to that.
    if (tip == visualItemRect(it).intersected(viewport()->rect())) {
        m_pTip->Hide();
        return;
    }
    QRect global(viewport()->mapToGlobal(tip.topLeft()), tip.size());
    const int width = screen() ? screen()->geometry().width() : 1024;
    m_pTip->Show(FitToScreen(global, width), row);
}

void CTitleTipListBox::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // A repeated event at the same position is ignored, so a tip hidden by a right click stays
    // hidden until the pointer really moves.
    if (pos != m_lastPos) {
        m_lastPos = pos;
        QListWidgetItem* it = viewport()->rect().contains(pos) ? itemAt(pos) : nullptr;
        AdjustTitleTip(it ? row(it) : -1);
    }
    QListWidget::mouseMoveEvent(e);
}

void CTitleTipListBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) AdjustTitleTip(-1);
    QListWidget::mousePressEvent(e);
}

void CTitleTipListBox::focusOutEvent(QFocusEvent* e) {
    AdjustTitleTip(-1);
    QListWidget::focusOutEvent(e);
}

// ---------------------------------------------------------------------------------------------

void DrawTransparentBitmap(QPainter& p, const QImage& picture, int x, int y, QRgb transparent, int width, int height) {
    QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked out of both sides, so only red, green and blue decide a match. Matching
    // pixels become 0, which is fully transparent in ARGB32; the conversion works on a separate
    // image, leaving picture untouched.
    const QRgb key = transparent & 0x00FFFFFF;
    for (int row = 0; row < img.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(row));
        for (int col = 0; col < img.width(); ++col)
            if ((line[col] & 0x00FFFFFF) == key) line[col] = 0;
    }
    // A width of 0 replaces the height too, so a height passed along with it has no effect.
    if (width == 0) {
        width = img.width();
        height = img.height();
    }
    p.drawImage(QRect(x, y, width, height), img);
}
