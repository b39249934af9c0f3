// Keeps a test that runs a modal loop from hanging: when the loop is still open after the limit,
// the test fails and every modal window is closed. Passing tests never reach the limit, also on a
// machine many times slower than usual: the limit is only there to end a hang.
#pragma once
#include <QTimer>

namespace fw::test {

class ModalGuard {
public:
    explicit ModalGuard(int limitMs = 300000);
    ~ModalGuard();
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;
    bool fired() const { return m_fired; }

private:
    QTimer m_timer;
    bool m_fired = false;
};

}  // namespace fw::test
