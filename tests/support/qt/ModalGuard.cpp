#include "support/qt/ModalGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <string>

namespace fw::test {

ModalGuard::ModalGuard(int limitMs) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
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
    });
    m_timer.start(limitMs);
}

ModalGuard::~ModalGuard() {
    m_timer.stop();
}

}  // namespace fw::test
