/*
 * Connects the parts of the program to its shell at one place: each part's install function is
 * called in turn, and the alarm configuration is then hooked in as a callable in the shared tool
 * seams. A part whose install call is left out here is not set up by this function.
 */
#include "ProgramParts.h"

#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/PmMeasWindows.h"
#include "alarms-performance/PmStatWindow.h"
#include "commissioning/CmrSheet.h"
#include "commissioning/CwzNewFile.h"
#include "commissioning/CwzSheet.h"
#include "cross-connections/AuxInstall.h"
#include "cross-connections/CcoInstall.h"
#include "diagnostics/DiagnosticWizard.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "node-settings/SelectObjDlg.h"
#include "radio-hop/RadioHopSheets.h"
#include "report/RpvCore.h"
#include "scripts/ScrFrame.h"
#include "shell/app/QelModelCore.h"
#include "shell/app/TeskApp.h"
#include "shell/connect/Connection.h"
#include "shell/connect/OvraLog.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "software/SwmWindow.h"
#include "ui/ConfigAlarms.h"

namespace tesk {

void installProgramParts() {
    // The calls run strictly in the order listed, so a part that relies on another's installation
    // has to stay below it.
    installQelModel();
    installConnectRoad();
    installEquipmentWindow();
    installNodeFileCommands();
    installNodeSettings();
    installRadioHopSettings();
    installCrossConnections();
    installAuxChannelPages();
    installReportWindow();
    installSoftwareWindow();
    installOvraLogWindow();
    installNodeOperations();
    installFrameTools();
    installScriptTool();
    installDiagnosticWizard();
    installAlarmWindows();
    installStatisticsWindow();
    installPmMeasWindows();
    installMaintenanceTests();
    installCommissioningWizard();
    installCommissioningReport();
    installNewNodeFileCommand();
    // The alarm configuration works over the program's own link when it is open to that node.
    toolSeams().configAlarms = [](const std::string& waypoint, int mode, int unit, int showProgress) {
        // The application is looked up at each call and not captured at installation, so the link
        // used is the one the program holds at that moment. Without an application object a null
        // link is passed.
        CTeskApp* app = AfxGetTeskApp();
        return sirelo::ConfigAlarms(waypoint, mode, unit, showProgress, app ? app->GetCommCore() : nullptr);
    };
}

}  // namespace tesk
