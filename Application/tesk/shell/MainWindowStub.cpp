/*
 * Builds an empty MDI main window, neither shown nor given a parent, so the caller owns it.
 */
#include "shell/MainWindowStub.h"

#include <QMdiArea>
#include <QStatusBar>

namespace tesk {

QMainWindow* createMainWindow() {
    auto* w = new QMainWindow;
    w->setWindowTitle("Vantor Manager");
    w->setCentralWidget(new QMdiArea(w));
    w->statusBar()->showMessage("Ready");
    w->resize(1024, 700);
    return w;
}

}  // namespace tesk
