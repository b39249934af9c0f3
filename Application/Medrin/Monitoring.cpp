/*
 * Opens and closes a unit's monitoring access by sending codes taken from the settings.
 * MonitoringScope pairs the two: its constructor opens, its destructor closes through
 * SwitchMonitoringOff, and m_hadAccess carries the result of the opening to the closing. A
 * switch-off that fails is passed to the callback as text, not thrown.
 */
#include "Monitoring.h"

#include <string>
#include <utility>

#include "HardwareModel.h"
#include "MedrinStrings.h"
#include "NodeClient.h"
#include "TaskException.h"
#include "TestCase.h"
#include "base/SettingsStore.h"

namespace medrin {

namespace {

std::string code(const char* name, std::uint32_t fallback) {
    return "m:11,50,200," +
           std::to_string(base::settings().getDword(base::Scope::CurrentUser, base::kSettingsKey, name, fallback));
}

}  // namespace

bool SetMonitoring(CHardwareModel& model, int fe, int hop, bool on, int pauseMs) {
    if (!on) {
        model.SendCommandAsString(fe, hop, code("Monitoring access off", 205738), 1, pauseMs);
        return true;
    }
    try {
        model.SendCommandAsString(fe, hop, code("Monitoring access on", 847260), 1, pauseMs);
    } catch (const CTaskException& e) {
        // Only a '?' to this first code means no access; the same refusal of the confirm code
        // below is thrown.
        if (e.GetStatus() == CTaskException::kRefusedIllegal) return false;
        throw;
    }
    model.SendCommandAsString(fe, hop, code("Monitoring access confirm", 372816), 1, pauseMs);
    return true;
}

std::string SwitchMonitoringOff(CHardwareModel& model, int fe, int hop, bool hadAccess, int pauseMs) {
    try {
        SetMonitoring(model, fe, hop, false, pauseMs);
    } catch (const CTaskException& e) {
        if (e.GetStatus() == CTaskException::kRefusedIllegal && !hadAccess) return {};
        return FillInt("monitoring access to unit %d", fe) +
               (hop > 0 ? FillInt(" at the far end of hop %d", hop) : std::string()) +
               CTestCase::LeftReason(e);
    }
    return {};
}

MonitoringScope::MonitoringScope(CHardwareModel& model, int fe, int hop, LeftOnNode left, int pauseMs)
    : m_model(model), m_fe(fe), m_hop(hop), m_pause(pauseMs), m_left(std::move(left)) {
    try {
        m_hadAccess = SetMonitoring(m_model, m_fe, m_hop, true, m_pause);
    } catch (const CTaskException&) {
        // The first code may have been taken: close what was opened.
        CleanupScope restore;
        // A constructor that throws gets no destructor call, so the closing has to happen here.
        // m_hadAccess is still true, so a refused off is reported.
        Off();
        throw;
    }
}

MonitoringScope::~MonitoringScope() {
    // Lets the closing command go out even after the user has stopped the run.
    CleanupScope restore;
    Off();
}

void MonitoringScope::Off() {
    const std::string left = SwitchMonitoringOff(m_model, m_fe, m_hop, m_hadAccess, m_pause);
    if (!left.empty() && m_left) m_left(left);
}

}  // namespace medrin
