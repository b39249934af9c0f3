/*
 * Keeps a map from the caller's timer ids to the ids Qt hands out, so timers start, stop and fire
 * under the caller's own numbers.
 */
#include "ui/Timers.h"

#include <QTimerEvent>

namespace fw {

TimerPort::~TimerPort() {
    killAll();
}

unsigned TimerPort::setTimer(unsigned id, int periodMs) {
    if (id == 0) return 0;
    killTimer(id);
    const int qtId = QObject::startTimer(periodMs < 0 ? 0 : periodMs, Qt::PreciseTimer);
    if (qtId == 0) return 0;
    m_timers[id] = qtId;
    return id;
}

bool TimerPort::killTimer(unsigned id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return false;
    QObject::killTimer(it->second);
    m_timers.erase(it);
    return true;
}

void TimerPort::killAll() {
    for (auto& [id, qtId] : m_timers) QObject::killTimer(qtId);
    m_timers.clear();
}

void TimerPort::timerEvent(QTimerEvent* e) {
    for (auto& [id, qtId] : m_timers) {
        if (qtId == e->timerId()) {
            // Copied because the handler may kill or restart this very timer, which erases the map
            // entry id refers to; for the same reason the loop is left right after the call.
            const unsigned ours = id;
            if (m_handler) m_handler(ours);
            return;
        }
    }
    QObject::timerEvent(e);
}

}  // namespace fw
