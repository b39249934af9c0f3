#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ScopedConfigDir.h"
#include "base/BigEndian.h"
#include "nodesim/src/InProcess.h"
#include "ovra/OvraCore.h"
#include "ovra/Transport.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace {

using testsupport::SimLink;

struct Sent {
    base::Result result = 0;
    std::string answer;
    int length = 0;
    COvraFenkCSError error;
};

Sent sendTo(COvraCore& core, const std::string& cmd, int unit = 0, int capacity = 4096) {
    std::vector<BYTE> buf(static_cast<std::size_t>(capacity) + 16, 0xEE);
    Sent s;
    s.length = capacity;
    s.result =
        core.SendMenuCommand(unit, reinterpret_cast<const BYTE*>(cmd.data()), static_cast<int>(cmd.size()),
                             buf.data(), &s.length, 1, -1, -1, -1, -1, &s.error, CString());
    if (s.length >= 0 && s.length < capacity) {
        EXPECT_EQ(buf[static_cast<std::size_t>(s.length)], 0) << "no terminating zero after " << cmd;
        s.answer.assign(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(s.length));
    }
    // Nothing is written past the caller's capacity.
    for (std::size_t i = static_cast<std::size_t>(capacity); i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE);
    return s;
}

TEST(Link, TextReadAndWriteReachTheNode) {
    SimLink link("pelta_single");
    Sent r = sendTo(link.core(), "k:6,1,1,1,2,0");
    EXPECT_EQ(r.result, base::kOk);
    EXPECT_EQ(r.answer, "17");
    // The write lands in the node's own store, checked on the node side.
    Sent w = sendTo(link.core(), "k:6,1,1,1,2,1,42");
    EXPECT_EQ(w.result, ovra::kDone);
    EXPECT_EQ(w.answer, "\r");
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "42");
    EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,0").answer, "42");
    EXPECT_EQ(link.core().GetAction(), 1);
}

TEST(Link, NodeTypeAndEquipmentStructureFrame) {
    SimLink link("pelta_single");
    EXPECT_EQ(sendTo(link.core(), "m:4,1").answer, "Vantor 19");
    EXPECT_EQ(sendTo(link.core(), "m:4,1", 3).answer, "ZentriVantor");
    Sent eq = sendTo(link.core(), "k:6,2,1,1");
    ASSERT_EQ(eq.result, base::kOk);
    const auto* b = reinterpret_cast<const std::uint8_t*>(eq.answer.data());
    ASSERT_GE(eq.length, 5);
    EXPECT_LT(b[0], 9);
    EXPECT_EQ(b[1], '1');
    const int l = base::be16(b + 2);
    ASSERT_EQ(l, 4 * 25);  // four units, 25-byte records at release 3.10
    ASSERT_EQ(eq.length, 4 + l + 1);
    // Third record: position 1,6 (the first outdoor unit) -> FE 3, installed and present,
    // "ZentriVantor" blank-padded.
    const std::uint8_t* rec = b + 4 + 2 * 25;
    EXPECT_EQ(rec[0], 1);
    EXPECT_EQ(rec[1], 6);
    EXPECT_EQ(rec[2], 0);
    EXPECT_EQ(rec[8], 3);
    EXPECT_EQ(rec[9], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 10), 15), "ZentriVantor   ");
    // The fourth unit is installed but not present.
    EXPECT_EQ(b[4 + 3 * 25 + 9], 1);
}

TEST(Link, OldReleasesAnswerShortRecords) {
    SimLink link("tresk_single");
    Sent eq = sendTo(link.core(), "k:6,2,1,1");
    ASSERT_EQ(eq.result, base::kOk);
    const auto* b = reinterpret_cast<const std::uint8_t*>(eq.answer.data());
    EXPECT_EQ(base::be16(b + 2), 3 * 21);
    EXPECT_EQ(b[4 + 4], 1);  // FE number follows a four-byte position
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 4 + 6), 15), "TRESK          ");
}

TEST(Link, FarEndCommandIsUnwrappedAtTheFarNode) {
    SimLink link("pelta_single");
    EXPECT_EQ(sendTo(link.core(), "k:20,1,1,0,m:4,1", 126).answer, "Vantor 19");
    EXPECT_EQ(sendTo(link.core(), "k:20,1,1,0,k:6,1,1,1,2,0", 126).answer, "21");
    EXPECT_EQ(sendTo(link.core(), "k:20,1,1,0,k:6,1,1,1,2,1,99", 126).result, ovra::kDone);
    EXPECT_EQ(link.farNode(1).value("k:6,1,1,1,2,0").value_or(""), "99");
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "17");
    EXPECT_EQ(sendTo(link.core(), "k:20,1,1,3,k:4,20,4", 126).answer, "OVU190004");
    // No node behind hop 2.
    EXPECT_EQ(sendTo(link.core(), "k:20,1,2,0,m:4,1", 126).result, ovra::kFunctionalError);
}

TEST(Link, RefusalsAndBusyAreTheirOwnStatuses) {
    struct Case {
        sim::Fault fault;
        base::Result result;
        int major;
    } cases[] = {
        {sim::Fault::RefuseIllegal, ovra::kIllegalCommand, ovra::kMajorRefused},
        {sim::Fault::RefuseRights, ovra::kMissingRights, ovra::kMajorRefused},
        {sim::Fault::RefuseFunctional, ovra::kFunctionalError, ovra::kMajorRefused},
        {sim::Fault::Busy, ovra::kNodeBusy, ovra::kMajorBusBusy},
    };
    SimLink link;
    for (const auto& c : cases) {
        link.node().injectFault("k:6,1,1,1,2,0", c.fault, 1);
        Sent s = sendTo(link.core(), "k:6,1,1,1,2,0");
        EXPECT_EQ(s.result, c.result);
        EXPECT_GE(s.result, 0);
        EXPECT_EQ(s.error.GetMajorCode(), c.major);
        // Only the first command was refused.
        EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,0").answer, "17");
    }
    Sent unknown = sendTo(link.core(), "k:99,1,0");
    EXPECT_EQ(unknown.result, ovra::kIllegalCommand);
    EXPECT_EQ(unknown.answer, "?");
}

TEST(Link, TimeOutRepeatsThenFails) {
    testsupport::ScopedFakeClock clock;
    SimLink link;
    link.node().clearReceived();
    link.node().injectFault("k:6,1,1,1,2,0", sim::Fault::Silence);
    Sent s = sendTo(link.core(), "k:6,1,1,1,2,0");
    EXPECT_EQ(s.result, ovra::kTimeout);
    EXPECT_LT(s.result, 0);
    EXPECT_EQ(s.error.GetMajorCode(), ovra::kMajorTimeout);
    EXPECT_EQ(s.length, 0);
    // One try and one repeat, each waiting out the remote time-out.
    EXPECT_EQ(link.node().received().size(), 2u);
    EXPECT_GE(clock.clock().elapsedMs(), 2 * 5000);
}

// Within a wait limit a command waits at most the limit, is not repeated, and the limit ends with
// its scope.
TEST(Link, AWaitLimitShortensTheWaitAndDropsTheRepeat) {
    testsupport::ScopedFakeClock clock;
    SimLink link;
    link.node().clearReceived();
    link.node().injectFault("k:6,1,1,1,2,0", sim::Fault::Silence);
    {
        ovra::WaitLimitScope brief(1500);
        EXPECT_EQ(ovra::WaitLimitScope::Current(), 1500);
        Sent s = sendTo(link.core(), "k:6,1,1,1,2,0");
        EXPECT_EQ(s.result, ovra::kTimeout);
    }
    EXPECT_EQ(link.node().received().size(), 1u);
    EXPECT_GE(clock.clock().elapsedMs(), 1500);
    EXPECT_LT(clock.clock().elapsedMs(), 5000);
    EXPECT_EQ(ovra::WaitLimitScope::Current(), 0);
    Sent again = sendTo(link.core(), "k:6,1,1,1,2,0");
    EXPECT_EQ(again.result, ovra::kTimeout);
    EXPECT_EQ(link.node().received().size(), 3u);  // the link's own try and repeat again
}

// A command marked as one the node would carry out twice goes out once: its lost answer is reported as
// lost after the whole give-up time, not repeated; commands outside the scope keep their repeat.
TEST(Link, ACommandSentOnceIsNotRepeatedAndItsLostAnswerIsReported) {
    testsupport::ScopedFakeClock clock;
    SimLink link;
    link.node().setValue("k:6,1,1,1,2,0", "17");
    link.node().clearReceived();
    link.node().injectFault("k:6,1,1,1,2,1,", sim::Fault::AnswerLost, 1);
    {
        ovra::SendOnceScope once;
        Sent s = sendTo(link.core(), "k:6,1,1,1,2,1,42");
        EXPECT_EQ(s.result, ovra::kAnswerLost);
        EXPECT_EQ(s.error.GetMajorCode(), ovra::kMajorTimeout);
        EXPECT_EQ(s.error.GetErrorText(), "the answer was lost");
    }
    // The node carried it out once; the one command waited as long as a try and its repeat.
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "42");
    EXPECT_EQ(link.node().received(), (std::vector<std::string>{"k:6,1,1,1,2,1,42"}));
    EXPECT_GE(clock.clock().elapsedMs(), 2 * 5000);
    link.node().clearReceived();
    link.node().injectFault("k:6,1,1,1,2,1,", sim::Fault::AnswerLost, 1);
    EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,1,43").result, ovra::kDone);
    EXPECT_EQ(link.node().received().size(), 2u);  // the link's own try and repeat
}

// Within a stop-on-silence scope, a command of the node itself that got no answer keeps the scope's
// later commands off the link; a far node's unanswered command does not, nor does a refusal.
struct SilenceCase {
    const char* name;
    const char* silent;  // the node's command text that gets no answer, or that is refused
    int unit;
    sim::Fault fault;
    bool laterSent;
};

class StopOnSilence : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(StopOnSilence, OnlyTheNodesOwnSilenceKeepsTheRestOfTheScopeOffTheLink) {
    const SilenceCase& c = GetParam();
    testsupport::ScopedFakeClock clock;
    SimLink link;
    const std::string first = c.unit == 126 ? std::string("k:20,1,1,0,") + c.silent : std::string(c.silent);
    link.node().injectFault(c.unit == 126 ? "k:20,1,1" : c.silent, c.fault);
    link.node().clearReceived();
    {
        ovra::StopOnSilenceScope quiet;
        const Sent answered = sendTo(link.core(), first, c.unit);
        if (c.fault == sim::Fault::Silence) {
            EXPECT_EQ(answered.result, ovra::kTimeout);
        }
        EXPECT_EQ(quiet.Silent(), !c.laterSent);
        const std::size_t before = link.node().received().size();
        Sent later = sendTo(link.core(), "k:6,1,1,1,2,0");
        if (c.laterSent) {
            EXPECT_EQ(later.answer, "17");
        } else {
            EXPECT_EQ(later.result, ovra::kTimeout);
            EXPECT_EQ(later.error.GetMajorCode(), ovra::kMajorTimeout);
            EXPECT_EQ(link.node().received().size(), before) << "a command went to a silent node";
        }
    }
    // The scope is over: the next command goes to the node again.
    link.node().clearFaults();
    EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,0").answer, "17");
}

INSTANTIATE_TEST_SUITE_P(
    Link, StopOnSilence,
    ::testing::Values(SilenceCase{"NodeSilent", "k:6,1,1,1,3,0", 0, sim::Fault::Silence, false},
                      SilenceCase{"FarNodeSilent", "k:6,1,1,1,3,0", 126, sim::Fault::Silence, true},
                      SilenceCase{"NodeRefuses", "k:6,1,1,1,3,0", 0, sim::Fault::RefuseFunctional, true}),
    [](const auto& i) { return std::string(i.param.name); });

// A watching scope lets every command out and only notes the node's own silence, also one met in a
// stopping scope inside it; a stopping scope inside a watching one still stops, and one around it
// keeps its own count.
TEST(Link, AWatchingScopeNotesSilenceWithoutStoppingCommands) {
    testsupport::ScopedFakeClock clock;
    SimLink link;
    link.node().injectFault("k:6,1,1,1,3,0", sim::Fault::Silence);
    {
        ovra::StopOnSilenceScope watch(false);
        EXPECT_FALSE(ovra::StopOnSilenceScope::FoundSilence());
        EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,3,0").result, ovra::kTimeout);
        EXPECT_TRUE(watch.Silent());
        // Not a stopping scope: the next command goes out, and the stop check sees no silence.
        EXPECT_FALSE(ovra::StopOnSilenceScope::FoundSilence());
        EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,0").answer, "17");
        EXPECT_FALSE(watch.Silent()) << "the node answered again";
        EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,3,0").result, ovra::kTimeout);
        EXPECT_TRUE(watch.Silent());
    }
    {
        ovra::StopOnSilenceScope outerStop;
        ovra::StopOnSilenceScope watch(false);
        ovra::StopOnSilenceScope innerStop;
        EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,3,0").result, ovra::kTimeout);
        EXPECT_TRUE(innerStop.Silent());
        EXPECT_TRUE(watch.Silent());
        EXPECT_FALSE(outerStop.Silent()) << "only the innermost stopping scope counts for the stop";
        link.node().clearReceived();
        EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,0").result, ovra::kTimeout);
        EXPECT_TRUE(link.node().received().empty()) << "a command went to a silent node";
    }
    {
        ovra::StopOnSilenceScope stop;
        ovra::StopOnSilenceScope watch(false);
        EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,3,0").result, ovra::kTimeout);
        EXPECT_TRUE(stop.Silent()) << "a watching scope inside keeps the stopping one from its count";
        EXPECT_TRUE(ovra::StopOnSilenceScope::FoundSilence());
    }
    {
        // A far node's silence is not the node's.
        ovra::StopOnSilenceScope watch(false);
        link.node().injectFault("k:20,1,1", sim::Fault::Silence);
        EXPECT_EQ(sendTo(link.core(), "k:20,1,1,0,k:6,1,1,1,2,0", 126).result, ovra::kTimeout);
        EXPECT_FALSE(watch.Silent());
    }
}

TEST(Link, RepeatAfterLostAnswerSucceeds) {
    testsupport::ScopedFakeClock clock;
    SimLink link;
    link.node().injectFault("k:6,1,1,1,2,0", sim::Fault::Silence, 1);
    Sent s = sendTo(link.core(), "k:6,1,1,1,2,0");
    EXPECT_EQ(s.result, base::kOk);
    EXPECT_EQ(s.answer, "17");
}

TEST(Link, BrokenAnswersAreClearFailures) {
    testsupport::ScopedFakeClock clock;
    struct Case {
        sim::Fault fault;
        base::Result result;
    } cases[] = {
        {sim::Fault::Short, ovra::kBadAnswer},
        {sim::Fault::Garbage, ovra::kBadAnswer},
        {sim::Fault::Oversized, ovra::kAnswerTooLong},
    };
    SimLink link;
    for (const auto& c : cases) {
        link.node().injectFault("k:6,1,1,1,2,0", c.fault);
        Sent s = sendTo(link.core(), "k:6,1,1,1,2,0");
        EXPECT_EQ(s.result, c.result);
        EXPECT_EQ(s.length, 0);
        EXPECT_EQ(s.answer, "");
        link.node().clearFaults();
        EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,0").answer, "17");
    }
}

TEST(Link, AnswerMustLeaveRoomForTheZero) {
    SimLink link;
    link.node().setValue("k:4,6,0", "ABCDEFG");  // 7 bytes
    Sent fits = sendTo(link.core(), "k:4,6,0", 0, 8);
    EXPECT_EQ(fits.result, base::kOk);
    EXPECT_EQ(fits.answer, "ABCDEFG");
    Sent full = sendTo(link.core(), "k:4,6,0", 0, 7);
    EXPECT_EQ(full.result, ovra::kAnswerTooLong);
    EXPECT_EQ(full.length, 0);
    EXPECT_EQ(full.error.GetMajorCode(), ovra::kMajorAnswer);
}

TEST(Link, BadArgumentsSendNothing) {
    SimLink link;
    link.node().clearReceived();
    BYTE buf[16];
    int len = 0;
    const BYTE cmd[] = {'m', ':', '4', ',', '1'};
    EXPECT_EQ(link.core().SendMenuCommand(0, cmd, 5, buf, &len, 0, -1, -1, -1, -1, nullptr, ""),
              base::kBadArgument);
    len = 16;
    EXPECT_EQ(link.core().SendMenuCommand(0, nullptr, 5, buf, &len, 0, -1, -1, -1, -1, nullptr, ""),
              base::kBadArgument);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(link.core().SendMenuCommand(0, cmd, 5, buf, nullptr, 0, -1, -1, -1, -1, nullptr, ""),
              base::kBadArgument);
    EXPECT_TRUE(link.node().received().empty());
}

TEST(Link, LinkLossAndReopen) {
    SimLink link;
    link.node().injectFault("k:6,1,1,1,2,0", sim::Fault::DropLink, 1);
    Sent s = sendTo(link.core(), "k:6,1,1,1,2,0");
    EXPECT_EQ(s.result, ovra::kLinkLost);
    EXPECT_EQ(s.error.GetMajorCode(), ovra::kMajorLink);
    EXPECT_EQ(link.core().GetAction(), 0);
    EXPECT_EQ(sendTo(link.core(), "m:4,1").result, ovra::kLinkLost);
    EXPECT_EQ(link.core().ReOpenAndCheckConnection(), base::kOk);
    EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,0").answer, "17");
    EXPECT_EQ(link.core().GetWaypoint(), link.nodeName());
}

// A lost link is opened again only while it is lost; while the node cannot be reached it stays lost, so
// the walks and the status bar go on telling the link lost, not a link closed.
TEST(Link, ReopenIfLostOpensOnlyALostLinkAndKeepsItLostWhileTheNodeIsAway) {
    SimLink link;
    link.node().clearReceived();
    EXPECT_EQ(link.core().ReopenIfLost(), base::kOk);
    EXPECT_FALSE(link.core().IsLinkLost());
    link.node().injectFault("*", sim::Fault::DropLink, 1);
    EXPECT_EQ(sendTo(link.core(), "m:4,1").result, ovra::kLinkLost);
    ASSERT_TRUE(link.core().IsLinkLost());
    const ovra::InProcessFactory node = ovra::findInProcessNode(link.nodeName());
    ASSERT_TRUE(node);
    ovra::registerInProcessNode(link.nodeName(), [](int) { return std::unique_ptr<ovra::Transport>(); });
    EXPECT_LT(link.core().ReopenIfLost(), 0);
    EXPECT_TRUE(link.core().IsLinkLost());
    EXPECT_EQ(sendTo(link.core(), "m:4,1").result, ovra::kLinkLost);
    ovra::registerInProcessNode(link.nodeName(), node);
    EXPECT_EQ(link.core().ReopenIfLost(), base::kOk);
    EXPECT_FALSE(link.core().IsLinkLost());
    EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,0").answer, "17");
    // The re-open itself sends nothing to the node.
    EXPECT_EQ(link.node().received(), (std::vector<std::string>{"m:4,1", "k:6,1,1,1,2,0"}));
}

TEST(Link, TellsALostLinkAndCountsCommandsWithoutAnswer) {
    testsupport::ScopedFakeClock clock;
    SimLink link;
    // Two commands answer, then the node falls silent with the link up.
    link.node().injectFault("*", sim::Fault::Silence, -1, 0, 2);
    EXPECT_EQ(sendTo(link.core(), "m:4,1").result, base::kOk);
    EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,0").result, base::kOk);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(sendTo(link.core(), "m:4,1").result, ovra::kTimeout);
        EXPECT_EQ(link.core().GetConsecutiveTimeouts(), n);  // one per command, repeats included
    }
    EXPECT_FALSE(link.core().IsLinkLost());
    // Any answer starts the count again.
    link.node().clearFaults();
    EXPECT_EQ(sendTo(link.core(), "m:4,1").result, base::kOk);
    EXPECT_EQ(link.core().GetConsecutiveTimeouts(), 0);
    // A node that drops the link after one more command.
    link.node().injectFault("*", sim::Fault::DropLink, -1, 0, 1);
    EXPECT_EQ(sendTo(link.core(), "m:4,1").result, base::kOk);
    EXPECT_FALSE(link.core().IsLinkLost());
    EXPECT_EQ(sendTo(link.core(), "m:4,1").result, ovra::kLinkLost);
    EXPECT_TRUE(link.core().IsLinkLost());
    link.node().clearFaults();
    EXPECT_EQ(link.core().ReOpenAndCheckConnection(), base::kOk);
    EXPECT_FALSE(link.core().IsLinkLost());
}

TEST(Link, CancelEndsAWaitForAnAnswer) {
    // Time stands still: only the cancel can end the wait.
    testsupport::ScopedFakeClock clock(false);
    SimLink link;
    link.node().injectFault("k:6,1,1,1,2,0", sim::Fault::Silence);
    link.node().clearReceived();
    std::atomic<bool> goOn{true};
    auto waiting = std::async(std::launch::async, [&] {
        ovra::CancelScope scope(&goOn);
        return sendTo(link.core(), "k:6,1,1,1,2,0");
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (link.node().received().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(link.node().received().size(), 1u);
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    goOn = false;
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    const Sent s = waiting.get();
    EXPECT_EQ(s.result, ovra::kCancelled);
    EXPECT_EQ(clock.clock().elapsedMs(), 0);
    EXPECT_EQ(link.node().received().size(), 1u);  // no repeat after a cancel
    // A cancelled wait is not a silent node, and the link still serves the next command.
    EXPECT_EQ(link.core().GetConsecutiveTimeouts(), 0);
    EXPECT_EQ(link.core().GetNearNodeTimeouts(), 0);
    EXPECT_EQ(link.core().GetThreadNearNodeTimeouts(), 0);
    link.node().clearFaults();
    EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,0").answer, "17");
}

TEST(Link, CancelEndsAWaitForAnotherThreadsCommand) {
    // Time stands still: the first command waits for ever, holding the link.
    testsupport::ScopedFakeClock clock(false);
    SimLink link;
    link.node().injectFault("k:6,1,1,1,2,0", sim::Fault::Silence);
    link.node().clearReceived();
    std::atomic<bool> firstGoOn{true}, secondGoOn{true};
    auto first = std::async(std::launch::async, [&] {
        ovra::CancelScope scope(&firstGoOn);
        return sendTo(link.core(), "k:6,1,1,1,2,0");
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (link.node().received().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(link.node().received().size(), 1u);
    auto second = std::async(std::launch::async, [&] {
        ovra::CancelScope scope(&secondGoOn);
        return sendTo(link.core(), "m:4,1");
    });
    // Whatever fails below, both threads end before their futures wait for them.
    struct EndBoth {
        std::atomic<bool>& a;
        std::atomic<bool>& b;
        ~EndBoth() { a = b = false; }
    } endBoth{firstGoOn, secondGoOn};
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Cancelling the second command ends its wait for the link, and it says it never went out; the
    // first still waits, and once cancelled says it went out unanswered.
    secondGoOn = false;
    ASSERT_EQ(second.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_EQ(second.get().result, ovra::kCancelledBeforeSend);
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(link.node().received().size(), 1u);  // the second never went out
    EXPECT_FALSE(link.core().IsLinkLost());
    firstGoOn = false;
    ASSERT_EQ(first.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_EQ(first.get().result, ovra::kCancelled);
    link.node().clearFaults();
    EXPECT_EQ(sendTo(link.core(), "m:4,1").result, base::kOk);
}

// Re-opening the link waits for another thread's command like any command does: a Cancel ends that
// wait and says so, and the other thread's command and the link are left as they were.
TEST(Link, CancelEndsAReopensWaitForAnotherThreadsCommand) {
    struct Reopen {
        const char* name;
        base::Result (*call)(COvraCore&);
    };
    const Reopen reopens[] = {
        {"ReopenConnection", [](COvraCore& c) { return c.ReopenConnection(-1, -1); }},
        {"ReOpenAndCheckConnection", [](COvraCore& c) { return c.ReOpenAndCheckConnection(); }},
    };
    for (const Reopen& reopen : reopens) {
        SCOPED_TRACE(reopen.name);
        // Time stands still: the first command waits for ever, holding the link.
        testsupport::ScopedFakeClock clock(false);
        SimLink link;
        link.node().injectFault("k:6,1,1,1,2,0", sim::Fault::Silence);
        link.node().clearReceived();
        std::atomic<bool> readGoOn{true}, reopenGoOn{true};
        auto read = std::async(std::launch::async, [&] {
            ovra::CancelScope scope(&readGoOn);
            return sendTo(link.core(), "k:6,1,1,1,2,0");
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (link.node().received().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(link.node().received().size(), 1u);
        auto reopened = std::async(std::launch::async, [&] {
            ovra::CancelScope scope(&reopenGoOn);
            return reopen.call(link.core());
        });
        struct EndBoth {
            std::atomic<bool>& a;
            std::atomic<bool>& b;
            ~EndBoth() { a = b = false; }
        } endBoth{readGoOn, reopenGoOn};
        EXPECT_EQ(reopened.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        reopenGoOn = false;
        ASSERT_EQ(reopened.wait_for(std::chrono::seconds(1)), std::future_status::ready);
        EXPECT_EQ(reopened.get(), ovra::kCancelledBeforeSend);
        // The read still waits on the link it had: nothing was closed or re-opened under it.
        EXPECT_EQ(read.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        EXPECT_EQ(link.node().received().size(), 1u);
        EXPECT_FALSE(link.core().IsLinkLost());
        readGoOn = false;
        ASSERT_EQ(read.wait_for(std::chrono::seconds(1)), std::future_status::ready);
        EXPECT_EQ(read.get().result, ovra::kCancelled);
        link.node().clearFaults();
        EXPECT_EQ(reopen.call(link.core()), base::kOk);
    }
}

TEST(Link, ReopenFailsWhileTheNodeIsSilent) {
    testsupport::ScopedFakeClock clock;
    SimLink link;
    link.node().injectFault("m:4,1", sim::Fault::Silence);
    EXPECT_LT(link.core().ReOpenAndCheckConnection(), 0);
    link.node().clearFaults();
    EXPECT_EQ(link.core().ReOpenAndCheckConnection(), base::kOk);
}

TEST(Link, DatalinkCommand) {
    SimLink link;
    const BYTE cmd[] = {0x01, 0x00, 0xFF};
    BYTE buf[64];
    int len = sizeof buf;
    EXPECT_EQ(link.core().SendDatalinkCmd(5, cmd, 3, buf, &len, nullptr), ovra::kDone);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(link.node().received().back(), "datalink:3");
}

TEST(Link, ConnectErrors) {
    COvraCore core;
    CString unknown = "no-such-node-name";
    COvraFenkCSError e;
    EXPECT_EQ(core.ConnectToNode(unknown, &e), ovra::kUnknownNode);
    EXPECT_EQ(e.GetMajorCode(), ovra::kMajorLink);
    CString bad = "demo,TIME=x";
    EXPECT_EQ(core.ConnectToNode(bad, nullptr), ovra::kBadAddress);
    // Nothing to pick from: the connect ends quietly.
    CString empty;
    EXPECT_EQ(core.ConnectToNode(empty, nullptr), ovra::RESULT_CONNECT_NO_READ);
    CString wp = "WP=COM,PORT=1";
    EXPECT_EQ(core.OpenT(wp, nullptr), ovra::kBadAddress);
    {
        ovratest::ScopedConfigDir cfg("noport");
        cfg.write("ports", "1 /nonexistent/ttyX\n2 sim:no-such-node\n3 /dev/null\n");
        // A port that does not open is said with the system's reason.
        CString missing = "WP=COM,PORT=1,SPEED=9600";
        EXPECT_EQ(core.OpenT(missing, &e), ovra::kConnectFailed);
        EXPECT_EQ(e.GetErrorText(), "cannot open the serial link: " + std::generic_category().message(ENOENT));
        CString noLine = "WP=COM,PORT=3,SPEED=9600";
        EXPECT_EQ(core.OpenT(noLine, &e), ovra::kConnectFailed);
        EXPECT_EQ(e.GetErrorText(), "cannot open the serial link: " + std::generic_category().message(ENOTTY));
        CString unregistered = "WP=COM,PORT=2,SPEED=9600";
        EXPECT_EQ(core.OpenT(unregistered, &e), ovra::kUnknownNode);
        CString listed = "north";
        cfg.write("nodes", "north 127.0.0.1:1\n");
        EXPECT_EQ(core.ConnectToNode(listed, &e), ovra::kConnectFailed);
    }
    BYTE buf[8];
    int len = sizeof buf;
    const BYTE cmd[] = {'m'};
    EXPECT_EQ(core.SendMenuCommand(0, cmd, 1, buf, &len, 0, -1, -1, -1, -1, nullptr, ""),
              ovra::kNotConnected);
}

TEST(Link, NodeChooserFillsTheAddress) {
    SimLink link;
    COvraCore core;
    const std::string name = link.nodeName();
    core.setNodeChooser([&](std::string& address, int&, int&) {
        address = name;
        return true;
    });
    CString empty;
    int v1 = 7, v2 = 7;
    EXPECT_EQ(core.ConnectToNode(empty, v1, v2, nullptr), base::kOk);
    EXPECT_EQ(empty, name);
    EXPECT_EQ(v1, 0);
    EXPECT_EQ(sendTo(core, "m:4,1").answer, "Vantor 19");
}

TEST(Link, ChannelNumber) {
    COvraCore core;
    EXPECT_EQ(core.SetChannelNumber(9), base::kOk);
    EXPECT_EQ(core.GetChannelNumber(), 9);
    EXPECT_EQ(core.SetChannelNumber(10), base::kBadArgument);
    EXPECT_EQ(core.GetChannelNumber(), 9);
}

TEST(ErrorRecord, ClearAndCopy) {
    COvraFenkCSError e;
    e.SetError(60, 10, -5, "text");
    COvraFenkCSError copy(e);
    EXPECT_EQ(copy.GetMajorCode(), 60);
    EXPECT_EQ(copy.GetMinorCode(), 10);
    EXPECT_EQ(copy.GetErrorText(), "text");
    e.ClearError();
    EXPECT_EQ(e.GetMajorCode(), 0);
    EXPECT_EQ(e.GetWord(3), 0);
    EXPECT_TRUE(e.GetErrorText().empty());
    EXPECT_EQ(copy.GetWord(3), -5);
}

}  // namespace

namespace {

TEST(Link, ResetIsAcceptedThoughTheResultSaysFailure) {
    SimLink link;
    Sent unit = sendTo(link.core(), "m:11,2", 3);
    EXPECT_LT(unit.result, 0);
    EXPECT_EQ(unit.error.GetMajorCode(), ovra::kMajorBusBusy);
    EXPECT_EQ(unit.error.GetMinorCode(), ovra::kMinorAcceptedUnitReset);
    EXPECT_EQ(sendTo(link.core(), "m:4,1").answer, "Vantor 19");

    Sent node = sendTo(link.core(), "m:11,2", 0);
    EXPECT_EQ(node.result, ovra::kLinkLost);
    EXPECT_EQ(node.error.GetMajorCode(), ovra::kMajorBusBusy);
    EXPECT_EQ(node.error.GetMinorCode(), ovra::kMinorAcceptedLinkLost);
    EXPECT_EQ(sendTo(link.core(), "m:4,1").result, ovra::kLinkLost);
    EXPECT_EQ(link.core().ReOpenAndCheckConnection(), base::kOk);
    EXPECT_EQ(sendTo(link.core(), "m:4,1").answer, "Vantor 19");
}

}  // namespace

namespace {

TEST(Link, UnsupportedChannelGivesTheChannelErrorWords) {
    SimLink link;
    link.node().setMaxChannel(2);
    const std::string cmd = "m:4,1";
    BYTE buf[256];
    auto nph = [&](int channel, COvraFenkCSError* e) {
        int len = sizeof buf;
        return link.core().NPHSendMenuCommand(3, reinterpret_cast<const BYTE*>(cmd.data()), 5, buf, &len, 0,
                                              -1, -1, -1, channel, e);
    };
    COvraFenkCSError e;
    EXPECT_EQ(nph(2, &e), base::kOk);
    EXPECT_LT(nph(5, &e), 0);
    EXPECT_EQ(e.GetMajorCode(), ovra::kMajorBusBusy);
    EXPECT_EQ(e.GetMinorCode(), ovra::kMinorChannelNotSupported);
    // -1 takes the link's channel; plain commands carry none.
    ASSERT_EQ(link.core().SetChannelNumber(7), base::kOk);
    EXPECT_LT(nph(-1, nullptr), 0);
    EXPECT_EQ(sendTo(link.core(), cmd).answer, "Vantor 19");
}

}  // namespace

namespace {

TEST(Link, DemoNodeIsBuiltIn) {
    ASSERT_TRUE(sim::registerDemoNode());
    COvraCore core;
    CString demo = "demo";
    ASSERT_EQ(core.ConnectToNode(demo, nullptr), base::kOk);
    EXPECT_EQ(sendTo(core, "m:4,1").answer, "Vantor 19");
    EXPECT_EQ(sendTo(core, "k:20,1,1,0,m:4,1", 126).answer, "Vantor 19");
    core.CloseT();
    ovra::unregisterInProcessNode("demo");
}

}  // namespace

namespace {
TEST(Link, CommandAndAnswerMayShareOneBuffer) {
    SimLink link("pelta_single");
    const std::string cmd = "k:6,1,1,1,2,0";
    std::vector<BYTE> buf(64, 0);
    std::memcpy(buf.data(), cmd.data(), cmd.size());
    int length = static_cast<int>(buf.size());
    const base::Result r = link.core().SendMenuCommand(0, buf.data(), static_cast<int>(cmd.size()), buf.data(),
                                                       &length, 1, -1, -1, -1, -1, nullptr, CString());
    EXPECT_EQ(r, base::kOk);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(length)), "17");
}
}  // namespace

TEST(Link, TellsTheNearNodesSilenceApartFromAFarNodesAndPerThread) {
    testsupport::ScopedFakeClock clock;
    SimLink link;
    // Only the far node behind hop 1 is silent; another thread asks it.
    link.node().injectFault("k:20,1,1,", sim::Fault::Silence);
    std::thread([&] { EXPECT_EQ(sendTo(link.core(), "k:20,1,1,0,m:4,1", 126).result, ovra::kTimeout); }).join();
    EXPECT_EQ(link.core().GetConsecutiveTimeouts(), 1);
    EXPECT_EQ(link.core().GetNearNodeTimeouts(), 0);
    EXPECT_EQ(link.core().GetThreadNearNodeTimeouts(), 0);
    // The near node itself falls silent for another thread's command: the link-wide near count tells,
    // this thread's does not.
    link.node().injectFault("m:4,1", sim::Fault::Silence);
    std::thread([&] { EXPECT_EQ(sendTo(link.core(), "m:4,1").result, ovra::kTimeout); }).join();
    EXPECT_EQ(link.core().GetNearNodeTimeouts(), 1);
    EXPECT_EQ(link.core().GetThreadNearNodeTimeouts(), 0);
    EXPECT_EQ(sendTo(link.core(), "m:4,1").result, ovra::kTimeout);
    EXPECT_EQ(link.core().GetNearNodeTimeouts(), 2);
    EXPECT_EQ(link.core().GetThreadNearNodeTimeouts(), 1);
    // An answer starts both again.
    link.node().clearFaults();
    EXPECT_EQ(sendTo(link.core(), "k:6,1,1,1,2,0").result, base::kOk);
    EXPECT_EQ(link.core().GetNearNodeTimeouts(), 0);
    EXPECT_EQ(link.core().GetThreadNearNodeTimeouts(), 0);
}

// A worker that ends after its node fell silent leaves no silence to the workers after it, though
// the system hands a new thread a finished one's id.
TEST(Link, AFinishedThreadsSilenceIsNotANewThreads) {
    testsupport::ScopedFakeClock clock;
    SimLink link;
    link.node().injectFault("m:4,1", sim::Fault::Silence);
    std::thread([&] {
        EXPECT_EQ(sendTo(link.core(), "m:4,1").result, ovra::kTimeout);
        EXPECT_EQ(link.core().GetThreadNearNodeTimeouts(), 1);
    }).join();
    for (int i = 0; i < 20; ++i)
        std::thread([&] { EXPECT_EQ(link.core().GetThreadNearNodeTimeouts(), 0) << i; }).join();
}
