// Standard CRC-32 (the one software images carry).
#pragma once
#include <cstddef>
#include <cstdint>

namespace base {
// Continue a running CRC by passing the previous value as crc.
std::uint32_t crc32(const void* data, std::size_t length, std::uint32_t crc = 0);
}
