/*
 * Checks software image files and turns their header into text. SwImageCheckCrc and
 * SwImageReadHeader each read the file on their own, so a header that reads well says nothing
 * about the CRC. A header that has been read holds its first two words in host order and the rest
 * as stored; SwImageText and SwImageDescribe work on that array. SwImageHeaderToFile must run
 * before such a header is written back to a file.
 */
#include "SoftwareImageFormat.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "NodeModel/QelFile.h"
#include "base/Crc32.h"

std::uint32_t ComputeCrc32(std::size_t length, const void* data) {
    if (length == 0 || !data) return 0;
    return base::crc32(data, length);
}

bool IsLittleEndianHost() {
    return std::endian::native == std::endian::little;
}

void SwapBytes16(std::uint16_t& v) {
    v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

// Swaps the bytes inside each half, then exchanges the halves: 0x11223344 gives 0x4433 and 0x2211,
// joined as 0x44332211.
void SwapBytes32(std::uint32_t& v) {
    std::uint16_t lo = static_cast<std::uint16_t>(v), hi = static_cast<std::uint16_t>(v >> 16);
    SwapBytes16(lo);
    SwapBytes16(hi);
    v = (static_cast<std::uint32_t>(lo) << 16) | hi;
}

namespace {

std::uint32_t wordAt(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Reads the word as big-endian and writes it back in the host's own layout, so no endianness test
// is needed; on a big-endian host the bytes stay as they are.
void storeHostWord(std::uint8_t* p) {
    const std::uint32_t v = wordAt(p);
    std::memcpy(p, &v, sizeof v);
}

// A short read counts as failure, so callers never go on with a partly filled buffer.
bool readAt(CQelFile& file, std::uint64_t pos, void* out, std::size_t n) {
    return file.Seek(pos) && file.Read(out, n) == n;
}

}  // namespace

bool SwImageCheckCrc(CQelFile& file) {
    const std::uint64_t length = file.GetLength();
    // The minimum of 32 bytes also keeps the subtraction of kSwImageCrcStart below from wrapping.
    if (length > std::numeric_limits<std::uint32_t>::max() || length < kSwImagePreambleSize) return false;
    std::uint8_t preamble[kSwImagePreambleSize];
    if (!readAt(file, 0, preamble, sizeof preamble)) return false;
    std::vector<std::uint8_t> all;
    try {
        all.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        // False therefore means "not verified", which covers a failed read or allocation as well
        // as a mismatch.
        return false;
    }
    if (!readAt(file, 0, all.data(), all.size())) return false;
    const std::uint32_t crc = ComputeCrc32(all.size() - kSwImageCrcStart, all.data() + kSwImageCrcStart);
    return crc == wordAt(preamble + kSwImageCrcOffset);
}

bool SwImageReadHeader(CQelFile& file, SwImageHeaderBytes& header) {
    const std::uint64_t length = file.GetLength();
    std::uint8_t preamble[kSwImagePreambleSize];
    std::uint8_t block[kSwImageBlockSize];
    if (!readAt(file, 0, preamble, sizeof preamble)) return false;
    if (!readAt(file, kSwImagePreambleSize, block, sizeof block)) return false;
    // The offset counts from the block's start and is signed: it must land the whole header inside
    // the file, never before its start or past its end.
    const auto offset = static_cast<std::int32_t>(wordAt(block));
    // The sum is 64-bit, so no offset can overflow it. Offset 12 gives 44, just behind the block,
    // and needs a file of at least 244 bytes; offset -33 gives -1 and is refused.
    const std::int64_t at = static_cast<std::int64_t>(kSwImagePreambleSize) + offset;
    if (at < 0 || static_cast<std::uint64_t>(at) + kSwImageHeaderSize > length) return false;
    // Read into a local first, so the caller's header is unchanged on failure.
    SwImageHeaderBytes image{};
    if (!readAt(file, static_cast<std::uint64_t>(at), image.data(), image.size())) return false;
    SwImageHeaderToHost(image);
    header = image;
    return true;
}

void SwImageHeaderToHost(SwImageHeaderBytes& header) {
    storeHostWord(header.data());
    storeHostWord(header.data() + 4);
}

void SwImageHeaderToFile(SwImageHeaderBytes& header) {
    for (std::size_t at : {std::size_t{0}, std::size_t{4}}) {
        std::uint32_t v;
        std::memcpy(&v, header.data() + at, sizeof v);
        for (std::size_t i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}

std::string SwImageText(const SwImageHeaderBytes& header, SwImageField f) {
    const char* p = reinterpret_cast<const char*>(header.data() + f.offset);
    std::size_t n = 0;
    while (n < f.width && p[n] != '\0') ++n;
    return std::string(p, n);
}

std::string SwImageDescribe(const SwImageHeaderBytes& header, bool valid) {
    using namespace swimage;
    // Width 0 marks the release date, which is put together from three fields instead of one.
    const struct {
        const char* label;
        SwImageField field;
    } lines[] = {
        {"Original file name:\t", kOriginalFileName}, {"Program ID:\t", kProgramId},
        {"Language:\t", kLanguage},                   {"Version:\t\t", kSoftwareVersion},
        {"Release Date:\t", {0, 0}},                  {"NE Type:\t\t", kNeType},
        {"HW Type:\t", kHwType},                      {"Default User Label:\t", kUserLabel},
    };
    std::string out;
    for (const auto& l : lines) {
        out += l.label;
        if (valid) {
            if (l.field.width == 0)
                out += SwImageText(header, kReleaseDay) + "." + SwImageText(header, kReleaseMonth) + "." +
                       SwImageText(header, kReleaseYear);
            else
                out += SwImageText(header, l.field);
        }
        out += "\r\n";
    }
    return out;
}
