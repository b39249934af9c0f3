/*
 * Keeps a map from numeric id to widget and reads or changes those widgets through one set of
 * calls, whatever their Qt type. Text and state calls look the widget up with control(id), then
 * try Qt types in a fixed order, and the first match decides what happens. An id without a widget
 * gives an empty, zero or false result, or no action. The map holds plain pointers it does not
 * own, so a registered widget must live as long as its id is in use.
 */
#include "ui/ControlHost.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTextEdit>
#include <functional>

#include "ui/ReadOnlyLook.h"
#include "ui/Text.h"

namespace fw {

// Registering an id again points it at the new widget and leaves the earlier one alive; a null
// widget leaves the map as it was.
void ControlHost::addControl(int id, QWidget* w) {
    // Every program built on controls by id gets the read-only look, tests and tools included.
    installReadOnlyLook();
    if (w) m_controls[id] = w;
}

QWidget* ControlHost::control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

std::vector<int> ControlHost::controlIds() const {
    std::vector<int> ids;
    ids.reserve(m_controls.size());
    for (const auto& [id, w] : m_controls)
        if (w) ids.push_back(id);
    return ids;
}

// Null also comes back when w is null or already has this id, and nothing is changed then. After a
// success, pointers to the old control held elsewhere are dangling.
QWidget* ControlHost::replaceControl(int id, QWidget* w) {
    QWidget* old = control(id);
    if (!old || !w || old == w) return nullptr;
    QWidget* parent = old->parentWidget();
    bool placed = false;
    if (parent && parent->layout()) {
        // The control may sit in a nested layout.
        std::function<bool(QLayout*)> replaceIn = [&](QLayout* l) -> bool {
            if (l->indexOf(old) >= 0) {
                // replaceWidget hands back the layout item that held the old widget, and the
                // caller must free it. The widget itself lives on, as its geometry and hidden
                // state may still be read below.
                delete l->replaceWidget(old, w);
                return true;
            }
            for (int i = 0; i < l->count(); ++i)
                if (QLayout* sub = l->itemAt(i)->layout(); sub && replaceIn(sub)) return true;
            return false;
        };
        placed = replaceIn(parent->layout());
    }
    // With no layout to place it, the new widget takes over parent and rectangle by hand.
    // setParent also hides a widget, so visibility is settled afterwards.
    if (!placed) {
        w->setParent(parent);
        w->setGeometry(old->geometry());
    }
    // isHidden is also true for a widget that has not been shown yet; the attribute tells a
    // deliberate hide from that. A child added to a visible parent stays hidden until show is
    // called.
    if (old->testAttribute(Qt::WA_WState_ExplicitShowHide) && old->isHidden())
        w->hide();
    else if (parent && parent->isVisible())
        w->show();
    m_controls[id] = w;
    delete old;
    return w;
}

// Searches the map in id order, so a widget registered under several ids reports the lowest.
int ControlHost::controlId(const QWidget* w) const {
    for (const auto& [id, c] : m_controls)
        if (c == w) return id;
    return 0;
}

void ControlHost::setItemText(int id, const std::string& text) {
    QWidget* w = control(id);
    const QString t = toQ(text);
    if (auto* e = dynamic_cast<QLineEdit*>(w)) {
        e->setText(t);
    } else if (auto* p = dynamic_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(t);
    } else if (auto* x = dynamic_cast<QTextEdit*>(w)) {
        x->setPlainText(t);
    } else if (auto* l = dynamic_cast<QLabel*>(w)) {
        l->setText(t);
    } else if (auto* b = dynamic_cast<QAbstractButton*>(w)) {
        b->setText(t);
    } else if (auto* c = dynamic_cast<QComboBox*>(w)) {
        if (c->isEditable()) {
            c->setEditText(t);
        } else {
            // A text that is not in the list gives index -1, which clears the selection.
            c->setCurrentIndex(c->findText(t));
        }
    } else if (auto* g = dynamic_cast<QGroupBox*>(w)) {
        g->setTitle(t);
    } else if (auto* s = dynamic_cast<QSpinBox*>(w)) {
        bool ok = false;
        const int v = t.toInt(&ok);
        // setValue clamps to the box's range: "500" in a box of 0 to 100 gives 100. Text that is
        // not an integer leaves the value alone.
        if (ok) s->setValue(v);
    } else if (w) {
        w->setWindowTitle(t);
    }
}

std::string ControlHost::itemText(int id) const {
    QWidget* w = control(id);
    if (auto* e = dynamic_cast<QLineEdit*>(w)) return fromQ(e->text());
    if (auto* p = dynamic_cast<QPlainTextEdit*>(w)) return fromQ(p->toPlainText());
    if (auto* x = dynamic_cast<QTextEdit*>(w)) return fromQ(x->toPlainText());
    if (auto* l = dynamic_cast<QLabel*>(w)) return fromQ(l->text());
    if (auto* b = dynamic_cast<QAbstractButton*>(w)) return fromQ(b->text());
    if (auto* c = dynamic_cast<QComboBox*>(w)) return fromQ(c->currentText());
    if (auto* g = dynamic_cast<QGroupBox*>(w)) return fromQ(g->title());
    // The text of a spin box includes its prefix and suffix, so itemInt finds no number in "12 %".
    if (auto* s = dynamic_cast<QAbstractSpinBox*>(w)) return fromQ(s->text());
    return w ? fromQ(w->windowTitle()) : std::string();
}

void ControlHost::setItemInt(int id, long long value) {
    setItemText(id, std::to_string(value));
}

// The whole trimmed text must be a number that fits 64 bits: " 42 " gives 42, while "4x", an empty
// text or an unknown id gives nothing.
std::optional<long long> ControlHost::itemInt(int id) const {
    const QString t = toQ(itemText(id)).trimmed();
    bool ok = false;
    const long long v = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

void ControlHost::checkButton(int id, int state) {
    QWidget* w = control(id);
    if (auto* c = dynamic_cast<QCheckBox*>(w)) {
        if (state == 2) {
            c->setTristate(true);
            c->setCheckState(Qt::PartiallyChecked);
        } else {
            c->setCheckState(state ? Qt::Checked : Qt::Unchecked);
        }
    } else if (auto* b = dynamic_cast<QAbstractButton*>(w)) {
        // Two states only here: 2 counts as checked, and a button that is not checkable is left
        // alone.
        if (b->isCheckable()) b->setChecked(state != 0);
    } else if (auto* g = dynamic_cast<QGroupBox*>(w)) {
        if (g->isCheckable()) g->setChecked(state != 0);
    }
}

int ControlHost::buttonState(int id) const {
    QWidget* w = control(id);
    if (auto* c = dynamic_cast<QCheckBox*>(w)) {
        switch (c->checkState()) {
            case Qt::Checked:
                return 1;
            case Qt::PartiallyChecked:
                return 2;
            default:
                return 0;
        }
    }
    if (auto* b = dynamic_cast<QAbstractButton*>(w)) return b->isChecked() ? 1 : 0;
    if (auto* g = dynamic_cast<QGroupBox*>(w)) return g->isChecked() ? 1 : 0;
    return 0;
}

void ControlHost::checkRadioButton(int firstId, int lastId, int checkId) {
    for (int id = firstId; id <= lastId; ++id) {
        if (auto* b = control<QAbstractButton>(id)) {
            // Radio buttons of a group are not necessarily auto-exclusive in one parent.
            const bool excl = b->autoExclusive();
            // Qt refuses to uncheck the checked button of an auto-exclusive group, so the flag is
            // off while the state is set. That lets a checkId outside the range, such as 0, clear
            // the whole group.
            b->setAutoExclusive(false);
            b->setChecked(id == checkId);
            b->setAutoExclusive(excl);
        }
    }
}

// The lowest checked id wins if several are checked, and ids without a button are skipped.
int ControlHost::checkedRadioButton(int firstId, int lastId) const {
    for (int id = firstId; id <= lastId; ++id)
        if (auto* b = control<QAbstractButton>(id); b && b->isChecked()) return id;
    return 0;
}

void ControlHost::enableItem(int id, bool on) {
    if (QWidget* w = control(id)) w->setEnabled(on);
}

// Also false while a parent is disabled, even if the control itself was enabled.
bool ControlHost::isItemEnabled(int id) const {
    QWidget* w = control(id);
    return w && w->isEnabled();
}

void ControlHost::showItem(int id, bool on) {
    if (QWidget* w = control(id)) w->setVisible(on);
}

void ControlHost::gotoItem(int id) {
    QWidget* w = control(id);
    if (!w) return;
    w->setFocus(Qt::OtherFocusReason);
    if (auto* e = dynamic_cast<QLineEdit*>(w)) e->selectAll();
    if (auto* s = dynamic_cast<QAbstractSpinBox*>(w)) s->selectAll();
}

}  // namespace fw
