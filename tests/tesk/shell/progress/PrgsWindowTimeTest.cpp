// When the progress window shows and how long its finished bar stays, on the fake clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "shell/progress/Prgs.h"
#include "support/core/ScopedFakeClock.h"
#include "support/qt/ModalGuard.h"
#include "tesk/ModalWatch.h"

namespace {

using namespace std::chrono_literals;

class TimedActor : public CQelProgressActor {
public:
    std::function<long(CQelProgressInfo&)> work;
    long ActRefresh(CQelProgressInfo& p) override {
        CQelProgressActor::ActRefresh(p);
        return work(p);
    }
    bool IsSendNeeded() override { return false; }
    bool IsRefreshNeeded() override { return true; }
};

class PrgsWindowTime : public ::testing::Test {
protected:
    void SetUp() override {
        CPrgsDlg::SetShowDelayMs(100);
        CPrgsDlg::SetEndHoldMs(300);
    }
    void TearDown() override {
        CPrgsDlg::SetShowDelayMs(100);
        CPrgsDlg::SetEndHoldMs(500);
    }
    // Work that moves the clock a millisecond at a time until its window shows (the clock passed
    // the delay), then takes afterShown more of the clock. -5 when the run was stopped meanwhile.
    std::function<long(CQelProgressInfo&)> shownFor(CPrgs& prgs, int afterShown) {
        return [this, &prgs, afterShown](CQelProgressInfo& p) {
            p.SetActionString("working", 4);
            const auto end = std::chrono::steady_clock::now() + 5s;
            while (!prgs.GetDialog().IsRunning() && std::chrono::steady_clock::now() < end) {
                clock.clock().advance(base::Millis(1));
                std::this_thread::sleep_for(1ms);
            }
            clock.clock().advance(base::Millis(afterShown));
            return p.GetContinueFlag() ? 0L : -5L;
        };
    }

    testsupport::ScopedFakeClock clock{false};
    fw::test::ModalGuard guard;
    tesktest::ModalWatch<CPrgsDlg> watch{[](CPrgsDlg&) {}};
};

TEST_F(PrgsWindowTime, QuickRunShowsNoWindowAndLeavesNothingForTheNext) {
    TimedActor actor;
    actor.work = [](CQelProgressInfo& p) {
        p.SetActionString("quick", 7);
        return -3L;
    };
    CPrgs prgs;
    prgs.SetActor(&actor);
    EXPECT_EQ(prgs.Refresh(), -3);
    EXPECT_EQ(prgs.Refresh(), -3);
    EXPECT_EQ(watch.count(), 0);
    // The sink ends as a shown run's: the bar is full.
    EXPECT_EQ(prgs.GetDialog().GetPgPosition(), 7);
    EXPECT_EQ(prgs.GetDialog().Bar()->value(), 7);
    EXPECT_EQ(prgs.GetDialog().LastHoldMs(), 0);

    // The quick runs' close messages don't end the next, slower run early.
    actor.work = shownFor(prgs, 1000);
    EXPECT_EQ(prgs.Refresh(), 0);
    EXPECT_GE(clock.clock().elapsedMs(), 1100);
}

TEST_F(PrgsWindowTime, WindowSeenBrieflyStaysForTheRestOfItsLeastTime) {
    struct Case {
        int afterShown;
        int hold;
    };
    // The window may have shown a step of the clock before the work saw it.
    for (const Case c : {Case{20, 280}, Case{250, 50}, Case{300, 0}, Case{5000, 0}}) {
        TimedActor actor;
        CPrgs prgs;
        actor.work = shownFor(prgs, c.afterShown);
        prgs.SetActor(&actor);
        EXPECT_EQ(prgs.Refresh(), 0) << c.afterShown;
        EXPECT_NEAR(prgs.GetDialog().LastHoldMs(), c.hold, 1) << c.afterShown;
    }
}

// Before its window is due the UI thread keeps serving its events: a call the worker posts runs while
// the run goes on, and the run that waited for it ends without a window.
TEST_F(PrgsWindowTime, EventsAreServedWhileTheWindowIsNotYetDue) {
    CPrgsDlg::SetShowDelayMs(1000);
    auto served = std::make_shared<std::atomic<bool>>(false);
    TimedActor actor;
    actor.work = [this, served](CQelProgressInfo&) {
        QMetaObject::invokeMethod(
            qApp, [served] { *served = true; }, Qt::QueuedConnection);
        // The clock moves a step at a time, far from the window's delay, until the call has run.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!*served && std::chrono::steady_clock::now() < end) {
            clock.clock().advance(base::Millis(1));
            std::this_thread::sleep_for(20ms);
        }
        return 0L;
    };
    CPrgs prgs;
    prgs.SetActor(&actor);
    EXPECT_EQ(prgs.Refresh(), 0);
    EXPECT_TRUE(*served);
    EXPECT_EQ(watch.count(), 0);
    EXPECT_LT(clock.clock().elapsedMs(), 1000);
}

}  // namespace
