/*
 * Exercises the list controls that show configuration tables in a QTreeWidget, from routes and
 * traps to OSPF areas and priority remapping. A test seeds text rows into a simulated node, reads
 * them into a configuration item, loads a control from that item and compares the cells with
 * expected texts. Edits then go through the control, and the test checks both the visible rows and
 * the changes pending in the item. The order matters: seed, read, a first load that hands over the
 * item, then a second load that fills the rows. The fixture's node, host, read buffer and current
 * list widget are shared by its helpers.
 */
#include <functional>
#include <memory>
#include <stdexcept>

#include "BinderFixture.h"
#include "support/sim/SimLink.h"
#include "ui/CfgCtrlTables.h"

using namespace bindertest;

namespace {

// Definition ids passed to the constructors of the configuration items, one per table type under
// test.
constexpr unsigned kRoutesDef = 20425, kDynamicDef = 20548, kTrapDef = 20431, kNtpDef = 20448,
                   kNeighbourDef = 20558, kVirtualLinkDef = 20541, kVlanDef = 20640, kRemapDef = 20492,
                   kOspfDef = 20555;
// Widget id of the fixture's list. Tests that need more widgets use kList + 1, or kList + 10 and
// up, so the ids do not collide.
constexpr unsigned kList = 50;

struct TableLists : ::testing::Test {
    testsupport::SimLink sim{"pelta_single"};
    char buffer[4096] = {};
    Host host;
    Answerer answers;
    QTreeWidget* list = nullptr;

    void SetUp() override {
        list = host.add<QTreeWidget>(kList);
        // The width of 604 is the base of the column width checks: three equal route columns come
        // out as 200, with 199 for the last, and the NTP status column gets 604 - 230 = 374.
        list->resize(604, 200);
    }
    void seed(const std::string& key, const std::string& rows) { sim.node().setValue(key, rows); }
    // Returns 0 on success. The unit picks the node's table: unit 2 goes with seed keys ending in
    // ":2", while the default 0 goes with keys that have no suffix.
    long read(CCfgObject& item, unsigned unit = 0) {
        return item.ReadFromNode(&sim.core(), buffer, sizeof buffer, unit);
    }
    // The first load sets up the columns only; the second shows the rows.
    void show(CCfgCtrlList& control, CCfgObject& item) {
        // Only this call passes the item; the next load leaves it out and relies on the control
        // still being bound to it. An ASSERT that fails here leaves show() but not the calling
        // test.
        ASSERT_TRUE(host.load(control, kList, &item));
        ASSERT_EQ(control.GetItemCount(), 0);
        ASSERT_TRUE(host.load(control, kList));
    }
    // Takes the column count from the fixture's current list, so it suits only a control loaded
    // into that widget. For a control on a second widget, read cells with GetItemText, or point
    // list at that widget first.
    std::vector<std::string> row(const CCfgCtrlList& control, int r) {
        std::vector<std::string> out;
        for (int c = 0; c < list->columnCount(); ++c) out.push_back(control.GetItemText(r, c));
        return out;
    }
    std::vector<std::string> headers() {
        std::vector<std::string> out;
        for (int c = 0; c < list->columnCount(); ++c)
            out.push_back(list->headerItem()->text(c).toStdString());
        return out;
    }
    using Texts = std::vector<std::string>;
};

TEST_F(TableLists, RoutesShowPppNamesAndEditIntoPendingRows) {
    seed("sim:routes",
         "0;10.0.0.0;255.0.0.0;0.0.0.12\n1;192.168.1.0;255.255.255.0;192.168.1.254\n"
         "2;172.16.0.0;255.255.0.0;172.16.0.1\n");
    CCfgRoutingTable item(kRoutesDef, nullptr);
    ASSERT_EQ(read(item), 0);
    CfgCtrlRoutingTable control;
    show(control, item);
    EXPECT_EQ(headers(), (Texts{"Destination", "Net mask", "Next hop"}));
    EXPECT_EQ(list->columnWidth(0), 200);
    EXPECT_EQ(list->columnWidth(2), 199);
    ASSERT_EQ(control.GetItemCount(), 3);
    EXPECT_EQ(row(control, 0), (Texts{"10.0.0.0", "255.0.0.0", "PPP1"}));
    EXPECT_EQ(control.GetItemData(1), 1u);

    // Nothing selected: the table's "no row", even though a row with index 0 exists.
    EXPECT_EQ(control.getSelected().index, 0xFFFF);
    control.SelectRows({1});
    EXPECT_EQ(control.getSelected().destination, 0xC0A80100u);

    const int index = control.newRoute("10.1.0.0", "255.255.0.0", "PPP2");
    ASSERT_NE(index, -1);
    ASSERT_EQ(item.addedRows().size(), 1u);
    EXPECT_EQ(item.addedRows()[0].nextHop, 0x0000000Du);
    EXPECT_EQ(row(control, 3), (Texts{"10.1.0.0", "255.255.0.0", "PPP2"}));
    // An empty destination is refused with -1, and the count stays at 4, so no blank row is left
    // behind.
    EXPECT_EQ(control.newRoute("", "255.255.0.0", "10.0.0.1"), -1);
    EXPECT_EQ(control.GetItemCount(), 4);
    // Loading again rebuilds the rows from the item, which shows that the pending route lives
    // there and not just in the widget.
    ASSERT_TRUE(host.load(control, kList));
    EXPECT_EQ(row(control, 3)[2], "PPP2");

    // Three selected; the item no longer knows the second, which therefore stays.
    ASSERT_TRUE(item.del(1));
    control.SelectRows({0, 1, 3});
    control.removeSelected();
    ASSERT_EQ(control.GetItemCount(), 2);
    EXPECT_EQ(control.GetItemData(0), 1u);
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    // The first entry comes from the direct del(1), the second from list row 0. The pending PPP2
    // route was never on the node, so removing it just empties addedRows and queues no removal.
    ASSERT_EQ(item.removedRows().size(), 2u);
    EXPECT_EQ(item.removedRows()[1].index, 0);
    EXPECT_TRUE(item.addedRows().empty());
    // The row edits mark the table themselves; a store with no edit since adds no mark.
    EXPECT_TRUE(item.IsModified());
    // Clears the marks left by the edits, so a mark found after the save could come only from the
    // save itself.
    CfgItemMarks::ClearAll(item);
    ASSERT_TRUE(host.save(control, kList));
    EXPECT_FALSE(item.IsModified());
}

TEST_F(TableLists, DynamicRoutesAndNeighboursAreReadOnly) {
    seed("sim:dynroutes", "10.0.0.0;10.0.0.1;255.0.0.0;3;9\n11.0.0.0;11.0.0.1;255.0.0.0;4;14\n");
    CCfgDynamicRoutingTable routes(kDynamicDef, nullptr);
    ASSERT_EQ(read(routes), 0);
    CfgCtrlDynamicRoutingTable routeList;
    show(routeList, routes);
    EXPECT_EQ(headers(), (Texts{"Destination", "Net mask", "Next hop", "Metric", "Interface SB"}));
    ASSERT_EQ(routeList.GetItemCount(), 2);
    // The seed order is destination, next hop, mask, while the columns put the mask second.
    // Interface 9 is shown by its name lo0; interface 14 in the next row has no name and stays a
    // number.
    EXPECT_EQ(row(routeList, 0), (Texts{"10.0.0.0", "255.0.0.0", "10.0.0.1", "3", "lo0"}));
    EXPECT_EQ(row(routeList, 1)[4], "14");
    CfgItemMarks::ClearAll(routes);
    ASSERT_TRUE(host.save(routeList, kList));
    EXPECT_FALSE(routes.IsModified());

    // The neighbour list gets its own widget while the fixture's list still points at the first
    // one, so the checks below use GetItemText instead of row().
    QTreeWidget* second = host.add<QTreeWidget>(kList + 1);
    seed("sim:neighbours", "1;1.1.1.1;10.0.0.1;8\n2;2.2.2.2;10.0.0.2;1\n");
    CfgNeighbourStateTable neighbours(kNeighbourDef, nullptr);
    ASSERT_EQ(read(neighbours), 0);
    CfgCtrlNeighbourStateTable neighbourList;
    ASSERT_TRUE(host.load(neighbourList, kList + 1, &neighbours));
    ASSERT_TRUE(host.load(neighbourList, kList + 1));
    ASSERT_EQ(second->topLevelItemCount(), 2);
    EXPECT_EQ(neighbourList.GetItemText(0, 3), "full");
    EXPECT_EQ(neighbourList.GetItemText(1, 1), "2.2.2.2");
    // The item data carries the table index from the node (2), not the list position (1).
    EXPECT_EQ(neighbourList.GetItemData(1), 2u);
}

// Reading an item does not push rows into a control already bound to it. The list stays empty
// after the read until another load fetches the rows.
TEST_F(TableLists, AListShownBeforeTheReadIsEmptyUntilTheNextLoad) {
    CCfgRoutingTable item(kRoutesDef, nullptr);
    CfgCtrlRoutingTable control;
    ASSERT_TRUE(host.load(control, kList, &item));
    EXPECT_EQ(list->columnCount(), 3);
    seed("sim:routes", "1;10.0.0.0;255.0.0.0;10.0.0.1\n");
    ASSERT_EQ(read(item), 0);
    EXPECT_EQ(control.GetItemCount(), 0);
    ASSERT_TRUE(host.load(control, kList));
    EXPECT_EQ(control.GetItemCount(), 1);
}

TEST_F(TableLists, VirtualLinksAndVlans) {
    seed("sim:vlinks", "1;10.0.0.1;0.0.0.1\n2;10.0.0.2;0.0.0.1\n");
    CfgVirtualLinkTable links(kVirtualLinkDef, nullptr);
    ASSERT_EQ(read(links), 0);
    CfgCtrlVirtualLinkTable linkList;
    show(linkList, links);
    EXPECT_EQ(row(linkList, 1), (Texts{"10.0.0.2", "0.0.0.1"}));
    EXPECT_EQ(linkList.getSelected().index, 0xFFFF);
    // Addresses are passed as host-order numbers: 0x0A000003 is shown as 10.0.0.3. An address of 0
    // is refused below with -1.
    ASSERT_NE(linkList.add(0x0A000003, 0x00000002), -1);
    EXPECT_EQ(row(linkList, 2), (Texts{"10.0.0.3", "0.0.0.2"}));
    EXPECT_EQ(linkList.add(0, 1), -1);
    linkList.SelectRows({0});
    EXPECT_EQ(linkList.getSelected().index, 1);
    // Row 0 came from the node, so its removal is queued, while the link added above stays
    // pending. That gives one removed and one added row, and 3 - 1 = 2 rows in the list.
    linkList.removeSelected();
    EXPECT_EQ(linkList.GetItemCount(), 2);
    ASSERT_EQ(links.removedRows().size(), 1u);
    EXPECT_EQ(links.addedRows().size(), 1u);

    QTreeWidget* vlanWidget = host.add<QTreeWidget>(kList + 1);
    vlanWidget->resize(504, 100);
    // Fields are index, VLAN id and four port modes. The texts checked below show the coding: in
    // the second row 1 reads "none" and 0 reads "invalid", and 3 in the first row reads "tagged".
    seed("sim:vlan:2", "0;10;2;2;3;3\n1;20;2;1;3;0\n");
    CfgVLANTable vlans(kVlanDef, nullptr);
    ASSERT_EQ(read(vlans, 2), 0);
    CfgCtrlVLANTable vlanList;
    ASSERT_TRUE(host.load(vlanList, kList + 1, &vlans));
    EXPECT_EQ(vlanWidget->columnWidth(0), 100);
    EXPECT_EQ(vlanWidget->columnWidth(4), 99);
    ASSERT_TRUE(host.load(vlanList, kList + 1));
    EXPECT_EQ(vlanList.GetItemText(1, 0), "20");
    EXPECT_EQ(vlanList.GetItemText(1, 2), "none");
    EXPECT_EQ(vlanList.GetItemText(1, 4), "invalid");
    EXPECT_EQ(vlanList.GetItemText(0, 3), "tagged");
    // This control returns a pointer, so no selection is null, unlike the route and link lists,
    // which return a row with index 0xFFFF.
    EXPECT_EQ(vlanList.getSelected(), nullptr);
    ipFenkVLANEntry fresh;
    // The new entry carries 0xFFFF, the value the other tables use for "no row", since it has no
    // table index yet. The add returns the list position instead, here 2 after the two rows read.
    fresh.index = 0xFFFF;
    fresh.vlanId = 30;
    fresh.eth1 = 2;
    const int position = vlanList.add(fresh);
    ASSERT_EQ(position, 2);
    EXPECT_EQ(vlanList.GetItemText(2, 0), "30");
    EXPECT_EQ(vlanList.GetItemText(2, 1), "untagged");
    vlanList.SelectRows({0});
    ASSERT_NE(vlanList.getSelected(), nullptr);
    EXPECT_EQ(vlanList.getSelected()->vlanId, 10);
    vlanList.removeSelected();
    EXPECT_EQ(vlanList.GetItemCount(), 2);
    EXPECT_EQ(vlans.removedRows().size(), 1u);
}

// Covers NTP servers, where a row has both a server index typed by the user and a slot number. New
// rows get slots from 100 up whatever index was typed: indexes 7 and 8 get slots 100 and 101.
TEST_F(TableLists, NtpServersTakeTheControlsSlotsAndCanBeDestroyed) {
    seed("sim:ntp", "1;1;10.0.0.1;4\n5;0;10.0.0.5;2\n");
    CCfgNTPTable item(kNtpDef, nullptr);
    ASSERT_EQ(read(item), 0);
    CCfgCtrlNTPTable control;
    show(control, item);
    EXPECT_EQ(headers(), (Texts{"Index", "Preferred", "Address", "Status"}));
    EXPECT_EQ(list->columnWidth(3), 604 - 230);
    // A status no word stands for shows as the node's number, not as "active".
    EXPECT_EQ(row(control, 0), (Texts{"1", "preferred", "10.0.0.1", "4 (the node's setting)"}));
    EXPECT_EQ(row(control, 1), (Texts{"5", "not preferred", "10.0.0.5", "not in service"}));
    EXPECT_EQ(control.getReservedIndexes(), (std::vector<int>{1, 5}));

    EXPECT_EQ(control.newServer("7", "1", "10.0.0.7", "1", 0), 100);
    EXPECT_EQ(control.newServer("8", "0", "10.0.0.8", "2", 0), 101);
    // Without an index the server is refused and no slot is used.
    EXPECT_EQ(control.newServer("", "0", "10.0.0.9", "1", 0), -1);
    EXPECT_EQ(row(control, 3), (Texts{"8", "not preferred", "10.0.0.8", "not in service"}));
    EXPECT_EQ(control.getSelected().slot, 0);

    control.SelectRows({0});
    // Destroying differs from removing: the row leaves the list at once, 4 to 3, but the item
    // keeps it with a destroyed status, so the next load shows 4 rows again. It comes back at row
    // 1, not at row 0 where it was.
    control.destroySelected();
    EXPECT_EQ(control.GetItemCount(), 3);
    ASSERT_TRUE(host.load(control, kList));
    EXPECT_EQ(control.GetItemCount(), 4);
    EXPECT_EQ(control.GetItemText(1, 3), "destroyed");

    control.SelectRows({2});
    EXPECT_EQ(control.getSelected().address(), 0x0A000007u);
    // Server 7 was still pending, so it disappears from the item altogether and getAll() drops to
    // 3.
    control.removeSelected();
    EXPECT_EQ(item.getAll().size(), 3u);
}

TEST_F(TableLists, TrapDestinationsHideTheCommunity) {
    // The spaces around "noc" in the seed are deliberate: the owner is expected trimmed. Status 0
    // has no word and is shown as a number, while 2 reads "not in service".
    seed("sim:traps", "1;public;1;10.0.0.5;162;  noc  ;0\n2;secret;2;10.0.0.6;1162;ops team;2\n");
    CCfgFaultTraps item(kTrapDef, nullptr);
    ASSERT_EQ(read(item), 0);
    CCfgCtrlFaultTrap control;
    show(control, item);
    EXPECT_EQ(headers(), (Texts{"Id", "Community", "Address", "Port", "Owner", "Status"}));
    // The column gets half of what remains after 197 is taken off: 407 / 2 = 203 in integer
    // arithmetic.
    EXPECT_EQ(list->columnWidth(1), (604 - 197) / 2);
    EXPECT_EQ(row(control, 0), (Texts{"1", "********", "10.0.0.5", "162", "noc", "0 (the node's setting)"}));
    EXPECT_EQ(row(control, 1)[5], "not in service");
    // Searches all cells, not just the community column, so the text can't slip out through
    // another column.
    for (int r = 0; r < control.GetItemCount(); ++r)
        for (const auto& text : row(control, r)) EXPECT_EQ(text.find("secret"), std::string::npos);

    // With an empty id the control picks a free one and returns it, which is why the expected row
    // is built from index. An empty community, tried below, gives -1.
    const int index = control.newTrap("", "private", "10.0.0.9", "162", "lab", "1");
    ASSERT_NE(index, -1);
    EXPECT_EQ(row(control, 2),
              (Texts{std::to_string(index), "********", "10.0.0.9", "162", "lab", "active"}));
    EXPECT_EQ(control.newTrap("", "", "10.0.0.9", "162", "lab", "1"), -1);
    EXPECT_EQ(control.getReservedIndexes(), (std::vector<int>{1, 2, index}));

    EXPECT_EQ(control.getSelected().index(), 0);
    control.SelectRows({1, 2});
    // With several rows selected, getSelected() reports the first of them, here row 1 with index
    // 2.
    EXPECT_EQ(control.getSelected().index(), 2);
    control.removeSelected();
    EXPECT_EQ(control.GetItemCount(), 1);
    // Two rows go but one removal is queued: trap 2 was on the node, while the new trap was only
    // pending and is dropped from addedRows.
    EXPECT_EQ(item.removedRows().size(), 1u);
    EXPECT_TRUE(item.addedRows().empty());
}

// Every text of an editable list, read or entered, fits its column: a trap destination's or an NTP
// server's status is not cut to "acti...".
TEST_F(TableLists, EveryTextFitsItsColumn) {
    seed("sim:traps", "1;public;1;10.0.0.5;162;noc;1\n2;secret;1;10.0.0.6;1162;ops;2\n");
    seed("sim:ntp", "1;1;10.0.0.1;1\n3;0;10.0.0.3;2\n");
    seed("sim:routes", "1;192.168.100.0;255.255.255.0;192.168.100.254\n");
    CCfgFaultTraps traps(kTrapDef, nullptr);
    CCfgNTPTable servers(kNtpDef, nullptr);
    CCfgRoutingTable routes(kRoutesDef, nullptr);
    CCfgCtrlFaultTrap trapList;
    CCfgCtrlNTPTable serverList;
    CfgCtrlRoutingTable routeList;
    // Holds references, so the items and controls above must outlive the array. The enter
    // functions also capture by reference and run only after the list has been loaded.
    struct Case {
        const char* name;
        CCfgObject& item;
        CCfgCtrlList& control;
        std::function<void()> enter;  // a row the user enters
    } cases[] = {
        {"trap destinations", traps, trapList,
         [&] { trapList.newTrap("", "c", "192.168.200.200", "65535", "an owner", "2"); }},
        {"NTP servers", servers, serverList,
         [&] {
             serverList.newServer("9", "0", "192.168.200.200", "2", 0);
             serverList.SelectRows({0});
             serverList.modifySelected("1", "0", "192.168.200.201", "2");
         }},
        {"static routes", routes, routeList,
         [&] { routeList.newRoute("192.168.200.0", "255.255.255.255", "192.168.200.254"); }},
    };
    // The loop variable must stay a reference: &c - cases gives the position in the array, and
    // with it a separate widget id for each case, 60 to 62.
    for (auto& c : cases) {
        list = host.add<QTreeWidget>(kList + 10 + static_cast<unsigned>(&c - cases));
        // Narrower than the fixture's 604, so the columns have to share less room while the
        // entered texts are long.
        list->resize(404, 200);
        ASSERT_EQ(read(c.item), 0) << c.name;
        ASSERT_TRUE(host.load(c.control, kList + 10 + static_cast<unsigned>(&c - cases), &c.item)) << c.name;
        ASSERT_TRUE(host.load(c.control, kList + 10 + static_cast<unsigned>(&c - cases))) << c.name;
        c.enter();
        const QFontMetrics metrics(list->font());
        for (int r = 0; r < c.control.GetItemCount(); ++r)
            for (int col = 0; col < list->columnCount(); ++col) {
                const std::string text = c.control.GetItemText(r, col);
                EXPECT_GE(list->columnWidth(col), metrics.horizontalAdvance(QString::fromStdString(text)))
                    << c.name << ": " << text;
            }
    }
}

// Covers areas and their ranges shown as one flat list, each area followed by its indented ranges.
// Much of the test is about ownership: a successful AddArea or AddRange hands the object to the
// item, a refused one leaves it with the caller.
TEST_F(TableLists, OspfAreasWithTheirRanges) {
    seed("sim:ospf",
         "A;3;0.0.0.1;1\nR;3;1;10.0.0.0;255.0.0.0;1\nR;3;2;11.0.0.0;255.0.0.0;0\nA;4;0.0.0.2;0\n");
    CCfgOSPFArea item(kOspfDef, nullptr);
    ASSERT_EQ(read(item), 0);
    CfgCtrlOSPFArea control;
    show(control, item);
    EXPECT_EQ(headers(), (Texts{"Name", "Id", "Type", "Address", "Mask", "Advertise"}));
    ASSERT_EQ(control.GetItemCount(), 4);
    EXPECT_EQ(row(control, 0)[0], "Area 3");
    EXPECT_EQ(row(control, 1), (Texts{"   Range 1", "", "", "10.0.0.0", "255.0.0.0", "yes"}));
    EXPECT_EQ(row(control, 3)[0], "Area 4");
    EXPECT_EQ(control.Get(), nullptr);

    control.SelectRows({2});
    ASSERT_NE(control.Get(), nullptr);
    EXPECT_EQ(control.Get()->GetRangeIndex(), 2);

    // A plain copy of area 3 shares its ranges; the table must not end up owning them twice.
    OSPFAreaItem* area3 = item.GetAll()[0];
    auto* plainCopy = new OSPFAreaItem(*area3);
    control.SelectRows({0});
    // Removing area 3 takes its two ranges along, so only the row of area 4 is left of the four.
    control.Remove();
    EXPECT_EQ(control.GetItemCount(), 1);
    ASSERT_TRUE(control.AddArea(plainCopy));
    EXPECT_EQ(control.GetItemCount(), 4);
    // The removed originals wait in pendingRemovals. If the added area still pointed at the same
    // range objects, they would belong to both places at once.
    for (auto* r : plainCopy->m_ranges)
        for (auto* removed : item.pendingRemovals()) EXPECT_NE(static_cast<OSPFItem*>(r), removed);

    // The item refuses a second area 4: the caller keeps it.
    auto* duplicate = new OSPFAreaItem;
    duplicate->m_areaId = 2;
    EXPECT_FALSE(control.AddArea(duplicate));
    delete duplicate;
    std::unique_ptr<OSPFAreaItem> copy(CfgCtrlOSPFArea::CopyArea(*plainCopy));
    ASSERT_EQ(copy->m_ranges.size(), 2u);
    EXPECT_NE(copy->m_ranges[0], plainCopy->m_ranges[0]);
    // CopyArea clones the ranges, and the test frees those clones itself. Clearing the vector
    // afterwards keeps dangling pointers out of the area when the unique_ptr destroys it.
    for (auto* r : copy->m_ranges) delete r;
    copy->m_ranges.clear();

    auto* range = new OSPFRangeItem;
    // Places the range under area 0.0.0.2. That area is now listed first, because the area added
    // again above comes after it, so the new range is row 1.
    range->m_areaId = 2;
    range->m_address = 0x0C000000;
    range->m_mask = 0xFF000000;
    ASSERT_TRUE(control.AddRange(range));
    EXPECT_EQ(control.GetItemCount(), 5);
    EXPECT_EQ(control.GetItemText(0, 0), "Area 4");
    EXPECT_EQ(control.GetItemText(1, 3), "12.0.0.0");

    // Read again behind the list's back: its rows are stale and are not handed out.
    control.SelectRows({1});
    ASSERT_EQ(read(item), 0);
    EXPECT_EQ(control.Get(), nullptr);
    control.Remove();
    EXPECT_TRUE(control.Update());
    EXPECT_EQ(control.GetItemCount(), 4);
}

// The list knows its rows by area and range ids, so a re-read (new row objects, maybe at the
// freed rows' addresses) keeps the user's choice, and a row that went away is never removed in
// its place.
TEST_F(TableLists, OspfSelectionSurvivesAReadByIdentityNotAddress) {
    const std::string kNode = "A;3;0.0.0.1;1\nR;3;1;10.0.0.0;255.0.0.0;1\nR;3;2;11.0.0.0;255.0.0.0;0\nA;4;0.0.0.2;0\n";
    struct Case {
        const char* name;
        std::string nodeAfter;
        int selected;          // list row
        int removedRange;      // range index the Remove() queues; -1 none
        std::size_t rowsLeft;  // list rows after Remove()
    };
    const Case cases[] = {
        {"unchanged node, range 2", kNode, 2, 2, 3},
        {"unchanged node, area 4", kNode, 3, -1, 3},
        // Range 2 went away on the node and range 3 came: the row at the same place is another.
        {"range replaced", "A;3;0.0.0.1;1\nR;3;1;10.0.0.0;255.0.0.0;1\nR;3;3;11.0.0.0;255.0.0.0;0\nA;4;0.0.0.2;0\n",
         2, -1, 4},
        // Area 0.0.0.2 went away; another area stands in its place.
        {"area replaced", "A;3;0.0.0.1;1\nR;3;1;10.0.0.0;255.0.0.0;1\nR;3;2;11.0.0.0;255.0.0.0;0\nA;5;0.0.0.9;0\n",
         3, -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed("sim:ospf", kNode);
        CCfgOSPFArea item(kOspfDef, nullptr);
        ASSERT_EQ(read(item), 0);
        CfgCtrlOSPFArea control;
        ASSERT_TRUE(host.load(control, kList, &item));
        ASSERT_TRUE(host.load(control, kList));
        control.SelectRows({c.selected});
        OSPFItem* before = control.Get();
        ASSERT_NE(before, nullptr);
        // Copies the texts now, because the read below replaces the row objects and before must
        // not be dereferenced after it.
        const std::string name = before->GetName(), id = before->GetId(), address = before->GetAddress();

        seed("sim:ospf", c.nodeAfter);
        ASSERT_EQ(read(item), 0);
        OSPFItem* after = control.Get();
        const bool same = c.nodeAfter == kNode;
        ASSERT_EQ(after != nullptr, same);
        if (after) {
            EXPECT_EQ(after->GetName(), name);
            EXPECT_EQ(after->GetId(), id);
            EXPECT_EQ(after->GetAddress(), address);
        }
        control.Remove();
        if (c.removedRange >= 0) {
            ASSERT_EQ(item.pendingRemovals().size(), 1u);
            EXPECT_EQ(item.pendingRemovals()[0]->GetRangeIndex(), c.removedRange);
        } else if (same) {
            // Selecting area 4 queues a single entry of area type, as that area has no ranges.
            ASSERT_EQ(item.pendingRemovals().size(), 1u);
            EXPECT_EQ(item.pendingRemovals()[0]->GetItemType(), ospf_area_item);
        } else {
            EXPECT_TRUE(item.pendingRemovals().empty());
        }
        EXPECT_TRUE(control.Update());
        EXPECT_EQ(static_cast<std::size_t>(control.GetItemCount()), c.rowsLeft);
    }
}

// Two ranges alike in every id: the second selected is the second removed.
TEST_F(TableLists, OspfEqualRangesAreToldApartByOrder) {
    seed("sim:ospf", "A;3;0.0.0.1;1\n");
    CCfgOSPFArea item(kOspfDef, nullptr);
    ASSERT_EQ(read(item), 0);
    CfgCtrlOSPFArea control;
    show(control, item);
    for (std::uint8_t advertise : {0, 1}) {
        auto* r = new OSPFRangeItem;
        r->m_areaId = 1;
        r->m_address = 0x0A000000;
        r->m_mask = 0xFF000000;
        r->m_advertise = advertise;
        ASSERT_TRUE(control.AddRange(r));
    }
    ASSERT_EQ(control.GetItemCount(), 3);
    control.SelectRows({2});
    ASSERT_NE(control.Get(), nullptr);
    EXPECT_EQ(control.Get()->GetAdvertise(), "yes");
    control.Remove();
    ASSERT_EQ(item.GetAll()[0]->m_ranges.size(), 1u);
    EXPECT_EQ(item.GetAll()[0]->m_ranges[0]->GetAdvertise(), "no");
}

// An area whose name can't be had: the fill meets an exception half way.
struct BrokenArea : OSPFAreaItem {
    std::string GetName() override { throw std::runtime_error("no name"); }
};

// A fill that throws must leave the list empty rather than partly filled, and must report failure
// from Update() and load without letting the exception out. The control recovers once the area is
// gone.
TEST_F(TableLists, AnOspfFillThatFailsShowsNoHalfTable) {
    seed("sim:ospf", "A;3;0.0.0.1;1\nR;3;1;10.0.0.0;255.0.0.0;1\n");
    CCfgOSPFArea item(kOspfDef, nullptr);
    ASSERT_EQ(read(item), 0);
    CfgCtrlOSPFArea control;
    show(control, item);
    ASSERT_EQ(control.GetItemCount(), 2);

    auto* broken = new BrokenArea;
    broken->m_areaId = 9;
    // The item took the area; only the list could not show it.
    EXPECT_TRUE(control.AddArea(broken));
    EXPECT_EQ(control.GetItemCount(), 0);
    EXPECT_FALSE(control.Update());
    EXPECT_EQ(control.GetItemCount(), 0);
    EXPECT_FALSE(host.load(control, kList));
    EXPECT_EQ(control.GetItemCount(), 0);
    EXPECT_EQ(control.Get(), nullptr);

    ASSERT_TRUE(item.Remove(broken));
    EXPECT_TRUE(control.Update());
    EXPECT_EQ(control.GetItemCount(), 2);
}

// The seed lists queue numbers for priorities 0 to 7, but the list runs downwards, so row r shows
// priority 7 - r. Row 0 is priority 7 with queue 0, and row 1 is priority 6 with queue 1.
TEST_F(TableLists, RemappingAlwaysShowsEightPrioritiesFromSeven) {
    seed("sim:remap:2", "7 6 5 4 3 2 1 0");
    CfgRemappingTable item(kRemapDef, nullptr);
    ASSERT_EQ(read(item, 2), 0);
    CfgCtrlRemappingTable control;
    show(control, item);
    EXPECT_EQ(headers(), (Texts{"P-bit in", "Queue number"}));
    ASSERT_EQ(control.GetItemCount(), 8);
    EXPECT_EQ(row(control, 0), (Texts{"7", "0"}));
    EXPECT_EQ(row(control, 7), (Texts{"0", "7"}));
    // No selection is -1 here, since 0 is a real priority.
    EXPECT_EQ(control.getSelected().index, -1);
    control.SelectRows({1});
    EXPECT_EQ(control.getSelected().index, 6);
    EXPECT_EQ(control.getSelected().value, 1);
    // Priority 6 is changed in place in row 1; the table keeps its 8 rows, as a value is replaced
    // and not added.
    control.setValue(CoSValue{6, 3});
    EXPECT_EQ(control.GetItemCount(), 8);
    EXPECT_EQ(row(control, 1), (Texts{"6", "3"}));
    EXPECT_TRUE(item.IsModified());
    // Storing the rows as they stand is no edit: the node would get its own table again.
    CfgItemMarks::ClearAll(item);
    ASSERT_TRUE(host.save(control, kList));
    EXPECT_FALSE(item.IsModified());
}

}  // namespace
