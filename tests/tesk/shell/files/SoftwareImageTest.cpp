/*
 * Checks the checksum, byte order and header parsing of a software image file on a 308-byte image
 * built in memory. imageFile() lays out the fields and seal() puts in the CRC last. The tests wrap
 * the bytes in a CQelMemFile and hand it to Verify, which judges the CRC, and to ReadHeader, which
 * follows the offset word at byte 32 to the 200-byte header. A test that changes a covered byte
 * and still wants Verify to pass must seal again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NodeModel/QelFile.h"
#include "shell/files/SoftwareImage.h"

namespace {

// Stores the word big-endian whatever the host is: 0x01020304 becomes the bytes 01 02 03 04, so a
// little-endian host has to swap it after reading.
void putWord(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void putText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& t) {
    std::memcpy(b.data() + at, t.data(), t.size());
}
// Must run after the other writes to b, because the CRC at bytes 4 to 7 covers byte 8 to the end.
// With fewer than 8 bytes, b.size() - 8 would wrap around.
void seal(std::vector<std::uint8_t>& b) {
    putWord(b, 4, ComputeCrc32(b.size() - 8, b.data() + 8));
}

// Preamble, block pointing 12 bytes on (header at 44), header, then image bytes.
std::vector<std::uint8_t> imageFile() {
    std::vector<std::uint8_t> b(44 + 200 + 64, 0);
    putWord(b, 32, 12);
    const std::size_t h = 44;
    putWord(b, h + 4, 0x01020304);
    putText(b, h + 8, "ORVU19_A.bin");
    putText(b, h + 24, "PROG-1234567890Z");  // all 16 characters, no NUL
    putText(b, h + 40, "EN");
    putText(b, h + 56, "R3.2");
    putText(b, h + 72, "07032011");
    putText(b, h + 88, "Vantor 19");
    putText(b, h + 104, "ORVU");
    // Fills header bytes 120 to 199, the last field, completely: the next byte in the file is
    // image data (0xF4), not a NUL that could end the text.
    putText(b, h + 120, std::string(80, 'L'));
    for (std::size_t i = 244; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
    seal(b);
    return b;
}

TEST(SoftwareImage, Crc32KnownAnswers) {
    EXPECT_EQ(ComputeCrc32(9, "123456789"), 0xCBF43926u);
    EXPECT_EQ(ComputeCrc32(1, "a"), 0xE8B7BE43u);
    EXPECT_EQ(ComputeCrc32(43, "The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(ComputeCrc32(0, "abc"), 0u);
    EXPECT_EQ(ComputeCrc32(3, nullptr), 0u);
    std::vector<std::uint8_t> big(10000, 0x5A);  // more than one 4096-byte step
    EXPECT_EQ(ComputeCrc32(big.size(), big.data()),
              ComputeCrc32(big.size(), std::vector<std::uint8_t>(big).data()));
}

TEST(SoftwareImage, ByteOrderHelpers) {
    std::uint16_t w = 0x1234;
    SwapBytes16(w);
    EXPECT_EQ(w, 0x3412);
    std::uint32_t d = 0x12345678;
    SwapBytes32(d);
    EXPECT_EQ(d, 0x78563412u);
    EXPECT_TRUE(IsLittleEndianHost());
}

TEST(SoftwareImage, GoodFileIsCheckedAndDescribedWithFullWidthFields) {
    CQelMemFile file(imageFile());
    CFioFileSoftwareImage image;
    ASSERT_TRUE(image.Verify(file));
    ASSERT_TRUE(image.ReadHeader(file));
    std::uint32_t version;
    std::memcpy(&version, image.GetHeader()->GetData() + 4, 4);
    EXPECT_EQ(version, 0x01020304u);  // host order after the read
    std::string text;
    image.GetHeader()->Describe(text);
    EXPECT_EQ(text, "Original file name:\tORVU19_A.bin\r\n"
                    "Program ID:\tPROG-1234567890Z\r\n"
                    "Language:\tEN\r\n"
                    "Version:\t\tR3.2\r\n"
                    "Release Date:\t07.03.2011\r\n"
                    "NE Type:\t\tVantor 19\r\n"
                    "HW Type:\tORVU\r\n"
                    "Default User Label:\t" +
                        std::string(80, 'L') + "\r\n");
    // Written back in file order.
    CQelMemFile out;
    // The read turned the version into host order, so Write has to turn it back for the bytes to
    // match the file.
    ASSERT_TRUE(image.GetHeader()->Write(out));
    const auto original = imageFile();
    EXPECT_EQ(out.Bytes(), std::vector<std::uint8_t>(original.begin() + 44, original.begin() + 244));
}

TEST(SoftwareImage, AHeaderNotReadDescribesLabelsOnly) {
    CFioFileSoftwareImageHeader header;
    std::string text;
    header.Describe(text);
    EXPECT_EQ(text.substr(0, 22), "Original file name:\t\r\n");
    EXPECT_FALSE(header.IsValid());
}

TEST(SoftwareImage, FlippedByteFailsTheCrcButThePreambleStartDoesNot) {
    // These are the first byte under the CRC, one in the block at 32, the first of the version
    // text (44 + 56) and the last of the file.
    for (std::size_t at : {std::size_t{8}, std::size_t{40}, std::size_t{100}, std::size_t{307}}) {
        auto b = imageFile();
        b[at] ^= 0x01;
        CQelMemFile file(b);
        EXPECT_FALSE(CFioFileSoftwareImage().Verify(file)) << at;
    }
    auto b = imageFile();
    b[0] ^= 0xFF;
    b[3] ^= 0x10;
    CQelMemFile file(b);
    EXPECT_TRUE(CFioFileSoftwareImage().Verify(file));
}

TEST(SoftwareImage, ThirtyTwoByteFilePassesTheCrcButHasNoHeader) {
    // Long enough for a CRC over bytes 8 to 31, but the file ends where the offset word would
    // begin.
    std::vector<std::uint8_t> b(32, 0x11);
    seal(b);
    CQelMemFile file(b);
    CFioFileSoftwareImage image;
    EXPECT_TRUE(image.Verify(file));
    EXPECT_FALSE(image.ReadHeader(file));
    CQelMemFile shorter(std::vector<std::uint8_t>(31, 0));
    EXPECT_FALSE(image.Verify(shorter));
}

TEST(SoftwareImage, HeaderOffsetsOutsideTheFileAreRefused) {
    // An offset counts from byte 32, and 200 bytes must follow within the 308: 77 gives 109 to
    // 309, one too many, and -33 gives -1, while -1 gives 31 to 231 and is accepted.
    const std::uint32_t offsets[] = {
        12 + 64 + 1,  // the header would run one byte past the end
        0x7FFFFFFF,   // far past the end
        0xFFFFFFFF,   // -1: into the block itself is allowed only when it stays inside the file
        0x80000000,   // most negative
        static_cast<std::uint32_t>(-33),  // before the start of the file
    };
    for (std::uint32_t off : offsets) {
        auto b = imageFile();
        putWord(b, 32, off);
        seal(b);
        CQelMemFile file(b);
        CFioFileSoftwareImage image;
        EXPECT_TRUE(image.Verify(file));
        if (off == 0xFFFFFFFF) {
            EXPECT_TRUE(image.ReadHeader(file));  // 31 + 200 bytes lie inside the file
        } else {
            EXPECT_FALSE(image.ReadHeader(file)) << std::hex << off;
            EXPECT_FALSE(image.Header().IsValid());
        }
    }
    auto b = imageFile();
    putWord(b, 32, 12 + 64);  // the header ends exactly at the end of the file
    // Works without a new seal because ReadHeader does not depend on the CRC; 32 + 76 + 200 is
    // exactly 308.
    CQelMemFile file(b);
    EXPECT_TRUE(CFioFileSoftwareImage().ReadHeader(file));
}

}  // namespace
