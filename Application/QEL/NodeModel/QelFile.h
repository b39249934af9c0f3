// A byte file for the node-file body: the program's file on disk, or memory in tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CQelFile {
public:
    virtual ~CQelFile() = default;
    // Bytes read (fewer at the end of the file or on an error).
    virtual std::size_t Read(void* data, std::size_t n) = 0;
    // False when not every byte could be written.
    virtual bool Write(const void* data, std::size_t n) = 0;
    virtual std::uint64_t GetPosition() const = 0;
    virtual std::uint64_t GetLength() const = 0;
    // False when the position lies outside the file.
    virtual bool Seek(std::uint64_t position) = 0;

    bool ReadU32(std::uint32_t& v);
    bool WriteU32(std::uint32_t v);

    // Why a reader refused the file, where its result code alone would not say (the item at fault).
    void SetRefusal(std::string text) { m_refusal = std::move(text); }
    const std::string& Refusal() const { return m_refusal; }

    // The model being written mirrors a connected node: an item it has not read (nor edited) goes
    // into the file without a value, so that sending the file leaves the node's own.
    void SetUnreadWithoutValue(bool on) { m_unreadWithoutValue = on; }
    bool UnreadWithoutValue() const { return m_unreadWithoutValue; }

private:
    std::string m_refusal;
    bool m_unreadWithoutValue = false;
};

class CQelMemFile final : public CQelFile {
public:
    CQelMemFile() = default;
    explicit CQelMemFile(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::size_t Read(void* data, std::size_t n) override;
    bool Write(const void* data, std::size_t n) override;
    std::uint64_t GetPosition() const override { return m_pos; }
    std::uint64_t GetLength() const override { return m_bytes.size(); }
    bool Seek(std::uint64_t position) override;
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }
    // Later writes fail once the file holds this many bytes (tests of a full disk).
    void SetWriteLimit(std::size_t limit) { m_limit = limit; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    std::size_t m_limit = static_cast<std::size_t>(-1);
};

// A stdio file the caller opened; not closed here.
class CQelStdFile final : public CQelFile {
public:
    explicit CQelStdFile(std::FILE* f) : m_f(f) {}
    std::size_t Read(void* data, std::size_t n) override;
    bool Write(const void* data, std::size_t n) override;
    std::uint64_t GetPosition() const override;
    std::uint64_t GetLength() const override;
    bool Seek(std::uint64_t position) override;

private:
    std::FILE* m_f;
};
