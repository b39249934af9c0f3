// Value types that hold a number most significant byte first, as nodes send them.
#pragma once
#include <cstdint>
#include <cstring>

// The bytes are kept in wire order whatever the host, so bytes() can be copied straight into a
// message; a new object holds zero.
class CBigEndianWord {
public:
    // Changes this object and returns a copy of it, so a second Set chained on the result leaves
    // this object as it was.
    CBigEndianWord Set(std::uint16_t v) {
        m_b[0] = static_cast<std::uint8_t>(v >> 8);
        m_b[1] = static_cast<std::uint8_t>(v);
        return *this;
    }
    // The cast keeps the two's complement bits: -2 is stored as FF FE.
    CBigEndianWord Set(std::int16_t v) { return Set(static_cast<std::uint16_t>(v)); }
    // The stored bytes read as a host (little-endian) integer.
    std::uint16_t GetRaw() const {
        std::uint16_t r;
        std::memcpy(&r, m_b, sizeof r);
        return r;
    }
    const std::uint8_t* bytes() const { return m_b; }

private:
    std::uint8_t m_b[2] = {0, 0};
};

class CBigEndianDWord {
public:
    CBigEndianDWord Set(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) m_b[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        return *this;
    }
    CBigEndianDWord Set(std::int32_t v) { return Set(static_cast<std::uint32_t>(v)); }
    // Gives the bytes in host order, not the number passed to Set: after Set(0x12345678) a
    // little-endian host reads 0x78563412.
    std::uint32_t GetRaw() const {
        std::uint32_t r;
        std::memcpy(&r, m_b, sizeof r);
        return r;
    }
    const std::uint8_t* bytes() const { return m_b; }

private:
    std::uint8_t m_b[4] = {0, 0, 0, 0};
};

class CBigEndianQWord {
public:
    CBigEndianQWord Set(std::uint64_t v) {
        // The shift falls from 56 to 0, so byte 0 takes the top eight bits and byte 7 the lowest.
        for (int i = 0; i < 8; ++i) m_b[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
        return *this;
    }
    CBigEndianQWord Set(std::int64_t v) { return Set(static_cast<std::uint64_t>(v)); }
    std::uint64_t GetRaw() const {
        std::uint64_t r;
        std::memcpy(&r, m_b, sizeof r);
        return r;
    }
    const std::uint8_t* bytes() const { return m_b; }

private:
    std::uint8_t m_b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

static_assert(sizeof(CBigEndianWord) == 2 && sizeof(CBigEndianDWord) == 4 && sizeof(CBigEndianQWord) == 8);

namespace base {
// Bounds are the caller's job: p must hold the field's bytes.
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t be32(const std::uint8_t* p) {
    // The upper bytes are widened before they are shifted; as a plain int, a first byte of 0x80 or
    // more would run into the sign bit.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline void putBe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void putBe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
}  // namespace base
