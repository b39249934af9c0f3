#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "CfgItems/QelResults.h"
#include "Dunmere.h"
#include "SwmSoftwareFile.h"
#include "SwmTransOps.h"
#include "base/Crc32.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace fs = std::filesystem;

namespace {

SSwmSwUnitInformation record(std::uint32_t id, std::uint32_t status, std::uint32_t activity) {
    SSwmSwUnitInformation r;
    std::memset(&r, 0, sizeof r);
    r.id = id;
    r.status = status;
    r.activity = activity;
    r.activationTime = {0, 1000};
    r.downloadTime = {0, 1000};
    return r;
}

// The record as the node sends it (big-endian words).
SSwmSwUnitInformation onWire(SSwmSwUnitInformation r) {
    CSwmSwUnit::ConvertSWUnitBEToLE(&r);  // the same swap both ways
    return r;
}

struct Recorder : CSwmCallback {
    std::mutex mutex;
    std::vector<std::vector<long>> reports;  // {event, word0, word1}
    int CBTransactionReport(long, std::uint16_t event, std::intptr_t* data) override {
        std::lock_guard<std::mutex> g(mutex);
        reports.push_back({event, static_cast<long>(data[0]), static_cast<long>(data[1])});
        return 0;
    }
};

}  // namespace

TEST(SwmSwUnit, CompareOrdersByUnitThenStateThenRecord) {
    struct Case {
        short feA, feB;
        std::uint32_t sA, aA, sB, aB;
        long lA, lB;
        int want;
    };
    const Case cases[] = {
        {1, 2, 0, 0, 0, 0, 0, 0, -1}, {2, 1, 0, 0, 0, 0, 0, 0, 1},  {1, 1, 0, 2, 1, 0, 0, 0, -1},
        {1, 1, 1, 0, 0, 3, 0, 0, 1},  {1, 1, 0, 0, 0, 0, 1, 0, 1},  {1, 1, 0, 0, 0, 0, 3, 3, 0},
        {-1, 1, 0, 0, 0, 0, 0, 0, -1},
    };
    for (const auto& c : cases) {
        CSwmSwUnit a, b;
        a.SetFE(c.feA);
        b.SetFE(c.feB);
        auto ra = record(1, c.sA, c.aA), rb = record(2, c.sB, c.aB);
        a.SetSWInfo(&ra);
        b.SetSWInfo(&rb);
        a.SetLValue(c.lA);
        b.SetLValue(c.lB);
        EXPECT_EQ(a.Compare(b), c.want) << c.feA << " " << c.feB << " " << c.lA;
    }
}

TEST(SwmSwUnit, KeyTextsAndTimes) {
    CSwmSwUnit u;
    auto r = record(0x1a, 0, 2);  // Valid, Inactive
    u.SetSWInfo(&r);
    std::string key;
    u.GetKey(key);
    EXPECT_EQ(key, "ffffffff@1a");
    EXPECT_EQ(u.GetStringStatus(), "Valid");
    EXPECT_EQ(u.GetStringActivity(), "Inactive");
    EXPECT_EQ(u.GetStringActivationTime(), "");  // only an active bank shows it
    EXPECT_EQ(u.GetStringDownloadTime(), "00:00:01 01-01-1970");
    u.SetActivity(0);
    EXPECT_EQ(u.GetStringActivationTime(), "00:00:01 01-01-1970");
    r.status = 9;
    r.activity = 77;
    u.SetSWInfo(&r);
    EXPECT_EQ(u.GetStringStatus(), "Locked");
    EXPECT_EQ(u.GetStringActivity(), "Ended Task");
    CSwmSwUnit never;
    EXPECT_EQ(never.GetStringStatus(), "");
    // A full field without a zero stays inside the field.
    std::memset(r.programId, 'P', sizeof r.programId);
    std::memset(r.version, 'V', sizeof r.version);
    u.SetSWInfo(&r);
    EXPECT_EQ(u.GetStringProgramID(), std::string(16, 'P'));
    EXPECT_EQ(u.GetStringVersion(), std::string(16, 'V'));
}

TEST(SwmSwUnit, AnswerGivesTheFirstRecordOnly) {
    std::vector<std::uint8_t> answer{0x02, '1', 0x01, 0x18};  // 280 bytes of data
    const auto a = onWire(record(5, 0, 0)), b = onWire(record(6, 1, 2));
    answer.insert(answer.end(), reinterpret_cast<const std::uint8_t*>(&a), reinterpret_cast<const std::uint8_t*>(&a) + 140);
    answer.insert(answer.end(), reinterpret_cast<const std::uint8_t*>(&b), reinterpret_cast<const std::uint8_t*>(&b) + 140);
    answer.push_back(0x03);
    CSwmSwUnit u;
    ASSERT_TRUE(u.SetDataFromBuffer(answer.data(), static_cast<int>(answer.size())));
    EXPECT_EQ(u.GetSoftwareID(), 5u);
    // A length claiming more than was received is refused, without reading past the answer.
    CSwmSwUnit v;
    EXPECT_FALSE(v.SetDataFromBuffer(answer.data(), 142));
    EXPECT_FALSE(v.SetDataFromBuffer(answer.data(), 1));
    answer[1] = '2';
    EXPECT_FALSE(v.SetDataFromBuffer(answer.data(), static_cast<int>(answer.size())));
}

TEST(SwmFE, SlotAndNameKeepOldContentWhenTooLong) {
    CSwmFE fe;
    fe.SetFeSlotID("131");
    fe.SetFeSlotID("123456789012");  // 12 characters
    EXPECT_EQ(fe.GetFeSlotID(), "131");
    fe.SetFeSlotID("12345678901");
    EXPECT_EQ(fe.GetFeSlotID(), "12345678901");
    fe.SetFeName(std::string(80, 'x'));
    EXPECT_STREQ(fe.GetFeName(), "");
}

TEST(DunmereCore, DecodeKMenuAnswerTable) {
    struct Case {
        std::vector<std::uint8_t> answer;
        long result;
        int length;
    };
    const Case cases[] = {
        {{0x02, '1', 0, 2, 'a', 'b', 3}, 0, 2},
        {{0x02, '1', 0, 0, 3}, 0, 0},
        {{13}, 0, 0},
        {{'?', 13}, QEL_E_FAIL, 0},
        {{0x02, '8', 0, 0, 3}, QEL_E_FAIL, 0},
        {{0x09, '1', 0, 0, 3}, QEL_E_FAIL, 0},
    };
    for (const auto& c : cases) {
        std::uint8_t out[8];
        int n = -1;
        EXPECT_EQ(CDunmere::DecodeKMenuAnswer(c.answer.data(), static_cast<int>(c.answer.size()), out, sizeof out, n),
                  c.result);
        EXPECT_EQ(n, c.length);
    }
    // Data that do not fit the caller's buffer are refused.
    std::vector<std::uint8_t> big{0x02, '1', 0, 20};
    big.resize(4 + 20 + 1, 0);
    std::uint8_t small[8];
    int n = 0;
    EXPECT_EQ(CDunmere::DecodeKMenuAnswer(big.data(), static_cast<int>(big.size()), small, sizeof small, n), QEL_E_FAIL);
}

TEST(DunmereCore, UnitListEdgesAndCallbackSendsBeforeRegistration) {
    Recorder cb;
    CDunmere core(&cb);
    EXPECT_EQ(cb.GetParent(), &core);
    core.AddSwmFe(1, "IU A", "131");
    core.AddSwmFe(1001, "FarEnd 1:IU", "A");
    EXPECT_EQ(core.GetFEAt(core.GetNumberOfFEs()), nullptr);
    EXPECT_EQ(core.GetFEAt(-1), nullptr);
    EXPECT_EQ(core.GetFENumber(1), 1001);
    EXPECT_EQ(core.GetFENumber(2), -1);
    std::uint8_t answer[64];
    int length = sizeof answer;
    EXPECT_EQ(cb.RQSendKCommand(1, "k:11,1,200,1", answer, length, -1, nullptr), QEL_E_FAIL);
    EXPECT_EQ(core.ReadFEConfiguration(), 0);  // no model
}

TEST(DunmereCore, TwoCallbacksShareTheReadyEventAndOtherKindsOnlyClearTheResult) {
    CSwmCallback a, b;
    EXPECT_EQ(&a.ReadyEvent(), &b.ReadyEvent());
    SSwmCallbackRequest r;
    r.kind = 2;
    r.result = 77;
    ASSERT_TRUE(a.Window().PostCallbackMessage(&r));
    a.Window().DispatchPending();
    EXPECT_EQ(r.result, 0);
}

TEST(DunmereTransactions, HundredCollidingDrawsGiveMinusOne) {
    CDunmere core;
    int draws = 0;
    core.Manager().SetRandomSource([&draws] {
        ++draws;
        return 5;
    });
    EXPECT_EQ(core.RegisterErase(), 5);
    draws = 0;
    EXPECT_EQ(core.RegisterErase(), -1);
    EXPECT_EQ(draws, 100);
    EXPECT_EQ(core.Manager().Count(), 1u);
}

// A window may still take a late report of a stopped transaction by its number: a number freed by a
// Kill is not handed to the next transaction, which would otherwise have its reports taken as the
// stopped one's.
TEST(DunmereTransactions, AFreedNumberIsNotHandedOutAgainSoon) {
    CDunmere core;
    std::vector<int> draws{5, 5, 9};
    std::size_t next = 0;
    core.Manager().SetRandomSource([&] { return draws[std::min(next++, draws.size() - 1)]; });
    const long first = core.RegisterErase();
    ASSERT_EQ(first, 5);
    EXPECT_EQ(core.Manager().Kill(first), 0);
    EXPECT_FALSE(core.Manager().IsRegistered(first));
    EXPECT_EQ(core.RegisterErase(), 9);
}

TEST(DunmereTransactions, FinishedTransactionRemovesItselfAndKillIsHarmless) {
    Recorder cb;
    CDunmere core(&cb);
    const long tid = core.RegisterSWSWCompatibilityRead(0);
    EXPECT_EQ(tid, -1);  // no unit at index 0
    core.AddSwmFe(3, "IU", "131");
    const long t2 = core.RegisterSWSWCompatibilityRead(0);
    ASSERT_GE(t2, 0);
    EXPECT_EQ(core.ActivateTransaction(t2), t2);
    for (int i = 0; i < 500 && core.Manager().IsRegistered(t2); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(core.Manager().IsRegistered(t2));
    EXPECT_EQ(core.Manager().Kill(t2), -1);
    std::lock_guard<std::mutex> g(cb.mutex);
    ASSERT_EQ(cb.reports.size(), 1u);
    EXPECT_EQ(cb.reports[0], (std::vector<long>{SWM_REPORT_STEP, -3, -1}));
}

// A stop request only asks: it returns while the worker is still busy (here held in a report), and
// the worker reports its stopped end once, after everything else it did, then files itself for the
// reaping. A transaction never started is simply gone; an unknown one is nothing to wait for.
TEST(DunmereTransactions, AStopRequestReturnsAtOnceAndTheWorkerReportsItsEndWhenDone) {
    struct Held : Recorder {
        std::mutex gate;
        std::condition_variable cv;
        bool open = false, inside = false;
        int CBTransactionReport(long tid, std::uint16_t event, std::intptr_t* data) override {
            {
                std::unique_lock<std::mutex> g(gate);
                inside = true;
                cv.notify_all();
                cv.wait(g, [this] { return open; });
            }
            return Recorder::CBTransactionReport(tid, event, data);
        }
    } cb;
    CDunmere core(&cb);
    core.AddSwmFe(3, "IU", "131");
    const long tid = core.RegisterSWSWCompatibilityRead(0);
    ASSERT_GE(tid, 0);
    ASSERT_EQ(core.ActivateTransaction(tid), tid);
    {
        std::unique_lock<std::mutex> g(cb.gate);
        cb.cv.wait(g, [&] { return cb.inside; });
    }
    EXPECT_TRUE(core.RequestStop(tid));
    EXPECT_TRUE(core.Manager().IsRegistered(tid));
    EXPECT_FALSE(core.Manager().Idle());
    {
        std::lock_guard<std::mutex> g(cb.gate);
        cb.open = true;
    }
    cb.cv.notify_all();
    for (int i = 0; i < 12000 && !core.Manager().Idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(core.Manager().Idle());
    EXPECT_FALSE(core.Manager().IsRegistered(tid));
    EXPECT_FALSE(core.RequestStop(tid));
    {
        std::lock_guard<std::mutex> g(cb.mutex);
        EXPECT_EQ(cb.reports, (std::vector<std::vector<long>>{{SWM_REPORT_STEP, -3, -1}, {SWM_REPORT_STEP, -1, -1}}));
    }
    const long idle = core.RegisterSWSWCompatibilityRead(0);
    ASSERT_GE(idle, 0);
    EXPECT_FALSE(core.RequestStop(idle));
    EXPECT_FALSE(core.Manager().IsRegistered(idle));
    EXPECT_EQ(core.Manager().Count(), 0u);
    std::lock_guard<std::mutex> g(cb.mutex);
    EXPECT_EQ(cb.reports.size(), 2u);
}

TEST(DunmereTransactions, StopReturnsSoonForAWaitingTransaction) {
    testsupport::SimLink link;
    Recorder cb;
    CDunmere core(&cb);
    CQel model;
    core.AttachOvraCore(&link.core());
    core.AttachQEL(&model);
    // Validation waits 50 s after its items; a stop ends that wait.
    auto* unit = new CSwmSwUnit;
    auto rec = record(1, 0, 0);
    unit->SetSWInfo(&rec);
    unit->SetFE(1);
    std::shared_ptr<CSwmSwUnit> hold(unit);
    link.node().injectFault("m:11,1,5", sim::Fault::None, 0);
    auto* item = new CSwmSelItem;
    item->SetReference(unit);
    core.AddSelection(item);
    const long tid = core.RegisterValidation();
    ASSERT_GE(tid, 0);
    core.ActivateTransaction(tid);
    // Stopped once the node has the validation, so the stop meets its wait, however slow the machine.
    auto sent = [&] {
        for (const std::string& r : link.node().received())
            if (r.rfind("m:11,1,5", 0) == 0) return true;
        return false;
    };
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !sent() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(sent());
    const auto t0 = std::chrono::steady_clock::now();
    core.StopTransaction(tid);
    // Well short of the validation's own wait, with room for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_FALSE(core.Manager().IsRegistered(tid));
}

TEST(DunmereConfiguration, RecordsBecomeUnitsOncePerBankAndRefreshAddsNone) {
    CDunmere core;
    core.AddSwmFe(2, "IU", "131");
    // A 300-byte file: two records and a short rest.
    const fs::path file = fs::temp_directory_path() / ("vm-swlist-" + std::to_string(::getpid()));
    {
        const auto a = onWire(record(10, 0, 0)), b = onWire(record(11, 2, 2));
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(&a), 140);
        f.write(reinterpret_cast<const char*>(&b), 140);
        f.write(std::string(20, 'z').data(), 20);
    }
    Recorder cb;
    CDunmere withUnit(&cb);
    withUnit.AddSwmFe(2, "IU", "131");
    // Without link and model the read is refused; the read state is set by a registration, so
    // the files are processed through the in-memory and file forms directly.
    EXPECT_LT(withUnit.RegisterReadSWConfiguration(0, nullptr), 0);
    EXPECT_EQ(withUnit.ProcessConfigurationData("/nonexistent/file"), 0);
    ASSERT_EQ(withUnit.ProcessConfigurationData(file.string()), 1);
    EXPECT_EQ(withUnit.GetNumberOfSWUnits(-1), 2);
    CDunmere::Position pos;
    CSwmSwUnit* first = withUnit.GetSWUnitFirst(pos, -1);
    ASSERT_NE(first, nullptr);
    // Hold a bank in a selection, then read again: one object per bank, the old one kept alive.
    auto* sel = new CSwmSelItem;
    sel->SetReference(first);
    withUnit.AddSelection(sel);
    ASSERT_EQ(withUnit.ProcessConfigurationData(file.string()), 1);
    EXPECT_EQ(withUnit.GetNumberOfSWUnits(-1), 2);
    EXPECT_EQ(sel->GetReference()->GetSoftwareID(), first->GetSoftwareID());
    // A refresh with a bank of a new id changes nothing and adds nothing.
    auto fresh = onWire(record(99, 0, 0));
    withUnit.ProcessRefreshConfigurationData(&fresh, 1, -1);
    EXPECT_EQ(withUnit.GetNumberOfSWUnits(-1), 2);
    fs::remove(file);
}

TEST(SwmChangeLabel, LabelsThatWouldChangeTheCommandAreRefused) {
    CDunmere core;
    EXPECT_EQ(core.RegisterChngUL("a\r\nm:11,2"), -1);
    EXPECT_EQ(core.RegisterChngUL("a,b"), -1);
    EXPECT_EQ(core.RegisterChngUL(std::string(80, 'x')), -1);
    EXPECT_GE(core.RegisterChngUL(std::string(79, 'x')), 0);
    EXPECT_GE(core.RegisterChngUL(""), 0);
}

namespace {

// A software image: preamble with the CRC, block at 32 pointing at the property block.
std::vector<std::uint8_t> image(const char* date = "31122008") {
    std::vector<std::uint8_t> f(32 + 12 + 200 + 64, 0);
    f[32 + 3] = 12;  // the property block right after the 12-byte block
    std::uint8_t* p = f.data() + 44;
    p[7] = 42;  // image version 42
    std::memcpy(p + 8, "app.bin", 7);
    std::memcpy(p + 24, "PROG", 4);
    std::memcpy(p + 72, date, 8);
    std::memset(p + 120, 'L', 80);  // a label filling its field
    const std::uint32_t crc = base::crc32(f.data() + 8, f.size() - 8);
    for (int i = 0; i < 4; ++i) f[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return f;
}

std::string writeTemp(const std::vector<std::uint8_t>& bytes, const std::string& tag) {
    const fs::path p = fs::temp_directory_path() / ("vm-swimg-" + std::to_string(::getpid()) + tag);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
}

}  // namespace

TEST(SwmSoftwareFile, ChecksumCoversOffsetEightOnward) {
    const auto good = image();
    CSwmSoftwareFile f(writeTemp(good, "a"));
    EXPECT_EQ(f.Check(), 1);
    for (std::size_t at : {std::size_t{8}, std::size_t{40}, good.size() - 1}) {
        auto bad = good;
        bad[at] ^= 0x01;
        f.SetFileName(writeTemp(bad, "b"));
        EXPECT_EQ(f.Check(), 0) << at;
    }
    for (std::size_t at : {std::size_t{0}, std::size_t{3}}) {
        auto same = good;
        same[at] ^= 0x55;
        f.SetFileName(writeTemp(same, "c"));
        EXPECT_EQ(f.Check(), 1) << at;
    }
    f.SetFileName(writeTemp(std::vector<std::uint8_t>(31, 0), "d"));
    EXPECT_EQ(f.Check(), 0);
    EXPECT_EQ(f.ReadPropery(), 0);
    std::string s = "kept";
    EXPECT_EQ(f.GetProgramIDString(s), 0);
    EXPECT_EQ(s, "kept");
}

TEST(SwmSoftwareFile, PropertyTexts) {
    CSwmSoftwareFile f(writeTemp(image(), "e"));
    std::string s;
    ASSERT_EQ(f.GetReleaseDateString(s), 1);
    EXPECT_EQ(s, "31-12-2008");
    f.GetImageVersionString(s);
    EXPECT_EQ(s, "42");
    f.GetBinaryName(s);
    EXPECT_EQ(s, "app.bin");
    f.GetDefaultUL(s);
    EXPECT_EQ(s, std::string(80, 'L'));
    // After SetFileName the next getter reads the new file.
    f.SetFileName(writeTemp(image("01022010"), "f"));
    f.GetReleaseDateString(s);
    EXPECT_EQ(s, "01-02-2010");
}

TEST(DunmereTransactions, SelectionIsSnapshotAtRegistration) {
    auto unit = std::make_shared<CSwmSwUnit>();
    unit->SetFE(7);
    std::vector<CSwmSelItem*> list;
    for (int i = 0; i < 2; ++i) {
        auto* item = new CSwmSelItem;
        item->SetItemIndex(i);
        item->SetReference(unit.get());
        item->SetAssociatedFileName("image.bin");
        list.push_back(item);
    }
    CSwmTransaction t;
    t.TakeSelectionSnapshot(list);
    // The user clears the core's selection while the transaction still walks it.
    for (CSwmSelItem* item : list) delete item;
    list.clear();
    const auto seen = t.GetSelectionList();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1]->GetItemIndex(), 1);
    EXPECT_EQ(seen[0]->GetReference(), unit.get());
    EXPECT_EQ(seen[0]->GetAssociatedFileName(), "image.bin");
}
