#include "AlarmProgressState.h"

#include <chrono>

namespace sirelo {

void CAlarmProgressState::SetProgress(const std::string& text, int position, int range) {
    m_position = position;
    m_range = range;
    std::unique_lock<std::timed_mutex> lock(m_textLock, std::defer_lock);
    if (lock.try_lock_for(std::chrono::milliseconds(500))) m_text = text;
}

bool CAlarmProgressState::TakeText(std::string& text) {
    std::unique_lock<std::timed_mutex> lock(m_textLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(500))) return false;
    text = m_text;
    return true;
}

}  // namespace sirelo
