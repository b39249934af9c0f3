/*
 * Lets threads wait for a flag or for a permit. Each object guards its state with its own mutex,
 * and a waiter tests and takes that state under the same lock, so no signal falls between the two.
 * Timed waits go through the process clock, so a replaced clock governs them; endless ones use the
 * condition variable directly.
 */
#include "base/Event.h"

#include "base/Clock.h"

namespace base {

void Event::set() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_set = true;
    }
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void Event::reset() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_set = false;
}

bool Event::isSet() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_set;
}

bool Event::wait(long timeoutMs) {
    std::unique_lock<std::mutex> lk(m_mutex);
    const auto pred = [this] { return m_set; };
    bool ok;
    if (timeoutMs < 0) {
        m_cv.wait(lk, pred);
        ok = true;
    } else {
        ok = clock().waitFor(lk, m_cv, Millis(timeoutMs), pred);
    }
    // A timeout consumes nothing, and a manual event stays set until reset.
    if (ok && !m_manual) m_set = false;
    return ok;
}

bool Semaphore::acquire(long timeoutMs) {
    std::unique_lock<std::mutex> lk(m_mutex);
    const auto pred = [this] { return m_count > 0; };
    bool ok;
    if (timeoutMs < 0) {
        m_cv.wait(lk, pred);
        ok = true;
    } else {
        ok = clock().waitFor(lk, m_cv, Millis(timeoutMs), pred);
    }
    if (ok) --m_count;
    return ok;
}

bool Semaphore::release(long n) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // All or nothing: with a count of 2 and a maximum of 3, release(2) adds no permit.
        if (n <= 0 || m_count + n > m_max) return false;
        m_count += n;
    }
    // n permits may serve several waiters, so all are woken; those that find the count at 0 wait
    // again.
    m_cv.notify_all();
    return true;
}

long Semaphore::count() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_count;
}

}  // namespace base
