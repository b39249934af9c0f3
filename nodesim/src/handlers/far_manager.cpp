#include <cstdlib>
#include <sstream>
#include <string>

#include "nodesim/src/handlers/far_handlers.h"

namespace sim::handlers {

namespace {

// The numbers after prefix, separated by commas; false when one is not a number of base.
bool fields(const std::string& text, std::size_t from, int base, std::vector<long>& out) {
    out.clear();
    std::stringstream ss(text.substr(from));
    std::string f;
    while (std::getline(ss, f, ',')) {
        if (f.empty() || f.size() > 6) return false;
        char* end = nullptr;
        const long v = std::strtol(f.c_str(), &end, base);
        if (*end) return false;
        out.push_back(v);
    }
    return true;
}

SimNode* farOf(SimNode::State& st, int hop) {
    auto it = st.far.find(hop);
    return it == st.far.end() ? nullptr : it->second.get();
}

// What "k:20,4,<hop>" answers while the hop is down or leads nowhere: no tarvex 0 to 3.
constexpr const char* kNoManagedTarvex = "255";

}  // namespace

bool hopDown(const SimNode::State& st, int hop) {
    auto it = st.values.find("hop." + std::to_string(hop) + ".down");
    return it != st.values.end() && it->second == "1";
}

int hopOfRadio(const SimNode::State& st, const std::string& position) {
    // The outdoor-unit slot: "<iu>6" and "<iu>7" on an indoor unit's buses, "<iu>3<n>" behind
    // its TV plug-in (OU3 and OU4; indoor unit B's as 0x41, 0x42).
    int slot = 0;
    if (position.size() == 2 && (position[0] == '1' || position[0] == '2') &&
        (position[1] == '6' || position[1] == '7'))
        slot = (position[0] - '0') * 16 + (position[1] - '0');
    else if (position.size() == 3 && (position[0] == '1' || position[0] == '2') && position[1] == '3' &&
             (position[2] == '1' || position[2] == '2'))
        slot = (position[0] == '1' ? 0x30 : 0x40) + (position[2] - '0');
    auto it = st.values.find("k:6,5,72,200,2,0");
    const int protection = it != st.values.end() ? std::atoi(it->second.c_str()) : 1;
    switch (slot) {
        case 0x16:
        case 0x26:
            return 1;
        case 0x17:
        case 0x27:
            return protection == 2 ? 1 : 2;
        case 0x31:
        case 0x41:
            return protection == 2 ? 2 : 3;
        case 0x32:
        case 0x42:
            return protection == 2 ? 3 : 4;
        default:
            return 0;
    }
}

bool radioHopDown(const SimNode::State& st, int fe) {
    const Unit* u = st.unit(fe);
    if (!u) return false;
    const int hop = hopOfRadio(st, u->position);
    return hop && hopDown(st, hop);
}

std::string radioOnBus(const std::string& unitPosition, int bus) {
    if (unitPosition.size() == 1 && (bus == 1 || bus == 2)) return unitPosition + (bus == 1 ? "6" : "7");
    if (unitPosition.size() == 2 && unitPosition[1] == '3' && (bus == 3 || bus == 4))
        return unitPosition + (bus == 3 ? "1" : "2");
    return {};
}

std::optional<Reply> farManager(SimNode&, SimNode::State& st, const Command& c) {
    if (c.unit != 126 || c.text.rfind("k:20,", 0) != 0) return std::nullopt;
    std::vector<long> f;
    if (c.text.rfind("k:20,4,", 0) == 0 || c.text.rfind("k:20,0,", 0) == 0) {
        if (!fields(c.text, 7, 10, f) || f.size() != 1) return refuse('?');
        const int hop = static_cast<int>(f[0]);
        const bool up = farOf(st, hop) && !hopDown(st, hop);
        if (c.text[5] == '0') return up ? done() : Reply{Reply::Kind::Busy, {}};
        // A hop that is down (or leads nowhere) has no managed tarvex: the node answers a number no
        // tarvex has, not a refusal.
        if (!up) return answerText(kNoManagedTarvex);
        auto it = st.values.find(c.text);
        return answerText(it != st.values.end() ? it->second : "0");
    }
    if (c.text.rfind("k:20,2,", 0) == 0) {
        // A name given to this very command wins over the far node's own.
        if (auto* m = st.mapOf(c.text, c.unit)) return answerText((*m)[c.text]);
        // hop (decimal), 71, far unit and sub-block (hexadecimal)
        const std::size_t comma = c.text.find(',', 7);
        if (comma == std::string::npos) return refuse('?');
        std::vector<long> hop;
        if (!fields(c.text.substr(0, comma), 7, 10, hop) || hop.size() != 1) return refuse('?');
        if (!fields(c.text, comma + 1, 16, f) || f.size() != 3 || f[0] != 0x71) return refuse('?');
        SimNode* far = farOf(st, static_cast<int>(hop[0]));
        if (!far) return refuse('#');
        // The far node can't be asked over a down hop: no answer comes back.
        if (hopDown(st, static_cast<int>(hop[0]))) return Reply{Reply::Kind::Silence, {}};
        // The far node names its sub-block as it does for its own data-link request; the name comes
        // back as a binary frame.
        const Reply own = far->processDatalink(
            Bytes{0x71, static_cast<std::uint8_t>(f[1]), static_cast<std::uint8_t>(f[2])}, 0);
        if (own.kind != Reply::Kind::Answer || own.data.size() == 1) return refuse('#');
        return answerFrame(own.data);
    }
    return std::nullopt;
}

std::optional<Reply> femType(SimNode&, SimNode::State& st, const Command& c) {
    if (c.unit != 126 || c.text != "m:4,1") return std::nullopt;
    auto it = st.values.find("fem.type");
    return answerText(it != st.values.end() ? it->second : "FEM");
}


}  // namespace sim::handlers
