#include "ui/UnsentMark.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>

namespace {

constexpr const char* kUnsentProperty = "unsent";
const QString kUnsentTip = QStringLiteral("Not sent to the node yet.");

}  // namespace

void CfgCtrlShowUnsent(QWidget* control, bool unsent) {
    if (!control || control->property(kUnsentProperty).toBool() == unsent) return;
    control->setProperty(kUnsentProperty, unsent);
    QFont font = control->font();
    font.setBold(unsent);
    control->setFont(font);
    QString tip = control->toolTip();
    if (tip.endsWith(kUnsentTip)) tip.chop(kUnsentTip.size());
    if (tip.endsWith('\n')) tip.chop(1);
    if (unsent) tip = tip.isEmpty() ? kUnsentTip : tip + '\n' + kUnsentTip;
    control->setToolTip(tip);
}

bool CfgCtrlIsShownUnsent(const QWidget* control) {
    return control && control->property(kUnsentProperty).toBool();
}

void CfgCtrlWatchEdits(QWidget* root, std::function<void()> recheck) {
    if (!root) return;
    // A redisplay changes many controls at once: one recheck after it.
    auto due = std::make_shared<bool>(false);
    auto schedule = [root, due, recheck = std::move(recheck)] {
        if (*due) return;
        *due = true;
        QMetaObject::invokeMethod(
            root,
            [due, recheck] {
                *due = false;
                recheck();
            },
            Qt::QueuedConnection);
    };
    for (QComboBox* c : root->findChildren<QComboBox*>())
        QObject::connect(c, &QComboBox::currentIndexChanged, root, schedule);
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        QObject::connect(b, &QAbstractButton::toggled, root, schedule);
    for (QLineEdit* e : root->findChildren<QLineEdit*>())
        QObject::connect(e, &QLineEdit::textChanged, root, schedule);
}
