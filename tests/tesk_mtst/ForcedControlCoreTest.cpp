#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "MtstWorld.h"
#include "maintenance-tests/core/TstForcedControlCore.h"
#include "maintenance-tests/core/TstModel.h"
#include "NodeModel/NodeActors.h"

namespace {

using mtsttest::eventually;

class ForcedControls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.connected);
        core.SetModelRoot(world.root.get());
        core.SetLink(&world.link.core());
        core.SetNotificationWindow(window);
    }
    CTstForcedControlList* listWith(int controls) {
        const int id = core.CreateList();
        CTstForcedControlList* list = core.FindList(id);
        for (int sb = 1; sb <= controls; ++sb) EXPECT_EQ(list->AddControl(-1, 1, 1184, sb), 0);
        return list;
    }
    // The node command that reads the control timeout.
    std::string timeoutReadCommand(CCfgObject* timeout) {
        std::vector<char> b(256);
        EXPECT_GE(timeout->GetExpandedFenkReadCmd(b.data(), static_cast<int>(b.size()), world.ne()->GetFeNumber(),
                                                  CFG_NO_PARAM, CFG_NO_PARAM),
                  0);
        return b.data();
    }
    // Starts the list paused as the active list; true once its first scan has begun and waits.
    bool HeldAtItsFirstScan(CTstForcedControlList* list) {
        list->SetPause(true);
        core.StartList(list->GetId());
        core.SetActiveList(list->GetId());
        return eventually([&] { return list->HasScanned(); });
    }
    int reads() {
        int n = 0;
        for (const std::string& c : world.link.node().received()) n += c.rfind("k:5,2,", 0) == 0;
        return n;
    }

    mtsttest::ConnectedWorld world{"pelta_single"};
    CTstForcedControlCore core;
    std::shared_ptr<mtsttest::Recorder> window = std::make_shared<mtsttest::Recorder>();
};

// A scan with an item the node leaves unanswered dates nothing: no read time, the list's last scan
// failed, the window hears of it, and the item is marked not read with the value the model had (no
// older value of the scanner's comes back). The next scan the node answers in full dates the list.
TEST_F(ForcedControls, AScanTheNodeDoesNotAnswerSetsNoReadTimeAndMarksItsItemNotRead) {
    CTstForcedControlList* list = listWith(2);
    CCfgList* silent = world.item(1, 1184, 1);
    int later = 0;
    {
        mtst::ModelLock hold(world.root.get());
        silent->Save();
        later = silent->GetFenkAttr() == 2 ? 3 : 2;
        silent->SetFenkAttr(later);
        CfgItemMarks::ClearEdit(*silent);
        silent->SetAsRead();
    }
    world.link.node().injectFault("k:5,2,1,", sim::Fault::Silence);
    list->SetScanInterval(0);
    core.StartList(list->GetId());
    core.SetActiveList(list->GetId());
    ASSERT_TRUE(eventually([&] { return !window->posted().empty(); }));
    list->SetPause(true);
    const mtsttest::Posted first = window->posted().front();
    EXPECT_EQ(first.wParam, 1u);
    EXPECT_FALSE(list->HasRead());
    EXPECT_EQ(core.ActiveLastScanTime(), 0);
    EXPECT_TRUE(core.ActiveScanFailed());
    {
        mtst::ModelLock hold(world.root.get());
        EXPECT_FALSE(silent->IsReadAlready());
        EXPECT_EQ(silent->GetFenkAttr(), later);
    }

    world.link.node().clearFaults();
    const std::size_t seen = window->posted().size();
    list->SetPause(false);
    ASSERT_TRUE(eventually([&] {
        const auto p = window->posted();
        return p.size() > seen && p.back().wParam == 0;
    }));
    EXPECT_TRUE(list->HasRead());
    EXPECT_GT(core.ActiveLastScanTime(), 0);
    EXPECT_FALSE(core.ActiveScanFailed());
}

// A scan that found nothing to read yet (the window still building its pages) or that was cut short
// (its page left, then shown again) is no read: the next scan comes at once, not an interval later.
TEST_F(ForcedControls, AScanThatFoundNothingOrWasCutShortIsFollowedAtOnceNotAfterTheInterval) {
    const int id = core.CreateList();
    CTstForcedControlList* list = core.FindList(id);
    list->SetScanInterval(3600);
    core.StartList(id);
    core.SetActiveList(id);
    ASSERT_TRUE(eventually([&] { return list->GetScanCount() >= 1; }));
    EXPECT_FALSE(list->HasRead());
    ASSERT_EQ(list->AddControl(-1, 1, 1184, 1), 0);
    EXPECT_TRUE(eventually([&] { return list->HasRead(); })) << "the read waited out the interval";

    CTstForcedControlList* cut = listWith(2);
    cut->SetScanInterval(3600);
    ASSERT_TRUE(HeldAtItsFirstScan(cut));
    const int other = core.CreateList();
    core.SetActiveList(other);
    cut->SetPause(false);
    ASSERT_TRUE(eventually([&] { return cut->GetScanCount() >= 1; }));
    EXPECT_FALSE(cut->HasRead());
    core.SetActiveList(cut->GetId());
    EXPECT_TRUE(eventually([&] { return cut->HasRead(); })) << "the read waited out the interval";
}

// The window's Refresh stands for a scan whatever its end (read, unanswered, cancelled): a scan that
// was due at once (the last one was cut short) then waits its interval.
TEST_F(ForcedControls, AWindowsRefreshStandsForAScanWhateverItsEnd) {
    const int other = core.CreateList();
    for (const char* end : {"read", "unanswered", "cancelled"}) {
        CTstForcedControlList* list = listWith(1);
        list->SetScanInterval(3600);
        ASSERT_TRUE(HeldAtItsFirstScan(list));
        core.SetActiveList(other);
        list->SetPause(false);
        ASSERT_TRUE(eventually([&] { return list->GetScanCount() >= 1; }));
        EXPECT_EQ(list->SecondsToNextScan(), 0) << end;
        if (std::string(end) == "read")
            list->MarkRead();
        else if (std::string(end) == "unanswered")
            list->MarkUnanswered();
        else
            list->MarkRefreshed();
        EXPECT_GT(list->SecondsToNextScan(), 3500) << end;
    }
}

// Another reader's command the node left unanswered: the read of an item by that reader.
long readElsewhere(mtsttest::ConnectedWorld& world) {
    std::vector<char> b(4096);
    mtst::ModelLock hold(world.root.get());
    return world.item(1, 1184, 2)->ReadFromNode(&world.link.core(), b.data(), static_cast<int>(b.size()), 1,
                                                mtst::Param(2));
}

// On a node that left the link's last command unanswered, a first scan (or one after a scan that
// read nothing) waits its interval instead of asking the silent node at once; once the node answers
// again the scan comes at once.
TEST_F(ForcedControls, AScanDueAtOnceWaitsItsIntervalWhileTheNodeLeavesTheLastCommandUnanswered) {
    world.link.node().injectFault("*", sim::Fault::Silence);
    ASSERT_TRUE(mtst::GotNoAnswer(readElsewhere(world)));
    CTstForcedControlList* list = listWith(1);
    list->SetScanInterval(3600);
    core.StartList(list->GetId());
    core.SetActiveList(list->GetId());
    EXPECT_GT(list->SecondsToNextScan(), 0);
    EXPECT_FALSE(list->HasScanned());

    world.link.node().clearFaults();
    ASSERT_GE(readElsewhere(world), 0);
    EXPECT_TRUE(eventually([&] { return list->HasRead(); })) << "the read waited out the interval";
}

// A scan that waited for the model lock while another reader found the node silent asks the node
// nothing: the silence costs one wait, not one per reader. Its items show as not read.
TEST_F(ForcedControls, AScanThatWaitedWhileAnotherReaderFoundTheNodeSilentAsksNothing) {
    CTstForcedControlList* list = listWith(2);
    list->SetScanInterval(3600);
    std::size_t asked = 0;
    {
        mtst::ModelLock hold(world.root.get());
        core.StartList(list->GetId());
        core.SetActiveList(list->GetId());
        ASSERT_TRUE(eventually([&] { return list->HasScanned(); }));
        world.link.node().injectFault("*", sim::Fault::Silence);
        ASSERT_TRUE(mtst::GotNoAnswer(readElsewhere(world)));
        asked = world.link.node().received().size();
    }
    ASSERT_TRUE(eventually([&] { return list->GetScanCount() >= 1; }));
    EXPECT_EQ(world.link.node().received().size(), asked) << "the scan asked the silent node again";
    EXPECT_TRUE(list->LastScanFailed());
    EXPECT_FALSE(list->HasRead());
    mtst::ModelLock hold(world.root.get());
    EXPECT_FALSE(world.item(1, 1184, 1)->IsReadAlready());
}

TEST_F(ForcedControls, AListWhoseIntervalWasNeverSetNeverScans) {
    CTstForcedControlList* list = listWith(2);
    core.StartList(list->GetId());
    core.SetActiveList(list->GetId());
    world.link.node().clearReceived();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(list->HasScanned());
    EXPECT_EQ(reads(), 0);
    EXPECT_TRUE(window->posted().empty());
}

TEST_F(ForcedControls, IntervalZeroScansBackToBackAndTellsTheWindow) {
    CTstForcedControlList* list = listWith(2);
    list->SetScanInterval(0);
    core.StartList(list->GetId());
    EXPECT_EQ(core.SetActiveList(list->GetId()), list->GetId());
    ASSERT_TRUE(eventually([&] { return window->posted().size() >= 3; }));
    const auto p = window->posted();
    EXPECT_EQ(p[0].id, CTstForcedControlCore::Message());
    EXPECT_EQ(p[0].lParam, list->GetId());
    EXPECT_EQ(list->SecondsToNextScan(), 0);
}

TEST_F(ForcedControls, TheWalkStopsWhenItsListIsNoLongerActive) {
    CTstForcedControlList* list = listWith(2);
    list->SetScanInterval(0);
    // Held before its first read.
    ASSERT_TRUE(HeldAtItsFirstScan(list));
    world.link.node().clearReceived();
    const int other = core.CreateList();
    EXPECT_EQ(core.SetActiveList(other), other);
    EXPECT_FALSE(list->IsMonitoring());
    list->SetPause(false);
    ASSERT_TRUE(eventually([&] { return list->GetScanCount() >= 1; }));
    EXPECT_EQ(reads(), 0);
    EXPECT_TRUE(window->posted().empty());
}

TEST_F(ForcedControls, APausedListReadsNothingUntilThePauseEnds) {
    CTstForcedControlList* list = listWith(2);
    list->SetScanInterval(0);
    list->SetPause(true);
    world.link.node().clearReceived();
    core.StartList(list->GetId());
    core.SetActiveList(list->GetId());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(reads(), 0);
    list->SetPause(false);
    ASSERT_TRUE(eventually([&] { return reads() >= 2; }));
}

TEST_F(ForcedControls, AnEmptyListScansButPostsNothing) {
    CTstForcedControlList* list = listWith(0);
    list->SetScanInterval(0);
    core.StartList(list->GetId());
    core.SetActiveList(list->GetId());
    ASSERT_TRUE(eventually([&] { return list->GetScanCount() >= 3; }));
    EXPECT_TRUE(window->posted().empty());
}

TEST_F(ForcedControls, AScanLeavesAControlTheWindowSetAndHasNotSent) {
    CTstForcedControlList* list = listWith(2);
    CCfgList* chosen = world.item(1, 1184, 1);
    ASSERT_NE(chosen, nullptr);
    int attr = 0;
    {
        mtst::ModelLock hold(world.root.get());
        attr = chosen->GetFenkAttr() == 2 ? 3 : 2;
        chosen->SetFenkAttr(attr);
        ASSERT_TRUE(chosen->IsModified());
    }
    world.link.node().clearReceived();
    list->SetScanInterval(0);
    core.StartList(list->GetId());
    core.SetActiveList(list->GetId());
    ASSERT_TRUE(eventually([&] { return list->GetScanCount() >= 1; }));
    core.RemoveAllLists();
    int chosenReads = 0, otherReads = 0;
    for (const std::string& c : world.link.node().received()) {
        chosenReads += c == "k:5,2,1,0";
        otherReads += c == "k:5,2,2,0";
    }
    EXPECT_EQ(chosenReads, 0);
    EXPECT_GE(otherReads, 1);
    EXPECT_TRUE(chosen->IsModified());
    EXPECT_EQ(chosen->GetFenkAttr(), attr);
}

// Send All walks the model without the model lock while a scanner reads the same controls under it:
// every edit reaches the node, none is read over before it is sent, and each round ends with the
// node's value shown unmarked.
TEST_F(ForcedControls, SendAllBesideAScanningListSendsEveryEditAndTheScanShowsIt) {
    // One scanned control is edited and sent; the other and the control timeout are read all along.
    CTstForcedControlList* list = listWith(2);
    CCfgList* edited = world.item(1, 1184, 1);
    CCfgList* other = world.item(1, 1184, 2);
    CCfgObject* timeout = world.ne()->SeekCfgObject(world.ne()->GetFeNumber(), 1027, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(edited, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(timeout, nullptr);
    core.SetControlTimeoutItem(timeout, world.ne()->GetFeNumber());
    list->SetScanInterval(0);
    core.StartList(list->GetId());
    core.SetActiveList(list->GetId());
    ASSERT_TRUE(eventually([&] { return list->GetScanCount() >= 1; }));
    for (int round = 0; round < 40; ++round) {
        const int attr = round % 2 ? 2 : 3;
        {
            mtst::ModelLock hold(world.root.get());
            ASSERT_TRUE(edited->SetFenkAttr(attr));
            ASSERT_TRUE(edited->IsModified());
        }
        world.link.node().clearReceived();
        CQelSendAllProgressActor actor(world.root.get(), &world.link.core());
        CQelProgressInfo progress(prgs_info_send);
        ASSERT_EQ(actor.ActSend(progress), 0) << "round " << round;
        EXPECT_EQ(actor.GetCountOfFailedItems(), 0);
        const auto sent = world.link.node().received();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "k:5,2,1," + std::to_string(attr)), 1) << "round " << round;
        const int scans = list->GetScanCount();
        // A scan that starts after the send reads the node's value back.
        ASSERT_TRUE(eventually([&] { return list->GetScanCount() >= scans + 2; }));
        mtst::ModelLock hold(world.root.get());
        EXPECT_FALSE(edited->IsModified()) << "round " << round;
        EXPECT_EQ(edited->GetFenkAttr(), attr) << "round " << round;
        EXPECT_FALSE(other->IsModified());
        EXPECT_FALSE(timeout->IsModified());
    }
    core.RemoveAllLists();
}

// Read All reads the control timeout the scanner reads under the model lock. The node refuses it, so
// both read it every time: each read lists that item alone with the node's reason and shows every
// other item read.
TEST_F(ForcedControls, ReadAllBesideAScanningListListsTheItemTheNodeRefusesAndReadsTheRest) {
    CTstForcedControlList* list = listWith(2);
    CCfgObject* timeout = world.ne()->SeekCfgObject(world.ne()->GetFeNumber(), 1027, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(timeout, nullptr);
    const std::string refused = timeoutReadCommand(timeout);
    core.SetControlTimeoutItem(timeout, world.ne()->GetFeNumber());
    world.link.node().injectFault(refused, sim::Fault::RefuseIllegal);
    list->SetScanInterval(0);
    core.StartList(list->GetId());
    core.SetActiveList(list->GetId());
    ASSERT_TRUE(eventually([&] { return list->GetScanCount() >= 1; }));
    for (int round = 0; round < 100; ++round) {
        CQelReadAllFromNodeProgressActor actor(world.root.get(), &world.link.core());
        CQelProgressInfo progress(prgs_info_refresh);
        progress.AttachActor(&actor);
        EXPECT_LT(actor.ActRefresh(progress), 0) << "round " << round;
        ASSERT_EQ(actor.GetCountOfFailedItems(), 1) << "round " << round;
        std::string command;
        actor.GetFailureList().front()->GetCommand(command);
        EXPECT_EQ(command, refused) << "round " << round;
        mtst::ModelLock hold(world.root.get());
        EXPECT_FALSE(timeout->IsReadAlready());
        EXPECT_EQ(timeout->GetError().GetMinorCode(), '?');
        // The next round reads again whatever this one left unread, and nothing else.
        EXPECT_FALSE(world.root->CheckModifiedCfgItems());
    }
    core.RemoveAllLists();
}

// The node answers Read All while the model lock is free, and an edit made in that time stays, with
// its value, marked for the send.
TEST_F(ForcedControls, ReadAllLeavesTheModelLockFreeWhileTheNodeAnswersAndKeepsAnEditMadeMeanwhile) {
    CCfgObject* timeout = world.ne()->SeekCfgObject(world.ne()->GetFeNumber(), 1027, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(timeout, nullptr);
    const std::string command = timeoutReadCommand(timeout);
    {
        mtst::ModelLock hold(world.root.get());
        timeout->ResetRead();
    }
    // Holds the read of the timeout on the reading thread until the test lets it go.
    struct Gate : ovra::LogSink {
        void logged(const std::string& text) override {
            if (text.find(watched) == std::string::npos) return;
            std::unique_lock<std::mutex> lk(m);
            reached = true;
            cv.notify_all();
            cv.wait(lk, [this] { return open; });
        }
        std::string watched;
        std::mutex m;
        std::condition_variable cv;
        bool reached = false, open = false;
    } gate;
    gate.watched = "] " + command + "\r\n";
    world.link.core().setLogSink(&gate);
    long result = 1;
    int failed = -1;
    std::thread reader([&] {
        CQelReadAllFromNodeProgressActor actor(world.root.get(), &world.link.core());
        CQelProgressInfo progress(prgs_info_refresh);
        progress.AttachActor(&actor);
        result = actor.ActRefresh(progress);
        failed = actor.GetCountOfFailedItems();
    });
    {
        std::unique_lock<std::mutex> lk(gate.m);
        ASSERT_TRUE(gate.cv.wait_for(lk, std::chrono::seconds(10), [&] { return gate.reached; }));
    }
    {
        CQelQueryLock probe(world.root.get(), false);
        EXPECT_TRUE(probe.Held());
        if (probe.Held()) {
            ASSERT_TRUE(timeout->SetValueFromString("77"));
            timeout->SetEdited();
        }
    }
    {
        std::lock_guard<std::mutex> g(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    reader.join();
    world.link.core().setLogSink(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(failed, 0);
    mtst::ModelLock hold(world.root.get());
    EXPECT_TRUE(timeout->IsModified());
    std::string value;
    EXPECT_EQ(timeout->GetValueAsString(value), "77");
}

// Node Settings > Command Timeouts stores the user's value (without the model lock the scanner holds)
// while the scan's read of that item is out: the node's older answer leaves the typed value marked,
// and the next send writes it to the node.
TEST_F(ForcedControls, AValueTypedWhileTheScanReadsItsItemStaysMarkedAndTheNextSendWritesIt) {
    CTstForcedControlList* list = listWith(1);
    CCfgObject* timeout = world.ne()->SeekCfgObject(world.ne()->GetFeNumber(), 1027, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(timeout, nullptr);
    const std::string command = timeoutReadCommand(timeout);
    core.SetControlTimeoutItem(timeout, world.ne()->GetFeNumber());
    std::string before;
    {
        mtst::ModelLock hold(world.root.get());
        timeout->GetValueAsString(before);
        ASSERT_FALSE(timeout->IsModified());
    }
    const std::string typed = before == "300" ? "400" : "300";
    // Holds the scanner's read of the timeout, the model lock held, until the test lets it go.
    struct Gate : ovra::LogSink {
        void logged(const std::string& text) override {
            if (text.find(watched) == std::string::npos) return;
            std::unique_lock<std::mutex> lk(m);
            if (open) return;
            reached = true;
            cv.notify_all();
            cv.wait(lk, [this] { return open; });
        }
        std::string watched;
        std::mutex m;
        std::condition_variable cv;
        bool reached = false, open = false;
    } gate;
    gate.watched = "] " + command + "\r\n";
    world.link.core().setLogSink(&gate);
    list->SetScanInterval(0);
    core.StartList(list->GetId());
    core.SetActiveList(list->GetId());
    {
        std::unique_lock<std::mutex> lk(gate.m);
        ASSERT_TRUE(gate.cv.wait_for(lk, std::chrono::seconds(60), [&] { return gate.reached; }));
    }
    const int scans = list->GetScanCount();
    {
        // As the page's binder stores on OK.
        const CfgItemEdit edit(timeout);
        ASSERT_TRUE(timeout->SetValueFromString(typed));
        timeout->SetEdited();
    }
    {
        std::lock_guard<std::mutex> g(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    ASSERT_TRUE(eventually([&] { return list->GetScanCount() > scans; }));
    core.RemoveAllLists();
    world.link.core().setLogSink(nullptr);
    {
        mtst::ModelLock hold(world.root.get());
        std::string value;
        EXPECT_EQ(timeout->GetValueAsString(value), typed);
        EXPECT_TRUE(timeout->IsModified());
    }
    world.link.node().clearReceived();
    CQelSendAllProgressActor actor(world.root.get(), &world.link.core());
    CQelProgressInfo progress(prgs_info_send);
    ASSERT_EQ(actor.ActSend(progress), 0);
    const auto sent = world.link.node().received();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "k:6,1,2,1,1," + typed), 1);
    mtst::ModelLock hold(world.root.get());
    EXPECT_FALSE(timeout->IsModified());
}

TEST_F(ForcedControls, LookupsAndIdsFailCleanly) {
    const int id = core.CreateList();
    CTstForcedControlList* list = core.FindList(id);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->AddControl(-1, 99, 1184, 1), mtst::kMissing);    // no unit
    EXPECT_EQ(list->AddControl(-1, 1, 1184, 9), mtst::kMissing);     // no sub-block
    EXPECT_EQ(list->AddControl(-1, 1, 4242, 1), mtst::kMissing);     // no item
    EXPECT_EQ(list->AddControl(-1, 1001, 1185, 16), mtst::kMissing);  // near-end units only
    EXPECT_TRUE(list->Controls().empty());
    EXPECT_EQ(core.StartList(-5), -1);
    EXPECT_EQ(core.SetActiveList(-5), -1);
    EXPECT_EQ(core.GetActiveList(), -1);
    // A never-started list is deleted without waiting for a thread.
    core.RemoveAllLists();
    EXPECT_EQ(core.FindList(id), nullptr);
}

}  // namespace
