// Timer service: one-second countdowns for clients that have no window, served by two threads.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Event.h"

class CBaseTimer {
public:
    virtual ~CBaseTimer() = default;
    // Runs on the service's dispatch thread; may register and unregister timers.
    virtual void OnTimer(unsigned id) = 0;
};

class CTimerOb {
public:
    CBaseTimer* m_pClient = nullptr;
    unsigned m_nId = 0;
    unsigned m_nPeriod = 0;
    unsigned m_nCountdown = 0;  // 0 = due
    bool m_bRemoved = false;    // unregistered during a dispatch pass that still holds it
};

class CTim {
public:
    CTim();
    virtual ~CTim();
    CTim(const CTim&) = delete;
    CTim& operator=(const CTim&) = delete;

    // Starts the tick and dispatch threads; 0 when running, 1 when they could not be started.
    int Start();
    int Register(unsigned periodSeconds, CBaseTimer* client, unsigned* id);
    // When this returns, the timer's client is not called again (unless called from its own OnTimer,
    // where the current call simply finishes).
    int Unregister(unsigned id);
    // Leaves *seconds unchanged for an unknown id.
    void GetCountdown(unsigned id, int* seconds);

    // One pass of each thread; public so the passes can be driven one by one.
    void Tick();
    void DispatchExpired();

    std::size_t TimerCount();

private:
    void TickLoop();
    void DispatchLoop();

    // Held for a whole dispatch pass, and by Register/Unregister, so that an unregistered client is
    // never called afterwards; recursive so that clients may register from inside OnTimer.
    std::recursive_mutex m_dispatchLock;
    // Guards the array for short moments only; the tick pass never waits for a slow client.
    std::mutex m_arrayLock;
    base::Event m_stop{true, false};
    base::Event m_expiry{true, true};
    std::atomic<bool> m_quit{false};
    std::thread m_tickThread;
    std::thread m_dispatchThread;
    unsigned m_nLastId = 0;
    std::vector<std::shared_ptr<CTimerOb>> m_timers;
};
