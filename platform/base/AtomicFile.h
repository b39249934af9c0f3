// A file written beside its target and renamed over it only when complete, so a failed write
// never leaves a partial file or destroys the old one.
#pragma once
#include <cstdio>
#include <string>

namespace base {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file beside path (keeping an existing target's permissions); false, with errno
    // set, on failure or when the target is read-only.
    bool open(const std::string& path);
    std::FILE* get() const { return m_file; }
    bool write(const void* data, std::size_t n);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    // Flushes, closes and renames over the target; false (and nothing left behind) on failure.
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void abandon();

    // Writes text as the whole file at path; false with the system's reason in error.
    static bool writeWhole(const std::string& path, const std::string& text, std::string& error);

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
    std::string m_temp;
};

}  // namespace base
