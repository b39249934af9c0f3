/*
 * Builds the commissioning wizard's sheet and several of its pages, and carries the user's entries
 * from the pages to the node or file. The page list grows as the user goes on: the mode picks the
 * first pages, identification and protection follow, and the protection choice starts a walk over
 * the node's units whose plan decides the pages after it. Entries stay in the pages until a send,
 * when the sheet saves them to the model, sends them and then resets units. The sheet owns the
 * pages as well as the actor they share, so a page has to leave the sheet before it is destroyed.
 * Flags and the reset list on the sheet link the confirmation, the send and the resets.
 */
#include "commissioning/CwzSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "commissioning/CwzBranching.h"
#include "commissioning/CwzBusScan.h"
#include "commissioning/CwzChannel.h"
#include "commissioning/CwzHardware.h"
#include "commissioning/CwzHopMonitor.h"
#include "commissioning/CwzRadio.h"
#include "commissioning/CwzShown.h"
#include "families/FamilyNe.h"
#include "node-settings/BranchingPages.h"
#include "node-settings/BusInterfacePage.h"
#include "node-settings/NeSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OkCancelRow.h"
#include "node-settings/OperationModePage.h"
#include "node-settings/PortPages.h"
#include "node-settings/ProtectionPage.h"
#include "node-settings/RestartPages.h"
#include "node-settings/TreskBusPage.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/TeskApp.h"
#include "shell/equipment/Composition.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/WaitActors.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;
using tesk::Ne;

namespace {

std::string EditText(const fw::ControlHost& host, int id) {
    // A missing control, or one of another type under this id, reads as empty text.
    auto* e = host.control<QLineEdit>(id);
    return e ? e->text().toStdString() : std::string();
}

std::string ComboText(const fw::ControlHost& host, int id) {
    auto* c = host.control<QComboBox>(id);
    return c ? c->currentText().toStdString() : std::string();
}

// What the summary says of an edit or a combo box: its text, or that the node did not give it.
std::string ShownText(const CBinderPage& page, int id) {
    const std::string text = page.control<QComboBox>(id) ? ComboText(page, id) : EditText(page, id);
    return tesk::cwz::TextShown(page, id, text);
}

}  // namespace

// ---- welcome -------------------------------------------------------------------------------------

CCwzPage01::CCwzPage01(CCwzPropertySheet& sheet, bool newFile)
    : CCfgPropertyPage(newFile ? 545 : 507, sheet.Runner(), sheet.Actor()), m_wizard(sheet) {
    setTitle(newFile ? "New File Wizard" : "Commissioning Wizard");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tesk::WrappedLabel(
        this, newFile ? "Welcome to the New File Wizard. Follow the instructions given on each "
                        "page and in the online help to create new configuration file."
                      : "Welcome to the Commissioning Wizard. Follow the instructions given on "
                        "each page and in the online help to configure the network element."));
    // One label with two uses: onSetActive hides it, and for an open node file it shows it again
    // with another text.
    auto* hint = tesk::WrappedLabel(this, "Tick the box below to commission a node file.");
    addControl(1052, hint);
    layout->addWidget(hint);
    auto* box = new QCheckBox(QStringLiteral("&Manage a file"), this);
    addControl(1034, box);
    layout->addWidget(box);
    layout->addStretch();
    SetPicture(545, 1100);
}

bool CCwzPage01::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizNext);
    // The box is never offered: the mode decides what is commissioned.
    ShowDlgItem(1034, false);
    ShowDlgItem(1052, false);
    // On an open node file the wizard works on that file alone: say which, and that the node is not
    // touched.
    if (m_wizard.Mode() == 6) {
        std::string file;
        if (CTeskApp* app = AfxGetTeskApp()) file = app->GetNodeFilePath();
        // Only the name after the last slash is shown: "/data/site.cfg" becomes "site.cfg". A path
        // without a slash stays whole, and an empty one leaves the name out of the sentence.
        const auto slash = file.find_last_of('/');
        if (slash != std::string::npos) file.erase(0, slash + 1);
        setItemText(
            1052, "This wizard reconfigures the open node file" +
                      (file.empty() ? std::string() : " " + file) +
                      ": first its equipment, then its settings. It changes only the file; nothing is "
                      "sent to the network element. To send the file to a node, use Connection > Send All.");
        ShowDlgItem(1052, true);
    }
    return CCfgPropertyPage::onSetActive();
}

// Returning 0 lets the sheet go on, kStay holds it here. In modes 1 and 6 the constructor has
// already added the hardware pages, so there is nothing to prepare. Otherwise the following pages
// are made for a node, so there must be one, and where a bus scan page exists its read must
// succeed before the identification pages are added.
int CCwzPage01::onWizardNext() {
    const int mode = m_wizard.Mode();
    if (mode == 1 || mode == 6) return 0;
    if (!Ne()) return fw::kStay;
    if (CCwzPage015* scan = m_wizard.BusScan(); scan && !scan->ReadNode()) return fw::kStay;
    m_wizard.AddIdentificationPages();
    return 0;
}

// ---- identification ------------------------------------------------------------------------------

CCwzPage02::CCwzPage02(CCwzPropertySheet& sheet) : CBinderPage(508, sheet.Runner(), sheet.Actor()) {
    setTitle("Commissioning Wizard");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tesk::WrappedLabel(
        this, "Enter the equipment identification information. This information is optional."));
    auto* form = new QFormLayout;
    // Control ids and item ids are two separate numberings that agree only in the first row:
    // control 1002 shows item 1006, 1003 shows 1005 and 1004 shows 1007.
    const struct {
        int control;
        const char* label;
        unsigned item;
    } fields[] = {{1001, "&Equipment name:", 1001},
                  {1002, "&Group name:", 1006},
                  {1003, "&Site name:", 1005},
                  {1004, "Site &location:", 1007}};
    for (const auto& f : fields) {
        auto* edit = new QLineEdit(this);
        edit->setPlaceholderText(QStringLiteral("optional"));
        addControl(f.control, edit);
        form->addRow(QString::fromUtf8(f.label), edit);
        Bind<CCfgCtrlEdit>(f.control, 0, f.item);
    }
    layout->addLayout(form);
    layout->addStretch();
    // The greyed < Back would otherwise leave the user guessing.
    auto* noBack =
        tesk::WrappedLabel(this,
                           "< Back is not available from here: the pages before this one set up the "
                           "equipment that the following pages are made for. To begin again, press "
                           "Cancel and start the wizard anew.");
    noBack->setObjectName(QStringLiteral("noBack"));
    layout->addWidget(noBack);
    SetPicture(544, 1100);
}

bool CCwzPage02::onSetActive() {
    // Only Next is enabled, which matches the note about < Back at the foot of the page.
    if (sheet()) sheet()->setWizardButtons(fw::kWizNext);
    if (auto* s = dynamic_cast<CCwzPropertySheet*>(sheet()); s && s->Mode() == 6)
        cfgPageEnvironment().UpdateEquipmentView();
    return CBinderPage::onSetActive();
}

// SaveAllPagesToModel calls this before a send, so it runs again whenever a refused or cancelled
// send is repeated.
void CCwzPage02::SaveToModel() {
    updateData(true);
    Store({1001, 1002, 1003, 1004});
}

std::string CCwzPage02::GetSummaryText() {
    return tesk::cwz::IdentificationSummary(ShownText(*this, 1001), ShownText(*this, 1002), ShownText(*this, 1003),
                                            ShownText(*this, 1004));
}

// ---- management addresses ------------------------------------------------------------------------

struct CCwzPage06::Impl {
    // The index follows the order of controls in SaveToModel: 0 for the baud rate, 1 for the group
    // address, 2 for the address. The constructor fills the slots the other way round, so a change
    // in one place must be matched in the other.
    std::unique_ptr<CCfgVoid> fenk[3];
    std::unique_ptr<CCfgVoid> lmp;
};

CCwzPage06::CCwzPage06(CCwzPropertySheet& sheet)
    : CBinderPage(512, sheet.Runner(), sheet.Actor()), m(std::make_unique<Impl>()) {
    setTitle("Commissioning Wizard");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        tesk::WrappedLabel(this,
                           "Enter the Fenk addresses for the network element. Also set the baud rate for "
                           "each port."));
    auto* fenkBox = new QFormLayout;
    auto* baud = new QComboBox(this);
    addControl(1012, baud);
    fenkBox->addRow(QStringLiteral("&Baud rate:"), baud);
    auto* group = new QLineEdit(this);
    addControl(1010, group);
    fenkBox->addRow(QStringLiteral("Fenk &group address (4050...4059):"), group);
    auto* address = new QLineEdit(this);
    addControl(1011, address);
    fenkBox->addRow(QStringLiteral("Fenk &address (0...3999):"), address);
    layout->addWidget(tesk::WrappedLabel(this, "Fenk port settings"));
    layout->addLayout(fenkBox);
    auto* lmpBox = new QFormLayout;
    auto* lmpBaud = new QComboBox(this);
    addControl(1013, lmpBaud);
    lmpBox->addRow(QStringLiteral("Baud &rate:"), lmpBaud);
    layout->addWidget(tesk::WrappedLabel(this, "LMP settings"));
    layout->addLayout(lmpBox);
    // These two boxes are never shown. They exist so that the confirmation items 1021 and 1026 can
    // be bound like other controls and looked up by SaveToModel.
    for (int id : {168, 169}) {
        auto* c = new QCheckBox(this);
        c->hide();
        addControl(id, c);
    }
    layout->addStretch();
    SetPicture(544, 1100);

    // The wizard sends its items last registered first, so each confirmation command is registered
    // right before the setting whose change marks it: on the wire it follows that setting, and a node
    // that drops unconfirmed port changes keeps the new addresses.
    CQelNe* ne = Ne();
    // Makes one confirmation command, owned by the Impl and registered with the page. Its status
    // starts at 0, so it is not marked as modified until SaveToModel marks it. Without a node the
    // slot stays empty, which SaveToModel has to test for.
    auto command = [&](std::unique_ptr<CCfgVoid>& slot, unsigned definition) {
        if (!ne) return;
        slot = std::make_unique<CCfgVoid>(definition, ne);
        RegisterItem(slot.get(), 0);
        slot->SetStatusBits(0);
    };
    // Read from the bottom up, this block is the sending order: 168, the baud rate 1012, fenk[0],
    // the group address 1010, fenk[1], the address 1011, fenk[2], then 169, 1013 and the LMP
    // command. Moving a line moves it on the wire too.
    command(m->lmp, tesk::ports::kLmpPort.confirmDefinition);
    Bind<CCfgCtrlCombo>(1013, 0, 1022);
    Bind<CCfgCtrlCheck>(169, 0, 1026);
    command(m->fenk[2], tesk::ports::kFenkPort.confirmDefinition);
    Bind<CCfgCtrlInt>(1011, 0, 1018);
    command(m->fenk[1], tesk::ports::kFenkPort.confirmDefinition);
    Bind<CCfgCtrlInt>(1010, 0, 1019);
    command(m->fenk[0], tesk::ports::kFenkPort.confirmDefinition);
    Bind<CCfgCtrlCombo>(1012, 0, 1017);
    Bind<CCfgCtrlCheck>(168, 0, 1021);
}

// Defined here because Impl is complete only in this source file, and unique_ptr needs the
// complete type to delete it.
CCwzPage06::~CCwzPage06() = default;

bool CCwzPage06::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizNext);
    return CBinderPage::onSetActive();
}

int CCwzPage06::onWizardNext() {
    // Remembers the first field that fails. The loop still runs to its end, but a later bad field
    // does not take the focus away from the earlier one.
    QLineEdit* focus = nullptr;
    for (int id : {1010, 1011}) {
        auto* item = dynamic_cast<CCfgInt*>(BoundItem(id));
        auto* edit = control<QLineEdit>(id);
        // Without a bound item there are no limits to check against, so the field is passed over.
        if (!item || !edit) continue;
        // An address the node did not give and the user left is not sent: there is nothing to check.
        if (Binder(id) && Binder(id)->ShowsNotRead()) continue;
        // Needed only as the output of ParseAddress. The check uses the yes or no, and the value
        // itself reaches the model through SaveToModel.
        long v = 0;
        // Text that is not a number is refused: read as 0 it would re-address the port.
        if (tesk::cwz::ParseAddress(edit->text().toStdString(), item->GetMin(), item->GetMax(), v)) continue;
        if (!focus) focus = edit;
    }
    if (!focus) return 0;
    focus->setFocus();
    // With the whole text selected, the next key typed replaces the refused entry.
    focus->selectAll();
    fw::interaction().message("Check that the values are between the limits.", fw::kOk, 0, this);
    return fw::kStay;
}

void CCwzPage06::SaveToModel() {
    updateData(true);
    Store({1012, 1010, 1011, 1013, 168, 169});
    // Handles one port. For each setting it works out the new property bits and, when the port
    // asks for confirmation, marks the command belonging to a changed setting. With confirmation
    // on and only the address changed, fenk[2] alone is marked.
    auto mark = [this](const tesk::ports::PortSpec& spec, int confirmCtrl, std::initializer_list<int> controls,
                       std::unique_ptr<CCfgVoid>* commands) {
        auto* confirmation = dynamic_cast<CCfgList*>(BoundItem(confirmCtrl));
        // A missing item, or one that is not a list, counts as no confirmation.
        const bool confirm = confirmation && confirmation->GetFenkAttr() == 1;
        // The controls passed in must come in this order: baud rate, group, address. The LMP call
        // passes just the first, so only bits[0] and a single command are touched.
        const std::uint32_t bits[3] = {spec.baudBit, spec.groupBit, spec.addressBit};
        std::size_t i = 0;
        for (int ctrl : controls) {
            CCfgObject* item = BoundItem(ctrl);
            if (item) {
                // Read before the property bits are set, so that the bits and the command are
                // decided from the same answer.
                const bool modified = item->IsModified();
                item->SetPropertyBits(tesk::ports::BitsAfterOk(item->GetPropertyBits(), bits[i],
                                                               spec.clearedWithoutConfirmation, modified, confirm));
                if (confirm && modified && commands[i])
                    commands[i]->SetStatusBits(commands[i]->GetStatusBits() | CFG_STATUS_MODIFIED);
            }
            // Counts up even when the item is missing; otherwise the following controls would be
            // paired with the wrong bit and the wrong command.
            ++i;
        }
    };
    mark(tesk::ports::kFenkPort, 168, {1012, 1010, 1011}, m->fenk);
    mark(tesk::ports::kLmpPort, 169, {1013}, &m->lmp);
    auto& env = cfgPageEnvironment();
    env.UpdateEquipmentView();
    // The title is renewed only when connected, as an address change may have just been stored for
    // the node shown.
    if (env.ConnectionState() == 2) env.UpdateFrameTitle();
}

std::string CCwzPage06::GetSummaryText() {
    return tesk::cwz::ManagementSummary(ShownText(*this, 1012), ShownText(*this, 1010), ShownText(*this, 1011),
                                        ShownText(*this, 1013));
}

// ---- summary -------------------------------------------------------------------------------------

namespace {

// The summary's lines are "label<tabs>: value" (a leading tab indents), their tab counts made for
// another font. Tab stops at the indent and then one pixel apart just right of the longest label put
// every value in one column; the text itself stays as the pages wrote it.
void AlignSummaryValues(QPlainTextEdit& edit) {
    // Measures with the font of the edit, so the text must be in place before the call and the
    // call repeated when the text changes. With an indent of 16, a space of 4 and a longest label
    // of 80 pixels, column becomes 96, then 104 with the gap.
    const QFontMetricsF metrics(edit.font());
    const qreal indent = metrics.horizontalAdvance(QStringLiteral("    "));
    const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
    qreal column = indent;
    const QStringList lines = edit.toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // i passes over the leading blanks and tabs while x follows the width they take. A tab
        // moves x at least to the indent, a blank adds its own width, so four blanks and one tab
        // both start the label at the indent.
        int i = 0;
        qreal x = 0;
        for (; i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')); ++i)
            x = line[i] == QLatin1Char('\t') ? std::max(x, indent) : x + space;
        // The first tab after the label ends it. A line without one, such as a heading, gives -1
        // and does not widen the column.
        const int tab = static_cast<int>(line.indexOf(QLatin1Char('\t'), i));
        if (tab > i) column = std::max(column, x + metrics.horizontalAdvance(line.mid(i, tab - i)));
    }
    column += 2 * space;
    QList<QTextOption::Tab> stops{QTextOption::Tab(indent, QTextOption::LeftTab)};
    // A label followed by one tab puts its value at 104 in the example above, one followed by two
    // tabs at 105. The eight stops let the pages differ in their tab counts by a few pixels at
    // most.
    for (int k = 0; k < 8; ++k) stops.append(QTextOption::Tab(column + k, QTextOption::LeftTab));
    QTextOption option = edit.document()->defaultTextOption();
    option.setTabs(stops);
    edit.document()->setDefaultTextOption(option);
}

}  // namespace

CCwzPage11::CCwzPage11(CCwzPropertySheet& sheet)
    : CCfgPropertyPage(517, sheet.Runner(), sheet.Actor()), m_wizard(sheet) {
    setTitle("Commissioning Wizard");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tesk::WrappedLabel(
        this, "Check the settings below. Press Next to send them to the network element."));
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    // Wrapping would break long lines and put part of a value outside the common column.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    addControl(1000, m_text);
    layout->addWidget(m_text);
    SetPicture(544, 1100);
}

bool CCwzPage11::onSetActive() {
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | (m_finish ? fw::kWizFinish : fw::kWizNext));
    // Built anew each time the page is shown, so changes made after going back appear here.
    QString text = QString::fromStdString(m_wizard.BuildSummaryText());
    // The page texts end their lines with CR LF, while AlignSummaryValues splits at LF alone.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text->setPlainText(text);
    AlignSummaryValues(*m_text);
    m_text->moveCursor(QTextCursor::End);
    m_text->ensureCursorVisible();
    return CCfgPropertyPage::onSetActive();
}

// Shared by Next and Finish. AfterSend runs only after a send that succeeded; on a false the page
// stays unsent and the user can try again.
bool CCwzPage11::Send() {
    if (!m_wizard.SendSettings(*this)) return false;
    m_sent = true;
    m_wizard.AfterSend();
    return true;
}

int CCwzPage11::onWizardNext() {
    if (!Send()) return fw::kStay;
    // The hop monitor follows a connected commissioning; otherwise the wizard ends here.
    if (sheet() && sheet()->pageIndex(this) + 1 < sheet()->pageCount()) return 0;
    // Ending with the Finish code matters: Run takes any other result as leaving the wizard and
    // undoes the node states.
    if (sheet()) sheet()->endDialog(fw::IdWizFinish);
    return fw::kStay;
}

bool CCwzPage11::onWizardFinish() { return Send(); }

// ---- confirmation --------------------------------------------------------------------------------

CCwzConfirmDlg::CCwzConfirmDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Confirmation"));
    auto* layout = new QVBoxLayout(this);
    m_question = new QLabel(this);
    layout->addWidget(m_question);
    // The reset text and box stay hidden until Init knows whether there is something to reset.
    m_resetText = new QLabel(QStringLiteral("Some units must be reset in order to activate new settings."), this);
    m_reset = new QCheckBox(QStringLiteral("Reset units"), this);
    m_resetText->hide();
    m_reset->hide();
    layout->addWidget(m_resetText);
    layout->addWidget(m_reset);
    auto* row = new QHBoxLayout;
    auto* yes = new QPushButton(QStringLiteral("Yes"), this);
    auto* no = new QPushButton(QStringLiteral("No"), this);
    yes->setObjectName(QStringLiteral("yes"));
    no->setObjectName(QStringLiteral("no"));
    row->addStretch();
    row->addWidget(yes);
    row->addWidget(no);
    layout->addLayout(row);
    // Callers compare the answer with 1. Closing the dialog with Escape gives 0 from QDialog,
    // which therefore counts as a No.
    connect(yes, &QPushButton::clicked, this, [this] { done(1); });
    connect(no, &QPushButton::clicked, this, [this] { done(2); });
}

// Has to be called before Run, which relies on the sheet and the offer stored here. The offer is
// taken from the sheet's two flags at this moment and the box starts ticked, so resetting is what
// happens unless the user declines it.
void CCwzConfirmDlg::Init(int kind, CCwzPropertySheet* sheet) {
    m_kind = kind;
    m_sheet = sheet;
    m_offer = sheet && (sheet->protectionChanged || sheet->resetNeeded);
    m_question->setText(QString::fromStdString(tesk::cwz::ConfirmText(kind)));
    const bool show = ResetOffered();
    m_resetText->setVisible(show);
    m_reset->setVisible(show);
    if (show) m_reset->setChecked(true);
}

// Asks for the connection afresh on each call, so Run does not act on the box if the connection
// went away while the dialog was open.
bool CCwzConfirmDlg::ResetOffered() const { return m_offer && cfgPageEnvironment().ConnectionState() == 2; }

// Clearing both flags is how the dialog tells the sheet not to reset: ResetListedUnits returns at
// once when resetNeeded is false.
int CCwzConfirmDlg::Run() {
    const int answer = exec();
    // The box decides with the Yes, as it shows then: a No, or a box ticked again, keeps the resets.
    if (answer == 1 && m_sheet && ResetOffered() && !m_reset->isChecked())
        m_sheet->protectionChanged = m_sheet->resetNeeded = false;
    return answer;
}

// ---- the sheet -----------------------------------------------------------------------------------

CCwzPropertySheet::CCwzPropertySheet(int mode, QWidget* parent)
    // The summary's send waits on the node: its window has a Cancel.
    : fw::PropertySheet("Commissioning Wizard", parent), m_mode(mode), m_runner(false, parent) {
    // The actor and runner must be ready before the first page is made below, because the pages
    // are constructed with both.
    m_actor.m_pModel = cfgPageEnvironment().Model();
    m_actor.m_pLink = cfgPageEnvironment().Link();
    m_runner.SetActor(&m_actor);
    setWizardMode(true);
    if (mode == 1) setTitle("New File Wizard");
    // The pages send the user to the help: every page has it.
    setHelpButton(true);
    setHelpContext(mode == 1 ? tesk::help::kNewFileWizard : tesk::help::kCommissioningWizard);
    resize(640, 480);
    if (mode == 6) setTitle("Commissioning Wizard - Node File");
    m_welcome = std::make_unique<CCwzPage01>(*this, mode == 1);
    addPage(m_welcome.get());
    // In any mode other than 1, 5 and 6 the sheet starts with the welcome page alone, and its Next
    // adds the rest.
    if (mode == 1 || mode == 6) AddHardwarePages();
    if (mode == 5) AddBusScanPage();
}

void CCwzPropertySheet::AddHardwarePages() {
    // The pages are made once; a second call keeps those the sheet already has, with their
    // entries. The same holds for the bus scan page below.
    if (m_hw1) return;
    m_hw1 = std::make_unique<CCwzHwPage1>(*this, m_mode == 1);
    addPage(m_hw1.get());
    SetHwPage2Variant(false);
}

void CCwzPropertySheet::AddBusScanPage() {
    if (m_busScan) return;
    m_busScan = std::make_unique<CCwzPage015>(*this);
    addPage(m_busScan.get());
}

// Swaps the second hardware page between its TRESK and its ordinary form. The dialog number also
// depends on the mode: a TRESK gives 544 for a new file and 541 otherwise.
void CCwzPropertySheet::SetHwPage2Variant(bool tresk) {
    const int dialog = m_mode == 1 ? (tresk ? 544 : 543) : (tresk ? 541 : 140);
    // The wanted form is already there, so the page and what the user entered on it are kept.
    if (m_hw2 && m_hw2->dialogId() == dialog) return;
    if (m_hw2) {
        // Done while the old page is still in the sheet, because DropPagesAfter finds its place by
        // that page. The page is then removed before the assignment below destroys it.
        DropPagesAfterHardware();
        removePage(m_hw2.get());
    }
    m_hw2 = std::make_unique<CCwzHwPage2>(dialog, *this);
    const int at = pageIndex(m_hw1.get());
    // Nothing follows the hardware pages until their Next has built the model.
    while (at >= 0 && pageCount() > at + 1) removePage(at + 1);
    addPage(m_hw2.get());
}

void CCwzPropertySheet::DropPagesAfterHardware() { DropPagesAfter(m_hw2.get()); }

// For a page whose settings change what comes after it: the later pages are thrown away and made
// again from the current model. A page that is not in the sheet changes nothing.
void CCwzPropertySheet::RenewPagesAfter(fw::PropertyPage* page) {
    if (pageIndex(page) < 0) return;
    DropPagesAfter(page);
    AddIdentificationPages();
}

// Takes the following pages out of the sheet, then destroys them and forgets the plan made from
// the old model. The page passed in must not be one of those reset here, such as identification or
// protection, as it would be destroyed along with them.
void CCwzPropertySheet::DropPagesAfter(fw::PropertyPage* page) {
    const int at = pageIndex(page);
    if (at < 0) return;
    while (pageCount() > at + 1) removePage(at + 1);
    // From here on the pages are out of the sheet, so their owners can let them go. The protection
    // page goes before m_checker because it holds a plain pointer to it, and the actor is cleared
    // last.
    m_summary.reset();
    m_mgmt.reset();
    m_unitPages.clear();
    // The radio pages hold items of the model the pages before may have replaced.
    m_radioPages.clear();
    m_branching.reset();
    m_hopMonitor.reset();
    for (int i = 0; i < 4; ++i) m_firstSlots[i] = m_secondSlots[i] = 0;
    m_firstProtected = 0;
    m_protection.reset();
    m_checker.reset();
    m_ident.reset();
    m_plan = {};
    m_protectionEquipment = m_protectionMethod = 0;
    m_actor.Clear();
}

// Members are destroyed before the base class, so the sheet must give up its pages first or it
// would be left with pointers to destroyed ones.
CCwzPropertySheet::~CCwzPropertySheet() {
    while (pageCount() > 0) removePage(0);
    m_resets.Clear();
    m_busUse.Clear();
}

int CCwzPropertySheet::Run() {
    const int r = doModal();
    // Every road out but Finish (Cancel, the close box, a road that ends the dialog) leaves the steps.
    // Finish too leaves no radio receiving only that the wizard switched and did not start.
    if (r != fw::IdWizFinish) {
        UndoNodeStates();
    } else {
        // The dialog has already ended here, so waits and messages belong to the parent window if
        // there is one.
        QWidget* parent = parentWidget() ? parentWidget() : this;
        // A bus whose switching off at Next was refused or went unanswered is tried again.
        if (m_busScan) m_busScan->PowerOffEmptyBuses(parent);
        RestoreRadioModes(0, parent);
    }
    m_resets.Clear();
    return r;
}

// May be called again after the user has gone back: existing pages are kept, and only what is
// missing is made. Without a node the identification page is added but the protection page is not.
void CCwzPropertySheet::AddIdentificationPages() {
    CQelNe* ne = Ne();
    if (!m_ident) {
        m_ident = std::make_unique<CCwzPage02>(*this);
        addPage(m_ident.get());
    }
    if (m_protection || !ne) return;
    std::string type;
    ne->GetNodeType(type);
    // The node type picks which feature is asked for, and the feature picks which of the two
    // protection pages is made.
    const bool deferred = tesk::HasFeature(type == "Vantor TRESK" ? 10 : 9, 0);
    m_checker = std::make_unique<CProtectionEQChecker>(0);
    tesk::protection::WizardSink sink;
    // Both callbacks hold this. The sheet owns the page that gets them, so it outlives their use.
    sink.chosen = [this](int equipment, int method, bool changed) { OnProtectionChosen(equipment, method, changed); };
    sink.finish = [this] { return FinishAtProtection(); };
    if (deferred) {
        auto page = std::make_unique<CNESPage1Prot>(0u, &m_runner, &m_actor, m_checker.get(), true);
        page->SetWizardSink(sink);
        m_protection = std::move(page);
    } else {
        auto page = std::make_unique<CNESPage1>(0u, &m_runner, &m_actor, m_checker.get(), true);
        // The older page hands its list index: 0 none, 1 one indoor unit, 2 two.
        sink.chosen = [this](int index, int method, bool changed) { OnProtectionChosen(index + 1, method, changed); };
        page->SetWizardSink(sink);
        m_protection = std::move(page);
    }
    addPage(m_protection.get());
}

namespace {

// Each radio's bus and whether its hop may be operating: the interfaces pages keep such a bus as it is
// unless the user ticks Modify.
std::vector<tesk::bus::WizardBusState> WizardBusStates() {
    std::vector<tesk::bus::WizardBusState> table;
    CQel* model = cfgPageEnvironment().Model();
    // A missing model and a node of another family both end as a null pointer here, so one test
    // covers the two and gives an empty table.
    auto* family = dynamic_cast<CQelFamilyNe*>(model ? model->GetNodePtr() : nullptr);
    if (!family) return table;
    std::vector<CQelFe*> radios;
    family->GetRadios(radios);
    for (CQelFe* radio : radios) {
        const tesk::cwz::OuPosition p = RadioPosition(radio->GetFeNumber());
        if (p.bus == 0) continue;
        tesk::bus::WizardBusState s;
        s.radioSlot = p.ouSlot;
        s.iuSlot = p.iuSlot;
        s.bus = p.bus;
        s.hopUp = p.hopUp;
        // Starts as the opposite of hopUp: a bus whose hop may be operating is left alone, any
        // other may be changed straight away.
        s.modify = !p.hopUp;
        s.notRead = p.hopNotRead;
        table.push_back(s);
    }
    return table;
}

}  // namespace

CCfgPropertyPage* CCwzPropertySheet::UnitPage(int dialog, unsigned unit) {
    // Pages are kept by dialog and unit, so a page taken out of the sheet and wanted again comes
    // back with its entries. For an unknown dialog the new slot stays empty and null is returned,
    // which callers must check.
    auto& slot = m_unitPages[{dialog, unit}];
    if (slot) return slot.get();
    std::string type = tesk::UnitTypeText(unit);
    switch (dialog) {
        case 313:
        case 316: {
            // First or second interface unit: the first ORVU 19 and the first TV in the plan are
            // 1, any other is 2.
            const int ordinal = (m_plan.orvu[0] == int(unit) || m_plan.tv[0] == int(unit)) ? 1 : 2;
            auto page = std::make_unique<COrvuSettingPage1>(dialog, unit, ordinal, &m_runner, &m_actor);
            // The page gets the bus states as they are now and reports each capacity through the
            // callback, which records it in m_busUse by indoor unit and bus.
            page->SetWizard(m_protectionEquipment, WizardBusStates(),
                            [this](unsigned iu, int bus, int capacity) { m_busUse.Set(int(iu), bus, capacity); });
            slot = std::move(page);
            break;
        }
        case 330: {
            auto page = std::make_unique<COrvuSettingPage1prot>(dialog, unit, &m_runner, &m_actor, true);
            page->SetWizard({}, [this](unsigned iu, int bus, int capacity) { m_busUse.Set(int(iu), bus, capacity); });
            slot = std::move(page);
            break;
        }
        case 324:
        case 225: {
            auto page = std::make_unique<CTreskSettingTVPage>(dialog, unit, type, &m_runner, &m_actor, true);
            page->SetWizardBusStates(WizardBusStates());
            slot = std::move(page);
            break;
        }
        case 224:
            slot = std::make_unique<CNeTRESKbbpage>(unit, &m_runner, &m_actor, 224);
            break;
        case 317: {
            auto page = std::make_unique<CZentriOU1BPage1prot>(317, unit, &m_runner, &m_actor);
            page->SetWizardHost(this);
            slot = std::move(page);
            break;
        }
        case 326: {
            auto page = std::make_unique<CZentriOU1BPage1Divprot>(326, unit, &m_runner, &m_actor);
            page->SetWizardHost(this);
            slot = std::move(page);
            break;
        }
        default:
            break;
    }
    return slot.get();
}

void CCwzPropertySheet::AppendUnitPage(int dialog, int unit) {
    // Lets callers pass plan entries unchecked: an empty place has dialog 0 or unit 0 and adds
    // nothing. A page already in the sheet is not added twice.
    if (dialog == 0 || unit <= 0) return;
    if (CCfgPropertyPage* p = UnitPage(dialog, static_cast<unsigned>(unit)); p && pageIndex(p) < 0) addPage(p);
}

// Rebuilds everything after the protection page from the choice made there. The later pages are
// only taken out, not destroyed, so those the new plan asks for again return as they were.
void CCwzPropertySheet::OnProtectionChosen(int equipment, int method, bool changed) {
    const int at = pageIndex(m_protection.get());
    while (at >= 0 && pageCount() > at + 1) removePage(at + 1);
    // The choice counts from 1 and PlanPages from 0. The older page's index 2 arrives as 3 and
    // ends as 2, a pair across two indoor units.
    m_protectionEquipment = equipment - 1;
    m_protectionMethod = method;
    // Only the page of type CNESPage1Prot decides this flag; with the older page it keeps its
    // value.
    if (dynamic_cast<CNESPage1Prot*>(m_protection.get())) protectionChanged = changed;
    // The unit walk, depth first, parents before their children.
    std::vector<tesk::cwz::UnitVisit> walk;
    CQelNe* ne = Ne();
    // A std::function so that the lambda can call itself. If the count cannot be read, that branch
    // ends and the walk goes on with the others.
    std::function<void(unsigned)> visit = [&](unsigned parent) {
        unsigned count = 0;
        if (!ne || ne->GetChildFeCount(parent, count) < 0) return;
        for (unsigned i = 0; i < count; ++i) {
            unsigned child = 0;
            // Child 0 has to be skipped: 0 is the number the walk starts from, so visiting it
            // would begin again without end.
            if (ne->GetChildFeNumber(parent, i, child) < 0 || child == 0) continue;
            tesk::cwz::UnitVisit v;
            v.unit = static_cast<int>(child);
            ne->GetFeType(child, v.type);
            ne->GetFeSlotname(child, v.slot);
            // Stored before its children are visited. PlanPages relies on this order, since the
            // first unit of a kind takes the first place.
            walk.push_back(v);
            visit(child);
        }
    };
    visit(0);
    m_plan = tesk::cwz::PlanPages(walk, m_protectionEquipment, m_protectionMethod, CNodeComposition().m_nIndoorUnits);
    if (m_plan.tresk) {
        AppendUnitPage(m_protectionEquipment == 1 ? 324 : 225, m_plan.tresk);
    } else {
        // Empty places fall out in AppendUnitPage. With one protected page the plan holds dialogs
        // {330, 0}, so the second ORVU 19 call does nothing.
        AppendUnitPage(m_plan.orvuDialog[0], m_plan.orvu[0]);
        AppendUnitPage(313, m_plan.tv[0]);
        AppendUnitPage(m_plan.orvuDialog[1], m_plan.orvu[1]);
        AppendUnitPage(313, m_plan.tv[1]);
    }
    AddManagementPages();
}

// Appends what follows the interface pages, in the order the user meets it. The bridge page goes
// through UnitPage directly because its unit is 0, the node itself, which AppendUnitPage would
// turn away.
void CCwzPropertySheet::AddManagementPages() {
    if (!m_mgmt) m_mgmt = std::make_unique<CCwzPage06>(*this);
    if (pageIndex(m_mgmt.get()) < 0) addPage(m_mgmt.get());
    // A TRESK node's branching bridge belongs to the node itself.
    if (m_plan.tresk && tesk::HasFeature(5, 0))
        if (CCfgPropertyPage* p = UnitPage(224, 0); p && pageIndex(p) < 0) addPage(p);
    AddBranchingPage();
    if (m_protectionEquipment > 0) AppendUnitPage(m_plan.pairDialog, m_plan.pairUnit);
    AddRadioPages();
}

void CCwzPropertySheet::AddSummaryPage() {
    if (!m_summary) m_summary = std::make_unique<CCwzPage11>(*this);
    if (pageIndex(m_summary.get()) < 0) addPage(m_summary.get());
    // Set on each call, not just when the page is made, so the button follows the present
    // connection.
    m_summary->SetFinish(cfgPageEnvironment().ConnectionState() != 2);
}

std::string CCwzPropertySheet::BuildSummaryText() {
    std::vector<std::string> blocks;
    // Goes by the sheet's order, so the blocks stand in the order of the pages.
    for (int i = 0; i < pageCount(); ++i)
        if (auto* p = dynamic_cast<CCfgPropertyPage*>(page(i))) blocks.push_back(p->GetSummaryText());
    return tesk::cwz::SummaryText(blocks);
}

void CCwzPropertySheet::SaveAllPagesToModel() {
    // Reaches only the pages now in the sheet. A unit page that is kept in m_unitPages but no
    // longer wanted does not write to the model.
    for (int i = 0; i < pageCount(); ++i)
        if (auto* p = dynamic_cast<CCfgPropertyPage*>(page(i))) p->SaveToModel();
}

// Order is what matters here: confirm, save the pages, agree, capacity, radio preparations,
// settings, then resets. A false leaves the user on the page that sent, with later steps not
// begun. The sender may be the summary or the protection page.
bool CCwzPropertySheet::SendSettings(CCfgPropertyPage& sender) {
    if (m_mode == 5) {
        CCwzConfirmDlg dlg(this);
        dlg.Init(2, this);
        if (dlg.Run() != 1) return false;
    }
    SaveAllPagesToModel();
    auto& env = cfgPageEnvironment();
    // Taken once, so the capacity step and the preparations go by the same answer. After the send
    // the state is asked again, because the connection may have changed meanwhile.
    const bool connected = env.ConnectionState() == 2;
    // Asked before anything goes out: a No leaves the capacities and the radios as they are, and the
    // wizard on the summary.
    if (!sender.AgreeToSend()) return false;
    // Frequency, power and modulation are made for the new capacity: nothing more goes out without it.
    if (connected && SendRadioCapacityChanges() < 0) return false;
    if (connected) SendRadioPreparations();
    // The failures of an earlier try are not this send's.
    Actor()->DeleteFailedList();
    const long sent = sender.SendChanges(true);
    env.UpdateEquipmentView();
    if (env.ConnectionState() == 2) env.UpdateFrameTitle();
    // The resets, the radios' commissioning and the hop monitor are made for settings the node has.
    const bool failed = sent < 0 || Actor()->GetCountOfFailedItems() > 0;
    // A send can end without an error result and still leave single items on the failed list, so
    // either one counts as failure.
    if (failed) {
        fw::interaction().message(
            std::string(sent == RESULT_CANCELLED ? "The send was cancelled" : "The node did not take all the settings") +
                ", so no unit was reset and no radio's commissioning was started. The settings not sent "
                "stay marked; press Next to send them again.",
            fw::kOk | fw::kIconError, 0, this);
        return false;
    }
    ResetAndRefreshNode();
    const std::vector<int> failedResets = ResetListedUnits();
    // Failed resets are reported but do not make the send fail: the settings have already gone
    // out, and sending them again would not help.
    if (!failedResets.empty()) {
        std::string units;
        for (int u : failedResets) units += (units.empty() ? "" : ", ") + std::to_string(u);
        fw::interaction().message("These units could not be reset: " + units + ".", fw::kIconError);
    }
    return true;
}

bool CCwzPropertySheet::FinishAtProtection() {
    if (!m_protection) return false;
    // The pages after the protection page were made for the protection the node runs now; it takes
    // the new one with the reset, so only the pages up to here are sent.
    const int at = pageIndex(m_protection.get());
    while (at >= 0 && pageCount() > at + 1) removePage(at + 1);
    const bool wasChanged = protectionChanged;
    // Set before the send because the confirmation offers the reset by this flag. If the send does
    // not go through, the earlier value comes back, so a later try starts from the same state.
    protectionChanged = true;
    if (SendSettings(*m_protection)) return true;
    protectionChanged = wasChanged;
    return false;
}

// Resets the listed units one by one and returns those that answered with an error. Units skipped
// after a No or a Cancel are named in a message here instead, so the caller does not report them
// as failed.
std::vector<int> CCwzPropertySheet::ResetListedUnits() {
    std::vector<int> failed;
    auto& env = cfgPageEnvironment();
    if (!resetNeeded || env.ConnectionState() == 1) return failed;
    CQelNe* ne = Ne();
    // A copy without the removed entries, so clearing the list below does not disturb the loop.
    const std::vector<int> units = m_resets.Live();
    // The road of every unit restart, its questions asked once for the whole list: a No resets none.
    if (!units.empty()) {
        const long agreed = tesk::AgreeToUnitRestart(this);
        if (agreed < 0) {
            std::string all;
            for (int u : units) all += (all.empty() ? "" : ", ") + std::to_string(u);
            fw::interaction().message("These units were not reset: " + all + ". The settings sent take effect when "
                                      "they are reset.",
                                      fw::kOk | fw::kIconExclamation, 0, this);
            m_resets.Clear();
            return failed;
        }
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        const int unit = units[i];
        CQelFe* fe = ne ? ne->FindFe(static_cast<unsigned>(unit)) : nullptr;
        // A unit the node no longer has is passed over and not counted as failed.
        if (!fe) continue;
        auto item = std::make_unique<CCfgVoid>(kResetDefinition, fe);
        item->SetPropertyBit_ReturnsAlwaysError();
        // Cancel ends the wait for the restarting unit, and the resets still to come.
        const long r = tesk::RunUnitRestart(static_cast<unsigned>(unit), item.get(), tesk::IDS_NS_RESETTING, 122,
                                            tesk::kUnitRestartWaitMs, nullptr, this,
                                            tesk::kRestartAgreed | tesk::kRestartCallerSaysCancel);
        // With units 3, 6 and 9 and a Cancel during 6, the message says that the state of 6 is not
        // known and that 9 was not reset. Unit 3 has been dealt with already.
        if (r == RESULT_CANCELLED) {
            std::string rest;
            for (std::size_t j = i + 1; j < units.size(); ++j) rest += (rest.empty() ? "" : ", ") + std::to_string(units[j]);
            fw::interaction().message(
                "The reset was cancelled: whether unit " + std::to_string(unit) +
                    " took it is not known, and it may still be restarting." +
                    (rest.empty() ? std::string() : " These units were not reset: " + rest + "."),
                fw::kOk | fw::kIconExclamation, 0, this);
            break;
        }
        // An error on one unit does not stop the others.
        if (r < 0) failed.push_back(unit);
    }
    // Emptied whatever the outcome, so the units of this send are not reset again by a later one.
    m_resets.Clear();
    return failed;
}

void tesk::installCommissioningWizard() {
    // Sets the hook through which the wizard is opened. Mode 0 opens nothing; otherwise the sheet
    // lives for this one call, and its pages and lists go with it when Run returns.
    toolSeams().commissioningWizard = [](CapwFrameWnd& frame, int mode) {
        if (mode == 0) return;
        CCwzPropertySheet sheet(mode, &frame);
        sheet.Run();
    };
}
