// What the alarm worker and the progress window share: the text, position and range the worker
// leaves, the user's Cancel and the worker's end. Either side may come first.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "base/Event.h"

namespace sirelo {

class CAlarmProgressState {
public:
    // Worker: position and range at once; the text only when its lock is had within 500 ms.
    void SetProgress(const std::string& text, int position, int range);
    // Window: the text when its lock is had within 500 ms (false: keep the shown one this time).
    bool TakeText(std::string& text);
    int Position() const { return m_position.load(); }
    int Range() const { return m_range.load(); }

    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(); }
    // Worker: pauses ms, or less when the user cancels meanwhile; true when cancelled.
    bool PauseUnlessCancelled(long ms);
    // For an ovra::CancelScope: false once the user cancelled, so a wait on the node ends at once.
    const std::atomic<bool>* GoOn() const { return &m_goOn; }

    // Worker: its work is over; the window closes when it sees this, also before it first shows.
    void Finish();
    bool IsFinished() const { return m_finished.load(); }
    // True once the worker has finished, waiting at most limit (real time) for it.
    bool FinishedWithin(std::chrono::milliseconds limit);

private:
    base::Semaphore m_textLock{1, 1};
    std::string m_text;
    std::atomic<int> m_position{0};
    std::atomic<int> m_range{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_goOn{true};
    std::atomic<bool> m_finished{false};
    std::mutex m_pauseLock;
    std::condition_variable m_pauseEnd;  // also the worker's end
};

// The modal window that shows a state until the user cancels or the state is finished.
class AlarmProgressWindow {
public:
    virtual ~AlarmProgressWindow() = default;
    virtual void RunModal(CAlarmProgressState& state) = 0;
};

}  // namespace sirelo
