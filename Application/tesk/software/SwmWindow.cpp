/*
 * Shows the software banks of a node and the transfers running on them, and turns buttons, menu
 * entries and keys into calls on a window logic object that decides what is allowed. The document
 * holds the working core by shared pointer, and the window can take a share too, so a window
 * destroyed late still has a valid core. Core reports arrive on other threads, are queued to the
 * window, handed to the logic and then drawn in batches. Selection and focus flow the other way,
 * from the lists into the logic's rows, matched by index. Closing first asks its questions and
 * only then stops work, because a later question may still keep the window open. Printing, the
 * property window, the copy target dialog, the settings dialog and the registration with the shell
 * complete the code.
 */
#include "SwmWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <numeric>

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "base/MessageTarget.h"
#include "node-settings/CallActor.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/FileFramework.h"
#include "shell/files/SoftwareImage.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/PageHeader.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/Prgs.h"
#include "ui/Help.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {

constexpr unsigned kSwmHelp = 0xF012;
// Measuring and drawing of the header and footer must use this same value, or the room reserved in
// onPrint would not fit what is drawn there.
constexpr int kPrintType = 4;

// Null when there is no application, no main frame, or when slot 1 holds no equipment view, so
// callers test the result before use.
CEqvView* equipmentView() {
    CTeskApp* app = AfxGetTeskApp();
    CapwFrameWnd* f = app ? app->GetMainFrame() : nullptr;
    return f ? dynamic_cast<CEqvView*>(f->GetViewSlot(1)) : nullptr;
}

// Said in the main window: the software window may be gone.
void tellInMainWindow(const std::string& text) {
    CTeskApp* app = AfxGetTeskApp();
    fw::interaction().message(text, fw::kOk | fw::kIconError, kSwmHelp, app ? app->GetMainFrame() : nullptr);
}

// Rows are matched to the logic's vectors by index in this code, so the list has to stay in
// insertion order; the header therefore takes no clicks. The widths apply from column 0 onwards.
QTreeWidget* makeList(const QStringList& titles, const std::vector<int>& widths, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHeaderLabels(titles);
    list->header()->setSectionsClickable(false);
    for (std::size_t i = 0; i < widths.size(); ++i) list->setColumnWidth(static_cast<int>(i), widths[i]);
    return list;
}

}  // namespace

// ---------------------------------------------------------------- progress bar

CSwmTextProgressCtrl::CSwmTextProgressCtrl(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    // The base class's own text is switched off because paintEvent draws the text itself, in two
    // colours.
    setTextVisible(false);
}

// An unchanged text costs no repaint. Setting an empty text brings back the computed progress
// text, see ShownText.
void CSwmTextProgressCtrl::SetWindowText(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    update();
}

// A text set by SetWindowText wins over the computed one. An empty range, such as 0 to 0, shows
// nothing at all, matching the early return in paintEvent.
std::string CSwmTextProgressCtrl::ShownText() const {
    if (minimum() >= maximum()) return {};
    return m_text.empty() ? swm::ProgressText(minimum(), maximum(), value()) : m_text;
}

void CSwmTextProgressCtrl::paintEvent(QPaintEvent*) {
    // Besides leaving an empty bar unpainted, this keeps the division below from having a zero
    // divisor.
    if (minimum() >= maximum()) return;
    QPainter p(this);
    const QRect r = rect();
    // Worked example: range 0 to 50, value 20 and a width of 200 give a fraction of 0.4, so 80
    // pixels are filled and the remaining 120 form the rest.
    const double fraction =
        static_cast<double>(value() - minimum()) / static_cast<double>(maximum() - minimum());
    const int filled = static_cast<int>(r.width() * fraction);
    const QRect bar(r.left(), r.top(), filled, r.height());
    const QRect rest(r.left() + filled, r.top(), r.width() - filled, r.height());
    const QPalette& pal = palette();
    p.fillRect(bar, pal.color(QPalette::Highlight));
    p.fillRect(rest, pal.color(QPalette::Base));
    const QString text = fw::toQ(ShownText());
    // The same centred text is drawn twice, each time clipped to one part and in the opposite
    // colour, so a letter lying across the bar's edge stays readable on both sides.
    p.setClipRect(bar);
    p.setPen(pal.color(QPalette::Base));
    p.drawText(r, Qt::AlignCenter, text);
    p.setClipRect(rest);
    p.setPen(pal.color(QPalette::Highlight));
    p.drawText(r, Qt::AlignCenter, text);
}

// ---------------------------------------------------------------- document

CSwmDoc::CSwmDoc() {
    CTeskApp* app = AfxGetTeskApp();
    // Without an application the core is still created, with a null link and a null model.
    m_core = std::make_shared<CSwmDocCore>(app ? app->GetCommCore() : nullptr, app ? app->GetModel() : nullptr);
    // The setting is looked up at each call and not captured, so a value stored later by the
    // settings dialog is the one returned. With no application or registry object the answer is
    // true.
    m_core->SetResumeSetting([] {
        CTeskApp* a = AfxGetTeskApp();
        CRegistryInfo* r = a ? a->GetRegistryInfo() : nullptr;
        return r ? r->m_bSwdlContinue : true;
    });
    CapwDocument::SetTitle("Software");
}

CSwmDoc::~CSwmDoc() {
    // The window itself may go later (deferred); its core's work ends with the document, before a
    // disconnect or the program's end takes the link and the model away.
    if (m_core) m_core->EndWork();
}

// Tells whether the document may close. The label question comes first, and a No there skips the
// question about tasks. A document without a view has nothing to ask; the stopping itself is left
// to OnCloseDocument.
bool CSwmDoc::SaveModified() {
    auto* view = dynamic_cast<CSwmWindow*>(GetFirstView());
    // Only asked: a later question on the same road (the disconnect's own) may still keep the window.
    return !view || (view->AgreeToLoseTypedLabel() && view->Logic().AgreeToCloseTasks());
}

// The order matters: the property window goes first, then the tasks are stopped, then the core's
// work ends, and only after that are the outcomes of the stops collected. The base call near the
// end deletes this object, so what is needed later is kept in locals.
void CSwmDoc::OnCloseDocument() {
    if (auto* view = dynamic_cast<CSwmWindow*>(GetFirstView())) {
        view->ClosePropertyWindow();
        view->Logic().StopTasksForClose();
    }
    // A second owner for the rest of this function, independent of the member that goes away with
    // the document.
    const std::shared_ptr<CSwmDocCore> core = m_core;
    if (core) core->EndWork();
    std::vector<std::string> untold;
    if (core) {
        // The unit names are gathered now, so the texts can be built later without asking the core
        // again.
        std::map<int, std::string> names;
        for (int i = 0; i < core->GetNumberOfFEs(); ++i)
            if (const CSwmFE* fe = core->Core().GetFEAt(i)) names[fe->GetFeNumber()] = core->FeName(fe->GetFeNumber());
        // The names are captured by value because this function object is copied into the late
        // teller below, which can run after OnCloseDocument has returned. A unit without a name
        // gets an empty one, and an empty reason becomes "no answer".
        auto textOf = [names](const SSwmTransactionReport& r) {
            const auto name = names.find(r.unit);
            return swm::StopNotConfirmedText(
                swm::BankText(name == names.end() ? std::string() : name->second, r.unit, r.softwareId),
                r.reason.empty() ? std::string("no answer") : r.reason, false);
        };
        // A worker that outlived the close's wait reports later: the main window says it then.
        core->Callback().SetLateTeller([textOf](const SSwmTransactionReport& r) {
            // May run on a worker's thread: the text is built here, but the message box is queued
            // to the application object and so opens on that object's thread. With no application
            // object left the report is dropped.
            QCoreApplication* a = QCoreApplication::instance();
            if (!a) return;
            QMetaObject::invokeMethod(a, [text = textOf(r)] { tellInMainWindow(text); }, Qt::QueuedConnection);
        });
        for (const SSwmTransactionReport& r : core->Callback().TakeUntoldStopOutcomes()) untold.push_back(textOf(r));
    }
    CapwDocument::OnCloseDocument();  // deletes this
    // This object no longer exists here, so only the local list and a free function are used.
    for (const std::string& text : untold) tellInMainWindow(text);
}

// ---------------------------------------------------------------- window

CSwmWindow::CSwmWindow(std::shared_ptr<CSwmDocCore> core, QWidget* parent) : CSwmWindow(*core, parent) {
    // The share keeps the core alive for as long as the window, which the reference in m_core
    // depends on. During the delegated constructor the parameter itself still holds it.
    m_keep = std::move(core);
}

// This overload stores only a reference, so its caller must keep the core alive longer than the
// window. The logic receives the window itself as the place where it shows things and asks
// questions.
CSwmWindow::CSwmWindow(CSwmDocCore& core, QWidget* parent) : QWidget(parent), m_core(core), m_logic(core, *this) {
    fw::addHelpKey(*this, [] {
        fw::showHelp(tesk::help::kSoftware);
        return true;
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    outer->addLayout(row, 1);
    auto* split = new QSplitter(Qt::Vertical, this);
    m_banks = makeList({"Unit", "Hop Id", "Program Id", "Version", "Activity", "Status"}, {175, 50, 90, 75, 130, 70},
                       split);
    m_tasks = makeList({"Source", "Destination", "Operation", "Task Status"}, {160, 150, 130, 150}, split);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    row->addWidget(split, 1);

    auto* bar = new QVBoxLayout;
    row->addLayout(bar);
    const std::pair<int, const char*> buttons[] = {
        {swmcmd::kDownload, "&Download..."}, {swmcmd::kCopy, "C&opy..."},     {swmcmd::kStop, "S&top active task"},
        {swmcmd::kRemove, "Re&move task"},   {swmcmd::kActivate, "&Activate"}, {swmcmd::kResetCheck, nullptr},
        {swmcmd::kErase, "&Erase"},          {swmcmd::kProperties, "&Properties"}, {swmcmd::kRefresh, "&Refresh"},
        {swmcmd::kClose, "&Close"},          {61456, "&Help"}};
    for (const auto& [id, text] : buttons) {
        // The entry without text marks the place of the check box in the bar. It is the only such
        // entry, and m_reset, used further down without a test, gets its object from it.
        if (!text) {
            m_reset = new QCheckBox("reset after\nactivation", this);
            connect(m_reset, &QCheckBox::toggled, this, [this](bool on) { m_logic.resetAfterActivation = on; });
            bar->addWidget(m_reset);
            continue;
        }
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        // The side bar's letters hold inside this window only (eventFilter): window-wide they would
        // clash with the main menu bar's, which shares the main window.
        b->setShortcut(QKeySequence());
        // The filter lets the Alt letters work while a button has the focus, not just while one of
        // the lists has it.
        b->installEventFilter(this);
        m_buttons[id] = b;
        bar->addWidget(b);
        // A plain copy for the lambda to capture, so each button keeps the id it was made with.
        const int cmd = id;
        // Stop has two meanings. With the task list active and no bank read running it stops the
        // active task; otherwise it goes to StopOperation, so a running read is ended even when
        // the task list is active. Ids without a branch of their own go through the command route
        // to the handlers set in addCommands.
        connect(b, &QPushButton::clicked, this, [this, cmd] {
            if (cmd == swmcmd::kDownload) OnDownload();
            else if (cmd == swmcmd::kCopy) OnCopy();
            else if (cmd == swmcmd::kStop && m_tasksActive && !m_logic.CanStopRead()) m_logic.StopActiveTask();
            else if (cmd == swmcmd::kStop) m_logic.StopOperation();
            else if (cmd == swmcmd::kRemove) m_logic.RemoveSelectedTasks();
            else if (cmd == swmcmd::kClose) OnClose();
            else if (cmd == 61456)
                fw::showHelp(tesk::help::kSoftware);
            else
                fw::CommandRoute({this}).execute(cmd);
            UpdateCommandStates();
        });
    }
    bar->addStretch(1);
    m_status = new QLabel(this);
    outer->addWidget(m_status);

    // The filter on the two lists also tells which of them got the focus last, which decides what
    // the buttons act on.
    m_banks->installEventFilter(this);
    m_tasks->installEventFilter(this);
    m_reset->installEventFilter(this);
    m_banks->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_banks, &QTreeWidget::customContextMenuRequested, this, &CSwmWindow::contextMenu);
    // m_filling is set while the code itself changes the list; without the test those signals
    // would write half-built rows back into the logic.
    connect(m_banks, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_filling) syncSelection();
    });
    // Connected as well as the selection signal because the current row can move while the
    // selection stays the same, and the property window follows the current row.
    connect(m_banks, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_filling) syncSelection();
    });
    connect(m_banks, &QTreeWidget::itemDoubleClicked, this, [this] { openProperties(); });
    connect(m_tasks, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_filling) return;
        // Bounded by both counts, since the logic's tasks can already have grown or shrunk before
        // the list is rebuilt.
        for (int i = 0; i < m_tasks->topLevelItemCount() && i < static_cast<int>(m_logic.Tasks().size()); ++i)
            m_logic.Tasks()[static_cast<std::size_t>(i)].selected = m_tasks->topLevelItem(i)->isSelected();
        UpdateCommandStates();
    });

    // Reports arrive on the core's threads; they are queued to this window, never waited for. A
    // transfer reports every block: the window takes them in batches and paints once per batch.
    m_core.Callback().SetSink([calls = m_calls.poster(), this](const SSwmTransactionReport& r) {
        // The report is copied into the queued call, which runs after this callback has returned.
        // The logic is therefore touched only when the window takes the call from its queue.
        calls.post([this, r] { m_logic.OnCoreReport(r); });
    });
    // Runs after a batch of queued reports. TasksChanged may have put off its drawing during the
    // batch and left m_tasksDirty set; this is where it catches up.
    m_calls.onBatchEnd([this] {
        // The bars show where the batch ended, painted once.
        if (m_tasksDirty) TasksChanged();
        UpdateCommandStates();
    });
    // Short node reads run on the progress worker: the window never waits on the link.
    m_core.SetNodeRunner([this](const std::function<void()>& work) {
        // The actor carries the core's work to the progress runner and reports success with 0 once
        // the work has returned.
        CCallActor actor(
            [&work]() -> long {
                work();
                return 0;
            },
            "Reading software information from the node...");
        CPrgs runner(static_cast<int>(kCaptionRefreshing), false, this);
        runner.SetActor(&actor);
        // The core gets false only when the run was cancelled.
        const bool done = runner.Send() != RESULT_CANCELLED;
        // If the window was closed while the read ran, this flag keeps ShowError from reporting on
        // a read nobody sees any more.
        if (runner.OwnerClosed()) m_closed = true;
        return done;
    });
    auto* timer = new QTimer(this);
    // States in the logic can change without a click or a report reaching this window, so the
    // buttons are also brought up to date every 300 ms.
    connect(timer, &QTimer::timeout, this, [this] { UpdateCommandStates(); });
    timer->start(300);
    addCommands();
    resize(940, 520);
}

CSwmWindow::~CSwmWindow() {
    // The sink and the node runner both capture this window, so they are taken out of the core
    // before anything else is torn down; the core may outlive the window.
    m_core.Callback().SetSink(nullptr);
    m_core.SetNodeRunner(nullptr);
    // Set before the transactions are stopped, so the logic already knows that the window is going
    // when their ends come in.
    m_logic.State().closing = true;
    if (SwmTask* t = m_logic.ActiveTask()) m_core.StopTransaction(t->item->GetTID());
    // A file transfer of the read still waiting on the node ends with the window (at once; a running
    // transaction ends with the core).
    if (m_logic.CanStopRead()) m_core.Core().StopRead(m_logic.State().activeTid);
    // Ends a wait cursor still showing, which would otherwise stay on with no window left to
    // restore it.
    if (m_waiting) fw::interaction().endWaitCursor();
}

// Null for an id without a push button. That includes the reset check box, which is not entered in
// this map.
QPushButton* CSwmWindow::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Null means that the task shows no bar at present; TasksChanged relies on this to decide whether
// one has to be made or removed.
CSwmTextProgressCtrl* CSwmWindow::TaskBar(int key) const {
    auto it = m_bars.find(key);
    return it == m_bars.end() ? nullptr : it->second.data();
}

void CSwmWindow::addCommands() {
    // Registers a handler together with its enabling rule, so a command run by id and the context
    // menu both depend on the same IsCommandEnabled answer.
    auto cmd = [this](int id, std::function<void()> f) {
        onCommand(id, std::move(f));
        onUpdate(id, [this, id](fw::CommandUi& ui) { ui.enable(m_logic.IsCommandEnabled(id)); });
    };
    cmd(swmcmd::kRefresh, [this] {
        m_logic.OnRefresh();
    });
    cmd(swmcmd::kProperties, [this] { openProperties(); });
    cmd(swmcmd::kUserLabel, [this] { changeUserLabel(); });
    cmd(swmcmd::kErase, [this] { m_logic.Erase(); });
    cmd(swmcmd::kActivate, [this] { m_logic.Activate(); });
    cmd(swmcmd::kCancelStba, [this] { m_logic.CancelStba(); });
    cmd(swmcmd::kValidate, [this] { m_logic.Validate(); });
    cmd(swmcmd::kDownload, [this] { OnDownload(); });
    cmd(swmcmd::kCopy, [this] { OnCopy(); });
    cmd(swmcmd::kPrint, [this] { fw::printWithDialog(*this, this); });
    cmd(swmcmd::kPreview, [this] {
        std::unique_ptr<QDialog> preview(reinterpret_cast<QDialog*>(fw::makePrintPreview(*this, this)));
        if (preview) preview->exec();
    });
}

// Works out whether downloads are allowed over the current port before the logic starts its own
// initial update. With no application or node the permission stays granted.
void CSwmWindow::OnInitialUpdate() {
    m_logic.downloadOnPortAllowed = true;
    if (CTeskApp* app = AfxGetTeskApp()) {
        if (CQelNe* ne = app->GetNodePtr()) {
            int port = 1;
            // A port that cannot be read counts as port 1, and so as allowed. Only port 0 needs
            // the registry flag: port 0 with the flag off, or with no registry object, gives
            // false, while port 2 gives true whatever the flag says.
            if (ne->GetNodeCommunicationPort(port) < 0) port = 1;
            CRegistryInfo* r = app->GetRegistryInfo();
            m_logic.downloadOnPortAllowed = port != 0 || (r && r->m_bFenkSwdl);
        }
    }
    m_logic.OnInitialUpdate();
    UpdateCommandStates();
}

// Recomputes each button from the logic and from the list that last had the focus. It is called
// after clicks, focus changes, selections and report batches as well as by the timer, so it must
// stay cheap and must not open dialogs.
void CSwmWindow::UpdateCommandStates() {
    const bool tasks = m_tasksActive;
    // Ids without a push button are skipped without complaint.
    auto set = [this](int id, bool on) {
        if (QPushButton* b = Button(id)) b->setEnabled(on);
    };
    set(swmcmd::kDownload, !tasks && m_logic.CanDownload());
    set(swmcmd::kCopy, !tasks && m_logic.CanCopy());
    // The read of the banks runs beside no task: Stop ends it from either list.
    set(swmcmd::kStop, m_logic.CanStopRead() || (tasks ? m_logic.CanStopActiveTask() : m_logic.CanStopOperation()));
    set(swmcmd::kRemove, tasks && m_logic.CanRemoveTask());
    set(swmcmd::kClose, m_logic.CanCloseWindow());
    // These act on banks, so they are off while the task list is the active one, even if the logic
    // would allow them.
    for (int id : {swmcmd::kActivate, swmcmd::kErase, swmcmd::kProperties, swmcmd::kRefresh})
        set(id, !tasks && m_logic.IsCommandEnabled(id));
    // The tool tip carries the logic's reason for a disabled command, refreshed together with the
    // state so that the two agree.
    for (int id : {swmcmd::kErase, swmcmd::kActivate, swmcmd::kCopy, swmcmd::kDownload})
        if (QPushButton* b = Button(id)) b->setToolTip(QString::fromStdString(m_logic.DisabledReason(id)));
    // While the task list is active the check box keeps the state it had.
    if (!tasks) m_reset->setEnabled(m_logic.IsCommandEnabled(swmcmd::kResetCheck));
    // The property window's Change sends what the banks list's Change User Label sends.
    if (m_property)
        m_property->EnableChangeButton(m_logic.IsCommandEnabled(swmcmd::kUserLabel) && m_property->IsUserLabelChanged());
}

// Finds the button whose underlined letter was pressed with Alt and no other modifier, so
// Alt+Shift+M finds nothing. For example, "Re&move task" answers to Alt+M. Disabled or hidden
// buttons are passed over, which leaves the key free for others.
QPushButton* CSwmWindow::mnemonicButton(QEvent* e) const {
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return nullptr;
    const auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() != Qt::AltModifier) return nullptr;
    const QKeySequence pressed(k->modifiers() | k->key());
    for (const auto& [id, b] : m_buttons)
        if (b->isEnabled() && b->isVisible() && QKeySequence::mnemonic(b->text()) == pressed) return b;
    return nullptr;
}

// Qt sends a ShortcutOverride before it tries shortcuts; accepting it makes the key come back as
// an ordinary KeyPress. Both events are consumed here, but only the KeyPress clicks, so one press
// gives one click.
bool CSwmWindow::eventFilter(QObject* o, QEvent* e) {
    if (QPushButton* b = mnemonicButton(e)) {
        // Claimed before the main window's shortcuts see it; the press then clicks the button.
        e->accept();
        if (e->type() == QEvent::KeyPress) b->animateClick();
        return true;
    }
    // Only the two lists switch m_tasksActive. Focus moving to a button or the check box leaves it
    // alone; otherwise clicking Stop or Remove would itself lose track of the list it was meant
    // for.
    if (e->type() == QEvent::FocusIn) {
        if (o == m_tasks) m_tasksActive = true;
        else if (o == m_banks) m_tasksActive = false;
        UpdateCommandStates();
    }
    return QWidget::eventFilter(o, e);
}

// Copies the list's selection and current row into the logic, then asks about an unsent label and
// undoes everything on a No. The new state has to be in the logic before the question, because
// AgreeToLeaveTypedLabel reads from there which bank would come next.
void CSwmWindow::syncSelection() {
    auto& rows = m_logic.Rows();
    // The old state is kept for the way back; by now the list widget itself already shows the new
    // selection.
    std::vector<bool> wasSelected;
    for (const SwmBankRow& r : rows) wasSelected.push_back(r.selected);
    const int wasFocused = m_logic.FocusedRow();
    for (int i = 0; i < m_banks->topLevelItemCount() && i < static_cast<int>(rows.size()); ++i)
        rows[static_cast<std::size_t>(i)].selected = m_banks->topLevelItem(i)->isSelected();
    // With no current item the focused row becomes -1, which the bounds tests elsewhere treat as
    // no bank.
    m_logic.SetFocusedRow(m_banks->currentItem() ? m_banks->indexOfTopLevelItem(m_banks->currentItem()) : -1);
    // A label typed for one bank and not sent is not replaced by another bank's unasked: No keeps the
    // bank and the label.
    if (!AgreeToLeaveTypedLabel()) {
        // Putting the old selection back sends the same signals that led here; the flag stops them
        // from entering this method again and repeating the question.
        m_filling = true;
        for (std::size_t i = 0; i < rows.size() && i < wasSelected.size(); ++i) {
            rows[i].selected = wasSelected[i];
            if (QTreeWidgetItem* item = m_banks->topLevelItem(static_cast<int>(i))) item->setSelected(wasSelected[i]);
        }
        // Both the logic and the list go back to the old focused row. NoUpdate moves the current
        // item without disturbing the selection just restored.
        m_logic.SetFocusedRow(wasFocused);
        if (QTreeWidgetItem* item = wasFocused >= 0 ? m_banks->topLevelItem(wasFocused) : nullptr)
            m_banks->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        m_filling = false;
    }
    // Runs after a refusal too, by then with the old bank in the logic, so the property window
    // stays on it.
    UpdatePropertyWindow();
    UpdateCommandStates();
}

// Asks only when there is something to lose: a visible property window whose label differs from
// the unit's. Otherwise the answer is true without a question.
bool CSwmWindow::AgreeToLeaveTypedLabel() {
    if (!m_property || !m_property->isVisible() || !m_property->IsUserLabelChanged()) return true;
    // The bank the property window would show now; none closes it.
    const int focused = m_logic.FocusedRow();
    // These conditions mirror those in UpdatePropertyWindow and have to change together with them,
    // or the question would be about a different bank than the one shown next. If they fail, as
    // with an emptied selection, next stays null and the user is asked, since the property window
    // would close.
    const auto& rows = m_logic.Rows();
    std::shared_ptr<CSwmSwUnit> next;
    if (m_logic.State().loaded && m_logic.SelectedCount() >= 1 && focused >= 0 &&
        focused < static_cast<int>(rows.size()))
        next = rows[static_cast<std::size_t>(focused)].unit;
    // Staying on the same bank keeps the typed text in the property window, so no question is
    // needed.
    if (next && m_property->ShowsBank(next)) return true;
    return AskYesNo("The user label \"" + m_property->GetUserLabelText() +
                    "\" typed in the property window has not been sent to the node.\n\nDo you want to leave "
                    "its bank without sending it?");
}

// Rebuilds the bank list from the logic's rows, selection and focused row included. m_filling is
// on for the whole rebuild, so clearing the list does not wipe the selection held in the logic.
void CSwmWindow::BanksChanged() {
    m_filling = true;
    m_banks->clear();
    const auto& rows = m_logic.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QStringList texts;
        for (const std::string& t : rows[i].texts) texts << fw::toQ(t);
        auto* item = new QTreeWidgetItem(m_banks, texts);
        item->setSelected(rows[i].selected);
        if (static_cast<int>(i) == m_logic.FocusedRow()) m_banks->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    // Long unit names and program ids are shown whole; the columns never narrow.
    m_banks->doItemsLayout();
    // Each column takes the larger of its present and its needed width. From 175, contents needing
    // 210 widen the column to 210, while contents needing 120 leave it at 175.
    for (int c = 0; c < m_banks->columnCount(); ++c) {
        const int was = m_banks->columnWidth(c);
        m_banks->resizeColumnToContents(c);
        if (m_banks->columnWidth(c) < was) m_banks->setColumnWidth(c, was);
    }
    m_filling = false;
    UpdateCommandStates();
}

// Has three ways through: put the drawing off until the batch ends, update the rows in place, or
// rebuild the list when the tasks themselves have changed. In-place updates keep existing bars
// alive.
void CSwmWindow::TasksChanged() {
    auto& tasks = m_logic.Tasks();
    // The rows are the same only if the count matches and each row carries the key of the task at
    // its index. Keys 3, 5 against 3, 5 are updated in place; 3, 5 against 5 alone is a rebuild.
    bool same = m_tasks->topLevelItemCount() == static_cast<int>(tasks.size());
    for (int i = 0; same && i < m_tasks->topLevelItemCount(); ++i)
        same = m_tasks->topLevelItem(i)->data(0, Qt::UserRole).toInt() == tasks[static_cast<std::size_t>(i)].key;
    // A bar repaints at once when its value moves: within a batch of reports only a new row or a
    // bar coming or going is shown at once, the values when the batch is through.
    bool barsOnly = same;
    for (std::size_t i = 0; barsOnly && i < tasks.size(); ++i)
        barsOnly = tasks[i].hasBar == (TaskBar(tasks[i].key) != nullptr);
    // Put off only when nothing but values and texts can have changed. The dirty flag makes the
    // end of the batch call this method again, when draining should be over and the drawing goes
    // ahead.
    if (m_calls.draining() && barsOnly) {
        m_tasksDirty = true;
        return;
    }
    m_tasksDirty = false;
    m_filling = true;
    if (!same) {
        // Clearing the list destroys the bars placed in it, so the map must be emptied with it.
        // TaskBar then returns null and the loop below makes new ones.
        m_tasks->clear();
        m_bars.clear();
        for (const SwmTask& t : tasks) {
            auto* item = new QTreeWidgetItem(m_tasks);
            item->setData(0, Qt::UserRole, t.key);
            item->setSelected(t.selected);
        }
    }
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const SwmTask& t = tasks[i];
        QTreeWidgetItem* item = m_tasks->topLevelItem(static_cast<int>(i));
        item->setText(0, fw::toQ(t.source));
        item->setText(1, fw::toQ(t.destination));
        item->setText(2, t.item ? fw::toQ(t.item->GetOperation()) : QString());
        CSwmTextProgressCtrl* bar = TaskBar(t.key);
        if (t.hasBar) {
            item->setText(3, QString());
            if (!bar) {
                // Created without a parent because setItemWidget hands the bar over to the list.
                bar = new CSwmTextProgressCtrl;
                m_tasks->setItemWidget(item, 3, bar);
                m_bars[t.key] = bar;
            }
            // The range goes first because QProgressBar ignores a value outside its range. Both
            // are set only when different, which spares repaints. A maximum of 0 leaves the bar
            // blank, see paintEvent.
            if (bar->maximum() != t.barMax) bar->setRange(0, t.barMax);
            if (bar->value() != t.barPos) bar->setValue(t.barPos);
        } else {
            // A task whose bar has ended goes back to plain status text; the map entry goes with
            // the widget so that no stale bar is found later.
            if (bar) {
                m_tasks->removeItemWidget(item, 3);
                m_bars.erase(t.key);
            }
            item->setText(3, t.item ? fw::toQ(t.item->GetTaskStatus()) : QString());
        }
    }
    m_filling = false;
    // Called after a real update only, not when the drawing was put off.
    if (m_onTasksShown) m_onTasksShown();
}

void CSwmWindow::ShowError(const std::string& text) {
    // A window closed during its read does not report the read it no longer shows.
    if (m_closed) return;
    fw::interaction().message(text, fw::kOk | fw::kIconError, kSwmHelp, this);
}

// No is the default button, and any answer other than Yes counts as No, so an accidental Enter
// does not go ahead.
bool CSwmWindow::AskYesNo(const std::string& text) {
    return fw::interaction().message(text, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2, 0, this) ==
           fw::IdYes;
}

bool CSwmWindow::AskOkCancel(const std::string& text) {
    return fw::interaction().message(text, fw::kOkCancel | fw::kIconQuestion, 0, this) == fw::IdOk;
}

void CSwmWindow::SetStatusText(const std::string& text) {
    m_status->setText(fw::toQ(text));
    // Paints at once instead of waiting for the event loop, so the text is seen even if the caller
    // goes straight on with long work.
    m_status->repaint();
}

// m_waiting records whether this window has a wait cursor open, so repeated calls begin just one.
// RestoreCursor ends that one and does nothing when none is open.
void CSwmWindow::SetWaitCursor() {
    if (m_waiting) return;
    m_waiting = true;
    fw::interaction().beginWaitCursor();
}

void CSwmWindow::RestoreCursor() {
    if (!m_waiting) return;
    m_waiting = false;
    fw::interaction().endWaitCursor();
}

// Has no effect without an equipment view. The periodic read is given back through
// ApplyRefreshSettings, either the method below or the call at the end of RefreshAfterActivated.
void CSwmWindow::SuspendAutoRefresh() {
    if (CEqvView* v = equipmentView()) v->SuspendAutoRefresh();
}

void CSwmWindow::ApplyRefreshSettings() {
    if (CEqvView* v = equipmentView()) v->ApplyRefreshSettings();
}

void CSwmWindow::RefreshAfterActivated(bool reset) {
    // The main frame's handler offers a re-read of the node after a reset and gives the equipment
    // view its periodic read back only when it goes on with it; in every other case (no reset, the
    // user declines) the window gives it back once the handler is through.
    QTimer::singleShot(0, qApp, [reset] {
        // The delayed call belongs to the application object and captures only the flag, so it
        // still runs, and touches nothing of the window, if the window is gone by then.
        CTeskApp* app = AfxGetTeskApp();
        if (CapwFrameWnd* frame = app ? app->GetMainFrame() : nullptr)
            frame->OnRefreshAfterActivatedSw(reset ? 1 : 0, 0);
        // Looked up again after the frame's handler, since the views may have changed while it
        // ran.
        if (CEqvView* v = equipmentView()) v->ApplyRefreshSettings();
    });
}

// There is at most one property window per software window: a second request refills and shows the
// one already open.
void CSwmWindow::openProperties() {
    if (!m_property) {
        m_property = new CSwmPropertyWindow(*this);
        // Closing destroys the dialog, so the next request after a close builds a new one.
        m_property->setAttribute(Qt::WA_DeleteOnClose);
    }
    UpdatePropertyWindow();
    if (m_property) m_property->show();
}

void CSwmWindow::UpdatePropertyWindow() {
    if (!m_property) return;
    // While the list is read again the window keeps showing its bank (and what the user typed there).
    if (m_logic.State().word & swmop::kRead) return;
    // The window follows the focused row, but only while at least one row is selected and the list
    // is loaded. With several banks selected, the focused one is shown.
    const int focused = m_logic.FocusedRow();
    auto& rows = m_logic.Rows();
    if (m_logic.State().loaded && m_logic.SelectedCount() >= 1 && focused >= 0 &&
        focused < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(focused)].unit) {
        const SwmBankRow& r = rows[static_cast<std::size_t>(focused)];
        // The first column's text serves as the hardware name. The unread flag lets the window say
        // so instead of showing old values as current.
        m_property->SetUnit(r.unit, r.texts[0], m_logic.Doc().IsUnitUnread(r.unit->GetFE()));
        return;
    }
    // No bank to show, so the window closes and does not go on showing the last one.
    m_property->close();
}

void CSwmWindow::changeUserLabel() {
    const int focused = m_logic.FocusedRow();
    if (focused < 0 || focused >= static_cast<int>(m_logic.Rows().size())) return;
    // A shared copy of the pointer: the unit stays valid through the modal dialog and the call
    // after it, even if the rows are rebuilt meanwhile.
    auto unit = m_logic.Rows()[static_cast<std::size_t>(focused)].unit;
    if (!unit) return;
    QDialog dlg(this);
    dlg.setWindowTitle("Change User Label");
    auto* lay = new QVBoxLayout(&dlg);
    lay->addWidget(new QLabel("User label:", &dlg));
    auto* edit = new QLineEdit(fw::toQ(unit->GetStringUserLabel()), &dlg);
    // The same limit as the property window's edit, so either way of changing a label accepts the
    // same length.
    edit->setMaxLength(79);
    lay->addWidget(edit);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    box->addButton(tesk::help::addHelp(dlg, tesk::help::kSoftware), QDialogButtonBox::HelpRole);
    lay->addWidget(box);
    QPushButton* ok = box->button(QDialogButtonBox::Ok);
    // OK is off at first and becomes available only while the text differs from the unit's present
    // label, so an unchanged label is not sent.
    ok->setEnabled(false);
    connect(edit, &QLineEdit::textChanged, &dlg,
            [&] { ok->setEnabled(fw::fromQ(edit->text()) != unit->GetStringUserLabel()); });
    // A label the node cannot take keeps the dialog and what was typed, with the reason.
    connect(box, &QDialogButtonBox::accepted, &dlg, [&] {
        if (swm::IsUserLabelAllowed(fw::fromQ(edit->text()))) {
            dlg.accept();
            return;
        }
        fw::interaction().message(swmtext::kLabelNotAllowed, fw::kOk | fw::kIconExclamation, kSwmHelp, &dlg);
        edit->setFocus();
    });
    connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    if (dlg.exec() == QDialog::Accepted) m_logic.ChangeUserLabel(fw::fromQ(edit->text()), unit.get());
    // Focus returns to the bank list, which also makes it the active list again through
    // eventFilter.
    m_banks->setFocus();
}

// Each id here has a handler registered in addCommands; an entry added to this table needs one
// there too. The list is static, so the returned reference stays valid.
const std::vector<std::pair<int, const char*>>& CSwmWindow::ContextMenuItems() {
    static const std::vector<std::pair<int, const char*>> items = {
        {swmcmd::kDownload, "&Download..."},     {swmcmd::kCopy, "C&opy..."},
        {swmcmd::kActivate, "&Activate"},        {swmcmd::kCancelStba, "Erase Pending &State"},
        {swmcmd::kErase, "&Erase"},              {swmcmd::kValidate, "&Validate"},
        {swmcmd::kUserLabel, "Change &User Label..."}, {swmcmd::kProperties, "&Properties..."}};
    return items;
}

void CSwmWindow::contextMenu(const QPoint& pos) {
    QMenu menu(this);
    for (const auto& [id, text] : ContextMenuItems()) {
        QAction* a = menu.addAction(QString::fromUtf8(text));
        a->setData(id);
        a->setEnabled(m_logic.IsCommandEnabled(id));
    }
    // The position arrives in the coordinates of the list's viewport, so it is mapped from there
    // and not from the window. A result of 0 means that nothing was chosen.
    const int chosen = fw::interaction().trackPopup(menu, m_banks->viewport()->mapToGlobal(pos));
    if (chosen) fw::CommandRoute({this}).execute(chosen);
}

void CSwmWindow::OnDownload() {
    // Checked again because a button, the context menu and the command route all lead here, and
    // the state may have changed since the item was last enabled.
    if (!m_logic.CanDownload()) return;
    CFioFileSoftwareImage image;
    CFioFileSoftwareImageDialogParam params(this);
    params.SetOpenMode(1);
    std::string path;
    // Leaving the file dialog without an image changes nothing; the logic hears of the download
    // only once there is a path.
    if (!image.BrowseForImage(params, path)) return;
    m_logic.PrepareDownload(path);
    UpdateCommandStates();
}

void CSwmWindow::OnCopy() {
    if (!m_logic.CanCopy()) return;
    CSwmCopyToTargetSelectionDlg dlg(m_logic, this);
    // The dialog's accept marks the chosen units and CopyToMarkedTargets works from those marks.
    // Cancel adds no marks and starts nothing.
    if (dlg.exec() == QDialog::Accepted) m_logic.CopyToMarkedTargets();
    UpdateCommandStates();
}

// Unlike AgreeToLeaveTypedLabel this does not look at which bank comes next, because the whole
// window is about to go and the typed text with it.
bool CSwmWindow::AgreeToLoseTypedLabel() {
    if (!m_property || !m_property->isVisible() || !m_property->IsUserLabelChanged()) return true;
    if (!AskYesNo("The user label \"" + m_property->GetUserLabelText() +
                  "\" typed in the property window has not been sent to the node.\n\nDo you want to close the "
                  "window without sending it?"))
        return false;
    // Only asked: the label stays in its window until the window really goes, since a later question on
    // the same road may still keep it open.
    return true;
}

void CSwmWindow::ClosePropertyWindow() {
    if (m_property) m_property->close();
}

void CSwmWindow::OnClose() {
    if (!m_logic.CanCloseWindow()) return;
    // The frame's close asks the window's questions once and stops what runs.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<CapwChildFrame*>(w)) {
            frame->close();
            return;
        }
    // Reached only when no child frame encloses the window, so the questions a frame's close would
    // ask are asked here. A No about the label skips the question about tasks.
    if (AgreeToLoseTypedLabel() && m_logic.QueryCloseTasks() == 1) ClosePropertyWindow();
}

// ---------------------------------------------------------------- printing

void CSwmWindow::onBeginPrinting(fw::PrintDC&, fw::PrintInfo&) {
    CTeskApp* app = AfxGetTeskApp();
    CQel* model = app ? app->GetModel() : nullptr;
    m_firstPage = true;
    m_printAid = std::make_unique<CPrintAid>(model);
    // -1 means that the last page is not known yet; onPrint sets it when it gets there.
    m_lastPage = -1;
    m_done = false;
    // The text is built once per print job, so the pages stay consistent with one another even if
    // the banks change while printing.
    m_printText = m_logic.BuildPrintText();
}

void CSwmWindow::onPrepareDC(fw::PrintDC& dc, fw::PrintInfo& info) {
    // In this mapping mode y grows upwards, which is why onPrint subtracts heights to move down
    // the page.
    dc.setMapMode(fw::MapMode::LoEnglish);
    if (info.currentPage == 1) info.continuePrinting = !m_done;
}

// Prints one page. Nothing about the layout is kept between calls: each page splits the text,
// measures the columns and works out its lines anew, and reaches the same result as long as the
// paper and the text stay the same.
void CSwmWindow::onPrint(fw::PrintDC& dc, fw::PrintInfo& info) {
    const int n = info.currentPage;
    // Once the last page is known, a request beyond it ends the job without drawing.
    if (m_lastPage >= 0 && n > m_lastPage) {
        info.continuePrinting = false;
        return;
    }
    // The header and footer are measured and drawn in this size; the table may change the font
    // later, so it is set again before the footer.
    dc.setFont(-14);
    fw::LRect r = info.drawRect;
    int header = 0;
    if (m_printAid) {
        m_printAid->GetHeaderHeight(kPrintType, dc, r, header);
        m_printAid->PrintHeader(kPrintType, dc, r, m_firstPage);
        m_firstPage = false;
    }
    // The table starts below the header. Only the top moves here; the footer's height is taken off
    // when the lines are counted.
    r.top -= header;
    int footer = 0;
    if (m_printAid) m_printAid->GetFooterHeight(kPrintType, n, dc, r, footer);
    // A row ends at a carriage return and its cells are parted by tabs: "A\tB\rC\r" gives the rows
    // {A, B} and {C}. An empty cell between two tabs is kept, an empty one at the end of a row is
    // not, and text after the last carriage return is not printed.
    std::vector<std::vector<std::string>> all;
    std::size_t start = 0;
    for (std::size_t i = 0; i < m_printText.size(); ++i)
        if (m_printText[i] == '\r') {
            std::vector<std::string> cells;
            std::size_t from = start;
            for (std::size_t t = start; t < i; ++t)
                if (m_printText[t] == '\t') {
                    cells.push_back(m_printText.substr(from, t - from));
                    from = t + 1;
                }
            if (from < i) cells.push_back(m_printText.substr(from, i - from));
            all.push_back(std::move(cells));
            start = i + 1;
        }
    // Each column as wide as its widest text and a gap, so no text pushes the ones after it aside; a
    // table wider than the paper is printed smaller rather than cut at the edge.
    const auto columnsAt = [&](int fontHeight) {
        // Measuring leaves this font selected, so the last call to columnsAt also decides the size
        // the rows are drawn in.
        dc.setFont(-fontHeight);
        std::vector<int> widths;
        const int gap = 2 * std::max(1, dc.textMetrics().aveCharWidth);
        for (const auto& cells : all)
            for (std::size_t c = 0; c < cells.size(); ++c) {
                // Rows may have different numbers of cells, so the list of widths grows to the
                // longest row.
                if (widths.size() <= c) widths.push_back(0);
                widths[c] = std::max(widths[c], dc.textExtent(cells[c]).cx + gap);
            }
        return widths;
    };
    std::vector<int> widths = columnsAt(14);
    const int wide = std::accumulate(widths.begin(), widths.end(), 0);
    // Example: a table 1000 wide on paper 800 wide gives 14 * 800 / 1000, rounded down to 11. The
    // size does not go below 6.
    if (wide > r.width() && r.width() > 0) widths = columnsAt(std::max(6, 14 * r.width() / wide));
    const int lineHeight = std::max(1, dc.textMetrics().height);
    const int lines = (r.top - r.bottom - footer) / lineHeight;
    // With no room for a single line the job would not get any further, so a message is printed
    // and this page becomes the last.
    if (lines < 1) {
        dc.drawText(r, "The current paper size is too small.", fw::kDtSingleLine);
        m_done = true;
        info.continuePrinting = false;
        m_lastPage = n;
        return;
    }
    int y = r.top;
    // With 64 lines to a page, page 1 draws rows 0 to 63 and page 2 rows 64 to 127; the second
    // bound stops at the end of the table.
    for (int i = (n - 1) * lines; i < n * lines && i < static_cast<int>(all.size()); ++i) {
        int x = r.left;
        const auto& cells = all[static_cast<std::size_t>(i)];
        for (std::size_t c = 0; c < cells.size(); ++c) {
            dc.textOut(x, y, cells[c]);
            // The index is valid because columnsAt went through these same rows, so there is a
            // width for each cell.
            x += widths[c];
        }
        y -= lineHeight;
    }
    info.continuePrinting = swm::PageCount(static_cast<int>(all.size()), lines) > n;
    // The footer in the type its height was measured in.
    dc.setFont(-14);
    if (m_printAid) {
        // The footer stands on the bottom edge of the drawing area and reaches up by its measured
        // height, the strip left free when the lines were counted.
        const fw::LRect foot{r.left, info.drawRect.bottom + footer, r.right, info.drawRect.bottom};
        m_printAid->PrintFooter(kPrintType, n, dc, foot);
    }
    if (!info.continuePrinting) {
        // Known only now that the rows have been counted; the guard at the top of this method uses
        // it for later calls.
        m_lastPage = n;
        info.setMaxPage(n);
    }
}

void CSwmWindow::onEndPrinting(fw::PrintDC&, fw::PrintInfo&) {
    m_printAid.reset();
    m_printText.clear();
}

// ---------------------------------------------------------------- property window

CSwmPropertyWindow::CSwmPropertyWindow(CSwmWindow& owner) : QDialog(&owner), m_owner(owner) {
    setWindowTitle("Software Unit Property Window");
    fw::addHelpKey(*this, [] {
        fw::showHelp(tesk::help::kSoftware);
        return true;
    });
    auto* form = new QFormLayout(this);
    // These ids are the keys of m_fields. fill looks them up without a test, so an id used there
    // must also be in this table.
    const std::pair<int, const char*> fields[] = {{4004, "Hardware ID:"}, {4005, "Program ID:"},
                                                  {4006, "Status:"},      {4007, "Activity:"},
                                                  {4008, "Version:"},     {4009, "Download time:"},
                                                  {4010, "Activation time:"}, {4011, "FE number:"},
                                                  {4013, "Software ID:"}};
    for (const auto& [id, text] : fields) {
        // Filler text, replaced when SetUnit first fills the window.
        auto* value = new QLabel("AAAggggggggggg", this);
        m_fields[id] = value;
        form->addRow(QString::fromUtf8(text), value);
    }
    m_label = new QLineEdit(this);
    m_label->setMaxLength(79);
    form->addRow("&User label:", m_label);
    m_change = new QPushButton("&Change", this);
    // The button starts disabled; the owner's UpdateCommandStates turns it on when the logic
    // allows it and the label differs.
    m_change->setEnabled(false);
    form->addRow(QString(), m_change);
    // IsUserLabelChanged is false without a unit, so the pointer handed on is not null.
    connect(m_change, &QPushButton::clicked, this, [this] {
        if (IsUserLabelChanged()) m_owner.Logic().ChangeUserLabel(GetUserLabelText(), m_unit.get());
    });
}

// Takes over a bank, or the same bank after a new read. A null unit is ignored and the window
// keeps what it has.
void CSwmPropertyWindow::SetUnit(const std::shared_ptr<CSwmSwUnit>& unit, const std::string& hardwareName,
                                 bool unread) {
    if (!unit) return;
    // The same bank read again: a label typed and not sent yet stays, and so does its Change.
    const bool sameBank = ShowsBank(unit);
    // Both tests have to run before m_unit and m_filledLabel are replaced, as they compare with
    // the previous fill. Filled with "A", edited to "B" and the same bank read again: the text
    // differs from "A", so "B" is kept.
    const bool typed = sameBank && GetUserLabelText() != m_filledLabel;
    m_unit = unit;
    m_hardwareName = hardwareName;
    m_unread = unread;
    fill(typed);
}

void CSwmPropertyWindow::fill(bool keepTyped) {
    if (!m_unit) return;
    const CSwmSwUnit& u = *m_unit;
    m_fields[4004]->setText(fw::toQ(m_hardwareName));
    m_fields[4005]->setText(fw::toQ(u.GetStringProgramID()));
    m_fields[4006]->setText(fw::toQ(u.GetStringStatus()));
    m_fields[4007]->setText(fw::toQ(u.GetStringActivity()));
    m_fields[4008]->setText(fw::toQ(u.GetStringVersion()));
    m_fields[4009]->setText(fw::toQ(u.GetStringDownloadTime()));
    m_fields[4010]->setText(fw::toQ(u.GetStringActivationTime()));
    // What the window last read of a unit the last read did not reach is not what the unit holds.
    if (m_unread)
        for (int id : {4005, 4006, 4007, 4008, 4009, 4010}) m_fields[id]->setText("Not read");
    // These two are shown for an unread unit as well; FE and software ID are also what ShowsBank
    // tells banks apart by.
    m_fields[4011]->setText(fw::toQ(swm::FeNumberText(u)));
    m_fields[4013]->setText(fw::toQ(u.GetStringSoftwareUnitID()));
    // Nor is the label: the edit stays empty until the user types one.
    m_filledLabel = m_unread ? std::string() : u.GetStringUserLabel();
    m_label->setPlaceholderText(m_unread ? "Not read" : QString());
    // m_filledLabel moves on even when the typed text is kept. If the node now holds "B" and "B"
    // was typed, the two are equal, and the text no longer counts as typed at the next fill.
    if (!keepTyped) m_label->setText(fw::toQ(m_filledLabel));
}

std::string CSwmPropertyWindow::GetUserLabelText() const {
    return fw::fromQ(m_label->text());
}

void CSwmPropertyWindow::EnableChangeButton(bool on) {
    m_change->setEnabled(on);
}

// Compares the FE and the software ID and not the pointers, so a bank is recognised even when a
// new read has put another object in its place.
bool CSwmPropertyWindow::ShowsBank(const std::shared_ptr<CSwmSwUnit>& unit) const {
    return m_unit && unit && m_unit->GetFE() == unit->GetFE() && m_unit->GetSoftwareID() == unit->GetSoftwareID();
}

// Compares with the unit's present label, not with the text last filled in. For an unread unit the
// reference is empty, so any typed text counts as a change.
bool CSwmPropertyWindow::IsUserLabelChanged() const {
    return m_unit && GetUserLabelText() != (m_unread ? std::string() : m_unit->GetStringUserLabel());
}

// Null for an id that is not among the window's fields.
QLabel* CSwmPropertyWindow::Field(int id) const {
    auto it = m_fields.find(id);
    return it == m_fields.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- copy targets

CSwmCopyToTargetSelectionDlg::CSwmCopyToTargetSelectionDlg(CSwmWindowLogic& logic, QWidget* parent)
    : QDialog(parent), m_logic(logic) {
    setWindowTitle("Copy target selection");
    auto* lay = new QVBoxLayout(this);
    auto* text = new QLabel("Select all the units you want to copy this software to, by checking the appropriate "
                            "checkboxes. Then press OK.",
                            this);
    text->setWordWrap(true);
    lay->addWidget(text);
    m_list = new QListWidget(this);
    lay->addWidget(m_list);
    // m_rows grows in step with the list, so the item at index i stands for bank row m_rows[i].
    // accept depends on this, and the list must not be reordered.
    for (const auto& [row, entry] : logic.CopyTargets()) {
        auto* item = new QListWidgetItem(fw::toQ(entry), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        m_rows.push_back(row);
    }
    // As wide as the longest target: the bank at a name's end tells the targets apart.
    const int widest = m_list->sizeHintForColumn(0) + 2 * m_list->frameWidth() +
                       m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    // A very long name widens the list to 1000 at most.
    m_list->setMinimumWidth(std::min(widest, 1000));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    lay->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Leaves the choice as marks on the units for the caller to act on. Unchecked entries are skipped,
// not unmarked.
void CSwmCopyToTargetSelectionDlg::accept() {
    auto& rows = m_logic.Rows();
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->checkState() != Qt::Checked) continue;
        const int row = m_rows[static_cast<std::size_t>(i)];
        // The row numbers date from when the dialog was built, so they are checked against the
        // rows as they are now; rows without a unit are passed over.
        if (row >= 0 && row < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(row)].unit)
            rows[static_cast<std::size_t>(row)].unit->SetSelectedForCopy(true);
    }
    QDialog::accept();
}

// ---------------------------------------------------------------- settings

CSwmSettingsDlg::CSwmSettingsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Software Download Settings");
    CTeskApp* app = AfxGetTeskApp();
    CRegistryInfo* reg = app ? app->GetRegistryInfo() : nullptr;
    auto* form = new QFormLayout(this);
    m_channel = new QSpinBox(this);
    // Wider than the 0 to 9 that accept lets through, so a stored 12 is shown as 12 and not
    // silently cut to the limit; the user has to lower it before OK works.
    m_channel->setRange(0, 15);
    m_channel->setValue(reg ? reg->m_nChannelNumber : 0);
    m_hint = new QLabel(this);
    auto* channelRow = new QWidget(this);
    auto* channelLayout = new QHBoxLayout(channelRow);
    channelLayout->setContentsMargins(0, 0, 0, 0);
    channelLayout->addWidget(m_channel);
    channelLayout->addWidget(m_hint);
    form->addRow("Fenk &virtual channel:", channelRow);
    // The label's mnemonic reaches the edit, not the row.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(channelRow))) label->setBuddy(m_channel);
    m_packet = new QSpinBox(this);
    // Only a rough limit for typing; swm::CheckPacketSize has the final word in accept.
    m_packet->setRange(0, 9999);
    m_packet->setValue(reg ? reg->m_nSwdlPacketSize : 512);
    form->addRow("TFTP &Packet size:", m_packet);
    m_continue = new QCheckBox("&Continue after errors", this);
    m_continue->setChecked(reg ? reg->m_bSwdlContinue : false);
    form->addRow(m_continue);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->addButton(tesk::help::addHelp(*this, tesk::help::kSoftwareSettings), QDialogButtonBox::HelpRole);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &CSwmSettingsDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto hint = [this] {
        const std::string h = swm::ChannelHint(m_channel->value());
        m_hint->setText(h.empty() ? QString() : "(" + fw::toQ(h) + ")");
    };
    connect(m_channel, &QSpinBox::valueChanged, this, hint);
    // The signal comes only on later changes, so the hint for the starting channel is filled in by
    // hand.
    hint();
}

// Both values are checked before anything is stored, so a refusal leaves the settings untouched,
// keeps the dialog open and puts the focus on the field at fault.
void CSwmSettingsDlg::accept() {
    if (m_channel->value() > 9) {
        fw::interaction().message("Please enter an integer between 0 and 9.", fw::kOk | fw::kIconExclamation, 0,
                                  this);
        m_channel->setFocus();
        return;
    }
    // An empty string means that the size is accepted; otherwise it is the reason shown to the
    // user.
    const std::string refusal = swm::CheckPacketSize(m_packet->value());
    if (!refusal.empty()) {
        fw::interaction().message(refusal, fw::kOk | fw::kIconExclamation, kSwmHelp, this);
        m_packet->setFocus();
        return;
    }
    CTeskApp* app = AfxGetTeskApp();
    // The registry object, the model and the link are updated separately, each only if present, so
    // the values reach the model and link in use now as well as the stored settings.
    if (CRegistryInfo* reg = app ? app->GetRegistryInfo() : nullptr) {
        reg->m_nChannelNumber = m_channel->value();
        reg->m_nSwdlPacketSize = m_packet->value();
        reg->m_bSwdlContinue = m_continue->isChecked();
    }
    if (CQel* model = app ? app->GetModel() : nullptr) {
        model->SetSwdlPacketEffectiveSize(m_packet->value());
        model->SetSwdlContinue(m_continue->isChecked());
    }
    if (COvraCore* link = app ? app->GetCommCore() : nullptr) link->SetChannelNumber(m_channel->value());
    QDialog::accept();
}

// ---------------------------------------------------------------- installation

void tesk::installSoftwareWindow() {
    // Fills one entry of the shell's window table with functions that make the document, its frame
    // and its view on demand. Nothing is created until the shell calls them.
    WindowClasses& kind = shellSeams().windows[11];
    kind.document = [] { return std::make_unique<CSwmDoc>(); };
    kind.frame = [] {
        auto* frame = new CapwChildFrame;
        frame->resize(960, 560);
        return frame;
    };
    kind.view = [](CapwDocument& doc) -> QWidget* {
        // A document of another kind gets no view.
        auto* swm = dynamic_cast<CSwmDoc*>(&doc);
        if (!swm) return nullptr;
        // The view takes a share of the core, which lets it be destroyed after the document.
        auto* view = new CSwmWindow(swm->SharedCore());
        // The first update is put off until the event loop runs again, so it does not start inside
        // the creation of the window. It is tied to the view and is dropped if the view is
        // destroyed first.
        QTimer::singleShot(0, view, [view] { view->OnInitialUpdate(); });
        return view;
    };
    // The main window's Software > Settings... (no parent window).
    toolSeams().softwareSettingsDialog = [](CapwFrameWnd&) {
        CSwmSettingsDlg dlg;
        dlg.exec();
    };
}
