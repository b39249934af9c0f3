// The alarm configuration's one entry: switches every alarm of every unit of the node at waypoint to
// the full (mode 0) or reduced (mode 1) configuration. Runs on the UI thread; node work runs on a worker.
#pragma once
#include <string>

#include "AlarmConfigTask.h"

class COvraCore;

namespace sirelo {

// 0 done, 1 cancelled, -1 no connection, -10 missing access rights, -20 communication problems.
// link: the program's open link to the node at waypoint, used instead of a second one (may be null).
int ConfigAlarms(const std::string& waypoint, int mode, int feFilter, int showProgress, COvraCore* link = nullptr);

// The same over the given node and tables. With the window shown, a cancelled run says which units
// were configured and which were not and offers to run again; a finished run says it is done.
int RunAlarmConfiguration(const std::string& waypoint, int mode, int feFilter, int showProgress,
                          const AlarmTaskDeps& deps);

}  // namespace sirelo
