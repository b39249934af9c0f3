/*
 * Drives CCfgRoutingTable and CCfgDynamicRoutingTable against a simulated node, then compares the
 * rows the item shows, the commands sent and the node's own table. A static table is read, edited
 * in memory with add and del, and sent with write, which sends removals, then adds, then reads the
 * table back. After k:6,2,200,1,3, a 0 reads, a 1 with three addresses adds, and a 2 with a number
 * removes. The dynamic table is read in pages, with the page number ending the command. Faults and
 * raw answers outlive a single command, so tests that loop over cases reset them.
 */
#include <algorithm>
#include <atomic>
#include <functional>

#include "CfgItems/tables/RoutingTable.h"
#include "TableFixture.h"
#include "ovra/OvraResults.h"
#include "support/core/ScopedFakeClock.h"

namespace {

constexpr unsigned kStaticDef = 20425, kDynamicDef = 20548;
// One route a line: number, destination, mask, next hop. The numbers are the node's own, and the
// tests pass them to del.
const char* const kTwoRoutes = "1;10.0.0.0;255.0.0.0;10.0.0.1\n2;192.168.1.0;255.255.255.0;192.168.1.254\n";

class RoutingTableTest : public TableFixture {};

// An edit made before the first read survives it: the read replaces the rows that came from the
// node and leaves the pending row, which is listed after them.
TEST_F(RoutingTableTest, ReadReplacesNodeRowsAndKeepsPendingEdits) {
    seed("sim:routes", kTwoRoutes);
    CCfgRoutingTable t(kStaticDef, nullptr);
    // Rows entered in the item are numbered from 1001, which keeps them apart from the small
    // numbers the node hands out here.
    EXPECT_EQ(t.add("172.16.0.0", "255.255.0.0", "172.16.0.1"), 1001);
    EXPECT_EQ(read(t), 0);
    // The status is 1 after a read that succeeded; the dynamic tests expect 0 when the read fails.
    EXPECT_EQ(t.GetStatusBits(), 1u);
    const auto rows = t.getAll();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].index, 1);
    EXPECT_EQ(rows[0].destination, 0x0A000000u);
    EXPECT_EQ(rows[1].nextHop, 0xC0A801FEu);
    EXPECT_EQ(rows[2].index, 1001);
    EXPECT_EQ(sentSince("k:6,2,200,1,3,0").size(), 1u);
}

// A row takes 19 bytes of the answer and 0d ends it, so 19 * 2 + 6 = 44 bytes give two rows and
// the 6 left over are dropped. An answer with nothing but the terminator is a valid empty table,
// while a refusal or an answer too long for the buffer is an error.
TEST_F(RoutingTableTest, ReadAnswersOfEveryShape) {
    struct Case {
        const char* name;
        std::string hex;  // empty: the node refuses with '#'
        long result;
        std::size_t rows;
    } cases[] = {
        {"terminator only", "0d", 0, 0},
        {"one row", hexOf(19) + "0d", 0, 1},
        {"two rows and a stray tail", hexOf(19 * 2 + 6) + "0d", 0, 2},
        {"refused", "", QEL_E_CFG_FUNCTIONAL_ERROR, 2},
        {"longer than the buffer", hexOf(4200), QEL_E_CFG_COMMAND_FAILED, 2},
    };
    for (const auto& c : cases) {
        seed("sim:routes", kTwoRoutes);
        CCfgRoutingTable t(kStaticDef, nullptr);
        ASSERT_EQ(read(t), 0);  // two rows on the node first
        // Set up after the first read, so that the second read is the one that meets it.
        if (c.hex.empty())
            node().injectFault("k:6,2,200,1,3,0", sim::Fault::RefuseFunctional, 1);
        else
            rawAnswer("k:6,2,200,1,3,0", c.hex);
        EXPECT_EQ(read(t), c.result) << c.name;
        // The failed reads still show the two rows of the first read, whereas the terminator alone
        // empties the table.
        EXPECT_EQ(t.getAll().size(), c.rows) << c.name;
        node().clearFaults();
        // An empty raw answer lifts the override. Without this the next case's first read would
        // get these bytes instead of the seeded routes.
        rawAnswer("k:6,2,200,1,3,0", "");
    }
}

TEST_F(RoutingTableTest, AddDelAndGet) {
    seed("sim:routes", kTwoRoutes);
    CCfgRoutingTable t(kStaticDef, nullptr);
    ASSERT_EQ(read(t), 0);
    // An empty mask is refused with -1 and uses up no number, as the next add still gets 1001.
    EXPECT_EQ(t.add("1.1.1.0", "", "1.1.1.1"), -1);
    EXPECT_EQ(t.add("1.1.1.0", "255.255.255.0", "1.1.1.1"), 1001);
    EXPECT_EQ(t.add("1.1.2.0", "255.255.255.0", "1.1.2.1"), 1002);
    EXPECT_EQ(t.get(1002).destination, 0x01010200u);
    // An unknown number yields a row with index 0xFFFF, so the index tells whether the row was
    // found.
    EXPECT_EQ(t.get(77).index, 0xFFFF);
    EXPECT_TRUE(t.del(1));
    // Route 1 came from the node, so it is kept in the removal list until a send has taken it off
    // there.
    EXPECT_EQ(t.removedRows().size(), 1u);
    EXPECT_TRUE(t.del(1001));
    EXPECT_EQ(t.removedRows().size(), 1u);  // an added row leaves nothing to remove
    EXPECT_FALSE(t.del(1001));
}

// Three adds shrink to one command, since one route is already on the node and another was entered
// twice. The removal of 2 goes first, which frees that number for the new route.
TEST_F(RoutingTableTest, WriteDropsDuplicatesAndSendsRemovalsFirst) {
    seed("sim:routes", kTwoRoutes);
    CCfgRoutingTable t(kStaticDef, nullptr);
    ASSERT_EQ(read(t), 0);
    t.add("10.0.0.0", "255.0.0.0", "10.0.0.1");  // already on the node
    t.add("1.1.1.0", "255.255.255.0", "1.1.1.1");
    t.add("1.1.1.0", "255.255.255.0", "1.1.1.1");  // twice
    t.del(2);
    // Without a prefix the call just discards what has been sent so far, here the read, so the
    // check below sees the commands of write alone.
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(sentSince("k:6,2,200,1,3,"),
              (std::vector<std::string>{"k:6,2,200,1,3,2,2", "k:6,2,200,1,3,1,0x1010100,0xffffff00,0x1010101",
                                        "k:6,2,200,1,3,0"}));
    EXPECT_TRUE(t.addedRows().empty());
    EXPECT_TRUE(t.removedRows().empty());
    EXPECT_EQ(t.getAll().size(), 2u);
    EXPECT_EQ(table("sim:routes"), "1;10.0.0.0;255.0.0.0;10.0.0.1\n2;1.1.1.0;255.255.255.0;1.1.1.1\n");
}

// Finds a route by destination, because its number changes from 1001 or above to the node's once a
// send has read the table back. Gives 0xFFFF when no row matches.
std::uint16_t numberOf(const CCfgRoutingTable& t, std::uint32_t destination) {
    for (const auto& r : t.getAll())
        if (r.destination == destination) return r.index;
    return 0xFFFF;
}

TEST_F(RoutingTableTest, AddedRoutesTakeTheNodesNumbers) {
    // The node gives the first new route number 2, the free one.
    const std::string routes = "1;10.0.0.0;255.0.0.0;10.0.0.1\n3;192.168.1.0;255.255.255.0;192.168.1.254\n";
    seed("sim:routes", routes);
    CCfgRoutingTable t(kStaticDef, nullptr);
    ASSERT_EQ(read(t), 0);
    EXPECT_EQ(t.add("1.1.1.0", "255.255.255.0", "1.1.1.1"), 1001);
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(numberOf(t, 0x01010100u), 2);
    // The route was entered as 1001 but is now known as 2, so del has to be given the node's
    // number.
    ASSERT_TRUE(t.del(2));
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_EQ(sentSince("k:6,2,200,1,3,2,"), std::vector<std::string>{"k:6,2,200,1,3,2,2"});
    EXPECT_EQ(table("sim:routes"), routes);
    EXPECT_TRUE(t.removedRows().empty());

    // The table read after the add fails: the route keeps the item's number until its removal
    // finds the node's by its addresses.
    EXPECT_EQ(t.add("1.1.2.0", "255.255.255.0", "1.1.2.1"), 1002);
    node().injectFault("k:6,2,200,1,3,0", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(write(t), QEL_E_CFG_FUNCTIONAL_ERROR);
    // The add itself was answered, so the row is no longer pending even though write reports the
    // failed read. Left pending, it could be sent a second time.
    EXPECT_TRUE(t.addedRows().empty());
    ASSERT_TRUE(t.del(1002));
    sentSince();
    EXPECT_EQ(write(t), 0);
    // The item only knew the route as 1002, yet the command carries 2, the number the node gave
    // it.
    EXPECT_EQ(sentSince("k:6,2,200,1,3,2,"), std::vector<std::string>{"k:6,2,200,1,3,2,2"});
    EXPECT_EQ(table("sim:routes"), routes);
}

// A removal counts as done when the route is gone from the node, not when the node answers done.
// In both cases write reports an error and the route stays in the removal list for the next send.
TEST_F(RoutingTableTest, RemovalTheNodeDoesNotCarryOutFails) {
    struct Case {
        const char* name;
        bool refused;  // else the node answers done and keeps the route
    } cases[] = {{"refused", true}, {"answered done, route kept", false}};
    for (const auto& c : cases) {
        seed("sim:routes", kTwoRoutes);
        CCfgRoutingTable t(kStaticDef, nullptr);
        ASSERT_EQ(read(t), 0);
        ASSERT_TRUE(t.del(2));
        if (c.refused)
            node().injectFault("k:6,2,200,1,3,2,2", sim::Fault::RefuseFunctional, 1);
        else
            rawAnswer("k:6,2,200,1,3,2,2", "0d");
        EXPECT_EQ(write(t), QEL_E_CFG_FUNCTIONAL_ERROR) << c.name;
        // Still to be removed, and not shown as the node's.
        ASSERT_EQ(t.removedRows().size(), 1u) << c.name;
        EXPECT_EQ(t.removedRows()[0].index, 2) << c.name;
        EXPECT_EQ(t.getAll().size(), 1u) << c.name;
        EXPECT_EQ(table("sim:routes"), kTwoRoutes) << c.name;
        // Lifts the raw answer of the second case. In the first case the fault was set for one
        // command and is already used up.
        rawAnswer("k:6,2,200,1,3,2,2", "");
        EXPECT_EQ(write(t), 0) << c.name;
        EXPECT_TRUE(t.removedRows().empty()) << c.name;
        EXPECT_EQ(table("sim:routes"), "1;10.0.0.0;255.0.0.0;10.0.0.1\n") << c.name;
    }
    // A number the node does not hold is refused.
    seed("sim:routes", kTwoRoutes);
    base::Result refused{};
    // Sent past the item, straight to the node: 1001 is an item number, which the node's table
    // does not contain.
    m_sim.send("k:6,2,200,1,3,2,1001", &refused);
    EXPECT_EQ(refused, ovra::kFunctionalError);
}

// The node numbers a new route with its lowest free number, so a route entered in the send that
// removes another can take the removed one's number; a route removed and entered again as it was is
// left where it is.
TEST_F(RoutingTableTest, RouteRemovedAndEnteredAgainInOneSend) {
    const char* const a = "10.0.0.0;255.0.0.0;10.0.0.1";
    const char* const b = "192.168.1.0;255.255.255.0;192.168.1.254";
    const char* const c = "172.16.0.0;255.255.0.0;172.16.0.1";
    const char* const d = "1.1.1.0;255.255.255.0;1.1.1.1";
    // Builds the node's table as text in the order given, not sorted by number. The node appends a
    // new route, so d under the freed number 2 is expected after c, as 1, 3, 2.
    auto rowsOf = [](std::vector<std::pair<int, const char*>> list) {
        std::string s;
        for (const auto& [n, r] : list) s += std::to_string(n) + ";" + r + "\n";
        return s;
    };
    auto addB = [](CCfgRoutingTable& t) { t.add("192.168.1.0", "255.255.255.0", "192.168.1.254"); };
    auto addDInsteadOfB = [](CCfgRoutingTable& t) {
        t.del(2);
        t.add("1.1.1.0", "255.255.255.0", "1.1.1.1");
    };
    // How the node treats the first send. RefusesRemoval answers with an error, KeepsRemoved
    // answers done without removing anything, and Silent leaves reads, adds and removals
    // unanswered.
    enum class Node { Answers, RefusesRemoval, KeepsRemoved, Silent };
    struct Case {
        // When the removal fails, number 2 is still taken, so d gets 4 and the node holds both b
        // and d until the second send removes 2. With a silent node d keeps 1001 in the window and
        // gets 2 on the second send. In the node file case b is 1002, as the file's rows are
        // numbered like entered ones; c is not in the file but stays on the node.
        const char* name;
        bool fromFile;  // the rows come from a node file, not a read
        std::function<void(CCfgRoutingTable&)> edit;
        Node node;
        long result;
        std::string nodeAfter;       // after the first send
        std::string shownAfter;      // number:destination of each row the window shows
        std::size_t removalsLeft;
        std::string nodeAtLast;      // after a second send with the node answering
    } cases[] = {
        {"removed and entered again", false,
         [&](CCfgRoutingTable& t) {
             t.del(2);
             addB(t);
         },
         Node::Answers, 0, rowsOf({{1, a}, {2, b}, {3, c}}), "1:10.0.0.0 3:172.16.0.0 2:192.168.1.0", 0,
         rowsOf({{1, a}, {2, b}, {3, c}})},
        {"removed, another route takes its number", false,
         [](CCfgRoutingTable& t) {
             t.del(2);
             t.add("1.1.1.0", "255.255.255.0", "1.1.1.1");
         },
         Node::Answers, 0, rowsOf({{1, a}, {3, c}, {2, d}}), "1:10.0.0.0 3:172.16.0.0 2:1.1.1.0", 0,
         rowsOf({{1, a}, {3, c}, {2, d}})},
        {"two removed, one entered again", false,
         [&](CCfgRoutingTable& t) {
             t.del(2);
             t.del(3);
             addB(t);
         },
         Node::Answers, 0, rowsOf({{1, a}, {2, b}}), "1:10.0.0.0 2:192.168.1.0", 0, rowsOf({{1, a}, {2, b}})},
        {"node file, row removed and entered again", true,
         [&](CCfgRoutingTable& t) {
             t.del(1002);
             addB(t);
         },
         Node::Answers, 0, rowsOf({{1, a}, {2, b}, {3, c}}), "1:10.0.0.0 2:192.168.1.0 3:172.16.0.0", 0,
         rowsOf({{1, a}, {2, b}, {3, c}})},
        {"node refuses the removal", false, addDInsteadOfB, Node::RefusesRemoval, QEL_E_CFG_FUNCTIONAL_ERROR,
         rowsOf({{1, a}, {2, b}, {3, c}, {4, d}}), "1:10.0.0.0 3:172.16.0.0 4:1.1.1.0", 1,
         rowsOf({{1, a}, {3, c}, {4, d}})},
        {"node answers done but keeps the route", false, addDInsteadOfB, Node::KeepsRemoved,
         QEL_E_CFG_FUNCTIONAL_ERROR, rowsOf({{1, a}, {2, b}, {3, c}, {4, d}}),
         "1:10.0.0.0 3:172.16.0.0 4:1.1.1.0", 1, rowsOf({{1, a}, {3, c}, {4, d}})},
        {"silent node", false, addDInsteadOfB, Node::Silent, -1, rowsOf({{1, a}, {2, b}, {3, c}}),
         "1:10.0.0.0 3:172.16.0.0 1001:1.1.1.0", 1, rowsOf({{1, a}, {3, c}, {2, d}})},
    };
    // Covers all the cases, as the silent one has write waiting for answers that do not come.
    testsupport::ScopedFakeClock clock;
    for (const auto& k : cases) {
        seed("sim:routes", rowsOf({{1, a}, {2, b}, {3, c}}));
        CCfgRoutingTable t(kStaticDef, nullptr);
        if (k.fromFile)
            ASSERT_EQ(t.SetValueFromString("{10.0.0.0 255.0.0.0 10.0.0.1} {192.168.1.0 255.255.255.0 192.168.1.254}"),
                      1);
        else
            ASSERT_EQ(read(t), 0) << k.name;
        k.edit(t);
        // The command is cut off before the number, so the fault meets whichever removal comes
        // first, and just once.
        if (k.node == Node::RefusesRemoval) node().injectFault("k:6,2,200,1,3,2,", sim::Fault::RefuseFunctional, 1);
        if (k.node == Node::KeepsRemoved) rawAnswer("k:6,2,200,1,3,2,2", "0d");
        // No count is given here: the silence has to last through the whole first send, until
        // clearFaults.
        if (k.node == Node::Silent) node().injectFault("k:6,2,200,1,3,", sim::Fault::Silence);
        const long r = write(t);
        // In the table -1 stands for any negative result, not for that exact value.
        if (k.result == -1)
            EXPECT_LT(r, 0) << k.name;
        else
            EXPECT_EQ(r, k.result) << k.name;
        EXPECT_EQ(table("sim:routes"), k.nodeAfter) << k.name;
        // Rows are joined in the order getAll gives them, so the comparison checks order as well
        // as numbers. A route entered again moves to the end, as in 1, 3, 2.
        std::string shown;
        for (const auto& row : t.getAll())
            shown += (shown.empty() ? "" : " ") + std::to_string(row.index) + ":" +
                     cfgtables::DWORDToIPText(row.destination);
        EXPECT_EQ(shown, k.shownAfter) << k.name;
        EXPECT_EQ(t.removedRows().size(), k.removalsLeft) << k.name;
        node().clearFaults();
        rawAnswer("k:6,2,200,1,3,2,2", "");
        // The next send carries what is left, and the one after it nothing.
        EXPECT_EQ(write(t), 0) << k.name;
        EXPECT_EQ(table("sim:routes"), k.nodeAtLast) << k.name;
        EXPECT_TRUE(t.removedRows().empty()) << k.name;
        EXPECT_TRUE(t.addedRows().empty()) << k.name;
        // Each route in the node's text ends with a newline, so counting newlines gives the rows
        // the item should show.
        EXPECT_EQ(static_cast<long>(t.getAll().size()), std::count(k.nodeAtLast.begin(), k.nodeAtLast.end(), '\n'))
            << k.name;
        // Both lists are empty by now, so a third send must not add or remove anything.
        sentSince();
        EXPECT_EQ(write(t), 0) << k.name;
        for (const auto& sent : sentSince("k:6,2,200,1,3,"))
            EXPECT_EQ(sent, "k:6,2,200,1,3,0") << k.name;  // a read at most
        EXPECT_EQ(table("sim:routes"), k.nodeAtLast) << k.name;
    }
}

// A route the user removes and enters again as it was is no change: the node keeps it under its
// number, whatever it does with adds. One entered again with another next hop replaces it.
TEST_F(RoutingTableTest, ARouteRemovedAndEnteredAgainAsItWasIsNotSent) {
    const std::string a = "1;10.0.0.0;255.0.0.0;10.0.0.1\n",
                      b = "2;192.168.1.0;255.255.255.0;192.168.1.254\n",
                      c = "3;172.16.0.0;255.255.0.0;172.16.0.1\n";
    const std::string removeB = "k:6,2,200,1,3,2,2",
                      addOther = "k:6,2,200,1,3,1,0xc0a80100,0xffffff00,0xc0a801fd";
    // Entered as it was, the route causes no add or removal, so even a node that refuses adds or
    // stays silent gives result 0. With another next hop it is a removal and an add; if the add is
    // refused the removal has already happened, and the node is left with a and c.
    const EnteredAgain cases[] = {
        {"entered again as it was", true, Adds::Answered, 0, {}, a + b + c, 0},
        {"entered again, the node refuses adds", true, Adds::Refused, 0, {}, a + b + c, 0},
        {"entered again, the node silent", true, Adds::Silent, 0, {}, a + b + c, 0},
        {"entered with another next hop",
         false,
         Adds::Answered,
         0,
         {removeB, addOther},
         a + c + "2;192.168.1.0;255.255.255.0;192.168.1.253\n",
         0},
        {"entered with another next hop, the node refuses adds",
         false,
         Adds::Refused,
         QEL_E_CFG_FUNCTIONAL_ERROR,
         {removeB, addOther},
         a + c,
         1},
    };
    testsupport::ScopedFakeClock clock;
    for (const auto& k : cases) {
        CCfgRoutingTable t(kStaticDef, nullptr);
        // The flag given to the lambda picks the next hop: .254 restores route 2 exactly, .253
        // makes it a different route.
        removeEnterAgainAndSend(
            k, t, "sim:routes", a + b + c, "k:6,2,200,1,3,", 2, [](CCfgRoutingTable& t, bool asItWas) {
                return t.add("192.168.1.0", "255.255.255.0", asItWas ? "192.168.1.254" : "192.168.1.253");
            });
    }
}

// The node adds a route again when the add comes twice: an add whose answer was lost is judged by the
// node's table, read at once or before the next add, and the node holds the route exactly once.
TEST_F(RoutingTableTest, AnAddWhoseAnswerWasLostLeavesTheRouteOnTheNodeOnce) {
    const std::string a = "1;10.0.0.0;255.0.0.0;10.0.0.1\n",
                      ab = a + "2;192.168.1.0;255.255.255.0;192.168.1.254\n";
    enum { kRead, kFile, kRemovedFirst };  // the route entered after the removal of the route numbered 2
    // The first flag says whether the node took the add, the second whether the table read that
    // would settle it fails too. When the add was not taken, sending it once more is right; when
    // it was, a repeat would leave the route there twice.
    const LostAddCase cases[] = {
        {"taken, answer lost", kRead, true, false},
        {"taken, answer lost, table not given", kRead, true, true},
        {"not taken, no answer: sent once more", kRead, false, false},
        {"another route removed first, answer lost", kRemovedFirst, true, false},
        {"node file, answer lost", kFile, true, false},
        {"node file, answer lost, table not given", kFile, true, true},
    };
    testsupport::ScopedFakeClock clock;
    for (const auto& k : cases) {
        // The route to be removed holds number 2, so once it is gone the new one gets 2 and the
        // node ends with the same text, ab, as in the other cases.
        seed("sim:routes", k.variant == kRemovedFirst ? a + "2;172.16.0.0;255.255.0.0;172.16.0.1\n" : a);
        CCfgRoutingTable t(kStaticDef, nullptr);
        if (k.variant == kFile)
            ASSERT_EQ(t.SetValueFromString(
                          "{10.0.0.0 255.0.0.0 10.0.0.1} {192.168.1.0 255.255.255.0 192.168.1.254}"),
                      1);
        else
            ASSERT_EQ(read(t), 0) << k.name;
        if (k.variant == kRemovedFirst) ASSERT_TRUE(t.del(2)) << k.name;
        // The node file already brought this route in as a pending row, so entering it again would
        // be a duplicate.
        if (k.variant != kFile) t.add("192.168.1.0", "255.255.255.0", "192.168.1.254");
        // A node file's send reads the table first.
        sendLosingTheAdd(t, k, "k:6,2,200,1,3,1,", "k:6,2,200,1,3,0", k.variant == kFile ? 1 : 0,
                         "sim:routes", ab, [&] { return t.addedRows().size(); });
        // The item must not show the route twice either, once as pending and once as read from the
        // node.
        EXPECT_EQ(t.getAll().size(), 2u) << k.name;
    }
}

// The user's Cancel ends the wait for an add the node took: the route may be on the node, so the next
// send reads the node's table before it adds the route again, and the node holds it once.
TEST_F(RoutingTableTest, AnAddWhoseWaitWasCancelledIsLookedForBeforeItIsSentAgain) {
    testsupport::ScopedFakeClock clock;
    const std::string a = "1;10.0.0.0;255.0.0.0;10.0.0.1\n", ab = a + "2;192.168.1.0;255.255.255.0;192.168.1.254\n";
    seed("sim:routes", a);
    CCfgRoutingTable t(kStaticDef, nullptr);
    ASSERT_EQ(read(t), 0);
    t.add("192.168.1.0", "255.255.255.0", "192.168.1.254");
    std::atomic<bool> goOn{true};
    node().injectFault("k:6,2,200,1,3,1,", sim::Fault::AnswerLost, 1);
    // The hook runs at points within a send. It clears the flag once the node has received the
    // add, so the cancel falls between the node taking the route and the item hearing of it.
    m_sim.setBetween([&](testsupport::SimLink::Moment m) {
        const auto got = node().received();
        if (m == testsupport::SimLink::Moment::AfterNode && !got.empty() && got.back().rfind("k:6,2,200,1,3,1,", 0) == 0)
            goOn = false;
    });
    {
        // The scope must end before the second write, because goOn stays false from here on.
        ovra::CancelScope cancel(&goOn);
        EXPECT_LT(write(t), 0);
    }
    m_sim.setBetween({});
    // The node has the route although write failed, and the row below is still pending. That is
    // the state in which a blind resend would add it twice.
    ASSERT_EQ(table("sim:routes"), ab);
    EXPECT_EQ(t.addedRows().size(), 1u);
    sentSince();
    EXPECT_EQ(write(t), 0);
    // The second write finds the route in the node's table and settles the pending row without an
    // add.
    EXPECT_TRUE(sentSince("k:6,2,200,1,3,1,").empty());
    EXPECT_EQ(table("sim:routes"), ab);
    EXPECT_TRUE(t.addedRows().empty());
    EXPECT_EQ(t.getAll().size(), 2u);
}

// The node removes a route but the answer is lost, and the link's repeat is refused as the number is
// gone; a route added in the same send takes that number. The removal is done: it is no failure, and no
// later send removes the new route with it.
TEST_F(RoutingTableTest, ARemovalWhoseAnswerWasLostRemovesNothingLater) {
    testsupport::ScopedFakeClock clock;
    seed("sim:routes", kTwoRoutes);
    CCfgRoutingTable t(kStaticDef, nullptr);
    ASSERT_EQ(read(t), 0);
    ASSERT_TRUE(t.del(2));
    t.add("1.1.1.0", "255.255.255.0", "1.1.1.1");
    // The node carries out the removal and just the answer is lost, so the repeat names a number
    // that no longer exists.
    node().injectFault("k:6,2,200,1,3,2,2", sim::Fault::AnswerLost, 1);
    const std::string after = "1;10.0.0.0;255.0.0.0;10.0.0.1\n2;1.1.1.0;255.255.255.0;1.1.1.1\n";
    EXPECT_EQ(write(t), 0);
    ASSERT_EQ(table("sim:routes"), after);
    // If the removal stayed listed, the next send would remove number 2, which now belongs to
    // 1.1.1.0.
    EXPECT_TRUE(t.removedRows().empty());
    EXPECT_EQ(t.getAll().size(), 2u);
    sentSince();
    EXPECT_EQ(write(t), 0);
    EXPECT_TRUE(sentSince("k:6,2,200,1,3,2,").empty());
    EXPECT_EQ(table("sim:routes"), after);
}

TEST_F(RoutingTableTest, RefusedAddStaysPendingAndIsReported) {
    CCfgRoutingTable t(kStaticDef, nullptr);
    t.add("1.0.0.0", "255.0.0.0", "1.0.0.1");
    t.add("2.0.0.0", "255.0.0.0", "2.0.0.1");
    t.add("3.0.0.0", "255.0.0.0", "3.0.0.1");
    node().injectFault("k:6,2,200,1,3,1,0x2000000", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(write(t), QEL_E_CFG_FUNCTIONAL_ERROR);
    // One refusal does not stop the send: the third route is still added and just the refused row
    // stays pending.
    ASSERT_EQ(t.addedRows().size(), 1u);
    EXPECT_EQ(t.addedRows()[0].destination, 0x02000000u);
    EXPECT_EQ(t.getAll().size(), 3u);
    EXPECT_EQ(write(t), 0);  // the retry sends only the failed row
    // Three adds in the first send and one in the retry, as the log has not been emptied in
    // between.
    EXPECT_EQ(sentSince("k:6,2,200,1,3,1,").size(), 4u);
    EXPECT_TRUE(t.addedRows().empty());
}

TEST_F(RoutingTableTest, TextRoundTripAndNodeFile) {
    seed("sim:routes", kTwoRoutes);
    CCfgRoutingTable t(kStaticDef, nullptr);
    ASSERT_EQ(read(t), 0);
    t.add("1.1.1.0", "255.255.255.0", "1.1.1.1");
    std::string text;
    t.GetValueAsString(text);
    EXPECT_EQ(text,
              "{1.1.1.0 255.255.255.0 1.1.1.1} {10.0.0.0 255.0.0.0 10.0.0.1} {192.168.1.0 255.255.255.0 "
              "192.168.1.254}");
    // A node file read into a fresh item on a node without routes.
    testsupport::SimLink other("pelta_single");
    CCfgRoutingTable fromFile(kStaticDef, nullptr);
    EXPECT_EQ(fromFile.SetValueFromString(text), 1);
    EXPECT_EQ(fromFile.addedRows().size(), 3u);
    // The result is still 1, but the short row is dropped, and the three rows of the earlier text
    // are gone because each new value replaces them.
    EXPECT_EQ(fromFile.SetValueFromString("{1.1.1.0 255.255.255.0}"), 1);  // a row short of a field
    EXPECT_TRUE(fromFile.addedRows().empty());
    EXPECT_EQ(fromFile.SetValueFromString(""), 0);
    fromFile.SetValueFromString(text);
    EXPECT_EQ(fromFile.WriteIntoNode(&other.core(), m_buffer, sizeof m_buffer, 0), 0);
    std::string back;
    CCfgRoutingTable check(kStaticDef, nullptr);
    ASSERT_EQ(check.ReadFromNode(&other.core(), m_buffer, sizeof m_buffer, 0), 0);
    // Comparing the text leaves the numbers out, which differ between the file's rows and those
    // read from the node.
    EXPECT_EQ(check.GetValueAsString(back), text);
}

TEST_F(RoutingTableTest, SaveAndRestoreTheLists) {
    seed("sim:routes", kTwoRoutes);
    CCfgRoutingTable t(kStaticDef, nullptr);
    ASSERT_EQ(read(t), 0);
    t.Save();
    t.del(1);
    t.add("1.1.1.0", "255.255.255.0", "1.1.1.1");
    // Changes the status as well, so that Restore has to bring back more than the lists.
    t.SetAsModified();
    t.Restore();
    EXPECT_EQ(t.GetStatusBits(), 1u);
    EXPECT_TRUE(t.removedRows().empty());
    EXPECT_TRUE(t.addedRows().empty());
    EXPECT_EQ(t.getAll().size(), 2u);
}

// A page holds 16 rows and a page with fewer ends the read. So 15 rows need one command, 16 need a
// second one that comes back empty, and 40 need three, as 16 + 16 + 8.
TEST_F(RoutingTableTest, DynamicReadsPageByPage) {
    struct Case {
        int rows;
        std::size_t commands;
    } cases[] = {{0, 1}, {15, 1}, {16, 2}, {40, 3}};
    for (const auto& c : cases) {
        seed("sim:dynroutes", dynamicRouteRows(c.rows));
        CCfgDynamicRoutingTable t(kDynamicDef, nullptr);
        sentSince();
        EXPECT_EQ(read(t), 0) << c.rows;
        EXPECT_EQ(t.GetStatusBits(), 1u);
        EXPECT_EQ(t.getAll().size(), static_cast<std::size_t>(c.rows));
        const auto sent = sentSince("k:7,200,2,1,2,");
        EXPECT_EQ(sent.size(), c.commands) << c.rows;
        // Pages are counted from 0, so the last command for 40 rows asks for page 2.
        EXPECT_EQ(sent.back(), "k:7,200,2,1,2," + std::to_string(c.commands - 1));
    }
    CCfgDynamicRoutingTable t(kDynamicDef, nullptr);
    seed("sim:dynroutes", dynamicRouteRows(1));
    ASSERT_EQ(read(t), 0);
    std::string text;
    EXPECT_EQ(t.GetValueAsString(text), "{10.0.0.0 255.255.255.0 10.0.0.1}");
    EXPECT_EQ(t.getAll()[0].interfaceNumber, 10);
    EXPECT_EQ(t.add("1.1.1.1", "2.2.2.2", "3.3.3.3"), 1001);
    // The add was given a number, yet the dynamic table goes on showing just the row read from the
    // node.
    EXPECT_EQ(t.getAll().size(), 1u);
}

// With repeated pages every answer is full, so no short page ends the read. It gives up after 256
// pages with an error instead of looping on.
TEST_F(RoutingTableTest, DynamicReadStopsAtThePageCap) {
    seed("sim:dynroutes", dynamicRouteRows(16));
    seed("sim:repeat-pages", "1");
    CCfgDynamicRoutingTable t(kDynamicDef, nullptr);
    sentSince();
    EXPECT_EQ(read(t), QEL_E_INVALID_DATA);
    EXPECT_EQ(sentSince("k:7,200,2,1,2,").size(), 256u);
    EXPECT_EQ(t.GetStatusBits(), 0u);
}

// Of 20 rows the first page brings 16 and the second, page 1, is refused. The 16 rows stay, but
// the status remains 0, so a partial table can be told from a complete one.
TEST_F(RoutingTableTest, DynamicReadFailureKeepsEarlierPages) {
    seed("sim:dynroutes", dynamicRouteRows(20));
    node().injectFault("k:7,200,2,1,2,1", sim::Fault::RefuseIllegal, 1);
    CCfgDynamicRoutingTable t(kDynamicDef, nullptr);
    EXPECT_EQ(read(t), QEL_E_CFG_ILLEGAL_COMMAND);
    EXPECT_EQ(t.getAll().size(), 16u);
    EXPECT_EQ(t.GetStatusBits(), 0u);
}

}  // namespace
