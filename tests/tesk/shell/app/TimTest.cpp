#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "shell/app/Tim.h"
#include "support/core/ScopedFakeClock.h"

namespace {

class Recorder : public CBaseTimer {
public:
    std::function<void(unsigned)> onCall;

    void OnTimer(unsigned id) override {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_calls.push_back(id);
        }
        if (onCall) onCall(id);
        m_cv.notify_all();
    }
    std::vector<unsigned> calls() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_calls;
    }
    // A safety limit only: the service runs on the fake clock, so this returns almost at once.
    bool waitForCalls(std::size_t n) {
        std::unique_lock<std::mutex> lk(m_mutex);
        return m_cv.wait_for(lk, std::chrono::seconds(20), [&] { return m_calls.size() >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<unsigned> m_calls;
};

// One simulated second: the tick pass, then the dispatch pass it would wake.
void second(CTim& t) {
    t.Tick();
    t.DispatchExpired();
}

TEST(Tim, PeriodFiveCallsEveryFifthSecond) {
    CTim t;
    Recorder r;
    unsigned id = 0;
    ASSERT_EQ(t.Register(5, &r, &id), 0);
    EXPECT_EQ(id, 1u);
    int left = -1;
    t.GetCountdown(id, &left);
    EXPECT_EQ(left, 5);
    for (int s = 1; s <= 4; ++s) second(t);
    EXPECT_TRUE(r.calls().empty());
    t.GetCountdown(id, &left);
    EXPECT_EQ(left, 1);
    second(t);
    EXPECT_EQ(r.calls(), std::vector<unsigned>{id});
    t.GetCountdown(id, &left);
    EXPECT_EQ(left, 5);
    for (int s = 1; s <= 5; ++s) second(t);
    EXPECT_EQ(r.calls().size(), 2u);
}

TEST(Tim, PeriodZeroCallsAtEveryTick) {
    CTim t;
    Recorder r;
    unsigned id = 0;
    t.Register(0, &r, &id);
    for (int s = 0; s < 3; ++s) second(t);
    EXPECT_EQ(r.calls().size(), 3u);
}

TEST(Tim, MissedDispatchIsServedLater) {
    CTim t;
    Recorder r;
    unsigned id = 0;
    t.Register(1, &r, &id);
    t.Tick();
    t.Tick();  // still due: stays at 0
    int left = -1;
    t.GetCountdown(id, &left);
    EXPECT_EQ(left, 0);
    t.DispatchExpired();
    EXPECT_EQ(r.calls().size(), 1u);
}

TEST(Tim, TwoTimersOfOneClientCarryTheirOwnIds) {
    CTim t;
    Recorder r;
    unsigned a = 0, b = 0;
    t.Register(2, &r, &a);
    t.Register(3, &r, &b);
    EXPECT_EQ(b, a + 1);
    for (int s = 1; s <= 6; ++s) second(t);
    EXPECT_EQ(r.calls(), (std::vector<unsigned>{a, b, a, a, b}));
}

TEST(Tim, UnknownIdsAreHarmless) {
    CTim t;
    Recorder r;
    unsigned id = 0;
    t.Register(4, &r, &id);
    EXPECT_EQ(t.Unregister(99), 0);
    int left = 1234;
    t.GetCountdown(99, &left);
    EXPECT_EQ(left, 1234);
    EXPECT_EQ(t.Unregister(id), 0);
    EXPECT_EQ(t.TimerCount(), 0u);
    // Ids are not reused.
    unsigned again = 0;
    t.Register(4, &r, &again);
    EXPECT_EQ(again, id + 1);
}

TEST(Tim, ClientMayRegisterAndUnregisterFromItsCallback) {
    CTim t;
    Recorder r;
    Recorder other;
    unsigned first = 0, second_ = 0, added = 0;
    t.Register(1, &r, &first);
    t.Register(1, &other, &second_);
    r.onCall = [&](unsigned id) {
        t.Unregister(id);       // itself
        t.Unregister(second_);  // a timer due in this same pass: must not be called
        t.Register(2, &r, &added);
    };
    second(t);
    EXPECT_EQ(r.calls(), std::vector<unsigned>{first});
    EXPECT_TRUE(other.calls().empty());
    EXPECT_EQ(t.TimerCount(), 1u);
    r.onCall = nullptr;
    second(t);
    second(t);
    EXPECT_EQ(r.calls(), (std::vector<unsigned>{first, added}));
}

TEST(TimThreads, DispatchesOnTheFakeClockAndStopsCleanly) {
    testsupport::ScopedFakeClock fake;
    Recorder r;
    auto t = std::make_unique<CTim>();
    ASSERT_EQ(t->Start(), 0);
    unsigned id = 0;
    t->Register(3, &r, &id);
    ASSERT_TRUE(r.waitForCalls(3));
    for (unsigned c : r.calls()) EXPECT_EQ(c, id);
    // Deleting the service with the timer still registered ends both threads; no call comes after.
    t.reset();
    const auto n = r.calls().size();
    fake.clock().advance(std::chrono::seconds(10));
    EXPECT_EQ(r.calls().size(), n);
}

TEST(TimThreads, RegisteringFromInsideACallbackDoesNotDeadlock) {
    testsupport::ScopedFakeClock fake;
    // The service is declared last: it ends (and stops calling) before anything it calls dies.
    Recorder r;
    Recorder late;
    unsigned first = 0;
    CTim t;
    ASSERT_EQ(t.Start(), 0);
    r.onCall = [&](unsigned id) {
        if (id != first) return;
        t.Unregister(id);
        unsigned x = 0;
        t.Register(1, &late, &x);
    };
    t.Register(1, &r, &first);
    ASSERT_TRUE(late.waitForCalls(2));
    EXPECT_EQ(r.calls().size(), 1u);
}

TEST(TimThreads, DeletingTheServiceDuringACallEndsItOnceTheCallReturns) {
    testsupport::ScopedFakeClock fake;
    Recorder r;
    std::promise<void> inside, release;
    std::shared_future<void> released = release.get_future().share();
    auto t = std::make_unique<CTim>();
    ASSERT_EQ(t->Start(), 0);
    r.onCall = [&](unsigned id) {
        // Nothing is due afterwards, so only the request to end can wake the dispatcher again.
        t->Unregister(id);
        inside.set_value();
        released.wait();
    };
    unsigned id = 0;
    t->Register(1, &r, &id);
    ASSERT_EQ(inside.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    std::atomic<bool> deleting{false};
    std::promise<void> deleted;
    std::thread killer([&] {
        deleting = true;
        t.reset();
        deleted.set_value();
    });
    while (!deleting) std::this_thread::yield();
    // Let the destructor ask the dispatcher to end while the call is still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
    // A hang fails here: the joinable killer ends the test program instead of blocking it.
    ASSERT_EQ(deleted.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    killer.join();
    EXPECT_EQ(r.calls(), std::vector<unsigned>{id});
}

TEST(TimThreads, UnregisterFromAnotherThreadWaitsForARunningCall) {
    testsupport::ScopedFakeClock fake;
    Recorder r;
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    CTim t;
    ASSERT_EQ(t.Start(), 0);
    r.onCall = [&](unsigned) {
        std::unique_lock<std::mutex> lk(m);
        inside = true;
        cv.notify_all();
        cv.wait(lk, [&] { return release; });
    };
    unsigned id = 0;
    t.Register(1, &r, &id);
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(20), [&] { return inside; }));
    }
    std::atomic<bool> done{false};
    std::thread other([&] {
        t.Unregister(id);
        done = true;
    });
    // While the call runs the removal cannot finish; once it may, the client is never called again.
    EXPECT_FALSE(done.load());
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    other.join();
    EXPECT_TRUE(done.load());
    const auto n = r.calls().size();
    fake.clock().advance(std::chrono::seconds(5));
    EXPECT_EQ(r.calls().size(), n);
}

// A client whose first call may be held until released, and whose calls may cancel their timer.
class Gate : public CBaseTimer {
public:
    enum : int { kCancelItself = 1, kHoldFirst = 2 };
    CTim* service = nullptr;
    // Read once per call, so that a call sees the whole of a change or none of it.
    std::atomic<int> mode{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> released{false};

    void OnTimer(unsigned id) override {
        const int m = mode;
        if ((m & kHoldFirst) && !inside.exchange(true))
            while (!released) std::this_thread::yield();
        if (m & kCancelItself) service->Unregister(id);
    }
};

// Timers registered, ticked and cancelled, and the service deleted, in random orders and at random
// moments of the dispatcher's work (also just as a call returns to a dispatcher already woken again):
// every delete ends. With no timer left only the request to end can wake the dispatcher, so a lost
// request would leave the delete waiting for ever.
TEST(TimThreads, DeletingAtAnyMomentOfItsWorkEnds) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto spin = [](int n) {
        for (volatile int i = 0; i < n; i = i + 1) {
        }
    };

    // A safety limit only: a delete that ends takes far less. A hung one gets a timer registered under
    // it, whose next tick wakes the dispatcher, so the test fails instead of hanging.
    std::mutex m;
    std::condition_variable cv;
    CTim* deleting = nullptr;
    int rounds = 0, hungAt = -1;
    bool finished = false;
    Recorder spare;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lk(m);
        while (!finished) {
            const int seen = rounds;
            if (cv.wait_for(lk, std::chrono::seconds(20), [&] { return finished || rounds != seen; })) continue;
            if (!deleting) continue;
            hungAt = rounds;
            unsigned id = 0;
            deleting->Register(0, &spare, &id);
        }
    });

    constexpr int kRounds = 8000;
    for (int round = 0; round < kRounds && hungAt < 0; ++round) {
        Gate client;
        auto t = std::make_unique<CTim>();
        client.service = t.get();
        if (t->Start() != 0) {
            ADD_FAILURE() << "the service did not start";
            break;
        }
        std::vector<unsigned> ids;
        for (int n = pick(1, 3); n > 0; --n) {
            unsigned id = 0;
            t->Register(static_cast<unsigned>(pick(0, 1)), &client, &id);
            ids.push_back(id);
        }
        // From here only: the dispatcher makes a first pass as it starts, which registering waits for, and
        // a call held then would hold the registering. Mostly every timer ends itself, so that nothing
        // else is left to wake the dispatcher.
        const bool hold = pick(0, 3) != 0;
        client.mode = (pick(0, 4) != 0 ? Gate::kCancelItself : 0) | (hold ? Gate::kHoldFirst : 0);
        t->Tick();
        if (hold) {
            while (!client.inside) std::this_thread::yield();
            // Due again while the call runs: the dispatcher wakes again at once when it returns.
            t->Tick();
            client.released = true;
        }
        spin(pick(0, 1500));
        // Registering waits for a dispatch pass under way to end.
        if (pick(0, 3) == 0) {
            unsigned id = 0;
            t->Register(static_cast<unsigned>(pick(0, 1)), &client, &id);
            ids.push_back(id);
        }
        if (pick(0, 3) == 0)
            for (unsigned id : ids) t->Unregister(id);
        {
            std::lock_guard<std::mutex> g(m);
            deleting = t.get();
        }
        t.reset();
        {
            std::lock_guard<std::mutex> g(m);
            deleting = nullptr;
            ++rounds;
        }
        cv.notify_all();
    }
    {
        std::lock_guard<std::mutex> g(m);
        finished = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_EQ(hungAt, -1) << "the delete of round " << hungAt << " waited for ever";
}

}  // namespace
