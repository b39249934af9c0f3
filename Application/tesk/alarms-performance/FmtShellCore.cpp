#include "alarms-performance/FmtShellCore.h"

#include "alarms-performance/AppFmtServices.h"
#include "shell/app/TeskApp.h"

// The application's model, link and timer service, asked anew at every use.
class CFmtShellCore::Env : public FmtCoreEnv {
public:
    explicit Env(CTeskApp& app) : m_app(app), m_services(app) {}

    CQel* Model() override { return m_app.GetModel(); }
    FmtLink* Link() override { return m_services.Link(); }
    COvraCore* OvraLink() override { return m_app.GetCommCore(); }
    FmtTimers* Timers() override { return m_services.Timers(); }

    CTeskApp& m_app;
    CAppFmtServices m_services;
};

CFmtShellCore::CFmtShellCore(CTeskApp& app)
    : m_env(std::make_unique<Env>(app)), m_core(std::make_unique<CFMTCore>(*m_env)) {}

CFmtShellCore::~CFmtShellCore() {
    // The core stops its timers while the service bridges still exist.
    m_core.reset();
}

void CFmtShellCore::SetTimers(FmtTimers* timers) {
    m_env->m_services.SetTimers(timers);
}

CFMTCore* tesk::FaultCoreOf(const std::shared_ptr<ShellCore>& lease) {
    auto* core = dynamic_cast<CFmtShellCore*>(lease.get());
    return core ? &core->Core() : nullptr;
}
