#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Event.h"
#include "support/core/ScopedFakeClock.h"

using testsupport::ScopedFakeClock;

TEST(Event, TimedWaitExpiresOnFakeClockWithoutRealSleep) {
    ScopedFakeClock fc;
    base::Event e(true, false);
    const auto realStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.wait(60'000));
    EXPECT_GE(fc.clock().elapsedMs(), 60'000);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
}

TEST(Event, ManualResetStaysSignalledForAllWaiters) {
    ScopedFakeClock fc;
    base::Event e(true, false);
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_TRUE(e.wait(0));
    e.reset();
    EXPECT_FALSE(e.wait(0));
}

TEST(Event, AutoResetReleasesOneWaiter) {
    ScopedFakeClock fc;
    base::Event e(false, true);
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(10));
}

TEST(Event, SetFromAnotherThreadEndsWait) {
    ScopedFakeClock fc(false);  // time moves only when told: the wait must end by the set
    base::Event e(false, false);
    std::thread t([&] { e.set(); });
    EXPECT_TRUE(e.wait(1000));
    t.join();
    EXPECT_EQ(fc.clock().elapsedMs(), 0);
}

TEST(Event, ManualClockAdvanceEndsWait) {
    ScopedFakeClock fc(false);
    base::Event e(true, false);
    std::atomic<bool> done{false};
    bool result = true;
    std::thread t([&] {
        result = e.wait(500);
        done = true;
    });
    // The waiter ends only once the clock has moved 500 ms past its own start.
    while (!done) {
        fc.clock().advance(base::Millis(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t.join();
    EXPECT_FALSE(result);
    EXPECT_GE(fc.clock().elapsedMs(), 500);
}

TEST(Semaphore, CountsAndRespectsMaximum) {
    ScopedFakeClock fc;
    base::Semaphore s(1, 2);
    EXPECT_TRUE(s.acquire(0));
    EXPECT_FALSE(s.acquire(100));
    EXPECT_TRUE(s.release(2));
    EXPECT_FALSE(s.release(1));
    EXPECT_EQ(s.count(), 2);
    EXPECT_FALSE(s.release(0));
}

TEST(Semaphore, ReleaseFromAnotherThreadWakesAcquire) {
    ScopedFakeClock fc(false);
    base::Semaphore s(0, 1);
    std::thread t([&] { s.release(); });
    EXPECT_TRUE(s.acquire(base::kInfinite));
    t.join();
}

TEST(FakeClock, SleepAdvancesInstantly) {
    ScopedFakeClock fc;
    base::sleepMs(45'000);
    EXPECT_EQ(fc.clock().elapsedMs(), 45'000);
    EXPECT_EQ(fc.clock().sleptMs(), 45'000);
}

// A calendar stood still dates now and every earlier instant of the process clock alike, however far
// the process clock runs; let go, it dates by the computer's clock again.
TEST(FakeClock, AStillCalendarDatesEveryInstantAlike) {
    ScopedFakeClock fc;
    const std::int64_t read = base::nowMs();
    {
        base::ScopedStillWallTime still(1927857906);
        base::sleepMs(90'000);
        EXPECT_EQ(base::wallNow(), 1927857906);
        EXPECT_EQ(base::wallTimeOfMs(read), 1927857906);
        EXPECT_EQ(base::wallSecondsSince(read), 0);
    }
    EXPECT_NEAR(static_cast<double>(base::wallNow()), static_cast<double>(std::time(nullptr)), 1.0);
    EXPECT_EQ(base::wallSecondsSince(read), 90);
}

// Held still, a run's pauses pass at once while its wait lasts until it is ended: a wait for a
// silent node outlasts any load, and the steps before it still reach it.
TEST(Event, HeldStillSleepsPassAndWaitsLastUntilEnded) {
    ScopedFakeClock fc;
    fc.clock().holdStill();
    base::Event e(false, false);
    std::atomic<bool> slept{false};
    std::thread t([&] {
        base::clock().sleepFor(base::Millis(500));
        slept = true;
        EXPECT_TRUE(e.wait(1000));
    });
    while (!fc.clock().anyWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(slept);
    // However long the test thread is kept from running, the wait's second never passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fc.clock().anyWaiting());
    EXPECT_EQ(fc.clock().elapsedMs(), 0);
    e.set();
    t.join();
    fc.clock().setAutoAdvance(true);
    base::clock().sleepFor(base::Millis(10));
    EXPECT_EQ(fc.clock().elapsedMs(), 10);
}

// Stopped while other threads wait and sleep on it with time running, the clock moves no more: a
// thread that saw time running just before the stop does not move it afterwards. A test that stops
// time to make a wait on a silent node last until its Cancel relies on this, however busy the machine.
TEST(FakeClock, StoppedItMovesNoMoreWhateverOtherThreadsSawBefore) {
    struct Stop {
        const char* name;
        bool sleepsPass;  // held still (sleeps pass) rather than stopped (sleeps wait)
    };
    for (const Stop& stop : {Stop{"stopped", false}, Stop{"held still", true}}) {
        SCOPED_TRACE(stop.name);
        for (int round = 0; round < 30; ++round) {
            ScopedFakeClock fc;
            std::atomic<bool> done{false};
            std::atomic<int> moves{0};
            std::vector<std::thread> threads;
            // Each wait ends by moving time to its deadline, which wakes the others' waits at once.
            for (int i = 0; i < 3; ++i)
                threads.emplace_back([&] {
                    std::mutex m;
                    std::condition_variable cv;
                    std::unique_lock<std::mutex> lk(m);
                    while (!done) {
                        fc.clock().waitFor(lk, cv, base::Millis(1000), [&] { return done.load(); });
                        ++moves;
                    }
                });
            threads.emplace_back([&] {
                while (!done) base::clock().sleepFor(base::Millis(1000));
            });
            while (moves < 20) std::this_thread::yield();
            if (stop.sleepsPass)
                fc.clock().holdStill();
            else
                fc.clock().setAutoAdvance(false);
            const std::int64_t stoppedAt = fc.clock().elapsedMs();
            done = true;
            // Stopped, a sleep waits for time that never comes: holding still ends it without moving time.
            if (!stop.sleepsPass) fc.clock().holdStill();
            for (auto& t : threads) t.join();
            ASSERT_EQ(fc.clock().elapsedMs(), stoppedAt) << "round " << round;
        }
    }
}
