#include <cstdlib>
#include <string>
#include <vector>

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

// The forced indication of an ORVU indoor unit reads back as one status: the last of green,
// yellow and red that is forced on (1, 2, 3), else 0.
std::string indicationStatus(std::map<std::string, std::string>& values) {
    int status = 0;
    for (int colour = 1; colour <= 3; ++colour) {
        const auto it = values.find("k:5,4," + std::to_string(colour) + ",0");
        if (it != values.end() && it->second == "1") status = colour;
    }
    return std::to_string(status);
}

constexpr int kOrvuIndoorUnit = 1;

bool validLoopState(const std::string& v) {
    return v == "1" || v == "2" || v == "3" || v == "202" || v == "203";
}

}  // namespace

std::optional<Reply> controlTimeoutUnit(SimNode&, SimNode::State&, const Command& c) {
    if (c.unit == 0 || c.text.size() < 10 || c.text.compare(1, 9, ":6,1,2,1,") != 0) return std::nullopt;
    return refuse('?');
}

std::optional<Reply> testControls(SimNode& node, SimNode::State& st, const Command& c) {
    if (c.text == "m:5,1") {
        // A protected node without rights refuses it (the normal-state handler answers).
        if (!st.protectionOn() || st.rights) endControls(st, true);
        return std::nullopt;
    }
    if (c.text.rfind("k:5,", 0) != 0) return std::nullopt;
    if (c.text == "k:5,4,10" && c.unit != 0) {
        // The indicator LED back to normal: every forced colour ends.
        const Unit* u = st.unit(c.unit);
        if (!u || !u->present) return refuse('?');
        if (st.protectionOn() && !st.rights) return refuse('!');
        if (st.values["sim:controls.refuse"] == "1") return refuse('#');
        auto& values = st.unitValues[c.unit];
        for (int colour = 1; colour <= 3; ++colour) {
            const std::string key = "k:5,4," + std::to_string(colour) + ",0";
            values[key] = "2";  // force control off
            values.erase(kNormal + key);
            values.erase(kUntil + key);
        }
        return done();
    }
    // Sub-block controls ("k:5,5,sb,200,n,value"), also the node's own (unit 0, sub-block 72); a
    // selector's value carries its parameters ("1,unit,sb"). The read answers a selector as its
    // choice and both parameters; a choice set with one number ("2,sb") holds it as both.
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
        if (const auto blank = value.find(' ');
            blank != std::string::npos && value.find(' ', blank + 1) == std::string::npos)
            value += value.substr(blank);
    } else {
        const auto comma = c.text.rfind(',');
        value = c.text.substr(comma + 1);
        readKey = c.text.substr(0, comma) + ",0";
    }
    if (value == "0") {
        const Unit* u = readKey == "k:5,4,1,0" && c.unit != 0 ? st.unit(c.unit) : nullptr;
        // Profiles name the unit type, tests may give its number.
        if (u && u->present && (u->type == kOrvuIndoorUnit || u->typeName == "ORVU 19"))
            return answerText(indicationStatus(st.unitValues[c.unit]));
        return std::nullopt;  // a read: the store answers
    }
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

namespace {

const std::string kTestUntil = "sim:test.until:";  // + read key: when the running test ends (ms)
const std::string kTestEnd = "sim:test.end:";      // + read key: the state it ends in

// "m:9,5,9,200,2,30" -> {"k:9,5,9,200,0", "2", "30"}; false for other shapes.
bool splitTest(const std::string& text, std::string& readKey, std::string& attr, std::string& seconds) {
    std::vector<std::string> f;
    for (std::size_t p = 2;;) {
        const std::size_t comma = text.find(',', p);
        f.push_back(text.substr(p, comma == std::string::npos ? std::string::npos : comma - p));
        if (comma == std::string::npos) break;
        p = comma + 1;
    }
    if (f.size() < 5 || f.size() > 6 || f[0] != "9" || f[1] != "5" || f[3] != "200") return false;
    readKey = "k:9,5," + f[2] + ",200,0";
    attr = f[4];
    seconds = f.size() == 6 ? f[5] : std::string();
    return true;
}

void endTests(std::map<std::string, std::string>& values, bool force) {
    const std::int64_t now = base::nowMs();
    for (auto it = values.lower_bound(kTestUntil);
         it != values.end() && it->first.rfind(kTestUntil, 0) == 0;) {
        const std::string key = it->first.substr(kTestUntil.size());
        if (!force && std::atoll(it->second.c_str()) > now) {
            ++it;
            continue;
        }
        values[key] = values[kTestEnd + key];
        values.erase(kTestEnd + key);
        it = values.erase(it);
    }
}

}  // namespace

std::optional<Reply> internalTests(SimNode&, SimNode::State& st, const Command& c) {
    if (c.text == "m:5,1") {
        if (!st.protectionOn() || st.rights)
            for (auto& [unit, values] : st.unitValues) endTests(values, true);
        return std::nullopt;
    }
    std::string readKey, attr, seconds;
    if (c.unit == 0 || !splitTest(c.text, readKey, attr, seconds)) return std::nullopt;
    auto& values = st.unitValues[c.unit];
    endTests(values, false);
    if (c.text[0] == 'k') return std::nullopt;  // the store answers the read (its default: performed)
    const Unit* u = st.unit(c.unit);
    if (!u || !u->present) return refuse('?');
    if (st.protectionOn() && !st.rights) return refuse('!');
    if (st.values["sim:controls.refuse"] == "1") return refuse('#');
    const long duration = std::atol(seconds.c_str());
    if ((attr != "1" && attr != "2" && attr != "9") || (attr == "2" && (duration < 1 || duration > 86400)))
        return refuse('?');
    values.erase(kTestUntil + readKey);
    values.erase(kTestEnd + readKey);
    if (attr == "9") {
        values[readKey] = "9";
    } else if (attr == "1") {
        values[readKey] = "1";
        values[kTestUntil + readKey] = std::to_string(base::nowMs() + controlTimeout(st, c.unit) * 1000);
        values[kTestEnd + readKey] = "9";
    } else {
        values[readKey] = "2 " + seconds + " " + seconds;
        values[kTestUntil + readKey] = std::to_string(base::nowMs() + duration * 1000);
        values[kTestEnd + readKey] = "0";
    }
    // The diagnostics' Tarvex cable test runs the PRBSF generator the same way.
    if (c.text == "m:9,5,10,200,1" || c.text == "m:9,5,10,200,9")
        values["sim:prbs"] = attr == "1" ? "on" : "off";
    return done();
}

}  // namespace sim::handlers
