/*
 * Provides a replaceable process clock for waits and durations, and calendar time that can be
 * frozen. Atomics hold both settings, so threads may read them during a change. wallTimeOfMs joins
 * the two by taking elapsed process time off the calendar.
 */
#include "base/Clock.h"

#include <atomic>
#include <thread>

namespace base {

TimePoint SystemClock::now() {
    return std::chrono::time_point_cast<Millis>(std::chrono::steady_clock::now());
}

void SystemClock::sleepFor(Millis d) { std::this_thread::sleep_for(d); }

bool SystemClock::waitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                            TimePoint deadline, const std::function<bool()>& pred) {
    return cv.wait_until(lk, deadline, pred);
}

namespace {
SystemClock g_system;
std::atomic<Clock*> g_clock{&g_system};
}  // namespace

Clock& clock() { return *g_clock.load(std::memory_order_acquire); }

// c is not owned and must outlive its use as the process clock.
void setClock(Clock* c) { g_clock.store(c ? c : &g_system, std::memory_order_release); }

namespace {
// 0: the calendar runs.
std::atomic<std::time_t> g_stillAt{0};
}  // namespace

std::time_t wallNow() {
    const std::time_t still = g_stillAt.load(std::memory_order_acquire);
    return still ? still : std::time(nullptr);
}

std::int64_t wallSecondsSince(std::int64_t clockMs) {
    return g_stillAt.load(std::memory_order_acquire) ? 0 : (nowMs() - clockMs) / 1000;
}

std::time_t wallTimeOfMs(std::int64_t clockMs) {
    // With nowMs at 10000, a clockMs of 7500 gives 2500 / 1000 = 2 whole seconds before now.
    return wallNow() - static_cast<std::time_t>(wallSecondsSince(clockMs));
}

// Keeping the earlier value lets nested scopes restore in turn; an at of 0 leaves the calendar
// running.
ScopedStillWallTime::ScopedStillWallTime(std::time_t at) : m_before(g_stillAt.exchange(at)) {}

ScopedStillWallTime::~ScopedStillWallTime() { g_stillAt.store(m_before); }

}  // namespace base
