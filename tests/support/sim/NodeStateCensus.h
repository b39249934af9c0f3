// The census of the states the program puts on a node, shared by its rows in every test program:
// what the simulated node holds for a step only, read whole (near node and far nodes), and what the
// node does with a set or a release.
#pragma once
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "nodesim/src/SimNode.h"

namespace censustest {

// What a node holds for a step only, keyed "hop <n> unit <fe>: <key>": a control, loop or LED colour
// held until its timeout, a running internal test, a diagnostic test, monitoring or signal quality
// mode, a unit in oscillator calibration, a radio in receive only, a bus powered by the bus scan.
inline std::set<std::string> heldOn(sim::SimNode& node, int hop) {
    auto starts = [](const std::string& key, const char* head) { return key.rfind(head, 0) == 0; };
    std::set<std::string> held;
    for (const auto& [place, value] : node.allValues()) {
        const std::string& key = place.second;
        const bool on = starts(key, "sim:until:") || starts(key, "sim:test.until:") ||
                        ((key == "sim:prbs" || key == "sim:loop") && value == "on") ||
                        (key == "sim:monitoring" && !value.empty() && value != "off") ||
                        (key == "sim:sq.on" && value == "1") || (key == "sim:osc:active" && value == "1") ||
                        (key == "k:5,200,3,0" && value == "1") ||
                        (starts(key, "k:6,5,") && key.size() >= 13 && key.compare(key.size() - 6, 6, ",200,2") == 0 &&
                         value == "1");
        if (on) held.insert("hop " + std::to_string(hop) + " unit " + std::to_string(place.first) + ": " + key);
    }
    return held;
}

// The node's own settings whose keys begin with prefix ("k:6," its configuration), by unit, read whole.
inline std::map<std::pair<int, std::string>, std::string> settingsUnder(sim::SimNode& node,
                                                                        const std::string& prefix) {
    std::map<std::pair<int, std::string>, std::string> out;
    for (const auto& [place, value] : node.allValues())
        if (place.second.rfind(prefix, 0) == 0) out.emplace(place, value);
    return out;
}

inline std::set<std::string> heldStates(sim::SimNode& near) {
    std::set<std::string> held = heldOn(near, 0);
    for (int hop = 1; hop <= 4; ++hop)
        if (sim::SimNode* far = near.farNode(hop)) held.merge(heldOn(*far, hop));
    return held;
}

inline std::string listed(const std::set<std::string>& s) {
    std::string out;
    for (const std::string& e : s) out += "\n  " + e;
    return out.empty() ? " nothing" : out;
}

// What the node does with a set or a release: answers it, takes it and loses the answer, never
// sees it (the link down a moment), refuses it ('#', or '?' as a command it does not take), or is
// not asked.
enum class Node { Answers, LosesTheAnswer, Silent, Refuses, RefusesAsIllegal, NotAsked };

inline const char* nodeName(Node n) {
    switch (n) {
        case Node::Answers: return "Answered";
        case Node::LosesTheAnswer: return "AnswerLost";
        case Node::Silent: return "Unanswered";
        case Node::Refuses: return "Refused";
        case Node::RefusesAsIllegal: return "RefusedAsIllegal";
        case Node::NotAsked: return "None";
    }
    return "";
}

// Makes the node do n with the commands that start with pattern ("*" every command), from the
// (after + 1)th such command on, until clearFaults.
inline void behave(sim::SimNode& node, Node n, const std::string& pattern = "*", int after = 0) {
    if (n == Node::LosesTheAnswer) node.injectFault(pattern, sim::Fault::AnswerLost, -1, 0, after);
    if (n == Node::Silent) node.injectFault(pattern, sim::Fault::Silence, -1, 0, after);
    if (n == Node::Refuses) node.injectFault(pattern, sim::Fault::RefuseFunctional, -1, 0, after);
    if (n == Node::RefusesAsIllegal) node.injectFault(pattern, sim::Fault::RefuseIllegal, -1, 0, after);
}

// The release did not reach the node's state: the state stays for the road to meet.
inline bool releaseNotTaken(Node release) {
    return release == Node::Silent || release == Node::Refuses || release == Node::RefusesAsIllegal;
}

// The sets and releases every state is crossed with.
inline const std::vector<Node>& censusSets() {
    static const std::vector<Node> sets{Node::Answers, Node::LosesTheAnswer};
    return sets;
}
inline const std::vector<Node>& censusReleases() {
    static const std::vector<Node> releases{Node::NotAsked, Node::Answers, Node::Silent, Node::LosesTheAnswer,
                                            Node::Refuses};
    return releases;
}

// Whether any of the texts the user was shown holds part.
inline bool toldOf(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

// The end of a row. A release the node never took left the state for the road to meet; afterwards a
// node that answers holds what it held before the set, and what a silent one may still hold is named
// to the user (told holds part).
inline void expectRoadEnd(sim::SimNode& near, const std::set<std::string>& before,
                          const std::set<std::string>& atRoad, bool releaseNotTaken, bool linkLost,
                          const std::vector<std::string>& told, const std::string& part) {
    if (releaseNotTaken) EXPECT_NE(atRoad, before) << "the release left nothing on the node";
    const std::set<std::string> after = heldStates(near);
    std::string all;
    for (const std::string& t : told) all += t + "\n--\n";
    const std::string held = "held before:" + listed(before) + "\nwhen the road began:" + listed(atRoad) +
                             "\nnow:" + listed(after) + "\ntold:\n" + all;
    if (!linkLost) {
        EXPECT_EQ(after, before) << held;
    } else if (after != before) {
        EXPECT_TRUE(toldOf(told, part)) << part << " not told\n" << held;
    }
}

}  // namespace censustest
