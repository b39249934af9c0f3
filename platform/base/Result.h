// Result codes: 32-bit signed, negative is failure.
#pragma once
#include <cstdint>

namespace base {

using Result = std::int32_t;

// A code with its top bit set becomes negative, which is what failed() tests: 0x8000FFFE turns
// into -2147418114.
constexpr Result fromBits(std::uint32_t bits) { return static_cast<Result>(bits); }
constexpr bool failed(Result r) { return r < 0; }
// Positive codes pass as well, not just kOk.
constexpr bool succeeded(Result r) { return r >= 0; }

constexpr Result kOk = 0;
constexpr Result kOutOfMemory = fromBits(0x8000FFFEu);
constexpr Result kBadArgument = fromBits(0x8000FFDEu);
constexpr Result kCancelledOrFailures = fromBits(0x81019001u);

}  // namespace base
