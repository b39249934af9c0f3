#include <gtest/gtest.h>

#include <algorithm>

#include "MtstWorld.h"
#include "NodeModel/QelFe.h"
#include "maintenance-tests/core/TstCore.h"
#include "maintenance-tests/core/TstLoopbackCore.h"
#include "maintenance-tests/core/TstLoopbackPlan.h"
#include "maintenance-tests/core/TstModel.h"

namespace {

using mtsttest::eventually;

class Loopbacks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.connected);
        engine.SetModelRoot(world.root.get());
        engine.SetLink(&world.link.core());
        core.SetModelRoot(world.root.get());
        core.SetLink(&world.link.core());
        core.SetNotificationWindow(window);
        container = core.CreateContainer(0);
        list = core.CreateList(container);
        ASSERT_GE(list, 0);
    }
    CTstLoopbackList* theList() { return core.FindList(container, list); }
    int reads() {
        int n = 0;
        for (const std::string& c : world.link.node().received()) n += c.rfind("k:5,2,", 0) == 0 && c.back() == '0';
        return n;
    }

    mtsttest::ConnectedWorld world{"pelta_single"};
    CTstCore engine;
    CTstLoopbackCore core;
    std::shared_ptr<mtsttest::Recorder> window = std::make_shared<mtsttest::Recorder>();
    int container = -1;
    int list = -1;
};

TEST_F(Loopbacks, ToggleTable) {
    ASSERT_EQ(core.AddTarvexLoops(container, list, &engine, 1), 0);
    CCfgList* item = world.item(1, 1184, 1);
    CTstLoopback* loop0 = theList()->Loops()[0].get();
    CTstLoopback* loop1 = theList()->Loops()[1].get();
    struct Case {
        int before;
        CTstLoopback* loop;
        int requested;
        int after;
        bool ok;
    };
    const Case cases[] = {
        {1, loop0, -1, 2, true},     {1, loop1, -1, 3, true},    {2, loop0, -1, 1, true},
        {2, loop1, -1, 3, true},     {3, loop1, -1, 1, true},    {3, loop0, -1, 2, true},
        {3, loop0, 3, 1, true},      {1, loop1, 2, 2, true},     {-1, loop0, -1, 2, true},
    };
    for (const Case& c : cases) {
        if (c.before < 0)
            item->SetSelectedItemGUID(-1);  // none of the loop states
        else
            item->SetFenkAttr(c.before);
        EXPECT_EQ(c.loop->Toggle(c.requested) == 0, c.ok) << c.before << "/" << c.requested;
        EXPECT_EQ(item->GetFenkAttr(), c.after) << c.before << "/" << c.loop->GetIndex() << "/" << c.requested;
    }
    EXPECT_TRUE(loop0->IsActive());
    EXPECT_FALSE(loop1->IsActive());
    EXPECT_TRUE(item->IsModified());
    EXPECT_EQ(loop1->GetTooltip(), "Loop to equipment");
    // A loop of another list is not this list's to toggle.
    const int other = core.CreateList(container);
    EXPECT_EQ(core.FindList(container, other)->ToggleLoop(loop0, -1), mtst::kMissing);
}

TEST_F(Loopbacks, AStateTheItemDoesNotOfferChangesNothing) {
    CTstCfgObject cfg{world.item(1, 1184, 1), 1, 1};
    CTstLoopback loop(&cfg, nullptr, 0, nullptr, 0);
    // 1184 offers 1, 2, 3 only: a chain state is refused by the item and changes nothing.
    world.item(1, 1184, 1)->SetFenkAttr(3);
    EXPECT_EQ(CTstLoopbackList::SetLoopAttribute(loop, 202), mtst::kMissing);
    EXPECT_EQ(world.item(1, 1184, 1)->GetFenkAttr(), 3);
}

TEST_F(Loopbacks, AnUnsentChangeSurvivesScansWhileOtherItemsFollowTheNode) {
    ASSERT_EQ(core.AddTarvexLoops(container, list, &engine, 1), 0);
    engine.SaveAll();
    CTstLoopback* changed = theList()->Loops()[1].get();  // sub-block 1, loop to equipment
    ASSERT_EQ(changed->Toggle(-1), 0);
    world.link.node().setValue("k:5,2,2,0", "2", 1);  // the node has a loop on sub-block 2
    world.link.node().clearReceived();
    core.StartContainer(container);
    core.SetActiveContainer(container);
    ASSERT_TRUE(eventually([&] { return core.FindContainer(container)->GetScanCount() >= 3; }));
    {
        // The scanner goes on: the items are read under the model lock, as the window does.
        mtst::ModelLock hold(world.root.get());
        EXPECT_TRUE(changed->IsActive());
        EXPECT_TRUE(changed->GetItem()->IsModified());
        EXPECT_EQ(world.item(1, 1184, 2)->GetFenkAttr(), 2);
    }
    for (const std::string& c : world.link.node().received()) EXPECT_NE(c, "k:5,2,1,0");
    ASSERT_FALSE(window->posted().empty());
    EXPECT_EQ(window->posted()[0].id, CTstLoopbackCore::Message());
    EXPECT_EQ(window->posted()[0].lParam, container);
}

TEST_F(Loopbacks, TarvexSubBlock4OnlyInOperatingMode1) {
    CQelFe* tv = world.ne()->FindFe(2u);
    ASSERT_NE(tv, nullptr);
    tv->AdjustToNewProtectionEQ(2);  // the TV gets its Tarvex 4
    ASSERT_NE(tv->FindSb(4), nullptr);
    struct Case {
        int code;  // operation code of the node: 1 single, 2 one indoor unit protected, 3 two
        std::size_t loops;
    };
    for (const Case& c : {Case{1, 2}, Case{2, 4}, Case{3, 2}}) {
        familytest::SetOperation(*world.ne(), 1042, c.code);
        // A window of its own for each mode: lists of one window never hold a loop twice.
        const int own = core.CreateContainer(0);
        const int l = core.CreateList(own);
        EXPECT_EQ(core.AddTarvexLoops34(own, l, &engine, 2), 0);
        EXPECT_EQ(core.FindList(own, l)->Loops().size(), c.loops) << c.code;
    }
}

TEST_F(Loopbacks, TreskGetsFourMainLoopsWhateverTheWideFlag) {
    mtsttest::ConnectedWorld tresk{"tresk_single", false, &world};
    ASSERT_TRUE(tresk.connected);
    CTstLoopbackCore treskCore;
    CTstCore treskEngine;
    treskCore.SetModelRoot(tresk.root.get());
    treskEngine.SetModelRoot(tresk.root.get());
    for (bool wide : {false, true}) {
        // A window of its own for each flag: lists of one window never hold a loop twice.
        const int c = treskCore.CreateContainer(60);
        const int l = treskCore.CreateList(c);
        ASSERT_EQ(treskCore.AddChannelLoops(c, l, &treskEngine, 1, wide), 0);
        const auto& loops = treskCore.FindList(c, l)->Loops();
        ASSERT_EQ(loops.size(), 4u);
        EXPECT_EQ(loops[0]->GetItem()->GetGUID(), 1410u);
        EXPECT_EQ(loops[0]->GetCfgObject()->m_nSb, 12);
        EXPECT_EQ(loops[3]->GetCfgObject()->m_nSb, 15);
    }
    EXPECT_EQ(treskEngine.GetCount(), 8);
}

TEST_F(Loopbacks, AFarUnitLevelLoopHasNoHolderAndFails) {
    mtsttest::ConnectedWorld tresk{"tresk_single", false, &world};
    ASSERT_TRUE(tresk.connected);
    CTstLoopbackCore treskCore;
    CTstCore treskEngine;
    treskCore.SetModelRoot(tresk.root.get());
    treskEngine.SetModelRoot(tresk.root.get());
    const int c = treskCore.CreateContainer(60);
    const int l = treskCore.CreateList(c);
    EXPECT_EQ(treskCore.AddRadioLoop(c, l, &treskEngine, 1002), mtst::kMissing);
    EXPECT_TRUE(treskCore.FindList(c, l)->Loops().empty());
    EXPECT_EQ(treskEngine.GetCount(), 0);
    // Far tributaries sit in sub-blocks: they are found and marked for the hop.
    EXPECT_EQ(treskCore.AddTributaryLoops(c, l, &treskEngine, 16, 1001), 0);
    EXPECT_EQ(treskCore.FindList(c, l)->Loops().size(), 16u);
    EXPECT_TRUE(treskCore.FindList(c, l)->Loops()[0]->GetItem()->IsFarEndCommand());
}

TEST_F(Loopbacks, MissingContainerListOrEngineAddNothing) {
    EXPECT_EQ(core.AddRadioLoop(container, list, nullptr, 3), mtst::kMissing);
    EXPECT_EQ(core.AddRadioLoop(container + 1, list, &engine, 3), mtst::kMissing);
    EXPECT_EQ(core.CreateList(container + 1), -1);
    EXPECT_EQ(core.SetActiveContainer(container + 1), -1);
    EXPECT_EQ(core.AddRadioLoop(container, list, &engine, 3), 0);
    EXPECT_EQ(theList()->Loops().size(), 2u);
}

TEST_F(Loopbacks, ThePauseHoldsTheNextRead) {
    ASSERT_EQ(core.AddTributaryLoops(container, list, &engine, 16, 1), 0);
    CTstLoopbackListsContainer* c = core.FindContainer(container);
    c->SetPause(true);
    world.link.node().clearReceived();
    core.StartContainer(container);
    core.SetActiveContainer(container);
    ASSERT_TRUE(eventually([&] { return c->HasScanned(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(reads(), 0);
    c->SetPause(false);
    ASSERT_TRUE(eventually([&] { return reads() >= 16; }));
}

// The scanner keeps reading while sends go out: every answer lands with its own command.
TEST_F(Loopbacks, ScansAndSendsShareTheLinkWithoutMixingAnswers) {
    ASSERT_EQ(core.AddTarvexLoops(container, list, &engine, 1), 0);
    ASSERT_EQ(core.AddTributaryLoops(container, list, &engine, 16, 1), 0);
    engine.SaveAll();
    core.StartContainer(container);
    core.SetActiveContainer(container);
    CTstLoopback* tributary = theList()->Loops()[4].get();  // sub-block 16
    int ons = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(tributary->Toggle(-1), 0);
        // A press means what the loop shows: off when the press cut a scan's read of it short, so the
        // state to send is the model's after the press (an edit no scan overwrites).
        bool on = false;
        {
            mtst::ModelLock hold(world.root.get());
            on = tributary->IsActive();
        }
        ons += on ? 1 : 0;
        std::thread worker([&] {
            CQelProgressInfo sink(prgs_info_send);
            EXPECT_EQ(engine.ActSend(sink), 0);
        });
        worker.join();
        EXPECT_EQ(world.link.node().value("k:5,2,16,0", 1).value_or(""), on ? "2" : "1") << i;
        mtst::ModelLock hold(world.root.get());
        EXPECT_EQ(tributary->IsActive(), on) << i;
    }
    // The presses went both ways.
    EXPECT_GT(ons, 0);
    EXPECT_LT(ons, 20);
    EXPECT_EQ(engine.GetCountOfFailedItems(), 0);
    EXPECT_TRUE(eventually([&] { return core.FindContainer(container)->GetScanCount() >= 1; }));
}

}  // namespace


TEST(LoopbackPages, TwoTormsGiveOneTormPage) {
    familytest::World w("pelta_protected");
    familytest::PeltaLayoutWithTorms(w.link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_GE(w.Connect(sink), 0);
    ASSERT_NE(w.ne(), nullptr);
    ASSERT_NE(w.ne()->FindFe(8u), nullptr);
    ASSERT_NE(w.ne()->FindFe(9u), nullptr);
    // The active indoor unit read, as the status scan reads it.
    CQelProgressInfo scan(prgs_info_refresh);
    bool changed = false;
    ASSERT_GE(w.pelta()->ScanStatusOnlyNE(changed, &w.link.core(), scan, std::vector<BYTE>(4096).data()), 0);
    int torms = 0, indoor = 0;
    for (const LoopbackPagePlan& p : PlanLoopbackPages(w.ne())) {
        torms += p.kind == LoopbackPageKind::Torm;
        indoor += p.kind == LoopbackPageKind::IndoorUnit;
    }
    EXPECT_EQ(torms, 1);
    EXPECT_EQ(indoor, 2);
}

TEST(LoopbackPages, EveryRadioGetsAPageOfItsKind) {
    mtsttest::ConnectedWorld w("pelta_single");
    ASSERT_TRUE(w.connected);
    const auto plan = PlanLoopbackPages(w.ne());
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].kind, LoopbackPageKind::IndoorUnit);
    EXPECT_EQ(plan[1].kind, LoopbackPageKind::OutdoorUnit);
    EXPECT_EQ(plan[1].unit, 3u);
    EXPECT_TRUE(PlanLoopbackPages(nullptr).empty());
}

// Two TORMs in protection mode 2: the page is the active indoor unit's TORM; while the node's
// protection state is not read, neither TORM is taken for the active one.
TEST(LoopbackPages, TheTormPageFollowsTheActiveIndoorUnitAndShowsBothWhileItIsNotRead) {
    struct Case {
        const char* name;
        const char* state;  // the node's protection state: active unit, transmitter, receiver
        bool refused;
        std::vector<unsigned> torms;
    };
    const Case cases[] = {{"B active", "2,0,2", false, {9u}},
                          {"A active", "1,0,1", false, {8u}},
                          {"B active, not read", "2,0,2", true, {8u, 9u}},
                          {"A active, not read", "1,0,1", true, {8u, 9u}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        familytest::World w("pelta_protected");
        familytest::PeltaLayoutWithTorms(w.link.node());
        // Set before the connection: no read of the program's ever had the node's state.
        w.link.node().setValue("k:7,200,1", c.state);
        if (c.refused) w.link.node().injectFault("k:7,200,1", sim::Fault::RefuseFunctional);
        CQelProgressInfo connect(prgs_info_refresh);
        ASSERT_GE(w.Connect(connect), 0);
        CQelPeltaNe& ne = *w.pelta();
        familytest::SetOperation(ne, 1042, 3);  // two indoor units, two outdoor units
        // The TORMs are told apart by their slots.
        BYTE a = 0, b = 0;
        ne.FindFe(8u)->GetFeSlotByte(a);
        ne.FindFe(9u)->GetFeSlotByte(b);
        EXPECT_EQ(a, 0x12);
        EXPECT_EQ(b, 0x22);
        CQelProgressInfo sink(prgs_info_refresh);
        bool changed = false;
        const long r = ne.ScanStatusOnlyNE(changed, &w.link.core(), sink, std::vector<BYTE>(4096).data());
        ASSERT_EQ(r < 0, c.refused);
        std::vector<LoopbackPagePlan> torms;
        for (const LoopbackPagePlan& p : PlanLoopbackPages(&ne))
            if (p.kind == LoopbackPageKind::Torm) torms.push_back(p);
        ASSERT_EQ(torms.size(), c.torms.size());
        for (std::size_t i = 0; i < torms.size(); ++i) {
            EXPECT_EQ(torms[i].unit, c.torms[i]);
            // Each page of a pair says what was not read; the far-end loops are on one of them only.
            EXPECT_EQ(torms[i].note.empty(), !c.refused);
            if (c.refused) EXPECT_NE(torms[i].note.find("active indoor unit was not read"), std::string::npos);
            EXPECT_EQ(torms[i].farEnd, i == 0);
        }
    }
}
