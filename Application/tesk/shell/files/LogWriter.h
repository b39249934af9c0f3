// Base of the alarm and measurement logs: a text file that starts with its creation time and grows by
// batches of lines, each batch after a blank line.
#pragma once
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "base/Clock.h"

class CLogWriter {
public:
    CLogWriter() = default;
    virtual ~CLogWriter() = default;

    void GetFilePath(std::string& path) const { path = m_strPath; }
    const std::string& GetLastError() const { return m_strLastError; }

    // The path becomes path; a new file holds only the header line. 0, or 1 on a file error.
    int CreateLogFile(const std::string& path);
    // A blank line, then each text on its own line, at the end of the existing file (never created
    // here). 0 without a path, 1 on a file error.
    int AppendLines(const std::string* lines, int count);
    // Save dialog, then CreateLogFile; -1 when cancelled (the path stays).
    int SelectLogFile(const std::string& title);
    // The content of the log at source replaces this log's whole; 1 when either path is empty, both
    // name the same file, or on a file error.
    int CopyFrom(const std::string& source);
    // Save the log under a new name and go on there (the source stays as it was).
    int SaveAs(const std::string& title);

    // Where the creation time comes from (tests pin it).
    std::function<std::time_t()> m_now = [] { return base::wallNow(); };

private:
    std::optional<std::string> AskPath(const std::string& title);
    void StoreError(int error);

    std::string m_strPath;
    std::string m_strLastError;
};
