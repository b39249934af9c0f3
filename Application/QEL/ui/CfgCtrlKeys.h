// Key filter the binders put on their controls: judges each typed character.
#pragma once
#include <QObject>
#include <functional>
#include <string>

class QWidget;

// Installed on a control and parented to it, so it goes with the control. A refused character
// beeps and never reaches the control. Shortcuts (Ctrl, Alt) and keys without text pass.
class CfgCtrlKeyFilter : public QObject {
public:
    using Judge = std::function<bool(char c)>;
    CfgCtrlKeyFilter(QWidget* control, Judge judge);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Judge m_judge;
};

// Says beside a control why a typed character was refused, without a message box: a box would
// take the keys typed after the refused one. The note takes no focus and no keys; it goes when
// the control loses focus or is hidden, or after a while.
void CfgCtrlShowRefusal(QWidget* control, const std::string& text);
// The note shown beside control, null when none is up.
QWidget* CfgCtrlRefusalNote(const QWidget* control);
