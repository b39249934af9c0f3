#include <algorithm>
#include <functional>

#include "CfgItems/tables/FaultTraps.h"
#include "CfgItems/tables/NTPTable.h"
#include "TableFixture.h"
#include "support/core/ScopedFakeClock.h"

namespace {

constexpr unsigned kTrapDef = 20431, kNtpDef = 20448;
const char* const kTraps = "1;public;1;10.0.0.5;162;noc;0\n2;secret;2;10.0.0.6;1162;ops team;1\n";

class TrapTableTest : public TableFixture {};

TEST_F(TrapTableTest, ReadRowsAndMapIndexes) {
    seed("sim:traps", kTraps);
    CCfgFaultTraps t(kTrapDef, nullptr);
    sentSince();
    ASSERT_EQ(read(t), 0);
    EXPECT_EQ(t.GetStatusBits(), 1u);
    EXPECT_EQ(
        sentSince("k:6,2,200,2,1,1,1,0"),
        (std::vector<std::string>{"k:6,2,200,2,1,1,1,0", "k:6,2,200,2,1,1,1,0,1", "k:6,2,200,2,1,1,1,0,2"}));
    const auto rows = t.getAll();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].community(), "secret");
    EXPECT_EQ(rows[1].owner(), "ops team");
    EXPECT_EQ(rows[1].port(), 1162);
    EXPECT_EQ(rows[1].rowText(),
              "INDEX:2 COMMUNITY: PROTOCOL:2 IP:10.0.0.6 PORT:1162 OWNER:ops team STATUS:1");
}

TEST_F(TrapTableTest, OddAnswersFailAndKeepTheTable) {
    struct Case {
        const char* name;
        const char* command;
        std::string hex;
        long result;
    } cases[] = {
        {"short row", "k:6,2,200,2,1,1,1,0,1", hexOf(100) + "0d", QEL_E_INVALID_DATA},
        {"row longer than a row", "k:6,2,200,2,1,1,1,0,1", hexOf(300) + "0d", QEL_E_INVALID_DATA},
        {"refused index list", "k:6,2,200,2,1,1,1,0", "23", QEL_E_CFG_FUNCTIONAL_ERROR},
    };
    for (const auto& c : cases) {
        seed("sim:traps", kTraps);
        CCfgFaultTraps t(kTrapDef, nullptr);
        ASSERT_EQ(read(t), 0);
        rawAnswer(c.command, c.hex);
        EXPECT_EQ(read(t), c.result) << c.name;
        EXPECT_LE(t.getAll().size(), 2u) << c.name;
        rawAnswer(c.command, "");
    }
    // A refused list leaves the rows as they were.
    seed("sim:traps", kTraps);
    CCfgFaultTraps t(kTrapDef, nullptr);
    ASSERT_EQ(read(t), 0);
    node().injectFault("k:6,2,200,2,1,1,1,0", sim::Fault::RefuseIllegal, 1);
    EXPECT_EQ(read(t), QEL_E_CFG_ILLEGAL_COMMAND);
    EXPECT_EQ(t.getAll().size(), 2u);
    // An empty list is an empty table.
    seed("sim:traps", "");
    EXPECT_EQ(read(t), 0);
    EXPECT_TRUE(t.getAll().empty());
}

TEST_F(TrapTableTest, AddPicksFreeIndexAndRefusesIncompleteRows) {
    seed("sim:traps", "1;a;1;1.1.1.1;162;o;0\n2;a;1;1.1.1.2;162;o;0\n4;a;1;1.1.1.4;162;o;0\n");
    CCfgFaultTraps t(kTrapDef, nullptr);
    ASSERT_EQ(read(t), 0);
    EXPECT_EQ(t.add("", "c", "1", "10.0.0.1", "162", "", ""), -1);
    EXPECT_EQ(t.add("", "", "1", "10.0.0.1", "162", "me", ""), -1);
    EXPECT_EQ(t.add("", "c\r\nx", "1", "10.0.0.1", "162", "me", ""), -1);
    EXPECT_EQ(t.add("", "c", "1", "10.0.0.1", "162", "me", ""), 3);
    EXPECT_EQ(t.add("", std::string(200, 'x'), "1", "10.0.0.1", "162", "me", ""), 5);
    EXPECT_EQ(t.get(5).community(), std::string(128, 'x'));
    // A fresh row speaks protocol 1.
    EXPECT_EQ(t.get(99).protocol(), 1);
    EXPECT_EQ(t.get(99).index(), 0);
}

TEST_F(TrapTableTest, DeletedRowsAreRemovedByTheirIndexEvenAfterAWrite) {
    seed("sim:traps", kTraps);
    CCfgFaultTraps t(kTrapDef, nullptr);
    ASSERT_EQ(read(t), 0);
    ASSERT_TRUE(t.del(2));
    EXPECT_EQ(t.add("7", "c", "1", "10.0.0.7", "162", "me", "0"), 7);
    sentSince();
    EXPECT_EQ(write(t), 0);
    const auto sent = sentSince("k:6,2,200,2,1,1,1,");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "k:6,2,200,2,1,1,1,2,2");
    EXPECT_EQ(sent[1].size(), std::string("k:6,2,200,2,1,1,1,1").size() + 282);
    EXPECT_EQ(table("sim:traps"), "1;public;1;10.0.0.5;162;noc;0\n7;c;1;10.0.0.7;162;me;0\n");
    // The row the write added is removed by its own index, without a read in between.
    ASSERT_TRUE(t.del(7));
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(sentSince("k:6,2,200,2,1,1,1,2,"), (std::vector<std::string>{"k:6,2,200,2,1,1,1,2,7"}));
    EXPECT_EQ(table("sim:traps"), "1;public;1;10.0.0.5;162;noc;0\n");
}

// The node takes a row and a removal but their answers are lost, and the link's repeat is refused as
// the node holds the row (or no longer holds the removed one): no failure, and nothing sent again.
TEST_F(TrapTableTest, ACommandWhoseAnswerWasLostIsJudgedByTheNodesRows) {
    testsupport::ScopedFakeClock clock;
    seed("sim:traps", kTraps);
    CCfgFaultTraps t(kTrapDef, nullptr);
    ASSERT_EQ(read(t), 0);
    ASSERT_TRUE(t.del(2));
    EXPECT_EQ(t.add("7", "c", "1", "10.0.0.7", "162", "me", "0"), 7);
    node().injectFault("k:6,2,200,2,1,1,1,2,", sim::Fault::AnswerLost, 1);
    node().injectFault("k:6,2,200,2,1,1,1,1", sim::Fault::AnswerLost, 1);
    const std::string after = "1;public;1;10.0.0.5;162;noc;0\n7;c;1;10.0.0.7;162;me;0\n";
    EXPECT_EQ(write(t), 0);
    EXPECT_TRUE(t.addedRows().empty());
    EXPECT_TRUE(t.removedRows().empty());
    ASSERT_EQ(table("sim:traps"), after);
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_TRUE(sentSince("k:6,2,200,2,1,1,1,").empty());
    EXPECT_EQ(table("sim:traps"), after);
}

TEST_F(TrapTableTest, RefusedAddStaysPendingAndIsReported) {
    CCfgFaultTraps t(kTrapDef, nullptr);
    t.add("1", "a", "1", "10.0.0.1", "162", "me", "0");
    t.add("2", "b", "1", "10.0.0.2", "162", "me", "0");
    t.add("3", "c", "1", "10.0.0.3", "162", "me", "0");
    // The second add: the node already holds index 2.
    seed("sim:traps", "2;x;1;9.9.9.9;162;other;0\n");
    EXPECT_EQ(write(t), QEL_E_CFG_FUNCTIONAL_ERROR);
    ASSERT_EQ(t.addedRows().size(), 1u);
    EXPECT_EQ(t.addedRows()[0].index(), 2);
    EXPECT_EQ(t.getAll().size(), 3u);
}

TEST_F(TrapTableTest, TextFormKeepsNoCommunityAndLoadsAsAddedRows) {
    seed("sim:traps", kTraps);
    CCfgFaultTraps t(kTrapDef, nullptr);
    ASSERT_EQ(read(t), 0);
    t.add("9", "mine", "1", "10.0.0.9", "162", "me", "0");
    std::string text;
    t.GetValueAsString(text);
    EXPECT_EQ(text.find("public"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(text.find("mine"), std::string::npos);
    EXPECT_EQ(
        text.rfind("{INDEX:9 COMMUNITY: PROTOCOL:1 IP:10.0.0.9 PORT:162 OWNER:me STATUS:0} {INDEX:1", 0), 0u);
    EXPECT_EQ(t.SetValueFromString(text), 1);
    EXPECT_EQ(t.addedRows().size(), 3u);
    EXPECT_EQ(t.getAll().size(), 5u);
    // Rows equal to the node's but for the community they leave out are not sent again; a row
    // the node lacks is never added without its community, and the write says so.
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_TRUE(sentSince("k:6,2,200,2,1,1,1,1").empty());
    EXPECT_EQ(table("sim:traps"), std::string(kTraps));
    std::vector<std::string> kept;
    t.ListKeptSecrets(kept);
    EXPECT_EQ(kept, std::vector<std::string>{"Trap destination 9 (10.0.0.9): not added, no community"});
    // A later send that stops before it comes to the table names none of them.
    t.ForgetKeptSecrets();
    kept.clear();
    t.ListKeptSecrets(kept, true);
    EXPECT_TRUE(kept.empty()) << ::testing::PrintToString(kept);
}

TEST_F(TrapTableTest, NodeFileRoundTripToAnotherNode) {
    seed("sim:traps", kTraps);
    CCfgFaultTraps t(kTrapDef, nullptr);
    ASSERT_EQ(read(t), 0);
    std::string text;
    t.GetValueAsString(text);
    testsupport::SimLink other("pelta_single");
    other.node().setValue("sim:traps", "2;kept;7;1.1.1.1;1;x;0\n");
    CCfgFaultTraps fromFile(kTrapDef, nullptr);
    ASSERT_EQ(fromFile.ReadFromNode(&other.core(), m_buffer, sizeof m_buffer, 0), 0);
    ASSERT_TRUE(fromFile.del(2));
    fromFile.SetValueFromString(text);
    EXPECT_EQ(fromFile.WriteIntoNode(&other.core(), m_buffer, sizeof m_buffer, 0), 0);
    // The file knows no communities: its rows are left out, none goes in with an empty one.
    EXPECT_EQ(other.node().value("sim:traps").value_or(""), "");
    std::vector<std::string> kept;
    fromFile.ListKeptSecrets(kept);
    EXPECT_EQ(kept.size(), 2u);
    // A file row whose index the node holds leaves the node's row as it is.
    other.node().setValue("sim:traps", "2;kept;7;1.1.1.1;1;x;0\n");
    CCfgFaultTraps unread(kTrapDef, nullptr);
    unread.SetValueFromString(text);
    EXPECT_EQ(unread.WriteIntoNode(&other.core(), m_buffer, sizeof m_buffer, 0), 0);
    EXPECT_EQ(other.node().value("sim:traps").value_or(""), "2;kept;7;1.1.1.1;1;x;0\n");
    kept.clear();
    unread.ListKeptSecrets(kept);
    EXPECT_EQ(kept,
              (std::vector<std::string>{"Trap destination 1 (10.0.0.5): not added, no community",
                                        "Trap destination 2 (10.0.0.6): the node's row left as it is"}));
}

TEST_F(TrapTableTest, RowWithoutOwnerKeptThroughTheFile) {
    const std::string traps = "1;public;1;10.0.0.5;162;;0\n2;secret;2;10.0.0.6;1162;ops team;1\n";
    seed("sim:traps", traps);
    CCfgFaultTraps t(kTrapDef, nullptr);
    ASSERT_EQ(read(t), 0);
    std::string text;
    t.GetValueAsString(text);
    CCfgFaultTraps fromFile(kTrapDef, nullptr);
    EXPECT_EQ(fromFile.SetValueFromString(text), 1);
    ASSERT_EQ(fromFile.getAll().size(), 2u);
    EXPECT_EQ(fromFile.get(1).owner(), "");
    EXPECT_EQ(fromFile.get(1).address(), 0x0A000005u);
    std::string again;
    EXPECT_EQ(fromFile.GetValueAsString(again), text);
    // Sent back to its node: both rows are the node's, nothing is added or kept back.
    sentSince();
    EXPECT_EQ(write(fromFile), 0);
    EXPECT_TRUE(sentSince("k:6,2,200,2,1,1,1,1").empty());
    std::vector<std::string> kept;
    fromFile.ListKeptSecrets(kept);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(table("sim:traps"), traps);
}

// An owner is the user's own text: braces, colons and a status field of its own in it survive a
// node file, and so does the row's status; sent back to its node, the file adds nothing.
TEST_F(TrapTableTest, OwnerTextsOfEveryShapeSurviveTheFile) {
    const std::string longest = "{" + std::string(126, 'o') + "}";
    for (const std::string& owner : {std::string("ops}team"), std::string("x{y"), std::string("{}"),
                                     std::string("NOC STATUS:2 night"), std::string("a} {INDEX:9"),
                                     std::string("shift: late STATUS:-1}"), longest}) {
        const std::string traps = "1;public;1;10.0.0.5;162;" + owner + ";3\n2;secret;2;10.0.0.6;1162;noc;-4\n";
        seed("sim:traps", traps);
        CCfgFaultTraps t(kTrapDef, nullptr);
        ASSERT_EQ(read(t), 0) << owner;
        ASSERT_EQ(t.get(1).owner(), owner);
        std::string text;
        t.GetValueAsString(text);
        CCfgFaultTraps fromFile(kTrapDef, nullptr);
        EXPECT_EQ(fromFile.SetValueFromString(text), 1) << owner;
        ASSERT_EQ(fromFile.getAll().size(), 2u) << owner;
        EXPECT_EQ(fromFile.get(1).owner(), owner);
        EXPECT_EQ(fromFile.get(1).status(), 3) << owner;
        EXPECT_EQ(fromFile.get(2).owner(), "noc") << owner;
        EXPECT_EQ(fromFile.get(2).status(), -4) << owner;
        std::string again;
        EXPECT_EQ(fromFile.GetValueAsString(again), text);
        sentSince();
        EXPECT_EQ(write(fromFile), 0) << owner;
        EXPECT_TRUE(sentSince("k:6,2,200,2,1,1,1,1").empty()) << owner;
        std::vector<std::string> kept;
        fromFile.ListKeptSecrets(kept);
        EXPECT_TRUE(kept.empty()) << owner;
        EXPECT_EQ(table("sim:traps"), traps) << owner;
    }
}

// A destination the user puts back as the node holds it (edited and edited back, removed and entered
// again) is no change: the send neither removes nor adds it.
TEST_F(TrapTableTest, ADestinationPutBackAsTheNodeHoldsItIsNotSent) {
    struct Case {
        const char* name;
        std::function<void(CCfgFaultTraps&)> edit;
        std::size_t commands;
        std::string nodeAfter;
    } cases[] = {
        {"edited, then edited back",
         [](CCfgFaultTraps& t) {
             t.del(2);
             t.add("2", "secret", "2", "10.0.0.6", "1162", "night", "1");
             t.del(2);
             t.add("2", "secret", "2", "10.0.0.6", "1162", "ops team", "1");
         },
         0, kTraps},
        {"removed, then entered again",
         [](CCfgFaultTraps& t) {
             t.del(1);
             t.add("1", "public", "1", "10.0.0.5", "162", "noc", "0");
         },
         0, kTraps},
        {"removed, then entered again with another community",
         [](CCfgFaultTraps& t) {
             t.del(1);
             t.add("1", "private", "1", "10.0.0.5", "162", "noc", "0");
         },
         2, "2;secret;2;10.0.0.6;1162;ops team;1\n1;private;1;10.0.0.5;162;noc;0\n"},
    };
    for (const auto& k : cases) {
        seed("sim:traps", kTraps);
        CCfgFaultTraps t(kTrapDef, nullptr);
        ASSERT_EQ(read(t), 0) << k.name;
        k.edit(t);
        sentSince();
        EXPECT_EQ(write(t), 0) << k.name;
        const auto sent = sentSince("k:6,2,200,2,1,1,1,");
        EXPECT_EQ(sent.size(), k.commands) << k.name;
        EXPECT_EQ(table("sim:traps"), k.nodeAfter) << k.name;
        EXPECT_EQ(t.getAll().size(), 2u) << k.name;
    }
}

TEST_F(TrapTableTest, SaveRestore) {
    seed("sim:traps", kTraps);
    CCfgFaultTraps t(kTrapDef, nullptr);
    ASSERT_EQ(read(t), 0);
    t.Save();
    t.del(1);
    t.add("", "c", "1", "1.1.1.1", "1", "o", "");
    t.Restore();
    EXPECT_TRUE(t.removedRows().empty());
    EXPECT_TRUE(t.addedRows().empty());
    EXPECT_EQ(t.getAll().size(), 2u);
}

class NtpTableTest : public TableFixture {};

const char* const kServers = "1;1;10.0.0.1;4\n3;0;10.0.0.3;4\n";

TEST_F(NtpTableTest, ReadKeepsRequestedIndexesAsSlots) {
    seed("sim:ntp", kServers);
    CCfgNTPTable t(kNtpDef, nullptr);
    ASSERT_EQ(read(t), 0);
    EXPECT_EQ(t.GetStatusBits(), 1u);
    const auto rows = t.getAll();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].slot, 3);
    EXPECT_EQ(rows[1].index(), 3);
    EXPECT_EQ(rows[0].preferred(), 1);
    EXPECT_EQ(rows[0].rowText(), "INDEX:1 PREFERRED:1 ADDRESS:10.0.0.1 STATUS:4");
}

TEST_F(NtpTableTest, OddRowAnswersFail) {
    seed("sim:ntp", kServers);
    for (const std::string& hex : {hexOf(10) + "0d", hexOf(30) + "0d"}) {
        CCfgNTPTable t(kNtpDef, nullptr);
        rawAnswer("k:6,2,200,5,2,0,3", hex);
        EXPECT_EQ(read(t), QEL_E_INVALID_DATA);
        EXPECT_EQ(t.getAll().size(), 1u);  // the row read before stays
        EXPECT_EQ(t.GetStatusBits(), 0u);
    }
}

TEST_F(NtpTableTest, IndexListShapes) {
    struct Case {
        const char* name;
        std::string hex;  // empty: the node refuses for missing rights
        long result;
        std::size_t rows;
    } cases[] = {
        {"empty list", hexOf(4) + "0d", 0, 0},
        {"one index and a stray byte", hexOf(4) + "00000003ff0d", 0, 1},
        {"refused list", "", QEL_E_CFG_MISSING_RIGHTS, 2},
    };
    for (const auto& c : cases) {
        seed("sim:ntp", kServers);
        CCfgNTPTable t(kNtpDef, nullptr);
        ASSERT_EQ(read(t), 0);
        if (c.hex.empty())
            node().injectFault("k:6,2,200,5,2,0", sim::Fault::RefuseRights, 1);
        else
            rawAnswer("k:6,2,200,5,2,0", c.hex);
        EXPECT_EQ(read(t), c.result) << c.name;
        EXPECT_EQ(t.getAll().size(), c.rows) << c.name;
        node().clearFaults();
        rawAnswer("k:6,2,200,5,2,0", "");
    }
}

TEST_F(NtpTableTest, CommandTextsAndDestroy) {
    seed("sim:ntp", kServers);
    CCfgNTPTable t(kNtpDef, nullptr);
    ASSERT_EQ(read(t), 0);
    const int three = t.getAll()[1].id;  // the node's server 3
    EXPECT_EQ(t.add("", "1", "10.0.0.1", "4", 2), -1);
    EXPECT_GT(t.add("5", "1", "10.0.0.5", "4", 2), 0);
    EXPECT_TRUE(t.destroy(three));
    EXPECT_FALSE(t.destroy(three));
    ASSERT_EQ(t.pendingRows().size(), 2u);
    EXPECT_EQ(t.pendingRows()[0].status(), 6);
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(sentSince("m:6,2,200,5,3,"), (std::vector<std::string>{"m:6,2,200,5,3,3,3,0x0a000003,0,6",
                                                                     "m:6,2,200,5,3,2,5,0x0a000005,1,4"}));
    EXPECT_EQ(table("sim:ntp"), "1;1;10.0.0.1;4\n5;1;10.0.0.5;4\n");
    // The deleted server stays among the node rows, shown as destroyed, until the next read.
    const auto rows = t.getAll();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const FenkNtpServerEntry& r) { return r.index() == 3 && r.status() == 6; }),
              1);
    ASSERT_EQ(read(t), 0);
    EXPECT_EQ(t.getAll().size(), 2u);
    // A pending row that is not a deletion is simply dropped.
    const int six = t.add("6", "0", "10.0.0.6", "4", 150);
    EXPECT_TRUE(t.destroy(six));
    EXPECT_TRUE(t.pendingRows().empty());
    EXPECT_TRUE(t.del(t.getAll()[0].id));
    EXPECT_EQ(write(t), 0);
    EXPECT_TRUE(sentSince("m:6,2,200,5,3,").empty());
}

// Rows from the node (one numbered 100), from a node file and typed each have an id of their own, and
// get, destroy and del act on that row only.
TEST_F(NtpTableTest, EveryRowHasAnIdOfItsOwn) {
    const char* const kFile =
        "{INDEX:1 PREFERRED:0 ADDRESS:10.0.0.1 STATUS:1} {INDEX:2 PREFERRED:0 ADDRESS:10.0.0.2 STATUS:1} "
        "{INDEX:3 PREFERRED:0 ADDRESS:10.0.0.3 STATUS:1}";
    seed("sim:ntp", "100;0;10.0.0.100;1\n4;0;10.0.0.4;1\n");
    CCfgNTPTable t(kNtpDef, nullptr);
    ASSERT_EQ(read(t), 0);
    ASSERT_EQ(t.SetValueFromString(kFile), 1);
    const int typed = t.add("7", "0", "10.0.0.7", "1", 100);
    ASSERT_GT(typed, 0);
    const auto rows = t.getAll();
    ASSERT_EQ(rows.size(), 6u);
    std::vector<int> ids;
    for (const auto& r : rows) {
        EXPECT_NE(r.id, 0) << r.rowText();
        EXPECT_EQ(t.get(r.id).index(), r.index()) << r.rowText();
        ids.push_back(r.id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // Removing any one row leaves exactly the others.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        CCfgNTPTable u(kNtpDef, nullptr);
        ASSERT_EQ(read(u), 0);
        ASSERT_EQ(u.SetValueFromString(kFile), 1);
        ASSERT_GT(u.add("7", "0", "10.0.0.7", "1", 100), 0);
        const auto all = u.getAll();
        ASSERT_TRUE(u.destroy(all[k].id));
        std::vector<std::int32_t> left;
        for (const auto& r : u.getAll())
            if (r.status() != FenkNtpServerEntry::kStatusDelete) left.push_back(r.index());
        std::vector<std::int32_t> want;
        for (std::size_t j = 0; j < all.size(); ++j)
            if (j != k) want.push_back(all[j].index());
        std::sort(left.begin(), left.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(left, want) << "removed " << all[k].index();
    }
}

// A node server changed and then removed before a write is deleted on the node; Restore brings the
// node row back as read.
TEST_F(NtpTableTest, ChangedNodeRowThenRemovedIsDeletedOnTheNode) {
    seed("sim:ntp", kServers);
    CCfgNTPTable t(kNtpDef, nullptr);
    ASSERT_EQ(read(t), 0);
    const int three = t.getAll()[1].id;
    t.Save();
    ASSERT_TRUE(t.modify(three, "3", "1", "10.0.0.33", "2"));
    EXPECT_EQ(t.get(three).address(), 0x0A000021u);
    ASSERT_TRUE(t.modify(three, "3", "1", "10.0.0.34", "2"));
    ASSERT_EQ(t.getAll().size(), 2u);
    t.Restore();
    EXPECT_EQ(t.get(three).address(), 0x0A000003u);
    EXPECT_TRUE(t.pendingRows().empty());

    ASSERT_TRUE(t.modify(three, "3", "1", "10.0.0.33", "2"));
    ASSERT_TRUE(t.destroy(three));
    ASSERT_EQ(t.pendingRows().size(), 1u);
    EXPECT_EQ(t.pendingRows()[0].status(), FenkNtpServerEntry::kStatusDelete);
    EXPECT_EQ(t.pendingRows()[0].address(), 0x0A000003u);
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(sentSince("m:6,2,200,5,3,"), std::vector<std::string>{"m:6,2,200,5,3,3,3,0x0a000003,0,6"});
    EXPECT_EQ(table("sim:ntp"), "1;1;10.0.0.1;4\n");
}

// A list whose read was refused is read before a write: while the node refuses that read nothing is
// sent; once read, a new server on an index the node holds is refused, never sent over the node's.
TEST_F(NtpTableTest, AWriteIntoAListNotReadReadsItFirstAndReplacesNoServer) {
    seed("sim:ntp", "1;1;10.0.0.1;4\n");
    CCfgNTPTable t(kNtpDef, nullptr);
    node().injectFault("k:6,2,200,5,2,0", sim::Fault::RefuseIllegal);
    EXPECT_EQ(read(t), QEL_E_CFG_ILLEGAL_COMMAND);
    EXPECT_TRUE(t.RowsNotRead());
    EXPECT_EQ(t.RowsNotReadWhy(), "the node refused the read (illegal command)");
    ASSERT_NE(t.add("1", "0", "10.0.0.9", "1", 100), -1);
    ASSERT_NE(t.add("2", "0", "10.0.0.2", "1", 101), -1);
    sentSince();
    EXPECT_EQ(write(t), QEL_E_CFG_ILLEGAL_COMMAND);
    EXPECT_TRUE(sentSince("m:6,2,200,5,3,").empty());
    EXPECT_EQ(t.pendingRows().size(), 2u);
    EXPECT_EQ(table("sim:ntp"), "1;1;10.0.0.1;4\n");

    node().clearFaults();
    EXPECT_EQ(write(t), QEL_E_FAIL);
    EXPECT_EQ(sentSince("m:6,2,200,5,3,"), std::vector<std::string>{"m:6,2,200,5,3,0,2,0x0a000002,0,1"});
    EXPECT_FALSE(t.RowsNotRead());
    ASSERT_EQ(t.pendingRows().size(), 1u);
    EXPECT_EQ(t.pendingRows()[0].address(), 0x0A000009u);
    std::string why;
    t.GetErrorText(why);
    EXPECT_NE(why.find("10.0.0.1"), std::string::npos) << why;
    EXPECT_EQ(table("sim:ntp"), "1;1;10.0.0.1;4\n2;0;10.0.0.2;1\n");
}

// A server the user deletes frees its index within the same send, even when the list's last read
// was refused: a new server entered on that index goes in, unless the node kept the old one.
TEST_F(NtpTableTest, AServerDeletedAndEnteredAnewOnItsIndexAfterARefusedReread) {
    struct Case {
        const char* name;
        bool deleteRefused;
        long result;
        const char* nodeAfter;
    } cases[] = {
        {"deleted, then entered anew", false, 0, "1;1;10.0.0.1;4\n3;0;10.0.0.9;4\n"},
        {"the node refuses the delete", true, QEL_E_CFG_FUNCTIONAL_ERROR, "1;1;10.0.0.1;4\n3;0;10.0.0.3;4\n"},
    };
    for (const auto& k : cases) {
        seed("sim:ntp", kServers);
        CCfgNTPTable t(kNtpDef, nullptr);
        ASSERT_EQ(read(t), 0) << k.name;
        ASSERT_TRUE(t.destroy(t.getAll()[1].id)) << k.name;
        ASSERT_NE(t.add("3", "0", "10.0.0.9", "4", 5), -1) << k.name;
        node().injectFault("k:6,2,200,5,2,0", sim::Fault::RefuseFunctional, 1);
        EXPECT_LT(read(t), 0) << k.name;
        ASSERT_TRUE(t.RowsNotRead()) << k.name;
        if (k.deleteRefused) node().injectFault("m:6,2,200,5,3,3,3,", sim::Fault::RefuseFunctional, 1);
        const long r = write(t);
        if (k.result == 0)
            EXPECT_EQ(r, 0) << k.name;
        else
            EXPECT_LT(r, 0) << k.name;
        EXPECT_EQ(table("sim:ntp"), k.nodeAfter) << k.name;
        node().clearFaults();
    }
}

// A server modified with nothing changed, or edited and edited back, is no change: the send leaves
// it; one edited for real is set.
TEST_F(NtpTableTest, AServerEditedBackIsNotSent) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> edits;  // preferred flag and address, in turn
        std::vector<std::string> sent;
        const char* nodeAfter;
    } cases[] = {
        {"modified, nothing changed", {{"0", "10.0.0.3"}}, {}, kServers},
        {"edited back", {{"1", "10.0.0.33"}, {"0", "10.0.0.3"}}, {}, kServers},
        {"edited", {{"1", "10.0.0.33"}, {"0", "10.0.0.4"}}, {"m:6,2,200,5,3,3,3,0x0a000004,0,4"},
         "1;1;10.0.0.1;4\n3;0;10.0.0.4;4\n"},
    };
    for (const auto& k : cases) {
        seed("sim:ntp", kServers);
        CCfgNTPTable t(kNtpDef, nullptr);
        ASSERT_EQ(read(t), 0) << k.name;
        const int three = t.getAll()[1].id;
        for (const auto& [preferred, address] : k.edits) ASSERT_TRUE(t.modify(three, "3", preferred, address, "4"));
        EXPECT_EQ(t.get(three).address(), cfgtables::IPTextToDWORD(k.edits.back().second)) << k.name;
        sentSince();
        EXPECT_EQ(write(t), 0) << k.name;
        EXPECT_EQ(sentSince("m:6,2,200,5,3,"), k.sent) << k.name;
        EXPECT_EQ(table("sim:ntp"), k.nodeAfter) << k.name;
        EXPECT_EQ(t.getAll().size(), 2u) << k.name;
    }
}

// A server removed and a new one set on its index: the node refuses the removal and takes the new
// server in place of the old one. The old server is gone, so no later write may delete the new one.
TEST_F(NtpTableTest, ARefusedRemovalOfAServerReplacedOnItsIndexDeletesNothingLater) {
    seed("sim:ntp", kServers);
    CCfgNTPTable t(kNtpDef, nullptr);
    ASSERT_EQ(read(t), 0);
    ASSERT_TRUE(t.destroy(t.getAll()[0].id));  // the node's server 1
    ASSERT_GT(t.add("1", "0", "10.0.0.9", "1", 100), 0);
    node().injectFault("m:6,2,200,5,3,1,1,", sim::Fault::RefuseRights, 1);
    EXPECT_EQ(write(t), QEL_E_CFG_MISSING_RIGHTS);
    EXPECT_EQ(table("sim:ntp"), "1;0;10.0.0.9;1\n3;0;10.0.0.3;4\n");
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_TRUE(sentSince("m:6,2,200,5,3,").empty());
    EXPECT_EQ(table("sim:ntp"), "1;0;10.0.0.9;1\n3;0;10.0.0.3;4\n");
    ASSERT_EQ(read(t), 0);
    EXPECT_EQ(t.getAll().size(), 2u);
}

// The node deletes a server but the answer is lost, and the link's repeat is refused as the server
// is gone: no failure, and no later OK deletes anything on that index.
TEST_F(NtpTableTest, ADeletionWhoseAnswerWasLostIsJudgedByTheNodesList) {
    testsupport::ScopedFakeClock clock;
    seed("sim:ntp", kServers);
    CCfgNTPTable t(kNtpDef, nullptr);
    ASSERT_EQ(read(t), 0);
    ASSERT_TRUE(t.destroy(t.getAll()[1].id));  // the node's server 3
    node().injectFault("m:6,2,200,5,3,3,3,", sim::Fault::AnswerLost, 1);
    EXPECT_EQ(write(t), 0);
    EXPECT_TRUE(t.pendingRows().empty());
    EXPECT_EQ(table("sim:ntp"), "1;1;10.0.0.1;4\n");
}

// A server the user deletes and enters again as the node holds it (anew, or by modifying the deleted
// row) is no change: the node keeps it, whatever it does with sets. One entered with another address
// replaces it.
TEST_F(NtpTableTest, AServerDeletedAndEnteredAgainAsItWasIsNotSent) {
    const std::string one = "1;1;10.0.0.1;2\n", three = "3;0;10.0.0.3;1\n";
    const std::string deleteThree = "m:6,2,200,5,3,3,3,0x0a000003,0,6",
                      setOther = "m:6,2,200,5,3,0,3,0x0a000009,0,1";
    enum class Node { Answers, RefusesTheSet, Silent };
    auto deleteAndEnter = [](const char* address) {
        return [address](CCfgNTPTable& t, int id) {
            t.destroy(id);
            t.add("3", "0", address, "1", 100);
        };
    };
    struct Case {
        const char* name;
        std::function<void(CCfgNTPTable&, int)> edit;  // on the node's server 3
        Node node;
        std::vector<std::string> sent;
        std::string nodeAfter;
        std::size_t pendingAfter;
    } cases[] = {
        {"deleted, entered again",
         [](CCfgNTPTable& t, int id) {
             t.destroy(id);
             EXPECT_EQ(t.add("3", "0", "10.0.0.3", "1", 100), id);
         },
         Node::Answers,
         {},
         one + three,
         0},
        {"deleted, entered again, the node refuses the set",
         deleteAndEnter("10.0.0.3"),
         Node::RefusesTheSet,
         {},
         one + three,
         0},
        {"deleted, entered again, the node silent",
         deleteAndEnter("10.0.0.3"),
         Node::Silent,
         {},
         one + three,
         0},
        {"deleted, modified back",
         [](CCfgNTPTable& t, int id) {
             t.destroy(id);
             EXPECT_TRUE(t.modify(id, "3", "0", "10.0.0.3", "1"));
         },
         Node::Answers,
         {},
         one + three,
         0},
        {"modified, deleted, entered again",
         [](CCfgNTPTable& t, int id) {
             t.modify(id, "3", "1", "10.0.0.33", "2");
             t.destroy(id);
             t.add("3", "0", "10.0.0.3", "1", 100);
         },
         Node::Answers,
         {},
         one + three,
         0},
        {"deleted, entered with another address",
         deleteAndEnter("10.0.0.9"),
         Node::Answers,
         {deleteThree, setOther},
         one + "3;0;10.0.0.9;1\n",
         0},
        {"deleted, entered with another address, the node refuses the set",
         deleteAndEnter("10.0.0.9"),
         Node::RefusesTheSet,
         {deleteThree, setOther},
         one,
         1},
    };
    testsupport::ScopedFakeClock clock;
    for (const auto& k : cases) {
        seed("sim:ntp", one + three);
        CCfgNTPTable t(kNtpDef, nullptr);
        ASSERT_EQ(read(t), 0) << k.name;
        k.edit(t, t.getAll()[1].id);
        if (k.node == Node::RefusesTheSet)
            node().injectFault("m:6,2,200,5,3,0,3,", sim::Fault::RefuseFunctional);
        if (k.node == Node::Silent) node().injectFault("", sim::Fault::Silence);
        sentSince();
        const long r = write(t);
        if (k.pendingAfter == 0)
            EXPECT_EQ(r, 0) << k.name;
        else
            EXPECT_LT(r, 0) << k.name;
        EXPECT_EQ(sentSince("m:6,2,200,5,3,"), k.sent) << k.name;
        node().clearFaults();
        EXPECT_EQ(table("sim:ntp"), k.nodeAfter) << k.name;
        EXPECT_EQ(t.pendingRows().size(), k.pendingAfter) << k.name;
    }
}

// A node file saved with a server deletion not yet sent, or sent since, holds no row for that server:
// sent to another node it leaves that node's server on the index. A server the user enters with the
// status "destroyed" is the user's row and stays in the file.
TEST_F(NtpTableTest, AFileSavedWithADeletedServerDeletesNothingOnAnotherNode) {
    const std::string other = "3;1;10.0.0.7;1\n5;0;10.0.0.5;1\n";
    for (const bool sentFirst : {false, true}) {
        const char* name = sentFirst ? "deletion sent before the save" : "deletion not yet sent";
        seed("sim:ntp", "1;1;10.0.0.1;2\n3;0;10.0.0.3;1\n");
        CCfgNTPTable t(kNtpDef, nullptr);
        ASSERT_EQ(read(t), 0) << name;
        ASSERT_TRUE(t.destroy(t.getAll()[1].id)) << name;
        ASSERT_GT(t.add("6", "0", "10.0.0.6", "6", 100), 0) << name;
        if (sentFirst) ASSERT_EQ(write(t), 0) << name;
        std::string text;
        t.GetValueAsString(text);
        const std::string userRow = "{INDEX:6 PREFERRED:0 ADDRESS:10.0.0.6 STATUS:6}";
        const std::string serverOne = "{INDEX:1 PREFERRED:1 ADDRESS:10.0.0.1 STATUS:2}";
        EXPECT_EQ(text, sentFirst ? serverOne + " " + userRow : userRow + " " + serverOne) << name;

        CCfgNTPTable fromFile(kNtpDef, nullptr);
        ASSERT_EQ(fromFile.SetValueFromString(text), 1) << name;
        testsupport::SimLink second("pelta_single");
        second.node().setValue("sim:ntp", other);
        second.node().clearReceived();
        EXPECT_EQ(fromFile.WriteIntoNode(&second.core(), m_buffer, sizeof m_buffer, 0), 0) << name;
        EXPECT_EQ(second.node().value("sim:ntp").value_or(""), other + "1;1;10.0.0.1;2\n") << name;
        for (const auto& sent : second.node().received())
            EXPECT_EQ(sent.find("m:6,2,200,5,3,0,3,"), std::string::npos) << name << ": " << sent;
    }
}

TEST_F(NtpTableTest, RefusedRowStaysPendingAndTextRoundTrip) {
    CCfgNTPTable t(kNtpDef, nullptr);
    t.add("1", "1", "10.0.0.1", "4", 1);
    t.add("2", "0", "10.0.0.2", "4", 2);
    t.add("3", "0", "10.0.0.3", "4", 150);
    node().injectFault("m:6,2,200,5,3,2,", sim::Fault::RefuseRights, 1);
    EXPECT_EQ(write(t), QEL_E_CFG_MISSING_RIGHTS);
    ASSERT_EQ(t.pendingRows().size(), 1u);
    EXPECT_EQ(t.pendingRows()[0].slot, 2);
    EXPECT_EQ(table("sim:ntp"), "1;1;10.0.0.1;4\n3;0;10.0.0.3;4\n");
    std::string text;
    t.GetValueAsString(text);
    EXPECT_EQ(
        text,
        "{INDEX:2 PREFERRED:0 ADDRESS:10.0.0.2 STATUS:4} {INDEX:1 PREFERRED:1 ADDRESS:10.0.0.1 STATUS:4} "
        "{INDEX:3 PREFERRED:0 ADDRESS:10.0.0.3 STATUS:4}");
    CCfgNTPTable fromFile(kNtpDef, nullptr);
    EXPECT_EQ(fromFile.SetValueFromString(text), 1);
    EXPECT_EQ(fromFile.pendingRows().size(), 3u);
    EXPECT_EQ(fromFile.pendingRows()[2].slot, 0);
    testsupport::SimLink other("pelta_single");
    EXPECT_EQ(fromFile.WriteIntoNode(&other.core(), m_buffer, sizeof m_buffer, 0), 0);
    EXPECT_EQ(other.node().value("sim:ntp").value_or(""), "2;0;10.0.0.2;4\n1;1;10.0.0.1;4\n3;0;10.0.0.3;4\n");
}

}  // namespace
