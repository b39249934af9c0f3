// Key filter the binders put on their controls: judges each typed character.
#pragma once
#include <QObject>
#include <functional>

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
