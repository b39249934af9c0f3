// Any bytes as a node answer or node-file text for every item type, and as a command template.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CfgItems/CfgFactory.h"
#include "CfgItems/CfgTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const unsigned int ids[] = {10019, 10062, 20416, 10274, 10006, 20399, 20597, 10023, 10261, 20228};
    for (unsigned int id : ids) {
        std::unique_ptr<CCfgObject> item(CfgCreateItem(id, nullptr));
        if (!item) continue;
        item->SetValueFromString(text);
        std::string out;
        item->GetValueAsString(out);
        item->PrintValue(out);
        char buf[256];
        item->GetExpandedFenkWriteCmd(buf, sizeof buf, 1, 2, 3);
    }
    CfgFormatTemplate(text, {1, -1, "x"});
    CfgCountConversions(text);
    return 0;
}
