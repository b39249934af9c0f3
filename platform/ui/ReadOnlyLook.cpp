#include "ui/ReadOnlyLook.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBrowser>
#include <QTextEdit>
#include <optional>

#include "ui/Messages.h"

namespace fw {

namespace {

// The palette a field had before it was greyed, kept on the field itself.
constexpr char kOwnLook[] = "fwLookBeforeReadOnly";
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Null for widgets the rule leaves alone; a text browser is a document, not a field.
std::optional<bool> readOnlyField(QObject* o) {
    if (auto* e = qobject_cast<QLineEdit*>(o)) return e->isReadOnly();
    if (qobject_cast<QTextBrowser*>(o)) return std::nullopt;
    if (auto* e = qobject_cast<QTextEdit*>(o)) return e->isReadOnly();
    if (auto* e = qobject_cast<QPlainTextEdit*>(o)) return e->isReadOnly();
    if (auto* e = qobject_cast<QAbstractSpinBox*>(o)) return e->isReadOnly();
    return std::nullopt;
}

void follow(QWidget* w, bool readOnly) {
    const QVariant own = w->property(kOwnLook);
    if (own.isValid() == readOnly) return;  // already looks so
    QPalette look = w->palette();
    if (readOnly) {
        w->setProperty(kOwnLook, QVariant::fromValue(look));
        for (auto g : kGroups) look.setBrush(g, QPalette::Base, look.brush(g, QPalette::Window));
    } else {
        const auto before = own.value<QPalette>();
        for (auto g : kGroups) look.setBrush(g, QPalette::Base, before.brush(g, QPalette::Base));
        w->setProperty(kOwnLook, QVariant());
    }
    w->setPalette(look);
}

class ReadOnlyLook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        fw::acquirePostedMessages();
        // Polish catches fields made read-only before the rule was installed.
        if (e->type() == QEvent::ReadOnlyChange || e->type() == QEvent::Polish)
            if (auto readOnly = readOnlyField(o)) follow(static_cast<QWidget*>(o), *readOnly);
        return false;
    }
};

}  // namespace

void installReadOnlyLook() {
    static QPointer<ReadOnlyLook> rule;  // dies with the application it was put on
    if (rule || !qApp) return;
    rule = new ReadOnlyLook(qApp);
    qApp->installEventFilter(rule);
}

}  // namespace fw
