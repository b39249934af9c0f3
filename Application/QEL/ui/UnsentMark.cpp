/*
 * Keeps two independent marks on a widget, bold for a value not yet sent and italics for one from
 * an earlier read. The state lives in dynamic properties of the widget itself, and each mark
 * changes only its own font attribute and its own tip line, so one can be set or cleared without
 * disturbing the other. A watcher gathers bursts of edits under a root widget into one queued
 * recheck.
 */
#include "ui/UnsentMark.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <memory>

namespace {

constexpr const char* kUnsentProperty = "unsent";
constexpr const char* kStaleProperty = "lastRead";
constexpr const char* kStaleTipProperty = "lastReadTip";
const QString kUnsentTip = QStringLiteral("Not sent to the node yet.");

// The tip without its line old (where it has it) and with line added last (when not empty); the
// control's own lines stay.
QString WithTipLine(const QString& tip, const QString& old, const QString& line) {
    // Splitting an empty tip would give one empty line, and the added line would then follow a
    // blank one.
    QStringList lines = tip.isEmpty() ? QStringList() : tip.split('\n');
    if (!old.isEmpty()) lines.removeAll(old);
    if (!line.isEmpty()) lines.append(line);
    return lines.join('\n');
}

}  // namespace

void CfgCtrlShowUnsent(QWidget* control, bool unsent) {
    if (!control || control->property(kUnsentProperty).toBool() == unsent) return;
    control->setProperty(kUnsentProperty, unsent);
    QFont font = control->font();
    font.setBold(unsent);
    control->setFont(font);
    control->setToolTip(WithTipLine(control->toolTip(), kUnsentTip, unsent ? kUnsentTip : QString()));
}

bool CfgCtrlIsShownUnsent(const QWidget* control) {
    return control && control->property(kUnsentProperty).toBool();
}

void CfgCtrlShowStale(QWidget* control, const std::string& note, const std::string& why) {
    if (!control) return;
    const QString shown = QString::fromStdString(note);
    const QString line = note.empty() ? QString() : shown + QStringLiteral(": ") + QString::fromStdString(why);
    const QString before = control->property(kStaleTipProperty).toString();
    // Both texts are compared, so a new reason under the same note still refreshes the tip. The
    // full line is stored because WithTipLine can remove it later only by an exact match.
    if (control->property(kStaleProperty).toString() == shown && before == line) return;
    control->setProperty(kStaleProperty, shown);
    control->setProperty(kStaleTipProperty, line);
    QFont font = control->font();
    font.setItalic(!note.empty());
    control->setFont(font);
    control->setToolTip(WithTipLine(control->toolTip(), before, line));
}

std::string CfgCtrlStaleNote(const QWidget* control) {
    return control ? control->property(kStaleProperty).toString().toStdString() : std::string();
}

void CfgCtrlWatchEdits(QWidget* root, std::function<void()> recheck) {
    if (!root) return;
    // A redisplay changes many controls at once: one recheck after it.
    auto due = std::make_shared<bool>(false);
    // Each connection copies this lambda, so the flag is shared through a pointer; a plain bool
    // would be one per copy.
    auto schedule = [root, due, recheck = std::move(recheck)] {
        if (*due) return;
        *due = true;
        QMetaObject::invokeMethod(
            root,
            [due, recheck] {
                *due = false;
                // The flag is already cleared here, so a change made by recheck itself queues
                // another call.
                recheck();
            },
            Qt::QueuedConnection);
    };
    // Only controls that exist at this moment are watched.
    for (QComboBox* c : root->findChildren<QComboBox*>())
        QObject::connect(c, &QComboBox::currentIndexChanged, root, schedule);
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        QObject::connect(b, &QAbstractButton::toggled, root, schedule);
    for (QLineEdit* e : root->findChildren<QLineEdit*>())
        QObject::connect(e, &QLineEdit::textChanged, root, schedule);
}
