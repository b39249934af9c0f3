// Any bytes as a table answer and as the text form of every table item.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CfgItems/tables/FaultTraps.h"
#include "CfgItems/tables/NTPTable.h"
#include "CfgItems/tables/NeighbourStateTable.h"
#include "CfgItems/tables/OSPFArea.h"
#include "CfgItems/tables/RemappingTable.h"
#include "CfgItems/tables/RoutingTable.h"
#include "CfgItems/tables/TableRows.h"
#include "CfgItems/tables/VLANTable.h"
#include "CfgItems/tables/VirtualLinkTable.h"

namespace {
// Parses the text, prints the item and parses that print again. The second parse goes into the
// same item, so setting a value over one already held is run as well.
template <typename Item>
void textRoundTrip(unsigned definitionId, const std::string& text) {
    Item item(definitionId, nullptr);
    item.SetValueFromString(text);
    std::string out;
    item.GetValueAsString(out);
    item.SetValueFromString(out);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cfgtables;
    // Each decoder gets the whole input from its first byte; no byte is spent on choosing one, so
    // a single input runs through all seven.
    decodeRoutes(data, size);
    decodeDynamicRoutes(data, size);
    decodeNeighbours(data, size);
    decodeVirtualLinks(data, size);
    decodeVlans(data, size);
    decodeIndexList(data, size);
    decodeMapping(data, size);

    // Built with an explicit size, so NUL bytes inside the input stay part of the text instead of
    // ending it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    textRoundTrip<CCfgRoutingTable>(20425, text);
    textRoundTrip<CCfgFaultTraps>(20431, text);
    textRoundTrip<CCfgNTPTable>(20448, text);
    textRoundTrip<CfgVirtualLinkTable>(20541, text);
    textRoundTrip<CfgVLANTable>(20640, text);
    textRoundTrip<CfgRemappingTable>(20492, text);
    textRoundTrip<CCfgOSPFArea>(20555, text);
    IPTextToDWORD(text);
    return 0;
}
