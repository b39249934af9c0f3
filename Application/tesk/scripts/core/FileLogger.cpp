/*
 * Keeps a size-limited text log in one locked file, using POSIX calls. Opening tries numbered
 * names until a lock is won and then empties that file. A write first drops old lines from the
 * front if the new text would pass the limit, then appends at the current end. A one-block read
 * cache serves the search for a line start and must be forgotten whenever the file's bytes move or
 * go.
 */
#include "FileLogger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Opens name for reading and writing and takes the writer's lock; -2 when another writer holds it.
int openLocked(const std::string& name, int flags) {
    const int fd = ::open(name.c_str(), flags | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    // The lock belongs to the opened file, so it lasts until Close() and needs no unlock call.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? -2 : -1;
    }
    return fd;
}

bool writeAll(int fd, const char* p, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
        at += w;
    }
    return true;
}

}  // namespace

CFileLogger::~CFileLogger() {
    Close();
}

std::string CFileLogger::NumberedName(const std::string& name, int n) {
    if (n == 0) return name;
    const std::filesystem::path p(name);
    // ScrTool.log with n = 2 becomes ScrTool2.log in the same folder.
    std::filesystem::path out = p.parent_path() / (p.stem().string() + std::to_string(n) + p.extension().string());
    return out.string();
}

bool CFileLogger::Open(const std::string& asked) {
    if (IsOpen()) {
        // An open log asked for by the same name goes on and keeps its lines.
        if (m_fileName == asked) return true;
        Close();
    }
    m_blockOffset = -1;
    const std::string name = asked.empty() ? (std::filesystem::current_path() / "ScrTool.log").string() : asked;
    for (int n = 0; n < 100; ++n) {
        const std::string tried = NumberedName(name, n);
        m_fileName = tried;
        const int fd = openLocked(tried, O_RDWR);
        if (fd == -2) continue;  // another writer has it: try the next number
        if (fd < 0) return false;
        // Emptied only once the lock is ours, so a file in use is never cut.
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
        return true;
    }
    return false;
}

void CFileLogger::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void CFileLogger::Truncate() {
    if (m_fd >= 0 && ::ftruncate(m_fd, 0) == 0) m_blockOffset = -1;
}

bool CFileLogger::Write(const std::string& text) {
    if (!IsOpen()) return true;
    // Cleared because a read or write that moves no bytes can fail without setting errno; an old
    // value would then be reported as the reason.
    errno = 0;
    struct stat st {};
    // The size is taken after MakeRoom(), which may have shortened the file; it is the offset the
    // text goes to.
    if (!MakeRoom(text.size()) || ::fstat(m_fd, &st) != 0) {
        m_lastError = errno != 0 ? std::strerror(errno) : "the file could not be read";
        return false;
    }
    if (writeAll(m_fd, text.data(), text.size(), st.st_size)) return true;
    m_lastError = errno != 0 ? std::strerror(errno) : "the file took no more bytes";
    // A line written in part is taken back: the file ends with the last whole line.
    [[maybe_unused]] const int cut = ::ftruncate(m_fd, st.st_size);
    return false;
}

bool CFileLogger::LoadBlock(std::int64_t offset) {
    const std::int64_t start = offset / kBlock * kBlock;
    if (m_blockOffset == start) return true;
    if (m_block.empty()) m_block.resize(kBlock);
    const ssize_t r = ::pread(m_fd, m_block.data(), kBlock, start);
    if (r < 0) return false;
    m_blockLength = static_cast<int>(r);
    m_blockOffset = start;
    return true;
}

bool CFileLogger::MakeRoom(std::uint64_t n) {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return false;
    const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);
    if (length + n <= m_maxSize) return true;
    const std::uint64_t excess = length + n - m_maxSize;
    // The first line start (just after a LF) at or after the excess.
    std::int64_t cut = -1;
    // With a 500000 limit, 499990 bytes in the file and 30 to add, excess is 20. The search starts
    // at byte 19, as a LF there makes byte 20 a line start; a LF at byte 25 gives cut 26.
    for (std::uint64_t off = excess > 0 ? excess - 1 : 0; off < length; ++off) {
        const auto o = static_cast<std::int64_t>(off);
        if (!LoadBlock(o)) return false;
        const std::int64_t i = o - m_blockOffset;
        if (i >= m_blockLength) break;
        if (m_block[static_cast<std::size_t>(i)] == '\n' && o + 1 >= static_cast<std::int64_t>(excess)) {
            cut = o + 1;
            break;
        }
    }
    m_blockOffset = -1;
    // No line start was found, or it is the very end of the file: no old line can stay, so the
    // file is emptied.
    if (cut < 0 || static_cast<std::uint64_t>(cut) >= length) return ::ftruncate(m_fd, 0) == 0;
    std::vector<char> piece(kBlock);
    // The kept part moves down in place. dst stays below src and each piece is read before it is
    // written, so no unread byte is overwritten.
    std::int64_t src = cut, dst = 0;
    while (src < static_cast<std::int64_t>(length)) {
        const ssize_t r = ::pread(m_fd, piece.data(), kBlock, src);
        if (r <= 0) return false;
        if (!writeAll(m_fd, piece.data(), static_cast<std::size_t>(r), dst)) return false;
        src += r;
        dst += r;
    }
    return ::ftruncate(m_fd, static_cast<off_t>(length - static_cast<std::uint64_t>(cut))) == 0;
}

bool CFileLogger::TestOpen(const std::string& name) {
    if (name.empty()) return false;
    // No O_TRUNC: testing a name must never empty a log the user keeps there.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string CFileLogger::DefaultFileName() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = fs::path(h) / ".local" / "share";
    fs::path dir = base / "Dravo Quandel Networks" / "Vantor Manager";
    // create_directories() also returns false for a folder that already exists, so only ec tells a
    // failure.
    if (base.empty() || (!fs::create_directories(dir, ec) && ec)) dir = fs::current_path(ec);
    return (dir / "ScrTool.log").string();
}
