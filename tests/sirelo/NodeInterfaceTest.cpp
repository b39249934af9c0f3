/*
 * Exercises VantorNodeInterface at two levels. Rig puts it on a scripted server, where exact
 * command bytes, routings, statuses and exceptions can be checked; the NodeOverLink tests run it
 * against a simulated node and read the switched state back from that node. Unit list parsing and
 * slot naming are called directly, without a server. In the link tests the SimLink is declared
 * before the interface, so it is destroyed after it.
 */
#include <gtest/gtest.h>

#include "FakeServer.h"
#include "NodeInterface.h"
#include "ovra/OvraCore.h"
#include "ovra/Transport.h"
#include "support/sim/SimLink.h"

using namespace sirelo;
using sirelo_test::FakeServer;
using sirelo_test::item;
using sirelo_test::ServerLog;

namespace {

// Position digits are stored as binary values, not characters, and the rest stays zero: record({1,
// 6}, 3, 3) starts with 1, 6 and has 3 in bytes 8 and 9. At most eight digits fit before they run
// into those two bytes.
std::string record(std::initializer_list<int> position, int fe, int flags) {
    std::string r(kUnitListRecordSize, '\0');
    int i = 0;
    for (int p : position) r[static_cast<std::size_t>(i++)] = static_cast<char>(p);
    r[8] = static_cast<char>(fe);
    r[9] = static_cast<char>(flags);
    return r;
}

// ParseUnitList takes the node type as a callback, so a fixed string can replace the query to a
// node.
std::vector<NodeUnit> parse(const std::string& payload, const std::string& type = "Vantor 19") {
    return VantorNodeInterface::ParseUnitList(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(),
                                              [&] { return type; });
}

struct Rig {
    // Must stay declared before node: members are initialised in this order, and node's
    // initialiser hands the log to the server.
    std::shared_ptr<ServerLog> log = std::make_shared<ServerLog>();
    VantorNodeInterface node{"node-a", std::make_unique<CSarnInterface>(std::make_unique<FakeServer>(log))};
};

}  // namespace

TEST(UnitList, RecordsOfTwentyFiveBytesOnly) {
    // 26 is not a multiple of the record size, so the whole list is dropped; the first 25 bytes do
    // not yield a unit.
    EXPECT_TRUE(parse(std::string(26, '\x03')).empty());
    const std::string two = record({1}, 1, 3) + record({1, 6}, 3, 3);
    const auto units = parse(two);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].fe, 1);
    EXPECT_EQ(units[0].slotName, "IUA");
    EXPECT_EQ(units[1].slotName, "OU1A");
}

TEST(UnitList, OnlyPresentAndInstalledUnits) {
    // Both low flag bits must be set: 0x03 passes, 0x02 and 0x01 alone do not. 0xFF passes too, so
    // the higher bits do not matter. That leaves the units with fe 7 and 10.
    const auto units = parse(record({1, 3, 1}, 7, 0x03) + record({1, 3, 2}, 8, 0x02) + record({1, 3, 2}, 9, 0x01) +
                             record({2}, 10, 0xFF));
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].slotName, "OU3A");
    EXPECT_EQ(units[0].fe, 7);
    EXPECT_EQ(units[1].slotName, "IUB");
}

TEST(UnitList, SlotNamesByNodeType) {
    // The same position means different slots per type: "1" is IU on a TRESK and 1-VAMO on a VAMO.
    // Type names are matched with their case: "vantor 19" does not get the names of "Vantor 19"
    // but the VAMO form.
    const struct {
        const char* position;
        const char* type;
        const char* slot;
    } cases[] = {
        {"1", "Vantor TRESK", "IU"},       {"16", "Vantor TRESK", "OU1"},    {"13", "Vantor TRESK", "unknown"},
        {"232", "2GBTSORVU", "OU4B"},      {"25", "Vantor NUBO", "SLOT5B"},  {"3", "Vantor 19", "unknown"},
        {"10", "Hurn VAMO", "1-VAMO"},     {"4", "Hurn VAMO", "4-VAMO"},     {"52", "Hurn VAMO", "5-VAMO:OU2"},
        {"61", "Hurn VAMO", "unknown"},    {"1", "vantor 19", "1-VAMO"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(VantorNodeInterface::SlotNameFromPosition(t.position, t.type), t.slot) << t.position << " " << t.type;
}

TEST(UnitList, ParentUnits) {
    Rig rig;
    // The result is the fe of the parent, not its index: SLOT3B finds IUB and gives 2, OU4A on a
    // 3GBTSORVU finds IUA and gives 1. -1 stands for a parent missing from the list as well as for
    // a unit that has none, such as IUA itself.
    const std::vector<NodeUnit> units{{0, "NE"}, {1, "IUA"}, {2, "IUB"}, {5, "1-VAMO"}};
    EXPECT_EQ(rig.node.FindParentUnit(units, "SLOT3B", "Vantor 19"), 2);
    EXPECT_EQ(rig.node.FindParentUnit(units, "OU4A", "3GBTSORVU"), 1);
    EXPECT_EQ(rig.node.FindParentUnit({{1, "IUA"}}, "SLOT3B", "Vantor 19"), -1);
    EXPECT_EQ(rig.node.FindParentUnit(units, "IUA", "Vantor 19"), -1);
    EXPECT_EQ(rig.node.FindParentUnit(units, "1-VAMO:OU2", "Hurn VAMO"), 5);
    EXPECT_EQ(rig.node.FindParentUnit({{4, "IU"}}, "OU2", "Vantor TRESK"), 4);
    EXPECT_EQ(rig.node.FindParentUnit({{4, "IU"}}, "OU3", "Vantor TRESK"), -1);
}

TEST(AlarmSwitch, WarningsLeftOnOnlyWhenTheClassIsExactlyWarning) {
    const struct {
        const char* cls;
        bool switched;
    } cases[] = {{"WARNING", false}, {"warning", false}, {"Warning ", true}, {"Major", true}};
    for (const auto& t : cases) {
        Rig rig;
        // The first reply answers the class query, the second the switch, if one is sent.
        rig.log->replies = {item('0', t.cls), "\r"};
        EXPECT_EQ(rig.node.SetAlarmState(4, 0, false, 2, 185, false), 0);
        ASSERT_FALSE(rig.log->commands.empty());
        EXPECT_EQ(rig.log->commands[0], "m:6,6,1,2,185,6,0\r");
        // The class is compared without regard to case but with its blanks, so "Warning " is
        // switched off like any other class. When a warning is left on, the status is still 0 and
        // only the number of commands tells the difference.
        EXPECT_EQ(rig.log->commands.size(), t.switched ? 2u : 1u) << t.cls;
        if (t.switched) {
            EXPECT_EQ(rig.log->commands[1], "k:6,6,1,2,185,3,1,1\r");
        }
        EXPECT_EQ(rig.log->routings[0], "WP=FE,ID=4,CH=0");
    }
}

TEST(AlarmSwitch, OnAndWarningOffSkipTheClassQuery) {
    Rig rig;
    EXPECT_EQ(rig.node.SetAlarmState(1, 0, true, 16, 113, false), 0);
    EXPECT_EQ(rig.node.SetAlarmState(1, 0, false, 16, 113, true), 0);
    // The last field is the reverse of the state asked for: 0 switches the alarm on, 1 switches it
    // off. No replies are queued, so both switches get "\r", which counts as success.
    EXPECT_EQ(rig.log->commands, (std::vector<std::string>{"k:6,6,1,16,113,3,1,0\r", "k:6,6,1,16,113,3,1,1\r"}));
}

TEST(AlarmSwitch, RefusalsBecomeStatuses) {
    // Missing rights have their own status, while "?" and "#" share one and are told apart by the
    // text in LastRefusal. Answers that are neither a plain acknowledgement nor one of these
    // refusals end as -20 with no reason, the same status as a failed send.
    const struct {
        std::string reply;
        int status;
        const char* reason;
    } cases[] = {{"!", -10, ""},
                 {"?", kAlarmSwitchRefused, "Sarn - Illegal command"},
                 {"#", kAlarmSwitchRefused, "Sarn - Functional error"},
                 {item('4', "x"), -20, ""},
                 {item('0', "no", '&'), -20, ""}};
    for (const auto& t : cases) {
        Rig rig;
        rig.log->replies = {t.reply};
        EXPECT_EQ(rig.node.SetAlarmState(1, 0, true, 1, 258, true), t.status) << t.reply;
        EXPECT_EQ(rig.node.LastRefusal(), t.reason) << t.reply;
    }
    Rig down;
    down.log->failSend = true;
    EXPECT_EQ(down.node.SetAlarmState(1, 0, true, 1, 258, true), -20);
    // The class query's refusal is the answer too.
    Rig query;
    query.log->replies = {"!"};
    EXPECT_EQ(query.node.SetAlarmState(1, 0, false, 1, 258, false), -10);
    // Only the class query went out: without a known class the alarm is not switched.
    EXPECT_EQ(query.log->commands.size(), 1u);
}

TEST(NodeQueries, FailuresPassAsExceptions) {
    Rig rig;
    rig.log->replies = {"!"};
    std::string type;
    // Unlike SetAlarmState, which turns the same "!" into -10, the queries throw, so callers must
    // catch.
    EXPECT_THROW(rig.node.GetUnitType(type, 1, 0), CTaskException);
    rig.log->replies = {item('0', "abc")};
    std::vector<NodeUnit> units;
    EXPECT_THROW(rig.node.GetUnitList(units, 0), CTaskException);
}

TEST(NodeQueries, ConnectFailureClosesAndGivesMinusOne) {
    Rig rig;
    rig.log->failOpen = true;
    EXPECT_EQ(rig.node.Connect(), -1);
    // The server is closed even though its open failed.
    EXPECT_EQ(rig.log->closes, 1);
    EXPECT_EQ(rig.node.client().GetTime(), 35000);
    EXPECT_EQ(rig.node.client().GetRetry(), 0);
}

TEST(NodeQueries, FactoryKnowsOneFamily) {
    EXPECT_TRUE(NodeInterfaceFactory::CreateNodeInterface("Vantor 19", "x"));
    EXPECT_FALSE(NodeInterfaceFactory::CreateNodeInterface("Vantor TRESK", "x"));
}

// Over the node link to the simulated node: its own connection, the node's formats, state kept.
TEST(NodeOverLink, UnitsTypesCodesAndAlarmStates) {
    testsupport::SimLink sim("pelta_single");
    VantorNodeInterface node(sim.nodeName());
    ASSERT_EQ(node.Connect(), 0);
    std::vector<NodeUnit> units;
    node.GetUnitList(units, 0);
    ASSERT_EQ(units.size(), 3u);  // the fourth unit is installed but not present
    EXPECT_EQ(units[0].slotName, "IUA");
    EXPECT_EQ(units[1].slotName, "SLOT3A");
    EXPECT_EQ(units[2].fe, 3);
    EXPECT_EQ(units[2].slotName, "OU1A");
    std::string type;
    node.GetUnitType(type, 0, 0);
    // Unit 0 stands for the node itself.
    EXPECT_EQ(type, "Vantor 19");
    node.GetUnitType(type, 2, 0);
    EXPECT_EQ(type, "TV");
    std::string code, version;
    node.GetProductCode(3, 0, code, version);
    EXPECT_EQ(code, "ZVR300102");
    EXPECT_EQ(version, "C0");

    EXPECT_EQ(node.SetAlarmState(1, 0, false, 16, 113, true), 0);
    // 1 reads back as switched off, 0 as on. Asking unit 3 as well shows that the switch reached
    // unit 1 alone.
    EXPECT_EQ(sim.send("k:6,6,1,16,113,3,0", nullptr, 1), "1");
    EXPECT_EQ(sim.send("k:6,6,1,16,113,3,0", nullptr, 3), "0");
    EXPECT_EQ(node.SetAlarmState(1, 0, true, 16, 113, true), 0);
    EXPECT_EQ(sim.send("k:6,6,1,16,113,3,0", nullptr, 1), "0");
    // A warning stays on when warnings may not be switched off.
    EXPECT_EQ(node.SetAlarmState(1, 0, false, 1, 258, false), 0);
    EXPECT_EQ(sim.send("k:6,6,1,1,258,3,0", nullptr, 1), "0");
    // A unit the node does not have answers '?': the switch is refused, not done.
    EXPECT_EQ(node.SetAlarmState(4, 0, false, 1, 258, true), kAlarmSwitchRefused);
    // A refusal does not end the connection: the next query is still answered.
    node.GetProductCode(0, 0, code, version);
    EXPECT_EQ(code, "OVU190004");
    EXPECT_EQ(node.Disconnect(), 0);
}

TEST(NodeOverLink, FarEndAndRefusals) {
    testsupport::SimLink sim("pelta_single");
    VantorNodeInterface node(sim.nodeName());
    ASSERT_EQ(node.Connect(), 0);
    std::string type;
    node.GetUnitType(type, 1, 1);
    EXPECT_EQ(type, "ORVU 19");
    EXPECT_EQ(node.SetAlarmState(1, 1, false, 2, 64, true), 0);
    // Read from the far node itself, which proves that the switch was passed on and not applied at
    // the near end.
    EXPECT_EQ(sim.farNode(1).value("k:6,6,1,2,64,3,0", 1), "1");

    sim.node().injectFault("k:6,6,1,", sim::Fault::RefuseRights);
    EXPECT_EQ(node.SetAlarmState(1, 0, true, 1, 258, true), -10);
    // Both faults match the same command prefix, so the first is removed before the second is set.
    sim.node().clearFaults();
    sim.node().injectFault("k:6,6,1,", sim::Fault::DropLink, 1);
    // A link lost during the switch comes back as a status, not as an exception.
    EXPECT_EQ(node.SetAlarmState(1, 0, true, 1, 258, true), -20);
}

TEST(NodeOverLink, NoNodeUnderTheNameGivesMinusOne) {
    VantorNodeInterface node("no-such-node-here");
    EXPECT_EQ(node.Connect(), -1);
}

TEST(NodeOverLink, TheProgramsOpenLinkIsUsedAndLeftOpen) {
    testsupport::SimLink sim("pelta_single");
    // No second link could reach the node now: only the lent one can.
    ovra::unregisterInProcessNode(sim.nodeName());
    VantorNodeInterface node(sim.nodeName(), std::make_unique<CSarnInterface>(MakeLinkCommandServer(&sim.core())));
    ASSERT_EQ(node.Connect(), 0);
    std::string type;
    node.GetUnitType(type, 1, 0);
    EXPECT_EQ(type, "ORVU 19");
    EXPECT_EQ(node.SetAlarmState(1, 0, false, 1, 64, true), 0);
    EXPECT_EQ(node.Disconnect(), 0);
    // 1 means the program's link is still open: Disconnect must not close a link it was only lent.
    EXPECT_EQ(sim.core().GetAction(), 1);
    EXPECT_EQ(sim.send("k:6,6,1,1,64,3,0", nullptr, 1), "1");
}

TEST(NodeOverLink, AClosedProgramLinkIsNotReopened) {
    testsupport::SimLink sim("pelta_single");
    sim.core().CloseT();
    VantorNodeInterface node(sim.nodeName(), std::make_unique<CSarnInterface>(MakeLinkCommandServer(&sim.core())));
    // The node is still registered here, so Connect can succeed by another link although the lent
    // one is closed.
    ASSERT_EQ(node.Connect(), 0);
    std::string type;
    node.GetUnitType(type, 0, 0);
    EXPECT_EQ(type, "Vantor 19");
    // Still 0 after a successful query, so the answer did not come over the program's link.
    EXPECT_EQ(sim.core().GetAction(), 0);
}
