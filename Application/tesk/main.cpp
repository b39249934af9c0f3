#include <QApplication>
#include <string>
#include <vector>

#include "alarms-performance/FmtAlarmWindows.h"
#include "commissioning/CwzSheet.h"
#include "cross-connections/CcoInstall.h"
#include "cross-connections/AuxInstall.h"
#include "diagnostics/DiagnosticWizard.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "node-settings/SelectObjDlg.h"
#include "radio-hop/RadioHopSheets.h"
#include "report/RpvCore.h"
#include "scripts/ScrFrame.h"
#include "software/SwmWindow.h"
#include "nodesim/src/InProcess.h"
#include "shell/connect/Connection.h"
#include "shell/connect/OvraLog.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/app/QelModelCore.h"
#include "shell/ops/NodeOps.h"
#include "shell/app/TeskApp.h"
#include "ui/QtSettingsStore.h"
#include "ui/ReadOnlyLook.h"
#include "ui/ConfigAlarms.h"
#include "shell/ops/OpsSeams.h"

// The one application object; it lives as long as the process.
CTeskApp theApp;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vantor Manager");
    QApplication::setOrganizationName("Dravo Quandel Networks");
    fw::QtSettingsStore store(QApplication::organizationName(), QApplication::applicationName());
    base::setSettings(&store);
    fw::installReadOnlyLook();

    tesk::installQelModel();
    tesk::installConnectRoad();
    tesk::installEquipmentWindow();
    tesk::installNodeFileCommands();
    tesk::installNodeSettings();
    tesk::installRadioHopSettings();
    tesk::installCrossConnections();
    tesk::installAuxChannelPages();
    tesk::installReportWindow();
    tesk::installSoftwareWindow();
    tesk::installOvraLogWindow();
    tesk::installNodeOperations();
    tesk::installFrameTools();
    tesk::installScriptTool();
    tesk::installDiagnosticWizard();
    tesk::installAlarmWindows();
    tesk::installMaintenanceTests();
    tesk::installCommissioningWizard();
    // The built-in simulated node "demo", so the program runs without hardware.
    sim::registerDemoNode();
    // The alarm configuration works over the program's own link when it is open to that node.
    tesk::toolSeams().configAlarms = [](const std::string& waypoint, int mode, int unit, int showProgress) {
        return sirelo::ConfigAlarms(waypoint, mode, unit, showProgress, theApp.GetCommCore());
    };

    // Qt has taken its own options out of argv by now.
    const std::vector<std::string> args(argv, argv + argc);
    int rc = 1;
    if (theApp.InitInstance(args, &store)) rc = QApplication::exec();
    theApp.ExitInstance();
    base::setSettings(nullptr);
    return rc;
}
