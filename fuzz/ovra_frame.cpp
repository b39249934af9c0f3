// Feeds arbitrary bytes, in arbitrary chunks, to the answer and request decoders.
#include <cstddef>
#include <cstdint>

#include "ovra/Frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks checksum use and the chunk size.
    const bool checksum = data[0] & 1;
    const std::size_t chunk = 1 + (data[0] >> 1);
    ovra::AnswerDecoder answers(checksum);
    ovra::RequestDecoder requests(checksum);
    for (std::size_t at = 1; at < size; at += chunk) {
        const std::size_t n = at + chunk <= size ? chunk : size - at;
        answers.feed(data + at, n);
        requests.feed(data + at, n);
        ovra::Answer a;
        ovra::Request r;
        while (answers.next(&a) != ovra::DecodeState::NeedMore) {
        }
        while (requests.next(&r) != ovra::DecodeState::NeedMore) {
        }
        if (answers.buffered() > ovra::kAnswerHeader + ovra::kMaxPayload + ovra::kChecksumSize)
            __builtin_trap();
        if (requests.buffered() > ovra::kRequestHeader + ovra::kMaxPayload + ovra::kChecksumSize)
            __builtin_trap();
    }
    return 0;
}
