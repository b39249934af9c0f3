/*
 * Shows the user how a progress run ended, as a table of the items that failed or, when none did,
 * as a single message box. Show makes that choice from the actor's last action and failure count;
 * when the dialog opens, onInitDialog turns the failure list into rows and then sizes columns and
 * window to their texts. The dialog reads the actor again while it opens, so the actor has to
 * outlive it. The list built by MakeReportList also serves the dialog that reports unidentified
 * unit software.
 */
#include "shell/progress/PrgsResultDlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "CfgItems/QelResults.h"
#include "shell/progress/PrgsStrings.h"
#include "shell/app/TeskApp.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {
// Rows are what a report list selects: showing a row keeps its first column in view, so a click
// on a wide cell never scrolls the row's number away.
class ReportList : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    void scrollTo(const QModelIndex& index, ScrollHint hint) override {
        QTreeWidget::scrollTo(index.isValid() ? index.siblingAtColumn(0) : index, hint);
    }
};

// Sizes a row to its texts wrapped at their columns' widths, which a tree view leaves to one line.
class WrappingDelegate : public QStyledItemDelegate {
public:
    // The view is also the parent, so Qt deletes the delegate with it; setItemDelegate takes no
    // ownership.
    explicit WrappingDelegate(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem wrapped = option;
        // The style wraps at this rectangle's width. The height of 1 only keeps the rectangle
        // valid, and the real height comes back from the base class.
        wrapped.rect = QRect(0, 0, m_view->header()->sectionSize(index.column()), 1);
        wrapped.features |= QStyleOptionViewItem::WrapText;
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

private:
    QTreeView* m_view;
};
}  // namespace

QTreeWidget* tesk::MakeReportList(QWidget* parent) {
    auto* list = new ReportList(parent);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSortingEnabled(false);
    list->setColumnCount(0);
    return list;
}

CPrgsResultDlg::CPrgsResultDlg(CQelProgressActor* actor, QWidget* parent)
    : fw::Dialog(9003, parent), m_pActor(actor) {
    setWindowTitle(QStringLiteral("Vantor Manager"));
    auto* box = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    auto* heading = new QLabel(this);
    heading->setWordWrap(true);
    addControl(9002, icon);
    addControl(9004, heading);
    top->addWidget(icon);
    top->addWidget(heading, 1);
    box->addLayout(top);
    auto* label = new QLabel(this);
    addControl(9010, label);
    box->addWidget(label);
    m_pList = tesk::MakeReportList(this);
    // Rows take their wrapped height again whenever a column's width changes.
    connect(m_pList->header(), &QHeaderView::sectionResized, m_pList, [list = m_pList] {
        // Queued, so the layout runs after the header has finished its resize. With the list as
        // context, a call still pending is dropped if the list is destroyed first.
        QMetaObject::invokeMethod(list, [list] { list->doItemsLayout(); }, Qt::QueuedConnection);
    });
    addControl(9001, m_pList);
    box->addWidget(m_pList);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(addButton(fw::IdOk, "OK", true));
    box->addLayout(row);
    resize(600, 320);
}

// A null sink gives a null actor, which Show answers with -1.
CPrgsResultDlg::CPrgsResultDlg(CQelProgressInfo* sink, QWidget* parent)
    : CPrgsResultDlg(sink ? sink->GetActor() : nullptr, parent) {}

// Returns -1 when there is nothing to report or memory ran out, 0 after a message box, otherwise
// the result of the modal table. A code of 0 stands for the actor's own last error.
int CPrgsResultDlg::Show(int icon, long code) {
    if (!m_pActor) return -1;
    if (code == 0) code = m_pActor->GetLastError();
    if (code == QEL_E_OUTOFMEMORY) {
        fw::interaction().message(tesk::PrgsStr(9015), fw::kIconError);
        return -1;
    }
    m_nIconId = icon;
    const int action = m_pActor->GetLastAction();
    if (action == 0) return -1;
    // Failed items always take the table; the message below is for a run that listed none. With no
    // message id set (-1), action 1 shows text 9005 and any other action 9006.
    if (m_pActor->GetCountOfFailedItems() > 0) return doModal();
    int id = m_nMessageId;
    if (id == -1) id = action == 1 ? 9005 : 9006;
    unsigned flags = fw::kIconError;
    if (icon == 32515 || icon == 32514)
        flags = fw::kIconExclamation;
    else if (icon == 32516)
        flags = fw::kIconInformation;
    fw::interaction().message(tesk::PrgsStr(static_cast<std::uint32_t>(id)), fw::kOk | flags);
    return 0;
}

// Does nothing when the actor has no failed items, so a caller need not check first.
void CPrgsResultDlg::ListNotRead(CQelProgressActor& actor, long code, QWidget* parent) {
    if (actor.GetCountOfFailedItems() == 0) return;
    CPrgsResultDlg dlg(&actor, parent);
    dlg.m_nMessageId = 9017;
    dlg.Show(kIconErrorId, code);
}

bool CPrgsResultDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    const bool sent = m_pActor && m_pActor->GetLastAction() == 2;
    setItemText(9004, tesk::PrgsStr(sent ? 9018 : 9017));
    setItemText(9010, tesk::PrgsStr(sent ? 9022 : 9021));
    // Replaces the label just set: an unconfirmed write may have reached the node, so "could not
    // be sent" alone would be untrue.
    if (sent && HasUnconfirmed())
        setItemText(9010, "The following attributes could not be sent, or the node did not confirm them:");
    if (m_nColumns == 0) {
        m_pList->setColumnCount(3);
        m_pList->setHeaderLabels(
            {fw::toQ(tesk::PrgsStr(9011)), fw::toQ(tesk::PrgsStr(9012)), QStringLiteral("Reason")});
        m_pList->header()->resizeSection(0, 150);
        m_pList->header()->resizeSection(1, 250);
        m_pList->header()->resizeSection(2, 150);
        m_nColumns = 3;
    }
    // The placeholder row is not counted in m_nRows, so a later opening fills the list again and
    // clears it.
    if (m_nRows == 0 && FillList() == 0)
        m_pList->addTopLevelItem(new QTreeWidgetItem(QStringList{fw::toQ(tesk::PrgsStr(9014))}));
    // Has to follow the filling, because the widths are measured from the rows present.
    FitColumns();
    auto* icon = control<QLabel>(9002);
    QStyle::StandardPixmap px = QStyle::SP_MessageBoxCritical;
    switch (m_nIconId) {
        // 0 means a table without an icon; a number not listed here keeps the critical one.
        case 0:
            icon->clear();
            return true;
        case 32514:
            px = QStyle::SP_MessageBoxQuestion;
            break;
        case 32515:
            px = QStyle::SP_MessageBoxWarning;
            break;
        case 32516:
        case 32512:
            px = QStyle::SP_MessageBoxInformation;
            break;
        default:
            break;
    }
    icon->setPixmap(style()->standardIcon(px).pixmap(32, 32));
    return true;
}

void CPrgsResultDlg::FitColumns() {
    // A reason is read whole: the window widens to it as far as the screen allows, and what still
    // does not fit wraps onto more lines instead of being cut.
    m_pList->setWordWrap(true);
    m_pList->setItemDelegate(new WrappingDelegate(m_pList));
    // With uniform heights the view would give every row the same height, and wrapped texts would
    // be cut.
    m_pList->setUniformRowHeights(false);
    m_pList->setTextElideMode(Qt::ElideNone);
    QHeaderView* header = m_pList->header();
    header->setStretchLastSection(true);
    const QFontMetrics fm = m_pList->fontMetrics();
    const int pad = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pList) + 12;
    // Least widths in pixels, which also hold for the placeholder row, whose last two cells are
    // empty.
    int widths[3] = {80, 80, 150};
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_pList->topLevelItem(i);
        for (int c = 0; c < 3; ++c) {
            widths[c] = std::max(widths[c], fm.horizontalAdvance(item->text(c)) + pad);
            item->setToolTip(c, item->text(c));
        }
    }
    // The first two columns stop at 320 pixels and wrap beyond that: a name needing 500 gets 320.
    // The reason keeps its full width for the window size below.
    for (int c = 0; c < 2; ++c) header->resizeSection(c, std::min(widths[c], 320));
    const int reason = widths[2];

    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    // The width that shows each reason on one line. For example, columns of 320 and 200 with a
    // reason of 400 need 920 plus frame, scroll bar and margins; on a screen with 1000 available
    // the window gets 900, and the stretched last column wraps the rest.
    const int want = header->sectionSize(0) + header->sectionSize(1) + reason + 2 * m_pList->frameWidth() +
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pList) + margins.left() +
                     margins.right();
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 : want;
    if (want > width()) resize(std::min(want, room), height());
}

// Rebuilds the rows from the actor's failures and returns their number, 0 without an actor or a
// last action.
int CPrgsResultDlg::FillList() {
    m_pList->clear();
    m_nRows = 0;
    if (!m_pActor || m_pActor->GetLastAction() == 0) return 0;
    CQel* model = AfxGetTeskApp() ? AfxGetTeskApp()->GetModel() : nullptr;
    for (const auto& failure : m_pActor->GetFailureList()) {
        std::string name, target, reason;
        failure->GetCommandName(name);
        failure->GetTargetName(target, model);
        failure->GetFenkError(reason);
        // Tested before the plain texts, since here the node's value is uncertain even if a reason
        // was kept. With no reason the cell reads "no answer: the node did not confirm it and may
        // hold the old or the new value".
        if (failure->IsWrite() && QelIsUnconfirmedWrite(failure->GetErrorCode())) {
            reason = (reason.empty() ? std::string("no answer") : reason) +
                     ": the node did not confirm it and may hold the old or the new value";
        } else if (reason.empty()) {
            // A read whose failure kept no text of its own: what its code says, at least that no
            // answer came.
            reason = QelFailureText(failure->GetErrorCode());
            if (reason.empty() && QelIsUnconfirmedWrite(failure->GetErrorCode())) reason = "no answer";
        }
        m_pList->addTopLevelItem(new QTreeWidgetItem(QStringList{fw::toQ(name), fw::toQ(target), fw::toQ(reason)}));
        ++m_nRows;
    }
    return m_nRows;
}

// Uses the same test as FillList, so for a send the label changes exactly when some row carries
// the unconfirmed text.
bool CPrgsResultDlg::HasUnconfirmed() const {
    if (!m_pActor) return false;
    for (const auto& failure : m_pActor->GetFailureList())
        if (failure->IsWrite() && QelIsUnconfirmedWrite(failure->GetErrorCode())) return true;
    return false;
}
