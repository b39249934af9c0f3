// After a Cancel nothing more goes to the node from the cancelled scope; a clean-up still does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "nodesim/src/SimNode.h"
#include "ovra/OvraCore.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace cancelledsend {

using testsupport::SimLink;

struct Outcome {
    base::Result result = 0;
    std::string answer;
    COvraFenkCSError error;
};

using Call = std::function<base::Result(COvraCore&, const std::string&, BYTE*, int*, COvraFenkCSError*)>;

const BYTE* cmdBytes(const std::string& s) {
    return reinterpret_cast<const BYTE*>(s.data());
}

int cmdSize(const std::string& s) {
    return static_cast<int>(s.size());
}

struct CommandKind {
    const char* name;
    Call call;
};

const CommandKind kKinds[] = {
    {"SendMenuCommand",
     [](COvraCore& c, const std::string& cmd, BYTE* a, int* n, COvraFenkCSError* e) {
         return c.SendMenuCommand(0, cmdBytes(cmd), cmdSize(cmd), a, n, 1, -1, -1, -1, -1, e, CString());
     }},
    {"ReadMenuCommand",
     [](COvraCore& c, const std::string& cmd, BYTE* a, int* n, COvraFenkCSError* e) {
         return c.ReadMenuCommand(0, cmdBytes(cmd), cmdSize(cmd), a, n, 1, e);
     }},
    {"NPHSendMenuCommand",
     [](COvraCore& c, const std::string& cmd, BYTE* a, int* n, COvraFenkCSError* e) {
         return c.NPHSendMenuCommand(0, cmdBytes(cmd), cmdSize(cmd), a, n, 1, -1, -1, -1, -1, e);
     }},
    {"SendDatalinkCmd",
     [](COvraCore& c, const std::string& cmd, BYTE* a, int* n, COvraFenkCSError* e) {
         return c.SendDatalinkCmd(0, cmdBytes(cmd), cmdSize(cmd), a, n, e);
     }},
    {"ReadDatalinkCmd",
     [](COvraCore& c, const std::string& cmd, BYTE* a, int* n, COvraFenkCSError* e) {
         return c.ReadDatalinkCmd(0, cmdBytes(cmd), cmdSize(cmd), a, n, e);
     }},
};

Outcome runKind(const Call& call, COvraCore& core, const std::string& cmd) {
    std::vector<BYTE> buf(4096, 0xEE);
    int length = static_cast<int>(buf.size());
    Outcome o;
    o.result = call(core, cmd, buf.data(), &length, &o.error);
    if (length > 0) o.answer.assign(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(length));
    return o;
}

Outcome sendText(COvraCore& core, const std::string& cmd) {
    return runKind(kKinds[0].call, core, cmd);
}

// A runner that goes on after the user's Cancel: every kind of command, on a free link, ends at once
// with kCancelledBeforeSend and the node gets nothing; the same link serves the next scope.
TEST(CancelledSend, ACommandAfterTheCancelWritesNothingToTheNode) {
    for (const CommandKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        SimLink link;
        link.node().clearReceived();
        std::atomic<bool> goOn{true};
        base::Result first = 0;
        std::vector<std::string> before;
        {
            ovra::CancelScope scope(&goOn);
            first = runKind(kind.call, link.core(), "m:4,1").result;
            EXPECT_NE(first, ovra::kCancelled);
            before = link.node().received();
            EXPECT_EQ(before.size(), 1u);
            goOn = false;
            const Outcome after = runKind(kind.call, link.core(), "k:6,1,1,1,2,1,42");
            EXPECT_EQ(after.result, ovra::kCancelledBeforeSend);
            EXPECT_EQ(after.answer, "");
            EXPECT_EQ(after.error.GetMajorCode(), ovra::kMajorLink);
            EXPECT_EQ(after.error.GetErrorText(), "cancelled, not sent");
        }
        EXPECT_EQ(link.node().received(), before);
        EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "17");
        EXPECT_EQ(link.core().GetConsecutiveTimeouts(), 0);
        EXPECT_FALSE(link.core().IsLinkLost());
        EXPECT_EQ(runKind(kind.call, link.core(), "m:4,1").result, first);
        EXPECT_EQ(link.node().received().size(), 2u);
    }
}

// A read answered before in a read phase is not answered again from the phase once the scope is
// cancelled: the runner ends there as it would with the node.
TEST(CancelledSend, AReadOfTheReadPhaseEndsAsCancelledToo) {
    SimLink link;
    ovra::ReadPhase phase(&link.core());
    std::atomic<bool> goOn{true};
    ovra::CancelScope scope(&goOn);
    EXPECT_EQ(runKind(kKinds[1].call, link.core(), "k:6,1,1,1,2,0").answer, "17");
    goOn = false;
    EXPECT_EQ(runKind(kKinds[1].call, link.core(), "k:6,1,1,1,2,0").result, ovra::kCancelledBeforeSend);
}

struct LinkState {
    const char* name;
    // Brings the link into the state the re-open must leave as it is.
    std::function<void(SimLink&)> prepare;
    bool lost;
    int timeouts;
};

// A re-open inside a cancelled scope leaves the link as it was: a lost link stays lost (nothing is
// opened), an open one keeps its transport and its count of unanswered commands, and no probe goes out.
TEST(CancelledSend, AReopenInACancelledScopeLeavesTheLinkAsItWas) {
    struct Reopen {
        const char* name;
        base::Result (*call)(COvraCore&);
    };
    const Reopen reopens[] = {
        {"ReopenConnection", [](COvraCore& c) { return c.ReopenConnection(-1, -1); }},
        {"ReOpenAndCheckConnection", [](COvraCore& c) { return c.ReOpenAndCheckConnection(); }},
    };
    const LinkState states[] = {
        {"lost",
         [](SimLink& l) {
             l.node().injectFault("m:4,1", sim::Fault::DropLink, 1);
             EXPECT_EQ(sendText(l.core(), "m:4,1").result, ovra::kLinkLost);
         },
         true, 0},
        {"open after an unanswered command",
         [](SimLink& l) {
             l.node().injectFault("m:4,1", sim::Fault::Silence, 2);
             EXPECT_EQ(sendText(l.core(), "m:4,1").result, ovra::kTimeout);
         },
         false, 1},
    };
    for (const Reopen& reopen : reopens) {
        for (const LinkState& state : states) {
            SCOPED_TRACE(std::string(reopen.name) + ", " + state.name);
            testsupport::ScopedFakeClock clock;
            SimLink link;
            state.prepare(link);
            link.node().clearFaults();
            link.node().clearReceived();
            std::atomic<bool> goOn{false};
            {
                ovra::CancelScope scope(&goOn);
                EXPECT_EQ(reopen.call(link.core()), ovra::kCancelledBeforeSend);
            }
            EXPECT_EQ(link.core().IsLinkLost(), state.lost);
            EXPECT_EQ(link.core().GetAction(), state.lost ? 0 : 1);
            EXPECT_EQ(link.core().GetConsecutiveTimeouts(), state.timeouts);
            EXPECT_TRUE(link.node().received().empty());
            // Outside the scope the same call opens the link again.
            EXPECT_EQ(reopen.call(link.core()), base::kOk);
            EXPECT_FALSE(link.core().IsLinkLost());
            EXPECT_EQ(link.core().GetConsecutiveTimeouts(), 0);
        }
    }
}

// A speed scan's test of one speed inside a cancelled scope closes nothing: the open link still serves.
TEST(CancelledSend, ASpeedTestInACancelledScopeLeavesTheOpenLinkAlone) {
    SimLink link;
    link.node().clearReceived();
    std::atomic<bool> goOn{false};
    {
        ovra::CancelScope scope(&goOn);
        CString wp = "WP=COM,PORT=1,SPEED=19200,TIME=600,RETRY=0,WP=NEFENK,ADDR=1,TIME=600,RETRY=0";
        CString second = "WP=FE,ID=0,TIME=100,RETRY=1,WP=OPT,PR=FENKDL";
        BYTE flag = 1;
        EXPECT_EQ(link.core().TestConT(wp, 0, second, &flag), ovra::kCancelledBeforeSend);
    }
    EXPECT_EQ(link.core().GetAction(), 1);
    EXPECT_EQ(link.core().GetWaypoint(), link.nodeName());
    EXPECT_EQ(sendText(link.core(), "m:4,1").result, base::kOk);
    EXPECT_EQ(link.node().received(), std::vector<std::string>{"m:4,1"});
}

// A clean-up after the Cancel (a release the program meant to send) still reaches the node and gets
// its answer; a CancelScope opened inside it counts again.
TEST(CancelledSend, ACleanupAfterTheCancelStillReachesTheNode) {
    SimLink link;
    link.node().clearReceived();
    std::atomic<bool> goOn{false};
    ovra::CancelScope scope(&goOn);
    EXPECT_EQ(sendText(link.core(), "k:6,1,1,1,2,1,42").result, ovra::kCancelledBeforeSend);
    {
        ovra::CleanupScope cleanup;
        EXPECT_FALSE(ovra::CancelScope::Cancelled());
        const Outcome release = sendText(link.core(), "k:6,1,1,1,2,1,43");
        EXPECT_EQ(release.result, ovra::kDone);
        EXPECT_EQ(link.core().ReopenConnection(-1, -1), base::kOk);
        std::atomic<bool> innerGoOn{false};
        ovra::CancelScope inner(&innerGoOn);
        EXPECT_EQ(sendText(link.core(), "k:6,1,1,1,2,1,44").result, ovra::kCancelledBeforeSend);
    }
    EXPECT_TRUE(ovra::CancelScope::Cancelled());
    EXPECT_EQ(sendText(link.core(), "k:6,1,1,1,2,1,45").result, ovra::kCancelledBeforeSend);
    EXPECT_EQ(link.node().received(), std::vector<std::string>{"k:6,1,1,1,2,1,43"});
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "43");
}

// On a silent node a clean-up after the Cancel is tried once and waits only briefly, so the run
// still ends soon; one the Cancel finds waiting gets the same brief wait instead of ending at once.
TEST(CancelledSend, ACleanupOnASilentNodeWaitsBrieflyOnceCancelled) {
    {
        SCOPED_TRACE("cancelled before the clean-up");
        testsupport::ScopedFakeClock clock;
        SimLink link;
        link.node().injectFault("k:6,1,1,1,2,1,43", sim::Fault::Silence);
        link.node().clearReceived();
        std::atomic<bool> goOn{false};
        ovra::CancelScope scope(&goOn);
        ovra::CleanupScope cleanup;
        EXPECT_EQ(sendText(link.core(), "k:6,1,1,1,2,1,43").result, ovra::kTimeout);
        EXPECT_EQ(link.node().received().size(), 1u);  // no repeat
        EXPECT_GE(clock.clock().elapsedMs(), ovra::CleanupScope::kWaitAfterCancelMs);
        EXPECT_LT(clock.clock().elapsedMs(), 5000);  // less than one wait of the link's own
    }
    {
        SCOPED_TRACE("cancelled during the clean-up's wait");
        // Time stands still: only the Cancel's brief wait, moved on by hand, ends the clean-up.
        testsupport::ScopedFakeClock clock(false);
        SimLink link;
        link.node().injectFault("k:6,1,1,1,2,1,43", sim::Fault::Silence);
        link.node().clearReceived();
        std::atomic<bool> goOn{true};
        auto waiting = std::async(std::launch::async, [&] {
            ovra::CancelScope scope(&goOn);
            ovra::CleanupScope cleanup;
            return sendText(link.core(), "k:6,1,1,1,2,1,43");
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (link.node().received().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(link.node().received().size(), 1u);
        goOn = false;
        // The clean-up is not cut by the Cancel: it still waits for its answer.
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        clock.clock().advance(base::Millis(ovra::CleanupScope::kWaitAfterCancelMs));
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(waiting.get().result, ovra::kTimeout);
        EXPECT_EQ(link.node().received().size(), 1u);
    }
}

// A clean-up that can be cancelled itself (the user gives up putting the node back): its own Cancel
// ends the wait at once, before or after the run's Cancel shortened it, and nothing more goes out.
TEST(CancelledSend, ACleanupCancelledItselfEndsItsWaitAtOnceAndSendsNothingMore) {
    for (const bool runCancelled : {false, true}) {
        SCOPED_TRACE(runCancelled ? "after the run's Cancel" : "with the run going on");
        // Time stands still: only the clean-up's own Cancel can end the wait.
        testsupport::ScopedFakeClock clock(false);
        SimLink link;
        link.node().injectFault("k:6,1,1,1,2,1,43", sim::Fault::Silence);
        link.node().clearReceived();
        std::atomic<bool> goOn{!runCancelled}, stop{true};
        auto waiting = std::async(std::launch::async, [&] {
            ovra::CancelScope scope(&goOn);
            ovra::CleanupScope cleanup(&stop);
            const Outcome first = sendText(link.core(), "k:6,1,1,1,2,1,43");
            return std::pair{first, sendText(link.core(), "k:6,1,1,1,2,1,44")};
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (link.node().received().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(link.node().received().size(), 1u);
        stop = false;
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const auto [first, second] = waiting.get();
        EXPECT_EQ(first.result, ovra::kCancelled);
        EXPECT_EQ(second.result, ovra::kCancelledBeforeSend);
        EXPECT_EQ(link.node().received(), std::vector<std::string>{"k:6,1,1,1,2,1,43"});
        EXPECT_EQ(clock.clock().elapsedMs(), 0);
    }
}

// Until its own Cancel such a clean-up goes out after the run's Cancel, once, with the brief wait.
TEST(CancelledSend, ACancellableCleanupStillReachesTheNodeAfterTheRunsCancel) {
    testsupport::ScopedFakeClock clock;
    SimLink link;
    link.node().injectFault("k:6,1,1,1,2,1,43", sim::Fault::Silence);
    link.node().clearReceived();
    std::atomic<bool> goOn{false}, stop{true};
    ovra::CancelScope scope(&goOn);
    ovra::CleanupScope cleanup(&stop);
    EXPECT_FALSE(ovra::CancelScope::Cancelled());
    EXPECT_EQ(sendText(link.core(), "k:6,1,1,1,2,1,43").result, ovra::kTimeout);
    EXPECT_GE(clock.clock().elapsedMs(), ovra::CleanupScope::kWaitAfterCancelMs);
    EXPECT_LT(clock.clock().elapsedMs(), 5000);
    EXPECT_EQ(sendText(link.core(), "k:6,1,1,1,2,1,45").result, ovra::kDone);
    EXPECT_EQ(link.node().received(), (std::vector<std::string>{"k:6,1,1,1,2,1,43", "k:6,1,1,1,2,1,45"}));
}

}  // namespace cancelledsend
