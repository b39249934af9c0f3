/*
 * Runs the performance core over the connected application and raises its changed flag when the
 * node model reports a rebuilt tree. Env serves the core as source of model and link and is itself
 * the timer interface, with a Bridge for each timer that passes the service's call on to the
 * core's client. Init starts listening to the model; Close stops monitoring and listening, and the
 * destructor stops listening before it deletes the core.
 */
#include "alarms-performance/PmStatShellCore.h"

#include <map>
#include <mutex>
#include <vector>

#include "alarms-performance/core/FmtCommand.h"
#include "alarms-performance/core/PmQelModel.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/app/Tim.h"
#include "NodeModel/Qel.h"

// The application's model, link and timer service, asked anew at every use. Adapters are kept for
// the core's life: a read on another thread may still hold the previous one.
class CPmStatShellCore::Env : public PmCoreEnv, public FmtTimers {
public:
    explicit Env(CTeskApp& app) : m_app(app) {}

    PmNodeModel* Model() override {
        CQel* model = m_app.GetModel();
        if (!model) return nullptr;
        std::lock_guard<std::mutex> g(m_mutex);
        // The newest adapter is the current one; a changed model pointer adds another behind it
        // and leaves the earlier ones in place.
        if (m_models.empty() || m_modelFor != model) {
            m_models.push_back(std::make_unique<CQelPmModel>(*model));
            m_modelFor = model;
        }
        return m_models.back().get();
    }
    FmtLink* Link() override {
        COvraCore* link = m_app.GetCommCore();
        if (!link) return nullptr;
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_links.empty() || m_linkFor != link) {
            m_links.push_back(std::make_unique<COvraFmtLink>(link));
            m_linkFor = link;
        }
        return m_links.back().get();
    }
    // Env stands in for the service only while there is one, so the core gets null instead of
    // timers that cannot run.
    FmtTimers* Timers() override { return m_app.GetTimerService() ? this : nullptr; }

    // Gives the timer's id, or 0 when there is no service or it refused; 0 is therefore not
    // accepted as an id.
    unsigned Register(unsigned seconds, FmtTimerClient* client) override {
        CTim* tim = m_app.GetTimerService();
        if (!tim) return 0;
        auto bridge = std::make_unique<Bridge>(client);
        unsigned id = 0;
        // On failure the bridge is still owned by the local pointer and is deleted on return.
        if (tim->Register(seconds, bridge.get(), &id) != 0 || id == 0) return 0;
        std::lock_guard<std::mutex> g(m_mutex);
        // The service was given a plain pointer, so the map has to keep the bridge alive until
        // Unregister.
        m_bridges[id] = std::move(bridge);
        return id;
    }
    void Unregister(unsigned id) override {
        // The service lets go of the timer first; only then is the bridge it calls deleted.
        if (CTim* tim = m_app.GetTimerService()) tim->Unregister(id);
        std::lock_guard<std::mutex> g(m_mutex);
        m_bridges.erase(id);
    }
    int GetCountdown(unsigned id) override {
        // Stays 0 when there is no service to ask.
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
    std::vector<std::unique_ptr<CQelPmModel>> m_models;
    CQel* m_modelFor = nullptr;
    std::vector<std::unique_ptr<COvraFmtLink>> m_links;
    COvraCore* m_linkFor = nullptr;
    std::map<unsigned, std::unique_ptr<Bridge>> m_bridges;
};

// Raises the core's changed flag when the model's unit tree was rebuilt.
class CPmStatShellCore::Listener : public CQelNotificationIF {
public:
    explicit Listener(CPMCore& core) : m_core(core) {}
    void QelNotifyNodeModelChanged() override { m_core.OnEquipmentChanged(); }

private:
    CPMCore& m_core;
};

CPmStatShellCore::CPmStatShellCore(CTeskApp& app)
    : m_app(app), m_env(std::make_unique<Env>(app)), m_core(std::make_unique<CPMCore>(*m_env)) {}

CPmStatShellCore::~CPmStatShellCore() {
    // The listener refers to the core, so it has to leave the model and go before the core does.
    StopListening();
    // The core stops its timers while the service bridges still exist.
    m_core.reset();
}

base::Result CPmStatShellCore::Init() {
    // Remembered so that StopListening leaves the very model that was joined, even if the
    // application has another one by then.
    m_listenedModel = m_app.GetModel();
    m_listener = std::make_unique<Listener>(*m_core);
    if (m_listenedModel) m_listenedModel->RegisterNIF(m_listener.get());
    return base::kOk;
}

void CPmStatShellCore::StopListening() {
    // The application may have dropped its model first (at exit): then there is nothing to leave.
    if (m_listener && m_listenedModel && m_app.GetModel() == m_listenedModel)
        m_listenedModel->UnRegisterNIF(m_listener.get());
    // With both members cleared, the second call from the destructor after Close does nothing.
    m_listenedModel = nullptr;
    m_listener.reset();
}

void CPmStatShellCore::Close() {
    m_core->StopMonitoring();
    StopListening();
}

CPMCore* tesk::PmCoreOf(ShellCore* core) {
    auto* shell = dynamic_cast<CPmStatShellCore*>(core);
    return shell ? &shell->Core() : nullptr;
}

void tesk::installPmCore() {
    CoreFactory& factory = shellSeams().cores[static_cast<std::size_t>(CoreKind::Performance)];
    // An earlier entry wins, so a core already installed for this kind is left alone.
    if (factory) return;
    factory = [](CTeskApp& a) -> std::unique_ptr<ShellCore> { return std::make_unique<CPmStatShellCore>(a); };
}
