/*
 * Ties each help context to its page and window title, and gives dialogs their Help button and F1
 * key. The contexts are the constants of the header; addHelp passes one of them to fw::showHelp,
 * from the button and from the key alike. The table and the folder are what a page is located by:
 * the table gives the file name, the folder the directory beside the program.
 */
#include "shell/app/HelpTopics.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>

#include "ui/Interaction.h"

namespace tesk::help {

const std::vector<fw::HelpTopic>& topics() {
    // Several contexts may share a page: the three script tool contexts all name script-tool.html,
    // and the entry dialogs of the network settings name network-settings.html. Renaming a page
    // therefore means changing every row that names it. Rows with the same page can still differ
    // in title, as the Commissioning Wizard and the New File Wizard do. A new context in the
    // header needs its own row here.
    static const std::vector<fw::HelpTopic> t = {
        {kNodeSettings, "node-settings.html", "Network Element Settings"},
        {kCapacityModulation, "capacity-modulation.html", "Capacity and modulation"},
        {kForcedControls, "forced-controls.html", "Forced Controls"},
        {kInternalTests, "internal-tests.html", "Internal Tests"},
        {kMeasurementInterface, "measurement-interface.html", "Measurement Interface"},
        {kLoopbacks, "loopbacks.html", "Loopbacks"},
        {kAutosearchChannels, "autosearch-channels.html", "Autosearch Channel Selection"},
        {kSelectObject, "select-object.html", "Select Object"},
        {kSetNodeClock, "node-clock.html", "Set Node Clock"},
        {kBankManagement, "cross-connection-banks.html", "Cross-connection bank management"},
        {kAddCrossConnection, "add-cross-connection.html", "Add Cross-connection"},
        {kCrossConnectionsList, "cross-connections.html", "Cross-connections"},
        {kCrossConnectionsPicture, "cross-connections.html", "Cross-connections"},
        {kStatistics, "statistics.html", "Statistics"},
        {kCounters, "counters.html", "Counters"},
        {kMeasurements, "measurements.html", "Measurements"},
        {kSelectMeasurements, "select-measurements.html", "Select Measurements"},
        {kSelectTargets, "select-targets.html", "Select Targets"},
        {kSoftware, "software.html", "Software"},
        {kCommissioningWizard, "commissioning-wizard.html", "Commissioning Wizard"},
        {kNewFileWizard, "commissioning-wizard.html", "New File Wizard"},
        {kCommissioningReport, "commissioning-report.html", "Commissioning Report"},
        {kCurrentAlarms, "current-alarms.html", "Current Alarms"},
        {kAlarmHistory, "alarm-history.html", "Alarm History"},
        {kScriptTool, "script-tool.html", "Script Tool"},
        {kScriptOptions, "script-tool.html", "Script Tool"},
        {kScriptLogFile, "script-tool.html", "Script Tool"},
        {kSoftwareSettings, "software.html", "Software"},
        {kReportView, "report.html", "Report View"},
        {kSecurityPassword, "node-security.html", "Node Security"},
        {kSecuritySettings, "node-security.html", "Node Security"},
        {kSecurityChangePassword, "node-security.html", "Node Security"},
        {kSecuritySessionPassword, "node-security.html", "Node Security"},
        {kOscillatorCalibration, "oscillator-calibration.html", "Oscillator Calibration Wizard"},
        {kConnect, "connect.html", "Connect"},
        {kNodeFiles, "node-files.html", "Node Files"},
        {kManagerOptions, "manager-options.html", "Manager Options"},
        {kReportLevel, "report-level.html", "Report View - View Level Selection"},
        {kFadingMargin, "fading-margin.html", "Measure Fading Margin"},
        {kRxLevelMonitoring, "rx-level-monitoring.html", "RX-Level Monitoring"},
        {kIdentifications, "identifications.html", "Identification"},
        {kUnitSettings, "node-settings.html", "Network Element Settings"},
        {kNetworkSettings, "network-settings.html", "Network Settings"},
        {kFactoryDefaults, "factory-defaults.html", "Factory Defaults"},
        {kConfigurationBackup, "configuration-backup.html", "Configuration Backup"},
        {kAuxPppCrossConnections, "aux-ppp-cross-connections.html", "AUX and PPP Cross-connections"},
        {kFaultSettings, "fault-settings.html", "Fault Settings"},
        {kRoutingEntry, "network-settings.html", "Routing Table Entry"},
        {kNtpServer, "network-settings.html", "NTP Server"},
        {kTrapDestination, "network-settings.html", "Trap Destination Entry"},
        {kOspfArea, "network-settings.html", "OSPF Area"},
        {kOspfRange, "network-settings.html", "OSPF Range"},
        {kOspfVirtualLink, "network-settings.html", "Virtual Link Entry"},
        {kOspfInterface, "network-settings.html", "More Interface Settings"},
        {kInterfaceName, "identifications.html", "Change Interface/SB Name"},
    };
    return t;
}

// Built from the program's own directory, not the current one, so starting the program from
// elsewhere makes no difference. A program in /opt/tool gives /opt/tool/help. Qt needs the
// application object to exist before it can tell this directory, and nothing here checks that the
// folder is there.
QString folder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help");
}

// The dialog is the button's parent and deletes it; the caller only puts the returned button into
// its layout and must not keep the pointer longer than the dialog lives.
QPushButton* addHelp(QDialog& dialog, unsigned context) {
    auto* button = new QPushButton(QStringLiteral("&Help"), &dialog);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then open
    // the help instead of pressing the dialog's own default button.
    button->setAutoDefault(false);
    // The context is captured by value because the click comes long after this function has
    // returned.
    QObject::connect(button, &QPushButton::clicked, &dialog, [context] { fw::showHelp(context); });
    fw::addHelpKey(dialog, [context] {
        fw::showHelp(context);
        return true;
    });
    return button;
}

}  // namespace tesk::help
