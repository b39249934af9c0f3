// Status scans: the hop status of a tarvex bus, the node's protection state and what the
// network element's getters hand on, with good, short and out-of-range replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/QelSb.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "families/ModelExtras.h"
#include "qel/families/FamilyWorld.h"
#include "units/RadioStatusIF.h"
#include "units/TarvexStatus.h"
#include "units/UnitResults.h"

namespace {

using familytest::World;
using ScanBytes = std::vector<int>;

// A reply exactly as given, in the simulated node's "raw:" form.
std::string Raw(const ScanBytes& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s = "raw:";
    for (int b : bytes) {
        s += hex[(b >> 4) & 0xF];
        s += hex[b & 0xF];
    }
    return s;
}

struct Status {
    int connection, inUse, rxLock, rxAIS, led, afmm;
    bool operator==(const Status&) const = default;
};

Status Read(const CQelTarvexSbIF& sb) {
    const CQelTarvexStatus& s = sb.TarvexStatus();
    return {s.Connection(), s.InUse(), s.RxLock(), s.RxAIS(), s.LED(), s.AFMM()};
}

std::ostream& operator<<(std::ostream& os, const Status& s) {
    return os << s.connection << "," << s.inUse << "," << s.rxLock << "," << s.rxAIS << "," << s.led << ","
              << s.afmm;
}

// Every scan starts from this reply's values, so a refused reply shows by leaving them.
const ScanBytes kBaseline = {2, '1', 0, 6, 0, 0, 0, 1, 2, 0};
const Status kBaselineStatus = {0, 0, 0, 1, 2, 0};

struct HopCase {
    const char* name;
    ScanBytes reply;
    long result;
    Status status;  // kBaselineStatus when the reply is refused
    bool changed;
};

const HopCase kHopCases[] = {
    {"AllSix", {2, '1', 0, 6, 1, 1, 2, 0, 3, 1, 3}, 0, {1, 1, 2, 0, 3, 1}, true},
    {"SameAgain", kBaseline, 0, kBaselineStatus, false},
    {"FiveBytesHaveNoAFMM", {2, '1', 0, 5, 1, 1, 2, 0, 3}, 0, {1, 1, 2, 0, 3, 9}, true},
    {"OutOfRangeBecomesUnknown", {2, '1', 0, 6, 7, 0xFF, 3, 0x80, 0, 6}, 0, {9, 9, 9, 9, 5, 9}, true},
    {"NineStaysNineLedSixIsFive", {2, '1', 0, 6, 0xFF, 0, 9, 1, 6, 0}, 0, {9, 0, 9, 1, 5, 0}, true},
    {"LengthFour", {2, '1', 0, 4, 1, 1, 2, 0}, QEL_E_HOP_STATUS_COMMAND, kBaselineStatus, false},
    {"LengthSeven", {2, '1', 0, 7, 1, 1, 2, 0, 3, 1, 1}, QEL_E_HOP_STATUS_COMMAND, kBaselineStatus, false},
    {"StatusNotOne", {2, '0', 0, 6, 1, 1, 2, 0, 3, 1}, QEL_E_HOP_STATUS_COMMAND, kBaselineStatus, false},
    // Two bytes short: the last two status bytes would come from the buffer's old contents.
    {"TwoBytesShort", {2, '1', 0, 6, 1, 1, 2, 0}, QEL_E_HOP_STATUS_COMMAND, kBaselineStatus, false},
    {"OneByteShort", {2, '1', 0, 5, 1, 1, 2, 0}, QEL_E_HOP_STATUS_COMMAND, kBaselineStatus, false},
    {"HeaderOnly", {2, '1', 0}, QEL_E_HOP_STATUS_COMMAND, kBaselineStatus, false},
    {"OneByte", {2}, QEL_E_NODE_ANSWER, kBaselineStatus, false},
};

void PrintTo(const HopCase& c, std::ostream* os) {
    *os << c.name;
}

class HopStatusScan : public ::testing::TestWithParam<HopCase> {};

TEST_P(HopStatusScan, KeepsWhatAGoodReplySays) {
    const HopCase& c = GetParam();
    World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false);
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    CQelFe* indoor = w.ne()->FindFe("1");
    ASSERT_NE(indoor, nullptr);
    auto* sb = dynamic_cast<CQelTarvexSbIF*>(indoor->FindSb(2));
    ASSERT_NE(sb, nullptr);
    const int fe = static_cast<int>(indoor->GetFeNumber());

    CQelProgressActor actor;
    CQelProgressInfo sink(prgs_info_refresh);
    sink.AttachActor(&actor);
    std::vector<std::uint8_t> buffer(4096, 0xEE);
    bool changed = false;
    w.link.node().setValue("k:7,200,1,2", Raw(kBaseline), fe);
    ASSERT_EQ(sb->ScanStatus(changed, &w.link.core(), sink, buffer.data()), 0);
    ASSERT_EQ(Read(*sb), kBaselineStatus);

    w.link.node().setValue("k:7,200,1,2", Raw(c.reply), fe);
    w.link.node().clearReceived();
    changed = false;
    EXPECT_EQ(sb->ScanStatus(changed, &w.link.core(), sink, buffer.data()), c.result);
    EXPECT_EQ(Read(*sb), c.status);
    EXPECT_EQ(changed, c.changed);
    // The command names the bus and goes to the sub-block's unit.
    EXPECT_EQ(w.link.node().received(), std::vector<std::string>{"k:7,200,1,2"});
    EXPECT_EQ(actor.GetCountOfFailedItems(), c.result < 0 ? 1 : 0);
    if (c.result < 0) {
        auto& failure = *actor.GetFailureList().front();
        std::string name, command;
        failure.GetCommandName(name);
        failure.GetCommand(command);
        EXPECT_EQ(name, "Hop status command");
        EXPECT_EQ(command, "k:7,200,1,2");
        EXPECT_EQ(failure.GetFeNumber(), fe);
        EXPECT_EQ(actor.GetLastError(), QEL_E_HOP_STATUS_COMMAND);
    }
    sink.AttachActor(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Replies, HopStatusScan, ::testing::ValuesIn(kHopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HopStatusScanLink, RefusedCommandIsRecorded) {
    World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false);
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    auto* sb = dynamic_cast<CQelTarvexSbIF*>(w.ne()->FindFe("1")->FindSb(1));
    ASSERT_NE(sb, nullptr);
    CQelProgressActor actor;
    CQelProgressInfo sink(prgs_info_refresh);
    sink.AttachActor(&actor);
    w.link.node().injectFault("k:7,200,1,1", sim::Fault::DropLink, 1);
    std::vector<std::uint8_t> buffer(4096, 0);
    bool changed = false;
    EXPECT_EQ(sb->ScanStatus(changed, &w.link.core(), sink, buffer.data()), QEL_E_HOP_STATUS_COMMAND);
    EXPECT_EQ(actor.GetCountOfFailedItems(), 1);
    EXPECT_LT(actor.GetLastError(), 0);
    EXPECT_EQ(Read(*sb), (Status{9, 9, 9, 9, 5, 9}));
    sink.AttachActor(nullptr);
}

struct ProtectionCase {
    const char* name;
    ScanBytes reply;
    long result;
    int active, transmitter, receiver;  // the scanned words afterwards
};

const ProtectionCase kProtectionCases[] = {
    {"IndoorUnitBActive", {0x02, '1', 0, 3, 2, 0, 5, 0x03}, 0, 2, 0, 9},
    {"UnknownValuesBecomeNine", {0x02, '1', 0, 3, 7, 3, 0xFF, 0x03}, 0, 9, 9, 9},
    {"LengthFour", {0x02, '1', 0, 4, 2, 0, 1, 1, 0x03}, QEL_E_INVALID_DATA, 9, 9, 9},
    {"LengthBeyondReply", {0x02, '1', 0x10, 0, 2, 0, 1, 0x03}, QEL_E_INVALID_DATA, 9, 9, 9},
    {"DataShort", {0x02, '1', 0, 3, 2, 0}, QEL_E_INVALID_DATA, 9, 9, 9},
    {"StatusNotOne", {0x02, '0', 0, 3, 2, 0, 1, 0x03}, QEL_E_INVALID_DATA, 9, 9, 9},
    // The unframed shape is no answer of a node.
    {"Unframed", {'1', 0, 3, 2, 0, 1}, QEL_E_INVALID_DATA, 9, 9, 9},
    {"OneByte", {'1'}, QEL_E_NODE_ANSWER, 9, 9, 9},
};

void PrintTo(const ProtectionCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtectionStateScan : public ::testing::TestWithParam<ProtectionCase> {};

TEST_P(ProtectionStateScan, StoresTheThreeWords) {
    const ProtectionCase& c = GetParam();
    World w("pelta_protected");
    familytest::PeltaLayout(w.link.node(), true);
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    CQelProgressActor actor;
    CQelProgressInfo sink(prgs_info_refresh);
    sink.AttachActor(&actor);
    std::vector<std::uint8_t> buffer(4096, 0xEE);
    bool changed = false;
    w.link.node().setValue("k:7,200,1", "1,1,1");
    ASSERT_EQ(ne.ScanStatusOnlyNE(changed, &w.link.core(), sink, buffer.data()), 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(ne.GetMasterSlotByte(), 0x10);

    w.link.node().setValue("k:7,200,1", Raw(c.reply));
    changed = false;
    EXPECT_EQ(ne.ScanStatusOnlyNE(changed, &w.link.core(), sink, buffer.data()), c.result);
    EXPECT_EQ(ne.ScannedActiveIU(), c.active);
    EXPECT_EQ(ne.ScannedTransmitter(), c.transmitter);
    EXPECT_EQ(ne.ScannedReceiver(), c.receiver);
    // A failed read leaves no state of the node's: the words go back to unknown, which is a change too.
    EXPECT_TRUE(changed);
    // Indoor unit B becomes the master only when the node says so.
    EXPECT_EQ(ne.GetMasterSlotByte(), c.active == 2 ? 0x20 : 0x10);
    EXPECT_EQ(actor.GetCountOfFailedItems(), c.result < 0 ? 1 : 0);
    if (c.result < 0) {
        std::string name;
        actor.GetFailureList().front()->GetCommandName(name);
        EXPECT_EQ(name, "Protection unit status command");
    }
    sink.AttachActor(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Replies, ProtectionStateScan, ::testing::ValuesIn(kProtectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A status read the node refuses is listed with the node's reason, for the hop status of a bus and
// for the node's protection state alike.
TEST(NodeStatusScan, ARefusedStatusReadKeepsTheNodesReason) {
    const struct {
        const char* command;
        sim::Fault fault;
        const char* reason;
    } cases[] = {
        {"k:7,200,1,2", sim::Fault::RefuseIllegal, "illegal command"},
        {"k:7,200,1,2", sim::Fault::RefuseFunctional, "functional error"},
        {"k:7,200,1", sim::Fault::RefuseRights, "missing rights"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.reason);
        World w("pelta_protected");
        familytest::PeltaLayout(w.link.node(), true);
        CQelProgressInfo connectSink(prgs_info_refresh);
        ASSERT_EQ(w.Connect(connectSink, false), 0);
        CQelProgressActor actor;
        CQelProgressInfo sink(prgs_info_refresh);
        sink.AttachActor(&actor);
        std::vector<std::uint8_t> buffer(4096, 0xEE);
        bool changed = false;
        // Only the command itself: a bus's hop status is not the node's protection state.
        w.link.node().injectFault(c.command, c.fault, 1);
        if (std::string(c.command) == "k:7,200,1") {
            EXPECT_LT(w.pelta()->ScanStatusOnlyNE(changed, &w.link.core(), sink, buffer.data()), 0);
        } else {
            CQelFe* indoor = w.ne()->FindFe("1");
            ASSERT_NE(indoor, nullptr);
            auto* sb = dynamic_cast<CQelTarvexSbIF*>(indoor->FindSb(2));
            ASSERT_NE(sb, nullptr);
            EXPECT_EQ(QelRefusalText(sb->ScanStatus(changed, &w.link.core(), sink, buffer.data())), c.reason);
        }
        ASSERT_EQ(actor.GetCountOfFailedItems(), 1);
        EXPECT_EQ(QelFailureText(actor.GetFailureList().front()->GetErrorCode()), c.reason);
        sink.AttachActor(nullptr);
    }
}

TEST(NodeStatusScan, PeltaGettersShowTheScan) {
    World w("pelta_protected");
    familytest::PeltaLayout(w.link.node(), true);
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    const int feA = static_cast<int>(ne.FindFe("1")->GetFeNumber());
    const int feB = static_cast<int>(ne.FindFe("2")->GetFeNumber());
    w.link.node().setValue("k:7,200,1", "2,0,2");
    w.link.node().setValue("k:7,200,1,1", "1,1,1,0,4,0", feA);
    w.link.node().setValue("k:7,200,1,2", "2,0,0,1,3", feB);
    w.link.node().clearReceived();
    CQelProgressInfo sink(prgs_info_refresh);
    bool changed = false;
    EXPECT_GE(ne.ScanStatus(changed, &w.link.core(), sink, nullptr), 0);
    EXPECT_TRUE(changed);
    const auto sent = w.link.node().received();
    EXPECT_EQ(sent.front(), "k:7,200,1");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "k:7,200,1,1"), 2);  // both indoor units

    BYTE slot = 0;
    EXPECT_EQ(ne.QScActiveIU(slot), 0);
    EXPECT_EQ(slot, 0x20);
    bool both = false;
    BYTE first = 0, second = 0;
    familytest::SetOperation(ne, 1042, 3);
    EXPECT_EQ(ne.QScTransmitterOU(both, first, second), 0);
    EXPECT_TRUE(both);
    EXPECT_EQ(first, 0x16);
    EXPECT_EQ(second, 0x26);  // mode 2 pairs OU1A with OU1B
    EXPECT_EQ(ne.QScReceiverOU(both, first, second), 0);
    EXPECT_FALSE(both);
    EXPECT_EQ(first, 0x26);
    int value = 0;
    EXPECT_EQ(ne.QScTarvexLED(0x10, 1, value), 0);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(ne.QScTarvexAFMM(0x20, 2, value), 0);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(ne.QScTarvexRxAIS(0x20, 2, value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(ne.QScTarvexRxLock(0x10, 3, value), QEL_E_FAIL);
    EXPECT_EQ(ne.QScTarvexRxLock(0x16, 1, value), QEL_E_FAIL);

    // Nothing new from the node: its own part of the next scan changes nothing.
    changed = false;
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_EQ(ne.ScanStatusOnlyNE(changed, &w.link.core(), sink, buffer.data()), 0);
    EXPECT_FALSE(changed);
}

TEST(NodeStatusScan, TransmitterWithoutItsSecondUnit) {
    World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false);
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    w.link.node().setValue("k:7,200,1", "1,0,0");
    CQelProgressInfo sink(prgs_info_refresh);
    bool changed = false;
    ne.ScanStatusOnlyNE(changed, &w.link.core(), sink, std::vector<std::uint8_t>(4096).data());
    familytest::SetOperation(ne, 1042, 3);
    bool both = true;
    BYTE first = 0, second = 9;
    EXPECT_EQ(ne.QScTransmitterOU(both, first, second), 0);
    EXPECT_FALSE(both);
    EXPECT_EQ(first, 0x16);
    EXPECT_EQ(second, 0);
}

TEST(NodeStatusScan, TreskScansItsBusesOnlyFromList10) {
    struct Case {
        const char* version;
        bool buses;
    };
    for (const Case c : {Case{"TRK110003 A0", true}, Case{"TRK110001 A0", false}}) {
        World w("tresk_single");
        familytest::TreskLayout(w.link.node(), c.version);
        CQelProgressInfo connectSink(prgs_info_refresh);
        ASSERT_EQ(w.Connect(connectSink, false), 0) << c.version;
        CQelTRESKNe& ne = *w.tresk();
        const int fe = static_cast<int>(ne.FindFe("1")->GetFeNumber());
        w.link.node().setValue("k:7,200,1", "1,2,1");
        w.link.node().setValue("k:7,200,1,1", "1,1,2,0,3,0", fe);
        w.link.node().clearReceived();
        CQelProgressInfo sink(prgs_info_refresh);
        bool changed = false;
        EXPECT_GE(ne.ScanStatus(changed, &w.link.core(), sink, nullptr), 0) << c.version;
        const auto sent = w.link.node().received();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "k:7,200,1"), c.buses ? 1 : 0) << c.version;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "k:7,200,1,3"), 0) << c.version;
        int lock = 0;
        EXPECT_EQ(ne.QScTarvexRxLock(0x10, 1, lock), 0);
        EXPECT_EQ(lock, c.buses ? 2 : 9) << c.version;
        EXPECT_EQ(ne.ScannedTransmitter(), c.buses ? 2 : 9) << c.version;
        BYTE slot = 0;
        ne.QScActiveIU(slot);
        EXPECT_EQ(slot, c.buses ? 0x10 : 0) << c.version;
        bool both = false;
        BYTE first = 0, second = 0;
        ne.QScTransmitterOU(both, first, second);
        EXPECT_EQ(first, c.buses ? 0x17 : 0) << c.version;
        bool up = true;
        EXPECT_EQ(ne.QScHopUp(0x13, 1, up), QEL_E_FAIL);
        EXPECT_FALSE(up);
    }
}

// The node refuses a bus's hop status on a later scan: what the scan before read is not the hop's state
// now, so the hop is neither up nor down, for the indoor unit of either family.
class RefusedHopStatus : public ::testing::TestWithParam<bool> {};

TEST_P(RefusedHopStatus, LeavesTheHopNotRead) {
    const bool tresk = GetParam();
    World w(tresk ? "tresk_single" : "pelta_protected");
    if (tresk)
        familytest::TreskLayout(w.link.node(), "TRK110003 A0");
    else
        familytest::PeltaLayout(w.link.node(), true);
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    CQelFamilyNe& ne = tresk ? static_cast<CQelFamilyNe&>(*w.tresk()) : static_cast<CQelFamilyNe&>(*w.pelta());
    const int fe = static_cast<int>(ne.FindFe("1")->GetFeNumber());
    w.link.node().setValue("k:7,200,1", "1,1,1");
    w.link.node().setValue("k:7,200,1,1", "1,1,1,0,4,0", fe);
    auto hopUp = [&](bool& up) { return tresk ? w.tresk()->QScHopUp(0x10, 1, up) : w.pelta()->QScHopUp(0x10, 1, up); };
    CQelProgressInfo sink(prgs_info_refresh);
    bool changed = false;
    EXPECT_GE(ne.ScanStatus(changed, &w.link.core(), sink, nullptr), 0);
    bool up = false;
    ASSERT_EQ(hopUp(up), 0);
    ASSERT_TRUE(up);

    w.link.node().injectFault("k:7,200,1,1", sim::Fault::RefuseFunctional);
    ne.ScanStatus(changed, &w.link.core(), sink, nullptr);
    EXPECT_EQ(hopUp(up), QEL_E_HOP_NOT_READ);
    EXPECT_FALSE(up);
}

INSTANTIATE_TEST_SUITE_P(Families, RefusedHopStatus, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "Tresk" : "Pelta"); });

// The poller holds the model lock through its scan's node I/O; a window that draws the scan's
// findings reads them without that lock and so never waits on the node.
TEST(NodeStatusScan, GettersDoNotWaitForTheModelLock) {
    World w("pelta_single");
    familytest::PeltaLayout(w.link.node(), false);
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    CSingleLock* lock = nullptr;
    w.root->LockNE(lock);
    auto reader = std::async(std::launch::async, [&ne] {
        BYTE slot = 0;
        bool both = false;
        BYTE first = 0, second = 0;
        int value = 0;
        return ne.QScActiveIU(slot) == 0 && ne.QScTransmitterOU(both, first, second) == 0 &&
               ne.QScTarvexLED(0x10, 1, value) == 0 && value == 5;
    });
    const bool done = reader.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    w.root->UnLockNE(lock);
    EXPECT_TRUE(done);
    EXPECT_TRUE(reader.get());
}

// A rebuild whose node gives no answer at the unit versions or the protection read puts the old tree
// back; so does one whose node refuses the protection equipment, which the tree is built on: the
// refusal is kept with the node's reason for the caller to say. A refused protection method or primary
// unit builds nothing on a guess, so the new tree stands with that item not read. One whose node falls
// silent at the basic items after the protection keeps the new tree, the node's, and fails. Each costs
// one wait, not one per command.
struct RebuildFault {
    const char* name;
    const char* command;  // the commands the fault is on (a prefix)
    sim::Fault fault;
    bool fails;           // the rebuild returns a failure
    bool newTree;         // the model holds the node's new units after it
    std::vector<std::string> refused;  // the refusals kept for the caller to say
    int times = -1;                    // how many commands meet the fault
    CQelNe::RefusedEquipment equipment = CQelNe::RefusedEquipment::KeepsTheModel;
};

void PrintTo(const RebuildFault& f, std::ostream* os) {
    *os << f.name;
}

class RescanFault : public ::testing::TestWithParam<RebuildFault> {};

// Every kind of edit the alarm and AUX contexts hold, left unsent before the rebuild; their names as the
// model gives them.
std::vector<std::string> HoldEveryAlarmAndAuxEdit(World& world) {
    CQelNe* ne = world.ne();
    auto* faults = dynamic_cast<CQelAuxFaultContext*>(ne->GetAuxFaultContext());
    auto* aux = dynamic_cast<CQelAuxCCContext*>(ne->GetAuxCrossConnectionContext());
    if (!faults || !aux) return {};
    if (faults->BuildFaultHeapFromNode(&world.link.core(), nullptr) < 0) return {};
    std::vector<CQelAuxFaultCfgData*> data;
    faults->GetFaultCfgData(data);
    if (data.empty()) return {};
    for (CCfgObject* item : {static_cast<CCfgObject*>(data.front()->GetFaultSeverityCfgObject()),
                             static_cast<CCfgObject*>(data.front()->GetPIBitsCfgObject()),
                             static_cast<CCfgObject*>(data.front()->GetFaultStatusCfgObject())})
        if (item) item->SetAsModified();
    if (aux->AddPICrossConnection(0x11, 2, 5) < 0 || aux->AddFSCrossConnection(0x11, 1, 2, 0x10) < 0) return {};
    std::vector<std::string> names;
    ne->UnsentEdits(&names);
    return names;
}

TEST_P(RescanFault, TheRebuildFailsWhenTheNodeGaveNoAnswerOrNoEquipment) {
    const RebuildFault& f = GetParam();
    QelInstallModelExtras();  // the alarm and AUX contexts
    familytest::World world("pelta_single");
    familytest::PeltaLayout(world.link.node(), false);
    // An AUX unit, and alarms on every sub-block.
    auto withAux = world.link.node().units();
    withAux.insert(withAux.begin() + 1, sim::Unit{"11", 9, 9, "AUX", "AUX900001 R1A", true, true});
    world.link.node().setUnits(withAux);
    world.link.node().setValue("sim:faults:default", "1 2");
    CQelProgressInfo sink;
    ASSERT_GE(world.Connect(sink), 0);
    CQelNe* ne = world.ne();
    const std::vector<std::string> unsent = HoldEveryAlarmAndAuxEdit(world);
    ASSERT_EQ(unsent.size(), 5u) << ::testing::PrintToString(unsent);
    const std::size_t before = ne->GetPresentRecords().size();
    auto units = world.link.node().units();
    auto radio = std::find_if(units.begin(), units.end(), [](const sim::Unit& u) { return u.position == "17"; });
    ASSERT_NE(radio, units.end());
    radio->present = !radio->present;
    world.link.node().setUnits(units);
    BYTE buffer[4096];
    CQelNe::Records present, absent;
    int changed = 0;
    ASSERT_EQ(ne->ScanEQStructure(&world.link.core(), buffer, present, absent, changed), 0);
    ASSERT_EQ(changed, 1);
    const std::size_t after = present.size();
    ASSERT_NE(after, before);
    world.link.node().injectFault(f.command, f.fault, f.times);
    const std::size_t sent = world.link.node().received().size();
    const long r = ne->SetupNewEQStructure(&world.link.core(), buffer, present, absent, f.equipment);
    EXPECT_EQ(r < 0, f.fails) << r;
    EXPECT_EQ(ne->GetPresentRecords().size(), f.newTree ? after : before);
    EXPECT_FALSE(world.root->IsLockedByMe());
    const std::vector<std::string> got = world.link.node().received();
    const std::string prefix = f.command;
    const auto faulted = std::count_if(got.begin() + static_cast<std::ptrdiff_t>(sent), got.end(),
                                       [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    EXPECT_GE(faulted, 1) << "the fault was never met";
    if (f.fault == sim::Fault::Silence) {
        EXPECT_LE(faulted, 2) << "the node was asked again after its silence (one command, tried twice)";
    }
    EXPECT_EQ(ne->LastRebuildNotRead(), f.refused);
    // The user agreed to lose the alarm and AUX edits for the new units; the old units, put back, keep
    // them unsent.
    std::vector<std::string> held;
    ne->UnsentEdits(&held);
    EXPECT_EQ(held, f.newTree ? std::vector<std::string>{} : unsent);
    auto* aux = dynamic_cast<CQelAuxCCContext*>(ne->GetAuxCrossConnectionContext());
    ASSERT_NE(aux, nullptr);
    std::vector<CQelAuxPiCcItem> pi;
    aux->GetPICrossConnections(5, pi);
    CQelAuxFastSlowCcItem line;
    const bool lineHeld = aux->GetAuxSlowLineCrossConnection(0x11, line) >= 0;
    EXPECT_EQ(pi.size(), f.newTree ? 0u : 1u);
    EXPECT_EQ(lineHeld, !f.newTree);
    if (!pi.empty()) EXPECT_FALSE(pi[0].Is_AddCmdSentToNode());
    if (lineHeld) EXPECT_FALSE(line.Is_AddCmdSentToNode());
    world.link.node().clearFaults();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RescanFault,
    ::testing::Values(
        RebuildFault{"VersionsSilent", "k:4,20,", sim::Fault::Silence, true, false, {}},
        RebuildFault{"ProtectionSilent", "k:6,5,72,200,", sim::Fault::Silence, true, false, {}},
        RebuildFault{"ProtectionRefused", "k:6,5,72,200,", sim::Fault::RefuseIllegal, true, false,
                     {"NE:Vantor 19: Protection equipment (illegal command)"}},
        // The basic items read the equipment again: the node gave it there, but the units were built
        // before on the item's starting value.
        RebuildFault{"EquipmentRefusedOnce", "k:6,5,72,200,2,99", sim::Fault::RefuseFunctional, true, false,
                     {"NE:Vantor 19: Protection equipment (functional error)"}, 1},
        // The commissioning wizard has the user choose the equipment on its page.
        RebuildFault{"EquipmentRefusedLeftToTheUser", "k:6,5,72,200,2,99", sim::Fault::RefuseFunctional, false,
                     true, {"NE:Vantor 19: Protection equipment (functional error)"}, -1,
                     CQelNe::RefusedEquipment::LeftToTheUser},
        RebuildFault{"PendingEquipmentRefused", "k:6,5,72,200,2,0", sim::Fault::RefuseFunctional, true, false,
                     {"NE:Vantor 19: Protection equipment (future) (functional error)"}},
        RebuildFault{"MethodRefused", "k:6,5,72,200,3,", sim::Fault::RefuseFunctional, false, true,
                     {"NE:Vantor 19: Protection method (functional error)",
                      "NE:Vantor 19: Protection method (future) (functional error)"}},
        RebuildFault{"PrimaryRefused", "k:6,5,72,200,4,", sim::Fault::RefuseFunctional, false, true,
                     {"NE:Vantor 19: Primary OU TX (functional error)"}},
        RebuildFault{"BasicItemsSilent", "k:4,2,0", sim::Fault::Silence, true, true, {}}),
    [](const ::testing::TestParamInfo<RebuildFault>& info) { return std::string(info.param.name); });

}  // namespace
