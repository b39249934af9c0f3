/*
 * Builds the branching block of the wizard's summary as tabbed text lines from plain values,
 * leaving out what does not apply.
 */
#include "commissioning/CwzBranchingRules.h"

#include "commissioning/CwzRules.h"

namespace tesk::cwz {

std::string BranchingSummary(const BranchingSummaryInput& in) {
    const std::string eol = "\r\n";
    auto ports = [&](int one, int two) {
        return "    Fenk-1\t\t\t: " + SwitchText(one) + eol + "    Fenk-2\t\t\t: " + SwitchText(two) + eol;
    };
    std::string s = "Fenk Branching Bridge:" + eol;
    // At most one of these tests holds. For example, 1015 prints Fenk-1 as on and Fenk-2 as off,
    // and 0 adds neither line.
    if (in.radio == -1) s += ports(-1, -1);
    if (in.radio == 1013) s += ports(true, true);
    if (in.radio == 1015) s += ports(true, false);
    if (in.radio == 1014) s += ports(false, true);
    if (in.radio == 113) s += ports(false, false);
    s += "    TarVex\t\t: " + SwitchText(in.tarvex) + eol;
    s += "    Processor\t\t: " + SwitchText(in.processor) + eol;
    if (in.embedded) {
        const char* const mode1[] = {"    TV1&2\t\t\t: ", "    TV3\t\t\t: ", "    TV4\t\t\t: "};
        const char* const other[] = {"    TV1\t\t\t: ", "    TV2\t\t\t: ", "    TV3\t\t\t: "};
        for (int i = 0; i < 3; ++i)
            s += std::string(in.operatingMode1 ? mode1[i] : other[i]) + SwitchText(in.bus[i]) + eol;
    }
    // The extra line end leaves a blank line after the block.
    return s + eol;
}

}  // namespace tesk::cwz
