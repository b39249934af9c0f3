/*
 * Builds the script window and joins three parts: a document that shares the engine with the
 * window, a run control that decides what may run, and the widgets for script, log, target and
 * command. A command goes through runCommand to the run control or to a method here. The engine
 * answers with posted messages, which the port passes on to the run control, and the run control
 * works on the widgets through the frame's host methods. The engine has to be halted before its
 * window goes. Saving and printing first copy the editor's text into scriptText.
 */
#include "scripts/ScrFrame.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <string>

#include "ScrScripter.h"
#include "base/AtomicFile.h"
#include "base/Wipe.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "node-settings/SelectObjDlg.h"
#include "scripts/ScrDialogs.h"
#include "scripts/ScrPanes.h"
#include "scripts/ScrPrint.h"
#include "scripts/core/ScrScriptText.h"
#include "scripts/core/ScrToolStrings.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwDocTemplate.h"
#include "shell/frame/ApwFrameWnd.h"
#include "ui/Help.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"
#include "ui/Print.h"
#include "ui/Text.h"

using scrtool::Str;

namespace {

using fw::MenuItem;
MenuItem scrCmd(int id, const char* text) {
    return MenuItem::command(id, text);
}

// Builds the filter once, at the first call, as pairs of label and pattern parted by "|" and
// closed by "||": the script pattern first, then all files. OnImport and OnExport share it.
const std::string& fileFilter() {
    static const std::string f = Str(3184) + " (" + Str(3182) + ")|" + Str(3182) + "|" + Str(3185) + " (*.*)|*.*||";
    return f;
}

// Toolbar buttons: Debug, Step, Restart, Run, Stop, Clear Script, Clear Log.
const struct {
    int id;
    const char* text;
    const char* icon;
} kScrToolButtons[] = {
    {scrcmd::Debug, "Debug", "tools-check-spelling"}, {scrcmd::Step, "Step", "go-next"},
    {scrcmd::Restart, "Restart", "go-first"},         {0, nullptr, nullptr},
    {scrcmd::Run, "Run", "media-playback-start"},     {scrcmd::Stop, "Stop", "media-playback-stop"},
    {0, nullptr, nullptr},                            {scrcmd::ClearScript, "Clear Script", "edit-clear"},
    {scrcmd::ClearLog, "Clear Log", "edit-delete"},
};

}  // namespace

// Document.

CScrDoc::CScrDoc() : m_pScripter(std::make_shared<CScrScripter>(true)) {
    m_pScripter->EnableKCommandUsage(true);
}

// The window may outlive the document, so its back pointer is cleared here; methods such as
// TitleChanged and OnExport test m_pDoc for that reason.
CScrDoc::~CScrDoc() {
    m_pScripter->Halt();
    if (CScrFrame* f = Frame()) f->m_pDoc = nullptr;
}

void CScrDoc::OnCloseDocument() {
    // Waits until the engine thread has ended: no notice or log line can reach a window that goes.
    m_pScripter->Halt();
    CapwDocument::OnCloseDocument();
}

// Asks about a running script before asking to save: a No to the first question skips the second
// and refuses the close. Without a window there is nothing to ask, and the answer is true.
bool CScrDoc::SaveModified() {
    CScrFrame* f = Frame();
    return !f || (f->AskStopScript() && f->AskSaveScript());
}

// The given text counts only while m_nTitleNumber is negative: it and the document's place in the
// template's list (-1 if not found) then yield the number. Afterwards the number stays and the
// title follows the run state, so TitleChanged can pass an empty string.
void CScrDoc::SetTitle(const std::string& given) {
    if (m_nTitleNumber < 0) {
        int index = -1;
        if (CapwDocTemplate* t = GetDocTemplate()) {
            const auto docs = t->GetDocuments();
            for (std::size_t i = 0; i < docs.size(); ++i)
                if (docs[i] == this) index = static_cast<int>(i);
        }
        m_nTitleNumber = scrtool::FirstTitleNumber(index, given);
    }
    scrtool::TitleState s;
    if (CScrFrame* f = Frame()) {
        const CScrRunControl& c = f->Control();
        s = {c.debug, c.stepping, c.paused, c.running};
    }
    CapwDocument::SetTitle(scrtool::TitleFor(s, m_nTitleNumber));
}

// Window.

CScrFrame::CScrFrame(CScrDoc& doc, CTeskApp* app, QWidget* parent)
    : QWidget(parent),
      m_pDoc(&doc),
      m_pScripter(doc.SharedScripter()),
      m_pApp(app),
      m_pPort(new fw::MessagePort(this)) {
    setObjectName("scriptTool");
    doc.m_pView = this;
    fw::addHelpKey(*this, [] {
        fw::showHelp(tesk::help::kScriptTool);
        return true;
    });
    // Must exist before AddCommands, whose handlers keep a reference to this object; replacing
    // m_pControl later would leave them pointing at a dead one.
    m_pControl = std::make_unique<CScrRunControl>(*m_pScripter, *this);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    BuildToolBar();
    top->addWidget(m_pToolBar);
    BuildCommandBar();
    top->addWidget(m_pCommandBar);

    auto* split = new QSplitter(Qt::Vertical, this);
    m_pCommand = new CScrCommandFormView(split);
    m_pLog = new CScrLogFormView(split);
    split->addWidget(m_pCommand);
    split->addWidget(m_pLog);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    top->addWidget(split, 1);

    m_pStatusBar = new QStatusBar(this);
    m_pMessage = new QLabel(m_pStatusBar);
    m_pPosition = new QLabel(m_pStatusBar);
    m_pPosition->setMinimumWidth(fontMetrics().horizontalAdvance(fw::toQ(Str(3135))) + 8);
    m_pStatusBar->addWidget(m_pMessage, 1);
    m_pStatusBar->addPermanentWidget(m_pPosition);
    m_pStatusBar->setSizeGripEnabled(false);
    top->addWidget(m_pStatusBar);

    m_pCommand->m_showPosition = [this](int l, int c) { ShowPosition(l, c); };
    m_pCommand->Editor()->m_onAltKey = [this](QKeyEvent* e) { ForwardAltKey(e); };
    m_pLog->m_onAltKey = [this](QKeyEvent* e) { ForwardAltKey(e); };
    // With NoContextMenu Qt leaves the request to the parent, so right-clicks in the panes arrive
    // in contextMenuEvent of this window instead of opening the editors' own menus.
    m_pCommand->Editor()->setContextMenuPolicy(Qt::NoContextMenu);
    m_pCommand->DebugList()->setContextMenuPolicy(Qt::NoContextMenu);
    m_pLog->setContextMenuPolicy(Qt::NoContextMenu);

    // The engine reaches the window only through these two posted messages.
    m_pPort->on(tesk::msgScripterNotification, [this](std::uintptr_t, std::intptr_t l) -> std::intptr_t {
        const auto* r = reinterpret_cast<const ScrNotifyRecord*>(l);
        if (r) m_pControl->OnNotice(r->mode, r->result, r->line);
        return 1;
    });
    m_pPort->on(tesk::msgScripterT0FuncCall, [this](std::uintptr_t, std::intptr_t l) -> std::intptr_t {
        auto* r = reinterpret_cast<ScrLogRecord*>(l);
        if (!r) return 1;
        r->reserved = 0;
        // A secret record is acknowledged inside OnSecretAsked, after the answer is in place, so
        // it must not reach the ScrLogWMProcessed call below as well. Other records are
        // acknowledged here, also those with a type other than 0, which add no log line.
        if (r->type == kScrRecordSecret) {
            OnSecretAsked(*r);
            return 1;
        }
        if (r->type == 0) m_pControl->OnLogLine(r->text ? r->text : "", r->kind != 0);
        m_pScripter->ScrLogWMProcessed();
        return 1;
    });
    CScrScripter& s = *m_pScripter;
    // Set after both handlers are registered, so a message posted from now on finds its handler.
    s.SetCmdNMsgParams(m_pPort->target(), tesk::msgScripterNotification);
    s.SetLogMessagingParams(m_pPort->target(), tesk::msgScripterT0FuncCall);
    if (m_pApp) {
        if (COvraCore* link = m_pApp->GetCommCore()) s.AttachOvraCore(link);
        if (CQel* model = m_pApp->GetModel()) s.AttachQEL(model);
    }

    const CRegistryInfo* reg = m_pApp ? m_pApp->GetRegistryInfo() : nullptr;
    m_pControl->log.m_lineLimit = reg ? reg->m_nScriptLogLines : 2000;
    if (reg && reg->m_bScriptHideToolbar) m_pToolBar->hide();
    if (reg && reg->m_bScriptHideCommandBar) m_pCommandBar->hide();
    if (reg && reg->m_bScriptHideStatusBar) m_pStatusBar->hide();

    AddCommands();
    AddEditCommands();
    // F7, Ctrl+F5, F11 and F8 are the Script Tool menu's keys; the main frame routes them here.
    resize(640, 520);
    ShowPosition(1, 1);  // an empty script: the cursor stands on line 1, column 1
    UpdateControls();
}

CScrFrame::~CScrFrame() {
    // The engine must not post to a window that is gone.
    m_pScripter->Halt();
}

void CScrFrame::BuildToolBar() {
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setIconSize(QSize(16, 16));
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // An id of 0 marks a separator. A click asks the update handler again before it runs the
    // command, because the button's look dates from the last UpdateControls and the state may have
    // changed since.
    for (const auto& b : kScrToolButtons) {
        if (b.id == 0) {
            m_pToolBar->addSeparator();
            continue;
        }
        QAction* a = m_pToolBar->addAction(QIcon::fromTheme(QString::fromLatin1(b.icon)), QString::fromLatin1(b.text));
        // UpdateControls finds the command through this data; separators carry none, which reads
        // as 0 and is skipped there.
        a->setData(b.id);
        a->setToolTip(QString::fromLatin1(b.text));
        if (b.id == scrcmd::Debug) a->setCheckable(true);
        const int id = b.id;
        QObject::connect(a, &QAction::triggered, this, [this, id] {
            fw::CommandUi ui(id);
            runUpdate(ui);
            if (ui.enabled()) runCommand(id);
        });
    }
}

void CScrFrame::BuildCommandBar() {
    m_pCommandBar = new QWidget(this);
    auto* row = new QHBoxLayout(m_pCommandBar);
    row->setContentsMargins(4, 2, 4, 2);
    auto* targetLabel = new QLabel(QStringLiteral("Tar&get (FE = ):"), m_pCommandBar);
    m_pTarget = new QComboBox(m_pCommandBar);
    m_pTarget->setEditable(true);
    m_pTarget->setInsertPolicy(QComboBox::NoInsert);
    // The same text that TargetUnit sets for unit 0. It is set before editTextChanged is connected
    // below, because UpdateControls also uses m_pCommandField, which is not created yet.
    m_pTarget->setEditText(fw::toQ(Str(3206)));
    m_pTarget->setMinimumWidth(90);
    targetLabel->setBuddy(m_pTarget);
    m_pBrowse = new QPushButton(QStringLiteral("Brow&se..."), m_pCommandBar);
    auto* commandLabel = new QLabel(QStringLiteral("C&ommand:"), m_pCommandBar);
    m_pCommandField = new QComboBox(m_pCommandBar);
    m_pCommandField->setEditable(true);
    m_pCommandField->setInsertPolicy(QComboBox::NoInsert);
    m_pCommandField->setMinimumWidth(60);
    commandLabel->setBuddy(m_pCommandField);
    row->addWidget(targetLabel);
    row->addWidget(m_pTarget, 1);
    row->addWidget(m_pBrowse);
    row->addWidget(commandLabel);
    row->addWidget(m_pCommandField, 3);
    QObject::connect(m_pBrowse, &QPushButton::clicked, this, [this] { BrowseTarget(); });
    QObject::connect(m_pTarget->lineEdit(), &QLineEdit::returnPressed, this, [this] { OnEnterInCommandBar(); });
    QObject::connect(m_pCommandField->lineEdit(), &QLineEdit::returnPressed, this,
                     [this] { OnEnterInCommandBar(); });
    QObject::connect(m_pTarget, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
}

void CScrFrame::AddCommands() {
    CScrRunControl& c = *m_pControl;
    auto both = [this] { return m_pCommand && m_pLog; };
    onCommand(scrcmd::Run, [&c] { c.Run(); });
    onCommand(scrcmd::Debug, [&c] { c.Debug(); });
    onCommand(scrcmd::Step, [&c] { c.Step(); });
    onCommand(scrcmd::Restart, [&c] { c.Restart(); });
    onCommand(scrcmd::Pause, [&c] { c.PauseResume(); });
    onCommand(scrcmd::Stop, [&c] { c.Stop(); });
    onCommand(scrcmd::ClearScript, [&c] { c.ClearScript(); });
    onCommand(scrcmd::ClearLog, [&c] { c.ClearLog(); });
    onCommand(scrcmd::Send, [this] { SendSingleCommand(); });
    onCommand(scrcmd::SendBar, [this] { SendSingleCommand(); });
    onCommand(scrcmd::LogFile, [this] { OnLogFileSettings(); });
    onCommand(scrcmd::Options, [this] { OnOptions(); });
    onCommand(scrcmd::Import, [this] { OnImport(); });
    onCommand(scrcmd::Export, [this] { OnExport(); });
    onCommand(scrcmd::Print, [this] { OnPrint(false); });
    onCommand(scrcmd::PrintPreview, [this] { OnPrint(true); });
    for (int id : {scrcmd::Run, scrcmd::Step, scrcmd::Restart, scrcmd::Stop, scrcmd::ClearLog, scrcmd::LogFile,
                   scrcmd::Options, scrcmd::Import})
        onUpdate(id, [&c, both](fw::CommandUi& ui) { ui.enable(both() && c.Enabled(ui.id())); });
    // What can be cleared, saved or printed is what the editor shows, typed or not.
    for (int id : {scrcmd::ClearScript, scrcmd::Export, scrcmd::Print, scrcmd::PrintPreview})
        onUpdate(id, [&c, both](fw::CommandUi& ui) {
            // While idle, text typed into the editor may not be in scriptText yet, so it is copied
            // before the run control judges it. During a run the pane is not read.
            if (c.Idle()) c.SyncScriptFromPane();
            ui.enable(both() && c.Enabled(ui.id()));
        });
    onUpdate(scrcmd::Debug, [&c](fw::CommandUi& ui) {
        ui.enable(c.Enabled(ui.id()));
        ui.setText(c.MenuText(ui.id()));
        ui.setCheck(c.debug ? 1 : 0);
    });
    onUpdate(scrcmd::Pause, [&c](fw::CommandUi& ui) {
        ui.enable(c.Enabled(ui.id()));
        ui.setText(c.MenuText(ui.id()));
    });
    // Send, as offered in the context menu, is off while the bar is hidden; SendBar leaves
    // visibility out. Both need an idle run control and a target, but neither looks at the command
    // field.
    onUpdate(scrcmd::Send, [this, &c](fw::CommandUi& ui) {
        ui.enable(m_pCommandBar->isVisible() && c.Idle() && !m_pTarget->currentText().isEmpty());
    });
    onUpdate(scrcmd::SendBar,
             [this, &c](fw::CommandUi& ui) { ui.enable(c.Idle() && !m_pTarget->currentText().isEmpty()); });
}

void CScrFrame::AddEditCommands() {
    // Undo, Cut, Copy, Paste, Delete and Select All act on the focused editor, log or bar field.
    enum { Undo = 57643, Cut = 57635, Copy = 57634, Paste = 57637, Delete = 32099, SelectAll = 57642 };
    auto focused = [this]() -> QWidget* {
        QWidget* f = QApplication::focusWidget();
        return f && isAncestorOf(f) ? f : nullptr;
    };
    for (int id : {Undo, Cut, Copy, Paste, Delete, SelectAll}) {
        onCommand(id, [this, id, focused] {
            QWidget* f = focused();
            if (auto* e = dynamic_cast<QPlainTextEdit*>(f)) {
                if (id == Undo) e->undo();
                if (id == Cut) e->cut();
                if (id == Copy) e->copy();
                if (id == Paste) e->paste();
                // In the editors only a selection is removed, whereas del in a bar field takes the
                // character after the cursor when nothing is selected. The update handler offers
                // Delete only with a selection.
                if (id == Delete) e->textCursor().removeSelectedText();
                if (id == SelectAll) e->selectAll();
            } else if (auto* l = dynamic_cast<QLineEdit*>(f)) {
                if (id == Undo) l->undo();
                if (id == Cut) l->cut();
                if (id == Copy) l->copy();
                if (id == Paste) l->paste();
                if (id == Delete) l->del();
                if (id == SelectAll) l->selectAll();
            } else {
                fw::interaction().beep(fw::Beep::Default);
            }
            m_pCommand->UpdatePosition();
        });
        onUpdate(id, [this, id, focused](fw::CommandUi& ui) {
            QWidget* f = focused();
            const bool idle = m_pControl->Idle();
            if (auto* e = dynamic_cast<QPlainTextEdit*>(f)) {
                const bool sel = e->textCursor().hasSelection();
                const bool log = e == m_pLog;
                // Log text can be selected and copied during a run; in the script editor both need
                // the idle state. Cut and Delete share the default case: not in the log, and only
                // while idle with a selection.
                switch (id) {
                    case Copy: ui.enable(sel && (log || idle)); break;
                    case SelectAll: ui.enable(!e->document()->isEmpty() && (log || idle)); break;
                    case Undo: ui.enable(!log && e->document()->isUndoAvailable()); break;
                    case Paste: ui.enable(!log && idle); break;
                    default: ui.enable(!log && idle && sel); break;
                }
            } else if (auto* l = dynamic_cast<QLineEdit*>(f)) {
                switch (id) {
                    case Undo: ui.enable(idle && l->isUndoAvailable()); break;
                    case Paste: ui.enable(idle); break;
                    case SelectAll: ui.enable(idle && !l->hasSelectedText() && !l->text().isEmpty()); break;
                    default: ui.enable(idle && l->hasSelectedText()); break;
                }
            } else {
                ui.enable(false);
            }
        });
    }
}

std::string CScrFrame::PositionText() const {
    return fw::fromQ(m_pPosition->text());
}
std::string CScrFrame::MessageText() const {
    return fw::fromQ(m_pMessage->text());
}

// Shows line and column, the line alone when column is negative, or nothing when line is negative.
// For 12 and 5 the first replace turns the first %d into 12, so the second find hits the remaining
// mark and puts 5 there.
void CScrFrame::ShowPosition(int line, int column) {
    if (line < 0)
        m_pPosition->clear();
    else if (column < 0)
        m_pPosition->setText(fw::toQ(scrtool::StrN(3137, line)));
    else {
        std::string t = Str(3136);
        t.replace(t.find("%d"), 2, std::to_string(line));
        t.replace(t.find("%d"), 2, std::to_string(column));
        m_pPosition->setText(fw::toQ(t));
    }
}

// One scheme of flags serves all three bars: 4 shows, 8 hides, neither changes nothing, and with
// both the hide comes last and wins. OnOptions sends one of the two.
void CScrFrame::ShowStatusBar(int flags) {
    if (flags & 4) m_pStatusBar->show();
    if (flags & 8) m_pStatusBar->hide();
}
void CScrFrame::ShowToolBar(int flags) {
    if (flags & 4) m_pToolBar->show();
    if (flags & 8) m_pToolBar->hide();
}
void CScrFrame::ShowCommandBar(int flags) {
    if (flags & 4) m_pCommandBar->show();
    if (flags & 8) m_pCommandBar->hide();
}

// Run host.

std::string CScrFrame::PaneText() {
    return m_pCommand->Text();
}
void CScrFrame::ClearPane() {
    m_pCommand->SetText("");
}
void CScrFrame::AppendToPane(const std::string& text) {
    m_pCommand->AppendText(text);
}
void CScrFrame::SetReadOnly(bool on) {
    m_pCommand->SetReadOnly(on);
}
void CScrFrame::GotoLine(int line) {
    m_pCommand->GotoLine(line);
}
void CScrFrame::ShowDebugList(bool on) {
    m_pCommand->ShowDebugList(on);
}
void CScrFrame::SelectDebugLine(int line) {
    m_pCommand->SelectDebugLine(line);
}
void CScrFrame::LogAdded(int dropped, const std::string& line) {
    m_pLog->AppendLine(dropped, line);
}
void CScrFrame::LogReset(const std::string& text) {
    m_pLog->Reset(text);
}
// Line breaks at the end are cut off because the label shows a single message line; breaks inside
// the text stay.
void CScrFrame::SetStatusText(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    m_pMessage->setText(fw::toQ(t));
}
bool CScrFrame::StatusBarVisible() {
    return !m_pStatusBar->isHidden();
}
void CScrFrame::MessageBox(const std::string& text) {
    fw::interaction().message(text, fw::kOk | fw::kIconExclamation, 0, this);
}
void CScrFrame::TitleChanged() {
    if (m_pDoc) m_pDoc->SetTitle(std::string());
}

void CScrFrame::UpdateControls() {
    if (!m_pToolBar) return;
    for (QAction* a : m_pToolBar->actions()) {
        const int id = a->data().toInt();
        if (id == 0) continue;
        fw::CommandUi ui(id);
        runUpdate(ui);
        a->setEnabled(ui.enabled());
        // A click on a checkable action flips its mark by itself, so the mark is set back to the
        // run control's debug state here.
        if (a->isCheckable()) a->setChecked(m_pControl->debug);
    }
    // The bar stays enabled during a single command even if the run control is not idle then; a
    // script run disables it.
    const bool bar = m_pControl->singleCommand || m_pControl->Idle();
    m_pTarget->setEnabled(bar);
    m_pCommandField->setEnabled(bar);
    m_pBrowse->setEnabled(bar);
    if (CTeskApp* app = AfxGetTeskApp(); app && app->GetMainFrame()) app->GetMainFrame()->UpdateToolbars();
}

// On Cancel, value is left untouched and false comes back. On OK the dialog's text moves into
// value, which the caller has to wipe.
bool CScrFrame::AskSecret(const std::string& maskedCommand, std::string& value) {
    CScrSecretDlg dlg(maskedCommand, this);
    if (dlg.doModal() != fw::IdOk) return false;
    dlg.TakeValue(value);
    return true;
}

// The window may be destroyed by the time GiveSecret returns, so no member is used from there on:
// the local pointer keeps the engine alive, and the masked text was copied before. If the engine
// was halted meanwhile, the record may be gone too and is left alone. Otherwise the answer is
// written first and ScrLogWMProcessed comes last, because that call ends the engine's wait.
void CScrFrame::OnSecretAsked(ScrLogRecord& record) {
    // The prompt runs an event loop: the window or the engine's wait may end meanwhile.
    const std::shared_ptr<CScrScripter> scripter = m_pScripter;
    const std::string masked = record.text ? record.text : "";
    std::string value;
    const bool given = m_pControl->GiveSecret(masked, value);
    if (!scripter->IsHalted()) {
        // The engine still waits on the record: it is there to answer.
        if (given && record.secret) {
            *record.secret = value;
            record.given = true;
        }
        scripter->ScrLogWMProcessed();
    }
    base::wipe(value);
}

// Command bar.

void CScrFrame::SendSingleCommand() {
    if (!m_pControl->Idle()) return;
    const CRegistryInfo* reg = m_pApp ? m_pApp->GetRegistryInfo() : nullptr;
    if (reg && reg->m_bVerifyOnSend &&
        fw::interaction().message(Str(3197), fw::kOkCancel | fw::kIconExclamation, 0, this) != fw::IdOk)
        return;
    const std::string target = fw::fromQ(m_pTarget->currentText());
    std::string command = fw::fromQ(m_pCommandField->currentText());
    int focus = 0;
    const bool sent = m_pControl->SendSingleCommand(target, command, &focus);
    // The command may hold a secret, so the local copy is wiped as soon as the run control is done
    // with it.
    base::wipe(command);
    if (focus == 1) m_pTarget->setFocus();
    if (focus == 2) m_pCommandField->setFocus();
    // A focus of 1 or 2 names the field that needs correcting, and its text is left there for the
    // user. With 0 the lists are rebuilt; the code below takes commandHistory.front(), so the
    // history must have an entry by then.
    if (focus != 0) return;
    // The histories, most recent first, in the drop-down lists.
    auto fill = [](QComboBox* box, const std::vector<std::string>& h, const std::string& text) {
        box->clear();
        for (const std::string& s : h) box->addItem(fw::toQ(s));
        // Filling an empty box selects its first item and overwrites the edit text, so the text is
        // set last.
        box->setEditText(fw::toQ(text));
    };
    fill(m_pTarget, m_pControl->targetHistory, target);
    // The field shows what the history keeps: a secret's command in the form that asks for it.
    fill(m_pCommandField, m_pControl->commandHistory, m_pControl->commandHistory.front());
    (void)sent;
}

// Enter sends only when nothing runs and both fields are filled. With an empty command nothing is
// sent; string 3208, less its last two characters, goes to the log instead.
void CScrFrame::OnEnterInCommandBar() {
    if (!m_pControl->Idle() || m_pTarget->currentText().isEmpty()) {
        fw::interaction().beep(fw::Beep::Default);
        return;
    }
    if (!m_pCommandField->currentText().isEmpty())
        SendSingleCommand();
    else
        m_pControl->AddLog(Str(3208).substr(0, Str(3208).size() - 2), false);
}

void CScrFrame::BrowseTarget() {
    if (!m_pApp || !m_pApp->GetNodePtr()) return;
    CSelectObjDlg dlg(this, 1);
    // A negative unit means that nothing was selected, and it must be dropped before the cast to
    // unsigned turns it into a huge number.
    if (dlg.doModal() != fw::IdOk || dlg.m_nSelectedUnit < 0) return;
    TargetUnit(static_cast<unsigned>(dlg.m_nSelectedUnit));
}

// Unit 0 stands for the node itself and gets string 3206; another unit gets its slot name. Nothing
// happens when there is no node or the node does not know the unit.
void CScrFrame::TargetUnit(unsigned unit) {
    const std::shared_ptr<CQelNe> ne = m_pApp ? m_pApp->GetNode() : nullptr;
    CQelFe* fe = ne ? ne->FindFe(unit) : nullptr;
    if (!fe) return;
    std::string name = unit == 0 ? Str(3206) : std::string();
    // A slot without a name leaves the name as it was: "NE" there would send the unit's commands to the node.
    if (unit != 0 && (fe->GetFeSlotname(unit, name) < 0 || name.empty())) {
        MessageBox("The unit (FE " + std::to_string(unit) +
                   ") could not be named: its slot has no name here. The target is left as it was.");
        return;
    }
    m_pTarget->setEditText(fw::toQ(name));
    m_pTarget->setFocus();
}

// The letters G, O and S match the marks in "Tar&get", "C&ommand" and "Brow&se...", so a changed
// label needs a changed case here. The Alt key alone is ignored; it matters only together with a
// letter.
void CScrFrame::ForwardAltKey(QKeyEvent* e) {
    // Bar mnemonics work from the panes while the document is idle.
    if (!m_pControl->Idle() || e->key() == Qt::Key_Alt || !m_pCommandBar->isVisible()) return;
    QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
    QApplication::sendEvent(m_pCommandBar, &copy);
    switch (e->key()) {
        case Qt::Key_G: m_pTarget->setFocus(); break;
        case Qt::Key_O: m_pCommandField->setFocus(); break;
        case Qt::Key_S: m_pBrowse->click(); break;
        default: break;
    }
}

// Context menus.

void CScrFrame::PopupMenu(const std::vector<int>& ids, QPoint globalPos) {
    // An id used in a menu needs an entry in this table, since texts.at throws for an unknown one;
    // 0 is the exception and becomes a separator. A result of 0 from the menu means that nothing
    // was chosen.
    static const std::map<int, const char*> texts = {
        {scrcmd::Debug, "&Debug"},        {scrcmd::Run, "&Run"},           {scrcmd::Step, "S&tep"},
        {scrcmd::Restart, "Res&tart"},    {scrcmd::Stop, "&Stop"},         {scrcmd::Pause, "P&ause"},
        {scrcmd::LogFile, "Log &File..."}, {scrcmd::ClearScript, "&Clear Script"},
        {scrcmd::ClearLog, "Clear &Log"}, {scrcmd::Export, "&Export File..."}, {scrcmd::Import, "&Import File..."},
        {scrcmd::Print, "&Print"},        {scrcmd::PrintPreview, "Print Pre&view"}, {scrcmd::Send, "S&end"},
    };
    std::vector<MenuItem> items;
    for (int id : ids) items.push_back(id == 0 ? MenuItem::separator() : scrCmd(id, texts.at(id)));
    fw::CommandRoute route({this});
    const int chosen = fw::trackPopupMenu(items, route, globalPos, this);
    if (chosen != 0) runCommand(chosen);
}

void CScrFrame::contextMenuEvent(QContextMenuEvent* e) {
    // childAt gives the innermost widget, such as an editor's viewport, so a pane also counts as
    // hit when it is an ancestor. A point over no child, or over one of the bars, gets the Send
    // menu.
    QWidget* w = childAt(mapFromGlobal(e->globalPos()));
    auto inside = [w](QWidget* pane) { return w && (w == pane || pane->isAncestorOf(w)); };
    if (inside(m_pCommand))
        PopupMenu({scrcmd::Debug, scrcmd::Run, 0, scrcmd::Step, scrcmd::Restart, 0, scrcmd::Stop, scrcmd::Pause, 0,
                   scrcmd::LogFile, 0, scrcmd::ClearScript, 0, scrcmd::Export, scrcmd::Import, 0, scrcmd::Print,
                   scrcmd::PrintPreview},
                  e->globalPos());
    else if (inside(m_pLog))
        PopupMenu({scrcmd::LogFile, 0, scrcmd::ClearLog, 0, scrcmd::Print, scrcmd::PrintPreview}, e->globalPos());
    else
        PopupMenu({scrcmd::Send}, e->globalPos());
}

// Log file and options.

void CScrFrame::OnLogFileSettings() {
    CScrLogBuffer& log = m_pControl->log;
    const bool wasOpen = log.m_logger.IsOpen();
    const std::string oldName = log.m_logger.FileName();
    // The logger counts in bytes and the dialog in KB of 1000: a limit of 500000 becomes 500 here
    // and is multiplied back in apply.
    const unsigned oldKB = log.m_logger.GetMaxSize() / 1000;
    CScrFileLogOptDlg dlg(log.m_fileLogging && wasOpen, this);
    dlg.SetFileName(oldName);
    dlg.m_bEnabled = wasOpen;
    dlg.m_nSizeKB = static_cast<int>(oldKB);
    if (dlg.doModal() != fw::IdOk) return;
    // Sets the size before opening, and leaves it alone for 0. The result can be false only when
    // enabling; turning logging off closes the file and ignores the name.
    auto apply = [&log](bool enable, unsigned kb, const std::string& name) {
        if (kb != 0) log.m_logger.SetMaxSize(kb * 1000);
        if (enable) return log.m_logger.Open(name);
        log.m_logger.Close();
        return true;
    };
    if (!apply(dlg.m_bEnabled, static_cast<unsigned>(dlg.m_nSizeKB), dlg.m_strFileName)) {
        fw::interaction().message(Str(3204), fw::kYesNo | fw::kIconExclamation, 0, this);
        apply(false, oldKB, oldName);
        return;
    }
    // The logger may have opened a file under another name than the one asked for. The question
    // then shows the wanted name first and the real one second, and a reply other than Yes closes
    // the file again.
    if (dlg.m_bEnabled && log.m_logger.FileName() != dlg.m_strFileName) {
        std::string q = Str(3130);
        q.replace(q.find("%s"), 2, dlg.m_strFileName);
        q.replace(q.find("%s"), 2, log.m_logger.FileName());
        if (fw::interaction().message(q, fw::kYesNo | fw::kIconExclamation, 0, this) != fw::IdYes)
            apply(false, oldKB, oldName);
    }
}

void CScrFrame::OnOptions() {
    if (!m_pControl->Idle()) return;
    CScrOptionsDlg dlg(this);
    const int before = (!m_pStatusBar->isHidden() ? 1 : 0) | (!m_pCommandBar->isHidden() ? 2 : 0) |
                       (!m_pToolBar->isHidden() ? 4 : 0);
    dlg.m_nBits = before;
    dlg.m_nLogPaneSize = m_pControl->log.m_lineLimit;
    if (dlg.doModal() != fw::IdOk) return;
    // Touches a bar only when its bit has changed. With 7 before and 5 after, bit 2 differs and is
    // now clear, so ShowCommandBar gets 8 and the other two are not called.
    auto apply = [&](int bit, void (CScrFrame::*show)(int)) {
        if ((dlg.m_nBits & bit) != (before & bit)) (this->*show)((dlg.m_nBits & bit) ? 4 : 8);
    };
    apply(1, &CScrFrame::ShowStatusBar);
    apply(2, &CScrFrame::ShowCommandBar);
    apply(4, &CScrFrame::ShowToolBar);
    m_pControl->log.m_lineLimit = dlg.m_nLogPaneSize;
}

// Import, export, printing.

bool CScrFrame::ImportFrom(const std::string& path) {
    QFile f(fw::toQ(path));
    if (!f.open(QIODevice::ReadOnly)) {
        // Named with the system's reason: a file that cannot be opened is no lack of memory.
        fw::interaction().message("The file \"" + path + "\" could not be read: " + fw::fromQ(f.errorString()) + ".",
                                  fw::kOk | fw::kIconExclamation, 0, this);
        return false;
    }
    const QByteArray b = f.readAll();
    std::string script, log;
    scrtool::ReadExportFile(std::string(b.constData(), static_cast<std::size_t>(b.size())), script, log);
    // scriptText and m_savedScript get the same text, so that AskSaveScript compares later edits
    // with what the file holds. The log buffer and its pane keep separate copies, so both are set
    // below.
    m_pControl->scriptText = script;
    m_savedScript = script;
    m_scriptFile = path;
    // Saved back to this file, the script keeps the log the file holds.
    if (m_pDoc) m_pDoc->m_bSaveLog = !log.empty();
    m_pCommand->SetText(script);
    m_pControl->log.SetText(log);
    m_pLog->Reset(log);
    UpdateControls();
    return true;
}

bool CScrFrame::ExportTo(const std::string& path) {
    m_pControl->SyncScriptFromPane();
    const std::string bytes =
        scrtool::WriteExportFile(m_pControl->scriptText, m_pControl->log.Text(), m_pDoc && m_pDoc->m_bSaveLog);
    std::string why;
    if (!base::AtomicFile::writeWhole(path, bytes, why)) {
        fw::interaction().message("The file \"" + path + "\" could not be written: " + why + ".",
                                  fw::kOk | fw::kIconExclamation, 0, this);
        return false;
    }
    // Reached only after a successful write: a failed one leaves the old saved text and file name,
    // so a changed script still counts as changed and AskSaveScript asks again.
    m_savedScript = m_pControl->scriptText;
    m_scriptFile = path;
    return true;
}

// This only asks; the engine is halted later, in OnCloseDocument. An idle window answers true
// without a question, and No is the preset button.
bool CScrFrame::AskStopScript() {
    if (m_pControl->Idle()) return true;
    // The close halts the engine, which also ends the wait for a command's answer.
    return fw::interaction().message("The script is running. Closing the window stops it at once, also while a "
                                     "command waits for the node's answer (the node may still carry that "
                                     "command out); what the script sent to the node so far stays there.\n\n"
                                     "Do you want to stop the script and close the window?",
                                     fw::kYesNo | fw::kIconExclamation | fw::kDefButton2, 0, this) == fw::IdYes;
}

// True means that the script may be dropped: it is unchanged, the user said No, or it was saved.
// Cancel gives false, and so does a failed write or a cancelled file dialog, which refuses the
// close or stops the import.
bool CScrFrame::AskSaveScript() {
    m_pControl->SyncScriptFromPane();
    if (m_pControl->scriptText == m_savedScript) return true;
    // The question names the script: its file, or the window of a script never saved.
    const std::string window = m_pDoc ? m_pDoc->GetTitle() : std::string("Script Tool");
    const std::string title = m_scriptFile.empty()
                                  ? "the new script in " + window
                                  : fw::fromQ(QFileInfo(fw::toQ(m_scriptFile)).fileName());
    switch (fw::interaction().message("Save changes to " + title + "?",
                                      fw::kYesNoCancel | fw::kIconExclamation, 0, this)) {
        case fw::IdNo:
            return true;
        case fw::IdYes:
            // An opened or saved script goes back to its file, in the form it has there.
            return m_scriptFile.empty() ? OnExport() : ExportTo(m_scriptFile);
        default:
            return false;
    }
}

void CScrFrame::OnImport() {
    if (!m_pControl->Idle()) return;
    // The imported file replaces the script: a changed one is offered for saving first, as at closing
    // (an emptied pane has nothing to lose).
    if (!PaneText().empty() && !AskSaveScript()) return;
    fw::FileRequest r;
    r.title = Str(3183);
    r.filter = fileFilter();
    r.defaultExt = "spt";
    r.parent = this;
    if (auto path = fw::interaction().fileDialog(r)) ImportFrom(*path);
}

// Returns true without a dialog when there is nothing to save. A cancelled dialog gives false,
// which AskSaveScript passes on as a refusal.
bool CScrFrame::OnExport() {
    if (m_pControl->scriptText.empty() && PaneText().empty()) return true;
    fw::FileRequest r;
    r.save = true;
    r.title = Str(3186);
    r.filter = fileFilter();
    r.defaultExt = "spt";
    r.parent = this;
    auto path = fw::interaction().fileDialog(r);
    if (!path || !m_pDoc) return false;
    // The flag is decided before ExportTo, which reads it when it builds the file. With an empty
    // log the question is skipped and the flag becomes false; No is the preset answer.
    m_pDoc->m_bSaveLog = !m_pControl->log.Text().empty() &&
                       fw::interaction().message(Str(3193), fw::kYesNo | fw::kIconQuestion | fw::kDefButton2, 0,
                                                 this) == fw::IdYes;
    return ExportTo(*path);
}

void CScrFrame::OnPrint(bool preview) {
    m_pControl->SyncScriptFromPane();
    const CRegistryInfo* reg = m_pApp ? m_pApp->GetRegistryInfo() : nullptr;
    // The command bar is hidden during printing and shown again afterwards, but only if it was
    // visible and the registry setting does not hide it anyway; otherwise its state is left alone.
    const bool toggleBar = !(reg && reg->m_bScriptHideCommandBar);
    const bool barShown = !m_pCommandBar->isHidden();
    if (toggleBar && barShown) m_pCommandBar->hide();
    // Must live as long as the print job: the preview refers to it while exec runs, and the dialog
    // is destroyed first, at the end of the inner block.
    CScrPrintout printout(m_pControl->scriptText, m_pControl->log.Text(), m_pApp ? m_pApp->GetModel() : nullptr);
    if (preview) {
        std::unique_ptr<QPrintPreviewDialog> dlg(fw::makePrintPreview(printout, this));
        if (dlg) dlg->exec();
    } else {
        fw::printWithDialog(printout, this);
    }
    if (toggleBar && barShown) m_pCommandBar->show();
}

// Installation.

void tesk::installScriptTool() {
    // Three factories are stored in slot 4 of the shell's window table; nothing is created yet.
    // The view factory needs a document of the kind the first one makes and returns null for
    // another type.
    WindowClasses& kind = shellSeams().windows[4];
    kind.document = [] { return std::make_unique<CScrDoc>(); };
    kind.frame = [] {
        auto* frame = new CapwChildFrame;
        // 265 by 130 dialog units of Courier New 10 point for the panes, 28 more for the bars, scaled up
        // on wide screens.
        QFont font(QStringLiteral("Courier New"), 10);
        const QFontMetrics fm(font);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const scrtool::Scales k = scrtool::ScalesFor(screen ? screen->geometry().width() : 1024);
        // A dialog unit is a quarter of the average character width and an eighth of the character
        // height. With scales of 1 and characters of 8 by 16 pixels this gives 265 * 8 / 4 = 530
        // and 158 * 16 / 8 = 316, and the frame becomes 546 by 376. A missing screen is treated as
        // 1024 pixels wide.
        const int w = 265 * k.hDen / k.hNum * fm.averageCharWidth() / 4;
        const int h = (130 * k.vDen / k.vNum + 28) * fm.height() / 8;
        frame->resize(w + 16, h + 60);
        return frame;
    };
    kind.view = [](CapwDocument& d) -> QWidget* {
        auto* doc = dynamic_cast<CScrDoc*>(&d);
        if (!doc) return nullptr;
        return new CScrFrame(*doc, AfxGetTeskApp());
    };
}
