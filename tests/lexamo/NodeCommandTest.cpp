// Node commands from scripts and what the scripts make of the node's answers.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "ScrTestHost.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace {

struct AnswerCase {
    const char* answer;  // what the node holds for "m:90,1"
    const char* script;
    std::vector<std::string> lines;
    int result;
};

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, AreReportedAndConverted) {
    testsupport::ScopedFakeClock fake;
    testsupport::SimLink link;
    link.node().setValue("m:90,1", GetParam().answer);
    scrtest::Rig rig;
    rig.scripter->AttachOvraCore(&link.core());
    const std::string script = std::string("m:90,1\r\n") + GetParam().script;
    const ScrNotifyRecord n = rig.run(script);
    EXPECT_EQ(rig.host->logLines(), GetParam().lines) << GetParam().script;
    EXPECT_EQ(n.result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Node, Answers,
    testing::Values(
        AnswerCase{"-45 dBm", "< co2long", {"-45"}, 0},
        AnswerCase{"Level 12.5", "< co2float < co2long", {"12.500000", "12"}, 0},
        AnswerCase{"+7", "< co2int", {"7"}, 0},
        AnswerCase{"x 12A", "< co2int",
                   {"//Script (L:2) run-time error (R0019): invalid number has been found : (12A) in the network "
                    "elements answer buffer"},
                   -2},
        AnswerCase{"12A3\r",
                   "< co2long",
                   {"//Script (L:2) run-time error (R0019): invalid number has been found : (12A) in the network "
                    "elements answer buffer"},
                   -2},
        AnswerCase{"OK\r", "< co2long", {"//Script (L:2) run-time error (R0018): no number in the network elements answer"}, -2},
        AnswerCase{"OK\r", "< co2string", {"OK\r"}, 0},
        AnswerCase{"OK\r", "< getbuffer", {"OK\r\n"}, 0},
        AnswerCase{"OK\r", "< k:90,1", {"ILLEGAL COMMAND", "0000  3f                                               ?"}, 0},
        AnswerCase{"a\nb", "getbuffer < \"x\" getbuffer < getbuffer", {"//x", "a\r\nb"}, 0},
        AnswerCase{"0123456789abcdefXY\x01",
                   "<< k:90,1",
                   {"//Cmd:  Fe(0)  k:90,1", "ILLEGAL COMMAND", "0000  3f                                               ?"},
                   0}));

TEST(NodeCommands, HexDumpOfAnAnswer) {
    testsupport::ScopedFakeClock fake;
    testsupport::SimLink link;
    link.node().setValue("k:90,1", "OK\r");
    link.node().setValue("k:90,2", "0123456789abcdefXY\x01");
    scrtest::Rig rig;
    rig.scripter->AttachOvraCore(&link.core());
    rig.run("< k:90,1\r\n< k:90,2");
    EXPECT_EQ(rig.host->logLines(),
              (std::vector<std::string>{
                  "0000  4f 4b 0d" + std::string(41, ' ') + "OK.",
                  "0000  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef\r\n"
                  "0010  58 59 01" + std::string(41, ' ') + "XY."}));
}

TEST(NodeCommands, DoneWithoutAnswerLogsDone) {
    testsupport::ScopedFakeClock fake;
    testsupport::SimLink link;
    link.node().setValue("m:90,0", "5");
    scrtest::Rig rig;
    rig.scripter->AttachOvraCore(&link.core());
    // A write answers a bare CR: the node's "done".
    rig.run("<< m:90,1,7\r\nif (done) ok\r\nexit\r\nok: << m:90,0");
    EXPECT_EQ(link.node().value("m:90,0"), "7");
    const auto lines = rig.host->logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "//Cmd:  Fe(0)  m:90,1,7");
    EXPECT_EQ(lines[1], "DONE");
    EXPECT_EQ(lines.back(), "7");
}

struct SecretCase {
    const char* script;
    const char* nodeKey;    // what the node holds for a read, or "" for a write
    const char* nodeValue;  // the secret
};

class SecretsInTheLog : public testing::TestWithParam<SecretCase> {};

// The log pane and its file show a password, community or key neither as sent nor as read back; the
// command still reaches the node whole.
TEST_P(SecretsInTheLog, AreMaskedWhileTheCommandGoesWhole) {
    testsupport::ScopedFakeClock fake;
    testsupport::SimLink link;
    const SecretCase& c = GetParam();
    if (*c.nodeKey) link.node().setValue(c.nodeKey, c.nodeValue);
    scrtest::Rig rig;
    rig.scripter->AttachOvraCore(&link.core());
    link.node().clearReceived();
    rig.run(c.script);
    bool sent = false;
    for (const std::string& got : link.node().received())
        sent = sent || (*c.nodeKey ? got == c.nodeKey : got.find(c.nodeValue) != std::string::npos);
    EXPECT_TRUE(sent) << "the command did not reach the node whole";
    bool masked = false;
    for (const std::string& line : rig.host->logLines()) {
        EXPECT_EQ(line.find(c.nodeValue), std::string::npos) << line;
        // The hex dump of an answer shows the bytes too.
        EXPECT_EQ(line.find("73 33 63"), std::string::npos) << line;
        masked = masked || line.find("****") != std::string::npos;
    }
    EXPECT_TRUE(masked);
}

INSTANTIATE_TEST_SUITE_P(
    Node, SecretsInTheLog,
    testing::Values(SecretCase{"<< m:10,1,s3cretPw", "", "s3cretPw"},
                    SecretCase{"<< m:10,4,3,s3cretNew", "", "s3cretNew"},
                    SecretCase{"<< k:6,2,200,2,2,2,1,s3cretRw", "", "s3cretRw"},
                    SecretCase{"< k:6,2,200,2,2,1,0", "k:6,2,200,2,2,1,0", "s3cretRo"},
                    SecretCase{"<< k:6,2,200,2,2,2,0", "k:6,2,200,2,2,2,0", "s3cretRw"},
                    SecretCase{"m:6,2,200,6,2,1,3,2,0\r\n< getbuffer", "m:6,2,200,6,2,1,3,2,0", "s3cretKey"},
                    // The answer converted and logged: as a text, as a number, and as the number it failed to be.
                    SecretCase{"k:6,2,200,2,2,1,0\r\n< co2string", "k:6,2,200,2,2,1,0", "s3cretRo"},
                    SecretCase{"k:6,2,200,2,2,2,0\r\n< co2long", "k:6,2,200,2,2,2,0", "20261217"},
                    SecretCase{"k:6,2,200,2,2,2,0\r\n< co2float", "k:6,2,200,2,2,2,0", "2026.5"},
                    SecretCase{"m:6,2,200,6,2,1,3,2,0\r\n< co2int", "m:6,2,200,6,2,1,3,2,0", "12345k"}));

struct AskedSecretCase {
    const char* script;
    const char* answer;  // nullptr: the prompt is cancelled
    const char* sent;    // what the node gets; nullptr: nothing of the command
    int result;
};

class AskedSecrets : public testing::TestWithParam<AskedSecretCase> {};

// A secret written as "!" is asked for as its line runs and goes to the node in its place; no answer
// sends nothing and ends the run as stopped, with the reason in the log. No log line holds the value.
TEST_P(AskedSecrets, AreAskedForAsTheLineRuns) {
    testsupport::ScopedFakeClock fake;
    testsupport::SimLink link;
    const AskedSecretCase& c = GetParam();
    scrtest::Rig rig;
    if (c.answer) rig.host->secretAnswer = c.answer;
    rig.scripter->AttachOvraCore(&link.core());
    link.node().clearReceived();
    const ScrNotifyRecord n = rig.run(c.script);
    EXPECT_EQ(n.result, c.result);
    ASSERT_EQ(rig.host->asked.size(), 1u);
    EXPECT_NE(rig.host->asked[0].find("****"), std::string::npos) << rig.host->asked[0];
    const auto got = link.node().received();
    if (c.sent) {
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.sent);
    } else {
        EXPECT_TRUE(got.empty()) << got.front();
    }
    bool said = false;
    for (const std::string& line : rig.host->logLines()) {
        if (c.answer) EXPECT_EQ(line.find(c.answer), std::string::npos) << line;
        EXPECT_EQ(line.find(",!"), std::string::npos) << line;
        said = said || line.find("was not sent: no value was given for its secret") != std::string::npos;
    }
    EXPECT_EQ(said, c.sent == nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Node, AskedSecrets,
    testing::Values(AskedSecretCase{"<< m:10,1,!", "s3cretPw", "m:10,1,s3cretPw", 0},
                    AskedSecretCase{"errorcheckingoff k:6,2,200,2,2,2,1,!", "s3cretRw", "k:6,2,200,2,2,2,1,s3cretRw", 0},
                    AskedSecretCase{"m:10,4,3,!", "", "m:10,4,3,", 0},
                    AskedSecretCase{"<< m:10,1,!\r\nm:4,1", nullptr, nullptr, -1}));

TEST(NodeCommands, CommandsGoToTheSelectedUnit) {
    testsupport::ScopedFakeClock fake;
    testsupport::SimLink link;
    scrtest::Rig rig;
    rig.scripter->AttachOvraCore(&link.core());
    link.node().clearReceived();
    rig.run("fe = 0 m:4,1\r\nerrorcheckingoff k:4,24,3");
    const auto got = link.node().received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "m:4,1");
    EXPECT_EQ(got[1], "k:4,24,3");
}

}  // namespace

namespace {

// A node that does not answer: time stands still, so only Stop or the window's close (Halt) can end
// the wait for the answer. Stop ends the run as stopped and the log says the command was stopped.
TEST(NodeCommands, StopAndHaltEndTheWaitForASilentNode) {
    for (const bool halt : {false, true}) {
        SCOPED_TRACE(halt ? "halt" : "stop");
        testsupport::ScopedFakeClock fake;
        testsupport::SimLink link;
        link.node().injectFault("k:90,1", sim::Fault::Silence);
        scrtest::Rig rig;
        rig.scripter->AttachOvraCore(&link.core());
        ASSERT_EQ(scrtest::compile(*rig.scripter, "< k:90,1\r\n< k:90,2"), 0);
        int line = 0;
        rig.scripter->GotoFirstOpCode(line);
        fake.clock().setAutoAdvance(false);
        link.node().clearReceived();
        rig.scripter->Run(1);
        while (link.node().received().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto ended = std::async(std::launch::async, [&] {
            if (halt)
                rig.scripter->Halt();
            else
                rig.scripter->Stop();
            return halt || rig.host->waitNotices(1, std::chrono::seconds(60));
        });
        // Only a guard against a hang: time is let go again if the stop did not end the wait.
        if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the wait for the node did not end";
            fake.clock().setAutoAdvance(true);
        }
        EXPECT_TRUE(ended.get());
        EXPECT_EQ(link.node().received(), std::vector<std::string>{"k:90,1"});
        if (!halt) {
            EXPECT_EQ(rig.host->lastNotice().result, -1);
            const auto lines = rig.host->logLines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(),
                      "//The command k:90,1 was stopped while it waited for the node's answer.");
        }
        fake.clock().setAutoAdvance(true);
    }
}

}  // namespace

namespace {

// A command the node does not carry out: the log says why, and "anyerror" tells the script so. A busy
// node answered, as a refusing one does, so the run goes on; a command without a usable answer ends it.
struct NotCarriedOutCase {
    const char* name;
    sim::Fault fault;
    std::string said;  // the log line after the command's own
    int result;
};

void PrintTo(const NotCarriedOutCase& c, std::ostream* os) {
    *os << c.name;
}

class NotCarriedOut : public testing::TestWithParam<NotCarriedOutCase> {};

TEST_P(NotCarriedOut, IsSaidWithItsReasonAndSeenAsAnyError) {
    testsupport::ScopedFakeClock fake;
    testsupport::SimLink link;
    link.node().setValue("m:90,1", "5");
    link.node().injectFault("m:90,1", GetParam().fault);
    scrtest::Rig rig;
    rig.scripter->AttachOvraCore(&link.core());
    const ScrNotifyRecord n = rig.run("<< m:90,1\r\n< \"went on\"");
    std::vector<std::string> want{"//Cmd:  Fe(0)  m:90,1", GetParam().said};
    if (GetParam().result == 0) want.push_back("//went on");
    EXPECT_EQ(rig.host->logLines(), want);
    EXPECT_EQ(n.result, GetParam().result);
    scrtest::Rig unchecked;
    unchecked.scripter->AttachOvraCore(&link.core());
    unchecked.run("errorcheckingoff\r\nm:90,1\r\nif (anyerror) failed\r\n< \"no error\"\r\nexit\r\nfailed: < \"anyerror\"");
    const auto lines = unchecked.host->logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "//anyerror");
}

INSTANTIATE_TEST_SUITE_P(
    Node, NotCarriedOut,
    testing::Values(
        NotCarriedOutCase{"Busy", sim::Fault::Busy, "NODE BUSY", 0},
        NotCarriedOutCase{"LinkDropped", sim::Fault::DropLink, "//Script (L:1) run-time error (R0016): the link is lost", -2},
        NotCarriedOutCase{"AnswerTooLong", sim::Fault::Oversized,
                          "//Script (L:1) run-time error (R0016): the answer (5000 bytes) does not fit the buffer", -2}),
    [](const testing::TestParamInfo<NotCarriedOutCase>& i) { return std::string(i.param.name); });

}  // namespace
