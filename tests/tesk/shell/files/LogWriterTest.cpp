/*
 * Checks a log writer against real files, comparing whole contents byte for byte, CRLF line ends
 * included. Each test gets its own temporary directory and a fixed clock, so the creation line has
 * a known text. The log path set by creating a file, or by saving under a new name, is the target
 * of later appends and copies, so the order of calls in a test matters. Dialog answers are queued
 * in the scripted interaction before the call that asks for them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/files/LogWriter.h"
#include "support/qt/ScriptedInteraction.h"
#include "tesk/TestNames.h"

namespace {

namespace fs = std::filesystem;

class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps test processes running at the same time out of each
        // other's directories.
        dir = fs::temp_directory_path() / ("logwriter-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so leftovers of an earlier run are cleared; the
        // emptiness check in one test depends on it.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The expected creation line is written in UTC, whatever zone the machine is set to.
        setenv("TZ", "UTC0", 1);
        log.m_now = [] { return std::time_t{1299506709}; };  // 2011-03-07 14:05:09 UTC
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    CLogWriter log;
    fw::test::ScriptedInteraction ui;
};

TEST_F(LogWriterTest, NewLogHasItsHeaderAndAppendsBatchesAfterABlankLine) {
    const std::string path = (dir / "alarms.log").string();
    ASSERT_EQ(log.CreateLogFile(path), 0);
    EXPECT_EQ(tesktest::slurp(path), "File created 2011.03.07 14:05:09\r\n");
    const std::string lines[] = {"first", "second"};
    ASSERT_EQ(log.AppendLines(lines, 2), 0);
    ASSERT_EQ(log.AppendLines(nullptr, 0), 0);
    // A batch is one empty line followed by its lines, so the empty batch adds just the final
    // CRLF.
    EXPECT_EQ(tesktest::slurp(path), "File created 2011.03.07 14:05:09\r\n\r\nfirst\r\nsecond\r\n\r\n");
    ASSERT_EQ(log.CreateLogFile(path), 0);  // an existing file starts again
    EXPECT_EQ(tesktest::slurp(path), "File created 2011.03.07 14:05:09\r\n");
}

TEST_F(LogWriterTest, AppendWithoutPathWritesNothingAndAMissingFileIsNotCreated) {
    const std::string line = "x";
    // With no path set, an append counts as success (0), unlike the append to a vanished file
    // below, which returns 1.
    EXPECT_EQ(log.AppendLines(&line, 1), 0);
    EXPECT_EQ(log.CreateLogFile(""), 0);
    EXPECT_TRUE(fs::is_empty(dir));
    const std::string path = (dir / "gone.log").string();
    ASSERT_EQ(log.CreateLogFile(path), 0);
    fs::remove(path);
    EXPECT_EQ(log.AppendLines(&line, 1), 1);
    EXPECT_EQ(log.GetLastError(), "No such file or directory");
    EXPECT_FALSE(fs::exists(path));
    // The parent directory "no" does not exist, so the file cannot be created.
    EXPECT_EQ(log.CreateLogFile((dir / "no" / "dir.log").string()), 1);
    EXPECT_FALSE(log.GetLastError().empty());
}

TEST_F(LogWriterTest, SavingUnderANewNameCopiesTheOldLogByteForByte) {
    const std::string old = (dir / "old.log").string(), fresh = (dir / "new.log").string();
    ASSERT_EQ(log.CreateLogFile(old), 0);
    const std::string lines[] = {"alarm 1", "alarm 2"};
    ASSERT_EQ(log.AppendLines(lines, 2), 0);
    const std::string before = tesktest::slurp(old);
    log.m_now = [] { return std::time_t{1400000000}; };  // a later creation time for the new file
    ui.answerFile(fresh);
    ASSERT_EQ(log.SaveAs("Save measurement log file"), 0);
    EXPECT_EQ(tesktest::slurp(fresh), before);  // the old creation line included
    EXPECT_EQ(tesktest::slurp(old), before);
    const std::string next = "alarm 3";
    ASSERT_EQ(log.AppendLines(&next, 1), 0);
    // The append lands in the new file alone: saving also moved the current path.
    EXPECT_EQ(tesktest::slurp(fresh), before + "\r\nalarm 3\r\n");
    EXPECT_EQ(tesktest::slurp(old), before);
}

TEST_F(LogWriterTest, TheCurrentLogChosenAgainIsRefusedAndKept) {
    const std::string path = (dir / "m.log").string();
    ASSERT_EQ(log.CreateLogFile(path), 0);
    const std::string line = "measurement";
    ASSERT_EQ(log.AppendLines(&line, 1), 0);
    const std::string before = tesktest::slurp(path);
    // The same file by another spelling.
    ui.answerFile((dir / "." / "m.log").string());
    EXPECT_EQ(log.SaveAs("Save measurement log file"), 1);
    EXPECT_EQ(tesktest::slurp(path), before);
    // Goes up and back into the same directory, so comparing the path texts would not reveal the
    // same file.
    EXPECT_EQ(log.CopyFrom((dir / ".." / dir.filename() / "m.log").string()), 1);
    EXPECT_EQ(tesktest::slurp(path), before);
}

TEST_F(LogWriterTest, CopyAndSelectEdgeCases) {
    const std::string path = (dir / "a.log").string();
    EXPECT_EQ(log.CopyFrom(path), 1);  // no log chosen
    ui.answerFile(std::nullopt);
    // A cancelled dialog gives -1, distinct from the 1 of a failure.
    EXPECT_EQ(log.SelectLogFile("t"), -1);
    std::string p;
    log.GetFilePath(p);
    EXPECT_EQ(p, "");
    ASSERT_EQ(log.CreateLogFile(path), 0);
    EXPECT_EQ(log.CopyFrom(""), 1);
    EXPECT_EQ(log.CopyFrom((dir / "missing.log").string()), 1);
    // The source copied next exists, which leaves the absent target as the reason for the 1.
    fs::remove(path);
    std::ofstream((dir / "src.log").string()) << "x";
    EXPECT_EQ(log.CopyFrom((dir / "src.log").string()), 1);  // the target is not made here
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
