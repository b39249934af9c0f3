/*
 * Turns script and log bytes into screen text and keeps the editor, the debug list and the log
 * view in step. Text enters the widgets through ScrToScreen and the script leaves through
 * ScrFromScreen, so the widgets work with bare LF line ends. The editor and the debug list share
 * one stack: ShowDebugList copies the editor's lines into rows, and SelectDebugLine then marks one
 * of them. Changes of cursor, text or marker end in UpdatePosition, which reports through
 * m_showPosition once that callback is set.
 */
#include "scripts/ScrPanes.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

QString ScrToScreen(const std::string& text) {
    QString s = QString::fromLatin1(text.data(), static_cast<int>(text.size()));
    // CR LF must go before the lone CR, or one line end would become two. The bytes a, CR, LF, b,
    // CR, c give three lines; the lone CR comes back from ScrFromScreen as CR LF.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

std::string ScrFromScreen(const QString& text) {
    QString s = text;
    // Expects bare LF, as toPlainText gives it; text already holding CR LF would come out as CR CR
    // LF.
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

namespace {
QFont fixedFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(10);
    return f;
}
}  // namespace

CScrCommandEditBox::CScrCommandEditBox(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(fixedFont());
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The stop is eight spaces wide in the current font, so the font has to be set first.
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
}

void CScrCommandEditBox::keyPressEvent(QKeyEvent* e) {
    if ((e->modifiers() & Qt::AltModifier) && m_onAltKey) {
        m_onAltKey(e);
        return;
    }
    if (e->key() == Qt::Key_Tab) {
        if (!isReadOnly()) insertPlainText(QStringLiteral("\t"));
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

CScrDebugListBox::CScrDebugListBox(QWidget* parent) : QListWidget(parent) {
    setFont(fixedFont());
    setSelectionMode(QAbstractItemView::NoSelection);
}

void CScrDebugListBox::SetMarker(int row) {
    if (count() == 0) return;
    // Rows outside the list go to its nearest end: in a list of 5 rows, 7 becomes 4 and -1 becomes
    // 0.
    row = std::clamp(row, 0, count() - 1);
    if (row == m_marker) return;
    // With no marker yet, item(-1) is null and there is no old row to clear.
    if (QListWidgetItem* old = item(m_marker)) old->setBackground(QBrush());
    m_marker = row;
    item(row)->setBackground(QColor(255, 255, 0));
    setCurrentRow(row);
    scrollToItem(item(row));
}

CScrCommandFormView::CScrCommandFormView(QWidget* parent)
    : QStackedWidget(parent), m_editor(new CScrCommandEditBox(this)), m_list(new CScrDebugListBox(this)) {
    addWidget(m_editor);
    addWidget(m_list);
    setCurrentWidget(m_editor);
    // The lambdas read m_showPosition when the signal arrives, so the callback may be set after
    // construction.
    QObject::connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, [this] { UpdatePosition(); });
    QObject::connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { UpdatePosition(); });
}

std::string CScrCommandFormView::Text() const {
    return ScrFromScreen(m_editor->toPlainText());
}

void CScrCommandFormView::SetText(const std::string& text) {
    m_editor->setPlainText(ScrToScreen(text));
    m_editor->moveCursor(QTextCursor::Start);
    UpdatePosition();
}

void CScrCommandFormView::UpdatePosition() {
    if (!m_showPosition) return;
    if (InDebug()) {
        // Column -1 tells the receiver that a debug row has a line but no column.
        if (m_list->currentRow() >= 0) m_showPosition(m_list->currentRow() + 1, -1);
        return;
    }
    // An empty script has its cursor on line 1, column 1, as every editor counts.
    const QTextCursor c = m_editor->textCursor();
    m_showPosition(c.blockNumber() + 1, c.positionInBlock() + 1);
}

void CScrCommandFormView::GotoLine(int line) {
    // Lines count from 0 here, while the position shown counts from 1. A negative line does
    // nothing; one past the end still gives the editor the focus but leaves the cursor alone.
    if (line < 0) return;
    m_editor->setFocus();
    const QTextBlock b = m_editor->document()->findBlockByNumber(line);
    if (!b.isValid()) return;
    QTextCursor c(b);
    m_editor->setTextCursor(c);
    // The line stands four lines below the top, or at its place among the first four.
    m_editor->verticalScrollBar()->setValue(std::max(0, line - 4));
    m_editor->ensureCursorVisible();
    UpdatePosition();
}

void CScrCommandFormView::AppendText(const std::string& text) {
    m_editor->moveCursor(QTextCursor::End);
    QString t = ScrToScreen(text + "\r\n");
    // Starts a new line only when the last one is unfinished: appending b to "a" gives a and b on
    // two lines, and the LF left after b lets the next append go without a break.
    if (!m_editor->document()->isEmpty() && !m_editor->toPlainText().endsWith(QLatin1Char('\n')))
        t.prepend(QLatin1Char('\n'));
    m_editor->insertPlainText(t);
    m_editor->moveCursor(QTextCursor::End);
    m_editor->ensureCursorVisible();
}

void CScrCommandFormView::ShowDebugList(bool on) {
    if (on) {
        m_list->clear();
        // Forgets the old marker along with the old rows; otherwise SetMarker would take the same
        // row number as already painted and leave the new row plain.
        m_list->Reset();
        for (QTextBlock b = m_editor->document()->begin(); b.isValid(); b = b.next())
            m_list->addItem(b.text().left(256));
        setCurrentWidget(m_list);
        m_list->setEnabled(true);
        m_list->setCurrentRow(0);
        m_editor->setEnabled(false);
    } else {
        setCurrentWidget(m_editor);
        m_list->setEnabled(false);
        m_editor->setEnabled(true);
        m_editor->setFocus();
    }
    UpdatePosition();
}

void CScrCommandFormView::SelectDebugLine(int line) {
    m_list->SetMarker(line);
    UpdatePosition();
}

CScrLogFormView::CScrLogFormView(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(fixedFont());
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void CScrLogFormView::AppendLine(int dropped, const std::string& line) {
    if (dropped > 0) {
        QTextCursor c(document());
        c.movePosition(QTextCursor::Start);
        // Selects the oldest lines together with their line ends: dropping 2 of a, b, c leaves c
        // at the top. This comes before the insertion, so the count applies to the old text.
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, dropped);
        c.removeSelectedText();
    }
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // A document cursor can write although the view is read-only. No line end is added, so the
    // line has to bring its own.
    end.insertText(ScrToScreen(line));
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

void CScrLogFormView::Reset(const std::string& text) {
    setPlainText(ScrToScreen(text));
    moveCursor(QTextCursor::End);
}

void CScrLogFormView::keyPressEvent(QKeyEvent* e) {
    if ((e->modifiers() & Qt::AltModifier) && m_onAltKey) {
        m_onAltKey(e);
        return;
    }
    if (e->key() == Qt::Key_Tab) return;
    QPlainTextEdit::keyPressEvent(e);
}

void CScrLogFormView::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
    ensureCursorVisible();
}
