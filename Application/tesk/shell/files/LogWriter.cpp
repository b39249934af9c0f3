#include "shell/files/LogWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/AtomicFile.h"
#include "ui/Interaction.h"

namespace {
constexpr const char* kCreated = "File created ";  // string 5627
constexpr const char* kLineEnd = "\r\n";

bool samePath(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(a, ea);
    const auto cb = std::filesystem::weakly_canonical(b, eb);
    if (ea || eb) return a == b;
    return ca == cb;
}
}  // namespace

void CLogWriter::StoreError(int error) {
    m_strLastError = std::strerror(error);
    if (m_strLastError.size() > 255) m_strLastError.resize(255);
}

int CLogWriter::CreateLogFile(const std::string& path) {
    m_strPath = path;
    if (path.empty()) return 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        StoreError(errno);
        return 1;
    }
    const std::time_t now = m_now();
    std::tm tm{};
    char stamp[32] = {};
    if (::localtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "%Y.%m.%d %H:%M:%S", &tm);
    const std::string line = std::string(kCreated) + stamp + kLineEnd;
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    const int error = errno;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        StoreError(error ? error : EIO);
        return 1;
    }
    return 0;
}

int CLogWriter::AppendLines(const std::string* lines, int count) {
    if (m_strPath.empty()) return 0;
    // "r+b" never creates the file: a log deleted meanwhile is reported, not silently restarted.
    std::FILE* f = std::fopen(m_strPath.c_str(), "r+b");
    if (!f) {
        StoreError(errno);
        return 1;
    }
    std::string text = kLineEnd;
    for (int i = 0; i < count && lines; ++i) text += lines[i] + kLineEnd;
    bool ok = std::fseek(f, 0, SEEK_END) == 0 && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int error = errno;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        StoreError(error ? error : EIO);
        return 1;
    }
    return 0;
}

std::optional<std::string> CLogWriter::AskPath(const std::string& title) {
    fw::FileRequest r;
    r.save = true;
    r.title = title;
    return fw::interaction().fileDialog(r);
}

int CLogWriter::SelectLogFile(const std::string& title) {
    const auto chosen = AskPath(title);
    if (!chosen) return -1;
    return CreateLogFile(*chosen);
}

int CLogWriter::CopyFrom(const std::string& source) {
    if (m_strPath.empty() || source.empty()) return 1;
    // Copying a file onto itself would truncate it first and lose the log.
    if (samePath(m_strPath, source)) return 1;
    // The target must exist already (it was just created): nothing is made for a missing one.
    if (!std::filesystem::is_regular_file(m_strPath)) return 1;
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) return 1;
    std::vector<char> content;
    char chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) content.insert(content.end(), chunk, chunk + n);
    const bool readOk = !std::ferror(in);
    std::fclose(in);
    if (!readOk) return 1;
    // The whole old log, its own creation line included, replaces the new one in one step.
    base::AtomicFile out;
    if (!out.open(m_strPath) || !out.write(content.data(), content.size()) || !out.commit()) return 1;
    return 0;
}

int CLogWriter::SaveAs(const std::string& title) {
    const std::string old = m_strPath;
    const auto chosen = AskPath(title);
    if (!chosen) return -1;
    // The current log chosen again: creating it would empty it before the copy.
    if (!old.empty() && samePath(old, *chosen)) return 1;
    if (const int r = CreateLogFile(*chosen); r != 0) return r;
    return CopyFrom(old);
}
