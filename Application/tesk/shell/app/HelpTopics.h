// The program's help contexts: every Help button, Help command and message-box Help of the program
// opens one of these, and each has its page in the help folder beside the program.
#pragma once
#include <QString>
#include <vector>

class QDialog;
class QPushButton;

#include "ui/Dialog.h"
#include "ui/Help.h"

namespace tesk::help {

// Messages of the node settings, the alarm configuration and the software window.
constexpr unsigned kNodeSettings = 61458;
// The capacity and modulation warning of the radio and bus pages.
constexpr unsigned kCapacityModulation = 61469;
// Test windows.
constexpr unsigned kForcedControls = 131180;
constexpr unsigned kInternalTests = 131181;
constexpr unsigned kMeasurementInterface = 131182;
constexpr unsigned kLoopbacks = 131183;
constexpr unsigned kAutosearchChannels = 131290;
// Dialogs whose Help opens the topic of their dialog id.
inline constexpr unsigned kSelectObject = fw::kHelpResourceBase + 168;
inline constexpr unsigned kSetNodeClock = fw::kHelpResourceBase + 211;
inline constexpr unsigned kBankManagement = fw::kHelpResourceBase + 6496;
inline constexpr unsigned kAddCrossConnection = fw::kHelpResourceBase + 6089;
// The cross-connections window: its list view and its picture.
constexpr unsigned kCrossConnectionsList = 0x21942;
constexpr unsigned kCrossConnectionsPicture = 0x21943;
// Performance windows and their selection dialogs.
constexpr unsigned kStatistics = 0x21580;
constexpr unsigned kCounters = 0x21581;
constexpr unsigned kMeasurements = 0x21582;
constexpr unsigned kSelectMeasurements = 0x21583;
constexpr unsigned kSelectTargets = 0x21584;
// Windows that had no topic of their own.
inline constexpr unsigned kSoftware = fw::kHelpResourceBase + 171;
inline constexpr unsigned kCommissioningWizard = fw::kHelpResourceBase + 507;
inline constexpr unsigned kNewFileWizard = fw::kHelpResourceBase + 545;
inline constexpr unsigned kCommissioningReport = fw::kHelpResourceBase + 410;
// The alarm windows.
inline constexpr unsigned kCurrentAlarms = fw::kHelpResourceBase + 2801;
inline constexpr unsigned kAlarmHistory = fw::kHelpResourceBase + 2800;
// The script tool window and its Options and Log File dialogs.
inline constexpr unsigned kScriptTool = fw::kHelpResourceBase + 3129;
inline constexpr unsigned kScriptOptions = fw::kHelpResourceBase + 3136;
inline constexpr unsigned kScriptLogFile = fw::kHelpResourceBase + 3137;
// The software window's download settings; the configuration report's window.
inline constexpr unsigned kSoftwareSettings = fw::kHelpResourceBase + 32215;
inline constexpr unsigned kReportView = fw::kHelpResourceBase + 5001;
// The node security dialogs: password, settings, change of password, the password asked in a session.
inline constexpr unsigned kSecurityPassword = fw::kHelpResourceBase + 9201;
inline constexpr unsigned kSecuritySettings = fw::kHelpResourceBase + 9202;
inline constexpr unsigned kSecurityChangePassword = fw::kHelpResourceBase + 9203;
inline constexpr unsigned kSecuritySessionPassword = fw::kHelpResourceBase + 9204;
// The oscillator calibration wizard.
inline constexpr unsigned kOscillatorCalibration = fw::kHelpResourceBase + 32220;
// The Connect prompt, where the user names the node to connect to.
inline constexpr unsigned kConnect = fw::kHelpResourceBase + 32072;
// The node file's open and save window.
inline constexpr unsigned kNodeFiles = fw::kHelpResourceBase + 32218;
// The program's options.
inline constexpr unsigned kManagerOptions = fw::kHelpResourceBase + 32135;
// The level question of the configuration report.
inline constexpr unsigned kReportLevel = fw::kHelpResourceBase + 5016;
// Radio measurement dialogs.
inline constexpr unsigned kFadingMargin = fw::kHelpResourceBase + 278;
inline constexpr unsigned kRxLevelMonitoring = fw::kHelpResourceBase + 5754;
// Sheets of the Configuration and Alarms menus: a unit's identifications and settings, the node's
// network settings, factory defaults, configuration backup, AUX and PPP cross-connections, fault settings.
inline constexpr unsigned kIdentifications = fw::kHelpResourceBase + 32114;
inline constexpr unsigned kUnitSettings = fw::kHelpResourceBase + 32119;
inline constexpr unsigned kNetworkSettings = fw::kHelpResourceBase + 32219;
inline constexpr unsigned kFactoryDefaults = fw::kHelpResourceBase + 32235;
inline constexpr unsigned kConfigurationBackup = fw::kHelpResourceBase + 32236;
inline constexpr unsigned kAuxPppCrossConnections = fw::kHelpResourceBase + 32221;
inline constexpr unsigned kFaultSettings = fw::kHelpResourceBase + 32210;
// Entry dialogs of the Network Settings pages and of the identification sheets: F1 opens the topic of
// their dialog id.
inline constexpr unsigned kRoutingEntry = fw::kHelpResourceBase + 285;
inline constexpr unsigned kNtpServer = fw::kHelpResourceBase + 349;
inline constexpr unsigned kTrapDestination = fw::kHelpResourceBase + 344;
inline constexpr unsigned kOspfArea = fw::kHelpResourceBase + 486;
inline constexpr unsigned kOspfRange = fw::kHelpResourceBase + 487;
inline constexpr unsigned kOspfVirtualLink = fw::kHelpResourceBase + 600;
inline constexpr unsigned kOspfInterface = fw::kHelpResourceBase + 536;
inline constexpr unsigned kInterfaceName = fw::kHelpResourceBase + 147;

// Every context above with its page and window.
const std::vector<fw::HelpTopic>& topics();
// The folder of the help pages: "help" beside the program.
QString folder();

// A "&Help" button for a dialog built on a plain QDialog (the caller places it), and F1 anywhere in
// the dialog: both open the context's page.
QPushButton* addHelp(QDialog& dialog, unsigned context);

}  // namespace tesk::help
