/*
 * Polls Qt's active modal widget from a timer, which still fires inside a nested modal loop
 * because that loop runs events too. A tick that finds a different window restarts the count. One
 * that finds the same window past the limit fails the test and closes what is open.
 */
#include "support/qt/ModalGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <algorithm>
#include <string>

namespace fw::test {

ModalGuard::ModalGuard(int limitMs) : m_limit(limitMs) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { check(); });
    // A tenth of the limit, held within 1 to 1000 ms: 200 ticks every 20 ms, 300000 every second.
    m_timer.start(std::clamp(limitMs / 10, 1, 1000));
}

ModalGuard::~ModalGuard() {
    m_timer.stop();
}

void ModalGuard::check() {
    QWidget* open = QApplication::activeModalWidget();
    const auto now = std::chrono::steady_clock::now();
    if (open != m_watched.data()) {
        m_watched = open;
        m_since = now;
        return;
    }
    if (open && now - m_since >= m_limit) closeAll();
}

void ModalGuard::closeAll() {
    m_fired = true;
    std::string open;
    for (QWidget* w = QApplication::activeModalWidget(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        open += std::string(" ") + w->metaObject()->className() + " \"" + w->windowTitle().toStdString() + "\"";
        if (!w->parentWidget()) break;
    }
    ADD_FAILURE() << "a modal window was still open; closed by the guard:" << open;
    // Close from the innermost modal window outwards.
    for (int i = 0; i < 16; ++i) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) break;
        if (auto* d = qobject_cast<QDialog*>(w))
            d->done(QDialog::Rejected);
        else
            w->close();
    }
    // Forgotten, so a window that refused to close gets a full limit again.
    m_watched = nullptr;
}

}  // namespace fw::test
