// The network settings sheet against the simulated node: the address rules, the route table's
// buttons and entry dialog, and what OK sends (read back from the node).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "node-settings/BinderPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NetworkPages.h"
#include "node-settings/NodePages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/UnitSheets.h"
#include "nodesim/src/InProcess.h"
#include "nodesim/src/SimNode.h"
#include "ovra/Transport.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/equipment/EquipmentView.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/CfgCtrlTables.h"
#include "ui/Text.h"
#include "tesk/Shots.h"

namespace {

// Opens the network settings sheet over the simulated node, edits its pages as a user would and
// checks what the node received or holds and what a newly opened sheet shows. Two rule tests call
// the address and time slot functions directly; the others work inside a watcher's callback while
// the sheet is open and read their captured results once it has closed. Values that a page shows
// from the start are put on the node before the sheet opens. Tests that need static routes or PPP
// time slots skip themselves where the node's profile has none.
void press(fw::Dialog& d, int id) {
    ASSERT_TRUE(d.isItemEnabled(id));
    d.control<QPushButton>(id)->click();
}

TEST(NetworkSettingsRules, AddressParseAndFormat) {
    const struct {
        const char* text;
        bool ok;
        std::uint32_t value;
    } cases[] = {
        {"", true, 0},
        {"10.1.2.3", true, 0x0A010203},
        {" 10 . 1 . 2 . 3 ", true, 0x0A010203},
        {".1.2.3", true, 0x00010203},  // a blank part is 0, as in an address field
        {"10.1.2.256", false, 0},      // no spill into the next byte
        {"300.0.0.1", false, 0},
        {"a.b.c.d", false, 0},
        {"10.1.2", false, 0},
        {"10.1.2.3.4", false, 0},
    };
    for (const auto& c : cases) {
        const auto v = tesk::ParseIpText(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // A failed EXPECT does not end the loop, so v is tested as well: a row refused by mistake
        // must not lead to reading an empty optional.
        if (c.ok && v) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
    EXPECT_EQ(tesk::FormatIpText(0x0A010203), "10.1.2.3");
    EXPECT_EQ(tesk::FormatIpText(0xFFFFFF00), "255.255.255.0");
}

// The top byte 0xFE alone means automatic. The first two numbers are the lowest and highest values
// with that byte, and 4278190080 and 4244635647 are their neighbours on either side. Zero and
// empty text are not automatic.
TEST(NetworkSettingsRules, AutoConfigurationByTheTimeSlotsTopByte) {
    const std::pair<const char*, bool> cases[] = {
        {"4261412864", true},   // 0xFE000000
        {"4278190079", true},   // 0xFEFFFFFF
        {"4278190080", false},  // 0xFF000000
        {"4244635647", false},  // 0xFDFFFFFF
        {"0", false},
        {"", false},
    };
    for (const auto& [text, autoConf] : cases) EXPECT_EQ(tesk::IsAutoConfiguredTsa(text), autoConf) << text;
}

class NetworkSettingsFlow : public tesktest::NodeSettingsFlow {
protected:
    // The watcher is in place before the sheet opens and runs act while the opening call is still
    // on the stack. The count returned lets a caller check that the sheet came up once.
    int openNetwork(const std::function<void(CCfgPropertySheet&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s); }); });
        tesk::OpenNetworkSettingsSheet();
        return watch.count();
    }
    // The routes' rows as the list shows them: destination, mask, next hop.
    static std::vector<std::string> rows(CfgCtrlRoutingTable& routes) {
        std::vector<std::string> out;
        for (int r = 0; r < routes.GetItemCount(); ++r)
            out.push_back(routes.GetItemText(r, 0) + "/" + routes.GetItemText(r, 1) + ">" + routes.GetItemText(r, 2));
        return out;
    }
    // Runs the entry dialog of the next New/Modify/Copy with act.
    static void entry(const std::function<void(OrvueNewRoutingDlg&)>& act, const std::function<void()>& open) {
        // The dialog's watcher lives inside the sheet's own callback, so open may start a second
        // modal window there. The count catches a call that opened no dialog, where the checks in
        // act would not have run at all.
        tesktest::ModalWatch<OrvueNewRoutingDlg> watch([&](OrvueNewRoutingDlg& d) { act(d); });
        open();
        EXPECT_EQ(watch.count(), 1);
    }
    // Interface n has entry 11 + n on the node, so PPP0 is 11 and PPP2 is 13. The value is
    // 0xFE000000, the lowest automatic one. Call it before the sheet opens, so that the slots are
    // in place when the sheet reads them.
    void autoConfigure(std::initializer_list<int> ppps) {
        for (int n : ppps)
            link.node().setValue("k:6,2,200,1,1,1," + std::to_string(11 + n) + ",0,3", "4261412864");
    }
};

TEST_F(NetworkSettingsFlow, SheetHoldsThePagesInOrderByFeature) {
    std::vector<std::string> titles;
    EXPECT_EQ(openNetwork([&](CCfgPropertySheet& s) {
                  for (int i = 0; i < s.pageCount(); ++i) titles.push_back(s.page(i)->title());
                  s.pressButton(fw::IdCancel);
              }),
              1);
    // front() on an empty vector is undefined, so the test ends here if the sheet gave no pages.
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "IP Interface Settings");
    // Built in tab order, since the comparison is on order as well as content. Without features
    // 53, 75 and 70 four pages remain; with all three there are eleven.
    std::vector<std::string> expected = {"IP Interface Settings", "2K Protocol"};
    if (tesk::HasFeature(53, 0)) expected.insert(expected.end(), {"Routing Table", "NTP Servers", "TFTP Server", "Proxy ARP"});
    expected.insert(expected.end(), {"SNMP Settings", "Trap Destinations"});
    if (tesk::HasFeature(75, 0)) expected.push_back("Dynamic Routing Table");
    if (tesk::HasFeature(70, 0)) expected.insert(expected.end(), {"OSPF", "OSPF Neighbour Status"});
    EXPECT_EQ(titles, expected);
}

// Where the screen has room every tab shows without scroll arrows, and the sheet opens centred on its
// owner; on a smaller screen (the test's own is 800 x 800) the tabs and pages scroll and the sheet lies
// whole on the screen, its OK and Cancel buttons on it, every page still reachable.
TEST_F(NetworkSettingsFlow, SheetShowsEveryTabCentredOnItsOwner) {
    QWidget* owner = tesk::cfgPageEnvironment().MainWindow();
    ASSERT_NE(owner, nullptr);
    openNetwork([&](CCfgPropertySheet& s) {
        auto* tabs = s.findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        tesktest::shoot(s, "network-settings.png");
        const QRect area = s.screen()->availableGeometry();
        // frameGeometry includes the title bar and borders, so the window as a whole has to fit
        // the usable area and not just its contents.
        EXPECT_TRUE(area.contains(s.frameGeometry())) << s.width() << " x " << s.height();
        for (const int id : {fw::IdOk, fw::IdCancel}) {
            QPushButton* b = s.button(id);
            ASSERT_TRUE(b && b->isVisible()) << id;
            // The button's place is relative to its parent, while the screen area is in global
            // coordinates, so it is mapped before the two are compared.
            EXPECT_TRUE(area.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << id;
        }
        if (!s.scrollsPages()) {
            EXPECT_FALSE(tabs->usesScrollButtons());
            EXPECT_GE(tabs->width(), tabs->sizeHint().width());
            const QPoint offset = s.frameGeometry().center() - owner->frameGeometry().center();
            // Centring is checked where both windows are narrower than the screen, because a
            // window that fills it leaves no room to follow the other. The tolerance of 40 covers
            // the horizontal and vertical offsets added together.
            if (s.frameGeometry().width() < area.width() && owner->frameGeometry().width() < area.width()) {
                EXPECT_LE(offset.manhattanLength(), 40);
            }
        } else {
            EXPECT_TRUE(tabs->usesScrollButtons());
            // Each page is reached by its tab and shows in the sheet, scrolled where it is bigger.
            for (int i = 0; i < s.pageCount(); ++i) {
                tabs->setCurrentIndex(i);
                // Waits with events running until the sheet reports the new page, instead of
                // reading the index straight after the tab changed.
                EXPECT_TRUE(tesktest::pumpUntil([&] { return s.activeIndex() == i; })) << i;
                EXPECT_TRUE(s.page(i)->isVisible()) << s.page(i)->title();
            }
            // Checked a second time because showing a bigger page could have made the sheet grow
            // beyond the screen.
            EXPECT_TRUE(area.contains(s.frameGeometry())) << "after every page: " << s.width() << " x " << s.height();
        }
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(NetworkSettingsFlow, GatewayEditReachesTheNodeAndReadsBack) {
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueIPSettings>(s);
        ASSERT_NE(page, nullptr);
        page->setItemText(OrvueIPSettings::kGateway, "10.0.0.253");
        s.pressButton(fw::IdOk);
    });
    // The address travels as one decimal number: 10 * 16777216 + 253 = 167772413.
    EXPECT_EQ(sent("k:6,2,200,1,2,1,"), std::vector<std::string>{"k:6,2,200,1,2,1,167772413"});
    std::string shown;
    // The sheet is opened anew, so the text comes from a page built after the send and not from
    // the field that was typed into.
    openNetwork([&](CCfgPropertySheet& s) {
        shown = find<OrvueIPSettings>(s)->itemText(OrvueIPSettings::kGateway);
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(shown, "10.0.0.253");
}

TEST_F(NetworkSettingsFlow, AutoConfiguredPppShowsTheNoteInsteadOfItsFields) {
    if (!tesk::UsesPppTimeSlots()) GTEST_SKIP() << "profile without PPP time slots";
    autoConfigure({1});
    // Entry 13 is PPP2, and 0xFF000000 is the first value past the automatic range. PPP1 must show
    // its note while PPP2 beside it keeps its fields, so the choice is made for each interface by
    // itself.
    link.node().setValue("k:6,2,200,1,1,1,13,0,3", "4278190080");
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueIPSettings>(s);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->control(OrvueIPSettings::kPpp1Ip)->isVisibleTo(page));
        EXPECT_FALSE(page->control(OrvueIPSettings::kPpp1Mask)->isVisibleTo(page));
        // The notes have consecutive ids: kAutoNote + n belongs to PPP n.
        EXPECT_TRUE(page->control(OrvueIPSettings::kAutoNote + 1)->isVisibleTo(page));
        EXPECT_TRUE(page->control(OrvueIPSettings::kPpp2Ip)->isVisibleTo(page));
        EXPECT_FALSE(page->control(OrvueIPSettings::kAutoNote + 2)->isVisibleTo(page));
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(NetworkSettingsFlow, CrossConnectionButtonWaitsForItsSheetAndRefreshesTheNotes) {
    if (!tesk::UsesPppTimeSlots()) GTEST_SKIP() << "profile without PPP time slots";
    openNetwork([](CCfgPropertySheet& s) {
        // With no function installed for the cross-connection sheet the button is disabled; the
        // second opening below finds it enabled.
        EXPECT_FALSE(find<OrvueIPSettings>(s)->isItemEnabled(OrvueIPSettings::kConfigurePpp));
        s.pressButton(fw::IdCancel);
    });
    // The cross-connection sheet changes PPP0's time slot on the node and in the model.
    tesk::nodeSettingsSeams().pppCrossConnectionSheet = [this] {
        link.node().setValue("k:6,2,200,1,1,1,11,0,3", "4261412864");
        CQelNe* ne = app->GetNodePtr();
        // Item 1505 is the model's side of the slot that was just set on the node under entry 11.
        // Both get the same value, as after a write that the node took.
        CCfgObject* item = ne->SeekCfgObject(0, 1505, static_cast<unsigned>(-1), static_cast<unsigned>(-1));
        ASSERT_NE(item, nullptr);
        item->SetValueFromString("4261412864");
    };
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueIPSettings>(s);
        ASSERT_TRUE(page->isItemEnabled(OrvueIPSettings::kConfigurePpp));
        EXPECT_TRUE(page->control(OrvueIPSettings::kPpp0Ip)->isVisibleTo(page));
        // The handler runs the function installed above and updates the page before it returns, so
        // the checks below see the change in the same open sheet.
        page->OnConfigurePppCrossConnections();
        EXPECT_FALSE(page->control(OrvueIPSettings::kPpp0Ip)->isVisibleTo(page));
        EXPECT_TRUE(page->control(OrvueIPSettings::kAutoNote)->isVisibleTo(page));
        s.pressButton(fw::IdCancel);
    });
}

// What the cross-connection sheet did stands when Network Settings is cancelled after it, with the IP
// and routing pages both shown: a time slot the node took, and one marked for a later send (as a node
// file's edit is).
TEST_F(NetworkSettingsFlow, CancelKeepsWhatTheCrossConnectionSheetDid) {
    if (!tesk::UsesPppTimeSlots()) GTEST_SKIP() << "profile without PPP time slots";
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked for a send" : "taken by the node");
        // Both values have 0xFE on top, but they differ, so the second round cannot pass on what
        // the first one left in the model.
        const std::string slot = marked ? "4261412865" : "4261412864";
        tesk::nodeSettingsSeams().pppCrossConnectionSheet = [this, marked, slot] {
            CCfgObject* item =
                app->GetNodePtr()->SeekCfgObject(0, 1505, static_cast<unsigned>(-1), static_cast<unsigned>(-1));
            ASSERT_NE(item, nullptr);
            item->SetValueFromString(slot);
            // The marked round changes the model alone and leaves the item waiting for a send. The
            // other round also gives the node the value and sets no mark.
            if (marked)
                item->SetAsModified();
            else
                link.node().setValue("k:6,2,200,1,1,1,11,0,3", slot);
        };
        openNetwork([](CCfgPropertySheet& s) {
            find<OrvueRoutingTable>(s);  // shown first, where the node has routes
            auto* page = find<OrvueIPSettings>(s);
            ASSERT_NE(page, nullptr);
            page->OnConfigurePppCrossConnections();
            // The routing page is visited again after the change, so Cancel has to deal with two
            // pages that were shown on both sides of it.
            find<OrvueRoutingTable>(s);
            s.pressButton(fw::IdCancel);
        });
        CCfgObject* item =
            app->GetNodePtr()->SeekCfgObject(0, 1505, static_cast<unsigned>(-1), static_cast<unsigned>(-1));
        std::string value;
        EXPECT_EQ(item->GetValueAsString(value), slot);
        // Cancel may take back the pages' own edits but not this item: its value stays, and its
        // mark is neither dropped nor added.
        EXPECT_EQ(item->IsModified(), marked);
        CfgItemMarks::ClearEdit(*item);
    }
}

// The cross-connection sheet refreshes the notes only: every address typed on the page stays, and
// OK sends it.
TEST_F(NetworkSettingsFlow, CrossConnectionSheetKeepsTheTypedAddresses) {
    if (!tesk::UsesPppTimeSlots()) GTEST_SKIP() << "profile without PPP time slots";
    // The sheet puts PPP2 in automatic configuration, on the node and in the model.
    tesk::nodeSettingsSeams().pppCrossConnectionSheet = [this] {
        // Entry 13 on the node and item 1511 in the model are PPP2's slot. No field typed below
        // belongs to PPP2, so its fields must give way to the note while all the others keep their
        // text.
        link.node().setValue("k:6,2,200,1,1,1,13,0,3", "4261412864");
        CCfgObject* item =
            app->GetNodePtr()->SeekCfgObject(0, 1511, static_cast<unsigned>(-1), static_cast<unsigned>(-1));
        ASSERT_NE(item, nullptr);
        item->SetValueFromString("4261412864");
    };
    const struct {
        int field;
        const char* typed;
        // The write's key up to its value. Entries 10, 11 and 12 are Ethernet, PPP0 and PPP1, with
        // 1 for the address and 2 for the mask; the gateway has a key of its own.
        const char* write;
    } cases[] = {
        {OrvueIPSettings::kEthIp, "10.1.1.1", "k:6,2,200,1,1,1,10,1,"},
        {OrvueIPSettings::kEthMask, "255.255.0.0", "k:6,2,200,1,1,1,10,2,"},
        {OrvueIPSettings::kGateway, "10.0.0.253", "k:6,2,200,1,2,1,"},
        {OrvueIPSettings::kPpp0Ip, "10.2.0.1", "k:6,2,200,1,1,1,11,1,"},
        {OrvueIPSettings::kPpp0Mask, "255.255.255.252", "k:6,2,200,1,1,1,11,2,"},
        {OrvueIPSettings::kPpp1Ip, "10.3.0.1", "k:6,2,200,1,1,1,12,1,"},
        {OrvueIPSettings::kPpp1Mask, "255.255.255.248", "k:6,2,200,1,1,1,12,2,"},
    };
    openNetwork([&](CCfgPropertySheet& s) {
        auto* page = find<OrvueIPSettings>(s);
        ASSERT_NE(page, nullptr);
        for (const auto& c : cases) page->setItemText(c.field, c.typed);
        page->OnConfigurePppCrossConnections();
        for (const auto& c : cases) EXPECT_EQ(page->itemText(c.field), c.typed) << c.write;
        EXPECT_FALSE(page->control(OrvueIPSettings::kPpp2Ip)->isVisibleTo(page));
        EXPECT_TRUE(page->control(OrvueIPSettings::kAutoNote + 2)->isVisibleTo(page));
        s.pressButton(fw::IdOk);
    });
    for (const auto& c : cases) {
        const auto address = tesk::ParseIpText(c.typed);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(sent(c.write), std::vector<std::string>{c.write + std::to_string(*address)}) << c.typed;
    }
}

TEST_F(NetworkSettingsFlow, EntryDialogOkRuleFollowsTheMask) {
    if (!tesk::HasFeature(53, 0)) GTEST_SKIP() << "profile without static routes";
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueRoutingTable>(s);
        ASSERT_NE(page, nullptr);
        entry(
            [](OrvueNewRoutingDlg& d) {
                EXPECT_TRUE(d.isItemEnabled(fw::IdOk));  // 0.0.0.0/0.0.0.0 at start
                d.setItemText(OrvueNewRoutingDlg::kMask, "255.255.255.0");
                d.setItemText(OrvueNewRoutingDlg::kDestination, "10.1.2.3");
                EXPECT_FALSE(d.isItemEnabled(fw::IdOk));
                d.setItemText(OrvueNewRoutingDlg::kDestination, "10.1.2.0");
                EXPECT_TRUE(d.isItemEnabled(fw::IdOk));
                d.setItemText(OrvueNewRoutingDlg::kDestination, "10.1.2.300");
                EXPECT_FALSE(d.isItemEnabled(fw::IdOk));
                d.endDialog(fw::IdCancel);
            },
            [page] { page->OnNewRoute(); });
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(NetworkSettingsFlow, RoutesAddedModifiedAndRemovedReachTheNode) {
    if (!tesk::HasFeature(53, 0)) GTEST_SKIP() << "profile without static routes";
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueRoutingTable>(s);
        ASSERT_NE(page, nullptr);
        auto& routes = *page->Routes();
        routes.newRoute("10.9.0.0", "255.255.0.0", "10.0.0.2");
        routes.newRoute("10.8.0.0", "255.255.0.0", "10.0.0.3");
        routes.SelectRows({0});
        entry(
            [](OrvueNewRoutingDlg& d) {
                EXPECT_EQ(d.itemText(OrvueNewRoutingDlg::kDestination), "10.9.0.0");
                d.setItemText(OrvueNewRoutingDlg::kNextHop, "10.0.0.4");
                press(d, fw::IdOk);
            },
            [page] { page->OnModifyRoute(); });
        // The modified route has moved to the end of the list, so the row that was second is now
        // the first and is the one removed.
        routes.SelectRows({0});  // 10.8.0.0 after the modify
        page->OnRemoveRoutes();
        s.pressButton(fw::IdOk);
    });
    std::vector<std::string> shown;
    openNetwork([&](CCfgPropertySheet& s) {
        shown = rows(*find<OrvueRoutingTable>(s)->Routes());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_NE(std::find(shown.begin(), shown.end(), "10.9.0.0/255.255.0.0>10.0.0.4"), shown.end());
    // Neither the removed route nor the next hop that the other one had before the change may have
    // reached the node's table.
    for (const auto& r : shown) {
        EXPECT_EQ(r.find("10.8.0.0"), std::string::npos) << r;
        EXPECT_EQ(r.find(">10.0.0.2"), std::string::npos) << r;
    }
}

// The node numbers a new route with its lowest free number: a route removed and entered again in
// one OK comes back under its old number and must stay. Opened again, the list carries the node's
// numbers, so Remove takes the chosen row and no other.
TEST_F(NetworkSettingsFlow, RouteRemovedAndEnteredAgainStaysAndRemoveTakesTheChosenRow) {
    if (!tesk::HasFeature(53, 0)) GTEST_SKIP() << "profile without static routes";
    // No send may fail: a result window would say so.
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    // The node's table is text with one line per route: number, destination, mask and next hop.
    // These strings leave out the number, which is put in front where a table is built or
    // compared.
    const std::string r1 = "10.1.0.0;255.255.0.0;10.0.0.2\n", r2 = "10.2.0.0;255.255.0.0;10.0.0.2\n",
                      r3 = "10.3.0.0;255.255.0.0;10.0.0.2\n";
    link.node().setValue("sim:routes", "1;" + r1 + "2;" + r2);
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueRoutingTable>(s);
        ASSERT_NE(page, nullptr);
        auto& routes = *page->Routes();
        ASSERT_EQ(routes.GetItemCount(), 2);
        routes.SelectRows({1});
        page->OnRemoveRoutes();
        routes.newRoute("10.2.0.0", "255.255.0.0", "10.0.0.2");
        routes.newRoute("10.3.0.0", "255.255.0.0", "10.0.0.2");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(link.node().value("sim:routes").value_or(""), "1;" + r1 + "2;" + r2 + "3;" + r3);
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueRoutingTable>(s);
        ASSERT_NE(page, nullptr);
        auto& routes = *page->Routes();
        std::vector<std::string> shown;
        int third = -1;
        for (int r = 0; r < routes.GetItemCount(); ++r) {
            // The row's item data is the route's number on the node, so a row reads as 2:10.2.0.0.
            // The row to remove is found by its destination and not by an assumed position.
            shown.push_back(std::to_string(routes.GetItemData(r)) + ":" + routes.GetItemText(r, 0));
            if (routes.GetItemText(r, 0) == "10.3.0.0") third = r;
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"1:10.1.0.0", "2:10.2.0.0", "3:10.3.0.0"}));
        ASSERT_GE(third, 0);
        routes.SelectRows({third});
        page->OnRemoveRoutes();
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(link.node().value("sim:routes").value_or(""), "1;" + r1 + "2;" + r2);
    // The watcher covers both OKs, so a failed send in either of them would be counted here.
    EXPECT_EQ(failures.count(), 0);
}

// The node adds a route again when its add comes twice. OK on a route whose add's answer was lost: the
// node's table, read at once, judges it. The route there, OK says nothing more; the table not given, the
// result window names the route table and says the node may hold it. The node holds the route once,
// and the list opened again shows it once.
class LostAnswerNetworkSettings : public NetworkSettingsFlow {};

TEST_F(LostAnswerNetworkSettings, ARouteWhoseAddAnswerWasLostIsOnTheNodeOnceAndTheReportSaysWhatHappened) {
    if (!tesk::HasFeature(53, 0)) GTEST_SKIP() << "profile without static routes";
    const std::string r1 = "10.1.0.0;255.255.0.0;10.0.0.2\n", r2 = "10.2.0.0;255.255.0.0;10.0.0.2\n";
    // In both rounds the node takes the add and its answer is lost, so the table ends up the same.
    // What differs is whether the program can read that table afterwards, and with it what the
    // user is told.
    for (const bool tableGiven : {true, false}) {
        SCOPED_TRACE(tableGiven ? "table given" : "table not given");
        // Puts the table back to one route, as the round before left two.
        link.node().setValue("sim:routes", "1;" + r1);
        std::vector<std::string> listed;
        tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
            for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
                listed.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + ": " +
                                 d.List()->topLevelItem(i)->text(2).toStdString());
            d.endDialog(fw::IdOk);
        });
        openNetwork([&](CCfgPropertySheet& s) {
            auto* page = find<OrvueRoutingTable>(s);
            ASSERT_NE(page, nullptr);
            // A result of -1 means that the list did not take the row; nothing would then be sent
            // and the faults would go unused.
            ASSERT_NE(page->Routes()->newRoute("10.2.0.0", "255.255.0.0", "10.0.0.2"), -1);
            // The faults are set once the sheet is open, so that reads made while opening it do
            // not use them up. The count of 1 loses the answer of this one add.
            link.node().injectFault("k:6,2,200,1,3,1,", sim::Fault::AnswerLost, 1);
            // The read at once and its repeat get no answer.
            if (!tableGiven) link.node().injectFault("k:6,2,200,1,3,0", sim::Fault::Silence, 2);
            s.pressButton(fw::IdOk);
        });
        // The sheet is opened again below and has to read the real table, so no fault may be left
        // over.
        link.node().clearFaults();
        EXPECT_EQ(link.node().value("sim:routes").value_or(""), "1;" + r1 + "2;" + r2);
        if (tableGiven) {
            EXPECT_EQ(failures.count(), 0);
        } else {
            ASSERT_EQ(failures.count(), 1);
            // The route table's row says what is known; a silent read also ends the sheet's walk.
            const std::string said =
                "Routing Table: the answer was lost and the node's list could not be read: the node may hold it";
            EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                                    [&](const std::string& l) { return l.rfind(said, 0) == 0; }))
                << testing::PrintToString(listed);
        }
        std::vector<std::string> shown;
        openNetwork([&](CCfgPropertySheet& s) {
            shown = rows(*find<OrvueRoutingTable>(s)->Routes());
            // OK and not Cancel: a list that was not touched must not send the route again, which
            // would show as a double entry in the table checked last.
            s.pressButton(fw::IdOk);
        });
        EXPECT_EQ(shown, (std::vector<std::string>{"10.1.0.0/255.255.0.0>10.0.0.2", "10.2.0.0/255.255.0.0>10.0.0.2"}));
        EXPECT_EQ(link.node().value("sim:routes").value_or(""), "1;" + r1 + "2;" + r2);
    }
}

TEST_F(NetworkSettingsFlow, NewStopsAtFiftyRows) {
    if (!tesk::HasFeature(53, 0)) GTEST_SKIP() << "profile without static routes";
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueRoutingTable>(s);
        ASSERT_NE(page, nullptr);
        auto& routes = *page->Routes();
        // Starts at the present row count, so the list reaches 49 whatever the node held. The
        // counter in the second byte keeps the added destinations apart.
        for (int i = routes.GetItemCount(); i < 49; ++i)
            routes.newRoute("10." + std::to_string(i) + ".0.0", "255.255.0.0", "10.0.0.2");
        ASSERT_EQ(routes.GetItemCount(), 49);
        routes.SelectRows({0});
        page->UpdateButtons();
        EXPECT_TRUE(page->isItemEnabled(OrvueRoutingTable::kNew));
        EXPECT_TRUE(page->isItemEnabled(OrvueRoutingTable::kCopy));
        // The 50th row by Copy.
        entry(
            [](OrvueNewRoutingDlg& d) {
                d.setItemText(OrvueNewRoutingDlg::kDestination, "10.200.0.0");
                press(d, fw::IdOk);
            },
            [page] { page->OnCopyRoute(); });
        EXPECT_EQ(routes.GetItemCount(), 50);
        routes.SelectRows({0});
        page->UpdateButtons();
        // At 50 rows New and Copy are off because each would add one. Modify stays on, since it
        // leaves the number of rows as it is.
        EXPECT_FALSE(page->isItemEnabled(OrvueRoutingTable::kNew));
        EXPECT_FALSE(page->isItemEnabled(OrvueRoutingTable::kCopy));
        EXPECT_TRUE(page->isItemEnabled(OrvueRoutingTable::kModify));
        routes.SelectRows({});
        page->UpdateButtons();
        // The limit holds with nothing selected as well, so it does not hang on the selection.
        EXPECT_FALSE(page->isItemEnabled(OrvueRoutingTable::kNew));
        // Even called directly, New adds no 51st row.
        page->OnNewRoute();
        EXPECT_EQ(routes.GetItemCount(), 50);
        routes.SelectRows({0, 1});
        page->UpdateButtons();
        // Modify works on a single row and goes off with two chosen. Remove takes them all, so 50
        // less 2 leaves 48.
        EXPECT_FALSE(page->isItemEnabled(OrvueRoutingTable::kModify));
        EXPECT_FALSE(page->isItemEnabled(OrvueRoutingTable::kCopy));
        EXPECT_TRUE(page->isItemEnabled(OrvueRoutingTable::kRemove));
        page->OnRemoveRoutes();
        EXPECT_EQ(routes.GetItemCount(), 48);
        // UpdateButtons is not called in between, so the removal has to refresh the buttons
        // itself.
        EXPECT_TRUE(page->isItemEnabled(OrvueRoutingTable::kNew));
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(NetworkSettingsFlow, ModifyOfAnUnnumberedRouteOpensOnUnnumbered) {
    if (!tesk::HasFeature(53, 0) || !tesk::UsesPppTimeSlots()) GTEST_SKIP() << "profile without PPP routes";
    // PPP2 is left without automatic configuration, so the dialog still offers the choice between
    // numbered and unnumbered; with all three automatic that choice is hidden.
    autoConfigure({0, 1});
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueRoutingTable>(s);
        ASSERT_NE(page, nullptr);
        auto& routes = *page->Routes();
        // An unnumbered route has an interface name in place of the next hop's address.
        ASSERT_NE(routes.newRoute("10.7.0.0", "255.255.0.0", "PPP1"), -1);
        const auto before = rows(routes);
        routes.SelectRows({routes.GetItemCount() - 1});
        entry(
            [](OrvueNewRoutingDlg& d) {
                // Asks which button between the two ids is checked, so this fails if neither is.
                EXPECT_EQ(d.checkedRadioButton(OrvueNewRoutingDlg::kNumbered, OrvueNewRoutingDlg::kUnnumbered),
                          OrvueNewRoutingDlg::kUnnumbered);
                EXPECT_FALSE(d.control(OrvueNewRoutingDlg::kNextHop)->isVisibleTo(&d));
                EXPECT_EQ(d.itemText(OrvueNewRoutingDlg::kInterfaces), "PPP1");
                press(d, fw::IdOk);
            },
            [page] { page->OnModifyRoute(); });
        // OK without a change must give the same rows in the same order. The route was already the
        // last row, so its move to the end on a modify makes no difference.
        EXPECT_EQ(rows(routes), before);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(NetworkSettingsFlow, AllPppAutoConfiguredOffersOnlyTheList) {
    if (!tesk::HasFeature(53, 0) || !tesk::UsesPppTimeSlots()) GTEST_SKIP() << "profile without PPP routes";
    autoConfigure({0, 1, 2});
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueRoutingTable>(s);
        ASSERT_NE(page, nullptr);
        entry(
            [](OrvueNewRoutingDlg& d) {
                EXPECT_FALSE(d.control(OrvueNewRoutingDlg::kNextHop)->isVisibleTo(&d));
                EXPECT_FALSE(d.control(OrvueNewRoutingDlg::kNumbered)->isVisibleTo(&d));
                EXPECT_TRUE(d.control(OrvueNewRoutingDlg::kInterfaces)->isVisibleTo(&d));
                d.setItemText(OrvueNewRoutingDlg::kDestination, "10.6.0.0");
                d.setItemText(OrvueNewRoutingDlg::kMask, "255.255.0.0");
                press(d, fw::IdOk);
            },
            [page] { page->OnNewRoute(); });
        const auto shown = rows(*page->Routes());
        // back() on an empty vector is undefined, so the test ends here if the dialog added no
        // row.
        ASSERT_FALSE(shown.empty());
        // No interface was picked in the dialog, so the row carries the one the list had selected
        // on opening.
        EXPECT_EQ(shown.back(), "10.6.0.0/255.255.0.0>PPP0");
        s.pressButton(fw::IdCancel);
    });
}

}  // namespace

namespace {

class TreskNetworkSettings : public tesktest::NodeSettingsFlow {
public:
    // This profile is a node type that does not use the PPP time slots, so the test runs without
    // the skip that the PPP tests above need.
    TreskNetworkSettings() : NodeSettingsFlow("tresk_single") {}
};

TEST_F(TreskNetworkSettings, OtherNodeTypesNeitherReadNorShowTheTimeSlots) {
    EXPECT_FALSE(tesk::UsesPppTimeSlots());
    // Even a value that would mean automatic configuration changes nothing here.
    link.node().setValue("k:6,2,200,1,1,1,11,0,3", "4261412864");
    tesktest::ModalWatch<CCfgPropertySheet> watch([](CCfgPropertySheet& s) {
        actAndClose(s, [&] {
            auto* page = find<OrvueIPSettings>(s);
            ASSERT_NE(page, nullptr);
            // Picks fields of all three interfaces, PPP0 with both of its own, although PPP0's
            // slot on the node holds an automatic value.
            for (int id : {OrvueIPSettings::kPpp0Ip, OrvueIPSettings::kPpp0Mask, OrvueIPSettings::kPpp1Ip,
                           OrvueIPSettings::kPpp2Mask})
                EXPECT_TRUE(page->control(id)->isVisibleTo(page)) << id;
            s.pressButton(fw::IdCancel);
        });
    });
    tesk::OpenNetworkSettingsSheet();
    EXPECT_EQ(watch.count(), 1);
    // Entries 11 to 13 are the three time slots. No command for them may have gone out, so the
    // value set above was not even asked for, rather than read and ignored.
    for (const char* tsa : {"k:6,2,200,1,1,1,11,0,3", "k:6,2,200,1,1,1,12,0,3", "k:6,2,200,1,1,1,13,0,3"})
        EXPECT_TRUE(sent(tsa).empty()) << tsa;
}

}  // namespace

namespace {

// A mask the link runs through, taken by the node, after which the link cannot be opened again: the
// node holds the user's mask, so the model does too (never the old one as the node's), and the user is
// told the node took it and why the send stopped.
TEST_F(NetworkSettingsFlow, AMaskTheNodeTookStaysTheNodesWhenTheLinkCannotBeOpenedAgain) {
    const struct {
        const char* name;
        int control;
        unsigned item;
        const char* write;  // the mask's write, up to its value
        // The key the node holds the mask under. The field number moves behind a 0: written as
        // 11,2, and read as 11,0,2.
        const char* read;
    } cases[] = {
        {"PPP-0 IF Mask", OrvueIPSettings::kPpp0Mask, 1504, "k:6,2,200,1,1,1,11,2,", "k:6,2,200,1,1,1,11,0,2"},
        {"Ethernet IF Mask", OrvueIPSettings::kEthMask, 1501, "k:6,2,200,1,1,1,10,2,", "k:6,2,200,1,1,1,10,0,2"},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case ends with a link that cannot be opened, so the second needs a new node
        // and connection. The fixture is rebuilt by hand within this one test; before the first
        // case the framework has already run SetUp.
        if (!first) {
            link.node().clearReceived();
            TearDown();
            SetUp();
        }
        first = false;
        // Right after the node answered the mask it takes no new connection: the re-open fails.
        ovra::registerInProcessNode(link.nodeName(), [node = link.nodePtr(), write = std::string(c.write)](int speed) {
            const auto got = node->received();
            // An empty transport makes the open fail. It is returned while the mask's write is the
            // last command the node received, so the connection that carries the write is made as
            // usual. The emptiness test comes first because back() needs an element.
            return !got.empty() && got.back().rfind(write, 0) == 0 ? std::unique_ptr<ovra::Transport>()
                                                                    : sim::makeInProcessTransport(node, speed);
        });
        std::vector<std::string> failures;
        tesktest::ModalWatch<CPrgsResultDlg> list([&](CPrgsResultDlg& d) {
            for (int i = 0; d.List() && i < d.List()->topLevelItemCount(); ++i) {
                std::string row;
                // All columns are joined into one text per row, so the check below does not depend
                // on which column holds the reason.
                for (int col = 0; col < d.List()->columnCount(); ++col)
                    row += fw::fromQ(d.List()->topLevelItem(i)->text(col)) + " | ";
                failures.push_back(row);
            }
            d.endDialog(fw::IdOk);
        });
        openNetwork([&](CCfgPropertySheet& s) {
            auto* page = find<OrvueIPSettings>(s);
            ASSERT_NE(page, nullptr);
            page->setItemText(c.control, "255.255.0.0");
            s.pressButton(fw::IdOk);
        });
        // The node took the write although the link was lost after it, so its own value has to be
        // the new mask.
        EXPECT_EQ(link.node().value(c.read), "255.255.0.0");
        CCfgObject* mask = app->GetNodePtr()->SeekCfgObject(0, c.item, static_cast<unsigned>(-1), static_cast<unsigned>(-1));
        ASSERT_NE(mask, nullptr);
        std::string held;
        mask->GetValueAsString(held);
        EXPECT_EQ(held, "255.255.0.0");
        // The right text is not enough: the item must also count its value as one that came from
        // the node.
        EXPECT_FALSE(mask->HoldsNoNodeValue());
        // The mask's name and both parts of the reason have to stand in the same row; spread over
        // several rows they would not tie the failure to this mask.
        bool said = false;
        for (const auto& row : failures)
            said = said || (row.find(c.name) != std::string::npos && row.find("the node took it") != std::string::npos &&
                            row.find("could not be opened again") != std::string::npos);
        EXPECT_TRUE(said) << ::testing::PrintToString(failures);
    }
}

}  // namespace
