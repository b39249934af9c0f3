#include <cstdlib>
#include <vector>

#include "base/Clock.h"
#include "nodesim/src/handlers/alarm_config_handlers.h"

namespace sim::handlers {

namespace {

bool number(const std::string& s, int& v) {
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::atoi(s.c_str());
    return true;
}

std::vector<std::string> fields(const std::string& s) {
    std::vector<std::string> out;
    std::size_t p = 0;
    for (;;) {
        const std::size_t comma = s.find(',', p);
        out.push_back(s.substr(p, comma == std::string::npos ? std::string::npos : comma - p));
        if (comma == std::string::npos) return out;
        p = comma + 1;
    }
}

// Alarms that are warnings unless the profile says otherwise: threshold crossings, real time updated,
// connection or settings changed, statistics reset.
std::string defaultClass(int alarmId) {
    if ((alarmId >= 256 && alarmId <= 261) || alarmId == 184 || alarmId == 185 || alarmId == 263) return "Warning";
    return "Major";
}

// The values of one unit alone (the node's for unit 0): an alarm's state is never shared.
std::map<std::string, std::string>& ownValues(SimNode::State& st, int unit) {
    return unit == 0 ? st.values : st.unitValues[unit];
}

}  // namespace

// "k:6,6,1,<sb>,<id>,3,1,<0|1>" sets alarm raising (0 on, 1 off), "k:6,6,1,<sb>,<id>,3,0" reads it
// (default 0); "m:6,6,1,<sb>,<id>,6,0" answers the alarm's class ("Warning", "Major", ...), which a
// value stored under "k:6,6,1,<sb>,<id>,6,0" overrides. Either family letter is taken.
std::optional<Reply> alarmRaising(SimNode&, SimNode::State& st, const Command& c) {
    if (c.text.size() < 8 || (c.text[0] != 'k' && c.text[0] != 'm')) return std::nullopt;
    const std::vector<std::string> f = fields(c.text.substr(2));
    if (f.size() < 6 || f[0] != "6" || f[1] != "6" || f[2] != "1") return std::nullopt;
    int sb = 0, id = 0;
    if (!number(f[3], sb) || !number(f[4], id)) return std::nullopt;
    const std::string key = "k:6,6,1," + f[3] + "," + f[4] + ",";
    const bool write = f[5] == "3" && f.size() == 8 && f[6] == "1" && (f[7] == "0" || f[7] == "1");
    const bool read = f[5] == "3" && f.size() == 7 && f[6] == "0";
    const bool cls = f[5] == "6" && f.size() == 7 && f[6] == "0";
    // The fault's severity ("6,1,<1..4>") and its programmable interface output bits ("7,1,<0..255>",
    // read with "7,0"; default 0).
    int v = -1;
    const bool clsWrite = f[5] == "6" && f.size() == 8 && f[6] == "1" && number(f[7], v) && v >= 1 && v <= 4;
    const bool piRead = f[5] == "7" && f.size() == 7 && f[6] == "0";
    const bool piWrite = f[5] == "7" && f.size() == 8 && f[6] == "1" && number(f[7], v) && v >= 0 && v <= 255;
    if (!write && !read && !cls && !clsWrite && !piRead && !piWrite) return std::nullopt;
    if (c.unit != 0) {
        const Unit* u = st.unit(c.unit);
        if (!u || !u->present) return refuse('?');
    }
    auto& values = ownValues(st, c.unit);
    if (cls) {
        auto it = values.find(key + "6,0");
        return answerText(it != values.end() ? it->second : defaultClass(id));
    }
    if (read || piRead) {
        auto it = values.find(key + (read ? "3,0" : "7,0"));
        return answerText(it != values.end() ? it->second : "0");
    }
    if (st.protectionOn() && !st.rights) return refuse('!');
    static const char* const classes[] = {"Critical", "Major", "Minor", "Warning"};
    values[key + (clsWrite ? "6,0" : piWrite ? "7,0" : "3,0")] = clsWrite ? classes[v - 1] : f[7];
    // A node stores its fault table as it goes: "alarm.writeMs" is the time each write takes.
    if (auto it = st.values.find("alarm.writeMs"); it != st.values.end()) base::sleepMs(std::atol(it->second.c_str()));
    return done();
}

// "m:4,20,4" product code and "m:4,20,5" version: a value stored under the command wins, else the
// unit's own "k:" reads answer, else the halves of the unit's version text.
std::optional<Reply> productCodeMenu(SimNode&, SimNode::State& st, const Command& c) {
    if (c.text != "m:4,20,4" && c.text != "m:4,20,5") return std::nullopt;
    if (auto* m = st.mapOf(c.text, c.unit)) return answerText((*m)[c.text]);
    const std::string k = "k" + c.text.substr(1);
    if (auto* m = st.mapOf(k, c.unit)) return answerText((*m)[k]);
    // The node itself answers with its first indoor unit's identity.
    const Unit* u = st.unit(c.unit);
    if (c.unit == 0)
        for (const Unit& v : st.units)
            if (v.position == "1") u = &v;
    if (!u || !u->present) return refuse('?');
    const auto blank = u->version.find(' ');
    if (c.text == "m:4,20,4") return answerText(u->version.substr(0, blank));
    return answerText(blank == std::string::npos ? std::string() : u->version.substr(blank + 1));
}

}  // namespace sim::handlers
