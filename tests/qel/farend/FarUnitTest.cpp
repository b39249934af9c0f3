// The far-end model piece by piece: hop rules, build records, equipment-structure answers,
// name caches, far units and the node types' status and slot answers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "CfgItems/CfgString.h"
#include "farend/QelFarNodeTypes.h"
#include "farend/QelFarUnits.h"
#include "farend/QelFem.h"
#include "qel/families/FamilyWorld.h"

namespace {

struct RadioHopCase {
    const char* name;
    BYTE slot;
    int protection;
    int hop, index;
    bool isProtected;
    long result;
};

void PrintTo(const RadioHopCase& c, std::ostream* os) {
    *os << c.name;
}

class HopOfRadio : public ::testing::TestWithParam<RadioHopCase> {};

TEST_P(HopOfRadio, FollowsTheSlotAndTheProtection) {
    const RadioHopCase& c = GetParam();
    // The start values differ from what many rows expect. The protected flag starts true, so the
    // unprotected rows show that the function writes it, and the hop has to become -1 when there
    // is none.
    int hop = 0, index = 0;
    bool prot = true;
    EXPECT_EQ(CQelFem::GetHopIdFromRadio(hop, index, prot, c.slot, c.protection), c.result);
    EXPECT_EQ(hop, c.hop);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(prot, c.isProtected);
}

// The same slot can give different results: 0x26 with protection 9 is hop 1, index 0, unprotected,
// while 0x26 with protection 3 is hop 1, index 1, protected. Slots 0x41 and 0x42 stay at index 0
// and unprotected even with protection 2. Slot 0x10 belongs to no hop and returns an error, with
// all three outputs still set.
INSTANTIATE_TEST_SUITE_P(
    Slots, HopOfRadio,
    ::testing::Values(
        RadioHopCase{"OU1A_None", 0x16, 9, 1, 0, false, 0}, RadioHopCase{"OU1A_1IU", 0x16, 2, 1, 0, true, 0},
        RadioHopCase{"OU1A_2IU", 0x16, 3, 1, 0, true, 0}, RadioHopCase{"OU2A_None", 0x17, 9, 2, 0, false, 0},
        RadioHopCase{"OU2B_1IU", 0x27, 2, 1, 1, true, 0}, RadioHopCase{"OU1B_2IU", 0x26, 3, 1, 1, true, 0},
        RadioHopCase{"OU1B_None", 0x26, 9, 1, 0, false, 0},
        RadioHopCase{"OU3A_None", 0x31, 9, 3, 0, false, 0}, RadioHopCase{"OU3B_1IU", 0x41, 2, 2, 0, false, 0},
        RadioHopCase{"OU4A_None", 0x32, 9, 4, 0, false, 0}, RadioHopCase{"OU4B_1IU", 0x42, 2, 3, 0, false, 0},
        RadioHopCase{"IndoorSlot", 0x10, 9, -1, 0, false, QEL_E_NO_HOP}),
    [](const ::testing::TestParamInfo<RadioHopCase>& info) { return std::string(info.param.name); });

TEST(HopInfo, StartsEmptyWithEveryRecordUnknown) {
    hop_info info;
    // 9 is the protection value that the hop cases above call None, so a fresh record counts as
    // unprotected.
    EXPECT_EQ(info.protection, 9);
    EXPECT_EQ(info.hops, 0);
    for (const hop_info_item& item : info.items) {
        EXPECT_FALSE(item.present);
        // Record numbers count from 0, so -1 is needed to mark a record that has not been found.
        EXPECT_EQ(item.farRadioRecord[0], -1);
        EXPECT_EQ(item.farIURecord[1], -1);
        EXPECT_EQ(item.farPluginRecord[5], -1);
        // Read by the hop factory even when no far radio was found.
        EXPECT_EQ(item.radioUnitType, 0);
        EXPECT_EQ(item.farProtection, 9);
    }
}

// An equipment-structure answer: 0x02, '1', length, records, and claim in place of the length.
std::vector<BYTE> EqAnswer(const std::vector<std::pair<const char*, const char*>>& units, bool longRecords,
                           int claim = -1, bool present = true) {
    std::vector<BYTE> records;
    BYTE fe = 1;
    for (auto [key, type] : units) {
        // A record is the position key, one byte for the unit number, one for the state and 15 for
        // the type name. That makes 8 + 1 + 1 + 15 = 25 bytes in the long form and 4 + 1 + 1 + 15
        // = 21 in the short one.
        const std::size_t size = longRecords ? 25 : 21, pos = longRecords ? 8 : 4;
        std::vector<BYTE> r(size, 0);
        // The key is stored as digit values and not as characters: "16" becomes the bytes 1 and 6,
        // followed by zeros up to the key's width.
        for (std::size_t i = 0; key[i] && i < pos; ++i) r[i] = static_cast<BYTE>(key[i] - '0');
        // Units are numbered from 1 in the order of the list, whatever their position keys are.
        r[pos] = fe++;
        // State 3 marks a unit as present and 1 as absent. The flag holds for the whole answer, so
        // one call cannot mix the two.
        r[pos + 1] = present ? 3 : 1;
        // The name field is filled with blanks first and the type copied over its start without a
        // closing zero. A type may have at most 15 characters, or the copy runs past the record.
        std::memset(&r[pos + 2], ' ', 15);
        std::memcpy(&r[pos + 2], type, std::strlen(type));
        records.insert(records.end(), r.begin(), r.end());
    }
    const int length = claim >= 0 ? claim : static_cast<int>(records.size());
    // The length goes high byte first and counts only the records. Four long records give 100,
    // sent as 0 and 100; the four header bytes and the closing 0x03 are not included.
    std::vector<BYTE> a = {0x02, '1', static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)};
    a.insert(a.end(), records.begin(), records.end());
    a.push_back(0x03);
    return a;
}

TEST(FarEqStructure, TakesFarAndNearTypeNamesAndSkipsUnknownOnes) {
    for (bool longRecords : {false, true}) {
        auto a =
            EqAnswer({{"1", "JOST"}, {"16", "ZentriVantor"}, {"13", "TV"}, {"14", "Nonsense"}}, longRecords);
        CQelFarNode::Records present, absent;
        ASSERT_EQ(CQelFarNode::ParseEQStructureAnswer(a.data(), static_cast<int>(a.size()), longRecords,
                                                      present, absent),
                  0);
        // Four units go in and three come out: the unknown name is dropped without failing the
        // whole answer, and the others keep their order. Far type names are read back through
        // GetFemFeType and the near one through GetFeType.
        ASSERT_EQ(present.size(), 3u);
        EXPECT_EQ(present[0].GetFemFeType(), QelFemJOST);
        EXPECT_EQ(present[1].GetFeType(), QelFeZentriVantor);
        EXPECT_EQ(present[2].GetFemFeType(), QelFemTV);
        // The digits 1 and 6 are turned back into the text "16", for the 4-byte key as well as the
        // 8-byte one.
        EXPECT_EQ(present[1].GetPosKey(), "16");
    }
}

TEST(FarEqStructure, RefusesADataLengthThatReachesPastTheAnswer) {
    auto a = EqAnswer({{"1", "ORVU 19"}}, true);
    const int n = static_cast<int>(a.size());  // 4 + 25 + closing byte
    CQelFarNode::Records present, absent;
    // The records start at byte 4: a length of answer - 2 would read two bytes that never came.
    a[2] = 0;
    // The answer has 30 bytes, so this claims 28. Counted from byte 4 that ends at 32, two past
    // the end.
    a[3] = static_cast<BYTE>(n - 2);
    EXPECT_EQ(CQelFarNode::ParseEQStructureAnswer(a.data(), n, true, present, absent), QEL_E_NODE_ANSWER);
    // A claim of 26 ends exactly at byte 30 and is the largest one accepted. It takes in the
    // closing byte, which is too little for another record and does no harm.
    a[3] = static_cast<BYTE>(n - 4);
    EXPECT_EQ(CQelFarNode::ParseEQStructureAnswer(a.data(), n, true, present, absent), 0);
    // Nothing present: no structure at all.
    auto none = EqAnswer({{"1", "ORVU 19"}}, true, -1, false);
    EXPECT_EQ(CQelFarNode::ParseEQStructureAnswer(none.data(), static_cast<int>(none.size()), true, present,
                                                  absent),
              QEL_E_NODE_ANSWER);
    // Both lists were used by the accepted parse before, so whatever that left in them must be
    // gone after the refusal.
    EXPECT_TRUE(present.empty());
    EXPECT_TRUE(absent.empty());
}

TEST(FarNameCache, KeysOnTheWholeUnitAndSubBlockNumbers) {
    CQelSbNameCache sbs(1, 10049);
    CCfgProtocolString *a = nullptr, *b = nullptr;
    // The numbers are chosen to collide if a key were cut short: 300 is 256 + 44 and 257 is 256 +
    // 1, so their low bytes equal 44 and 1. Further down, 65537 is 65536 + 1 and has the same low
    // 16 bits as 1. Each must still get an entry of its own.
    ASSERT_EQ(sbs.QuerySbName(a, 1, 300), 0);
    ASSERT_EQ(sbs.QuerySbName(b, 1, 44), 0);
    EXPECT_NE(a, b);
    ASSERT_EQ(sbs.QuerySbName(b, 257, 44), 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->IsFarEndCommand());
    EXPECT_EQ(a->GetHopId(), 1);

    CQelFeNameCache fes(2, 10047);
    CCfgString *x = nullptr, *y = nullptr;
    ASSERT_EQ(fes.QueryFeName(x, 1), 0);
    ASSERT_EQ(fes.QueryFeName(y, 65537), 0);
    EXPECT_NE(x, y);
    std::string name = "kept";
    // No link: the entry stays unread and the caller's text is kept.
    EXPECT_EQ(fes.QueryFeName(name, 3, nullptr), QEL_E_UNEXPECTED);
    EXPECT_EQ(name, "kept");
    // Dropping a number that was never asked for counts as success.
    EXPECT_EQ(fes.UnCache(99), 0);
}

TEST(FarNameCache, KeepsAnExistingEntryAndBorrowsARegisteredItem) {
    CQelFeNameCache fes(3, 10047);
    // The test keeps ownership of this item. A cache that deleted it would cause a second delete
    // when the unique_ptr goes out of scope.
    auto own = std::make_unique<CCfgString>(10047, nullptr);
    CCfgString* first = nullptr;
    ASSERT_EQ(fes.QueryFeName(first, 5), 0);
    // Number 5 already has an entry from the query. Adding another item still returns 0 but
    // changes nothing, so pointers handed out earlier stay the valid ones.
    ASSERT_EQ(fes.AddFeNameObject(5, own.get()), 0);
    CCfgString* again = nullptr;
    fes.QueryFeName(again, 5);
    EXPECT_EQ(again, first);
    ASSERT_EQ(fes.AddFeNameObject(6, own.get()), 0);
    // Taking the item in marks it as a far-end command and gives it the cache's hop, 3. The item
    // was created without either.
    EXPECT_TRUE(own->IsFarEndCommand());
    EXPECT_EQ(own->GetHopId(), 3);
    fes.UnCacheAll();  // a borrowed item is left alone
    EXPECT_EQ(own->GetHopId(), 3);
}

struct IUCase {
    const char* name;
    // Each row holds a factory and not a unit, so every test run gets a fresh unit that it owns
    // and deletes.
    std::function<CQelFarStdIU*()> make;
    const char* version;
    std::size_t items;
    int isA;
    int channel0;
    bool mac;
};

void PrintTo(const IUCase& c, std::ostream* os) {
    *os << c.name;
}

class FarIndoorUnit : public ::testing::TestWithParam<IUCase> {};

TEST_P(FarIndoorUnit, ItemsAndSoftwareAnswersFollowTheClassAndVersion) {
    std::unique_ptr<CQelFarStdIU> iu(GetParam().make());
    // The version comes before CreateCfgItems because the item list depends on it: a Pelta unit
    // creates 11 items for A0 and 15 for B5.
    iu->SelectVersion(GetParam().version);
    ASSERT_EQ(iu->CreateCfgItems(), 0);
    EXPECT_EQ(iu->GetCfgListPtr().size(), GetParam().items);
    EXPECT_EQ(iu->IsA(), GetParam().isA);
    for (CCfgObject* item : iu->GetCfgListPtr()) EXPECT_EQ(item->GetHopId(), 2) << item->GetName();
    int channel = 0;
    // Kind 1 gives 9998 for all rows. Only kind 0 depends on the class and, for Pelta, on the
    // version, so the table has a column for that one alone.
    iu->QueryEffectiveSWDLFenkChannelNumber(nullptr, 1, channel);
    EXPECT_EQ(channel, 9998);
    iu->QueryEffectiveSWDLFenkChannelNumber(nullptr, 0, channel);
    EXPECT_EQ(channel, GetParam().channel0);
    unsigned a = 0, b = 0, c = 0;
    iu->GetSWDLGuid(a, b, c);
    EXPECT_EQ(a, 1052u);
    EXPECT_EQ(c, 1050u);
    ASSERT_EQ(iu->CreateSbs(), 0);
    ASSERT_EQ(iu->GetSbList().size(), 48u);
    // Sub-block numbers are not list positions: number 63 exists although the list has only 48
    // entries.
    EXPECT_NE(iu->FindSb(63), nullptr);
    CCfgString* item = nullptr;
    // The result is compared with the flag, so the rows without a MAC address demand a failure and
    // do not just skip the check.
    EXPECT_EQ(iu->GetMACAddressCfgItem(item) == 0, GetParam().mac);
    ASSERT_EQ(iu->GetSWPCodeCfgItem(item), 0);
    // This is the same number that GetSWDLGuid gave as its first value above, so both ways lead to
    // the same item.
    EXPECT_EQ(item->GetGUID(), 1052u);
}

// The two Pelta rows differ only in version, and that alone changes the item count, the channel
// for kind 0 and the MAC address item. Jost has the same version text as PeltaNew but keeps 11
// items and no MAC address, so the version rule is not shared by all classes.
INSTANTIATE_TEST_SUITE_P(
    Classes, FarIndoorUnit,
    ::testing::Values(
        IUCase{"PeltaOld", [] { return new CQelFarPeltaIU(2); }, "OVU190001 A0", 11, 1, 9998, false},
        IUCase{"PeltaNew", [] { return new CQelFarPeltaIU(2); }, "OVU190004 B5", 15, 1, 9999, true},
        IUCase{"Zemi", [] { return new CQelFar2GBTSORVUIU(2); }, "OVU190001 A0", 11, 19, 9999, false},
        IUCase{"Wokb", [] { return new CQelFarWOKBIU(2); }, "OVU190001 A0", 11, 21, 9999, false},
        IUCase{"Jost", [] { return new CQelFarJostIU(2); }, "OVU190004 B5", 11, 14, 9999, false},
        IUCase{"Tresk", [] { return new CQelFarTreskIU(2); }, "TRK110001 A0", 11, 11, 9998, false}),
    [](const ::testing::TestParamInfo<IUCase>& info) { return std::string(info.param.name); });

TEST(FarUnit, NamesAndStatusOfAUnitWithoutItems) {
    CQelFarPluginUnit unit(1);
    std::string name = "x";
    EXPECT_EQ(unit.GetFeName(name), QEL_E_FAIL);
    // A unit whose status was never set answers 99. A set value need not come back as it was: 3 is
    // read back as 2.
    EXPECT_EQ(unit.GetAlarmStatus(), 99);
    unit.SetAlarmStatus(3);
    EXPECT_EQ(unit.GetAlarmStatus(), 2);
    EXPECT_EQ(unit.CreateSbs(), 0);
    EXPECT_TRUE(unit.GetSbList().empty());
    CCfgString* item = nullptr;
    EXPECT_EQ(unit.GetMACAddressCfgItem(item), QEL_E_FAIL);
    int channel = 0;
    EXPECT_EQ(unit.QuerySWDLFenkChannelNumber(nullptr, 1, channel), 0);
    EXPECT_EQ(channel, 9998);
}

TEST(FarNodeTypes, UnitAndHopFactoriesByType) {
    CQelFarJostNode jost(1);
    CQelFarWOKBNode wokb(1);
    CQelFarFe* unit = nullptr;
    // Unit type 17 is known to the WOKB node but not to the Jost node. The refusing factory must
    // leave the pointer null, so a caller cannot take it for a unit.
    EXPECT_EQ(jost.BirthFarFe(unit, 17), QEL_E_FAIL);
    EXPECT_EQ(unit, nullptr);
    ASSERT_EQ(wokb.BirthFarFe(unit, 17), 0);
    EXPECT_EQ(unit->IsA(), 17);
    // The factory hands over ownership, so each unit is deleted here before the pointer is used
    // again.
    delete unit;
    ASSERT_EQ(wokb.BirthFarFe(unit, 20), 0);
    EXPECT_EQ(unit->IsA(), 20);
    delete unit;
    CQelFarHop* hop = nullptr;
    hop_info_item item;
    // Radio unit type 1 is one for which the WOKB node makes no hop. As with units, a failure code
    // and a null pointer go together.
    item.radioUnitType = 1;
    EXPECT_EQ(wokb.BirthFarHop(hop, &item), QEL_E_FAIL);
    EXPECT_EQ(hop, nullptr);
}

// The far node of hop 1 of far_hops, with the far end's protection status answer set.
struct StatusCase {
    const char* name;
    const char* answer;
    long result;
    int active, tx, rx;
    bool changed;
    BYTE managing;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class FarProtectionStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(FarProtectionStatus, ReadsTheFarEndsProtectionUnit) {
    familytest::World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    auto& fem = dynamic_cast<CQelFem&>(w.ne()->GetFEM());
    // The pointer belongs to the FEM inside the world, so it is not deleted here and is valid only
    // as long as the world is.
    CQelFarNode* node = fem.GetFarNode(1);
    ASSERT_NE(node, nullptr);
    // The answer is replaced after connecting, so the scan below is what brings it into the node.
    w.link.farNode(1).setValue("k:7,200,1", GetParam().answer);
    CQelProgressActor actor;
    CQelProgressInfo scan;
    // The scan gets a progress object of its own, so the failures counted at the end cannot come
    // from the connection.
    scan.AttachActor(&actor);
    bool changed = false;
    std::vector<BYTE> buffer(4096);
    const long result = node->ScanStatusOnlyNE(changed, &w.link.core(), scan, buffer.data());
    // Success may be any value from 0 up and is folded to 0 for the comparison. Negative codes are
    // kept as they are.
    EXPECT_EQ(result < 0 ? result : 0, GetParam().result);
    int a = 0, t = 0, r = 0;
    node->GetProtectionUnitStatus(a, t, r);
    EXPECT_EQ(a, GetParam().active);
    EXPECT_EQ(t, GetParam().tx);
    EXPECT_EQ(r, GetParam().rx);
    EXPECT_EQ(changed, GetParam().changed);
    EXPECT_EQ(node->GetManagingIUSlotByte(), GetParam().managing);
    // A refused answer must also be listed as a failed item, and an accepted one must list
    // nothing.
    EXPECT_EQ(actor.GetCountOfFailedItems() > 0, GetParam().result < 0);
}

// The answer gives active side, transmitter and receiver in that order. In OutOfRange the active
// side 5 is stored as 9, while the two values of 2 are kept and no change is reported. Refused
// answers read back as 9, 9, 9. The managing slot is 0x10 in every row.
INSTANTIATE_TEST_SUITE_P(
    Answers, FarProtectionStatus,
    ::testing::Values(
        StatusCase{"SideA", "1,0,1", 0, 1, 0, 1, true, 0x10},
        // Side B is not in the structure: the managing indoor unit stays.
        StatusCase{"SideBMissing", "2,0,1", 0, 2, 0, 1, true, 0x10},
        StatusCase{"OutOfRange", "5,2,2", 0, 9, 2, 2, false, 0x10},
        StatusCase{"LongData", "raw:02310004010101010300", QEL_E_INVALID_DATA, 9, 9, 9, false, 0x10},
        StatusCase{"ClaimPastAnswer", "raw:0231000501", QEL_E_INVALID_DATA, 9, 9, 9, false, 0x10},
        StatusCase{"NotAFrame", "raw:02300003010101", QEL_E_INVALID_DATA, 9, 9, 9, false, 0x10}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(FarNodeTypes, OutdoorUnitQueriesFollowTheStructure) {
    familytest::World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    auto& fem = dynamic_cast<CQelFem&>(w.ne()->GetFEM());
    CQelFarNode* pelta = fem.GetFarNode(1);
    CQelFarNode* tresk = fem.GetFarNode(2);
    ASSERT_TRUE(pelta && tresk);
    unsigned unit = 0, index = 0;
    EXPECT_EQ(pelta->GetOuParams(unit, index, 0x31), 0);  // the SLOT3A record
    EXPECT_EQ(unit, 4u);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(pelta->GetOuParams(unit, index, 0x23), QEL_E_FAIL);
    // A failed query overwrites the unit number left by the successful one, so an old value cannot
    // pass for a new answer.
    EXPECT_EQ(unit, 0xFFFFFFFFu);
    // The same slot works for hop 1 and fails for hop 2, because each node answers from its own
    // structure.
    EXPECT_EQ(tresk->GetOuParams(unit, index, 0x31), QEL_E_FAIL);
    int connection = -1;
    EXPECT_EQ(pelta->QueryOUBFIConnection(0x26, connection), QEL_E_FAIL);
    EXPECT_EQ(pelta->QueryOUBFIConnection(0x32, connection), 0);
    EXPECT_EQ(connection, 0);
    bool both = true;
    BYTE first = 1, second = 1;
    // Transmitter 0 and receiver 2. The two queries below take no link and answer from the stored
    // status, so the scan has to run before them.
    w.link.farNode(1).setValue("k:7,200,1", "1,0,2");
    bool changed = false;
    std::vector<BYTE> buffer(4096);
    ASSERT_GE(pelta->ScanStatusOnlyNE(changed, &w.link.core(), sink, buffer.data()), 0);
    EXPECT_EQ(pelta->QScTransmitterOU(both, first, second), 0);
    // Both outdoor units transmit, but only OU1A is there.
    EXPECT_FALSE(both);
    EXPECT_EQ(first, 0x16);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(pelta->QScReceiverOU(both, first, second), 0);
    // The receiver is the outdoor unit that is missing, so the 0x16 left by the transmitter query
    // is replaced by 0.
    EXPECT_EQ(first, 0);
}

TEST(FarNodeTypes, IdentificationItemsOfTheNode) {
    CQelFarNuboNode node(2);
    ASSERT_EQ(node.CreateCfgItems(), 0);
    ASSERT_EQ(node.GetCfgListPtr().size(), 9u);
    CCfgString* item = nullptr;
    ASSERT_EQ(node.GetNodeNameCfgItem(item), 0);
    EXPECT_EQ(item->GetGUID(), 1001u);
    // The node was never connected, so this text is a preset that comes with the item.
    EXPECT_EQ(item->GetValue(), "Vantor NUBO");
    ASSERT_EQ(node.GetNodeTypeCfgItem(item), 0);
    // The NUBO node's type item keeps its read, so the node's own answer replaces the preset text.
    EXPECT_FALSE(item->GetReadTemplate().empty());
    for (CCfgObject* i : node.GetCfgListPtr()) EXPECT_EQ(i->GetHopId(), 2) << i->GetName();
    CQelFarPeltaNode pelta(1);
    ASSERT_EQ(pelta.CreateCfgItems(), 0);
    ASSERT_EQ(pelta.GetNodeTypeCfgItem(item), 0);
    // With no read of its own, the Pelta node's type item keeps its preset text, unlike the NUBO
    // one.
    EXPECT_TRUE(item->GetReadTemplate().empty());
}

TEST(FarNodeTypes, TunnellingComparesTheNodeTypeWithItsIndoorUnitsType) {
    familytest::World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    auto& fem = dynamic_cast<CQelFem&>(w.ne()->GetFEM());
    std::vector<BYTE> buffer(4096);
    bool tunnelling = true;
    // The traffic of connecting is dropped here, so the count of two below covers this check
    // alone.
    w.link.node().clearReceived();
    ASSERT_EQ(fem.GetFarNode(1)->CheckFenkTunneling(tunnelling, &w.link.core(), buffer.data(), sink), 0);
    EXPECT_FALSE(tunnelling);  // "Vantor 19" against "ORVU 19"
    ASSERT_EQ(w.link.node().received().size(), 2u);
    EXPECT_EQ(w.link.node().received()[1], "k:20,1,1,1,k:4,1");
    // A node without a record of its indoor-unit type asks nothing.
    CQelFarTreskNode empty(2);
    tunnelling = true;
    // The null link shows that nothing is sent. The flag starts true and must still be cleared.
    EXPECT_EQ(empty.CheckFenkTunneling(tunnelling, nullptr, buffer.data(), sink), 0);
    EXPECT_FALSE(tunnelling);
}

TEST(FarNodeTypes, ListsEachUnitOnceAndRefusesAShortArray) {
    familytest::World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    CQelFarNode* node = dynamic_cast<CQelFem&>(w.ne()->GetFEM()).GetFarNode(1);
    ASSERT_NE(node, nullptr);
    int count = 0;
    // A null array asks only for the count and succeeds, even though the count passed in is 0.
    ASSERT_EQ(node->QueryFEConfiguration(1, nullptr, &count), 0);
    EXPECT_EQ(count, 5);
    std::vector<FE_DATA> records(2);
    int capacity = 2;
    // Room for two records is refused, but the capacity comes back as the 5 that are needed, so a
    // caller can enlarge the array and try again.
    EXPECT_EQ(node->QueryFEConfiguration(1, records.data(), &capacity), QEL_E_INVALIDARG);
    EXPECT_EQ(capacity, 5);
    std::string type;
    EXPECT_EQ(node->QueryFeType(type, 9), QEL_E_NO_FE);
    // An unknown unit number fails and still fills in a placeholder name, so the text must not be
    // used without checking the result.
    EXPECT_EQ(type, "***UnknownUnit***");
    // Slot byte 0 finds the node itself and not one of its units.
    EXPECT_EQ(node->FindFe(BYTE{0}), node);
    std::string name;
    EXPECT_EQ(node->GetVgName(name), 0);
    EXPECT_EQ(name, "Network Element");
}

}  // namespace
