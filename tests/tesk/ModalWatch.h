// Acts on a window of one kind each time it is shown, from the UI thread's event loop, so tests can
// answer modal dialogs that the code under test opens (progress windows, prompts, result lists).
#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <algorithm>
#include <vector>

namespace tesktest {

template <class T>
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(T&)> act) : m_act(std::move(act)) {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ~ModalWatch() { m_timer.stop(); }
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    // How many showings were acted on.
    // Read by tests on other threads too.
    int count() const { return m_count; }

private:
    void poll() {
        // A window hidden or gone since is acted on again at its next showing (a new window may
        // reuse the address of one that is gone).
        m_acted.erase(std::remove_if(m_acted.begin(), m_acted.end(),
                                     [](const QPointer<QWidget>& p) { return !p || !p->isVisible(); }),
                      m_acted.end());
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* t = dynamic_cast<T*>(w);
            if (!t || !w->isVisible()) continue;
            if (std::find(m_acted.begin(), m_acted.end(), w) != m_acted.end()) continue;
            m_acted.push_back(w);
            ++m_count;
            m_act(*t);
        }
    }

    std::function<void(T&)> m_act;
    QTimer m_timer;
    std::vector<QPointer<QWidget>> m_acted;
    std::atomic<int> m_count{0};
};

}  // namespace tesktest
