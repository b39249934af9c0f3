#include "commissioning/CwzBranchingRules.h"

namespace tesk::cwz {

std::string BranchingSummary(const BranchingSummaryInput& in) {
    const std::string eol = "\r\n";
    auto ports = [&](bool one, bool two) {
        return std::string("    Fenk-1\t\t\t: ") + (one ? "On" : "Off") + eol + "    Fenk-2\t\t\t: " + (two ? "On" : "Off") +
               eol;
    };
    std::string s = "Fenk Branching Bridge:" + eol;
    if (in.radio == 1013) s += ports(true, true);
    if (in.radio == 1015) s += ports(true, false);
    if (in.radio == 1014) s += ports(false, true);
    if (in.radio == 113) s += ports(false, false);
    s += std::string("    TarVex\t\t: ") + (in.tarvex ? "On" : "Off") + eol;
    s += std::string("    Processor\t\t: ") + (in.processor ? "On" : "Off") + eol;
    if (in.embedded) {
        const char* const mode1[] = {"    TV1&2\t\t\t: ", "    TV3\t\t\t: ", "    TV4\t\t\t: "};
        const char* const other[] = {"    TV1\t\t\t: ", "    TV2\t\t\t: ", "    TV3\t\t\t: "};
        for (int i = 0; i < 3; ++i)
            s += std::string(in.operatingMode1 ? mode1[i] : other[i]) + (in.bus[i] != 0 ? "On" : "Off") + eol;
    }
    return s + eol;
}

}  // namespace tesk::cwz
