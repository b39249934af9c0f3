/*
 * Checks the backup store, restore and id scan of a unit's CQelFeCBContext against a simulated
 * node. The context takes its unit from the AuxWorld model, while its commands go over SimLink to
 * a separate simulated node, so the unit numbers of the two have to agree. Tests seed the sim:cb
 * values, inject a fault where one is wanted, run an operation and compare its result with the
 * commands received, the values left on the node and the failures of the attached actor. A context
 * remembers switches it has read, so tests that need a first read build another one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AuxWorld.h"
#include "NodeModel/aux/FeCBContext.h"
#include "support/core/ScopedFakeClock.h"
#include "nodesim/src/SimNode.h"
#include "support/sim/SimLink.h"

namespace {

class FeCBContextTest : public ::testing::Test {
protected:
    FeCBContextTest() : owner(world.ne->FindFe(1u)), ctx(owner) {
        progress.AttachActor(&actor);
        // Every unit of the model is one the node detects: a unit it lacks refuses every read.
        std::vector<sim::Unit> units = sim.node().units();
        for (sim::Unit& u : units) u.present = true;
        // The loop changed a copy of the unit list, so the copy has to be handed back to take
        // effect.
        sim.node().setUnits(units);
    }
    COvraCore* link() { return &sim.core(); }
    void set(const std::string& key, const std::string& v) { sim.node().setValue(key, v); }
    // A key the node lacks reads as an empty string, so a comparison can't tell it from an empty
    // value.
    std::string value(const std::string& key) { return sim.node().value(key).value_or(""); }
    // Each call empties the node's log, other commands included, so the next call returns just
    // what came after this one. The two prefixes leave out other traffic, such as k: reads.
    std::vector<std::string> backupCommands() {
        std::vector<std::string> out;
        for (const auto& c : sim.node().received())
            if (c.rfind("m:6,200,25,", 0) == 0 || c.rfind("m:5,200,25,", 0) == 0) out.push_back(c);
        sim.node().clearReceived();
        return out;
    }

    // The constructor relies on this order of members: world must exist before owner is looked up
    // in it, and owner before ctx takes it.
    auxtest::AuxWorld world;
    CQelFe* owner;
    CQelFeCBContext ctx;
    testsupport::SimLink sim{"pelta_single"};
    CQelProgressInfo progress;
    CQelProgressActor actor;
};

TEST_F(FeCBContextTest, StoreOpensAndClosesTheAutomaticSwitches) {
    set("sim:cb:storing:1", "1");
    set("sim:cb:restoring:1", "2");
    EXPECT_GE(ctx.CfgBackUpStore(link(), &progress), 0);
    // A last number of 0 reads a switch, another value writes it. Storing (2) goes from 1 to 2 and
    // restoring (1) from 2 to 1, then comes the store, then both old values are written back in
    // the same order.
    EXPECT_EQ(backupCommands(), (std::vector<std::string>{"m:6,200,25,2,0", "m:6,200,25,2,2",
                                                          "m:6,200,25,1,0", "m:6,200,25,1,1", "m:5,200,25,2",
                                                          "m:6,200,25,2,1", "m:6,200,25,1,2"}));
    EXPECT_EQ(value("sim:cb:storing:1"), "1");
    EXPECT_EQ(value("sim:cb:restoring:1"), "2");
    EXPECT_EQ(value("sim:cb:log"), "storing 1 2\nrestoring 1 1\nstore 1\nstoring 1 1\nrestoring 1 2\n");
    EXPECT_EQ(ctx.GetCfgPageCfgObjects().size(), 2u);
}

TEST_F(FeCBContextTest, StoreWithSwitchesAlreadySetSendsOnlyTheStore) {
    set("sim:cb:storing:1", "2");
    set("sim:cb:restoring:1", "1");
    EXPECT_GE(ctx.CfgBackUpStore(link(), &progress), 0);
    // Both switches already have the values a store needs, so there is nothing to write before it
    // and nothing to put back after it.
    EXPECT_EQ(backupCommands(),
              (std::vector<std::string>{"m:6,200,25,2,0", "m:6,200,25,1,0", "m:5,200,25,2"}));
    EXPECT_GE(ctx.CfgBackUpStore(link(), &progress), 0);  // read already: no reads again
    EXPECT_EQ(backupCommands(), (std::vector<std::string>{"m:5,200,25,2"}));
}

TEST_F(FeCBContextTest, FailedStoreOrRestoreStillClosesTheNode) {
    for (const bool restore : {false, true}) {
        const char* cmd = restore ? "m:5,200,25,3" : "m:5,200,25,2";
        // A new context for each pass reads the switches again instead of using what the pass
        // before had read.
        CQelFeCBContext c(owner);
        set("sim:cb:storing:1", "1");
        set("sim:cb:restoring:1", "2");
        sim.node().injectFault(cmd, sim::Fault::RefuseFunctional, 1);
        // A new actor starts with an empty failure list, so the count of 1 below belongs to this
        // pass alone.
        CQelProgressActor a;
        progress.AttachActor(&a);
        const long r = restore ? c.CfgBackUpRestore(link(), &progress) : c.CfgBackUpStore(link(), &progress);
        EXPECT_EQ(r, QEL_E_UNIT_ITEMS_WRITE) << cmd;
        EXPECT_EQ(a.GetFailureList().size(), 1u) << cmd;
        EXPECT_EQ(value("sim:cb:storing:1"), "1") << cmd;
        EXPECT_EQ(value("sim:cb:restoring:1"), "2") << cmd;
        // The local actor ends with this pass, so progress must point to the fixture's actor again
        // before that.
        progress.AttachActor(&actor);
    }
    // A refused read of the storing switch changes nothing and sends nothing more.
    CQelFeCBContext c(owner);
    sim.node().injectFault("m:6,200,25,2,0", sim::Fault::RefuseIllegal, 1);
    // Called for its side effect: it drops the commands of the loop above, so the list below holds
    // this run's alone.
    backupCommands();
    EXPECT_EQ(c.CfgBackUpStore(link(), &progress), QEL_E_UNIT_COMMAND);
    EXPECT_EQ(backupCommands(), (std::vector<std::string>{"m:6,200,25,2,0"}));
}

TEST_F(FeCBContextTest, ARefusedSwitchOnClosingStillPutsBackTheOther) {
    set("sim:cb:storing:1", "1");
    set("sim:cb:restoring:1", "2");
    // This is the write that puts storing back to 1 after the store, so the store itself has gone
    // through by then.
    sim.node().injectFault("m:6,200,25,2,1", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(ctx.CfgBackUpStore(link(), &progress), QEL_E_UNIT_COMMAND);
    EXPECT_EQ(actor.GetFailureList().size(), 1u);
    EXPECT_EQ(value("sim:cb:restoring:1"), "2");
    // The storing switch stays marked: the next run puts it back.
    EXPECT_EQ(value("sim:cb:storing:1"), "2");
    // It has to be the same context: a new one would read storing as 2, take that for the node's
    // own setting and leave it, as in StoreWithSwitchesAlreadySetSendsOnlyTheStore.
    EXPECT_GE(ctx.CfgBackUpStore(link(), &progress), 0);
    EXPECT_EQ(value("sim:cb:storing:1"), "1");
    EXPECT_EQ(value("sim:cb:restoring:1"), "2");
}

TEST_F(FeCBContextTest, RestoreWaitsThenReReadsAndCancelEndsTheWait) {
    // Must be in place before the start time is taken, so that both readings and the wait between
    // them use the same clock.
    testsupport::ScopedFakeClock clock;
    set("sim:cb:storing:1", "2");
    set("sim:cb:restoring:1", "1");
    const std::int64_t start = base::nowMs();
    const long r = ctx.CfgBackUpRestore(link(), &progress);
    EXPECT_NE(r, QEL_E_CANCELLED);
    EXPECT_GE(base::nowMs() - start, 45000);
    EXPECT_EQ(value("sim:cb:log"), "restore 1\n");

    CQelFeCBContext c(owner);
    // The cancel is set before the call, yet the restore command is still sent: the flag cuts the
    // wait short and turns the result into QEL_E_CANCELLED.
    progress.SetContinueFlag(false);
    const std::int64_t again = base::nowMs();
    sim.node().clearReceived();
    EXPECT_EQ(c.CfgBackUpRestore(link(), &progress), QEL_E_CANCELLED);
    EXPECT_LT(base::nowMs() - again, 45000);
    // The wait ended early, the re-read of the node's names still ran.
    const auto got = sim.node().received();
    const auto restore = std::find(got.begin(), got.end(), "m:5,200,25,3");
    ASSERT_NE(restore, got.end());
    // The search starts at the restore command, so a read of the same name sent before it would
    // not count.
    EXPECT_NE(std::find(restore, got.end(), "k:4,2,0"), got.end()) << ::testing::PrintToString(got);
    EXPECT_EQ(value("sim:cb:log"), "restore 1\nrestore 1\n");
    EXPECT_EQ(value("sim:cb:restoring:1"), "1");
}

TEST_F(FeCBContextTest, ScanForBackupIds) {
    set("sim:cb:ids:1", "0");
    set("sim:cb:ids:5", "65538 x16");
    set("sim:cb:ids:3", "1");
    ASSERT_GE(ctx.CfgBackUpGetBackUpIDs(link(), &progress), 0);
    const auto& ids = ctx.GetBackUpIds();
    ASSERT_EQ(ids.size(), 4u);
    // The ids come in slot order, not unit number order: unit 5 at 0x16 stands before unit 3 at
    // 0x20. Units 1, 5 and 3 give 1 + 2 + 1 = 4.
    EXPECT_EQ(ids[0].holderSlot, 0x10);
    EXPECT_EQ(ids[1].holderSlot, 0x16);
    // The type is the part above the low 16 bits and the storage the part below: 65538 = 1 * 65536
    // + 2 gives type 1, storage 2, and 16 gives type 0, storage 16.
    EXPECT_EQ(ids[1].type, 1u);
    EXPECT_EQ(ids[1].storage, 2u);
    EXPECT_EQ(ids[2].type, 0u);
    EXPECT_EQ(ids[2].storage, 16u);
    EXPECT_EQ(ids[3].holderSlot, 0x20);
    bool stored = false;
    ASSERT_EQ(ctx.HasStoredConfigData(stored), 0);
    EXPECT_TRUE(stored);  // type 0 (IU A) held by the radio at 0x16

    // A unit whose read fails adds no ids; the others still count.
    sim.node().injectFault("k:6,200,25,3", sim::Fault::RefuseFunctional, 1);
    CQelProgressActor a;
    progress.AttachActor(&a);
    EXPECT_EQ(ctx.CfgBackUpGetBackUpIDs(link(), &progress), QEL_E_CFG_FUNCTIONAL_ERROR);
    // Unit 3 drops out, which leaves 4 - 1 = 3. A second scan replaces the list; adding to it
    // would give 7.
    EXPECT_EQ(ctx.GetBackUpIds().size(), 3u);
    EXPECT_EQ(a.GetFailureList().size(), 1u);
    progress.AttachActor(&actor);
}

TEST_F(FeCBContextTest, HoldersAndRefusedOwners) {
    bool answer = false;
    CQelFeCBContext fresh(owner);
    // A missing scan is no error: the call succeeds and answers false.
    ASSERT_EQ(fresh.HasStoredConfigData(answer), 0);
    EXPECT_FALSE(answer);  // no scan yet
    ASSERT_EQ(ctx.HasBackupDevice(answer), 0);
    EXPECT_TRUE(answer);  // the radio at 0x16 can hold IU A's backup
    // Unit 2 is an AUX unit, not an indoor unit, and the context refuses it with QEL_E_FAIL.
    CQelFeCBContext aux(world.ne->FindFe(2u));
    EXPECT_EQ(aux.CfgBackUpGetBackUpIDs(link(), &progress), QEL_E_FAIL);
    EXPECT_EQ(aux.HasBackupDevice(answer), QEL_E_FAIL);
    CQelFeCBContext none(nullptr);
    EXPECT_EQ(none.GetFeNumber(), 0xFFFFFFFFu);
    EXPECT_EQ(none.HasStoredConfigData(answer), QEL_E_FAIL);
    // IU B's only outdoor candidate is on side A: no holder for it.
    CQelFeCBContext iuB(world.ne->FindFe(3u));
    ASSERT_EQ(iuB.HasBackupDevice(answer), 0);
    EXPECT_FALSE(answer);
    world.ne->mode = 2;
    // The same context is asked again after the mode changed, so the answer must be worked out on
    // each call and not kept.
    ASSERT_EQ(iuB.HasBackupDevice(answer), 0);
    EXPECT_TRUE(answer);  // protected 2 IU: the other indoor unit
}

TEST_F(FeCBContextTest, EachUnitOwnsItsContext) {
    CQelFeCBContext* own = owner->GetCBContext();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(owner->GetCBContext(), own);  // made once
    EXPECT_EQ(own->GetFeNumber(), owner->GetFeNumber());
    CQelFe* other = world.ne->FindFe(3u);
    ASSERT_NE(other->GetCBContext(), nullptr);
    EXPECT_NE(other->GetCBContext(), own);
    EXPECT_EQ(other->GetCBContext()->GetFeNumber(), 3u);
    // The unit takes its context with it (the sanitizer build sees a leak or a double free).
    own->GetStoreCfgActor(link());
    // Has to stay last: the unit and context pointers above are stale once the units are gone.
    world.ne->DeleteChildren();
}

TEST_F(FeCBContextTest, ActorsRunTheContext) {
    set("sim:cb:storing:1", "2");
    set("sim:cb:restoring:1", "1");
    CQelProgressActor* store = ctx.GetStoreCfgActor(link());
    ASSERT_NE(store, nullptr);
    progress.AttachActor(store);
    EXPECT_GE(store->ActSend(progress), 0);
    EXPECT_EQ(store->GetLastAction(), 2);
    CQelProgressActor* ids = ctx.GetReadCfgBupIdsActor(link());
    // These are the three units whose ids the scan collects in ScanForBackupIds.
    for (const char* unit : {"1", "3", "5"}) set(std::string("sim:cb:ids:") + unit, "0");
    EXPECT_GE(ids->ActRefresh(progress), 0);
    // A restore counts as needed although no item was changed beforehand.
    EXPECT_TRUE(ctx.GetRestoreCfgActor(link())->IsSendNeeded());
}

}  // namespace
