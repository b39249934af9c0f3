// The lock protocol with a settings sheet's send on its worker meeting the node's refusals: the UI
// thread stores the user's edits under the model lock beside the status poller, two window scanners
// and the send, all on one node, and is never blocked for the model lock beyond its bound (its own
// blocked time, not the wall time of a loaded machine).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "maintenance-tests/core/TstModel.h"
#include "ovra/OvraCore.h"
#include "qel/families/FamilyWorld.h"
#include "qel_cfg/CfgTyping.h"
#include "shell/connect/SecPrivilege.h"
#include "shell/equipment/StatusPoller.h"
#include "shell/progress/PrgsCfgActor.h"
#include "tesk/ModalWatch.h"
#include "tesk/shell/equipment/LockStress.h"
#include "ui/Interaction.h"

namespace {

// The poller's reads and keep-alive go to the node through the link, as the equipment window's do.
class LinkHost : public CEqvStatusPoller::Host {
public:
    explicit LinkHost(familytest::World& w) : world(w) {}
    bool RefreshStatus() override {
        base::Result r = 0;
        world.link.send("k:4,2,0", &r);
        if (r < 0) return false;
        world.link.send("k:4,5", &r);
        return r >= 0;
    }
    void PostRefreshment() override {}
    CQel* Model() override { return world.root.get(); }
    bool KeepAliveOn() override { return true; }
    bool SendKeepAlive() override {
        base::Result r = 0;
        world.link.send("k:4,1", &r);
        return r >= 0;
    }
    void ReopenLink() override {}
    familytest::World& world;
};

TEST(StatusPollerLock, TheUiThreadStoresItsEditsWithinItsBoundWhileASheetsSendMeetsRefusals) {
    familytest::World world("pelta_single");  // its model made on the test's thread: the UI thread
    familytest::KnownVersions(world.link.node());
    {
        CQelProgressInfo sink;
        ASSERT_EQ(world.Connect(sink), 0);
    }
    CQel& model = *world.root;
    CPrgsCfgActor actor;
    actor.m_pModel = &model;
    actor.m_pLink = &world.link.core();
    std::vector<CCfgObject*> items;
    for (unsigned id : {1262u, 1261u, 1001u}) {
        CCfgObject* item = nullptr;
        ASSERT_EQ(actor.AddCfgObject(0, id, -1, -1, &item), 0) << id;
        item->Save();
        items.push_back(item);
    }
    const std::vector<std::string> values[] = {{"900", "600"}, {"1", "0"}, {"Pelta South", "Pelta North"}};
    // Every third command refused, in the node's three ways.
    const sim::Fault refusals[] = {sim::Fault::RefuseFunctional, sim::Fault::RefuseIllegal, sim::Fault::RefuseRights};
    // The program's side of access rights: a refusal for missing rights asks the user on the UI thread
    // (one prompt at a time) while the asking thread waits for the answer or its cancel. The UI thread
    // shows the prompts between its edits, and the user declines.
    CSecPrivilegeCore rights(&model, &world.link.core(), true);
    world.link.core().AttachPrivilegeInterface(&rights);
    std::atomic<int> prompts{0};
    tesktest::ModalWatch<CSecPrivPasswordOvraDlg> decline([&](CSecPrivPasswordOvraDlg& d) {
        ++prompts;
        d.endDialog(fw::IdCancel);
    });
    lockstress::LongWaitHolders holders;
    std::atomic<bool> stop{false};
    LinkHost host(world);
    CEqvStatusPoller poller(&host, 10, true, false);
    std::atomic<int> ended{0};
    std::thread pollerThread = lockstress::PollerLoop(poller, stop, {}, &ended);
    std::thread scanner1 = lockstress::Scanner(model, stop, 2u, [&] { world.link.send("k:4,7,0"); }, &ended);
    std::thread scanner2 = lockstress::Scanner(model, stop, 3u, [&] { world.link.send("k:4,7,0"); }, &ended);
    std::atomic<int> sends{0};
    // The user's Cancel in the send's progress window, for a send that has run for seconds: were its
    // prompt ever to wait for a UI thread that waits for the model lock, the test fails instead of hanging.
    std::mutex runMutex;
    std::atomic<bool>* running = nullptr;
    auto runStart = std::chrono::steady_clock::now();
    std::atomic<int> cancelledRuns{0};
    std::thread user([&] {
        while (!stop) {
            {
                std::lock_guard<std::mutex> g(runMutex);
                if (running && running->load() && std::chrono::steady_clock::now() - runStart > std::chrono::seconds(3)) {
                    running->store(false);
                    ++cancelledRuns;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::thread sheet([&] {
        std::mt19937 random(5);
        while (!stop) {
            // On any command next: the sheet's writes or reads, the poller's reads and keep-alive, a
            // scanner's read.
            if (random() % 3 == 0) world.link.node().injectFault("*", refusals[random() % 3], 2);
            // A new run may ask for rights again.
            world.link.core().ResetPrivilegeFaultHandler();
            CQelProgressInfo sink;
            sink.SetOption(random() % 2 ? 1 : 3);
            std::atomic<bool>& goOn = *sink.GetContinueFlagPtr();
            {
                std::lock_guard<std::mutex> g(runMutex);
                running = &goOn;
                runStart = std::chrono::steady_clock::now();
            }
            {
                const ovra::CancelScope cancel(&goOn);
                actor.DeleteFailedList();
                // The sheet reads the node too (its Refresh), now and then.
                if (random() % 4 == 0)
                    actor.ActRefresh(sink);
                else
                    actor.ActSend(sink);
            }
            {
                std::lock_guard<std::mutex> g(runMutex);
                running = nullptr;
            }
            ++sends;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
        }
        ++ended;
    });
    holders.Name(pollerThread.get_id(), "the poller");
    holders.Name(scanner1.get_id(), "a scanner");
    holders.Name(scanner2.get_id(), "the other scanner");
    holders.Name(sheet.get_id(), "the sheet's run");
    std::mt19937 random(4);
    lockstress::UiLockWaits ui;
    for (int round = 0; round < 1500; ++round) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        CSingleLock* lock = ui.Lock(model);
        ASSERT_NE(lock, nullptr);
        const std::size_t which = random() % items.size();
        ui.Store([&] { cfgtest::typeInto(*items[which], values[which][random() % 2]); });
        model.UnLockNE(lock);
        // The UI thread's turn of its event loop: a prompt asked meanwhile shows now.
        QCoreApplication::processEvents();
    }
    stop = true;
    poller.Stop();
    // A thread may be waiting for a rights prompt that only the UI thread shows: it is shown until all
    // have ended.
    while (ended < 4) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pollerThread.join();
    scanner1.join();
    scanner2.join();
    sheet.join();
    user.join();
    world.link.core().AttachPrivilegeInterface(nullptr);
    world.link.node().clearFaults();
    EXPECT_GT(sends, 0);
    EXPECT_LT(ui.LongestMs(), static_cast<double>(CQel::kUiWaitBoundMs))
        << "wall " << ui.LongestWallMs() << " ms; " << sends << " sends, " << prompts << " prompts for rights, "
        << cancelledRuns << " sends cancelled after 3 s; " << ::testing::PrintToString(holders.Waits());
    // The edit's store under the lock (the item's own lock) never waits for the node either.
    EXPECT_LT(ui.LongestStoreMs(), static_cast<double>(CQel::kUiWaitBoundMs)) << "wall " << ui.LongestStoreWallMs() << " ms";
    std::cout << "[ measured  ] lock wait " << ui.LongestMs() << " ms blocked (" << ui.LongestWallMs()
              << " ms wall), store " << ui.LongestStoreMs() << " ms blocked (" << ui.LongestStoreWallMs() << " ms wall)\n";
    // What held the lock long on this machine, for the record.
    for (const std::string& w : holders.Waits()) std::cout << "[ long wait ] " << w << "\n";
}

}  // namespace
