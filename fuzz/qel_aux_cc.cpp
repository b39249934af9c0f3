// Auxiliary cross-connections: the node's answers to the read of every connection list, and the
// same data as a node file's storage block.
#include <cstddef>
#include <cstdint>

#include "NodeModel/aux/AuxCCContext.h"
#include "support/FuzzNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzznode::World& w = fuzznode::World::get("pelta_units");
    CQelAuxCCContext context(&w.ne());
    if (data[0] & 1) {
        w.run(data + 1, size - 1, [&](CQelProgressInfo& progress) { context.ReadAllCCDataFromNode(&w.link(), &progress); });
    } else {
        context.SetStorageData(data + 1, static_cast<unsigned>(size - 1));
    }
    unsigned mode = 0;
    w.ne().QueryOperatingMode(mode);
    context.ValidateHeaps(mode);
    const void* stored = nullptr;
    unsigned length = 0;
    context.GetStorageData(stored, length);
    // What the context hands out is a block it takes back.
    CQelAuxCCContext again(&w.ne());
    if (stored && again.SetStorageData(stored, length) < 0) __builtin_trap();
    return 0;
}
