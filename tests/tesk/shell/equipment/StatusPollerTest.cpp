#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "NodeModel/Qel.h"
#include "shell/equipment/StatusPoller.h"
#include "support/core/ScopedFakeClock.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class FakeHost : public CEqvStatusPoller::Host {
public:
    bool RefreshStatus() override {
        ++reads;
        lockHeld = model.IsLockedByMe();
        if (poller) textDuringRead = poller->GetStatusText();
        std::unique_lock<std::mutex> lk(m);
        inRead = true;
        cv.notify_all();
        cv.wait(lk, [this] { return !holdRead; });
        inRead = false;
        return true;
    }
    void PostRefreshment() override { ++posts; }
    CQel* Model() override { return &model; }
    bool KeepAliveOn() override { return ledFlash; }
    bool SendKeepAlive() override {
        ++sends;
        return sendOk;
    }
    void ReopenLink() override { ++reopens; }

    void release() {
        {
            std::lock_guard<std::mutex> g(m);
            holdRead = false;
        }
        cv.notify_all();
    }

    CQel model;
    CEqvStatusPoller* poller = nullptr;
    std::atomic<int> reads{0}, posts{0}, sends{0}, reopens{0};
    std::atomic<bool> lockHeld{false};
    std::string textDuringRead;
    bool ledFlash = true;
    bool sendOk = true;
    std::mutex m;
    std::condition_variable cv;
    bool holdRead = false;
    bool inRead = false;
};

class StatusPollerTest : public ::testing::Test {
protected:
    testsupport::ScopedFakeClock fake{false};
    void advance(int s) { fake.clock().advance(seconds(s)); }
    FakeHost host;
};

TEST_F(StatusPollerTest, CountsDownThenReadsUnderTheModelLock) {
    CEqvStatusPoller p(&host, 10, false, false);
    host.poller = &p;
    p.SetEnabled(true);
    for (int left = 10; left >= 1; --left) {
        EXPECT_FALSE(p.Cycle());
        EXPECT_EQ(p.GetStatusText(), std::to_string(left) + (left == 1 ? " second" : " seconds"));
        advance(1);
    }
    EXPECT_TRUE(p.Cycle());
    EXPECT_EQ(host.reads, 1);
    EXPECT_EQ(host.posts, 1);
    EXPECT_TRUE(host.lockHeld);
    EXPECT_EQ(host.textDuringRead, "refreshing now...");
    // The lock is free again and the countdown starts over.
    CSingleLock* lock = nullptr;
    host.model.LockNE(lock);
    host.model.UnLockNE(lock);
    EXPECT_FALSE(p.Cycle());
    EXPECT_EQ(p.GetStatusText(), "10 seconds");
}

TEST_F(StatusPollerTest, DisabledPollerNeverReadsButKeepsTheLinkAlive) {
    CEqvStatusPoller p(&host, 10, false, false);
    p.SetEnabled(false);
    advance(100);
    for (int i = 0; i < 300; ++i) p.Cycle();
    EXPECT_EQ(host.sends, 0);
    EXPECT_EQ(p.GetStatusText(), "refresh disabled");
    p.Cycle();  // cycle 301
    EXPECT_EQ(host.sends, 1);
    EXPECT_EQ(p.KeepAliveCycles(), 0);
    for (int i = 0; i < 301; ++i) p.Cycle();
    EXPECT_EQ(host.sends, 2);
    EXPECT_EQ(host.reads, 0);
}

TEST_F(StatusPollerTest, WithLedFlashOffCyclesCountAndResetWithoutSending) {
    host.ledFlash = false;
    CEqvStatusPoller p(&host, 10, false, false);
    for (int i = 0; i < 301; ++i) p.Cycle();
    EXPECT_EQ(p.KeepAliveCycles(), 0);
    EXPECT_EQ(host.sends, 0);
}

TEST_F(StatusPollerTest, KeepAliveGoesOutBeforeEveryReadAndAFailureReopensTheLink) {
    host.sendOk = false;
    CEqvStatusPoller p(&host, 10, false, false);
    p.SetEnabled(true);
    p.MakeDue();
    EXPECT_TRUE(p.Cycle());
    EXPECT_EQ(host.sends, 1);
    EXPECT_EQ(host.reopens, 1);
    EXPECT_EQ(host.reads, 1);
    // Forced from the Refresh command: sends whatever the count.
    p.KeepAlive(true);
    EXPECT_EQ(host.sends, 2);
}

TEST_F(StatusPollerTest, DueAtConstructionReadsAtOnce) {
    CEqvStatusPoller p(&host, 30, true, false);
    EXPECT_TRUE(p.IsEnabled());
    EXPECT_EQ(p.GetRemainingSeconds(), 0);
    EXPECT_TRUE(p.Cycle());
    EXPECT_EQ(host.reads, 1);
}

TEST_F(StatusPollerTest, ARequestedReadRunsAlsoWhileDisabled) {
    CEqvStatusPoller p(&host, 30, false, false);
    p.SetEnabled(false);
    p.RequestRead();
    EXPECT_TRUE(p.Cycle());
    EXPECT_FALSE(p.Cycle());
    EXPECT_EQ(host.reads, 1);
}

TEST_F(StatusPollerTest, PeriodIsClampedSoReadsNeverRunBackToBack) {
    const std::pair<int, int> cases[] = {{0, 10}, {5, 10}, {10, 10}, {600, 600}, {3600, 3600}, {4000, 3600}, {-1, -1}};
    CEqvStatusPoller p(&host, 30, false, false);
    for (auto [given, kept] : cases) {
        p.SetPeriod(given);
        EXPECT_EQ(p.GetPeriod(), kept) << given;
    }
    // A stored period of 0 does not make every cycle read.
    CEqvStatusPoller zero(&host, 0, false, false);
    zero.SetEnabled(true);
    zero.MakeDue();
    EXPECT_TRUE(zero.Cycle());
    EXPECT_FALSE(zero.Cycle());
    EXPECT_EQ(host.reads, 1);
    // A negative period counts nothing and never reads.
    zero.SetPeriod(-5);
    advance(1000);
    EXPECT_FALSE(zero.Cycle());
    EXPECT_EQ(zero.GetStatusText(), "0 seconds");
}

// The poller's own thread: a read in progress holds the lock; suspending waits for it with the
// window pumped, and the destructor joins the thread.
TEST(StatusPollerThread, SuspendWaitsForAReadInProgressWhileTheWindowIsPumped) {
    testsupport::ScopedFakeClock fake(true);
    FakeHost host;
    host.holdRead = true;
    {
        CEqvStatusPoller p(&host, 10, false, true);
        host.poller = &p;
        p.SetEnabled(true);
        p.MakeDue();
        {
            std::unique_lock<std::mutex> lk(host.m);
            ASSERT_TRUE(host.cv.wait_for(lk, seconds(10), [&] { return host.inRead; }));
        }
        EXPECT_TRUE(p.IsBusy());
        p.SetEnabled(false);
        int pumps = 0;
        const bool idle = p.WaitIdle(
            [&] {
                if (++pumps == 3) host.release();
            },
            10000);
        EXPECT_TRUE(idle);
        EXPECT_GE(pumps, 3);
        EXPECT_FALSE(p.IsBusy());
        EXPECT_TRUE(host.lockHeld);
    }
    EXPECT_EQ(host.reads, 1);
}

TEST(StatusPollerThread, WaitIdleGivesUpAfterItsLimit) {
    testsupport::ScopedFakeClock fake(true);
    FakeHost host;
    host.holdRead = true;
    CEqvStatusPoller p(&host, 10, true, true);
    host.poller = &p;
    {
        std::unique_lock<std::mutex> lk(host.m);
        ASSERT_TRUE(host.cv.wait_for(lk, seconds(10), [&] { return host.inRead; }));
    }
    EXPECT_FALSE(p.WaitIdle({}, 30));
    host.release();
}

}  // namespace
