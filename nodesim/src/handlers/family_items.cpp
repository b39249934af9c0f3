#include <cctype>

#include "nodesim/src/handlers/family_handlers.h"

namespace sim::handlers {

namespace {

// '#' stands for one decimal field.
bool matches(const std::string& pattern, const std::string& text) {
    std::size_t p = 0, t = 0;
    while (p < pattern.size() && t < text.size()) {
        if (pattern[p] == '#') {
            if (!std::isdigit(static_cast<unsigned char>(text[t]))) return false;
            while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t]))) ++t;
            ++p;
            continue;
        }
        if (pattern[p] != text[t]) return false;
        ++p;
        ++t;
    }
    return p == pattern.size() && t == text.size();
}

struct Default {
    const char* pattern;
    const char* value;
};

// First match wins: the specific shapes come before the general ones.
const Default kDefaults[] = {
    // indoor units and their sub-blocks
    {"k:4,3,#", "Interface"},
    {"k:4,20,#", "CAA901"},
    {"k:4,21,1,0", "01.01.2026"},
    {"k:4,21,2,0", "12:00:00"},
    {"k:4,21,#,0", "Installer"},
    {"k:4,22,0", "FACTORY SETTING"},
    {"k:4,200,2", "0,17,34,51,68,85"},
    {"k:4,200,200,1,2", "D100 0002"},
    {"k:5,4,#,0", "2"},
    {"k:6,5,#,200,#,0", "1"},
    {"k:6,5,#,200,#,99", "1"},
    {"m:6,5,#,6,0", "1"},
    {"k:6,7,#,211,4,0", "4"},
    {"k:6,7,#,811,4,0", "4"},
    {"k:6,7,#,400,4,0", "48000"},
    {"k:6,7,#,#,#,0", "100"},
    {"k:6,200,7,#,211,1,0", "10"},
    {"k:6,200,7,#,811,1,0", "10"},
    {"m:6,200,7,#,811,2,0", "1"},
    {"k:6,200,13,5,0", "2"},
    {"k:6,200,13,5,#,0", "1000"},
    {"k:11,1,200,10,1,#", "R1A"},
    // the node
    {"k:4,5", "Vantor"},
    {"k:4,6,0", "FACTORY SETTING"},
    {"k:4,7,0", "FACTORY SETTING"},
    {"k:4,8,0", "FACTORY SETTING"},
    {"k:6,1,1,#,1,0", "7"},
    {"k:6,1,1,#,10,0", "1"},
    {"k:6,1,1,#,#,0", "1"},
    {"k:6,1,2,#,0", "60"},
    {"k:6,2,3,1,5,#,#,0", "1"},
    {"k:6,2,3,1,#,0", "1"},
    {"k:6,2,200,1,1,1,11,0,3", "0"},
    {"k:6,2,200,1,1,1,12,0,3", "0"},
    {"k:6,2,200,1,1,1,13,0,3", "0"},
    {"k:6,2,200,1,1,1,#,0,1", "10.0.0.1"},
    {"k:6,2,200,1,1,1,#,0,2", "255.255.255.0"},
    {"k:6,2,200,1,2,0", "10.0.0.254"},
    {"k:6,2,200,2,1,1,#,0", "1"},
    {"k:6,2,200,2,3,1,0", "161"},
    {"k:6,2,200,2,3,2,0", "162"},
    {"k:6,2,200,2,4,0", "1"},
    {"k:6,2,200,3,1,0", "2000"},
    {"k:6,2,200,3,2,0", "600"},
    {"k:6,2,200,3,5,0", "4"},
    {"m:6,2,200,3,3,0", "operator"},
    {"k:6,2,200,4,2,0", "1"},
    {"k:6,2,200,5,#,0", "1"},
    {"k:6,2,200,6,1,0", "10.0.0.1"},
    {"k:6,2,200,6,5,1,0", "0"},
    {"k:6,2,200,6,2,#,1,0", "0.0.0.0"},
    {"k:6,2,200,6,2,#,2,0", "2"},
    {"k:6,2,200,6,2,#,3,1,0", "0"},
    {"m:6,2,200,6,2,#,3,2,0", ""},
    {"k:6,2,200,6,2,#,4,0", "1"},
    {"k:6,2,200,6,2,#,5,0", "10"},
    {"k:6,2,200,7,1,0", "2"},
    {"k:6,200,72,#,0", "1"},
    {"k:6,200,22,0", "2"},
    {"m:6,200,1,9,0", "sdn"},
    {"k:11,50,22,0", "0"},
};

// The software banks of a unit: 140-byte records, bank id first; a third word of 0 marks the
// active bank (bank 0 here).
Reply bankInformation() {
    constexpr std::size_t kRecord = 140;
    Bytes records(2 * kRecord, 0);
    records[kRecord + 3] = 1;      // bank id 1
    records[kRecord + 8 + 3] = 1;  // not active
    return answerFrame(records);
}

}  // namespace

std::optional<Reply> familyItems(SimNode&, SimNode::State& st, const Command& c) {
    if (st.mapOf(c.text, c.unit)) return std::nullopt;  // a stored value answers
    if (c.text == "k:11,1,1,1") {
        const Unit* u = c.unit != 0 ? st.unit(c.unit) : nullptr;
        if (c.unit != 0 && (!u || !u->present)) return refuse('?');
        return bankInformation();
    }
    for (const Default& d : kDefaults) {
        if (!matches(d.pattern, c.text)) continue;
        if (c.unit != 0) {
            const Unit* u = st.unit(c.unit);
            if (!u || !u->present) return refuse('?');
            st.unitValues[c.unit][c.text] = d.value;
        } else {
            st.values[c.text] = d.value;
        }
        return answerText(d.value);
    }
    return std::nullopt;
}

}  // namespace sim::handlers
