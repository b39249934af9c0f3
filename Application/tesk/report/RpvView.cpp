/*
 * Shows a report as a foldable list, reads its items from the node when connected, and exports and
 * prints it. List rows hold only a container position; the row painter looks the entry up at each
 * paint, so newly read values appear after a repaint. The order is build, insert the heading rows,
 * then read, because building also fills the actor that the read works through. Printing lays the
 * text out once, on the first page printed, and later pages draw slices of the stored lines. The
 * last function registers the window and its core with the shell.
 */
#include "report/RpvView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "NodeModel/Qel.h"
#include "NodeModel/QelFile.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/ShellStrings.h"
#include "shell/app/TeskApp.h"
#include "shell/files/ExportDialog.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/PageHeader.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Help.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {

// Item data slot that holds a row's RpvPosition.
constexpr int kPositionRole = Qt::UserRole + 1;
constexpr int kReportPrintType = 5;  // not one of the four commissioning and measurement printouts
constexpr int kItemIndent = 5;
// Wider than the item indent to leave room for the fold mark, which is 10 pixels wide and starts 8
// pixels in.
constexpr int kHeadingIndent = 26;

// Rows: headings bold with a fold mark, items at two tab stops; texts that do not fit end in "...".
class RpvRowDelegate : public QStyledItemDelegate {
public:
    explicit RpvRowDelegate(CRpvView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The minimum of 16 keeps room for the 10-pixel fold mark when the font is small.
        return QSize(100, std::max(16, option.fontMetrics.height()));
    }

    // Draws a row from its entry's line. A row whose entry can't be found has empty text and is
    // painted blank.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        CRPVCoreIBase* entry = m_view->EntryOfRow(index.row());
        int heading = 0;
        std::string text;
        if (entry) {
            entry->IsHeading(heading);
            entry->GetLine(text);
        }
        const bool selected = option.state & QStyle::State_Selected;
        const QRect r = option.rect;
        const int indent = heading ? kHeadingIndent : kItemIndent;
        p->save();
        // The indent strip stays white in a selected row, so the highlight starts at the text and
        // the fold mark remains readable.
        p->fillRect(QRect(r.left(), r.top(), indent, r.height()), Qt::white);
        p->fillRect(QRect(r.left() + indent, r.top(), r.width() - indent, r.height()),
                    selected ? option.palette.highlight().color() : QColor(Qt::white));
        QFont font = option.font;
        if (heading) font.setWeight(QFont::Black);
        p->setFont(font);
        p->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
        // Measured after the heading weight is set, so that cutting and advancing match the font
        // drawn.
        const QFontMetrics fm(font);
        const int avg = fm.averageCharWidth();
        const int origin = r.left() + kItemIndent;
        // With an average width of 7 and a row starting at 0, the origin is 5 and the stops are 33
        // and 257. An item's line starts with a TAB, so its first part is empty, its name starts
        // at 33 and is cut to 220 pixels, and its value starts at 257. A heading has no TAB stop
        // to go to and starts at its indent.
        const int stops[] = {origin + 4 * avg, origin + 36 * avg};
        // Split at tabs; each part starts at its tab stop and the last is cut to the row.
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (;;) {
            const auto tab = text.find('\t', from);
            parts.push_back(text.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        int x = r.left() + indent;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // The larger of the two keeps a part from being drawn over the text before it when
            // that text already reaches past the stop.
            if (i > 0 && i <= 2) x = std::max(x, stops[i - 1]);
            // A name stops short of the value column; the last part runs to the row's end.
            const bool more = i + 1 < parts.size() && i < 2;
            const int room = (more ? stops[i] - 4 : r.right()) - x;
            const QString shown = fm.elidedText(fw::toQ(parts[i]), Qt::ElideRight, std::max(0, room));
            p->drawText(QRect(x, r.top(), std::max(0, room), r.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
            x += fm.horizontalAdvance(shown);
        }
        if (heading) {
            // Our own fold mark: a box with a minus (expanded) or a plus (collapsed).
            auto* group = static_cast<CRPVCoreGroup*>(entry);
            const QRect box(r.left() + 5 + 3, r.top() + (r.height() - 10) / 2, 10, 10);
            p->setPen(QColor(Qt::black));
            p->fillRect(box, Qt::white);
            p->drawRect(box);
            p->drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
            if (!group->IsExpanded()) p->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
        }
        if (selected && (option.state & QStyle::State_HasFocus)) {
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            // One pixel less each way, because drawRect puts its right and bottom edges one pixel
            // beyond the given size.
            p->drawRect(QRect(r.left() + indent, r.top(), r.width() - indent - 1, r.height() - 1));
        }
        p->restore();
    }

private:
    CRpvView* m_view;
};

}  // namespace

CRpvListBox::CRpvListBox(QWidget* parent) : QListWidget(parent) {
    setObjectName("rpvList");
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows share one height, so the list needs to ask the delegate for a size only once.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that is always there keeps the row width, and so the cut of long texts, the
    // same when folding changes the number of rows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// The list handles the key first; then Return or keypad Enter folds or unfolds the current row.
void CRpvListBox::keyPressEvent(QKeyEvent* e) {
    QListWidget::keyPressEvent(e);
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_onReturn) m_onReturn();
}

CRpvView::CRpvView(CTeskApp& app, int level, QWidget* parent)
    : QWidget(parent), m_app(app), m_nLevel(level), m_pList(new CRpvListBox(this)),
      m_pActor(std::make_unique<CPrgsCfgActor>()) {
    fw::addHelpKey(*this, [] {
        fw::showHelp(tesk::help::kReportView);
        return true;
    });
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_pList);
    m_pList->setItemDelegate(new RpvRowDelegate(this));
    m_pList->m_onReturn = [this] { ToggleHeading(); };
    QObject::connect(m_pList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { ToggleHeading(); });

    // If the shell's report core is of another type the cast gives null, and the build then fails
    // without a container.
    m_pReport = std::make_unique<CRpvReport>(dynamic_cast<CRPVCore*>(app.GetReportCore()), app.GetModel(), level);
    // The link is attached only in connection state 2. Build takes a link on the actor as the sign
    // that items must show node values, so this has to come before it.
    if (app.GetConnectionState() == 2) {
        m_pActor->m_pModel = app.GetModel();
        m_pActor->m_pLink = app.GetCommCore();
    }

    onCommand(32095, [this] { OnExportCommand(); });
    onUpdate(32095, [this](fw::CommandUi& ui) { ui.enable(m_pList->count() > 0); });
    onCommand(57607, [this] { fw::printWithDialog(*this, this); });
    onCommand(57609, [this] {
        // The preview is deleted here after it closes, rather than living on as a child of the
        // view.
        std::unique_ptr<QPrintPreviewDialog> preview(fw::makePrintPreview(*this, this));
        preview->exec();
    });
}

CRpvView::~CRpvView() = default;

// Runs at each showing, but the flag lets only the first build the report. The timer is bound to
// this view and does not fire once the view is gone.
void CRpvView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // After the window is up: reading from the node runs under a modal progress window.
    if (!m_bInitialised) QTimer::singleShot(0, this, [this] { OnInitialUpdate(); });
}

void CRpvView::OnInitialUpdate() {
    // Checked again because several showings can queue several timers, or Rebuild can run, before
    // the first timer fires.
    if (m_bInitialised) return;
    m_bInitialised = true;
    m_pReport->Build(m_pActor.get());
    FillHeadings();
    ReadFromNode();
}

// Builds the report anew after the model has changed. Setting the flag also keeps a first-show
// timer still waiting from building it a second time.
void CRpvView::Rebuild() {
    m_bInitialised = true;
    m_pages.clear();
    // The rows go before the container is replaced; their old positions would otherwise be looked
    // up in the new one.
    m_pList->clear();
    // A new actor is needed because the old one still holds the items collected from the previous
    // model.
    m_pActor = std::make_unique<CPrgsCfgActor>();
    if (m_app.GetConnectionState() == 2) {
        m_pActor->m_pModel = m_app.GetModel();
        m_pActor->m_pLink = m_app.GetCommCore();
    }
    m_pReport->Build(m_pActor.get());
    FillHeadings();
    ReadFromNode();
    m_pList->viewport()->update();
}

// Only headings get rows at first, which agrees with new groups being collapsed.
void CRpvView::FillHeadings() {
    for (RpvPosition pos : m_pReport->Headings()) InsertRow(m_pList->count(), pos);
}

// Does nothing unless connected; the items then show what the model already holds.
void CRpvView::ReadFromNode() {
    if (m_app.GetConnectionState() != 2) return;
    CPrgs prgs(false, this);
    prgs.SetActor(m_pActor.get());
    prgs.StopOnSilence();
    const long r = prgs.Refresh();
    // Closed during the read, the window has nothing to report.
    if (prgs.OwnerClosed()) return;
    if (r == RESULT_CANCELLED) {
        // Not a lost connection: the user stopped the read. What it did not reach keeps a value only
        // where an earlier read got one.
        fw::interaction().message("Reading the report from the node was cancelled. Items never read from the "
                                  "node show \"Not read\"; the others show the values last read from the node.",
                                  fw::kIconExclamation);
    } else if (r < 0) {
        CPrgsResultDlg dlg(m_pActor.get(), this);
        dlg.m_nMessageId = 5020;
        dlg.Show(32513, r);
    }
    // The rows hold no text of their own, so a repaint is enough to show the values just read.
    m_pList->viewport()->update();
}

// The position is stored as an unsigned 64-bit number because QVariant has no fixed type for
// size_t. The list owns the item from here on.
void CRpvView::InsertRow(int index, RpvPosition position) {
    auto* item = new QListWidgetItem;
    item->setData(kPositionRole, QVariant::fromValue<qulonglong>(position));
    m_pList->insertItem(index, item);
}

// Gives null for a row that does not exist, such as -1 when nothing is current, and when the
// report has no container.
CRPVCoreIBase* CRpvView::EntryOfRow(int row) const {
    const QListWidgetItem* item = m_pList->item(row);
    CRPVCoreContainer* c = m_pReport->GetContainer();
    if (!item || !c) return nullptr;
    return c->GetAt(static_cast<RpvPosition>(item->data(kPositionRole).toULongLong()));
}

// Folds or unfolds the current heading by removing or inserting the rows below it; on an item row
// it does nothing. The container is not changed apart from the heading's expanded flag.
void CRpvView::ToggleHeading() {
    const int row = m_pList->currentRow();
    CRPVCoreIBase* entry = EntryOfRow(row);
    int heading = 0;
    if (!entry || entry->IsHeading(heading) < 0 || !heading) return;
    auto* group = static_cast<CRPVCoreGroup*>(entry);
    if (group->IsExpanded()) {
        while (row + 1 < m_pList->count()) {
            int next = 0;
            CRPVCoreIBase* e = EntryOfRow(row + 1);
            if (!e || (e->IsHeading(next) >= 0 && next)) break;
            // takeItem hands the row back to the caller, so it is deleted here. The rows below
            // move up, which is why the index stays at row + 1.
            delete m_pList->takeItem(row + 1);
        }
    } else {
        int at = row + 1;
        // For a heading in row 2 with three items, the new rows are 3, 4 and 5.
        for (RpvPosition pos : m_pReport->ItemsOf(group->m_position)) InsertRow(at++, pos);
    }
    // Flipped after the rows have changed, so the fold mark agrees with what is listed below it.
    group->ToggleExpanded();
    m_pList->setCurrentRow(row);
    m_pList->viewport()->update();
}

// Writes the report from the container, so items under collapsed headings are included.
bool CRpvView::Export(CQelFile& file, const std::string& extension) {
    const std::string text = m_pReport->Export(extension);
    return file.Write(text.data(), text.size());
}

void CRpvView::OnExportCommand() {
    CFioExporter<CRpvView> exporter(this);
    CFioExportDialog dlg(&exporter, tesk::LoadStr(5022), this, "Export");
    dlg.DoModal();
}

// Printing ---------------------------------------------------------------------------------------

void CRpvView::onBeginPrinting(fw::PrintDC&, fw::PrintInfo&) {
    m_pPrintAid.reset();
    m_pages.clear();
    m_printLines.clear();
    m_bPrintTextBuilt = false;
    m_bPrintError = false;
    m_bPaginated = false;
    m_bFirstPage = true;
    if (CQel* model = m_app.GetModel()) {
        m_pPrintAid = std::make_unique<CPrintAid>(model);
        m_pPrintAid->m_bReadNow = m_pReport->HoldsNodeValues();
    }
}

void CRpvView::onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) {
    dc.setMapMode(fw::MapMode::LoEnglish);
    dc.setWindowOrg(0, 0);
    dc.setViewportOrg(0, 0);
    // Page 1 has to be allowed before the number of pages is known, because the pages are worked
    // out while it prints. The error test comes second so that it wins.
    if (info.currentPage == 1) info.continuePrinting = true;
    if (m_bPrintError) info.continuePrinting = false;
}

fw::LRect CRpvView::TextRect(const fw::LRect& drawRect) const {
    fw::LRect r = drawRect;
    // A rectangle too narrow for both margins is left as it is, so the width can't fall to zero or
    // below.
    if (r.width() > 2 * kMargin) {
        r.left += kMargin;
        r.right -= kMargin;
    }
    return r;
}

// Prints one page. The first call also breaks the text into lines and pages, which needs the
// device's font; the order is font, lines, header and footer heights, then pages.
void CRpvView::onPrint(fw::PrintDC& dc, fw::PrintInfo& info) {
    const int page = info.currentPage;
    // The limit is at least 1 so that page 1 of an empty report is let through.
    if (m_bPaginated && (page < 1 || page > static_cast<int>(std::max<std::size_t>(m_pages.size(), 1)))) {
        info.continuePrinting = false;
        return;
    }
    dc.setFont(-kPrintFontHeight, 400);
    const fw::LRect text = TextRect(info.drawRect);
    // At least 1, because the page height is divided by it below.
    const int fontHeight = std::max(1, dc.textMetrics().height);
    const int tabLength = kPrintTabLength * dc.textMetrics().aveCharWidth;
    if (!m_bPrintTextBuilt) {
        const int width = text.width();
        // Tells WrapPrintLine how many characters fit: where the layout starts its second line is
        // the length of the first. If a 40-character text breaks at 31, the answer is 31; a text
        // that needs one line gives its full length.
        auto fit = [&dc, width, tabLength](const std::string& s) -> std::size_t {
            const auto lines = dc.layout(s, width, fw::kDtWordBreak | fw::kDtExpandTabs, tabLength);
            if (lines.size() < 2) return s.size();
            std::size_t n = lines[1].start;
            // A word too long for the line is cut rather than pushed whole to the next line.
            if (n <= 1) {
                // Here the layout broke right after the leading TAB. Characters are added one at a
                // time while the text still fits the width; if not even one fits, the answer stays
                // 1 and WrapPrintLine stops.
                n = 1;
                while (n < s.size() && dc.tabbedTextExtent(s.substr(0, n + 1), tabLength).cx <= width) ++n;
            }
            return n;
        };
        m_printLines = m_pReport->BuildPrintText(fit);
        m_bPrintTextBuilt = true;
    }
    int header = 0, footer = 0;
    if (m_pPrintAid) {
        m_pPrintAid->GetHeaderHeight(kReportPrintType, dc, text, header);
        m_pPrintAid->GetFooterHeight(kReportPrintType, page, dc, text, footer);
    }
    // The header and footer heights stay 0 when there is no print aid.
    const int available = info.drawRect.height() - header - footer;
    if (available < fontHeight) {
        fw::LRect r = info.drawRect;
        dc.drawText(r, tesk::LoadStr(5003), fw::kDtSingleLine);
        // Makes onPrepareDC end the job, since no line of text fits between header and footer.
        m_bPrintError = true;
        info.setMaxPage(1);
        return;
    }
    if (!m_bPaginated) {
        // At least one line fits, as smaller heights were turned away above. With 900 available
        // and a font height of 12 a page takes 75 lines, so 160 lines make three pages.
        m_pages = CRpvReport::Paginate(static_cast<int>(m_printLines.size()), available / fontHeight);
        m_bPaginated = true;
        info.setMaxPage(static_cast<int>(std::max<std::size_t>(m_pages.size(), 1)));
    }
    // An empty report still prints its one page.
    if (m_pages.empty()) return;
    // Repeated because the check at the top is skipped on the call that works out the pages.
    if (page < 1 || page > static_cast<int>(m_pages.size())) return;
    if (m_pPrintAid) {
        m_pPrintAid->PrintHeader(kReportPrintType, dc, text, m_bFirstPage);
        m_bFirstPage = false;
    }
    const CRpvPage& p = m_pages[static_cast<std::size_t>(page - 1)];
    // Vertical positions grow upward in this mapping mode, so moving down the page means
    // subtracting the header height.
    DrawPrintLines(dc, text.left, text.top - header, p.m_nFirstLine, p.m_nLineCount);
    if (m_pPrintAid) {
        // The footer's top lies one footer height above the bottom edge, hence the addition.
        const fw::LRect foot{text.left, info.drawRect.bottom + footer, text.right, info.drawRect.bottom};
        m_pPrintAid->PrintFooter(kReportPrintType, page, dc, foot);
    }
    info.continuePrinting = page < static_cast<int>(m_pages.size());
}

// Draws count lines from first, stopping early at the end of the text. The tab length is worked
// out as in onPrint, so the lines come out as wide as they were measured.
void CRpvView::DrawPrintLines(fw::PrintDC& dc, int x, int y, int first, int count) {
    const int fontHeight = dc.textMetrics().height;
    const int tabLength = kPrintTabLength * dc.textMetrics().aveCharWidth;
    for (int i = first; i < first + count && i < static_cast<int>(m_printLines.size()); ++i) {
        const std::string& line = m_printLines[static_cast<std::size_t>(i)];
        const bool heading = !line.empty() && line[0] == '\x01';
        // The leading 0x01 selects the heading font and is cut off before drawing; the body font
        // is set again for the line after.
        if (heading) dc.setFont(-kPrintFontHeight, 900, true, true);
        dc.tabbedTextOut(x, y, heading ? line.substr(1) : line, tabLength, x);
        if (heading) dc.setFont(-kPrintFontHeight, 400);
        y -= fontHeight;
    }
}

void CRpvView::onEndPrinting(fw::PrintDC&, fw::PrintInfo&) {
    m_pPrintAid.reset();
}

// Registers how the shell makes the report core, document, frame and view. It has to run before a
// report window is opened.
void tesk::installReportWindow() {
    // The new-node-file wizard changed the model under an open report: its entries point into the old tree.
    nodeOpsSeams().rebuildReport = [](CapwFrameWnd& frame) {
        // Nothing happens when slot 5 holds no report view.
        if (auto* view = dynamic_cast<CRpvView*>(frame.GetViewSlot(5))) view->Rebuild();
    };
    shellSeams().cores[static_cast<std::size_t>(CoreKind::Report)] = [](CTeskApp&) {
        return std::make_unique<CRPVCore>();
    };
    WindowClasses& kind = shellSeams().windows[5];
    kind.document = [] { return std::make_unique<CRpvDoc>(); };
    kind.frame = [] {
        auto* frame = new CapwChildFrame;
        frame->resize(640, 420);
        return frame;
    };
    kind.view = [](CapwDocument&) -> QWidget* {
        CTeskApp* app = AfxGetTeskApp();
        if (!app) return nullptr;
        // The level the user chose before the window opened: 1, 2, or anything else for the finest.
        const int chosen = app->GetMainFrame() ? app->GetMainFrame()->m_nReportLevel : 0;
        // Without a main frame the choice is 0, which gives level 3.
        const int level = chosen == 1 ? 1 : chosen == 2 ? 2 : 3;
        return new CRpvView(*app, level);
    };
}
