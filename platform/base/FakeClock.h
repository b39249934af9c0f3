// A clock for tests: time moves only when advanced, or instantly to a wait's deadline.
#pragma once
#include <atomic>
#include <mutex>
#include <set>

#include "base/Clock.h"

namespace base {

class FakeClock final : public Clock {
public:
    // autoAdvance: a wait that nobody ends jumps to its deadline after a short real grace,
    // and sleeps return at once; otherwise time moves only by advance().
    explicit FakeClock(bool autoAdvance = true) : m_auto(autoAdvance) {}

    TimePoint now() override;
    void sleepFor(Millis d) override;
    bool waitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, TimePoint deadline,
                   const std::function<bool()>& pred) override;

    void advance(Millis d);
    // Switches auto-advance; a wait or sleep in progress follows the new rule.
    void setAutoAdvance(bool on);
    // Time stands still: a wait lasts until it is ended or time is moved, while a sleep (a pause
    // between a run's steps) returns at once and moves nothing, so a run reaches its next wait.
    // setAutoAdvance ends it.
    void holdStill();
    std::int64_t elapsedMs();
    // Total time that sleeps asked for; lets tests check back-off rules.
    std::int64_t sleptMs();
    // Whether a waitUntil is under way now: a test waits for a thread to reach its wait.
    bool anyWaiting();

private:
    // Moves time and wakes the waits; m_mutex held.
    void moveLocked(Millis d);

    std::mutex m_mutex;
    std::condition_variable m_timeMoved;
    std::set<std::condition_variable*> m_waiters;
    Millis m_now{0};
    Millis m_slept{0};
    std::atomic<bool> m_auto;
    std::atomic<bool> m_sleepsPass{false};
};

}  // namespace base
