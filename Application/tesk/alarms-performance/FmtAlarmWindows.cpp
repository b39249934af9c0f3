/*
 * Runs the current alarms window and the alarm history window: reading from the node, sorting,
 * logging, exporting, printing and help. Node commands run off the window's thread: a view hands
 * CFmtReader a work step, which fills a shared result, and a done step, which runs later on the
 * window's thread and alone changes the rows, title and status bar. The rows stay in m_rows while
 * sorting yields a list of indices, so the selection, help and acknowledgement all go by row
 * index. Closing a document stops its reader before the view goes. The last function hooks the
 * windows and the history clear into the shell.
 */
#include "alarms-performance/FmtAlarmWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/ProgressInfo.h"
#include "alarms-performance/FmtShellCore.h"
#include "alarms-performance/core/FmtResults.h"
#include "base/Clock.h"
#include "base/DateTimeText.h"
#include "base/Format.h"
#include "farend/QelFarFe.h"
#include "farend/QelFarNode.h"
#include "farend/QelFem.h"
#include "node-settings/CallActor.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/files/ExportDialog.h"
#include "shell/frame/ApwDocument.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/NodePagePrint.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/Prgs.h"
#include "ui/Help.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"
#include "ui/Text.h"
#include "ui/UiCalls.h"

namespace {

// Menu commands and dialog bar buttons carry separate ids; where both exist for an action, the
// views bind them to the same handler. kCmdFaultSettings has no handler in these views, so the
// context menu's route has to find one.
enum : int {
    kCmdMonitor = 32081,
    kCmdAcknowledge = 32082,
    kCmdUnacknowledge = 32087,
    kCmdInformation = 32205,
    kCmdAlarmHelp = 32206,
    kCmdFaultSettings = 32210,
    kBarAcknowledge = 2803,
    kBarUnacknowledge = 2804,
    kBarInformation = 2805,
    kBarHelp = 2806,
    kBarHistoryHelp = 2807,
    kBarClearHistory = 1012,
};

// Take the lease into a local, or into the lambda that runs on another thread, for as long as the
// core is in use. Without an application it is null, so test what FaultCoreOf returns before using
// it.
tesk::FaultCoreLease lease() {
    return app() ? app()->GetFaultCore() : nullptr;
}

// Results of one read, filled on the reader thread.
struct ReadResult {
    // Stays kOk when no core was found, so the done steps have to look at noCore before they judge
    // a read by this value.
    base::Result result = base::kOk;
    bool noCore = false;
    std::vector<CFMTAlarmObjUI> rows;
    std::vector<FmtUnreadUnit> unread;  // the units the read could not read, when others answered
};

// The units a read could not read, each with the node's refusal or that it was not asked; a unit left
// unanswered adds that the network element, or the far node whose unit it is, may not be responding.
std::string UnreadUnitsText(const std::string& lead, const std::vector<FmtUnreadUnit>& unread) {
    // Builds one sentence from a comma-separated list. A unit whose hop is down appears as its
    // name with the reason in brackets; a unit that simply gave no answer appears as its bare
    // name, and the closing sentence says what may be silent.
    std::string names;
    bool nearUnanswered = false;
    bool farUnanswered = false;
    for (const FmtUnreadUnit& u : unread) {
        // A negative unit on a far hop is not treated as a far unit, so its silence is put down to
        // the network element and not to the far node.
        const bool farUnit = u.hop != 0 && u.unit >= 0;
        // An empty refusal text means that the code is no refusal. The cases below run from the
        // surest reason to the least sure: not asked, hop down, refused, and only then unanswered.
        const std::string refusal = fmt::RefusalText(u.result);
        std::string why;
        if (u.notAsked)
            why = farUnit ? "not asked: the far node had stopped answering" : "not asked: the node had stopped answering";
        else if (u.result == fmt::kHopDown)
            why = "the hop is down";
        else if (!refusal.empty())
            why = "the node answered: " + refusal;
        else
            (farUnit ? farUnanswered : nearUnanswered) = true;
        names += (names.empty() ? "" : ", ") + u.name + (why.empty() ? "" : " (" + why + ")");
    }
    // When both near and far units are silent, only the network element is named.
    return lead + names + "." +
           (nearUnanswered  ? " The network element may not be responding."
            : farUnanswered ? " The far node may not be responding."
                            : "");
}

// A read that failed as a whole: the node's refusal with its reason, else that it may not be responding.
std::string ReadFailedText(const std::string& what, base::Result result) {
    const std::string refusal = fmt::RefusalText(result);
    if (!refusal.empty()) return "Could not read " + what + " (the node answered: " + refusal + ").";
    return "Could not read " + what + ". The network element may not be responding.";
}

// The units a history clear left with their history, each with why; "" when every unit asked cleared.
std::string NotClearedUnitsText(const FmtHistoryClear& outcome) {
    // Works like UnreadUnitsText, but gives every unit a reason in brackets, an unanswered one
    // included, and adds no closing sentence.
    std::string names;
    for (const FmtUnreadUnit& u : outcome.notCleared) {
        // The clear's answers are the link's own codes.
        std::string refusal = fmt::RefusalText(u.result);
        // A code that the fault texts do not know is tried as busy and then as a link refusal. If
        // it is still without a text, it was no refusal, and the choice below falls to cancelled
        // or unanswered.
        if (refusal.empty()) refusal = u.result == ovra::kNodeBusy ? "busy" : QelRefusalText(u.result);
        const std::string why = u.notAsked            ? "not asked: the node had stopped answering"
                                : !refusal.empty()    ? "the node answered: " + refusal
                                : ovra::wasCancelled(u.result) || u.result == RESULT_CANCELLED ? "cancelled"
                                                                                             : "the node did not answer";
        names += (names.empty() ? "" : ", ") + u.name + " (" + why + ")";
    }
    return names.empty() ? names : "Not cleared: " + names + ".";
}

// Turns each byte into one character. The size is passed along, so a zero byte inside a node's
// text does not cut it short.
QString latin1(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

std::string tesk::LocalTimeText() {
    return base::localDateTimeText();
}

// Returns true only after it has shown the message itself, so a caller then needs no failure
// message of its own. Results of zero or more, a cancelled command and a missing link all give
// false.
bool tesk::TellNodeSilent(long result, const std::string& what) {
    COvraCore* link = app() ? app()->GetCommCore() : nullptr;
    if (result >= 0 || result == RESULT_CANCELLED || !link) return false;
    // The read's own commands met the silence, not another window's scan.
    if (!link->IsLinkLost() && !CPrgs::LastRunMetSilence()) return false;
    fw::interaction().message("The node does not answer. " + what, fw::kIconError);
    return true;
}

// The callers take 0 as "log from now on" and anything else as off. 0 comes from a newly created
// file, or from a No while a log path was already set; 7 is a No with no path set; 1 is a
// cancelled file dialog or a file that could not be created.
int tesk::AskAndCreateLog(CLogWriter& log, const std::string& baseName, const std::string& firstLine,
                          unsigned questionIcon) {
    std::string current;
    log.GetFilePath(current);
    if (fw::interaction().message("Do you want to create the log file?", fw::kYesNo | questionIcon) != fw::IdYes)
        return current.empty() ? 7 : 0;
    fw::FileRequest r;
    r.save = true;
    r.title = "Log file name";
    r.filter = "Plain Text (*.txt)|*.txt||";
    r.defaultExt = "txt";
    const std::time_t now = base::wallNow();
    std::tm tm{};
    localtime_r(&now, &tm);
    // The date is written as eight digits, day and month first, so the buffer has room for it and
    // its closing zero. The suggested name is baseName followed directly by those digits;
    // defaultExt supplies the extension.
    char date[16];
    std::strftime(date, sizeof date, "%d%m%Y", &tm);
    r.initialPath = baseName + date;
    const auto path = fw::interaction().fileDialog(r);
    // Giving up in the file dialog leaves the log object as it was, earlier path included; logging
    // goes off only because the caller sees 1.
    if (!path) return 1;
    const std::string lines[] = {firstLine, ""};
    // The first line is written at once, so a file that can be created but not written to is found
    // out here and not at the first alarm. If creating it fails, nothing is appended.
    if (log.CreateLogFile(*path) == 0 && log.AppendLines(lines, 2) == 0) return 0;
    const std::string reason = log.GetLastError();
    // A later No must not go on logging into a file that is not there.
    log.CreateLogFile("");
    fw::interaction().message("The log file \"" + *path + "\" could not be created: " + reason + ". Logging is off.",
                              fw::kIconError);
    return 1;
}

bool tesk::AppendToLog(CLogWriter& log, const std::vector<std::string>& lines) {
    if (log.AppendLines(lines.data(), static_cast<int>(lines.size())) == 0) return true;
    // The path and the reason are copied before CreateLogFile is called with an empty name,
    // because the message has to speak of the write that failed.
    std::string path;
    log.GetFilePath(path);
    const std::string reason = log.GetLastError();
    // Closed, so the failure is said once and no later line is taken for logged.
    log.CreateLogFile("");
    fw::interaction().message("The log file \"" + path + "\" could not be written: " + reason +
                                  ". Logging is off; what follows is not logged.",
                              fw::kIconError);
    return false;
}

// Null without an application. Callers test the pointer and then use their own defaults, such as
// 60 for the refresh rate.
CRegistryInfo* tesk::AppSettings() {
    return app() ? app()->GetRegistryInfo() : nullptr;
}

// ------------------------------------------------------------------------------ reader

CFmtReader::CFmtReader(QObject* context) : m_calls(context) {}

CFmtReader::~CFmtReader() {
    // What the ended read posted is dropped with m_calls.
    Stop();
}

// Runs work on a new thread and, once it has ended, done on the window's thread. Returns false,
// and calls neither, while a read is running or after Stop; callers show the wait cursor only on
// true, because done is what takes it away.
bool CFmtReader::Start(std::function<void()> work, std::function<void()> done) {
    if (m_busy || m_closing) return false;
    // The previous thread has reported its end but may not have been joined yet, and assigning to
    // a std::thread that is still joinable ends the program.
    Join();
    // All flags are set before the thread exists, so a Cancel or a silence of the last read cannot
    // carry over into this one.
    m_busy = true;
    m_done = false;
    m_goOn = true;
    m_cancelled = false;
    m_silent = false;
    // The link is looked up here, on the window's thread, and handed to the reader, which asks it
    // afterwards whether the node was silent.
    COvraCore* link = app() ? app()->GetCommCore() : nullptr;
    // A status round waiting on the node gives way: on a silent node the read waits out one
    // give-up of the link, not the round's and then its own.
    if (CQel* model = app() ? app()->GetModel() : nullptr) model->AskStatusReadToYield();
    ShowWaiting(true);
    m_thread = std::thread([this, link, work = std::move(work), done = std::move(done)]() mutable {
        {
            // Ties the commands of this thread to m_goOn: Cancel and Stop only clear that flag,
            // and the work then ends by itself. Both scopes close with the block, before m_silent
            // is worked out.
            ovra::CancelScope cancel(&m_goOn);
            // A node that left one command unanswered is asked nothing more: one wait, not one per unit.
            ovra::StopOnSilenceScope quiet;
            work();
        }
        // Only this thread's own commands tell: another thread's unanswered command (a far node's, a
        // scanner's) says nothing of what this read met.
        m_silent = !m_cancelled && link && (link->IsLinkLost() || link->GetThreadNearNodeTimeouts() > 0);
        // The window's thread finishes the job; a window closed meanwhile drops it.
        m_calls.post([this, done = std::move(done)] {
            // Cleared before done runs, because done may start the next read: after a history
            // clear it calls OnRefresh, and Start would refuse while m_busy is set. Status also
            // relies on this to accept the new read time.
            m_busy = false;
            if (m_closing) return;
            ShowWaiting(false);
            if (done) done();
        });
        // Set last, after the post, so that Stop goes on handling events until nothing but the
        // thread's exit is left to wait for.
        m_done = true;
    });
    return true;
}

// Only asks the work to stop; the read stays busy until the work has returned and its done step
// has run. The button is disabled because a second press would change nothing.
void CFmtReader::Cancel() {
    if (!m_busy) return;
    // Marked as cancelled before the work is told to stop, so that a read ended this way is not
    // reported as a silent node.
    m_cancelled = true;
    m_goOn = false;
    if (m_pIndicator)
        if (auto* cancel = m_pIndicator->findChild<QPushButton*>()) cancel->setEnabled(false);
}

// Built on the first call; later calls return the same widget and ignore the parent they are
// given. The parent owns it as a Qt child.
QWidget* CFmtReader::Indicator(QWidget* parent) {
    if (m_pIndicator) return m_pIndicator;
    m_pIndicator = new QWidget(parent);
    auto* row = new QHBoxLayout(m_pIndicator);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Reading..."), m_pIndicator));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_pIndicator);
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, m_pIndicator, [this] { Cancel(); });
    // A read may already be running when the frame asks for the indicator, so it starts out in the
    // present state.
    ShowWaiting(m_busy);
    return m_pIndicator;
}

// Does nothing until a frame has asked for the indicator. The button is enabled again for each
// read, since Cancel disables it.
void CFmtReader::ShowWaiting(bool on) {
    if (!m_pIndicator) return;
    if (auto* cancel = m_pIndicator->findChild<QPushButton*>()) cancel->setEnabled(on);
    m_pIndicator->setVisible(on);
}

// Returns an empty text after a Cancel, which callers take as "show no message": the user knows
// why the read ended. A silent node is named ahead of the caller's own text.
std::string CFmtReader::FailureText(const std::string& what) const {
    if (m_cancelled) return {};
    if (m_silent) return "The node does not answer. " + what;
    return what;
}

void CFmtReader::Join() {
    if (m_thread.joinable()) m_thread.join();
}

// Blocks until the reader thread has ended. It can be called again, as the views do from OnClose
// and then from the destructors: the second call finds no thread to wait for. m_closing is not
// reset, so no read can start afterwards.
void CFmtReader::Stop() {
    m_closing = true;
    m_goOn = false;
    while (m_thread.joinable() && !m_done) {
        // Windows can still repaint while the thread winds up; user input is held back so that no
        // command starts in a closing window. A done step posted by the thread may arrive in this
        // loop, and m_closing makes it return before it touches the view.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Join();
}

// ------------------------------------------------------------------------------ list

CFMTAlarmsListCtrl::CFMTAlarmsListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    // With one row selectable at a time, SelectedRowItem can take the first selected item as the
    // whole selection.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setHeaderLabels({"Severity", "Class", "Time", "Location", "Description"});
    const int widths[] = {85, 50, 135, 90, 240};
    for (int i = 0; i < 5; ++i) setColumnWidth(i, widths[i]);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Clicks, right clicks and double clicks go out through function members that the views fill
    // in; one that is not set is skipped.
    QObject::connect(header(), &QHeaderView::sectionClicked, this, [this](int c) {
        if (c >= 0 && c <= 4 && onColumnClicked) onColumnClicked(c);
    });
    // Qt gives the position relative to the viewport, not to the whole widget with its header, so
    // it is mapped from there. A right click below the last row opens no menu.
    QObject::connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (itemAt(p) && onRightClicked) onRightClicked(viewport()->mapToGlobal(p));
    });
    QObject::connect(this, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (onDoubleClicked) onDoubleClicked();
    });
}

// Gives the alarm's index in the view's m_rows, not its place on the screen, which differs once
// the list is sorted. With nothing selected it returns false and sets the index to -1.
bool CFMTAlarmsListCtrl::GetSelectedItem(int& index) const {
    index = -1;
    const QTreeWidgetItem* item = SelectedRowItem();
    if (!item) return false;
    index = item->data(0, Qt::UserRole).toInt();
    return true;
}

QTreeWidgetItem* CFMTAlarmsListCtrl::SelectedRowItem() const {
    const auto sel = selectedItems();
    return topLevelItemCount() == 0 || sel.isEmpty() ? nullptr : sel.front();
}

QIcon CFMTAlarmsListCtrl::RowIcon(int icon) {
    // 0 critical, 1 minor, 2 major, 3 warning; +4 acknowledged, +8 cancelled.
    static const QColor kColours[] = {QColor(220, 30, 30), QColor(240, 200, 0), QColor(255, 130, 0),
                                      QColor(70, 130, 220)};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The remainder picks the colour and the range picks the mark. Icon 6 has base 2, so it is an
    // orange disc with a tick: major, acknowledged. Icon 10 also has base 2, but it is a grey disc
    // with an orange stroke: major, cancelled.
    const int base = icon % 4;
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(icon >= 8 ? QColor(200, 200, 200) : kColours[base]);
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    if (icon >= 4 && icon < 8) {
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(5, 8), QPointF(7.5, 11));
        p.drawLine(QPointF(7.5, 11), QPointF(12, 5));
    }
    // Codes from 12 up get the grey disc without a stroke.
    if (icon >= 8 && icon < 12) {
        p.setPen(QPen(kColours[base], 2));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
    }
    return QIcon(pm);
}

// Rebuilds the whole list. order holds indices into rows, one for each line to show, and each has
// to lie within rows. The selection is put back by row index, so on a mere change of sorting it
// stays with the same alarm.
void CFMTAlarmsListCtrl::Fill(const std::vector<CFMTAlarmObjUI>& rows, const std::vector<int>& order) {
    int selected = -1;
    GetSelectedItem(selected);
    clear();
    for (int i : order) {
        const CFMTAlarmObjUI& r = rows[static_cast<std::size_t>(i)];
        auto* item = new QTreeWidgetItem(this);
        item->setIcon(0, RowIcon(r.icon));
        // The link back from a line to its alarm: GetSelectedItem and SelectRow both read this
        // value from column 0.
        item->setData(0, Qt::UserRole, r.index);
        item->setText(0, latin1(r.severityText));
        item->setText(1, latin1(r.classText));
        item->setText(2, latin1(fmt::FormatNodeTime(r.time)));
        item->setText(3, latin1(r.unitName));
        item->setText(4, latin1(r.Description()));
        if (r.unread) {
            // Qt keeps the text colour and tooltip per column, so a row kept from an earlier read
            // has to be greyed cell by cell.
            for (int c = 0; c < columnCount(); ++c) {
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
                item->setToolTip(c, QStringLiteral("Not read: the unit did not answer at the last refresh."));
            }
        }
    }
    // The widths are measured from the texts just set, so this has to follow the loop.
    FitColumns();
    if (selected >= 0) SelectRow(selected);
}

void CFMTAlarmsListCtrl::FitColumns() {
    // Severity, Class, Time and Location grow to their widest text, never shrink (the user may have
    // widened them); a hidden one stays hidden. Description, the last, takes what is left.
    const QFontMetrics cell(font());
    const QFontMetrics head(header()->font());
    const int pad = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    const int headPad = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header()) +
                        style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header()) + 8;
    for (int c = 0; c < 4; ++c) {
        // Hidden by the settings: the header may keep it at its smallest section size, not 0.
        if (columnWidth(c) <= header()->minimumSectionSize()) continue;
        int need = head.horizontalAdvance(headerItem()->text(c)) + headPad;
        // Only the Severity column carries an icon. Without a set icon size, 20 stands for the 16
        // pixels that RowIcon draws plus the same gap of 4.
        const int iconWidth = iconSize().isValid() ? iconSize().width() + 4 : 20;
        const int icon = c == 0 ? iconWidth : 0;
        for (int i = 0; i < topLevelItemCount(); ++i)
            need = std::max(need, cell.horizontalAdvance(topLevelItem(i)->text(c)) + pad + icon);
        // With a text 92 pixels wide, a pad of 16 and an icon share of 20, Severity needs 128 and
        // grows from its starting 85. At the next fill, with shorter texts, it stays at 128.
        if (need > columnWidth(c)) setColumnWidth(c, need);
    }
}

// Searches by the stored row index, because the line's place depends on the sorting. If no line
// has the index, the selection is left alone.
void CFMTAlarmsListCtrl::SelectRow(int index) {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() != index) continue;
        setCurrentItem(item);
        item->setSelected(true);
        scrollToItem(item);
        return;
    }
}

// A hidden column is one of width 0, which FitColumns recognises and leaves alone. A cleared
// setting does not bring a column back here, as nothing is widened.
void CFMTAlarmsListCtrl::ApplyColumnSettings() {
    CRegistryInfo* s = tesk::AppSettings();
    if (!s) return;
    if (s->m_bHideSeverityColumn) setColumnWidth(0, 0);
    if (s->m_bHideClassColumn) setColumnWidth(1, 0);
    if (s->m_bHideTimeColumn) setColumnWidth(2, 0);
}

// ------------------------------------------------------------------------------ shared view

CFmtAlarmViewBase::CFmtAlarmViewBase(fmt::RowKind kind, QWidget* parent)
    : CBaseView(parent), m_kind(kind), m_reader(this) {
    // The reader was given this view as its context. The right and double click handlers are left
    // to the derived views, which offer different commands.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pList = new CFMTAlarmsListCtrl(this);
    layout->addWidget(m_pList);
    m_pList->ApplyColumnSettings();
    m_pList->onColumnClicked = [this](int c) { OnColumnClicked(c); };
    setFocusProxy(m_pList);
    resize(640, 300);
}

// By now the derived part of the view is gone, and the done steps use it. The derived destructors
// therefore stop the reader first, through OnClose, and this call finds nothing left to wait for.
CFmtAlarmViewBase::~CFmtAlarmViewBase() {
    m_reader.Stop();
}

// Leaves m_rows as it is and returns its indices in display order. The list, the export, the
// printout and the log all take their order from here.
std::vector<int> CFmtAlarmViewBase::DisplayOrder() const {
    return fmt::SortRows(m_rows, m_nSortMode);
}

void CFmtAlarmViewBase::SortAndFill() {
    // Rows may have moved since the last fill, so the indices are set anew. If row 1 of three is
    // erased, the old row 2 becomes row 1; with its old index 2 it would fail the range checks of
    // every command on a selected row.
    for (std::size_t i = 0; i < m_rows.size(); ++i) m_rows[i].index = static_cast<int>(i);
    m_pList->Fill(m_rows, DisplayOrder());
}

// The new mode depends on the present one as well as on the column, so the same click can have a
// different effect the second time.
void CFmtAlarmViewBase::OnColumnClicked(int column) {
    m_nSortMode = fmt::ColumnClickMode(m_nSortMode, column, m_kind);
    SortAndFill();
}

// Puts together the node's header lines, the rows in display order, the names of the units not
// read and a line about a failed or cancelled read, so that the exported text says how complete it
// is. Without a model the ten header lines are empty.
std::string CFmtAlarmViewBase::ExportBytes(const std::string& extension) const {
    std::vector<std::string> header;
    std::string texts[10];
    if (CQel* model = app() ? app()->GetModel() : nullptr) model->GetHeaderData(QelPrintDefault, texts);
    header.assign(texts, texts + 10);
    return fmt::ExportText(extension, header, m_rows, DisplayOrder(), m_kind, m_notRead,
                           fmt::FailedReadLine(m_kind, m_bReadFailed, m_reader.Cancelled(), m_bEverRead));
}

bool CFmtAlarmViewBase::Export(CQelFile& file, const std::string& extension) {
    const std::string text = ExportBytes(extension);
    return file.Write(text.data(), text.size());
}

void CFmtAlarmViewBase::RegisterCommonCommands(const char* exportTitle) {
    // Copied into a string of its own, since the lambda runs long after this call has returned.
    const std::string title = exportTitle;
    onCommand(kCmdExport, [this, title] {
        CFioExporter<CFmtAlarmViewBase> exporter(this);
        CFioExportDialog dlg(&exporter, title, this, "Export");
        dlg.DoModal();
    });
    // An empty list cannot be exported, whereas printing and preview below stay available.
    onUpdate(kCmdExport, [this](fw::CommandUi& ui) { ui.enable(!m_rows.empty()); });
    onCommand(kCmdAlarmHelp, [this] { OnAlarmHelp(); });
    onUpdate(kCmdAlarmHelp, [this](fw::CommandUi& ui) {
        int i = -1;
        ui.enable(m_pList->GetSelectedItem(i));
    });
    onCommand(kCmdPrint, [this] { fw::printWithDialog(*this, this); });
    onCommand(kCmdPreview, [this] {
        std::unique_ptr<QPrintPreviewDialog> preview(fw::makePrintPreview(*this, this));
        // Blocks until the preview is closed, after which the unique_ptr deletes it.
        preview->exec();
    });
    onUpdate(kCmdPrint, [](fw::CommandUi& ui) { ui.enable(true); });
    onUpdate(kCmdPreview, [](fw::CommandUi& ui) { ui.enable(true); });
}

void CFmtAlarmViewBase::ShowContextMenu(const QPoint& global, const std::vector<std::pair<int, const char*>>& items) {
    std::vector<fw::MenuItem> menu;
    for (const auto& [id, text] : items) menu.push_back(fw::MenuItem::command(id, text));
    CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr;
    // The main window's handlers come first in the route and this view's are added after them, so
    // the menu can offer commands that the view does not handle itself.
    fw::CommandRoute route;
    if (main) route = main->Route();
    route.add(this);
    const int id = fw::trackPopupMenu(menu, route, global, this);
    // Id 0 means that the menu was closed without a choice. A command that nothing on the route
    // took is run by the view directly.
    if (id && !route.execute(id)) runCommand(id);
}

bool CFmtAlarmViewBase::OnCommandHelp() {
    fw::showHelp(m_kind == fmt::RowKind::Current ? tesk::help::kCurrentAlarms : tesk::help::kAlarmHistory);
    return true;
}

// Looks for a help page for this unit type and fault code first. If none opens, it falls back on a
// page made from the row itself, after reading the node's text if this is a current alarm whose
// text has not been read.
void CFmtAlarmViewBase::OnAlarmHelp() {
    int index = -1;
    if (!m_pList->GetSelectedItem(index) || index < 0 || index >= static_cast<int>(m_rows.size())) return;
    const CFMTAlarmObjUI& row = m_rows[static_cast<std::size_t>(index)];
    const tesk::FaultCoreLease hold = lease();
    CQel* model = app() ? app()->GetModel() : nullptr;
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    if (!tesk::FaultCoreOf(hold) || !ne) return;
    std::string type;
    // Hop 0 is the near node: unit 0 asks for the type of the node itself, another unit for the
    // type of that unit. On other hops the type comes from the far node's record, and stays empty
    // if there is none.
    if (row.hop == 0) {
        if (row.unit == 0)
            ne->GetNodeType(type);
        else
            ne->GetFeType(row.unit, type);
    } else if (auto* fem = dynamic_cast<CQelFem*>(&ne->GetFEM())) {
        // Also of a unit the far model holds no object for: the type its far node gave.
        if (CQelFarNode* far = fem->GetFarNode(row.hop)) far->QueryGivenUnitType(static_cast<unsigned>(row.unit), type);
    }
    const std::string topic = fmt::AlarmHelpTopic(fw::fromQ(tesk::help::folder()), type, row.faultCode);
    // Our help pages are plain HTML in the help folder: the topic's file inside "AlarmHelp".
    std::string path = topic;
    // The 16 characters of the compiled help file's name and its separator give way to a folder
    // name of the same stem, so the rest of the topic becomes an ordinary path below that folder.
    if (const auto at = path.find("AlarmHelp.chm::/"); at != std::string::npos)
        path.replace(at, 16, "AlarmHelp/");
    bool shown = false;
    // When the seam is set it alone decides whether a page was shown; the built-in help system is
    // not tried after it.
    if (auto& seam = tesk::toolSeams().openDocument)
        shown = seam(path);
    else if (fw::HelpSystem* help = fw::HelpSystem::installed(); help && QFileInfo(fw::toQ(path)).isFile())
        shown = help->showPage(QDir(help->folder()).relativeFilePath(fw::toQ(path)),
                               QStringLiteral("Alarm Help"));
    if (shown) return;
    // Most alarms have no page of their own: their help is what the node tells about them.
    if (row.textRead || m_kind != fmt::RowKind::Current)
        ShowAlarmHelpPage(row, type);
    else
        ReadInformationForHelp(index, type);
}

// What a view does when it has no text to fetch: it shows the page from the row as it stands. The
// current alarms view has its own version, which asks the node first.
void CFmtAlarmViewBase::ReadInformationForHelp(int index, const std::string& unitType) {
    ShowAlarmHelpPage(m_rows[static_cast<std::size_t>(index)], unitType);
}

// notRead, when given, says why the node's text is missing. It takes precedence over the stored
// text and over the remark that the node has none, so that a failed read is not taken for an
// answer.
void CFmtAlarmViewBase::ShowAlarmHelpPage(const CFMTAlarmObjUI& row, const std::string& unitType,
                                          const std::string& notRead) {
    fw::HelpSystem* help = fw::HelpSystem::installed();
    if (!help) {
        fw::interaction().message("Could not open the Alarm Help information. Either the help file does not exist or "
                                  "there is no information for this alarm.",
                                  fw::kIconError);
        return;
    }
    // The node's texts go into HTML, where a less-than sign or an ampersand would otherwise be
    // read as markup.
    auto esc = [](const std::string& s) { return fw::toQ(s).toHtmlEscaped(); };
    QString html = QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"style.css\"></head><body>");
    html += QStringLiteral("<h1>%1</h1><table>").arg(esc(row.Description()));
    // Leaves out a line whose value is empty, for instance an unknown unit type. Values are
    // inserted as they are, so each text has to go through esc first; the fault code is a plain
    // number and needs none.
    auto line = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            html += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>").arg(QLatin1String(name), value);
    };
    line("Unit", esc(row.unitName));
    line("Unit type", esc(unitType));
    line("Sub-block", esc(row.subBlockName));
    line("Alarm", esc(row.faultText));
    line("Fault code", QString::number(row.faultCode));
    line("Severity", esc(row.severityText));
    line("Class", esc(row.classText));
    line("Time (node clock)", esc(fmt::FormatNodeTime(row.time)));
    html += QStringLiteral("</table><h2>Troubleshooting information from the node</h2>");
    if (!notRead.empty())
        html += QStringLiteral("<p>Not read: %1</p>").arg(esc(notRead));
    else if (!row.troubleshootingText.empty())
        html += QStringLiteral("<pre>%1</pre>").arg(esc(row.troubleshootingText));
    else if (m_kind == fmt::RowKind::Current)
        html += QStringLiteral("<p>The node gave no troubleshooting information for this alarm.</p>");
    else
        html += QStringLiteral(
            "<p>The alarm history keeps no troubleshooting information; while the alarm is "
            "present, select it in Current Alarms and choose Information.</p>");
    html += QStringLiteral(
        "<p>See also: <a href=\"AlarmHelp.html\">Alarm Help</a> (severities, classes and "
        "working with alarms).</p></body></html>");
    help->showHtml(html);
}

bool CFmtAlarmViewBase::onPreparePrinting(fw::PrintInfo& info) {
    // A preview can prepare the same view several times, so what an earlier run left is dropped
    // first.
    m_print.Clear();
    // Mode 6 hands over no order, just as LogRows passes an empty one; in the other modes the
    // printout follows the screen.
    if (m_nSortMode != 6) m_print.SetOrder(DisplayOrder());
    m_print.SetNotRead(m_notRead);
    m_print.SetReadState(fmt::FailedReadLine(m_kind, m_bReadFailed, m_reader.Cancelled(), m_bEverRead));
    // The order, the units not read and the read state are all set before Build; the page count is
    // asked for only after it has succeeded. Returning false reports that there is nothing to
    // print from.
    if (base::failed(m_print.Build(m_kind, &m_rows))) return false;
    info.minPage = 1;
    info.setMaxPage(m_print.PageCount());
    return true;
}

void CFmtAlarmViewBase::onPrepareDC(fw::PrintDC& dc, fw::PrintInfo&) {
    // Twips are 1/1440 inch, so sizes on the page do not depend on the printer's resolution. Both
    // origins are set back to the page corner.
    dc.setMapMode(fw::MapMode::Twips);
    dc.setWindowOrg(0, 0);
    dc.setViewportOrg(0, 0);
}

void CFmtAlarmViewBase::onPrint(fw::PrintDC& dc, fw::PrintInfo& info) {
    CQel* model = app() ? app()->GetModel() : nullptr;
    if (!model) return;
    // The page printer fetches its lines one at a time through the callback; false from it means
    // that line i could not be had.
    tesk::PrintNodeLinePage(dc, info, *model, m_print.GetLineCount(),
                            [this](std::size_t i, tesk::PrintCells& cells) {
                                return base::succeeded(m_print.GetLine(i, cells));
                            },
                            fmt::CFMTPf::kLinesPerPage);
}

void CFmtAlarmViewBase::onEndPrinting(fw::PrintDC&, fw::PrintInfo&) {
    m_print.Clear();
}

// A failed read adds its outcome to the title. If no read has ever succeeded, the bare window name
// is used, as in "Current Alarms - read failed"; later the last good title stays, since its list
// is still on the screen.
std::string CFmtAlarmViewBase::ReadTitle(const char* window, const std::string& goodTitle) const {
    if (!m_bReadFailed) return goodTitle;
    const std::string shown = m_bEverRead ? goodTitle : std::string(window);
    return shown + (m_reader.Cancelled() ? " - read cancelled" : " - read failed");
}

// ------------------------------------------------------------------------------ alarm log

int CFmtCurrentAlarmsLog::AskForLogFile() {
    return tesk::AskAndCreateLog(*this, "AlarmLog", "Current alarms log file", fw::kIconExclamation);
}

// False means that AppendToLog has already shown the message and closed the log; the caller only
// has to switch its own logging state off.
bool CFmtCurrentAlarmsLog::LogAlarms(const std::vector<CFMTAlarmObjUI>& rows, const std::vector<int>& order,
                                     const std::vector<std::string>& notRead) {
    return tesk::AppendToLog(*this, fmt::LogBlock(tesk::LocalTimeText(), rows, order, notRead));
}

// ------------------------------------------------------------------------------ current alarms

CFMTCurrentAlarmsView::CFMTCurrentAlarmsView(QWidget* parent) : CFmtAlarmViewBase(fmt::RowKind::Current, parent) {
    RegisterCommonCommands("Current alarms view export");
    m_pTimer = new QTimer(this);
    // Ticks once a second, so that the countdown in the status bar moves and a read that falls due
    // is noticed within about a second.
    m_pTimer->setInterval(1000);
    QObject::connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimerTick(); });
    // want is 0 for Acknowledge, which needs a row not yet acknowledged, 1 for Unacknowledge,
    // which needs an acknowledged one, and 2 for Information, which needs just a selected row.
    auto selected = [this](fw::CommandUi& ui, int want) {
        int i = -1;
        const bool has = m_pList->GetSelectedItem(i) && i >= 0 && i < static_cast<int>(m_rows.size());
        const bool ack = has && m_rows[static_cast<std::size_t>(i)].acknowledged;
        ui.enable(want == 0 ? has && !ack : want == 1 ? has && ack : has);
    };
    onCommand(kCmdMonitor, [this] { OnMonitor(); });
    onUpdate(kCmdMonitor, [this](fw::CommandUi& ui) {
        ui.enable(true);
        ui.setCheck(m_bMonitoring ? 1 : 0);
    });
    onCommand(kCmdRefresh, [this] { OnRefresh(); });
    onUpdate(kCmdRefresh, [](fw::CommandUi& ui) { ui.enable(true); });
    for (int id : {kCmdAcknowledge, kBarAcknowledge}) onCommand(id, [this] { OnAcknowledge(); });
    for (int id : {kCmdUnacknowledge, kBarUnacknowledge}) onCommand(id, [this] { OnUnacknowledge(); });
    for (int id : {kCmdInformation, kBarInformation}) onCommand(id, [this] { OnInformation(); });
    onCommand(kBarHelp, [this] { OnAlarmHelp(); });
    onUpdate(kCmdAcknowledge, [selected](fw::CommandUi& ui) { selected(ui, 0); });
    onUpdate(kCmdUnacknowledge, [selected](fw::CommandUi& ui) { selected(ui, 1); });
    onUpdate(kCmdInformation, [selected](fw::CommandUi& ui) { selected(ui, 2); });
    m_pList->onDoubleClicked = [this] { OnInformation(); };
    m_pList->onRightClicked = [this](const QPoint& p) {
        ShowContextMenu(p, {{kCmdAcknowledge, "&Acknowledge"},
                            {kCmdUnacknowledge, "&Unackowledge"},
                            {kCmdInformation, "&Information"},
                            {kCmdAlarmHelp, "A&larm Help"},
                            {kCmdFaultSettings, "&Fault Settings..."},
                            {kCmdMonitor, "&Monitor"},
                            {kCmdRefresh, "&Refresh"},
                            {kCmdExport, "&Export File..."},
                            {kCmdPrint, "&Print..."},
                            {kCmdPreview, "Print Pre&view"}});
    };
    // Kept as a function member, so what shows the text can be exchanged. This default blocks
    // until the dialog is closed.
    showTroubleshooting = [this](const std::string& text) {
        CFMTTroubleshootingInfoDlg dlg(this);
        dlg.SetText(text);
        dlg.exec();
    };
}

CFMTCurrentAlarmsView::~CFMTCurrentAlarmsView() {
    OnClose();
}

// Runs when the document closes and again from the destructor; the second run finds monitoring off
// and the reader stopped. The timer stops first, because Stop handles events while it waits and a
// tick could come in among them.
void CFMTCurrentAlarmsView::OnClose() {
    m_pTimer->stop();
    m_reader.Stop();
    // The core's timers stop with monitoring; the core itself stays for the connection.
    if (m_bMonitoring)
        if (CFMTCore* core = tesk::FaultCoreOf(lease())) core->StopMonitoring();
    m_bMonitoring = false;
}

// Null while the view is not inside its own kind of frame, so callers test it each time.
CFMTCurrentAlarmsChildWnd* CFMTCurrentAlarmsView::Frame() const {
    return dynamic_cast<CFMTCurrentAlarmsChildWnd*>(GetParentFrame());
}

// Updates all panes at once. A read of 0 leaves the old read time in place, and a wait of 0 with
// monitoring on makes the frame repaint at once.
void CFMTCurrentAlarmsView::Status(int read, int wait) {
    // A read that brought nothing does not stamp the list as read.
    if (m_bReadFailed || m_reader.Busy()) read = 0;
    if (CFMTCurrentAlarmsChildWnd* f = Frame()) f->UpdateStatusBar(read, m_bMonitoring, m_nInterval, wait);
}

void CFMTCurrentAlarmsView::OnInitialUpdate() {
    CRegistryInfo* s = tesk::AppSettings();
    m_nInterval = s ? s->m_nAlarmsRefreshRate : 60;
    m_nTimeFrame = s ? s->m_nMonitoringTimeFrame : 60;
    // A plain name for now; the count comes into the title once a read is over.
    if (m_pDoc) m_pDoc->SetTitle("Current Alarms");
    // The list counts as read once the read is over, not when it starts.
    RefreshAlarms([this] { Status(1, m_bMonitoring ? m_nWait : 0); });
    m_bLogging = s ? s->m_bAlarmLogging : false;
    if (s && s->m_bMonitoringOn) SetMonitoring(true);
    // The done step of RefreshAlarms changes the title only while this is set.
    m_bTitleUpdates = true;
    Status(0, 0);
    // The question comes after the first read has been started, so the node is already being read
    // while the user decides about the file.
    if (m_bLogging) m_bLogging = m_log.AskForLogFile() == 0;
    // After a No or a failed file the stored setting would still say that logging is on. It is
    // brought into line with what really happens, and the dialog bar is told.
    if (s && s->m_bAlarmLogging != m_bLogging) {
        s->m_bAlarmLogging = m_bLogging;
        if (CFMTCurrentAlarmsChildWnd* f = Frame(); f && f->Bar()) f->Bar()->ExchangeLoggingSetting(false);
    }
    ShowLogFile();
}

// The log object may hold a path even while logging is off, so the bar is given an empty one in
// that case.
void CFMTCurrentAlarmsView::ShowLogFile() {
    std::string path;
    if (m_bLogging) m_log.GetFilePath(path);
    if (CFMTCurrentAlarmsChildWnd* f = Frame(); f && f->Bar()) f->Bar()->ShowLogFile(path);
}

// Starts a read and returns at once; done runs after the list and title are up to date, and also
// when the read failed. If a read is already running nothing is started and done is not called.
void CFMTCurrentAlarmsView::RefreshAlarms(std::function<void()> done) {
    if (CFMTCurrentAlarmsChildWnd* f = Frame(); f && f->Bar()) f->Bar()->ApplyFarEndSelection();
    const tesk::FaultCoreLease hold = lease();
    // Shared by the thread's lambda and the done step, so it lives until the later of the two is
    // gone, even if the window closes in between.
    auto read = std::make_shared<ReadResult>();
    const bool started = m_reader.Start(
        [hold, read] {
            CFMTCore* core = tesk::FaultCoreOf(hold);
            if (!core) {
                read->noCore = true;
                return;
            }
            // A failed result does not end the work: units that did answer have their alarms in
            // the core, and these are copied out below. The window then works on the copies and
            // leaves the core's list to this thread.
            read->result = core->ReadCurrentAlarms();
            read->unread = core->GetUnreadUnits();
            const std::size_t n = core->GetCurrentAlarmCount();
            for (std::size_t i = 0; i < n; ++i) {
                CFMTAlarmObjUI row;
                if (base::succeeded(core->GetCurrentAlarm(row, i))) read->rows.push_back(std::move(row));
            }
        },
        [this, read, done] {
            fw::interaction().endWaitCursor();
            // Some units answered: their alarms are shown with the read time, the others' rows stay
            // marked as not read. A read that got nothing keeps the last list and its read time.
            const bool partial =
                !read->noCore && !m_reader.Cancelled() && base::failed(read->result) && !read->unread.empty();
            // With three units of which one is silent, the read fails but names one unread unit:
            // it is partial, m_bReadFailed stays false and the list is updated. If the result
            // fails and no unread unit is named, the whole read has failed.
            m_bReadFailed = read->noCore || m_reader.Cancelled() || (base::failed(read->result) && !partial);
            // Remembered before m_bEverRead is set below: the message says that older alarms are
            // shown only if there was an earlier read to take them from.
            const bool readBefore = m_bEverRead;
            if (read->noCore) {
                if (done) done();
                return;
            }
            if (!m_bReadFailed) {
                // Hop and unit together name a unit, as near and far units can share a number. The
                // merge uses these pairs to tell which old rows to keep.
                std::vector<std::pair<int, int>> unread;
                for (const FmtUnreadUnit& u : read->unread) unread.emplace_back(u.hop, u.unit);
                fmt::MergeCurrentAlarms(m_rows, read->rows, unread);
                m_notRead.clear();
                for (const FmtUnreadUnit& u : read->unread) m_notRead.push_back(u.name);
                m_bEverRead = true;
                SortAndFill();
            }
            if (m_bTitleUpdates && m_pDoc)
                m_pDoc->SetTitle(ReadTitle("Current Alarms", fmt::CurrentAlarmsTitle(m_rows.size(), m_notRead)));
            // Runs before the message, so the status bar and the log do not wait until the user
            // has closed the box.
            if (done) done();
            std::string what = ReadFailedText("the current alarms", read->result);
            if (partial)
                what = UnreadUnitsText("Could not read the current alarms of ", read->unread) +
                       (readBefore ? " Their alarms shown are from the last read." : " Their alarms are not shown.");
            const std::string failure = m_reader.FailureText(what);
            // While a message is open, monitoring can finish further failed reads. They show no
            // box of their own, so boxes do not pile up when a node stays silent.
            if (base::failed(read->result) && !failure.empty() && !m_bMessageShown) {
                m_bMessageShown = true;
                fw::interaction().message(failure, fw::kIconError);
                m_bMessageShown = false;
            }
        });
    // The done step is posted to this thread and so cannot run before this line; it ends the wait
    // cursor that is begun here.
    if (started) fw::interaction().beginWaitCursor();
}

void CFMTCurrentAlarmsView::LogRows() {
    // A read that failed logs nothing: the list is not what the node has now.
    if (!m_bLogging || m_bReadFailed) return;
    // Mode 6 passes an empty order, in the same way as printing leaves its order unset.
    if (m_log.LogAlarms(m_rows, m_nSortMode == 6 ? std::vector<int>{} : DisplayOrder(), m_notRead)) return;
    // The file could not be written (said): logging goes off, as the user's own switch would.
    m_bLogging = false;
    if (CRegistryInfo* s = tesk::AppSettings(); s && s->m_bAlarmLogging) {
        s->m_bAlarmLogging = false;
        if (CFMTCurrentAlarmsChildWnd* f = Frame(); f && f->Bar()) f->Bar()->ExchangeLoggingSetting(false);
    }
    ShowLogFile();
}

// Asks the user first where the main window wants a confirmation. The reads started by monitoring
// go straight to RefreshAlarms and skip that question.
void CFMTCurrentAlarmsView::OnRefresh() {
    CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr;
    if (main && !main->ConfirmReadFromNode()) return;
    RefreshAlarms([this] {
        Status(1, 0);
        LogRows();
    });
}

// Used by the menu, the stored setting at start-up and the end of the monitoring period, so the
// view, its timer and the core change state together.
void CFMTCurrentAlarmsView::SetMonitoring(bool on) {
    CFMTCore* core = tesk::FaultCoreOf(lease());
    CRegistryInfo* s = tesk::AppSettings();
    if (on) {
        m_nInterval = s ? s->m_nAlarmsRefreshRate : 60;
        // The time frame is kept in hours and handed to the core in seconds: the default of 60
        // becomes 60 * 3600 = 216000. The interval is in seconds already.
        m_nTimeFrame = s ? s->m_nMonitoringTimeFrame : 60;
        m_bMonitoring = true;
        m_pTimer->start();
        if (core) core->StartMonitoring(static_cast<unsigned>(m_nInterval), static_cast<unsigned>(m_nTimeFrame) * 3600u);
        // Nothing is read yet: the list keeps the time of its last read.
        Status(0, m_nInterval);
    } else {
        m_bMonitoring = false;
        m_pTimer->stop();
        if (core) core->StopMonitoring();
        Status(0, 0);
    }
    // Lets the toolbar show the new state, also when monitoring ended without a command from the
    // user.
    if (CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr) main->UpdateToolbars();
}

void CFMTCurrentAlarmsView::OnMonitor() {
    SetMonitoring(!m_bMonitoring);
}

// Polls the core once a second on the window's thread. The core only leaves a request; the read
// itself is started here, where the window's state may be touched.
void CFMTCurrentAlarmsView::OnTimerTick() {
    const tesk::FaultCoreLease hold = lease();
    CFMTCore* core = tesk::FaultCoreOf(hold);
    if (!core) return;
    CRegistryInfo* s = tesk::AppSettings();
    // Settings changed while monitoring is on take effect at the next tick, by stopping and
    // starting the core with both new values.
    if (m_bMonitoring && s &&
        (s->m_nAlarmsRefreshRate != m_nInterval || s->m_nMonitoringTimeFrame != m_nTimeFrame)) {
        m_nInterval = s->m_nAlarmsRefreshRate;
        m_nTimeFrame = s->m_nMonitoringTimeFrame;
        core->StopMonitoring();
        core->StartMonitoring(static_cast<unsigned>(m_nInterval), static_cast<unsigned>(m_nTimeFrame) * 3600u);
    }
    m_nWait = core->GetMonitoringCountdown();
    // 0 means nothing is due and only the countdown is shown, 1 asks for a read, and any other
    // value ends monitoring.
    switch (core->GetRequest()) {
        case 0: Status(0, m_nWait); break;
        case 1:
            // A read still running is not started twice; the request stays for the next tick.
            if (m_reader.Busy()) break;
            // Shows a wait of 0 while the read runs; its done step then sets the wait back to the
            // full interval and logs the rows.
            Status(0, 0);
            RefreshAlarms([this] {
                Status(1, m_nInterval);
                LogRows();
            });
            break;
        default: SetMonitoring(false); break;
    }
}

// Changes only this view's row and sends nothing to the node. Icon 2 becomes 6 and the row counts
// as acknowledged; called again on the same row, 6 becomes 2 and the mark is gone.
void CFMTCurrentAlarmsView::OnAcknowledge() {
    int i = -1;
    if (!m_pList->GetSelectedItem(i) || i < 0 || i >= static_cast<int>(m_rows.size())) return;
    CFMTAlarmObjUI& r = m_rows[static_cast<std::size_t>(i)];
    r.acknowledged = r.icon < 4 ? 1 : 0;
    r.icon = static_cast<std::uint8_t>(r.icon < 4 ? r.icon + 4 : r.icon - 4);
    // Only the icon of the line is redrawn. The list is not sorted again, so the row does not jump
    // away from the user.
    if (QTreeWidgetItem* item = m_pList->SelectedRowItem()) item->setIcon(0, CFMTAlarmsListCtrl::RowIcon(r.icon));
}

void CFMTCurrentAlarmsView::OnUnacknowledge() {
    int i = -1;
    if (!m_pList->GetSelectedItem(i) || i < 0 || i >= static_cast<int>(m_rows.size())) return;
    CFMTAlarmObjUI& r = m_rows[static_cast<std::size_t>(i)];
    // Only an acknowledged row goes on, so the 4 that acknowledging added is there to be taken
    // off: 6 goes back to 2.
    if (!r.acknowledged) return;
    r.acknowledged = 0;
    r.icon = static_cast<std::uint8_t>(r.icon - 4);
    if (QTreeWidgetItem* item = m_pList->SelectedRowItem()) {
        item->setIcon(0, CFMTAlarmsListCtrl::RowIcon(r.icon));
        item->setSelected(false);
    }
}

// The index can be ignored, because OnInformation looks up the selected row itself and OnAlarmHelp
// took its index from that same selection.
void CFMTCurrentAlarmsView::ReadInformationForHelp(int, const std::string& unitType) {
    OnInformation(true, unitType);
}

// Shows the node's troubleshooting text for the selected alarm, in the dialog or, with asHelp set,
// as part of the help page. The text is stored in the row, so a second request is answered without
// the node.
void CFMTCurrentAlarmsView::OnInformation(bool asHelp, const std::string& unitType) {
    int i = -1;
    if (!m_pList->GetSelectedItem(i) || i < 0 || i >= static_cast<int>(m_rows.size())) return;
    const tesk::FaultCoreLease hold = lease();
    if (!tesk::FaultCoreOf(hold)) return;
    // Works on a copy, since a refresh may replace m_rows before the text arrives.
    CFMTAlarmObjUI row = m_rows[static_cast<std::size_t>(i)];
    const int index = i;
    if (row.textRead) {
        if (asHelp)
            ShowAlarmHelpPage(row, unitType);
        else
            showTroubleshooting(row.troubleshootingText);
        return;
    }
    auto result = std::make_shared<std::pair<base::Result, CFMTAlarmObjUI>>(base::kOk, row);
    if (m_reader.Start(
            [hold, result] {
                // The core was tested above and the lease is held by this lambda, so the pointer
                // is not tested again here.
                result->first = tesk::FaultCoreOf(hold)->ReadTroubleshootingText(&result->second);
            },
            [this, result, index, asHelp, unitType] {
                fw::interaction().endWaitCursor();
                // The help page reports each failure on the page itself, whereas the dialog path
                // below uses message boxes. kNoText is checked by name, because it is an answer of
                // its own and not just another failed read.
                if (asHelp && (result->first == fmt::kNoText || base::failed(result->first))) {
                    // The help still shows what is known of the alarm, and a text the read did not
                    // get is not said to be one the node lacks.
                    std::string why;
                    // For kNoText the reason stays empty, and the page then says that the node
                    // gave no information. Any other outcome gets a reason, the node's refusal
                    // first.
                    if (result->first != fmt::kNoText) {
                        const std::string refusal = fmt::RefusalText(result->first);
                        why = !refusal.empty()         ? "the node refused to give it (the node answered: " +
                                                            refusal + ")."
                              : m_reader.Cancelled()   ? "the read was cancelled."
                              : m_reader.NodeSilent()  ? "the node does not answer."
                                                       : "the read failed.";
                    }
                    ShowAlarmHelpPage(result->second, unitType, why);
                    return;
                }
                if (result->first == fmt::kNoText) {
                    fw::interaction().message(
                        "There was no troubleshooting information for this alarm\n or the alarm has been "
                        "cancelled. Try to refresh the current alarms view.",
                        fw::kIconInformation);
                    return;
                }
                if (base::failed(result->first)) {
                    const std::string refusal = fmt::RefusalText(result->first);
                    const std::string failure = m_reader.FailureText(
                        refusal.empty() ? std::string("Could not read the alarm troubleshooting information.")
                                        : "Could not read the alarm troubleshooting information (the node "
                                          "answered: " + refusal + ").");
                    // The text is empty after a Cancel, and then nothing is shown.
                    if (!failure.empty()) fw::interaction().message(failure, fw::kIconError);
                    return;
                }
                std::string text = result->second.troubleshootingText;
                // The row may have gone with a refresh meanwhile: store only into the same alarm.
                if (index < static_cast<int>(m_rows.size()) &&
                    m_rows[static_cast<std::size_t>(index)].faultCode == result->second.faultCode &&
                    m_rows[static_cast<std::size_t>(index)].time == result->second.time) {
                    // Marked as read even if the text is empty, so the node is not asked for it
                    // again.
                    m_rows[static_cast<std::size_t>(index)].troubleshootingText = text;
                    m_rows[static_cast<std::size_t>(index)].textRead = 1;
                }
                if (asHelp)
                    ShowAlarmHelpPage(result->second, unitType);
                else
                    showTroubleshooting(text);
            }))
        fw::interaction().beginWaitCursor();
}

// The setting has already been changed when this runs; the view follows it. Switching on asks for
// a file, and if none results the setting is put back to off.
void CFMTCurrentAlarmsView::OnLoggingSwitch() {
    CRegistryInfo* s = tesk::AppSettings();
    if (s && s->m_bAlarmLogging)
        m_bLogging = m_log.AskForLogFile() == 0;
    else
        m_bLogging = false;
    if (s && s->m_bAlarmLogging != m_bLogging) {
        s->m_bAlarmLogging = m_bLogging;
        if (CFMTCurrentAlarmsChildWnd* f = Frame(); f && f->Bar()) f->Bar()->ExchangeLoggingSetting(false);
    }
    ShowLogFile();
}

// ------------------------------------------------------------------------------ alarm history

CFMTAlarmHistoryView::CFMTAlarmHistoryView(QWidget* parent) : CFmtAlarmViewBase(fmt::RowKind::History, parent) {
    RegisterCommonCommands("Alarm history view export");
    // The Clear History button gets its own enable rule, since it depends on the core and not on a
    // selected row.
    onCommand(kCmdRefresh, [this] { OnRefresh(); });
    onUpdate(kCmdRefresh, [](fw::CommandUi& ui) { ui.enable(true); });
    onCommand(kBarHistoryHelp, [this] { OnAlarmHelp(); });
    onCommand(kBarClearHistory, [this] { OnClearHistory(); });
    onUpdate(kBarClearHistory, [this](fw::CommandUi& ui) { ui.enable(CanClear()); });
    m_pList->onRightClicked = [this](const QPoint& p) {
        ShowContextMenu(p, {{kCmdAlarmHelp, "A&larm Help"},
                            {kCmdRefresh, "&Refresh"},
                            {kCmdExport, "&Export File..."},
                            {kCmdPrint, "&Print..."},
                            {kCmdPreview, "Print Pre&view"}});
    };
}

CFMTAlarmHistoryView::~CFMTAlarmHistoryView() {
    OnClose();
}

void CFMTAlarmHistoryView::OnClose() {
    m_reader.Stop();
    // The document's close and the destructor both come here. Without this guard the later call
    // would empty the core's history list a second time, perhaps after a newly opened history
    // window had filled it.
    if (m_bClosed) return;
    m_bClosed = true;
    m_rows.clear();
    if (CFMTCore* core = tesk::FaultCoreOf(lease())) core->ClearAlarmList(1);
}

bool CFMTAlarmHistoryView::CanClear() const {
    CFMTCore* core = tesk::FaultCoreOf(lease());
    return core && core->CanClearAlarmHistory();
}

void CFMTAlarmHistoryView::OnInitialUpdate() {
    if (m_pDoc) m_pDoc->SetTitle("Alarm History");
    // Makes the next read initialise the core first.
    m_bInitDone = false;
    RefreshHistory([this] {
        if (auto* f = dynamic_cast<CFMTAlarmHistoryChildWnd*>(GetParentFrame()); f && !m_bReadFailed)
            f->UpdateReadTime();
        // Whether the history can be cleared is asked after the read, so the button follows what
        // the core knows by then.
        if (auto* f = dynamic_cast<CFMTAlarmHistoryChildWnd*>(GetParentFrame()); f && f->Bar())
            if (QWidget* b = f->Bar()->Control(kBarClearHistory)) b->setEnabled(CanClear());
    });
}

void CFMTAlarmHistoryView::RefreshHistory(std::function<void()> done) {
    if (auto* f = dynamic_cast<CFMTAlarmHistoryChildWnd*>(GetParentFrame()); f && f->Bar())
        f->Bar()->ApplyFarEndSelection();
    const tesk::FaultCoreLease hold = lease();
    auto read = std::make_shared<ReadResult>();
    // Taken on the window's thread and passed by value. Only the first read after OnInitialUpdate
    // calls Init, and it does so on the reader thread, ahead of the node commands.
    const bool init = !m_bInitDone;
    m_bInitDone = true;
    const bool started = m_reader.Start(
        [hold, read, init] {
            CFMTCore* core = tesk::FaultCoreOf(hold);
            if (!core) {
                read->noCore = true;
                return;
            }
            if (init) core->Init();
            read->result = core->ReadAlarmHistory();
            read->unread = core->GetUnreadHistoryUnits();
            const std::size_t n = core->GetHistoryAlarmCount();
            for (std::size_t i = 0; i < n; ++i) {
                CFMTAlarmObjUI row;
                if (base::succeeded(core->GetHistoryAlarm(row, i))) read->rows.push_back(std::move(row));
            }
        },
        [this, read, done] {
            fw::interaction().endWaitCursor();
            // Some units answered: the list shows what they logged, with the read time, and the
            // message names the others. A read that got nothing keeps the last list.
            const bool partial =
                !read->noCore && !m_reader.Cancelled() && base::failed(read->result) && !read->unread.empty();
            m_bReadFailed = read->noCore || m_reader.Cancelled() || (base::failed(read->result) && !partial);
            const bool readBefore = m_bEverRead;
            if (!read->noCore) {
                if (!m_bReadFailed) {
                    // The list is replaced as a whole; unlike the current alarms, nothing is
                    // merged from the rows shown before.
                    m_rows = read->rows;
                    for (CFMTAlarmObjUI& r : m_rows) fmt::SetSeverityTexts(r, fmt::RowKind::History);
                    m_notRead.clear();
                    for (const FmtUnreadUnit& u : read->unread) m_notRead.push_back(u.name);
                    m_bEverRead = true;
                    SortAndFill();
                }
                if (m_pDoc)
                    m_pDoc->SetTitle(ReadTitle("Alarm History", fmt::HistoryTitle(m_rows.size(), m_notRead)));
            }
            // Called before any message, so the read time and the button are right while the box
            // is open. It runs after a failed read too, so the callbacks check m_bReadFailed
            // before they stamp the time.
            if (done) done();
            const std::string failure = m_reader.FailureText(
                partial ? UnreadUnitsText("Could not read the alarm history of ", read->unread) +
                              (readBefore ? " Their events since the last read are not shown."
                                          : " Their events are not shown.")
                        : ReadFailedText("the alarm history", read->result));
            if (base::failed(read->result) && !failure.empty())
                fw::interaction().message(failure, fw::kIconError);
        });
    if (started) fw::interaction().beginWaitCursor();
}

void CFMTAlarmHistoryView::OnRefresh() {
    CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr;
    if (main && !main->ConfirmReadFromNode()) return;
    RefreshHistory([this] {
        if (auto* f = dynamic_cast<CFMTAlarmHistoryChildWnd*>(GetParentFrame()); f && !m_bReadFailed)
            f->UpdateReadTime();
    });
}

// Asks the user, clears on the reader thread, reports what was not cleared and then brings the
// list into line through AfterClear. The outcome is kept per unit, since some may clear while
// others refuse.
void CFMTAlarmHistoryView::OnClearHistory() {
    if (fw::interaction().message("This will clear the alarm history from each supported node in the network "
                                  "element.\n\nDo you want to continue?",
                                  fw::kYesNo | fw::kIconExclamation) != fw::IdYes)
        return;
    const tesk::FaultCoreLease hold = lease();
    if (!tesk::FaultCoreOf(hold)) return;
    auto result = std::make_shared<base::Result>(base::kOk);
    auto outcome = std::make_shared<FmtHistoryClear>();
    if (m_reader.Start(
            [hold, result, outcome] {
                CFMTCore* core = tesk::FaultCoreOf(hold);
                *result = core->ClearAlarmHistory();
                *outcome = core->GetHistoryClearOutcome();
            },
            [this, hold, result, outcome] {
                fw::interaction().endWaitCursor();
                // Tells a node that answered, even with a refusal, from one that did not. It
                // chooses the wording of the message and whether AfterClear may read again.
                const bool answered = tesk::HistoryClearAnswered(*result);
                if (*result != base::kOk) {
                    // A refusal is an answer: its reason, not a silent node.
                    const std::string failure =
                        answered ? tesk::HistoryNotClearedText(*result)
                                 : m_reader.FailureText("Clearing History Level Alarms Failed!");
                    // A cancelled clear gives an empty failure text, and then the list of units is
                    // not shown either.
                    const std::string units = NotClearedUnitsText(*outcome);
                    if (!failure.empty())
                        fw::interaction().message(failure + (units.empty() ? "" : "\n\n" + units),
                                                  fw::kIconInformation);
                }
                // The units asked before a refusal may have cleared theirs: the next read
                // asks for the whole history, at once while the node answers.
                if (CFMTCore* core = tesk::FaultCoreOf(hold)) core->ClearAlarmList(1);
                // Comes after ClearAlarmList, because it may start a new read, which has to find
                // the core's list already emptied.
                AfterClear(*outcome, answered);
            }))
        fw::interaction().beginWaitCursor();
}

// Also used by the shell's own clear command when this window is open. Rows of cleared units go in
// any case; a new read follows only if the node answered.
void CFMTAlarmHistoryView::AfterClear(const FmtHistoryClear& outcome, bool answered) {
    // The outcome lists near units by number alone. With unit 3 cleared, a row of hop 0, unit 3
    // goes, while a row of hop 2, unit 3 belongs to a far node and stays.
    const auto cleared = [&outcome](const CFMTAlarmObjUI& r) {
        return r.hop == 0 && std::find(outcome.cleared.begin(), outcome.cleared.end(), int(r.unit)) != outcome.cleared.end();
    };
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), cleared), m_rows.end());
    if (answered) {
        // Filled before the refresh, because the user may decline the read or it may fail, and the
        // cleared rows must be gone even then.
        SortAndFill();
        OnRefresh();
        return;
    }
    // Nothing cleared: the list stands as the node still holds it.
    if (outcome.cleared.empty()) return;
    // Not read again: what is still listed is from the read before, and its units are named.
    for (CFMTAlarmObjUI& r : m_rows) r.unread = 1;
    // Adds each name once and skips empty ones, so a unit that was not cleared and still has rows
    // is not listed twice in the title, export and printout.
    auto name = [this](const std::string& n) {
        if (!n.empty() && std::find(m_notRead.begin(), m_notRead.end(), n) == m_notRead.end()) m_notRead.push_back(n);
    };
    for (const FmtUnreadUnit& u : outcome.notCleared) name(u.name);
    for (const CFMTAlarmObjUI& r : m_rows) name(r.unitName);
    SortAndFill();
    if (m_pDoc) m_pDoc->SetTitle(ReadTitle("Alarm History", fmt::HistoryTitle(m_rows.size(), m_notRead)));
}

// ------------------------------------------------------------------------------ frames

CFMTCurrentAlarmsChildWnd::CFMTCurrentAlarmsChildWnd() {
    m_pStatus = new QStatusBar;
    // Pane 0 is an empty label of width 0; pane 1 shows the read time, pane 2 the interval and
    // pane 3 the wait or that monitoring is off.
    for (int i = 0; i < 4; ++i) {
        m_panes[i] = new QLabel;
        m_pStatus->addWidget(m_panes[i]);
    }
    m_panes[0]->setFixedWidth(0);
    m_pStatus->setSizeGripEnabled(false);
    m_pPort = new fw::MessagePort(this);
    // The view is looked up when the message arrives, so one that comes before a view is set does
    // nothing.
    m_pPort->on(tesk::msgAlarmLoggingEnabled, [this](std::uintptr_t, std::intptr_t) -> std::intptr_t {
        if (auto* v = dynamic_cast<CFMTCurrentAlarmsView*>(GetView())) v->OnLoggingSwitch();
        return 0;
    });
    resize(900, 420);
}

void CFMTCurrentAlarmsChildWnd::SetView(QWidget* view) {
    // The base class runs first, because the layout taken from widget() is needed below. The
    // status bar is added to it after the dialog bar has been created.
    CBaseFrame::SetView(view);
    CreateDlgBar(CAlarmMeasurementTestsWndDlgBar::TemplateOf(0));
    if (auto* layout = widget() ? qobject_cast<QVBoxLayout*>(widget()->layout()) : nullptr) layout->addWidget(m_pStatus);
    // A read that waits on the node shows so, with its Cancel.
    if (auto* v = dynamic_cast<CFmtAlarmViewBase*>(view))
        m_pStatus->addPermanentWidget(v->Reader().Indicator(m_pStatus));
    FitHeightToBar();
}

// Only a non-zero read stamps the time; 0 keeps the time of the last good read on show.
void CFMTCurrentAlarmsChildWnd::UpdateStatusBar(int read, int monitoring, int rate, int wait) {
    if (read) m_panes[1]->setText(QString::fromLatin1(("Read  " + tesk::LocalTimeText()).c_str()));
    m_panes[2]->setText(fw::toQ("Interval " + base::countText(rate, "sec")));
    m_panes[3]->setText(monitoring ? fw::toQ("Wait " + base::countText(wait, "sec")) : QStringLiteral("Monitoring is OFF"));
    if (GetDlgBar()) GetDlgBar()->ShowCommandChecks();
    // Paints at once and does not wait for the event loop, so the zero is visible before the read
    // that follows gets under way.
    if (monitoring && wait == 0) repaint();
}

QString CFMTCurrentAlarmsChildWnd::PaneText(int pane) const {
    return pane >= 0 && pane < 4 ? m_panes[pane]->text() : QString();
}

CFMTAlarmHistoryChildWnd::CFMTAlarmHistoryChildWnd() {
    m_pStatus = new QStatusBar;
    auto* first = new QLabel;
    first->setFixedWidth(0);
    m_pStatus->addWidget(first);
    m_pRead = new QLabel;
    m_pStatus->addWidget(m_pRead);
    m_pStatus->setSizeGripEnabled(false);
    resize(900, 420);
}

void CFMTAlarmHistoryChildWnd::SetView(QWidget* view) {
    CBaseFrame::SetView(view);
    CreateDlgBar(CAlarmMeasurementTestsWndDlgBar::TemplateOf(1));
    if (auto* layout = widget() ? qobject_cast<QVBoxLayout*>(widget()->layout()) : nullptr) layout->addWidget(m_pStatus);
    if (auto* v = dynamic_cast<CFmtAlarmViewBase*>(view))
        m_pStatus->addPermanentWidget(v->Reader().Indicator(m_pStatus));
    FitHeightToBar();
}

// Called only after a read that brought something, so the time shown belongs to the list on the
// screen.
void CFMTAlarmHistoryChildWnd::UpdateReadTime() {
    m_pRead->setText(QString::fromLatin1(("Read  " + tesk::LocalTimeText()).c_str()));
}

QString CFMTAlarmHistoryChildWnd::PaneText() const {
    return m_pRead->text();
}

CFMTTroubleshootingInfoDlg::CFMTTroubleshootingInfoDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Troubleshooting information");
    auto* layout = new QVBoxLayout(this);
    m_pText = new QTextEdit(this);
    m_pText->setReadOnly(true);
    layout->addWidget(m_pText);
    auto* close = new QPushButton("Close", this);
    QObject::connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(420, 260);
}

void CFMTTroubleshootingInfoDlg::SetText(const std::string& text) {
    // Set as plain text, so characters in the node's text are not taken for formatting.
    m_pText->setPlainText(latin1(text));
}

// ------------------------------------------------------------------------------ installation

namespace {

// Closing the document closes the view's work at once, not when the widget is finally deleted.
class CFmtAlarmDoc : public CapwDocument {
public:
    // One document class serves both windows; the casts find out which view it holds. The reader
    // is stopped before the base class closes the document.
    void OnCloseDocument() override {
        if (auto* v = dynamic_cast<CFMTCurrentAlarmsView*>(GetFirstView())) v->OnClose();
        if (auto* v = dynamic_cast<CFMTAlarmHistoryView*>(GetFirstView())) v->OnClose();
        CapwDocument::OnCloseDocument();
    }
};

}  // namespace

// Fills the fault core's factory, window slots 2 and 3 and the two history tools. Slot 3 has to
// stay the history window, since the clear tool below looks up its document by that number.
void tesk::installAlarmWindows() {
    shellSeams().cores[static_cast<std::size_t>(CoreKind::Fault)] = [](CTeskApp& a) -> std::unique_ptr<ShellCore> {
        return std::make_unique<CFmtShellCore>(a);
    };
    WindowClasses& current = shellSeams().windows[2];
    current.document = [] { return std::make_unique<CFmtAlarmDoc>(); };
    current.frame = [] { return new CFMTCurrentAlarmsChildWnd; };
    current.view = [](CapwDocument& doc) -> QWidget* {
        auto* view = new CFMTCurrentAlarmsView;
        view->m_pDoc = &doc;
        // Put off until the event loop runs, when the view has been returned to the shell and can
        // be placed in its frame. The view is the timer's context, so nothing is called if it is
        // deleted first.
        QTimer::singleShot(0, view, [view] { view->OnInitialUpdate(); });
        return view;
    };
    WindowClasses& history = shellSeams().windows[3];
    history.document = [] { return std::make_unique<CFmtAlarmDoc>(); };
    history.frame = [] { return new CFMTAlarmHistoryChildWnd; };
    history.view = [](CapwDocument& doc) -> QWidget* {
        auto* view = new CFMTAlarmHistoryView;
        view->m_pDoc = &doc;
        QTimer::singleShot(0, view, [view] { view->OnInitialUpdate(); });
        return view;
    };
    ToolSeams& tools = toolSeams();
    tools.canClearAlarmHistory = [] {
        CFMTCore* core = FaultCoreOf(lease());
        return core && core->CanClearAlarmHistory();
    };
    // Clears the history without needing an open history window. The return value is the clear's
    // result, and notCleared receives the sentence about the units left, which is empty if there
    // are none.
    tools.clearAlarmHistory = [](std::string& notCleared) {
        long r = 0;
        FmtHistoryClear outcome;
        {
            // The lease stays held until the outcome has been copied, so the core outlives the
            // worker's use of it.
            const FaultCoreLease hold = lease();
            CFMTCore* core = FaultCoreOf(hold);
            // Without a core it returns before notCleared is set, so the caller's string keeps
            // what it held.
            if (!core) return static_cast<long>(fmt::kNoLink);
            // The node is asked on the progress worker; the window stays alive meanwhile.
            CCallActor actor([core, &r] {
                // The clear's own result goes out through r; the actor reports 0, so that run
                // below tells only how the progress run itself ended.
                r = core->ClearAlarmHistory();
                return 0L;
            });
            // Each unit's history is cleared alone: a Cancel between them leaves no unit half cleared.
            CPrgs prgs(false, app() ? app()->GetMainFrame() : nullptr);
            prgs.SetActor(&actor);
            const long run = prgs.Send();
            // A Cancel replaces whatever the core returned, so the caller sees it as cancelled.
            // The outcome still names the units that were cleared before it.
            if (run == RESULT_CANCELLED) r = RESULT_CANCELLED;
            // Units asked before a refusal or a Cancel may have cleared theirs: the next read asks for
            // the whole history, as after the window's own clear.
            core->ClearAlarmList(1);
            outcome = core->GetHistoryClearOutcome();
        }
        notCleared = NotClearedUnitsText(outcome);
        // An open history window shows no event the node has cleared; a silent node is not asked again.
        CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr;
        CapwDocument* doc = main ? main->GetDocumentSlot(3) : nullptr;
        if (auto* view = doc ? dynamic_cast<CFMTAlarmHistoryView*>(doc->GetFirstView()) : nullptr)
            view->AfterClear(outcome, HistoryClearAnswered(r));
        return r;
    };
}
