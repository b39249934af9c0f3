/*
 * Matches a command against fixed forms, keeps what it writes under the key its read looks up, and
 * answers in text. The bridge and the "6,1,2,1" setting are held at the node, the others at the
 * addressed unit. A form it doesn't know gets no reply.
 */
#include "nodesim/src/handlers/diag_handlers.h"

namespace sim::handlers {

namespace {

// "P,1,v" of a setting whose read key is "P,0": the key and the value.
bool write(const std::string& t, const std::string& prefix, std::string& key, std::string& value) {
    if (!startsWith(t, prefix.c_str())) return false;
    const auto comma = t.rfind(',');
    // The check on comma comes first because comma - 2 would wrap below zero.
    if (comma == std::string::npos || comma < 2 || t.compare(comma - 2, 2, ",1") != 0) return false;
    // "k:6,2,3,1,5,16,4,1,2" gives the key "k:6,2,3,1,5,16,4,0" and the value "2".
    key = t.substr(0, comma - 2) + ",0";
    value = t.substr(comma + 1);
    return true;
}

}  // namespace

std::optional<Reply> loopbackCommands(SimNode&, SimNode::State& st, const Command& c) {
    const std::string& t = c.text;
    auto& v = valuesOf(st, c.unit);
    std::string key, value;
    // Bridge: "k:6,2,3,1,5,16,<bfi>,1,<v>" answers the value it set.
    if (startsWith(t, "k:6,2,3,1,5,16,") && write(t, "k:6,2,3,1,5,16,", key, value)) {
        st.values[key] = value;
        return answerText(value);
    }
    if (t == "m:6,1,2,1,0") {
        auto it = st.values.find("k:6,1,2,1,0");
        return answerText(it == st.values.end() ? "600" : it->second);
    }
    if (startsWith(t, "m:6,1,2,1,1,")) {
        st.values["k:6,1,2,1,0"] = t.substr(12);
        return answerText("OK");
    }
    if (t == "m:6,200,7,10,211,1,0") {
        auto it = v.find("k:6,200,7,10,211,1,0");
        return answerText(it == v.end() ? "10" : it->second);
    }
    if (startsWith(t, "m:6,200,7,10,211,1,1,")) {
        v["k:6,200,7,10,211,1,0"] = t.substr(21);
        return answerText("OK");
    }
    if (t == "m:9,5,10,200,1" || t == "m:9,5,10,200,9") {
        v["sim:prbs"] = t.back() == '1' ? "on" : "off";
        return answerText("OK");
    }
    if (t == "m:5,2,1,3" || t == "m:5,2,1,1") {
        if (c.unit != 0) {
            const Unit* u = st.unit(c.unit);
            if (!u || !u->present) return refuse('?');
        }
        // The knob blocks only switching on; a loop can still be switched off.
        if (t == "m:5,2,1,3" && v["sim:loop.refuse"] == "1") return refuse('#');
        v["sim:loop"] = t.back() == '3' ? "on" : "off";
        return answerText("OK");
    }
    // Acknowledged without storing anything. The form ending in ",0" is left out, so it falls
    // through without a reply.
    if (startsWith(t, "m:5,5,10,200,") || (startsWith(t, "k:5,5,72,200,1,") && t != "k:5,5,72,200,1,0") || t == "m:8,2,10,300,1,121")
        return answerText("OK");
    return std::nullopt;
}

}  // namespace sim::handlers
