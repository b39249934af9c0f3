// Status replies as a node might send them: a tarvex bus's hop status, the protection state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "families/FamilyNe.h"
#include "units/TarvexStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    // A copy of exactly the received bytes, so reading past them is caught.
    const std::vector<std::uint8_t> reply(data, data + size);
    const int received = static_cast<int>(size);
    int status[6];
    if (CQelTarvexStatus::DecodeReply(reply.data(), received, status) == 0) {
        for (int v : status)
            if (v < 0 || v > 9) std::abort();
    }
    int state[3];
    if (CQelFamilyNe::DecodeProtectionState(reply.data(), received, state) == 0) {
        for (int v : state)
            if (v < 0 || v > 9) std::abort();
    }
    return 0;
}
