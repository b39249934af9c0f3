// TFTP packets as a peer sends them: what decodes encodes again to the same packet, and option
// values read as numbers only when they are decimal and inside their range.
#include <cstddef>
#include <cstdint>

#include "tftp/Packet.h"

using namespace tftp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pk = decode(data, size);
    if (!pk) return 0;
    Bytes again;
    // Each encoder gets only the fields its kind of packet carries. If decode filled a field that
    // isn't passed on here, the comparison below would show the difference.
    switch (pk->op) {
        case Op::Rrq:
        case Op::Wrq:
            again = encodeRequest(pk->op, pk->fileName, pk->options, pk->mode);
            break;
        case Op::Data:
            again = encodeData(pk->block, pk->data.data(), pk->data.size());
            break;
        case Op::Ack:
            again = encodeAck(pk->block);
            break;
        case Op::Error:
            again = encodeError(pk->errorCode, pk->errorText);
            break;
        case Op::Oack:
            again = encodeOack(pk->options);
            break;
    }
    const auto back = decode(again.data(), again.size());
    // Fields are compared whatever the op, so even those a packet kind doesn't use must match
    // after both decodes. The raw bytes aren't compared.
    if (!back || back->op != pk->op || back->fileName != pk->fileName || back->mode != pk->mode ||
        back->options != pk->options || back->block != pk->block || back->data != pk->data ||
        back->errorCode != pk->errorCode || back->errorText != pk->errorText)
        __builtin_trap();
    for (const auto& [name, value] : pk->options) {
        // Only presence is checked, not that the value found is this entry's.
        if (pk->option(name) == std::nullopt) __builtin_trap();
        if (const auto n = numberOption(value, kMinBlockSize, kMaxBlockSize)) {
            if (*n < kMinBlockSize || *n > kMaxBlockSize) __builtin_trap();
            for (char c : value)
                if (c < '0' || c > '9') __builtin_trap();
        }
        // The widest range there is; the result is dropped, because this call only exercises the
        // parsing, for example with more digits than 64 bits hold.
        numberOption(value, 0, ~std::uint64_t{0});
    }
    return 0;
}
