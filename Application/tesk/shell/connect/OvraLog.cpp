#include "shell/connect/OvraLog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "ovra/LogMask.h"
#include "ovra/OvraCore.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "ui/Messages.h"
#include "ui/Text.h"

namespace {

const base::MessageId kLogMessage = base::registerMessage("OvraSendLogMsgToLogWindow");

// Line breaks of a link text as the edit keeps them: CR LF and lone CR become LF.
std::string normalised(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

void COvraLogDoc::SetTitle(const std::string&) {
    CapwDocument::SetTitle("Ovra Log");
}

COvraLogMTFormView::COvraLogMTFormView(COvraCore* link, QWidget* parent)
    : QWidget(parent), m_pLink(link), m_pEntry(new QLineEdit(this)),
      m_pAdd(new QPushButton(QStringLiteral("&Add to log messages"), this)), m_pLog(new QPlainTextEdit(this)),
      m_pPort(new fw::MessagePort(this)) {
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPointSize(10);
    setFont(mono);
    m_pEntry->setObjectName("entry219");
    m_pAdd->setObjectName("add220");
    m_pLog->setObjectName("log1002");
    m_pLog->setReadOnly(true);
    m_pLog->setUndoRedoEnabled(false);
    m_pLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* grid = new QGridLayout(this);
    auto* manual = new QLabel(QStringLiteral("Manual log-message:"), this);
    grid->addWidget(manual, 0, 0, 1, 2);
    grid->addWidget(m_pEntry, 1, 0);
    grid->addWidget(m_pAdd, 1, 1);
    auto* logLabel = new QLabel(QStringLiteral("Ovra &Log:"), this);
    logLabel->setBuddy(m_pLog);
    grid->addWidget(logLabel, 2, 0, 1, 2);
    grid->addWidget(m_pLog, 3, 0, 1, 2);
    grid->setRowStretch(3, 1);

    QObject::connect(m_pEntry, &QLineEdit::textChanged, this, [this] { UpdateAddButton(); });
    QObject::connect(m_pEntry, &QLineEdit::returnPressed, this, [this] { OnAdd(); });
    QObject::connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    UpdateAddButton();

    // The link keeps the text readable until MsgLogged, which is called exactly once per message.
    m_pPort->on(kLogMessage, [this](std::uintptr_t, std::intptr_t l) -> std::intptr_t {
        if (const char* text = reinterpret_cast<const char*>(l)) AppendText(text);
        if (m_pLink) m_pLink->MsgLogged();
        return 1;
    });
    m_target = m_pPort->target();
}

COvraLogMTFormView::~COvraLogMTFormView() {
    Detach();
}

void COvraLogMTFormView::Attach() {
    if (!m_pLink || m_bAttached) return;
    m_pLink->AttachLogWindow(m_target.get());
    m_bAttached = true;
}

void COvraLogMTFormView::Detach() {
    if (!m_pLink || !m_bAttached) return;
    m_pLink->DetachLogWindow();
    m_bAttached = false;
}

void COvraLogMTFormView::UpdateAddButton() {
    m_pAdd->setEnabled(!m_pEntry->text().isEmpty());
}

void COvraLogMTFormView::OnAdd() {
    if (m_pEntry->text().isEmpty() || !m_pLink) return;
    // A password or community typed by hand is masked like every command the link logs.
    m_pLink->LOG("<MANUAL>" + ovra::maskCommandText(fw::fromQ(m_pEntry->text())) + "\r\n");
    m_pEntry->clear();
    UpdateAddButton();
}

bool COvraLogMTFormView::HasLogText() const {
    return !m_pLog->document()->isEmpty();
}

std::string COvraLogMTFormView::LogText() const {
    return fw::fromQ(m_pLog->toPlainText());
}

int COvraLogMTFormView::LineCount() const {
    return HasLogText() ? m_pLog->document()->blockCount() : 0;
}

void COvraLogMTFormView::AppendText(const std::string& raw) {
    const std::string text = normalised(raw);
    const int added = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    const int lines = LineCount();
    QTextDocument* doc = m_pLog->document();
    if (lines + added > kLineLimit) {
        const int excess = lines + added - kLineLimit;
        // Only whole old lines go: a text longer than the limit on its own is kept whole.
        const QTextBlock block = doc->findBlockByNumber(excess);
        if (excess < lines && block.isValid()) {
            QTextCursor c(doc);
            c.setPosition(0);
            c.setPosition(block.position(), QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
    }
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.insertText(fw::toQ(text));
    m_pLog->setTextCursor(end);
    m_pLog->ensureCursorVisible();
}

void COvraLogMTFormView::ClearLog() {
    if (HasLogText()) m_pLog->clear();
}

COvraLogView::COvraLogView(COvraCore* link, QWidget* parent)
    : QWidget(parent), m_pForm(new COvraLogMTFormView(link, this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_pForm);
    m_pForm->Attach();

    auto selection = [this] {
        if (auto* e = dynamic_cast<QLineEdit*>(Target())) return e->hasSelectedText();
        return m_pForm->Log()->textCursor().hasSelection();
    };
    auto run = [this](auto onLine, auto onLog) {
        if (auto* e = dynamic_cast<QLineEdit*>(Target()))
            onLine(e);
        else
            onLog(m_pForm->Log());
    };
    onCommand(57634, [run] { run([](QLineEdit* e) { e->copy(); }, [](QPlainTextEdit* e) { e->copy(); }); });
    onCommand(57635, [run] { run([](QLineEdit* e) { e->cut(); }, [](QPlainTextEdit*) {}); });
    onCommand(57637, [run] { run([](QLineEdit* e) { e->paste(); }, [](QPlainTextEdit*) {}); });
    onCommand(32099, [run] {
        run([](QLineEdit* e) { e->del(); }, [](QPlainTextEdit*) {});
    });
    onCommand(57642, [run] {
        run([](QLineEdit* e) { e->selectAll(); },
            [](QPlainTextEdit* e) {
                e->selectAll();
                e->ensureCursorVisible();
            });
    });
    onCommand(57643, [run] { run([](QLineEdit* e) { e->undo(); }, [](QPlainTextEdit*) {}); });
    for (int id : {57634, 57635, 32099})
        onUpdate(id, [selection](fw::CommandUi& ui) { ui.enable(selection()); });
    onUpdate(57637, [](fw::CommandUi& ui) { ui.enable(true); });
    onUpdate(57642, [this](fw::CommandUi& ui) {
        if (auto* e = dynamic_cast<QLineEdit*>(Target()))
            ui.enable(!e->text().isEmpty());
        else
            ui.enable(m_pForm->HasLogText());
    });
    onUpdate(57643, [this](fw::CommandUi& ui) {
        auto* e = dynamic_cast<QLineEdit*>(Target());
        ui.enable(e && e->isUndoAvailable());
    });
}

COvraLogView::~COvraLogView() {
    // The link stops posting before the form goes.
    m_pForm->Detach();
}

QWidget* COvraLogView::Target() const {
    if (m_pForm->Log()->hasFocus()) return m_pForm->Log();
    return m_pForm->Entry();
}

void tesk::installOvraLogWindow() {
    WindowClasses& kind = shellSeams().windows[17];
    kind.document = [] { return std::make_unique<COvraLogDoc>(); };
    // The size of the form in its Courier font.
    kind.frame = [] {
        auto* frame = new CapwChildFrame;
        frame->resize(640, 520);
        return frame;
    };
    kind.view = [](CapwDocument&) -> QWidget* {
        CTeskApp* app = AfxGetTeskApp();
        return new COvraLogView(app ? app->GetCommCore() : nullptr);
    };
    shellSeams().frameExtensions.push_back([](CapwFrameWnd& frame) {
        CapwFrameWnd* f = &frame;
        auto form = [f]() -> COvraLogMTFormView* {
            auto* view = dynamic_cast<COvraLogView*>(f->GetViewSlot(17));
            return view ? view->Form() : nullptr;
        };
        frame.onCommand(36061, [form] {
            if (COvraLogMTFormView* fm = form()) fm->ClearLog();
        });
        frame.onUpdate(36061, [form](fw::CommandUi& ui) {
            COvraLogMTFormView* fm = form();
            ui.enable(fm && fm->HasLogText());
        });
    });
}
