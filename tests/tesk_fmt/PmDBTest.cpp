/*
 * Feeds hand-built node bytes to the measurement database and reads the stored items and records
 * back. The cases add a unit, then an sb under it, then 25-byte item descriptions, and store 12-
 * or 16-byte records against those item ids. Records go in through StoreCurrent or StoreHistory
 * and come out through GetCurrent or GetRecords under the same unit, sb, kind and item id. Lookups
 * that fail are checked by code, since the level that misses its target decides which code comes
 * back. CTempMc is tested apart, without a database.
 */
#include <gtest/gtest.h>

#include "PmFixture.h"
#include "alarms-performance/core/PmDB.h"
#include "alarms-performance/core/PmResults.h"

using namespace pmtest;

namespace {

struct FixedTime : PmTimeSource {
    std::uint64_t GetReferenceTime() const override { return reference; }
    bool IsHistoryTimeRule() const override { return history; }
    std::uint64_t reference = 0;
    bool history = false;
};

struct PmDBTest : ::testing::Test {
    PmDBTest() {
        db.AddFe(2);
        db.AddSb(2, 1);
        for (std::uint32_t id : {5u, 7u, 42u}) db.AddItem(2, 1, item(id, "Item" + std::to_string(id)).data());
    }
    std::vector<CPMMcData> records(int kind, std::uint32_t id) {
        std::vector<CPMMcData> out;
        // An EXPECT, because gtest's fatal ASSERT needs a function returning void. The list can
        // therefore come back empty, so callers use at(0) or assert the size before indexing.
        EXPECT_EQ(db.GetRecords(2, 1, kind, id, out), 0);
        return out;
    }
    FixedTime t;  // before db: the database may point at it as its time source
    CPMDB db;
};

}  // namespace

TEST(PmDB, ItemPayloadsOfWholeRecordsOnly) {
    // 50 bytes are exactly two items. 60 leave ten blanks over: the loop stops at 50 because 50 +
    // 25 exceeds 60, so the rest must not become a third item.
    for (std::size_t length : {50u, 60u}) {
        CPMDB db;
        db.AddFe(1);
        db.AddSb(1, 3);
        FmtBytes payload = item(200, "RxLevel") + item(201, "TxLevel");
        payload.resize(length, 0x20);
        for (std::size_t at = 0; at + kPmItemRecordSize <= payload.size(); at += kPmItemRecordSize)
            db.AddItem(1, 3, payload.data() + at);
        PmItemDesc d;
        // The id is the search key set by the caller; the lookup fills in the name.
        d.id = 201;
        EXPECT_EQ(db.GetItemInfo(1, 3, d), 0) << length;
        EXPECT_STREQ(d.name, "TxLevel");
        d.id = 202;
        EXPECT_EQ(db.GetItemInfo(1, 3, d), pm::kSbItemInfo) << length;
    }
}

TEST(PmDB, ItemNameLosesItsBlanksAndABlankNameFails) {
    CPMDbItem i;
    EXPECT_EQ(i.Init(item(9, "RxLevel").data()), 0);
    EXPECT_EQ(i.name, "RxLevel");
    EXPECT_EQ(i.Init(item(10, "").data()), pm::kItemBlankName);
    // The id is taken over even though Init failed on the name.
    EXPECT_EQ(i.id, 10u);
}

TEST_F(PmDBTest, ShortKeyCarriesStatusAndItem) {
    // The key packs two fields: the top byte 0x04 is the status and the low part 0x2A is item 42.
    EXPECT_EQ(db.StoreCurrent(2, 1, 1, shortRecord(0x0400002A, 5000, 17).data(), 12, false), 0);
    PmItemDesc d;
    d.id = 42;
    CPMMcData r;
    EXPECT_EQ(db.GetCurrent(2, 1, 1, d, r), 0);
    EXPECT_EQ(r.id, 42u);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.value, 17u);
    EXPECT_EQ(r.time, 5000u);  // no core: the field itself
    EXPECT_STREQ(d.name, "Item42");
}

TEST_F(PmDBTest, LongRecordTimeTruncatesToSeconds) {
    // Set before the store, because this record is 16 bytes long with a 64-bit time, not the
    // 12-byte short form.
    db.SetRecordFormat(2, 1);
    const FmtBytes rec = longRecord(5, 1000000999ull, 3);
    EXPECT_EQ(db.StoreHistory(2, 1, 0, rec.data(), rec.size(), false), 0);
    // 1000000999 ms is 1000000.999 s; the fraction is dropped, not rounded up.
    EXPECT_EQ(records(0, 5).at(0).time, 1000000u);
}

TEST_F(PmDBTest, SeveralCutsRunsByKey) {
    const FmtBytes payload =
        shortRecord(5, 1, 1) + shortRecord(5, 2, 2) + shortRecord(7, 3, 3) + shortRecord(5, 4, 4);
    // With the last argument true, neighbouring records of one key form a run, here 5 5, 7, 5.
    // Each run replaces its item's list, so values 1 and 2 are gone once the final run is stored.
    EXPECT_EQ(db.StoreHistory(2, 1, 2, payload.data(), payload.size(), true), 0);
    const auto five = records(2, 5);
    ASSERT_EQ(five.size(), 1u);  // the last run replaced the first
    EXPECT_EQ(five[0].value, 4u);
    ASSERT_EQ(records(2, 7).size(), 1u);
    EXPECT_EQ(records(2, 7)[0].value, 3u);

    const FmtBytes two = shortRecord(5, 1, 1) + shortRecord(5, 2, 2) + shortRecord(99, 3, 3);
    // The unknown item 99 does not fail the call when another run was stored; alone, as below, it
    // does.
    EXPECT_EQ(db.StoreHistory(2, 1, 3, two.data(), two.size(), true), 0);
    EXPECT_EQ(records(3, 5).size(), 2u);
    const FmtBytes unknown = shortRecord(99, 3, 3);
    EXPECT_EQ(db.StoreHistory(2, 1, 3, unknown.data(), unknown.size(), true), pm::kSbStoreHistory);
}

TEST_F(PmDBTest, ElevenBytesEmptyTheList) {
    const FmtBytes one = shortRecord(7, 1, 1) + shortRecord(7, 2, 2);
    db.StoreHistory(2, 1, 2, one.data(), one.size(), false);
    ASSERT_EQ(records(2, 7).size(), 2u);
    FmtBytes eleven = shortRecord(7, 1, 1);
    eleven.resize(11);
    // One byte short of a record, so nothing whole can be read. The call still succeeds and
    // replaces the two old records with an empty list.
    EXPECT_EQ(db.StoreHistory(2, 1, 2, eleven.data(), eleven.size(), false), 0);
    EXPECT_TRUE(records(2, 7).empty());
}

TEST_F(PmDBTest, KindErrorsAndMissingLevels) {
    std::vector<CPMMcData> out;
    EXPECT_EQ(db.GetRecords(2, 1, 1, 5, out), pm::kItemGetRecordsKind);
    PmItemDesc d;
    d.id = 5;
    CPMMcData r;
    EXPECT_EQ(db.GetCurrent(2, 1, 3, d, r), pm::kItemGetCurrentKind);
    // Unit 9 is missed by the database, sb 9 by the unit and item 6 by the sb, each with its own
    // code.
    EXPECT_EQ(db.GetCurrent(9, 1, 1, d, r), pm::kDbGetCurrent);
    EXPECT_EQ(db.GetCurrent(2, 9, 1, d, r), pm::kUnitGetCurrent);
    d.id = 6;
    EXPECT_EQ(db.GetCurrent(2, 1, 1, d, r), pm::kSbGetCurrent);
    const FmtBytes rec = shortRecord(5, 1, 1);
    EXPECT_EQ(db.StoreCurrent(2, 1, 2, rec.data(), rec.size(), false), pm::kItemStoreCurrentKind);
    EXPECT_EQ(db.StoreHistory(2, 1, 1, rec.data(), rec.size(), false), pm::kItemStoreHistoryKind);
    EXPECT_EQ(db.StoreCurrent(2, 1, 1, rec.data(), 0, true), pm::kSbStoreCurrent);
}

TEST_F(PmDBTest, ShortTimeTakesTheReferenceHighWordAcrossAWrap) {
    db.SetTimeSource(&t);
    // Reference just after the low word wrapped: high 0x190, low 1000 ms.
    t.reference = (std::uint64_t{0x190} << 32) | 1000;
    // The expected high word is the one that puts the record near the reference. 0xFFFFF000 lies
    // 4096 ms before the wrap, so with 0x18F it is 5096 ms old; with 0x190 it would be some 49
    // days ahead.
    const struct {
        std::uint32_t low;
        bool history;
        std::uint32_t high;
    } cases[] = {
        {500, true, 0x190},          // before the reference, same span
        {0xFFFFF000u, true, 0x18F},  // taken before the wrap
        {0xFFFFF000u, false, 0x18F},
        {1000 + 60000, false, 0x190},  // a minute ahead: the node's clock runs ahead
    };
    for (const auto& c : cases) {
        t.history = c.history;
        const FmtBytes rec = shortRecord(7, c.low, 1);
        // Every pass stores to the same item and kind and reads index 0, so it relies on the new
        // record displacing the previous one.
        db.StoreCurrent(2, 1, 0, rec.data(), rec.size(), false);
        const std::uint64_t ms = (std::uint64_t{c.high} << 32) | c.low;
        EXPECT_EQ(records(0, 7).at(0).time, static_cast<std::uint32_t>(ms / 1000)) << c.low << " " << c.history;
    }
}

TEST(PmDB, RemovalTakesTheLastUnitAndEmptyUnitsGo) {
    CPMDB db;
    for (int u : {1, 2, 1, 3}) db.AddFe(u);
    db.AddSb(1, 1);  // the first unit 1
    db.RemoveFe(1);  // the last unit 1
    std::vector<int> n;
    db.GetFeNumbers(n);
    // The order tells which duplicate went: removing the first would have left 2, 1, 3.
    EXPECT_EQ(n, (std::vector<int>{1, 2, 3}));
    db.RemoveEmptyFes();
    db.GetFeNumbers(n);
    EXPECT_EQ(n, (std::vector<int>{1}));
}

TEST(PmDB, TempMcKeepsTheSlotAndItsRecords) {
    CPMMeasurement slot;
    slot.unit = 4;
    slot.item.id = 12;
    const CPMMcData records[3] = {{1, 10, 12, 0}, {2, 20, 12, 0}, {3, 30, 12, 1}};
    CTempMc mc;
    mc.Set(slot, records, 3, 0);
    EXPECT_EQ(mc.GetCount(), 1u);
    mc.Set(slot, records, 3, 2);
    // Three, not four: Set replaces what was held. With 0 as the last argument it kept one record
    // of the three, with 2 it keeps them all.
    EXPECT_EQ(mc.GetCount(), 3u);
    CPMMeasurement out;
    CPMMcData record;
    EXPECT_EQ(mc.GetRecord(out, record, 2), 0);
    EXPECT_EQ(record.value, 3u);
    EXPECT_EQ(out.unit, 4);
    // A marker value: index 3 is past the end, and the failed call must leave the caller's record
    // as it was.
    record.value = 99;
    EXPECT_EQ(mc.GetRecord(out, record, 3), 1);
    EXPECT_EQ(record.value, 99u);
    mc.Clear();
    EXPECT_EQ(mc.GetCount(), 0u);
}
