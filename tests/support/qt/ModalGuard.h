// Keeps a test that runs a modal loop from hanging: when one modal window stays open past the limit,
// the test fails and every modal window is closed. The limit counts from the window's opening, not
// the test's start, so a long table of short modal runs never meets it on a slow machine: it is
// only there to end a hang.
#pragma once
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>

namespace fw::test {

class ModalGuard {
public:
    explicit ModalGuard(int limitMs = 300000);
    ~ModalGuard();
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;
    bool fired() const { return m_fired; }

private:
    void check();
    void closeAll();

    QTimer m_timer;
    std::chrono::milliseconds m_limit;
    QPointer<QWidget> m_watched;
    std::chrono::steady_clock::time_point m_since;
    bool m_fired = false;
};

}  // namespace fw::test
