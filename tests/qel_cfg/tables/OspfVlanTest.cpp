#include <algorithm>
#include <functional>
#include <optional>

#include "CfgItems/tables/NeighbourStateTable.h"
#include "CfgItems/tables/OSPFArea.h"
#include "CfgItems/tables/RemappingTable.h"
#include "CfgItems/tables/VLANTable.h"
#include "CfgItems/tables/VirtualLinkTable.h"
#include "TableFixture.h"
#include "support/core/ScopedFakeClock.h"

namespace {

constexpr unsigned kNeighbourDef = 20558, kVirtualLinkDef = 20541, kVlanDef = 20640, kRemapDef = 20492,
                   kAreaDef = 20555;

class NeighbourTableTest : public TableFixture {};

std::string neighbours(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(i + 1) + ";1.1.1." + std::to_string(i) + ";10.0.0.1;8\n";
    return s;
}

TEST_F(NeighbourTableTest, PagesUntilAnEmptyOne) {
    struct Case {
        int rows;
        std::size_t commands;
    } cases[] = {{0, 1}, {3, 2}, {8, 2}, {17, 4}};
    for (const auto& c : cases) {
        seed("sim:neighbours", neighbours(c.rows));
        CfgNeighbourStateTable t(kNeighbourDef, nullptr);
        sentSince();
        EXPECT_EQ(read(t), 0) << c.rows;
        EXPECT_EQ(t.GetStatusBits(), 1u);
        EXPECT_EQ(t.GetAll().size(), static_cast<std::size_t>(c.rows));
        EXPECT_EQ(sentSince("k:7,200,2,6,3,").size(), c.commands) << c.rows;
    }
    std::string text = "x";
    CfgNeighbourStateTable t(kNeighbourDef, nullptr);
    seed("sim:neighbours", neighbours(1));
    ASSERT_EQ(read(t), 0);
    EXPECT_EQ(t.GetAll()[0].routerId, 0x01010100u);
    EXPECT_EQ(t.GetValueAsString(text), "");
    EXPECT_EQ(t.SetValueFromString("{anything}"), 1);
    EXPECT_EQ(t.GetAll().size(), 1u);
    EXPECT_EQ(CfgNeighbourStateTable::StateToString(4), "twoWay");
    EXPECT_EQ(CfgNeighbourStateTable::StateToString(0), "");
    EXPECT_EQ(CfgNeighbourStateTable::StateToString(9), "");
}

TEST_F(NeighbourTableTest, MalformedPageFailsAndPageCapEndsEndlessReads) {
    seed("sim:neighbours", neighbours(3));
    rawAnswer("k:7,200,2,6,3,1", hexOf(20));  // header, one record, a stray byte and the terminator
    CfgNeighbourStateTable t(kNeighbourDef, nullptr);
    EXPECT_EQ(read(t), QEL_E_INVALID_DATA);
    EXPECT_EQ(t.GetAll().size(), 3u);
    EXPECT_EQ(t.GetStatusBits(), 0u);
    rawAnswer("k:7,200,2,6,3,1", "");
    seed("sim:repeat-pages", "1");
    sentSince();
    EXPECT_EQ(read(t), QEL_E_INVALID_DATA);
    EXPECT_EQ(sentSince("k:7,200,2,6,3,").size(), 256u);
}

class VirtualLinkTableTest : public TableFixture {};

TEST_F(VirtualLinkTableTest, ReadShapes) {
    struct Case {
        std::string hex;
        long result;
        std::size_t rows;
    } cases[] = {
        {hexOf(15) + "0d", 0, 1},
        {hexOf(16) + "0d", QEL_E_INVALID_DATA, 2},
        {"0000000d", QEL_E_INVALID_DATA, 2},
        {hexOf(4) + "0d", 0, 0},
        {"23", QEL_E_CFG_FUNCTIONAL_ERROR, 2},
    };
    for (const auto& c : cases) {
        seed("sim:vlinks", "1;10.0.0.1;0.0.0.1\n2;10.0.0.2;0.0.0.1\n");
        CfgVirtualLinkTable t(kVirtualLinkDef, nullptr);
        ASSERT_EQ(read(t), 0);
        rawAnswer("k:6,2,200,6,4,0", c.hex);
        EXPECT_EQ(read(t), c.result) << c.hex;
        EXPECT_EQ(t.getAll().size(), c.rows) << c.hex;
        rawAnswer("k:6,2,200,6,4,0", "");
    }
}

TEST_F(VirtualLinkTableTest, IndexesStayWithinRangeAndNeverRepeat) {
    CfgVirtualLinkTable t(kVirtualLinkDef, nullptr);
    EXPECT_EQ(t.add(0, 1), -1);
    EXPECT_EQ(t.add(1, 1), 60000);
    EXPECT_EQ(t.add(2, 1), 60001);
    EXPECT_EQ(t.get(60001).destination, 2u);
    EXPECT_EQ(t.get(70000).index, 0xFFFF);
    EXPECT_FALSE(t.del(70000));
    for (int i = 60002; i <= 65534; ++i) ASSERT_EQ(t.add(3, 1), i);
    EXPECT_EQ(t.add(3, 1), -1);  // every index taken
    EXPECT_TRUE(t.del(60001));
    EXPECT_EQ(t.add(4, 1), 60001);
}

// The node adds a virtual link again when the add comes twice: an add whose answer was lost is judged
// by the node's list, read at once or before the next add, and the node holds the link exactly once.
TEST_F(VirtualLinkTableTest, AnAddWhoseAnswerWasLostLeavesTheLinkOnTheNodeOnce) {
    const std::string before = "1;10.0.0.1;0.0.0.1\n", after = before + "2;192.168.1.1;0.0.0.1\n";
    enum { kRead, kFile };
    const LostAddCase cases[] = {
        {"taken, answer lost", kRead, true, false},
        {"taken, answer lost, list not given", kRead, true, true},
        {"not taken, no answer: sent once more", kRead, false, false},
        {"node file, answer lost", kFile, true, false},
    };
    testsupport::ScopedFakeClock clock;
    for (const auto& k : cases) {
        seed("sim:vlinks", before);
        CfgVirtualLinkTable t(kVirtualLinkDef, nullptr);
        if (k.variant == kFile)
            ASSERT_EQ(t.SetValueFromString("{10.0.0.1 0.0.0.1} {192.168.1.1 0.0.0.1}"), 1) << k.name;
        else
            ASSERT_EQ(read(t), 0) << k.name;
        if (k.variant == kRead) t.add(0xC0A80101, 1);
        sendLosingTheAdd(t, k, "k:6,2,200,6,4,1,", "k:6,2,200,6,4,0", 0, "sim:vlinks", after,
                         [&] { return t.addedRows().size(); });
        EXPECT_EQ(t.getAll().size(), 2u) << k.name;
    }
}

TEST_F(VirtualLinkTableTest, WriteRefusalTextAndFileRoundTrip) {
    seed("sim:vlinks", "1;10.0.0.1;0.0.0.1\n");
    CfgVirtualLinkTable t(kVirtualLinkDef, nullptr);
    ASSERT_EQ(read(t), 0);
    t.del(1);
    t.add(0xC0A80101, 1);
    t.add(0xC0A80102, 1);
    node().injectFault("k:6,2,200,6,4,1,-1062731518", sim::Fault::RefuseFunctional, 1);
    sentSince();
    EXPECT_EQ(write(t), QEL_E_CFG_FUNCTIONAL_ERROR);
    EXPECT_EQ(sentSince("k:6,2,200,6,4,"),
              (std::vector<std::string>{"k:6,2,200,6,4,2,1", "k:6,2,200,6,4,1,-1062731519,1",
                                        "k:6,2,200,6,4,1,-1062731518,1", "k:6,2,200,6,4,0"}));
    ASSERT_EQ(t.addedRows().size(), 1u);
    EXPECT_TRUE(t.removedRows().empty());
    std::string text;
    t.GetValueAsString(text);
    EXPECT_EQ(text, "{192.168.1.2 0.0.0.1} {192.168.1.1 0.0.0.1}");
    CfgVirtualLinkTable fromFile(kVirtualLinkDef, nullptr);
    EXPECT_EQ(fromFile.SetValueFromString(text + " {nodest}"), 1);
    ASSERT_EQ(fromFile.addedRows().size(), 2u);
    EXPECT_EQ(fromFile.addedRows()[0].index, 60000);
    testsupport::SimLink other("pelta_single");
    EXPECT_EQ(fromFile.WriteIntoNode(&other.core(), m_buffer, sizeof m_buffer, 0), 0);
    EXPECT_EQ(other.node().value("sim:vlinks").value_or(""),
              "1;192.168.1.2;0.0.0.1\n2;192.168.1.1;0.0.0.1\n");
}

TEST_F(VirtualLinkTableTest, NodesOwnFileSentBackAddsOnlyWhatTheNodeLacks) {
    const std::string links = "1;10.0.0.1;0.0.0.1\n2;10.0.0.2;0.0.0.1\n";
    seed("sim:vlinks", links);
    CfgVirtualLinkTable saved(kVirtualLinkDef, nullptr);
    ASSERT_EQ(read(saved), 0);
    std::string text;
    saved.GetValueAsString(text);
    struct Case {
        const char* name;
        std::string nodeBefore;
        std::vector<std::string> sent;
    } cases[] = {
        {"as saved", links, {"k:6,2,200,6,4,0"}},
        {"one link removed since",
         "2;10.0.0.2;0.0.0.1\n",
         {"k:6,2,200,6,4,0", "k:6,2,200,6,4,1,167772161,1", "k:6,2,200,6,4,0"}},
    };
    for (const auto& c : cases) {
        seed("sim:vlinks", c.nodeBefore);
        CfgVirtualLinkTable fromFile(kVirtualLinkDef, nullptr);
        ASSERT_EQ(fromFile.SetValueFromString(text), 1);
        sentSince();
        EXPECT_EQ(write(fromFile), 0) << c.name;
        EXPECT_EQ(sentSince("k:6,2,200,6,4,"), c.sent) << c.name;
        EXPECT_EQ(fromFile.getAll().size(), 2u) << c.name;
        EXPECT_TRUE(fromFile.addedRows().empty()) << c.name;
    }
    EXPECT_EQ(table("sim:vlinks"), "2;10.0.0.2;0.0.0.1\n1;10.0.0.1;0.0.0.1\n");
    // Without the node's links nothing is added.
    CfgVirtualLinkTable unread(kVirtualLinkDef, nullptr);
    unread.SetValueFromString(text);
    node().injectFault("k:6,2,200,6,4,0", sim::Fault::RefuseFunctional, 1);
    sentSince();
    EXPECT_EQ(write(unread), QEL_E_CFG_FUNCTIONAL_ERROR);
    EXPECT_EQ(sentSince("k:6,2,200,6,4,1,").size(), 0u);
    EXPECT_EQ(unread.addedRows().size(), 2u);
}

TEST_F(VirtualLinkTableTest, AddedLinksTakeTheNodesNumbersAndTheirRemovalIsChecked) {
    const std::string links = "1;10.0.0.1;0.0.0.1\n";
    seed("sim:vlinks", links);
    CfgVirtualLinkTable t(kVirtualLinkDef, nullptr);
    ASSERT_EQ(read(t), 0);
    EXPECT_EQ(t.add(0xC0A80101, 1), 60000);
    EXPECT_EQ(write(t), 0);
    // The node numbered it 2: that number removes it.
    EXPECT_EQ(t.get(2).destination, 0xC0A80101u);
    EXPECT_EQ(t.get(60000).index, 0xFFFF);
    ASSERT_TRUE(t.del(2));
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(sentSince("k:6,2,200,6,4,2,"), std::vector<std::string>{"k:6,2,200,6,4,2,2"});
    EXPECT_EQ(table("sim:vlinks"), links);

    // A removal the node answers as done but does not carry out stays pending and fails.
    ASSERT_TRUE(t.del(1));
    rawAnswer("k:6,2,200,6,4,2,1", "0d");
    EXPECT_EQ(write(t), QEL_E_CFG_FUNCTIONAL_ERROR);
    ASSERT_EQ(t.removedRows().size(), 1u);
    rawAnswer("k:6,2,200,6,4,2,1", "");
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(table("sim:vlinks"), "");
    // A number the node does not hold is refused.
    base::Result refused{};
    m_sim.send("k:6,2,200,6,4,2,60000", &refused);
    EXPECT_EQ(refused, ovra::kFunctionalError);
}

// A link removed and entered again in one send stays under its old number, and is neither reported as
// failed nor removed by the next.
TEST_F(VirtualLinkTableTest, LinkRemovedAndEnteredAgainInOneSendStays) {
    const std::string links = "1;10.0.0.1;0.0.0.1\n2;10.0.0.2;0.0.0.1\n";
    seed("sim:vlinks", links);
    CfgVirtualLinkTable t(kVirtualLinkDef, nullptr);
    ASSERT_EQ(read(t), 0);
    ASSERT_TRUE(t.del(1));
    t.add(0x0A000001, 1);
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(table("sim:vlinks"), links);
    EXPECT_TRUE(t.removedRows().empty());
    EXPECT_EQ(t.get(1).destination, 0x0A000001u);
    EXPECT_EQ(t.getAll().size(), 2u);
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_TRUE(sentSince("k:6,2,200,6,4,2,").empty());
    EXPECT_EQ(table("sim:vlinks"), links);
}

// A link the user removes and enters again as it was is no change: the node keeps it under its number,
// whatever it does with adds. One entered again with another area replaces it.
TEST_F(VirtualLinkTableTest, ALinkRemovedAndEnteredAgainAsItWasIsNotSent) {
    const std::string one = "1;10.0.0.1;0.0.0.2\n", two = "2;10.0.0.2;0.0.0.3\n";
    const std::string removeOne = "k:6,2,200,6,4,2,1", addOther = "k:6,2,200,6,4,1,167772161,4";
    const EnteredAgain cases[] = {
        {"entered again as it was", true, Adds::Answered, 0, {}, one + two, 0},
        {"entered again, the node refuses adds", true, Adds::Refused, 0, {}, one + two, 0},
        {"entered again, the node silent", true, Adds::Silent, 0, {}, one + two, 0},
        {"entered with another area",
         false,
         Adds::Answered,
         0,
         {removeOne, addOther},
         two + "1;10.0.0.1;0.0.0.4\n",
         0},
        {"entered with another area, the node refuses adds",
         false,
         Adds::Refused,
         QEL_E_CFG_FUNCTIONAL_ERROR,
         {removeOne, addOther},
         two,
         1},
    };
    testsupport::ScopedFakeClock clock;
    for (const auto& k : cases) {
        CfgVirtualLinkTable t(kVirtualLinkDef, nullptr);
        removeEnterAgainAndSend(
            k, t, "sim:vlinks", one + two, "k:6,2,200,6,4,", 1,
            [](CfgVirtualLinkTable& t, bool asItWas) { return t.add(0x0A000001, asItWas ? 2 : 4); });
    }
}

class VlanTableTest : public TableFixture {
protected:
    void TearDown() override { CfgVLANTable::SetSavingFromFileToNodeQuery(nullptr); }
    static ipFenkVLANEntry row(std::uint16_t index, std::uint16_t id) {
        ipFenkVLANEntry r;
        r.index = index;
        r.vlanId = id;
        r.eth1 = 2;
        r.tv1 = 3;
        return r;
    }
};

TEST_F(VlanTableTest, ReadAddressesTheUnitAndChecksShape) {
    seed("sim:vlan:2", "0;10;2;2;3;3\n1;20;2;1;3;1\n");
    CfgVLANTable t(kVlanDef, nullptr);
    ASSERT_EQ(read(t, 2), 0);
    ASSERT_EQ(t.getAll().size(), 2u);
    EXPECT_EQ(t.getAll()[1].vlanId, 20);
    for (const std::string& hex : {hexOf(15) + "0d", std::string("0d")}) {
        rawAnswer("k:6,200,20,3,3,0", hex);
        EXPECT_EQ(read(t, 2), QEL_E_INVALID_DATA);
        EXPECT_EQ(t.getAll().size(), 2u);
    }
    rawAnswer("k:6,200,20,3,3,0", "");
    node().injectFault("k:6,200,20,3,3,0", sim::Fault::RefuseIllegal, 1);
    EXPECT_EQ(read(t, 2), QEL_E_CFG_ILLEGAL_COMMAND);
    EXPECT_EQ(t.getAll().size(), 2u);
}

TEST_F(VlanTableTest, AddReplacesAndPicksSmallestFreeIndex) {
    seed("sim:vlan:2", "0;10;2;2;3;3\n1;11;2;2;3;3\n3;13;2;2;3;3\n");
    CfgVLANTable t(kVlanDef, nullptr);
    ASSERT_EQ(read(t, 2), 0);
    EXPECT_EQ(t.add(row(9, 50)), 2);
    EXPECT_EQ(t.add(row(3, 33)), 3);  // replaces node row 3
    ASSERT_EQ(t.removedRows().size(), 1u);
    EXPECT_EQ(t.removedRows()[0].vlanId, 13);
    ASSERT_NE(t.get(3), nullptr);
    EXPECT_EQ(t.get(3)->vlanId, 33);
    sentSince();
    EXPECT_EQ(write(t, 2), 0);
    const auto sent = sentSince("k:6,200,20,3,3,");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "k:6,200,20,3,3,3,3");
    EXPECT_EQ(sent[1], std::string("k:6,200,20,3,3,2") +
                           std::string("\x00\x31\x00\x08\x02\x00\x32\x00\x02\x00\x03\x00", 12));
    EXPECT_EQ(table("sim:vlan:2"), "0;10;2;2;3;3\n1;11;2;2;3;3\n2;50;2;0;3;0\n3;33;2;0;3;0\n");
}

// A VLAN the user puts back as the node holds it (modified with nothing changed, edited and edited
// back, removed and entered again) is no change: the send leaves it, under its own index.
TEST_F(VlanTableTest, AVlanPutBackAsTheNodeHoldsItIsNotSent) {
    const std::string vlans = "1;10;2;0;3;0\n2;20;2;0;3;0\n";
    struct Case {
        const char* name;
        std::function<void(CfgVLANTable&)> edit;
        std::vector<std::string> sent;
        std::string nodeAfter;
    } cases[] = {
        {"modified, nothing changed", [](CfgVLANTable& t) { EXPECT_EQ(t.add(row(2, 20)), 2); }, {}, vlans},
        {"edited, then edited back",
         [](CfgVLANTable& t) {
             const int at = t.add(row(2, 21));
             EXPECT_EQ(t.add(row(static_cast<std::uint16_t>(at), 20)), 2);
         },
         {},
         vlans},
        {"removed, then entered again", [](CfgVLANTable& t) { t.del(1); EXPECT_EQ(t.add(row(0xFFFF, 10)), 1); }, {},
         vlans},
        {"edited", [](CfgVLANTable& t) { EXPECT_EQ(t.add(row(2, 21)), 0); },
         {"k:6,200,20,3,3,3,2", std::string("k:6,200,20,3,3,2") +
                                    std::string("\x00\x31\x00\x08\x00\x00\x15\x00\x02\x00\x03\x00", 12)},
         "1;10;2;0;3;0\n0;21;2;0;3;0\n"},
    };
    for (const auto& k : cases) {
        seed("sim:vlan:2", vlans);
        CfgVLANTable t(kVlanDef, nullptr);
        ASSERT_EQ(read(t, 2), 0) << k.name;
        k.edit(t);
        sentSince();
        EXPECT_EQ(write(t, 2), 0) << k.name;
        EXPECT_EQ(sentSince("k:6,200,20,3,3,"), k.sent) << k.name;
        EXPECT_EQ(table("sim:vlan:2"), k.nodeAfter) << k.name;
        EXPECT_EQ(t.getAll().size(), 2u) << k.name;
    }
}

// A row added to a list whose read was refused takes its index only once the node's list is read:
// it never lands on (or is refused for) an index the node holds.
TEST_F(VlanTableTest, ARowAddedToAListNotReadTakesAnIndexTheNodeDoesNotHold) {
    seed("sim:vlan:2", "0;10;2;2;3;3\n1;11;2;2;3;3\n");
    CfgVLANTable t(kVlanDef, nullptr);
    node().injectFault("k:6,200,20,3,3,0", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(read(t, 2), QEL_E_CFG_FUNCTIONAL_ERROR);
    EXPECT_TRUE(t.RowsNotRead());
    EXPECT_EQ(t.add(row(0, 50)), 0);
    EXPECT_EQ(write(t, 2), 0);
    EXPECT_FALSE(t.RowsNotRead());
    EXPECT_EQ(table("sim:vlan:2"), "0;10;2;2;3;3\n1;11;2;2;3;3\n2;50;2;0;3;0\n");
}

// The node takes a row and a removal but their answers are lost, and the link's repeat is refused as
// the node holds the row (or no longer holds the removed one): the node did what was asked, so the
// write is no failure, and no later OK sends them again.
TEST_F(VlanTableTest, ACommandWhoseAnswerWasLostIsJudgedByTheNodesList) {
    testsupport::ScopedFakeClock clock;
    seed("sim:vlan:2", "0;10;2;2;3;3\n1;20;2;2;3;3\n");
    CfgVLANTable t(kVlanDef, nullptr);
    ASSERT_EQ(read(t, 2), 0);
    ASSERT_TRUE(t.del(0));
    EXPECT_EQ(t.add(row(9, 50)), 0);
    node().injectFault("k:6,200,20,3,3,2", sim::Fault::AnswerLost, 1);
    node().injectFault("k:6,200,20,3,3,3", sim::Fault::AnswerLost, 1);
    const std::string after = "1;20;2;2;3;3\n0;50;2;0;3;0\n";
    EXPECT_EQ(write(t, 2), 0);
    EXPECT_TRUE(t.addedRows().empty());
    EXPECT_TRUE(t.removedRows().empty());
    ASSERT_EQ(table("sim:vlan:2"), after);
    sentSince();
    EXPECT_EQ(write(t, 2), 0);
    EXPECT_TRUE(sentSince("k:6,200,20,3,3,").empty());
    EXPECT_EQ(table("sim:vlan:2"), after);
}

TEST_F(VlanTableTest, RefusalTextAndBadRows) {
    CfgVLANTable t(kVlanDef, nullptr);
    t.add(row(0, 10));
    t.add(row(1, 20));
    seed("sim:vlan:2", "1;99;1;1;1;1\n");  // the node refuses index 1
    EXPECT_EQ(write(t, 2), QEL_E_CFG_FUNCTIONAL_ERROR);
    ASSERT_EQ(t.addedRows().size(), 1u);
    EXPECT_EQ(t.addedRows()[0].vlanId, 20);
    std::string text;
    t.GetValueAsString(text);
    EXPECT_EQ(text,
              "{VLAN id: 20 index: 1 Eth1: 2 Eth2: 0 Tv1: 3 Tv2: 0}{VLAN id: 10 index: 0 Eth1: 2 Eth2: 0 "
              "Tv1: 3 Tv2: 0}");
    CfgVLANTable fromFile(kVlanDef, nullptr);
    EXPECT_EQ(fromFile.SetValueFromString(text + "{VLAN id: 7 index: x}"), 1);
    ASSERT_EQ(fromFile.addedRows().size(), 2u);
    // Each row keeps its index: no row of the text replaces another one.
    EXPECT_EQ(fromFile.addedRows()[0].index, 1);
    EXPECT_EQ(fromFile.addedRows()[1].index, 0);
    EXPECT_EQ(fromFile.SetValueFromString(""), 0);
}

TEST_F(VlanTableTest, SendingAFileReplacesTheUnitsVlans) {
    CfgVLANTable::SetSavingFromFileToNodeQuery([] { return true; });
    seed("sim:vlan:2", "0;30;1;1;1;1\n1;40;1;1;1;1\n");
    CfgVLANTable fromFile(kVlanDef, nullptr);
    fromFile.SetValueFromString(
        "{VLAN id: 10 index: 0 Eth1: 2 Eth2: 2 Tv1: 3 Tv2: 3}{VLAN id: 20 index: 1 Eth1: 2 Eth2: 2 Tv1: 3 "
        "Tv2: 3}");
    EXPECT_EQ(write(fromFile, 2), 0);
    EXPECT_EQ(table("sim:vlan:2"), "0;10;2;2;3;3\n1;20;2;2;3;3\n");
    // Without the unit's list nothing is sent and the file's rows stay pending.
    CfgVLANTable again(kVlanDef, nullptr);
    again.SetValueFromString("{VLAN id: 50 index: 0 Eth1: 2 Eth2: 2 Tv1: 3 Tv2: 3}");
    node().injectFault("k:6,200,20,3,3,0", sim::Fault::RefuseFunctional, 1);
    sentSince();
    EXPECT_EQ(write(again, 2), QEL_E_CFG_FUNCTIONAL_ERROR);
    EXPECT_EQ(sentSince("k:6,200,20,3,3,").size(), 1u);
    EXPECT_EQ(again.addedRows().size(), 1u);
    EXPECT_EQ(table("sim:vlan:2"), "0;10;2;2;3;3\n1;20;2;2;3;3\n");
}

class RemapTableTest : public TableFixture {};

TEST_F(RemapTableTest, DefaultTextWriteAndRead) {
    CfgRemappingTable t(kRemapDef, nullptr);
    std::string text;
    EXPECT_EQ(t.GetValueAsString(text), "bit0: 0 bit1: 0 bit2: 1 bit3: 1 bit4: 2 bit5: 2 bit6: 3 bit7: 3");
    sentSince();
    EXPECT_EQ(write(t, 2), 0);
    EXPECT_EQ(
        sentSince("k:6,200,20,3,2,1"),
        (std::vector<std::string>{std::string("k:6,200,20,3,2,1") +
                                  std::string("\x00\x31\x00\x08\x00\x00\x01\x01\x02\x02\x03\x03", 12)}));
    EXPECT_EQ(t.SetValueFromString("bit0: 3 bit1: 2 bit2"), 1);
    EXPECT_EQ(t.GetSelected(0).value, 3);
    EXPECT_EQ(t.GetSelected(2).value, 1);
    seed("sim:remap:2", "7 6 5 4 3 2 1 0");
    EXPECT_EQ(read(t, 2), 0);
    EXPECT_EQ(t.GetValueAsArray(), (std::vector<std::uint8_t>{7, 6, 5, 4, 3, 2, 1, 0}));
    t.Save();
    t.SetEntry(CoSValue{8, 1});
    EXPECT_FALSE(t.IsModified());
    t.SetEntry(CoSValue{1, 6});
    EXPECT_FALSE(t.IsModified());  // the queue it had
    t.SetEntry(CoSValue{1, 1});
    EXPECT_EQ(t.GetSelected(1).value, 1);
    EXPECT_TRUE(t.IsModified());
    // A new queue is an edit: the undo point is still the node's table.
    t.Restore();
    EXPECT_EQ(t.GetSelected(1).value, 6);
    EXPECT_FALSE(t.IsModified());
}

TEST_F(RemapTableTest, OddReadsAndRefusedWritesFail) {
    CfgRemappingTable t(kRemapDef, nullptr);
    for (const std::string& hex : {hexOf(11) + "0d", hexOf(13) + "0d"}) {
        rawAnswer("k:6,200,20,3,2,0", hex);
        EXPECT_EQ(read(t, 2), QEL_E_INVALID_DATA);
        EXPECT_EQ(t.GetSelected(7).value, 3);
    }
    // Never read, the table is no value: its write leaves the node's queues alone.
    node().injectFault("k:6,200,20,3,2,1", sim::Fault::RefuseRights, 1);
    EXPECT_TRUE(t.IsValueUnknown());
    EXPECT_EQ(write(t, 2), 0);
    CfgRemappingTable held(kRemapDef, nullptr);
    held.SetValueFromString("bit0: 0 bit1: 0 bit2: 1 bit3: 1 bit4: 2 bit5: 2 bit6: 3 bit7: 3");
    EXPECT_EQ(write(held, 2), QEL_E_CFG_MISSING_RIGHTS);
}

class OspfAreaTest : public TableFixture {
protected:
    // The node holds areas 1 and 2 (area 2 with a range); the table removes area 2 and adds area 0.0.0.5.
    void replaceAreaTwo(CCfgOSPFArea& t, ospf_area_type type) {
        seed("sim:ospf", "A;1;0.0.0.7;0\nA;2;0.0.0.1;1\nR;2;1;10.0.0.0;255.0.0.0;1\n");
        ASSERT_EQ(read(t), 0);
        ASSERT_TRUE(t.Remove(t.GetAll()[1]));
        auto* area = new OSPFAreaItem;
        area->m_areaId = 5;
        area->SetType(type);
        ASSERT_TRUE(t.AddArea(area));
    }
};

const char* const kOspf =
    "A;3;0.0.0.1;1\nR;3;1;10.0.0.0;255.0.0.0;1\nR;3;2;11.0.0.0;255.0.0.0;0\nA;4;0.0.0.2;0\n";

TEST_F(OspfAreaTest, ReadAreasAndRanges) {
    seed("sim:ospf", kOspf);
    CCfgOSPFArea t(kAreaDef, nullptr);
    ASSERT_EQ(read(t), 0);
    ASSERT_EQ(read(t), 0);  // the replaced rows are freed (the sanitizer watches)
    const auto areas = t.GetAll();
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0]->GetName(), "Area 3");
    EXPECT_EQ(areas[0]->GetType(), "normal");
    ASSERT_EQ(areas[0]->m_ranges.size(), 2u);
    EXPECT_EQ(areas[0]->m_ranges[1]->GetName(), "   Range 2");
    EXPECT_EQ(areas[0]->m_ranges[1]->GetAdvertise(), "no");
    std::string text;
    EXPECT_EQ(t.GetValueAsString(text),
              "{Area 0.0.0.1 1} {Range 0.0.0.1 10.0.0.0 255.0.0.0 1} {Range 0.0.0.1 11.0.0.0 255.0.0.0 0} "
              "{Area 0.0.0.2 0} ");
    // A refused area list leaves the table.
    node().injectFault("k:6,2,200,6,3,0", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(read(t), QEL_E_CFG_FUNCTIONAL_ERROR);
    EXPECT_EQ(t.GetAll().size(), 2u);
    // A refused range read is reported.
    node().injectFault("k:6,2,200,6,3,4,4,0", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(read(t), QEL_E_CFG_FUNCTIONAL_ERROR);
    rawAnswer("k:6,2,200,6,3,0", "0000000d");
    EXPECT_EQ(read(t), 0);
    EXPECT_TRUE(t.GetAll().empty());
}

TEST_F(OspfAreaTest, RemovingAnAreaRemovesItsRangesFirst) {
    seed("sim:ospf", kOspf);
    CCfgOSPFArea t(kAreaDef, nullptr);
    ASSERT_EQ(read(t), 0);
    ASSERT_TRUE(t.Remove(t.GetAll()[0]));
    sentSince();
    EXPECT_EQ(write(t), 0);
    const auto sent = sentSince("k:6,2,200,6,3,");
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], "k:6,2,200,6,3,4,3,2,1");
    EXPECT_EQ(sent[1], "k:6,2,200,6,3,4,3,2,2");
    EXPECT_EQ(sent[2], "k:6,2,200,6,3,2,3");
    EXPECT_EQ(table("sim:ospf"), "A;4;0.0.0.2;0\n");
    // A row added and removed before any write sends nothing.
    auto* area = new OSPFAreaItem;
    area->m_areaId = 9;
    ASSERT_TRUE(t.AddArea(area));
    ASSERT_TRUE(t.Remove(area));
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(sentSince("k:6,2,200,6,3,1").size(), 0u);
}

TEST_F(OspfAreaTest, FileTableSentOnceWithTheNodesIndexes) {
    seed("sim:ospf", "A;1;0.0.0.7;0\nA;2;0.0.0.8;0\n");  // the node gives the new area index 3
    CCfgOSPFArea t(kAreaDef, nullptr);
    EXPECT_EQ(
        t.SetValueFromString("{Area 0.0.0.1 1} {Range 0.0.0.1 10.0.0.0 255.0.0.0 1} {Range 0.0.0.9 1.0.0.0 "
                             "255.0.0.0 1} "),
        1);
    ASSERT_EQ(t.GetAll().size(), 1u);
    EXPECT_EQ(t.GetAll()[0]->m_ranges.size(), 1u);  // the range of an unknown area is dropped
    sentSince();
    EXPECT_EQ(write(t), 0);
    // The node's areas first, so that none of them is added again; the new area then gets the
    // file's type, as the node gives an added area a type of its own.
    EXPECT_EQ(sentSince("k:6,2,200,6,3,"),
              (std::vector<std::string>{"k:6,2,200,6,3,0", "k:6,2,200,6,3,1,0x1", "k:6,2,200,6,3,0",
                                        "k:6,2,200,6,3,4,3,1,0xa000000,0xff000000,1", "k:6,2,200,6,3,4,3,0",
                                        "k:6,2,200,6,3,3,3,1,1"}));
    EXPECT_EQ(table("sim:ospf"), "A;1;0.0.0.7;0\nA;2;0.0.0.8;0\nA;3;0.0.0.1;1\nR;3;1;10.0.0.0;255.0.0.0;1\n");
    // A second write has nothing left to send.
    EXPECT_EQ(write(t), 0);
    EXPECT_TRUE(sentSince("k:6,2,200,6,3,").empty());
    // The range now carries the node's index, so it can be removed.
    OSPFRangeItem* range = t.GetAll()[0]->m_ranges[0];
    EXPECT_EQ(range->m_rangeIndex, 1);
    ASSERT_TRUE(t.Remove(range));
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(sentSince("k:6,2,200,6,3,4,")[0], "k:6,2,200,6,3,4,3,2,1");
}

// The node gives an area it adds a type of its own. When the area list read after the adds fails,
// the areas' types are still to be sent: the next send sends them.
TEST_F(OspfAreaTest, TypeOfAnAddedAreaStaysPendingUntilTheNodeListsIt) {
    struct Case {
        const char* name;
        bool fromFile;  // else the areas are entered on a table read from the node
        sim::Fault fault;
    } cases[] = {
        {"node file, list refused", true, sim::Fault::RefuseFunctional},
        {"node file, node silent", true, sim::Fault::Silence},
        {"node file, list garbled", true, sim::Fault::Garbage},
        {"entered, list refused", false, sim::Fault::RefuseFunctional},
    };
    testsupport::ScopedFakeClock clock;
    for (const auto& c : cases) {
        seed("sim:ospf", "A;1;0.0.0.7;0\n");
        CCfgOSPFArea t(kAreaDef, nullptr);
        if (c.fromFile) {
            ASSERT_EQ(t.SetValueFromString("{Area 0.0.0.7 0} {Area 0.0.0.1 1} {Area 0.0.0.2 2} {Area 0.0.0.3 0}"), 1);
        } else {
            ASSERT_EQ(read(t), 0);
            for (auto [id, type] : {std::pair{1u, ospf_area_normal}, {2u, ospf_area_nssa}, {3u, ospf_area_stub}}) {
                auto* a = new OSPFAreaItem;
                a->m_areaId = id;
                a->SetType(type);
                ASSERT_TRUE(t.AddArea(a));
            }
        }
        // The list read that follows the adds fails.
        node().injectFault("k:6,2,200,6,3,0", c.fault, -1, 0, c.fromFile ? 1 : 0);
        EXPECT_LT(write(t), 0) << c.name;
        node().clearFaults();
        EXPECT_EQ(table("sim:ospf"), "A;1;0.0.0.7;0\nA;2;0.0.0.1;0\nA;3;0.0.0.2;0\nA;4;0.0.0.3;0\n") << c.name;
        sentSince();
        EXPECT_EQ(write(t), 0) << c.name;
        EXPECT_EQ(sentSince("k:6,2,200,6,3,"),
                  (std::vector<std::string>{"k:6,2,200,6,3,0", "k:6,2,200,6,3,3,2,1,1", "k:6,2,200,6,3,3,3,1,2"}))
            << c.name;
        EXPECT_EQ(table("sim:ospf"), "A;1;0.0.0.7;0\nA;2;0.0.0.1;1\nA;3;0.0.0.2;2\nA;4;0.0.0.3;0\n") << c.name;
        EXPECT_EQ(write(t), 0) << c.name;
        EXPECT_TRUE(sentSince("k:6,2,200,6,3,").empty()) << c.name;
    }
}

TEST_F(OspfAreaTest, NodesOwnFileSentBackAddsNothing) {
    struct Case {
        const char* name;
        const char* nodeBefore;  // the node when the file comes back
        std::vector<std::string> sent;
    } cases[] = {
        {"as saved", kOspf, {"k:6,2,200,6,3,0", "k:6,2,200,6,3,4,3,0", "k:6,2,200,6,3,0"}},
        {"an area's type changed since",
         "A;3;0.0.0.1;2\nR;3;1;10.0.0.0;255.0.0.0;1\nR;3;2;11.0.0.0;255.0.0.0;0\nA;4;0.0.0.2;0\n",
         {"k:6,2,200,6,3,0", "k:6,2,200,6,3,4,3,0", "k:6,2,200,6,3,0", "k:6,2,200,6,3,3,3,1,1"}},
    };
    seed("sim:ospf", kOspf);
    CCfgOSPFArea saved(kAreaDef, nullptr);
    ASSERT_EQ(read(saved), 0);
    std::string text;
    saved.GetValueAsString(text);
    for (const auto& c : cases) {
        seed("sim:ospf", c.nodeBefore);
        CCfgOSPFArea fromFile(kAreaDef, nullptr);
        ASSERT_EQ(fromFile.SetValueFromString(text), 1);
        sentSince();
        EXPECT_EQ(write(fromFile), 0) << c.name;
        EXPECT_EQ(sentSince("k:6,2,200,6,3,"), c.sent) << c.name;
        EXPECT_EQ(table("sim:ospf"), kOspf) << c.name;
        // The rows carry the node's indexes: a range is removed by its own.
        ASSERT_EQ(fromFile.GetAll().size(), 2u);
        EXPECT_EQ(fromFile.GetAll()[0]->m_ranges[1]->m_rangeIndex, 2) << c.name;
    }
}

// An area removed while the node refuses the removal of one of its ranges: the node drops the area
// with its ranges, and a new area with a range takes the freed numbers. The refused range removal
// named the old range by those numbers: no later write may remove the new area's range with it.
TEST_F(OspfAreaTest, ARefusedRangeRemovalOfARemovedAreaRemovesNothingLater) {
    CCfgOSPFArea t(kAreaDef, nullptr);
    replaceAreaTwo(t, ospf_area_stub);
    auto* range = new OSPFRangeItem;
    range->m_areaId = 5;
    range->m_address = 0x0C000000;
    range->m_mask = 0xFF000000;
    range->m_advertise = 1;
    ASSERT_TRUE(t.AddRange(range));
    node().injectFault("k:6,2,200,6,3,4,2,2,1", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(write(t), QEL_E_CFG_FUNCTIONAL_ERROR);
    const std::string after = "A;1;0.0.0.7;0\nA;2;0.0.0.5;0\nR;2;1;12.0.0.0;255.0.0.0;1\n";
    ASSERT_EQ(table("sim:ospf"), after);
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(table("sim:ospf"), after);
    EXPECT_TRUE(t.pendingRemovals().empty());
}

// The node carries out a range removal, an area removal and an area add whose answers are lost, and
// refuses the link's repeats as done already: no failure, nothing pending, nothing sent again.
TEST_F(OspfAreaTest, CommandsWhoseAnswersWereLostAreJudgedByTheNodesLists) {
    testsupport::ScopedFakeClock clock;
    CCfgOSPFArea t(kAreaDef, nullptr);
    replaceAreaTwo(t, ospf_area_normal);
    for (const char* command : {"k:6,2,200,6,3,4,2,2,1", "k:6,2,200,6,3,2,2", "k:6,2,200,6,3,1,0x5"})
        node().injectFault(command, sim::Fault::AnswerLost, 1);
    const std::string after = "A;1;0.0.0.7;0\nA;2;0.0.0.5;1\n";
    EXPECT_EQ(write(t), 0);
    EXPECT_TRUE(t.pendingRemovals().empty());
    ASSERT_EQ(table("sim:ospf"), after);
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_TRUE(sentSince("k:6,2,200,6,3,").empty());
    EXPECT_EQ(table("sim:ospf"), after);
}

// The node adds a range again when the add comes twice: a range add whose answer was lost is judged by
// the area's ranges, read at once or before the next send, and the node holds the range exactly once.
TEST_F(OspfAreaTest, ARangeAddWhoseAnswerWasLostLeavesTheRangeOnTheNodeOnce) {
    enum { kAreaOnNode, kNewArea };  // the range's area is added in the same send
    const LostAddCase cases[] = {
        {"taken, answer lost", kAreaOnNode, true, false},
        {"taken, answer lost, ranges not given", kAreaOnNode, true, true},
        {"not taken, no answer: sent once more", kAreaOnNode, false, false},
        {"range of a new area, answer lost", kNewArea, true, false},
    };
    testsupport::ScopedFakeClock clock;
    for (const auto& k : cases) {
        seed("sim:ospf", "A;1;0.0.0.7;0\n");
        CCfgOSPFArea t(kAreaDef, nullptr);
        ASSERT_EQ(read(t), 0) << k.name;
        const bool newArea = k.variant == kNewArea;
        if (newArea) {
            auto* area = new OSPFAreaItem;
            area->m_areaId = 8;
            ASSERT_TRUE(t.AddArea(area));
        }
        auto* range = new OSPFRangeItem;
        range->m_areaId = newArea ? 8 : 7;
        range->m_address = 0x0C000000;
        range->m_mask = 0xFF000000;
        range->m_advertise = 1;
        ASSERT_TRUE(t.AddRange(range)) << k.name;
        const std::string area = newArea ? "2" : "1";
        const std::string after = std::string("A;1;0.0.0.7;0\n") + (newArea ? "A;2;0.0.0.8;0\n" : "") + "R;" +
                                  area + ";1;12.0.0.0;255.0.0.0;1\n";
        const auto& ranges = t.GetAll().back()->m_ranges;
        sendLosingTheAdd(
            t, k, "k:6,2,200,6,3,4," + area + ",1,", "k:6,2,200,6,3,4," + area + ",0", 0, "sim:ospf", after,
            [&] {
                return static_cast<std::size_t>(std::count_if(
                    ranges.begin(), ranges.end(), [](const OSPFRangeItem* r) { return !r->m_onNode; }));
            });
        ASSERT_EQ(ranges.size(), 1u) << k.name;
        EXPECT_EQ(ranges[0]->m_rangeIndex, 1) << k.name;
    }
}

TEST_F(OspfAreaTest, RefusedCommandsStayPendingAndAreReported) {
    seed("sim:ospf", "A;3;0.0.0.1;0\n");
    CCfgOSPFArea t(kAreaDef, nullptr);
    ASSERT_EQ(read(t), 0);
    t.GetAll()[0]->SetType(ospf_area_nssa);
    auto* a = new OSPFAreaItem;
    a->m_areaId = 2;
    ASSERT_TRUE(t.AddArea(a));
    auto* b = new OSPFAreaItem;
    b->m_areaId = 2;
    EXPECT_FALSE(t.AddArea(b));
    delete b;
    node().injectFault("k:6,2,200,6,3,1,0x2", sim::Fault::RefuseFunctional, 1);
    node().injectFault("k:6,2,200,6,3,3,", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(write(t), QEL_E_CFG_FUNCTIONAL_ERROR);
    EXPECT_FALSE(a->m_onNode);
    EXPECT_TRUE(t.GetAll()[0]->m_typeChanged);
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(sentSince("k:6,2,200,6,3,"),
              (std::vector<std::string>{"k:6,2,200,6,3,1,0x2", "k:6,2,200,6,3,0", "k:6,2,200,6,3,3,3,1,2"}));
    EXPECT_EQ(table("sim:ospf"), "A;3;0.0.0.1;2\nA;1;0.0.0.2;0\n");
}

// An area whose type is changed and changed back before a send is no change: the node gets no command,
// not even the list read whose refusal would fail the send. A type the node refused stays the node's;
// one whose answer was lost may be the node's, so changing it back is sent.
TEST_F(OspfAreaTest, AnAreaTypeChangedBackIsNotSent) {
    const std::string areas = "A;3;0.0.0.1;2\nR;3;1;10.0.0.0;255.0.0.0;1\nA;4;0.0.0.2;1\n";
    struct Case {
        const char* name;
        std::vector<ospf_area_type> edits;  // area 3's type, in turn, before the first send
        sim::Fault firstSend;               // what the node does with the first send's type command
        std::vector<ospf_area_type> then;   // area 3's type, in turn, before a second send
        bool readsRefused;                  // the node refuses every read during the last send
        std::vector<std::string> sentLast;  // commands of the last send
        std::string nodeAfter;
    } cases[] = {
        {"changed, then changed back",
         {ospf_area_stub, ospf_area_nssa},
         sim::Fault::None,
         {},
         false,
         {},
         areas},
        {"changed, then changed back, the node refuses reads",
         {ospf_area_stub, ospf_area_nssa},
         sim::Fault::None,
         {},
         true,
         {},
         areas},
        {"changed, changed again, then changed back",
         {ospf_area_stub, ospf_area_normal, ospf_area_nssa},
         sim::Fault::None,
         {},
         false,
         {},
         areas},
        {"changed",
         {ospf_area_stub},
         sim::Fault::None,
         {},
         false,
         {"k:6,2,200,6,3,0", "k:6,2,200,6,3,3,3,1,0"},
         "A;3;0.0.0.1;0\nR;3;1;10.0.0.0;255.0.0.0;1\nA;4;0.0.0.2;1\n"},
        {"changed, the node refuses it, changed back",
         {ospf_area_stub},
         sim::Fault::RefuseIllegal,
         {ospf_area_nssa},
         false,
         {},
         areas},
        {"changed, its answer lost, changed back",
         {ospf_area_stub},
         sim::Fault::AnswerLost,
         {ospf_area_nssa},
         false,
         {"k:6,2,200,6,3,0", "k:6,2,200,6,3,3,3,1,2"},
         areas},
    };
    testsupport::ScopedFakeClock clock;
    for (const auto& k : cases) {
        seed("sim:ospf", areas);
        CCfgOSPFArea t(kAreaDef, nullptr);
        ASSERT_EQ(read(t), 0) << k.name;
        for (const auto type : k.edits) t.GetAll()[0]->SetType(type);
        if (k.firstSend != sim::Fault::None) {
            node().injectFault("k:6,2,200,6,3,3,", k.firstSend);
            EXPECT_LT(write(t), 0) << k.name;
            node().clearFaults();
        }
        for (const auto type : k.then) t.GetAll()[0]->SetType(type);
        if (k.readsRefused) node().injectFault("k:6,2,200,6,3,0", sim::Fault::RefuseFunctional);
        sentSince();
        EXPECT_EQ(write(t), 0) << k.name;
        EXPECT_EQ(sentSince("k:6,2,200,6,3,"), k.sentLast) << k.name;
        node().clearFaults();
        EXPECT_EQ(table("sim:ospf"), k.nodeAfter) << k.name;
        EXPECT_FALSE(t.GetAll()[0]->m_typeChanged) << k.name;
    }
}

// A row of the node removed and entered again is the node's row still: an area keeps its place and
// gets only what the user changed (the ranges removed with it, another type), and is not made to drop
// the area and take it anew (its ranges gone, its routes rebuilt); a range entered as it was is no
// change, one with another advertise setting is removed and added anew.
TEST_F(OspfAreaTest, ARowRemovedAndEnteredAgainStaysTheNodes) {
    const std::string areas = "A;3;0.0.0.1;2\nR;3;1;10.0.0.0;255.0.0.0;1\nA;4;0.0.0.2;1\n";
    struct Case {
        const char* name;
        const char* id;                          // the area whose rows are removed and entered again
        std::optional<ospf_area_type> type;      // the area removed and entered with this type
        std::optional<std::uint8_t> rangeAgain;  // its range 10.0.0.0/8 entered with this advertise
        std::vector<std::string> sent;
        std::string nodeAfter;
    } cases[] = {
        {"area as it was, without its range", "0.0.0.1", ospf_area_nssa, std::nullopt,
         {"k:6,2,200,6,3,4,3,2,1", "k:6,2,200,6,3,0"}, "A;3;0.0.0.1;2\nA;4;0.0.0.2;1\n"},
        {"area with another type", "0.0.0.1", ospf_area_normal, std::nullopt,
         {"k:6,2,200,6,3,4,3,2,1", "k:6,2,200,6,3,0", "k:6,2,200,6,3,3,3,1,1"},
         "A;3;0.0.0.1;1\nA;4;0.0.0.2;1\n"},
        {"area with its range entered again", "0.0.0.1", ospf_area_nssa, 1, {}, areas},
        {"area without ranges", "0.0.0.2", ospf_area_normal, std::nullopt, {}, areas},
        {"range as it was", "0.0.0.1", std::nullopt, 1, {}, areas},
        {"range with another advertise setting", "0.0.0.1", std::nullopt, 0,
         {"k:6,2,200,6,3,4,3,2,1", "k:6,2,200,6,3,0", "k:6,2,200,6,3,4,3,1,0xa000000,0xff000000,0",
          "k:6,2,200,6,3,4,3,0"},
         "A;3;0.0.0.1;2\nA;4;0.0.0.2;1\nR;3;1;10.0.0.0;255.0.0.0;0\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        seed("sim:ospf", areas);
        CCfgOSPFArea t(kAreaDef, nullptr);
        ASSERT_EQ(read(t), 0);
        OSPFAreaItem* old = nullptr;
        for (auto* a : t.GetAll())
            if (a->GetId() == k.id) old = a;
        ASSERT_NE(old, nullptr);
        const std::uint32_t id = old->m_areaId;
        if (k.type) {
            ASSERT_TRUE(t.Remove(old));
            auto* area = new OSPFAreaItem;  // as the new-area window makes it
            area->m_areaId = id;
            area->SetType(*k.type);
            ASSERT_TRUE(t.AddArea(area));
        } else {
            ASSERT_TRUE(t.Remove(old->m_ranges[0]));
        }
        if (k.rangeAgain) {
            auto* range = new OSPFRangeItem;
            range->m_areaId = id;
            range->m_address = 0x0a000000;
            range->m_mask = 0xff000000;
            range->m_advertise = *k.rangeAgain;
            ASSERT_TRUE(t.AddRange(range));
        }
        sentSince();
        EXPECT_EQ(write(t), 0);
        EXPECT_EQ(sentSince("k:6,2,200,6,3,"), k.sent);
        EXPECT_EQ(table("sim:ospf"), k.nodeAfter);
        // Nothing is left to send.
        EXPECT_EQ(write(t), 0);
        EXPECT_TRUE(sentSince("k:6,2,200,6,3,").empty());
    }
}

// A removal the node did not answer stays to be sent; the undo point a sheet takes when it opens again,
// and its Cancel, keep it so: the next send sends it, and the node's area is not shown as gone while
// nothing is left to remove it.
TEST_F(OspfAreaTest, ARemovalLeftUnansweredOutlivesACancel) {
    struct Case {
        const char* name;
        bool range;  // a range of the area, else the area itself
        std::string nodeAfter;
    } cases[] = {
        {"area", false, "A;3;0.0.0.1;1\nR;3;1;10.0.0.0;255.0.0.0;1\nR;3;2;11.0.0.0;255.0.0.0;0\n"},
        {"range", true, "A;3;0.0.0.1;1\nR;3;1;10.0.0.0;255.0.0.0;1\nA;4;0.0.0.2;0\n"},
    };
    testsupport::ScopedFakeClock clock;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        seed("sim:ospf", kOspf);
        CCfgOSPFArea t(kAreaDef, nullptr);
        ASSERT_EQ(read(t), 0);
        ASSERT_TRUE(t.Remove(k.range ? static_cast<OSPFItem*>(t.GetAll()[0]->m_ranges[1]) : t.GetAll()[1]));
        node().injectFault(k.range ? "k:6,2,200,6,3,4,3,2," : "k:6,2,200,6,3,2,", sim::Fault::Silence);
        EXPECT_LT(write(t), 0);
        node().clearFaults();
        ASSERT_EQ(table("sim:ospf"), kOspf);
        t.Save();  // the sheet opened again
        t.Restore();  // and cancelled
        EXPECT_EQ(write(t), 0);
        EXPECT_EQ(table("sim:ospf"), k.nodeAfter);
    }
}

TEST_F(OspfAreaTest, SaveRestoreAndEmptyText) {
    seed("sim:ospf", kOspf);
    CCfgOSPFArea t(kAreaDef, nullptr);
    ASSERT_EQ(read(t), 0);
    t.Save();
    t.Remove(t.GetAll()[0]);
    t.Restore();
    EXPECT_EQ(t.GetAll().size(), 2u);
    EXPECT_TRUE(t.pendingRemovals().empty());
    EXPECT_EQ(t.GetStatusBits(), 1u);
    EXPECT_EQ(t.SetValueFromString(""), 0);
    EXPECT_TRUE(t.GetAll().empty());
}

}  // namespace
