// The node clock's requests byte for byte, its answer parsing, and a set-then-read on the simulated node.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "node-settings/NodeClock.h"
#include "ovra/OvraResults.h"
#include "support/sim/SimLink.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters only, with no terminating zero, so a comparison with a request also fails
// on a stray trailing byte.
Bytes text(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(NodeClock, ReadRequestIsTheBareCommand) {
    EXPECT_EQ(CNESClock::ReadRequest(), text("k:11,50,30,0"));
}

TEST(NodeClock, WriteRequestGolden) {
    // The time goes out most significant byte first: 0x0102030405060708 becomes 1, 2, ... 8. Zero
    // shows that zero bytes are not dropped, and the 0xFF case that the top bit survives.
    const struct {
        std::uint64_t time;
        Bytes field;
    } cases[] = {{0, {0, 0, 0, 0, 0, 0, 0, 0}},
                 {0x0102030405060708ull, {1, 2, 3, 4, 5, 6, 7, 8}},
                 {0xFF00000000000001ull, {0xFF, 0, 0, 0, 0, 0, 0, 1}}};
    for (const auto& c : cases) {
        Bytes want = text("k:11,50,30,1");
        want.insert(want.end(), {0x00, 0x31, 0x00, 0x08});
        want.insert(want.end(), c.field.begin(), c.field.end());
        want.push_back(0x0D);
        const Bytes got = CNESClock::WriteRequest(c.time);
        // 12 characters of command, 4 header bytes, 8 of time and the closing 0x0D.
        EXPECT_EQ(got.size(), 25u);
        EXPECT_EQ(got, want) << std::hex << c.time;
    }
}

TEST(NodeClock, ReplyParsingNeedsAllTwelveBytes) {
    const Bytes full{0x00, '1', 0x00, 0x08, 0x00, 0x00, 0x01, 0x8C, 0x6A, 0x2B, 0x3C, 0x4D, '\r'};
    // Four header bytes plus eight of time make 12, so the carriage return, the 13th byte, is
    // optional. A shorter reply must fail and leave the caller's 77 untouched.
    for (int length = 0; length <= 13; ++length) {
        std::uint64_t t = 77;
        const bool ok = CNESClock::ParseReadReply(full.data(), length, t);
        EXPECT_EQ(ok, length >= 12) << length;
        EXPECT_EQ(t, length >= 12 ? 0x0000018C6A2B3C4Dull : 77u) << length;
    }
}

TEST(NodeClock, SetThenReadOnTheNode) {
    testsupport::SimLink link;
    CNESClock clock(&link.core());
    const std::uint64_t when = 1781234567890ull;
    ASSERT_TRUE(base::succeeded(clock.WriteClock(when)));
    std::uint64_t t = 0;
    ASSERT_EQ(clock.ReadClock(t), base::kOk);
    EXPECT_EQ(t, when);
    const auto sent = link.node().received();
    // Guards the index below: with fewer than two entries, size() - 2 would wrap around. Counting
    // from the end ignores anything sent earlier.
    ASSERT_GE(sent.size(), 2u);
    const Bytes write = CNESClock::WriteRequest(when);
    EXPECT_EQ(sent[sent.size() - 2], std::string(write.begin(), write.end()));
    EXPECT_EQ(sent.back(), "k:11,50,30,0");
}

TEST(NodeClock, RefusedReadKeepsTheTime) {
    testsupport::SimLink link;
    // The last argument limits the refusal to one request, so the read at the end of the test gets
    // through.
    link.node().injectFault("k:11,50,30,0", sim::Fault::RefuseRights, 1);
    CNESClock clock(&link.core());
    std::uint64_t t = 5;
    EXPECT_EQ(clock.ReadClock(t), ovra::kMissingRights);
    EXPECT_EQ(t, 5u);
    link.node().injectFault("k:11,50,30,1", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(clock.WriteClock(9), ovra::kFunctionalError);
    ASSERT_EQ(clock.ReadClock(t), base::kOk);
    // The refused write of 9 left the node's clock at 0, and the successful read replaces the 5.
    EXPECT_EQ(t, 0u);
}

}  // namespace
