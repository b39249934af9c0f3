#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "AuxWorld.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace {

using auxtest::AuxWorld;

class AuxCCContextTest : public ::testing::Test {
protected:
    AuxCCContextTest() : ctx(world.ne) {}
    COvraCore* link() { return &sim.core(); }
    std::vector<std::string> sentSince(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& c : sim.node().received())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        sim.node().clearReceived();
        return out;
    }
    std::string simValue(const std::string& key) { return sim.node().value(key).value_or(""); }
    // The node's PI-bit, fast-line and slow-line cross-connections, as the simulated node keeps them.
    void seedNode(const std::string& pi, const std::string& fast, const std::string& slow) {
        sim.node().setValue("sim:auxpi", pi);
        sim.node().setValue("sim:auxfs:1", fast);
        sim.node().setValue("sim:auxfs:2", slow);
    }
    void expectNode(const std::string& pi, const std::string& fast, const std::string& slow) {
        EXPECT_EQ(simValue("sim:auxpi"), pi);
        EXPECT_EQ(simValue("sim:auxfs:1"), fast);
        EXPECT_EQ(simValue("sim:auxfs:2"), slow);
    }
    std::vector<std::uint8_t> storage() {
        const void* data = nullptr;
        unsigned size = 0;
        EXPECT_EQ(ctx.GetStorageData(data, size), 0);
        const auto* p = static_cast<const std::uint8_t*>(data);
        return std::vector<std::uint8_t>(p, p + size);
    }

    AuxWorld world;
    CQelAuxCCContext ctx;
    testsupport::SimLink sim{"pelta_single"};
    CQelProgressInfo progress;
};

TEST_F(AuxCCContextTest, PIAddRemoveAndRevive) {
    ASSERT_EQ(ctx.AddPICrossConnection(0x21, 2, 5), 0);  // peer slot: stored in A form
    std::vector<CQelAuxPiCcItem> list;
    ctx.GetPICrossConnections(5, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].GetSlot(), 0x11);
    EXPECT_EQ(list[0].GetIoLineSbNr(), 4);
    EXPECT_EQ(ctx.AddPICrossConnection(0x11, 2, 5), 0);  // the same connection
    ctx.GetPICrossConnections(5, list);
    EXPECT_EQ(list.size(), 1u);
    const int id = list[0].GetUniqueId();
    ASSERT_EQ(ctx.RemovePICrossConnections(0x21, 2, 5), 0);
    ctx.GetPICrossConnections(5, list);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(ctx.AddPICrossConnection(0x11, 2, 5), 0);  // revived, not a new item
    ctx.GetPICrossConnections(5, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].GetUniqueId(), id);
    bool dirty = false;
    ctx.IsDirty(dirty);
    EXPECT_TRUE(dirty);
}

TEST_F(AuxCCContextTest, RefusedArguments) {
    struct Case {
        std::uint8_t slot;
        int line, bit;
    } cases[] = {{0x11, 0, 1}, {0x11, 5, 1}, {0x11, 1, 0}, {0x11, 1, 9}, {0x12, 1, 1}, {0x31, 1, 1}};
    for (const auto& c : cases) EXPECT_EQ(ctx.AddPICrossConnection(c.slot, c.line, c.bit), QEL_E_INVALIDARG);
    EXPECT_EQ(ctx.AddFSCrossConnection(0x11, 0, 0, 0x10), QEL_E_INVALIDARG);
    EXPECT_EQ(ctx.AddFSCrossConnection(0x11, 0, 4, 0x10), QEL_E_INVALIDARG);
    EXPECT_EQ(ctx.AddFSCrossConnection(0x11, 2, 1, 0x10), QEL_E_INVALIDARG);
    EXPECT_EQ(ctx.AddFSCrossConnection(0x11, 0, 1, 0x33), QEL_E_INVALIDARG);
    EXPECT_EQ(ctx.RemovePICrossConnections(0x31, 1, 1), QEL_E_INVALIDARG);
    CQelAuxFastSlowCcItem unknown(0x11, 1, 16, 81, 99, false);
    EXPECT_EQ(ctx.RemoveFSCrossConnections(&unknown), QEL_E_INVALIDARG);
    CQelAuxCCContext lonely;
    EXPECT_EQ(lonely.AddPICrossConnection(0x11, 1, 1), QEL_E_UNEXPECTED);
}

TEST_F(AuxCCContextTest, FastSlowItemsAlwaysCarryIndoorUnitField16) {
    ASSERT_EQ(ctx.AddFSCrossConnection(0x21, 0, 2, 0x20), 0);
    ASSERT_EQ(ctx.AddFSCrossConnection(0x11, 1, 3, 0x10), 0);
    CQelAuxFastSlowCcItem fast, slow;
    ASSERT_EQ(ctx.GetAuxFastLineCrossConnection(0x21, fast), 0);
    EXPECT_EQ(fast.GetIUSlot(), 16);
    EXPECT_EQ(fast.GetBFISbNumber(), 82);
    EXPECT_EQ(fast.GetSlot(), 0x11);
    ASSERT_EQ(ctx.GetAuxSlowLineCrossConnection(0x11, slow), 0);
    EXPECT_EQ(slow.GetBFINumber(), 3);
    EXPECT_EQ(ctx.GetAuxSlowLineCrossConnection(0x40, slow), QEL_E_FAIL);
    EXPECT_EQ(ctx.RemoveFSCrossConnections(&fast), 0);
    EXPECT_EQ(ctx.GetAuxFastLineCrossConnection(0x11, fast), QEL_E_FAIL);
}

TEST_F(AuxCCContextTest, StorageDataRoundTripAndRefusedBlocks) {
    EXPECT_EQ(storage(), std::vector<std::uint8_t>(8, 0));
    ctx.AddPICrossConnection(0x11, 1, 1);
    ctx.AddPICrossConnection(0x11, 4, 8);
    ctx.AddFSCrossConnection(0x11, 0, 1, 0x10);
    const auto block = storage();
    EXPECT_EQ(block,
              (std::vector<std::uint8_t>{6, 0, 0, 0, 4, 0, 0, 0, 0x11, 3, 0, 0x11, 6, 7, 0x11, 1, 16, 81}));
    bool dirty = true;
    ctx.IsDirty(dirty);
    EXPECT_FALSE(dirty);

    CQelAuxCCContext loaded(world.ne);
    ASSERT_EQ(loaded.SetStorageData(block.data(), static_cast<unsigned>(block.size())), 0);
    loaded.IsDirty(dirty);
    EXPECT_FALSE(dirty);  // it held nothing before
    EXPECT_EQ(loaded.piHeap().size(), 2u);
    for (const auto& [k, i] : loaded.piHeap()) EXPECT_TRUE(i.Is_AddCmdSentToNode());

    // Counts that do not match the block are refused and change nothing.
    struct Case {
        std::vector<std::uint8_t> data;
    } bad[] = {{{9, 0, 0, 0, 0, 0, 0, 0, 0x11, 3, 0}},
               {{3, 0, 0, 0, 4, 0, 0, 0, 0x11, 3, 0}},
               {{2, 0, 0, 0, 0, 0, 0, 0, 0x11, 3}},
               {{0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
               // Both kinds marked not read: such a block is never written.
               {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
    for (const auto& c : bad) {
        EXPECT_EQ(loaded.SetStorageData(c.data.data(), static_cast<unsigned>(c.data.size())),
                  QEL_E_INVALID_DATA);
        EXPECT_EQ(loaded.piHeap().size(), 2u);
    }
    // A kind marked not read (count 0xFFFFFFFF) loads as not read, with no records.
    const std::vector<std::uint8_t> fsNotRead{3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 3, 0};
    CQelAuxCCContext marked(world.ne);
    ASSERT_EQ(marked.SetStorageData(fsNotRead.data(), static_cast<unsigned>(fsNotRead.size())), 0);
    EXPECT_FALSE(marked.PiNotRead());
    EXPECT_TRUE(marked.FsNotRead());
    EXPECT_EQ(marked.piHeap().size(), 1u);
    const void* again = nullptr;
    unsigned againSize = 0;
    ASSERT_EQ(marked.GetStorageData(again, againSize), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(again),
                                        static_cast<const std::uint8_t*>(again) + againSize),
              fsNotRead);
    EXPECT_EQ(loaded.SetStorageData(nullptr, 8), QEL_E_UNEXPECTED);
    const std::vector<std::uint8_t> empty(8, 0);
    ASSERT_EQ(loaded.SetStorageData(empty.data(), 8), 0);
    loaded.IsDirty(dirty);
    EXPECT_TRUE(dirty);  // live items were discarded
}

TEST_F(AuxCCContextTest, FastSlowValidationNeedsKnownCapacities) {
    ctx.AddFSCrossConnection(0x11, 0, 1, 0x10);
    ctx.AddFSCrossConnection(0x11, 1, 2, 0x10);
    ctx.ValidateFSHeap(0);  // no capacities: nothing is judged
    CQelAuxFastSlowCcItem item;
    EXPECT_EQ(ctx.GetAuxFastLineCrossConnection(0x11, item), 0);
    ctx.SetBFICapacityQuery([](unsigned, int&, int&, int&) { return QEL_E_FAIL; });
    ctx.ValidateFSHeap(0);
    EXPECT_EQ(ctx.GetAuxFastLineCrossConnection(0x11, item), 0);
    ctx.SetBFICapacityQuery([](unsigned, int& a, int& b, int& c) {
        a = 4;
        b = 0;
        c = 4;
        return 0L;
    });
    ctx.ValidateFSHeap(0xFFFFFFFFu);
    EXPECT_EQ(ctx.GetAuxSlowLineCrossConnection(0x11, item), 0);
    ctx.ValidateFSHeap(1);
    EXPECT_EQ(ctx.GetAuxFastLineCrossConnection(0x11, item), 0);
    EXPECT_EQ(ctx.GetAuxSlowLineCrossConnection(0x11, item), QEL_E_FAIL);  // BFI 2 has no capacity
}

TEST_F(AuxCCContextTest, ValidatePIDropsConnectionsOfMissingUnits) {
    auxtest::AuxWorld small({qeltest::Record(1, "1", 1), qeltest::Record(9, "12", 2)});
    CQelAuxCCContext c(small.ne);
    ASSERT_EQ(c.AddPICrossConnection(0x12, 1, 1), 0);
    const std::vector<std::uint8_t> block{3, 0, 0, 0, 0, 0, 0, 0, 0x13, 3, 0};
    EXPECT_EQ(c.SetStorageData(block.data(), 11), 0);  // a record of a slot without an AUX unit is dropped
    EXPECT_TRUE(c.piHeap().empty());
    std::vector<CQelEnumAuxFeItem> units;
    c.GetAuxUnits(units, 0);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_FALSE(units[0].peerPresent);
    ctx.GetAuxUnits(units, 0);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_TRUE(units[0].peerPresent);
    world.ne->activeIU = 0x20;
    ctx.GetAuxUnits(units, 1);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].unit->GetFeNumber(), 4u);
    ctx.GetAuxUnits(units, 2);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].unit->GetFeNumber(), 2u);
}

TEST_F(AuxCCContextTest, ReadFromNode) {
    sim.node().setValue("sim:auxpi", "17;3;0\n17;6;7\n");
    sim.node().setValue("sim:auxfs:1", "17;1;16;81\n");
    sim.node().setValue("sim:auxfs:2", "33;2;16;83\n");
    ASSERT_EQ(ctx.ReadAllCCDataFromNode(link(), &progress), 0);
    EXPECT_TRUE(ctx.IsPICrossConnectionHeapInitialized());
    EXPECT_TRUE(ctx.IsFSCrossConnectionHeapInitialized());
    EXPECT_EQ(ctx.piHeap().size(), 2u);
    EXPECT_EQ(ctx.fsHeap().size(), 2u);
    int count = -1;
    ctx.SendToNodePICrossConnectionHeap(link(), &progress, &count);
    EXPECT_EQ(count, 0);  // what was read is on the node
}

TEST_F(AuxCCContextTest, ReadAnswerFraming) {
    struct Case {
        const char* hex;
        long result;
        std::size_t items;
    } cases[] = {
        {"0d", 0, 0},
        {"00310007"
         "110300"
         "110607"
         "0d0d",
         0, 2},  // a count of 7: two records, the rest ignored
        {"0031000a"
         "110300"
         "0d",
         QEL_E_HW_INCOMPATIBLE, 0},  // the count reaches past the answer
        {"0032000311030000", QEL_E_HW_INCOMPATIBLE, 0},
        {"003100", QEL_E_HW_INCOMPATIBLE, 0},
    };
    for (const auto& c : cases) {
        sim.node().setValue("sim:raw:k:6,200,5,0", c.hex);
        CQelAuxCCContext fresh(world.ne);
        EXPECT_EQ(fresh.ReadFromNodePICrossConnections(link(), &progress), c.result) << c.hex;
        EXPECT_EQ(fresh.piHeap().size(), c.items) << c.hex;
    }
    sim.node().setValue("sim:raw:k:6,200,5,0", "");
    sim.node().injectFault("k:6,200,5,0", sim::Fault::RefuseIllegal, 1);
    CQelProgressActor actor;
    progress.AttachActor(&actor);
    EXPECT_EQ(ctx.ReadFromNodePICrossConnections(link(), &progress), QEL_E_UNIT_COMMAND);
    EXPECT_EQ(actor.GetFailureList().size(), 1u);
}

TEST_F(AuxCCContextTest, SendReportsFailuresAndKeepsThemForTheNextSend) {
    ctx.AddPICrossConnection(0x11, 1, 1);
    ctx.AddPICrossConnection(0x11, 2, 2);
    ctx.AddPICrossConnection(0x11, 3, 3);
    int count = 0;
    ctx.SendToNodePICrossConnectionHeap(link(), nullptr, &count);
    EXPECT_EQ(count, 3);
    sim.node().injectFault("k:6,200,5,1,17,4,", sim::Fault::RefuseFunctional, 1);
    CQelProgressActor actor;
    progress.AttachActor(&actor);
    EXPECT_EQ(ctx.SendToNodePICrossConnectionHeap(link(), &progress), QEL_E_UNIT_COMMAND);
    EXPECT_EQ(actor.GetFailureList().size(), 1u);
    bool dirty = false;
    ctx.IsDirty(dirty);
    EXPECT_TRUE(dirty);
    ctx.SendToNodePICrossConnectionHeap(link(), nullptr, &count);
    EXPECT_EQ(count, 1);
    sentSince("k:6,200,5,");
    EXPECT_EQ(ctx.SendToNodePICrossConnectionHeap(link(), &progress), 0);
    EXPECT_EQ(sentSince("k:6,200,5,"), (std::vector<std::string>{"k:6,200,5,1,17,4,1"}));
    EXPECT_EQ(simValue("sim:auxpi"), "17;3;0\n17;5;2\n17;4;1\n");
}

TEST_F(AuxCCContextTest, DeletedItemsThatNeverReachedTheNodeAreNotSent) {
    ctx.AddPICrossConnection(0x11, 1, 1);
    ctx.RemovePICrossConnections(0x11, 1, 1);
    ctx.AddFSCrossConnection(0x11, 0, 1, 0x10);
    ctx.RemoveFSCrossConnections(nullptr);
    ctx.ValidatePIHeap();
    int count = -1;
    ctx.SendToNodePICrossConnectionHeap(link(), nullptr, &count);
    EXPECT_EQ(count, 0);
    ctx.SendToNodeFSCrossConnectionHeap(link(), nullptr, &count);
    EXPECT_EQ(count, 0);
    sentSince("k:6,200,");
    EXPECT_EQ(ctx.SendToNodePICrossConnectionHeap(link(), &progress), 0);
    EXPECT_EQ(ctx.SendToNodeFSCrossConnectionHeap(link(), &progress), 0);
    EXPECT_TRUE(sentSince("k:6,200,").empty());
}

TEST_F(AuxCCContextTest, FastSlowSendAddsAndRemoves) {
    sim.node().setValue("sim:auxfs:1", "17;1;16;81\n");
    ASSERT_EQ(ctx.ReadFromNodeCCDataAuxFastSlowLines2BFI(link(), &progress), 0);
    CQelAuxFastSlowCcItem fast;
    ASSERT_EQ(ctx.GetAuxFastLineCrossConnection(0x11, fast), 0);
    ctx.RemoveFSCrossConnections(&fast);
    ctx.AddFSCrossConnection(0x11, 1, 2, 0x10);
    sentSince("k:6,200,4,");
    EXPECT_EQ(ctx.SendToNodeFSCrossConnectionHeap(link(), &progress), 0);
    EXPECT_EQ(sentSince("k:6,200,4,"),
              (std::vector<std::string>{"k:6,200,4,1,2,17", "k:6,200,4,2,1,17,2,16,82"}));
    EXPECT_EQ(simValue("sim:auxfs:1"), "");
    EXPECT_EQ(simValue("sim:auxfs:2"), "17;2;16;82\n");
}

TEST_F(AuxCCContextTest, WriteNeverWipesConnectionsItDoesNotKnow) {
    sim.node().setValue("sim:auxpi", "17;3;0\n");
    sim.node().setValue("sim:auxfs:1", "17;1;16;81\n");
    // Nothing read or loaded: the node keeps what it has.
    EXPECT_EQ(ctx.WriteStorageDataIntoNode(link(), progress), 0);
    EXPECT_TRUE(sentSince("k:6,200,").empty());
    // Other node types, and Vantor 19 nodes without the storage, are left alone by write and read.
    for (const char* type : {"Cordane", "Vantor TRESK"}) {
        world.ne->nodeType = type;
        CQelAuxCCContext c(world.ne);
        const std::vector<std::uint8_t> empty(8, 0);
        c.SetStorageData(empty.data(), 8);
        EXPECT_EQ(c.WriteStorageDataIntoNode(link(), progress), 0);
        EXPECT_EQ(c.ReadStorageDataFromNode(link(), progress), 0);
        EXPECT_TRUE(sentSince("k:6,200,").empty()) << type;
    }
    world.ne->nodeType = "Vantor 19";
    world.ne->SelectVersion("OVU190001 A0");
    EXPECT_EQ(ctx.ReadStorageDataFromNode(link(), progress), 0);
    EXPECT_TRUE(sentSince("k:6,200,").empty());
}

TEST_F(AuxCCContextTest, WriteRewritesTheNodeOnceAndReportsAFailedReAdd) {
    sim.node().setValue("sim:auxpi", "17;3;0\n");
    ASSERT_EQ(ctx.ReadStorageDataFromNode(link(), progress), 0);
    ctx.AddPICrossConnection(0x11, 2, 5);
    ctx.AddFSCrossConnection(0x11, 0, 1, 0x10);
    sentSince("k:6,200,");
    ASSERT_EQ(ctx.WriteStorageDataIntoNode(link(), progress), 0);
    EXPECT_EQ(sentSince("k:6,200,"),
              (std::vector<std::string>{"k:6,200,5,3", "k:6,200,5,1,17,3,0", "k:6,200,5,1,17,4,4",
                                        "k:6,200,4,1,3", "k:6,200,4,2,3", "k:6,200,4,1,1,17,1,16,81"}));
    EXPECT_EQ(simValue("sim:auxpi"), "17;3;0\n17;4;4\n");
    // The heaps now say what the node holds: the next send has nothing to do.
    int count = -1;
    ctx.SendToNodePICrossConnectionHeap(link(), nullptr, &count);
    EXPECT_EQ(count, 0);
    ctx.SendToNodeFSCrossConnectionHeap(link(), nullptr, &count);
    EXPECT_EQ(count, 0);
    // A re-add the node refuses is reported and retried by the next send.
    sim.node().injectFault("k:6,200,5,1,17,4,4", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(ctx.WriteStorageDataIntoNode(link(), progress), QEL_E_UNIT_COMMAND);
    ctx.SendToNodePICrossConnectionHeap(link(), nullptr, &count);
    EXPECT_EQ(count, 1);
    // A refused remove-all is reported too, and nothing is re-added behind it.
    sim.node().injectFault("k:6,200,5,3", sim::Fault::RefuseFunctional, 1);
    sentSince("k:6,200,5,");
    EXPECT_EQ(ctx.WriteStorageDataIntoNode(link(), progress), QEL_E_UNIT_COMMAND);
    EXPECT_EQ(sentSince("k:6,200,5,"), (std::vector<std::string>{"k:6,200,5,3"}));
}

TEST_F(AuxCCContextTest, ANodeWithoutConnectionsStillGetsTheUsersAdditions) {
    // The node answers the PI read with a lone CR: it holds none, and the send-all writes the heap.
    sim.node().setValue("sim:raw:k:6,200,5,0", "0d");
    ASSERT_EQ(ctx.ReadStorageDataFromNode(link(), progress), 0);
    sim.node().setValue("sim:raw:k:6,200,5,0", "");
    ctx.AddPICrossConnection(0x11, 1, 3);
    sentSince("k:6,200,5,");
    EXPECT_EQ(ctx.WriteStorageDataIntoNode(link(), progress), 0);
    EXPECT_EQ(sentSince("k:6,200,5,"), (std::vector<std::string>{"k:6,200,5,3", "k:6,200,5,1,17,3,2"}));
}

TEST_F(AuxCCContextTest, DeletionsSurviveARefusedRewrite) {
    sim.node().setValue("sim:auxpi", "17;3;0\n17;4;1\n");
    ASSERT_EQ(ctx.ReadStorageDataFromNode(link(), progress), 0);
    ASSERT_EQ(ctx.RemovePICrossConnections(0x11, 2, 2), 0);
    sim.node().injectFault("k:6,200,5,3", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(ctx.WriteStorageDataIntoNode(link(), progress), QEL_E_UNIT_COMMAND);
    // The node still has the deleted connection: the next send removes it.
    sentSince("k:6,200,5,");
    EXPECT_EQ(ctx.SendToNodePICrossConnectionHeap(link(), &progress), 0);
    EXPECT_EQ(sentSince("k:6,200,5,"), (std::vector<std::string>{"k:6,200,5,2,17,4"}));
    EXPECT_EQ(simValue("sim:auxpi"), "17;3;0\n");
}

// One connection added or removed while the node's answer is lost: the link must not repeat it (a
// repeated add is carried out twice, a repeated removal refused), so the node's list tells whether it
// was done. The node then holds what the user asked, once, and the send reports no failure.
TEST_F(AuxCCContextTest, AChangeWhoseAnswerWasLostIsJudgedByTheNodesList) {
    struct Case {
        const char* name;
        bool pi;  // else a fast line
        bool add;
        sim::Fault fault;  // on the change's command, once
        const char* after;  // the node's list afterwards
    };
    // The node holds line 1 of the AUX unit at PI bit 1, and its fast line on the left bus; the user
    // adds line 2 at PI bit 2 or the slow line on the top bus, or removes what the node holds.
    const Case cases[] = {
        {"PI bit added, answer lost", true, true, sim::Fault::AnswerLost, "17;3;0\n17;4;1\n"},
        {"PI bit removed, answer lost", true, false, sim::Fault::AnswerLost, ""},
        {"PI bit added, not taken: sent once more", true, true, sim::Fault::Silence, "17;3;0\n17;4;1\n"},
        {"slow line added, answer lost", false, true, sim::Fault::AnswerLost, "17;2;16;82\n"},
        {"fast line removed, answer lost", false, false, sim::Fault::AnswerLost, ""},
        {"fast line removed, not taken: sent once more", false, false, sim::Fault::Silence, ""},
    };
    testsupport::ScopedFakeClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.node().clearFaults();
        sim.node().setValue("sim:auxpi", "17;3;0\n");
        sim.node().setValue("sim:auxfs:1", "17;1;16;81\n");
        sim.node().setValue("sim:auxfs:2", "");
        ASSERT_EQ(ctx.ReadStorageDataFromNode(link(), progress), 0);
        if (c.pi && c.add) ASSERT_EQ(ctx.AddPICrossConnection(0x11, 2, 2), 0);
        if (c.pi && !c.add) ASSERT_EQ(ctx.RemovePICrossConnections(0x11, 1, 1), 0);
        if (!c.pi && c.add) ASSERT_EQ(ctx.AddFSCrossConnection(0x11, 1, 2, 0x10), 0);
        CQelAuxFastSlowCcItem fast;
        if (!c.pi && !c.add) {
            ASSERT_EQ(ctx.GetAuxFastLineCrossConnection(0x11, fast), 0);
            ASSERT_EQ(ctx.RemoveFSCrossConnections(&fast), 0);
        }
        const std::string command = c.pi ? (c.add ? "k:6,200,5,1," : "k:6,200,5,2,") : (c.add ? "k:6,200,4,2,1," : "k:6,200,4,1,2,");
        sim.node().injectFault(command, c.fault, 1);
        CQelProgressActor actor;
        progress.AttachActor(&actor);
        const long r = c.pi ? ctx.SendToNodePICrossConnectionHeap(link(), &progress)
                            : ctx.SendToNodeFSCrossConnectionHeap(link(), &progress);
        EXPECT_EQ(r, 0);
        for (const auto& f : actor.GetFailureList()) {
            std::string name, reason;
            f->GetCommandName(name);
            f->GetFenkError(reason);
            ADD_FAILURE() << "reported: " << name << " " << reason;
        }
        // The node's whole AUX state: the list changed as asked, the others as they were.
        const std::string touched = c.pi ? "sim:auxpi" : c.add ? "sim:auxfs:2" : "sim:auxfs:1";
        const std::pair<const char*, const char*> lists[] = {
            {"sim:auxpi", "17;3;0\n"}, {"sim:auxfs:1", "17;1;16;81\n"}, {"sim:auxfs:2", ""}};
        for (const auto& [key, seeded] : lists) EXPECT_EQ(simValue(key), key == touched ? c.after : seeded) << key;
        // Nothing is left to send.
        int count = -1;
        if (c.pi)
            ctx.SendToNodePICrossConnectionHeap(link(), nullptr, &count);
        else
            ctx.SendToNodeFSCrossConnectionHeap(link(), nullptr, &count);
        EXPECT_EQ(count, 0);
    }
}

TEST_F(AuxCCContextTest, HeapsThatNoLongerMirrorTheNodeAreNotWritten) {
    sim.node().setValue("sim:auxpi", "17;3;0\n");
    sim.node().setValue("sim:auxfs:1", "17;1;16;81\n");
    // A re-read the node refuses empties the heaps: they say nothing about the node any more.
    ASSERT_EQ(ctx.ReadStorageDataFromNode(link(), progress), 0);
    sim.node().injectFault("k:6,200,5,0", sim::Fault::RefuseIllegal, 1);
    sim.node().injectFault("k:6,200,4,1,0", sim::Fault::RefuseIllegal, 1);
    EXPECT_EQ(ctx.ReadStorageDataFromNode(link(), progress), QEL_E_UNIT_COMMAND);
    sentSince("k:6,200,");
    EXPECT_EQ(ctx.WriteStorageDataIntoNode(link(), progress), 0);
    EXPECT_TRUE(sentSince("k:6,200,").empty());
    // Likewise after the storage data was cleared.
    ASSERT_EQ(ctx.ReadStorageDataFromNode(link(), progress), 0);
    ctx.ClearStorageData();
    sentSince("k:6,200,");
    EXPECT_EQ(ctx.WriteStorageDataIntoNode(link(), progress), 0);
    EXPECT_TRUE(sentSince("k:6,200,").empty());
    EXPECT_EQ(simValue("sim:auxpi"), "17;3;0\n");
    EXPECT_EQ(simValue("sim:auxfs:1"), "17;1;16;81\n");
}

TEST_F(AuxCCContextTest, BackupRestoreAndActors) {
    ctx.AddPICrossConnection(0x11, 1, 1);
    ASSERT_EQ(ctx.BackUpPICrossConnectionHeap(), 0);
    ctx.AddPICrossConnection(0x11, 2, 2);
    ASSERT_EQ(ctx.RestorePICrossConnectionHeap(), 0);
    EXPECT_EQ(ctx.piHeap().size(), 1u);
    CQelProgressActor* send = ctx.GetSendPICrossConnectionsActor(link());
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->IsSendNeeded());
    progress.AttachActor(send);
    EXPECT_EQ(send->ActSend(progress), 0);
    EXPECT_EQ(send->GetLastAction(), 2);
    EXPECT_FALSE(send->IsSendNeeded());
    CQelProgressActor* read = ctx.GetReadAllFromNodeActor(link());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ActRefresh(progress), 0);
    EXPECT_EQ(ctx.piHeap().size(), 1u);
    ctx.DestroyHeaps();
    EXPECT_FALSE(ctx.IsPICrossConnectionHeapInitialized());
    EXPECT_TRUE(ctx.piHeap().empty());
}

// Heaps dropped for a connected node's new protection hold no edit any more: none is named as unsent.
TEST_F(AuxCCContextTest, DroppedHeapsOfAConnectedNodeLeaveNothingUnsent) {
    ctx.StandForNode();
    ASSERT_EQ(ctx.AddPICrossConnection(0x11, 1, 1), 0);
    ASSERT_EQ(ctx.AddFSCrossConnection(0x11, 0, 1, 0x10), 0);
    std::vector<std::string> unsent;
    ctx.UnsentNames(unsent);
    ASSERT_EQ(unsent.size(), 2u);
    ctx.DestroyHeaps();
    unsent.clear();
    ctx.UnsentNames(unsent);
    EXPECT_TRUE(unsent.empty()) << ::testing::PrintToString(unsent);
    bool dirty = true;
    ctx.IsDirty(dirty);
    EXPECT_FALSE(dirty);
}

// The node keeps a connection twice when its add comes twice: an add whose answer was lost is judged by
// the node's list, read at once, or before the add goes out again when that list could not be read. The
// node then holds each connection once, and the send says only what really failed.
TEST_F(AuxCCContextTest, AnAddWhoseAnswerWasLostLeavesTheConnectionOnTheNodeOnce) {
    enum Road { kSend, kSendAll };
    const struct Case {
        const char* name;
        bool pi;  // else a fast line
        Road road;
        sim::Fault fault;  // of the add, once
        bool listSilent;   // the node's list then unread
    } cases[] = {
        {"PI, taken, answer lost", true, kSend, sim::Fault::AnswerLost, false},
        {"PI, not taken, no answer: sent once more", true, kSend, sim::Fault::Silence, false},
        {"PI, taken, answer lost, list not given", true, kSend, sim::Fault::AnswerLost, true},
        {"PI, send-all, taken, answer lost", true, kSendAll, sim::Fault::AnswerLost, false},
        {"fast line, taken, answer lost", false, kSend, sim::Fault::AnswerLost, false},
        {"fast line, taken, answer lost, list not given", false, kSend, sim::Fault::AnswerLost, true},
        {"fast line, send-all, taken, answer lost", false, kSendAll, sim::Fault::AnswerLost, false},
    };
    testsupport::ScopedFakeClock clock;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        seedNode("17;3;0\n", "", "17;2;16;83\n");
        CQelAuxCCContext c(world.ne);
        ASSERT_EQ(c.ReadStorageDataFromNode(link(), progress), 0);
        if (k.pi)
            ASSERT_EQ(c.AddPICrossConnection(0x11, 2, 5), 0);
        else
            ASSERT_EQ(c.AddFSCrossConnection(0x11, 0, 1, 0x10), 0);
        const std::string add = k.pi ? "k:6,200,5,1," : "k:6,200,4,1,1,";
        sim.node().injectFault(add, k.fault, 1);
        if (k.listSilent) sim.node().injectFault(k.pi ? "k:6,200,5,0" : "k:6,200,4,1,0", sim::Fault::Silence);
        CQelProgressActor actor;
        CQelProgressInfo info;
        info.AttachActor(&actor);
        const auto send = [&] {
            if (k.road == kSendAll) return c.WriteStorageDataIntoNode(link(), info);
            return k.pi ? c.SendToNodePICrossConnectionHeap(link(), &info)
                        : c.SendToNodeFSCrossConnectionHeap(link(), &info);
        };
        EXPECT_EQ(send(), k.listSilent ? QEL_E_UNIT_COMMAND : 0);
        ASSERT_EQ(actor.GetFailureList().size(), k.listSilent ? 1u : 0u);
        if (k.listSilent) {
            std::string command;
            actor.GetFailureList().front()->GetCommand(command);
            EXPECT_EQ(command.rfind(add, 0), 0u) << command;
        }
        sim.node().clearFaults();
        const auto nodeHoldsEachOnce = [&] {
            expectNode(k.pi ? "17;3;0\n17;4;4\n" : "17;3;0\n", k.pi ? "" : "17;1;16;81\n", "17;2;16;83\n");
        };
        nodeHoldsEachOnce();
        // The next send looks before it adds again; the one after it has nothing to do.
        if (k.listSilent) {
            EXPECT_EQ(send(), 0);
            nodeHoldsEachOnce();
        }
        int count = -1;
        if (k.pi)
            c.SendToNodePICrossConnectionHeap(link(), nullptr, &count);
        else
            c.SendToNodeFSCrossConnectionHeap(link(), nullptr, &count);
        EXPECT_EQ(count, 0);
        sentSince("k:6,200,");
    }
    // An add the node refuses is sent once and keeps the node's reason.
    CQelAuxCCContext c(world.ne);
    sim.node().setValue("sim:auxpi", "");
    ASSERT_EQ(c.ReadStorageDataFromNode(link(), progress), 0);
    ASSERT_EQ(c.AddPICrossConnection(0x11, 1, 1), 0);
    sim.node().injectFault("k:6,200,5,1,", sim::Fault::RefuseFunctional, 1);
    CQelProgressActor actor;
    CQelProgressInfo info;
    info.AttachActor(&actor);
    EXPECT_EQ(c.SendToNodePICrossConnectionHeap(link(), &info), QEL_E_UNIT_COMMAND);
    ASSERT_EQ(actor.GetFailureList().size(), 1u);
    EXPECT_EQ(actor.GetFailureList().front()->GetErrorCode(), QEL_E_CFG_FUNCTIONAL_ERROR);
    EXPECT_EQ(sentSince("k:6,200,5,1,"), (std::vector<std::string>{"k:6,200,5,1,17,3,0"}));
    EXPECT_EQ(simValue("sim:auxpi"), "");
}

// The node removes a connection but the answer is lost, and the link's repeat is refused as the
// connection is gone: the removal is done, no failure, and no later send tries it again.
TEST_F(AuxCCContextTest, ARemovalWhoseAnswerWasLostIsDoneAndNotTriedAgain) {
    const struct Case {
        const char* name;
        bool pi;    // else a fast line
        bool gone;  // the node carried it out; else it still holds the connection and the refusal stands
    } cases[] = {
        {"PI, carried out", true, true},
        {"fast line, carried out", false, true},
        {"PI, refused, still held", true, false},
    };
    testsupport::ScopedFakeClock clock;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        seedNode("17;3;0\n17;4;4\n", "17;1;16;81\n", "17;2;16;83\n");
        CQelAuxCCContext c(world.ne);
        ASSERT_EQ(c.ReadStorageDataFromNode(link(), progress), 0);
        CQelAuxFastSlowCcItem fast;
        if (k.pi) {
            ASSERT_EQ(c.RemovePICrossConnections(0x11, 2, 5), 0);
        } else {
            ASSERT_EQ(c.GetAuxFastLineCrossConnection(0x11, fast), 0);
            ASSERT_EQ(c.RemoveFSCrossConnections(&fast), 0);
        }
        const std::string remove = k.pi ? "k:6,200,5,2," : "k:6,200,4,1,2,";
        sim.node().injectFault(remove, k.gone ? sim::Fault::AnswerLost : sim::Fault::RefuseFunctional, 1);
        CQelProgressActor actor;
        CQelProgressInfo info;
        info.AttachActor(&actor);
        const auto send = [&] {
            return k.pi ? c.SendToNodePICrossConnectionHeap(link(), &info)
                        : c.SendToNodeFSCrossConnectionHeap(link(), &info);
        };
        EXPECT_EQ(send(), k.gone ? 0 : QEL_E_UNIT_COMMAND);
        EXPECT_EQ(actor.GetFailureList().size(), k.gone ? 0u : 1u);
        if (!k.gone && !actor.GetFailureList().empty())
            EXPECT_EQ(actor.GetFailureList().front()->GetErrorCode(), QEL_E_CFG_FUNCTIONAL_ERROR);
        sim.node().clearFaults();
        expectNode(k.pi && k.gone ? "17;3;0\n" : "17;3;0\n17;4;4\n", k.pi ? "17;1;16;81\n" : "",
                   "17;2;16;83\n");
        int count = -1;
        if (k.pi)
            c.SendToNodePICrossConnectionHeap(link(), nullptr, &count);
        else
            c.SendToNodeFSCrossConnectionHeap(link(), nullptr, &count);
        EXPECT_EQ(count, k.gone ? 0 : 1);
        sentSince("k:6,200,");
    }
}

// The user's Cancel ends the wait for an add the node took: the connection may be on the node, so the
// next send looks at the node's list before it adds it again, and the node holds it once.
TEST_F(AuxCCContextTest, AnAddWhoseWaitWasCancelledIsLookedForBeforeItIsSentAgain) {
    testsupport::ScopedFakeClock clock;
    seedNode("17;3;0\n", "", "");
    ASSERT_EQ(ctx.ReadStorageDataFromNode(link(), progress), 0);
    ASSERT_EQ(ctx.AddPICrossConnection(0x11, 2, 5), 0);
    std::atomic<bool> goOn{true};
    sim.node().injectFault("k:6,200,5,1,", sim::Fault::AnswerLost, 1);
    sim.setBetween([&](testsupport::SimLink::Moment m) {
        const auto got = sim.node().received();
        if (m == testsupport::SimLink::Moment::AfterNode && !got.empty() &&
            got.back().rfind("k:6,200,5,1,", 0) == 0)
            goOn = false;
    });
    {
        ovra::CancelScope cancel(&goOn);
        EXPECT_EQ(ctx.SendToNodePICrossConnectionHeap(link(), &progress), QEL_E_UNIT_COMMAND);
    }
    sim.setBetween({});
    expectNode("17;3;0\n17;4;4\n", "", "");
    sentSince("k:6,200,5,");
    EXPECT_EQ(ctx.SendToNodePICrossConnectionHeap(link(), &progress), 0);
    EXPECT_EQ(sentSince("k:6,200,5,"), (std::vector<std::string>{"k:6,200,5,0"}));
    expectNode("17;3;0\n17;4;4\n", "", "");
    int count = -1;
    ctx.SendToNodePICrossConnectionHeap(link(), nullptr, &count);
    EXPECT_EQ(count, 0);
}

}  // namespace

namespace {

// A line the user added that the bus capacities read with the node's lines leave no room for is dropped by
// the read: nothing is left to send, so nothing is named unsent.
TEST_F(AuxCCContextTest, AnAddedLineTheReadDropsLeavesNothingUnsent) {
    seedNode("", "", "");
    ctx.SetBFICapacityQuery([](unsigned, int& a, int& b, int& c) {
        a = 4;
        b = 0;
        c = 4;
        return 0L;
    });
    ASSERT_EQ(ctx.AddFSCrossConnection(0x11, 1, 2, 0x10), 0);  // the slow line to BFI 2
    ASSERT_GE(ctx.ReadFromNodeCCDataAuxFastSlowLines2BFI(link(), &progress), 0);
    CQelAuxFastSlowCcItem item;
    EXPECT_EQ(ctx.GetAuxSlowLineCrossConnection(0x11, item), QEL_E_FAIL);
    bool dirty = true;
    ctx.IsDirty(dirty);
    EXPECT_FALSE(dirty);
    std::vector<std::string> unsent;
    ctx.UnsentNames(unsent);
    EXPECT_TRUE(unsent.empty()) << ::testing::PrintToString(unsent);
}

}  // namespace

namespace {

// On a connected node's heaps: a connection removed and made again before a send is what the node holds
// (nothing unsent, nothing sent); one made again after the node took its removal is an add to send.
TEST_F(AuxCCContextTest, AConnectionMadeAgainIsUnsentOnlyWhenTheNodeLacksIt) {
    ctx.StandForNode();
    const auto dirtyNow = [this] {
        bool dirty = false;
        ctx.IsDirty(dirty);
        return dirty;
    };
    for (const bool sentBetween : {false, true}) {
        SCOPED_TRACE(sentBetween ? "removal sent before the connections are made again" : "nothing sent between");
        seedNode("17;3;0\n", "17;1;16;81\n", "");
        ASSERT_EQ(ctx.ReadFromNodePICrossConnections(link(), &progress), 0);
        ASSERT_EQ(ctx.ReadFromNodeCCDataAuxFastSlowLines2BFI(link(), &progress), 0);
        ASSERT_FALSE(dirtyNow());
        ASSERT_EQ(ctx.RemovePICrossConnections(0x11, 1, 1), 0);
        CQelAuxFastSlowCcItem fast;
        ASSERT_EQ(ctx.GetAuxFastLineCrossConnection(0x11, fast), 0);
        ASSERT_EQ(ctx.RemoveFSCrossConnections(&fast), 0);
        EXPECT_TRUE(dirtyNow());
        if (sentBetween) {
            ASSERT_EQ(ctx.SendToNodePICrossConnectionHeap(link(), &progress), 0);
            ASSERT_EQ(ctx.SendToNodeFSCrossConnectionHeap(link(), &progress), 0);
            expectNode("", "", "");
        }
        ASSERT_EQ(ctx.AddPICrossConnection(0x11, 1, 1), 0);
        ASSERT_EQ(ctx.AddFSCrossConnection(0x11, 0, 1, 0x10), 0);
        EXPECT_EQ(dirtyNow(), sentBetween);
        std::vector<std::string> unsent;
        ctx.UnsentNames(unsent);
        EXPECT_EQ(unsent.size(), sentBetween ? 2u : 0u) << ::testing::PrintToString(unsent);
        sentSince("k:6,200,");
        EXPECT_EQ(ctx.SendToNodePICrossConnectionHeap(link(), &progress), 0);
        EXPECT_EQ(ctx.SendToNodeFSCrossConnectionHeap(link(), &progress), 0);
        EXPECT_EQ(sentSince("k:6,200,").size(), sentBetween ? 2u : 0u);
        expectNode("17;3;0\n", "17;1;16;81\n", "");
        EXPECT_FALSE(dirtyNow());
    }
}

}  // namespace
