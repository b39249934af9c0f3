/*
 * Serves the alarm code from the application's link and timer service. Link keeps one adapter per
 * change of link and hands out the newest. Register passes the service a Bridge and files it under
 * the id received; Unregister stops the timer before its Bridge is destroyed.
 */
#include "alarms-performance/AppFmtServices.h"

#include "shell/app/TeskApp.h"
#include "shell/app/Tim.h"

namespace {

class Bridge : public CBaseTimer {
public:
    explicit Bridge(FmtTimerClient* client) : m_client(client) {}
    void OnTimer(unsigned id) override { m_client->OnTimer(id); }

private:
    FmtTimerClient* m_client;
};

}  // namespace

CAppFmtServices::CAppFmtServices(CTeskApp& app) : m_app(app) {}

CAppFmtServices::~CAppFmtServices() = default;

FmtLink* CAppFmtServices::Link() {
    COvraCore* link = m_app.GetCommCore();
    if (!link) return nullptr;
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_links.empty() || m_linkFor != link) {
        m_links.push_back(std::make_unique<COvraFmtLink>(link));
        m_linkFor = link;
    }
    return m_links.back().get();
}

FmtTimers* CAppFmtServices::Timers() {
    // Timers set from outside win; otherwise this object serves, but only while the application
    // has a timer service.
    if (m_timers) return m_timers;
    return m_app.GetTimerService() ? this : nullptr;
}

unsigned CAppFmtServices::Register(unsigned seconds, FmtTimerClient* client) {
    CTim* tim = m_app.GetTimerService();
    if (!tim) return 0;
    auto bridge = std::make_unique<Bridge>(client);
    unsigned id = 0;
    // Id 0 counts as a failure too, because 0 is what this method returns when no timer runs.
    if (tim->Register(seconds, bridge.get(), &id) != 0 || id == 0) return 0;
    std::lock_guard<std::mutex> g(m_mutex);
    m_bridges[id] = std::move(bridge);
    return id;
}

void CAppFmtServices::Unregister(unsigned id) {
    if (CTim* tim = m_app.GetTimerService()) tim->Unregister(id);
    std::lock_guard<std::mutex> g(m_mutex);
    m_bridges.erase(id);
}

int CAppFmtServices::GetCountdown(unsigned id) {
    int seconds = 0;
    if (CTim* tim = m_app.GetTimerService()) tim->GetCountdown(id, &seconds);
    return seconds;
}
