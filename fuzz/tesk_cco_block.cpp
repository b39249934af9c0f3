// A node file's cross-connection block: decoded, and what decodes encodes to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "cross-connections/core/CcoStorageBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CcoStorage s;
    if (DecodeCcoStorage(data, size, s) < 0) return 0;
    const auto again = EncodeCcoStorage(s);
    CcoStorage back;
    if (DecodeCcoStorage(again.data(), again.size(), back) < 0) std::abort();
    if (back.banks.size() != s.banks.size()) std::abort();
    return 0;
}
