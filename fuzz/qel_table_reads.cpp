// Table reads as the node answers them: every table kind asks for its rows (and the row-by-row
// tables for their index lists first) and takes whatever comes back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/FaultTraps.h"
#include "CfgItems/tables/NTPTable.h"
#include "CfgItems/tables/NeighbourStateTable.h"
#include "CfgItems/tables/OSPFArea.h"
#include "CfgItems/tables/RemappingTable.h"
#include "CfgItems/tables/RoutingTable.h"
#include "CfgItems/tables/VLANTable.h"
#include "CfgItems/tables/VirtualLinkTable.h"
#include "support/FuzzNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzznode::World& w = fuzznode::World::get("pelta_single");
    // The tables are built anew for each input, so rows read from one input can't show up in the
    // next; only the World outlives the call.
    std::vector<std::unique_ptr<CCfgObject>> tables;
    tables.emplace_back(new CCfgRoutingTable(20425, nullptr));
    tables.emplace_back(new CCfgDynamicRoutingTable(20548, nullptr));
    tables.emplace_back(new CCfgFaultTraps(20431, nullptr));
    tables.emplace_back(new CCfgNTPTable(20448, nullptr));
    tables.emplace_back(new CCfgOSPFArea(20555, nullptr));
    tables.emplace_back(new CfgNeighbourStateTable(20558, nullptr));
    tables.emplace_back(new CfgVirtualLinkTable(20541, nullptr));
    tables.emplace_back(new CfgVLANTable(20640, nullptr));
    tables.emplace_back(new CfgRemappingTable(20492, nullptr));
    // All tables draw on one script in list order, so each starts at the answer where the one
    // before it stopped. Once the input is used up, the remaining tables get only refusals.
    w.run(data, size, [&](CQelProgressInfo&) {
        for (auto& t : tables) {
            // The tables share the World's buffer, and 4096 stays within its 8192 bytes. The
            // result is ignored, so the text is built even after a failed read.
            t->ReadFromNode(&w.link(), reinterpret_cast<char*>(w.buffer()), 4096, 0);
            std::string text;
            t->GetValueAsString(text);
        }
    });
    return 0;
}
