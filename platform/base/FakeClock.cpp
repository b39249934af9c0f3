#include "base/FakeClock.h"

namespace base {

TimePoint FakeClock::now() {
    std::lock_guard<std::mutex> g(m_mutex);
    return TimePoint(m_now);
}

void FakeClock::advance(Millis d) {
    std::lock_guard<std::mutex> g(m_mutex);
    moveLocked(d);
}

void FakeClock::moveLocked(Millis d) {
    m_now += d;
    m_timeMoved.notify_all();
    // Waiters recheck their deadline. Notified under our mutex: a waiter leaves the set under it
    // before its condition variable goes, and notifying takes no waiter's mutex.
    for (auto* cv : m_waiters) cv->notify_all();
}

void FakeClock::sleepFor(Millis d) {
    if (d.count() < 0) d = Millis(0);
    // Time moves only under the lock that stops it, so a clock stopped meanwhile is never moved.
    std::unique_lock<std::mutex> lk(m_mutex);
    m_slept += d;
    if (m_auto) {
        moveLocked(d);
        return;
    }
    if (m_sleepsPass) return;
    const Millis until = m_now + d;
    m_timeMoved.wait(lk, [&] { return m_now >= until || m_auto || m_sleepsPass; });
    if (m_auto && m_now < until) moveLocked(until - m_now);
}

void FakeClock::setAutoAdvance(bool on) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_auto = on;
        m_sleepsPass = false;
    }
    m_timeMoved.notify_all();
}

void FakeClock::holdStill() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_auto = false;
        m_sleepsPass = true;
    }
    m_timeMoved.notify_all();
}

bool FakeClock::waitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                          TimePoint deadline, const std::function<bool()>& pred) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_waiters.insert(&cv);
    }
    bool ok = false;
    for (;;) {
        if (pred()) {
            ok = true;
            break;
        }
        if (now() >= deadline) break;
        // A short real grace lets other threads end the wait before time jumps.
        cv.wait_for(lk, std::chrono::milliseconds(m_auto ? 2 : 5));
        if (pred()) {
            ok = true;
            break;
        }
        {
            // Looked at and moved in one step: a clock stopped meanwhile is never moved.
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_auto && m_now < deadline.time_since_epoch()) moveLocked(deadline.time_since_epoch() - m_now);
        }
    }
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_waiters.erase(&cv);
    }
    return ok;
}

std::int64_t FakeClock::elapsedMs() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_now.count();
}

bool FakeClock::anyWaiting() {
    std::lock_guard<std::mutex> g(m_mutex);
    return !m_waiters.empty();
}

std::int64_t FakeClock::sleptMs() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_slept.count();
}

}  // namespace base
