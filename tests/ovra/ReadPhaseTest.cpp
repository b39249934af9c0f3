// Read phases: a read asked again in the phase is answered without the node; anything that may
// change the node, the phase's end and other threads see the node itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "nodesim/src/SimNode.h"
#include "ovra/OvraCore.h"
#include "support/sim/SimLink.h"

namespace {

using testsupport::SimLink;

struct Got {
    base::Result result = 0;
    std::string answer;
    COvraFenkCSError error;
};

// capacity is the buffer size told to the core, so a small value tests the case of an answer that
// does not fit. options goes through unchanged and is part of what makes two reads the same.
Got read(COvraCore& core, const std::string& cmd, int unit = 0, int capacity = 4096, int options = 1) {
    std::vector<BYTE> buf(static_cast<std::size_t>(capacity), 0);
    Got g;
    int length = capacity;
    g.result = core.ReadMenuCommand(unit, reinterpret_cast<const BYTE*>(cmd.data()), static_cast<int>(cmd.size()),
                                    buf.data(), &length, options, &g.error);
    // A length outside the buffer leaves answer empty and nothing is copied, so a failed read can
    // be compared without reading past the end of buf.
    if (length >= 0 && length < capacity)
        g.answer.assign(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(length));
    return g;
}

// Compares the whole text and knows nothing of units: m:4,1 sent to units 0 and 3 counts as two.
long timesReceived(sim::SimNode& node, const std::string& cmd) {
    const auto all = node.received();
    return std::count(all.begin(), all.end(), cmd);
}

TEST(ReadPhase, RepeatedReadIsAnsweredOnce) {
    SimLink link("pelta_single");
    {
        ovra::ReadPhase phase(&link.core());
        EXPECT_EQ(read(link.core(), "k:6,1,1,1,2,0").answer, "17");
        const Got again = read(link.core(), "k:6,1,1,1,2,0");
        EXPECT_EQ(again.result, base::kOk);
        EXPECT_EQ(again.answer, "17");
        // Another unit's answer to the same text is its own.
        read(link.core(), "m:4,1", 0);
        EXPECT_EQ(read(link.core(), "m:4,1", 3).answer, "ZentriVantor");
    }
    // Two reads in the phase cost the node one command. The two reads after it go through one by
    // one, which makes 3 at the end.
    EXPECT_EQ(timesReceived(link.node(), "k:6,1,1,1,2,0"), 1);
    EXPECT_EQ(timesReceived(link.node(), "m:4,1"), 2);
    // Outside a phase every read goes to the node.
    read(link.core(), "k:6,1,1,1,2,0");
    read(link.core(), "k:6,1,1,1,2,0");
    EXPECT_EQ(timesReceived(link.node(), "k:6,1,1,1,2,0"), 3);
}

TEST(ReadPhase, TheSameTextWithOtherOptionsIsAnotherRead) {
    // A bank's release name: text without the K option, framed data with it.
    SimLink link("demo");
    ovra::ReadPhase phase(&link.core());
    EXPECT_EQ(read(link.core(), "k:11,1,200,10,1,0", 1, 4096, 0).answer, "R4A07");
    // With option 1 the answer has four bytes in front of the text, so the name starts at offset
    // 4.
    EXPECT_EQ(read(link.core(), "k:11,1,200,10,1,0", 1, 4096, 1).answer.substr(4, 5), "R4A07");
    EXPECT_EQ(read(link.core(), "k:11,1,200,10,1,0", 1, 4096, 0).answer, "R4A07");
    // Three reads, two commands: the last one finds the answer kept for option 0, although a read
    // with option 1 came between.
    EXPECT_EQ(timesReceived(link.node(), "k:11,1,200,10,1,0"), 2);
}

TEST(ReadPhase, WriteInThePhaseIsSeenByTheNextRead) {
    SimLink link("pelta_single");
    ovra::ReadPhase phase(&link.core());
    EXPECT_EQ(read(link.core(), "k:6,1,1,1,2,0").answer, "17");
    // The write goes through the same core, which has to drop the kept 17. Otherwise the next read
    // would still show it and the count would stay at 1.
    link.send("k:6,1,1,1,2,1,42");
    EXPECT_EQ(read(link.core(), "k:6,1,1,1,2,0").answer, "42");
    EXPECT_EQ(timesReceived(link.node(), "k:6,1,1,1,2,0"), 2);
}

TEST(ReadPhase, EndsWithItsOutermostScope) {
    SimLink link("pelta_single");
    {
        ovra::ReadPhase outer(&link.core());
        {
            ovra::ReadPhase inner(&link.core());
            read(link.core(), "k:6,1,1,1,2,0");
        }
        // The inner scope has ended, but the outer one still holds the answer, so the count stays
        // at 1. Once the outer scope has gone too, a new phase starts empty and the count rises to
        // 2.
        read(link.core(), "k:6,1,1,1,2,0");
        EXPECT_EQ(timesReceived(link.node(), "k:6,1,1,1,2,0"), 1);
    }
    ovra::ReadPhase next(&link.core());
    read(link.core(), "k:6,1,1,1,2,0");
    EXPECT_EQ(timesReceived(link.node(), "k:6,1,1,1,2,0"), 2);
}

// Answers the node may give differently next time are asked again: busy, missing rights.
TEST(ReadPhase, PassingRefusalsAreNotKept) {
    struct Case {
        sim::Fault fault;
        base::Result first;
    };
    for (const Case& c : {Case{sim::Fault::Busy, ovra::kNodeBusy}, Case{sim::Fault::RefuseRights, ovra::kMissingRights}}) {
        SimLink link("pelta_single");
        // The last argument lets the fault strike once. The second read gets 17 if it really
        // reaches the node, and the first refusal again if that had been kept.
        link.node().injectFault("k:6,1,1,1,2,0", c.fault, 1);
        ovra::ReadPhase phase(&link.core());
        EXPECT_EQ(read(link.core(), "k:6,1,1,1,2,0").result, c.first);
        const Got second = read(link.core(), "k:6,1,1,1,2,0");
        EXPECT_EQ(second.result, base::kOk);
        EXPECT_EQ(second.answer, "17");
    }
}

// A lasting refusal is kept like an answer, together with its error object and its "?" text, so
// the repeat looks the same to the caller while the node is asked once.
TEST(ReadPhase, IllegalCommandIsAnsweredAgainWithItsError) {
    SimLink link("pelta_single");
    ovra::ReadPhase phase(&link.core());
    EXPECT_EQ(read(link.core(), "k:99,1").result, ovra::kIllegalCommand);
    const Got again = read(link.core(), "k:99,1");
    EXPECT_EQ(again.result, ovra::kIllegalCommand);
    EXPECT_EQ(again.error.GetMajorCode(), ovra::kMajorRefused);
    EXPECT_EQ(again.answer, "?");
    EXPECT_EQ(timesReceived(link.node(), "k:99,1"), 1);
}

TEST(ReadPhase, KeptAnswerStillMustFitTheBuffer) {
    SimLink link("pelta_single");
    ovra::ReadPhase phase(&link.core());
    EXPECT_EQ(read(link.core(), "m:4,1").answer, "Vantor 19");
    // The kept "Vantor 19" has nine characters and the buffer four bytes. The size is checked
    // against the buffer of each read and not just when the answer first arrives.
    EXPECT_EQ(read(link.core(), "m:4,1", 0, 4).result, ovra::kAnswerTooLong);
}

// Another thread (the status poller) neither uses nor fills the phase's answers.
TEST(ReadPhase, BelongsToTheThreadThatOpenedIt) {
    SimLink link("pelta_single");
    ovra::ReadPhase phase(&link.core());
    read(link.core(), "k:6,1,1,1,2,0");
    std::thread other([&] {
        // This scope opens while another thread owns the phase. It must neither give this thread
        // the kept answers nor end the owner's phase when it goes.
        ovra::ReadPhase refused(&link.core());
        read(link.core(), "k:6,1,1,1,2,0");
        read(link.core(), "m:4,1");
    });
    other.join();
    EXPECT_EQ(timesReceived(link.node(), "k:6,1,1,1,2,0"), 2);
    // The other thread's read of m:4,1 was not kept, so the owner's read goes to the node and
    // makes 2. The owner's own k:6 answer is still there, and its count does not move.
    read(link.core(), "m:4,1");
    EXPECT_EQ(timesReceived(link.node(), "m:4,1"), 2);
    read(link.core(), "k:6,1,1,1,2,0");
    EXPECT_EQ(timesReceived(link.node(), "k:6,1,1,1,2,0"), 2);
}

TEST(ReadPhase, ClosingTheLinkForgetsTheAnswers) {
    SimLink link("pelta_single");
    ovra::ReadPhase phase(&link.core());
    read(link.core(), "k:6,1,1,1,2,0");
    link.core().CloseT();
    // A kept 17 here would hide that the link is closed, so the read must fail. After reopening,
    // the phase is still open but empty, and the node is asked a second time.
    EXPECT_LT(read(link.core(), "k:6,1,1,1,2,0").result, 0);
    ASSERT_GE(link.core().ReopenConnection(-1, -1), 0);
    EXPECT_EQ(read(link.core(), "k:6,1,1,1,2,0").answer, "17");
    EXPECT_EQ(timesReceived(link.node(), "k:6,1,1,1,2,0"), 2);
}

}  // namespace
