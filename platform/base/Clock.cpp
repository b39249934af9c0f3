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

void setClock(Clock* c) { g_clock.store(c ? c : &g_system, std::memory_order_release); }

std::time_t wallTimeOfMs(std::int64_t clockMs) {
    return std::time(nullptr) - static_cast<std::time_t>((nowMs() - clockMs) / 1000);
}

}  // namespace base
