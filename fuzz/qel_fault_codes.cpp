// Fault codes: any text as a fault-code description string, and the fault heap built from the
// node's fault-code layout answers (one per sub-block) with the queries the PI-bit page makes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "NodeModel/QelSb.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "support/FuzzNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CQelFaultCodeDescriptor descriptor(text);
    descriptor.GetFaultDescription();

    static const char* const profiles[] = {"pelta_units", "tresk_single"};
    fuzznode::World& w = fuzznode::World::get(profiles[data[0] & 1]);
    CQelAuxFaultContext context(&w.ne());
    w.run(data + 1, size - 1,
          [&](CQelProgressInfo& progress) { context.BuildFaultHeapFromNode(&w.link(), &progress); });
    std::vector<CQelAuxFaultCfgData*> all;
    context.GetFaultCfgData(all);
    std::vector<CCfgObject*> items;
    context.GetFaultCfgObjects(items);
    for (CQelAuxFaultCfgData* d : all) {
        if (!d || d->GetFaultContainer() == nullptr) __builtin_trap();
        CQelSb* sb = d->GetFaultContainer()->GetSbPtr();
        if (!sb) __builtin_trap();
        std::string description;
        context.GetFaultDescription(d->GetFC(), description);
        if (description.compare(0, 2, "FC") != 0) __builtin_trap();
        d->SetPIBitStatus(1 + (d->GetFC() & 7), true);
        if (d->GetPIBitsCfgObject() && !d->GetPIBitStatus(1 + (d->GetFC() & 7))) __builtin_trap();
    }
    context.DestroyFaultCodeHeap();
    return 0;
}
