/*
 * Screens typed characters before a control receives them, and can show a short note explaining a
 * refusal. The filter asks its judge about each plain character and swallows the refused ones with
 * a beep. The note is a separate service: one per control, created at the first refusal and reused
 * afterwards.
 */
#include "ui/CfgCtrlKeys.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <algorithm>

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
    // Arrow and function keys carry no text and pass unjudged.
    if (text.size() != 1) return QObject::eventFilter(watched, event);
    const QChar qc = text.at(0);
    // Backspace always edits; other control characters (Enter, Tab, Esc) belong to the dialog.
    if (qc.unicode() == 8 || (qc.unicode() < 0x20 && qc.unicode() != 0))
        return QObject::eventFilter(watched, event);
    // The program's texts are Latin-1: anything beyond can't be kept.
    const char c = qc.unicode() <= 0xFF ? static_cast<char>(qc.unicode()) : '\0';
    // A character beyond Latin-1, such as U+20AC, has become '\0' and is refused without asking
    // the judge. One above 0x7F may arrive as a negative char, so judges must cast before calling
    // isdigit and the like.
    if (c != '\0' && m_judge(c)) return QObject::eventFilter(watched, event);
    fw::interaction().beep(fw::Beep::Default);
    return true;
}

namespace {
constexpr const char* kNoteName = "cfgCtrlRefusalNote";
constexpr int kNoteMs = 8000;

class RefusalNote : public QLabel {
public:
    explicit RefusalNote(QWidget* control)
        : QLabel(control, Qt::ToolTip | Qt::FramelessWindowHint), m_control(control) {
        setObjectName(QLatin1String(kNoteName));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        setWordWrap(true);
        setMargin(4);
        setFrameShape(QFrame::Box);
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setAutoFillBackground(true);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
        control->installEventFilter(this);
    }
    void Say(const QString& text) {
        setText(text);
        // The width is fixed before adjustSize, so that the height fits the wrapped text.
        setFixedWidth(std::max(m_control->width(), 260));
        adjustSize();
        // The note is a window of its own, hence global coordinates.
        move(m_control->mapToGlobal(QPoint(0, m_control->height() + 2)));
        show();
        raise();
        // Starting again restarts a running timer, so a repeated refusal gets its full time.
        m_timer.start(kNoteMs);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_control && (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide))
            hide();
        return QLabel::eventFilter(watched, event);
    }

private:
    // The control is the note's parent and deletes it, so a plain pointer is enough.
    QWidget* m_control;
    QTimer m_timer;
};
}  // namespace

void CfgCtrlShowRefusal(QWidget* control, const std::string& text) {
    if (!control) return;
    // RefusalNote has no Q_OBJECT, so Qt would match any QLabel child with this name; the name
    // must stay unique to the note.
    auto* note = control->findChild<RefusalNote*>(QLatin1String(kNoteName), Qt::FindDirectChildrenOnly);
    if (!note) note = new RefusalNote(control);
    note->Say(QString::fromLatin1(text.c_str()));
}

QWidget* CfgCtrlRefusalNote(const QWidget* control) {
    if (!control) return nullptr;
    QWidget* note = control->findChild<QWidget*>(QLatin1String(kNoteName), Qt::FindDirectChildrenOnly);
    // A hidden note remains a child for reuse, so finding one does not mean it is up.
    return note && note->isVisible() ? note : nullptr;
}
