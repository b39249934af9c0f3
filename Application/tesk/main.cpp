#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramParts.h"
#include "nodesim/src/InProcess.h"
#include "shell/app/TeskApp.h"
#include "ui/QtSettingsStore.h"
#include "ui/ReadOnlyLook.h"

namespace {

// The application object while main's scope runs it.
CTeskApp* g_running = nullptr;

// The toolkit ends the process with exit() from inside the event loop when the display goes away,
// so main's scope never unwinds. The windows can't be deleted against the dead display connection:
// they are left to the process's end. The node is let go and the settings kept, and the process ends
// here, before later exit handlers tear the toolkit down under workers that still run.
void EndWithoutDisplay() {
    CTeskApp* app = g_running;
    if (!app) return;
    g_running = nullptr;
    app->CloseBeforeAbruptEnd();
    std::fflush(nullptr);
    std::_Exit(1);
}

QtMessageHandler g_previousHandler = nullptr;

// The xcb plugin reports the broken display connection just before it calls exit(). Ending here,
// before any exit handler has run, keeps the function-local statics that workers still use (the
// secret mask of the link log, the simulated node's tables) alive until the process is gone: the
// exit handler below runs only after the statics made later than it were already destroyed.
void WatchForLostDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_previousHandler)
        g_previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke"))) EndWithoutDisplay();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vantor Manager");
    QApplication::setOrganizationName("Dravo Quandel Networks");
    fw::QtSettingsStore store(QApplication::organizationName(), QApplication::applicationName());
    base::setSettings(&store);
    fw::installReadOnlyLook();
    // Owned here, after the toolkit's object and the settings, so that it goes before them.
    CTeskApp theApp;

    tesk::installProgramParts();
    // The built-in simulated node "demo", so the program runs without hardware.
    sim::registerDemoNode();

    // Qt has taken its own options out of argv by now.
    const std::vector<std::string> args(argv, argv + argc);
    int rc = 1;
    g_running = &theApp;
    // The handler for xcb; the exit handler for a toolkit that ends the process without a word.
    g_previousHandler = qInstallMessageHandler(WatchForLostDisplay);
    std::atexit(EndWithoutDisplay);
    if (theApp.InitInstance(args, &store)) rc = QApplication::exec();
    g_running = nullptr;
    theApp.ExitInstance();
    base::setSettings(nullptr);
    return rc;
}
