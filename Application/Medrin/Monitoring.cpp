#include "Monitoring.h"

#include <string>

#include "HardwareModel.h"
#include "NodeClient.h"
#include "TaskException.h"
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
        if (e.GetStatus() == CTaskException::kRefusedIllegal) return false;
        throw;
    }
    model.SendCommandAsString(fe, hop, code("Monitoring access confirm", 372816), 1, pauseMs);
    return true;
}

MonitoringScope::MonitoringScope(CHardwareModel& model, int fe, int hop, int pauseMs)
    : m_model(model), m_fe(fe), m_hop(hop), m_pause(pauseMs) {
    try {
        SetMonitoring(m_model, m_fe, m_hop, true, m_pause);
    } catch (const CTaskException&) {
        // The first code may have been taken: close what was opened.
        CleanupScope restore;
        try {
            SetMonitoring(m_model, m_fe, m_hop, false, m_pause);
        } catch (const CTaskException&) {
        }
        throw;
    }
}

MonitoringScope::~MonitoringScope() {
    CleanupScope restore;
    try {
        SetMonitoring(m_model, m_fe, m_hop, false, m_pause);
    } catch (const CTaskException&) {
        // Nothing more can be done from here; the node keeps access until its own time-out.
    }
}

}  // namespace medrin
