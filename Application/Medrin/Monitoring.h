// Monitoring access of a unit: the node lets the wizard read unit memory and signal quality only
// while it is on. The access codes are settings (with the node's values as defaults), kept here only.
#pragma once

namespace medrin {

class CHardwareModel;

// On sends the two opening codes, off the closing one; answers are not looked at. A unit that refuses
// the first code of on with '?' has no monitoring access to switch: nothing more is sent, and false
// comes back. A refused off is thrown like any failure: the access may still be on. pauseMs is the
// pause before the one retry of each command.
bool SetMonitoring(CHardwareModel& model, int fe, int hop, bool on, int pauseMs = 2000);

// Switches monitoring off again when the scope ends, also when an exception leaves it.
class MonitoringScope {
public:
    MonitoringScope(CHardwareModel& model, int fe, int hop, int pauseMs = 2000);
    ~MonitoringScope();
    MonitoringScope(const MonitoringScope&) = delete;
    MonitoringScope& operator=(const MonitoringScope&) = delete;

private:
    CHardwareModel& m_model;
    int m_fe, m_hop, m_pause;
};

}  // namespace medrin
