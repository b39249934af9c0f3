#include "shell/app/HelpTopics.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

#include "ui/Interaction.h"
#include "ui/Messages.h"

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
        {kFadingMargin, "fading-margin.html", "Measure Fading Margin"},
        {kRxLevelMonitoring, "rx-level-monitoring.html", "RX-Level Monitoring"},
    };
    return t;
}

QString folder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help");
}

namespace {
// F1 on any control of the dialog, before the control sees it: a read-only text field would
// otherwise take the key.
class HelpKey : public QObject {
public:
    HelpKey(QDialog& dialog, unsigned context) : QObject(&dialog), m_dialog(dialog), m_context(context) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        fw::acquirePostedMessages();
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1 ||
            static_cast<QKeyEvent*>(e)->modifiers() != Qt::NoModifier)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != &m_dialog) return false;
        fw::showHelp(m_context);
        return true;
    }

private:
    QDialog& m_dialog;
    unsigned m_context;
};
}  // namespace

QPushButton* addHelp(QDialog& dialog, unsigned context) {
    auto* button = new QPushButton(QStringLiteral("&Help"), &dialog);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, &dialog, [context] { fw::showHelp(context); });
    new HelpKey(dialog, context);
    return button;
}

}  // namespace tesk::help
