// The indoor units of both families: sub-blocks and items by version, child checks, the G.826
// set that follows the protection equipment, and the unit's own flags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CfgItems/CfgList.h"
#include "NodeModel/QelSb.h"
#include "qel/families/FamilyWorld.h"
#include "qel/units/UnitsWorld.h"
#include "units/PeltaFe.h"
#include "units/TRESKFe.h"
#include "units/UnitCommon.h"

namespace {

using unitstest::Guids;

// Builds a stand-alone unit without a node. The version is selected before items and sub-blocks
// are created, because both lists depend on it. The checks are EXPECT, so a failed creation is
// reported but the unit is still returned to the caller.
template <class T>
std::unique_ptr<T> MakeUnit(const std::string& version) {
    auto unit = std::make_unique<T>();
    unit->SetFeNumber(1);
    unit->SelectVersion(version);
    // A positive result also counts as success here; only a negative one fails, whereas CreateSbs
    // must return exactly 0.
    EXPECT_GE(unit->CreateCfgItems(), 0);
    EXPECT_EQ(unit->CreateSbs(), 0);
    return unit;
}

// Gives -100 when the object is null, the item is missing or it is not a list item, so a missing
// item shows up as a failed comparison instead of a crash.
int Attr(CQelVg* object, unsigned guid) {
    auto* list = object ? dynamic_cast<CCfgList*>(object->FindCfgItem(guid)) : nullptr;
    return list ? list->GetFenkAttr() : -100;
}

TEST(IndoorUnit, SubBlocksFollowTheVersionLists) {
    struct Case {
        bool tresk;
        const char* version;
        std::size_t sbs;
        bool swSetupIdentifies;
    };
    // In both families the later version has four more sub-blocks (62 to 66, 67 to 71), and
    // sub-block 71 identifies itself only there.
    const Case cases[] = {
        {false, "OVU190001 A0", 62, false},
        {false, "OVU190002 C0", 66, true},
        {true, "TRK110001 A0", 67, false},
        {true, "TRK110003 A0", 71, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CQelFe> unit;
        if (c.tresk)
            unit = MakeUnit<CQelTRESKFe>(c.version);
        else
            unit = MakeUnit<CQelPeltaFe>(c.version);
        EXPECT_EQ(unit->GetSbList().size(), c.sbs) << c.version;
        CQelSb* swSetup = unit->FindSb(71);
        // ASSERT because the pointer is used on the next line; a failure ends the whole test, so
        // the remaining versions are not tried.
        ASSERT_NE(swSetup, nullptr);
        EXPECT_EQ(swSetup->IdentficationCapability(), c.swSetupIdentifies) << c.version;
        // The 48 BFI channels and the management blocks are always there.
        EXPECT_NE(unit->FindSb(16), nullptr);
        EXPECT_NE(unit->FindSb(63), nullptr);
        // Numbers 16 to 63 make 48 channels, three groups of 16, so 63 has to be the last channel
        // of the third group, as the type text below confirms.
        ASSERT_NE(unit->FindSb(63), nullptr);
        std::string type;
        unit->FindSb(63)->GetSbType(type);
        EXPECT_EQ(type, "BFI3 channel 16");
    }
}

// The units are used as constructed, with no version selected and no items created, so the answer
// must not depend on either.
TEST(IndoorUnit, VerifyChildInformsButNeverRefuses) {
    CQelPeltaFe pelta;
    CQelTRESKFe tresk;
    struct Case {
        CQelFe* unit;
        unsigned position;
        int type;
        long expected;
    };
    // The upper half of a non-zero code differs by family, 0x0202 for Pelta and 0x0215 for TRESK,
    // while the lower halves 0x0401 and 0x0410 occur in both. The same type can give different
    // results by position: type 7 gives 0 at Pelta position 3 but a code at position 1.
    const Case cases[] = {
        {&pelta, 3, 5, 0},          {&pelta, 3, 7, 0}, {&pelta, 1, 7, 0x02020401}, {&pelta, 1, 10, 0},
        {&pelta, 4, 6, 0},          {&pelta, 6, 3, 0}, {&pelta, 7, 5, 0x02020401}, {&pelta, 5, 5, 0x02020410},
        {&pelta, 8, 2, 0x02020410}, {&tresk, 1, 3, 0}, {&tresk, 2, 7, 0x02150401}, {&tresk, 6, 3, 0x02150410},
    };
    for (const Case& c : cases) EXPECT_EQ(c.unit->VerifyChild(c.position, c.type), c.expected) << c.position;
}

TEST(IndoorUnit, TarvexAndMeasurementItems) {
    auto plain = MakeUnit<CQelPeltaFe>("OVU190001 A0");
    auto ais = MakeUnit<CQelPeltaFe>("OVU190003 C2");
    for (auto* unit : {plain.get(), ais.get()}) {
        const std::size_t expected = unit == plain.get() ? 9 : 12;
        CQelSb* t1 = unit->FindSb(1);
        ASSERT_NE(t1, nullptr);
        // The G.826 set comes with the protection equipment, not with the unit.
        EXPECT_EQ(t1->GetCfgListPtr().size(), expected);
        // Until protection equipment is set, the first index equals the list size, one past the
        // last item, and the count is 0. Code that uses the index as a subscript must therefore
        // look at the count first.
        EXPECT_EQ(t1->GetFirstMeasurementAttrIndex(), static_cast<int>(expected));
        EXPECT_EQ(t1->GetCountOfMeasurementAttrs(), 0);
        EXPECT_EQ(Attr(t1, 1232), 3);
        EXPECT_EQ(Attr(unit->FindSb(2), 1232), 2);
        EXPECT_TRUE(t1->FindCfgItem(1184)->IsFenkLoopback());
    }
    CQelSb* prbs2 = plain->FindSb(9);
    // First index 2 and count 2 cover the third and fourth entries of the list below, 1180 and
    // 1062.
    EXPECT_EQ(prbs2->GetFirstMeasurementAttrIndex(), 2);
    EXPECT_EQ(prbs2->GetCountOfMeasurementAttrs(), 2);
    EXPECT_EQ(Guids(*prbs2), (std::vector<unsigned>{1047, 1048, 1180, 1062, 1223, 1224, 1225, 1237}));
    CQelSb* power = plain->FindSb(11);
    EXPECT_EQ(power->GetFirstMeasurementAttrIndex(), 2);
    EXPECT_EQ(power->GetCountOfMeasurementAttrs(), 1);
    EXPECT_EQ(Guids(*plain->FindSb(70)), (std::vector<unsigned>{1047, 1048}));
}

// One unit goes through all cases, so each starts from the state the previous one left. The order
// 9, 3, 2, 1, 3, 3 makes the set disappear, come back on both sub-blocks, and finally meet a
// repeated value.
TEST(IndoorUnit, PeltaG826FollowsTheProtectionEquipment) {
    auto unit = MakeUnit<CQelPeltaFe>("OVU190003 C2");
    struct Case {
        int equipment;
        bool tarvex1;
        bool tarvex2;
    };
    for (const Case c : {Case{9, true, true}, Case{3, false, true}, Case{2, false, false},
                         Case{1, true, true}, Case{3, false, true}, Case{3, false, true}}) {
        ASSERT_EQ(unit->AdjustToNewProtectionEQ(c.equipment), 0);
        CQelSb* t1 = unit->FindSb(1);
        CQelSb* t2 = unit->FindSb(2);
        EXPECT_EQ(qelunits::HasG826Items(*t1), c.tarvex1) << c.equipment;
        EXPECT_EQ(qelunits::HasG826Items(*t2), c.tarvex2) << c.equipment;
        // The AIS set goes with it on a unit of list 25.
        EXPECT_EQ(t1->FindCfgItem(1486) != nullptr, c.tarvex1) << c.equipment;
        EXPECT_EQ(t1->GetCountOfMeasurementAttrs(), c.tarvex1 ? 10 : 0);
        if (!c.tarvex1) {
            // Once the set has been taken away the index is -1, unlike on a fresh unit, where it
            // equals the list size.
            EXPECT_EQ(t1->GetFirstMeasurementAttrIndex(), -1);
        }
        if (c.tarvex1) {
            auto& items = t1->GetCfgListPtr();
            // The index is cast to an unsigned type, so it may only be used as a subscript in this
            // branch, where the set is present.
            EXPECT_EQ(items[static_cast<std::size_t>(t1->GetFirstMeasurementAttrIndex())]->GetGUID(), 1171u);
        }
    }
    // The same equipment twice changes nothing.
    const std::size_t before = unit->FindSb(2)->GetCfgListPtr().size();
    // The loop ended with equipment 3, which leaves the set on sub-block 2. Comparing sizes
    // catches a set appended twice, which a mere presence check would miss.
    unit->AdjustToNewProtectionEQ(3);
    EXPECT_EQ(unit->FindSb(2)->GetCfgListPtr().size(), before);
}

TEST(IndoorUnit, TreskTarvexBuses) {
    auto unit = MakeUnit<CQelTRESKFe>("TRK110003 A0");
    CQelSb* t3 = unit->FindSb(3);
    ASSERT_NE(t3, nullptr);
    EXPECT_EQ(t3->FindCfgItem(1279), nullptr);
    EXPECT_NE(unit->FindSb(1)->FindCfgItem(1279), nullptr);
    EXPECT_EQ(Attr(t3, 1232), 0);
    EXPECT_EQ(Attr(unit->FindSb(1), 1232), 3);
    struct Case {
        int equipment;
        bool buses12;
    };
    // Sub-blocks 1 and 2 gain and lose the set together, while sub-block 3 keeps it throughout.
    // The pointer t3 is fetched once, so the sub-block object has to survive the changes.
    for (const Case c : {Case{1, true}, Case{2, false}, Case{9, true}}) {
        unit->AdjustToNewProtectionEQ(c.equipment);
        EXPECT_EQ(qelunits::HasG826Items(*unit->FindSb(1)), c.buses12) << c.equipment;
        EXPECT_EQ(qelunits::HasG826Items(*unit->FindSb(2)), c.buses12) << c.equipment;
        EXPECT_TRUE(qelunits::HasG826Items(*t3)) << c.equipment;
    }
    CQelSb* main2 = unit->FindSb(13);
    ASSERT_NE(main2, nullptr);
    EXPECT_EQ(Guids(*main2), (std::vector<unsigned>{1047, 1048, 1410}));
    EXPECT_TRUE(main2->FindCfgItem(1410)->IsFenkLoopback());
    // Forced indications are read like any item on this family.
    EXPECT_FALSE(unit->FindCfgItem(1234)->GetReadTemplate().empty());
}

TEST(IndoorUnit, ForcedIndicationAndFlags) {
    auto unit = MakeUnit<CQelPeltaFe>("OVU190003 C2");
    auto* green = dynamic_cast<CCfgList*>(unit->FindCfgItem(1234));
    auto* yellow = dynamic_cast<CCfgList*>(unit->FindCfgItem(1235));
    ASSERT_TRUE(green && yellow);
    EXPECT_TRUE(green->GetReadTemplate().empty());
    // Starts at 0 so that the 2 expected below must have been written by the call.
    unsigned colour = 0;
    green->SetFenkAttr(2);
    yellow->SetFenkAttr(1);
    EXPECT_TRUE(unit->GetForcedIndication(colour));
    EXPECT_EQ(colour, 2u);
    EXPECT_EQ(unit->GetLedColour(), 2);
    unsigned a = 0, b = 0, c = 0;
    unit->GetSWDLGuid(a, b, c);
    EXPECT_EQ((std::vector<unsigned>{a, b, c}), (std::vector<unsigned>{1052, 1053, 1050}));
    int number = 0;
    // No node is passed, so the number comes from the unit and the second argument: this version
    // gives 9999 for 0 and 9998 for 1, while the older one below gives 9998 for 0 as well.
    unit->QueryEffectiveSWDLFenkChannelNumber(nullptr, 0, number);
    EXPECT_EQ(number, 9999);
    unit->QueryEffectiveSWDLFenkChannelNumber(nullptr, 1, number);
    EXPECT_EQ(number, 9998);
    auto old = MakeUnit<CQelPeltaFe>("OVU190001 A0");
    old->QueryEffectiveSWDLFenkChannelNumber(nullptr, 0, number);
    EXPECT_EQ(number, 9998);
    EXPECT_FALSE(old->GetCfgBackUpSupportFlag());
}

TEST(IndoorUnit, DiversityHardwareFromTheNode) {
    struct Case {
        const char* answer;
        bool present;
    };
    for (const Case c : {Case{"D700 0001", false}, Case{"0000-D700", false}, Case{"D700 1234", true},
                         Case{"X 0000", true}}) {
        // A fresh world for each answer keeps the state of one case out of the next.
        familytest::World w("pelta_single");
        familytest::KnownVersions(w.link.node(), "OVU190004 B2");
        // Set before connecting, so the answer is in place whichever step reads it.
        w.link.node().setValue("k:4,200,200,1,2", c.answer, 1);
        CQelProgressInfo sink(prgs_info_refresh);
        ASSERT_EQ(w.Connect(sink, false), 0);
        auto* unit = dynamic_cast<CQelPeltaFe*>(w.ne()->FindFe("1"));
        ASSERT_NE(unit, nullptr);
        // Starts as true, so a false result can only come from the call; the return value tells
        // success, not presence.
        bool present = true;
        EXPECT_EQ(unit->IsDiversityHWPresent(present), 0);
        EXPECT_EQ(present, c.present) << c.answer;
    }
}

// Controls and tests of the indoor unit reach the node: forced indications (never read back on
// this family), loopbacks and the internal test.
TEST(IndoorUnit, ControlsReachTheNode) {
    familytest::World w("pelta_single");
    familytest::KnownVersions(w.link.node(), "OVU190003 C2");
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    // A protected node is sent its password before the writes below.
    if (w.link.node().isProtected()) w.link.send("m:10,1," + w.link.node().password());
    CQelFe& unit = *w.ne()->FindFe("1");
    const int fe = static_cast<int>(unit.GetFeNumber());
    std::vector<char> buffer(4096);
    struct Case {
        CQelVg* object;
        unsigned guid;
        unsigned p1;
        int attribute;
        const char* readKey;
    };
    // For sub-block items p1 repeats the sub-block number, which returns in the key: item 1185 on
    // sub-block 16 is read at k:5,2,16,0. Items of the unit itself take no parameter.
    const Case cases[] = {
        {&unit, 1234, CFG_NO_PARAM, 1, "k:5,4,1,0"},  {&unit, 1236, CFG_NO_PARAM, 1, "k:5,4,3,0"},
        {unit.FindSb(1), 1184, 1, 3, "k:5,2,1,0"},    {unit.FindSb(2), 1221, 2, 3, "k:5,5,2,200,1,0"},
        {unit.FindSb(16), 1185, 16, 2, "k:5,2,16,0"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.object, nullptr) << c.readKey;
        auto* item = dynamic_cast<CCfgList*>(c.object->FindCfgItem(c.guid));
        ASSERT_NE(item, nullptr) << c.readKey;
        ASSERT_TRUE(item->SetFenkAttr(c.attribute));
        // Setting the attribute changes only the model; this call carries it to the node, whose
        // stored text is then compared, for example "3" for attribute 3.
        EXPECT_EQ(item->WriteIntoNode(&w.link.core(), buffer.data(), 4096, static_cast<unsigned>(fe), c.p1,
                                      CFG_NO_PARAM),
                  0)
            << c.readKey;
        EXPECT_EQ(w.link.node().value(c.readKey, fe), std::to_string(c.attribute)) << c.readKey;
    }
    // A loopback read back from the node; the internal test answers "Performed".
    auto* loop = dynamic_cast<CCfgList*>(unit.FindSb(1)->FindCfgItem(1184));
    // The model is moved away from 3 first, so the 3 expected after the read can only be the value
    // the loop above left in the node.
    loop->SetFenkAttr(1);
    EXPECT_EQ(
        loop->ReadFromNode(&w.link.core(), buffer.data(), 4096, static_cast<unsigned>(fe), 1, CFG_NO_PARAM),
        0);
    EXPECT_EQ(loop->GetFenkAttr(), 3);
    CCfgObject* test = unit.FindSb(9)->FindCfgItem(1237);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(
        test->ReadFromNode(&w.link.core(), buffer.data(), 4096, static_cast<unsigned>(fe), 9, CFG_NO_PARAM),
        0);
    std::string shown;
    EXPECT_EQ(test->PrintValue(shown), "Performed");
}

}  // namespace
