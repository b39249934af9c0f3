/*
 * Checks the data side of the node model without building a unit tree: equipment records, the
 * translation between type names and type numbers, and a node file's release information. Records
 * are filled from raw structs, constructor arguments or a memory file, then read back through
 * their getters. The file tests first write a valid image and then cut or alter copies of its
 * bytes, so that a refusal has one known cause.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "NodeModel/FePosition.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/ReleaseInfo.h"
#include "qel/TestFamily.h"

namespace {

TEST(RecordsTest, NodeRecordTakesCanonicalName) {
    DRAVO_FENK_EQSTRUCT2 s{};
    s.position[0] = 1;
    s.position[1] = 3;
    s.position[2] = 1;
    s.feNumber = 9;
    s.status = 3;
    std::memcpy(s.typeName, "KAPU           ", 15);
    CQelFePosition r;
    EXPECT_EQ(r.SetFromEqStruct2(s), 1);
    EXPECT_EQ(r.GetTypeName(), "KAPU");
    // Looking up the type also rewrites the stored name, so the order of these calls matters:
    // GetTypeName gives "KAPU" before this line and "ZentriVantor" after it.
    EXPECT_EQ(r.GetFeType(), 3);
    EXPECT_EQ(r.GetTypeName(), "ZentriVantor");
    EXPECT_EQ(r.GetPosKey(), "131");

    DRAVO_FENK_EQSTRUCT shortRec{};
    shortRec.position[0] = 2;
    std::memcpy(shortRec.typeName, "               ", 15);
    CQelFePosition b;
    b.SetFromEqStruct(shortRec);
    EXPECT_EQ(b.GetTypeName(), " ");  // blanks only keep the first
    EXPECT_EQ(b.GetPosKey(), "2");
    CQelFePosition empty;
    EXPECT_EQ(empty.GetPosKey(), "");
}

TEST(RecordsTest, TypeMappings) {
    struct Case {
        const char* name;
        int near, far;
    };
    for (const Case c :
         {Case{"ORVU 19", 1, 12}, Case{"hibu", 4, 0}, Case{"TRESK", 11, 13}, Case{"JOST", 0, 14},
          Case{"TV", 7, 16}, Case{"torm", 10, 17}, Case{"Hurn VAMO", 0, 18}, Case{"xyz", 0, 0}}) {
        CQelFePosition r;
        r.SetTypeName(c.name);
        EXPECT_EQ(r.GetFeType(), c.near) << c.name;
        // GetFeType may have replaced the name by its canonical form, so the raw name is set again
        // before the second lookup.
        r.SetTypeName(c.name);
        EXPECT_EQ(r.GetFemFeType(), c.far) << c.name;
    }
    std::string canonical;
    EXPECT_EQ(CQelFe::TranslateTypeString(canonical, "hurn vamo"), 18);
    // Without a string to receive the canonical name the same text is not found: 18 above, 0 here.
    EXPECT_EQ(CQelFe::TranslateTypeString("hurn vamo"), 0);
    EXPECT_EQ(CQelFe::TranslateFEMTypeString("TV"), 0);
    EXPECT_EQ(CQelFe::TranslateFEMTypeString(canonical, "hurn vamo"), 18);
    EXPECT_STREQ(qeltype::NameOfType(13), "TRESK");
    EXPECT_STREQ(qeltype::NameOfType(99), "?");
}

TEST(RecordsTest, FileFormWithAndWithoutVersion) {
    CQelFePosition r = qeltest::Record(1, "13", 4, 3, "OVU190001 C1");
    for (bool withVersion : {false, true}) {
        CQelMemFile f;
        ASSERT_EQ(r.WriteToFile(f), 0);
        // 25 bytes of fixed part, 4 bytes of version length, then the 12 characters of the version
        // with a terminating zero: 42 in total. A read without version stops after the first 25.
        EXPECT_EQ(f.Bytes().size(), 25u + 4 + 13);
        f.Seek(0);
        CQelFePosition back;
        ASSERT_EQ(back.ReadFromFile(f, withVersion), 0);
        EXPECT_EQ(back.GetPosKey(), "13");
        EXPECT_EQ(back.m_feNumber, 4);
        EXPECT_EQ(back.GetTypeName(), "ORVU 19");
        EXPECT_EQ(back.m_version, withVersion ? "OVU190001 C1" : "");
        EXPECT_EQ(f.GetPosition(), withVersion ? 42u : 25u);
    }
}

TEST(RecordsTest, FileReadRefusesShortAndOversized) {
    CQelFePosition r = qeltest::Record(1, "1", 1, 3, "OVU190001 C1");
    CQelMemFile f;
    r.WriteToFile(f);
    std::vector<std::uint8_t> bytes = f.Bytes();
    // The cuts fall in the fixed part, in the length field and just before the last byte of the
    // version.
    for (std::size_t cut : {std::size_t{10}, std::size_t{26}, bytes.size() - 1}) {
        CQelMemFile shortFile(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
        CQelFePosition back;
        EXPECT_EQ(back.ReadFromFile(shortFile, true), QEL_E_EQS_RECORD_READ) << cut;
    }
    // A version length far beyond any version text.
    std::vector<std::uint8_t> huge = bytes;
    // Bytes 25 to 28 hold the version length. Read low byte first they now make 0x7FFFFFFF, which
    // is still positive as a signed number, so a test for negative lengths would not catch it.
    huge[25] = 0xFF;
    huge[26] = 0xFF;
    huge[27] = 0xFF;
    huge[28] = 0x7F;
    CQelMemFile hf(huge);
    CQelFePosition back;
    EXPECT_EQ(back.ReadFromFile(hf, true), QEL_E_EQS_RECORD_READ);
    CQelMemFile full;
    full.SetWriteLimit(5);
    EXPECT_EQ(r.WriteToFile(full), QEL_E_EQS_RECORD_WRITE);
}

TEST(RecordsTest, WizardConstructors) {
    const std::uint8_t pos[3] = {1, 2, 0};
    CQelFePosition r(4, pos, 7, 3, 1, "PVR400001 A0");
    EXPECT_EQ(r.GetTypeName(), "PolviVantor");
    EXPECT_EQ(r.GetPosKey(), "12");
    EXPECT_EQ(r.GetOwnIndex(), 3);
    EXPECT_EQ(r.GetParentIndex(), 1);
    EXPECT_EQ(r.m_status, 0);
    CQelFePosition q(42, pos, 7);
    EXPECT_EQ(q.GetTypeName(), "?");
}

TEST(RecordsTest, ReleaseNumberComparison) {
    struct Case {
        const char *a, *b;
        int expected;
    };
    // A missing third part ranks below a written 0, an empty text ranks below a number, and two
    // texts without any number rank as equal.
    for (const Case c : {Case{"3.00", "3.00.0", -1}, Case{"", "", 0}, Case{"", "1.0", -1}, Case{"1.0", "", 1},
                         Case{"abc", "1.0.0", -1}, Case{"abc", "xyz", 0}, Case{"3.10", "3.00", 1},
                         Case{"2.05", "3.00", -1}, Case{"3.0.1", "3.0.1", 0}}) {
        EXPECT_EQ(CQelReleaseInfo::CompareRNStrings(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(RecordsTest, ReleaseInfoItemsAndChunk) {
    CQelReleaseInfo info;
    ASSERT_EQ(info.CreateNewFile(nullptr, -1), 0);
    ASSERT_EQ(info.GetItems().size(), 14u);
    std::string name;
    info.GetItems()[1]->GetNameString(name);
    EXPECT_EQ(name, "Physical  Release Number");
    std::string v;
    // The 14 items have the indexes 0 to 13, so 14 is the first one refused.
    EXPECT_EQ(info.GetReleaseNumber(v, 14), QEL_E_FAIL);
    EXPECT_FALSE(info.UsesLongEqRecords());
    info.GetItems()[2]->SetValueFromString("3.10");
    EXPECT_TRUE(info.UsesLongEqRecords());
    info.GetItems()[2]->SetValueFromString("2.05");
    EXPECT_FALSE(info.UsesLongEqRecords());
    info.GetItems()[0]->SetValueFromString("4.1");

    CQelMemFile f;
    ASSERT_EQ(info.SaveIntoFile(f), 0);
    EXPECT_EQ(f.Bytes().size(), 8u + info.GetStreamLength());
    f.Seek(0);
    CQelReleaseInfo back;
    back.CreateNewFile(nullptr, -1);
    ASSERT_EQ(back.CreateFromFile(f), 0);
    back.GetReleaseNumber(v, 0);
    EXPECT_EQ(v, "4.1");
    back.GetReleaseNumber(v, 2);
    EXPECT_EQ(v, "2.05");

    std::vector<std::uint8_t> bad = f.Bytes();
    bad[4] = 'X';
    CQelMemFile bf(bad);
    EXPECT_EQ(back.CreateFromFile(bf), QEL_E_RELI_TAG);
    // 20 bytes keep the 8 leading bytes with the tag intact and cut the stream behind them, hence
    // a read error and not a tag error.
    CQelMemFile cut(std::vector<std::uint8_t>(f.Bytes().begin(), f.Bytes().begin() + 20));
    EXPECT_EQ(back.CreateFromFile(cut), QEL_E_RELI_READ);
}

}  // namespace
