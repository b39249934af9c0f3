// The link and timers the fault and performance cores use, over the application's link and timer
// service, both asked anew at every use.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "alarms-performance/core/FmtCommand.h"
#include "alarms-performance/core/FmtCore.h"

class CTeskApp;
class CBaseTimer;

class CAppFmtServices : public FmtTimers {
public:
    explicit CAppFmtServices(CTeskApp& app);
    ~CAppFmtServices() override;

    // Adapters are kept for the core's life: a reader on another thread may still use the old one.
    FmtLink* Link();
    // The timers set for tests, else the application's service; null without either.
    FmtTimers* Timers();
    void SetTimers(FmtTimers* timers) { m_timers = timers; }

    unsigned Register(unsigned seconds, FmtTimerClient* client) override;
    void Unregister(unsigned id) override;
    int GetCountdown(unsigned id) override;

private:
    CTeskApp& m_app;
    FmtTimers* m_timers = nullptr;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<COvraFmtLink>> m_links;
    COvraCore* m_linkFor = nullptr;
    std::map<unsigned, std::unique_ptr<CBaseTimer>> m_bridges;
};
