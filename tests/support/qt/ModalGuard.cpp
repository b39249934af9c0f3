#include "support/qt/ModalGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>

namespace fw::test {

ModalGuard::ModalGuard(int limitMs) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        m_fired = true;
        ADD_FAILURE() << "a modal window was still open; closed by the guard";
        // Close from the innermost modal window outwards.
        for (int i = 0; i < 16; ++i) {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) break;
            if (auto* d = qobject_cast<QDialog*>(w))
                d->done(QDialog::Rejected);
            else
                w->close();
        }
    });
    m_timer.start(limitMs);
}

ModalGuard::~ModalGuard() {
    m_timer.stop();
}

}  // namespace fw::test
