// Node services the unit settings pages use: installing every unit, a unit's factory defaults,
// the oscillator calibration session of an indoor unit, and the node's clock.
#include <algorithm>
#include <string>

#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/family_handlers.h"

namespace sim::handlers {

namespace {
constexpr int kFactoryCalibration = 128;

std::string& slot(SimNode::State& st, int unit, const char* name) {
    return st.unitValues[unit][std::string("sim:osc:") + name];
}

int number(const std::string& text, int fallback) {
    return text.empty() ? fallback : std::stoi(text);
}

std::optional<Reply> calibration(SimNode::State& st, const Command& c) {
    const std::string head = "k:9,200,3,";
    if (c.text.rfind(head, 0) != 0) return std::nullopt;
    if (c.unit == 0) return refuse('?');
    const std::string tail = c.text.substr(head.size());
    std::string& active = slot(st, c.unit, "active");
    std::string& current = slot(st, c.unit, "value");
    std::string& original = slot(st, c.unit, "original");
    const int value = number(current, kFactoryCalibration);
    if (tail == "1") {
        active = "1";
        current = std::to_string(value);
        original = current;
        return done();
    }
    // Everything else belongs to a running session.
    if (active != "1") return refuse('#');
    if (tail == "0") {
        Bytes reply = {'C', 'A', 'L', ':', ' '};
        reply.push_back(static_cast<std::uint8_t>(value));
        reply.push_back(static_cast<std::uint8_t>(number(original, value)));
        // A misbehaving unit: "sim:osc:short" = n cuts the status to its first n bytes.
        if (const std::string& cut = slot(st, c.unit, "short"); !cut.empty())
            reply.resize(std::min<std::size_t>(reply.size(), static_cast<std::size_t>(number(cut, 0))));
        return answerBytes(reply);
    }
    if (tail.rfind("4,", 0) == 0) {
        const std::string v = tail.substr(2);
        if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 3 ||
            std::stoi(v) > 255)
            return refuse('?');
        current = std::to_string(std::stoi(v));
        return done();
    }
    if (tail == "5" || tail == "6") {
        if (tail == "6") current = original;
        active.clear();
        return done();
    }
    return refuse('?');
}

// The clock keeps the time it was last set to (node time: milliseconds, no time zone).
std::optional<Reply> clock(SimNode::State& st, const Command& c) {
    const std::string& t = c.text;
    if (c.unit != 0) return std::nullopt;
    std::string& stored = st.values["sim:clock"];
    if (stored.empty()) stored = "1767225600000";  // 2026-01-01 00:00:00
    if (t == "k:11,50,30,0") {
        // Once the node keeps alarms, its clock runs: the alarm log is stamped from it.
        const unsigned long long ms =
            (st.alarms ? st.alarms->nodeTime() : std::stoull(stored)) + (c.moved ? kMovedTimeMs : 0);
        Bytes b;
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(ms >> (56 - 8 * i)));
        // "sim:clock-reply-bytes" set: a node that answers with only that many time bytes.
        if (auto cut = st.values.find("sim:clock-reply-bytes"); cut != st.values.end() && !cut->second.empty())
            b.resize(std::min<std::size_t>(b.size(), std::stoul(cut->second)));
        return ownMove(answerFrame(b));
    }
    const std::string head = "k:11,50,30,1";
    if (t.rfind(head, 0) != 0) return std::nullopt;
    // text, 0x00, '1', big-endian length 8, the time (and the request's closing CR)
    std::size_t size = t.size();
    if (size == head.size() + 13 && t.back() == '\r') --size;
    if (size != head.size() + 12 || t[head.size()] != '\0' || t[head.size() + 1] != '1' ||
        t[head.size() + 2] != 0 || t[head.size() + 3] != 8)
        return refuse('?');
    if (st.protectionOn() && !st.rights) return refuse('!');
    unsigned long long ms = 0;
    for (std::size_t i = head.size() + 4; i < size; ++i) ms = (ms << 8) | static_cast<std::uint8_t>(t[i]);
    stored = std::to_string(ms);
    if (st.alarms) st.alarms->setNodeTime(ms, false);
    return done();
}

// A management port (1 Fenk, 2 LMP) that requires confirmation holds a changed baud rate or address
// until its confirmation comes; a second change before that drops the first, as the node reverts a
// change nobody confirmed. Confirmations are counted per port.
std::optional<Reply> portSettings(SimNode::State& st, const Command& c) {
    if (c.unit != 0) return std::nullopt;
    const std::string head = "k:6,1,1,";
    if (c.text.rfind(head, 0) != 0 || c.text.size() < head.size() + 3) return std::nullopt;
    const char port = c.text[head.size()];
    if ((port != '1' && port != '2') || c.text[head.size() + 1] != ',') return std::nullopt;
    const std::string rest = c.text.substr(head.size() + 2);
    const std::string prefix = head + port + ",";
    std::string& pending = st.values[std::string("sim:pending-port-") + port];
    if (rest == "11") {
        if (st.protectionOn() && !st.rights) return refuse('!');
        if (const auto eq = pending.find('='); eq != std::string::npos)
            st.values[pending.substr(0, eq)] = pending.substr(eq + 1);
        pending.clear();
        std::string& count = st.values[port == '1' ? "sim:confirmed-fenk" : "sim:confirmed-lmp"];
        count = std::to_string((count.empty() ? 0 : std::stoi(count)) + 1);
        return done();
    }
    // "<setting>,1,<value>" for the baud rate (1), the address (2) and the group address (3).
    if (rest.size() < 5 || rest[0] < '1' || rest[0] > '3' || rest.compare(1, 3, ",1,") != 0)
        return std::nullopt;
    // Only a port whose confirmation setting the node holds as required (read, written or given by
    // the profile) waits for the confirmation.
    const auto required = st.values.find(prefix + "10,0");
    if (required == st.values.end() || required->second != "1") return std::nullopt;
    if (st.protectionOn() && !st.rights) return refuse('!');
    pending = prefix + rest[0] + ",0=" + rest.substr(4);
    return done();
}
}  // namespace

std::optional<Reply> unitServices(SimNode&, SimNode::State& st, const Command& c) {
    if (auto r = portSettings(st, c)) return r;
    if (c.text == "m:6,2,2,1") {
        if (st.protectionOn() && !st.rights) return refuse('!');
        for (Unit& u : st.units) u.installed = u.present;
        return done();
    }
    if (c.text == "k:25,6" || c.text == "m:5,200,25,5") {
        const Unit* u = c.unit != 0 ? st.unit(c.unit) : nullptr;
        if (!u || !u->present) return refuse('?');
        auto& values = st.unitValues[c.unit];
        if (c.text == "k:25,6") {
            auto it = values.find("k:25,6");
            return answerText(it == values.end() ? "TRUE" : it->second);
        }
        if (st.protectionOn() && !st.rights) return refuse('!');
        // Back to the factory: the unit forgets every value it was given, then restarts.
        const auto availability = values.find("k:25,6");
        const std::string keep = availability == values.end() ? std::string() : availability->second;
        values.clear();
        if (!keep.empty()) values["k:25,6"] = keep;
        return Reply{Reply::Kind::AcceptedReset, {}};
    }
    // A backup keeps the unit's values; its restore puts them back. The backup's own bookkeeping and
    // answer are the AUX store's.
    if (c.text == "m:5,200,25,2") st.backups[c.unit] = st.unitValues[c.unit];
    if (c.text == "m:5,200,25,3")
        if (const auto kept = st.backups.find(c.unit); kept != st.backups.end()) st.unitValues[c.unit] = kept->second;
    if (auto r = clock(st, c)) return r;
    return calibration(st, c);
}

}  // namespace sim::handlers
