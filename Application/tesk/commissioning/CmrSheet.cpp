/*
 * Takes the user through ticking measurements, naming a file, measuring, previewing and saving a
 * report on one node. The sheet owns the report data, the runners and the actors, and the pages
 * work on them through a reference to it. Next on the first page turns the ticks into read lists.
 * Next on the second runs those lists in a fixed order: optional counter reset, start values,
 * wait, item read, status scan. The third page builds the text and writes exactly that text on
 * Finish. A second pass after Back refills the same lists and starts a new run.
 */
#include "commissioning/CmrSheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <functional>

#include "CfgItems/CfgObject.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OkCancelRow.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/OpsSeams.h"
#include "shell/ops/OpsStrings.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/PrgsStrings.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;

namespace {

constexpr int kWarningIcon = 32515;

// The cancel code is tested by name, so a cancel counts as failed whatever its sign. Other results
// of zero or above count as success.
bool Failed(long r) {
    return r < 0 || r == RESULT_CANCELLED;
}

// A read whose result calls for the failure report: an error, or a cancel that left failed items.
bool ShowsFailures(long r, CQelProgressActor& actor) {
    // A plain error is reported even when no single item failed; a cancel is reported only when at
    // least one item had failed before it.
    return Failed(r) && (r != RESULT_CANCELLED || actor.GetCountOfFailedItems() > 0);
}

// One status scan of the node: it brings the radios' RX levels that the report prints.
class StatusScanActor : public CQelProgressActor {
public:
    StatusScanActor(CQelNe* ne, COvraCore* link) : m_ne(ne), m_link(link) {}
    // Without a node or a link there is nothing to scan; this test also guards the unchecked use
    // of m_ne in ActRefresh.
    bool IsRefreshNeeded() override { return m_ne && m_link; }
    long ActRefresh(CQelProgressInfo& progress) override {
        CQelProgressActor::ActRefresh(progress);
        bool changed = false;
        // The changed flag is dropped, because the report needs the levels whether or not they
        // moved. The scan's result is passed on as the action's own.
        return m_ne->ScanStatus(changed, m_link, progress, m_buffer.data());
    }

private:
    CQelNe* m_ne;
    COvraCore* m_link;
    // ScanStatus gets this as a bare pointer with no length, so check what it needs there before
    // making the array smaller.
    std::array<std::uint8_t, 4096> m_buffer{};
};

// What follows the reset question, in one window that opens as soon as it is answered: the counters'
// reset (when the user asked for it) and the time the node takes to settle them, both on the worker.
class PrepareActor : public CQelProgressActor {
public:
    // An empty function stands for "no reset wanted"; the settling time still runs then if it is
    // above zero.
    PrepareActor(std::function<long()> reset, int settleMs)
        : m_reset(std::move(reset)), m_settleMs(settleMs) {}
    // With neither a reset nor a settling time there is no work to do.
    bool IsSendNeeded() override { return m_reset || m_settleMs > 0; }
    // The reset comes before the countdown, since the countdown gives the node time to settle what
    // the reset changed.
    long ActSend(CQelProgressInfo& progress) override {
        CQelProgressActor::ActSend(progress);
        if (m_reset) {
            progress.SetActionString(tesk::PrgsStr(static_cast<std::uint32_t>(tesk::cmr::kResettingText)), 1);
            resetResult = m_reset();
        }
        // Cancel ends the reset's wait on the node (as cancelled) and the settling time.
        if (m_settleMs > 0 && progress.GetContinueFlag())
            tesk::RunCountdown(progress, m_settleMs, tesk::cmr::kSettleText, false, true);
        // Zero is returned even after a failed reset, whose result travels through resetResult
        // instead. A failed reset is therefore told to the user but does not stop the measurement;
        // only a cancel does.
        return 0;
    }
    // Atomic because the worker writes it and the dialog's side reads it. It stays 0 when no reset
    // was run.
    std::atomic<long> resetResult{0};

private:
    std::function<long()> m_reset;
    int m_settleMs;
};

std::tm LocalNow() {
    const std::time_t now = base::wallNow();
    std::tm t{};
    // localtime_r fills the caller's struct, not the static buffer that localtime shares between
    // its callers.
    localtime_r(&now, &t);
    return t;
}

}  // namespace

// ---- page base -----------------------------------------------------------------------------------

CCrptPropertyPage::CCrptPropertyPage(int dialogId, CCrptPropertySheet& sheet)
    : fw::PropertyPage(dialogId, "Commissioning Report"), m_report(sheet) {
    // The page's text uses the whole width: there is no picture to show beside it.
    m_column = new QVBoxLayout(this);
}

// Only keeps the two numbers; the layout of the page does not change.
void CCrptPropertyPage::SetPicture(int pictureId, int frameId) {
    m_picture = pictureId;
    m_frame = frameId;
}

// ---- item selection ------------------------------------------------------------------------------

CCrptItemSelPropPage::CCrptItemSelPropPage(CCrptPropertySheet& sheet) : CCrptPropertyPage(410, sheet) {
    Column()->addWidget(
        tesk::WrappedLabel(this,
                           "Choose the items from the list below which you would like included in the "
                           "Commissioning Report."));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    Column()->addWidget(line);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The order of the rows must stay that of data.measurements, because onWizardNext pairs row i
    // with measurement i.
    m_list->setSortingEnabled(false);
    addControl(kList, m_list);
    Column()->addWidget(m_list, 1);
}

// The lists must be filled before the rows are made from them.
bool CCrptItemSelPropPage::onInitDialog() {
    CCrptPropertyPage::onInitDialog();
    m_report.data.FillLists();
    FillMeasurementList();
    return true;
}

// Makes one row for every measurement, with none skipped, which keeps row and measurement indexes
// equal. Refilling drops the ticks, as each new row starts unticked.
void CCrptItemSelPropPage::FillMeasurementList() {
    m_list->clear();
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Measurement item"), QStringLiteral("Unit")});
    const int width = m_list->width();
    // Before the layout has run the width may be of no use, hence the fallback of 200 and 100. A
    // width of 300 gives 198 and 98. onSetActive sets the columns again later.
    m_list->setColumnWidth(0, width > 0 ? width * 2 / 3 - 2 : 200);
    m_list->setColumnWidth(1, width > 0 ? width / 3 - 2 : 100);
    unsigned mode = 0;
    // Without a node the mode stays 0.
    if (m_report.data.node) m_report.data.node->QueryOperatingMode(mode);
    for (const auto& o : m_report.data.measurements) {
        const auto [name, where] = tesk::cmr::MeasurementRow(*o, m_report.data.node, mode);
        auto* row =
            new QTreeWidgetItem(m_list, {QString::fromStdString(name), QString::fromStdString(where)});
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // Qt draws a check box only once the item has a check state, so it is set even for
        // unticked rows.
        row->setCheckState(0, Qt::Unchecked);
    }
}

bool CCrptItemSelPropPage::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizNext);
    // Two thirds for the item, one third for where it is, once the list has its size.
    QTimer::singleShot(0, m_list, [list = m_list] {
        // The viewport's width leaves out the frame and any scroll bar. The list is the timer's
        // context object, so the call is dropped if the list is destroyed first.
        if (const int width = list->viewport()->width(); width > 0) {
            list->setColumnWidth(0, width * 2 / 3 - 2);
            list->setColumnWidth(1, width / 3 - 2);
        }
    });
    return CCrptPropertyPage::onSetActive();
}

// Turns the ticks into two read lists. startActor gets the ticked BER counters alone; itemActor
// gets identification, general information, configuration and the ticked measurements, in that
// order. Nothing is read here: the next page's Next runs both lists.
int CCrptItemSelPropPage::onWizardNext() {
    CCrptPropertySheet& s = m_report;
    CCrptReportData& d = s.data;
    // Back here and Next again: the reads follow the measurements ticked now, not those unticked.
    s.itemActor.Clear();
    s.startActor.Clear();
    for (const auto& e : d.identification)
        for (CCfgObject* item : e.items) s.itemActor.AddCfgObject(item, static_cast<int>(e.number), -1, -1);
    // Entries can be null where the node type lacks an item, so each one is tested.
    for (CCfgObject* item : d.general)
        if (item) s.itemActor.AddCfgObject(item, 0, -1, -1);
    s.itemRunner.SetActor(&s.itemActor);
    // Configuration items are not offered as a choice: each is marked selected and read on every
    // run.
    for (const auto& o : d.configuration) {
        o->selected = true;
        s.itemActor.AddCfgObject(o->item, static_cast<int>(o->unit), o->sb, -1);
    }
    // Cleared first, so that a BER counter ticked on an earlier pass does not force another
    // measurement.
    d.measuring = false;
    for (std::size_t i = 0; i < d.measurements.size(); ++i) {
        CCrptObject& o = *d.measurements[i];
        QTreeWidgetItem* row = m_list->topLevelItem(static_cast<int>(i));
        if (row && row->checkState(0) == Qt::Checked) {
            // A BER counter goes into both lists: startActor reads its start value, and itemActor
            // reads the same object again after the wait for its end value.
            if (o.item->GetGUID() == tesk::cmr::kBerItem) {
                s.startActor.AddCfgObject(o.item, static_cast<int>(o.unit), o.sb, -1);
                s.startRunner.SetActor(&s.startActor);
                d.measuring = true;
            }
            o.selected = true;
            s.itemActor.AddCfgObject(o.item, static_cast<int>(o.unit), o.sb, -1);
        } else {
            // Written out rather than left alone, because the row may have been ticked on an
            // earlier pass.
            o.selected = false;
        }
    }
    auto& env = cfgPageEnvironment();
    if (d.measuring) {
        s.startActor.m_pModel = env.Model();
        s.startActor.m_pLink = env.Link();
        s.waitRunner.SetActor(&s.waitActor);
    }
    s.itemActor.m_pModel = env.Model();
    s.itemActor.m_pLink = env.Link();
    return 0;
}

// ---- file selection ------------------------------------------------------------------------------

CCrptFileSelPropPage::CCrptFileSelPropPage(CCrptPropertySheet& sheet) : CCrptPropertyPage(411, sheet) {
    Column()->addWidget(
        tesk::WrappedLabel(this,
                           "Choose the output file name and read the note below. Press Next to begin "
                           "the measurements."));
    Column()->addWidget(tesk::WrappedLabel(this, "Commissioning report file:"));
    auto* row = new QHBoxLayout;
    m_edit = new QLineEdit(this);
    addControl(kEdit, m_edit);
    row->addWidget(m_edit, 1);
    m_browse = new QPushButton(QStringLiteral("Brow&se..."), this);
    addControl(kBrowse, m_browse);
    row->addWidget(m_browse);
    Column()->addLayout(row);
    Column()->addWidget(
        tesk::WrappedLabel(this,
                           "Some of the items selected require a long waiting time while the results are "
                           "collected."));
    Column()->addWidget(
        tesk::WrappedLabel(this,
                           "During this waiting time it is possible to stop the measurements by pressing "
                           "Cancel."));
    // Left empty here; its words depend on the ticks and are set whenever the page becomes active.
    m_resetNote = tesk::WrappedLabel(this, "");
    m_resetNote->setObjectName(QStringLiteral("resetNote"));
    Column()->addWidget(m_resetNote);
    Column()->addStretch();
    // textEdited fires for the user's typing but not for setText, so names that the code puts in
    // the field do not count as modified.
    QObject::connect(m_edit, &QLineEdit::textEdited, this, [this] {
        m_modified = true;
        OnFileNameChange();
    });
    QObject::connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

bool CCrptFileSelPropPage::onSetActive() {
    // The question that follows Next touches the whole node: the page says so before it is asked.
    const auto& ticked = m_report.data.measurements;
    const bool anyTicked = std::any_of(ticked.begin(), ticked.end(), [](const auto& o) { return o->selected; });
    // The wording follows what Next will do: a BER counter brings the reset question and the wait,
    // other measurements only a read, and no ticks just the fixed items.
    m_resetNote->setText(
        m_report.data.measuring
            ? QStringLiteral("Before the measurements begin you will be asked whether to reset all "
                             "performance counters in the network element. Resetting them clears "
                             "the counts of every unit, not only those in this report.")
        : anyTicked ? QStringLiteral("No BER counter was selected: Next reads the selected measurements "
                                     "and creates the report at once, without the ten-minute wait.")
                    : QStringLiteral("No measurements were selected: Next creates the report at once."));
    if (sheet()) {
        if (m_report.path.empty()) {
            sheet()->setWizardButtons(fw::kWizBack);
        } else {
            sheet()->setWizardButtons(fw::kWizBack | fw::kWizNext);
            m_edit->setText(QString::fromStdString(m_report.path));
        }
    }
    return CCrptPropertyPage::onSetActive();
}

// Typing only switches the Next button. The sheet's path is left alone until Next or Back takes
// the text over.
void CCrptFileSelPropPage::OnFileNameChange() {
    if (sheet())
        sheet()->setWizardButtons(m_edit->text().isEmpty() ? fw::kWizBack : fw::kWizBack | fw::kWizNext);
}

void CCrptFileSelPropPage::OnBrowse() {
    fw::FileRequest r;
    r.save = true;
    r.title = "Browse";
    r.defaultExt = "cmr";
    r.filter = "Commissioning Report Files (*.cmr)|*.cmr|All Files (*.*)|*.*||";
    r.parent = this;
    // No value means that the dialog was cancelled, and the path then keeps its earlier value.
    if (auto chosen = fw::interaction().fileDialog(r)) {
        m_report.path = *chosen;
        if (!m_report.path.empty() && sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizNext);
    }
    m_edit->setText(QString::fromStdString(m_report.path));
    // The field now shows the path itself, so Next and Back have nothing to take over.
    m_modified = false;
}

// Keeps a typed name when the user goes back; onSetActive would otherwise refill the field from
// the older path.
int CCrptFileSelPropPage::onWizardBack() {
    if (!m_edit->text().isEmpty() && m_modified) {
        m_report.path = m_edit->text().toStdString();
        m_modified = false;
    }
    return 0;
}

// Runs the whole job in order: file check, measurement, item read, status scan, message about
// gaps. A failed file check or a measurement that could not start keeps the user on this page. A
// failed item read does not, since the report can show what is missing.
int CCrptFileSelPropPage::onWizardNext() {
    CCrptPropertySheet& s = m_report;
    if (!m_edit->text().isEmpty() && m_modified) {
        s.path = m_edit->text().toStdString();
        m_modified = false;
    }
    if (!s.path.empty()) {
        // The extension is added before the check, so that the name checked here is the one Finish
        // writes.
        tesk::cmr::AddDefaultExtension(s.path);
        m_edit->setText(QString::fromStdString(s.path));
        // Only a check: the file itself is written on Finish, so a cancelled run leaves an old one alone.
        std::string error;
        if (!tesk::cmr::CanCreateFile(s.path, error)) {
            fw::interaction().message("The file cannot be opened. " + error.substr(0, 255), fw::kIconError, 0,
                                      this);
            m_edit->setEnabled(true);
            m_browse->setEnabled(true);
            // Leaves before BeginRun, so the data of an earlier run is still intact.
            return fw::kStay;
        }
    }
    s.data.BeginRun();
    // Without a BER counter the measurement is skipped and the item read starts at once.
    if (s.data.measuring && !RunMeasurement()) return fw::kStay;
    const long r = s.itemRunner.Refresh();
    auto& env = cfgPageEnvironment();
    COvraCore* link = env.Link();
    // A Cancel, or a node that left the read unanswered, ends the reading: no second read starts
    // on its own, and the RX levels stay not read.
    const bool silent = Failed(r) && CPrgs::LastRunMetSilence();
    // An ordinary error, such as some refused items, still lets the status scan run.
    const bool goOn = r != RESULT_CANCELLED && !silent;
    // Refusals are listed with the node's reasons; a Cancel or a silent node is said below, with
    // every item it left not read.
    const bool listed = goOn && ShowsFailures(r, s.itemActor);
    if (listed) CPrgsResultDlg(&s.itemActor, this).Show(kWarningIcon, r);
    if (goOn && link && s.data.node) {
        fw::WaitCursor wait;
        StatusScanActor scan(s.data.node, link);
        s.itemRunner.SetActor(&scan);
        const long scanned = s.itemRunner.Refresh();
        // The scan actor is a local of this block, so the runner must be given itemActor back
        // before it goes out of scope; otherwise it would keep a dangling pointer.
        s.itemRunner.SetActor(&s.itemActor);
        // Stays false, as BeginRun left it, when the scan is skipped.
        s.data.statusScanned = !Failed(scanned);
    }
    TellUnread(r, goOn, listed);
    return 0;
}

// Puts all gaps into one message, or shows none if there are no gaps. scanRan is the caller's
// go-on decision: it is false after a cancel or a silent node, but true even if the scan was
// skipped for want of a link.
void CCrptFileSelPropPage::TellUnread(long readResult, bool scanRan, bool itemsListed) {
    const CCrptReportData& d = m_report.data;
    std::vector<std::string> unread;
    if (!itemsListed) unread = d.UnreadItems();
    bool rxSelected = false;
    for (const auto& o : d.measurements)
        rxSelected |= o->selected && o->item && o->item->GetGUID() == tesk::cmr::kRxLevelItem;
    // The RX levels come from the status scan, not from the item read, so they can be missing
    // although every item was read.
    const bool levelsUnread = rxSelected && !d.statusScanned;
    if (unread.empty() && !levelsUnread) return;
    // The order of the cases matters. A cancel also makes scanRan false, so it is tested first;
    // what is left for the second case is the silent node.
    std::string text = readResult == RESULT_CANCELLED ? "Reading the report from the node was cancelled."
                       : !scanRan                     ? "The node does not answer."
                       : Failed(readResult)           ? "The node did not give every item of the report."
                       : unread.empty()               ? "The node's status could not be read."
                                                      : "Not every item of the report was read from the node.";
    text += " The report shows \"Not read\" for:";
    // Keeps the message box to a readable size: with 23 unread items, 20 are named and the last
    // line says "... and 3 more items".
    constexpr std::size_t kListed = 20;
    for (std::size_t i = 0; i < unread.size() && i < kListed; ++i) text += "\n" + unread[i];
    if (unread.size() > kListed) text += "\n... and " + std::to_string(unread.size() - kListed) + " more items";
    if (levelsUnread) text += "\nthe RX input levels (the node's status was not read)";
    fw::interaction().message(text, fw::kIconExclamation, 0, this);
}

// Goes through question, reset and settling, start read, then wait. False means that no start
// values were obtained and the page stays; a new Next begins again with the reset question.
bool CCrptFileSelPropPage::RunMeasurement() {
    CCrptPropertySheet& s = m_report;
    auto& env = cfgPageEnvironment();
    // Resetting every counter of the node touches more than this report: the user decides.
    std::function<long()> reset;
    // Without a model there is nothing to reset, so the question is not asked and reset stays
    // empty.
    if (env.Model() &&
        fw::interaction().message(tesk::OpsStr(5718), fw::kYesNo | fw::kIconQuestion, 0, this) == fw::IdYes) {
        // The pointers are fetched here and captured by value, because the function runs later on
        // the worker.
        CQel* model = env.Model();
        COvraCore* link = env.Link();
        reset = [model, link] { return tesk::cmr::ResetAllCounters(*model, link); };
    }
    {
        // Also run when the user answered No: reset is empty then, and only the settling time
        // passes.
        PrepareActor prepare(reset, s.settleMs);
        CPrgs runner(tesk::cmr::kPrepareCaption, false, this);
        runner.SetActor(&prepare);
        // Only a cancel matters here; the reset's own outcome is in resetResult.
        const bool cancelled = runner.Send() == RESULT_CANCELLED;
        // Also before a Cancel: a reset cut short may have reached the node.
        if (reset) tesk::AfterCounterReset(prepare.resetResult, false, this);
        if (cancelled) {
            fw::interaction().message("The measurement was not started: its preparation was cancelled.",
                                      fw::kOk | fw::kIconInformation, 0, this);
            return false;
        }
    }
    const long r = s.startRunner.Refresh();
    if (Failed(r)) {
        // Without start values there is nothing to measure against.
        if (ShowsFailures(r, s.startActor)) CPrgsResultDlg(&s.startActor, this).Show(kWarningIcon, r);
        return false;
    }
    // Belongs between the start read and the item read. Both work on the same item objects, so the
    // end value would otherwise replace the start value before it was saved.
    s.data.TakeStartValues();
    s.waitActor.m_bMinutes = true;
    // waitActor was built with 600000 ms, which is ten minutes.
    const long w = s.waitRunner.Refresh();
    // Any of the three codes marks the run as cut short, but the function still returns true: the
    // end values are read and a report is made from the shorter time.
    if (w == RESULT_CANCELLED || w == QEL_E_STOPPED || w == QEL_E_CANCELLED) s.data.cancelled = true;
    return true;
}

// ---- preview -------------------------------------------------------------------------------------

CCrptFilePreviewPropPage::CCrptFilePreviewPropPage(CCrptPropertySheet& sheet)
    : CCrptPropertyPage(412, sheet) {
    Column()->addWidget(
        tesk::WrappedLabel(this,
                           "The Commissioning Report is shown below. If this report is satisfactory, "
                           "press Finish to save it to the report file. Press Back to create the report "
                           "again."));
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    // Unwrapped lines in a monospaced font keep the report's columns aligned.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setFont(QFont(QStringLiteral("Monospace")));
    addControl(kText, m_text);
    Column()->addWidget(m_text, 1);
}

// The text is built anew on each visit, so its production time is that of the latest preview.
bool CCrptFilePreviewPropPage::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizFinish);
    std::string text;
    m_report.BuildReportText(text);
    // Only the view gets plain line feeds; the sheet's text keeps its line ends for the file.
    m_text->setPlainText(QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_text->moveCursor(QTextCursor::Start);
    m_text->ensureCursorVisible();
    return CCrptPropertyPage::onSetActive();
}

// Writes the text stored by the preview without rebuilding it, so the file matches what the user
// saw. False after a failed write keeps the wizard open, and the report is not lost.
bool CCrptFilePreviewPropPage::onWizardFinish() {
    CCrptPropertySheet& s = m_report;
    if (s.path.empty()) return true;
    std::string error;
    if (!tesk::cmr::WriteReportFile(s.path, s.text, error)) {
        fw::interaction().message("The file cannot be opened. " + error.substr(0, 255), fw::kIconError, 0,
                                  this);
        return false;
    }
    return true;
}

// ---- the sheet -----------------------------------------------------------------------------------

CCrptPropertySheet::CCrptPropertySheet(QWidget* parent)
    : fw::PropertySheet("Commissioning Report", parent),
      startRunner(false, nullptr),
      waitRunner(tesk::cmr::kWaitCaption, false, nullptr),
      itemRunner(false, nullptr),
      waitActor(600000, 1101) {
    // A silent node costs the item read one wait, not one per item.
    itemRunner.StopOnSilence();
    // The node stays null when there is no model; the pages test for that before using it.
    if (CQel* model = cfgPageEnvironment().Model()) data.node = model->GetNodePtr();
}

// The pages belong to the unique_ptr members, which are destroyed before the base class. Taking
// them out first leaves the base with no pointers to dead pages.
CCrptPropertySheet::~CCrptPropertySheet() {
    while (pageCount() > 0) removePage(0);
}

void CCrptPropertySheet::CreatePages() {
    // Lets RunReportWizard follow an earlier direct call without adding the pages twice.
    if (m_itemPage) return;
    m_itemPage = std::make_unique<CCrptItemSelPropPage>(*this);
    m_filePage = std::make_unique<CCrptFileSelPropPage>(*this);
    m_previewPage = std::make_unique<CCrptFilePreviewPropPage>(*this);
    // The order of these calls is the order of the wizard's steps.
    addPage(m_itemPage.get());
    addPage(m_filePage.get());
    addPage(m_previewPage.get());
    setWizardMode(true);
    setHelpButton(true);
    setHelpContext(tesk::help::kCommissioningReport);
    setMinimumSize(640, 440);
}

int CCrptPropertySheet::RunReportWizard() {
    CreatePages();
    return doModal();
}

// Fills the caller's string and keeps a copy in the sheet, which is what Finish writes.
std::string& CCrptPropertySheet::BuildReportText(std::string& out) {
    out = data.BuildText(LocalNow());
    text = out;
    return out;
}

void tesk::installCommissioningReport() {
    toolSeams().commissioningReport = [](CapwFrameWnd& frame) {
        // A new sheet for each call, so ticks, path and values do not carry over from one run of
        // the wizard to the next.
        CCrptPropertySheet sheet(&frame);
        sheet.RunReportWizard();
    };
}
