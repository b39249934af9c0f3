/*
 * Lets the user pick measurements per unit, reads them from the node and lists, logs, prints and
 * exports the values. The dialog edits a copy of the core's catalogue and stores it back on OK;
 * the view takes its own copy when constructed, so the choice must be stored before the view is
 * made. RefreshList is the centre: it reads once behind a progress window or, while monitoring,
 * takes the core's results, and then refills the list and the log. A one-second tick watches the
 * core's countdown and the settings, and the frame shows the state in its status bar.
 */
#include "alarms-performance/PmMeasWindows.h"

#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <ctime>

#include "NodeModel/Qel.h"
#include "NodeModel/QelFile.h"
#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/PmShellCore.h"
#include "alarms-performance/core/PmResults.h"
#include "base/Clock.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/TeskApp.h"
#include "shell/files/ExportDialog.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/NodePagePrint.h"
#include "shell/progress/Prgs.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"
#include "ui/Text.h"

namespace {

enum : int {
    kCmdMonitorMeasurements = 32129,
    kMeasurementsHelp = 136578,
    kSelectMeasurementsHelp = 136579,
    kStrCreatingDb = 5716,
    kStrRefreshing = 5760,
    kStrReadingMeasurements = 5761,
};

std::int64_t nowSeconds() {
    return base::nowMs() / 1000;
}

}  // namespace

// ------------------------------------------------------------------------------ shared

CQelPmLabels tesk::PmMeasLabels() {
    return CQelPmLabels(app() ? app()->GetModel() : nullptr, app() ? app()->GetCommCore() : nullptr);
}

std::string tesk::PmMeasSbText(PmLabelSource& labels, const CPMMeasurement& slot, bool& known) {
    std::string name;
    known = true;
    // A unit number of 1000 or more is two numbers in one: 2003 asks FarSbName for 2 and 3. On
    // that path known stays true and the name is returned as the lookup left it.
    if (slot.unit >= 1000) {
        labels.FarSbName(slot.unit / 1000, slot.unit % 1000, slot.sb, name);
        return name;
    }
    if (base::failed(labels.SbName(slot.unit, slot.sb, name))) {
        // Its number keeps two unknown sub-blocks of one unit apart.
        known = false;
        return "Unknown Supervision Block " + std::to_string(slot.sb);
    }
    return name;
}

// ------------------------------------------------------------------------------ selection dialog

CPMSelectMeasurementDlg::CPMSelectMeasurementDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Select Measurements");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select items from the list", this));
    m_pTree = new CPMCheckedTreeCtrl(this);
    m_pTree->setHeaderHidden(true);
    layout->addWidget(m_pTree);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    QPushButton* help = tesk::help::addHelp(*this, kSelectMeasurementsHelp);  // and F1
    ok->setDefault(true);
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, help}) buttons->addWidget(b);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, this, [this] {
        if (OnOK()) accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 460);
}

const CPMSelectMeasurementDlg::CPMItemData& CPMSelectMeasurementDlg::DataOf(QTreeWidgetItem* item) const {
    // Each row carries its index into m_map under Qt::UserRole. The at() throws for an index
    // outside the map, so no row may be looked up once m_map is cleared.
    return m_map.at(static_cast<std::size_t>(item->data(0, Qt::UserRole).toInt()));
}

QTreeWidgetItem* CPMSelectMeasurementDlg::Add(QTreeWidgetItem* parent, const std::string& text, int slot, int kind) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pTree);
    item->setText(0, fw::toQ(text));
    // The size before the push_back is the index of the entry added next, so the two lines must
    // stay in this order. The first row gets 0, the second 1.
    item->setData(0, Qt::UserRole, static_cast<int>(m_map.size()));
    m_map.push_back({slot, kind});
    CPMCheckedTreeCtrl::InitItem(item);
    return item;
}

// Builds the tree unit by unit from the core's catalogue. It returns false only when the database
// update failed, and DoModal then shows nothing. Without a core or a node model the dialog still
// opens, with an empty tree that OnOK refuses.
bool CPMSelectMeasurementDlg::Init() {
    m_pTree->clear();
    m_map.clear();
    CPMCore* core = tesk::AppPmCore();
    if (!core || !app() || !app()->GetModel()) return true;
    if (core->IsEquipmentChanged() && !tesk::RunPmDatabase(*core, true, this)) return false;
    std::vector<int> units;
    core->GetUnits(units);
    core->GetCatalog(CPMCore::kMeasurements, m_slots);
    CQelPmLabels labels = tesk::PmMeasLabels();
    for (int unit : units) {
        QTreeWidgetItem* root = nullptr;
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            const CPMMeasurement& s = m_slots[i];
            if (s.unit != unit) continue;
            // The rows remember this position in m_slots, so m_slots must not be reordered or
            // shortened while the tree is in use.
            const int slot = static_cast<int>(i);
            // The unit's row is made with its first measurement, so a unit that has none does not
            // appear.
            if (!root) root = Add(nullptr, PmUnitTitle(labels, unit), slot, kUnit);
            bool known = true;
            const std::string sb = tesk::PmMeasSbText(labels, s, known);
            // Named by its measurement too, so the entries of one sub-block differ.
            const std::string text = sb + ": " + PmNameText(s);
            // Bit 0 of attr[1] stands for the 15-minute history and bit 1 for the 24-hour one. A
            // value of 3 gives a group with three children; 2 gives "Current value" and "24h
            // History"; with neither bit the measurement is a single leaf.
            const bool has15 = (s.item.attr[1] & 1) != 0;
            const bool has24 = (s.item.attr[1] & 2) != 0;
            if (!has15 && !has24) {
                Add(root, text, slot, kLatest);
                continue;
            }
            // A measurement with histories: its current value is a child of its own, so each of the
            // three can be chosen.
            QTreeWidgetItem* group = Add(root, text, slot, kGroup);
            Add(group, "Current value", slot, kLatestChild);
            if (has15) Add(group, "15min History", slot, k15Min);
            if (has24) Add(group, "24h History", slot, k24h);
        }
    }
    m_pTree->expandAll();
    if (!m_bPreset) return true;
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
        Walk(m_pTree->topLevelItem(i), [this](QTreeWidgetItem* item, const CPMItemData& d) {
            const CPMMeasurement& s = m_slots[static_cast<std::size_t>(d.slot)];
            // Both kinds of current-value leaf, kLatest and kLatestChild, fall through to
            // wantLatest. The test for kUnchecked below keeps a leaf that is already ticked from
            // being updated again.
            const bool want = d.kind == k15Min ? s.want15Min : d.kind == k24h ? s.want24h : s.wantLatest;
            if (want && CPMCheckedTreeCtrl::GetState(item) == CPMCheckedTreeCtrl::kUnchecked)
                m_pTree->UpdateItemAndAncestors(item, CPMCheckedTreeCtrl::kUnchecked);
        });
    return true;
}

// Calls leaf only for rows that stand for one readable value. Unit and group rows have no want
// flag of their own, so they are only descended into; Init and OnOK both depend on that when they
// map a kind to a flag.
void CPMSelectMeasurementDlg::Walk(QTreeWidgetItem* item,
                                   const std::function<void(QTreeWidgetItem*, const CPMItemData&)>& leaf) {
    const CPMItemData& d = DataOf(item);
    if (d.kind == kUnit || d.kind == kGroup) {
        for (int i = 0; i < item->childCount(); ++i) Walk(item->child(i), leaf);
        return;
    }
    leaf(item, d);
}

// Copies the ticks into m_slots and hands them to the core. False keeps the dialog open, as the OK
// button accepts only on true.
bool CPMSelectMeasurementDlg::OnOK() {
    CPMCore* core = tesk::AppPmCore();
    if (m_pTree->topLevelItemCount() == 0 || !core || !app() || !app()->GetModel()) return false;
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
        Walk(m_pTree->topLevelItem(i), [this](QTreeWidgetItem* item, const CPMItemData& d) {
            CPMMeasurement& s = m_slots[static_cast<std::size_t>(d.slot)];
            // An unticked leaf writes 0 just as a ticked one writes 1; otherwise a choice taken
            // away in a preset dialog would stay selected.
            const std::uint8_t on = CPMCheckedTreeCtrl::GetState(item) == CPMCheckedTreeCtrl::kChecked ? 1 : 0;
            (d.kind == k15Min ? s.want15Min : d.kind == k24h ? s.want24h : s.wantLatest) = on;
        });
    bool any = false;
    for (const CPMMeasurement& s : m_slots) any = any || s.wantLatest || s.want15Min || s.want24h;
    if (!any) {
        fw::interaction().message("You must select at least one measurement", fw::kIconError);
        return false;
    }
    // Reached only with at least one flag set, so a refused OK leaves the core's catalogue as it
    // was.
    core->SetCatalog(CPMCore::kMeasurements, m_slots);
    // The rows still hold indexes into this map, so after a successful OK the tree can be used
    // again only once Init has rebuilt it.
    m_map.clear();
    return true;
}

int CPMSelectMeasurementDlg::DoModal() {
    if (!Init()) return fw::IdCancel;
    return exec() == QDialog::Accepted ? fw::IdOk : fw::IdCancel;
}

// ------------------------------------------------------------------------------ log

int CPMMeasurementLog::AskAndCreate() {
    return tesk::AskAndCreateLog(*this, "MeasurementLog", "Measurement log file", fw::kIconQuestion);
}

// Writes one block, the header for the given time and then the lines. The view takes false as a
// failed write and stops logging.
bool CPMMeasurementLog::Flush(const std::vector<std::string>& lines, const std::string& localTime) {
    std::vector<std::string> all = PmMeasLogHeader(localTime);
    // The writer puts the blank line that opens the block.
    all.erase(all.begin());
    all.insert(all.end(), lines.begin(), lines.end());
    return tesk::AppendToLog(*this, all);
}

// ------------------------------------------------------------------------------ view

CPMMeasurementView::CPMMeasurementView(QWidget* parent) : CBaseView(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName("100");
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setUniformRowHeights(true);
    // The times are the node's own (its records and readings), which can differ from the computer's.
    m_pList->setHeaderLabels({"Unit", "Name", "Value", "Time (node clock)"});
    // A latest value of an item with history is its last finished interval's: the time is that interval's.
    m_pList->headerItem()->setToolTip(
        3,
        "By the node's own clock: when the node took the value; a value of a finished 15-minute or "
        "24-hour interval carries that interval's time");
    // Wide enough for "No results ready" and a unit with its sub-block.
    const int widths[] = {200, 120, 130, 150};
    for (int i = 0; i < 4; ++i) m_pList->setColumnWidth(i, widths[i]);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_pList, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& p) { ShowContextMenu(m_pList->viewport()->mapToGlobal(p)); });
    layout->addWidget(m_pList);
    setFocusProxy(m_pList);
    resize(560, 300);
    m_pTimer = new QTimer(this);
    // This tick only polls and redraws the countdown. The time between two readings is counted by
    // the core, which gets m_nInterval when monitoring starts.
    m_pTimer->setInterval(1000);
    QObject::connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimerTick(); });

    onCommand(kCmdMonitorMeasurements, [this] { OnMonitor(); });
    onUpdate(kCmdMonitorMeasurements, [this](fw::CommandUi& ui) {
        ui.enable(true);
        ui.setCheck(m_bMonitoring ? 1 : 0);
    });
    onCommand(kCmdRefresh, [this] { OnRefresh(); });
    onUpdate(kCmdRefresh, [](fw::CommandUi& ui) { ui.enable(true); });
    onCommand(kCmdReselect, [this] { OnReselect(); });
    onUpdate(kCmdReselect, [](fw::CommandUi& ui) { ui.enable(true); });
    onCommand(kCmdExport, [this] {
        CFioExporter<CPMMeasurementView> exporter(this);
        CFioExportDialog dlg(&exporter, "Measurement view export", this, "Export");
        dlg.DoModal();
    });
    onUpdate(kCmdExport, [this](fw::CommandUi& ui) { ui.enable(!m_slots.empty()); });
    onCommand(kCmdPrint, [this] { fw::printWithDialog(*this, this); });
    onCommand(kCmdPreview, [this] {
        std::unique_ptr<QPrintPreviewDialog> preview(fw::makePrintPreview(*this, this));
        preview->exec();
    });
    onUpdate(kCmdPrint, [](fw::CommandUi& ui) { ui.enable(true); });
    onUpdate(kCmdPreview, [](fw::CommandUi& ui) { ui.enable(true); });
    // OnReselect goes through this member, so the modal dialog can be replaced by another
    // function; a new choice is taken only when the function returns fw::IdOk.
    runSelection = [](CPMSelectMeasurementDlg& dlg) { return dlg.DoModal(); };

    // The window's own copy of the catalogue.
    if (CPMCore* core = tesk::AppPmCore()) core->GetCatalog(CPMCore::kMeasurements, m_slots);
}

CPMMeasurementView::~CPMMeasurementView() {
    OnClose();
}

// Runs when the document closes and again from the destructor, so it must bear a second call: the
// timer is then already stopped and m_bMonitoring is false. The timer is a child of the view,
// which Qt deletes only after this destructor body has run.
void CPMMeasurementView::OnClose() {
    m_pTimer->stop();
    CPMCore* core = tesk::AppPmCore();
    if (m_bMonitoring && core) core->StopMonitoring();
    m_bMonitoring = false;
    if (core) core->ClearSelection(CPMCore::kMeasurements);
}

bool CPMMeasurementView::OnCommandHelp() {
    fw::showHelp(kMeasurementsHelp);
    return true;
}

CPMMeasurementChildWnd* CPMMeasurementView::Frame() const {
    return dynamic_cast<CPMMeasurementChildWnd*>(GetParentFrame());
}

// A nonzero read stamps the current time in the status bar, while 0 leaves the time of the last
// read standing. Does nothing while the view has no frame.
void CPMMeasurementView::Status(int read, int monitoring, int wait) {
    if (CPMMeasurementChildWnd* f = Frame()) f->UpdateStatusBar(read, monitoring, m_nInterval, wait);
}

// Queued with a zero timer when the view is made, so it runs from the event loop and not inside
// the factory. The first read comes before the settings are taken over, and before monitoring or a
// log is started from them.
void CPMMeasurementView::OnInitialUpdate() {
    if (m_pDoc) m_pDoc->SetTitle("Measurements");
    const bool any = std::any_of(m_slots.begin(), m_slots.end(), PmMeasIsSelected);
    bool read = false;  // nothing chosen: nothing read
    if (any) {
        read = RefreshList();
    } else {
        m_pList->clear();
        new QTreeWidgetItem(m_pList, QStringList{"No selected measurements"});
    }
    CRegistryInfo* s = tesk::AppSettings();
    // The interval is in seconds and the time frame in hours (OnTimerTick multiplies it by 3600),
    // so the two defaults of 60 mean one minute and two and a half days.
    m_nInterval = s ? s->m_nMeasurementsRefresh : 60;
    m_nTimeFrame = s ? s->m_nMonitoringTimeFrame : 60;
    m_bLogging = s ? s->m_bMeasurementLogging : false;
    Status(read ? 1 : 0, 0, 0);
    // OnMonitor is a toggle, so this start relies on monitoring being off at this point.
    if (s && s->m_bMonitoringOn) OnMonitor();
    if (m_bLogging) {
        StartLog();
        // StartLog leaves m_bLogging false when no log file came of it. The stored setting and the
        // side bar then follow, so neither claims a log that is not being written.
        if (!m_bLogging && s) {
            s->m_bMeasurementLogging = false;
            if (CPMMeasurementChildWnd* f = Frame(); f && f->Bar()) f->Bar()->ExchangeLoggingSetting(false);
        }
    }
}

std::string CPMMeasurementView::LabelOf(const CPMMeasurement& slot) const {
    CQelPmLabels labels = tesk::PmMeasLabels();
    return PmTargetLabel(labels, slot);
}

// Reads the chosen values once, behind the progress window, and returns the core's result. The
// actor works on the local copy through a pointer, so the copy has to outlive Send.
long CPMMeasurementView::ReadFromNode() {
    CPMCore* core = tesk::AppPmCore();
    if (!core) return pm::kNoModel;
    // Read into a copy: a read that got nothing leaves the values of the last good one.
    std::vector<CPMMeasurement> read = m_slots;
    CPMMcProgressActor actor(*core);
    actor.SetTargets(&read);
    long r = 0;
    {
        // The inner block ends the progress object before the result is used, so the messages
        // RefreshList shows come after it is gone.
        CPrgs prgs(kStrReadingMeasurements, false, app() ? app()->GetMainFrame() : nullptr);
        prgs.SetActor(&actor);
        r = prgs.Send();
    }
    if (r >= 0) m_slots = std::move(read);
    return r;
}

// True only when a read gave results. A failed one goes through MarkReadFailed, which keeps the
// old values on show; without a core nothing changes at all.
bool CPMMeasurementView::RefreshList() {
    CPMCore* core = tesk::AppPmCore();
    if (!core) return false;
    if (core->IsEquipmentChanged()) {
        fw::interaction().message("Equipment structure changed. Do you want to refresh ?");
        // The database is brought up to date; the window keeps its choice for what is still there.
        if (!tesk::RunPmDatabase(*core, true, app() ? app()->GetMainFrame() : nullptr)) {
            MarkReadFailed(-1);
            return false;
        }
        core->ClearEquipmentChanged();
        std::vector<CPMMeasurement> fresh;
        core->GetCatalog(CPMCore::kMeasurements, fresh);
        for (CPMMeasurement& f : fresh)
            for (const CPMMeasurement& old : m_slots)
                if (old.unit == f.unit && old.sb == f.sb && old.item.id == f.item.id) {
                    f.wantLatest = old.wantLatest;
                    f.wantLatest2 = old.wantLatest2;
                    f.want15Min = old.want15Min;
                    f.want24h = old.want24h;
                }
        // The catalogue holds no values: a read that gets nothing shows the earlier read's.
        TakeEarlierValues(fresh);
        // TakeEarlierValues reads the old m_slots, so this move must come after it.
        m_slots = std::move(fresh);
        core->SetCatalog(CPMCore::kMeasurements, m_slots);
        if (m_bMonitoring) {
            // The core was started with the old slots and has to be started again with the new
            // ones. If that fails, m_bMonitoring is false afterwards and the code below makes a
            // plain read instead.
            core->StopMonitoring();
            StartCoreMonitoring();
        }
    }
    long r = 0;
    if (m_bMonitoring) {
        // While monitoring, the results go from the core straight into m_slots, without the copy
        // and the progress window of ReadFromNode.
        core->CopyMonitoredValidFlags(m_slots);
        r = core->GetMeasurementResults(m_slots);
    } else {
        r = ReadFromNode();
    }
    // Nothing new: no log entry, no read time; a monitoring pass says nothing on its own.
    if (r < 0) {
        if (!m_bMonitoring) tesk::TellPmRead(r, "The measurements", {});
        MarkReadFailed(r);
        return false;
    }
    m_bEverRead = true;
    m_bReadFailed = false;
    const std::vector<std::string> unread =
        PmUnreadItems(m_slots, [this](const CPMMeasurement& s) { return LabelOf(s); });
    // A Refresh says what it did not get; a monitoring pass keeps it with the values it shows.
    m_unread = m_bMonitoring ? unread : std::vector<std::string>{};
    // FillList and BuildPrintLines both read m_unread and the read flags, so those are set before
    // this point. After a plain read m_unread is empty, and the items that gave nothing are named
    // in the message at the end.
    FillList();
    if (m_bLogging && !m_log.Flush(PmMeasLogLines(BuildPrintLines()), tesk::LocalTimeText())) StopLogging();
    if (!m_bMonitoring) tesk::TellPmRead(r, "The measurements", unread);
    return true;
}

// Records why there are no new values and shows that above the old ones. The log gets the state
// line alone, since writing the old values again would look like a new reading.
void CPMMeasurementView::MarkReadFailed(long result) {
    m_bReadFailed = true;
    m_bReadCancelled = result == RESULT_CANCELLED;
    FillList();
    if (m_bLogging && !m_log.Flush({FailedReadLine()}, tesk::LocalTimeText())) StopLogging();
}

// An empty text means there is no state to show; FillList and BuildPrintLines both test for it
// before adding a line.
std::string CPMMeasurementView::FailedReadLine() const {
    return PmMeasFailedReadLine(m_bReadFailed, m_bReadCancelled, m_bEverRead);
}

// Rebuilds the whole list: the failed-read line first, then the items not read, then the values.
// BuildPrintLines puts its lines in the same order for the log, the printout and the export, so a
// change here usually needs one there.
void CPMMeasurementView::FillList() {
    CPMCore* core = tesk::AppPmCore();
    m_pList->clear();
    auto row = [this](const std::string& a, const std::string& b, const std::string& c,
                      const std::string& d) {
        new QTreeWidgetItem(m_pList, QStringList{fw::toQ(a), fw::toQ(b), fw::toQ(c), fw::toQ(d)});
    };
    std::vector<std::string> notes = PmMeasUnreadLines(m_unread);
    if (const std::string state = FailedReadLine(); !state.empty()) notes.insert(notes.begin(), state);
    for (const std::string& note : notes) {
        auto* item = new QTreeWidgetItem(m_pList, QStringList{fw::toQ(note)});
        // Qt applies the spanning only to an item that is already in a tree, which the constructor
        // above has seen to. The note can then run across all four columns.
        item->setFirstColumnSpanned(true);
        item->setToolTip(0, fw::toQ(note));
    }
    // Values never read are not shown as values.
    if (!m_bEverRead) return;
    for (const CPMMeasurement& s : m_slots) {
        if (!PmMeasIsSelected(s)) continue;
        const std::string label = LabelOf(s);
        if (s.wantLatest || s.wantLatest2)
            row(label, PmNameText(s), PmMeasCurrentText(s), PmMeasCurrentTime(s));
        // Kind 2 is the 15-minute history and kind 3 the 24-hour one. A target with its current
        // value, the 15-minute history and two records gives four rows: the value, the history's
        // head, "15min record 1" and "15min record 2".
        for (int kind : {2, 3}) {
            if (!(kind == 2 ? s.want15Min : s.want24h)) continue;
            std::vector<CPMMcData> records;
            // The records stay in the core and are fetched at each fill. Without a core, or with
            // no records, only the head row appears, and it is told that there are none.
            if (core) core->GetRecords(s, kind, records);
            row(label, PmNameText(s), PmMeasHistoryHeadText(s, kind, !records.empty()), "");
            for (std::size_t k = 0; k < records.size(); ++k)
                row("", (kind == 2 ? "15min record " : "24h record ") + std::to_string(k + 1),
                    PmMeasHistoryText(s, records[k], kind), PmMeasHistoryTime(s, records[k], kind));
        }
    }
}

// The common source of the log, the export and the printout. Before the first successful read it
// holds only the notes, just as the list does.
std::vector<CMcPrintLine> CPMMeasurementView::BuildPrintLines() const {
    CPMCore* core = tesk::AppPmCore();
    std::vector<CMcPrintLine> lines;
    if (const std::string state = FailedReadLine(); !state.empty()) lines.push_back({state, "", "", ""});
    for (const std::string& note : PmMeasUnreadLines(m_unread)) lines.push_back({note, "", "", ""});
    if (!m_bEverRead) return lines;
    std::vector<CMcPrintLine> rows = PmMeasBuildPrintLines(
        m_slots, [this](const CPMMeasurement& s) { return LabelOf(s); },
        [core](const CPMMeasurement& s, int kind, std::vector<CPMMcData>& records) {
            if (core) core->GetRecords(s, kind, records);
        });
    lines.insert(lines.end(), rows.begin(), rows.end());
    return lines;
}

void CPMMeasurementView::OnRefresh() {
    CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr;
    if (main && !main->ConfirmReadFromNode()) return;
    CPMCore* core = tesk::AppPmCore();
    if (!core) return;
    bool read = false;
    if (m_bMonitoring) {
        core->StopMonitoring();
        // With the flag off, RefreshList makes a plain read behind the progress window and tells
        // the user what it did not get. Left on, it would only take the core's monitored results.
        m_bMonitoring = false;
        read = RefreshList();
        // Monitoring goes on from this read, its wait whole again; a timer it could not get ends it.
        m_bMonitoring = true;
        StartCoreMonitoring();
        m_bWait = false;
        // StartCoreMonitoring clears m_bMonitoring when it fails, so the flag is asked again here
        // and not taken as true.
        Status(read ? 1 : 0, m_bMonitoring ? 1 : 0, m_bMonitoring ? m_nInterval : 0);
        return;
    }
    read = RefreshList();
    if (CRegistryInfo* s = tesk::AppSettings()) m_nInterval = s->m_nMeasurementsRefresh;
    Status(read ? 1 : 0, 0, 0);
}

void CPMMeasurementView::TakeEarlierValues(std::vector<CPMMeasurement>& chosen) const {
    // What the last read gave stays with its target, so a read that gets nothing still shows it as
    // the read before's; a part it never asked is named as not read until a read gets it. A unit
    // replaced by another kind is another target: nothing of the old unit's is its value.
    for (CPMMeasurement& s : chosen) {
        // Everything starts as not read, so a value survives only through a match below. If the
        // old choice had just the 15-minute history and the new one adds the 24-hour one,
        // history24Result stays at kNotReadYet.
        s.latestValid = s.history15Valid = s.history24Valid = 0;
        s.latestResult = s.history15Result = s.history24Result = pm::kNotReadYet;
        for (const CPMMeasurement& old : m_slots)
            if (m_bEverRead && old.unit == s.unit && old.unitType == s.unitType && old.sb == s.sb &&
                old.item.id == s.item.id) {
                if (old.wantLatest || old.wantLatest2) {
                    s.latest = old.latest;
                    s.latestValid = old.latestValid;
                    s.latestResult = old.latestResult;
                }
                if (old.want15Min) {
                    // Only the state of a history is carried over; its records are not in the
                    // slot, and FillList gets them from the core.
                    s.history15Valid = old.history15Valid;
                    s.history15Result = old.history15Result;
                }
                if (old.want24h) {
                    s.history24Valid = old.history24Valid;
                    s.history24Result = old.history24Result;
                }
            }
    }
}

// Opens the dialog with the window's own choice ticked. Cancel returns before anything in the view
// or its monitoring is touched.
void CPMMeasurementView::OnReselect() {
    CPMSelectMeasurementDlg dlg(this);
    dlg.SetSlots(m_slots);
    dlg.SetPreset();
    if (runSelection(dlg) != fw::IdOk) return;
    std::vector<CPMMeasurement> chosen = dlg.GetSlots();
    TakeEarlierValues(chosen);
    // The earlier values are taken from m_slots, so it is replaced only after that. The unread
    // list is then worked out from the new slots, so it is right even if the read that follows
    // fails.
    m_slots = std::move(chosen);
    m_unread = PmUnreadItems(m_slots, [this](const CPMMeasurement& s) { return LabelOf(s); });
    CPMCore* core = tesk::AppPmCore();
    if (m_bMonitoring && core) {
        if (CRegistryInfo* s = tesk::AppSettings()) m_nInterval = s->m_nMeasurementsRefresh;
        core->StopMonitoring();
        m_bMonitoring = false;
        RefreshList();
        m_bMonitoring = true;
        // The first read was a plain one. This second one runs with the flag set and takes the
        // core's monitored results, and it is left out when monitoring could not start.
        if (StartCoreMonitoring()) RefreshList();
    } else {
        RefreshList();
    }
}

// Carries out a switch the caller has already made in m_bMonitoring. A failed start sets that flag
// back to false, so it must be set before this call and not after.
void CPMMeasurementView::SetMonitoring(bool on) {
    CPMCore* core = tesk::AppPmCore();
    CRegistryInfo* s = tesk::AppSettings();
    if (on) {
        m_nInterval = s ? s->m_nMeasurementsRefresh : 60;
        m_nTimeFrame = s ? s->m_nMonitoringTimeFrame : 60;
        m_nStart = nowSeconds();
        // Nothing is read yet: the list keeps the time of its last read.
        Status(0, 1, m_nInterval);
        // The tick starts before the core does, because a failed start stops it again. The other
        // way round it would go on running with monitoring off.
        m_pTimer->start();
        StartCoreMonitoring();
    } else {
        if (core) core->StopMonitoring();
        m_pTimer->stop();
        Status(0, 0, 0);
        m_nStart = 0;
    }
}

void CPMMeasurementView::OnMonitor() {
    m_bMonitoring = !m_bMonitoring;
    SetMonitoring(m_bMonitoring);
    if (CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr) main->UpdateToolbars();
}

bool CPMMeasurementView::RestartMonitoring() {
    CPMCore* core = tesk::AppPmCore();
    if (!core) return false;
    core->StopMonitoring();
    return StartCoreMonitoring();
}

// Starts the core with the present interval and slots, so a change of either needs a new start. On
// failure, a missing core included, it undoes the flag, the tick and the status itself; callers
// only have to stop relying on monitoring.
bool CPMMeasurementView::StartCoreMonitoring() {
    CPMCore* core = tesk::AppPmCore();
    if (core && !base::failed(core->StartMonitoring(static_cast<unsigned>(m_nInterval), m_slots)))
        return true;
    // Without its timer no pass would ever come: monitoring is off, and the user is told.
    if (core) core->StopMonitoring();
    m_bMonitoring = false;
    m_pTimer->stop();
    m_nStart = 0;
    Status(0, 0, 0);
    if (CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr) main->UpdateToolbars();
    fw::interaction().message(
        "Monitoring could not be started: the program could not set up its timer. The "
        "values are read only when you refresh the window.",
        fw::kOk | fw::kIconExclamation);
    return false;
}

// Runs each second in a fixed order: changed settings first, then the end of the time frame, then
// new data, and the countdown only when none of these returned.
void CPMMeasurementView::OnTimerTick() {
    CPMCore* core = tesk::AppPmCore();
    if (!core || !m_bMonitoring) return;
    if (CRegistryInfo* s = tesk::AppSettings()) {
        if (s->m_nMeasurementsRefresh != m_nInterval) {
            m_nInterval = s->m_nMeasurementsRefresh;
            // On failure monitoring is already off and the user told, so the rest of the tick must
            // not show it as running.
            if (!RestartMonitoring()) return;
        }
        if (s->m_nMonitoringTimeFrame != m_nTimeFrame) {
            m_nTimeFrame = s->m_nMonitoringTimeFrame;
            // A changed time frame counts from now and not from the original start.
            m_nStart = nowSeconds();
        }
    }
    // The cast makes the product 64 bits wide. A frame of 60 hours ends monitoring 216000 seconds
    // after m_nStart; a frame of 0 ends it on the next tick. OnMonitor toggles, and the flag is
    // known to be on here.
    if (nowSeconds() >= m_nStart + static_cast<std::int64_t>(m_nTimeFrame) * 3600) {
        OnMonitor();
        return;
    }
    if (core->HasNewMonitoringData()) {
        Status(0, 1, 0);
        fw::WaitCursor wait;
        // A pass that got nothing leaves the list and its read time.
        const bool read = RefreshList();
        Status(read ? 1 : 0, 1, m_nInterval);
        m_bWait = false;
        return;
    }
    const int c = core->GetMonitoringCountdown();
    // Once the countdown has reached 1, m_bWait holds the display at 0 until the data has come,
    // even if the core is already counting the next interval: 3, 2, 1, 0, 0 and not 3, 2, 1, 60,
    // 59.
    if (c == 1) {
        Status(0, 1, 1);
        m_bWait = true;
    } else {
        Status(0, 1, m_bWait ? 0 : c);
    }
}

void CPMMeasurementView::StartLog() {
    // Logging stays off while the file is being asked for, so a read in that time writes nothing
    // to the log. Only a result of 0 turns it on.
    m_bLogging = false;
    m_bLogging = m_log.AskAndCreate() == 0;
    ShowLogFile();
}

// Ends logging after a failed write, and takes the stored setting and the side bar along so they
// do not show it as on.
void CPMMeasurementView::StopLogging() {
    m_bLogging = false;
    ShowLogFile();
    if (CRegistryInfo* s = tesk::AppSettings(); s && s->m_bMeasurementLogging) {
        s->m_bMeasurementLogging = false;
        if (CPMMeasurementChildWnd* f = Frame(); f && f->Bar()) f->Bar()->ExchangeLoggingSetting(false);
    }
}

void CPMMeasurementView::ShowLogFile() {
    std::string path;
    if (m_bLogging) m_log.GetFilePath(path);
    if (CPMMeasurementChildWnd* f = Frame(); f && f->Bar()) f->Bar()->ShowLogFile(path);
}

// Called when the frame is told that the logging setting changed, so the setting is already the
// wanted state. If StartLog gets no file the setting is put back to what m_bLogging says.
void CPMMeasurementView::OnLoggingSwitch() {
    CRegistryInfo* s = tesk::AppSettings();
    if (s && s->m_bMeasurementLogging)
        StartLog();
    else
        StopLog();
    ShowLogFile();
    if (s && s->m_bMeasurementLogging != m_bLogging) {
        s->m_bMeasurementLogging = m_bLogging;
        if (CPMMeasurementChildWnd* f = Frame(); f && f->Bar()) f->Bar()->ExchangeLoggingSetting(false);
    }
}

std::string CPMMeasurementView::ExportBytes(const std::string& extension) const {
    // Without a node model the ten header texts stay empty and the export still goes ahead.
    std::string texts[10];
    if (CQel* model = app() ? app()->GetModel() : nullptr) model->GetHeaderData(QelPrintDefault, texts);
    return PmMeasExportText(extension, std::vector<std::string>(texts, texts + 10), BuildPrintLines());
}

bool CPMMeasurementView::Export(CQelFile& file, const std::string& extension) {
    const std::string text = ExportBytes(extension);
    return file.Write(text.data(), text.size());
}

bool CPMMeasurementView::onPreparePrinting(fw::PrintInfo& info) {
    // The lines are taken once per print job. The page count and onPrint both use this copy, so a
    // monitoring pass during printing cannot shift lines between pages.
    m_print = BuildPrintLines();
    info.minPage = 1;
    info.setMaxPage(PmMeasPageCount(m_print.size()));
    return true;
}

void CPMMeasurementView::onPrepareDC(fw::PrintDC& dc, fw::PrintInfo&) {
    dc.setMapMode(fw::MapMode::Twips);
    dc.setWindowOrg(0, 0);
    dc.setViewportOrg(0, 0);
}

void CPMMeasurementView::onPrint(fw::PrintDC& dc, fw::PrintInfo& info) {
    CQel* model = app() ? app()->GetModel() : nullptr;
    if (!model || !tesk::AppPmCore()) return;
    // Each page is the column titles, a rule and its 25 lines.
    constexpr int kPageLines = kPmMeasLinesPerPage + 2;
    const int pages = PmMeasPageCount(m_print.size());
    tesk::PrintNodeLinePage(
        dc, info, *model, static_cast<std::size_t>(pages * kPageLines),
        [this](std::size_t i, tesk::PrintCells& cells) {
            // Row i counts through pages of equal length. With 27 rows to a page, row 30 is on
            // page 30 / 27 + 1 = 2 at k = 3, the second value line after the titles and the rule.
            // A short last page answers false for the rows it lacks.
            const std::vector<CMcPrintLine> page = PmMeasPageLines(m_print, static_cast<int>(i / kPageLines) + 1);
            const std::size_t k = i % kPageLines;
            if (k >= page.size()) return false;
            const CMcPrintLine& l = page[k];
            // The time starts clear of the longest status text ("No results ready").
            cells = {{l.label, 10}, {l.name, 3300}, {l.value, 5400}, {l.time, 7400}};
            return true;
        },
        kPageLines);
}

// The view is put on the command route ahead of the main window, and without a main window the
// menu works with the view's own handlers. An id of 0 means nothing was chosen.
void CPMMeasurementView::ShowContextMenu(const QPoint& global) {
    std::vector<fw::MenuItem> menu;
    for (auto [id, text] :
         std::initializer_list<std::pair<int, const char*>>{{kCmdMonitorMeasurements, "&Monitor"},
                                                            {kCmdReselect, "Re&select..."},
                                                            {kCmdRefresh, "&Refresh"},
                                                            {kCmdExport, "&Export File..."},
                                                            {kCmdPrint, "&Print..."},
                                                            {kCmdPreview, "Print Pre&view"}})
        menu.push_back(fw::MenuItem::command(id, text));
    fw::CommandRoute route;
    route.add(this);
    if (CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr) route.add(main);
    const int id = fw::trackPopupMenu(menu, route, global, this);
    if (id) route.execute(id);
}

// ------------------------------------------------------------------------------ frame

CPMMeasurementChildWnd::CPMMeasurementChildWnd() {
    m_pStatus = new QStatusBar;
    for (int i = 0; i < 4; ++i) {
        m_panes[i] = new QLabel;
        m_pStatus->addWidget(m_panes[i]);
    }
    // The first pane has no width and is never written; UpdateStatusBar uses panes 1 to 3.
    m_panes[0]->setFixedWidth(0);
    m_pStatus->setSizeGripEnabled(false);
    m_pPort = new fw::MessagePort(this);
    m_pPort->on(tesk::msgMeasurementLoggingEnabled, [this](std::uintptr_t, std::intptr_t) -> std::intptr_t {
        if (auto* v = dynamic_cast<CPMMeasurementView*>(GetView())) v->OnLoggingSwitch();
        return 1;
    });
    resize(820, 420);
}

void CPMMeasurementChildWnd::SetView(QWidget* view) {
    // The base class places the view first, as the frame's layout is looked up afterwards. The
    // status bar is added last, below the rest, and only if that layout is a QVBoxLayout.
    CBaseFrame::SetView(view);
    CreateDlgBar(CAlarmMeasurementTestsWndDlgBar::TemplateOf(2));
    if (auto* layout = widget() ? qobject_cast<QVBoxLayout*>(widget()->layout()) : nullptr) layout->addWidget(m_pStatus);
}

// The interval and wait panes are rewritten at each call, the read time only for a nonzero read.
// The arguments 0, 1, 60, 45 give "Interval 60 Secs" and "Wait 45 Secs" beside the old read time.
void CPMMeasurementChildWnd::UpdateStatusBar(int read, int monitoring, int rate, int wait) {
    if (read) m_panes[1]->setText(fw::toQ("Read  " + tesk::LocalTimeText()));
    m_panes[2]->setText(QStringLiteral("Interval %1 Secs").arg(rate));
    m_panes[3]->setText(monitoring ? QStringLiteral("Wait %1 Secs").arg(wait) : QStringLiteral("Monitoring is OFF"));
    if (GetDlgBar()) GetDlgBar()->ShowCommandChecks();
}

QString CPMMeasurementChildWnd::PaneText(int pane) const {
    return pane >= 0 && pane < 4 ? m_panes[pane]->text() : QString();
}
