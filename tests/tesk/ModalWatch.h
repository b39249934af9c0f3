// Acts on a window of one kind each time it is shown, from the UI thread's event loop, so tests can
// answer modal dialogs that the code under test opens (progress windows, prompts, result lists).
#pragma once
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <algorithm>
#include <vector>

#include "ui/Messages.h"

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
            // The act may have destroyed windows of the list; the next poll takes a fresh one.
            return;
        }
    }

    std::function<void(T&)> m_act;
    QTimer m_timer;
    std::vector<QPointer<QWidget>> m_acted;
    std::atomic<int> m_count{0};
};

// Counts the showings of windows of one kind that pass a test, seen as they happen: a polling watch
// can miss a window that opens and closes between two of its polls.
template <class T>
class ShowCounter : public QObject {
public:
    explicit ShowCounter(std::function<bool(T&)> match) : m_match(std::move(match)) {
        qApp->installEventFilter(this);
    }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        fw::acquirePostedMessages();
        if (e->type() == QEvent::Show)
            if (auto* t = dynamic_cast<T*>(o); t && m_match(*t)) ++m_count;
        return false;
    }

private:
    std::function<bool(T&)> m_match;
    int m_count = 0;
};

}  // namespace tesktest
