#include "shell/equipment/StatusPoller.h"

#include <algorithm>

#include "NodeModel/Qel.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "ovra/OvraCore.h"

CEqvStatusPoller::CEqvStatusPoller(Host* host, int periodSeconds, bool dueNow, bool startThread) : m_host(host) {
    SetPeriod(periodSeconds);
    if (!dueNow) SetLastRefreshNow();
    if (startThread) m_thread = std::thread([this] { Run(); });
    m_enabled.store(dueNow);
}

CEqvStatusPoller::~CEqvStatusPoller() {
    Stop();
    if (m_thread.joinable()) m_thread.join();
}

void CEqvStatusPoller::Stop() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stop.store(1);
        m_goOn.store(false);
    }
    m_wake.notify_all();
}

void CEqvStatusPoller::SetPeriod(int seconds) {
    if (seconds >= 0) seconds = std::clamp(seconds, kMinPeriod, kMaxPeriod);
    m_period.store(seconds);
}

void CEqvStatusPoller::SetLastRefreshNow() {
    m_lastRefreshMs.store(base::nowMs());
}

int CEqvStatusPoller::GetRemainingSeconds() const {
    const int period = m_period.load();
    if (period <= 0) return 0;
    const std::int64_t last = m_lastRefreshMs.load();
    if (last == kDue) return 0;
    const std::int64_t elapsed = (base::nowMs() - last) / 1000;
    return elapsed <= period ? static_cast<int>(period - elapsed) : 0;
}

std::string CEqvStatusPoller::GetStatusText() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_status;
}

void CEqvStatusPoller::SetStatusText(std::string text) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_status = std::move(text);
}

void CEqvStatusPoller::KeepAlive(bool force) {
    if (KeepAliveFailed(force)) m_host->ReopenLink();
}

bool CEqvStatusPoller::KeepAliveFailed(bool force) {
    const int cycles = m_cycles.fetch_add(1) + 1;
    if (!force && cycles <= kKeepAliveCycles) return false;
    m_cycles.store(0);
    if (!m_host || !m_host->KeepAliveOn()) return false;
    // A keep-alive whose wait was cancelled (a thread wants the model lock, Stop, Cancel) says
    // nothing of the link.
    return !m_host->SendKeepAlive() && !ovra::CancelScope::Cancelled();
}

bool CEqvStatusPoller::Cycle() {
    if (m_heldBack.load()) {
        SetStatusText("waiting");
        return false;
    }
    {
        // The keep-alive between reads waits on the node too: Stop ends that wait, so a close never
        // waits out a silent node for the worker. It holds no model lock, so none waits for it there.
        // A Stop before this keeps it cleared.
        m_goOn.store(true);
        if (m_stop.load() != 0) m_goOn.store(false);
        ovra::CancelScope cancel(&m_goOn);
        if (KeepAliveFailed(false) && m_stop.load() == 0) m_host->ReopenLink();
    }
    if (m_stop.load() != 0) return false;
    const bool requested = m_readRequested.load();
    if (!requested) {
        if (!m_enabled.load()) {
            SetStatusText("refresh disabled");
            return false;
        }
        const int remaining = GetRemainingSeconds();
        if (m_period.load() < 0 || remaining != 0) {
            SetStatusText(base::countText(remaining, "second"));
            return false;
        }
    }
    m_readRequested.store(false);
    m_busy.store(true);
    // Cleared by Stop, Yield or a thread that waits for the model lock; a Stop before this line
    // keeps it cleared.
    m_goOn.store(true);
    if (m_stop.load() != 0) m_goOn.store(false);
    CQel* model = m_host ? m_host->Model() : nullptr;
    CSingleLock* lock = nullptr;
    // Named before the lock is taken, so a thread that finds the lock taken always finds the flag.
    if (model) model->SetYieldFlag(&m_goOn);
    // A thread that waits for the lock, or asked the poller to give way meanwhile, goes first.
    const bool locked = !model || model->LockNEWhile(lock, m_goOn) != nullptr;
    bool gaveUp = !locked;
    bool reopen = false;
    if (locked) {
        SetStatusText("refreshing now...");
        ovra::CancelScope cancel(&m_goOn);
        // A node that left one of this round's commands unanswered is not asked the rest: its
        // units show as not read after one wait, not after one per unit.
        ovra::StopOnSilenceScope quiet;
        m_cycles.store(kKeepAliveCycles + 1);
        reopen = KeepAliveFailed(false);
        const bool redraw = m_host && m_host->RefreshStatus();
        gaveUp = !m_goOn.load();
        if (redraw && !gaveUp) m_host->PostRefreshment();
    }
    if (gaveUp) {
        // Read again once the command that wanted the lock is over; the countdown is kept.
        if (requested) m_readRequested.store(true);
        m_heldBack.store(true);
    } else {
        SetLastRefreshNow();
    }
    if (model) model->UnLockNE(lock);
    if (model) model->SetYieldFlag(nullptr);
    // Re-opening waits for the link behind other threads' commands: never under the model lock. Its
    // connect may wait long on a host that no longer takes connections: Stop and Yield end it.
    if (reopen && m_stop.load() == 0) {
        ovra::CancelScope cancel(&m_goOn);
        m_host->ReopenLink();
    }
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_busy.store(false);
    }
    m_wake.notify_all();
    return !gaveUp;
}

int CEqvStatusPoller::Run() {
    if (!m_host) return 0;
    while (m_stop.load() == 0) {
        if (Cycle()) continue;
        std::unique_lock<std::mutex> lk(m_mutex);
        base::clock().waitFor(lk, m_wake, base::Millis(100), [this] { return m_stop.load() != 0; });
    }
    return 0;
}

bool CEqvStatusPoller::WaitIdle(const std::function<void()>& pump, long limitMs) {
    // Real time bounds this wait: a fake clock in tests must not make it endless.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(m_mutex);
            if (!m_busy.load()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            // A real short wait: the pump below keeps the window alive meanwhile.
            m_wake.wait_for(lk, std::chrono::milliseconds(10), [this] { return !m_busy.load(); });
            if (!m_busy.load()) return true;
        }
        if (pump) pump();
    }
}
