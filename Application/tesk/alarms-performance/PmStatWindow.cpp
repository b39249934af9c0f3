/*
 * Shows the statistics counters of the selected targets in a window with a target list, three tabs
 * and a grid, and prints and exports them. The tab control owns the working list m_list: a read
 * fills it through a progress actor, and the grid is built from the entry the frame has selected
 * and the current tab. The frame holds the targets as indexes into that list, so list and targets
 * must be refilled together. Tab control and frame point at each other and release each other when
 * either goes. Printing and export build a fresh form from the core of the moment.
 */
#include "alarms-performance/PmStatWindow.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "NodeModel/Qel.h"
#include "NodeModel/QelFile.h"
#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/PmStatSelectDlg.h"
#include "alarms-performance/PmShellCore.h"
#include "alarms-performance/core/PmQelModel.h"
#include "alarms-performance/core/PmResults.h"
#include "alarms-performance/core/PmStatistics.h"
#include "base/DateTimeText.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/files/ExportDialog.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/NodePagePrint.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/Prgs.h"
#include "ui/Interaction.h"
#include "ui/Commands.h"
#include "ui/Text.h"

namespace {

enum : int {
    kStatisticsKind = 10,
    kStatisticsTitle = 5518,
};
constexpr unsigned kStatisticsHelp = 0x21580;
constexpr unsigned kBarTemplate = 5745;
constexpr int kSideHeadingWidth = 75;

// Keeps a progress window's caption: the runner's window sets its own when it opens.
class CaptionKeeper : public QObject {
public:
    CaptionKeeper(QWidget* window, const char* caption) : m_caption(QString::fromLatin1(caption)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::WindowTitleChange) {
            auto* w = static_cast<QWidget*>(watched);
            // Setting the title sends another WindowTitleChange through this filter; the
            // comparison ends the round once the caption is right.
            if (w->windowTitle() != m_caption) w->setWindowTitle(m_caption);
        }
        // The event is only watched, so the window still handles it itself.
        return false;
    }

private:
    QString m_caption;
};

long runActor(CQelProgressActor& actor, const char* caption, bool noCancel, QWidget* parent) {
    CPrgs prgs(noCancel, parent);
    // Declared after the progress window, so it is destroyed before it, and it stays in place for
    // the whole of Send.
    CaptionKeeper keep(&prgs.GetDialog(), caption);
    prgs.SetActor(&actor);
    return prgs.Send();
}

}  // namespace

// ------------------------------------------------------------------------------ grid

CFrmGrid::CFrmGrid(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    // The user resizes nothing: widths and heights are the window's.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void CFrmGrid::Show(const PmStatGrid& grid, bool fitHeadings) {
    // Deletes the old cells and headings first, so nothing of the former target shows through
    // where the new grid has fewer cells.
    clear();
    setRowCount(static_cast<int>(grid.rows.size()));
    setColumnCount(static_cast<int>(grid.columns.size()));
    QStringList tops, sides;
    for (const std::string& c : grid.columns) tops << fw::toQ(c);
    for (const std::string& r : grid.rows) sides << fw::toQ(r);
    setHorizontalHeaderLabels(tops);
    setVerticalHeaderLabels(sides);
    for (std::size_t r = 0; r < grid.cells.size(); ++r)
        for (std::size_t c = 0; c < grid.cells[r].size() && c < grid.columns.size(); ++c) {
            auto* item = new QTableWidgetItem(fw::toQ(grid.cells[r][c]));
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // The table takes ownership of the item.
            setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    verticalHeader()->setFixedWidth(kSideHeadingWidth);
    for (int c = 0; c < columnCount(); ++c) {
        int w = sizeHintForColumn(c);
        // With a content width of 40 and a heading that needs 62 the column gets 62 when headings
        // are to fit, otherwise 40 and the heading is cut. The 3 pixels below keep an empty column
        // from vanishing.
        if (fitHeadings) w = std::max(w, horizontalHeader()->sectionSizeHint(c));
        setColumnWidth(c, std::max(3, w));
    }
    viewport()->update();
}

QString CFrmGrid::CellText(int row, int column) const {
    const QTableWidgetItem* i = item(row, column);
    return i ? i->text() : QString();
}

QString CFrmGrid::SideHeading(int row) const {
    const QTableWidgetItem* i = verticalHeaderItem(row);
    return i ? i->text() : QString();
}

QString CFrmGrid::TopHeading(int column) const {
    const QTableWidgetItem* i = horizontalHeaderItem(column);
    return i ? i->text() : QString();
}

// ------------------------------------------------------------------------------ tab control

CPMStatisticTabCtrl::CPMStatisticTabCtrl(QWidget* parent) : QWidget(parent), m_pFrame(nullptr) {
    if (CPMCore* core = tesk::AppPmCore()) core->GetCatalog(CPMCore::kStatistics, m_list);
    m_pTabs = new QTabBar(this);
    m_pTabs->addTab("Current");
    m_pTabs->addTab("15 min history");
    m_pTabs->addTab("24 h history");
    m_pGrid = new CFrmGrid(this);
    m_pGrid->setGeometry(30, 80, 470, 220);
    // Connected only after the tabs were added: the first addTab already changes the current tab,
    // and ShowSelection needs the grid.
    QObject::connect(m_pTabs, &QTabBar::currentChanged, this, [this] { ShowSelection(); });
}

void CPMStatisticTabCtrl::SetFrame(CPMStatisticsChildWnd* frame) {
    // Both pointers change together. The old frame is released only if it still points here, so a
    // frame that has since taken another tab control keeps it.
    if (m_pFrame && m_pFrame->m_pTabCtrl == this) m_pFrame->m_pTabCtrl = nullptr;
    m_pFrame = frame;
    if (m_pFrame) m_pFrame->m_pTabCtrl = this;
}

CPMStatisticTabCtrl::~CPMStatisticTabCtrl() {
    // The choice of targets lasts as long as the window: once it is closed, the core has no
    // statistics selected.
    if (CPMCore* core = tesk::AppPmCore()) core->ClearSelection(CPMCore::kStatistics);
    if (m_pFrame && m_pFrame->m_pTabCtrl == this) m_pFrame->m_pTabCtrl = nullptr;
}

void CPMStatisticTabCtrl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_pTabs->setGeometry(0, 0, width(), m_pTabs->sizeHint().height());
    // In an area 500 wide and 300 high the grid gets 460 by 240, which leaves 20 pixels at the
    // left, right and bottom. Smaller areas stop at 0 instead of going negative.
    m_pGrid->setGeometry(20, 40, std::max(0, width() - 40), std::max(0, height() - 60));
}

// Returns 0 when the targets were filled, 1 without a model or a frame. Each entry carries its
// index in m_list, so it is valid only until that list is replaced.
int CPMStatisticTabCtrl::FillTargets() {
    CTeskApp* a = app();
    CQel* model = a ? a->GetModel() : nullptr;
    if (!model || !m_pFrame) return 1;
    CQelPmLabels labels(model, a->GetCommCore());
    for (std::size_t slot : PmStatTargets(m_list))
        m_pFrame->AddTarget(PmTargetLabel(labels, m_list[slot]), static_cast<int>(slot));
    m_pFrame->SelectTarget(0);
    return 0;
}

void CPMStatisticTabCtrl::ShowSelection() {
    CPMCore* core = tesk::AppPmCore();
    const int slot = m_pFrame ? m_pFrame->SelectedSlot() : -1;
    // An empty grid clears the display, so no values of an earlier target stay visible when
    // nothing is selected.
    if (!core || slot < 0) {
        m_pGrid->Show({}, false);
        return;
    }
    const int tab = m_pTabs->currentIndex();
    // Only the two history tabs widen their columns to the headings; the current values use the
    // width of their contents.
    m_pGrid->Show(PmStatBuildGrid(*core, m_list, static_cast<std::size_t>(slot), tab), tab != kCurrent);
}

long CPMStatisticTabCtrl::ReadStatistics() {
    CPMCore* core = tesk::AppPmCore();
    if (!core) return 0;
    CPMScProgressActor actor(*core);
    // The actor works on m_list itself, so the values are in place when Send returns.
    actor.SetList(&m_list);
    const long r = runActor(actor, "Reading statistic counter data.", false, this);
    // Cancelled part-way, the read has taken what it got: the list shows it, and the rest as not read.
    return r == RESULT_CANCELLED && actor.Result() == pm::kReadInPart ? actor.Result() : r;
}

void CPMStatisticTabCtrl::ReportRead(long r) {
    // A read that got nothing or was cancelled leaves the last "Read" time; the pane says it got nothing.
    if (m_pFrame) m_pFrame->UpdateReadTime();
    std::vector<std::string> unread, notRead;
    // Only a read in part has items to name. For a full read or a failure both lists stay empty,
    // and the result code alone decides the message.
    if (r > 0) {
        CTeskApp* a = app();
        CQelPmLabels labels(a ? a->GetModel() : nullptr, a ? a->GetCommCore() : nullptr);
        const auto label = [&labels](const CPMMeasurement& s) { return PmTargetLabel(labels, s); };
        unread = PmUnreadItems(m_list, label, true, PmUnread::NotGiven);
        notRead = PmUnreadItems(m_list, label, true, PmUnread::NotAsked);
    }
    tesk::TellPmRead(r, "The statistics", unread, notRead);
}

void CPMStatisticTabCtrl::Refresh() {
    const long r = ReadStatistics();
    // The grid is filled before the report, because the report may open a message and the new
    // values should already be visible behind it.
    ShowSelection();
    ReportRead(r);
}

// Returns 1 when a new choice was taken and read, 2 when something needed was missing or the user
// cancelled; in the second case m_list is unchanged.
int CPMStatisticTabCtrl::Reselect() {
    if (!app() || !app()->GetModel() || !tesk::AppPmCore()) return 2;
    CPMSelectStatisticsDlg dlg(this);
    dlg.SetList(m_list);
    dlg.SetShowStates();
    if (dlg.DoModal() != fw::IdOk) return 2;
    const std::vector<CPMMeasurement> before = m_list;
    dlg.GetList(m_list);
    // A target chosen now has no value until a read gets one: "Not read", also when this read gets nothing.
    // Matched by what it is, not by place: a rebuild of the database (a unit replaced or gone) moves the
    // entries. A replaced unit's entries are new and never read, though they share the old ones' names.
    bool marked = false;
    for (CPMMeasurement& s : m_list) {
        if (!s.wantLatest) continue;
        const bool chosenBefore = std::any_of(before.begin(), before.end(), [&s](const CPMMeasurement& b) {
            return b.wantLatest && b.unit == s.unit && b.sb == s.sb && b.item.id == s.item.id;
        });
        // No value and no error on record means that no read has touched this entry, as with one
        // made by a rebuild.
        const bool neverRead = !s.latestValid && s.latestResult == base::kOk;
        // A target chosen before keeps its old value or its error. A newly ticked one goes on,
        // loses all three valid flags and gets kNotReadYet for the current and both history
        // results.
        if (chosenBefore && !neverRead) continue;
        s.latestValid = s.history15Valid = s.history24Valid = 0;
        s.latestResult = s.history15Result = s.history24Result = pm::kNotReadYet;
        marked = true;
    }
    // The marks must also reach the core's catalogue, from which this window's list and the
    // dialog's list are filled.
    if (CPMCore* core = tesk::AppPmCore(); core && marked) core->SetCatalog(CPMCore::kStatistics, m_list);
    // The entries hold indexes into the former list, so they are cleared and filled again before
    // the read shows anything.
    if (m_pFrame) m_pFrame->ClearTargets();
    FillTargets();
    Refresh();
    return 1;
}

// ------------------------------------------------------------------------------ view

CPMStatisticsView::CPMStatisticsView(QWidget* parent) : CBaseView(parent) {
    // Made first, so that m_pForm is set for the destructor and for the print commands, which use
    // it without a test.
    NewForm();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pTabCtrl = new CPMStatisticTabCtrl(this);
    layout->addWidget(m_pTabCtrl);
    setMinimumSize(520, 320);

    onCommand(kCmdRefresh, [this] { OnRefresh(); });
    onUpdate(kCmdRefresh, [](fw::CommandUi& ui) { ui.enable(true); });
    onCommand(kCmdReselect, [this] { m_pTabCtrl->Reselect(); });
    onUpdate(kCmdReselect, [](fw::CommandUi& ui) { ui.enable(true); });
    onCommand(kCmdExport, [this] {
        CFioExporter<CPMStatisticsView> exporter(this);
        CFioExportDialog dlg(&exporter, "Statistic counter view export", this, "Export");
        dlg.DoModal();
    });
    onUpdate(kCmdExport, [](fw::CommandUi& ui) {
        std::vector<CPMMeasurement> catalogue;
        // Asks the core at each update, so Export is greyed while there is no core or its
        // statistics catalogue is empty.
        if (CPMCore* core = tesk::AppPmCore()) core->GetCatalog(CPMCore::kStatistics, catalogue);
        ui.enable(!catalogue.empty());
    });
    onCommand(kCmdPrint, [this] {
        fw::printWithDialog(*this, this);
        // onEndPrinting clears the form too; this one does not depend on it having run.
        m_pForm->Clear(1);
    });
    onCommand(kCmdPreview, [this] {
        // Has to outlive exec, since the preview window draws its pages through this view while it
        // is open.
        std::unique_ptr<QPrintPreviewDialog> preview(fw::makePrintPreview(*this, this));
        preview->exec();
        m_pForm->Clear(1);
    });
    onUpdate(kCmdPrint, [](fw::CommandUi& ui) { ui.enable(true); });
    onUpdate(kCmdPreview, [](fw::CommandUi& ui) { ui.enable(true); });
}

CPMStatisticsView::~CPMStatisticsView() {
    m_pForm->Clear(1);
}

void CPMStatisticsView::NewForm() {
    // The core and the model are those of the moment: a reconnection replaces both.
    CTeskApp* a = app();
    // The old form holds a plain pointer to the labels, so it goes before they are replaced.
    m_pForm.reset();
    m_pLabels = std::make_unique<CQelPmLabels>(a ? a->GetModel() : nullptr, a ? a->GetCommCore() : nullptr);
    // Without a model the form gets no labels at all, rather than labels with nothing behind them.
    m_pForm = std::make_unique<CFrmPF>(tesk::AppPmCore(), a && a->GetModel() ? m_pLabels.get() : nullptr);
}

CPMStatisticsChildWnd* CPMStatisticsView::Frame() const {
    return dynamic_cast<CPMStatisticsChildWnd*>(GetParentFrame());
}

void CPMStatisticsView::OnInitialUpdate() {
    CPMStatisticsChildWnd* frame = Frame();
    // The read from the node belongs to the first update alone; later calls return here.
    if (!m_bFirstUpdate) return;
    m_bFirstUpdate = false;
    // The tab control learns its frame only now: the frame takes the view after it was made.
    m_pTabCtrl->SetFrame(frame);
    const long r = m_pTabCtrl->ReadStatistics();
    // SelectTarget, called in here, suppresses the change signals, so nothing is drawn yet and the
    // ShowSelection at the end has to fill the grid.
    if (frame) m_pTabCtrl->FillTargets();
    m_pTabCtrl->ReportRead(r);
    m_pTabCtrl->ShowSelection();
}

bool CPMStatisticsView::OnCommandHelp() {
    fw::showHelp(kStatisticsHelp);
    return true;
}

void CPMStatisticsView::OnRefresh() {
    CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr;
    // The main frame may refuse the read, for instance when the user declines; without a main
    // frame the read starts at once.
    if (main && !main->ConfirmReadFromNode()) return;
    m_pTabCtrl->Refresh();
}

std::string CPMStatisticsView::ExportBytes(const std::string& extension) {
    // The ten header texts stay empty when there is no model, and the export is still written with
    // them.
    std::string texts[10];
    if (CQel* model = app() ? app()->GetModel() : nullptr) model->GetHeaderData(QelPrintDefault, texts);
    NewForm();
    return PmStatExportText(extension, std::vector<std::string>(texts, texts + 10), *m_pForm);
}

bool CPMStatisticsView::Export(CQelFile& file, const std::string& extension) {
    const std::string text = ExportBytes(extension);
    return file.Write(text.data(), text.size());
}

bool CPMStatisticsView::onPreparePrinting(fw::PrintInfo& info) {
    // The form is built anew for each print job, so the printed values are the core's at that
    // moment. The line count then gives the last page, which is needed before the first page is
    // drawn.
    NewForm();
    m_pForm->Build(1);
    int count = 0;
    m_pForm->GetLineCount(count);
    info.minPage = 1;
    info.setMaxPage(PmStatPageCount(static_cast<std::size_t>(count)));
    return true;
}

void CPMStatisticsView::onPrepareDC(fw::PrintDC& dc, fw::PrintInfo&) {
    dc.setMapMode(fw::MapMode::Twips);
    dc.setWindowOrg(0, 0);
    dc.setViewportOrg(0, 0);
}

void CPMStatisticsView::onPrint(fw::PrintDC& dc, fw::PrintInfo& info) {
    CQel* model = app() ? app()->GetModel() : nullptr;
    // With the model gone there are no page headers to take, so the page stays blank.
    if (!model) return;
    int count = 0;
    m_pForm->GetLineCount(count);
    tesk::PrintNodeLinePage(
        dc, info, *model, static_cast<std::size_t>(count),
        [this](std::size_t i, tesk::PrintCells& cells) {
            CFrmPFLine line;
            // A line the form cannot give makes the callback return false, without any cells
            // added.
            if (m_pForm->GetLine(static_cast<int>(i), line) != 0) return false;
            int n = 0;
            line.GetCellCount(n);
            // Every cell up to and including the count: the last one is empty.
            for (int c = 0; c <= n && c < CFrmPFLine::kCapacity; ++c) {
                std::string text;
                int place = 0;
                line.GetCell(c, text, place);
                cells.emplace_back(text, place);
            }
            return true;
        },
        kPmStatLinesPerPage);
}

void CPMStatisticsView::onEndPrinting(fw::PrintDC&, fw::PrintInfo&) {
    m_pForm->Clear(1);
}

void CPMStatisticsView::contextMenuEvent(QContextMenuEvent* e) {
    const std::vector<fw::MenuItem> menu = {
        fw::MenuItem::command(kCmdRefresh, "&Refresh"), fw::MenuItem::command(kCmdReselect, "Rese&lect"),
        fw::MenuItem::separator(), fw::MenuItem::command(kCmdExport, "&Export File..."),
        fw::MenuItem::command(kCmdPrint, "&Print...")};
    fw::CommandRoute route;
    route.add(this);
    // An id of 0 means the menu was closed without a choice, and nothing is run.
    if (const int id = fw::trackPopupMenu(menu, route, e->globalPos(), this)) runCommand(id);
}

// ------------------------------------------------------------------------------ side bar and frame

bool CPMStatisticsDlgBar::InitDialogBar() {
    auto* grid = new QVBoxLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(new QLabel("Display statistics for:", this));
    m_pTargets = new QListWidget(this);
    m_pTargets->setObjectName("targets");
    m_pTargets->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->addWidget(m_pTargets, 1);
    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        // The command id serves as the object name, so a button can be found by its command; the
        // click passes the same id on.
        b->setObjectName(QString::number(id));
        QObject::connect(b, &QPushButton::clicked, this, [this, id] { OnControlCommand(id); });
        grid->addWidget(b);
    };
    button(kCmdReselect, "Rese&lect");
    button(kCmdResetCounters, "Re&set counters");
    button(kCmdRefresh, "&Refresh");
    button(kCmdClose, "&Close");
    button(kCmdHelp, "&Help");
    // The invisible control whose size is the bar's.
    auto* reference = new QWidget(this);
    reference->setObjectName(QString::number(kIdcBarSizeReference));
    reference->hide();
    // Wide enough for a far-end target's label.
    reference->resize(280, 300);
    setFixedWidth(280);
    return true;
}

CPMStatisticsChildWnd::CPMStatisticsChildWnd() {
    m_pStatus = new QStatusBar;
    auto* first = new QLabel;
    first->setFixedWidth(0);
    m_pStatus->addWidget(first);
    m_pRead = new QLabel;
    m_pStatus->addWidget(m_pRead);
    m_pStatus->setSizeGripEnabled(false);
    // The top bar's drop-down is kept in step with the side bar's list but never shown.
    m_pTopBar = new QWidget;
    auto* row = new QHBoxLayout(m_pTopBar);
    row->addWidget(new QLabel("Statistic target:", m_pTopBar));
    m_pCombo = new QComboBox(m_pTopBar);
    row->addWidget(m_pCombo);
    m_pTopBar->hide();
    // The top bar is the connection's context, so the connection ends with the bar and its
    // drop-down.
    QObject::connect(m_pCombo, &QComboBox::currentIndexChanged, m_pTopBar, [this](int i) {
        // Changes made by the frame itself are ignored, otherwise list and drop-down would answer
        // each other and redraw the grid while it is being refilled.
        if (m_bSyncing) return;
        SelectTarget(i);
        if (m_pTabCtrl) m_pTabCtrl->ShowSelection();
    });
    resize(920, 440);
}

CPMStatisticsChildWnd::~CPMStatisticsChildWnd() {
    // The tab control outlives the frame by a moment: the view's children go after the frame.
    if (m_pTabCtrl) m_pTabCtrl->SetFrame(nullptr);
}

void CPMStatisticsChildWnd::SetView(QWidget* view) {
    CBaseFrame::SetView(view);
    // The target list is part of this bar, so TargetList() finds it, and the connection below can
    // be made, only after this call.
    CreateDlgBar(kBarTemplate);
    m_pTopBar->setParent(this);
    m_pTopBar->hide();
    if (auto* layout = widget() ? qobject_cast<QVBoxLayout*>(widget()->layout()) : nullptr) layout->addWidget(m_pStatus);
    if (QListWidget* list = TargetList())
        QObject::connect(list, &QListWidget::currentRowChanged, this, [this](int i) {
            if (m_bSyncing) return;
            SelectTarget(i);
            if (m_pTabCtrl) m_pTabCtrl->ShowSelection();
        });
    // A bar 280 wide gives a minimum of 293.
    if (m_nBarWidth > 0) setMinimumWidth(m_nBarWidth + 13);
}

QListWidget* CPMStatisticsChildWnd::TargetList() const {
    auto* bar = dynamic_cast<CPMStatisticsDlgBar*>(m_pDlgBar);
    return bar ? bar->Targets() : nullptr;
}

void CPMStatisticsChildWnd::ClearTargets() {
    // Clearing changes the current entry of both controls; the flag keeps those signals from
    // reaching SelectTarget and the grid.
    m_bSyncing = true;
    if (QListWidget* list = TargetList()) list->clear();
    m_pCombo->clear();
    m_bSyncing = false;
}

void CPMStatisticsChildWnd::AddTarget(const std::string& text, int slot) {
    m_bSyncing = true;
    if (QListWidget* list = TargetList()) {
        auto* item = new QListWidgetItem(fw::toQ(text), list);
        item->setData(Qt::UserRole, slot);
    }
    // The first entry added to a drop-down becomes its current one and signals it, which is why
    // the flag is set here as well.
    m_pCombo->addItem(fw::toQ(text), slot);
    m_bSyncing = false;
}

// Brings both controls to the same entry without redrawing the grid; the caller does that. An
// entry past the end is ignored, and -1 removes the selection.
void CPMStatisticsChildWnd::SelectTarget(int entry) {
    m_bSyncing = true;
    if (QListWidget* list = TargetList(); list && entry < list->count()) list->setCurrentRow(entry);
    if (entry < m_pCombo->count()) m_pCombo->setCurrentIndex(entry);
    m_bSyncing = false;
}

int CPMStatisticsChildWnd::SelectedSlot() const {
    // The visible list decides; the drop-down is asked only when there is no side bar. Without a
    // current entry the answer is -1, which ShowSelection shows as an empty grid.
    if (QListWidget* list = TargetList()) {
        const QListWidgetItem* item = list->currentItem();
        return item ? item->data(Qt::UserRole).toInt() : -1;
    }
    return m_pCombo->currentIndex() >= 0 ? m_pCombo->currentData().toInt() : -1;
}

void CPMStatisticsChildWnd::UpdateReadTime() {
    // The core's read, as the printout and the export name it; no read that got answers has no time.
    const CPMCore* core = tesk::AppPmCore();
    const std::time_t when = core ? core->StatisticsReadTime() : 0;
    // A time of 0 stands for no core or no successful read. Otherwise the text also tells whether
    // a read has failed since that time.
    const std::string text =
        when > 0 ? PmStatReadText(when, core->StatisticsReadSinceFailed()) : std::string("Not read");
    m_pRead->setText(QString::fromStdString(text));
}

QString CPMStatisticsChildWnd::PaneText() const {
    return m_pRead->text();
}

// ------------------------------------------------------------------------------ installation

void tesk::OpenStatistics(CapwFrameWnd& frame) {
    CPMCore* core = tesk::AppPmCore();
    if (!core) return;
    // The first opening builds the database; if that fails and leaves nothing to choose from, no
    // window opens.
    if (!core->IsDbCreated() && !RunPmDatabase(*core, false, &frame)) return;
    // An open window keeps its targets and is only called up again; the choice of targets comes
    // before a new window.
    if (frame.GetDocumentSlot(kStatisticsKind)) {
        frame.OpenKind(kStatisticsKind, kStatisticsTitle);
        return;
    }
    CPMSelectStatisticsDlg dlg(&frame);
    if (dlg.DoModal() == fw::IdOk) frame.OpenKind(kStatisticsKind, kStatisticsTitle);
}

void tesk::installStatisticsWindow() {
    installPmCore();
    WindowClasses& statistics = shellSeams().windows[kStatisticsKind];
    statistics.document = [] { return std::make_unique<CPMStatisticsDoc>(); };
    statistics.frame = [] { return new CPMStatisticsChildWnd; };
    statistics.view = [](CapwDocument& doc) -> QWidget* {
        auto* view = new CPMStatisticsView;
        view->m_pDoc = &doc;
        // Runs once control is back in the event loop, when the frame has taken the view. With the
        // view as context the call is dropped if the view is deleted before that.
        QTimer::singleShot(0, view, [view] { view->OnInitialUpdate(); });
        return view;
    };
    shellSeams().frameExtensions.push_back(
        [](CapwFrameWnd& frame) { frame.onCommand(32128, [&frame] { OpenStatistics(frame); }); });
    // After a counter reset an open statistics window shows the new values.
    ToolSeams& tools = toolSeams();
    // The capture copies the former handler before the assignment replaces it, so handlers
    // installed earlier still run, and run first.
    tools.refreshCounterWindows = [before = tools.refreshCounterWindows](CapwFrameWnd& frame) {
        if (before) before(frame);
        // No open statistics window gives null, and there is nothing to read.
        auto* view = dynamic_cast<CPMStatisticsView*>(frame.GetViewSlot(kStatisticsKind));
        if (view && view->TabCtrl()) view->TabCtrl()->Refresh();
    };
}
