// Time seam: the system clock in the program, a fake clock in tests.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>

namespace base {

using Millis = std::chrono::milliseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Millis>;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    virtual void sleepFor(Millis d) = 0;
    // Waits on cv (lk held) until pred() or the clock passes deadline; returns pred().
    virtual bool waitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                           TimePoint deadline, const std::function<bool()>& pred) = 0;
    bool waitFor(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, Millis d,
                 const std::function<bool()>& pred) {
        return waitUntil(lk, cv, now() + d, pred);
    }
};

class SystemClock final : public Clock {
public:
    TimePoint now() override;
    void sleepFor(Millis d) override;
    bool waitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, TimePoint deadline,
                   const std::function<bool()>& pred) override;
};

// The process clock; tests swap it with ScopedClock.
Clock& clock();
void setClock(Clock* c);  // null restores the system clock

class ScopedClock {
public:
    explicit ScopedClock(Clock& c) { setClock(&c); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

inline void sleepMs(long ms) { clock().sleepFor(Millis(ms)); }
inline std::int64_t nowMs() { return clock().now().time_since_epoch().count(); }
// The computer's calendar time now.
std::time_t wallNow();
// The calendar seconds since an earlier nowMs (none while the calendar stands still).
std::int64_t wallSecondsSince(std::int64_t clockMs);
// The computer's wall-clock time of an earlier nowMs: the process clock keeps no calendar.
std::time_t wallTimeOfMs(std::int64_t clockMs);

// Stands the calendar still for a test: every time the program dates (now, or an earlier instant of
// the process clock) is `at`, so two runs date alike whatever their speed.
class ScopedStillWallTime {
public:
    explicit ScopedStillWallTime(std::time_t at);
    ~ScopedStillWallTime();
    ScopedStillWallTime(const ScopedStillWallTime&) = delete;
    ScopedStillWallTime& operator=(const ScopedStillWallTime&) = delete;

private:
    std::time_t m_before;
};

}  // namespace base
