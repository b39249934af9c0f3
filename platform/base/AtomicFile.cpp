/*
 * Writes a file through a temporary one that takes the target's name only at the end. open makes
 * the temporary, write fills it and commit moves it into place; abandon, which open and the
 * destructor also call, closes and deletes whatever is still pending. After commit, successful or
 * not, the object holds no file and can be opened again.
 */
#include "base/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace base {

AtomicFile::~AtomicFile() {
    abandon();
}

bool AtomicFile::open(const std::string& path) {
    abandon();
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    // The rename would replace a read-only file all the same: its owner made it so to keep it.
    if (exists && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        errno = EACCES;
        return false;
    }
    if (exists && ::access(path.c_str(), W_OK) != 0) return false;
    // In the target's own directory, because rename cannot cross file systems.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::fchmod(fd, exists ? (old.st_mode & 07777) : 0644);
    m_file = ::fdopen(fd, "w+b");
    if (!m_file) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    m_path = path;
    m_temp = temp;
    return true;
}

bool AtomicFile::write(const void* data, std::size_t n) {
    return m_file && (n == 0 || std::fwrite(data, 1, n, m_file) == n);
}

bool AtomicFile::commit() {
    if (!m_file) return false;
    bool ok = std::fflush(m_file) == 0;
    // The data is synced before the rename gives it the target's name. ok stands last so that the
    // sync and the close still run after an earlier step failed.
    ok = (::fsync(::fileno(m_file)) == 0) && ok;
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (ok) ok = std::rename(m_temp.c_str(), m_path.c_str()) == 0;
    if (!ok) ::unlink(m_temp.c_str());
    m_temp.clear();
    return ok;
}

bool AtomicFile::writeWhole(const std::string& path, const std::string& text, std::string& error) {
    AtomicFile file;
    if (!file.open(path) || !file.write(text) || !file.commit()) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void AtomicFile::abandon() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
}

}  // namespace base
