// Presses Cancel in a progress window while time stands still on the fake clock (a run's pauses pass):
// a wait on a silent node (or a countdown) then lasts until the press, however busy the machine, after
// which time runs again. The press waits for what the case checks: the window shown, its Cancel enabled, and ready()
// (the node got the command the wait is for). A window whose Cancel is never offered would wait for
// ever: after many looks the clock runs again, so the test fails instead of hanging.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "base/FakeClock.h"
#include "shell/progress/PrgsDlg.h"

namespace tesktest {

class CancelWhenOffered {
public:
    // ready: the press is due (the node has had the command the wait is for).
    explicit CancelWhenOffered(base::FakeClock& clock, std::function<bool()> ready = {})
        : CancelWhenOffered(clock, [ready = std::move(ready)](CPrgsDlg&) { return !ready || ready(); }) {}
    // ready: the press is due in this window (its own worker sent the command).
    CancelWhenOffered(base::FakeClock& clock, std::function<bool(CPrgsDlg&)> ready)
        : m_clock(clock), m_ready(std::move(ready)) {
        // Holding another clock than the program's would hold nothing: its waits would end as time runs.
        if (&base::clock() != &m_clock) ADD_FAILURE() << "the clock held still is not the program's clock";
        m_clock.holdStill();
        m_poke.setInterval(2);
        QObject::connect(&m_poke, &QTimer::timeout, [this] { Look(); });
        m_poke.start();
    }
    ~CancelWhenOffered() {
        m_poke.stop();
        m_clock.setAutoAdvance(true);
    }
    CancelWhenOffered(const CancelWhenOffered&) = delete;
    CancelWhenOffered& operator=(const CancelWhenOffered&) = delete;

    int pressed = 0;
    // The clock had to run again: no Cancel was offered.
    bool gaveUp = false;
    // Captions of the windows whose Cancel was pressed.
    std::vector<std::string> captions;
    // The window whose Cancel was pressed, while it lives.
    QPointer<CPrgsDlg> window;

private:
    void Look() {
        if (pressed || gaveUp) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<CPrgsDlg*>(w);
            if (!d || !d->isVisible() || !d->CancelButton()->isEnabled() || !m_ready(*d)) continue;
            ++pressed;
            window = d;
            captions.push_back(d->windowTitle().toStdString());
            d->CancelButton()->click();
            // A countdown looks at its Cancel between sleeps of the clock: time runs again.
            m_clock.setAutoAdvance(true);
            return;
        }
        // Some 20 s of looks at the least, however busy the machine.
        if (++m_looks > 10000) {
            gaveUp = true;
            m_clock.setAutoAdvance(true);
        }
    }
    base::FakeClock& m_clock;
    std::function<bool(CPrgsDlg&)> m_ready;
    QTimer m_poke;
    int m_looks = 0;
};

}  // namespace tesktest
