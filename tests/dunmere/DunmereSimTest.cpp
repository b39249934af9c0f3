// The core's operations against the simulated node's software banks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <atomic>
#include <functional>
#include <thread>

#include "Dunmere.h"
#include "NodeModel/Qel.h"
#include "SwmTransOps.h"
#include "nodesim/src/handlers/sw_banks.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"
#include "tftp/TftpApi.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Reports : CSwmCallback {
    std::mutex mutex;
    std::vector<std::vector<long>> list;  // {event, word0, word1}
    std::vector<std::string> named;       // errors' "unit/bank: reason"
    // Called with each report, on the reporting thread.
    std::function<void(std::uint16_t event, long step)> onReport;
    int CBTransactionReport(long, std::uint16_t event, std::intptr_t* data) override {
        if (onReport) onReport(event, static_cast<long>(data[0]));
        std::lock_guard<std::mutex> g(mutex);
        list.push_back({event, static_cast<long>(data[0]), static_cast<long>(data[1])});
        if (event == SWM_REPORT_ERROR && data[2]) {
            const auto* d = reinterpret_cast<const SSwmErrorDetail*>(data[2]);
            named.push_back(std::to_string(d->unit) + "/" + std::to_string(d->softwareId) + ": " + d->reason);
        }
        return 0;
    }
    std::vector<std::vector<long>> copy() {
        std::lock_guard<std::mutex> g(mutex);
        return list;
    }
    bool seen(std::vector<long> r) {
        const auto l = copy();
        return std::find(l.begin(), l.end(), r) != l.end();
    }
};

const std::vector<long> kEnd{SWM_REPORT_STEP, -3, -1};
const std::vector<long> kStop{SWM_REPORT_STEP, -1, -1};
std::vector<long> error(long code) {
    return {SWM_REPORT_ERROR, code, 0};
}
std::vector<long> step(long s, long index) {
    return {SWM_REPORT_STEP, s, index};
}

class SwmSim : public ::testing::Test {
protected:
    void SetUp() override {
        core.AttachOvraCore(&link.core());
        core.AttachQEL(&model);
    }
    void TearDown() override {
        core.ClearAllSelections();
    }

    // The bank (record number) of unit as the node lists it.
    std::shared_ptr<CSwmSwUnit> bank(short unit, int record) {
        auto u = std::make_shared<CSwmSwUnit>();
        u->SetFE(unit);
        u->SetLValue(record);
        const std::string answer = link.send("k:11,1,1,2," + std::to_string(record), nullptr, unit > 1000 ? 0 : unit);
        EXPECT_TRUE(u->SetDataFromBuffer(reinterpret_cast<const std::uint8_t*>(answer.data()),
                                         static_cast<int>(answer.size())))
            << unit << "/" << record;
        held.push_back(u);
        return u;
    }
    void select(const std::shared_ptr<CSwmSwUnit>& u, int index) {
        auto* item = new CSwmSelItem;
        item->SetReference(u.get());
        item->SetItemIndex(index);
        core.AddSelection(item);
    }
    // Starts tid and waits until its worker has removed it.
    void run(long tid) {
        ASSERT_GE(tid, 0);
        ASSERT_EQ(core.ActivateTransaction(tid), tid);
        waitGone(tid);
    }
    void waitGone(long tid) {
        for (int i = 0; i < 3000 && core.Manager().IsRegistered(tid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(core.Manager().IsRegistered(tid));
    }
    int count(const std::string& command) {
        const auto r = link.node().received();
        return static_cast<int>(std::count(r.begin(), r.end(), command));
    }
    std::pair<int, int> nodeState(int unit, int record) {
        auto u = bank(static_cast<short>(unit), record);
        return {u->GetStatus(), u->GetActivity()};
    }

    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link{"pelta_single"};
    Reports cb;
    CQel model;
    CDunmere core{&cb};
    std::vector<std::shared_ptr<CSwmSwUnit>> held;
};

TEST_F(SwmSim, ActivationSkipsThePendingItemAndResetStartsTheOther) {
    auto first = bank(2, 1), second = bank(3, 1);
    first->SetActivePendingFlag(true);
    select(first, 7);
    select(second, 8);
    run(core.RegisterDoSTBA());
    EXPECT_EQ(cb.copy(), (std::vector<std::vector<long>>{step(-4, 2), step(2, 8), kEnd}));
    EXPECT_EQ(count("m:11,1,2,1,1"), 1);  // only the second item's command
    EXPECT_EQ(nodeState(3, 1), std::make_pair(0, 1));
    EXPECT_EQ(nodeState(2, 1), std::make_pair(0, 2));

    // Two banks of one unit: one reset, and the pending release runs after it.
    core.ClearAllSelections();
    cb.list.clear();
    select(bank(3, 0), 0);
    select(bank(3, 1), 1);
    run(core.RegisterFEsReset());
    EXPECT_EQ(count("m:11,2"), 1);
    EXPECT_EQ(cb.copy(), (std::vector<std::vector<long>>{step(-4, 1), step(1, -1), kEnd}));
    EXPECT_EQ(nodeState(3, 1), std::make_pair(0, 0));
    EXPECT_EQ(nodeState(3, 0), std::make_pair(0, 2));
}

TEST_F(SwmSim, EraseRefusalsAndBusyTries) {
    struct Case {
        const char* name;
        int bankRecord;
        sim::Fault fault;
        int times;
        std::vector<std::vector<long>> want;
        std::pair<int, int> after;  // status, activity of the bank
    } cases[] = {
        {"running release refused", 0, sim::Fault::None, 0, {error(102)}, {0, 0}},
        {"'?' is no success", 1, sim::Fault::RefuseIllegal, 1, {error(102)}, {0, 2}},
        {"4 busy then done", 1, sim::Fault::Busy, 4, {step(1, 5), kEnd}, {2, 2}},
        {"5 busy", 1, sim::Fault::Busy, 5, {error(102)}, {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        link.node().clearReceived();
        // A fresh bank 1 on unit 2 for each case.
        auto store = sim::swStore(link.node());
        {
            std::lock_guard<std::mutex> g(store->mutex);
            sim::SwBank* b = store->bank(2, 1);
            b->status = sim::SwValid;
            b->activity = sim::SwInactive;
        }
        if (c.times) link.node().injectFault("m:11,1,3,", c.fault, c.times);
        core.ClearAllSelections();
        cb.list.clear();
        select(bank(2, c.bankRecord), 5);
        run(core.RegisterErase());
        EXPECT_EQ(cb.copy(), c.want);
        EXPECT_EQ(nodeState(2, c.bankRecord), c.after);
    }
}

// Stop ends an operation's wait on a node that does not answer. Time stands still, so only the Stop
// can end that wait; nothing more of the operation goes out.
TEST_F(SwmSim, StopEndsAnOperationsWaitOnASilentNode) {
    link.node().injectFault("m:11,1,3,", sim::Fault::Silence);
    select(bank(2, 1), 5);
    link.node().clearReceived();
    clock.clock().setAutoAdvance(false);
    std::atomic<bool> stopped{false};
    std::atomic<int> reportsAfterStop{0};
    cb.onReport = [&](std::uint16_t, long) {
        if (stopped) ++reportsAfterStop;
    };
    const long tid = core.RegisterErase();
    ASSERT_GE(tid, 0);
    ASSERT_EQ(core.ActivateTransaction(tid), tid);
    for (int i = 0; i < 3000 && link.node().received().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(link.node().received().size(), 1u);
    stopped = true;
    // Bounded only so that a failing run ends: the worker goes on once its wait has ended.
    core.Manager().StopAndWait(tid, 30000);
    const bool wentOn = reportsAfterStop > 0;
    const auto elapsed = clock.clock().elapsedMs();
    clock.clock().setAutoAdvance(true);  // a worker still waiting ends now, so the test never hangs
    core.StopTransaction(tid);
    EXPECT_TRUE(wentOn) << "the Stop did not end the wait for the node's answer";
    EXPECT_EQ(link.node().received().size(), 1u);
    EXPECT_EQ(elapsed, 0);
}

// Every operation's refusal names the unit, the bank and what the node answered.
TEST_F(SwmSim, RefusalsNameTheUnitTheBankAndTheNodesReason) {
    struct Case {
        const char* name;
        std::function<long()> registration;
        int record;  // of unit 2
        const char* pattern;
        sim::Fault fault;
        std::string named;
    } cases[] = {
        {"erase of the running bank", [this] { return core.RegisterErase(); }, 0, "", sim::Fault::None,
         "2/0: the node refused it ('#': not possible in the bank's present state)"},
        {"erase on a protected node", [this] { return core.RegisterErase(); }, 1, "m:11,1,3,",
         sim::Fault::RefuseRights, "2/1: the node refused it ('!': missing access rights)"},
        {"validation", [this] { return core.RegisterValidation(); }, 1, "m:11,1,5,", sim::Fault::RefuseIllegal,
         "2/1: the node refused it ('?': the unit does not know the command)"},
        {"user label", [this] { return core.RegisterChngUL("x"); }, 1, "m:11,1,4,", sim::Fault::RefuseRights,
         "2/1: the node refused it ('!': missing access rights)"},
        {"cancel of a pending activation", [this] { return core.RegisterCancelSTBA(); }, 1, "m:11,1,2,2",
         sim::Fault::RefuseFunctional, "2/1: the node refused it ('#': not possible in the bank's present state)"},
        {"activation", [this] { return core.RegisterDoSTBA(); }, 1, "m:11,1,2,1", sim::Fault::RefuseIllegal,
         "2/1: the node refused it ('?': the unit does not know the command)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        if (*c.pattern) link.node().injectFault(c.pattern, c.fault, 1);
        core.ClearAllSelections();
        {
            std::lock_guard<std::mutex> g(cb.mutex);
            cb.list.clear();
            cb.named.clear();
        }
        select(bank(2, c.record), 0);
        run(c.registration());
        std::lock_guard<std::mutex> g(cb.mutex);
        EXPECT_EQ(cb.named, std::vector<std::string>{c.named});
    }
}

TEST_F(SwmSim, ValidationStopsAtTheFunctionalErrorOfTheSecondItem) {
    link.node().process(sim::Bytes{'m', ':', '1', '1', ',', '1', ',', '3', ',', '1'}, 1);  // erase unit 1's bank 1
    link.node().clearReceived();
    select(bank(2, 1), 0);
    select(bank(1, 1), 1);  // empty: the node answers '#'
    select(bank(3, 0), 2);
    run(core.RegisterValidation());
    EXPECT_EQ(cb.copy(), (std::vector<std::vector<long>>{step(-4, 3), step(1, 0), error(104)}));
    EXPECT_EQ(count("m:11,1,5,1"), 2);  // the first two items,
    EXPECT_EQ(count("m:11,1,5,0"), 0);  // not the third
}

TEST_F(SwmSim, LabelReachesTheBankAndAnEmptyOneIsABlank) {
    select(bank(2, 1), 0);
    run(core.RegisterChngUL("Field release"));
    EXPECT_EQ(bank(2, 1)->GetStringUserLabel(), "Field release");
    run(core.RegisterChngUL(""));
    EXPECT_EQ(count("m:11,1,4,1,1, "), 1);
    EXPECT_EQ(bank(2, 1)->GetStringUserLabel(), "");
}

class SwmSimCopy : public SwmSim {
protected:
    long registerCopy(const std::shared_ptr<CSwmSwUnit>& src, const std::shared_ptr<CSwmSwUnit>& dst) {
        CSwmActiveTransactionInfo info;
        info.SetSourceSwmUnit(src.get());
        info.SetDestSwmUnit(dst.get());
        core.SetActiveTransactionInfo(&info);
        const long tid = core.RegisterCopy();
        EXPECT_GE(tid, 0);
        return tid;
    }
    long copy(const std::shared_ptr<CSwmSwUnit>& src, const std::shared_ptr<CSwmSwUnit>& dst) {
        const long tid = registerCopy(src, dst);
        core.ActivateTransaction(tid);
        return tid;
    }
};

TEST_F(SwmSimCopy, StepsBySidesAndPacketSize) {
    struct Case {
        const char* name;
        short srcUnit;
        int srcBank;
        short dstUnit;
        std::uint32_t packetSize;
        std::vector<std::vector<long>> want;
    } cases[] = {
        {"other unit", 2, 1, 3, 1024, {step(-4, 4), step(1, 1), step(2, 2), step(3, 3), step(0, 0), kStop}},
        {"same unit: no progress", 3, 0, 3, 1024, {kStop}},
        {"packet size 0: 3 steps", 2, 1, 3, 0, {step(-4, 3), step(1, 1), step(2, 2), step(0, 0), kStop}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto store = sim::swStore(link.node());
            std::lock_guard<std::mutex> g(store->mutex);
            store->packets[c.srcUnit].packetSize = c.packetSize;
        }
        link.node().process(sim::Bytes{'m', ':', '1', '1', ',', '1', ',', '3', ',', '1'}, 3);  // empty bank 1
        cb.list.clear();
        auto src = bank(c.srcUnit, c.srcBank), dst = bank(c.dstUnit, 1);
        const long tid = copy(src, dst);
        waitGone(tid);
        EXPECT_EQ(cb.copy(), c.want);
        EXPECT_EQ(dst->GetStatus(), 0);  // re-read from the node
        EXPECT_EQ(dst->GetStringVersion(), src->GetStringVersion());
    }
    EXPECT_EQ(count("m:11,1,200,2,1,0,3"), 2);  // bank 1 of unit 2, twice, and
    EXPECT_EQ(count("m:11,1,200,2,0,0,3"), 1);  // bank 0 of unit 3, each to unit 3
}

TEST_F(SwmSimCopy, StopWhilePollingSendsTheAbortToTheSource) {
    {
        auto store = sim::swStore(link.node());
        std::lock_guard<std::mutex> g(store->mutex);
        store->copyStride = 0;  // a copy that never ends
    }
    // Time moves 100 ms per real millisecond, so the copy's one-hour poll limit lies far beyond the
    // stop however fast the build polls.
    clock.clock().setAutoAdvance(false);
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
        while (ticking) {
            clock.clock().advance(base::Millis(100));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const long tid = copy(bank(2, 1), bank(3, 1));
    for (int i = 0; i < 2000 && !cb.seen(step(0, 0)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(cb.seen(step(-4, 4)));
    core.StopTransaction(tid);
    ticking = false;
    ticker.join();
    clock.clock().setAutoAdvance(true);
    EXPECT_EQ(cb.copy().back(), kStop);
    EXPECT_EQ(count("m:11,1,200,3"), 1);
    EXPECT_EQ(nodeState(3, 1), std::make_pair(2, 2));  // erased, and nothing landed
}

// A Stop after the node took the copy: the abort's answer decides what the stop says. Taken, the
// stop is plain; refused or left unanswered, the node may go on copying, and the destination bank is
// named with the node's reason. A copy the node said was over needs no abort. The Stop comes with a
// progress report (the first, or the one saying the copy is over), so the copy is then ordered
// whatever the machine's speed, and the test waits for the worker's end.
TEST_F(SwmSimCopy, TheAbortsAnswerDecidesWhatTheStopSays) {
    struct Case {
        const char* name;
        bool over;  // stopped as the node says its copy is over
        bool faulty;
        sim::Fault fault;
        const char* named;  // "" for a plain stop
    } const cases[] = {
        {"taken", false, false, sim::Fault::Silence, ""},
        {"refused", false, true, sim::Fault::RefuseFunctional,
         "3/1: the node refused it ('#': not possible in the bank's present state)"},
        {"unknown to the unit", false, true, sim::Fault::RefuseIllegal,
         "3/1: the node refused it ('?': the unit does not know the command)"},
        {"silent", false, true, sim::Fault::Silence, "3/1: the node did not answer"},
        {"copy over", true, true, sim::Fault::Silence, ""},
    };
    std::atomic<long> stopAt{-1};
    std::atomic<long> stopOn{-4};
    cb.onReport = [&](std::uint16_t event, long s) {
        if (event == SWM_REPORT_STEP && s == stopOn.load()) core.RequestStop(stopAt.load());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto store = sim::swStore(link.node());
            std::lock_guard<std::mutex> g(store->mutex);
            store->copyStride = c.over ? 1 : 0;  // else a copy that never ends by itself
        }
        stopOn = c.over ? 0 : -4;
        link.node().process(sim::Bytes{'m', ':', '1', '1', ',', '1', ',', '3', ',', '1'}, 3);  // empty bank 1
        {
            std::lock_guard<std::mutex> g(cb.mutex);
            cb.list.clear();
            cb.named.clear();
        }
        link.node().clearReceived();
        if (c.faulty) link.node().injectFault("m:11,1,200,3", c.fault);
        const long tid = registerCopy(bank(2, 1), bank(3, 1));
        stopAt = tid;
        ASSERT_EQ(core.ActivateTransaction(tid), tid);
        for (int i = 0; i < 6000 && !cb.seen(kStop); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        waitGone(tid);
        link.node().clearFaults();
        const auto reports = cb.copy();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front(), step(-4, 4));
        EXPECT_EQ(reports.back(), kStop);
        EXPECT_EQ(count("m:11,1,200,3"), c.over ? 0 : 1);
        std::vector<std::string> named;
        {
            std::lock_guard<std::mutex> g(cb.mutex);
            named = cb.named;
        }
        if (*c.named) {
            EXPECT_TRUE(cb.seen(error(swm::kStopNotConfirmed)));
            EXPECT_EQ(named, std::vector<std::string>{c.named});
        } else {
            EXPECT_TRUE(std::none_of(reports.begin(), reports.end(),
                                     [](const std::vector<long>& r) { return r[0] == SWM_REPORT_ERROR; }))
                << ::testing::PrintToString(reports);
            EXPECT_TRUE(named.empty()) << ::testing::PrintToString(named);
        }
        // The node's copy ends here, for the next row.
        link.node().process(sim::Bytes{'m', ':', '1', '1', ',', '1', ',', '2', '0', '0', ',', '3'}, 2);
    }
    cb.onReport = nullptr;
}

// A Stop reads as a stop, silence as silence. Stopped while the node leaves its first command
// unanswered (time stands still, so only the Stop ends that wait), an operation reports its end and no
// failure of the node, and a copy the node was never ordered to make gets no abort (nothing more goes
// out) and says it stopped before the node started. Left alone, the same wait ends once the link gives
// up, and the failure names the silence.
TEST_F(SwmSimCopy, AStopReadsAsAStopAndSilenceAsSilence) {
    struct Case {
        const char* name;
        bool copy;
        bool stop;
    } const cases[] = {{"erase stopped", false, true},
                       {"erase left alone", false, false},
                       {"copy stopped", true, true},
                       {"copy left alone", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.ClearAllSelections();
        auto src = bank(2, 1), dst = bank(3, 1);
        link.node().injectFault("m:11,1,3,", sim::Fault::Silence);
        {
            std::lock_guard<std::mutex> g(cb.mutex);
            cb.list.clear();
            cb.named.clear();
        }
        link.node().clearReceived();
        clock.clock().setAutoAdvance(!c.stop);
        long tid = -1;
        if (c.copy) {
            tid = copy(src, dst);
        } else {
            select(dst, 5);
            tid = core.RegisterErase();
            ASSERT_EQ(core.ActivateTransaction(tid), tid);
        }
        if (c.stop) {
            for (int i = 0; i < 3000 && link.node().received().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            core.StopTransaction(tid);
        }
        clock.clock().setAutoAdvance(true);  // a worker still waiting ends now, so the test never hangs
        waitGone(tid);
        link.node().clearFaults();
        // The erase alone (repeated by the link when left alone).
        const auto got = link.node().received();
        if (c.stop) {
            EXPECT_EQ(got.size(), 1u) << ::testing::PrintToString(got);
        }
        EXPECT_TRUE(!got.empty() && std::all_of(got.begin(), got.end(), [](const std::string& r) {
            return r == "m:11,1,3,1";
        })) << ::testing::PrintToString(got);
        const auto reports = cb.copy();
        std::vector<std::string> named;
        {
            std::lock_guard<std::mutex> g(cb.mutex);
            named = cb.named;
        }
        if (c.stop) {
            const std::vector<std::vector<long>> stopped =
                c.copy ? std::vector<std::vector<long>>{error(swm::kStoppedBeforeStart), kStop}
                       : std::vector<std::vector<long>>{kStop};
            EXPECT_EQ(reports, stopped);
            EXPECT_TRUE(named.empty()) << ::testing::PrintToString(named);
        } else {
            ASSERT_EQ(named.size(), 1u);
            // Before a copy, an erase without its answer may have emptied the bank all the same.
            EXPECT_EQ(named[0],
                      c.copy ? "3/1: the node did not answer the erase of the bank, so the bank may have "
                               "been erased (its row shows what the node holds now); start the copy again"
                             : "3/1: the node did not answer");
            EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                                    [](const std::vector<long>& r) { return r[0] == SWM_REPORT_ERROR; }));
        }
    }
}

// A node that takes the copy and then falls silent, refuses the query of its progress or cuts its answer
// short: the poll ends at the first such query (for silence, at the link's give-up on it), not after an
// hour of polls, and the failure names the destination bank, says why the progress was not read, and
// that the copy's outcome is unknown.
struct UnreadProgress {
    const char* name;
    sim::Fault fault;
    const char* says;
};

class SwmSimCopyUnread : public SwmSimCopy, public ::testing::WithParamInterface<UnreadProgress> {};

TEST_P(SwmSimCopyUnread, TheQueryEndsThePollAndTheFailureSaysTheProgressWasNotRead) {
    const UnreadProgress& c = GetParam();
    {
        auto store = sim::swStore(link.node());
        std::lock_guard<std::mutex> g(store->mutex);
        store->copyStride = 0;  // a copy that never ends by itself
    }
    auto polls = [this] {
        const auto got = link.node().received();
        return std::count(got.begin(), got.end(), std::string("k:11,1,200,1"));
    };
    link.node().injectFault("k:11,1,200,1", c.fault);
    link.node().clearReceived();
    const long tid = copy(bank(2, 1), bank(3, 1));
    // One query is the link's tries of one command; more than that poll on in vain.
    constexpr long kTooMany = 12;
    for (int i = 0; i < 6000 && core.Manager().IsRegistered(tid) && polls() < kTooMany; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const long polled = polls();
    if (core.Manager().IsRegistered(tid)) core.StopTransaction(tid);
    waitGone(tid);
    link.node().clearFaults();
    EXPECT_LT(polled, kTooMany);
    EXPECT_EQ(count("m:11,1,200,2,1,0,3"), 1);
    EXPECT_EQ(count("m:11,1,200,3"), 0);  // the copy the node may still make is not aborted
    std::vector<std::string> named;
    {
        std::lock_guard<std::mutex> g(cb.mutex);
        named = cb.named;
    }
    ASSERT_EQ(named.size(), 1u) << ::testing::PrintToString(named);
    EXPECT_EQ(named[0].rfind(std::string("3/1: ") + c.says, 0), 0u) << named[0];
    EXPECT_NE(named[0].find("outcome is unknown"), std::string::npos) << named[0];
    EXPECT_EQ(cb.copy().back(), kStop);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SwmSimCopyUnread,
    ::testing::Values(
        UnreadProgress{"Silent", sim::Fault::Silence, "the node stopped answering after it took the copy"},
        UnreadProgress{"RefusedFunctional", sim::Fault::RefuseFunctional,
                       "the copy's progress was not read (the node refused it ('#'"},
        UnreadProgress{"RefusedIllegal", sim::Fault::RefuseIllegal,
                       "the copy's progress was not read (the node refused it ('?'"},
        UnreadProgress{"CutShort", sim::Fault::Short, "the copy's progress was not read (the node's answer was cut short)"}),
    [](const ::testing::TestParamInfo<UnreadProgress>& i) { return std::string(i.param.name); });

// A Stop that lands as the node answers the erase, the instant before the copy command goes out (as a
// Stop while the copy command waits for a busy link does): the copy command never reaches the node, so
// no abort goes out either, and the stop says it came before the node started copying.
TEST_F(SwmSimCopy, AStopJustBeforeTheCopyCommandSendsNeitherTheCopyNorAnAbort) {
    std::atomic<long> stopAt{-1};
    link.setBetween([&](testsupport::SimLink::Moment moment) {
        if (moment != testsupport::SimLink::Moment::AfterNode || stopAt < 0) return;
        const auto got = link.node().received();
        if (!got.empty() && got.back() == "m:11,1,3,1") core.RequestStop(stopAt);
    });
    auto src = bank(2, 1), dst = bank(3, 1);
    link.node().clearReceived();
    const long tid = registerCopy(src, dst);
    stopAt = tid;
    ASSERT_EQ(core.ActivateTransaction(tid), tid);
    for (int i = 0; i < 6000 && !cb.seen(kStop); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    waitGone(tid);
    link.setBetween(nullptr);
    EXPECT_EQ(link.node().received(), std::vector<std::string>{"m:11,1,3,1"});
    EXPECT_EQ(cb.copy(), (std::vector<std::vector<long>>{error(swm::kStoppedBeforeStart), kStop}));
    std::lock_guard<std::mutex> g(cb.mutex);
    EXPECT_TRUE(cb.named.empty()) << ::testing::PrintToString(cb.named);
}

// A Stop while the node copies, with the link held by another user's command the node leaves unanswered:
// the abort cannot go out, and the stop says so, naming the destination bank, since the node may go on
// copying. Time stands still meanwhile, so only the abort's own brief wait for the link ends.
TEST_F(SwmSimCopy, AnAbortTheBusyLinkCouldNotSendIsSaid) {
    {
        auto store = sim::swStore(link.node());
        std::lock_guard<std::mutex> g(store->mutex);
        store->copyStride = 0;  // a copy that never ends by itself
    }
    link.node().injectFault("k:4,99", sim::Fault::Silence);
    static thread_local bool holder = false;
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    link.setBetween([&](testsupport::SimLink::Moment moment) {
        if (moment != testsupport::SimLink::Moment::BeforeNode || !holder) return;
        std::lock_guard<std::mutex> g(m);
        held = true;
        cv.notify_all();
    });
    std::thread other;
    std::atomic<long> stopAt{-1};
    // At the copy's first progress report the other user's command takes the link, then the Stop comes.
    cb.onReport = [&](std::uint16_t event, long s) {
        if (event != SWM_REPORT_STEP || s != -4 || other.joinable()) return;
        clock.clock().holdStill();
        other = std::thread([this] {
            holder = true;
            link.send("k:4,99");
        });
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(60), [&] { return held; }));
        lk.unlock();
        core.RequestStop(stopAt);
    };
    auto src = bank(2, 1), dst = bank(3, 1);
    link.node().clearReceived();
    const long tid = registerCopy(src, dst);
    stopAt = tid;
    ASSERT_EQ(core.ActivateTransaction(tid), tid);
    for (int i = 0; i < 12000 && !cb.seen(kStop); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clock.clock().setAutoAdvance(true);  // the other command gives up now
    if (other.joinable()) other.join();
    waitGone(tid);
    cb.onReport = nullptr;
    link.setBetween(nullptr);
    link.node().clearFaults();
    EXPECT_EQ(count("m:11,1,200,2,1,0,3"), 1);
    EXPECT_EQ(count("m:11,1,200,3"), 0);
    EXPECT_TRUE(cb.seen(error(swm::kStopNotConfirmed)));
    EXPECT_EQ(cb.copy().back(), kStop);
    std::lock_guard<std::mutex> g(cb.mutex);
    EXPECT_EQ(cb.named, std::vector<std::string>{"3/1: the abort was not sent: the link stayed busy"});
}

class SwmSimDownload : public SwmSim {
protected:
    void SetUp() override {
        SwmSim::SetUp();
        dir = fs::temp_directory_path() / ("swm-sim-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        image = (dir / "image.bin").string();
        std::ofstream f(image, std::ios::binary);
        for (std::size_t i = 0; i < kImageSize; ++i) f.put(static_cast<char>(i * 7));
    }
    void TearDown() override {
        SwmSim::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    long download(const std::shared_ptr<CSwmSwUnit>& dst, bool resume) {
        CSwmActiveTransactionInfo info;
        info.SetDestSwmUnit(dst.get());
        core.SetActiveTransactionInfo(&info);
        select(dst, 0);
        const long tid = core.RegisterDownload(image, resume);
        EXPECT_GE(tid, 0);
        core.ActivateTransaction(tid);
        return tid;
    }
    sim::Bytes bankImage(int unit, std::uint32_t id) {
        auto store = sim::swStore(link.node());
        std::lock_guard<std::mutex> g(store->mutex);
        return store->bank(unit, id)->image;
    }
    static constexpr std::size_t kImageSize = 10000;  // 8 blocks of 1428 bytes
    fs::path dir;
    std::string image;
};

TEST_F(SwmSimDownload, ImageTravelsByTftpIntoTheEmptyBankWithProgress) {
    tftp::setBlockSize(1428);
    link.node().process(sim::Bytes{'m', ':', '1', '1', ',', '1', ',', '3', ',', '1'}, 2);  // erase unit 2's bank 1
    link.node().clearReceived();
    auto dst = bank(2, 1);
    ASSERT_EQ(dst->GetStatus(), 2);
    const long tid = download(dst, false);
    waitGone(tid);
    const auto r = cb.copy();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front(), step(-4, 1 + 8 - 1));  // items + packets - 1
    EXPECT_TRUE(cb.seen(step(8, -1)));
    EXPECT_EQ(r.back(), kStop);
    // The steps reach the total the start gave (items + packets): the bar fills before the end.
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[r.size() - 2], step(1 + 8, -1));
    EXPECT_EQ(count("k:11,1,200,1"), 0);  // an empty bank: no packet state,
    EXPECT_EQ(count("m:11,1,3,1"), 0);    // no erase
    EXPECT_EQ(bankImage(2, 1).size(), kImageSize);
    EXPECT_EQ(dst->GetStatus(), 0);
}

TEST_F(SwmSimDownload, NoResumeSupportErasesFirst) {
    auto dst = bank(2, 1);  // the older release
    const long tid = download(dst, true);
    waitGone(tid);
    EXPECT_EQ(count("m:11,1,3,1"), 1);
    EXPECT_EQ(cb.copy().back(), kStop);
    EXPECT_EQ(bankImage(2, 1).size(), kImageSize);
}

TEST_F(SwmSimDownload, StopDuringEraseRetriesRegistersNoTransfer) {
    link.node().injectFault("m:11,1,3,", sim::Fault::Busy);
    auto dst = bank(2, 1);
    // Time stands still: the worker waits between its tries until the stop is in.
    clock.clock().setAutoAdvance(false);
    const long tid = download(dst, false);
    for (int i = 0; i < 2000 && count("m:11,1,3,1") < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    core.Manager().StopAndWait(tid, 0);  // the stop flag is set before time moves on
    clock.clock().setAutoAdvance(true);
    core.StopTransaction(tid);
    EXPECT_LT(count("m:11,1,3,1"), 6);
    EXPECT_EQ(cb.copy(), (std::vector<std::vector<long>>{kStop}));
    EXPECT_TRUE(bankImage(2, 1).empty());
    EXPECT_EQ(nodeState(2, 1), std::make_pair(0, 2));  // untouched
}

}  // namespace
