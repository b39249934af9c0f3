#include <cstdlib>
#include <sstream>
#include <vector>

#include "nodesim/src/handlers/diag_handlers.h"

namespace sim::handlers {

namespace {

struct Entry {
    int subBlock = 0, state = 0, code = 0;
    unsigned long long time = 0;
    std::string text;
};

std::string& historyOf(SimNode::State& st, int unit) {
    return unit == 0 ? st.values["sim:faults"] : st.unitValues[unit]["sim:faults"];
}

std::vector<Entry> parse(const std::string& text) {
    std::vector<Entry> out;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::stringstream f(line);
        std::string part;
        Entry e;
        std::getline(f, part, ',');
        e.subBlock = std::atoi(part.c_str());
        std::getline(f, part, ',');
        e.state = std::atoi(part.c_str());
        std::getline(f, part, ',');
        e.code = std::atoi(part.c_str());
        std::getline(f, part, ',');
        e.time = std::strtoull(part.c_str(), nullptr, 10);
        std::getline(f, e.text);
        out.push_back(e);
    }
    return out;
}

// Decimal fields after a prefix; false when one is no number.
bool fields(const std::string& text, const std::string& prefix, std::vector<unsigned long long>& out) {
    if (text.rfind(prefix, 0) != 0) return false;
    std::stringstream s(text.substr(prefix.size()));
    std::string part;
    while (std::getline(s, part, ',')) {
        char* end = nullptr;
        out.push_back(std::strtoull(part.c_str(), &end, 10));
        if (part.empty() || *end != '\0') return false;
    }
    return true;
}

}  // namespace

std::optional<Reply> faultHistory(SimNode&, SimNode::State& st, const Command& c) {
    const bool page = c.text.rfind("k:13,4,", 0) == 0, text = c.text.rfind("k:6,6,1,", 0) == 0;
    if (!page && !text && c.text != "k:13,1") return std::nullopt;
    std::vector<unsigned long long> f;
    // Other commands of the same prefixes (item writes) are not the history's.
    if (page && (!fields(c.text, "k:13,4,", f) || f.size() != 3)) return std::nullopt;
    if (text && (!fields(c.text, "k:6,6,1,", f) || f.size() != 3 || f[2] != 1)) return std::nullopt;
    if (c.unit != 0) {
        const Unit* u = st.unit(c.unit);
        if (!u || !u->present) return refuse('?');
    }
    std::string& history = historyOf(st, c.unit);
    if (c.text == "k:13,1") {
        history.clear();
        return done();
    }
    if (page) {
        std::vector<Entry> newer;
        for (const Entry& e : parse(history))
            if (f[2] == 0 || e.time > f[2]) newer.push_back(e);
        Bytes records;
        for (std::size_t i = f[0]; i < newer.size() && i < f[0] + f[1]; ++i) {
            const Entry& e = newer[i];
            records.push_back(static_cast<std::uint8_t>(e.subBlock));
            records.push_back(static_cast<std::uint8_t>(e.state));
            records.push_back(static_cast<std::uint8_t>(e.code >> 8));
            records.push_back(static_cast<std::uint8_t>(e.code));
            for (int b = 7; b >= 0; --b) records.push_back(static_cast<std::uint8_t>(e.time >> (8 * b)));
        }
        if (records.empty()) return done();
        return answerFrame(records);
    }
    for (const Entry& e : parse(history)) {
        if (e.subBlock != static_cast<int>(f[0]) || e.code != static_cast<int>(f[1])) continue;
        const std::string t = e.text.empty() ? "Fault " + std::to_string(e.code) : e.text;
        return answerFrame(Bytes(t.begin(), t.end()));
    }
    return refuse('#');
}

}  // namespace sim::handlers
