// A progress actor whose work a test decides, and runs nested as the program starts them.
#pragma once
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "shell/progress/Prgs.h"

namespace tesktest {

// An actor whose work the test decides; records the thread it ran on.
class ScriptActor : public CQelProgressActor {
public:
    std::function<long(CQelProgressInfo&)> work = [](CQelProgressInfo&) { return 0L; };
    bool sendNeeded = true, refreshNeeded = true;
    int sends = 0, refreshes = 0;
    std::thread::id thread;

    long ActSend(CQelProgressInfo& p) override {
        CQelProgressActor::ActSend(p);
        ++sends;
        thread = std::this_thread::get_id();
        return work(p);
    }
    long ActRefresh(CQelProgressInfo& p) override {
        CQelProgressActor::ActRefresh(p);
        ++refreshes;
        thread = std::this_thread::get_id();
        return work(p);
    }
    bool IsSendNeeded() override { return sendNeeded; }
    bool IsRefreshNeeded() override { return refreshNeeded; }
};

// Runs outer; from inside its window, once its actor is at work, cancels it (or not) and runs inner to
// its end, as a re-read started from a posted message does. innerAsked turns true just before. The
// results of outer and inner.
inline std::pair<long, long> RunNested(CQelProgressActor& outer, const std::atomic<bool>& outerAtWork,
                                       CQelProgressActor& inner, bool cancelOuter,
                                       std::atomic<bool>* innerAsked = nullptr) {
    CPrgs outerRun;
    outerRun.SetActor(&outer);
    long innerResult = 0;
    QTimer::singleShot(0, [&] {
        // The outer actor is at work first: one cancelled before it began never runs at all.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!outerAtWork && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (cancelOuter) outerRun.GetDialog().CancelRun();
        if (innerAsked) *innerAsked = true;
        CPrgs innerRun;
        innerRun.SetActor(&inner);
        innerResult = innerRun.Refresh();
    });
    const long outerResult = outerRun.Refresh();
    return {outerResult, innerResult};
}

}  // namespace tesktest
