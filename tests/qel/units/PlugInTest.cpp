// The plug-in unit families: their item sets under the parent's software, their sub-blocks
// with items, the TV plug-in's protection changes and cross-connection refresh, the TORM
// unit's class of service, and the mandatory reads that name the failing unit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CfgItems/CfgList.h"
#include "qel/families/FamilyWorld.h"
#include "qel/units/UnitsWorld.h"
#include "units/AuxFe.h"
#include "units/DavFe.h"
#include "units/PlugIn2MFe.h"
#include "units/TormFe.h"
#include "units/TvFe.h"

namespace {

using unitstest::Built;
using unitstest::ItemCounts;
using unitstest::SbNumbers;

constexpr const char kListed[] = "OVU190003 C2";    // compatibility lists 25, 83 and 89
constexpr const char kOnly83[] = "OVU190003 B0";    // list 83 only
constexpr const char kUnlisted[] = "OVU190001 A0";  // none of them

// One row describes a unit to build and what it must hold. The two vectors run in parallel:
// itemsPerSb[i] is the item count of sub-block sbs[i], so they must have equal length and the same
// order. An empty parent string stands for a unit built without a parent's software.
struct FamilyCase {
    const char* name;
    std::function<CQelFe*()> make;
    const char* parent;
    std::size_t items;
    std::vector<unsigned> sbs;
    std::vector<unsigned> itemsPerSb;
    unsigned nameGuid;
    const char* typeText;
};

// The 16x2M vectors are built by loops instead of written out: sub-blocks 0, 1 to 16 and 100 to
// 102 make 20 numbers, matched by 17 counts of three followed by three counts of two. Adding a
// sub-block to one vector needs a count at the same position in the other.
std::vector<FamilyCase> FamilyCases() {
    const std::vector<unsigned> sb4x2 = {0, 1, 2, 3, 4, 100, 101, 102};
    std::vector<unsigned> sb16x2 = {0};
    for (unsigned i = 1; i <= 16; ++i) sb16x2.push_back(i);
    for (unsigned i : {100u, 101u, 102u}) sb16x2.push_back(i);
    std::vector<unsigned> items16x2(17, 3);
    for (int i = 0; i < 3; ++i) items16x2.push_back(2);
    return {
        {"x4_alone", [] { return new CQel4x2Fe; }, "", 9, sb4x2, {3, 3, 3, 3, 3, 2, 2, 2}, 1071, "4x2M"},
        {"x4_unlisted_parent",
         [] { return new CQel4x2Fe; },
         kUnlisted,
         9,
         sb4x2,
         {3, 3, 3, 3, 3, 2, 2, 2},
         1071,
         "4x2M"},
        {"x4_listed_parent",
         [] { return new CQel4x2Fe; },
         kListed,
         12,
         sb4x2,
         {3, 3, 3, 3, 3, 2, 2, 2},
         1071,
         "4x2M"},
        {"x16_listed_parent", [] { return new CQel16x2Fe; }, kListed, 12, sb16x2, items16x2, 1196, "16x2M"},
        {"dav_alone", [] { return new CQelDavFe; }, "", 9, {100, 101, 102}, {2, 2, 2}, 1286, "DAV"},
        {"dav_listed_parent",
         [] { return new CQelDavFe; },
         kListed,
         12,
         {100, 101, 102},
         {2, 2, 2},
         1286,
         "DAV"},
        {"tv_listed_parent",
         [] { return new CQelSarkoFe; },
         kListed,
         12,
         {3, 4, 11, 100, 101, 102},
         {9, 9, 3, 2, 2, 2},
         1240,
         "TV"},
        {"aux_listed_parent",
         [] { return new CQelAuxFe; },
         kListed,
         12,
         {1, 2, 3, 4, 5, 6, 100, 101, 102},
         {6, 6, 6, 6, 6, 6, 2, 2, 2},
         1453,
         "AUX"},
        {"torm_alone",
         [] { return new CQelTormFe; },
         "",
         11,
         {1, 2, 3, 4, 5, 10, 11, 20, 21, 40, 41, 50, 51, 100, 101, 102, 104},
         {8, 8, 5, 7, 7, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
         1453,
         "TORM"},
    };
}

class PlugInFamily : public testing::TestWithParam<FamilyCase> {};

// Runs once per row. The numbers and counts are compared as whole vectors, so a sub-block in the
// wrong place fails just as a missing one does.
TEST_P(PlugInFamily, ItemsAndSubBlocksFollowTheParentsSoftware) {
    const FamilyCase& c = GetParam();
    Built unit(c.make(), c.parent);
    // Any non-negative result passes for the items, whereas creating the sub-blocks must return
    // exactly 0.
    EXPECT_GE(unit.itemsResult, 0);
    EXPECT_EQ(unit.sbsResult, 0);
    EXPECT_EQ(unit->GetCfgListPtr().size(), c.items);
    EXPECT_EQ(SbNumbers(*unit), c.sbs);
    EXPECT_EQ(ItemCounts(*unit), c.itemsPerSb);
    // The name item is the second; a new unit carries its type text, marked modified.
    CCfgObject* name = unit->GetNameCfgObject();
    // Stops this row here, because the following lines dereference the name item.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetGUID(), c.nameGuid);
    EXPECT_EQ(unitstest::Value(&*unit, c.nameGuid), c.typeText);
    EXPECT_TRUE(name->IsModified());
    // A count of 12 marks the rows with a listed parent: nine basic items plus three that the
    // parent's software adds. The TORM row has 11 and no parent, so it skips this block.
    if (c.items >= 12) {
        CCfgList* filter = unitstest::List(&*unit, 1616);
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->GetFenkAttr(), 2);
        // The value 2 is a preset and not an edit, so the list must stay unmodified, unlike the
        // name item above.
        EXPECT_FALSE(filter->IsModified());
    }
    // Holds for every sub-block of the unit: it starts without faults and can report a type. Only
    // the return code of the type call is checked, not the text.
    for (CQelSb* sb : unit->GetSbList()) {
        EXPECT_TRUE(sb->GetFaultListPtr().empty());
        std::string type;
        EXPECT_EQ(sb->GetSbType(type), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, PlugInFamily, testing::ValuesIn(FamilyCases()),
                         [](const testing::TestParamInfo<FamilyCase>& info) {
                             // The row name becomes the last part of the test name, so it must be
                             // unique and made of letters, digits and underscores, as GoogleTest
                             // requires.
                             return std::string(info.param.name);
                         });

TEST(PlugIn2M, LoopbacksOnDriverAndInterfacesOnly) {
    Built unit(new CQel4x2Fe, "");
    for (CQelSb* sb : unit->GetSbList()) {
        CCfgObject* loop = sb->FindCfgItem(1186);
        const bool expected = sb->IsA() == 1 || sb->IsA() == 2;
        // Comparing presence with expectation catches both directions: a loopback missing on types
        // 1 and 2, and a surplus one on another type.
        ASSERT_EQ(loop != nullptr, expected) << sb->GetSbNumber();
        if (loop) {
            // The whole property word is compared, so besides 0x4000 and 0x0800 no other bit may
            // be set.
            EXPECT_EQ(loop->GetPropertyBits(), 0x4800u);
        }
    }
    // Type numbers follow the entry, never the text.
    CQel4X2MSb fmOf4x2(&*unit, 15122, true);
    CQel16X2MSb fmOf16x2(&*unit, 15125, true);
    CQelDavSb davFm(&*unit, 15226, true);
    // Entry 15122 gives type 3 in the 4x2M class above, but the DAV class does not know it and
    // answers 0. The same entry number therefore means something only together with its class.
    CQelDavSb davWrong(&*unit, 15122, true);
    EXPECT_EQ(fmOf4x2.IsA(), 3);
    EXPECT_EQ(fmOf16x2.IsA(), 3);
    EXPECT_EQ(davFm.IsA(), 1);
    EXPECT_EQ(davWrong.IsA(), 0);
    std::string notes = unitstest::Value(&*unit, 1082);
    EXPECT_EQ(notes, "FACTORY SETTING");
    // The preset note text must not count as a user's change.
    EXPECT_FALSE(unit->FindCfgItem(1082)->IsModified());
}

// Sub-block 1 stands for the fast lines and 2 for the slow ones. Both use the same item numbers,
// 1472 for modes and 1473 for rates, but fill the lists differently, so a list taken from one line
// says nothing about the other.
TEST(PlugInAux, LinesOfferTheirOwnModesAndRates) {
    Built unit(new CQelAuxFe, "");
    CQelSb* fast = unit->FindSb(1);
    CQelSb* slow = unit->FindSb(2);
    ASSERT_TRUE(fast && slow);
    const auto fastModes = unitstest::Entries(unitstest::List(fast, 1472));
    const auto slowModes = unitstest::Entries(unitstest::List(slow, 1472));
    // The size is asserted before front() is called, since front() on an empty vector is
    // undefined.
    ASSERT_EQ(fastModes.size(), 6u);
    EXPECT_EQ(fastModes.front(), "Async V.11");
    ASSERT_EQ(slowModes.size(), 4u);
    CCfgList* slowMode = unitstest::List(slow, 1472);
    std::string name;
    // Translation goes by attribute value and not by position in the list; on a slow line the
    // value 2 reads as Async EIA-232.
    ASSERT_TRUE(slowMode->TranslateFenkAttrToString(2, name));
    EXPECT_EQ(name, "Async EIA-232");
    EXPECT_EQ(unitstest::List(fast, 1473)->GetFenkAttr(), 2);  // 300 bit/s
    EXPECT_EQ(unitstest::Entries(unitstest::List(slow, 1473)).back(), "9600 bit/s");
    EXPECT_EQ(unitstest::List(fast, 1489)->GetFenkAttr(), 1);  // in use
    // The template keeps its %d open at this point; the comparison is with the unfilled text.
    EXPECT_EQ(unitstest::List(slow, 1474)->GetReadTemplate(), "k:6,5,%d,200,2,3,2,0");
}

// ---- TV plug-in

TEST(PlugInTv, ChildrenOnPortsOneAndTwoRadiosOnly) {
    CQelSarkoFe tv;
    struct Case {
        unsigned position;
        int type;
        long expected;
    };
    // The rows close the port range from both sides: 0 and 3 are refused by position, while 1 and
    // 2 accept types 3 and 4. Type 5 is tried on port 1, which takes type 3, so there the type
    // alone is the reason for the refusal.
    const Case cases[] = {{0, 2, QEL_E_BAD_CHILD_POSITION},
                          {3, 2, QEL_E_BAD_CHILD_POSITION},
                          {1, 5, QEL_E_BAD_CHILD_TYPE},
                          {2, 4, 0},
                          {1, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(tv.VerifyChild(c.position, c.type), c.expected) << c.position << "/" << c.type;
}

TEST(PlugInTv, Tarvex4AndMeasurementItemsFollowTheProtection) {
    struct Case {
        const char* parent;
        std::size_t tarvexItems;
    };
    // The item counts add up from the unit's start: sub-block 3 has nine items, the protection
    // change adds ten measurement items to make 19, and a listed parent brings three more to make
    // 22.
    for (const Case& c : {Case{kUnlisted, 19}, Case{kListed, 22}}) {
        Built unit(new CQelSarkoFe, c.parent);
        CQelSb* t3 = unit->FindSb(3);
        ASSERT_NE(t3, nullptr);
        // Before any protection change the measurement range is empty but already placed: it
        // starts at index 9, just behind the nine initial items.
        EXPECT_EQ(t3->GetFirstMeasurementAttrIndex(), 9);
        EXPECT_EQ(t3->GetCountOfMeasurementAttrs(), 0);
        // The two buses start out differently: item 1232 is set to 1 and marked modified on
        // sub-block 3, but stays 0 and unmodified on sub-block 4.
        EXPECT_EQ(unitstest::List(t3, 1232)->GetFenkAttr(), 1);
        EXPECT_TRUE(unitstest::List(t3, 1232)->IsModified());
        EXPECT_EQ(unitstest::List(unit->FindSb(4), 1232)->GetFenkAttr(), 0);
        EXPECT_FALSE(unitstest::List(unit->FindSb(4), 1232)->IsModified());
        int value = 0;
        auto* scan = dynamic_cast<CQelSarkoSb*>(t3);
        // No scan has run yet, so 9 for the RX lock and 5 for the LED are the values a sub-block
        // reports before it has any status.
        scan->QScTarvexRxLock(value);
        EXPECT_EQ(value, 9);
        scan->QScTarvexLED(value);
        EXPECT_EQ(value, 5);
        // Protection values 1, 3 and 9 leave the unit without sub-block 4. They are applied one
        // after the other to the same unit, so the second and third also show that adjusting is
        // harmless when sub-block 4 is already gone.
        for (int protection : {1, 3, 9}) {
            unit->AdjustToNewProtectionEQ(protection);
            EXPECT_EQ(SbNumbers(*unit), (std::vector<unsigned>{3, 11, 100, 101, 102})) << protection;
        }
        // Looked up again after the adjustments instead of relying on the earlier pointer. The ten
        // measurement items now fill indexes 9 to 18, and the start index has not moved.
        t3 = unit->FindSb(3);
        EXPECT_EQ(t3->GetCfgListPtr().size(), c.tarvexItems);
        EXPECT_EQ(t3->GetFirstMeasurementAttrIndex(), 9);
        EXPECT_EQ(t3->GetCountOfMeasurementAttrs(), 10);
        // Protection 2 brings sub-block 4 back between 3 and 11, with its full set of items,
        // measurements included.
        unit->AdjustToNewProtectionEQ(2);
        EXPECT_EQ(SbNumbers(*unit), (std::vector<unsigned>{3, 4, 11, 100, 101, 102}));
        CQelSb* t4 = unit->FindSb(4);
        EXPECT_EQ(t4->GetCfgListPtr().size(), c.tarvexItems);
        // A second adjustment adds nothing.
        unit->AdjustToNewProtectionEQ(2);
        EXPECT_EQ(unit->FindSb(3)->GetCfgListPtr().size(), c.tarvexItems);
        EXPECT_EQ(unit->FindSb(4)->GetCountOfMeasurementAttrs(), 10);
    }
}

// The same unit is refreshed twice, first with both buses and then with sub-block 4 removed, so
// the second pass also covers the change from protection 2 to 1.
TEST(PlugInTv, CrossConnectionRefreshCoversEachBus) {
    familytest::World w("pelta_units");
    Built tv(new CQelSarkoFe, "");
    // The unit was built outside the node's tree, so it gets its number by hand before anything is
    // asked of the node.
    tv->SetFeNumber(4);
    std::vector<BYTE> buffer(4096);
    for (bool withTarvex4 : {true, false}) {
        tv->AdjustToNewProtectionEQ(withTarvex4 ? 2 : 1);
        // Raises the need for a refresh. This must be repeated in each pass, because a successful
        // refresh clears it again, as the last check of the loop shows.
        tv->SetCCOAttributesStatus(1);
        EXPECT_TRUE(tv->NeedFreshCCOAttributes());
        CQelProgressInfo sink;
        EXPECT_EQ(tv->FreshCCOAttributes(&w.link.core(), buffer.data(), sink, 0xFFFFFFFFu), 0);
        EXPECT_EQ(sink.GetPgString(), "Refreshing Cross-connection attributes...");
        // Progress moves three steps per bus: 2 x 3 = 6 with sub-block 4 present, 3 without it.
        EXPECT_EQ(sink.GetPgPosition(), withTarvex4 ? 6 : 3);
        EXPECT_FALSE(tv->NeedFreshCCOAttributes());
    }
}

TEST(PlugInTv, BusStatusScan) {
    familytest::World w("pelta_units");
    CQelProgressInfo connect;
    // The scan works on the tree that the connect builds, so the TV unit can be looked up only
    // afterwards.
    ASSERT_EQ(w.Connect(connect, false), 0);
    CQelFe* tv = w.ne()->FindFe("13");
    ASSERT_NE(tv, nullptr);
    auto* bus = dynamic_cast<CQelSarkoSb*>(tv->FindSb(3));
    ASSERT_NE(bus, nullptr);
    // Connection, in use, RX lock, RX AIS, LED and AFMM of bus 3, asked of the TV unit.
    w.link.node().setValue("k:7,200,1,3", "1,1,1,0,4,0", 4);
    CQelProgressInfo sink;
    bool changed = false;
    std::vector<BYTE> buffer(4096);
    EXPECT_GE(bus->ScanStatus(changed, &w.link.core(), sink, buffer.data()), 0);
    EXPECT_TRUE(changed);
    // Each start value differs from the expected one, so a getter that wrote nothing would fail:
    // lock goes 0 to 1, LED 0 to 4, and AIS starts at 9 because 0 is expected.
    int lock = 0, led = 0, ais = 9;
    bus->QScTarvexRxLock(lock);
    bus->QScTarvexLED(led);
    bus->QScTarvexRxAIS(ais);
    EXPECT_EQ(std::vector<int>({lock, led, ais}), (std::vector<int>{1, 4, 0}));
}

// The mandatory reads of the TV and TORM units name the unit and bus or interface that failed.
TEST(PlugInMandatoryRead, FailuresNameTheUnitAndSubBlock) {
    struct Case {
        const char* name;
        std::function<CQelFe*()> make;
        const char* pattern;
        unsigned fe;
        std::vector<std::string> failures;
        int endPosition;
    };
    // An expected failure line reads unit number, sub-block number, item name: "4 3 Tarvex
    // capacity" is unit 4, sub-block 3. The sub-block number is also the third number of the
    // refused command.
    const Case cases[] = {
        {"tv", [] { return new CQelSarkoFe; }, "k:6,5,3,200,1,0", 4, {"4 3 Tarvex capacity"}, 1},
        {"torm", [] { return new CQelTormFe; }, "k:6,5,5,200,1,0", 3, {"3 5 Interface capacity"}, 3},
    };
    for (const Case& c : cases) {
        familytest::World w("pelta_units");
        Built unit(c.make(), "");
        unit->SetFeNumber(c.fe);
        // For the TV unit this removes sub-block 4, which leaves one bus to read and explains its
        // end position of 1.
        unit->AdjustToNewProtectionEQ(1);
        w.link.node().injectFault(c.pattern, sim::Fault::RefuseIllegal);
        CQelProgressInfo sink;
        CQelProgressActor actor;
        sink.AttachActor(&actor);
        sink.SetOption(0);
        std::vector<BYTE> buffer(4096);
        // A refused read does not make the call fail: it still returns 0, and the refusal appears
        // only in the actor's failure list. Callers have to look there.
        EXPECT_EQ(unit->ReadMandatoryCfgItemsFromNode(&w.link.core(), buffer.data(), sink), 0) << c.name;
        EXPECT_EQ(unitstest::FailureLines(actor), c.failures) << c.name;
        // The progress still reaches its end position although one read was refused.
        EXPECT_EQ(sink.GetPgPosition(), c.endPosition) << c.name;
        // The actor is declared after the sink and is destroyed first, so it is detached before
        // the sink could be left with a dangling pointer.
        sink.AttachActor(nullptr);
    }
}

// ---- TORM

TEST(PlugInTorm, ClassOfServiceFollowsBothSoftwares) {
    struct Case {
        const char* parent;
        const char* own;
        std::size_t items;
    };
    // The counts grow in two steps. The unit has 11 items of its own, a parent on list 83 adds
    // three to make 14, and twelve more come only if the parent is on the further lists and the
    // unit's own software is B0, giving 26. Rows two and three each withhold one of those two
    // conditions and stay at 14.
    const Case cases[] = {
        {kListed, "TRM100001 B0", 26},
        {kOnly83, "TRM100001 B0", 14},
        {kListed, "TRM100001 A0", 14},
        {kUnlisted, "TRM100001 B0", 11},
    };
    for (const Case& c : cases) {
        Built unit(new CQelTormFe, c.parent, c.own);
        EXPECT_EQ(unit->GetCfgListPtr().size(), c.items) << c.parent << " " << c.own;
    }
    Built unit(new CQelTormFe, kListed, "TRM100001 B0");
    // Definitions without their property field read as no properties.
    CCfgObject* status = unit->FindCfgItem(1638);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetPropertyBits(), 0u);
    EXPECT_EQ(status->GetReadTemplate(), "k:6,200,21,0");
    EXPECT_EQ(unitstest::List(&*unit, 1639)->GetFenkAttr(), 1);
    EXPECT_NE(unit->FindCfgItem(1640), nullptr);
    EXPECT_NE(unit->FindCfgItem(1641), nullptr);
    EXPECT_EQ(unitstest::Value(&*unit, 1644), "1");
    // The software items sit between serial number and installation date.
    const auto guids = unitstest::Guids(*unit);
    // The half-open range picks indexes 4 to 7, so this pins the exact place of the two software
    // items and not just their presence.
    EXPECT_EQ(std::vector<unsigned>(guids.begin() + 4, guids.begin() + 8),
              (std::vector<unsigned>{1458, 1053, 1052, 1461}));
    const auto eth1Loop = unitstest::Entries(unitstest::List(unit->FindSb(1), 1569));
    const auto eth2Loop = unitstest::Entries(unitstest::List(unit->FindSb(2), 1569));
    EXPECT_EQ(eth1Loop.size(), 5u);
    // Sub-block 2 offers three loopback choices against five on sub-block 1, under the same item
    // number.
    EXPECT_EQ(eth2Loop.size(), 3u);
    // Only bit 0x4000 is tested here; other property bits may be set as well.
    EXPECT_EQ(unit->FindSb(1)->FindCfgItem(1569)->GetPropertyBits() & 0x4000u, 0x4000u);
}

TEST(PlugInTorm, SoftwareChannelsAndGuids) {
    CQelTormFe torm;
    int channel = 0;
    // Channels count down from 9999 with the software index, so index 1 gives 9998. The first
    // argument may be null for this query.
    torm.QueryEffectiveSWDLFenkChannelNumber(nullptr, 0, channel);
    EXPECT_EQ(channel, 9999);
    torm.QueryEffectiveSWDLFenkChannelNumber(nullptr, 1, channel);
    EXPECT_EQ(channel, 9998);
    unsigned a = 0, b = 0, c = 0;
    torm.GetSWDLGuid(a, b, c);
    // The order of the three out-parameters matters: 1052 comes before 1053 here, the reverse of
    // their order in the unit's item list.
    EXPECT_EQ(std::vector<unsigned>({a, b, c}), (std::vector<unsigned>{1052, 1053, 1050}));
}

// ---- version reads

TEST(PlugInVersion, ProductVersionOrSoftwareCodeAndVersion) {
    familytest::World w("pelta_units");
    std::vector<BYTE> buffer(4096);
    struct Case {
        const char* name;
        CQelFe* unit;
        unsigned fe;
        const char* fail;
        long result;
        std::string version;
    };
    CQel4x2Fe x4;
    CQelTormFe torm;
    // Planted for unit 2, the number that the x4 rows set before reading.
    w.link.node().setValue("k:4,20,2", "R1A", 2);
    // The refused rows show what survives a failure. The 4x2M unit leaves the caller's string
    // untouched, while the TORM unit reads in two steps, so refusing the second keeps the software
    // code "TRM100001" and loses only the " B0".
    const Case cases[] = {
        {"x4_read", &x4, 2, "", 0, "R1A"},
        {"x4_refused", &x4, 2, "k:4,20,2", QEL_E_CFG_ILLEGAL_COMMAND, "before"},
        {"torm_read", &torm, 3, "", 0, "TRM100001 B0"},
        {"torm_second_refused", &torm, 3, "k:4,20,5", QEL_E_CFG_ILLEGAL_COMMAND, "TRM100001"},
    };
    for (const Case& c : cases) {
        // All rows share one node, so a fault from the previous row has to go before the next one
        // is set.
        w.link.node().clearFaults();
        if (*c.fail) w.link.node().injectFault(c.fail, sim::Fault::RefuseIllegal);
        c.unit->SetFeNumber(c.fe);
        // A recognisable start text, so that a string the read never wrote to can be told from one
        // it filled.
        std::string version = "before";
        EXPECT_EQ(c.unit->ReadVersionFromNode(&w.link.core(), buffer.data(), version) < 0 ? c.result : 0,
                  c.result)
            << c.name;
        EXPECT_EQ(version, c.version) << c.name;
    }
}

}  // namespace
