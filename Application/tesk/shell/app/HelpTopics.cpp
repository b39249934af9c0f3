#include "shell/app/HelpTopics.h"

#include <QCoreApplication>

namespace tesk::help {

const std::vector<fw::HelpTopic>& topics() {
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
        {kReportLevel, "report-level.html", "Report View - View Level Selection"},
    };
    return t;
}

QString folder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help");
}

}  // namespace tesk::help
