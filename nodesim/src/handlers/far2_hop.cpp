// A hop carries traffic only while the radios at its two ends agree on the shared settings.
//
// Near values (unit 0):
//   "hop.<n>.pairs"   radio pairs of hop n, "<near fe>:<far fe>" separated by ';' ("3:3;6:6");
//                     without it the hop's settings are not compared
//   "hop.<n>.txdiff"  near TX frequency minus far TX frequency (kHz, 32-bit) at which a pair
//                     agrees; default 0
//   "hop.delay"       ms the hop needs to come back after its ends agree again or after a warm
//                     reset of one of its radios (default 5000), measured on the process clock
// A radio's "m:5,200,5,<v>" (far-end management setting) is taken and kept under "m:5,200,5,0".
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "base/Clock.h"
#include "nodesim/src/handlers/far2_handlers.h"
#include "nodesim/src/handlers/far_handlers.h"
#include "nodesim/src/handlers/radio_handlers.h"

namespace sim::handlers {

namespace {

const char* const kShared[] = {
    "k:6,5,1,100,4,0",    // interleaving
    "k:6,5,1,100,5,0",    // modulation
    "k:6,5,1,100,3,1,0",  // ALCQ
    "k:6,5,1,100,6,0",    // scrambler
};
const char* const kTxFrequency = "k:6,5,1,100,1,1,0";
// Writes of the shared settings: the radio retunes, the hop drops until the ends agree.
const char* const kSharedWrites[] = {"k:6,5,1,100,4,1,", "k:6,5,1,100,5,1,", "k:6,5,1,100,3,1,1,",
                                     "k:6,5,1,100,6,1,", "k:6,5,1,100,1,1,1,"};
const char* const kWarmReset = "m:6,5,1,100,5,2";

std::string get(const SimNode::State& st, const std::string& key, const std::string& fallback = "") {
    auto it = st.values.find(key);
    return it == st.values.end() ? fallback : it->second;
}

struct Pair {
    int nearFe;
    int farFe;
};

std::vector<Pair> pairsOf(const SimNode::State& st, int hop) {
    std::vector<Pair> pairs;
    std::stringstream ss(get(st, "hop." + std::to_string(hop) + ".pairs"));
    std::string p;
    while (std::getline(ss, p, ';')) {
        const std::size_t colon = p.find(':');
        if (colon == std::string::npos) continue;
        pairs.push_back({std::atoi(p.substr(0, colon).c_str()), std::atoi(p.substr(colon + 1).c_str())});
    }
    return pairs;
}

// A radio's value; the radio's factory values are filled first when it has none yet.
std::string nearValue(SimNode& node, SimNode::State& st, int fe, const std::string& key) {
    plugInDefaults(node, st, Command{key, fe, 0});
    auto* m = st.mapOf(key, fe);
    return m ? (*m)[key] : std::string();
}

std::string farValue(SimNode& far, int fe, const std::string& key) {
    far.process(Bytes(key.begin(), key.end()), fe);
    return far.value(key, fe).value_or("");
}

bool agree(SimNode& node, SimNode::State& st, int hop) {
    auto it = st.far.find(hop);
    if (it == st.far.end() || !it->second) return true;
    SimNode& far = *it->second;
    const auto txdiff = static_cast<std::uint32_t>(
        std::strtoul(get(st, "hop." + std::to_string(hop) + ".txdiff", "0").c_str(), nullptr, 10));
    for (const Pair& p : pairsOf(st, hop)) {
        for (const char* key : kShared)
            if (nearValue(node, st, p.nearFe, key) != farValue(far, p.farFe, key)) return false;
        const auto nearTx = static_cast<std::uint32_t>(
            std::strtoul(nearValue(node, st, p.nearFe, kTxFrequency).c_str(), nullptr, 10));
        const auto farTx = static_cast<std::uint32_t>(
            std::strtoul(farValue(far, p.farFe, kTxFrequency).c_str(), nullptr, 10));
        if (static_cast<std::uint32_t>(nearTx - farTx) != txdiff) return false;
    }
    return true;
}

std::string sinceKey(int hop) {
    return "sim:hop." + std::to_string(hop) + ".since";
}

// The hop is back when its ends agree and the delay since they agree (or since a reset) is over.
bool settledUp(SimNode& node, SimNode::State& st, int hop) {
    const std::string key = sinceKey(hop);
    if (!agree(node, st, hop)) {
        st.values[key] = "pending";
        return false;
    }
    auto it = st.values.find(key);
    if (it == st.values.end()) return true;
    const std::int64_t now = base::nowMs();
    if (it->second == "pending") it->second = std::to_string(now);
    const std::int64_t delay = std::atoll(get(st, "hop.delay", "5000").c_str());
    if (now - std::atoll(it->second.c_str()) < delay) return false;
    st.values.erase(key);
    return true;
}

void resetStarted(SimNode::State& st, int hop) {
    st.values[sinceKey(hop)] = std::to_string(base::nowMs());
}

bool sharedWrite(const std::string& command) {
    for (const char* head : kSharedWrites)
        if (command.rfind(head, 0) == 0) return true;
    return false;
}

// A command to a hop radio: a warm reset restarts the delay, a settings write takes the hop
// down until its ends agree.
void radioCommand(SimNode::State& st, int hop, const std::string& command) {
    if (command == kWarmReset)
        resetStarted(st, hop);
    else if (sharedWrite(command))
        st.values[sinceKey(hop)] = "pending";
}

}  // namespace

std::optional<Reply> hopSettings(SimNode& node, SimNode::State& st, const Command& c) {
    const std::string& t = c.text;
    // A radio takes the far-end management setting ("m:5,200,5,<v>") after a hop change.
    if (c.unit != 0 && c.unit != 126 && t.rfind("m:5,200,5,", 0) == 0 && t.size() > 10 && st.unit(c.unit)) {
        st.unitValues[c.unit]["m:5,200,5,0"] = t.substr(10);
        return done();
    }
    if (c.unit == 126 && t.rfind("k:20,0,", 0) == 0) {
        const int hop = std::atoi(t.c_str() + 7);
        if (t.find_first_not_of("0123456789", 7) != std::string::npos || !st.far.count(hop) ||
            hopDown(st, hop))
            return std::nullopt;  // the far-end manager answers it
        return settledUp(node, st, hop) ? done() : Reply{Reply::Kind::Busy, {}};
    }
    // A warm reset of a hop radio takes the hop down while the radio restarts.
    if (c.unit == 126 && t.rfind("k:20,1,", 0) == 0 && t.size() > 7) {
        const int hop = std::atoi(t.c_str() + 7);
        const std::size_t comma = t.find(',', 7);
        if (comma == std::string::npos) return std::nullopt;
        const int fe = std::atoi(t.c_str() + comma + 1);
        const std::size_t inner = t.find(',', comma + 1);
        if (inner == std::string::npos) return std::nullopt;
        for (const Pair& p : pairsOf(st, hop))
            if (p.farFe == fe) radioCommand(st, hop, t.substr(inner + 1));
        return std::nullopt;
    }
    if (c.unit == 0 || c.unit == 126 || (t.rfind("k:6,5,1,100,", 0) != 0 && t != kWarmReset))
        return std::nullopt;
    for (const auto& entry : st.far)
        for (const Pair& p : pairsOf(st, entry.first))
            if (p.nearFe == c.unit) radioCommand(st, entry.first, t);
    // A warm reset restarts the radio; it is no setting to keep.
    if (t == kWarmReset && st.unit(c.unit)) return done();
    return std::nullopt;
}

}  // namespace sim::handlers
