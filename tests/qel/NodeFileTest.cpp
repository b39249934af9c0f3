#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "CfgItems/CfgFactory.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/tables/TableItemFactory.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/QelSb.h"
#include "qel/TestFamily.h"

namespace {

using qeltest::Record;

// The bytes of a storage block, as its owner keeps them.
struct Bytes {
    long Get(const void*& data, unsigned& size) const {
        data = bytes.data();
        size = static_cast<unsigned>(bytes.size());
        return 0;
    }
    long Set(const void* data, unsigned size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.assign(p, p + size);
        ++sets;
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    int sets = 0;
};

class Storage : public CQelNodeFileIF, public Bytes {
public:
    long GetStorageData(const void*& data, unsigned& size) override { return Get(data, size); }
    long SetStorageData(const void* data, unsigned size) override { return Set(data, size); }
    long ClearStorageData() override {
        bytes.clear();
        return 0;
    }
};

class Aux : public CQelAuxCCContextIF, public Bytes {
public:
    long GetStorageData(const void*& data, unsigned& size) override { return Get(data, size); }
    long SetStorageData(const void* data, unsigned size) override { return Set(data, size); }
    long IsDirty(bool& dirty) override {
        dirty = false;
        return 0;
    }
    long ReadStorageDataFromNode(COvraCore*, CQelProgressInfo&) override { return 0; }
    long WriteStorageDataIntoNode(COvraCore*, CQelProgressInfo&) override { return 0; }
    void DestroyHeaps() override {}
};

class NodeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
        CQelFePosition recs[] = {Record(1, "1", 1, 3, "OVU190001 C1"), Record(7, "11", 2, 3, "X00000000 A0"),
                                 Record(3, "13", 3, 1, "ZVR300101 D1"),
                                 Record(4, "131", 4, 3, "PVR400001 C1")};
        ASSERT_EQ(ne().SetupEqStructure(recs, 4), 0);
        CQelFePosition* r = ne().GetEQStructurePtr();
        unsigned left = 4;
        ASSERT_EQ(ne().Genitals(r, left, nullptr, nullptr), 0);
        ASSERT_EQ(ne().CreateCfgItems(), 0);
        ASSERT_EQ(ne().ReleaseInfo().CreateNewFile(&ne(), -1), 0);
        ne().ReleaseInfo().GetItems()[2]->SetValueFromString("3.10");
        Set(0, "", 1001, "Pelta North");
        Set(4, "", 1001, "Radio B");
        Set(1, "1", 1003, "sb name");  // sub-block 1 of the indoor unit
        Set(0, "", 1260, "secret7");
        CQelSb* sb = ne().FindFe(1u)->FindSb(1u);
        sb->GetFaultListPtr()[0]->GetCfgListPtr()[0]->SetValueFromString("fault text");
    }
    void Set(unsigned fe, const char* sb, unsigned guid, const std::string& v) {
        CCfgObject* item =
            *sb ? ne().SeekCfgObject(fe, guid, static_cast<unsigned>(std::atoi(sb)), CFG_NO_PARAM)
                : ne().SeekCfgObject(fe, guid, CFG_NO_PARAM, CFG_NO_PARAM);
        ASSERT_NE(item, nullptr) << guid;
        item->SetValueFromString(v);
    }
    std::string Get(CQelNe& n, unsigned fe, unsigned guid, unsigned sb = CFG_NO_PARAM,
                    unsigned fault = CFG_NO_PARAM) {
        CCfgObject* item = n.SeekCfgObject(fe, guid, sb, fault);
        std::string v;
        if (item) item->GetValueAsString(v);
        return v;
    }
    std::vector<std::uint8_t> Save() {
        CQelMemFile f;
        EXPECT_EQ(ne().SaveIntoFile(f), 0);
        return f.Bytes();
    }
    // The little-endian word of a body at a byte offset.
    static std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
        return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
               (std::uint32_t(b[at + 3]) << 24);
    }
    // Where the equipment structure ends and the storage and item chunks begin.
    static std::size_t EndOfStructure(const std::vector<std::uint8_t>& b) {
        const std::size_t eqst = U32(b, 0);
        std::size_t p = eqst + 12;
        for (std::uint32_t i = 0, n = U32(b, eqst + 8); i < n; ++i) p += 25 + 4 + U32(b, p + 25);
        return p;
    }
    CQel& root() { return family.root(); }
    CQelNe& ne() { return *root().GetNodePtr(); }
    qeltest::ScopedTestFamily family;
};

TEST_F(NodeFileTest, SaveThenLoadGivesTheSameModel) {
    Storage storage;
    storage.bytes = {1, 2, 3, 0, 5};
    root().SetCCOInterfaceObject(&storage);
    ne().SetDirty(true);
    const auto bytes = Save();
    bool dirty = false;
    ne().IsDirty(dirty);
    EXPECT_FALSE(dirty);
    EXPECT_EQ(std::memcmp(bytes.data() + 4, "RELI", 4), 0);

    Storage other;
    root().SetCCOInterfaceObject(&other);
    CQelMemFile f(bytes);
    ASSERT_EQ(root().LoadNetworkElement("Vantor 19", f, "01.20.000"), 0);
    CQelNe& n = ne();
    ASSERT_EQ(n.GetEQStructureDim(), 4);
    EXPECT_EQ(n.GetPresentRecords()[2].m_version, "ZVR300101 D1");
    EXPECT_EQ(n.GetPresentRecords()[2].m_status, 1);
    EXPECT_EQ(n.FindFe("131")->GetFeNumber(), 4u);
    EXPECT_EQ(Get(n, 0, 1001), "Pelta North");
    EXPECT_EQ(Get(n, 4, 1001), "Radio B");
    EXPECT_EQ(Get(n, 1, 1003, 1), "sb name");
    EXPECT_EQ(Get(n, 1, 1033, 1, 12), "fault text");
    std::string rn;
    n.ReleaseInfo().GetReleaseNumber(rn, 2);
    EXPECT_EQ(rn, "3.10");
    EXPECT_EQ(other.bytes, storage.bytes);
    EXPECT_FALSE(root().CheckModifiedCfgItems());
    // Secrets are not in the file.
    EXPECT_EQ(Get(n, 0, 1260), "");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("secret7"), std::string::npos);
    root().SetCCOInterfaceObject(nullptr);
}

// Written from a model that mirrors a node, an item it did not read goes into the file without a
// value: loaded, it stays unknown, a send leaves the node's own, and saving the file again keeps it
// so. What was read (an empty text too) or edited keeps its value; an edit makes a value known.
TEST_F(NodeFileTest, WhatTheNodeDidNotAnswerIsSavedWithoutAValue) {
    const auto seek = [](CQelNe& n, unsigned fe, unsigned guid, unsigned sb = CFG_NO_PARAM,
                         unsigned fault = CFG_NO_PARAM) { return n.SeekCfgObject(fe, guid, sb, fault); };
    seek(ne(), 0, 1001)->SetAsRead();
    Set(1, "1", 1003, "");
    seek(ne(), 1, 1003, 1)->SetAsRead();
    seek(ne(), 1, 1033, 1, 12)->SetAsModified();
    // Radio B's name (unit 4) was never answered.
    CQelMemFile out;
    out.SetUnreadWithoutValue(true);
    ASSERT_EQ(ne().SaveIntoFile(out), 0);
    const std::string text(out.Bytes().begin(), out.Bytes().end());
    EXPECT_EQ(text.find("Radio B"), std::string::npos);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "saved from the node" : "saved again offline");
        CQelMemFile in(pass == 0 ? out.Bytes() : Save());
        ASSERT_EQ(root().LoadNetworkElement("Vantor 19", in, "01.20.000"), 0);
        CQelNe& n = ne();
        EXPECT_EQ(Get(n, 0, 1001), "Pelta North");
        EXPECT_FALSE(seek(n, 0, 1001)->IsValueUnknown());
        EXPECT_EQ(Get(n, 1, 1003, 1), "");
        EXPECT_FALSE(seek(n, 1, 1003, 1)->IsValueUnknown());
        EXPECT_EQ(Get(n, 1, 1033, 1, 12), "fault text");
        EXPECT_FALSE(seek(n, 1, 1033, 1, 12)->IsValueUnknown());
        CCfgObject* unread = seek(n, 4, 1001);
        ASSERT_NE(unread, nullptr);
        EXPECT_TRUE(unread->IsValueUnknown());
        EXPECT_NE(Get(n, 4, 1001), "Radio B");
        // A send writes nothing for it (no link is needed to see that).
        char buffer[64] = {};
        unread->SetAsRead();
        EXPECT_EQ(unread->WriteIntoNode(nullptr, buffer, sizeof buffer, 4), 0);
        CfgItemMarks::ClearAll(*unread);
    }
    auto* edited = dynamic_cast<CCfgString*>(seek(ne(), 4, 1001));
    ASSERT_NE(edited, nullptr);
    *edited = std::string("Radio C");
    EXPECT_TRUE(edited->IsModified());
    EXPECT_FALSE(edited->IsValueUnknown());
}

TEST_F(NodeFileTest, NodesOfMoreThanTwentyUnitsLoad) {
    // A connected node may have more units than the new-file wizard's twenty.
    ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
    CQelNe::Records& recs = ne().GetPresentRecords();
    int fe = 1;
    for (int iu = 1; iu <= 4; ++iu) {
        recs.push_back(Record(1, std::to_string(iu), fe++));
        for (int slot = 1; slot <= 5; ++slot) recs.push_back(Record(7, std::to_string(iu * 10 + slot), fe++));
    }
    CQelFePosition* r = ne().GetEQStructurePtr();
    unsigned left = static_cast<unsigned>(recs.size());
    ASSERT_EQ(ne().Genitals(r, left, nullptr, nullptr), 0);
    ASSERT_EQ(ne().ReleaseInfo().CreateNewFile(&ne(), -1), 0);
    const auto bytes = Save();
    CQelMemFile f(bytes);
    ASSERT_EQ(root().LoadNetworkElement("Vantor 19", f, "01.20.000"), 0);
    EXPECT_EQ(ne().GetEQStructureDim(), 24);
    EXPECT_NE(ne().FindFe(24u), nullptr);
}

TEST_F(NodeFileTest, BothStorageBlocksReachTheirOwners) {
    Storage storage, otherStorage;
    storage.bytes = {1, 2};
    Aux aux, otherAux;
    aux.bytes = {7, 8, 9};
    root().SetCCOInterfaceObject(&storage);
    static_cast<qeltest::TestNe&>(ne()).m_aux = &aux;
    const auto bytes = Save();
    root().SetCCOInterfaceObject(&otherStorage);
    root().SetNeFactory([&](const std::string&, CQel* r) -> CQelNe* {
        auto* n = new qeltest::TestNe(r);
        n->m_aux = &otherAux;
        return n;
    });
    CQelMemFile f(bytes);
    ASSERT_EQ(root().LoadNetworkElement("Vantor 19", f, "01.20.000"), 0);
    EXPECT_EQ(otherStorage.bytes, storage.bytes);
    EXPECT_EQ(otherAux.bytes, aux.bytes);
    // Reading the item chunks again hands both blocks over again.
    otherStorage.bytes.clear();
    otherAux.bytes.clear();
    CQelMemFile again(bytes);
    CQelReleaseInfo skip;
    ASSERT_EQ(skip.CreateFromFile(again), 0);
    std::uint8_t header[8];
    std::uint32_t records = 0;
    ASSERT_EQ(again.Read(header, 8), 8u);
    ASSERT_TRUE(again.ReadU32(records));
    for (std::uint32_t i = 0; i < records; ++i) {
        CQelFePosition rec;
        ASSERT_EQ(rec.ReadFromFile(again, true), 0);
    }
    EXPECT_EQ(ne().ReadConfigurationItems(again), 0);
    EXPECT_EQ(otherStorage.bytes, storage.bytes);
    EXPECT_EQ(otherAux.bytes, aux.bytes);
    root().SetCCOInterfaceObject(nullptr);
}

TEST_F(NodeFileTest, OldFilesHaveNoVersionTexts) {
    // Write an old-style body by hand: records without their version part.
    std::vector<std::uint8_t> bytes = Save();
    CQelMemFile f(bytes);
    CQelReleaseInfo tmp;
    tmp.CreateNewFile(nullptr, -1);
    ASSERT_EQ(tmp.CreateFromFile(f), 0);
    const std::size_t eqst = f.GetPosition();
    std::vector<std::uint8_t> old(bytes.begin(), bytes.begin() + eqst + 12);
    std::size_t p = eqst + 12;
    for (int i = 0; i < 4; ++i) {
        old.insert(old.end(), bytes.begin() + p, bytes.begin() + p + 25);
        p += 25;
        const std::uint32_t n = bytes[p] | (bytes[p + 1] << 8);
        p += 4 + n;
    }
    old.insert(old.end(), bytes.begin() + p, bytes.end());
    CQelMemFile of(old);
    ASSERT_EQ(root().LoadNetworkElement("Vantor 19", of, "01.09.000"), 0);
    EXPECT_EQ(ne().GetPresentRecords()[0].m_version, "");
    EXPECT_EQ(Get(ne(), 4, 1001), "Radio B");
}

TEST_F(NodeFileTest, BodyEndingAfterTheStructureLoadsDefaults) {
    const auto bytes = Save();
    const std::size_t p = EndOfStructure(bytes);
    CQelMemFile cut(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + p));
    ASSERT_EQ(root().LoadNetworkElement("Vantor 19", cut, "01.20.000"), 0);
    EXPECT_EQ(Get(ne(), 4, 1001), "");
    EXPECT_NE(ne().FindFe(4u), nullptr);
}

// A body without the cross-connection block (cut after the structure) holds no banks: the banks
// of the model open before (another file, or the node last connected) are not taken for this
// file's, where a send would write them to the node.
TEST_F(NodeFileTest, ABodyWithoutBanksKeepsNoneOfTheModelBefore) {
    const auto bytes = Save();
    const std::size_t p = EndOfStructure(bytes);
    Storage before;
    before.bytes = {4, 0, 1, 0};
    root().SetCCOInterfaceObject(&before);
    CQelMemFile cut(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(p)));
    ASSERT_EQ(root().LoadNetworkElement("Vantor 19", cut, "01.20.000"), 0);
    EXPECT_EQ(before.bytes, std::vector<std::uint8_t>{});
    EXPECT_EQ(before.sets, 0);
    root().SetCCOInterfaceObject(nullptr);
}

TEST_F(NodeFileTest, UnknownChunksAreSkipped) {
    auto bytes = Save();
    const std::uint8_t unknown[] = {8, 0, 0,   0,   'Z', 'Z', 'Z', 'Z', 12, 0,
                                    0, 0, 'Q', 'Q', 'Q', 'Q', 1,   2,   3,  4};
    bytes.insert(bytes.end(), std::begin(unknown), std::end(unknown));
    CQelMemFile f(bytes);
    ASSERT_EQ(root().LoadNetworkElement("Vantor 19", f, "01.20.000"), 0);
    EXPECT_EQ(Get(ne(), 4, 1001), "Radio B");
}

// Every damaged body is refused, and the model that was there stays.
TEST_F(NodeFileTest, DamagedBodiesAreRefusedAndTheModelStays) {
    const auto good = Save();
    Storage storage;
    storage.bytes = {9, 9};
    root().SetCCOInterfaceObject(&storage);
    CQelNe* before = root().GetNodePtr();
    auto with = [&](std::size_t at, std::vector<std::uint8_t> patch) {
        auto b = good;
        std::copy(patch.begin(), patch.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    auto append = [&](std::vector<std::uint8_t> tail) {
        auto b = good;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // Offsets: RELI header 0..7; EQST follows at reli.
    const std::size_t reli = good[0] | (good[1] << 8);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        long expected;
    };
    const Case cases[] = {
        {"truncated in a chunk", std::vector<std::uint8_t>(good.begin(), good.end() - 3), QEL_E_INVALID_DATA},
        {"truncated header", append({9, 0, 0}), QEL_E_INVALID_DATA},
        {"chunk length below 8", append({4, 0, 0, 0, 'Z', 'Z', 'Z', 'Z'}), QEL_E_INVALID_DATA},
        {"chunk length beyond the file", append({0xFF, 0xFF, 0, 0, 'Z', 'Z', 'Z', 'Z'}), QEL_E_INVALID_DATA},
        {"storage beyond the file", append({0xFF, 0xFF, 0xFF, 0x0F, 'C', 'C', 'O', 'D'}), QEL_E_INVALID_DATA},
        {"record count far too big", with(reli + 8, {0xFF, 0xFF, 0xFF, 0xFF}), QEL_E_INVALID_DATA},
        {"not EQST", with(reli + 4, {'X', 'X', 'X', 'X'}), QEL_E_FILE_FORMAT},
        {"RELI after EQST", append({9, 0, 0, 0, 'R', 'E', 'L', 'I', 0}), QEL_E_INVALID_DATA},
        {"key length huge", append({30, 0, 0, 0, 'C', 'I', 'F', 'E', 0xFF, 0xFF, 0xFF, 0x7F}),
         QEL_E_INVALID_DATA},
        {"value length huge", append({26,   0, 0, 0, 'C',  'I',  'F',  'E',  1, 0, 0, 0, 0,
                                      0xE9, 3, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0}),
         QEL_E_INVALID_DATA},
        {"length disagrees with fields",
         append({40, 0,   0, 0, 'C', 'I', 'F', 'E', 1, 0, 0, 0, 0, 0xE9, 3, 0, 0, 2, 0, 0,
                 0,  'x', 0, 0, 0,   0,   0,   0,   0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0}),
         QEL_E_INVALID_DATA},
    };
    for (const auto& c : cases) {
        CQelMemFile f(c.bytes);
        EXPECT_EQ(root().LoadNetworkElement("Vantor 19", f, "01.20.000"), c.expected) << c.what;
        EXPECT_EQ(root().GetNodePtr(), before) << c.what;
        EXPECT_EQ(Get(ne(), 4, 1001), "Radio B") << c.what;
        EXPECT_EQ(storage.sets, 0) << c.what;
    }
    root().SetCCOInterfaceObject(nullptr);
}

// Every cut of a good body either ends between item chunks (and loads) or is refused with a
// read failure; a refused one leaves the current model in place.
TEST_F(NodeFileTest, EveryTruncationIsRefusedOrEndsBetweenChunks) {
    const auto good = Save();
    auto u32 = [&](std::size_t at) { return U32(good, at); };
    const std::size_t eqst = u32(0);
    std::size_t p = eqst + 12;
    for (std::uint32_t i = 0, n = u32(eqst + 8); i < n; ++i) p += 25 + 4 + u32(p + 25);
    std::set<std::size_t> boundaries;
    while (p < good.size()) {
        boundaries.insert(p);
        // CIFA counts 4 bytes fewer than it holds.
        p += u32(p) + (std::memcmp(&good[p + 4], "CIFA", 4) == 0 ? 4 : 0);
    }
    ASSERT_EQ(p, good.size());
    ASSERT_GE(boundaries.size(), 5u);
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        CQelNe* before = root().GetNodePtr();
        CQelMemFile f(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
        const long r = root().LoadNetworkElement("Vantor 19", f, "01.20.000");
        if (boundaries.count(cut)) {
            EXPECT_EQ(r, 0) << cut;
            continue;
        }
        EXPECT_TRUE(r == QEL_E_RELI_READ || r == QEL_E_EQS_RECORD_READ || r == QEL_E_INVALID_DATA)
            << cut << " " << std::hex << r;
        EXPECT_EQ(root().GetNodePtr(), before) << cut;
    }
}

// A file that holds no chunk for an item (cut between chunks, or written before the item existed)
// gives that item no value: opened, it shows as not read and a send leaves the node's own, where
// the model's starting value would otherwise pass for the file's. Cut before each item chunk in
// turn: the items written before the cut keep the file's values, every later one has none.
TEST_F(NodeFileTest, AnItemTheFileDoesNotHoldHasNoValue) {
    const auto good = Save();
    auto u32 = [&](std::size_t at) { return U32(good, at); };
    // The item chunks' starts, in the order the writer walks the tree.
    std::size_t p = EndOfStructure(good);
    std::vector<std::size_t> starts;
    while (p < good.size()) {
        starts.push_back(p);
        p += u32(p) + (std::memcmp(&good[p + 4], "CIFA", 4) == 0 ? 4 : 0);
    }
    ASSERT_GE(starts.size(), 5u);
    const auto itemsInFileOrder = [](CQelNe& n) {
        std::vector<CCfgObject*> out;
        std::function<void(CQelFe*)> walk = [&](CQelFe* unit) {
            for (CCfgObject* i : unit->GetCfgListPtr()) out.push_back(i);
            for (CQelSb* sb : unit->GetSbList()) {
                for (CCfgObject* i : sb->GetCfgListPtr()) out.push_back(i);
                for (CQelFault* f : sb->GetFaultListPtr())
                    for (CCfgObject* i : f->GetCfgListPtr()) out.push_back(i);
            }
            for (CQelFe* c : unit->GetChildren()) walk(c);
        };
        walk(&n);
        return out;
    };
    ASSERT_EQ(itemsInFileOrder(ne()).size(), starts.size());
    for (std::size_t cut = 0; cut <= starts.size(); ++cut) {
        SCOPED_TRACE("cut before item chunk " + std::to_string(cut));
        const std::size_t end = cut < starts.size() ? starts[cut] : good.size();
        CQelMemFile f(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(end)));
        ASSERT_EQ(root().LoadNetworkElement("Vantor 19", f, "01.20.000"), 0);
        const auto items = itemsInFileOrder(ne());
        ASSERT_EQ(items.size(), starts.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            // A secret is saved empty: it has no value whatever the cut.
            if (items[i]->IsSecretValue()) continue;
            EXPECT_EQ(items[i]->IsValueUnknown(), i >= cut) << "item " << items[i]->GetGUID() << " at " << i;
        }
    }
    // One chunk left out in the middle: only its item has no value.
    const std::size_t gone = starts.size() / 2;
    auto holed = good;
    holed.erase(holed.begin() + static_cast<std::ptrdiff_t>(starts[gone]),
                holed.begin() + static_cast<std::ptrdiff_t>(starts[gone + 1]));
    CQelMemFile f(holed);
    ASSERT_EQ(root().LoadNetworkElement("Vantor 19", f, "01.20.000"), 0);
    const auto items = itemsInFileOrder(ne());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i]->IsSecretValue()) EXPECT_EQ(items[i]->IsValueUnknown(), i == gone) << i;
}

TEST_F(NodeFileTest, FailedWriteKeepsTheDirtyFlag) {
    ne().SetDirty(true);
    CQelMemFile f;
    f.SetWriteLimit(200);
    EXPECT_LT(ne().SaveIntoFile(f), 0);
    bool dirty = false;
    ne().IsDirty(dirty);
    EXPECT_TRUE(dirty);
}

TEST_F(NodeFileTest, KnownChunks) {
    for (const char* t : {"RELI", "CIFE", "CISB", "CIFA", "CCOD", "ACCD"})
        EXPECT_TRUE(CQelNe::IsKnownDataChunk(t));
    EXPECT_FALSE(CQelNe::IsKnownDataChunk("EQST"));
}

// Every item kind takes the widest value its writer makes (texts: what one node answer carries, when
// the item sets no limit of its own), and a file value one byte longer is refused naming the item,
// whatever the bytes.
struct ValueCap {
    const char* what;
    CfgItemKind kind;
    unsigned definition;
    std::string largest;
};

void PrintTo(const ValueCap& c, std::ostream* os) {
    *os << c.what;
}

std::string floatText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// One unit item chunk with the given value bytes and their NUL.
std::vector<std::uint8_t> itemChunk(const std::string& key, unsigned guid, const std::string& value) {
    CQelMemFile f;
    const auto k = static_cast<std::uint32_t>(key.size() + 1),
               v = static_cast<std::uint32_t>(value.size() + 1);
    f.WriteU32(k + v + 20);
    f.Write("CIFE", 4);
    f.WriteU32(k);
    f.Write(key.c_str(), k);
    f.WriteU32(guid);
    f.WriteU32(v);
    f.Write(value.c_str(), v);
    return f.Bytes();
}

class NodeFileValueCap : public NodeFileTest, public ::testing::WithParamInterface<ValueCap> {};

TEST_P(NodeFileValueCap, LargestValueLoadsOneByteMoreIsRefusedNamingTheItem) {
    CfgRegisterTableItems();
    CCfgObject* item = CfgCreateItemAs(GetParam().kind, GetParam().definition, &ne());
    ASSERT_NE(item, nullptr);
    ASSERT_STREQ(item->GetClassName(), CfgItemKindClassName(GetParam().kind));
    ne().AddCfgItem(item);
    const std::string key = ne().GetPosKey();

    CQelMemFile good(itemChunk(key, item->GetGUID(), GetParam().largest));
    EXPECT_GE(ne().ReadConfigurationItems(good), 0);
    EXPECT_EQ(good.Refusal(), "");

    // One more byte, as text and as binary bytes.
    for (const std::string& over :
         {GetParam().largest + "7", std::string(GetParam().largest.size(), '\x01') + "\xff"}) {
        CQelMemFile bad(itemChunk(key, item->GetGUID(), over));
        EXPECT_EQ(ne().ReadConfigurationItems(bad), QEL_E_FILE_VALUE_SIZE);
        EXPECT_EQ(bad.Refusal(), "The value of \"" + item->GetName() + "\" (item " +
                                     std::to_string(item->GetGUID()) + ") is longer than the item can hold.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    ItemKinds, NodeFileValueCap,
    ::testing::Values(
        ValueCap{"Int", CfgItemKind::Int, 10020, std::to_string(LONG_MIN)},
        ValueCap{"UInt", CfgItemKind::UInt, 10062, std::to_string(ULONG_MAX)},
        ValueCap{"IP", CfgItemKind::IP, 20404, std::to_string(ULONG_MAX)},
        ValueCap{"FloatLike", CfgItemKind::FloatLike, 10025, floatText(-FLT_MAX)},
        // The node's own attribute, which no entry has.
        ValueCap{"List", CfgItemKind::List, 10027, "Unknown (" + std::to_string(INT_MIN) + ")"},
        ValueCap{"IntInt", CfgItemKind::IntInt, 10246,
                 std::to_string(INT_MIN) + " " + std::to_string(LONG_MIN) + " " + std::to_string(LONG_MIN)},
        ValueCap{"HexString", CfgItemKind::HexString, 20399,
                 "ffffffff:ffffffff:ffffffff:ffffffff:ffffffff:ffffffff"},
        ValueCap{"String", CfgItemKind::String, 20399, std::string(16384, 'x')},
        ValueCap{"MultiLineString", CfgItemKind::MultiLineString, 20399, std::string(16384, 'y')},
        ValueCap{"Void", CfgItemKind::Void, 20228, ""},
        ValueCap{"RoutingTable", CfgItemKind::RoutingTable, 20425, std::string(1u << 20, 'z')}),
    [](const ::testing::TestParamInfo<ValueCap>& info) { return std::string(info.param.what); });

// A file's value text that the item cannot take (a choice this program does not know, a number that
// does not read) gives it no value: opened, it is not read, never its starting value as the file's.
// An empty text, an empty list and a known choice are values.
struct FileText {
    const char* what;
    CfgItemKind kind;
    unsigned definition;
    std::string text;
    bool value;  // the item holds a value from the file
};

void PrintTo(const FileText& t, std::ostream* os) {
    *os << t.what;
}

class NodeFileText : public NodeFileTest, public ::testing::WithParamInterface<FileText> {};

TEST_P(NodeFileText, ATextTheItemCannotTakeGivesItNoValue) {
    CfgRegisterTableItems();
    CCfgObject* item = CfgCreateItemAs(GetParam().kind, GetParam().definition, &ne());
    ASSERT_NE(item, nullptr);
    ne().AddCfgItem(item);
    ASSERT_EQ(ne().SeekCfgObject(ne().GetFeNumber(), item->GetGUID(), CFG_NO_PARAM, CFG_NO_PARAM), item);
    CQelMemFile f(itemChunk(ne().GetPosKey(), item->GetGUID(), GetParam().text));
    EXPECT_GE(ne().ReadConfigurationItems(f), 0);
    EXPECT_EQ(item->IsValueUnknown(), !GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    ItemKinds, NodeFileText,
    ::testing::Values(FileText{"IntNotANumber", CfgItemKind::Int, 10020, "twelve", false},
                      FileText{"IntEmpty", CfgItemKind::Int, 10020, "", false},
                      FileText{"IntNegative", CfgItemKind::Int, 10020, "-12", true},
                      FileText{"UIntNotANumber", CfgItemKind::UInt, 10062, "x", false},
                      FileText{"IPNotAnAddress", CfgItemKind::IP, 20404, "10.0.0.999", false},
                      FileText{"IPAddress", CfgItemKind::IP, 20404, "10.0.0.1", true},
                      FileText{"FloatLikeNotANumber", CfgItemKind::FloatLike, 10025, "n/a", false},
                      FileText{"ListChoiceNotKnown", CfgItemKind::List, 10043, "987654", false},
                      FileText{"ListNameNotKnown", CfgItemKind::List, 10043, "Sideways", false},
                      FileText{"ListNodesOwn", CfgItemKind::List, 10043, "Unknown (7)", true},
                      FileText{"IntIntNoChoice", CfgItemKind::IntInt, 10246, "", false},
                      FileText{"StringEmpty", CfgItemKind::String, 20399, "", true},
                      FileText{"RoutingTableEmpty", CfgItemKind::RoutingTable, 20425, "", true}),
    [](const ::testing::TestParamInfo<FileText>& info) { return std::string(info.param.what); });

TEST_F(NodeFileTest, AMegabyteOfBinaryBytesInANameIsRefused) {
    auto bytes = Save();
    std::string junk(1u << 20, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(0x80 + i % 127);
    const auto chunk = itemChunk(ne().FindFe(4u)->GetPosKey(), 1001, junk);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    CQelMemFile f(bytes);
    EXPECT_EQ(root().LoadNetworkElement("Vantor 19", f, "01.20.000"), QEL_E_FILE_VALUE_SIZE);
    EXPECT_EQ(f.Refusal(),
              "The value of \"Equipment/unit name\" (item 1001) is longer than the item can hold.");
    EXPECT_EQ(Get(ne(), 4, 1001), "Radio B");
}

}  // namespace

// A table has no plain read command: saved from a model that mirrors a node, a list the node never
// gave goes into the file without a value (loaded, it is not read), while a list a node file gave,
// even an empty one, keeps its rows.
TEST_F(NodeFileTest, AListTheNodeNeverGaveIsSavedWithoutAValue) {
    CfgRegisterTableItems();
    CCfgObject* table = CfgCreateItemAs(CfgItemKind::RoutingTable, 20425, &ne());
    ASSERT_NE(table, nullptr);
    ne().AddCfgItem(table);
    const auto saved = [&] {
        CQelMemFile out;
        out.SetUnreadWithoutValue(true);
        EXPECT_EQ(qelwalk::WriteItemChunk(out, "CIFE", ne().GetPosKey(), nullptr, 0, table), 0);
        table->SetValueFromString("{10.99.0.0 255.255.0.0 10.0.0.99}");
        CQelMemFile in(out.Bytes());
        EXPECT_GE(ne().ReadConfigurationItems(in), 0);
        std::string v;
        if (!table->IsValueUnknown()) table->GetValueAsString(v);
        return table->IsValueUnknown() ? std::string("not read") : v;
    };
    table->SetAsModified();  // the window's OK marks a list it shows, rows changed or not
    EXPECT_EQ(saved(), "not read");
    for (const std::string& given : {std::string("{10.20.0.0 255.255.0.0 10.0.0.7}"), std::string()}) {
        SCOPED_TRACE(given);
        table->SetValueUnknown(false);
        table->SetValueFromString(given);
        EXPECT_EQ(saved(), given);
    }
}
