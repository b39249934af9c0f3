#include "ConfigAlarms.h"

#include <QApplication>

#include "AlarmProgress.h"
#include "ovra/OvraCore.h"
#include "ui/Interaction.h"

namespace sirelo {

namespace {

std::string listed(const std::vector<std::string>& units) {
    if (units.empty()) return "none";
    std::string text;
    for (const std::string& u : units) text += (text.empty() ? "" : ", ") + u;
    return text;
}

const char* configurationName(int mode) {
    return mode == 0 ? "full" : "reduced";
}

// Which units have the configuration and which not, and every switch the node refused with its reason.
std::string unitsText(const CAlarmConfigTask& task, int mode) {
    std::string text = std::string("Units in the ") + configurationName(mode) +
                       " alarm configuration: " + listed(task.UnitsConfigured(true)) +
                       "\nUnits not configured: " + listed(task.UnitsConfigured(false));
    if (!task.Refusals().empty()) text += "\n\nThe node refused:";
    for (const std::string& r : task.Refusals()) text += "\n" + r;
    return text;
}

// A run that ended on a failure after some switches: why, and where it left the units.
void sayStopped(const CAlarmConfigTask& task, int mode, const std::string& why) {
    fw::interaction().message("The alarm configuration stopped: " + why + ".\n\n" + unitsText(task, mode),
                              fw::kOk | fw::kIconExclamation);
}

}  // namespace

int RunAlarmConfiguration(const std::string& waypoint, int mode, int feFilter, int showProgress,
                          const AlarmTaskDeps& deps) {
    for (;;) {
        CAlarmConfigTask task(waypoint, mode, feFilter, showProgress, deps);
        int status = 0;
        {
            CAlarmProgress dialog(QApplication::activeWindow());
            status = task.Run(&dialog);
        }
        if (!showProgress) return status;
        if (status == 0) {
            const std::size_t units = task.UnitsConfigured(true).size();
            fw::interaction().message("The alarm configuration is done: " + std::to_string(units) +
                                          (units == 1 ? " unit has" : " units have") + " the " +
                                          configurationName(mode) + " alarm configuration.",
                                      fw::kOk | fw::kIconInformation);
            return status;
        }
        if (status == kAlarmSwitchRefused) {
            fw::interaction().message("The alarm configuration is not complete: the node refused " +
                                          std::to_string(task.Refusals().size()) + " alarm switches.\n\n" +
                                          unitsText(task, mode),
                                      fw::kOk | fw::kIconExclamation);
            return status;
        }
        if (status == -20) {
            // The node's or the link's words, and where the run left the units.
            std::string why = task.Failure().empty() ? "communication with the node failed" : task.Failure();
            while (!why.empty() && why.back() == '.') why.pop_back();
            if (task.DoneCount() > 0)
                sayStopped(task, mode, why);
            else
                fw::interaction().message(
                    "The alarm configuration stopped before any alarm was switched: " + why + ".",
                    fw::kOk | fw::kIconExclamation);
            return status;
        }
        // A lost link not opened again, or rights the node stopped granting, after some switches: the
        // node is partly switched, and the caller's advice alone would not say which units.
        if ((status == -1 || status == -10) && task.DoneCount() > 0) {
            sayStopped(task, mode,
                       status == -1 ? "the link to the node was lost and could not be opened again"
                                    : "the node refused an alarm switch for missing access rights");
            return status;
        }
        if (status != 1) return status;
        // Stopped as the program ends: where the run left the units, and nothing more to run.
        if (task.EndedFromOutside()) {
            fw::interaction().message("The alarm configuration was stopped as the program ends.\n\n" +
                                          unitsText(task, mode),
                                      fw::kOk | fw::kIconExclamation);
            return status;
        }
        // Cancelled part-way: the node is partly in one configuration and partly in the other.
        const std::string question = "The alarm configuration was cancelled.\n\n" + unitsText(task, mode) +
                                     "\n\nDo you want to run the alarm configuration again?";
        if (fw::interaction().message(question, fw::kYesNo | fw::kIconExclamation) != fw::IdYes)
            return status;
    }
}

int ConfigAlarms(const std::string& waypoint, int mode, int feFilter, int showProgress, COvraCore* link) {
    AlarmTaskDeps deps;
    if (link && link->GetWaypoint() == waypoint) {
        deps.createNodeInterface = [link](const std::string& nodeType,
                                          const std::string& wp) -> std::unique_ptr<NodeInterface> {
            if (nodeType != "Vantor 19") return nullptr;
            return std::make_unique<VantorNodeInterface>(
                wp, std::make_unique<CSarnInterface>(MakeLinkCommandServer(link)));
        };
    }
    return RunAlarmConfiguration(waypoint, mode, feFilter, showProgress, deps);
}

}  // namespace sirelo
