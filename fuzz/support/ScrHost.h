// A scripter with the window's side of the messages, for the targets that compile and run scripts:
// log lines are acknowledged at once, notices counted; waits pass on a fake clock.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ScrScripter.h"
#include "base/FakeClock.h"

namespace fuzzscr {

class Host : public base::MessageTarget {
public:
    explicit Host(CScrScripter& s) : m_scripter(s) {}
    bool post(base::MessageId id, std::uintptr_t, std::intptr_t) override {
        if (id == base::registerMessage("ScripterT0FuncCall")) {
            m_scripter.ScrLogWMProcessed();
            return true;
        }
        std::lock_guard<std::mutex> g(m_mutex);
        ++m_notices;
        m_cv.notify_all();
        return true;
    }
    void waitNotice(int n) {
        std::unique_lock<std::mutex> lk(m_mutex);
        m_cv.wait(lk, [&] { return m_notices >= n; });
    }
    int notices() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_notices;
    }

private:
    CScrScripter& m_scripter;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_notices = 0;
};

struct Rig {
    // link: the node the script's commands go to; none ends a run at its first command.
    explicit Rig(COvraCore* link = nullptr)
        : clock(true), scope(clock), host(std::make_shared<Host>(scripter)) {
        scripter.SetCmdNMsgParams(host, base::registerMessage("ScripterNotification"));
        scripter.SetLogMessagingParams(host, base::registerMessage("ScripterT0FuncCall"));
        scripter.Engine().SetStepBudget(20000);
        if (link) scripter.AttachOvraCore(link);
    }
    base::FakeClock clock;
    base::ScopedClock scope;
    CScrScripter scripter;
    std::shared_ptr<Host> host;
};

}  // namespace fuzzscr
