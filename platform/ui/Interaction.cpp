/*
 * Puts questions to the user through message boxes, file dialogs and popup menus, and handles the
 * wait cursor. Callers go through interaction(), which gives the object set by setInteraction() or
 * else one shared Qt implementation. The help handler, the application title and the last filter
 * entry are process-wide state beside it. A file request has its filter rewritten for Qt and runs
 * a FileChooser, and the filter entry is recorded only once a file is accepted. A message request
 * becomes a modal box that ends with a button's id.
 */
#include "ui/Interaction.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <vector>

#include "ui/FileChooser.h"
#include "ui/FileFilterChoice.h"
#include "ui/Placement.h"
#include "ui/Text.h"

namespace fw {

namespace {

// The release store in setInteraction() pairs with the acquire load in interaction(), so a thread
// that sees the pointer also sees the object as set up before the store. Ownership stays with the
// caller.
std::atomic<Interaction*> g_interaction{nullptr};
std::atomic<HelpHandler> g_help{nullptr};

// Built on first use, so the title can be used while statics of other files are still being
// initialised.
std::string& titleStore() {
    static std::string title = "Vantor Manager";
    return title;
}

int g_lastFileFilter = 1;

QtInteraction& qtInteraction() {
    static QtInteraction i;
    return i;
}

// A message box of our own so that Help can open a topic without closing the box.
class MessageBoxDialog : public QDialog {
public:
    MessageBoxDialog(const MessageRequest& r) : QDialog(r.parent) {
        setWindowTitle(toQ(r.caption.empty() ? applicationTitle() : r.caption));
        auto* top = new QHBoxLayout;
        QStyle::StandardPixmap px = QStyle::SP_CustomBase;
        switch (r.flags & kIconMask) {
            case kIconError:
                px = QStyle::SP_MessageBoxCritical;
                break;
            case kIconQuestion:
                px = QStyle::SP_MessageBoxQuestion;
                break;
            case kIconExclamation:
                px = QStyle::SP_MessageBoxWarning;
                break;
            case kIconInformation:
                px = QStyle::SP_MessageBoxInformation;
                break;
            default:
                break;
        }
        if (px != QStyle::SP_CustomBase) {
            auto* icon = new QLabel;
            icon->setPixmap(style()->standardIcon(px).pixmap(32, 32));
            icon->setAlignment(Qt::AlignTop);
            top->addWidget(icon);
        }
        auto* text = new QLabel(toQ(r.text));
        // Left to itself, QLabel guesses the format and could render a message containing tags as
        // rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        top->addWidget(text, 1);

        std::vector<std::pair<int, const char*>> buttons;
        switch (r.flags & kButtonMask) {
            case kOkCancel:
                buttons = {{IdOk, "OK"}, {IdCancel, "Cancel"}};
                break;
            case kAbortRetryIgnore:
                buttons = {{IdAbort, "&Abort"}, {IdRetry, "&Retry"}, {IdIgnore, "&Ignore"}};
                break;
            case kYesNoCancel:
                buttons = {{IdYes, "&Yes"}, {IdNo, "&No"}, {IdCancel, "Cancel"}};
                break;
            case kYesNo:
                buttons = {{IdYes, "&Yes"}, {IdNo, "&No"}};
                break;
            case kRetryCancel:
                buttons = {{IdRetry, "&Retry"}, {IdCancel, "Cancel"}};
                break;
            default:
                buttons = {{IdOk, "OK"}};
                break;
        }
        // The index follows the order of the lists above: in a Yes/No box kDefButton2 gives 1,
        // which is No.
        const std::size_t def = (r.flags & kDefButton3) ? 2 : (r.flags & kDefButton2) ? 1 : 0;
        auto* row = new QHBoxLayout;
        row->addStretch();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            auto* b = new QPushButton(QString::fromLatin1(buttons[i].second));
            const int id = buttons[i].first;
            if (id == IdCancel) m_escape = IdCancel;
            if (i == def) b->setDefault(true);
            connect(b, &QPushButton::clicked, this, [this, id] { done(id); });
            row->addWidget(b);
        }
        if (buttons.size() == 1) m_escape = buttons[0].first;
        if (r.flags & kHelpButton) {
            auto* b = new QPushButton(QStringLiteral("Help"));
            const unsigned ctx = r.helpContext;
            connect(b, &QPushButton::clicked, this, [ctx] { showHelp(ctx); });
            row->addWidget(b);
        }
        auto* v = new QVBoxLayout(this);
        v->addLayout(top);
        v->addLayout(row);
        // A short text must not cut the title: room for it (title bars often use a bold face) beside
        // the title bar's icon and buttons.
        QFont bold = font();
        bold.setBold(true);
        const int bar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // A title bar of 30 pixels adds 120 to the title's width; the floor of 24 keeps at least
        // 96 when a style reports less.
        setMinimumWidth(QFontMetrics(bold).horizontalAdvance(windowTitle()) + 4 * std::max(bar, 24));
    }
    // Closing from the title bar arrives here too. A Yes/No box leaves m_escape at 0, so it stays
    // open until one of its buttons is clicked.
    void reject() override {
        // Esc answers only when the box has a way out (Cancel, or a single button).
        if (m_escape) done(m_escape);
    }

protected:
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        // Spontaneous show events come from the window system, as when a minimised box is
        // restored; placing the box then would undo a move by the user.
        if (!e->spontaneous()) placeOnOwner(this, ownerWindowOf(parentWidget(), this));
    }

private:
    int m_escape = 0;
};

}  // namespace

Interaction& interaction() {
    Interaction* i = g_interaction.load(std::memory_order_acquire);
    return i ? *i : qtInteraction();
}

void setInteraction(Interaction* i) {
    g_interaction.store(i, std::memory_order_release);
}

void setApplicationTitle(const std::string& title) {
    titleStore() = title;
}
const std::string& applicationTitle() {
    return titleStore();
}

void setHelpHandler(HelpHandler h) {
    g_help.store(h);
}
void showHelp(unsigned helpContext) {
    // The handler is loaded once into a local, so clearing it on another thread between the test
    // and the call cannot cause a null call.
    if (HelpHandler h = g_help.load()) h(helpContext);
}

// Turns "Web|*.htm;*.html|All (*.*)|*.*" into "Web (*.htm *.html);;All (*.*)".
std::string qtFileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    std::string out;
    // Descriptions and patterns alternate, so parts go in pairs: a last description without
    // patterns is dropped, and an empty description ends the list.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        if (!out.empty()) out += ";;";
        // Qt reads the patterns from the parentheses of the description; most descriptions
        // already show them, and showing them twice reads badly.
        const std::string& desc = parts[i];
        const auto endsWith = [&desc](const std::string& tail) {
            // The size test comes first, since with a longer tail the subtraction would wrap and
            // compare() would throw.
            return desc.size() >= tail.size() && desc.compare(desc.size() - tail.size(), tail.size(), tail) == 0;
        };
        // For the patterns *.htm;*.html, "Web (*.htm;*.html)" loses its last 14 characters, 12 of
        // patterns and two parentheses, and gets the spaced list instead; a plain "Web" has the
        // list added.
        if (endsWith("(" + patterns + ")"))
            out += desc;
        else if (endsWith("(" + parts[i + 1] + ")"))
            // The same list with ';': shown once, in the form Qt reads.
            out += desc.substr(0, desc.size() - parts[i + 1].size() - 2) + "(" + patterns + ")";
        else
            out += desc + " (" + patterns + ")";
    }
    return out;
}

namespace {
// A box without an owner opens over the window the user works in, centred on it.
QWidget* ownerOf(QWidget* parent) {
    return parent ? parent : ownerWindowOf(nullptr, nullptr);
}
}  // namespace

int QtInteraction::messageBox(const MessageRequest& r) {
    MessageRequest owned = r;
    owned.parent = ownerOf(r.parent);
    MessageBoxDialog box(owned);
    const int result = box.exec();
    // exec() starts with the result 0, which is QDialog::Rejected, and returns it if the box is
    // hidden without an answer.
    return result == QDialog::Rejected ? IdCancel : result;
}

int lastFileFilter() {
    return g_lastFileFilter;
}

void setLastFileFilter(int entry) {
    // Entries count from 1. fileDialog() passes 0 when the selected filter is not found in the
    // list, and that becomes 1.
    g_lastFileFilter = entry < 1 ? 1 : entry;
}

namespace {
// The one extension a filter such as "HTML Files (*.html)" names; empty for several or for "*.*".
QString singleExtensionOf(const QString& filter) {
    // The last pair of parentheses counts, so "Notes (old) (*.txt)" gives "txt".
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close <= open) return {};
    const QStringList patterns = filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (patterns.size() != 1 || !patterns.front().startsWith(QLatin1String("*."))) return {};
    const QString ext = patterns.front().mid(2);
    if (ext.isEmpty() || ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?'))) return {};
    return ext;
}
}  // namespace

std::optional<std::string> QtInteraction::fileDialog(const FileRequest& r) {
    // A bare initial name such as "report.txt" is offered in the last folder kept for this kind of
    // file.
    FileChooser dlg(ownerOf(r.parent), toQ(r.title.empty() ? (r.save ? "Save As" : "Open") : r.title),
                    r.initialPath, FileChooser::kindOf(r.defaultExt, r.filter));
    if (!r.filter.empty()) dlg.setNameFilters(toQ(qtFileFilter(r.filter)).split(QStringLiteral(";;")));
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.defaultExt.empty()) {
        dlg.setDefaultSuffix(toQ(r.defaultExt));
        // A bare name takes the extension of the type the user picked, as the system's dialogs do;
        // a filter of every file keeps the given default.
        if (r.save)
            QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                             [&dlg, fallback = toQ(r.defaultExt)](const QString& filter) {
                                 // Picking "HTML Files (*.html)" makes "html" the suffix. A later
                                 // pick of several patterns gives an empty result and brings the
                                 // default back, so the suffix of the earlier pick does not
                                 // linger.
                                 const QString ext = singleExtensionOf(filter);
                                 dlg.setDefaultSuffix(ext.isEmpty() ? fallback : ext);
                             });
    }
    if (!r.okText.empty()) dlg.setLabelText(QFileDialog::Accept, toQ(r.okText));
    if (!r.cancelText.empty()) dlg.setLabelText(QFileDialog::Reject, toQ(r.cancelText));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    setLastFileFilter(static_cast<int>(dlg.nameFilters().indexOf(dlg.selectedNameFilter())) + 1);
    return fromQ(dlg.selectedFiles().front());
}

int QtInteraction::trackPopup(QMenu& menu, QPoint globalPos) {
    QAction* a = menu.exec(globalPos);
    // An action carries its command id as its data. 0 means the menu closed without a choice, so
    // an id has to be nonzero to be told apart.
    return a ? a->data().toInt() : 0;
}

void QtInteraction::beginWaitCursor() {
    // Qt stacks override cursors, so only the outermost begin sets one and only its matching end
    // restores it.
    if (m_waitDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtInteraction::endWaitCursor() {
    // An end without a begin is ignored; restoring here could take away an override cursor set
    // elsewhere.
    if (m_waitDepth == 0) return;
    if (--m_waitDepth == 0) QApplication::restoreOverrideCursor();
}

void QtInteraction::beep(Beep) {
    QApplication::beep();
}

}  // namespace fw
