#include <gtest/gtest.h>

#include "nodesim/src/SimNode.h"
#include "nodesim/src/handlers/sw_banks.h"

namespace {

sim::Reply reply(sim::SimNode& n, const std::string& cmd, int unit) {
    return n.process(sim::Bytes(cmd.begin(), cmd.end()), unit);
}

std::string text(const sim::Reply& r) {
    return std::string(r.data.begin(), r.data.end());
}

// The record a "k:11,1,1,2,n" answer carries: status and activity words.
std::pair<int, int> stateOf(sim::SimNode& n, int unit, int record) {
    const sim::Reply r = reply(n, "k:11,1,1,2," + std::to_string(record), unit);
    EXPECT_EQ(r.data.size(), 4u + 140u + 1u);
    if (r.data.size() < 16) return {-1, -1};
    return {r.data[4 + 7], r.data[4 + 11]};
}

// The release name a "k:11,1,200,10,1,<bank>" read answers.
std::string releaseOf(sim::SimNode& n, int unit, int bank) {
    return text(reply(n, "k:11,1,200,10,1," + std::to_string(bank), unit));
}

TEST(SimSoftwareBanks, OperationsKeepTheirStateAcrossCommands) {
    auto node = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(node);
    EXPECT_EQ(stateOf(*node, 2, 0), std::make_pair(0, 0));  // running release
    EXPECT_EQ(stateOf(*node, 2, 1), std::make_pair(0, 2));
    EXPECT_EQ(text(reply(*node, "k:11,1,1,2,2", 2)), "?");  // banks 0 and 1 only

    struct Step {
        const char* command;
        const char* answer;
    } steps[] = {
        {"m:11,1,3,0", "#"},        // the running release stays
        {"m:11,1,3,2", "?"},        // no such bank
        {"m:11,1,5,2", "?"},
        {"m:11,1,2,1,1", "\r"},     // pending until the reset
        {"m:11,1,4,1,1,Lab 1", "\r"},
    };
    for (const auto& s : steps) EXPECT_EQ(text(reply(*node, s.command, 2)), s.answer) << s.command;
    EXPECT_EQ(stateOf(*node, 2, 1), std::make_pair(0, 1));
    const sim::Reply rec = reply(*node, "k:11,1,1,2,1", 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data.data()) + 4 + 44), "Lab 1");

    EXPECT_EQ(reply(*node, "m:11,2", 2).kind, sim::Reply::Kind::AcceptedReset);
    EXPECT_EQ(stateOf(*node, 2, 0), std::make_pair(0, 2));
    EXPECT_EQ(stateOf(*node, 2, 1), std::make_pair(0, 0));
    EXPECT_EQ(text(reply(*node, "m:11,1,3,0", 2)), "\r");
    EXPECT_EQ(stateOf(*node, 2, 0), std::make_pair(2, 2));
    const Step onEmpty[] = {
        {"m:11,1,5,0", "#"},    // nothing to validate in an empty bank
        {"m:11,1,2,1,0", "#"},  // nor to activate
        {"m:11,1,4,1,0,x", "#"},
    };
    for (const auto& s : onEmpty) EXPECT_EQ(text(reply(*node, s.command, 2)), s.answer) << s.command;
    EXPECT_EQ(stateOf(*node, 2, 0), std::make_pair(2, 2));
    EXPECT_EQ(text(reply(*node, "m:11,1,3,1", 9)), "?");  // no such unit
}

TEST(SimSoftwareBanks, EachBankHasItsOwnReleaseNameThatFollowsItsContent) {
    auto node = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(node);
    // As the profile gives them; a bank that holds nothing has none.
    EXPECT_EQ(releaseOf(*node, 1, 0), "R4A07");
    EXPECT_EQ(releaseOf(*node, 1, 1), "R3C02");
    EXPECT_EQ(releaseOf(*node, 2, 1), "R1B04");
    EXPECT_EQ(releaseOf(*node, 1, 2), "?");
    // Asked with the K option the name comes framed, zero-ended.
    const sim::Reply framed = node->process(sim::Bytes{'k', ':', '1', '1', ',', '1', ',', '2', '0', '0', ',', '1', '0',
                                                       ',', '1', ',', '1'},
                                            1, 0, true);
    EXPECT_EQ(text(framed), std::string("\x02" "1\x00\x06R3C02\x00\x03", 11));
    sim::SimNode& far = *node->farNode(1);
    EXPECT_EQ(releaseOf(far, 3, 0), "R5A02");
    EXPECT_EQ(releaseOf(far, 3, 1), "Not Available");
    EXPECT_EQ(stateOf(far, 3, 1), std::make_pair(2, 2));

    // The bank list names the running bank; it moves with an activation and a reset.
    auto activeIn = [&](int unit) {
        const sim::Reply r = reply(*node, "k:11,1,1,1", unit);
        EXPECT_EQ(r.data.size(), 4u + 2 * 140u + 1u);
        for (std::size_t at = 4; at + 140 <= r.data.size(); at += 140)
            if (r.data[at + 8] == 0 && r.data[at + 9] == 0 && r.data[at + 10] == 0 && r.data[at + 11] == 0)
                return static_cast<int>(r.data[at + 3]);
        return -1;
    };
    EXPECT_EQ(activeIn(1), 0);
    EXPECT_EQ(text(reply(*node, "m:11,1,2,1,1", 1)), "\r");
    EXPECT_EQ(reply(*node, "m:11,2", 1).kind, sim::Reply::Kind::AcceptedReset);
    EXPECT_EQ(activeIn(1), 1);
    EXPECT_EQ(releaseOf(*node, 1, 1), "R3C02");  // an activation keeps the names where they were

    // Erase takes the name away; a copy brings the source's.
    EXPECT_EQ(text(reply(*node, "m:11,1,3,0", 1)), "\r");
    EXPECT_EQ(releaseOf(*node, 1, 0), "Not Available");
    EXPECT_EQ(text(reply(*node, "m:11,1,3,1", 2)), "\r");
    EXPECT_EQ(text(reply(*node, "m:11,1,200,2,0,0,2", 3)), "\r");  // unit 3's running bank to unit 2
    for (int i = 0; i < 10 && reply(*node, "k:11,1,200,1", 3).data[4 + 7] != 1; ++i) {
    }
    EXPECT_EQ(releaseOf(*node, 2, 1), "R5A02");
    EXPECT_EQ(releaseOf(*node, 2, 0), "R2A01");
}

// What a bank's record says agrees with the rest of the node: its program id is the unit's software
// product code, its version the release the node names for that bank.
TEST(SimSoftwareBanks, ARecordsProgramIdAndVersionAgreeWithTheUnitAndItsReleaseName) {
    auto node = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(node);
    auto field = [](const sim::Reply& r, std::size_t at) {
        return std::string(reinterpret_cast<const char*>(r.data.data()) + 4 + at);
    };
    int checked = 0;
    for (sim::SimNode* n : {node.get(), node->farNode(1)}) {
        ASSERT_NE(n, nullptr);
        for (int unit : {1, 2, 3, 4}) {
            const std::string code = text(reply(*n, "k:4,20,4", unit));
            for (int bank : {0, 1}) {
                const sim::Reply r = reply(*n, "k:11,1,1,2," + std::to_string(bank), unit);
                if (r.data.size() != 4u + 140u + 1u) continue;  // no such unit here
                if (stateOf(*n, unit, bank).first == 2) continue;  // an empty bank holds neither
                SCOPED_TRACE("unit " + std::to_string(unit) + " bank " + std::to_string(bank));
                EXPECT_EQ(field(r, 12), code);
                EXPECT_EQ(field(r, 28), releaseOf(*n, unit, bank));
                ++checked;
            }
        }
    }
    EXPECT_GE(checked, 8);
}

TEST(SimSoftwareBanks, CopyMovesOnWithEachPollAndAbortLeavesTheDestinationEmpty) {
    auto node = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(node);
    auto poll = [&] {
        const sim::Reply r = reply(*node, "k:11,1,200,1", 2);
        EXPECT_EQ(r.data.size(), 4u + 20u + 1u);
        return std::make_pair(static_cast<int>(r.data[4 + 7]), static_cast<int>(r.data[4 + 11]));
    };
    EXPECT_EQ(poll(), std::make_pair(1, 0));
    // Every bank of unit 3 holds a release: nowhere to copy to.
    EXPECT_EQ(text(reply(*node, "m:11,1,200,2,1,0,3", 2)), "#");
    EXPECT_EQ(text(reply(*node, "m:11,1,3,1", 3)), "\r");
    EXPECT_EQ(text(reply(*node, "m:11,1,200,2,1,0,3", 2)), "\r");  // bank 1 of unit 2 into unit 3's empty bank
    EXPECT_EQ(text(reply(*node, "m:11,1,200,2,1,0,3", 2)), "#");   // one copy at a time
    EXPECT_EQ(poll(), std::make_pair(2, 1));
    EXPECT_EQ(poll(), std::make_pair(2, 2));
    EXPECT_EQ(poll(), std::make_pair(2, 3));
    EXPECT_EQ(poll(), std::make_pair(1, 0));  // done
    EXPECT_EQ(stateOf(*node, 3, 1), std::make_pair(0, 2));

    EXPECT_EQ(text(reply(*node, "m:11,1,3,1", 3)), "\r");
    EXPECT_EQ(text(reply(*node, "m:11,1,200,2,0,0,3", 2)), "\r");
    EXPECT_EQ(poll(), std::make_pair(2, 1));
    EXPECT_EQ(text(reply(*node, "m:11,1,200,3", 2)), "\r");
    EXPECT_EQ(poll(), std::make_pair(1, 0));
    EXPECT_EQ(stateOf(*node, 3, 1), std::make_pair(2, 2));
}

// Bank 0 is a bank like the other: an erased bank 0 is where a copy lands.
TEST(SimSoftwareBanks, ACopyLandsInAnErasedBankZero) {
    auto node = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(node);
    EXPECT_EQ(text(reply(*node, "m:11,1,2,1,1", 3)), "\r");
    EXPECT_EQ(reply(*node, "m:11,2", 3).kind, sim::Reply::Kind::AcceptedReset);
    EXPECT_EQ(text(reply(*node, "m:11,1,3,0", 3)), "\r");
    EXPECT_EQ(text(reply(*node, "m:11,1,200,2,1,0,3", 2)), "\r");
    for (int i = 0; i < 10 && reply(*node, "k:11,1,200,1", 2).data[4 + 7] != 1; ++i) {
    }
    EXPECT_EQ(stateOf(*node, 3, 0), std::make_pair(0, 2));
    EXPECT_EQ(releaseOf(*node, 3, 0), releaseOf(*node, 2, 1));
}

TEST(SimSoftwareBanks, ProfileReleasesAreCheckedWhenLoaded) {
    for (const char* releases : {R"(["", "R1A"])", R"(["R3A", "R2A", "R1A"])"}) {
        std::string error;
        EXPECT_FALSE(sim::SimNode::fromJsonText(std::string(R"({"units": [{"position": "1", "fe": 1, "type": "ORVU 19",
            "releases": )") + releases + "}]}",
                                                &error))
            << releases;
        EXPECT_NE(error.find("releases"), std::string::npos) << error;
    }
}

}  // namespace
