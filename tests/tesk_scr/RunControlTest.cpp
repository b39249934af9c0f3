// The script window's controller on a real engine: enable rules by state, run, step, pause, resume,
// stop, abort, refused starts and the single command.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "ScrToolRig.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"
#include "scripts/core/ScrScriptText.h"
#include "scripts/core/ScrToolStrings.h"

namespace {

using namespace std::chrono_literals;
using scrtool::Str;
using scrtooltest::Rig;

namespace fs = std::filesystem;

// Limits the size of files this process writes while it lives; a write past it fails with EFBIG
// instead of raising SIGXFSZ.
class LogFileLimit {
public:
    explicit LogFileLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = m_old;
        l.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~LogFileLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    LogFileLimit(const LogFileLimit&) = delete;
    LogFileLimit& operator=(const LogFileLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ScrRunControl, EnableRulesFollowTheState) {
    Rig rig;
    CScrRunControl& c = rig.control;
    c.scriptText = "x";
    struct Case {
        const char* name;
        bool d, r, p, s;
        // Debug, Run, Step, Restart, Stop, Pause, Clear Script, Options
        bool want[8];
    } cases[] = {
        {"idle", 0, 0, 0, 0, {1, 1, 0, 0, 0, 0, 1, 1}},
        {"running", 0, 1, 0, 0, {0, 0, 0, 0, 1, 1, 0, 0}},
        {"pause requested", 0, 1, 1, 0, {0, 0, 0, 0, 1, 1, 0, 0}},
        {"paused", 0, 0, 1, 0, {0, 0, 0, 0, 1, 1, 0, 0}},
        {"debug", 1, 0, 0, 0, {1, 0, 1, 1, 0, 0, 0, 0}},
        {"debug stepping", 1, 0, 0, 1, {0, 0, 0, 0, 1, 0, 0, 0}},
    };
    const int ids[8] = {scrcmd::Debug, scrcmd::Run,   scrcmd::Step,        scrcmd::Restart,
                        scrcmd::Stop,  scrcmd::Pause, scrcmd::ClearScript, scrcmd::Options};
    for (const Case& k : cases) {
        c.debug = k.d, c.running = k.r, c.paused = k.p, c.stepping = k.s;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(c.Enabled(ids[i]), k.want[i]) << k.name << " command " << ids[i];
    }
    c.debug = c.running = c.paused = c.stepping = false;
    c.scriptText.clear();
    EXPECT_FALSE(c.Enabled(scrcmd::ClearScript));  // no script text
    EXPECT_FALSE(c.Enabled(scrcmd::ClearLog));
    c.paused = true;
    EXPECT_EQ(c.MenuText(scrcmd::Pause), "Resu&me");
    c.debug = true;
    EXPECT_EQ(c.MenuText(scrcmd::Debug), "St&op Debug");
}

TEST(ScrRunControl, ARunLogsAndFinishesWithTheLastLine) {
    Rig rig;
    const fs::path file = fs::temp_directory_path() / ("scr-run-" + std::to_string(::getpid()) + ".log");
    ASSERT_TRUE(rig.control.log.m_logger.Open(file.string()));
    rig.window.pane = "< \"one\"\r\n< \"two\"\r\n";
    rig.control.Run();
    EXPECT_TRUE(rig.control.running);
    EXPECT_TRUE(rig.window.readOnly);
    EXPECT_EQ(rig.control.Title(), "Script Tool (Run)");
    ASSERT_TRUE(rig.pumpToNotice());
    EXPECT_FALSE(rig.control.running);
    EXPECT_FALSE(rig.window.readOnly);
    EXPECT_EQ(rig.window.status, Str(3144));
    // "Running..." and the end line carry their own CR LF: each is followed by an empty line, in the
    // pane's text, in the log file and in an export of the log alike.
    const std::string expected =
        "//Compiling...\r\n//Running...\r\n\r\n//one\r\n//two\r\n\r\n//Script has finished running at line "
        "2.\r\n\r\n";
    EXPECT_EQ(rig.control.log.Text(), expected);
    EXPECT_FALSE(rig.control.log.m_fileLogging);
    rig.control.log.m_logger.Close();
    {
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  expected);
    }
    fs::remove(file);
    std::string script, log;
    scrtool::ReadExportFile(scrtool::WriteExportFile(rig.window.pane, rig.control.log.Text(), true), script,
                            log);
    EXPECT_EQ(log, expected);
}

// A script imported with a stray NUL or a Latin-1 0xFF runs to its last line, not only to that byte.
TEST(ScrRunControl, AStrayByteInTheScriptDoesNotEndTheRunEarly) {
    for (const std::string& stray : {std::string(1, '\0'), std::string("\xFF")}) {
        Rig rig;
        rig.window.pane = "< \"one\"\r\n// " + stray + "\r\n< \"two\"\r\n";
        rig.control.Run();
        ASSERT_TRUE(rig.pumpToNotice());
        EXPECT_EQ(rig.control.log.Text(),
                  "//Compiling...\r\n//Running...\r\n\r\n//one\r\n//two\r\n\r\n//Script has finished running at "
                  "line 3.\r\n\r\n")
            << static_cast<int>(static_cast<unsigned char>(stray[0]));
    }
}

// True once the engine waits in a waitsec (the only wait on the clock here); false after a long while.
bool engineWaits(base::FakeClock& clock) {
    for (const auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
        if (clock.anyWaiting()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Runs a script of three lines until the engine waits in line 2, time standing still.
bool runIntoTheWaitOfLine2(Rig& rig, base::FakeClock& clock) {
    rig.window.pane = "< \"start\"\r\nwaitsec(60)\r\n< \"after\"\r\n";
    rig.control.Run();
    return rig.pumpLine() && engineWaits(clock);
}

TEST(ScrRunControl, PauseThenResumeRerunsThePausedLine) {
    // Time stands still: the wait of line 2 ends only by the pause or the stop.
    testsupport::ScopedFakeClock clock(false);
    Rig rig;
    ASSERT_TRUE(runIntoTheWaitOfLine2(rig, clock.clock()));
    rig.control.PauseResume();
    EXPECT_EQ(rig.control.Title(), "Script Tool (Run)");  // running still wins until the engine reports
    ASSERT_TRUE(rig.pumpToNotice());
    EXPECT_TRUE(rig.control.paused);
    EXPECT_FALSE(rig.control.running);
    EXPECT_EQ(rig.control.Title(), "Script Tool (Paused)");
    EXPECT_EQ(rig.control.pauseLine, 1);
    EXPECT_TRUE(endsWith(rig.control.log.Text(), "\r\n\r\n//Script has been paused at line 2.\r\n\r\n"));
    EXPECT_TRUE(rig.window.readOnly);
    EXPECT_TRUE(rig.control.log.m_fileLogging);
    EXPECT_EQ(rig.control.MenuText(scrcmd::Pause), "Resu&me");
    rig.control.PauseResume();  // resume
    EXPECT_TRUE(rig.control.running);
    EXPECT_FALSE(rig.control.paused);
    EXPECT_TRUE(endsWith(rig.control.log.Text(), "//The script is running again...\r\n"));
    ASSERT_TRUE(engineWaits(clock.clock()));
    rig.control.Stop();
    ASSERT_TRUE(rig.pumpToNotice());
    // Stopped in the re-run wait of line 2.
    EXPECT_TRUE(endsWith(rig.control.log.Text(), "\r\n\r\n//The script has been stopped at line 2.\r\n\r\n"));
    EXPECT_EQ(rig.window.status, Str(3143));
    EXPECT_FALSE(rig.window.readOnly);
}

TEST(ScrRunControl, StopWhilePausedGoesIdleAtOnce) {
    Rig rig;
    rig.window.pane = "waitsec(60)\r\n";
    rig.control.Run();
    std::this_thread::sleep_for(20ms);
    rig.control.PauseResume();
    ASSERT_TRUE(rig.pumpToNotice());
    rig.control.Stop();
    EXPECT_TRUE(rig.control.Idle());
    EXPECT_EQ(rig.control.Title(), "Script Tool");
    EXPECT_TRUE(endsWith(rig.control.log.Text(), "//The script has been stopped.\r\n"));
}

// A run stopped while paused has ended: the log file takes no more lines (so the Log File dialog,
// locked while a run logs, is free again), and what the window logs afterwards stays out of it.
TEST(ScrRunControl, StopWhilePausedEndsLoggingToTheFile) {
    const fs::path path = fs::temp_directory_path() / ("scrtool-paused-" + std::to_string(::getpid()) + ".log");
    testsupport::ScopedFakeClock clock(false);
    Rig rig;
    ASSERT_TRUE(rig.control.log.m_logger.Open(path.string()));
    ASSERT_TRUE(runIntoTheWaitOfLine2(rig, clock.clock()));
    rig.control.PauseResume();
    ASSERT_TRUE(rig.pumpToNotice());
    EXPECT_TRUE(rig.control.log.m_fileLogging);  // a pause keeps logging to the file
    rig.control.Stop();
    EXPECT_FALSE(rig.control.log.m_fileLogging);
    rig.control.AddLog("after the run", true);
    rig.control.log.m_logger.Close();
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    EXPECT_TRUE(endsWith(file, "//The script has been stopped.\r\n")) << file;
    EXPECT_EQ(file.find("after the run"), std::string::npos) << file;
}

TEST(ScrRunControl, StopBeforeThePauseIsReportedEndsTheRunWhenTheEngineHasStopped) {
    testsupport::ScopedFakeClock clock(false);
    Rig rig;
    ASSERT_TRUE(runIntoTheWaitOfLine2(rig, clock.clock()));
    rig.control.PauseResume();
    rig.control.Stop();  // the engine's notice of the pause is still queued
    // The engine may still be in its operation: the window neither says it stopped nor starts anything.
    EXPECT_TRUE(rig.control.running);
    EXPECT_FALSE(rig.control.Enabled(scrcmd::Run));
    EXPECT_FALSE(rig.control.Enabled(scrcmd::Debug));
    EXPECT_FALSE(rig.control.Enabled(scrcmd::ClearScript));
    EXPECT_TRUE(rig.window.readOnly);
    EXPECT_EQ(rig.window.status, "Stopping the script...");
    EXPECT_EQ(rig.control.log.Text().find("stopped"), std::string::npos) << rig.control.log.Text();
    ASSERT_TRUE(rig.pumpToNotice());
    // The engine's notice ends the run as stopped, once, not as paused.
    const std::string log = rig.control.log.Text();
    EXPECT_TRUE(endsWith(log, "\r\n\r\n//The script has been stopped at line 2.\r\n\r\n")) << log;
    EXPECT_EQ(log.find("stopped"), log.rfind("stopped")) << log;
    EXPECT_EQ(log.find("paused"), std::string::npos) << log;
    EXPECT_TRUE(rig.control.Idle());
    EXPECT_EQ(rig.control.Title(), "Script Tool");
    EXPECT_EQ(rig.window.status, Str(3143));
    EXPECT_FALSE(rig.window.readOnly);
    EXPECT_FALSE(rig.control.log.m_fileLogging);
}

// How often the node got a command.
int timesReceived(testsupport::SimLink& link, const std::string& command) {
    const auto got = link.node().received();
    return static_cast<int>(std::count(got.begin(), got.end(), command));
}

int timesLogged(const std::string& log, const std::string& text) {
    int n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// True once the engine waits for the node's held answer, the log lines before it taken; false after a
// long while.
bool answerHeld(Rig& rig, testsupport::SimLink& link) {
    for (const auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
        if (link.waitingForHeldAnswers() > 0) return true;
        rig.pumpLine(1ms);
    }
    return false;
}

// A script window on a simulated node whose m:90,0 is 5, time standing still (the link never times
// out unless the test moves time).
struct NodeRig {
    NodeRig() {
        clock.clock().holdStill();
        link.node().setValue("m:90,0", "5");
        link.node().clearReceived();
        rig.scripter->AttachOvraCore(&link.core());
    }
    testsupport::ScopedFakeClock clock{false};
    testsupport::SimLink link;
    Rig rig;
};

// Pause pressed while a node command's answer is on its way, or while the line before a jump back logs:
// the line goes on to its end, the pause lands at the start of the next line to run (a loop's line
// included), and Resume sends nothing twice.
TEST(ScrRunControl, PauseLandsAtTheNextLineStartAndResumeSendsNothingTwice) {
    const char* straight = "< \"start\"\r\n< \"pass\" m:90,1,7\r\n< \"after\"\r\n";
    const char* loop = "< \"start\"\r\nL: m:90,1,7\r\n< \"pass\" if (done) L\r\n< \"after\"\r\n";
    struct Case {
        const char* name;
        const char* script;
        bool atAnswer;        // paused while the command's answer is held, else while "pass" is logged
        int pausedAt;         // line number in the log
        bool refuseOnResume;  // the node refuses the command from the resume on (ends the loop)
        int sends;            // the node gets the command this often in the whole run
        int passes;           // "pass" logged this often
        int finishedAt;
    } cases[] = {
        {"straight, in the command", straight, true, 3, false, 1, 1, 3},
        {"loop, in the command", loop, true, 3, true, 2, 2, 4},
        {"loop, before the jump back", loop, false, 2, true, 2, 2, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NodeRig n;
        testsupport::SimLink& link = n.link;
        Rig& rig = n.rig;
        if (k.atAnswer) link.holdAnswers(0, "m:90,1");
        rig.window.pane = k.script;
        rig.control.Run();
        ASSERT_TRUE(rig.pumpLine());  // "start"
        if (k.atAnswer) {
            ASSERT_TRUE(answerHeld(rig, link));
            rig.control.PauseResume();
            link.holdAnswers(-1);  // the held answer arrives, and later ones come at once
        } else {
            // The engine waits until the window has taken "pass".
            scrtooltest::Queue::Item pass;
            ASSERT_TRUE(rig.queue->next(pass, 20s));
            ASSERT_FALSE(pass.notice);
            rig.control.PauseResume();
            rig.control.OnLogLine(pass.text, pass.comment);
            rig.scripter->ScrLogWMProcessed();
        }
        ASSERT_TRUE(rig.pumpToNotice());
        ASSERT_TRUE(rig.control.paused);
        EXPECT_EQ(rig.control.pauseLine, k.pausedAt - 1);
        EXPECT_EQ(timesReceived(link, "m:90,1,7"), 1);
        EXPECT_EQ(link.node().value("m:90,0"), "7");
        std::string log = rig.control.log.Text();
        EXPECT_TRUE(endsWith(log, "\r\n\r\n//Script has been paused at line " + std::to_string(k.pausedAt) +
                                      ".\r\n\r\n"))
            << log;
        EXPECT_EQ(log.find("was stopped"), std::string::npos) << log;
        if (k.refuseOnResume) link.node().injectFault("m:90,1,7", sim::Fault::RefuseIllegal);
        rig.control.PauseResume();  // resume
        ASSERT_TRUE(rig.pumpToNotice());
        log = rig.control.log.Text();
        EXPECT_TRUE(rig.control.Idle()) << log;
        EXPECT_TRUE(endsWith(log, "//Script has finished running at line " + std::to_string(k.finishedAt) +
                                      ".\r\n\r\n"))
            << log;
        EXPECT_EQ(timesReceived(link, "m:90,1,7"), k.sends) << log;
        EXPECT_EQ(link.node().received().size(), static_cast<std::size_t>(k.sends)) << log;
        EXPECT_EQ(link.node().value("m:90,0"), "7");
        EXPECT_EQ(timesLogged(log, "//pass\r\n"), k.passes) << log;
        EXPECT_EQ(timesLogged(log, "//after\r\n"), 1) << log;
        EXPECT_EQ(timesLogged(log, "//start\r\n"), 1) << log;
    }
}

// A pause asked in the last line lets the script finish: the window goes idle, nothing is left to resume.
TEST(ScrRunControl, PauseInTheLastLineEndsWithTheFinishedRun) {
    NodeRig n;
    testsupport::SimLink& link = n.link;
    Rig& rig = n.rig;
    link.holdAnswers(0, "m:90,1");
    rig.window.pane = "< \"start\"\r\nm:90,1,7\r\n";
    rig.control.Run();
    ASSERT_TRUE(answerHeld(rig, link));
    rig.control.PauseResume();
    link.holdAnswers(-1);
    ASSERT_TRUE(rig.pumpToNotice());
    const std::string& log = rig.control.log.Text();
    EXPECT_TRUE(endsWith(log, "//Script has finished running at line 2.\r\n\r\n")) << log;
    EXPECT_TRUE(rig.control.Idle());
    EXPECT_EQ(rig.control.Title(), "Script Tool");
    EXPECT_FALSE(rig.control.Enabled(scrcmd::Pause));
    EXPECT_TRUE(rig.control.Enabled(scrcmd::Run));
    EXPECT_FALSE(rig.window.readOnly);
    EXPECT_EQ(rig.window.status, Str(3144));
    EXPECT_EQ(link.node().received(), std::vector<std::string>{"m:90,1,7"});
    EXPECT_EQ(link.node().value("m:90,0"), "7");
}

// A single command is one line to the node: Pause has nothing to hold, and the command ends as sent.
TEST(ScrRunControl, PauseDuringASingleCommandHoldsNothing) {
    NodeRig n;
    n.link.holdAnswers(0, "m:90,1");
    Rig& rig = n.rig;
    ASSERT_TRUE(rig.control.SendSingleCommand("0", "m:90,1,7"));
    ASSERT_TRUE(answerHeld(rig, n.link));
    rig.control.PauseResume();
    n.link.holdAnswers(-1);
    ASSERT_TRUE(rig.pumpToNotice());
    EXPECT_TRUE(rig.control.Idle());
    EXPECT_EQ(rig.control.Title(), "Script Tool");
    EXPECT_EQ(rig.window.status, "");
    EXPECT_EQ(n.link.node().received(), std::vector<std::string>{"m:90,1,7"});
    EXPECT_EQ(n.link.node().value("m:90,0"), "7");
}

// A wait on a line that already sent the node something goes on to its end under a pause; a wait that
// comes first on its line is cut at once, and the line runs again from its start.
TEST(ScrRunControl, PauseCutsAWaitOnlyWhileItsLineSentNothing) {
    struct Case {
        const char* name;
        const char* line2;
        bool cutAtOnce;
        int pausedAt;
    } cases[] = {
        {"wait after the bytes", "b:1,2 waitsec(5)", false, 3},
        {"wait before the bytes", "waitsec(5) b:1,2", true, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NodeRig n;  // the wait ends only when the test moves time
        testsupport::SimLink& link = n.link;
        Rig& rig = n.rig;
        base::FakeClock& clock = n.clock.clock();
        rig.window.pane = std::string("< \"start\"\r\n") + k.line2 + "\r\n< \"after\"\r\n";
        rig.control.Run();
        ASSERT_TRUE(rig.pumpLine());
        ASSERT_TRUE(engineWaits(clock));
        const auto sentBefore = link.node().received();
        rig.control.PauseResume();
        if (!k.cutAtOnce) {
            EXPECT_FALSE(rig.pumpToNotice(50ms));  // the line is not over yet
            EXPECT_TRUE(rig.control.running);
            clock.advance(base::Millis(5000));
        }
        ASSERT_TRUE(rig.pumpToNotice());
        ASSERT_TRUE(rig.control.paused);
        EXPECT_EQ(rig.control.pauseLine, k.pausedAt - 1);
        EXPECT_EQ(link.node().received(), sentBefore);
        EXPECT_EQ(rig.control.log.Text().find("after"), std::string::npos);
        rig.control.PauseResume();  // resume
        if (k.cutAtOnce) {
            ASSERT_TRUE(engineWaits(clock));
            clock.advance(base::Millis(5000));
        }
        ASSERT_TRUE(rig.pumpToNotice());
        const std::string& log = rig.control.log.Text();
        EXPECT_TRUE(endsWith(log, "//after\r\n\r\n//Script has finished running at line 3.\r\n\r\n")) << log;
        EXPECT_EQ(link.node().received(), std::vector<std::string>{"datalink:2"}) << log;  // the bytes, once
    }
}

// The node never answers a command the pause waits out: the run ends by the link's time-out with the
// error, not as a pause whose Resume would send the command again.
TEST(ScrRunControl, ANodeSilentWhileThePauseWaitsEndsTheRunWithTheError) {
    NodeRig n;
    testsupport::SimLink& link = n.link;
    Rig& rig = n.rig;
    base::FakeClock& clock = n.clock.clock();
    link.node().injectFault("m:90,1,7", sim::Fault::AnswerLost);
    rig.window.pane = "< \"start\"\r\nm:90,1,7\r\n< \"after\"\r\n";
    rig.control.Run();
    ASSERT_TRUE(rig.pumpLine());
    ASSERT_TRUE(engineWaits(clock));
    rig.control.PauseResume();
    // The link's time-outs run out.
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        clock.advance(base::Millis(1000));
        ended = rig.pumpToNotice(10ms);
    }
    ASSERT_TRUE(ended);
    const std::string& log = rig.control.log.Text();
    EXPECT_TRUE(rig.control.Idle()) << log;
    EXPECT_FALSE(rig.window.readOnly);
    EXPECT_NE(log.find("No response"), std::string::npos) << log;
    EXPECT_TRUE(endsWith(log, "//The script has been aborted at line 2.\r\n\r\n")) << log;
    EXPECT_EQ(log.find("paused"), std::string::npos) << log;
    EXPECT_EQ(rig.window.status, Str(3169));
    EXPECT_FALSE(rig.control.log.m_fileLogging);
    EXPECT_EQ(link.node().value("m:90,0"), "7");
    // Nothing is left to resume: the command goes out no more.
    const int sent = timesReceived(link, "m:90,1,7");
    EXPECT_FALSE(rig.control.Enabled(scrcmd::Pause));
    rig.control.PauseResume();
    EXPECT_FALSE(rig.pumpToNotice(50ms));
    EXPECT_EQ(timesReceived(link, "m:90,1,7"), sent);
}

TEST(ScrRunControl, ARunTimeErrorLogsTheAbortLineWithoutAnEmptyLine) {
    Rig rig;
    // No link is attached: the node command aborts the run.
    rig.window.pane = "< \"x\"\r\nfe = 0\r\n<<m:4,1\r\n";
    rig.control.Run();
    ASSERT_TRUE(rig.control.running);
    ASSERT_TRUE(rig.pumpToNotice());
    const std::string& log = rig.control.log.Text();
    EXPECT_TRUE(endsWith(log, "//The script has been aborted at line 3.\r\n\r\n")) << log;
    EXPECT_FALSE(endsWith(log, "\r\n\r\n//The script has been aborted at line 3.\r\n\r\n")) << log;
    EXPECT_EQ(rig.window.status, Str(3169));
    EXPECT_FALSE(rig.control.log.m_fileLogging);
    EXPECT_FALSE(rig.window.readOnly);
}

TEST(ScrRunControl, ARefusedStartReturnsTheWindowToIdle) {
    Rig rig;
    rig.window.pane = "< \"x\"\r\n";
    rig.scripter->Halt();  // a halted engine refuses every run
    rig.control.Run();
    EXPECT_FALSE(rig.control.running);
    EXPECT_TRUE(rig.control.Idle());
    EXPECT_FALSE(rig.window.readOnly);
    EXPECT_FALSE(rig.control.log.m_fileLogging);
    EXPECT_EQ(rig.control.Title(), "Script Tool");
    EXPECT_TRUE(rig.control.Enabled(scrcmd::Run));
    // A refused step does not leave the window stepping either.
    rig.control.debug = true;
    rig.control.Step();
    EXPECT_FALSE(rig.control.stepping);
}

TEST(ScrRunControl, StepsToTheEndThenReportsTheEnd) {
    Rig rig;
    rig.window.pane = "< \"a\"\r\n< \"b\"\r\n";
    rig.control.Debug();
    ASSERT_TRUE(rig.control.debug);
    EXPECT_TRUE(rig.window.debugList);
    EXPECT_EQ(rig.window.debugLine, 0);
    EXPECT_EQ(rig.control.Title(), "Script Tool (Debug)");
    for (int i = 0; i < 4 && !rig.control.debugEnd; ++i) {
        rig.control.Step();
        EXPECT_EQ(rig.control.Title(), "Script Tool (Debug:Running)");
        ASSERT_TRUE(rig.pumpToNotice());
    }
    ASSERT_TRUE(rig.control.debugEnd);
    rig.control.Step();
    EXPECT_EQ(rig.window.status, Str(3131));
    EXPECT_FALSE(rig.control.stepping);
    EXPECT_FALSE(rig.pumpToNotice(200ms)) << "nothing was sent to the engine";
    rig.control.Restart();
    EXPECT_FALSE(rig.control.debugEnd);
    EXPECT_EQ(rig.window.debugLine, 0);
    rig.control.Debug();
    EXPECT_FALSE(rig.control.debug);
    EXPECT_FALSE(rig.window.debugList);
}

TEST(ScrRunControl, StopDuringAStepLogsTheStopLine) {
    Rig rig;
    rig.window.pane = "waitsec(60)\r\n< \"b\"\r\n";
    rig.control.Debug();
    rig.control.Step();
    std::this_thread::sleep_for(20ms);
    rig.scripter->Stop();
    ASSERT_TRUE(rig.pumpToNotice());
    EXPECT_TRUE(
        endsWith(rig.control.log.Text(), "\r\n\r\n//The script has been stopped at line 1.\r\n\r\n") ||
        rig.control.log.Text() == "\r\n//The script has been stopped at line 1.\r\n\r\n");
    EXPECT_EQ(rig.window.status, Str(3150));
}

TEST(ScrRunControl, ACompileErrorGoesToItsLineAndEndsFileLogging) {
    Rig rig;
    rig.window.pane = "< \"a\"\r\ngoto nowhere\r\n";
    rig.control.Run();
    EXPECT_FALSE(rig.control.running);
    EXPECT_TRUE(rig.window.status == Str(3139) || rig.window.status == Str(3134)) << rig.window.status;
    EXPECT_FALSE(rig.control.log.m_fileLogging);
    rig.window.pane = "// nothing to do\r\n";
    rig.control.Run();
    EXPECT_NE(std::find(rig.window.statuses.begin(), rig.window.statuses.end(), Str(3138)),
              rig.window.statuses.end());
}

// A compile or link error, from Run and from Debug: the log holds the scripter's message once as a
// comment line, naming the line of the word at fault, and the script pane goes to that line.
TEST(ScrRunControl, ACompileErrorIsLoggedOnceWithTheLineOfTheWordAtFault) {
    struct Case {
        const char* script;
        int line;  // 0-based
        const char* logged;
    } cases[] = {
        {"< \"a\"\r\ngoto nowhere\r\n", 1,
         "//Script link error : 'nowhere' : undefined label reference has been found (L:2)\r\n"},
        // A word that ends its line: its own line, not the next one.
        {"< \"a\"\r\ndone\r\n< \"b\"\r\n", 1,
         "//Script(L:2) : error (C0006): 'done' :  syntax error - wrong token found\r\n"},
    };
    for (const Case& c : cases) {
        for (const bool debug : {false, true}) {
            SCOPED_TRACE(std::string(c.script) + (debug ? " (debug)" : " (run)"));
            Rig rig;
            rig.window.pane = c.script;
            if (debug)
                rig.control.Debug();
            else
                rig.control.Run();
            EXPECT_FALSE(rig.control.running);
            EXPECT_FALSE(rig.control.debug);
            EXPECT_EQ(rig.window.gotoLine, c.line);
            EXPECT_TRUE(endsWith(rig.control.log.Text(), c.logged)) << rig.control.log.Text();
            EXPECT_EQ(rig.control.log.Text().find("////"), std::string::npos) << rig.control.log.Text();
        }
    }
}

TEST(ScrRunControl, ARepeatedTargetAppendsOnlyTheCommandLine) {
    Rig rig;
    int focus = -1;
    ASSERT_TRUE(rig.control.SendSingleCommand("0", "4,1", &focus));
    EXPECT_TRUE(rig.control.running);
    EXPECT_TRUE(rig.control.singleCommand);
    ASSERT_TRUE(rig.pumpToNotice());
    EXPECT_TRUE(rig.control.Idle());
    EXPECT_FALSE(rig.control.singleCommand);
    ASSERT_TRUE(rig.control.SendSingleCommand("0", "  k:20,1", &focus));
    ASSERT_TRUE(rig.pumpToNotice());
    EXPECT_EQ(rig.window.pane, "fe = 0\r\n<m:4,1\r\n<k:20,1\r\n");
    ASSERT_TRUE(rig.control.SendSingleCommand("3", "b:1", &focus));
    ASSERT_TRUE(rig.pumpToNotice());
    EXPECT_EQ(rig.window.pane, "fe = 0\r\n<m:4,1\r\n<k:20,1\r\nfe = 3\r\n<b:1\r\n");
    EXPECT_EQ(rig.control.targetHistory, (std::vector<std::string>{"3", "0"}));
}

// The pane collects the sent commands as a script that sends them again to the same units: a command
// for the same target as the last one gets its target line again once the pane is not as the last
// command left it, or its lines would go to whatever unit the pane names last (the node by default).
TEST(ScrRunControl, ACollectedCommandGoesToItsTargetAfterThePaneChanged) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> change;
        const char* pane;
    };
    const Case cases[] = {
        {"Cleared", [](Rig& r) { r.control.ClearScript(); }, "fe = 3\r\n<m:4,1\r\n"},
        {"AnotherTargetTyped", [](Rig& r) { r.window.pane += "fe = 5\r\n"; },
         "fe = 3\r\n<m:4,1\r\nfe = 5\r\nfe = 3\r\n<m:4,1\r\n"},
        {"Replaced", [](Rig& r) { r.window.pane = "fe = 2\r\n<m:9,1\r\n"; },
         "fe = 2\r\n<m:9,1\r\nfe = 3\r\n<m:4,1\r\n"},
        {"Unchanged", [](Rig&) {}, "fe = 3\r\n<m:4,1\r\n<m:4,1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        int focus = -1;
        ASSERT_TRUE(rig.control.SendSingleCommand("3", "4,1", &focus));
        ASSERT_TRUE(rig.pumpToNotice());
        c.change(rig);
        ASSERT_TRUE(rig.control.SendSingleCommand("3", "4,1", &focus));
        ASSERT_TRUE(rig.pumpToNotice());
        EXPECT_EQ(rig.window.pane, c.pane);
        EXPECT_EQ(rig.control.targetHistory, (std::vector<std::string>{"3"}));
    }
}

TEST(ScrRunControl, ABadTargetOrCommandSendsNothing) {
    Rig rig;
    int focus = 0;
    EXPECT_FALSE(rig.control.SendSingleCommand("300", "4,1", &focus));
    EXPECT_EQ(focus, 1);
    ASSERT_EQ(rig.window.boxes.size(), 1u);
    EXPECT_EQ(rig.window.boxes[0], Str(3163));
    EXPECT_FALSE(rig.control.SendSingleCommand("0", "m:\"", &focus));
    EXPECT_EQ(focus, 2);
    EXPECT_EQ(rig.window.boxes.back(), Str(3167));
    EXPECT_TRUE(rig.control.Idle());
    EXPECT_TRUE(rig.window.pane.empty());
    EXPECT_TRUE(rig.control.targetHistory.empty());
}

}  // namespace

namespace {

// A log file that stops taking lines (a full disk, a quota): the user is told once, with the reason,
// file logging goes off, and no later line is taken for logged.
TEST(ScrRunControl, ALogFileThatCannotBeWrittenIsSaidOnceAndLoggingGoesOff) {
    const fs::path path = fs::temp_directory_path() / ("scrtool-full-" + std::to_string(::getpid()) + ".log");
    Rig rig;
    ASSERT_TRUE(rig.control.log.m_logger.Open(path.string()));
    rig.control.log.m_fileLogging = true;  // as a run sets it
    rig.control.AddLog("first", true);
    {
        // Writes past 16 bytes fail with EFBIG, as on a full disk.
        const LogFileLimit limit(16);
        rig.control.AddLog("a line that does not fit", true);
        rig.control.AddLog("and one more", true);
    }
    ASSERT_EQ(rig.window.boxes.size(), 1u);
    EXPECT_EQ(rig.window.boxes[0], "The log file \"" + path.string() + "\" could not be written: " +
                                       std::strerror(EFBIG) + ". Logging is off; what follows is not logged.");
    EXPECT_FALSE(rig.control.log.m_fileLogging);
    EXPECT_FALSE(rig.control.log.m_logger.IsOpen());
    // The pane keeps every line; the file only what was written before the failure.
    EXPECT_NE(rig.window.shownLog.find("//and one more\r\n"), std::string::npos);
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, "//first\r\n");
    fs::remove(path);
}

}  // namespace
