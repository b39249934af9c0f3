// CAlarmConfigTask: switches every alarm of every unit of the node to the full or the reduced
// configuration on a worker thread, while the caller's thread shows the progress window.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AlarmProgressState.h"
#include "AlarmTables.h"
#include "NodeInterface.h"

namespace sirelo {

struct CAlarmJob {
    int fe = 0;
    int subBlock = 0;
    int hop = 0;
    bool state = true;
    int alarmId = -1;
    std::string unitType;
    std::string unitName;
    std::string alarmName;
};

// Where the task reaches the node and the tables; tests put their own in.
struct AlarmTaskDeps {
    std::function<std::unique_ptr<NodeInterface>(const std::string& nodeType, const std::string& waypoint)>
        createNodeInterface = &NodeInterfaceFactory::CreateNodeInterface;
    std::function<std::vector<AlarmEntry>(int mode, const std::string& unitType)> unitAlarms = &GetUnitAlarms;
    std::function<WarningPolicy(int mode, const std::string& unitType)> warningPolicy = &GetWarningPolicy;
    std::function<bool(const std::string& unitType, const std::string& productCode, const std::string& version,
                       int mode)>
        warningOffAllowed = &IsWarningOffAllowed;
};

// A Parent policy is followed this many times at most; past that warnings are switched off.
constexpr int kMaxParentDepth = 8;

class CAlarmConfigTask {
public:
    // feFilter -1: every unit; showProgress non-zero: the window runs while the worker works.
    CAlarmConfigTask(std::string waypoint, int mode, int feFilter, int showProgress, AlarmTaskDeps deps = {});

    // Starts the worker, shows window modally (when asked for and given), waits for the worker; returns
    // 0 done, 1 cancelled, -1 no connection, -10 missing rights, -20 communication problems,
    // kAlarmSwitchRefused when the node refused switches (the others were made).
    int Run(AlarmProgressWindow* window);

    // The worker's steps (public for tests; Run calls them on the worker).
    void Work();
    void BuildAlarmList(NodeInterface& node);
    int ConfigureAlarms(NodeInterface& node);

    CAlarmProgressState& Progress() { return m_progress; }
    const std::vector<CAlarmJob>& Jobs() const { return m_jobs; }
    const std::vector<NodeUnit>& Units() const { return m_units; }
    // The units that have alarms to switch, as "slot:type" in job order: configured (every alarm
    // switched) or not (cancelled or failed before its last alarm).
    std::vector<std::string> UnitsConfigured(bool configured) const;
    // The switches the node refused, one line each: unit, alarm and the node's reason.
    const std::vector<std::string>& Refusals() const { return m_refusals; }
    // Why a run that failed stopped (the node's or the link's words); empty when not known.
    const std::string& Failure() const { return m_failure; }
    // How many switches the node took.
    std::size_t DoneCount() const;
    bool IsCancelled() const { return m_cancelled; }
    // Its window was ended from outside (the program's end) before the work was over.
    bool EndedFromOutside() const { return m_endedFromOutside; }
    int Result() const { return m_result; }

private:
    void ShowProgress(const std::string& unitName, const std::string& unitType, const std::string& alarmName,
                      int index, int count);
    bool SwitchOffWarnings(NodeInterface& node, const CAlarmJob& job, const std::string& nodeType);

    int m_result = 0;
    std::string m_waypoint;
    int m_feFilter;
    int m_showProgress;
    int m_mode;
    bool m_cancelled = false;
    bool m_endedFromOutside = false;
    std::vector<CAlarmJob> m_jobs;
    std::vector<bool> m_jobDone;  // per job: switched
    std::vector<std::string> m_refusals;
    std::string m_failure;
    CAlarmProgressState m_progress;
    std::vector<NodeUnit> m_units;
    AlarmTaskDeps m_deps;
};

}  // namespace sirelo
