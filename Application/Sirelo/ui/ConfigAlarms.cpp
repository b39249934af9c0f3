#include "ConfigAlarms.h"

#include <QApplication>

#include "AlarmConfigTask.h"
#include "AlarmProgress.h"

namespace sirelo {

int ConfigAlarms(const std::string& waypoint, int mode, int feFilter, int showProgress) {
    CAlarmConfigTask task(waypoint, mode, feFilter, showProgress);
    CAlarmProgress dialog(QApplication::activeWindow());
    return task.Run(&dialog);
}

}  // namespace sirelo
