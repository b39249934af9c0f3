#include "ui/CfgCtrlKeys.h"

#include <QKeyEvent>
#include <QWidget>

#include "ui/Interaction.h"

CfgCtrlKeyFilter::CfgCtrlKeyFilter(QWidget* control, Judge judge)
    : QObject(control), m_judge(std::move(judge)) {
    if (control) control->installEventFilter(this);
}

bool CfgCtrlKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_judge) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QObject::eventFilter(watched, event);
    const QString text = key->text();
    if (text.size() != 1) return QObject::eventFilter(watched, event);
    const QChar qc = text.at(0);
    // Backspace always edits; other control characters (Enter, Tab, Esc) belong to the dialog.
    if (qc.unicode() == 8 || (qc.unicode() < 0x20 && qc.unicode() != 0))
        return QObject::eventFilter(watched, event);
    // The program's texts are Latin-1: anything beyond can't be kept.
    const char c = qc.unicode() <= 0xFF ? static_cast<char>(qc.unicode()) : '\0';
    if (c != '\0' && m_judge(c)) return QObject::eventFilter(watched, event);
    fw::interaction().beep(fw::Beep::Default);
    return true;
}
