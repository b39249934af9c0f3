/*
 * Computes a CRC-32 with zlib, feeding it long data piece by piece.
 */
#include "base/Crc32.h"

#include <zlib.h>

#include <algorithm>

namespace base {

std::uint32_t crc32(const void* data, std::size_t length, std::uint32_t crc) {
    auto p = static_cast<const Bytef*>(data);
    uLong c = crc;
    while (length > 0) {
        // zlib takes the length as a uInt, which may be narrower than size_t; pieces of at most 1
        // GiB fit.
        const uInt chunk = static_cast<uInt>(std::min<std::size_t>(length, 1u << 30));
        c = ::crc32(c, p, chunk);
        p += chunk;
        length -= chunk;
    }
    return static_cast<std::uint32_t>(c);
}

}  // namespace base
