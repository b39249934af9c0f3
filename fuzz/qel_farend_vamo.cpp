// A VAMO module's answers behind a hop: its build (equipment structure, versions, protection),
// the status scan and the tunnelling check.
#include <cstddef>
#include <cstdint>
#include <string>

#include "farend/HopInfo.h"
#include "farend/QelFarVamo.h"
#include "support/FuzzNode.h"

// Takes one far module through build, scans, protection queries and a version read, with the whole
// input as answers. No byte is set aside to choose a profile, so even an empty input runs every
// step.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzznode::World& w = fuzznode::World::get("far_types");
    w.run(data, size, [&](CQelProgressInfo& progress) {
        // A node local to the callback starts each input without state from the last one;
        // CustomBuild comes first so the later calls work on what it read.
        CQelFarHurnVamoNode node(4);
        hop_info info;
        node.CustomBuild(info, &w.link(), w.buffer(), progress);
        bool changed = false;
        node.ScanStatusOnlyNE(changed, &w.link(), progress, w.buffer());
        node.ScanStatus(changed, &w.link(), progress, w.buffer());
        // These two queries take no link, unlike the calls around them.
        bool both = false;
        unsigned char first = 0, second = 0;
        node.QScTransmitterOU(both, first, second);
        node.QScReceiverOU(both, first, second);
        bool tunnelling = false;
        node.CheckFenkTunneling(tunnelling, &w.link(), w.buffer(), progress);
        int code = 0;
        node.QueryProtectionEQFromVAMO(1, code, &w.link(), w.buffer(), progress);
        std::string version;
        node.ReadVersionFromNode(&w.link(), w.buffer(), progress, version);
    });
    return 0;
}
