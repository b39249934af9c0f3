// The lock protocol with a settings sheet's send on its worker meeting the node's refusals: the UI
// thread stores the user's edits under the model lock beside the status poller, two window scanners
// and the send, all on one node, and is never blocked for the model lock beyond its bound (its own
// blocked time, not the wall time of a loaded machine).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "shell/equipment/StatusPoller.h"
#include "shell/progress/PrgsCfgActor.h"
#include "support/core/ThreadTimes.h"

namespace {

// The program's side of access rights as the link meets it: a refusal for missing rights asks the user
// on the UI thread while the refused command holds the link, and the asking thread waits for the answer
// (or its Cancel). The UI thread answers between its edits: the user declines.
class UiPrompt : public COvraPrivilegeInterface {
public:
    base::Result IsNodeProtectionOn(int* on) override {
        *on = 1;
        return 0;
    }
    base::Result GetPassword(CString& password) override {
        password.clear();
        return 0;
    }
    base::Result GetPasswordRecord(BYTE** record, const CString& password) override {
        m_record = "m:10,1," + password;
        *record = reinterpret_cast<BYTE*>(m_record.data());
        return 0;
    }
    base::Result AskPassword(CString&, int) override {
        ++asked;
        waiting = true;
        while (waiting) {
            if (ovra::CancelScope::Cancelled()) {
                waiting = false;
                return QEL_E_FAIL;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return QEL_E_FAIL;  // declined
    }
    bool IsPromptEnabled() override { return true; }
    void SetPromptMode(int) override {}
    // The UI thread's turn of its event loop.
    void Serve() { waiting = false; }
    std::atomic<bool> waiting{false};
    std::atomic<int> asked{0};

private:
    std::string m_record;
};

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
    UiPrompt prompt;
    world.link.core().AttachPrivilegeInterface(&prompt);
    std::atomic<bool> stop{false};
    LinkHost host(world);
    CEqvStatusPoller poller(&host, 10, true, false);
    std::thread pollerThread([&] {
        std::mt19937 random(1);
        while (!stop) {
            if (poller.IsHeldBack()) poller.Resume();
            if (random() % 2) poller.RequestRead();
            poller.Cycle();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
    });
    auto scan = [&](unsigned seed) {
        std::mt19937 random(seed);
        std::atomic<bool> goOn{true};
        while (!stop) {
            goOn = true;
            {
                const mtst::ScanLock lock(&model, goOn);
                if (lock.Held()) {
                    const ovra::CancelScope cancel(&goOn);
                    world.link.send("k:4,7,0");
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % (goOn ? 1000 : 5000)));
        }
    };
    std::thread scanner1(scan, 2u), scanner2(scan, 3u);
    std::atomic<int> sends{0};
    std::thread sheet([&] {
        std::mt19937 random(5);
        while (!stop) {
            if (random() % 3 == 0) world.link.node().injectFault("*", refusals[random() % 3], 2);
            // A new run may ask for rights again.
            world.link.core().ResetPrivilegeFaultHandler();
            CQelProgressInfo sink;
            sink.SetOption(random() % 2 ? 1 : 3);
            std::atomic<bool>& goOn = *sink.GetContinueFlagPtr();
            const ovra::CancelScope cancel(&goOn);
            actor.DeleteFailedList();
            actor.ActSend(sink);
            ++sends;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
        }
    });
    std::mt19937 random(4);
    long long longestNs = 0, longestWallNs = 0;
    for (int round = 0; round < 1500; ++round) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        const testsupport::ThreadTimes before = testsupport::ThreadTimes::Now();
        const auto start = std::chrono::steady_clock::now();
        CSingleLock* lock = nullptr;
        ASSERT_NE(model.LockNE(lock), nullptr);
        const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        const testsupport::ThreadTimes after = testsupport::ThreadTimes::Now();
        longestNs = std::max(longestNs, testsupport::ThreadTimes::BlockedNs(wall.count(), before, after));
        longestWallNs = std::max<long long>(longestWallNs, wall.count());
        const std::size_t which = random() % items.size();
        cfgtest::typeInto(*items[which], values[which][random() % 2]);
        model.UnLockNE(lock);
        prompt.Serve();
    }
    stop = true;
    poller.Stop();
    pollerThread.join();
    scanner1.join();
    scanner2.join();
    prompt.Serve();
    sheet.join();
    world.link.core().AttachPrivilegeInterface(nullptr);
    world.link.node().clearFaults();
    EXPECT_GT(sends, 0);
    EXPECT_LT(static_cast<double>(longestNs) / 1e6, static_cast<double>(CQel::kUiWaitBoundMs))
        << "wall " << static_cast<double>(longestWallNs) / 1e6 << " ms; " << sends << " sends, " << prompt.asked
        << " prompts for rights";
}

}  // namespace
