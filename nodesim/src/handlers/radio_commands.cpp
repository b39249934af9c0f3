#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "nodesim/src/handlers/far_handlers.h"
#include "nodesim/src/handlers/radio_handlers.h"

namespace sim::handlers {

namespace {

using Values = std::map<std::string, std::string>;

// The unit restarts this long after "m:11,2" (ms).
constexpr long long kRestartMs = 45000;

std::vector<long long> listOf(const std::string& text) {
    std::vector<long long> out;
    std::stringstream s(text);
    std::string field;
    while (std::getline(s, field, ',')) out.push_back(std::atoll(field.c_str()));
    return out;
}

// "hex:" and byte pairs: the answer exactly as given, so tests can send malformed frames.
bool hexAnswer(const std::string& text, Bytes& out) {
    if (text.rfind("hex:", 0) != 0) return false;
    for (std::size_t i = 4; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return true;
}

void pushBE(Bytes& b, long long v, int width) {
    for (int i = width - 1; i >= 0; --i)
        b.push_back(static_cast<std::uint8_t>((static_cast<unsigned long long>(v) >> (8 * i)) & 0xFF));
}

std::string get(Values& v, const std::string& key, const char* fallback) {
    auto it = v.find(key);
    return it == v.end() ? fallback : it->second;
}

// A frame of big-endian values of one width from a stored list (or the fallback); moved, each one up.
Reply valuesFrame(Values& v, const std::string& key, const char* fallback, int width, bool moved) {
    const std::string text = get(v, key, fallback);
    Bytes raw;
    if (hexAnswer(text, raw)) return answerBytes(raw);
    Bytes records;
    for (long long x : listOf(text)) pushBE(records, moved ? x + 1 : x, width);
    return ownMove(answerFrame(records));
}

Reply noiseValues(Values& v) {
    const int channels = std::atoi(get(v, "k:6,200,14", "20").c_str());
    std::string text = get(v, "k:11,200,6", "");
    Bytes raw;
    if (hexAnswer(text, raw)) return answerBytes(raw);
    std::vector<long long> levels = listOf(text);
    // -80 dB and a little more on each channel, in 1/256 dB.
    for (int k = static_cast<int>(levels.size()); k < channels; ++k) levels.push_back(-20480 + 256 * k);
    Bytes b = {0x02, '3'};
    pushBE(b, 2 * (channels + 2), 2);
    pushBE(b, channels, 2);
    for (int k = 0; k < channels; ++k) pushBE(b, levels[static_cast<std::size_t>(k)], 2);
    pushBE(b, 0, 2);
    b.push_back(0x03);
    return answerBytes(b);
}

}  // namespace

std::optional<Reply> radioCommands(SimNode&, SimNode::State& st, const Command& c) {
    if (c.unit == 0) return std::nullopt;
    const Unit* u = st.unit(c.unit);
    const int type = u ? plugInType(*u) : 0;
    if (type < 2 || type > 4 || !u->present) return std::nullopt;
    Values& v = st.unitValues[c.unit];
    const bool first = type != 4;
    const std::string& t = c.text;
    // A radio whose hop is down receives nothing: no RX lock (first family), the hop status not 0
    // (second family). Stored values do not hide it.
    if (radioHopDown(st, c.unit)) {
        if (first && (t == "m:8,200,200,1,2" || t == "k:8,200,200,1,2")) return answerText("Off");
        if (!first && t == "k:11,200,11") return answerText("1");
    }
    // The RX-level alarm: reading it resets it; "1" while the level is still low.
    if (t == "k:7,1,400,2") return answerText(get(v, t, "0"));
    if (first) {
        if (t == "k:6,5,1,100,1,1,2")
            return valuesFrame(v, t,
                               "7115750,7115750,17700000,17700000,24250000,24250000,"
                               "39438000,39438000,19700000,19700000,26450000,26450000",
                               4, c.moved);
        if (t == "k:6,5,1,100,2,4") return valuesFrame(v, t, "-10,-10,-5,-5,0,0,30,30,25,25,20,20", 2, c.moved);
        // The radio refuses a maximum TX power outside the range it reports for itself.
        if (const std::string head = "k:6,5,1,100,2,2,1,"; t.rfind(head, 0) == 0) {
            const std::string range = get(v, "m:6,5,1,100,2,2,1", "");
            char* end = nullptr;
            const double low = std::strtod(range.c_str(), &end);
            const std::size_t dots = range.find("...");
            if (end != range.c_str() && dots != std::string::npos) {
                const char* from = range.c_str() + dots + 3;
                const double high = std::strtod(from, &end);
                const double value = std::strtod(t.c_str() + head.size(), nullptr);
                if (end != from && (value < low || value > high)) return refuse('#');
            }
            return std::nullopt;
        }
        if (t == "k:7,1,200") return valuesFrame(v, t, "-45", 4, c.moved);
        // The radio's hop BER status is text, not the indoor unit's status frame.
        if (t == "k:7,200,1") return answerText(get(v, t, "0"));
        return std::nullopt;
    }
    if (t == "k:7,1,200") {
        const std::string text = get(v, t, "-52");
        Bytes raw;
        if (hexAnswer(text, raw)) return answerBytes(raw);
        Bytes level;
        pushBE(level, std::atoll(text.c_str()), 1);
        level.push_back(0);
        return answerFrame(level);
    }
    // The radio's own settings "k:6,200,<n>,0" share their shape with indoor-unit commands of
    // other handlers: the radio answers them itself.
    for (const char* n : {"1", "2", "4", "5", "8"}) {
        const std::string head = std::string("k:6,200,") + n + ",";
        if (t.rfind(head, 0) != 0) continue;
        const std::string rest = t.substr(head.size());
        if (rest == "0") return answerText(get(v, t, ""));
        if (rest.rfind("1,", 0) != 0 || rest.size() < 3) return refuse('?');
        if (st.protectionOn() && !st.rights) return refuse('!');
        std::string value = rest.substr(2);
        // The hop ID is written in hexadecimal and answered in decimal.
        if (n[0] == '4') {
            if (value.size() > 8 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return refuse('?');
            value = std::to_string(std::stoul(value, nullptr, 16));
        }
        v[head + "0"] = value;
        return done();
    }
    if (t == "k:11,200,5") {
        v["sim:noise-started"] = std::to_string(base::nowMs());
        return done();
    }
    if (t == "k:11,200,6") return noiseValues(v);
    if (t.rfind("k:11,200,1,", 0) == 0) {
        // Start (1), abort (2) or manual start (3) of the commissioning.
        const std::string what = t.substr(11);
        if (what != "1" && what != "2" && what != "3") return refuse('?');
        v["k:5,200,3,0"] = what == "2" ? "1" : "3";
        return done();
    }
    if (t == "m:11,200,1,4") {
        // The commissioning status text, blank-padded as the radio sends it.
        if (auto it = v.find(t); it != v.end()) return answerText(it->second);
        return answerText(get(v, "k:5,200,3,0", "0") == std::string("3") ? "Searching for the far end   "
                                                                          : "Not commissioned   ");
    }
    if (t.rfind("k:11,200,4,3,", 0) == 0) {
        v["k:11,200,4,2"] = t.substr(13);
        return done();
    }
    if (t.rfind("k:11,200,20,3,", 0) == 0) {
        const std::string spacing = t.substr(14);
        if (spacing != "1" && spacing != "2") return refuse('#');
        v["k:11,200,20,2"] = spacing;
        return done();
    }
    if (t == "m:11,2") {
        if (st.protectionOn() && !st.rights) return refuse('!');
        // The radio comes back with the future spacing and its channel table.
        const std::string spacing = get(v, "k:11,200,20,2", "1");
        v["k:11,200,20,1"] = spacing;
        v["k:6,200,14"] = spacing == "2" ? "40" : "20";
        v["sim:silent-until"] = std::to_string(base::nowMs() + kRestartMs);
        return Reply{Reply::Kind::AcceptedReset, {}};
    }
    return std::nullopt;
}

}  // namespace sim::handlers
