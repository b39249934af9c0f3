#include "AlarmProgressState.h"

namespace sirelo {

void CAlarmProgressState::SetProgress(const std::string& text, int position, int range) {
    m_position = position;
    m_range = range;
    if (!m_textLock.acquire(500)) return;
    m_text = text;
    m_textLock.release();
}

bool CAlarmProgressState::TakeText(std::string& text) {
    if (!m_textLock.acquire(500)) return false;
    text = m_text;
    m_textLock.release();
    return true;
}

}  // namespace sirelo
