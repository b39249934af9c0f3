/*
 * Shows the wizard as Qt pages in one sheet that owns the pages and the window-free core. A page's
 * Next asks the core which page follows, AddPage puts that page behind the current one, and a page
 * shown again removes those after it. Reading the node and running tests happen on worker threads,
 * whose callbacks reach the widgets through onUiThread. Closing stops a running test first and
 * offers to put back settings that tests left on the node; the progress page keeps the list of
 * such tests in m_left.
 */
#include "MedrinWizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "ovra/OvraCore.h"
#include "MedrinStrings.h"
#include "base/Format.h"
#include "base/ProgramEnd.h"
#include "ReportPrint.h"
#include "TaskException.h"
#include "HdlcTest.h"
#include "TvLoopbackTest.h"
#include "base/AtomicFile.h"
#include "ui/FileFilterChoice.h"
#include "ui/Help.h"
#include "ui/Interaction.h"

namespace medrin {

namespace {

const char* const kCaption = "Diagnostic Wizard";
// The role of a selection row that only tells (a test not offered), beside -1 for the root.
constexpr int kNoteItem = -2;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QFont reportFont() {
    QFont f("Courier New");
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    return f;
}

QLabel* iconLabel(QWidget* parent, QStyle::StandardPixmap which) {
    auto* l = new QLabel(parent);
    l->setPixmap(parent->style()->standardIcon(which).pixmap(32, 32));
    l->setFixedSize(36, 36);
    return l;
}

QPlainTextEdit* reportEdit(QWidget* parent) {
    auto* e = new QPlainTextEdit(parent);
    e->setReadOnly(true);
    e->setLineWrapMode(QPlainTextEdit::NoWrap);
    e->setFont(reportFont());
    return e;
}

// A text of any length wraps within the page and never asks for a wider window: the sheet grows to
// the widest page it ever held.
QLabel* flowing(QLabel* label) {
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// An empty range is an empty bar here, not Qt's busy indicator.
void SetBar(QProgressBar& bar, int position, int total) {
    // Position 3 of 10 gives the range 0 to 10 at 3; a total of 0 gives the range 0 to 1 at 0. Qt
    // would take the range 0 to 0 for the busy indicator.
    bar.setRange(0, total > 0 ? total : 1);
    bar.setValue(total > 0 ? position : 0);
}

std::string& helpFolderSetting() {
    // Made on the first call, so SetHelpFolder works however early it is called. An empty string
    // means the help/Medrin folder beside the program.
    static std::string folder;
    return folder;
}

QString helpFolder() {
    return helpFolderSetting().empty() ? QCoreApplication::applicationDirPath() + "/help/Medrin"
                                       : q(helpFolderSetting());
}

}  // namespace

void SetHelpFolder(const std::string& folder) {
    helpFolderSetting() = folder;
}

// ---- pages -------------------------------------------------------------------------------------

void CWizardPage::onUiThread(std::function<void()> f) {
    // Called from worker threads: f is queued and runs later on the UI thread. What it captures by
    // reference must therefore live until it has run, and text that belongs to the calling
    // callback has to be copied.
    m_calls.post(std::move(f));
}

// Builds the frame the pages share: a coloured strip of fixed width and, beside it, m_body, which
// takes the remaining width. The derived constructors lay their widgets out in m_body and register
// them with addControl under a number, by which setItemText, showItem and enableItem find them
// later.
CWizardPage::CWizardPage(CWizardSheet& sheet, int dialogId)
    : fw::PropertyPage(dialogId, kCaption), m_wizard(sheet) {
    auto* row = new QHBoxLayout(this);
    m_side = new QLabel(this);
    m_side->setFixedWidth(110);
    m_side->setStyleSheet(
        "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1d4f91, stop:1 #7fb2e5);");
    row->addWidget(m_side);
    m_body = new QWidget(this);
    row->addWidget(m_body, 1);
}

void CWizardPage::onHelp() {
    m_wizard.ShowHelp();
}

CWizardWelcome::CWizardWelcome(CWizardSheet& sheet) : CWizardPage(sheet, 103) {
    auto* col = new QVBoxLayout(m_body);
    auto* intro = new QLabel(
        "Welcome to the Diagnostic Wizard.\n\nDiagnostic Wizard is a tool for detecting and analyzing faults "
        "in Vantor "
        "family microwave radios.",
        m_body);
    flowing(intro);
    QFont big = intro->font();
    big.setPointSizeF(big.pointSizeF() * 1.15);
    intro->setFont(big);
    col->addWidget(intro);
    addControl(3015, intro);
    auto* errorRow = new QHBoxLayout;
    QLabel* icon = iconLabel(m_body, QStyle::SP_MessageBoxCritical);
    auto* error =
        new QLabel("Error description\nWhen this text is visible an error has been occurred.", m_body);
    flowing(error);
    // The label shows exception texts as they come; without this QLabel guesses the format and
    // could take angle brackets in them for markup.
    error->setTextFormat(Qt::PlainText);
    errorRow->addWidget(icon, 0, Qt::AlignTop);
    errorRow->addWidget(error, 1);
    col->addLayout(errorRow);
    addControl(3020, icon);
    addControl(3021, error);
    // The text above is a placeholder. The icon and the label stay hidden until onWizardNext has
    // set a real message and shows them.
    icon->hide();
    error->hide();
    col->addStretch(1);
    auto* text = flowing(new QLabel(m_body));
    text->setTextFormat(Qt::PlainText);
    col->addWidget(text);
    addControl(3047, text);
    m_bar = new QProgressBar(m_body);
    m_bar->setTextVisible(false);
    m_bar->hide();
    col->addWidget(m_bar);
    addControl(3029, m_bar);
}

bool CWizardWelcome::onSetActive() {
    m_wizard.SetHelpPage("Welcome_page.htm");
    m_wizard.RemovePagesAfter(this);
    m_wizard.postWizardButtons(fw::kWizNext);
    showItem(3029, false);
    showItem(3047, false);
    return PropertyPage::onSetActive();
}

// Returns kStay to keep the page, or 0 once AddPage has put the next page behind this one. The
// node is read on a worker while a nested event loop keeps the window alive. That worker uses out,
// sink, loop and ended from this stack frame, so after it has started no return may come before
// worker.join().
int CWizardWelcome::onWizardNext() {
    // The node is read again and its tests made anew: what an earlier run left is offered first.
    m_wizard.Progress().OfferCleanUpAgain();
    // New tests would read what is still left as the node's own settings and put that back at their
    // end; the tests that know the node's values stay until those are back.
    if (const std::vector<CTestCase*>& left = m_wizard.Progress().Left(); !left.empty()) {
        // This road leaves the wizard buttons as they are, so Next can be pressed again and offers
        // the clean-up once more. A failed read further down sets kWizFinish instead.
        setItemText(3021, "Settings that earlier tests left on the node are still there:\n\n" +
                              CTestRun::LeftOnNodeList(left) +
                              "\n\nThe node is read again once they are back: Next, and closing the "
                              "wizard, offer to put them back.");
        showItem(3021, true);
        showItem(3020, true);
        return fw::kStay;
    }
    showItem(3021, false);
    showItem(3020, false);
    fw::WaitCursor wait;
    showItem(3029, true);
    showItem(3047, true);
    setItemText(3047, "");
    // Detection and the preparation run talk to the node: on a worker, while the wizard waits with
    // its buttons off and keeps drawing.
    ProgressSink sink;
    sink.context = this;
    sink.function = [](void* ctx, int position, int total, const char* text) {
        auto* self = static_cast<CWizardWelcome*>(ctx);
        // The text is copied into a string here because the pointer is only sure to hold during
        // the call, while the lambda runs later on the UI thread. A null text becomes an empty
        // line.
        self->onUiThread([self, position, total, line = std::string(text ? text : "")] {
            self->setItemText(3047, line);
            SetBar(*self->m_bar, position, total);
        });
    };
    // Cancel stays: it ends the wait on the node (onQueryCancel).
    QPushButton* cancel = m_wizard.button(fw::IdCancel);
    m_wizard.setWizardButtons(0);
    CWizardCore::WelcomeOutcome out;
    QEventLoop loop;
    // An earlier cancelled read leaves m_goOn false, so it is set anew before the worker takes its
    // address. m_waiting tells onQueryCancel and EndWaitForClose that a read is under way;
    // m_readEnded turns true only with the worker's last queued call.
    m_goOn = true;
    m_waiting = true;
    m_readEnded = false;
    // A std::thread can only be joined without a limit. The future lets the UI thread ask, for a
    // bounded time, whether the worker has passed its last statement.
    std::promise<void> ended;
    const std::future<void> workerEnded = ended.get_future();
    std::thread worker([this, &out, &sink, &loop, &ended] {
        try {
            const ovra::CancelScope scope(&m_goOn);
            out = m_wizard.Core().WelcomeNext(&sink);
        } catch (const std::exception& e) {
            // WelcomeNext turns a CTaskException from detection or the protection check into a
            // result itself. A std::exception from its other steps, such as CreateTestList, ends
            // here and becomes the page's error; leaving the thread function, it would end the
            // program.
            out.failed = true;
            out.error = e.what();
        }
        // After the progress calls, through the same queue: the loop ends once they are shown. What the
        // preparation left is kept at once: a close from outside while the read ends offers it.
        onUiThread([this, &loop, &out] {
            m_wizard.Progress().AddLeft(out.left);
            // Set before the loops are told to quit, since the code after loop.exec() and the wait
            // in EndWaitForClose both test it. m_endWait is set only while EndWaitForClose waits
            // in a loop of its own.
            m_readEnded = true;
            loop.quit();
            if (m_endWait) m_endWait->quit();
        });
        ended.set_value();
    });
    // A worker that is done before this line loses nothing: its quit is queued for the UI thread
    // and is first handled inside exec().
    loop.exec();
    // Ended before the worker's last call only by the program's end: the worker is cancelled, so the
    // UI thread never waits out the node, and one that ignores its cancel does not hold the end.
    if (!m_readEnded) {
        m_goOn = false;
        base::waitForCancelledWorker([&workerEnded](std::chrono::milliseconds limit) {
            return workerEnded.wait_for(limit) == std::future_status::ready;
        });
    }
    worker.join();
    m_waiting = false;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);  // the last progress texts
    // onQueryCancel switches the button off on the first Cancel; the read is over now, so Cancel
    // closes the wizard again.
    if (cancel) cancel->setEnabled(true);
    // What the preparation left on the node is said now and offered again when the wizard closes; a
    // wizard closed from outside meanwhile has offered it already.
    if (!out.left.empty() && m_wizard.isVisible())
        fw::interaction().message(CTestRun::LeftOnNodeText(out.left), fw::kOk | fw::kIconExclamation, 0,
                                  this);
    // A cancelled read goes no further, whatever the cut commands left behind.
    if (!m_goOn) {
        out.failed = true;
        out.error = "Reading the node was cancelled: nothing was prepared or tested.";
    }
    if (out.failed) {
        setItemText(3021, out.error);
        showItem(3021, true);
        showItem(3020, true);
        m_wizard.setWizardButtons(fw::kWizFinish);
        return fw::kStay;
    }
    if (!out.unread.empty())
        fw::interaction().message("The node did not give all its identifications; the report marks these as not read:\n\n" +
                                      out.unread,
                                  fw::kOk | fw::kIconExclamation, 0, this);
    m_wizard.AddPage(out.next);
    return 0;
}

// During a read the first Cancel does not close the wizard. It clears m_goOn, which the worker's
// CancelScope watches, and returns false so the sheet stays; onWizardNext then reports the
// cancelled read. With no read under way Cancel goes through.
bool CWizardWelcome::onQueryCancel() {
    if (!m_waiting) return true;
    m_goOn = false;
    if (QPushButton* cancel = m_wizard.button(fw::IdCancel)) cancel->setEnabled(false);
    return false;
}

// Ends a read from outside, before the wizard is closed by CloseOpenWizard. It returns at once
// when no read is under way; otherwise it cancels the read and waits for the worker's last queued
// call, which only arrives while events are handled.
void CWizardWelcome::EndWaitForClose() {
    if (!m_waiting) return;
    m_goOn = false;
    // Next's own wait is below on the stack: this one ends with the worker's last call. The road is the
    // program's end: a worker that ignores its cancel does not hold it.
    base::waitForCancelledWorker([this](std::chrono::milliseconds limit) {
        if (m_readEnded) return true;
        // Each try runs a short loop that ends at the limit or, sooner, when the worker's last
        // call quits it through m_endWait. The loop lives on this stack, so the pointer is cleared
        // right after. User input is held back meanwhile, so no click can start anything new.
        QEventLoop wait;
        m_endWait = &wait;
        QTimer::singleShot(limit, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        m_endWait = nullptr;
        return m_readEnded;
    });
    // With m_waiting still true, onQueryCancel would refuse the Cancel that CloseOpenWizard
    // presses next. The button is enabled again for the same reason, as an earlier Cancel may have
    // switched it off.
    m_waiting = false;
    if (QPushButton* cancel = m_wizard.button(fw::IdCancel)) cancel->setEnabled(true);
}

CWizardPreReport::CWizardPreReport(CWizardSheet& sheet) : CWizardPage(sheet, 6027) {
    auto* col = new QVBoxLayout(m_body);
    QPlainTextEdit* edit = reportEdit(m_body);
    col->addWidget(edit, 1);
    addControl(3024, edit);
    auto* box = new QCheckBox("Add information to the report", m_body);
    col->addWidget(box);
    addControl(3026, box);
}

// The text is rendered afresh on each showing and the box is ticked again, so an earlier choice to
// leave the information out does not last when the user comes back to this page.
bool CWizardPreReport::onSetActive() {
    m_wizard.RemovePagesAfter(this);
    m_wizard.postWizardButtons(fw::kWizBack | fw::kWizNext);
    m_wizard.SetHelpPage("PreReport_page.htm");
    control<QPlainTextEdit>(3024)->setPlainText(q(m_wizard.Core().PreparationText()));
    checkButton(3026, 1);
    return PropertyPage::onSetActive();
}

int CWizardPreReport::onWizardNext() {
    m_wizard.AddPage(m_wizard.Core().PreReportNext(buttonState(3026) == 1));
    return 0;
}

CWizardSelectTest::CWizardSelectTest(CWizardSheet& sheet) : CWizardPage(sheet, 6008) {
    auto* col = new QVBoxLayout(m_body);
    m_tree = new QTreeWidget(m_body);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setDragEnabled(false);
    col->addWidget(m_tree, 1);
    addControl(3033, m_tree);
    auto* desc = flowing(new QLabel(m_body));
    desc->setTextFormat(Qt::PlainText);
    desc->setMinimumHeight(40);
    desc->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    col->addWidget(desc);
    addControl(3005, desc);
    auto* guideRow = new QHBoxLayout;
    QLabel* icon = iconLabel(m_body, QStyle::SP_MessageBoxWarning);
    auto* guide = flowing(new QLabel("Guide message\ninstruction for the user", m_body));
    guideRow->addWidget(icon);
    guideRow->addWidget(guide, 1);
    col->addLayout(guideRow);
    addControl(3023, icon);
    addControl(3022, guide);
    icon->hide();
    guide->hide();
    auto* bottom = new QHBoxLayout;
    // A placeholder: onSetActive calls UpdateSelection, which replaces it, the description and the
    // guide text by values for the ticked tests.
    auto* total = flowing(new QLabel("Total testing time: 666 minutes", m_body));
    bottom->addWidget(total, 1);
    addControl(3032, total);
    auto* configure = new QPushButton("Configure", m_body);
    bottom->addWidget(configure);
    addControl(3031, configure);
    col->addLayout(bottom);
    QObject::connect(configure, &QPushButton::clicked, m_body, [this] { OnConfigure(); });
    // Qt sends itemChanged for changes made by code as well as for the user's ticks. FillTree
    // therefore sets m_filling and SyncChecks blocks the tree's signals while they write to rows.
    QObject::connect(m_tree, &QTreeWidget::itemChanged, m_body,
                     [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
    QObject::connect(m_tree, &QTreeWidget::currentItemChanged, m_body, [this] { UpdateSelection(); });
}

bool CWizardSelectTest::onSetActive() {
    m_wizard.RemovePagesAfter(this);
    m_wizard.SetHelpPage("Selection_page.htm");
    FillTree();
    UpdateSelection();
    return PropertyPage::onSetActive();
}

// Rebuilds the model from the session and then the tree from the model. New rows start unticked,
// and without m_filling their change signals would reach OnItemChanged as if the user had unticked
// those tests. SyncChecks puts the model's ticks on the rows at the end.
void CWizardSelectTest::FillTree() {
    m_filling = true;
    m_tree->clear();
    m_model.Fill(m_wizard.Core().GetSession());
    auto* root = new QTreeWidgetItem(m_tree, QStringList(q(m_wizard.Core().GetNodeLabel())));
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
    // A row carries its place in the model: UserRole holds the group, UserRole + 1 the test. The
    // second test of the first group has 0 and 1, the first group itself 0 and -1. The root has -1
    // and no second value, which toInt() reads as 0, so readers must test the group first.
    root->setData(0, Qt::UserRole, -1);
    const auto& groups = m_model.Groups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto* group = new QTreeWidgetItem(root, QStringList(q(groups[g].label)));
        group->setFlags(group->flags() | Qt::ItemIsUserCheckable);
        group->setData(0, Qt::UserRole, static_cast<int>(g));
        group->setData(0, Qt::UserRole + 1, -1);
        for (std::size_t t = 0; t < groups[g].tests.size(); ++t) {
            CTestCase* test = groups[g].tests[t];
            auto* item = new QTreeWidgetItem(group, QStringList(q(test->GetName())));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setData(0, Qt::UserRole, static_cast<int>(g));
            item->setData(0, Qt::UserRole + 1, static_cast<int>(t));
            if (test->HasAttention())
                item->setIcon(0, m_tree->style()->standardIcon(QStyle::SP_MessageBoxWarning));
        }
        group->setExpanded(true);
    }
    root->setExpanded(true);
    // After the node's row, not to be ticked: what cannot be offered and why.
    for (const std::string& note : m_model.NotOffered()) {
        // Added after the root, because SyncChecks takes top-level row 0 for the node.
        auto* item = new QTreeWidgetItem(m_tree, QStringList(q(note)));
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setData(0, Qt::UserRole, kNoteItem);
        item->setData(0, Qt::UserRole + 1, -1);
        item->setIcon(0, m_tree->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    }
    SyncChecks();
    m_filling = false;
    m_wizard.Core().SetSelectedTests(m_model.GetCheckedTests());
}

// Copies the ticks from the model to the rows, never the other way. The signals are blocked
// because setCheckState would otherwise call OnItemChanged, which calls this method again. Row
// positions are used as indexes into the model, so tree and model must come from the same
// FillTree.
void CWizardSelectTest::SyncChecks() {
    const bool was = m_tree->blockSignals(true);
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    // A parent with some of its children ticked shows so: partly ticked.
    auto stateOf = [](int on, int all) {
        return on == 0 ? Qt::Unchecked : on == all ? Qt::Checked : Qt::PartiallyChecked;
    };
    if (root) {
        int rootOn = 0, rootAll = 0;
        for (int g = 0; g < root->childCount(); ++g) {
            QTreeWidgetItem* group = root->child(g);
            const auto& checked = m_model.Groups()[static_cast<std::size_t>(g)].checked;
            int on = 0;
            for (int t = 0; t < group->childCount(); ++t) {
                const bool c = checked[static_cast<std::size_t>(t)];
                on += c ? 1 : 0;
                group->child(t)->setCheckState(0, c ? Qt::Checked : Qt::Unchecked);
            }
            const bool groupOn = m_model.IsGroupChecked(static_cast<std::size_t>(g));
            // A group without rows has nothing to count and shows the model's own tick; the root
            // does the same when it has no groups.
            const Qt::CheckState s = group->childCount() ? stateOf(on, group->childCount())
                                                         : (groupOn ? Qt::Checked : Qt::Unchecked);
            group->setCheckState(0, s);
            // Groups are counted in halves so that a partly ticked one is not lost. One full and
            // one partly ticked group give 3 of 4, one partly ticked group alone gives 1 of 2, and
            // both make the root partly ticked. Two full groups give 4 of 4 and tick it.
            rootOn += s == Qt::Checked ? 2 : s == Qt::PartiallyChecked ? 1 : 0;
            rootAll += 2;
        }
        const Qt::CheckState rootState =
            rootAll ? stateOf(rootOn, rootAll) : (m_model.IsRootChecked() ? Qt::Checked : Qt::Unchecked);
        root->setCheckState(0, rootState);
    }
    m_tree->blockSignals(was);
}

// Passes the user's tick to the model: on the root for all tests, on a group for its tests, on a
// test for itself. SyncChecks then redraws the parents and children that the change touched, and
// UpdateSelection brings the rest of the page in line.
void CWizardSelectTest::OnItemChanged(QTreeWidgetItem* item) {
    if (m_filling || !item || item->data(0, Qt::UserRole).toInt() == kNoteItem) return;
    const bool on = item->checkState(0) == Qt::Checked;
    const int g = item->data(0, Qt::UserRole).toInt();
    const int t = item->data(0, Qt::UserRole + 1).toInt();
    if (g < 0)
        m_model.SetAllChecked(on);
    else if (t < 0)
        m_model.SetGroupChecked(static_cast<std::size_t>(g), on);
    else
        m_model.SetTestChecked(static_cast<std::size_t>(g), static_cast<std::size_t>(t), on);
    SyncChecks();
    UpdateSelection();
}

// Brings the page and the core in line with the model after any change of ticks, current row or
// testing time. The ticked tests go to the core at once, since the progress page takes them from
// there. Only a test row gives a description and may enable Configure; root, group and note rows
// carry a negative index and leave focused null.
void CWizardSelectTest::UpdateSelection() {
    const std::vector<CTestCase*> checked = m_model.GetCheckedTests();
    m_wizard.Core().SetSelectedTests(checked);
    setItemText(3032, CSelectionModel::TotalText(checked));
    CTestCase* focused = nullptr;
    if (QTreeWidgetItem* cur = m_tree->currentItem()) {
        const int g = cur->data(0, Qt::UserRole).toInt();
        const int t = cur->data(0, Qt::UserRole + 1).toInt();
        if (g >= 0 && t >= 0)
            focused = m_model.Groups()[static_cast<std::size_t>(g)].tests[static_cast<std::size_t>(t)];
    }
    setItemText(3005, focused ? focused->GetDescription() : std::string());
    enableItem(3031, focused && focused->IsTimeConfigurable() && !focused->IsUnavailable());
    // The guide depends on the number of ticked tests and on whether the core demands a selection;
    // it decides the message, its icon and which wizard buttons are on.
    const CSelectionModel::Guide guide =
        m_model.GetGuide(checked.size(), m_wizard.Core().IsSelectionRequired());
    setItemText(3022, guide.text);
    showItem(3022, guide.shown);
    showItem(3023, guide.icon);
    m_wizard.postWizardButtons(guide.buttons);
}

// Asks for the testing time of the current test in a small modal dialog. The rules object holds
// the limits and takes the new value; the test is looked up again from the row's indexes, and
// root, group and note rows are turned away.
void CWizardSelectTest::OnConfigure() {
    QTreeWidgetItem* cur = m_tree->currentItem();
    if (!cur) return;
    const int g = cur->data(0, Qt::UserRole).toInt();
    const int t = cur->data(0, Qt::UserRole + 1).toInt();
    if (g < 0 || t < 0) return;
    CTestCase* test = m_model.Groups()[static_cast<std::size_t>(g)].tests[static_cast<std::size_t>(t)];
    if (!test->IsTimeConfigurable()) return;
    CConfigureTime rules(test);
    QDialog dlg(this);
    dlg.setWindowTitle(q(rules.Title()));
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* col = new QVBoxLayout(&dlg);
    col->addWidget(new QLabel("Select testing time", &dlg));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Testing time:", &dlg));
    auto* minutes = new QSpinBox(&dlg);
    minutes->setRange(0, 99999);  // the range is checked on OK, with a message
    minutes->setValue(rules.InitialMinutes());
    row->addWidget(minutes);
    row->addWidget(new QLabel(q(rules.RangeText()), &dlg));
    col->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    col->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        // An entry the rules refuse keeps the dialog open, so the user can correct it after the
        // message.
        if (rules.Ok(minutes->text().toStdString())) {
            dlg.accept();
            return;
        }
        fw::interaction().message(
            FillInt(FillInt("Please enter an integer between %d and %d.", rules.MinMinutes()),
                    rules.MaxMinutes()),
            fw::kIconExclamation, 0, &dlg);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, [&] {
        rules.Cancel();
        dlg.reject();
    });
    dlg.exec();
    // The new time changes the total shown below the tree.
    UpdateSelection();
}

int CWizardSelectTest::onWizardNext() {
    m_wizard.AddPage(m_wizard.Core().SelectionNext(m_model.GetCheckedTests()));
    return 0;
}

CWizardProgress::CWizardProgress(CWizardSheet& sheet) : CWizardPage(sheet, 6009) {
    auto* col = new QVBoxLayout(m_body);
    m_list = new QTreeWidget(m_body);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({"Test case", "Test status"});
    m_list->header()->setSectionsClickable(false);
    col->addWidget(m_list, 1);
    addControl(3030, m_list);
    auto* estimate = flowing(new QLabel("Estimated time for all tests:\n0 seconds", m_body));
    col->addWidget(estimate);
    addControl(3012, estimate);
    auto* status = flowing(new QLabel(m_body));
    status->setTextFormat(Qt::PlainText);
    col->addWidget(status);
    addControl(3009, status);
    m_bar = new QProgressBar(m_body);
    m_bar->setTextVisible(false);
    col->addWidget(m_bar);
    addControl(3007, m_bar);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* start = new QPushButton("Start", m_body);
    auto* stop = new QPushButton("Stop", m_body);
    row->addWidget(start);
    row->addWidget(stop);
    col->addLayout(row);
    addControl(3010, start);
    addControl(3008, stop);
    QObject::connect(start, &QPushButton::clicked, m_body, [this] { OnStart(); });
    QObject::connect(stop, &QPushButton::clicked, m_body, [this] { OnStop(); });
}

// The run's callbacks hold this page's pointer, so its thread must have ended before the page
// goes: first the stop, then the join.
CWizardProgress::~CWizardProgress() {
    m_run.StopForClose();
    m_run.Join();
}

// Next is not offered yet; Finished() switches it on after a run. The ticked tests are taken from
// the core again on each showing, so a changed selection is used by the next Start.
bool CWizardProgress::onSetActive() {
    m_wizard.postWizardButtons(fw::kWizBack);
    m_wizard.SetHelpPage("Progress_page.htm");
    m_wizard.RemovePagesAfter(this);
    enableItem(3008, false);
    enableItem(3010, true);
    m_tests = m_wizard.Core().GetSelectedTests();
    UpdateList();
    ShowEstimate(CTestRun::EstimateMinutes(m_tests, 0));
    ShowProgress(0, 0, "");
    return PropertyPage::onSetActive();
}

void CWizardProgress::UpdateList() {
    m_list->clear();
    for (CTestCase* t : m_tests)
        new QTreeWidgetItem(m_list, QStringList{q(t ? t->GetName() : ""), QString()});
    m_list->resizeColumnToContents(0);
}

void CWizardProgress::ShowEstimate(int minutes) {
    setItemText(3012, base::formatCount("Estimated testing time\n%d minutes", minutes));
}

void CWizardProgress::ShowProgress(int position, int total, const std::string& text) {
    setItemText(3009, text);
    // The clean-up's window names the test; its step texts speak of a clean-up without a bound.
    if (m_cleanupText && !text.empty()) {
        // Takes the first line without its closing colon: "Loop test:\nStep 2" becomes "Loop
        // test".
        std::string test = text.substr(0, text.find('\n'));
        if (!test.empty() && test.back() == ':') test.pop_back();
        m_cleanupText->setText(q(test));
    }
    SetBar(*m_bar, position, total);
}

// Asks what needs the user's consent before anything runs, then hands the tests to the run. The
// questions have No as their default button. Refusing the intrusive tests starts nothing, while
// refusing to clear the histories still starts the run.
void CWizardProgress::OnStart() {
    if (m_run.IsRunning()) return;
    UpdateList();
    // An intrusive test on a hop that carries traffic runs only when the user says so.
    const std::vector<std::string> intrusive = IntrusiveOnOperatingHops(m_tests);
    if (!intrusive.empty()) {
        std::string names;
        for (const std::string& n : intrusive) names += "\n" + n;
        if (fw::interaction().message("These tests interrupt the traffic of an operating radio hop:" + names +
                                          "\n\nDo you want to run them?",
                                      fw::kYesNo | fw::kIconQuestion | fw::kDefButton2, 0, this) != fw::IdYes)
            return;
    }
    // The user's alarm history is cleared only when the user says so.
    std::vector<CVantorHDLCTestCase*> clearing;
    for (CTestCase* t : m_tests)
        if (auto* hdlc = dynamic_cast<CVantorHDLCTestCase*>(t)) clearing.push_back(hdlc);
    if (!clearing.empty()) {
        std::string names;
        for (const CVantorHDLCTestCase* t : clearing) names += "\n" + t->GetName();
        const bool clear =
            fw::interaction().message(
                "These tests clear the alarm history of each unit whose history log holds the marker entry "
                "(sub-block 101, fault code 162), so that the log has room for the alarms their alarm check "
                "looks for:" +
                    names +
                    "\n\nThe cleared history is lost.\n\nClear those alarm histories?\n\nYes: clear them. No: keep "
                    "them; the alarm check may then miss alarms of those units, and the report says so.",
                fw::kYesNo | fw::kIconQuestion | fw::kDefButton2, 0, this) == fw::IdYes;
        // Set on Yes and on No alike, so the answer given before an earlier run does not stay with
        // the test.
        for (CVantorHDLCTestCase* t : clearing) t->SetHistoryClearing(clear);
    }
    m_wizard.Core().FilterReportEntries(true, true);
    CTestRun::View view = RunView();
    // Back and Next go off while the worker runs; Cancel stays: it stops the run, puts the node back
    // and closes.
    m_wizard.setWizardButtons(0);
    enableItem(3008, true);
    enableItem(3010, false);
    m_run.Start(m_tests, std::move(view));
}

// Builds the callbacks through which a run reports. They only queue work for the UI thread, and
// they copy texts because the reference they get may end with the call. A normal run and a
// repeated clean-up both use them.
CTestRun::View CWizardProgress::RunView() {
    CTestRun::View view;
    view.row = [this](int row, const std::string& text) {
        onUiThread([this, row, text] {
            // The lookup is made when the call is shown, and a row number outside the list gives
            // null and is passed over.
            if (QTreeWidgetItem* item = m_list->topLevelItem(row)) item->setText(1, q(text));
        });
    };
    view.estimate = [this](int minutes) { onUiThread([this, minutes] { ShowEstimate(minutes); }); };
    view.progress = [this](int p, int t, const std::string& text) {
        onUiThread([this, p, t, text] { ShowProgress(p, t, text); });
    };
    view.failed = [this](const std::string& text) {
        onUiThread([this, text] {
            // A closing wizard says it once the clean-up's window is down.
            if (m_closing)
                m_leftText = text;
            else
                fw::interaction().message(text, fw::kOk | fw::kIconExclamation, 0, this);
        });
    };
    view.finished = [this] { onUiThread([this] { Finished(); }); };
    return view;
}

// Only asks the run to stop and returns; the worker may still be busy. Start, Back and Next come
// back with Finished(). The bar keeps its place because its own value and maximum are passed in
// again.
void CWizardProgress::OnStop() {
    m_run.Stop();
    enableItem(3008, false);
    ShowEstimate(0);
    ShowProgress(m_bar->value(), m_bar->maximum(), "Stopping...");
}

// Refuses a second Cancel while the clean-up window is up. With a run under way it stays in
// StopForClose until that run has ended, then lets the wizard close. m_stoppedForClose tells
// onCancel that what this run left has been dealt with just now.
bool CWizardProgress::onQueryCancel() {
    if (m_cleanupWindow) return false;  // already closing
    if (!m_run.IsRunning()) return true;
    StopForClose();
    m_stoppedForClose = true;
    return true;
}

// The flag is read and cleared, so a later Cancel starts fresh. m_closeHandled then keeps
// BeforeClose, which done() calls, from making the same offer again.
void CWizardProgress::onCancel() {
    const bool said = m_stoppedForClose;
    m_stoppedForClose = false;
    m_closeHandled = true;
    OfferCleanUpAgain(said);
}

// Covers a close that did not come through Cancel, such as Finish: a running test is stopped and
// the clean-up offered here. After Cancel, onCancel has done both and only the flag is cleared.
void CWizardProgress::BeforeClose() {
    const bool handled = m_closeHandled;
    m_closeHandled = false;
    if (handled || m_cleanupWindow) return;
    const bool stopped = m_run.IsRunning();
    if (stopped) StopForClose();
    OfferCleanUpAgain(stopped);
}

// Offers to put back what tests left on the node. With earlierOnly set, tests of the latest run
// are passed over, since their clean-up was tried a moment ago: with A and B in m_left and B in
// that run, only A is offered. The lambda gets its own copy of the list, as Finished() changes
// m_left during the clean-up.
void CWizardProgress::OfferCleanUpAgain(bool earlierOnly) {
    if (m_run.IsRunning()) return;
    std::vector<CTestCase*> tests;
    const std::vector<CTestCase*>& ran = m_run.Executed();
    for (CTestCase* t : m_left)
        if (!earlierOnly || std::find(ran.begin(), ran.end(), t) == ran.end()) tests.push_back(t);
    if (tests.empty())
        return;
    if (fw::interaction().message(CTestRun::LeftOnNodeText(tests) + "\n\nTry to put them back now?",
                                  fw::kYesNo | fw::kIconQuestion, 0, &m_wizard) != fw::IdYes)
        return;
    UnderCleanupWindow([this, tests] { m_run.StartCleanUp(tests, RunView()); });
}

namespace {

// The clean-up's window: Cancel, Esc and the close box give the clean-up up; the window itself goes
// only when the run has ended, so the wizard never waits on the node.
class CleanupDialog final : public QDialog {
public:
    CleanupDialog(QWidget* parent, std::function<void()> onCancel)
        : QDialog(parent), m_onCancel(std::move(onCancel)) {}
    // Esc, the close box and the Cancel button arrive here and leave the window up. Finished()
    // calls done(0), which does not pass through reject and so really ends it.
    void reject() override { m_onCancel(); }

private:
    std::function<void()> m_onCancel;
};

}  // namespace

void CWizardProgress::StopForClose() {
    UnderCleanupWindow([this] { m_run.StopForClose(); });
}

void CWizardProgress::UnderCleanupWindow(const std::function<void()>& start) {
    // The window's callback needs both widgets, yet they are children of the window and can only
    // be made after it. Captured by reference, they are set well before exec() lets the user press
    // anything.
    QLabel* what = nullptr;
    QDialogButtonBox* buttons = nullptr;
    CleanupDialog window(&m_wizard, [this, &what, &buttons] {
        m_run.Abandon();
        buttons->setEnabled(false);
        what->setText("Giving the clean-up up...");
    });
    window.setWindowTitle(QString::fromUtf8(kCaption));
    window.setWindowModality(Qt::WindowModal);
    window.setObjectName("cleanupWindow");
    auto* col = new QVBoxLayout(&window);
    what = flowing(new QLabel("Stopping the tests and putting the node back as it was...", &window));
    col->addWidget(what);
    m_cleanupText = flowing(new QLabel(&window));
    m_cleanupText->setTextFormat(Qt::PlainText);
    m_cleanupText->setMinimumWidth(360);
    col->addWidget(m_cleanupText);
    buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &window);
    col->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &CleanupDialog::reject);
    // This state must stand before exec() handles queued calls: with m_cleanupWindow null,
    // Finished() would take the road of a normal run and nothing would end the window.
    m_closing = true;
    m_leftText.clear();
    m_cleanupWindow = &window;
    start();
    window.exec();  // Finished() ends it, or the program's end
    // Window and label live on this stack frame, and progress calls still in the queue must not
    // reach them.
    m_cleanupWindow = nullptr;
    m_cleanupText = nullptr;
    if (m_run.IsRunning()) {
        // The program's end took the window down under the clean-up: it is given up, and a worker that
        // waits on the node past its cancel does not hold the end.
        m_run.Abandon();
        base::waitForCancelledWorker([this](std::chrono::milliseconds limit) { return m_run.EndsWithin(limit); });
    }
    m_run.Join();
    // Lets the last queued calls run while m_closing is still true, so that a late failure text
    // lands in m_leftText and is shown below in one message.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_closing = false;
    if (!m_leftText.empty())
        fw::interaction().message(m_leftText, fw::kOk | fw::kIconExclamation, 0, &m_wizard);
}

// Runs on the UI thread as a run's last callback. m_left is brought up to date first, as both
// roads need it. Under the clean-up window it only ends that window, and UnderCleanupWindow does
// the join; after a normal run it joins here and gives the buttons back.
void CWizardProgress::Finished() {
    // A test run again or cleaned up again replaces what it left before.
    for (CTestCase* t : m_run.Executed()) {
        // Erased before it may be added again, so a test stands in the list once however often it
        // runs.
        std::erase(m_left, t);
        if (t && !t->GetLeftOnNode().empty()) m_left.push_back(t);
    }
    if (m_cleanupWindow) {
        m_cleanupWindow->done(0);
        return;
    }
    m_run.Join();
    if (QPushButton* cancel = m_wizard.button(fw::IdCancel)) cancel->setEnabled(true);
    enableItem(3008, false);
    enableItem(3010, true);
    m_wizard.setWizardButtons(fw::kWizBack | fw::kWizNext);
}

void CWizardProgress::EndRun() {
    m_run.StopForClose();
    WaitForRun();
}

void CWizardProgress::WaitForRun() {
    m_run.Join();
    // Calls that the ended worker queued are handled now, while the page they point to still
    // exists.
    QApplication::processEvents();
}

int CWizardProgress::onWizardNext() {
    m_wizard.AddPage(m_wizard.Core().ProgressNext(m_run.Executed()));
    return 0;
}

CWizardReport::CWizardReport(CWizardSheet& sheet) : CWizardPage(sheet, 6010) {
    auto* col = new QVBoxLayout(m_body);
    QPlainTextEdit* edit = reportEdit(m_body);
    col->addWidget(edit, 1);
    addControl(3011, edit);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* print = new QPushButton("Print...", m_body);
    row->addWidget(print);
    addControl(3014, print);
    auto* save = new QPushButton("Save As...", m_body);
    save->setDefault(true);
    row->addWidget(save);
    col->addLayout(row);
    addControl(3013, save);
    QObject::connect(print, &QPushButton::clicked, m_body, [this] { OnPrint(); });
    QObject::connect(save, &QPushButton::clicked, m_body, [this] { OnSaveAs(); });
}

void CWizardReport::OnPrint() {
    CReportPrintout printout(m_wizard.Core().ReportText());
    fw::printWithDialog(printout, this);
}

bool CWizardReport::onSetActive() {
    m_wizard.postWizardButtons(fw::kWizBack | fw::kWizFinish);
    m_wizard.SetHelpPage("Report_page.htm");
    control<QPlainTextEdit>(3011)->setPlainText(q(m_wizard.Core().ReportText()));
    return PropertyPage::onSetActive();
}

void CWizardReport::OnSaveAs() {
    fw::FileRequest r;
    r.save = true;
    r.defaultExt = "txt";
    r.filter = "Text Files (*.txt)|*.txt|HTML Files (*.html)|*.html||";
    r.parent = this;
    const std::optional<std::string> path = fw::interaction().fileDialog(r);
    if (!path) return;
    // The chosen filter decides the format, whatever extension the name was given.
    const int filter = fw::lastFileFilter();
    // Filters count from 1 in the order of r.filter: 1 gives the text report at width 80, 2 the
    // HTML one.
    const std::string text =
        filter == 1 || filter == 2 ? m_wizard.Core().SaveText(filter == 2) : std::string();
    std::string why;
    if (!base::AtomicFile::writeWhole(*path, text, why))
        fw::interaction().message("The report could not be saved to " + *path + ": " + why + ".",
                                  fw::kIconError, 0, this);
}

// ---- sheet -------------------------------------------------------------------------------------

CWizardSheet::CWizardSheet(const std::string& waypoint, const std::string& nodeLabel,
                           const std::string& caption, QWidget* parent)
    : fw::PropertySheet(caption, parent), m_core(waypoint, nodeLabel) {
    // The pages are made once and live as long as the sheet; AddPage and RemovePagesAfter only put
    // them into the window and take them out. That is why the welcome page can ask Progress() for
    // leftovers before the progress page has been added.
    m_welcome = std::make_unique<CWizardWelcome>(*this);
    m_preReport = std::make_unique<CWizardPreReport>(*this);
    m_select = std::make_unique<CWizardSelectTest>(*this);
    m_progress = std::make_unique<CWizardProgress>(*this);
    m_report = std::make_unique<CWizardReport>(*this);
    setApplyButton(false);
    setHelpButton(true);
    resize(640, 440);
    AddPage(WizardPage::Welcome);
    setWizardMode(true);
}

CWizardSheet::~CWizardSheet() {
    // A sheet ended by another road than its Cancel stops its run too, rather than wait for every test.
    m_progress->EndRun();
    // The pages are this sheet's members: take them out of the window before they go.
    while (pageCount() > 0) removePage(pageCount() - 1);
}

// m_stack mirrors the order of the pages in the window, and RemovePagesAfter turns its size into a
// page index, so both must change together. A page must not be added twice; the pages that lead on
// see to it by removing what follows them when they are shown.
void CWizardSheet::AddPage(WizardPage page) {
    fw::PropertyPage* p = nullptr;
    switch (page) {
        case WizardPage::Welcome:
            p = m_welcome.get();
            break;
        case WizardPage::PreReport:
            p = m_preReport.get();
            break;
        case WizardPage::Selection:
            p = m_select.get();
            break;
        case WizardPage::Progress:
            p = m_progress.get();
            break;
        case WizardPage::Report:
            p = m_report.get();
            break;
    }
    addPage(p);
    m_stack.push_back(p);
}

// A page that is not in the stack changes nothing, which also keeps the loop from running past the
// start. With Welcome, Selection and Progress in the stack, going back to Selection removes index
// 2 and stops.
void CWizardSheet::RemovePagesAfter(fw::PropertyPage* page) {
    auto it = std::find(m_stack.begin(), m_stack.end(), page);
    if (it == m_stack.end()) return;
    while (m_stack.back() != page) {
        removePage(static_cast<int>(m_stack.size()) - 1);
        m_stack.pop_back();
    }
}

bool CWizardSheet::ShowHelp() {
    // The program's one help window when the wizard's topics lie in its help folder.
    if (fw::HelpSystem* shared = fw::HelpSystem::installed()) {
        // The closing slash keeps a neighbouring folder from matching: a page in /app/helpers does
        // not start with /app/help/. For /app/help/Medrin/Welcome_page.htm the part passed on is
        // Medrin/Welcome_page.htm.
        const QString root = QDir(shared->folder()).absolutePath() + QLatin1Char('/');
        const QString page = QDir(helpFolder()).absoluteFilePath(q(m_helpPage));
        if (page.startsWith(root)) {
            m_sharedHelpPage = page;
            return shared->showPage(page.mid(root.size()), windowTitle());
        }
    }
    // Otherwise a help window of the wizard's own, which goes with it.
    m_sharedHelpPage.clear();
    // Made on the first request, and made anew when SetHelpFolder has changed the folder since.
    if (!m_help || m_help->folder() != helpFolder()) m_help = std::make_unique<fw::HelpSystem>(helpFolder());
    return m_help->showPage(q(m_helpPage), windowTitle());
}

// Asks the help window that ShowHelp used last: a non-empty m_sharedHelpPage stands for the shared
// one. The result is empty when there is no such window.
std::string CWizardSheet::ShownHelpPage() const {
    if (!m_sharedHelpPage.isEmpty()) {
        fw::HelpSystem* shared = fw::HelpSystem::installed();
        return shared ? shared->currentPage().toStdString() : std::string();
    }
    return m_help ? m_help->currentPage().toStdString() : std::string();
}

void CWizardSheet::done(int result) {
    // BeforeClose opens messages and nested event loops in which done() can be called again.
    // m_ending keeps such an inner call from stopping the run and offering the clean-up a second
    // time.
    if (!m_ending) {
        m_ending = true;
        m_progress->BeforeClose();
        m_ending = false;
    }
    fw::PropertySheet::done(result);
}

void CWizardSheet::reject() {
    // Cancel, Escape and the close button alike: a running test run is stopped by the page first.
    fw::PropertySheet::reject();
}

namespace {

// Set only while TestWizard has its sheet open; CloseOpenWizard reaches the wizard through it.
CWizardSheet* g_openWizard = nullptr;

}  // namespace

// Returns true when no wizard is open or the open one has closed, and false when it is still
// running. The press goes through the pages' own Cancel handling, so a test run is stopped and its
// clean-up offered as usual.
bool CloseOpenWizard() {
    if (!g_openWizard) return true;
    // Cancel alone would only end a read under way and keep the wizard open to say so.
    g_openWizard->Welcome().EndWaitForClose();
    g_openWizard->pressButton(fw::IdCancel);
    return !g_openWizard->isRunning();
}

void TestWizard(int, const char* waypoint, const char* neName, int) {
    try {
        CWizardSheet sheet(waypoint ? waypoint : "", neName ? neName : "", "Diagnostic Wizard");
        // Declared after the sheet and so destroyed before it, also when an exception passes:
        // g_openWizard is null again before the sheet's destructor stops the run and handles
        // events.
        struct Open {
            explicit Open(CWizardSheet* s) { g_openWizard = s; }
            ~Open() { g_openWizard = nullptr; }
        } open(&sheet);
        sheet.doModal();
    } catch (const CTaskException& e) {
        // Exceptions end here as a message and do not reach the caller; a CTaskException brings
        // its own text.
        fw::interaction().message(Fill("An error in Medrin has occurred. The error is:\n%s", e.what()));
    } catch (...) {
        fw::interaction().message("A fatal error in Medrin has occurred.");
    }
}

}  // namespace medrin
