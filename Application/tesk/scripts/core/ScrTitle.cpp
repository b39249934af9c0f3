/*
 * Picks a script window's caption from its run state and works out the window's number; a number
 * above 0 selects the numbered texts.
 */
#include "ScrTitle.h"

#include <cctype>

#include "ScrToolStrings.h"

namespace scrtool {

std::string TitleFor(const TitleState& s, int n) {
    unsigned id = n > 0 ? 3173 : 3132;
    if (s.debug) id = n > 0 ? 3174 : 3133;
    if (s.debug && s.stepping) id = n > 0 ? 3177 : 3151;
    if (s.paused) id = n > 0 ? 3175 : 3141;
    if (s.running) id = n > 0 ? 3176 : 3142;
    return n > 0 ? StrN(id, n) : Str(id);
}

int FirstTitleNumber(int indexInTemplate, const std::string& given) {
    int n = indexInTemplate;
    if (n < 0 && given.size() > 3 && given.compare(0, 3, "Scr") == 0) {
        // At most nine digits are read, so v cannot overflow an int. "Scr12" gives 11; without a
        // digit n stays negative.
        int v = 0;
        std::size_t i = 3;
        for (; i < given.size() && std::isdigit(static_cast<unsigned char>(given[i])) && i < 12; ++i)
            v = v * 10 + (given[i] - '0');
        if (i > 3) n = v - 1;
    }
    return n;
}

}  // namespace scrtool
