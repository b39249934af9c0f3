// Points $XDG_CONFIG_HOME at a fresh folder for the life of a test.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ovratest {

// The variable belongs to the whole process, so create this before starting threads that read the
// environment. Nested objects put the values back in reverse order.
class ScopedConfigDir {
public:
    explicit ScopedConfigDir(const std::string& tag) {
        // The process number keeps test programs that run side by side apart: tag "ports" in
        // process 1234 gives ovra-ports-1234.
        m_dir = std::filesystem::temp_directory_path() / ("ovra-" + tag + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir / "vantor-manager");
        // Copied before setenv, which may invalidate the pointer from getenv.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old = old;
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    ~ScopedConfigDir() {
        if (m_old.empty()) {
            ::unsetenv("XDG_CONFIG_HOME");
        } else {
            ::setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        }
        std::filesystem::remove_all(m_dir);
    }
    ScopedConfigDir(const ScopedConfigDir&) = delete;
    ScopedConfigDir& operator=(const ScopedConfigDir&) = delete;

    // Writes a file of the program's configuration folder.
    void write(const std::string& name, const std::string& text) const {
        // The stream is a temporary and closes with this statement, so the text is in the file
        // when write() returns.
        std::ofstream(m_dir / "vantor-manager" / name) << text;
    }
    std::filesystem::path appDir() const { return m_dir / "vantor-manager"; }

private:
    std::filesystem::path m_dir;
    std::string m_old;
};

}  // namespace ovratest
