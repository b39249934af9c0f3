/*
 * Checks the command texts that the performance command object sends and how it turns replies into
 * results. Each test scripts answers on a ScriptedLink, calls the object, then compares the
 * recorded requests or the returned codes and outputs. The link is reached through a source
 * function, so it can be exchanged between calls, and without a source nothing can be sent.
 */
#include <gtest/gtest.h>

#include "FmtFixture.h"
#include "alarms-performance/core/PmCommand.h"
#include "alarms-performance/core/PmResults.h"
#include "ovra/OvraResults.h"

using fmttest::ScriptedLink;

namespace {

struct PmCommandTest : ::testing::Test {
    PmCommandTest() { cmd.SetLinkSource([this] { return &link; }); }
    ScriptedLink link;
    CPMDravoFenkCommand cmd;
};

}  // namespace

// Unit numbers from 1000 up hold hop and unit: 2001 is hop 2, unit 1, sent to 126 behind
// "k:20,1,2,1,". Node time belongs to the node, so 3005 is asked as hop 3, unit 0. No answers are
// scripted, so the reads get a bare CR, and the test looks at the texts rather than their results.
TEST_F(PmCommandTest, AddressesNearAndFarUnits) {
    FmtBytes out;
    EXPECT_EQ(cmd.ResetCounters(2, 3, 100, 199), 0);
    cmd.ReadLatest(2001, 1, 210, 0, out);
    cmd.ReadLatest(2, 1, 210, 1, out);
    std::uint64_t time = 0;
    cmd.ReadNodeTime(time, 3005);
    cmd.ReadSbList(1002, out);
    cmd.ReadItemList(1002, 7, out);
    std::uint16_t format = 0;
    cmd.ReadRecordFormat(2001, format);
    cmd.ReadValues(3005, 2, 12, 14, 3, out);
    cmd.ResetCounters(1002, 3, 300, 399);
    cmd.FinishReset(1002);
    cmd.FinishReset(2);
    EXPECT_EQ(link.texts(), (std::vector<std::string>{
                                "2:k:15,1,3,100,199,5,0",
                                "126:k:20,1,2,1,k:15,1,1,210,210,3,0",
                                "2:k:15,1,1,210,210,1,0",
                                "126:k:20,1,3,0,k:11,50,30,0",
                                "126:k:20,1,1,2,k:15,2",
                                "126:k:20,1,1,2,k:15,3,7",
                                "126:k:20,1,2,1,k:15,4",
                                "126:k:20,1,3,5,k:15,1,2,12,14,3,0",
                                "126:k:20,1,1,2,k:15,1,3,300,399,5,0",
                                "126:k:20,1,1,2,k:8,3,121",
                                "2:k:8,3,121",
                            }));
    // Every command ends with one CR; only the reset's closing command goes without option 1.
    for (const auto& r : link.requests) {
        EXPECT_EQ(r.length, static_cast<int>(r.text.size()) + 1);
        EXPECT_EQ(r.option, r.text.find("k:8,3,121") != std::string::npos ? 0 : 1) << r.text;
    }
}

TEST_F(PmCommandTest, AShortValuesPayloadFails) {
    // Eight bytes cannot hold even one 12-byte record. The old content of out must go as well, so
    // a caller cannot take the leftover 9 for data.
    link.onData("k:15,1,1,12,14,3,0", FmtBytes(8, 1));
    FmtBytes out{9};
    EXPECT_EQ(cmd.ReadValues(2, 1, 12, 14, 3, out), pm::kShortValues);
    EXPECT_TRUE(out.empty());
    link.onData("k:15,1,1,12,12,3,0", FmtBytes(12, 1));
    EXPECT_EQ(cmd.ReadValues(2, 1, 12, 12, 3, out), 0);
    EXPECT_EQ(out.size(), 12u);
}

TEST_F(PmCommandTest, RecordFormatRefusedAsIllegalIsTheShortFormat) {
    // This answer serves units without their own, here unit 2. Only '?' is read as format 1001
    // with success; the '!' from unit 4 stays an error. The bytes 0x03 0xEA from unit 3 are 1002.
    link.on("k:15,4", {'?'});
    std::uint16_t value = 0;
    EXPECT_EQ(cmd.ReadRecordFormat(2, value), 0);
    EXPECT_EQ(value, 1001);
    link.onData("k:15,4", {0x03, 0xEA}, 3);
    EXPECT_EQ(cmd.ReadRecordFormat(3, value), 0);
    EXPECT_EQ(value, 1002);
    link.on("k:15,4", {'!'}, 4);
    EXPECT_EQ(cmd.ReadRecordFormat(4, value), pm::kRefusedRights);
}

TEST_F(PmCommandTest, LatestAnsweredWithAmpersandZeroFails) {
    link.on("k:15,1,1,5,5,3,0", {'&', '0', 'x'});
    FmtBytes out;
    EXPECT_EQ(cmd.ReadLatest(2, 1, 5, 0, out), pm::kFail);
}

TEST_F(PmCommandTest, FinishResetMapsRefusalsToFailures) {
    // The refusal can show in the link's status or just in the reply byte: the row with status 0
    // and '?' must still fail. A lost link comes back unchanged.
    const struct {
        base::Result link;
        FmtBytes reply;
        base::Result want;
    } cases[] = {
        {ovra::kDone, {'\r'}, 0},
        {ovra::kMissingRights, {'!'}, pm::kRefusedRights},
        {ovra::kIllegalCommand, {'?'}, pm::kRefusedIllegal},
        {ovra::kFunctionalError, {'#'}, pm::kRefusedFunctional},
        {0, {'?'}, pm::kRefusedIllegal},
        {ovra::kLinkLost, {}, ovra::kLinkLost},
    };
    for (const auto& c : cases) {
        ScriptedLink fresh;
        fresh.on("k:8,3,121", c.reply, -1, c.link);
        // Each row has its own link, so the source is set again before the call.
        cmd.SetLinkSource([&] { return &fresh; });
        EXPECT_EQ(cmd.FinishReset(5), c.want) << std::hex << c.link;
    }
}

TEST_F(PmCommandTest, NodeTimeKeepsOnAFailedExchangeAndClearsOnABadReply) {
    std::uint64_t time = 77;
    // A failed exchange leaves the caller's time at 77, whereas a reply that arrives but cannot be
    // read sets it to 0.
    link.on("k:11,50,30,0", {}, 0, ovra::kTimeout);
    EXPECT_EQ(cmd.ReadNodeTime(time, 0), ovra::kTimeout);
    EXPECT_EQ(time, 77u);
    link.on("k:11,50,30,0", {'x'}, 1);
    EXPECT_EQ(cmd.ReadNodeTime(time, 1), pm::kFail);
    EXPECT_EQ(time, 0u);
    // The four payload bytes form the upper half of the time: 00 00 01 02 gives 0x00000102,
    // shifted up by 32 bits.
    link.onData("k:11,50,30,0", {0, 0, 1, 2}, 2);
    EXPECT_EQ(cmd.ReadNodeTime(time, 2), 0);
    EXPECT_EQ(time, 0x0000010200000000ull);
}

TEST(PmCommand, NoLinkSendsNothing) {
    CPMDravoFenkCommand cmd;
    FmtBytes out;
    EXPECT_EQ(cmd.ReadSbList(0, out), pm::kNoLink);
}
