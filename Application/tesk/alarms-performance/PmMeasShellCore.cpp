/*
 * Gives the performance core its access to the application: the node model, the communication link
 * and the timers. Env wraps the application's own model and link in adapters, made at first use
 * and made anew when the application's object is another one. It also serves as the core's timer
 * source, putting a Bridge between the timer service and each client. PmMeasCore finds the running
 * core through the application and gives null when there is none.
 */
#include "alarms-performance/PmMeasShellCore.h"

#include <map>
#include <mutex>
#include <vector>

#include "alarms-performance/core/PmQelModel.h"
#include "shell/app/TeskApp.h"
#include "shell/app/Tim.h"

class CPmMeasShellCore::Env : public PmCoreEnv, public FmtTimers {
public:
    explicit Env(CTeskApp& app) : m_app(app) {}

    PmNodeModel* Model() override {
        CQel* model = m_app.GetModel();
        if (!model) return nullptr;
        std::lock_guard<std::mutex> g(m_mutex);
        // A changed model gets a new adapter. The earlier ones stay in m_models, so a pointer
        // handed out before stays valid as long as this Env.
        if (!m_model || m_modelFor != model) {
            m_models.push_back(std::make_unique<CQelPmModel>(*model));
            m_model = m_models.back().get();
            m_modelFor = model;
        }
        return m_model;
    }
    FmtLink* Link() override {
        COvraCore* link = m_app.GetCommCore();
        if (!link) return nullptr;
        // Kept for the core's life: a read on another thread may still hold the old adapter.
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_links.empty() || m_linkFor != link) {
            m_links.push_back(std::make_unique<COvraFmtLink>(link));
            m_linkFor = link;
        }
        return m_links.back().get();
    }
    FmtTimers* Timers() override {
        if (m_timers) return m_timers;
        return m_app.GetTimerService() ? this : nullptr;
    }

    unsigned Register(unsigned seconds, FmtTimerClient* client) override {
        CTim* tim = m_app.GetTimerService();
        if (!tim) return 0;
        auto bridge = std::make_unique<Bridge>(client);
        unsigned id = 0;
        // Id 0 counts as failure too, so callers can take 0 as "no timer"; the bridge then goes
        // with its unique_ptr.
        if (tim->Register(seconds, bridge.get(), &id) != 0 || id == 0) return 0;
        std::lock_guard<std::mutex> g(m_mutex);
        m_bridges[id] = std::move(bridge);
        return id;
    }
    void Unregister(unsigned id) override {
        // The service was given a raw pointer to the bridge, so the timer is unregistered before
        // the bridge is destroyed.
        if (CTim* tim = m_app.GetTimerService()) tim->Unregister(id);
        std::lock_guard<std::mutex> g(m_mutex);
        m_bridges.erase(id);
    }
    int GetCountdown(unsigned id) override {
        int seconds = 0;
        if (CTim* tim = m_app.GetTimerService()) tim->GetCountdown(id, &seconds);
        return seconds;
    }

    FmtTimers* m_timers = nullptr;
    std::unique_ptr<CEQChangeNotificationIF> m_notice;

private:
    class Bridge : public CBaseTimer {
    public:
        explicit Bridge(FmtTimerClient* client) : m_client(client) {}
        void OnTimer(unsigned id) override { m_client->OnTimer(id); }

    private:
        FmtTimerClient* m_client;
    };

    CTeskApp& m_app;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CQelPmModel>> m_models;
    CQelPmModel* m_model = nullptr;
    CQel* m_modelFor = nullptr;
    std::vector<std::unique_ptr<COvraFmtLink>> m_links;
    COvraCore* m_linkFor = nullptr;
    std::map<unsigned, std::unique_ptr<Bridge>> m_bridges;
};

CPmMeasShellCore::CPmMeasShellCore(CTeskApp& app)
    : m_env(std::make_unique<Env>(app)), m_core(std::make_unique<CPMCore>(*m_env)) {
    m_env->m_notice = std::make_unique<CEQChangeNotificationIF>(*m_core, app.GetModel());
}

CPmMeasShellCore::~CPmMeasShellCore() {
    // Monitoring and the change notice both use the core, so they end first; the core then goes
    // before the Env it was built on.
    Close();
    m_core.reset();
}

void CPmMeasShellCore::Close() {
    if (m_core) m_core->StopMonitoring();
    if (m_env) m_env->m_notice.reset();
}

void CPmMeasShellCore::SetTimers(FmtTimers* timers) {
    m_env->m_timers = timers;
}

CPMCore* tesk::PmMeasCore() {
    CTeskApp* app = AfxGetTeskApp();
    auto* core = app ? dynamic_cast<CPmMeasShellCore*>(app->GetPMCore()) : nullptr;
    return core ? &core->Core() : nullptr;
}
