// The power of an indoor unit's or bus plug-in unit's outdoor-unit buses. An outdoor unit waiting
// on a bus ("sim:bus-unit:<bus>" of the carrying unit: "<type name>|<version>") joins the
// equipment structure, present and not installed, once its bus is powered; switching the bus off
// takes a unit that was never installed out again and leaves an installed one absent.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

namespace {

// "<bus>,200,<sub>[,<value>]" after the head; false when the text has another form.
bool parse(const std::string& tail, int& bus, int& sub, std::string& value, bool withValue) {
    char* end = nullptr;
    bus = static_cast<int>(std::strtol(tail.c_str(), &end, 10));
    if (!end || std::string(end).rfind(",200,", 0) != 0) return false;
    const char* p = end + 5;
    sub = static_cast<int>(std::strtol(p, &end, 10));
    if (!end || end == p) return false;
    if (!withValue) return *end == '\0';
    if (*end != ',') return false;
    value = end + 1;
    return !value.empty() && value.find(',') == std::string::npos;
}

// Position of an outdoor unit on that bus of the carrying unit; "" when it has no such bus.
std::string busPosition(const Unit& carrier, int bus) {
    if (carrier.position.size() == 1 && (bus == 1 || bus == 2)) return carrier.position + (bus == 1 ? "6" : "7");
    if (carrier.position.size() == 2 && (bus == 3 || bus == 4)) return carrier.position + (bus == 3 ? "1" : "2");
    return {};
}

Unit* unitAt(SimNode::State& st, const std::string& position) {
    for (Unit& u : st.units)
        if (u.position == position) return &u;
    return nullptr;
}

void powerOn(SimNode::State& st, int carrier, const std::string& position, int bus) {
    if (Unit* there = unitAt(st, position)) {
        there->present = true;
        return;
    }
    auto waiting = st.unitValues[carrier].find("sim:bus-unit:" + std::to_string(bus));
    if (waiting == st.unitValues[carrier].end() || waiting->second.empty()) return;
    const std::string& text = waiting->second;
    const std::size_t bar = text.find('|');
    Unit u;
    u.position = position;
    u.typeName = text.substr(0, bar);
    u.version = bar == std::string::npos ? std::string() : text.substr(bar + 1);
    u.installed = false;
    u.present = true;
    int fe = 0;
    for (const Unit& other : st.units) fe = std::max(fe, other.feNumber);
    u.feNumber = fe + 1;
    const std::size_t blank = u.version.find(' ');
    if (blank != std::string::npos) {
        st.unitValues[u.feNumber]["k:4,20,4"] = u.version.substr(0, blank);
        st.unitValues[u.feNumber]["k:4,20,5"] = u.version.substr(blank + 1);
    }
    // The node lists its units in pre-order, a unit before those below it: one digit per level, so
    // the joining unit goes before the first unit whose position sorts after its own.
    auto after = std::find_if(st.units.begin(), st.units.end(),
                              [&](const Unit& other) { return other.position > position; });
    st.units.insert(after, u);
}

void powerOff(SimNode::State& st, const std::string& position) {
    auto it = std::find_if(st.units.begin(), st.units.end(), [&](const Unit& u) { return u.position == position; });
    if (it == st.units.end()) return;
    if (it->installed)
        it->present = false;
    else
        st.units.erase(it);
}

}  // namespace

// "m:6,5,<bus>,200,2,1" powers the bus on, "...,2,2" off; "m:6,5,<bus>,200,1,<mode>" sets its
// operation mode; "k:6,5,<bus>,200,2" and "k:6,5,<bus>,200,1" read them back, and so does the OU power
// supply item's "k:6,5,<bus>,200,2,0". Sent to the unit that carries the bus.
std::optional<Reply> busPower(SimNode&, SimNode::State& st, const Command& c) {
    const bool write = c.text.rfind("m:6,5,", 0) == 0;
    if (!write && c.text.rfind("k:6,5,", 0) != 0) return std::nullopt;
    int bus = 0, sub = 0;
    std::string value;
    // The bus sub-block's "OU power supply" item reads the power as "k:6,5,<bus>,200,2,0".
    bool itemRead = false;
    if (!write && !parse(c.text.substr(6), bus, sub, value, false)) {
        if (!parse(c.text.substr(6), bus, sub, value, true) || value != "0" || sub != 2) return std::nullopt;
        itemRead = true;
    }
    if (write && !parse(c.text.substr(6), bus, sub, value, true)) return std::nullopt;
    if (sub != 1 && sub != 2) return std::nullopt;
    const Unit* carrier = st.unit(c.unit);
    // Other plug-in units (AUX) use the same form for items of their own; a value the item holds (a
    // profile's, a write's) answers for itself.
    if (itemRead && (!carrier || (carrier->position.size() != 1 && carrier->typeName != "TV") ||
                     st.mapOf(c.text, c.unit)))
        return std::nullopt;
    const std::string position = carrier ? busPosition(*carrier, bus) : std::string();
    // Reads of other units pass on to the item store.
    if (!write && position.empty()) return std::nullopt;
    if (position.empty() || !carrier->present) return refuse('?');
    const std::string key = "k:6,5," + std::to_string(bus) + ",200," + std::to_string(sub);
    auto& values = st.unitValues[c.unit];
    if (!write) {
        auto it = values.find(key);
        if (it != values.end()) return answerText(it->second);
        const Unit* there = unitAt(st, position);
        // Until switched, a bus is powered where a unit is on it or installed there (away for now).
        return answerText(sub == 2 ? (there && (there->present || there->installed) ? "1" : "2") : "1");
    }
    if (st.protectionOn() && !st.rights) return refuse('!');
    if (sub == 2 && value != "1" && value != "2") return refuse('?');
    values[key] = value;
    if (sub == 2) {
        if (value == "1")
            powerOn(st, c.unit, position, bus);
        else
            powerOff(st, position);
    }
    return done();
}

// Whether a bus interface is in use, at the unit that carries the bus: "m:6,5,<bus>,6,0" answers it in
// words ("Yes" or "No"), "k:6,5,<bus>,6,0" as its number (1 or 2), "k:6,5,<bus>,6,<1|2>" sets it. Until
// it is set, an interface is in use where an installed outdoor unit sits on its bus: that one carries
// traffic. Kept in words under the "m:" key, where a profile may give it too.
std::optional<Reply> busInUse(SimNode&, SimNode::State& st, const Command& c) {
    const bool words = c.text.rfind("m:", 0) == 0;
    char* end = nullptr;
    const char* tail = c.text.c_str() + 6;
    const long bus = std::strtol(tail, &end, 10);
    if (end == tail || std::string(end).rfind(",6,", 0) != 0) return std::nullopt;
    const std::string value = end + 3;
    if (value.empty() || value.find(',') != std::string::npos || (words && value != "0")) return std::nullopt;
    const Unit* carrier = st.unit(c.unit);
    if (!carrier || (carrier->position.size() != 1 && carrier->typeName != "TV")) return std::nullopt;
    const std::string position = busPosition(*carrier, static_cast<int>(bus));
    if (position.empty()) return std::nullopt;
    if (!carrier->present) return refuse('?');
    const std::string key = "m:6,5," + std::to_string(bus) + ",6,0";
    auto& values = st.unitValues[c.unit];
    if (value != "0") {
        if (st.protectionOn() && !st.rights) return refuse('!');
        if (value != "1" && value != "2") return refuse('#');
        values[key] = value == "1" ? "Yes" : "No";
        return done();
    }
    std::string held;
    if (auto it = values.find(key); it != values.end()) {
        held = it->second;
    } else {
        const Unit* there = unitAt(st, position);
        held = there && there->installed ? "Yes" : "No";
    }
    // Moved: the other answer.
    if (c.moved && (held == "Yes" || held == "No")) held = held == "Yes" ? "No" : "Yes";
    if (!words) held = held == "Yes" ? "1" : held == "No" ? "2" : held;
    return ownMove(answerText(held));
}

}  // namespace sim::handlers
