#include <cstdio>
#include <cstdlib>

#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

namespace {

// Releases below "3.00" answer the short record with a four-byte position.
bool shortRecords(const std::string& release) {
    int major = 0, minor = 0;
    if (std::sscanf(release.c_str(), "%d.%d", &major, &minor) < 1) return true;
    return major < 3;
}

}  // namespace

// "k:6,2,1,1": one record per unit: position, FE number, flags (1 installed, 2 present),
// type name blank-padded to 15 bytes.
std::optional<Reply> equipmentStructure(SimNode&, SimNode::State& st, const Command& c) {
    if (c.text != "k:6,2,1,1") return std::nullopt;
    if (c.unit != 0) return refuse('?');
    const std::size_t posBytes = shortRecords(st.values["k:4,24,3"]) ? 4 : 8;
    Bytes records;
    for (const Unit& u : st.units) {
        std::uint8_t path[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        // One byte per level ("131" -> 1,3,1), ended by a 0 byte.
        for (std::size_t i = 0; i < u.position.size() && i < posBytes - 1; ++i) {
            path[i] = static_cast<std::uint8_t>(u.position[i] - '0');
        }
        records.insert(records.end(), path, path + posBytes);
        records.push_back(static_cast<std::uint8_t>(u.feNumber));
        records.push_back(static_cast<std::uint8_t>((u.installed ? 1 : 0) | (u.present ? 2 : 0)));
        std::string name = u.typeName.substr(0, 15);
        name.resize(15, ' ');
        records.insert(records.end(), name.begin(), name.end());
    }
    Reply reply = answerFrame(records);
    // Malformed answers on request: "eqs.claim" puts another byte count in the frame,
    // "eqs.cut" keeps only that many bytes of the answer (an empty value turns either off).
    if (auto claim = st.values.find("eqs.claim"); claim != st.values.end() && !claim->second.empty() &&
                                                         reply.data.size() >= 4) {
        const int n = std::atoi(claim->second.c_str());
        reply.data[2] = static_cast<std::uint8_t>(n >> 8);
        reply.data[3] = static_cast<std::uint8_t>(n);
    }
    if (auto cut = st.values.find("eqs.cut"); cut != st.values.end() && !cut->second.empty()) {
        const std::size_t n = static_cast<std::size_t>(std::atoi(cut->second.c_str()));
        if (n < reply.data.size()) reply.data.resize(n);
    }
    return reply;
}

// "m:6,2,2,1" installs all; "m:6,2,2,2,<fe>" installs a present unit, "m:6,2,2,3,<fe>" uninstalls an installed one; the
// equipment structure then tells the new state.
std::optional<Reply> unitInstall(SimNode&, SimNode::State& st, const Command& c) {
    // "m:6,2,2,1": install every present unit and forget every absent one.
    if (c.text == "m:6,2,2,1") {
        if (c.unit != 0) return refuse('?');
        if (st.protectionOn() && !st.rights) return refuse('!');
        for (Unit& u : st.units) u.installed = u.present;
        return done();
    }
    const bool install = c.text.rfind("m:6,2,2,2,", 0) == 0;
    if (!install && c.text.rfind("m:6,2,2,3,", 0) != 0) return std::nullopt;
    char* end = nullptr;
    const long fe = std::strtol(c.text.c_str() + 10, &end, 10);
    if (c.unit != 0 || !end || *end != '\0' || end == c.text.c_str() + 10) return refuse('?');
    if (st.protectionOn() && !st.rights) return refuse('!');
    for (Unit& u : st.units) {
        if (u.feNumber != fe) continue;
        if (install && !u.present) return refuse('#');
        u.installed = install;
        return done();
    }
    return refuse('#');
}

}  // namespace sim::handlers
