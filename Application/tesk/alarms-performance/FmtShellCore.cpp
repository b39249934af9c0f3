#include "alarms-performance/FmtShellCore.h"

#include <map>
#include <vector>

#include "shell/app/Tim.h"
#include "shell/app/TeskApp.h"

// The application's model, link and timer service, asked anew at every use.
class CFmtShellCore::Env : public FmtCoreEnv, public FmtTimers {
public:
    explicit Env(CTeskApp& app) : m_app(app) {}
    ~Env() override = default;

    CQel* Model() override { return m_app.GetModel(); }
    FmtLink* Link() override {
        COvraCore* link = m_app.GetCommCore();
        if (!link) return nullptr;
        // Adapters are kept for the core's life: a reader on another thread may still use the old one.
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_links.empty() || m_linkFor != link) {
            m_links.push_back(std::make_unique<COvraFmtLink>(link));
            m_linkFor = link;
        }
        return m_links.back().get();
    }
    COvraCore* OvraLink() override { return m_app.GetCommCore(); }
    FmtTimers* Timers() override {
        if (m_timers) return m_timers;
        return m_app.GetTimerService() ? this : nullptr;
    }
    FmtTimers* m_timers = nullptr;

    unsigned Register(unsigned seconds, FmtTimerClient* client) override {
        CTim* tim = m_app.GetTimerService();
        if (!tim) return 0;
        auto bridge = std::make_unique<Bridge>(client);
        unsigned id = 0;
        if (tim->Register(seconds, bridge.get(), &id) != 0 || id == 0) return 0;
        std::lock_guard<std::mutex> g(m_mutex);
        m_bridges[id] = std::move(bridge);
        return id;
    }
    void Unregister(unsigned id) override {
        if (CTim* tim = m_app.GetTimerService()) tim->Unregister(id);
        std::lock_guard<std::mutex> g(m_mutex);
        m_bridges.erase(id);
    }
    int GetCountdown(unsigned id) override {
        int seconds = 0;
        if (CTim* tim = m_app.GetTimerService()) tim->GetCountdown(id, &seconds);
        return seconds;
    }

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
    std::vector<std::unique_ptr<COvraFmtLink>> m_links;
    COvraCore* m_linkFor = nullptr;
    std::map<unsigned, std::unique_ptr<Bridge>> m_bridges;
};

CFmtShellCore::CFmtShellCore(CTeskApp& app)
    : m_env(std::make_unique<Env>(app)), m_core(std::make_unique<CFMTCore>(*m_env)) {}

CFmtShellCore::~CFmtShellCore() {
    // The core stops its timers while the service bridges still exist.
    m_core.reset();
}

void CFmtShellCore::SetTimers(FmtTimers* timers) {
    m_env->m_timers = timers;
}

CFMTCore* tesk::FaultCoreOf(const std::shared_ptr<ShellCore>& lease) {
    auto* core = dynamic_cast<CFmtShellCore*>(lease.get());
    return core ? &core->Core() : nullptr;
}
