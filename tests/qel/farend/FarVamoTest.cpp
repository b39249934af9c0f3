// A far end managed by a VAMO module: its slot scheme, its own equipment-structure and
// protection reads, the interface unit with its sub-blocks and the hop over it.
#include <gtest/gtest.h>

#include "CfgItems/CfgList.h"
#include "farend/QelFarVamo.h"
#include "farend/SetHopParams.h"
#include "qel/families/FamilyWorld.h"

namespace {

using familytest::World;

struct SlotCase {
    const char* key;
    int slot;
    const char* name;      // from the key
    const char* byteName;  // from the slot byte
};

class VamoSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(VamoSlots, TranslatesPositionKeys) {
    const SlotCase& c = GetParam();
    // The start value is no valid slot, so the rows that expect 0 prove that a refused key is
    // written as 0. Names work the other way: for a refused key or slot byte the caller's text is
    // left as it was.
    unsigned char slot = 0xEE;
    CQelFarHurnVamoNode::StaTransSlotToSlotByte(slot, c.key);
    EXPECT_EQ(slot, c.slot);
    std::string name = "unchanged";
    CQelFarHurnVamoNode::StaTransSlotToSlotname(name, c.key);
    EXPECT_EQ(name, c.name);
    name = "unchanged";
    CQelFarHurnVamoNode::StaTransSlotByteToSlotname(name, static_cast<unsigned char>(c.slot));
    EXPECT_EQ(name, c.byteName);
}

// Two-digit keys turn into one digit per half byte, so "31" becomes 0x31. Position 3 is the one
// whose name depends on the source: the key gives "3:HurnVAMO", the slot byte only "3". Keys "6"
// and "33" are no positions of this module, although each digit of "33" is valid alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, VamoSlots,
    ::testing::Values(SlotCase{"3", 3, "3:HurnVAMO", "3"}, SlotCase{"31", 0x31, "OU1", "OU1"},
                      SlotCase{"52", 0x52, "OU2", "OU2"}, SlotCase{"6", 0, "unchanged", "unchanged"},
                      SlotCase{"33", 0, "unchanged", "unchanged"}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string("Key") + info.param.key; });

TEST(VamoInterfaceUnit, HasItsFiftyOneSubBlocksWithFarItems) {
    CQelFarHurnVamoIU iu(4);
    ASSERT_EQ(iu.CreateSbs(), 0);
    ASSERT_EQ(iu.GetSbList().size(), 51u);
    EXPECT_EQ(iu.GetSbList()[2]->IsA(), 20570);
    for (CQelSb* sb : iu.GetSbList()) {
        // Sub-blocks 16 to 47 carry three items and the others two. The sub-block number decides
        // this, not the place in the list.
        const bool channel = sb->GetSbNumber() >= 16 && sb->GetSbNumber() <= 47;
        EXPECT_EQ(sb->GetCfgListPtr().size(), channel ? 3u : 2u) << sb->GetSbNumber();
        for (CCfgObject* item : sb->GetCfgListPtr()) {
            EXPECT_TRUE(item->IsFarEndCommand());
            EXPECT_EQ(item->GetHopId(), 4);
        }
    }
    // The unit type the module's record carries, not another node family's.
    EXPECT_EQ(iu.IsA(), 18);
    ASSERT_EQ(iu.CreateCfgItems(), 0);
    EXPECT_EQ(iu.GetCfgListPtr().size(), 11u);
    int channel = 0;
    iu.QueryEffectiveSWDLFenkChannelNumber(nullptr, 1, channel);
    EXPECT_EQ(channel, 9998);
}

// Hop 4 of "far_types": a VAMO module with its interface unit in position 2 and two radios.
class VamoWorld {
public:
    // The connection comes first and the far end's units are replaced after it, so the node under
    // test is the one that reads this set. The result is stored because a fatal gtest assertion
    // cannot be used in a constructor; a test that depends on the connection checks it itself.
    VamoWorld() : w("far_types") {
        CQelProgressInfo sink;
        connected = w.Connect(sink);
        far().setUnits({{"2", 1, 18, "Hurn VAMO", "VMO100001 R1A", true, true},
                        {"21", 2, 3, "ZentriVantor", "ZVR300102 B0", true, true},
                        {"22", 3, 3, "ZentriVantor", "ZVR300102 B0", true, true}});
        far().setRights(true);
        // Clearing comes last, so the recorded requests start with those of the build.
        w.link.node().clearReceived();
    }
    sim::SimNode& far() { return *w.link.node().farNode(4); }
    // Runs the node's own build over the simulated link and leaves the hop findings in info. The
    // buffer lives only for this call.
    long Build(CQelProgressInfo& sink) {
        std::vector<BYTE> buffer(4096);
        return node.CustomBuild(info, &w.link.core(), buffer.data(), sink);
    }

    // Members are destroyed in reverse order, so the world declared here outlives the node that
    // was built over its link.
    World w;
    long connected = 0;
    hop_info info;
    // This node is separate from the model that the world built when connecting. Its hop number
    // must be the one far() uses, or it would ask another far end.
    CQelFarHurnVamoNode node{4};
};

TEST(VamoNode, BuildsTheInterfaceUnitRadioAndHop) {
    VamoWorld v;
    ASSERT_GE(v.connected, 0);
    CQelProgressInfo sink;
    ASSERT_EQ(v.Build(sink), 0);
    EXPECT_EQ(v.node.GetManagingIUSlotByte(), 2);
    // The items are indexed by hop number, and the records count from 0: record 0 is the interface
    // unit in position 2, record 1 the radio in position 21.
    EXPECT_EQ(v.info.items[4].farRadioRecord[0], 1);
    auto* hop = dynamic_cast<CQelFarSingleHopOrnis*>(v.node.GetHop());
    ASSERT_NE(hop, nullptr);
    CQelPtrDoublet<CQelFarFe> radios;
    hop->GetFarRadio(radios);
    ASSERT_NE(radios.a, nullptr);
    EXPECT_EQ(radios.a->GetFeSlotByte(), 0x21);
    unsigned unit = 0, index = 0;
    EXPECT_EQ(v.node.GetOuParams(unit, index, 0x22), 0);
    // For the radio in slot 0x22 the unit is 1, the number of the interface unit, and not the
    // radio's own number 3. The index 2 is its place among the records.
    EXPECT_EQ(unit, 1u);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(v.node.GetOuParams(unit, index, 0x23), QEL_E_FAIL);
    CQelPtrDoublet<CQelFarFe> ius;
    v.node.GetIndoorUnit(ius);
    ASSERT_NE(ius.a, nullptr);
    EXPECT_EQ(ius.a->GetSbList().size(), 51u);
    // The module's equipment structure comes from its own far-end manager unit.
    bool asked = false;
    // One match is enough, wherever it stands among the requests. The request goes to unit 126
    // behind hop 4, not to the interface unit 1.
    for (const std::string& c : v.w.link.node().received()) asked = asked || c == "k:20,1,4,126,k:6,2,1,1";
    EXPECT_TRUE(asked);
}

TEST(VamoNode, VersionTextLosesThePaddingBlanks) {
    VamoWorld v;
    // Both parts are padded with blanks, as a node with fixed field widths would send them. They
    // are set before the build, so no read can meet an unpadded text first.
    v.far().setValue("k:4,20,4", "VMO100001   ", 1);
    v.far().setValue("k:4,20,5", "R1A  ", 1);
    CQelProgressInfo sink;
    ASSERT_EQ(v.Build(sink), 0);
    CQelPtrDoublet<CQelFarFe> ius;
    v.node.GetIndoorUnit(ius);
    ASSERT_NE(ius.a, nullptr);
    std::string version;
    std::vector<BYTE> buffer(4096);
    ASSERT_EQ(ius.a->ReadVersionFromNode(&v.w.link.core(), buffer.data(), sink, version), 0);
    // Each part is trimmed before the two are joined with a single blank; trimming only the end
    // would leave the blanks in the middle.
    EXPECT_EQ(version, "VMO100001 R1A");
    CCfgString* code = nullptr;
    ASSERT_EQ(dynamic_cast<CQelFarHurnVamoIU*>(ius.a)->GetSWPCodeCfgItem(code), 0);
    // The item reads the same value by its own route, so the trimming has to work there too.
    code->ReadOnceFromNode(&v.w.link.core(), reinterpret_cast<char*>(buffer.data()), 4096, 1, CFG_NO_PARAM,
                           CFG_NO_PARAM);
    EXPECT_EQ(code->GetValue(), "VMO100001");
}

TEST(VamoNode, AnEquipmentStructureClaimingBytesItLacksIsRefused) {
    VamoWorld v;
    // Three records of 25 bytes, and two bytes more claimed.
    v.far().setValue("eqs.claim", "77");
    CQelProgressInfo sink;
    CQelProgressActor actor;
    sink.AttachActor(&actor);
    EXPECT_EQ(v.Build(sink), QEL_E_NODE_ANSWER);
    ASSERT_EQ(actor.GetCountOfFailedItems(), 1);
    EXPECT_EQ(actor.GetFailureList().front()->GetErrorCode(), QEL_E_NODE_ANSWER);
    // The refusal leaves no records at all, not even the three that arrived complete.
    EXPECT_EQ(v.node.GetEQStructureDim(), 0);
}

// A status answer of one byte (a refusal) is listed as bad data and answered as a bad node answer.
TEST(VamoNode, AOneByteStatusAnswerIsNoFrame) {
    VamoWorld v;
    CQelProgressInfo sink;
    ASSERT_EQ(v.Build(sink), 0);
    CQelProgressActor actor;
    sink.AttachActor(&actor);
    // The fault is set only after the build, so the structure is in place and the scan is what
    // runs into it.
    v.w.link.node().injectFault("k:20,1,4,1,k:7,200,6", sim::Fault::RefuseFunctional, 1);
    std::vector<BYTE> buffer(4096);
    bool changed = false;
    EXPECT_EQ(v.node.ScanStatusOnlyNE(changed, &v.w.link.core(), sink, buffer.data()), QEL_E_NODE_ANSWER);
    ASSERT_EQ(actor.GetCountOfFailedItems(), 1);
    EXPECT_EQ(actor.GetFailureList().front()->GetErrorCode(), QEL_E_INVALID_DATA);
    // The actor was declared after the sink and is destroyed before it, so the sink gives up its
    // pointer first.
    sink.AttachActor(nullptr);
}

struct VamoStatusCase {
    const char* name;
    const char* answer;  // module status, transmitter, receiver
    long result;
    int firstTransmitter;
};

class VamoProtectionStatus : public ::testing::TestWithParam<VamoStatusCase> {};

TEST_P(VamoProtectionStatus, NamesTheTransmittingOutdoorUnit) {
    VamoWorld v;
    CQelProgressInfo sink;
    ASSERT_EQ(v.Build(sink), 0);
    // This scan sets a known state without a transmitter. Without it, a refused answer that was
    // stored all the same would be harder to tell apart: FourBytes, if taken, would name 0x21 and
    // not 0.
    v.far().setValue("k:7,200,6", "0,9,1");  // no transmitter
    std::vector<BYTE> buffer(4096);
    bool changed = false;
    ASSERT_EQ(v.node.ScanStatusOnlyNE(changed, &v.w.link.core(), sink, buffer.data()), 0);
    v.far().setValue("k:7,200,6", GetParam().answer);
    EXPECT_EQ(v.node.ScanStatusOnlyNE(changed, &v.w.link.core(), sink, buffer.data()), GetParam().result);
    bool both = true;
    unsigned char first = 0, second = 0;
    v.node.QScTransmitterOU(both, first, second);
    EXPECT_EQ(first, GetParam().firstTransmitter);
}

// The middle value selects the outdoor unit: 1 leads to slot 0x21. Exactly three values are
// accepted, so one more or one less is refused even though the first ones would make sense.
INSTANTIATE_TEST_SUITE_P(Answers, VamoProtectionStatus,
                         ::testing::Values(VamoStatusCase{"OutdoorUnit1", "0,1,1", 0, 0x21},
                                           // Refused: the earlier state stays.
                                           VamoStatusCase{"FourBytes", "0,1,1,1", QEL_E_INVALID_DATA, 0},
                                           VamoStatusCase{"TwoBytes", "0,1", QEL_E_INVALID_DATA, 0}),
                         [](const ::testing::TestParamInfo<VamoStatusCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(VamoNode, TunnellingAndTheOutdoorUnitConnections) {
    VamoWorld v;
    CQelProgressInfo sink;
    ASSERT_EQ(v.Build(sink), 0);
    int connection = -1;
    EXPECT_EQ(v.node.QueryOUBFIConnection(0x22, connection), 0);
    // The outdoor unit in slot 0x22 is on connection 2; the start value of -1 shows that the
    // number was written.
    EXPECT_EQ(connection, 2);
    std::vector<BYTE> buffer(4096);
    bool tunnelling = true;
    EXPECT_EQ(v.node.CheckFenkTunneling(tunnelling, &v.w.link.core(), buffer.data(), sink), 0);
    EXPECT_FALSE(tunnelling);
}

}  // namespace

namespace {

TEST(VamoNode, TwoInterfaceUnitsTheFirstIsAskedEverywhere) {
    VamoWorld v;
    // This replaces the units set by the constructor and adds a second interface unit, number 4 in
    // position 3.
    v.far().setUnits({{"2", 1, 18, "Hurn VAMO", "VMO100001 R1A", true, true},
                      {"21", 2, 3, "ZentriVantor", "ZVR300102 B0", true, true},
                      {"3", 4, 18, "Hurn VAMO", "VMO200002 R2B", true, true}});
    // Units 1 and 4 get different version texts, so the text that comes back tells which of them
    // was asked.
    v.far().setValue("k:4,20,4", "VMO100001", 1);
    v.far().setValue("k:4,20,5", "R1A", 1);
    v.far().setValue("k:4,20,4", "VMO200002", 4);
    v.far().setValue("k:4,20,5", "R2B", 4);
    CQelProgressInfo sink;
    ASSERT_EQ(v.Build(sink), 0);
    EXPECT_EQ(v.node.GetManagingIUSlotByte(), 2);
    std::string version;
    std::vector<BYTE> buffer(4096);
    ASSERT_EQ(v.node.ReadVersionFromNode(&v.w.link.core(), buffer.data(), sink, version), 0);
    EXPECT_EQ(version, "VMO100001 R1A");
    // The requests of the build and the version read are dropped, so only the status scan and the
    // tunnelling check are looked at below.
    v.w.link.node().clearReceived();
    bool changed = false;
    v.node.ScanStatusOnlyNE(changed, &v.w.link.core(), sink, buffer.data());
    bool tunnelling = true;
    v.node.CheckFenkTunneling(tunnelling, &v.w.link.core(), buffer.data(), sink);
    std::vector<std::string> units;
    // Keeps the status and type requests sent to hop 4 and notes their unit. The prefix has nine
    // characters, so the character at index 9 is the unit number; one digit is enough to tell unit
    // 1 from unit 4.
    for (const std::string& c : v.w.link.node().received())
        if (c.rfind("k:20,1,4,", 0) == 0 &&
            (c.find("k:7,200,6") != std::string::npos || c.find(",k:4,1") != std::string::npos))
            units.push_back(c.substr(9, 1));
    // One entry comes from the status scan and one from the tunnelling check. A "4" here would
    // mean that the second interface unit was asked, and a missing entry that a request was not
    // sent.
    EXPECT_EQ(units, (std::vector<std::string>{"1", "1"}));
}

}  // namespace
