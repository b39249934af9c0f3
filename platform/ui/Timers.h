// Window timers by id, as the pages and dialogs number them; precise enough for a 1 ms period.
#pragma once
#include <QObject>
#include <functional>
#include <map>

namespace fw {

class TimerPort : public QObject {
public:
    using Handler = std::function<void(unsigned id)>;
    explicit TimerPort(QObject* owner, Handler h = {}) : QObject(owner), m_handler(std::move(h)) {}
    ~TimerPort() override;

    void setHandler(Handler h) { m_handler = std::move(h); }
    // Starts or restarts timer id; returns id, 0 when it could not be created.
    unsigned setTimer(unsigned id, int periodMs);
    bool killTimer(unsigned id);
    void killAll();
    bool isRunning(unsigned id) const { return m_timers.count(id) != 0; }

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    Handler m_handler;
    std::map<unsigned, int> m_timers;  // our id -> Qt id
};

}  // namespace fw
