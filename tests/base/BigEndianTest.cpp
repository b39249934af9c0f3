/*
 * Checks the byte order of the big-endian integer types: Set stores the most significant byte
 * first, and GetRaw reads those bytes back as a host integer. The GetRaw values expected here are
 * those of a little-endian host.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/BigEndian.h"

TEST(BigEndian, WordBytesAndRaw) {
    CBigEndianWord w;
    EXPECT_EQ(w.GetRaw(), 0u);
    w.Set(std::uint16_t{0x1234});
    EXPECT_EQ(w.bytes()[0], 0x12);
    EXPECT_EQ(w.bytes()[1], 0x34);
    EXPECT_EQ(w.GetRaw(), 0x3412u);
}

TEST(BigEndian, SignedWordMinusTwo) {
    CBigEndianWord w;
    // -2 is 0xFFFE in two's complement, so 0xFF comes first.
    w.Set(std::int16_t{-2});
    EXPECT_EQ(w.bytes()[0], 0xFF);
    EXPECT_EQ(w.bytes()[1], 0xFE);
}

TEST(BigEndian, DWordSwapsBothWays) {
    CBigEndianDWord d;
    EXPECT_EQ(d.Set(std::uint32_t{0x01020304}).GetRaw(), 0x04030201u);
    EXPECT_EQ(d.Set(std::uint32_t{0x04030201}).GetRaw(), 0x01020304u);
    const std::vector<std::uint8_t> bytes(d.bytes(), d.bytes() + 4);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01}));
}

TEST(BigEndian, QWordBytes) {
    CBigEndianQWord q;
    q.Set(std::uint64_t{0x0000018D2A3B4C5DULL});
    const std::vector<std::uint8_t> bytes(q.bytes(), q.bytes() + 8);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0x8D, 0x2A, 0x3B, 0x4C, 0x5D}));
    EXPECT_EQ(q.GetRaw(), 0x5D4C3B2A8D010000ULL);
}

TEST(BigEndian, WrapperOverNodeBuffer) {
    // A field taken from node bytes as a host integer, Set and GetRaw gives the host value.
    const std::uint8_t node[2] = {0x01, 0x02};
    std::uint16_t raw;
    std::memcpy(&raw, node, 2);
    CBigEndianWord w;
    // On a little-endian host the bytes 01 02 load as 0x0201; Set stores that as 02 01, which
    // GetRaw reads as 0x0102.
    EXPECT_EQ(w.Set(raw).GetRaw(), 0x0102u);
    EXPECT_EQ(base::be16(node), 0x0102u);
}
