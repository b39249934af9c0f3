#include <cstdlib>
#include <sstream>
#include <vector>

#include "nodesim/src/handlers/family_handlers.h"
#include "nodesim/src/handlers/far_handlers.h"

namespace sim::handlers {

namespace {

std::vector<int> numbers(const std::string& text) {
    std::vector<int> out;
    std::stringstream s(text);
    std::string field;
    while (std::getline(s, field, ',')) out.push_back(std::atoi(field.c_str()));
    return out;
}

// "raw:" and hex byte pairs: the answer exactly as given, for malformed replies.
std::optional<Bytes> raw(const std::string& text) {
    if (text.rfind("raw:", 0) != 0) return std::nullopt;
    Bytes b;
    for (std::size_t i = 4; i + 1 < text.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return b;
}

std::string stored(SimNode::State& st, const std::string& key, int unit, const char* fallback) {
    if (auto* m = st.mapOf(key, unit)) return (*m)[key];
    return fallback;
}

}  // namespace

std::optional<Reply> familyStatus(SimNode&, SimNode::State& st, const Command& c) {
    if (c.text == "k:7,200,1") {
        // Active indoor unit, transmitter and receiver state, e.g. "1,1,1".
        // One shape, asked directly or through a hop: the binary frame.
        const std::string v = stored(st, c.text, c.unit, "1,1,1");
        if (auto b = raw(v)) return answerBytes(*b);
        const auto n = numbers(v);
        Bytes b;
        for (int i = 0; i < 3; ++i)
            b.push_back(static_cast<std::uint8_t>(i < static_cast<int>(n.size()) ? n[i] : 9));
        // Moved: the other indoor unit active, each state the other way.
        if (c.moved) {
            b[0] = b[0] == 1 ? 2 : b[0] == 2 ? 1 : b[0];
            for (std::size_t i = 1; i < b.size(); ++i) b[i] ^= 1;
        }
        return ownMove(answerFrame(b));
    }
    if (c.text.rfind("k:7,200,1,", 0) != 0) return std::nullopt;
    if (c.unit != 0) {
        const Unit* u = st.unit(c.unit);
        if (!u || !u->present) return refuse('?');
    }
    // Connection, in use, RX lock, RX AIS, LED and AFMM, e.g. "1,1,1,0,1,0".
    const std::string v = stored(st, c.text, c.unit, "1,1,1,0,1,0");
    if (auto b = raw(v)) return answerBytes(*b);
    std::vector<int> states = numbers(v);
    // The bus to the radio of a down hop stays connected and in use, but its receiver has lost
    // lock and gets AIS.
    if (const Unit* u = st.unit(c.unit); u && states.size() >= 4) {
        const std::string radio = radioOnBus(u->position, std::atoi(c.text.c_str() + 10));
        const int hop = radio.empty() ? 0 : hopOfRadio(st, radio);
        if (hop && hopDown(st, hop)) {
            states[2] = 0;
            states[3] = 1;
        }
    }
    Bytes records;
    // Moved: each state the other way.
    for (int x : states) records.push_back(static_cast<std::uint8_t>(c.moved ? x ^ 1 : x));
    return ownMove(answerFrame(records));
}

}  // namespace sim::handlers
