#include <cstdlib>
#include <string>

#include "base/Clock.h"
#include "nodesim/src/handlers/family_handlers.h"
#include "nodesim/src/handlers/test_handlers.h"

namespace sim::handlers {
namespace {

const std::string kUntil = "sim:until:";    // + read key: when the control ends (process clock, ms)
const std::string kNormal = "sim:normal:";  // + read key: the value it ends with
const char* const kControlTimeout = "k:6,1,2,1,0";

bool isLoop(const std::string& readKey) {
    return readKey.rfind("k:5,2,", 0) == 0;
}

int fieldCount(const std::string& text) {
    int n = 1;
    for (char ch : text) n += ch == ',' ? 1 : 0;
    return n;
}

// The control timeout in seconds that holds for unit (60 until it was set).
long controlTimeout(SimNode::State& st, int unit) {
    auto* m = st.mapOf(kControlTimeout, unit);
    const long seconds = m ? std::atol((*m)[kControlTimeout].c_str()) : 60;
    return seconds > 0 ? seconds : 60;
}

template <class F>
void eachMap(SimNode::State& st, F f) {
    f(st.values);
    for (auto& [unit, values] : st.unitValues) f(values);
}

// Controls whose time is up (all of them with force) go back to their normal value.
void endControls(SimNode::State& st, bool force) {
    const std::int64_t now = base::nowMs();
    eachMap(st, [&](std::map<std::string, std::string>& values) {
        for (auto it = values.lower_bound(kUntil); it != values.end() && it->first.rfind(kUntil, 0) == 0;) {
            const std::string key = it->first.substr(kUntil.size());
            if (!force && std::atoll(it->second.c_str()) > now) {
                ++it;
                continue;
            }
            values[key] = values[kNormal + key];
            it = values.erase(it);
        }
    });
}

bool validLoopState(const std::string& v) {
    return v == "1" || v == "2" || v == "3" || v == "202" || v == "203";
}

}  // namespace

std::optional<Reply> testControls(SimNode& node, SimNode::State& st, const Command& c) {
    if (c.text == "m:5,1") {
        // A protected node without rights refuses it (the normal-state handler answers).
        if (!st.protectionOn() || st.rights) endControls(st, true);
        return std::nullopt;
    }
    if (c.text.rfind("k:5,", 0) != 0) return std::nullopt;
    // Sub-block controls ("k:5,5,sb,200,n,value"), also the node's own (unit 0, sub-block 72); a
    // selector's value carries its parameters ("1,unit,sb"), kept as the read answers them.
    const bool subBlock = c.text.rfind("k:5,5,", 0) == 0 && fieldCount(c.text) >= 6;
    // Other loops and forced controls belong to units; the node's own "k:5" items are plain values.
    if (!subBlock && (c.unit == 0 || fieldCount(c.text) != 4)) return std::nullopt;
    endControls(st, false);
    std::string readKey, value;
    if (subBlock) {
        std::size_t at = 0;
        for (int field = 0; field < 5; ++field) at = c.text.find(',', at + 1);
        readKey = c.text.substr(0, at) + ",0";
        value = c.text.substr(at + 1);
        for (char& ch : value) ch = ch == ',' ? ' ' : ch;
    } else {
        const auto comma = c.text.rfind(',');
        value = c.text.substr(comma + 1);
        readKey = c.text.substr(0, comma) + ",0";
    }
    if (value == "0") return std::nullopt;  // a read: the store answers
    if (c.unit != 0) {
        const Unit* u = st.unit(c.unit);
        if (!u || !u->present) return refuse('?');
    }
    if (st.protectionOn() && !st.rights) return refuse('!');
    if (st.values["sim:controls.refuse"] == "1") return refuse('#');
    if (isLoop(readKey) && !validLoopState(value)) return refuse('?');
    auto* values = st.mapOf(readKey, c.unit);
    if (!values) {
        // The factory value goes in first: it is the one the control ends with.
        familyItems(node, st, Command{readKey, c.unit, c.speed});
        values = st.mapOf(readKey, c.unit);
    }
    if (!values) {
        if (!isLoop(readKey)) return std::nullopt;
        values = &st.unitValues[c.unit];
        (*values)[readKey] = "1";
    }
    if (!values->count(kNormal + readKey)) (*values)[kNormal + readKey] = (*values)[readKey];
    (*values)[readKey] = value;
    if (value == (*values)[kNormal + readKey])
        values->erase(kUntil + readKey);
    else
        (*values)[kUntil + readKey] = std::to_string(base::nowMs() + controlTimeout(st, c.unit) * 1000);
    return done();
}

}  // namespace sim::handlers
