/*
 * Drives CSarnInterface over a scripted server and checks both directions: the routing and bytes
 * that leave, and the text, status or exception made from the reply. The last argument of
 * SendCommand picks the path: false returns the reply as it came, true decodes typed items. The
 * status stays in the client after a call, even one that threw, so the answer tables build a new
 * Client for each row. Decoding helpers, the opening sequence and exception texts are tested on
 * their own.
 */
#include <gtest/gtest.h>

#include "FakeServer.h"
#include "SarnInterface.h"
#include "support/core/ScopedFakeClock.h"

using namespace sirelo;
using sirelo_test::FakeServer;
using sirelo_test::item;
using sirelo_test::ServerLog;

namespace {

struct Client {
    // Declared before sarn, whose initialiser passes the log on to the server.
    std::shared_ptr<ServerLog> log = std::make_shared<ServerLog>();
    CSarnInterface sarn;
    explicit Client(AccessStringFetch fetch = {}) : sarn(std::make_unique<FakeServer>(log), std::move(fetch)) {
        sarn.SetWaypoint("node-a");
    }
};

// Builds payloads from numbers because a string made from a literal would end at its first zero
// byte.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

}  // namespace

TEST(SarnRouting, FarEndCommandGoesToId126WrappedAndTerminated) {
    Client c;
    c.sarn.SendCommand(3, 2, "m:4,1", true);
    ASSERT_EQ(c.log->commands.size(), 1u);
    EXPECT_EQ(c.log->routings[0], "WP=FE,ID=126,CH=0");
    // The far-end number comes before the unit in the prefix: unit 3 at far end 2 gives "2,3". The
    // unit appears only there, since the routing now carries 126.
    EXPECT_EQ(c.log->commands[0], "k:20,1,2,3,m:4,1\r");
}

TEST(SarnRouting, OptionsFollowTheChannelInOrder) {
    Client c;
    c.sarn.SetTime(35000);
    c.sarn.SetRetry(0);
    EXPECT_EQ(c.sarn.Routing(3, 0), "WP=FE,ID=3,CH=0,TIME=35000,RETRY=0");
    c.sarn.SetChannel(2);
    c.sarn.SetIpd(7);
    // The order is fixed, not that of the calls: IPD was set last but stands before TIME. RETRY=0
    // is written out, so zero is a real value and differs from an option never set.
    EXPECT_EQ(c.sarn.Routing(3, 0), "WP=FE,ID=3,CH=2,IPD=7,TIME=35000,RETRY=0");
}

TEST(SarnRouting, OnlyMenuAndLowerKCommandsGetTheTerminator) {
    Client c;
    // The colon is part of the test, so "m" and "m4,1" go out unchanged. Case matters for k but
    // not for m.
    const struct {
        const char* command;
        const char* sent;
    } cases[] = {
        {"m:4,1", "m:4,1\r"}, {"M:4,1", "M:4,1\r"}, {"k:6,2,1,1", "k:6,2,1,1\r"},
        {"K:6,2,1,1", "K:6,2,1,1"}, {"x:1", "x:1"}, {"m", "m"}, {"m4,1", "m4,1"},
    };
    for (const auto& t : cases) EXPECT_EQ(c.sarn.CommandBytes(1, 0, t.command), t.sent) << t.command;
    // A given length counts bytes of the text, not up to its end.
    EXPECT_EQ(c.sarn.CommandBytes(1, 0, "m:4,1xyz", 5), "m:4,1\r");
}

TEST(SarnRouting, CommandsLongerThanTheBufferAreRefusedUnsent) {
    Client c;
    // 4094 characters, CR and the terminating zero fill the buffer exactly.
    const std::string fits = "m:" + std::string(4092, '1');
    EXPECT_NO_THROW(c.sarn.SendCommand(1, 0, fits, false));
    // One character more needs 4095 + 1 + 1 = 4097 bytes, one past the buffer.
    const std::string tooLong = "m:" + std::string(4093, '1');
    EXPECT_THROW(c.sarn.SendCommand(1, 0, tooLong, false), CTaskException);
    EXPECT_THROW(c.sarn.SendCommand(1, 0, std::string(10000, 'x'), false), CTaskException);
    // The far-end prefix counts too.
    EXPECT_THROW(c.sarn.SendCommand(1, 1, fits, false), CTaskException);
    // Just the fitting command was logged: the length is checked before anything reaches the
    // server.
    EXPECT_EQ(c.log->commands.size(), 1u);
}

TEST(SarnAnswers, RawStatusBytes) {
    // A lone "\r" does not throw but sets -16, so only GetStatus tells this empty answer from a
    // real value.
    const struct {
        std::string reply;
        bool throws;
        int status;
        const char* message;
    } cases[] = {
        {"!", true, -15, "Sarn - Missing rights"},
        {"?", true, -14, "Sarn - Illegal command"},
        {"#", true, -13, "Sarn - Functional error"},
        {"\r", false, -16, ""},
        {"value", false, 1, ""},
    };
    for (const auto& t : cases) {
        Client c;
        c.log->replies.push_back(t.reply);
        std::string message;
        try {
            EXPECT_EQ(c.sarn.SendCommand(1, 0, "k:4,1", false), t.reply);
        } catch (const CTaskException& e) {
            message = e.what();
        }
        // The message stays empty unless the call threw, so it doubles as the sign of an
        // exception.
        EXPECT_EQ(!message.empty(), t.throws) << t.reply;
        EXPECT_EQ(message, t.message);
        EXPECT_EQ(c.sarn.GetStatus(), t.status) << t.reply;
    }
}

TEST(SarnAnswers, TypedItemsDecode) {
    // Numbers are big-endian. Type '2' is an unsigned 16-bit value, so 1, 0 gives 256; '3' is
    // signed and padded to five characters without a separator. '5' prints each byte in hex
    // without a leading zero, 0x09 as "9". '6' and '7' are 32-bit, unsigned and signed. Items are
    // joined in order, and a closing 0x03 adds nothing.
    const struct {
        std::string reply;
        const char* text;
    } cases[] = {
        {item('0', "ab") + item('0', "cd"), "abcd"},
        {item('2', bytes({0, 1, 1, 0})), "1 256 "},
        {item('1', bytes({7, 255})), "7 255 "},
        {item('3', bytes({0xFF, 0xFE, 0, 12})), "   -2   12"},
        {item('3', bytes({0x80, 0, 0, 1})), "-3276    1"},  // a sixth character is lost to the next field
        {item('5', bytes({0x12, 0x09})), "12 9"},
        {item('6', bytes({0xFF, 0xFF, 0xFF, 0xFF})), "4294967295 "},
        {item('7', bytes({0xFF, 0xFF, 0xFF, 0xFE})), "-2 "},
        {item('0', "type") + "\x03", "type"},
    };
    for (const auto& t : cases) {
        Client c;
        c.log->replies.push_back(t.reply);
        EXPECT_EQ(c.sarn.SendCommand(1, 0, "m:4,1", true), t.text);
        EXPECT_EQ(c.sarn.GetStatus(), 1);
    }
}

TEST(SarnAnswers, TypedFailures) {
    // With the flag '&' the payload is the node's own error text and becomes the message. The cut
    // item announces two payload bytes but carries one. "!" is recognised even where typed items
    // are expected.
    const struct {
        std::string reply;
        int status;
        const char* message;
    } cases[] = {
        {item('0', "node says no", '&'), -11, "node says no"},
        {item('4', "ab"), -12, "Sarn - Wrong format answer"},
        {item('0', "ab").substr(0, 5), -12, "Sarn - Wrong format answer"},
        {"", -10, "Sarn - General failure"},
        {"!", -15, "Sarn - Missing rights"},
    };
    for (const auto& t : cases) {
        Client c;
        c.log->replies.push_back(t.reply);
        try {
            c.sarn.SendCommand(1, 0, "m:4,1", true);
            // Without this a call that does not throw would skip the check in the catch block and
            // pass unnoticed.
            ADD_FAILURE() << "no exception for status " << t.status;
        } catch (const CTaskException& e) {
            EXPECT_STREQ(e.what(), t.message);
        }
        EXPECT_EQ(c.sarn.GetStatus(), t.status);
    }
}

TEST(SarnAnswers, DecodedTextOfAHugeAnswerIsWholeNotCut) {
    // 2000 bytes of '1' items print as up to 4 characters each: far more than a 4096-byte buffer.
    const std::string payload(2000, static_cast<char>(200));
    std::string text;
    int status = 1;
    // The temporary item lives until the end of this full expression, so its data pointer holds
    // for the call. The 4 added to the length covers flag, type and the two length bytes.
    ASSERT_TRUE(DecodeTypedAnswer(reinterpret_cast<const std::uint8_t*>(item('1', payload).data()),
                                  payload.size() + 4, text, status));
    // Each byte 200 prints as "200 ", so 2000 bytes give 8000 characters.
    EXPECT_EQ(text.size(), 8000u);
}

TEST(SarnAnswers, ItemHeaderOfRawAnswers) {
    const std::string good = item('1', "abcde") + "\x03";
    int pos = 0;
    EXPECT_EQ(CSarnInterface::ReadAnswerItem('1', reinterpret_cast<const std::uint8_t*>(good.data()),
                                             static_cast<int>(good.size()), pos),
              5);
    // The position is that of the payload, just past the four header bytes; the return value is
    // its length.
    EXPECT_EQ(pos, 4);
    const struct {
        std::string answer;
        const char* message;
    } bad[] = {
        {"\x02", "Response buffer empty."},
        {item('0', "abc"), "Incorrect response format."},
        {"\x02" "1" "\x00", "Incorrect response format."},
        // A length that runs past the answer's end (counting the length bytes as payload).
        {item('1', "abcde").substr(0, 8), "Incorrect response format."},
    };
    for (const auto& t : bad) {
        try {
            CSarnInterface::ReadAnswerItem('1', reinterpret_cast<const std::uint8_t*>(t.answer.data()),
                                           static_cast<int>(t.answer.size()), pos);
            ADD_FAILURE() << "accepted " << t.answer.size() << " bytes";
        } catch (const CTaskException& e) {
            EXPECT_STREQ(e.what(), t.message);
        }
    }
}

TEST(SarnOpen, AccessStringGivenDirectlySkipsTheFetchAndLosesItsFarEndPart) {
    int fetches = 0;
    Client c([&](const std::string& w) {
        ++fetches;
        return w;
    });
    c.sarn.SetWaypointString("");
    c.sarn.SetWaypoint("WP=FE,ID=5,CH=0,WP=FE,ID=126");
    c.sarn.Open();
    EXPECT_EQ(fetches, 0);
    ASSERT_EQ(c.log->opened.size(), 1u);
    EXPECT_EQ(c.log->opened[0], "WP=FE,ID=5,CH=0");
    // The shortening applies only to the string handed to the server; the client keeps the full
    // one.
    EXPECT_EQ(c.sarn.GetAccessString(), "WP=FE,ID=5,CH=0,WP=FE,ID=126");
}

TEST(SarnOpen, FailedOpenThrowsWithStatus18) {
    Client c;
    c.log->failOpen = true;
    EXPECT_THROW(c.sarn.Open(), CTaskException);
    EXPECT_EQ(c.sarn.GetStatus(), -18);
    EXPECT_FALSE(c.sarn.IsOpen());
}

TEST(SarnOpen, AccessStringFetchGivesUpAfterFifteenAttempts) {
    // Waiting runs on the fake clock, so a minute of retries costs the test no real time.
    testsupport::ScopedFakeClock clock;
    int attempts = 0;
    Client c([&](const std::string&) {
        ++attempts;
        return std::string();
    });
    const auto start = base::nowMs();
    EXPECT_THROW(c.sarn.Open(), CTaskException);
    EXPECT_EQ(attempts, 15);
    EXPECT_EQ(c.sarn.GetStatus(), -17);
    // 15 attempts in 60000 ms come to 4000 ms each.
    EXPECT_EQ(base::nowMs() - start, 60000);
    EXPECT_TRUE(c.log->opened.empty());
}

TEST(SarnOpen, SendFailureIsStatus20) {
    Client c;
    c.log->failSend = true;
    EXPECT_THROW(c.sarn.SendCommand(0, 0, "m:4,1", true), CTaskException);
    // Differs from the -10 of an empty answer, so a failed send can be told from a node that sent
    // nothing.
    EXPECT_EQ(c.sarn.GetStatus(), -20);
}

TEST(SarnException, MessageRules) {
    // The prefix goes up to and including the colon; the blank after it stays. Without a colon the
    // text is kept whole.
    EXPECT_STREQ(CTaskException("LMG0042: unit busy").what(), " unit busy");
    EXPECT_STREQ(CTaskException("LMG no colon").what(), "LMG no colon");
    EXPECT_STREQ(CTaskException(-1).what(), "Exception string empty");
    // A numeric code can give the same text as the answer "!".
    EXPECT_STREQ(CTaskException(26006).what(), "Sarn - Missing rights");
    char buf[6];
    CTaskException("long message").GetErrorMessage(buf, sizeof buf);
    // Six bytes hold five characters and the terminating zero.
    EXPECT_STREQ(buf, "long ");
    EXPECT_EQ(SarnStatusText(42), "Sarn - Undefined status");
}
