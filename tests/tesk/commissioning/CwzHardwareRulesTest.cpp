/*
 * Checks the rules that turn the choices on the hardware pages into unit records, without a window
 * or a running program. The tests fill an HwChoices, pass it to BuildEquipmentStructure with the
 * number of units already present and a version lookup, and compare the records' layout indexes,
 * numbers, parents and versions. The later tests cover the limits on the outdoor boxes and the
 * mapping between product codes, list keys and unit types in both directions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfgItems/CfgList.h"
#include "NodeModel/VersionDB.h"
#include "commissioning/CwzHardwareRules.h"

using namespace tesk::cwz;

namespace {

// The version lookup handed to the builder. It asks the program's own version database, so the
// expected version strings below depend on that data.
std::string Newest(unsigned list, const std::string& code) { return CVersionDB().GetLastVersion2(list, code); }

// Reduces a structure to its layout indexes, which name the places that were filled and can be
// compared as one list.
std::vector<int> Indexes(const HwStructure& s) {
    std::vector<int> out;
    for (const auto& r : s.records) out.push_back(r.GetOwnIndex());
    return out;
}

}  // namespace

TEST(CwzHardwareRules, IndoorUnitAloneGivesOneRecordWithItsVersion) {
    const HwStructure s = BuildEquipmentStructure(HwChoices{}, 0, Newest);
    ASSERT_EQ(s.records.size(), 1u);
    const CQelFePosition& r = s.records[0];
    EXPECT_EQ(r.m_feNumber, 1);
    EXPECT_EQ(r.GetPosKey(), "1");
    EXPECT_EQ(r.GetTypeName(), "ORVU 19");
    EXPECT_EQ(r.m_version, "OVU190004 B4");
    // -1 marks the record without a parent.
    EXPECT_EQ(r.GetParentIndex(), -1);
}

TEST(CwzHardwareRules, StructureTablesFollowTheChoices) {
    struct Case {
        const char* name;
        HwChoices c;
        std::vector<int> indexes;
    };
    HwChoices full;
    full.expansion = full.iuB = true;
    full.slotA[2] = kKeyBusPlugIn;
    full.slotB[2] = kKeyBusPlugIn;
    full.expansionSlot[0] = full.expansionSlot[1] = kKey16x2;
    for (int& k : full.outdoor) k = kKeyZentri1;
    // Only the unit in 3A differs from the full case: layout places 4 and 5 go and 17 comes.
    HwChoices noPlugA = full;
    noPlugA.slotA[2] = kKeyAux;
    HwChoices withoutIuB = full;
    withoutIuB.iuB = false;
    // The other choices stay set, which shows that TRESK ignores them and builds its three places
    // only.
    HwChoices tresk = full;
    tresk.tresk = true;
    tresk.variant = 4;
    const Case cases[] = {
        // The bus plug-in unit on 3A keeps the expansion unit off IU B.
        {"plug-in on 3A", full, {0, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 18, 19}},
        {"no plug-in on 3A", noPlugA, {0, 3, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19}},
        // IU B's outdoor units are not built without IU B, whatever the boxes hold.
        {"without IU B", withoutIuB, {0, 3, 4, 5, 6, 7, 8, 9}},
        {"TRESK", tresk, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        // Layout indexes may have gaps but unit numbers may not: without IU B, index 9 is the
        // eighth record and gets number 8.
        const HwStructure s = BuildEquipmentStructure(c.c, 0, Newest);
        EXPECT_EQ(Indexes(s), c.indexes) << c.name;
        // Dense unit numbers in record order, parents by layout index.
        for (std::size_t i = 0; i < s.records.size(); ++i) EXPECT_EQ(s.records[i].m_feNumber, int(i) + 1) << c.name;
    }
    const HwStructure s = BuildEquipmentStructure(full, 0, Newest);
    EXPECT_EQ(s.records[2].GetPosKey(), "131");
    // The parent is given as a layout index: 3 is the plug-in unit, which is the second record and
    // has unit number 2.
    EXPECT_EQ(s.records[2].GetParentIndex(), 3);
    EXPECT_EQ(s.records[2].m_version, "ZVR300101 G2");
    EXPECT_EQ(s.records[5].GetTypeName(), "DAV");
}

TEST(CwzHardwareRules, RebuildNumbersAfterTheOpenModelsUnitsOnEveryBuild) {
    HwChoices c;
    c.outdoor[kOuA2] = kKeyPolvi1;
    // Built twice with the same five units present: both builds must give 6 and 7. A counter kept
    // between builds would give 8 and 9 the second time.
    for (int build = 0; build < 2; ++build) {
        const HwStructure s = BuildEquipmentStructure(c, 5, Newest);
        ASSERT_EQ(s.records.size(), 2u);
        EXPECT_EQ(s.records[0].m_feNumber, 6);
        EXPECT_EQ(s.records[1].m_feNumber, 7);
        EXPECT_EQ(s.records[1].m_version, "PVR400001 F1");
    }
}

TEST(CwzHardwareRules, OutdoorUnitLimitCountsTheChosenBoxes) {
    HwChoices c;
    EXPECT_EQ(CountOutdoorUnits(c), 0);
    c.outdoor[kOuA1] = kKeyZentri1;
    c.outdoor[kOuB4] = kKeyPolvi2;
    // The count looks at the boxes alone, so the unit in B4 counts although IU B is not chosen.
    EXPECT_EQ(CountOutdoorUnits(c), 2);
    // A3 is closed for lack of a bus plug-in unit. B1 needs only IU B, while B3 needs IU B and a
    // bus plug-in unit in its third slot.
    EXPECT_FALSE(OuBoxApplicable(c, kOuA3));
    EXPECT_FALSE(OuBoxApplicable(c, kOuB1));
    c.iuB = true;
    EXPECT_TRUE(OuBoxApplicable(c, kOuB1));
    EXPECT_FALSE(OuBoxApplicable(c, kOuB3));
    c.slotB[2] = kKeyBusPlugIn;
    EXPECT_TRUE(OuBoxApplicable(c, kOuB3));
}

TEST(CwzHardwareRules, OutdoorUnitsOfAFileMapToTheirListEntries) {
    // The code alone is not enough: ZVR300102 gives a different key for each of two unit types.
    // Case is ignored, and an unknown or empty code gives kKeyNone.
    const struct {
        const char* code;
        int type;
        int key;
    } cases[] = {{"PVR400002", QelFePolviVantor, kKeyPolvi2}, {"pvr400001", QelFePolviVantor, kKeyPolvi1},
                 {"ZVR300102", QelFeCordane, kKeyCordane},      {"ZVR300103", QelFeZentriVantor, kKeyZentriPlus},
                 {"ZVR300102", QelFeZentriVantor, kKeyZentri2}, {"ZVR300101", QelFeZentriVantor, kKeyZentri1},
                 {"XYZ", QelFeZentriVantor, kKeyNone},         {"", QelFePolviVantor, kKeyNone}};
    // The lists must be registered before a CCfgList is made from them below.
    RegisterHardwareLists();
    for (const auto& c : cases) {
        const int key = OutdoorKeyOfCode(c.code, c.type);
        EXPECT_EQ(key, c.key) << c.code;
        // Every key a file can give has its entry in the rebuild's list, so the unit is kept.
        CCfgList list(kHwPlaceholderDefinition, kHwListOutdoorCwz, nullptr, true);
        EXPECT_TRUE(list.SetFenkAttr(key)) << c.code;
    }
}

TEST(CwzHardwareRules, KeysStandForTheirUnits) {
    // The opposite direction, from key to unit. Plug-in units have no product code and therefore
    // version list -1; a number that is no key, such as 9, gives the same empty choice as
    // kKeyNone.
    const struct {
        int key;
        int type;
        const char* code;
        int list;
    } cases[] = {{kKey4x2, QelFe4x2M, "", -1},           {kKeyBusPlugIn, QelFeTV, "", -1},
                 {kKeyZentri1, QelFeZentriVantor, "ZVR300101", 17}, {kKeyPolvi1, QelFePolviVantor, "PVR400001", 20},
                 {kKey16x2, QelFe16x2M, "", -1},         {kKeyAux, QelFeAUX, "", -1},
                 {kKeyTorm, QelFeTORM, "", -1},          {kKeyZentri2, QelFeZentriVantor, "ZVR300102", 17},
                 {kKeyZentriPlus, QelFeZentriVantor, "ZVR300103", 17}, {kKeyCordane, QelFeCordane, "ZVR300102", 17},
                 {kKeyPolvi2, QelFePolviVantor, "PVR400002", 20},      {kKeyNone, 0, "", -1},
                 {9, 0, "", -1}};
    for (const auto& c : cases) {
        const UnitChoice u = UnitChoiceOfKey(c.key);
        EXPECT_EQ(u.type, c.type) << c.key;
        EXPECT_EQ(u.productCode, c.code) << c.key;
        EXPECT_EQ(u.versionList, c.list) << c.key;
    }
    // The indoor-unit rows name codes the compatibility database lists.
    for (const auto& row : IuVariants())
        EXPECT_FALSE(Newest(row.tresk ? 19 : 18, row.productCode).empty()) << row.name;
}
