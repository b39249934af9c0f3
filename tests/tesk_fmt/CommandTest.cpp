/*
 * Tests the commands that read alarms, texts, status and time from a node, first the parsing and
 * argument checks alone, then whole commands over a scripted link, and last over the program's own
 * link to a simulated node. A command checks its arguments, builds a text ending in CR, sends it
 * through the link its source hands out and parses the reply into a result and a payload. The
 * scripted tests compare the exact command texts and replies. The simulated ones check what the
 * link itself must keep: reply lengths, node statuses and separate answers for threads that share
 * it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "alarms-performance/core/FmtResults.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "support/sim/SimLink.h"
#include "tesk_fmt/FmtFixture.h"

using fmttest::frame;
using fmttest::ScriptedLink;

namespace {

struct ReplyCase {
    FmtBytes reply;
    base::Result result;
    FmtBytes payload;
};

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override { cmd.SetLinkSource([this] { return &link; }); }
    ScriptedLink link;
    CFMTDravoFenkCommand cmd;
};

}  // namespace

// A frame is a start byte, a status digit, two length bytes, the payload and an end byte, so the
// payload is the total less five. The length bytes don't decide it: the frame starting with 0x08
// states 0 and still yields its one byte z. Single characters are answers without a frame.
TEST(FmtReply, RepliesGiveTheirResultAndPayload) {
    const ReplyCase cases[] = {
        {{0x02, '1', 0, 2, 'a', 'b', 0x03}, base::kOk, {'a', 'b'}},
        {{0x02, '1', 0, 1, 'x', 0x03}, base::kOk, {'x'}},  // six bytes: one payload byte
        {{0x02, '1', 0, 0, 0x03}, base::kOk, {}},          // five bytes: nothing
        {{0x08, '7', 0, 0, 'z', 0x03}, base::kOk, {'z'}},
        {{0x09, '1', 0, 0, 'z', 0x03}, fmt::kFail, {}},    // first byte 9 is no frame
        {{0x02, '8', 0, 0, 'z', 0x03}, fmt::kFail, {}},    // status digit above 7
        {{'\r'}, base::kOk, {}},
        {{'!'}, fmt::kRefusedRights, {}},
        {{'#'}, fmt::kRefusedFunctional, {}},
        {{'?'}, fmt::kRefusedIllegal, {}},
        {{'x', 'y'}, fmt::kFail, {}},
    };
    for (const ReplyCase& c : cases) {
        // Filled beforehand, so a reply without payload must empty it and not leave old bytes
        // behind.
        FmtBytes payload{1, 2, 3};
        EXPECT_EQ(CFMTDravoFenkCommand::ParseReply(c.reply.data(), static_cast<int>(c.reply.size()), payload), c.result);
        EXPECT_EQ(payload, c.payload);
    }
}

// Unit and sub-block fit one byte and the fault code two, so 255 and 65535 are the last accepted
// values.
TEST(FmtReply, ArgumentRangesAreTheFieldWidths) {
    EXPECT_EQ(CFMTDravoFenkCommand::CheckArgs(0, 0, 65535), base::kOk);
    EXPECT_EQ(CFMTDravoFenkCommand::CheckArgs(255, 255, 0), base::kOk);
    EXPECT_EQ(CFMTDravoFenkCommand::CheckArgs(0, 0, 65536), fmt::kBadFaultCode);
    EXPECT_EQ(CFMTDravoFenkCommand::CheckArgs(0, 256, 0), fmt::kBadSubBlock);
    EXPECT_EQ(CFMTDravoFenkCommand::CheckArgs(256, 0, 0), fmt::kBadUnit);
    EXPECT_EQ(CFMTDravoFenkCommand::CheckArgs(126, 0, 0), base::kOk);
    EXPECT_EQ(CFMTDravoFenkCommand::CheckArgs(-1, 0, 0), fmt::kBadUnit);
}

TEST_F(CommandTest, OutOfRangeTextReadsSendNothing) {
    std::string text;
    EXPECT_EQ(cmd.ReadFaultCodeText(1, 300, 5, text), fmt::kBadSubBlock);
    EXPECT_EQ(cmd.ReadFaultCodeText(1, 3, 70000, text), fmt::kBadFaultCode);
    // The arguments are checked before anything is sent, so a number too wide for its field never
    // reaches the node.
    EXPECT_TRUE(link.requests.empty());
}

TEST_F(CommandTest, CommandsCarryTheirTextsCrAndOption) {
    FmtBytes out;
    std::string text;
    cmd.ReadCurrentAlarms(3, out);
    // A far read goes to unit 126, with hop and unit placed in front of the near command: hop 2,
    // unit 5 gives k:20,1,2,5, followed by k:13,2.
    cmd.ReadFarCurrentAlarms(2, 5, out);
    cmd.ReadHistoryPage(4, out, 0, 70, 0);
    cmd.ReadHistoryPage(4, out, 70, 70, 1700000000123ull);
    cmd.ReadFaultCodeText(3, 7, 1234, text);
    // Takes the fault code before the sub-block, the reverse of the call above, yet both texts
    // carry the sub-block first. Swapped arguments would compile without a word.
    cmd.ReadTroubleshootingText(3, 1234, 7, text);
    const std::vector<std::string> expected = {"3:k:13,2",
                                               "126:k:20,1,2,5,k:13,2",
                                               "4:k:13,4,0,70,0",
                                               "4:k:13,4,70,70,1700000000123",
                                               "3:k:6,6,1,7,1234,1",
                                               "3:k:6,6,1,7,1234,10,0"};
    EXPECT_EQ(link.texts(), expected);
    EXPECT_EQ(link.requests[0].length, 7);  // "k:13,2" and its CR
    EXPECT_EQ(link.requests[0].option, 1);
    EXPECT_EQ(link.requests[5].option, 0);  // troubleshooting texts go with option 0
}

// The bytes fill the eight-byte number from the top, and the two that are not there count as zeros
// at the low end: 00 00 01 02 03 04 becomes 0x0000010203040000.
TEST_F(CommandTest, NodeTimeOfSixBytesIsPaddedWithZeros) {
    link.onData("k:11,50,30,0", {0, 0, 1, 2, 3, 4});
    std::uint64_t t = 99;
    EXPECT_EQ(cmd.ReadNodeTime(t), base::kOk);
    EXPECT_EQ(t, 0x0000010203040000ull);
}

// Both replies hold the same bytes. The far read cuts the blanks, CR and LF at the end; the near
// read hands them on, so a caller that shows the text must expect them.
TEST_F(CommandTest, FarLiteralLosesItsLineEndNearKeepsIt) {
    link.onData("k:20,1,1,2,k:6,6,1,3,99,1", FmtBytes{'L', 'o', 's', 's', ' ', ' ', '\r', '\n'});
    link.onData("k:6,6,1,3,99,1", FmtBytes{'L', 'o', 's', 's', ' ', ' ', '\r', '\n'}, 2);
    std::string far, near;
    EXPECT_EQ(cmd.ReadFarFaultCodeText(1, 2, 3, 99, far), base::kOk);
    EXPECT_EQ(cmd.ReadFaultCodeText(2, 3, 99, near), base::kOk);
    EXPECT_EQ(far, "Loss");
    EXPECT_EQ(near, "Loss  \r\n");
}

TEST_F(CommandTest, RefusedLiteralStoresTheErrorText) {
    link.on("k:6,6,1,3,99,1", {'#'}, -1, ovra::kFunctionalError);
    std::string text;
    // The command stores one fixed text for a refusal and tells the reason through its result, so
    // callers that want to show why must look at the result.
    EXPECT_EQ(cmd.ReadFaultCodeText(1, 3, 99, text), fmt::kRefusedFunctional);
    EXPECT_EQ(text, "Error getting FC literal");
}

TEST_F(CommandTest, EmptyTroubleshootingReplyIsNoText) {
    link.on("k:6,6,1,1,5,10,0", {});
    // An old text is put in first to show that an empty reply clears it.
    std::string text = "old";
    EXPECT_EQ(cmd.ReadTroubleshootingText(1, 5, 1, text), fmt::kNoText);
    EXPECT_EQ(text, "");
}

TEST_F(CommandTest, NoLinkSendsNothing) {
    // No link source is set at all; each read reports kNoLink.
    CFMTDravoFenkCommand none;
    FmtBytes out;
    EXPECT_EQ(none.ReadCurrentAlarms(1, out), fmt::kNoLink);
    EXPECT_EQ(none.ReadUnitStatus(out), fmt::kNoLink);
}

// The limit is 50 status bytes. A reply of 51 is refused and the output emptied, so the 50 bytes
// of the read before it don't linger.
TEST_F(CommandTest, StatusBoundsCountStatusBytesNotFraming) {
    link.onStatus(FmtBytes(50, 0));
    FmtBytes status;
    EXPECT_EQ(cmd.ReadUnitStatus(status), base::kOk);
    EXPECT_EQ(status.size(), 50u);
    link.onStatus(FmtBytes(51, 0));
    EXPECT_EQ(cmd.ReadUnitStatus(status), fmt::kFail);
    EXPECT_TRUE(status.empty());
    // A far node with 50 units: 55 framed bytes, accepted; 51 units refused.
    link.onData("k:20,2,1,1", FmtBytes(50, 2));
    link.onData("k:20,2,2,1", FmtBytes(51, 2));
    EXPECT_EQ(cmd.ReadFarEndStatus(status, 1), base::kOk);
    EXPECT_EQ(status.size(), 50u);
    EXPECT_EQ(cmd.ReadFarEndStatus(status, 2), fmt::kFail);
}

// Against the simulated node through the program's link.
TEST(FmtLinkTest, NodeStatusesComeBackNonNegativeWithTheReplyLength) {
    testsupport::SimLink sim("pelta_single");
    COvraFmtLink link(&sim.core());
    const std::string cmd = "k:99,99\r";
    std::uint8_t reply[4096] = {};
    // Holds the room in the buffer on entry and the reply length on return, so it has to be set
    // again before the second command.
    int length = 4095;
    const base::Result r = link.SendMenuCommand(0, reinterpret_cast<const std::uint8_t*>(cmd.data()),
                                                static_cast<int>(cmd.size()), reply, &length, 1);
    EXPECT_EQ(r, ovra::kIllegalCommand);
    EXPECT_GE(r, 0);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(reply[0], '?');

    sim.node().alarmStore()->setNodeTime(0x0102030405ull);
    const std::string t = "k:11,50,30,0\r";
    length = 4095;
    EXPECT_EQ(link.SendMenuCommand(0, reinterpret_cast<const std::uint8_t*>(t.data()), static_cast<int>(t.size()),
                                   reply, &length, 1),
              base::kOk);
    EXPECT_EQ(length, 13);  // header 4, eight time bytes, end byte
}

// Four readers and a poller use one link at once, each thread with its own command object. An
// answer handed to the wrong thread would carry another unit's alarm and be counted.
TEST(FmtLinkTest, ConcurrentCallersAreSerialisedByTheLink) {
    testsupport::SimLink sim("pelta_single");
    auto store = sim.node().alarmStore();
    store->setNodeTime(5000);
    // Units 1 to 3 get the codes 101 to 103, so a reply shows by its content which unit it belongs
    // to.
    for (int unit = 1; unit <= 3; ++unit) store->raise(unit, unit, 1, 100 + unit);
    COvraFmtLink link(&sim.core());
    std::atomic<bool> go{true};
    // The threads just count what went wrong; the test checks the total once they have all ended.
    std::atomic<int> bad{0};
    // The status poller keeps reading beside the readers, as in the program.
    std::thread poller([&] {
        CFMTDravoFenkCommand cmd;
        cmd.SetLinkSource([&] { return &link; });
        while (go) {
            FmtBytes status;
            if (cmd.ReadUnitStatus(status) != base::kOk || status.size() < 4 || status[1] != 0x01) ++bad;
        }
    });
    std::vector<std::thread> readers;
    for (int unit = 1; unit <= 4; ++unit) {
        // The unit is captured by value, because the loop changes it while the threads are already
        // running.
        readers.emplace_back([&, unit] {
            CFMTDravoFenkCommand cmd;
            cmd.SetLinkSource([&] { return &link; });
            for (int i = 0; i < 40; ++i) {
                FmtBytes out;
                const base::Result r = cmd.ReadCurrentAlarms(unit, out);
                if (unit == 4) {
                    // Unit 4 is not fitted: its own refusal, never another thread's answer.
                    if (r != fmt::kRefusedIllegal || !out.empty()) ++bad;
                    continue;
                }
                // Every reply is the asking thread's own unit's alarm.
                if (r != base::kOk || out.size() != 12 || out[0] != unit || out[3] != 100 + unit) ++bad;
            }
        });
    }
    // The readers are joined first and the poller stopped afterwards, so status reads go on for as
    // long as alarms are read. Both joins must come before the end of the test, since the threads
    // use its local link and counters by reference.
    for (auto& t : readers) t.join();
    go = false;
    poller.join();
    EXPECT_EQ(bad.load(), 0);
}
