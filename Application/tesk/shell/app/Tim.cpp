#include "shell/app/Tim.h"

#include <system_error>

CTim::CTim() = default;

CTim::~CTim() {
    if (m_dispatchThread.joinable()) {
        m_quit = true;
        m_expiry.set();
        m_dispatchThread.join();
    }
    if (m_tickThread.joinable()) {
        m_stop.set();
        m_tickThread.join();
    }
    std::lock_guard<std::recursive_mutex> d(m_dispatchLock);
    std::lock_guard<std::mutex> a(m_arrayLock);
    m_timers.clear();
}

int CTim::Start() {
    if (m_tickThread.joinable()) return 0;
    try {
        m_tickThread = std::thread([this] { TickLoop(); });
    } catch (const std::system_error&) {
        return 1;
    }
    try {
        m_dispatchThread = std::thread([this] { DispatchLoop(); });
    } catch (const std::system_error&) {
        // Without a dispatcher nothing is ever called back; the tick alone does no harm.
    }
    return 0;
}

int CTim::Register(unsigned periodSeconds, CBaseTimer* client, unsigned* id) {
    std::lock_guard<std::recursive_mutex> d(m_dispatchLock);
    std::lock_guard<std::mutex> a(m_arrayLock);
    auto t = std::make_shared<CTimerOb>();
    t->m_nId = ++m_nLastId;
    t->m_pClient = client;
    t->m_nPeriod = periodSeconds;
    t->m_nCountdown = periodSeconds;
    if (id) *id = t->m_nId;
    m_timers.push_back(std::move(t));
    return 0;
}

int CTim::Unregister(unsigned id) {
    std::lock_guard<std::recursive_mutex> d(m_dispatchLock);
    std::lock_guard<std::mutex> a(m_arrayLock);
    for (auto i = m_timers.size(); i-- > 0;) {
        if (m_timers[i]->m_nId == id) {
            m_timers[i]->m_bRemoved = true;
            m_timers.erase(m_timers.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return 0;
}

void CTim::GetCountdown(unsigned id, int* seconds) {
    if (!seconds) return;
    std::lock_guard<std::mutex> a(m_arrayLock);
    for (auto i = m_timers.size(); i-- > 0;) {
        if (m_timers[i]->m_nId == id) {
            *seconds = static_cast<int>(m_timers[i]->m_nCountdown);
            return;
        }
    }
}

std::size_t CTim::TimerCount() {
    std::lock_guard<std::mutex> a(m_arrayLock);
    return m_timers.size();
}

void CTim::Tick() {
    bool due = false;
    {
        std::lock_guard<std::mutex> a(m_arrayLock);
        for (auto& t : m_timers) {
            // A due timer stays at 0 until dispatched, so a missed expiry is served at the next tick.
            if (t->m_nCountdown == 0 || --t->m_nCountdown == 0) due = true;
        }
    }
    if (due) m_expiry.set();
}

void CTim::DispatchExpired() {
    std::lock_guard<std::recursive_mutex> d(m_dispatchLock);
    std::vector<std::shared_ptr<CTimerOb>> due;
    {
        std::lock_guard<std::mutex> a(m_arrayLock);
        for (auto& t : m_timers) {
            if (t->m_nCountdown != 0) continue;
            t->m_nCountdown = t->m_nPeriod;
            due.push_back(t);
        }
    }
    // Clients run without the array lock, so they may register or remove timers; one removed by an
    // earlier call of this pass is skipped.
    for (const auto& t : due) {
        CBaseTimer* client;
        {
            std::lock_guard<std::mutex> a(m_arrayLock);
            client = t->m_bRemoved ? nullptr : t->m_pClient;
        }
        if (client) client->OnTimer(t->m_nId);
    }
}

void CTim::TickLoop() {
    for (;;) {
        if (m_stop.wait(1000)) {
            m_stop.reset();
            return;
        }
        Tick();
    }
}

void CTim::DispatchLoop() {
    for (;;) {
        m_expiry.wait();
        // Reset before the look at the end request and before the pass: a set that comes after the
        // reset (a tick, or the destructor asking this thread to end) wakes the next wait, and an end
        // asked before it is seen here. Looking first would lose an end asked between look and reset.
        m_expiry.reset();
        if (m_quit) return;
        DispatchExpired();
    }
}
