/*
 * Drives CCCODravoFenkCommand against a ScriptedLink and checks the request bytes it sends, how it
 * reads replies, and when it tries an add again. A test queues answers or link failures on the
 * link, calls a command, then compares the return code, the output arguments and the recorded
 * requests. Scripted answers are used up in order, so a test must queue them in the order the
 * command will ask, including the list query that can follow an add. Request counts are part of
 * the checks, since they show whether a command stopped, retried or verified.
 */
#include <gtest/gtest.h>

#include "ScriptedLink.h"
#include "support/core/ScopedFakeClock.h"

namespace {

using ccotest::ScriptedLink;

// Adds no terminating zero, so the 0x00 that follows the command text in a request with data has
// to be appended by the caller.
CcoBytes bytesOf(const std::string& s) {
    return CcoBytes(s.begin(), s.end());
}

// The link is attached before each test body. With nothing scripted a command still succeeds, so
// tests about request bytes need no answers queued.
struct CommandsTest : ::testing::Test {
    ScriptedLink link;
    CCCODravoFenkCommand cmd;
    void SetUp() override { cmd.SetLinkSource(&link); }
};

// A request with data is the command text, 0x00, '1', a two-byte length with the high byte first,
// the data and '\r'. For ActivateBank(2) that is 10 + 1 + 1 + 2 + 1 + 1 = 16 bytes.
TEST_F(CommandsTest, RequestsHaveTheirGoldenBytes) {
    ASSERT_EQ(cmd.ActivateBank(2), 0);
    CcoBytes activate = bytesOf("k:14,6,1,3");
    activate.insert(activate.end(), {0x00, '1', 0x00, 0x01, 0x02, '\r'});
    EXPECT_EQ(link.requests[0], activate);
    EXPECT_EQ(link.requests[0].size(), 16u);

    ASSERT_EQ(cmd.CopyBank(1, 0), 0);
    CcoBytes copy = bytesOf("k:14,6,1,5");
    copy.insert(copy.end(), {0x00, '1', 0x00, 0x02, 0x01, 0x00, '\r'});
    EXPECT_EQ(link.requests[1], copy);
    EXPECT_EQ(link.requests[1].size(), 17u);

    ASSERT_EQ(cmd.WriteBankName(3, "Main"), 0);
    const CcoBytes& name = link.requests[2];
    ASSERT_EQ(name.size(), 49u);
    EXPECT_EQ(std::string(name.begin(), name.begin() + 11), "k:14,6,1,16");
    EXPECT_EQ(name[11], 0x00);
    EXPECT_EQ(name[12], '1');
    EXPECT_EQ(name[13], 0x00);
    // 0x21 is 33: one byte of bank id plus the name padded with blanks to 32. The command text is
    // one character longer here, so the total is 11 + 4 + 33 + 1 = 49.
    EXPECT_EQ(name[14], 0x21);
    EXPECT_EQ(name[15], 3);
    EXPECT_EQ(std::string(name.begin() + 16, name.begin() + 48), "Main" + std::string(28, ' '));
    EXPECT_EQ(name[48], '\r');

    // With no connections the data is the bank id alone, hence length 1.
    ASSERT_EQ(cmd.WriteBank(1, nullptr, 0), 0);
    CcoBytes write = bytesOf("k:14,6,1,8");
    write.insert(write.end(), {0x00, '1', 0x00, 0x01, 0x01, '\r'});
    EXPECT_EQ(link.requests[3], write);

    CCCConnection c;
    c.startKind = 16;
    c.startValue = 0x12;
    c.endKind = 20;
    c.endValue = 3;
    c.name = "Link";
    link.script.clear();
    // An add's answer has two leading bytes, then four-byte connection ids. 16, 0x12 is the start
    // point set above, so the add counts as done after one request.
    link.answerData({0x00, 0x00, 16, 0x12, 0, 1});
    ASSERT_EQ(cmd.AddConnections(2, &c, 1), 0);
    const CcoBytes& add = link.requests[4];
    ASSERT_EQ(add.size(), 91u);
    EXPECT_EQ(add[12], 0x00);
    // 0x4C is 76: one byte of bank id plus a 75-byte record. The record starts at 10 + 4 + 1 = 15
    // and ends at 89, which puts '\r' at 90.
    EXPECT_EQ(add[13], 0x4C);
    EXPECT_EQ(add[14], 2);  // bank id, then the record
    const std::uint8_t* rec = add.data() + 15;
    EXPECT_EQ(rec[0], 2);
    EXPECT_EQ(std::string(rec + 1, rec + 33), "Link" + std::string(28, ' '));
    EXPECT_EQ(rec[38], 0x09);
    EXPECT_EQ(rec[43], 16);
    EXPECT_EQ(rec[44], 0x12);
    EXPECT_EQ(rec[47], 20);
    EXPECT_EQ(rec[48], 3);
    EXPECT_EQ(rec[74], 0x02);
    EXPECT_EQ(add[90], '\r');

    EXPECT_EQ(BuildPlainRequest("k:14,6,1,2"), bytesOf("k:14,6,1,2\r"));
}

// A framed reply has a first byte of at most 0x08, a status character '0' to '7', a two-byte
// length, the data and '\r'. The first row has length 3 and yields 0x41 0x42 0x43. One-character
// replies stand for plain success or one of three refusals, and an empty reply is a failure.
TEST(CommandsReply, ParseTable) {
    struct Case {
        CcoBytes answer;
        long result;
        CcoBytes data;
    } cases[] = {
        {{0x01, 0x30, 0x00, 0x03, 0x41, 0x42, 0x43, 0x0D}, 0, {0x41, 0x42, 0x43}},
        {{0x08, '7', 0, 0, 0x0D}, 0, {}},        // five bytes: no data
        {{0x09, '1', 0, 1, 7, 0x0D}, QEL_E_FAIL, {}},  // first byte too high
        {{0x01, '8', 0, 1, 7, 0x0D}, QEL_E_FAIL, {}},  // status out of "0".."7"
        {{'\r'}, 0, {}},
        {{'?'}, CCO_E_REFUSED_ILLEGAL, {}},
        {{'!'}, CCO_E_REFUSED_RIGHTS, {}},
        {{'#'}, CCO_E_REFUSED_FUNCTIONAL, {}},
        {{'x', 'y'}, QEL_E_FAIL, {}},
        {{0x01}, QEL_E_FAIL, {}},
        {{}, QEL_E_FAIL, {}},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that a reply without data, or a failed one, must be seen to clear
        // the old bytes.
        CcoBytes data{9, 9};
        EXPECT_EQ(CCCODravoFenkCommand::ParseReply(c.answer.data(), c.answer.size(), data), c.result);
        EXPECT_EQ(data, c.data);
    }
}

// The answer body is a plain success in each row, so the result comes from the link's status
// alone. Node refusals are mapped to QEL codes, while a lost link is passed on unchanged.
TEST_F(CommandsTest, StatusCommandsMapTheNodesRefusals) {
    struct Case {
        long status;
        long result;
    } cases[] = {
        {ovra::kIllegalCommand, QEL_E_CFG_ILLEGAL_COMMAND}, {ovra::kMissingRights, QEL_E_CFG_MISSING_RIGHTS},
        {ovra::kFunctionalError, QEL_E_CFG_FUNCTIONAL_ERROR}, {ovra::kNodeBusy, QEL_E_CFG_NODE_BUSY},
        {ovra::kDone, 0}, {0, 0}, {ovra::kLinkLost, ovra::kLinkLost},
    };
    for (const auto& c : cases) {
        link.script.push_back({c.status, {'\r'}});
        EXPECT_EQ(cmd.DeleteBank(1), c.result);
    }
}

TEST_F(CommandsTest, NoLinkSendsNothing) {
    link.present = false;
    EXPECT_EQ(cmd.ActivateBank(1), CCO_E_NO_LINK);
    BYTE id = 7;
    EXPECT_EQ(cmd.QueryActiveBank(id), CCO_E_NO_LINK);
    EXPECT_TRUE(link.requests.empty());
}

TEST_F(CommandsTest, BankListOf256BytesIsRefused) {
    // Pushed raw rather than through answerData. The second byte, 0x01, is no valid status
    // character, so the too-long result shows that the size is judged before the format.
    link.script.push_back({0, CcoBytes(256, 0x01)});
    std::vector<BYTE> ids;
    EXPECT_EQ(cmd.QueryBankIds(ids), CCO_E_LIST_TOO_LONG);
    link.answerData({0, 1, 2, 3});
    ASSERT_EQ(cmd.QueryBankIds(ids), 0);
    EXPECT_EQ(ids, (std::vector<BYTE>{0, 1, 2, 3}));
}

TEST_F(CommandsTest, NamesLoseTrailingBlanksAndLongOnesAreRefused) {
    std::string name = "x";
    link.answerData(bytesOf("Main" + std::string(28, ' ')));
    ASSERT_EQ(cmd.QueryBankName(0, name), 0);
    EXPECT_EQ(name, "Main");
    // A field of nothing but blanks reads as an empty name and must replace the "Main" left by the
    // query before.
    link.answerData(bytesOf(std::string(32, ' ')));
    ASSERT_EQ(cmd.QueryBankName(0, name), 0);
    EXPECT_EQ(name, "");
    link.answerData(bytesOf(std::string(33, 'a')));
    EXPECT_EQ(cmd.QueryBankName(0, name), CCO_E_BAD_NAME);
    // A name that would overflow the 32-byte field is never sent.
    const std::size_t sent = link.requests.size();
    EXPECT_EQ(cmd.WriteBankName(0, std::string(33, 'a')), CCO_E_BAD_NAME);
    CCCConnection c;
    c.startKind = 17;
    c.startValue = 1;
    c.name = std::string(33, 'a');
    EXPECT_EQ(cmd.AddConnections(0, &c, 1), CCO_E_BAD_NAME);
    EXPECT_EQ(link.requests.size(), sent);
}

// Output arguments keep their earlier values when an answer is too short: id stays 9 and the name
// stays "kept".
TEST_F(CommandsTest, ShortAnswersAreFailuresNotStaleBytes) {
    BYTE id = 9;
    link.answerDone();  // no data at all
    EXPECT_EQ(cmd.QueryActiveBank(id), CCO_E_SHORT_ANSWER);
    EXPECT_EQ(id, 9);
    std::uint16_t status = 0;
    link.answerData({0x01});
    EXPECT_EQ(cmd.QueryBankStatus(0, status), CCO_E_SHORT_ANSWER);
    CCCConnection c;
    c.name = "kept";
    // One byte less than the 75-byte record.
    link.answerData(CcoBytes(74, 0x20));
    EXPECT_EQ(cmd.QueryConnection(0, {1, 2, 3, 4}, c), CCO_E_SHORT_ANSWER);
    EXPECT_EQ(c.name, "kept");
    // More than 32 connection ids: no bank holds them.
    std::vector<std::array<BYTE, 4>> ids;
    link.answerData(CcoBytes(33 * 4, 0x10));
    EXPECT_EQ(cmd.QueryConnectionIds(0, ids), CCO_E_LIST_TOO_LONG);
    // 131 bytes are 32 whole ids and three bytes over; the incomplete id is dropped without an
    // error.
    link.answerData(CcoBytes(32 * 4 + 3, 0x10));
    ASSERT_EQ(cmd.QueryConnectionIds(0, ids), 0);
    EXPECT_EQ(ids.size(), 32u);
}

TEST_F(CommandsTest, ConnectionRecordIsRead) {
    CCCConnection in;
    in.startKind = 18;
    in.startValue = 2;
    in.endKind = 16;
    in.endValue = 0x23;
    in.name = "Alpha";
    const CcoConnectionRecord r = MakeConnectionRecord(1, in);
    link.answerData(CcoBytes(r.begin(), r.end()));
    CCCConnection out;
    ASSERT_EQ(cmd.QueryConnection(1, {18, 2, 0, 1}, out), 0);
    EXPECT_TRUE(out.SameEndPoints(in));
    EXPECT_EQ(out.name, "Alpha");
    // Command text, four header bytes, five data bytes (bank id and the four-byte connection id)
    // and '\r'.
    EXPECT_EQ(link.requests[0].size(), 10u + 4 + 5 + 1);
}

// Either end point identifies this connection in the node's list: 16, 0x14 or 17, 2. An id
// starting 16, 0x15 has the same kind but another value and does not match.
struct AddCase {
    CCCConnection c;
    AddCase() {
        c.startKind = 16;
        c.startValue = 0x14;
        c.endKind = 17;
        c.endValue = 2;
        c.name = "A";
    }
};

TEST_F(CommandsTest, AddRetriesReopensAndVerifies) {
    // Keeps the pauses between tries from taking real time.
    testsupport::ScopedFakeClock clock;
    AddCase a;
    // The link breaks; the reopen works at the second try; the node lists the connection.
    link.failLink(ovra::kLinkLost);
    link.reopens = {ovra::kLinkLost, 0};
    // 17, 2 is the end point, so the add is taken as having reached the node before the link
    // broke. It is not sent again: the two requests are the add and the list query.
    link.answerData({17, 2, 0, 9});
    EXPECT_EQ(cmd.AddConnections(0, &a.c, 1), 0);
    EXPECT_EQ(link.reopenCount, 2);
    ASSERT_EQ(link.requests.size(), 2u);
    EXPECT_EQ(link.text(1), "k:14,6,7,6");

    // "#" is checked against the node's list; without a match the add is tried again, 3 times, and
    // the node's refusal is the reason given.
    link.requests.clear();
    for (int i = 0; i < 3; ++i) {
        link.answerRefusal('#');
        link.answerData({16, 0x15, 0, 1});
    }
    EXPECT_EQ(cmd.AddConnections(0, &a.c, 1), CCO_E_REFUSED_FUNCTIONAL);
    // Three tries of one add and one list query.
    EXPECT_EQ(link.requests.size(), 6u);

    // A data answer: two bytes, then ids; the start point matches.
    link.requests.clear();
    link.answerData({0xAA, 0xBB, 16, 0x14, 0, 3});
    EXPECT_EQ(cmd.AddConnections(0, &a.c, 1), 0);
    // The ids in the add's own answer settle it, so no list query follows.
    EXPECT_EQ(link.requests.size(), 1u);

    // Reopen fails three times: no further attempt, the reopen failure is the result.
    link.requests.clear();
    link.reopenCount = 0;
    link.failLink(ovra::kLinkLost);
    link.reopens = {ovra::kConnectFailed, ovra::kConnectFailed, ovra::kConnectFailed};
    EXPECT_EQ(cmd.AddConnections(0, &a.c, 1), ovra::kConnectFailed);
    EXPECT_EQ(link.reopenCount, 3);
    // Without a link the node's list cannot be asked for either, so the first add stays the sole
    // request.
    EXPECT_EQ(link.requests.size(), 1u);

    // No answer three times, and the node's list lacks the connection: the link's failure is the reason.
    link.requests.clear();
    link.reopens.clear();
    for (int i = 0; i < 3; ++i) {
        link.failLink(ovra::kLinkLost);
        link.answerData({16, 0x15, 0, 1});
    }
    EXPECT_EQ(cmd.AddConnections(0, &a.c, 1), ovra::kLinkLost);
    EXPECT_EQ(link.requests.size(), 6u);

    // "?" stays the result after three attempts.
    link.requests.clear();
    for (int i = 0; i < 3; ++i) link.answerRefusal('?');
    EXPECT_EQ(cmd.AddConnections(0, &a.c, 1), CCO_E_REFUSED_ILLEGAL);
    // Unlike "#", a "?" is not checked against the node's list, so three tries make three
    // requests.
    EXPECT_EQ(link.requests.size(), 3u);
}

// A Cancel is no broken link: a cancelled send is neither re-opened nor tried again, and a re-open the
// user cancelled ends the tries at once, without the pause between them.
TEST_F(CommandsTest, AddEndsOnACancelWithoutReopeningOrRetrying) {
    testsupport::ScopedFakeClock clock;
    AddCase a;
    link.failLink(ovra::kCancelled);
    EXPECT_EQ(cmd.AddConnections(0, &a.c, 1), ovra::kCancelled);
    EXPECT_EQ(link.reopenCount, 0);
    EXPECT_EQ(link.requests.size(), 1u);

    link.requests.clear();
    link.failLink(ovra::kLinkLost);
    link.reopens = {ovra::kCancelled};
    EXPECT_EQ(cmd.AddConnections(0, &a.c, 1), ovra::kCancelled);
    EXPECT_EQ(link.reopenCount, 1);
    EXPECT_EQ(link.requests.size(), 1u);
    // No time has passed on the fake clock, which shows that the pause before another try was
    // skipped.
    EXPECT_EQ(clock.clock().elapsedMs(), 0);
}

// An empty list means not found. In the second answer the match is the second id, so the search
// must go past the first. A refused list query returns its own code, which keeps it distinct from
// a connection that is missing.
TEST_F(CommandsTest, VerifyConnection) {
    AddCase a;
    const CcoConnectionRecord r = MakeConnectionRecord(0, a.c);
    link.answerData({});
    EXPECT_EQ(cmd.VerifyConnection(r, 0), QEL_E_FAIL);
    link.answerData({1, 1, 1, 1, 17, 2, 0, 0});
    EXPECT_EQ(cmd.VerifyConnection(r, 0), 0);
    link.answerRefusal('?');
    EXPECT_EQ(cmd.VerifyConnection(r, 0), CCO_E_REFUSED_ILLEGAL);
}

}  // namespace
