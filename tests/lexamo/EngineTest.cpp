// The engine thread: run control, steps, stop, halt, waits and the opcodes' run-time rules.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ScrTestHost.h"
#include "support/core/ScopedFakeClock.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using scrtest::compile;
using scrtest::Rig;

constexpr long code(std::uint32_t bits) {
    return base::fromBits(bits);
}

TEST(Engine, RunIsRefusedBeforeACompileAndIgnoredWhileRunning) {
    Rig rig;
    // The code ending in 2 means Run was refused, the one ending in 1 that the program is running;
    // Step uses its own pair in the same way.
    EXPECT_EQ(rig.scripter->Run(1), code(0x05012002u));
    EXPECT_EQ(rig.scripter->Step(), code(0x05011C02u));
    int line = 0;
    EXPECT_EQ(rig.scripter->GotoFirstOpCode(line), base::kBadArgument);
    ASSERT_EQ(compile(*rig.scripter, "waitsec(60)"), 0);
    EXPECT_EQ(rig.scripter->Run(1), code(0x05012002u));  // compiled but not positioned
    ASSERT_EQ(rig.scripter->GotoFirstOpCode(line), 0);
    EXPECT_EQ(rig.scripter->Run(1), code(0x05012001u));
    EXPECT_EQ(rig.scripter->IsRunning(), code(0x05010801u));
    EXPECT_EQ(rig.scripter->Run(1), code(0x05012001u));  // already running: nothing more starts
    rig.scripter->Stop();
    ASSERT_TRUE(rig.host->waitNotices(1));
    EXPECT_FALSE(rig.host->waitNotices(2, 200ms));
    EXPECT_EQ(rig.scripter->IsRunning(), code(0x05010802u));
    // -1 is the result of a run ended by Stop; 0 is a normal end and -2 a run-time error.
    EXPECT_EQ(rig.host->lastNotice().result, -1);
}

TEST(Engine, StopEndsASixtySecondWaitAtOnce) {
    Rig rig;
    ASSERT_EQ(compile(*rig.scripter, "< \"waiting\" waitsec(60) < \"after\""), 0);
    int line = 0;
    rig.scripter->GotoFirstOpCode(line);
    rig.scripter->Run(1);
    ASSERT_TRUE(rig.host->waitLines(1));
    std::this_thread::sleep_for(20ms);  // let the engine enter the wait
    // This test keeps the real clock, since it measures how long the stop takes.
    const auto t0 = Steady::now();
    rig.scripter->Stop();
    ASSERT_TRUE(rig.host->waitNotices(1));
    const auto took = Steady::now() - t0;
    EXPECT_LT(took, 1000ms) << "a stop ends the wait within about 10 ms";
    const ScrNotifyRecord n = rig.host->lastNotice();
    EXPECT_EQ(n.mode, 1);
    EXPECT_EQ(n.result, -1);
    EXPECT_EQ(rig.host->logLines().size(), 1u);
}

TEST(Engine, HaltDuringALogAcknowledgementReturnsPromptly) {
    Rig rig;
    // Without the acknowledgement the engine stays waiting after the first line, which is the
    // state Halt has to break.
    rig.host->autoAck = false;
    ASSERT_EQ(compile(*rig.scripter, "< \"one\" < \"two\""), 0);
    int line = 0;
    rig.scripter->GotoFirstOpCode(line);
    rig.scripter->Run(1);
    ASSERT_TRUE(rig.host->waitLines(1));
    const auto t0 = Steady::now();
    rig.scripter->Halt();
    EXPECT_LT(Steady::now() - t0, 1000ms);
    EXPECT_EQ(rig.host->logLines().size(), 1u);
    EXPECT_EQ(rig.host->noticeCount(), 0u) << "no notice once halting has begun";
    EXPECT_EQ(rig.scripter->Run(1), code(0x05012002u)) << "a halted engine runs nothing";
}

TEST(Engine, HaltRightAfterARunEndsNeverDeadlocks) {
    // The run may end before, during or after Halt, so the race is repeated 20 times. No check
    // covers the deadlock itself: it would show as a hanging test.
    for (int i = 0; i < 20; ++i) {
        Rig rig;
        ASSERT_EQ(compile(*rig.scripter, "exit"), 0);
        int line = 0;
        rig.scripter->GotoFirstOpCode(line);
        rig.scripter->Run(1);
        rig.scripter->Halt();
    }
}

TEST(Engine, StepsLineByLineOverLabels) {
    Rig rig;
    ASSERT_EQ(compile(*rig.scripter, "< \"a\"\r\nhere: < \"b\" < \"c\"\r\n< \"d\""), 0);
    int line = -1;
    ASSERT_EQ(rig.scripter->GotoFirstOpCode(line), 0);
    EXPECT_EQ(line, 0);
    const int expectLine[] = {1, 2};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rig.scripter->Step(), code(0x05011C01u));
        ASSERT_TRUE(rig.host->waitNotices(static_cast<std::size_t>(i + 1)));
        const ScrNotifyRecord n = rig.host->lastNotice();
        EXPECT_EQ(n.mode, 0);
        // Result 1 means the step stopped at a further line with the program not yet ended; mode 0
        // marks a step, where Run(1) gives 1.
        EXPECT_EQ(n.result, 1);
        EXPECT_EQ(n.line, expectLine[i]);
        rig.scripter->GetActualLine(line);
        EXPECT_EQ(line, expectLine[i]);
    }
    // The line with the label ran whole.
    EXPECT_EQ(rig.host->logLines(), (std::vector<std::string>{"//a", "//b", "//c"}));
    // The third step runs the last line; with nothing left to stop at it reports 0 instead of 1.
    rig.scripter->Step();
    ASSERT_TRUE(rig.host->waitNotices(3));
    EXPECT_EQ(rig.host->lastNotice().result, 0);  // the program ended
}

TEST(Engine, AOneLineLoopKeepsAStepRunningUntilStop) {
    testsupport::ScopedFakeClock fake;  // each jump's 10 ms pause costs no real time
    Rig rig;
    // The jump goes back to the line it is on, so the step does not reach another line and its
    // notice does not come.
    ASSERT_EQ(compile(*rig.scripter, "loop: goto loop\r\nexit"), 0);
    int line = 0;
    rig.scripter->GotoFirstOpCode(line);
    rig.scripter->Step();
    EXPECT_FALSE(rig.host->waitNotices(1, 100ms));
    EXPECT_EQ(rig.scripter->IsRunning(), code(0x05010801u));
    rig.scripter->Stop();
    ASSERT_TRUE(rig.host->waitNotices(1));
    EXPECT_EQ(rig.host->lastNotice().result, -1);
    EXPECT_EQ(rig.host->lastNotice().line, 0);
}

TEST(Engine, GotoFirstOpCodeAtLineKeepsThePositionWhenTheLineIsEmpty) {
    Rig rig;
    ASSERT_EQ(compile(*rig.scripter, "< \"a\"\r\n\r\n< \"b\""), 0);
    int line = 0;
    rig.scripter->GotoFirstOpCode(line);
    EXPECT_EQ(rig.scripter->GotoFirstOpCodeAtLine(1), base::kBadArgument);
    rig.scripter->GetActualLine(line);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(rig.scripter->GotoFirstOpCodeAtLine(2), 0);
    rig.scripter->Run(1);
    ASSERT_TRUE(rig.host->waitNotices(1));
    EXPECT_EQ(rig.host->logLines(), std::vector<std::string>{"//b"});
}

TEST(Engine, TimerShowsMinutesSecondsAndMilliseconds) {
    testsupport::ScopedFakeClock fake(false);  // time moves only when the test says
    Rig rig;
    // The 1000 second wait is longer than the 83.456 seconds added below, so the run is still in
    // it when Stop comes.
    ASSERT_EQ(compile(*rig.scripter, "timeron < \"on\" waitsec(1000)\r\ntimeroff < gettimer"), 0);
    int line = 0;
    rig.scripter->GotoFirstOpCode(line);
    rig.scripter->Run(1);
    // The log statement follows timeron, so once its line arrives the timer is running and the
    // clock may be moved.
    ASSERT_TRUE(rig.host->waitLines(1));
    // 83456 ms is 60000 + 23456, shown as 1 min(s) 23.456 sec(s).
    fake.clock().advance(std::chrono::milliseconds(83456));
    rig.scripter->Stop();
    ASSERT_TRUE(rig.host->waitNotices(1));
    ASSERT_EQ(rig.scripter->GotoFirstOpCodeAtLine(1), 0);
    rig.scripter->Run(1);
    ASSERT_TRUE(rig.host->waitNotices(2));
    EXPECT_EQ(rig.host->logLines().back(), "//Timer value = 1 min(s) 23.456 sec(s)");
}

TEST(Engine, WaitOfZeroSecondsTakesOneTick) {
    testsupport::ScopedFakeClock fake;
    Rig rig;
    const std::int64_t before = fake.clock().elapsedMs();
    rig.run("waitsec(0)");
    EXPECT_EQ(fake.clock().elapsedMs() - before, 10);
}

TEST(Engine, LongWaitsDoNotOverflow) {
    testsupport::ScopedFakeClock fake;
    Rig rig;
    const std::int64_t before = fake.clock().elapsedMs();
    // 3000000 s are 3000000000 ms, while a signed 32-bit number ends at 2147483647; a wait
    // computed in 32 bits would be wrong.
    rig.run("waitsec(3000000)");  // past 2^31 ms
    EXPECT_EQ(fake.clock().elapsedMs() - before, 3000000000LL);
}

struct RunCase {
    const char* script;
    std::vector<std::string> lines;
    int result;
};

class Runs : public testing::TestWithParam<RunCase> {};

TEST_P(Runs, LogAndEnd) {
    testsupport::ScopedFakeClock fake;
    Rig rig;
    const ScrNotifyRecord n = rig.run(GetParam().script);
    EXPECT_EQ(rig.host->logLines(), GetParam().lines) << GetParam().script;
    EXPECT_EQ(n.result, GetParam().result) << GetParam().script;
}

// These runs have no node connected, so m: and b: end with R0015 and -2, and errorcheckingoff does
// not let the run go on. With no answer yet, co2int is an error while co2string logs an empty
// text. After exit nothing is logged.
INSTANTIATE_TEST_SUITE_P(
    Opcodes, Runs,
    testing::Values(
        // Numbers compare in single precision: 16777217 rounds to 16777216.
        RunCase{"gettimer timeroff < gettimer", {"//Timer value = 0.000 sec(s)"}, 0},
        RunCase{"m:4,1", {"//Script (L:1) run-time error (R0015): no connection to the node"}, -2},
        RunCase{"errorcheckingoff b:1 < \"x\"",
                {"//Script (L:1) run-time error (R0015): no connection to the node"},
                -2},
        RunCase{"< co2int", {"//Script (L:1) run-time error (R0017): Network elements answer buffer is empty"}, -2},
        RunCase{"< co2string", {""}, 0},
        RunCase{"exit < \"no\"", {}, 0}));

// A text is read to its last byte: a Latin-1 0xFF or a NUL in a string or a comment neither ends the
// script there (the lines after it never ran, yet the run had "finished") nor makes it a syntax error.
TEST(Engine, EveryByteOfTheTextIsRead) {
    testsupport::ScopedFakeClock fake;
    // Built by length, because a C string literal would end at the NUL when appended.
    const std::string nul(1, '\0');
    const struct {
        std::string script;
        std::vector<std::string> lines;
    } cases[] = {
        {"< \"caf\xFF\"\r\n< \"b\"", {"//caf\xFF", "//b"}},
        {"< \"a\"\r\n// \xFF\r\n< \"b\"", {"//a", "//b"}},
        {"< \"a\"\r\n/* \xFF */ < \"b\"", {"//a", "//b"}},
        {"< \"a\"\r\n" + nul + "< \"b\"", {"//a", "//b"}},
        {"< \"a\"\r\n// x" + nul + "y\r\n< \"b\"", {"//a", "//b"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        long compiled = -1;
        const ScrNotifyRecord n = rig.run(c.script, &compiled);
        EXPECT_EQ(compiled, 0) << c.script;
        EXPECT_EQ(n.result, 0) << c.script;
        EXPECT_EQ(rig.host->logLines(), c.lines) << c.script;
    }
}

// A host for an engine used without a scripter.
class EngineHost : public base::MessageTarget {
public:
    explicit EngineHost(CScrScriptEngine& e) : m_engine(e) {}
    // Handles both message kinds under the mutex, since lines and done are shared with the test
    // thread waiting in waitDone. An id other than the log id counts as the end of the run.
    bool post(base::MessageId id, std::uintptr_t, std::intptr_t lParam) override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (id == scrtest::logId()) {
            // The text is copied before LogProcessed, which lets the engine go on to its next
            // line.
            lines.emplace_back(reinterpret_cast<const ScrLogRecord*>(lParam)->text);
            m_engine.LogProcessed();
        } else {
            done = true;
        }
        m_cv.notify_all();
        return true;
    }
    // The predicate covers a notice that came before the wait began. After 20 seconds without one
    // the result is false.
    bool waitDone() {
        std::unique_lock<std::mutex> lk(m_mutex);
        return m_cv.wait_for(lk, 20s, [&] { return done; });
    }
    std::vector<std::string> lines;

private:
    CScrScriptEngine& m_engine;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool done = false;
};

TEST(Engine, ComparesInSinglePrecisionAndJumpsOnZero) {
    CScrPrgModule p;
    auto add = [&](auto operand, int op) { p.AddOpCode(std::make_unique<CScrOpCode>(0, op, operand)); };
    add(ScrLong{16777217}, SCR_OP_PUSHLONG);
    add(ScrLong{16777216}, SCR_OP_PUSHLONG);
    add(3, SCR_OP_COMPARE);
    add(0, SCR_OP_LOGVALUE);  // "1": both round to 16777216
    add(ScrLong{0}, SCR_OP_PUSHLONG);
    // The target is an opcode index: counting the adds from 0, 8 is the push of "OK", so the log
    // text and its post at 6 and 7 are skipped.
    add(8, SCR_OP_JUMPZERO);  // taken
    add(p.AddLogText("//not reached"), SCR_OP_LOGTEXT);
    add(0, SCR_OP_POSTLOG);
    add(std::string("OK"), SCR_OP_PUSHSTRING);
    add(std::string("ok"), SCR_OP_PUSHSTRING);
    add(3, SCR_OP_COMPARE);
    add(0, SCR_OP_LOGVALUE);  // "0": strings compare case-sensitively
    add(2.5f, SCR_OP_PUSHFLOAT);
    add(0, SCR_OP_LOGVALUE);
    add(std::string(300, 'x'), SCR_OP_PUSHSTRING);
    add(0, SCR_OP_LOGVALUE);  // cut to the 255 characters a log value holds
    add(0, SCR_OP_JUMPNOTZERO);  // nothing on the stack: an error, the run ends
    testsupport::ScopedFakeClock fake;
    CScrScriptEngine engine;
    auto host = std::make_shared<EngineHost>(engine);
    engine.SetLogTarget(host, scrtest::logId());
    engine.SetCommandTarget(host, scrtest::noticeId());
    engine.SetProgram(&p);
    int line = 0;
    ASSERT_TRUE(engine.GotoFirstOpCode(line));
    ASSERT_TRUE(engine.Run(line, 1));
    ASSERT_TRUE(host->waitDone());
    EXPECT_EQ(host->lines, (std::vector<std::string>{"1", "0", "2.500000", std::string(255, 'x')}));
    EXPECT_EQ(engine.LastNotice().result, -2);
    engine.Halt();
}

TEST(Engine, TheStepBudgetBoundsAnEndlessLoop) {
    testsupport::ScopedFakeClock fake;
    Rig rig;
    // Each pass costs steps and the script has no end of its own, so the budget of 1000 must end
    // the run; it reports -1, as a stop does.
    rig.scripter->Engine().SetStepBudget(1000);
    const ScrNotifyRecord n = rig.run("loop: goto loop");
    EXPECT_EQ(n.result, -1);
}

}  // namespace
