#include "AlarmConfigTask.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/Clock.h"
#include "base/Format.h"
#include "base/ProgramEnd.h"
#include "ovra/OvraCore.h"

namespace sirelo {

CAlarmConfigTask::CAlarmConfigTask(std::string waypoint, int mode, int feFilter, int showProgress, AlarmTaskDeps deps)
    : m_waypoint(std::move(waypoint)),
      m_feFilter(feFilter),
      m_showProgress(showProgress),
      m_mode(mode),
      m_deps(std::move(deps)) {}

int CAlarmConfigTask::Run(AlarmProgressWindow* window) {
    std::thread worker([this] { Work(); });
    if (m_showProgress && window) {
        window->RunModal(m_progress);
        // The window ends before the worker only by the user's Cancel or, from outside, by the
        // program's end: the worker is cancelled then too, and waited for only as long as the
        // program's end allows, so the UI thread never waits out the node.
        if (!m_progress.IsFinished() && !m_progress.IsCancelled()) {
            m_endedFromOutside = true;
            m_progress.Cancel();
            base::waitForCancelledWorker(
                [this](std::chrono::milliseconds limit) { return m_progress.FinishedWithin(limit); });
        }
    }
    worker.join();
    return m_result;
}

void CAlarmConfigTask::Work() {
    // Cancel ends a wait on the node at once: the window's thread waits for this worker.
    ovra::CancelScope cancel(m_progress.GoOn());
    int status = 0;
    std::unique_ptr<NodeInterface> node;
    // Any failure that is not a status (a query, the tables) ends the work as a communication problem;
    // the window is closed whatever happened.
    try {
        node = m_deps.createNodeInterface("Vantor 19", m_waypoint);
        if (!node) {
            status = -20;
        } else if (node->Connect() != 0) {
            status = -1;
        } else {
            BuildAlarmList(*node);
            status = ConfigureAlarms(*node);
            status = std::min(status, node->Disconnect());
        }
    } catch (const std::exception& e) {
        status = -20;
        m_failure = e.what();
        if (node) {
            try {
                node->Disconnect();
            } catch (...) {
            }
        }
    } catch (...) {
        status = -20;
        if (node) {
            try {
                node->Disconnect();
            } catch (...) {
            }
        }
    }
    node.reset();
    // A run the user cancelled counts as cancelled, also when the cancel cut the connect or a query
    // short: it is not a communication problem.
    if (m_progress.IsCancelled()) m_cancelled = true;
    if (m_cancelled && status <= 0) status = 1;
    m_result = status;
    m_progress.Finish();
}

void CAlarmConfigTask::BuildAlarmList(NodeInterface& node) {
    m_units.clear();
    m_jobs.clear();
    m_units.push_back(NodeUnit{0, "NE"});
    std::vector<NodeUnit> listed;
    node.GetUnitList(listed, 0);
    m_units.insert(m_units.end(), listed.begin(), listed.end());
    for (const NodeUnit& unit : m_units) {
        if (m_feFilter != -1 && m_feFilter != unit.fe) continue;
        std::string type;
        node.GetUnitType(type, unit.fe, 0);
        if (unit.fe == 0 && type == "Hurn VAMO") continue;
        for (const AlarmEntry& e : m_deps.unitAlarms(m_mode, type))
            m_jobs.push_back(CAlarmJob{unit.fe, e.subBlock, 0, e.state, e.alarmId, type, unit.slotName, e.alarmName});
    }
}

bool CAlarmConfigTask::SwitchOffWarnings(NodeInterface& node, const CAlarmJob& job, const std::string& nodeType) {
    int policyFe = job.fe;
    std::string policyType = job.unitType;
    for (int depth = 0; depth <= kMaxParentDepth; ++depth) {
        switch (m_deps.warningPolicy(m_mode, policyType)) {
            case WarningPolicy::None: return true;
            case WarningPolicy::All: return false;
            case WarningPolicy::ProductList: {
                std::string code, version;
                node.GetProductCode(policyFe, 0, code, version);
                return m_deps.warningOffAllowed(policyType, code, version, m_mode);
            }
            case WarningPolicy::Parent: {
                const int parent = node.FindParentUnit(m_units, job.unitName, nodeType);
                if (parent == -1) return true;
                policyFe = parent;
                node.GetUnitType(policyType, parent, 0);
                break;
            }
        }
    }
    // A chain of parents that never ends: the unit's warnings go off with its other alarms.
    return true;
}

int CAlarmConfigTask::ConfigureAlarms(NodeInterface& node) {
    const int count = static_cast<int>(m_jobs.size());
    int status = 100;
    int lowest = 100;
    std::string previousUnit;
    bool switchOffWarnings = true;
    std::string nodeType;
    node.GetUnitType(nodeType, 0, 0);
    bool refused = false;
    m_jobDone.assign(m_jobs.size(), false);
    m_refusals.clear();
    for (int i = 0; i < count && !m_progress.IsCancelled() && status >= 0; ++i) {
        const CAlarmJob job = m_jobs[static_cast<std::size_t>(i)];
        if (job.unitName != previousUnit) {
            switchOffWarnings = SwitchOffWarnings(node, job, nodeType);
            previousUnit = job.unitName;
        }
        status = node.SetAlarmState(job.fe, job.hop, job.state, job.subBlock, job.alarmId, switchOffWarnings);
        ShowProgress(job.unitName, job.unitType, job.alarmName, i, count);
        // The node's answer is final: not retried, not done, and the run goes on with the others.
        if (status == kAlarmSwitchRefused) {
            refused = true;
            m_refusals.push_back(job.unitName + ":" + job.unitType + " alarm \"" + job.alarmName +
                                 "\": " + node.LastRefusal());
            status = 0;
            continue;
        }
        // A cancel ends the retries, their pauses and the reconnects.
        for (int retry = 0; status < 0 && retry < 3 && !m_progress.IsCancelled(); ++retry) {
            if (m_progress.PauseUnlessCancelled(3000)) break;
            status = node.SetAlarmState(job.fe, job.hop, job.state, job.subBlock, job.alarmId, switchOffWarnings);
            if (status == -20 && !m_progress.IsCancelled()) {
                node.Disconnect();
                if (m_progress.PauseUnlessCancelled(5000)) break;
                status = node.Connect();
                if (status == 0) status = -20;
            }
        }
        m_jobDone[static_cast<std::size_t>(i)] = status >= 0;
        // A job the cancel cut short is not configured; the run counts as cancelled, not failed.
        if (status < 0 && m_progress.IsCancelled()) break;
        lowest = std::min(lowest, status);
    }
    if (m_progress.IsCancelled()) m_cancelled = true;
    if (refused && lowest >= 0) return kAlarmSwitchRefused;
    return lowest;
}

std::size_t CAlarmConfigTask::DoneCount() const {
    return static_cast<std::size_t>(std::count(m_jobDone.begin(), m_jobDone.end(), true));
}

std::vector<std::string> CAlarmConfigTask::UnitsConfigured(bool configured) const {
    std::vector<std::string> names;
    std::vector<bool> done;
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        const std::string name = m_jobs[i].unitName + ":" + m_jobs[i].unitType;
        const bool ok = i < m_jobDone.size() && m_jobDone[i];
        if (names.empty() || names.back() != name) {
            names.push_back(name);
            done.push_back(ok);
        } else if (!ok) {
            done.back() = false;
        }
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (done[i] == configured) out.push_back(names[i]);
    return out;
}

void CAlarmConfigTask::ShowProgress(const std::string& unitName, const std::string& unitType,
                                    const std::string& alarmName, int index, int count) {
    if (!m_showProgress) return;
    m_progress.SetProgress(
        base::format("Configuring alarm \"%s\" in unit %s:%s", alarmName.c_str(), unitName.c_str(), unitType.c_str()),
        index, count);
}

}  // namespace sirelo
