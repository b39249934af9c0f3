// The log pane's line limit and the log file's size cap, numbered names and test opening.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scripts/core/ScrLogBuffer.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF as stored, so sizes and endings compare byte for byte. The tests call
// this while a logger still has the file open, so they also require that a write is visible in the
// file without a Close.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The process id and the test's name keep runs side by side apart; leftovers under the same name
// are cleared first. Construct it inside a running test, because current_test_info() is null
// elsewhere, and only once per test, because a second one would wipe the first one's directory.
// Declared before the logger, it is destroyed after it.
struct TempDir {
    TempDir() {
        dir = fs::temp_directory_path() / ("scrtool-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~TempDir() { fs::remove_all(dir); }
    fs::path dir;
};

TEST(ScrLogPane, TwentyLineLimitDropsTheOldest) {
    CScrLogBuffer b;
    b.m_lineLimit = 20;
    for (int i = 0; i < 19; ++i) EXPECT_EQ(b.AddLine("l" + std::to_string(i), false), 0);
    EXPECT_EQ(CScrLogBuffer::LineCount(b.Text()), 20);  // the 20th is empty after the last CR LF
    // AddLine returns the number of lines dropped: l0 goes to make room, and the true flag puts //
    // before the text.
    EXPECT_EQ(b.AddLine("new", true), 1);
    EXPECT_EQ(b.Text().rfind("l1\r\n", 0), 0u);
    EXPECT_EQ(b.Text().substr(b.Text().size() - 7), "//new\r\n");
    // Three lines at once drop three.
    EXPECT_EQ(b.AddLine("a\r\nb\r\nc", false), 3);
    EXPECT_EQ(b.Text().rfind("l4\r\n", 0), 0u);
    EXPECT_EQ(CScrLogBuffer::LineCount(b.Text()), 20);
}

TEST(ScrLogPane, LinesGoToTheFileOnlyWhileFileLoggingIsOn) {
    TempDir t;
    CScrLogBuffer b;
    // The file is open throughout, so the flag alone decides what reaches it.
    ASSERT_TRUE(b.m_logger.Open((t.dir / "s.log").string()));
    b.AddLine("before", false);
    b.m_fileLogging = true;
    b.AddLine("during", true);
    b.m_fileLogging = false;
    b.AddLine("after", false);
    EXPECT_EQ(slurp(t.dir / "s.log"), "//during\r\n");
}

TEST(ScrLogFile, AFullFileDropsWholeLinesAndStaysWithinItsSize) {
    TempDir t;
    const fs::path p = t.dir / "big.log";
    CFileLogger logger;
    ASSERT_TRUE(logger.Open(p.string()));
    // 500000 bytes of 100-byte lines.
    const std::string line = std::string(98, 'x') + "\r\n";
    std::string all;
    for (int i = 0; i < 5000; ++i) all += line;
    // This fills the file exactly to the default limit, which must still fit without dropping
    // anything.
    ASSERT_TRUE(logger.Write(all));
    ASSERT_EQ(fs::file_size(p), 500000u);
    const std::string add = std::string(28, 'y') + "\r\n";
    ASSERT_TRUE(logger.Write(add));
    const std::string now = slurp(p);
    EXPECT_LE(now.size(), 500000u);
    EXPECT_EQ(now.size(), 500000u - 100u + 30u);  // one whole line of 100 bytes went
    EXPECT_EQ(now.substr(0, 100), line);            // no partial first line
    EXPECT_EQ(now.substr(now.size() - 30), add);
}

TEST(ScrLogFile, MakeRoomSearchesAcrossBlocks) {
    TempDir t;
    const fs::path p = t.dir / "blocks.log";
    CFileLogger logger;
    logger.SetMaxSize(5000);
    ASSERT_TRUE(logger.Open(p.string()));
    // One line of 3000 bytes, then short lines: the first line start lies in the third block.
    ASSERT_TRUE(logger.Write(std::string(2998, 'a') + "\r\n" + "bb\r\n" + std::string(1990, 'c') + "\r\n"));
    // The file holds 3000 + 4 + 1992 = 4996 bytes, so 10 more exceed 5000 by 6. Cutting only at a
    // line start costs the whole 3000-byte line.
    ASSERT_TRUE(logger.Write(std::string(8, 'z') + "\r\n"));
    const std::string now = slurp(p);
    EXPECT_EQ(now.rfind("bb\r\n", 0), 0u);
    EXPECT_EQ(now.size(), 4u + 1992u + 10u);
}

TEST(ScrLogFile, ALineOverTheLimitEmptiesTheFileAndIsWrittenWhole) {
    TempDir t;
    const fs::path p = t.dir / "over.log";
    CFileLogger logger;
    logger.SetMaxSize(100);
    ASSERT_TRUE(logger.Open(p.string()));
    ASSERT_TRUE(logger.Write("first\r\n"));
    const std::string big(150, 'b');
    ASSERT_TRUE(logger.Write(big));
    EXPECT_EQ(slurp(p), big);
}

TEST(ScrLogFile, AFileInUseGetsANumberedName) {
    TempDir t;
    const fs::path p = t.dir / "ScrTool.log";
    // Another writer holds the plain name and then the first numbered one.
    std::ofstream(p) << "theirs\n";
    // flock locks belong to the open file description, so this descriptor conflicts with the
    // logger's own even within one process.
    const int a = ::open(p.c_str(), O_RDWR);
    ASSERT_EQ(::flock(a, LOCK_EX | LOCK_NB), 0);
    CFileLogger first;
    ASSERT_TRUE(first.Open(p.string()));
    EXPECT_EQ(first.FileName(), (t.dir / "ScrTool1.log").string());
    // The first logger must stay open here: its hold on ScrTool1.log pushes this one to number 2.
    CFileLogger second;
    ASSERT_TRUE(second.Open(p.string()));
    EXPECT_EQ(second.FileName(), (t.dir / "ScrTool2.log").string());
    EXPECT_EQ(slurp(p), "theirs\n");  // the held file was not emptied
    ::close(a);
    // The number goes before the extension, or at the end of a name without one.
    EXPECT_EQ(CFileLogger::NumberedName("/x/y/log.txt", 99), "/x/y/log99.txt");
    EXPECT_EQ(CFileLogger::NumberedName("/x/y/log", 3), "/x/y/log3");
}

TEST(ScrLogFile, TestOpeningNeverEmptiesAnExistingLog) {
    TempDir t;
    const fs::path p = t.dir / "kept.log";
    std::ofstream(p) << "yesterday's run\r\n";
    EXPECT_TRUE(CFileLogger::TestOpen(p.string()));
    EXPECT_EQ(slurp(p), "yesterday's run\r\n");
    // A missing file is created and left behind, but a missing directory makes the test opening
    // fail.
    EXPECT_TRUE(CFileLogger::TestOpen((t.dir / "new.log").string()));
    EXPECT_TRUE(fs::exists(t.dir / "new.log"));
    EXPECT_FALSE(CFileLogger::TestOpen((t.dir / "missing" / "x.log").string()));
}

TEST(ScrLogFile, OpeningEmptiesAndTruncateEmptiesAgain) {
    TempDir t;
    const fs::path p = t.dir / "run.log";
    std::ofstream(p) << "old\r\n";
    CFileLogger logger;
    ASSERT_TRUE(logger.Open(p.string()));
    EXPECT_EQ(slurp(p), "");
    logger.Write("a\r\n");
    logger.Truncate();
    logger.Write("b\r\n");
    // The write after Truncate must start at offset 0; a kept file position would leave a gap of
    // zero bytes before b.
    EXPECT_EQ(slurp(p), "b\r\n");
    logger.Close();
    // Writing with no file open counts as success, so callers need not check for an open log
    // first.
    EXPECT_TRUE(logger.Write("ignored"));
    EXPECT_FALSE(logger.Open((t.dir / "no" / "such.log").string()));
}

}  // namespace
