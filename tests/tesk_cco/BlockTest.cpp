#include <gtest/gtest.h>

#include <memory>

#include "ScriptedLink.h"
#include "cross-connections/core/BankManagement.h"
#include "cross-connections/core/CcoCore.h"
#include "cross-connections/core/CcoPrintLines.h"
#include "qel/families/FamilyWorld.h"

namespace {

using ccotest::conn;

struct Env : CcoEnvironment {
    CQel* model = nullptr;
    COvraCore* link = nullptr;
    int state = 1;
    CQel* Model() override { return model; }
    COvraCore* Link() override { return link; }
    int ConnectionState() override { return state; }
};

// A connected simulated node holding the given cross-connection keys, and a core holding a node
// file's block to send it (as the program sends a file: with the file open, offline).
struct FileSend {
    familytest::World w{"pelta_single"};
    Env env;
    std::unique_ptr<CCCOCore> core;
    sim::SimNode& node() { return w.link.node(); }
    bool Open(const std::vector<std::pair<std::string, std::string>>& keys, const CcoStorage& file) {
        familytest::PeltaLayout(node(), false);
        for (const auto& [key, value] : keys) node().setValue(key, value);
        CQelProgressInfo sink(prgs_info_refresh);
        if (w.Connect(sink, true) != 0) return false;
        env.model = w.root.get();
        env.link = &w.link.core();
        env.state = 1;
        core = std::make_unique<CCCOCore>(env, 1);
        const auto bytes = EncodeCcoStorage(file);
        return core->NodeFileIF().SetStorageData(bytes.data(), static_cast<unsigned>(bytes.size())) == 0;
    }
    long Send() {
        std::atomic<bool> goOn{true};
        std::atomic<int> position{0};
        return core->NodeFileIF().WriteStorageDataIntoNode(&w.link.core(), goOn, position);
    }
};

TEST(CcoBlock, EmptyAndFullBlocksHaveTheirBytes) {
    CcoStorage empty;
    empty.active = 2;
    EXPECT_EQ(EncodeCcoStorage(empty), (std::vector<std::uint8_t>{0x05, 0x00, 0x01, 0x00, 0x02}));
    CcoStorage full;
    for (BYTE id = 0; id < 4; ++id) {
        CcoStorageBank b;
        b.id = id;
        b.name = id == 1 ? std::string(32, 'N') : "bank";
        for (int k = 0; k < 32; ++k)
            b.connections.push_back(conn(16, static_cast<BYTE>(16 + k), 17, 1, k == 0 ? std::string(31, 'c') : "x"));
        full.banks.push_back(b);
    }
    const auto bytes = EncodeCcoStorage(full);
    ASSERT_EQ(bytes.size(), 4749u);
    EXPECT_EQ(bytes[0], 0x8D);
    EXPECT_EQ(bytes[1], 0x12);
    EXPECT_EQ(bytes[3], 4);
    // A 31-character connection name is followed by a zero byte inside its entry.
    EXPECT_EQ(bytes[5 + 34 + 4 + 31], 0);
    CcoStorage back;
    ASSERT_EQ(DecodeCcoStorage(bytes.data(), bytes.size(), back), 0);
    ASSERT_EQ(back.banks.size(), 4u);
    EXPECT_EQ(back.banks[1].name, std::string(32, 'N'));  // no terminator, count intact
    EXPECT_EQ(back.banks[1].connections.size(), 32u);
    EXPECT_EQ(back.banks[0].connections[0].name, std::string(31, 'c'));
}

TEST(CcoBlock, MalformedChunksAreRefused) {
    CcoStorage s;
    s.banks.push_back({0, "a", {conn(16, 17, 17, 1)}});
    const auto good = EncodeCcoStorage(s);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    } cases[] = {
        {"shorter than its header", [](auto& b) { b.resize(4); }},
        {"cut", [](auto& b) { b.resize(b.size() - 1); }},
        {"longer", [](auto& b) { b.push_back(0); }},
        {"five banks", [](auto& b) { b[3] = 5; }},
        {"size field", [](auto& b) { b[0] ^= 1; }},
        {"33 connections", [](auto& b) { b[5 + 33] = 33; }},
        {"bank id 4", [](auto& b) { b[5] = 4; }},
        {"empty connection counted", [](auto& b) { b[5 + 33] = 2; }},
    };
    for (const auto& c : cases) {
        auto b = good;
        c.spoil(b);
        CcoStorage out;
        out.active = 9;
        EXPECT_EQ(DecodeCcoStorage(b.data(), b.size(), out), CCO_E_BAD_BLOCK) << c.what;
        EXPECT_EQ(out.active, 9) << c.what;
    }
    Env env;
    CCCOCore core(env, 1);
    auto b = good;
    b[3] = 7;
    EXPECT_EQ(core.NodeFileIF().SetStorageData(b.data(), static_cast<unsigned>(b.size())), CCO_E_BAD_BLOCK);
    EXPECT_EQ(core.NodeFileIF().GetState(), CCcoNodeFileIF::kNotCurrent);
}

TEST(CcoBlock, StateTransitions) {
    Env env;
    CCCOCore core(env, 1);
    CCcoNodeFileIF& block = core.NodeFileIF();
    std::atomic<bool> goOn{true};
    std::atomic<int> position{0};
    EXPECT_EQ(block.GetState(), CCcoNodeFileIF::kNotCurrent);
    EXPECT_EQ(block.WriteStorageDataIntoNode(nullptr, goOn, position), 0);  // nothing sent in state 1
    EXPECT_EQ(block.SetStorageData(nullptr, 0), 0);
    EXPECT_EQ(block.GetState(), CCcoNodeFileIF::kNoData);
    EXPECT_EQ(block.WriteStorageDataIntoNode(nullptr, goOn, position), CCO_E_NOTHING_TO_SEND);
    EXPECT_EQ(core.LoadFromStorage(), CCO_E_NO_FILE_DATA);
    const std::vector<std::uint8_t> empty{0x05, 0x00, 0x01, 0x00, 0x00};
    ASSERT_EQ(block.SetStorageData(empty.data(), 5), 0);
    EXPECT_EQ(block.GetState(), CCcoNodeFileIF::kCurrent);
    bool dirty = true;
    block.IsDirty(dirty);
    EXPECT_FALSE(dirty);
    // An empty block sends nothing and succeeds; loading it gives bank 0 "Default", active.
    EXPECT_EQ(block.WriteStorageDataIntoNode(nullptr, goOn, position), 0);
    EXPECT_EQ(position, 1000);
    ASSERT_EQ(core.LoadFromStorage(), 0);
    std::string name;
    core.GetBankName(0, name);
    EXPECT_EQ(name, "Default");
    BYTE active = 9;
    core.GetActiveBankId(active);
    EXPECT_EQ(active, 0);
    // A change in the core makes the block out of date; storing makes it current and dirty.
    core.AddBank(2, "two");
    EXPECT_EQ(block.GetState(), CCcoNodeFileIF::kNotCurrent);
    EXPECT_EQ(core.SaveToStorage(), 0);
    EXPECT_EQ(block.GetState(), CCcoNodeFileIF::kCurrent);
    EXPECT_FALSE(core.IsModified());
    block.IsDirty(dirty);
    EXPECT_TRUE(dirty);
    const void* data = nullptr;
    unsigned size = 0;
    ASSERT_EQ(block.GetStorageData(data, size), 0);
    EXPECT_EQ(size, 5u + 2 * 1186);
    block.IsDirty(dirty);
    EXPECT_FALSE(dirty);
    block.ClearStorageData();
    EXPECT_EQ(block.GetState(), CCcoNodeFileIF::kNotCurrent);
    EXPECT_EQ(block.GetBankCount(), 0);
}

// The node's banks read into the block after a connect, saved, opened offline and sent to a node.
TEST(CcoBlock, ReadAllSaveOpenAndSendAll) {
    familytest::World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false);
    sim::SimNode& node = w.link.node();
    node.setValue("sim:cco:active", "1");
    node.setValue("sim:cco:banks", "0;0;Day\n1;3;Night\n");
    node.setValue("sim:cco:conn:1", "1;16;17;17;1;first\n2;16;18;20;5;second\n");
    Env env;
    env.model = w.root.get();
    env.link = &w.link.core();
    env.state = 2;
    CCCOCore core(env, 1);
    w.root->SetCCOInterfaceObject(&core.NodeFileIF());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, true), 0);
    // Saving a node file while connected reads the whole node first.
    CQelReadAllFromNodeProgressActor readAll(w.root.get(), &w.link.core());
    sink.AttachActor(&readAll);
    ASSERT_EQ(readAll.ActRefresh(sink), 0);
    sink.AttachActor(nullptr);
    ASSERT_EQ(core.NodeFileIF().GetState(), CCcoNodeFileIF::kCurrent);
    const void* data = nullptr;
    unsigned size = 0;
    ASSERT_EQ(core.NodeFileIF().GetStorageData(data, size), 0);
    const std::vector<std::uint8_t> file(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    ASSERT_EQ(file.size(), 5u + 2 * 1186);
    EXPECT_EQ(file[4], 1);  // active bank
    w.root->SetCCOInterfaceObject(nullptr);

    // Offline: another core opens the file's block and shows the same banks.
    Env offline;
    CCCOCore other(offline, 1);
    ASSERT_EQ(other.NodeFileIF().SetStorageData(file.data(), static_cast<unsigned>(file.size())), 0);
    ASSERT_EQ(other.LoadFromStorage(), 0);
    std::vector<CCCConnection> night;
    other.GetBankConnections(1, night);
    ASSERT_EQ(night.size(), 2u);
    EXPECT_EQ(night[1].name, "second");

    // The node forgets its banks; sending the file's block brings them back.
    node.setValue("sim:cco:banks", "0;0;Default\n");
    node.setValue("sim:cco:active", "0");
    node.setValue("sim:cco:conn:1", "");
    other.EndSession(1);
    other.NodeFileIF().SetStorageData(file.data(), static_cast<unsigned>(file.size()));
    offline.model = w.root.get();
    offline.link = &w.link.core();
    std::atomic<bool> goOn{true};
    std::atomic<int> position{0};
    ASSERT_EQ(other.NodeFileIF().WriteStorageDataIntoNode(&w.link.core(), goOn, position), 0);
    EXPECT_EQ(node.value("sim:cco:active"), "1");
    EXPECT_NE(node.value("sim:cco:banks")->find("1;0;Night"), std::string::npos) << *node.value("sim:cco:banks");
    EXPECT_NE(node.value("sim:cco:conn:1")->find(";16;18;20;5;second"), std::string::npos);

    // A send that fails through the block is a failure of the send-all, not a success.
    node.injectFault("k:14,6,1,8", sim::Fault::RefuseFunctional);
    EXPECT_EQ(other.NodeFileIF().WriteStorageDataIntoNode(&w.link.core(), goOn, position),
              QEL_E_CFG_FUNCTIONAL_ERROR);
}

// The window's session on a node file: edits thrown away leave the block as the file delivered it;
// connected, a node file saved with the window open takes its edits but does not mark them sent.
TEST(CcoBlock, DiscardedEditsLeaveTheBlockAndSavedEditsStayUnsent) {
    familytest::World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false);
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, true), 0);
    Env env;
    env.model = w.root.get();
    env.link = &w.link.core();
    env.state = 1;
    CCCOCore core(env, 1);
    CcoStorage file;
    file.active = 1;
    file.banks = {{0, "Day", {}}, {1, "Night", {}}};
    const std::vector<std::uint8_t> delivered = EncodeCcoStorage(file);
    CCcoNodeFileIF& block = core.NodeFileIF();
    ASSERT_EQ(block.SetStorageData(delivered.data(), static_cast<unsigned>(delivered.size())), 0);
    std::atomic<bool> goOn{true};
    std::atomic<int> position{0};
    auto stored = [&] {
        const void* data = nullptr;
        unsigned size = 0;
        block.GetStorageData(data, size);
        const auto* b = static_cast<const std::uint8_t*>(data);
        return std::vector<std::uint8_t>(b, b + size);
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_GE(core.BeginSession(0, goOn, position), 0);
        BYTE current = 9;
        core.GetCurrentBankId(current);
        EXPECT_EQ(current, 1) << round;  // the file's active bank, every time
        core.RenameBank(0, "Dawn");
        core.AddBank(2, "Spare");
        EXPECT_EQ(block.GetState(), CCcoNodeFileIF::kNotCurrent);
        core.Reset();  // the window closes without keeping
        EXPECT_EQ(block.GetState(), CCcoNodeFileIF::kCurrent) << round;
        EXPECT_EQ(block.GetActiveBankId(), 1) << round;
        EXPECT_EQ(stored(), delivered) << round;
    }

    // Connected: saving the node file stores the window's edits, which the node still lacks.
    env.state = 2;
    ASSERT_GE(core.BeginSession(0, goOn, position), 0);
    core.AddBank(3, "Edited");
    ASSERT_TRUE(core.IsModified());
    const std::vector<std::uint8_t> saved = stored();
    EXPECT_EQ(saved.size(), 5u + 1186);
    EXPECT_TRUE(core.IsModified());
    // Offline the same save keeps the changes in the file: nothing more to ask.
    core.Reset();
    env.state = 1;
    ASSERT_GE(core.BeginSession(0, goOn, position), 0);
    core.AddBank(2, "Kept");
    stored();
    EXPECT_FALSE(core.IsModified());
    core.Reset();
}

// The node drops the link at the copy into its running bank, after it switched to the scratch bank:
// the write opens the link again and puts the node back on the bank it ran before.
TEST(CcoBlock, AWriteCutByALinkDropLeavesTheNodeOnItsOldBank) {
    familytest::World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false);
    sim::SimNode& node = w.link.node();
    node.setValue("sim:cco:active", "0");
    node.setValue("sim:cco:banks", "0;0;Day\n");
    node.setValue("sim:cco:conn:0", "");
    Env env;
    env.model = w.root.get();
    env.link = &w.link.core();
    env.state = 2;
    CCCOCore core(env, 1);
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, true), 0);
    ASSERT_GE(core.SelectCommandUnit(), 0);
    core.AddBank(0, "Night");
    core.ActivateBank(0);
    node.injectFault("k:14,6,1,5", sim::Fault::DropLink, 1);
    std::atomic<bool> goOn{true};
    std::atomic<int> position{0};
    EXPECT_LT(core.SendToNode(goOn, position), 0);
    EXPECT_EQ(node.value("sim:cco:active"), "0");
    EXPECT_EQ(core.FenkModel().GetRunningBank(), 0);
    EXPECT_FALSE(core.FenkModel().IsScratchRunning());
    EXPECT_TRUE(core.IsModified());
}

// A node file's send that the node refuses part-way: the node keeps its running bank, and the
// user learns which bank was left in what state and why.
TEST(CcoBlock, ARefusedFileSendSaysWhatTheBankWasLeftHolding) {
    const CCCConnection a = conn(16, 17, 17, 1, "a"), b = conn(16, 18, 17, 2, "b"), c = conn(16, 19, 17, 3, "c"),
                        d = conn(16, 20, 17, 4, "d"), e = conn(16, 21, 17, 5, "e");
    // Night (bank 2) is the file's running bank; Day (bank 1) the other, and Spare (bank 3) first in
    // the second file.
    const CcoStorage usual{1, 1, {{0, "Day", {d, e}}, {1, "Night", {a, b, c}}}};
    const CcoStorage spareFirst{1, 1, {{2, "Spare", {c}}, {0, "Day", {d, e}}, {1, "Night", {a, b, c}}}};
    const CcoStorage dayOnly{1, 0, {{0, "Day", {d, e}}}};
    const char* const both = "0;0;Day\n1;0;Night\n";
    struct Case {
        const char* name;
        const CcoStorage& file;
        const char* banks;  // the node's banks afterwards
        const char* runs;  // the node's running bank before the send
        const char* command;
        int after;
        const char* active;  // afterwards
        const char* day;     // bank 1's connections afterwards
        const char* night;   // bank 2's
        std::vector<std::string> told;
    } cases[] = {
        {"the second add to the bank written in place",
         usual,
         both,
         "0",
         "k:14,6,1,9",
         1,
         "0",
         "old",
         "a",
         {"stopped at bank 2",
          "Cross-connection bank 2 was emptied for the send and now holds 1 of the 3 connections"}},
        {"the emptying of the bank written in place",
         usual,
         both,
         "0",
         "k:14,6,1,8",
         0,
         "0",
         "old",
         "kept",
         {"stopped at bank 2", "Cross-connection bank 2 was left as the node had it."}},
        {"the second add to the other bank",
         usual,
         both,
         "0",
         "k:14,6,1,9",
         4,
         "1",
         "d",
         "abc",
         {"stopped at bank 1", "bank 1 was emptied for the send and now holds 1 of the 2 connections"}},
        // An id the file lacks serves as scratch bank, never a bank the file keeps.
        {"the second add to the scratch bank",
         usual,
         both,
         "1",
         "k:14,6,1,9",
         1,
         "1",
         "old",
         "kept",
         {"stopped at the scratch bank 3", "cross-connection bank 2, which the node runs, is as it was."}},
        {"a bank written after the running one",
         spareFirst,
         "0;0;Day\n1;0;Night\n2;0;Spare\n",
         "1",
         "k:14,6,1,9",
         3,
         "1",
         "old",
         "abc",
         {"stopped at bank 3", "Cross-connection bank 2 already holds what this send gave it.",
          "bank 3 was emptied for the send and now holds none of the 1 connection sent"}},
        // The node's Night, which the file lacks, is no scratch bank: an id neither holds is.
        {"the second add to an unnamed scratch bank",
         dayOnly,
         both,
         "0",
         "k:14,6,1,9",
         1,
         "0",
         "old",
         "kept",
         {"stopped at the scratch bank 3, refused by the node ('#': functional error): cross-connection bank "
          "1, which the node runs, is as "
          "it was."}},
    };
    for (const auto& k : cases) {
        FileSend f;
        ASSERT_TRUE(f.Open({{"sim:cco:active", k.runs},
                            {"sim:cco:banks", "0;0;Day\n1;0;Night\n"},
                            {"sim:cco:conn:0", "1;16;30;17;9;old\n"},
                            {"sim:cco:conn:1", "1;16;31;17;10;kept\n"}},
                           k.file))
            << k.name;
        sim::SimNode& node = f.node();
        node.injectFault(k.command, sim::Fault::RefuseFunctional, -1, 0, k.after);
        EXPECT_LT(f.Send(), 0) << k.name;
        EXPECT_EQ(node.value("sim:cco:active"), k.active) << k.name;
        EXPECT_EQ(node.value("sim:cco:banks").value_or(""), k.banks) << k.name;
        // Each bank's connections by name, in the order the node keeps them.
        auto names = [&](int id) {
            std::string held = node.value("sim:cco:conn:" + std::to_string(id)).value_or(""), out;
            for (std::size_t at = 0; (at = held.find('\n')) != std::string::npos; held.erase(0, at + 1))
                out += held.substr(held.rfind(';', at) + 1, at - held.rfind(';', at) - 1);
            return out;
        };
        EXPECT_EQ(names(0), k.day) << k.name;
        EXPECT_EQ(names(1), k.night) << k.name;
        EXPECT_EQ(names(2), "") << k.name;
        const std::string told = f.core->NodeFileIF().SendFailureText();
        for (const std::string& t : k.told) EXPECT_NE(told.find(t), std::string::npos) << k.name << ": " << told;
        EXPECT_NE(told.find("functional error"), std::string::npos) << k.name << ": " << told;
    }
}

// A node file that holds a bank without a name goes to the node as it is: no named bank takes that
// bank's connections, nor loses its own. The window offers to delete it later.
TEST(CcoBlock, SendingAFileThatHoldsAnUnnamedBankMovesNoConnections) {
    const CCCConnection a = conn(16, 17, 17, 1, "a"), b = conn(16, 18, 17, 2, "b"), c = conn(16, 19, 17, 3, "c");
    struct Case {
        const char* name;
        CcoStorage file;
    } cases[] = {
        {"unnamed bank 1 active, then Night and Day", {1, 0, {{0, "", {a}}, {1, "Night", {b}}, {2, "Day", {c}}}}},
        {"Day, then unnamed bank 2 active", {1, 1, {{0, "Day", {a}}, {1, "", {b}}}}},
        {"Day active, then unnamed bank 2", {1, 0, {{0, "Day", {a}}, {1, "", {b}}}}},
    };
    for (const auto& k : cases) {
        FileSend f;
        ASSERT_TRUE(f.Open({{"sim:cco:active", "0"},
                            {"sim:cco:banks", "0;0;Default\n"},
                            {"sim:cco:conn:0", "1;16;20;17;4;old\n"}},
                           k.file))
            << k.name;
        sim::SimNode& node = f.node();
        ASSERT_EQ(f.Send(), 0) << k.name;
        EXPECT_EQ(node.value("sim:cco:active"), std::to_string(k.file.active)) << k.name;
        const std::string banks = node.value("sim:cco:banks").value_or("");
        for (const auto& bank : k.file.banks) {
            EXPECT_NE(banks.find(std::to_string(bank.id) + ";"), std::string::npos) << k.name << ": " << banks;
            const std::string held = node.value("sim:cco:conn:" + std::to_string(bank.id)).value_or("");
            ASSERT_EQ(bank.connections.size(), 1u);
            EXPECT_NE(held.find(";" + bank.connections[0].name), std::string::npos)
                << k.name << ", bank " << bank.id + 1 << ": " << held;
            EXPECT_EQ(std::count(held.begin(), held.end(), '\n'), 1) << k.name << ", bank " << bank.id + 1 << ": " << held;
        }
    }
}

// Connected, a page printed or exported with changes the node does not have says so under its title.
TEST(CcoPrint, ChangesNotSentAreSaidConnected) {
    Env env;
    env.state = 2;
    CCCOCore core(env, 1);
    ASSERT_EQ(core.LoadFromStorage(), 0);  // the one bank "Default", as taken
    ASSERT_FALSE(core.IsModified());
    CCcoPF pf;
    CFrmPFLine line;
    ASSERT_EQ(pf.Build(core), 0);
    EXPECT_EQ(pf.GetLineCount(), 13);
    ASSERT_EQ(core.RenameBank(0, "Main"), 0);
    ASSERT_EQ(pf.Build(core), 0);
    ASSERT_EQ(pf.GetLineCount(), 14);
    ASSERT_EQ(pf.GetLine(2, line), 0);
    ASSERT_FALSE(line.Cells().empty());
    EXPECT_EQ(line.Cells()[0].text.rfind("Changes not sent: the node does not hold", 0), 0u)
        << line.Cells()[0].text;
}

TEST(CcoPrint, OneEmptyBankGives13LinesAndEndPointTexts) {
    Env env;
    CCCOCore core(env, 1);
    core.AddBank(0, "Default");
    core.ActivateBank(0);
    CCcoPF pf;
    ASSERT_EQ(pf.Build(core), 0);
    ASSERT_EQ(pf.GetLineCount(), 13);
    CFrmPFLine line;
    ASSERT_EQ(pf.GetLine(1, line), 0);
    EXPECT_EQ(line.Cells()[0].text, "Cross-connections");
    pf.GetLine(6, line);
    EXPECT_EQ(line.Cells()[0].text, "Bank label :Default");
    pf.GetLine(7, line);
    EXPECT_EQ(line.Cells()[0].text, "Bank status :Active");
    pf.GetLine(8, line);
    EXPECT_EQ(line.Cells()[0].text, "Bank number :1");
    pf.GetLine(11, line);
    ASSERT_EQ(line.Cells().size(), 3u);
    EXPECT_EQ(line.Cells()[2].place, 8000);
    pf.GetLine(12, line);
    EXPECT_EQ(line.Cells()[0].text, std::string(74, '-'));
    EXPECT_EQ(pf.GetLine(13, line), CCO_E_LINE_INDEX);

    core.HWModel().SetPortType(0, 8);
    core.HWModel().SetPortType(1, 16);
    core.UpdatePortNames();
    EXPECT_EQ(CCcoPF::EndPointText(core, 0, 11), "2M Interface: 16x2M CP:12");
    EXPECT_EQ(CCcoPF::EndPointText(core, 1, 4), "IUA TV1: CP:5");
    core.HWModel().SetPortType(0, 7);
    core.UpdatePortNames();
    EXPECT_EQ(CCcoPF::EndPointText(core, 0, 6), "2M Interface: 4x2M P2 CP:3");
}

TEST(CcoPrint, TheCurrentBankIsKept) {
    Env env;
    CCCOCore core(env, 1);
    core.HWModel().SetPortType(1, 16);
    core.HWModel().TakeCapacityPair(1, 16, 0x11);
    core.HWModel().TakeCapacityPair(1, 16, 0x12);
    core.AddBank(0, "a");
    core.AddBank(1, "b");
    core.SetCurrentBank(1);
    CCCUIConnection c;
    c.SetStartPoint(1, 1);
    c.SetEndPoint(1, 2);
    c.name = "c";
    core.AddConnections(&c, 1);
    core.SetCurrentBank(0);
    CCcoPF pf;
    pf.Build(core);
    EXPECT_EQ(pf.GetLineCount(), 3 + 10 + 10 + 1);
    BYTE current = 9;
    core.GetCurrentBankId(current);
    EXPECT_EQ(current, 0);
    int state = 0;
    core.GetChannelState(1, 1, state);
    EXPECT_EQ(state, 0);
}

TEST(CcoBanks, FreeIdsButtonsAndDelete) {
    Env env;
    CCCOCore core(env, 1);
    for (BYTE id : {0, 1, 3}) core.AddBank(id, "b" + std::to_string(id));
    BYTE free = 9;
    FindFreeBankId(core, free);
    EXPECT_EQ(free, 2);
    core.AddBank(2, "b2");
    free = 9;
    FindFreeBankId(core, free);
    EXPECT_EQ(free, 9);

    struct Row {
        int rows;
        bool add, remove, copy, activate;
    } rows[] = {{1, true, false, true, false}, {2, true, true, true, true}, {3, true, true, true, true},
                {4, false, true, false, true}};
    for (const auto& r : rows) {
        const BankButtons b = BankButtonsFor(r.rows);
        EXPECT_EQ(b.add, r.add) << r.rows;
        EXPECT_EQ(b.remove, r.remove) << r.rows;
        EXPECT_EQ(b.copy, r.copy) << r.rows;
        EXPECT_EQ(b.activate, r.activate) << r.rows;
        EXPECT_TRUE(b.rename);
    }

    // The active bank is refused; the other selected banks still go, after one question.
    core.ActivateBank(1);
    core.SetCurrentBank(3);
    int refused = 0, asked = 0;
    BankDeleteAnswers yes{[&] { ++refused; }, [&] { return ++asked, true; }};
    EXPECT_TRUE(DeleteBanks(core, {1, 3, 0}, yes));
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(asked, 1);
    std::vector<BYTE> ids;
    core.GetBankIds(ids);
    EXPECT_EQ(ids, (std::vector<BYTE>{1, 2}));
    BYTE current = 9;
    core.GetCurrentBankId(current);
    EXPECT_EQ(current, 1);  // the bank on show went: the active one is shown
    BankDeleteAnswers no{[] {}, [] { return false; }};
    EXPECT_FALSE(DeleteBanks(core, {2}, no));
    core.GetBankIds(ids);
    EXPECT_EQ(ids.size(), 2u);
}

}  // namespace
