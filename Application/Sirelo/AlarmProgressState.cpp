/*
 * Keeps the state through which a worker thread reports progress and a window answers with a
 * cancel. Position, range and flags are atomics that can be read without a lock, while the text is
 * a string and goes through a semaphore with a time limit, so neither side can hang on the other.
 * Cancel and Finish set their flags under one mutex and wake one condition variable, on which both
 * timed waits sleep. No method clears either flag, so an object serves a single run.
 */
#include "AlarmProgressState.h"

#include "base/Clock.h"

namespace sirelo {

void CAlarmProgressState::SetProgress(const std::string& text, int position, int range) {
    // Stored before the lock is tried, so the bar still moves when the text is skipped. The three
    // values are not one snapshot: a reader may see the new position beside the old text for a
    // moment.
    m_position = position;
    m_range = range;
    // Giving up loses only this text; the next call brings a newer one. The early return must not
    // release, since nothing was acquired.
    if (!m_textLock.acquire(500)) return;
    m_text = text;
    m_textLock.release();
}

void CAlarmProgressState::Cancel() {
    {
        // The flags change under the mutex that the waiters hold while they test them. Without it,
        // a cancel falling between a waiter's test and its sleep would be missed, and the pause
        // would run its full time.
        std::lock_guard<std::mutex> g(m_pauseLock);
        m_cancelled = true;
        // The inverse of m_cancelled, kept as a flag of its own because GoOn() hands out its
        // address, and a wait elsewhere can then poll it directly. The two must change together.
        m_goOn = false;
    }
    // Wakes every waiter because FinishedWithin sleeps on the same condition variable; waking just
    // one could pick that one and leave the pausing worker asleep.
    m_pauseEnd.notify_all();
}

void CAlarmProgressState::Finish() {
    {
        // Same lock as in Cancel, so that FinishedWithin cannot miss the end between its test and
        // its sleep.
        std::lock_guard<std::mutex> g(m_pauseLock);
        m_finished = true;
    }
    m_pauseEnd.notify_all();
}

bool CAlarmProgressState::FinishedWithin(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lk(m_pauseLock);
    // The predicate is tested before sleeping, so a worker that has already finished gives true at
    // once. A wake-up from Cancel does not end this wait: the flag is tested again and the wait
    // goes on for the rest of the limit. At the limit the result is the flag's value at that
    // moment.
    return m_pauseEnd.wait_for(lk, limit, [this] { return m_finished.load(); });
}

bool CAlarmProgressState::PauseUnlessCancelled(long ms) {
    std::unique_lock<std::mutex> lk(m_pauseLock);
    // Waits through base::clock() and not the condition variable's own wait_for, unlike
    // FinishedWithin, which is bound to real time. The predicate looks at m_cancelled alone, so a
    // notify from Finish does not count as a cancel.
    return base::clock().waitFor(lk, m_pauseEnd, base::Millis(ms), [this] { return m_cancelled.load(); });
}

bool CAlarmProgressState::TakeText(std::string& text) {
    // On failure the caller's string is left untouched, so the window can go on showing what it
    // has.
    if (!m_textLock.acquire(500)) return false;
    text = m_text;
    m_textLock.release();
    return true;
}

}  // namespace sirelo
