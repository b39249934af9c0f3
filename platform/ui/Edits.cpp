/*
 * Restricts input at the points where Qt takes it in: validators for the line edits, key and paste
 * overrides for the multi-line edit, step overrides for the spin box. The address edit adds an
 * event filter and a text signal that move the focus between its four fields. Its readers clamp
 * each field to the range kept beside it, since a validator lets unfinished numbers stand.
 */
#include "ui/Edits.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QValidator>
#include <algorithm>

#include "ui/Text.h"

namespace fw {

namespace {

// Asks the edit at every validation, so a new filter works without a new validator. The edit is
// its parent and deletes it. Answering Invalid makes QLineEdit undo the whole input, so one
// refused character rejects a whole paste.
class FilterValidator : public QValidator {
public:
    explicit FilterValidator(const FilterEdit* edit)
        : QValidator(const_cast<FilterEdit*>(edit)), m_edit(edit) {}
    State validate(QString& input, int&) const override {
        return m_edit->accepts(input) ? Acceptable : Invalid;
    }

private:
    const FilterEdit* m_edit;
};

}  // namespace

FilterEdit::FilterEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new FilterValidator(this));
}

// Text already in the edit is not checked again when the filter changes.
void FilterEdit::setCharFilter(std::function<bool(char)> accept) {
    m_accept = std::move(accept);
}

void FilterEdit::setDigitsOnly() {
    setCharFilter([](char c) { return c >= '0' && c <= '9'; });
}

// Empty text passes any filter. Where char is signed, characters from 0x80 to 0xFF reach the
// filter as negative values.
bool FilterEdit::accepts(const QString& text) const {
    if (!m_accept) return true;
    for (QChar ch : text) {
        // Characters outside Latin-1 never reach the node.
        if (ch.unicode() > 0xFF || !m_accept(static_cast<char>(ch.unicode()))) return false;
    }
    return true;
}

MultiLineEdit::MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void MultiLineEdit::setMaxLength(int n) {
    m_max = n > 0 ? n : 0;
    // Lowering the limit cuts the end off text that is already too long.
    if (m_max && toPlainText().size() > m_max) setPlainText(toPlainText().left(m_max));
}

void MultiLineEdit::keyPressEvent(QKeyEvent* e) {
    const QString t = e->text();
    const bool inserts = !t.isEmpty() && t.at(0).isPrint();
    // The text of Enter is a control character and not printable, so a line break is recognised by
    // key and counts as one character.
    const bool newline = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (m_max && (inserts || newline)) {
        // Selected text will be replaced, so its length counts as free: a limit of 10 with 8
        // characters, 3 of them selected, leaves room for 5.
        const qsizetype room = m_max - toPlainText().size() + textCursor().selectedText().size();
        if (room < (newline ? 1 : t.size())) {
            QApplication::beep();
            e->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(e);
}

// A paste that is too long is cut rather than refused: with a limit of 10 and 8 characters
// present, "abcde" adds "ab". With a limit set, text goes in as plain text.
void MultiLineEdit::insertFromMimeData(const QMimeData* source) {
    if (!m_max || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const qsizetype room = m_max - toPlainText().size() + textCursor().selectedText().size();
    if (room <= 0) return;
    textCursor().insertText(source->text().left(room));
}

NumberSpin::NumberSpin(QWidget* parent) : QSpinBox(parent) {
    setRange(0, 100);
}

// QSpinBox cannot hold a minimum above its maximum, so the ends are swapped and the direction is
// remembered for stepBy and stepEnabled.
void NumberSpin::setSpinRange(int min, int max) {
    m_inverted = min > max;
    if (m_inverted)
        setRange(max, min);
    else
        setRange(min, max);
}

// After setSpinRange(100, 0), one step up at 50 becomes delta -1 and gives 49. The callback sees
// 50 and -1, the turned step, before the value changes.
void NumberSpin::stepBy(int steps) {
    const int delta = m_inverted ? -steps : steps;
    if (m_delta && !m_delta(value(), delta)) return;
    QSpinBox::stepBy(delta);
}

// Must mirror the turn in stepBy: at 0 in a 100 to 0 range QSpinBox allows only up, which here is
// the down button.
QAbstractSpinBox::StepEnabled NumberSpin::stepEnabled() const {
    const StepEnabled plain = QSpinBox::stepEnabled();
    if (!m_inverted) return plain;
    StepEnabled turned = StepNone;
    if (plain & StepUpEnabled) turned |= StepDownEnabled;
    if (plain & StepDownEnabled) turned |= StepUpEnabled;
    return turned;
}

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (std::size_t i = 0; i < 4; ++i) {
        auto* e = new QLineEdit(this);
        e->setMaxLength(3);
        e->setAlignment(Qt::AlignCenter);
        e->setValidator(new QIntValidator(0, 255, e));
        m_fields[i] = e;
        m_ranges[i] = {0, 255};
        l->addWidget(e);
        if (i < 3) l->addWidget(new QLabel(QStringLiteral("."), this));
        // The validator refuses a point, so the point is caught before it: see eventFilter.
        e->installEventFilter(this);
        // A full field moves on to the next one.
        connect(e, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            // textEdited fires for user edits and not for setText, so setAddress does not move the
            // focus.
            if (i < 3 && t.size() == 3) {
                m_fields[i + 1]->setFocus();
                m_fields[i + 1]->selectAll();
            }
        });
    }
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, e);
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->text() != QStringLiteral(".")) return QWidget::eventFilter(watched, e);
    const auto it = std::find(m_fields.begin(), m_fields.end(), watched);
    if (it == m_fields.end()) return QWidget::eventFilter(watched, e);
    const auto i = static_cast<std::size_t>(it - m_fields.begin());
    // An empty field keeps the focus: the point would skip a part of the address.
    if (i < 3 && !m_fields[i]->text().isEmpty()) {
        m_fields[i + 1]->setFocus();
        m_fields[i + 1]->selectAll();
    }
    // The point is swallowed in the last field and in an empty one too, where the focus stays.
    return true;
}

// Blank fields count as 0 in the address but not in the result: 192, blank, 2, 7 gives 0xC0000207
// and returns 3.
int IpAddressEdit::address(std::uint32_t& out) const {
    out = 0;
    int filled = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        bool ok = false;
        int v = m_fields[i]->text().toInt(&ok);
        if (ok) {
            ++filled;
            // With a range of 10 to 20 the validator lets a lone 5 stand as unfinished, so it is
            // read as 10; the field still shows 5.
            v = std::clamp(v, m_ranges[i].first, m_ranges[i].second);
        } else {
            v = 0;
        }
        out = (out << 8) | static_cast<std::uint32_t>(v & 0xFF);
    }
    return filled;
}

// The first field takes the top byte, by a shift of 24, and the last the lowest. Field ranges are
// not applied here but when the address is read.
void IpAddressEdit::setAddress(std::uint32_t a) {
    for (std::size_t i = 0; i < 4; ++i) m_fields[i]->setText(QString::number((a >> (24 - 8 * i)) & 0xFF));
}

bool IpAddressEdit::isBlank() const {
    for (QLineEdit* e : m_fields)
        if (!e->text().isEmpty()) return false;
    return true;
}

void IpAddressEdit::clearAddress() {
    for (QLineEdit* e : m_fields) e->clear();
}

void IpAddressEdit::setFieldRange(int field, int low, int high) {
    if (field < 0 || field > 3) return;
    low = std::clamp(low, 0, 255);
    // The upper end is raised to at least low, so 200 and 100 become 200 to 200; std::clamp in
    // address needs ordered ends.
    high = std::clamp(high, low, 255);
    m_ranges[static_cast<std::size_t>(field)] = {low, high};
    m_fields[static_cast<std::size_t>(field)]->setValidator(
        new QIntValidator(low, high, m_fields[static_cast<std::size_t>(field)]));
}

void IpAddressEdit::setReadOnly(bool on) {
    for (QLineEdit* e : m_fields) e->setReadOnly(on);
}

std::string IpAddressEdit::text() const {
    if (isBlank()) return {};
    std::uint32_t a = 0;
    address(a);
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
           std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

}  // namespace fw
