#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <regex>
#include <sstream>

#include "CutLink.h"
#include "ScriptedLink.h"
#include "cross-connections/core/CcoCore.h"
#include "cross-connections/core/CcoStorageBlock.h"
#include "cross-connections/core/CcoWindowLogic.h"
#include "ovra/OvraCore.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace {

using ccotest::conn;
using ccotest::CutLink;

struct OfflineLinkEnv : CcoEnvironment {
    CQel* Model() override { return nullptr; }
    COvraCore* Link() override { return nullptr; }
    int ConnectionState() override { return 2; }
};

// The node's banks as it keeps them: id -> name, and the active id.
struct NodeBanks {
    std::map<int, std::string> names;
    int active = -1;
    bool HasUnnamed() const {
        for (const auto& [id, name] : names)
            if (name.empty()) return true;
        return false;
    }
};

NodeBanks nodeBanks(sim::SimNode& node) {
    NodeBanks b;
    std::istringstream rows(node.value("sim:cco:banks").value_or(""));
    for (std::string row; std::getline(rows, row);) {
        if (row.empty()) continue;
        const auto first = row.find(';'), second = row.find(';', first + 1);
        b.names[std::stoi(row.substr(0, first))] = second == std::string::npos ? "" : row.substr(second + 1);
    }
    b.active = std::stoi(node.value("sim:cco:active").value_or("-1"));
    return b;
}

// The connection rows of a bank without their serial numbers.
std::string nodeConnections(sim::SimNode& node, int bank) {
    std::istringstream rows(node.value("sim:cco:conn:" + std::to_string(bank)).value_or(""));
    std::string out;
    for (std::string row; std::getline(rows, row);)
        if (!row.empty()) out += row.substr(row.find(';') + 1) + "\n";
    return out;
}

void loadModel(CCCOCore& core, const CcoStorage& s) {
    core.Reset();
    const auto bytes = EncodeCcoStorage(s);
    ASSERT_EQ(core.NodeFileIF().SetStorageData(bytes.data(), static_cast<unsigned>(bytes.size())), 0);
    ASSERT_EQ(core.LoadFromStorage(), 0);
}

// No sentence of the message states as fact a bank the node does not run, and a bank it names as
// possible includes the one the node runs.
void expectNoFalseFact(const std::string& said, int nodeRuns, const std::string& what) {
    std::smatch m;
    static const std::regex fact(R"(runs (?:cross-connection|the unnamed scratch) bank (\d))");
    for (auto it = std::sregex_iterator(said.begin(), said.end(), fact); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(std::stoi((*it)[1]) - 1, nodeRuns) << what << ": " << said;
    }
    static const std::regex either(R"(may run either [a-z -]*bank (\d) or [a-z -]*bank (\d))");
    if (std::regex_search(said, m, either)) {
        EXPECT_TRUE(std::stoi(m[1]) - 1 == nodeRuns || std::stoi(m[2]) - 1 == nodeRuns)
            << what << ": " << said;
    }
}

const CCCConnection kOld = conn(16, 17, 17, 1, "old");
const CCCConnection kNew = conn(16, 18, 17, 2, "new");

struct CutWrite : ::testing::Test {
    testsupport::ScopedFakeClock clock;  // the connection write waits between its reopen attempts
    testsupport::SimLink sim{"pelta_single"};
    sim::SimNode& node = sim.node();
    OfflineLinkEnv env;
    CCCOCore core{env, 1};
    std::atomic<bool> goOn{true};
    std::atomic<int> position{0};

    void SeedNode(const std::string& banks, int active) {
        node.setValue("sim:cco:banks", banks);
        node.setValue("sim:cco:active", std::to_string(active));
        node.setValue("sim:cco:conn:0", "1;16;17;17;1;old\n");
    }
};

// The node runs bank 0 "Day"; the user's new connection replaces it through scratch bank 1 (shown as
// bank 2). The cable is pulled right after each write command in turn and stays out: the message
// states no bank as running that the node does not run and names the scratch bank the node may hold;
// once reconnected, the read finds that bank, drops it with the user's consent and the node ends on
// "Day" with what it ran, and then with the user's connection.
TEST_F(CutWrite, EveryCutPointIsToldTruthfullyAndTheReadAfterwardsClearsTheScratchBank) {
    const CcoStorage intended{1, 0, {{0, "Day", {kNew}}}};
    {
        SeedNode("0;0;Day\n", 0);
        CutLink whole(sim.core(), 0);
        core.SetLinkSource(&whole);
        loadModel(core, intended);
        ASSERT_EQ(core.SendToNode(goOn, position), 0);
        ASSERT_EQ(whole.Writes(), 10);  // the table below cuts after every one of them
    }
    const struct Case {
        int k;
        const char* command;
        const char* says;  // what the message says of the running bank ("" nothing)
    } cases[] = {
        {1, "k:14,6,1,8", ""},
        {2, "k:14,6,1,9", ""},
        {3, "k:14,6,1,3", "may run either cross-connection bank 1 or the unnamed scratch bank 2"},
        {4, "k:14,6,1,5", "may run either cross-connection bank 1 or the unnamed scratch bank 2"},
        {5, "k:14,6,1,16", "may run either cross-connection bank 1 or the unnamed scratch bank 2"},
        {6, "k:14,6,1,3", "may run either cross-connection bank 1 or the unnamed scratch bank 2"},
        {7, "k:14,6,1,4", "The node runs cross-connection bank 1."},
        {8, "k:14,6,1,4", ""},
        {9, "k:14,6,1,4", ""},
        {10, "k:14,6,1,4", ""},
    };
    int leftBehind = 0;
    for (const Case& c : cases) {
        const std::string what = "cut after write " + std::to_string(c.k);
        SeedNode("0;0;Day\n", 0);
        node.setValue("sim:cco:conn:1", "");
        CutLink cut(sim.core(), c.k);
        core.SetLinkSource(&cut);
        loadModel(core, intended);
        EXPECT_LT(core.SendToNode(goOn, position), 0) << what;
        EXPECT_EQ(cut.CutCommand(), c.command) << what;
        const NodeBanks after = nodeBanks(node);
        const std::string said = CcoSendFailedText(core);
        expectNoFalseFact(said, after.active, what);
        if (*c.says) {
            EXPECT_NE(said.find(c.says), std::string::npos) << what << ": " << said;
        } else {
            EXPECT_EQ(said.find("runs"), std::string::npos) << what << ": " << said;
        }
        // A scratch bank left in the node is named.
        if (after.HasUnnamed()) {
            ++leftBehind;
            EXPECT_NE(said.find("unnamed scratch bank 2"), std::string::npos) << what << ": " << said;
        }

        // Reconnected, the window reads the node again.
        cut.Reconnect();
        core.Reset();
        ASSERT_GE(core.ReadFromNode(goOn, position), 0) << what;
        const std::string question = CcoUnnamedBankQuestion(core);
        EXPECT_EQ(!question.empty(), after.HasUnnamed()) << what << ": " << question;
        if (after.HasUnnamed()) {
            const bool scratchRuns = after.active == 1;
            EXPECT_EQ(question.find("The node runs cross-connection bank 2") != std::string::npos,
                      scratchRuns)
                << what << ": " << question;
            // Yes: the bank goes, and the node keeps running what it ran, on "Day".
            const std::string running = nodeConnections(node, after.active);
            ASSERT_GE(core.DropUnnamedBanks(), 0) << what;
            EXPECT_TRUE(core.IsModified()) << what;
            ASSERT_EQ(core.SendToNode(goOn, position), 0) << what;
            const NodeBanks cleaned = nodeBanks(node);
            EXPECT_EQ(cleaned.names, (std::map<int, std::string>{{0, "Day"}})) << what;
            EXPECT_EQ(cleaned.active, 0) << what;
            EXPECT_EQ(nodeConnections(node, 0), running) << what;
        }
        // The user's connection, sent again from the window read after the reconnect.
        auto& model = const_cast<CCCFenkModel&>(core.FenkModel());
        std::vector<CCCConnection> shown;
        model.GetConnections(0, shown);
        model.RemoveConnections(0, shown.data(), static_cast<int>(shown.size()));
        model.AddConnections(0, &kNew, 1);
        ASSERT_EQ(core.SendToNode(goOn, position), 0) << what;
        const NodeBanks last = nodeBanks(node);
        EXPECT_EQ(last.names, (std::map<int, std::string>{{0, "Day"}})) << what;
        EXPECT_EQ(last.active, 0) << what;
        EXPECT_EQ(nodeConnections(node, 0), "16;18;17;2;new\n") << what;
    }
    EXPECT_EQ(leftBehind, 6);
}

// As above, but the link comes back at the first reopen after the cut, so the node is switched back
// to bank 1 "Day": once the scratch bank was copied into it, the message must not say the node runs
// it as before the send.
TEST_F(CutWrite, WithTheLinkBackTheMessageSaysWhatTheRunningBankHolds) {
    const CcoStorage intended{1, 0, {{0, "Day", {kNew}}}};
    for (int k = 1; k <= 10; ++k) {
        const std::string what = "cut after write " + std::to_string(k);
        SeedNode("0;0;Day\n", 0);
        node.setValue("sim:cco:conn:1", "");
        CutLink cut(sim.core(), k, true);
        core.SetLinkSource(&cut);
        loadModel(core, intended);
        if (core.SendToNode(goOn, position) >= 0) continue;  // the cut hit the clean-up, retried at once
        const NodeBanks after = nodeBanks(node);
        const std::string said = CcoSendFailedText(core);
        expectNoFalseFact(said, after.active, what);
        const std::string holds = nodeConnections(node, after.active);
        if (said.find("as before the send") != std::string::npos) {
            EXPECT_EQ(holds, "16;17;17;1;old\n") << what << ": " << said;
        }
        if (said.find("already holds the cross-connections of this send") != std::string::npos) {
            EXPECT_EQ(holds, "16;18;17;2;new\n") << what << ": " << said;
        }
        if (after.HasUnnamed()) {
            EXPECT_NE(said.find("unnamed scratch bank 2"), std::string::npos) << what << ": " << said;
        }
        // Once the copy reached the bank the node runs again, the message says so.
        if (k >= 4 && k <= 6) {
            EXPECT_NE(said.find("The node runs cross-connection bank 1, which "), std::string::npos) << what << ": " << said;
            EXPECT_NE(said.find(" the cross-connections of this send"), std::string::npos) << what << ": " << said;
        }
    }
}

// The link breaks before the scratch bank's first write reaches the node, and comes back: the node
// ends without a scratch bank, and the message warns of none.
TEST_F(CutWrite, ACutBeforeTheScratchBankIsWrittenWarnsOfNone) {
    const CcoStorage intended{1, 0, {{0, "Day", {kNew}}}};
    const struct Case {
        int k;
        const char* command;
    } cases[] = {{1, "k:14,6,1,8"}};  // a lost connection write is sent again by the write itself
    for (const Case& c : cases) {
        const std::string what = "cut before write " + std::to_string(c.k);
        SeedNode("0;0;Day\n", 0);
        node.setValue("sim:cco:conn:1", "");
        CutLink cut(sim.core(), c.k, true, true);
        core.SetLinkSource(&cut);
        loadModel(core, intended);
        EXPECT_LT(core.SendToNode(goOn, position), 0) << what;
        EXPECT_EQ(cut.CutCommand(), c.command) << what;
        const NodeBanks after = nodeBanks(node);
        EXPECT_FALSE(after.HasUnnamed()) << what;
        EXPECT_EQ(after.active, 0) << what;
        EXPECT_EQ(nodeConnections(node, 0), "16;17;17;1;old\n") << what;
        const std::string said = CcoSendFailedText(core);
        EXPECT_EQ(said.find("scratch bank"), std::string::npos) << what << ": " << said;
        EXPECT_EQ(said.find("runs"), std::string::npos) << what << ": " << said;
    }
}

// The active bank is written in place and switched to (the node runs another): a switch without an
// answer leaves the node on either bank, and the message names both.
TEST_F(CutWrite, AnUnansweredSwitchToAnotherBankNamesBoth) {
    SeedNode("0;0;Day\n1;0;Night\n", 0);
    node.setValue("sim:cco:conn:1", "");
    CutLink cut(sim.core(), 4);  // 8, 16, 9, then the switch to bank 1
    core.SetLinkSource(&cut);
    loadModel(core, CcoStorage{1, 1, {{0, "Day", {kOld}}, {1, "Night", {kNew}}}});
    EXPECT_LT(core.SendToNode(goOn, position), 0);
    ASSERT_EQ(cut.CutCommand(), "k:14,6,1,3");
    const std::string said = CcoSendFailedText(core);
    EXPECT_NE(
        said.find("may run either cross-connection bank 1 or cross-connection bank 2. Reconnect and read"),
        std::string::npos)
        << said;
    expectNoFalseFact(said, nodeBanks(node).active, "switch to bank 2");
}

// Stands for the user's Cancel landing between two commands of the send: once the node answered the
// k-th write command, the send's cancel flag goes off.
class CancelAfterWrite : public ovra::LogSink {
public:
    CancelAfterWrite(std::atomic<bool>& goOn, int k) : m_goOn(goOn), m_k(k) {}
    void logged(const std::string& text) override {
        if (text.rfind("> ", 0) == 0) {
            const auto at = text.find("] ");
            std::string command;
            for (std::size_t i = at == std::string::npos ? 0 : at + 2;
                 i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == ':' || text[i] == ',');
                 ++i)
                command += text[i];
            if (CutLink::IsWrite(command) && ++m_writes == m_k) m_armed = true;
        } else if (m_armed && text.rfind("< ", 0) == 0) {
            m_armed = false;
            m_goOn = false;
        }
    }

private:
    std::atomic<bool>& m_goOn;
    int m_k;
    int m_writes = 0;
    bool m_armed = false;
};

// The core's send, the user's Cancel landing once the node answered write k (0: no Cancel).
long SendCancelledAfter(testsupport::SimLink& sim, CCCOCore& core, std::atomic<bool>& goOn,
                        std::atomic<int>& position, int k) {
    goOn = true;
    CancelAfterWrite cancel(goOn, k);
    sim.core().setLogSink(&cancel);
    long r = 0;
    {
        ovra::CancelScope scope(&goOn);
        r = core.SendToNode(goOn, position);
    }
    sim.core().setLogSink(nullptr);
    goOn = true;
    return r;
}

// The user cancels the send after each write command in turn. What goes out after the Cancel is the
// clean-up alone: the node never stays on the unnamed scratch bank it was switched to, it runs bank 1
// "Day" whatever it holds, and the message states no bank as running that the node does not run.
TEST_F(CutWrite, ACancelAfterAnyWriteLeavesTheNodeOnItsOwnBank) {
    const CcoStorage intended{1, 0, {{0, "Day", {kNew}}}};
    for (int k = 1; k <= 10; ++k) {
        const std::string what = "cancelled after write " + std::to_string(k);
        SeedNode("0;0;Day\n", 0);
        node.setValue("sim:cco:conn:1", "");
        CutLink whole(sim.core(), 0);
        core.SetLinkSource(&whole);
        loadModel(core, intended);
        const long r = SendCancelledAfter(sim, core, goOn, position, k);
        const NodeBanks after = nodeBanks(node);
        EXPECT_EQ(after.active, 0) << what;
        const std::string said = CcoSendCancelledText(core);
        expectNoFalseFact(said, after.active, what);
        // A scratch bank the node never ran is deleted at once; one it ran is named for the next read.
        if (k == 1) {
            EXPECT_FALSE(after.HasUnnamed()) << what;
        }
        if (after.HasUnnamed()) {
            EXPECT_NE(said.find("unnamed scratch bank 2"), std::string::npos) << what << ": " << said;
        }
        // Bank 1 holds the send's connections once they were copied into it; past the last switch the
        // send is through but for its tidying up. A copy the Cancel kept from going out is not said to
        // be maybe on the node.
        EXPECT_EQ(nodeConnections(node, 0), k < 4 ? "16;17;17;1;old\n" : "16;18;17;2;new\n") << what;
        if (k < 4) {
            EXPECT_EQ(said.find("already hold"), std::string::npos) << what << ": " << said;
        }
        if (k == 3) {
            EXPECT_NE(said.find("runs cross-connection bank 1 as before the send"), std::string::npos)
                << what << ": " << said;
        }
        if (k < 7) {
            EXPECT_LT(r, 0) << what;
        }
    }
}

}  // namespace

// The node gives one bank not whole: its name, its connection list or one of its connections is
// refused, or the node falls silent there. A refused bank is kept marked not read, named with the
// node's reason, takes no change, and neither the send nor a node file saved from it touches it on
// the node: the node's banks stay as they were but for the user's rename. A silent node fails the read.
struct NotReadCase {
    const char* what;
    const char* pattern;
    sim::Fault fault;
    int after;        // matching commands answered first
    int notRead;      // the bank not read, -1 when the read fails
    const char* why;  // the reason the user is told
};

class NotReadBank : public CutWrite, public ::testing::WithParamInterface<NotReadCase> {};

TEST_P(NotReadBank, ChangesOnTheNodeOnlyWhatTheUserChanged) {
    const NotReadCase& c = GetParam();
    node.setValue("sim:cco:banks", "0;0;Day\n1;0;Night\n2;0;Spare\n");
    node.setValue("sim:cco:active", "0");
    node.setValue("sim:cco:conn:0", "1;16;17;17;1;old\n");
    node.setValue("sim:cco:conn:1", "1;16;18;17;2;night\n2;16;19;17;3;late\n");
    node.setValue("sim:cco:conn:2", "1;16;20;17;4;spare\n");
    const std::string held[3] = {nodeConnections(node, 0), nodeConnections(node, 1), nodeConnections(node, 2)};
    CutLink passthrough(sim.core(), 0);
    core.SetLinkSource(&passthrough);
    node.injectFault(c.pattern, c.fault, c.fault == sim::Fault::Silence ? -1 : 1, 0, c.after);
    const long read = core.ReadFromNode(goOn, position);
    node.clearFaults();
    if (c.notRead < 0) {
        EXPECT_LT(read, 0);
        return;
    }
    ASSERT_GE(read, 0);
    const BYTE id = static_cast<BYTE>(c.notRead);
    EXPECT_EQ(core.GetNotReadBanks(), std::vector<BYTE>{id});
    EXPECT_TRUE(core.GetUnnamedBanks().empty());  // an unread name is no scratch bank to offer for deletion
    const std::string said = CcoNotReadBanksText(core);
    EXPECT_NE(said.find("Bank " + std::to_string(id + 1)), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    EXPECT_EQ(core.RenameBank(id, "Other"), CCO_E_BANK_NOT_READ);
    EXPECT_EQ(core.RemoveBank(id), CCO_E_BANK_NOT_READ);
    EXPECT_EQ(core.CopyBank(id, 2), CCO_E_BANK_NOT_READ);
    core.SetCurrentBank(id);
    EXPECT_NE(CcoAddRun(core, CCP{}, CCP{}, 1, "x").find("was not read"), std::string::npos);

    // The user renames a bank that was read.
    const BYTE renamed = id == 0 ? 2 : 0;
    ASSERT_EQ(core.RenameBank(renamed, "Morning"), 0);
    ASSERT_EQ(core.SendToNode(goOn, position), 0);
    std::map<int, std::string> expected{{0, "Day"}, {1, "Night"}, {2, "Spare"}};
    expected[renamed] = "Morning";
    EXPECT_EQ(nodeBanks(node).names, expected);
    EXPECT_EQ(nodeBanks(node).active, 0);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(nodeConnections(node, b), held[b]) << "bank " << b + 1;

    // A node file saved now holds the bank marked not read, without connections; its send leaves the
    // bank on the node alone too.
    ASSERT_EQ(core.SaveToStorage(), 0);
    const void* data = nullptr;
    unsigned size = 0;
    ASSERT_EQ(core.NodeFileIF().GetStorageData(data, size), 0);
    CcoStorage file;
    ASSERT_EQ(DecodeCcoStorage(static_cast<const std::uint8_t*>(data), size, file), 0);
    ASSERT_EQ(file.banks.size(), 3u);
    for (const CcoStorageBank& bank : file.banks) {
        EXPECT_EQ(bank.notRead, bank.id == id) << int(bank.id);
        if (bank.id == id) {
            EXPECT_TRUE(bank.connections.empty());
        }
    }
    CCCOCore fileCore{env, 1};
    fileCore.SetLinkSource(&passthrough);
    loadModel(fileCore, file);
    EXPECT_EQ(fileCore.GetNotReadBanks(), std::vector<BYTE>{id});
    const BYTE other = id == 1 ? 2 : 1;
    ASSERT_EQ(fileCore.RenameBank(other, "Reserve"), 0);
    ASSERT_EQ(fileCore.SendToNode(goOn, position), 0);
    expected[other] = "Reserve";
    EXPECT_EQ(nodeBanks(node).names, expected);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(nodeConnections(node, b), held[b]) << "bank " << b + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Reads, NotReadBank,
    ::testing::Values(
        NotReadCase{"name of bank 2 refused", "k:14,6,1,15", sim::Fault::RefuseFunctional, 1, 1, "functional error"},
        NotReadCase{"connection list of bank 2 refused", "k:14,6,7,6", sim::Fault::RefuseIllegal, 1, 1,
                    "illegal command"},
        NotReadCase{"a connection of bank 2 refused", "k:14,6,7,1", sim::Fault::RefuseRights, 1, 1, "missing rights"},
        NotReadCase{"name of the running bank refused", "k:14,6,1,15", sim::Fault::RefuseFunctional, 0, 0,
                    "functional error"},
        NotReadCase{"connection list of the running bank refused", "k:14,6,7,6", sim::Fault::RefuseIllegal, 0, 0,
                    "illegal command"},
        NotReadCase{"silent at the name of bank 2", "k:14,6,1,15", sim::Fault::Silence, 1, -1, ""},
        NotReadCase{"silent at the connection list of bank 3", "k:14,6,7,6", sim::Fault::Silence, 2, -1, ""},
        NotReadCase{"silent at the status of bank 2", "k:14,6,1,13", sim::Fault::Silence, 1, -1, ""}),
    [](const ::testing::TestParamInfo<NotReadCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// The node refuses only a bank's status: the banks and their connections were read, so the read holds,
// the bank takes changes as any other, its status stays not read, and the user is told which one and why.
TEST_F(CutWrite, ABankStatusTheNodeRefusesStaysNotReadAndIsNamed) {
    node.setValue("sim:cco:banks", "0;3;Day\n1;5;Night\n");
    node.setValue("sim:cco:active", "0");
    node.setValue("sim:cco:conn:0", "1;16;17;17;1;day\n");
    node.setValue("sim:cco:conn:1", "1;16;18;17;2;night\n");
    const struct {
        const char* what;
        sim::Fault fault;
        int bank;  // whose status is refused
        const char* why;
    } rows[] = {
        {"running bank", sim::Fault::RefuseRights, 0, "missing rights"},
        {"other bank", sim::Fault::RefuseFunctional, 1, "functional error"},
    };
    CutLink passthrough(sim.core(), 0);
    core.SetLinkSource(&passthrough);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        core.Reset();
        node.injectFault("k:14,6,1,13", row.fault, 1, 0, row.bank);
        ASSERT_GE(core.ReadFromNode(goOn, position), 0) << core.FenkModel().GetFailedRead();
        node.clearFaults();
        EXPECT_TRUE(core.GetNotReadBanks().empty());
        const std::string said = CcoNotReadBanksText(core);
        EXPECT_NE(said.find("status of cross-connection bank " + std::to_string(row.bank + 1)),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(row.why), std::string::npos) << said;
        const BYTE refused = static_cast<BYTE>(row.bank);
        const BYTE other = static_cast<BYTE>(1 - row.bank);
        EXPECT_EQ(said.find("bank " + std::to_string(other + 1)), std::string::npos) << said;
        EXPECT_EQ(core.FenkModel().FindBank(refused)->GetStatus(), std::nullopt);
        EXPECT_EQ(core.FenkModel().FindBank(other)->GetStatus(), other == 0 ? 3 : 5);
        // The bank whose status was not read takes a change, and the send writes only that.
        ASSERT_EQ(core.RenameBank(refused, "Renamed"), 0);
        ASSERT_EQ(core.SendToNode(goOn, position), 0);
        EXPECT_EQ(nodeBanks(node).names.at(refused), "Renamed");
        EXPECT_EQ(nodeBanks(node).names.at(other), other == 0 ? "Day" : "Night");
        EXPECT_EQ(nodeConnections(node, 0), "16;17;17;1;day\n");
        EXPECT_EQ(nodeConnections(node, 1), "16;18;17;2;night\n");
        ASSERT_EQ(core.RenameBank(refused, refused == 0 ? "Day" : "Night"), 0);
        ASSERT_EQ(core.SendToNode(goOn, position), 0);
    }
}

namespace {

// The send asks the node which bank it runs: the running bank is replaced only through a scratch bank,
// so the node never runs a half-written one. When that question gets no answer, or a refusal, the program
// does not know which bank is running: it writes nothing and names the question, instead of taking the
// first bank for the running one and rewriting in place the bank the node runs.
// A node file's banks go to a node whose banks the program has not read: the send first asks for the
// node's list of banks, so that its scratch bank is one neither holds. When that list is refused or not
// given, nothing is written either, and the list is named.
struct RunningBankCase {
    const char* what;
    const char* command;  // the question refused or unanswered
    sim::Fault fault;
    bool fromFile;  // the banks come from a node file, not from a read of the node
    const char* said;
};

void PrintTo(const RunningBankCase& c, std::ostream* os) {
    *os << c.what;
}

class RunningBankNotRead : public CutWrite, public ::testing::WithParamInterface<RunningBankCase> {};

TEST_P(RunningBankNotRead, TheSendWritesNothingAndNamesTheQuestion) {
    const RunningBankCase& c = GetParam();
    node.setValue("sim:cco:banks", "0;0;Day\n1;0;Night\n");
    node.setValue("sim:cco:active", "1");
    node.setValue("sim:cco:conn:0", "1;16;17;17;1;day\n");
    node.setValue("sim:cco:conn:1", "1;16;18;17;2;night\n");
    CutLink passthrough(sim.core(), 0);
    core.SetLinkSource(&passthrough);
    if (c.fromFile)
        loadModel(core, CcoStorage{1, 1, {{0, "Day", {kOld}}, {1, "Late", {kNew}}}});
    else
        ASSERT_GE(core.ReadFromNode(goOn, position), 0);
    ASSERT_EQ(core.RenameBank(1, "Late"), 0);
    // A silence outlasts the link's repeats.
    node.injectFault(c.command, c.fault, c.fault == sim::Fault::Silence ? -1 : 1);
    node.clearReceived();
    const long r = core.SendToNode(goOn, position);
    EXPECT_LT(r, 0);
    EXPECT_EQ(core.FenkModel().GetFailedCommand(), c.command);
    for (const std::string& sent : node.received())
        EXPECT_FALSE(CutLink::IsWrite(sent)) << "written with the node's banks unknown: " << sent;
    EXPECT_EQ(nodeBanks(node).names, (std::map<int, std::string>{{0, "Day"}, {1, "Night"}}));
    EXPECT_EQ(nodeBanks(node).active, 1);
    EXPECT_EQ(nodeConnections(node, 0), "16;17;17;1;day\n");
    EXPECT_EQ(nodeConnections(node, 1), "16;18;17;2;night\n");
    for (const std::string& said : {CcoSendFailedText(core), core.FenkModel().FailedWriteText(r)})
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Send, RunningBankNotRead,
    ::testing::Values(
        RunningBankCase{"Refused", "k:14,6,1,1", sim::Fault::RefuseFunctional, false,
                        "The node did not say which cross-connection bank it runs: refused by the node ('#': "
                        "functional error). No cross-connection bank was written."},
        RunningBankCase{"Silent", "k:14,6,1,1", sim::Fault::Silence, false,
                        "The node did not say which cross-connection bank it runs: "},
        RunningBankCase{"FileRunningBankRefused", "k:14,6,1,1", sim::Fault::RefuseIllegal, true,
                        "The node did not say which cross-connection bank it runs: refused by the node ('?': "
                        "illegal command). No cross-connection bank was written."},
        RunningBankCase{"FileBankListRefused", "k:14,6,1,2", sim::Fault::RefuseFunctional, true,
                        "The node did not give its list of cross-connection banks: refused by the node ('#': "
                        "functional error). No cross-connection bank was written."},
        RunningBankCase{"FileBankListSilent", "k:14,6,1,2", sim::Fault::Silence, true,
                        "The node did not give its list of cross-connection banks: "}),
    [](const ::testing::TestParamInfo<RunningBankCase>& i) { return std::string(i.param.what); });



}  // namespace

namespace {

// One write command of a send goes wrong, and the link is sound before and after it: the node refuses
// it ('#' or '?'), never gets it, or carries it out with its answer lost. A connection write's own
// repeats meet the same; the questions the send asks in between go through.
class FaultAtWrite : public CcoLink, public CcoLinkSource {
public:
    enum Kind { RefuseFunctional, RefuseIllegal, Silent, AnswerLost };
    FaultAtWrite(COvraCore& core, int k, Kind kind) : m_link(&core), m_k(k), m_kind(kind) {}

    int Writes() const { return m_writes; }
    const std::string& FaultCommand() const { return m_command; }

    long Send(int unit, const std::uint8_t* request, int length, std::uint8_t* answer, int* answerLength,
              int dataFlag) override {
        const CcoBytes bytes(request, request + length);
        std::string text;
        for (int i = 0; i < length && request[i] != 0 && request[i] != '\r'; ++i)
            text += static_cast<char>(request[i]);
        const bool write = CutLink::IsWrite(text);
        const bool hit = write && (bytes == m_faulted || ++m_writes == m_k);
        if (!hit) return m_link.Send(unit, request, length, answer, answerLength, dataFlag);
        m_faulted = bytes;
        m_command = text;
        switch (m_kind) {
            case RefuseFunctional:
            case RefuseIllegal:
                answer[0] = m_kind == RefuseFunctional ? '#' : '?';
                *answerLength = 1;
                return m_kind == RefuseFunctional ? ovra::kFunctionalError : ovra::kIllegalCommand;
            case Silent:
                return ovra::kTimeout;
            case AnswerLost:
                m_link.Send(unit, request, length, answer, answerLength, dataFlag);
                return ovra::kTimeout;
        }
        return ovra::kTimeout;
    }
    long Reopen() override { return 0; }
    CcoLink* AcquireLink() override { return this; }

private:
    COvraCcoLink m_link;
    int m_k;
    Kind m_kind;
    int m_writes = 0;
    CcoBytes m_faulted;
    std::string m_command;
};

// What the node holds: each bank's name and connections, and the bank it runs.
struct NodeState {
    std::map<int, std::string> banks;  // id -> "name|connections"
    int active = -1;
};

NodeState nodeState(sim::SimNode& node) {
    NodeState s;
    const NodeBanks b = nodeBanks(node);
    for (const auto& [id, name] : b.names) s.banks[id] = name + "|" + nodeConnections(node, id);
    s.active = b.active;
    return s;
}

struct CutCase {
    const char* what;
    int active;      // the bank the user runs
    bool fourBanks;  // the node holds four banks
    bool fromFile;   // the banks go from a node file: the send does not know which banks the node holds
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.what;
}

class EveryCutPoint : public CutWrite, public ::testing::WithParamInterface<CutCase> {
protected:
    void SeedThree() {
        const bool four = GetParam().fourBanks;
        node.setValue("sim:cco:banks",
                      four ? "0;0;Day\n1;0;Night\n2;0;Spare\n3;0;Last\n" : "0;0;Day\n1;0;Night\n2;0;Spare\n");
        node.setValue("sim:cco:active", "0");
        node.setValue("sim:cco:conn:0", "1;16;17;17;1;day\n");
        node.setValue("sim:cco:conn:1", "1;16;18;17;2;night\n2;16;19;17;3;late\n");
        node.setValue("sim:cco:conn:2", "1;16;20;17;4;spare\n");
        node.setValue("sim:cco:conn:3", four ? "1;16;22;17;3;last\n" : "");
    }
    // The window reads the node, and the user adds a connection to bank 1 "Day", renames bank 2
    // "Evening", deletes bank 3 and runs the case's bank. From a node file: the file holds those
    // banks, saved earlier, and the send starts from the file alone.
    void ReadAndEdit() {
        core.Reset();
        ASSERT_GE(core.ReadFromNode(goOn, position), 0);
        const CCCConnection added = conn(16, 21, 17, 2, "added");
        ASSERT_GE(const_cast<CCCFenkModel&>(core.FenkModel()).AddConnections(0, &added, 1), 0);
        ASSERT_EQ(core.RenameBank(1, "Evening"), 0);
        ASSERT_EQ(core.RemoveBank(2), 0);
        ASSERT_EQ(core.ActivateBank(static_cast<BYTE>(GetParam().active)), 0);
        if (!GetParam().fromFile) return;
        ASSERT_EQ(core.SaveToStorage(), 0);
        const void* data = nullptr;
        unsigned size = 0;
        ASSERT_EQ(core.NodeFileIF().GetStorageData(data, size), 0);
        CcoStorage file;
        ASSERT_EQ(DecodeCcoStorage(static_cast<const std::uint8_t*>(data), size, file), 0);
        loadModel(core, file);
    }
};

// Each write command of the send in turn is refused, never reaches the node, or reaches it with its
// answer lost. Whatever the node then holds, the message says: every bank the node holds otherwise
// than before the send is named, the bank it runs is told when it changed, no bank is said to run that
// does not, and the window keeps its changes unsent. No bank is left without a name, nor holding
// connections of another bank, unless the message names it.
TEST_P(EveryCutPoint, TheMessageTellsWhatTheNodeHolds) {
    SeedThree();
    const NodeState before = nodeState(node);
    int writes = 0;
    NodeState intended;
    {
        FaultAtWrite whole(sim.core(), 0, FaultAtWrite::Silent);
        core.SetLinkSource(&whole);
        ReadAndEdit();
        ASSERT_EQ(core.SendToNode(goOn, position), 0);
        writes = whole.Writes();
        intended = nodeState(node);
    }
    const struct {
        const char* name;
        FaultAtWrite::Kind kind;
        bool cancel;  // the user's Cancel lands once the node answered the write
    } kinds[] = {{"refused '#'", FaultAtWrite::RefuseFunctional, false},
                 {"refused '?'", FaultAtWrite::RefuseIllegal, false},
                 {"never reached the node", FaultAtWrite::Silent, false},
                 {"answer lost", FaultAtWrite::AnswerLost, false},
                 {"cancelled after it", FaultAtWrite::Silent, true}};
    for (const auto& kind : kinds) {
        for (int k = 1; k <= writes; ++k) {
            SeedThree();
            FaultAtWrite link(sim.core(), kind.cancel ? 0 : k, kind.kind);
            core.SetLinkSource(&link);
            ReadAndEdit();
            const long r = SendCancelledAfter(sim, core, goOn, position, kind.cancel ? k : 0);
            const std::string what = std::string(GetParam().what) + ", write " + std::to_string(k) + " (" +
                                     link.FaultCommand() + ") " + kind.name;
            const NodeState after = nodeState(node);
            if (r >= 0) {
                EXPECT_EQ(after.banks, intended.banks) << what;
                EXPECT_EQ(after.active, intended.active) << what;
                continue;
            }
            // A node file's send tells what the window's does, under the send's own header.
            const std::string said = GetParam().fromFile ? core.FenkModel().FailedWriteText(r)
                                     : kind.cancel       ? CcoSendCancelledText(core)
                                                         : CcoSendFailedText(core);
            if (!GetParam().fromFile) {
                EXPECT_TRUE(core.IsModified()) << what;
            }
            expectNoFalseFact(said, after.active, what);
            if (after.active != before.active) {
                const std::regex runs("(runs (cross-connection|the unnamed scratch|the scratch) bank " +
                                      std::to_string(after.active + 1) + ")|may run either");
                EXPECT_TRUE(std::regex_search(said, runs)) << what << ": " << said;
            }
            for (int id = 0; id < 4; ++id) {
                const auto was = before.banks.find(id), is = after.banks.find(id);
                const bool same = (was == before.banks.end()) == (is == after.banks.end()) &&
                                  (was == before.banks.end() || was->second == is->second);
                if (same) continue;
                EXPECT_EQ(said.find("bank " + std::to_string(id + 1) + " was left as the node had it"),
                          std::string::npos)
                    << what << ": " << said;
                EXPECT_NE(said.find("bank " + std::to_string(id + 1)), std::string::npos)
                    << what << ": bank " << id + 1 << " was "
                    << (was == before.banks.end() ? "-" : was->second) << ", is "
                    << (is == after.banks.end() ? "-" : is->second) << "\n"
                    << said;
            }
            // A node that answers ends without an unnamed scratch bank unless it runs it or refused its
            // deletion.
            if (!kind.cancel && link.FaultCommand() != "k:14,6,1,4" &&
                (kind.kind == FaultAtWrite::RefuseFunctional || kind.kind == FaultAtWrite::RefuseIllegal)) {
                for (const auto& [id, name] : nodeBanks(node).names)
                    if (name.empty() && !core.FenkModel().FindBank(static_cast<BYTE>(id))) {
                        EXPECT_EQ(id, after.active) << what << ": unnamed bank " << id + 1 << " left\n"
                                                    << said;
                    }
            }
            // A bank left without a name is named by its number, so the user can tell it from a scratch bank.
            for (const auto& [id, name] : nodeBanks(node).names)
                if (name.empty()) {
                    const std::string told =
                        core.FenkModel().FindBank(static_cast<BYTE>(id))
                            ? "bank " + std::to_string(id + 1) + " served as the scratch bank and was deleted"
                            : "unnamed scratch bank " + std::to_string(id + 1);
                    EXPECT_NE(said.find(told), std::string::npos) << what << ": " << said;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Send, EveryCutPoint,
                         ::testing::Values(CutCase{"RunningBankReplaced", 0, false, false},
                                           CutCase{"AnotherBankActivated", 1, false, false},
                                           CutCase{"FourBanksRunningBankReplaced", 0, true, false},
                                           CutCase{"FileRunningBankReplaced", 0, false, true},
                                           CutCase{"FileAnotherBankActivated", 1, false, true},
                                           CutCase{"FileFourBanksRunningBankReplaced", 0, true, true}),
                         [](const ::testing::TestParamInfo<CutCase>& i) {
                             return std::string(i.param.what);
                         });

}  // namespace

namespace {

// The node runs the bank the user runs, and the user keeps four banks: no id is free for the scratch
// bank through which the running bank is replaced. No bank of the user's is lent for it on a guess: the
// send writes nothing, says why and what the user can do; done, the send goes through.
struct NoFreeCase {
    const char* what;
    bool fromFile;
};

void PrintTo(const NoFreeCase& c, std::ostream* os) {
    *os << c.what;
}

class NoFreeBank : public CutWrite, public ::testing::WithParamInterface<NoFreeCase> {};

TEST_P(NoFreeBank, TheSendLendsNoBankAndSaysWhatToDo) {
    node.setValue("sim:cco:banks", "0;0;Day\n1;0;Night\n2;0;Spare\n3;0;Last\n");
    node.setValue("sim:cco:active", "0");
    node.setValue("sim:cco:conn:0", "1;16;17;17;1;day\n");
    node.setValue("sim:cco:conn:1", "1;16;18;17;2;night\n");
    node.setValue("sim:cco:conn:2", "1;16;20;17;4;spare\n");
    node.setValue("sim:cco:conn:3", "1;16;22;17;3;last\n");
    const NodeState before = nodeState(node);
    CutLink passthrough(sim.core(), 0);
    core.SetLinkSource(&passthrough);
    const CCCConnection added = conn(16, 21, 17, 2, "added");
    if (GetParam().fromFile) {
        loadModel(core, CcoStorage{1, 0,
                                   {{0, "Day", {conn(16, 17, 17, 1, "day"), added}},
                                    {1, "Night", {conn(16, 18, 17, 2, "night")}},
                                    {2, "Spare", {conn(16, 20, 17, 4, "spare")}},
                                    {3, "Last", {conn(16, 22, 17, 3, "last")}}}});
    } else {
        ASSERT_GE(core.ReadFromNode(goOn, position), 0);
        ASSERT_GE(const_cast<CCCFenkModel&>(core.FenkModel()).AddConnections(0, &added, 1), 0);
    }
    node.clearReceived();
    const long r = core.SendToNode(goOn, position);
    EXPECT_LT(r, 0);
    for (const std::string& sent : node.received()) EXPECT_FALSE(CutLink::IsWrite(sent)) << sent;
    EXPECT_EQ(nodeState(node).banks, before.banks);
    EXPECT_EQ(nodeState(node).active, 0);
    for (const std::string& said : {CcoSendFailedText(core), core.FenkModel().FailedWriteText(r)}) {
        EXPECT_NE(said.find("No cross-connection bank was written: the node runs cross-connection bank 1, which "
                            "this send rewrites through a free bank, and all four banks are kept."),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("Delete a bank, or make another bank the active one, and send again."),
                  std::string::npos)
            << said;
    }
    // As told: another bank made the active one, the send goes through.
    ASSERT_EQ(core.ActivateBank(1), 0);
    ASSERT_EQ(core.SendToNode(goOn, position), 0);
    EXPECT_EQ(nodeBanks(node).active, 1);
    EXPECT_EQ(nodeConnections(node, 0), "16;17;17;1;day\n16;21;17;2;added\n");
    EXPECT_EQ(nodeConnections(node, 3), "16;22;17;3;last\n");
}

INSTANTIATE_TEST_SUITE_P(Send, NoFreeBank,
                         ::testing::Values(NoFreeCase{"ReadFromTheNode", false}, NoFreeCase{"FromANodeFile", true}),
                         [](const ::testing::TestParamInfo<NoFreeCase>& i) { return std::string(i.param.what); });

// A send fails part-way, and the user sends again: the second send, cut at its scratch bank, empties or
// deletes no bank the node held unless its message names it. The first send left what the node holds
// known in part, not unknown: the bank the user deleted is still on the node.
TEST_F(CutWrite, ASecondSendCutAtItsScratchBankNamesEveryBankItTouched) {
    node.setValue("sim:cco:banks", "0;0;Day\n1;0;Night\n2;0;Spare\n");
    node.setValue("sim:cco:active", "0");
    node.setValue("sim:cco:conn:0", "1;16;17;17;1;day\n");
    node.setValue("sim:cco:conn:1", "1;16;18;17;2;night\n");
    node.setValue("sim:cco:conn:2", "1;16;20;17;4;spare\n");
    node.setValue("sim:cco:conn:3", "");
    {
        FaultAtWrite read(sim.core(), 0, FaultAtWrite::Silent);
        core.SetLinkSource(&read);
        ASSERT_GE(core.ReadFromNode(goOn, position), 0);
    }
    const CCCConnection added = conn(16, 21, 17, 2, "added");
    ASSERT_GE(const_cast<CCCFenkModel&>(core.FenkModel()).AddConnections(0, &added, 1), 0);
    ASSERT_EQ(core.RenameBank(1, "Evening"), 0);
    ASSERT_EQ(core.RemoveBank(2), 0);
    // The first send stops at the rewrite of bank 2, after the running bank went through its scratch bank.
    {
        FaultAtWrite first(sim.core(), 9, FaultAtWrite::RefuseFunctional);
        core.SetLinkSource(&first);
        ASSERT_LT(core.SendToNode(goOn, position), 0);
        ASSERT_EQ(first.FaultCommand(), "k:14,6,1,8");
    }
    const NodeState before = nodeState(node);
    ASSERT_EQ(before.banks.count(2), 1u);
    // The second stops at the second write to its scratch bank, which it then deletes.
    FaultAtWrite second(sim.core(), 2, FaultAtWrite::RefuseFunctional);
    core.SetLinkSource(&second);
    ASSERT_LT(core.SendToNode(goOn, position), 0);
    const NodeState after = nodeState(node);
    const std::string said = CcoSendFailedText(core);
    EXPECT_EQ(after.active, 0) << said;
    for (const auto& [id, held] : before.banks) {
        const auto is = after.banks.find(id);
        if (is != after.banks.end() && is->second == held) continue;
        EXPECT_NE(said.find("bank " + std::to_string(id + 1)), std::string::npos)
            << "bank " << id + 1 << " was " << held << "\n"
            << said;
    }
    EXPECT_FALSE(nodeBanks(node).HasUnnamed()) << said;
}

}  // namespace
