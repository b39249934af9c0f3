// Monitoring access of a unit: the node lets the wizard read unit memory and signal quality only
// while it is on. The access codes are settings (with the node's values as defaults), kept here only.
#pragma once
#include <functional>
#include <string>

namespace medrin {

class CHardwareModel;

// On sends the two opening codes, off the closing one; answers are not looked at. A unit that refuses
// the first code of on with '?' has no monitoring access to switch: nothing more is sent, and false
// comes back. A refused off is thrown like any failure: the access may still be on. pauseMs is the
// pause before the one retry of each command.
bool SetMonitoring(CHardwareModel& model, int fe, int hop, bool on, int pauseMs = 2000);

// Switches monitoring access off. A failure that may leave it on comes back as the "left on the node"
// line with the reason; empty: switched off, or a '?' from a unit without access (hadAccess false).
std::string SwitchMonitoringOff(CHardwareModel& model, int fe, int hop, bool hadAccess, int pauseMs = 2000);

// Switches monitoring off again when the scope ends, also when an exception leaves it. A switch-off
// that fails goes to left with its reason.
class MonitoringScope {
public:
    using LeftOnNode = std::function<void(const std::string&)>;
    MonitoringScope(CHardwareModel& model, int fe, int hop, LeftOnNode left, int pauseMs = 2000);
    ~MonitoringScope();
    MonitoringScope(const MonitoringScope&) = delete;
    MonitoringScope& operator=(const MonitoringScope&) = delete;

private:
    void Off();

    CHardwareModel& m_model;
    int m_fe, m_hop, m_pause;
    LeftOnNode m_left;
    bool m_hadAccess = true;
};

}  // namespace medrin
