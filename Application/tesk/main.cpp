#include <QApplication>

#include "shell/MainWindowStub.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vantor Manager");
    QApplication::setOrganizationName("Dravo Quandel Networks");
    auto* w = tesk::createMainWindow();
    w->show();
    const int rc = QApplication::exec();
    delete w;
    return rc;
}
