/*
 * Moves bytes and 32-bit numbers to and from a memory vector or an open stdio stream. ReadU32 and
 * WriteU32 build on the virtual Read and Write, so numbers have the same little-endian layout in
 * both kinds of file. Reads and writes advance one shared position, which Seek keeps within the
 * length.
 */
#include "NodeModel/QelFile.h"

#include <algorithm>
#include <cstring>

bool CQelFile::ReadU32(std::uint32_t& v) {
    std::uint8_t b[4];
    if (Read(b, 4) != 4) return false;
    // Lowest byte first: 01 02 00 00 reads as 513, whatever the byte order of the host.
    v = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
        (std::uint32_t(b[3]) << 24);
    return true;
}

bool CQelFile::WriteU32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return Write(b, 4);
}

std::size_t CQelMemFile::Read(void* data, std::size_t n) {
    // The inner min keeps the subtraction from wrapping when the vector was shortened through
    // Bytes() below the position.
    const std::size_t k = std::min(n, m_bytes.size() - std::min(m_pos, m_bytes.size()));
    if (k) std::memcpy(data, m_bytes.data() + m_pos, k);
    m_pos += k;
    return k;
}

bool CQelMemFile::Write(const void* data, std::size_t n) {
    // Checked before the resize, so a refused write changes neither bytes nor position.
    if (m_pos + n > m_limit) return false;
    if (m_pos + n > m_bytes.size()) m_bytes.resize(m_pos + n);
    if (n) std::memcpy(m_bytes.data() + m_pos, data, n);
    m_pos += n;
    return true;
}

bool CQelMemFile::Seek(std::uint64_t position) {
    // The length itself is allowed, for appending.
    if (position > m_bytes.size()) return false;
    m_pos = static_cast<std::size_t>(position);
    return true;
}

std::size_t CQelStdFile::Read(void* data, std::size_t n) {
    return std::fread(data, 1, n, m_f);
}

bool CQelStdFile::Write(const void* data, std::size_t n) {
    return std::fwrite(data, 1, n, m_f) == n;
}

std::uint64_t CQelStdFile::GetPosition() const {
    const long p = std::ftell(m_f);
    return p < 0 ? 0 : static_cast<std::uint64_t>(p);
}

std::uint64_t CQelStdFile::GetLength() const {
    const long here = std::ftell(m_f);
    if (here < 0 || std::fseek(m_f, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(m_f);
    // Measuring moved the stream to its end; the caller's position is put back.
    std::fseek(m_f, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

bool CQelStdFile::Seek(std::uint64_t position) {
    if (position > GetLength()) return false;
    return std::fseek(m_f, static_cast<long>(position), SEEK_SET) == 0;
}
