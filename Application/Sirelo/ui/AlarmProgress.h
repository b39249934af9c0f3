// CAlarmProgress: the modal window of the alarm configuration. It never waits on the worker: a timer
// copies the worker's text, position and range into the controls and closes the window once the
// worker has finished.
#pragma once
#include "AlarmProgressState.h"
#include "ui/Dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace sirelo {

class CAlarmProgress : public fw::Dialog, public AlarmProgressWindow {
public:
    explicit CAlarmProgress(QWidget* parent = nullptr);

    // Shows state until the user cancels or the worker finishes; returns at once when it already has.
    void RunModal(CAlarmProgressState& state) override;
    // Shows state without blocking (tests).
    void ShowFor(CAlarmProgressState& state);

    // Copies the state into the controls; closes the window when the worker is done.
    void Copy();

    QLabel* textControl() const { return m_text; }
    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    bool onInitDialog() override;
    void onCancel() override;
    void onTimer(unsigned id) override;

private:
    void CloseProgress();

    CAlarmProgressState* m_state = nullptr;
    QLabel* m_animation;
    QLabel* m_text;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    unsigned m_timerId = 0;
    unsigned m_frame = 0;
};

}  // namespace sirelo
