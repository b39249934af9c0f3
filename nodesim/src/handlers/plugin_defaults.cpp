/*
 * Gives a plug-in unit its factory values the first time a command reaches it, so that later reads
 * find something stored. plugInDefaults turns the unit into a type number through plugInType, and
 * that number picks the function that fills the unit's own map in st.unitValues. Two bookkeeping
 * entries in that map, "sim:seeded" and "sim:silent-until", record that the fill is done and how
 * long the unit stays mute. Apart from that silence it answers nothing itself, and the hop
 * comparison also calls it directly before reading a near radio's setting.
 */
#include <string>

#include "base/Clock.h"
#include "nodesim/src/handlers/radio_handlers.h"

namespace sim::handlers {

namespace {

using Values = std::map<std::string, std::string>;

void put(Values& v, const std::string& key, const std::string& value) {
    v.emplace(key, value);  // a value from the profile or an earlier write stays
}

std::string n(int x) {
    return std::to_string(x);
}

// Both ends are included: loopbacks(v, 3, 4) fills "k:5,2,3,0" and "k:5,2,4,0".
void loopbacks(Values& v, int first, int last) {
    for (int sb = first; sb <= last; ++sb) put(v, "k:5,2," + n(sb) + ",0", "1");
}

// The values under "k:6,5,1,100," for keys 4,0, 5,0, 3,1,0, 6,0 and 1,1,0 are also what the hop
// comparison reads for a near radio without its own settings, so a change here can make the two
// ends of a hop disagree.
void firstFamily(Values& v) {
    const char* keys[][2] = {
        {"k:6,5,1,100,1,1,0", "38000000"},
        {"k:6,5,1,100,1,2,0", "39010000"},
        {"k:6,5,1,100,2,2,0", "20"},
        {"k:6,5,1,100,3,1,0", "0"},
        {"k:6,5,1,100,3,2,0", "40"},
        {"k:6,5,1,100,2,1,0", "1"},
        {"k:6,5,1,100,4,0", "4"},
        {"k:4,200,200,3,6,0", "1"},
        {"k:6,5,1,100,6,0", "1"},
        {"k:6,5,1,100,5,0", "1"},
        {"k:6,5,1,100,5,99", "1"},
        {"k:5,200,1,0", "1"},
        {"m:6,5,1,100,3,3,0", "No report available"},
        {"k:6,200,1,0", "10"},
        {"k:6,7,1,200,1,0", "-80"},
        {"k:6,7,1,200,2,0", "-78"},
        // A 38 GHz radio (TX 38000000, RX 39010000) gives its own band's range, not one over every band.
        {"m:6,5,1,100,1,1,1", "37000000 ... 39438000 kHz?"},
        {"m:6,5,1,100,2,2,1", "-10.0 ... 30.0 dBm?"},
        {"m:8,200,200,1,2", "On"},
        {"k:7,1,200", "-45"},
        {"k:7,200,1", "0"},
    };
    for (auto& k : keys) put(v, k[0], k[1]);
    loopbacks(v, 1, 1);
}

void secondFamily(Values& v) {
    const char* keys[][2] = {
        {"k:5,200,3,0", "0"}, {"k:6,200,1,0", "1"},  {"k:6,200,2,0", "1"},   {"k:6,200,4,0", "1234"},
        {"k:6,200,5,0", "2"}, {"k:6,200,8,0", "1"},  {"k:11,200,20,1", "1"}, {"k:11,200,20,2", "1"},
        {"k:6,200,14", "20"}, {"k:11,200,4,2", "0"}, {"k:11,200,8", "5120"}, {"k:11,200,7", "3000"},
        {"k:11,200,11", "0"}, {"k:7,1,200", "-52"},  {"k:7,100,1", "0"},
    };
    for (auto& k : keys) put(v, k[0], k[1]);
    loopbacks(v, 1, 1);
    for (int ch = 1; ch <= 40; ++ch) {
        put(v, "k:6,200,11,0," + n(ch), "1");
        // Channels are 100 apart: channel 1 gets 57000 and channel 40 gets 57000 + 3900 = 60900.
        put(v, "k:6,200,3," + n(ch), n(57000 + 100 * (ch - 1)));
        put(v, "k:6,200,11,2," + n(ch), "0");
    }
}

void tv(Values& v) {
    loopbacks(v, 3, 4);
    for (int sb : {3, 4}) {
        put(v, "k:5,5," + n(sb) + ",200,1,0", "1");
        put(v, "k:5,5," + n(sb) + ",200,2,0", "1");
    }
}

void aux(Values& v) {
    for (int sb = 1; sb <= 6; ++sb) put(v, "k:6,5," + n(sb) + ",6,0", "1");
    for (int line : {2, 3}) {
        const std::string sb = line == 2 ? "1" : "2";
        put(v, "k:6,5," + sb + ",200,2," + n(line) + ",1,0", "2");
        put(v, "k:6,5," + sb + ",200,2," + n(line) + ",2,0", "1");
    }
}

void torm(Values& v) {
    for (int sb : {1, 2}) {
        const std::string s = n(sb);
        put(v, "k:6,5," + s + ",6,0", "1");
        put(v, "m:7,200," + s + ",2", "Auto negotiation");
    }
    loopbacks(v, 1, 2);
    put(v, "k:6,5,3,200,3,1,0", "1");
    put(v, "k:6,5,3,200,3,2,0", "128");
    // The interface capacity counts in Mbit/s.
    for (int sb : {4, 5}) put(v, "k:6,5," + n(sb) + ",200,1,0", "8");
    put(v, "k:6,200,21,0", "2");
    put(v, "k:6,200,20,3,1,0", "1");
    // Port 3 is left out because it has only the first of these two values, set just above.
    for (int port : {1, 2, 6, 7}) {
        put(v, "k:6,200,20," + n(port) + ",1,0", "1");
        put(v, "k:6,200,20," + n(port) + ",2,0", "0");
    }
}

}  // namespace

// A numeric type from 2 to 10 wins over the name; 0 means no known plug-in, and such a unit is
// never seeded.
int plugInType(const Unit& u) {
    if (u.type >= 2 && u.type <= 10) return u.type;
    static const char* const names[] = {"Cordane", "ZentriVantor", "PolviVantor", "4x2M", "16x2M",
                                        "TV",      "DAV",          "AUX",         "TORM"};
    // The position in the list gives the type, so the order must match the switch in
    // plugInDefaults: "TV" at index 5 becomes 7.
    for (int i = 0; i < 9; ++i)
        if (u.typeName == names[i]) return i + 2;
    if (u.typeName == "KAPU") return 3;
    if (u.typeName == "HIBU") return 4;
    return 0;
}

std::optional<Reply> plugInDefaults(SimNode&, SimNode::State& st, const Command& c) {
    if (c.unit == 0) return std::nullopt;
    const Unit* u = st.unit(c.unit);
    const int type = u ? plugInType(*u) : 0;
    if (!type) return std::nullopt;
    Values& v = st.unitValues[c.unit];
    // A second-family radio restarting after a reset answers nothing.
    if (auto it = v.find("sim:silent-until"); it != v.end()) {
        // This check stands before the seeded check, so a radio that already has its values still
        // goes silent; the first command after the deadline removes the entry and is handled
        // normally.
        if (base::nowMs() < std::stoll(it->second)) return Reply{Reply::Kind::Silence, {}};
        v.erase(it);
    }
    if (v.count("sim:seeded")) return std::nullopt;
    // The mark shares the map with the values, so emptying that map brings the factory values back
    // on the next command.
    v["sim:seeded"] = "1";
    switch (type) {
        case 2:
        case 3:
            firstFamily(v);
            break;
        case 4:
            secondFamily(v);
            break;
        case 5:
            loopbacks(v, 0, 4);
            break;
        case 6:
            loopbacks(v, 0, 16);
            break;
        case 7:
            tv(v);
            break;
        case 9:
            aux(v);
            break;
        case 10:
            torm(v);
            break;
        // Type 8 ends here: it is marked as seeded but gets no values.
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace sim::handlers
