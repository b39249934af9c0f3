// Pictures of windows as a test leaves them, for looking at by eye: saved only when VM_SHOTS names a
// folder (VM_SHOTS=/tmp/shots build/test/tests/test_tesk --gtest_filter=...).
#pragma once
#include <QApplication>
#include <QDir>
#include <QWidget>

namespace tesktest {

inline void shoot(QWidget& w, const char* name) {
    const QByteArray dir = qgetenv("VM_SHOTS");
    if (dir.isEmpty()) return;
    QApplication::processEvents();
    w.grab().save(QDir(QString::fromUtf8(dir)).filePath(QString::fromUtf8(name)));
}

}  // namespace tesktest
