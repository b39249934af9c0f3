// The unit list and the software lists of the demo node, near and far, read through the model.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "CfgItems/CfgString.h"
#include "base/Clock.h"
#include "Dunmere.h"
#include "nodesim/src/handlers/sw_banks.h"
#include "qel/families/FamilyWorld.h"
#include "tftp/TftpApi.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

struct Ends : CSwmCallback {
    std::mutex mutex;
    int ends = 0, errors = 0;
    std::function<void()> onEnd;  // at each end report, on the reporting thread
    int CBTransactionReport(long, std::uint16_t event, std::intptr_t* data) override {
        if (event == SWM_REPORT_STEP && data[0] == -3 && onEnd) onEnd();
        std::lock_guard<std::mutex> g(mutex);
        if (event == SWM_REPORT_STEP && data[0] == -3) ++ends;
        if (event == SWM_REPORT_ERROR) ++errors;
        return 0;
    }
    int seen() {
        std::lock_guard<std::mutex> g(mutex);
        return ends + errors;
    }
};

std::string Units(const CDunmere& core) {
    std::string out;
    for (int i = 0; i < core.GetNumberOfFEs(); ++i)
        out += (out.empty() ? "" : " ") + std::to_string(core.GetFENumber(i)) + "=" + core.GetFEAt(i)->GetFeName() +
               "@" + core.GetFEAt(i)->GetFeSlotID();
    return out;
}

class SwmDemoNode : public ::testing::Test {
protected:
    void SetUp() override {
        familytest::AnsweringSink sink(1);
        ASSERT_EQ(w.Connect(sink), 0);
        core.AttachOvraCore(&w.link.core());
        core.AttachQEL(w.root.get());
        core.SetMessageSink([this](const std::string& m) { messages.push_back(m); });
    }
    familytest::World w{"demo"};
    Ends cb;
    CDunmere core{&cb};
    std::vector<std::string> messages;
};

TEST_F(SwmDemoNode, ListsNearAndFarUnitsAndReadsEveryUnitsBanks) {
    EXPECT_EQ(core.ReadFEConfiguration(), 6);
    EXPECT_EQ(Units(core),
              "1=IUA:ORVU 19@1 2=SLOT3A:TV@13 3=OU1A:ZentriVantor@16 4=OU2A:PolviVantor@17 "
              "1001=FarEnd IUA:ORVU 19@IUA 1003=FarEnd OU1A:ZentriVantor@OU1A");
    EXPECT_TRUE(messages.empty());
    for (int i = 0; i < core.GetNumberOfFEs(); ++i) {
        const int before = cb.seen();
        const long id = core.RegisterReadSWConfiguration(i, nullptr);
        ASSERT_GE(id, 0);
        core.ActivateTransaction(id);
        for (int k = 0; k < 2000 && cb.seen() == before; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(cb.errors, 0) << "unit index " << i;
        EXPECT_EQ(core.GetNumberOfSWUnits(i), 2) << "unit index " << i;
    }
    CDunmere::Position pos;
    int far = 0;
    for (CSwmSwUnit* u = core.GetSWUnitFirst(pos, -1); u; u = core.GetSWUnitNext(pos, -1))
        if (u->GetFE() > 1000) {
            ++far;
            EXPECT_EQ(u->GetHopID(), 1);
        }
    EXPECT_EQ(far, 4);
}

// The refresh that ends an operation empties the selection before it reports its end: an
// operation the window starts on that report keeps the selection it builds.
TEST_F(SwmDemoNode, TheRefreshEmptiesTheSelectionBeforeItReportsItsEnd) {
    auto u = std::make_shared<CSwmSwUnit>();
    u->SetFE(1);
    u->SetLValue(1);
    const std::string answer = w.link.send("k:11,1,1,2,1", nullptr, 1);
    ASSERT_TRUE(u->SetDataFromBuffer(reinterpret_cast<const std::uint8_t*>(answer.data()),
                                     static_cast<int>(answer.size())));
    auto* item = new CSwmSelItem;
    item->SetReference(u.get());
    core.AddSelection(item);
    std::atomic<int> leftAtTheEnd{-1};
    cb.onEnd = [this, &leftAtTheEnd] {
        const auto lock = core.LockSelections();
        leftAtTheEnd = static_cast<int>(core.GetSelectionList().size());
    };
    const long tid = core.RegisterFreshSWConfiguration();
    ASSERT_GE(tid, 0);
    core.ActivateTransaction(tid);
    for (int k = 0; k < 3000 && core.Manager().IsRegistered(tid); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(cb.errors, 0);
    EXPECT_EQ(leftAtTheEnd, 0);
}

TEST_F(SwmDemoNode, DeadUnitsAreLeftOutWithOneMessage) {
    for (int unit : {1, 2, 3, 4}) w.root->setFeDead(unit, 0);
    // Far units are found through the listed near radio: with it dead, none are left.
    EXPECT_EQ(core.ReadFEConfiguration(), 0);
    EXPECT_EQ(messages.size(), 1u);
    w.root->flushDeathRow();
    // The fault poll keeps a far unit by its far number on its hop's row.
    w.root->setFeDead(3, 1);
    messages.clear();
    EXPECT_EQ(core.ReadFEConfiguration(), 5);
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace

namespace {

TEST(SwmFarUnits, EveryHopsFarNodeIsListedAndVamoIndoorUnitsAreNot) {
    familytest::World w("far_types");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    CDunmere core;
    core.AttachOvraCore(&w.link.core());
    core.AttachQEL(w.root.get());
    // The fourth hop's far node is a VAMO node: its radio is listed, its VAMO indoor unit is not.
    EXPECT_EQ(core.ReadFEConfiguration(), 13);
    EXPECT_EQ(Units(core),
              "1=IUA:ORVU 19@1 2=SLOT3A:TV@13 3=OU3A:ZentriVantor@131 4=OU4A:ZentriVantor@132 "
              "5=OU1A:ZentriVantor@16 6=OU2A:PolviVantor@17 3001=FarEnd IUA:WOKB@IUA 3003=FarEnd "
              "OU1A:ZentriVantor@OU1A 4002=FarEnd OU1:ZentriVantor@OU1 1001=FarEnd IUA:ZEMI@IUA 1003=FarEnd "
              "OU1A:ZentriVantor@OU1A 2001=FarEnd IUA:WOKA@IUA 2003=FarEnd OU1A:PolviVantor@OU1A");

    struct Case {
        bool indoor;
        const char* type;
        bool skipped;
    } cases[] = {{true, "VAMO", true}, {true, "vamo", true}, {true, "VaMo", true},
                 {false, "VAMO", false}, {true, "Hurn VAMO", false}, {true, "ZEMI", false}};
    for (const auto& c : cases) EXPECT_EQ(SwmSkipsFarUnit(c.indoor, c.type), c.skipped) << c.type << c.indoor;
}

// Both near radios of a protected hop lead to one far node: its units are listed, and so read,
// once for the hop.
TEST(SwmFarUnits, AProtectedHopsFarNodeIsListedOnce) {
    familytest::World w("pelta_protected_hop");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    CDunmere core;
    core.AttachOvraCore(&w.link.core());
    core.AttachQEL(w.root.get());
    core.ReadFEConfiguration();
    std::map<int, int> listed;
    for (int i = 0; i < core.GetNumberOfFEs(); ++i) ++listed[core.GetFENumber(i)];
    int far = 0;
    for (const auto& [unit, times] : listed) {
        EXPECT_EQ(times, 1) << "unit " << unit << " in " << Units(core);
        far += unit > 1000 ? 1 : 0;
    }
    EXPECT_GT(far, 0) << Units(core);
}

}  // namespace

namespace {

// Units whose releases continue broken downloads: unit 1 of the demo node and unit 3 of its far
// node over hop 1 (1003); a far unit resumes as a near one does.
TEST(SwmResume, HeldProgressSkipsTheEraseAndTheTransferGoesOn) {
    familytest::World w("demo");
    familytest::KnownVersions(w.link.node());
    familytest::AnsweringSink sink(1);
    ASSERT_EQ(w.Connect(sink), 0);
    ASSERT_TRUE(w.ne()->GetFe(1u)->GetSWDLContinueSupport());
    // The transfer runs between threads over UDP: on real time, so that an answer a loaded machine
    // delays is not taken for a lost one (the fake clock jumps a wait nobody ends at once). The node's
    // own clock comes back for its end.
    struct RealTime {
        base::Clock& back;
        explicit RealTime(base::Clock& c) : back(c) { base::setClock(nullptr); }
        ~RealTime() { base::setClock(&back); }
    } realTime(w.clock.clock());
    tftp::setBlockSize(1428);
    const auto path = std::filesystem::temp_directory_path() / ("swm-resume-" + std::to_string(::getpid()) + ".bin");
    sim::Bytes image(6000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    struct Case {
        const char* name;
        short unit;           // the core's unit number
        std::size_t held;     // bytes of an earlier, broken download
        int erases;
    } cases[] = {{"near, two blocks held: continued", 1, 2 * 1428, 0},
                 {"near, nothing held: erased first", 1, 0, 1},
                 {"far, two blocks held: continued", 1003, 2 * 1428, 0},
                 {"far, nothing held: erased first", 1003, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimNode* node = c.unit > 1000 ? w.link.node().farNode(c.unit / 1000) : &w.link.node();
        ASSERT_TRUE(node);
        const int unit = c.unit % 1000;
        const std::string key = std::to_string(unit) + "/1";
        auto store = sim::swStore(*node);
        {
            std::lock_guard<std::mutex> g(store->mutex);
            sim::SwBank* b = store->bank(unit, 1);
            ASSERT_TRUE(b);
            b->status = sim::SwInvalid;
            b->activity = sim::SwInactive;
            store->held.erase(key);
            // Marked bytes: a continued transfer keeps them, a new one would overwrite them.
            if (c.held) store->held[key] = sim::Bytes(c.held, 0xEE);
        }
        w.link.node().clearReceived();
        Ends cb;
        CDunmere core(&cb);
        core.AttachOvraCore(&w.link.core());
        core.AttachQEL(w.root.get());
        auto dst = std::make_shared<CSwmSwUnit>();
        dst->SetFE(c.unit);
        dst->SetLValue(1);
        if (c.unit > 1000) dst->SetHopID(c.unit / 1000);
        const std::string read = c.unit > 1000 ? "k:20,1,1,3,k:11,1,1,2,1" : "k:11,1,1,2,1";
        const std::string answer = w.link.send(read, nullptr, c.unit > 1000 ? 126 : unit);
        ASSERT_TRUE(dst->SetDataFromBuffer(reinterpret_cast<const std::uint8_t*>(answer.data()),
                                           static_cast<int>(answer.size())));
        CSwmActiveTransactionInfo info;
        info.SetDestSwmUnit(dst.get());
        core.SetActiveTransactionInfo(&info);
        auto* item = new CSwmSelItem;
        item->SetReference(dst.get());
        core.AddSelection(item);
        const long tid = core.RegisterDownload(path.string(), true);
        ASSERT_GE(tid, 0);
        core.ActivateTransaction(tid);
        for (int k = 0; k < 3000 && core.Manager().IsRegistered(tid); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto r = w.link.node().received();
        EXPECT_EQ(std::count_if(r.begin(), r.end(),
                                [](const std::string& cmd) { return cmd.find("m:11,1,3,1") != std::string::npos; }),
                  c.erases);
        EXPECT_EQ(cb.errors, 0);
        std::lock_guard<std::mutex> g(store->mutex);
        sim::Bytes want = image;
        std::fill(want.begin(), want.begin() + static_cast<long>(c.held), 0xEE);
        EXPECT_EQ(store->bank(unit, 1)->image, want);
        EXPECT_EQ(store->bank(unit, 1)->status, sim::SwValid);
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

namespace {

// Both readers of a bank's release name: the bank's own item (a text answer) and the unit's
// running release (the bank list, then the name framed as data).
TEST(SwmReleaseNames, EachBanksItemAndTheRunningReleaseReadTheNodesNames) {
    familytest::World w("demo");
    familytest::AnsweringSink sink(1);
    ASSERT_EQ(w.Connect(sink), 0);
    std::vector<char> buf(4096);
    auto read = [&](CCfgObject& item, unsigned unit) {
        std::fill(buf.begin(), buf.end(), 0);
        return item.ReadOnceFromNode(&w.link.core(), buf.data(), static_cast<int>(buf.size()), unit, CFG_NO_PARAM,
                                     CFG_NO_PARAM);
    };
    struct Case {
        unsigned definition;
        const char* name;
    } banks[] = {{20600, "R4A07"}, {20601, "R3C02"}};
    for (const auto& c : banks) {
        CCfgString item(c.definition, nullptr);
        EXPECT_EQ(read(item, 1), 0) << c.definition;
        EXPECT_EQ(item.AsString(), c.name);
    }
    CCfgReleaseName running(20560, nullptr);
    EXPECT_EQ(read(running, 1), 0);
    EXPECT_EQ(running.AsString(), "R4A07");
    // Bank 1 runs after an activation and a reset.
    EXPECT_EQ(w.link.send("m:11,1,2,1,1", nullptr, 1), "\r");
    w.link.send("m:11,2", nullptr, 1);
    CCfgReleaseName after(20560, nullptr);
    EXPECT_EQ(read(after, 1), 0);
    EXPECT_EQ(after.AsString(), "R3C02");
}

}  // namespace
