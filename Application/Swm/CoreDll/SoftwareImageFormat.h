// The software image file (.bin, .pkz): a 32-byte preamble carrying the CRC-32 of the rest of the file,
// a 12-byte block at offset 32 pointing at the 200-byte image header, big-endian words throughout.
// Free of windows, so the software-management side and the fuzzer read files the same way.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class CQelFile;

constexpr std::size_t kSwImagePreambleSize = 32;  // SWM_SWImage_Info1
constexpr std::size_t kSwImageBlockSize = 12;     // SWM_SWImage_Info2, at offset 32
constexpr std::size_t kSwImageHeaderSize = 200;   // SWM_SWImage_Info3
constexpr std::size_t kSwImageCrcOffset = 4;      // the CRC's word in the preamble
constexpr std::size_t kSwImageCrcStart = 8;       // the CRC covers the file from here to its end

// Standard CRC-32 (zlib's); 0 for no data.
std::uint32_t ComputeCrc32(std::size_t length, const void* data);
bool IsLittleEndianHost();
void SwapBytes16(std::uint16_t& v);
void SwapBytes32(std::uint32_t& v);

// Fields of the image header: offset and width within its 200 bytes.
struct SwImageField {
    std::size_t offset, width;
};
namespace swimage {
constexpr SwImageField kVersionNumber{4, 4}, kOriginalFileName{8, 16}, kProgramId{24, 16}, kLanguage{40, 16},
    kSoftwareVersion{56, 16}, kReleaseDay{72, 2}, kReleaseMonth{74, 2}, kReleaseYear{76, 4}, kNeType{88, 16},
    kHwType{104, 16}, kUserLabel{120, 80};
}  // namespace swimage

using SwImageHeaderBytes = std::array<std::uint8_t, kSwImageHeaderSize>;

// The stored CRC matches the file from offset 8 to its end. Files of 4 GB or more, and files shorter
// than the preamble, fail.
bool SwImageCheckCrc(CQelFile& file);
// Finds and reads the image header (its first two words in host order). The block's signed offset must
// put the whole header inside the file.
bool SwImageReadHeader(CQelFile& file, SwImageHeaderBytes& header);
// The header's first two words between file order (big-endian) and host order.
void SwImageHeaderToHost(SwImageHeaderBytes& header);
void SwImageHeaderToFile(SwImageHeaderBytes& header);
// The characters of a text field up to its first NUL or its end.
std::string SwImageText(const SwImageHeaderBytes& header, SwImageField f);
// The eight description lines ("label\tvalue\r\n"); values only when valid.
std::string SwImageDescribe(const SwImageHeaderBytes& header, bool valid);
