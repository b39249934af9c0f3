// Manual- or auto-reset event with timed wait on the process clock.
#pragma once
#include <condition_variable>
#include <mutex>

namespace base {

constexpr long kInfinite = -1;

class Event {
public:
    explicit Event(bool manualReset = false, bool initialState = false)
        : m_manual(manualReset), m_set(initialState) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;
    // True when signalled within timeoutMs (kInfinite waits for ever); an auto-reset event
    // releases one waiter and clears itself.
    bool wait(long timeoutMs = kInfinite);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_manual;
    bool m_set;
};

// Counting semaphore with a maximum count and timed acquire.
class Semaphore {
public:
    Semaphore(long initial, long maximum) : m_count(initial), m_max(maximum) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    bool acquire(long timeoutMs = kInfinite);
    // False when the release would pass the maximum (nothing changes then).
    bool release(long n = 1);
    long count() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    long m_count;
    long m_max;
};

}  // namespace base
