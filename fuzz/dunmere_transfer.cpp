// The software window's reads of a transfer's state as the node answers them: a copy's erase, its
// order and its progress polls until the copy ends, is refused, cut short or the input runs out, then
// the destination bank read again; and the packet-state read before a resumed download.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "Dunmere.h"
#include "SwmTransaction.h"
#include "base/FakeClock.h"
#include "support/FuzzNode.h"

namespace {

// A bank of unit as the node's list gives it: valid and inactive.
std::shared_ptr<CSwmSwUnit> bank(short unit, long record) {
    SSwmSwUnitInformation info;
    std::memset(&info, 0, sizeof info);
    info.id = static_cast<std::uint32_t>(record);
    info.activity = 1;
    std::memcpy(info.version, "R1A01", 5);
    auto u = std::make_shared<CSwmSwUnit>();
    u->SetFE(unit);
    u->SetLValue(record);
    u->SetSWInfo(&info);
    return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static base::FakeClock clock(true);  // the copy's pauses between polls pass at once
    static base::ScopedClock scope(clock);
    fuzznode::World& w = fuzznode::World::get("pelta_single");
    static CSwmCallback callback;
    static CDunmere core(&callback);
    static bool once = [&] {
        core.AttachOvraCore(&w.link());
        core.AttachQEL(&w.root());
        return true;
    }();
    (void)once;
    if (size < 1) return 0;
    const bool farEnd = data[0] & 1;
    ++data;
    --size;

    // Near unit 2 copies to near unit 3, or a far unit's bank to another far unit's.
    const auto src = bank(farEnd ? 1002 : 2, 1), dst = bank(farEnd ? 1003 : 3, 1);
    w.run(data, size, [&](CQelProgressInfo&) {
        CSwmActiveTransactionInfo info;
        info.SetSourceSwmUnit(src.get());
        info.SetDestSwmUnit(dst.get());
        core.SetActiveTransactionInfo(&info);
        const long tid = core.RegisterCopy();
        if (tid < 0 || core.ActivateTransaction(tid) != tid) __builtin_trap();
        // Every road of the copy ends once the answers run out: the progress query is refused.
        for (int i = 0; core.Manager().IsRegistered(tid); ++i) {
            if (i > 20000) __builtin_trap();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        core.SetActiveTransactionInfo(nullptr);
        CSwmPacketStateInfo state;
        core.GetSWPacketInfo(state, farEnd ? 1003 : 3);
    });
    return 0;
}
