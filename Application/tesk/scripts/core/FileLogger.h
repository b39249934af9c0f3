// The script tool's log file: appended line by line, its oldest whole lines dropped to keep it under a size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CFileLogger {
public:
    CFileLogger() = default;
    ~CFileLogger();
    CFileLogger(const CFileLogger&) = delete;
    CFileLogger& operator=(const CFileLogger&) = delete;

    // Opens name created anew; a name in use by another writer goes on to name1, name2, ... name99.
    bool Open(const std::string& name);
    void Close();
    void Truncate();
    // False when the text could not be written whole; LastError() then says why.
    bool Write(const std::string& text);
    const std::string& LastError() const { return m_lastError; }

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& FileName() const { return m_fileName; }
    unsigned GetMaxSize() const { return m_maxSize; }
    void SetMaxSize(unsigned bytes) { m_maxSize = bytes; }

    // Name attempt n (0 = the name itself): the number between base name and extension.
    static std::string NumberedName(const std::string& name, int n);
    // Checks that name can be opened for writing, without emptying it. True also when another writer holds it.
    static bool TestOpen(const std::string& name);
    // The per-user data folder's "Dravo Quandel Networks/Vantor Manager/ScrTool.log", made when missing;
    // the current directory's "ScrTool.log" when that folder cannot be made.
    static std::string DefaultFileName();

private:
    bool MakeRoom(std::uint64_t n);
    bool LoadBlock(std::int64_t offset);

    int m_fd = -1;
    std::string m_fileName;
    unsigned m_maxSize = 500000;
    static constexpr unsigned kBlock = 1024;
    std::vector<char> m_block;
    int m_blockLength = 0;
    std::int64_t m_blockOffset = -1;
    std::string m_lastError;
};
