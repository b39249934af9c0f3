#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "MtstWorld.h"
#include "NodeModel/Qel.h"
#include "maintenance-tests/core/TstCore.h"
#include "maintenance-tests/core/TstModel.h"

namespace {

using mtsttest::ConnectedWorld;
using mtsttest::Recorder;

class TestEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.connected);
        engine.SetModelRoot(world.root.get());
        engine.SetLink(&world.link.core());
        engine.SetNotificationWindow(window);
        engine.SetRefreshStartHandler([this] { ++refreshStarts; });
    }
    // The two Tarvex loop items of the indoor unit.
    void AddTarvexItems() {
        ASSERT_EQ(engine.AddCfgObject(1, 1184, 1, -1, 0), 0);
        ASSERT_EQ(engine.AddCfgObject(1, 1184, 2, -1, 0), 0);
    }
    std::vector<mtsttest::Posted> posted() { return window->posted(); }
    bool FailedIn(const CCfgObject* item) {
        for (const auto& f : engine.GetFailureList())
            if (auto* c = dynamic_cast<const CPrgsActFailureCfgObject*>(f.get()); c && c->GetCfgObject() == item)
                return true;
        return false;
    }
    int writes() {
        int n = 0;
        for (const std::string& c : world.link.node().received()) n += c.rfind("k:5,2,", 0) == 0 && c.back() != '0';
        return n;
    }

    ConnectedWorld world{"pelta_single"};
    CTstCore engine;
    std::shared_ptr<Recorder> window = std::make_shared<Recorder>();
    int refreshStarts = 0;
};

TEST_F(TestEngine, AnEmptyListOnlyAnnouncesTheRefreshAndReturnsZero) {
    CQelProgressInfo sink(prgs_info_refresh);
    EXPECT_EQ(engine.ActRefresh(sink), 0);
    EXPECT_EQ(engine.ActSend(sink), 0);
    EXPECT_EQ(refreshStarts, 1);
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(sink.GetPgMax(), 0);
}

TEST_F(TestEngine, ASendWithNothingModifiedVisitsEveryEntryAndPostsDone) {
    AddTarvexItems();
    engine.SaveAll();
    world.link.node().clearReceived();
    CQelProgressInfo sink(prgs_info_send);
    EXPECT_FALSE(engine.IsSendNeeded());
    EXPECT_EQ(engine.ActSend(sink), 0);
    EXPECT_EQ(sink.GetPgPosition(), 2);
    EXPECT_EQ(writes(), 0);
    const auto p = posted();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].id, CTstCore::Message());
    EXPECT_EQ(p[0].wParam, static_cast<std::uintptr_t>(CTstCore::kDone));
}

TEST_F(TestEngine, CancelBeforeTheFirstEntryPostsNothing) {
    AddTarvexItems();
    world.item(1, 1184, 1)->SetFenkAttr(2);
    CQelProgressInfo sink(prgs_info_send);
    sink.SetContinueFlag(false);
    EXPECT_EQ(engine.ActSend(sink), 0);
    EXPECT_EQ(engine.ActRefresh(sink), 0);
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(writes(), 0);
}

TEST_F(TestEngine, TheLastFailureIsReportedAndBothAreListed) {
    AddTarvexItems();
    engine.SaveAll();
    world.item(1, 1184, 1)->SetFenkAttr(2);
    world.item(1, 1184, 2)->SetFenkAttr(3);
    world.link.node().injectFault("k:5,2,1,2", sim::Fault::RefuseIllegal);
    world.link.node().injectFault("k:5,2,2,3", sim::Fault::RefuseRights);
    CQelProgressInfo sink(prgs_info_send);
    const long r = engine.ActSend(sink);
    ASSERT_LT(r, 0);
    EXPECT_EQ(engine.GetCountOfFailedItems(), 2);
    const long first = engine.GetFailureList().front()->GetErrorCode();
    EXPECT_NE(first, r);
    EXPECT_EQ(engine.GetFailureList().back()->GetErrorCode(), r);
    // Each with the node's reason, as the failure list shows it.
    std::vector<std::string> reasons;
    for (const auto& f : engine.GetFailureList()) {
        std::string reason;
        f->GetFenkError(reason);
        reasons.push_back(reason);
    }
    EXPECT_EQ(reasons, (std::vector<std::string>{"illegal command", "missing rights"}));
    const auto p = posted();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].wParam, static_cast<std::uintptr_t>(CTstCore::kFailed));
    EXPECT_EQ(p[0].lParam, r);
    EXPECT_EQ(p[1].wParam, static_cast<std::uintptr_t>(CTstCore::kDone));
    // A failed write leaves the item as it was before the write.
    EXPECT_FALSE(world.item(1, 1184, 1)->IsModified());
}

// A write the node refused leaves the node's value, so the edit goes back; a write whose answer
// never came (the node fell silent, or Cancel cut the wait) may be on the node: it stays marked
// for sending, with its failure listed. A read that failed marks the item not read and brings no
// older value back.
TEST_F(TestEngine, AnUnansweredWriteStaysUnsentARefusedOneGoesBackAFailedReadIsNotRead) {
    struct Case {
        const char* name;
        sim::Fault fault;
        bool cancel;
        bool staysUnsent;
    } cases[] = {{"refused", sim::Fault::RefuseIllegal, false, false},
                 {"no answer", sim::Fault::Silence, false, true},
                 {"cancelled while awaited", sim::Fault::Silence, true, true}};
    AddTarvexItems();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCfgList* item = world.item(1, 1184, 1);
        engine.SaveAll();
        const int before = item->GetFenkAttr();
        item->SetFenkAttr(before == 2 ? 3 : 2);
        const int chosen = item->GetFenkAttr();
        world.link.node().clearFaults();
        world.link.node().injectFault("k:5,2,1,", c.fault);
        CQelProgressInfo sink(prgs_info_send);
        std::atomic<bool> goOn{!c.cancel};
        long r = 0;
        {
            ovra::CancelScope cut(&goOn);
            r = engine.ActSend(sink);
        }
        EXPECT_LT(r, 0);
        EXPECT_TRUE(FailedIn(item));
        EXPECT_EQ(item->IsModified(), c.staysUnsent);
        EXPECT_EQ(item->GetFenkAttr(), c.staysUnsent ? chosen : before);
        world.link.node().clearFaults();
        mtst::ModelLock hold(world.root.get());
        CfgItemMarks::ClearEdit(*item);
        item->SetFenkAttr(before);
        CfgItemMarks::ClearEdit(*item);
    }

    // The model holds a value read later than the engine's last save; a read the node does not
    // answer leaves it, marked not read.
    CCfgList* item = world.item(1, 1184, 2);
    engine.SaveAll();
    const int later = item->GetFenkAttr() == 2 ? 3 : 2;
    item->SetFenkAttr(later);
    CfgItemMarks::ClearEdit(*item);
    item->SetAsRead();
    item->ResetRead();
    world.link.node().injectFault("k:5,2,2,", sim::Fault::Silence);
    CQelProgressInfo sink(prgs_info_refresh);
    EXPECT_LT(engine.ActRefresh(sink), 0);
    EXPECT_FALSE(item->IsReadAlready());
    EXPECT_FALSE(item->IsModified());
    EXPECT_EQ(item->GetFenkAttr(), later);
}

TEST_F(TestEngine, AGoodSendWritesTheNodeAndARefreshReadsOnlyClearedItems) {
    AddTarvexItems();
    engine.SaveAll();
    world.item(1, 1184, 2)->SetFenkAttr(3);
    CQelProgressInfo sink(prgs_info_send);
    EXPECT_TRUE(engine.IsSendNeeded());
    EXPECT_EQ(engine.ActSend(sink), 0);
    EXPECT_EQ(world.link.node().value("k:5,2,2,0", 1).value_or(""), "3");
    EXPECT_FALSE(engine.IsSendNeeded());
    world.link.node().setValue("k:5,2,1,0", "2", 1);
    engine.SetRefreshStartHandler([this] { world.item(1, 1184, 1)->ResetRead(); });
    world.item(1, 1184, 1)->SetAsRead();
    world.item(1, 1184, 2)->SetAsRead();
    world.link.node().clearReceived();
    CQelProgressInfo refresh(prgs_info_refresh);
    EXPECT_EQ(engine.ActRefresh(refresh), 0);
    EXPECT_EQ(world.item(1, 1184, 1)->GetFenkAttr(), 2);
    EXPECT_EQ(world.link.node().received(), std::vector<std::string>{"k:5,2,1,0"});
}

// An item still to send (an edit, or a write whose answer never came) is not read over by a refresh
// that clears every read bit; the other items are read, and the next send takes the edit to the node.
TEST_F(TestEngine, ARefreshReadsNoItemStillToSend) {
    AddTarvexItems();
    engine.SaveAll();
    CCfgList* edited = world.item(1, 1184, 1);
    CCfgList* other = world.item(1, 1184, 2);
    const int chosen = edited->GetFenkAttr() == 2 ? 3 : 2;
    edited->SetFenkAttr(chosen);
    ASSERT_TRUE(edited->IsModified());
    world.link.node().setValue("k:5,2,2,0", "3", 1);
    engine.SetRefreshStartHandler([&] {
        edited->ResetRead();
        other->ResetRead();
    });
    world.link.node().clearReceived();
    CQelProgressInfo refresh(prgs_info_refresh);
    EXPECT_EQ(engine.ActRefresh(refresh), 0);
    EXPECT_EQ(world.link.node().received(), std::vector<std::string>{"k:5,2,2,0"});
    EXPECT_TRUE(edited->IsModified());
    EXPECT_EQ(edited->GetFenkAttr(), chosen);
    EXPECT_EQ(other->GetFenkAttr(), 3);
    CQelProgressInfo send(prgs_info_send);
    EXPECT_EQ(engine.ActSend(send), 0);
    EXPECT_EQ(world.link.node().value("k:5,2,1,0", 1).value_or(""), std::to_string(chosen));
    EXPECT_FALSE(edited->IsModified());
}

TEST_F(TestEngine, Unit1000IsNearAnd1001IsUnit1OfHop1) {
    ConnectedWorld tresk("tresk_single", false, &world);
    ASSERT_TRUE(tresk.connected);
    CTstCore far;
    far.SetModelRoot(tresk.root.get());
    EXPECT_EQ(far.AddCfgObject(1000, 1185, 16, -1, 0), mtst::kMissing);  // no near unit 1000
    ASSERT_EQ(far.AddCfgObject(1001, 1185, 16, -1, 0), 0);
    const CTstCoreCfgObject& e = far.Entries().front();
    EXPECT_EQ(e.m_nUnit, 1u);
    EXPECT_TRUE(e.m_pItem->IsFarEndCommand());
    EXPECT_EQ(e.m_pItem->GetHopId(), 1);
}

TEST_F(TestEngine, LookupsWithoutAHolderFailInsteadOfSearchingNothing) {
    ConnectedWorld tresk("tresk_single", false, &world);
    ASSERT_TRUE(tresk.connected);
    CTstCore far;
    far.SetModelRoot(tresk.root.get());
    struct Case {
        unsigned unit;
        unsigned guid;
        int sb, fault;
    };
    // A far unit without sub-block, a fault without sub-block, a far unit with no far node behind it.
    for (const Case& c : {Case{1001, 1185, -1, -1}, Case{1, 1184, -1, 3}, Case{3001, 1185, 16, -1}})
        EXPECT_EQ(far.AddCfgObject(c.unit, c.guid, c.sb, c.fault, 0), mtst::kMissing) << c.unit;
    EXPECT_EQ(far.GetCount(), 0);
    // Without any far-end model at all.
    EXPECT_EQ(engine.AddCfgObject(1001, 1185, 16, -1, 0), mtst::kMissing);
}

TEST_F(TestEngine, HeadPositionAndFindFollowListOrder) {
    AddTarvexItems();
    ASSERT_EQ(engine.AddCfgObject(1, 1188, -1, -1, 1), mtst::kMissing);  // the radio's, not the indoor unit's
    ASSERT_EQ(engine.AddCfgObject(3, 1188, -1, -1, 1), 0);
    EXPECT_EQ(engine.Entries().front().m_nUnit, 3u);
    const CTstCoreCfgObject* found = nullptr;
    EXPECT_EQ(engine.FindCfgObject(found, world.item(1, 1184, 2)), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_nSb, 2);
    EXPECT_EQ(engine.FindCfgObject(found, nullptr), mtst::kMissing);
    EXPECT_EQ(found, nullptr);
}

}  // namespace

namespace {

// A scan holding the model (as it does while it waits on a silent node) is asked to give way to a
// refresh; a holder that does not give way keeps the refresh waiting only until its Cancel.
TEST_F(TestEngine, ARefreshAsksAScanToGiveWayAndItsCancelEndsItsWaitForTheModel) {
    using namespace std::chrono_literals;
    AddTarvexItems();
    world.link.node().setValue("k:5,2,1,0", "2", 1);
    engine.SetRefreshStartHandler([this] {
        world.item(1, 1184, 1)->ResetRead();
        world.item(1, 1184, 2)->ResetRead();
    });
    for (const bool scan : {true, false}) {
        SCOPED_TRACE(scan ? "a scan holds the model" : "another run holds the model");
        world.item(1, 1184, 1)->SetFenkAttr(1);
        world.item(1, 1184, 1)->Save();
        world.link.node().clearReceived();
        std::atomic<bool> scanGoOn{true}, held{false}, release{false};
        std::thread holder([&] {
            std::optional<mtst::ScanLock> asScan;
            std::optional<mtst::ModelLock> asRun;
            if (scan)
                asScan.emplace(world.root.get(), scanGoOn);
            else
                asRun.emplace(world.root.get());
            held = true;
            // A hang guard far beyond any machine's load.
            const auto end = std::chrono::steady_clock::now() + 60s;
            while (!release && scanGoOn && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        });
        while (!held) std::this_thread::sleep_for(1ms);
        CQelProgressInfo sink(prgs_info_refresh);
        auto refresh = std::async(std::launch::async, [&] { return engine.ActRefresh(sink); });
        if (!scan) {
            while (world.root->LockWaiters() == 0) std::this_thread::sleep_for(1ms);
            sink.SetContinueFlag(false);
        }
        const bool ended = refresh.wait_for(20s) == std::future_status::ready;
        release = true;
        holder.join();
        ASSERT_TRUE(ended) << "the refresh waited for the holder to let go of its own accord";
        EXPECT_EQ(refresh.get(), 0);
        if (scan) {
            EXPECT_FALSE(scanGoOn.load());
            EXPECT_EQ(world.item(1, 1184, 1)->GetFenkAttr(), 2);
            EXPECT_EQ(world.link.node().received(), (std::vector<std::string>{"k:5,2,1,0", "k:5,2,2,0"}));
        } else {
            EXPECT_EQ(world.item(1, 1184, 1)->GetFenkAttr(), 1);
            EXPECT_EQ(world.link.node().received(), std::vector<std::string>{});
        }
    }
}

TEST_F(TestEngine, ACallerHoldingTheModelLockIsNotLockedOut) {
    AddTarvexItems();
    CSingleLock* lock = nullptr;
    world.root->LockNE(lock);
    EXPECT_FALSE(engine.IsSendNeeded());  // would wait for ever on a lock that does not nest
    world.root->UnLockNE(lock);
}

}  // namespace
