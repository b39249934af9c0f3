#include "ConfigAlarms.h"

#include <QApplication>

#include "AlarmConfigTask.h"
#include "AlarmProgress.h"
#include "ovra/OvraCore.h"

namespace sirelo {

int ConfigAlarms(const std::string& waypoint, int mode, int feFilter, int showProgress, COvraCore* link) {
    AlarmTaskDeps deps;
    if (link && link->GetWaypoint() == waypoint) {
        deps.createNodeInterface = [link](const std::string& nodeType,
                                          const std::string& wp) -> std::unique_ptr<NodeInterface> {
            if (nodeType != "Vantor 19") return nullptr;
            return std::make_unique<VantorNodeInterface>(wp,
                                                         std::make_unique<CSarnInterface>(MakeLinkCommandServer(link)));
        };
    }
    CAlarmConfigTask task(waypoint, mode, feFilter, showProgress, deps);
    CAlarmProgress dialog(QApplication::activeWindow());
    return task.Run(&dialog);
}

}  // namespace sirelo
