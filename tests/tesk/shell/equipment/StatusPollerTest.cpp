#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "NodeModel/Qel.h"
#include "maintenance-tests/core/TstModel.h"
#include "ovra/OvraCore.h"
#include "shell/equipment/StatusPoller.h"
#include "support/core/FullListener.h"
#include "support/core/ScopedFakeClock.h"
#include "support/core/ThreadTimes.h"
#include "support/sim/SimLink.h"
#include "tesk/shell/equipment/LockStress.h"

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
        // A thread that wants the model lock cancels the keep-alive's wait for its answer.
        if (lockRequestDuringSend && poller) poller->Yield();
        return sendOk;
    }
    void ReopenLink() override {
        ++reopens;
        lockHeldAtReopen = model.IsLockedByMe();
    }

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
    std::atomic<bool> lockHeldAtReopen{false};
    bool lockRequestDuringSend = false;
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
    EXPECT_FALSE(host.lockHeldAtReopen);
    EXPECT_EQ(host.reads, 1);
    // Forced from the Refresh command: sends whatever the count.
    p.KeepAlive(true);
    EXPECT_EQ(host.sends, 2);
}

// A keep-alive the poller's own read sends fails; the link is re-opened once the model lock is
// let go (re-opening waits for the link behind other threads' commands). One cancelled because a
// thread wants the lock is no sign of a dead link: nothing is re-opened.
TEST_F(StatusPollerTest, AFailedKeepAliveReopensTheLinkOutsideTheLockAndACancelledOneNot) {
    struct Case {
        bool lockRequest;
        int reopens;
    };
    for (const Case c : {Case{false, 1}, Case{true, 0}}) {
        FakeHost h;
        h.sendOk = false;
        h.lockRequestDuringSend = c.lockRequest;
        CEqvStatusPoller p(&h, 10, false, false);
        h.poller = &p;
        p.SetEnabled(true);
        p.MakeDue();
        p.Cycle();
        EXPECT_EQ(h.sends, 1) << c.lockRequest;
        EXPECT_EQ(h.reopens, c.reopens) << c.lockRequest;
        EXPECT_FALSE(h.lockHeldAtReopen) << c.lockRequest;
        EXPECT_EQ(p.IsHeldBack(), c.lockRequest);
    }
}

// A status read gives way to a thread that wants the model lock: it sends no further status command
// to the node, so that thread waits for none of them, and the read counts as given up.
TEST_F(StatusPollerTest, AReadThatGaveWaySendsNoFurtherCommandToTheNode) {
    struct LinkHost : FakeHost {
        testsupport::SimLink link;
        std::vector<base::Result> results;
        base::Result ask(const char* command) {
            base::Result r = 0;
            link.send(command, &r);
            return r;
        }
        bool RefreshStatus() override {
            results.push_back(ask("m:4,1"));
            poller->Yield();
            results.push_back(ask("k:6,1,1,1,2,0"));
            return true;
        }
    } h;
    h.link.node().clearReceived();
    CEqvStatusPoller p(&h, 10, false, false);
    h.poller = &p;
    h.ledFlash = false;
    p.SetEnabled(true);
    p.MakeDue();
    EXPECT_FALSE(p.Cycle());
    EXPECT_EQ(h.results, (std::vector<base::Result>{base::kOk, ovra::kCancelledBeforeSend}));
    EXPECT_EQ(h.link.node().received(), std::vector<std::string>{"m:4,1"});
    EXPECT_TRUE(p.IsHeldBack());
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

// A status read of a node that stopped answering: it ends when its wait is cancelled or, much
// later, when the link gives up (counted: the UI thread must never wait that out).
class SilentNodeHost : public CEqvStatusPoller::Host {
public:
    bool RefreshStatus() override {
        const auto end = std::chrono::steady_clock::now() + seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            if (ovra::CancelScope::Cancelled()) return false;
            std::this_thread::sleep_for(milliseconds(1));
        }
        ++gaveUpOnTheNode;
        return false;
    }
    void PostRefreshment() override {}
    CQel* Model() override { return &model; }
    bool KeepAliveOn() override { return false; }
    bool SendKeepAlive() override { return true; }
    void ReopenLink() override {}

    CQel model;  // made on the test's thread: its UI thread
    std::atomic<int> gaveUpOnTheNode{0};
};

// The UI thread wants the model lock while a scanner holds it for a silent node and the poller,
// due meanwhile, queues for it: the scanner gives way, the UI thread has the lock next, and no
// read of the silent node runs to its end while the UI thread waits.
TEST(StatusPollerLock, TheUiThreadHasTheLockBeforeAPollerThatQueuedForItWhileItWaited) {
    SilentNodeHost host;
    CQel& model = host.model;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        CEqvStatusPoller poller(&host, 10, true, false);
        std::atomic<bool> scanGoOn{true}, scanHolds{false}, stop{false};
        std::thread scanner([&] {
            model.AddYieldFlag(&scanGoOn);
            CSingleLock* lock = nullptr;
            if (model.LockNEWhile(lock, scanGoOn)) {
                scanHolds = true;
                {
                    const ovra::CancelScope cancel(&scanGoOn);
                    while (!ovra::CancelScope::Cancelled()) std::this_thread::sleep_for(milliseconds(1));
                }
                // The poller queues behind the waiting UI thread before the scanner lets go.
                const auto end = std::chrono::steady_clock::now() + seconds(2);
                while (model.LockWaiters() < 2 && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(milliseconds(1));
                model.UnLockNE(lock);
            }
            model.RemoveYieldFlag(&scanGoOn);
        });
        while (!scanHolds) std::this_thread::sleep_for(milliseconds(1));
        std::thread pollerThread([&] {
            while (!stop) {
                if (poller.IsHeldBack()) poller.Resume();
                poller.RequestRead();
                poller.Cycle();
            }
        });
        CSingleLock* lock = nullptr;
        ASSERT_NE(model.LockNE(lock), nullptr);
        EXPECT_EQ(host.gaveUpOnTheNode, 0);
        model.UnLockNE(lock);
        stop = true;
        poller.Stop();
        pollerThread.join();
        scanner.join();
    }
}

// A node that answers at once, then falls silent: a command to it then waits until its wait is
// cancelled or, much later, the link gives up.
struct StressNode {
    std::atomic<bool> silent{false};
    bool Command() {
        if (!silent) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return true;
        }
        const auto end = std::chrono::steady_clock::now() + seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            if (ovra::CancelScope::Cancelled()) return false;
            std::this_thread::sleep_for(milliseconds(1));
        }
        return false;
    }
};

// The node's network address, which takes no connection once the node is gone: its link's re-open
// waits for a connect that never completes, until it gives up or its Cancel ends it.
struct StressAddress {
    StressAddress() {
        CString address = listener.Address();
        EXPECT_EQ(link.ConnectToNode(address, nullptr), base::kOk);
        listener.Fill();
    }
    testsupport::FullListener listener;
    COvraCore link;
};

class StressHost : public CEqvStatusPoller::Host {
public:
    explicit StressHost(StressNode& n) : node(n) {}
    bool RefreshStatus() override { return node.Command() && node.Command(); }
    void PostRefreshment() override {}
    CQel* Model() override { return &model; }
    bool KeepAliveOn() override { return true; }
    bool SendKeepAlive() override { return node.Command(); }
    void ReopenLink() override {
        reopening = true;
        if (ovra::wasCancelled(address.link.ReopenConnection(-1, -1))) ++reopensCut;
    }
    StressNode& node;
    StressAddress address;
    std::atomic<bool> reopening{false};
    std::atomic<int> reopensCut{0};
    CQel model;  // made on the test's thread: its UI thread
};

// An equipment window's poller with "LED flash" on, as a close finds it: its keep-alive between two
// reads is under way, or the re-open after a keep-alive that failed (gone: the node's link is cut and
// every command fails at once), between two reads or after one.
class KeepAliveHost : public StressHost {
public:
    using StressHost::StressHost;
    bool RefreshStatus() override { return !gone && StressHost::RefreshStatus(); }
    bool SendKeepAlive() override {
        sending = true;
        if (gone) return false;
        const bool ok = node.Command();
        if (!ok && ovra::CancelScope::Cancelled()) ++cut;
        return ok;
    }
    std::atomic<bool> sending{false};
    std::atomic<bool> gone{false};
    std::atomic<int> cut{0};
};

// The whole lock protocol at random moments: the poller with its keep-alive, two window scanners,
// progress runs waiting for the model before their actor (some cancelled in that wait),
// the UI thread's lock requests and its closes of another poller whose keep-alive is under way, over
// a node that falls silent a third of the way through. The UI thread is never blocked long for the
// lock nor for a close (its own blocked time, not the wall time of a loaded machine).
TEST(StatusPollerLock, TheUiThreadNeverWaitsOutASilentNodeWhateverTheOrderOfThePollerScannersAndKeepAlive) {
    StressNode node;
    StressHost host(node);
    CQel& model = host.model;
    std::atomic<bool> stop{false};
    CEqvStatusPoller poller(&host, 10, true, false);
    // The forced keep-alive of a Refresh runs under its progress run's Cancel.
    std::atomic<bool> refreshGoOn{true};
    std::thread pollerThread = lockstress::PollerLoop(poller, stop, [&](std::mt19937& random) {
        if (random() % 4 == 0) {
            const ovra::CancelScope refresh(&refreshGoOn);
            poller.KeepAlive(true);
        }
    });
    std::thread scanner1 = lockstress::Scanner(model, stop, 2u, [&] { node.Command(); });
    std::thread scanner2 = lockstress::Scanner(model, stop, 3u, [&] { node.Command(); });
    // Progress runs waiting for the model before their actor starts, some cancelled in that wait:
    // the wait never keeps the lock, nor takes it from the waiting UI thread.
    std::atomic<int> runsFreed{0}, runsLeftHolding{0};
    std::thread runs([&] {
        std::mt19937 random(5);
        while (!stop) {
            std::atomic<bool> goOn{true};
            const bool cancelInWait = random() % 3 == 0;
            const bool freed = model.WaitUntilFree(goOn, [&] {
                if (cancelInWait) goOn = false;
            });
            if (freed) ++runsFreed;
            if (model.IsLockedByMe()) ++runsLeftHolding;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        }
    });
    std::mt19937 random(4);
    lockstress::UiLockWaits ui;
    long long longestCloseNs = 0;
    // The joined worker ends before the second reading: the ledger keeps the time it waited for a
    // processor, which a loaded machine, not the close, made the UI thread wait.
    testsupport::ReadyLedger ledger;
    KeepAliveHost closing(node);
    // The UI thread closes a window whose poller keeps the link alive: Stop, then the join. Meets: 0 the
    // keep-alive, 1 the re-open after it, 2 the re-open after a read.
    auto close = [&](int meets) {
        closing.sending = false;
        closing.reopening = false;
        closing.gone = meets != 0;
        CEqvStatusPoller p(&closing, 10, false, false);
        if (meets == 2) p.RequestRead();
        std::thread worker([&] {
            // The keep-alive is due after this many cycles without one (a read sends one first).
            if (meets != 2)
                for (int i = 0; i < CEqvStatusPoller::kKeepAliveCycles; ++i) p.Cycle();
            p.Run();
        });
        const std::atomic<bool>& met = meets == 0 ? closing.sending : closing.reopening;
        const auto limit = std::chrono::steady_clock::now() + seconds(30);
        while (!met && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        const testsupport::ThreadTimes before = testsupport::ThreadTimes::Now(ledger);
        const auto start = std::chrono::steady_clock::now();
        p.Stop();
        worker.join();
        const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        const testsupport::ThreadTimes after = testsupport::ThreadTimes::Now(ledger);
        longestCloseNs = std::max(longestCloseNs, testsupport::ThreadTimes::BlockedNs(wall.count(), before, after));
    };
    for (int round = 0; round < 1000; ++round) {
        if (round == 330) node.silent = true;
        if (round % 50 == 25) close((round / 50) % 3);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        CSingleLock* lock = ui.Lock(model);
        ASSERT_NE(lock, nullptr);
        model.UnLockNE(lock);
    }
    stop = true;
    refreshGoOn = false;
    poller.Stop();
    pollerThread.join();
    scanner1.join();
    scanner2.join();
    runs.join();
    EXPECT_EQ(runsLeftHolding, 0);
    EXPECT_GT(runsFreed, 0);
    EXPECT_LT(ui.LongestMs(), 200.0);
    EXPECT_LT(static_cast<double>(longestCloseNs) / 1e6, 200.0);
    EXPECT_GT(ui.waited, 0);  // the lock was often taken when the UI thread asked
    EXPECT_GT(closing.cut, 0);  // closes met the keep-alive waiting on the silent node
    EXPECT_GT(closing.reopensCut, 0);  // and the re-open waiting for its connect
}

}  // namespace
