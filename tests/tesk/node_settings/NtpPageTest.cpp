// The NTP page against the simulated node: the time-zone list and an offset it lacks, the server
// dialog's index proposal, servers destroyed on removal, and what a fresh read shows after OK.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/NtpPage.h"
#include "node-settings/UnitSheets.h"
#include "tesk/Shots.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/CfgCtrlTables.h"
#include "ui/UnsentMark.h"

namespace {

// Offsets are seconds from GMT and must match an entry exactly; nothing is rounded to the nearest
// zone.
TEST(NtpRules, OffsetsMapToTheirEntries) {
    ASSERT_EQ(tesk::TimeZones().size(), 30u);
    // 19800 is 5 h 30 min and sits at index 21. 1800 and -1 lie between or beside listed zones and
    // give -1, the sign that the page has to add an entry of its own.
    const std::pair<int, int> cases[] = {{-43200, 0}, {0, 13},  {19800, 21}, {39600, 28},
                                         {43200, 29}, {1800, -1}, {-1, -1},   {-12600, 9}};
    for (const auto& [offset, at] : cases) EXPECT_EQ(tesk::TimeZoneOf(offset), at) << offset;
    EXPECT_EQ(std::string(tesk::TimeZones()[21].text), "(GMT+05:30) Bombay, Calcutta, Madras, New Delhi");
    // The text for an unlisted offset carries seconds as well, so no offset is shown as a
    // neighbour: -3601 is one hour and one second behind, hence -01:00:01.
    EXPECT_EQ(tesk::UnlistedTimeZoneText(1800), "(GMT+00:30:00) Unlisted offset");
    EXPECT_EQ(tesk::UnlistedTimeZoneText(-3601), "(GMT-01:00:01) Unlisted offset");
}

// Each test here seeds the simulated node or the page's item, opens the network sheet through
// openNetwork, works on the NTP page and closes with OK or Cancel. The result is then checked from
// outside the sheet: in the telegrams the node received, in the value the node or item holds, or
// in a second opening that reads everything anew.
class NtpFlow : public tesktest::NodeSettingsFlow {
protected:
    // Set in the constructor, so the version is in place before the base SetUp runs.
    NtpFlow() { indoorVersion = "OVU190003 C1"; }
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        // Skipping in SetUp keeps the test body from running at all; TearDown still runs.
        if (!tesk::HasFeature(53, 0)) GTEST_SKIP() << "software without the NTP page";
    }
    // The sheet is modal, so the call that opens it returns only once it is closed. The watch
    // therefore has to exist before the opening, and act runs while that call is blocked, which is
    // also why act may capture the caller's locals by reference. act must close the sheet itself
    // with OK or Cancel. The return value is the number of sheets the watch saw.
    int openNetwork(const std::function<void(CCfgPropertySheet&, OrvueNTPSettings&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                auto* page = find<OrvueNTPSettings>(s);
                // A failed ASSERT leaves only this lambda, not the test. actAndClose then finds
                // the sheet still open and closes it.
                ASSERT_NE(page, nullptr);
                act(s, *page);
            });
        });
        tesk::OpenNetworkSettingsSheet();
        return watch.count();
    }
    // Same pattern for the server dialog inside the sheet: open blocks until act has ended the
    // dialog, by OK or by endDialog. The count check catches an open that showed no dialog, in
    // which case the checks inside act never ran.
    static void serverDialog(const std::function<void(OrvueNewNtpDlg&)>& act, const std::function<void()>& open) {
        tesktest::ModalWatch<OrvueNewNtpDlg> watch([&](OrvueNewNtpDlg& d) { act(d); });
        open();
        EXPECT_EQ(watch.count(), 1);
    }
    static std::vector<std::string> rows(CCfgCtrlNTPTable& servers) {
        std::vector<std::string> out;
        for (int r = 0; r < servers.GetItemCount(); ++r)
            out.push_back(servers.GetItemText(r, 0) + "|" + servers.GetItemText(r, 1) + "|" +
                          servers.GetItemText(r, 2) + "|" + servers.GetItemText(r, 3));
        return out;
    }
    // Opens the sheet anew and cancels it, so the text comes from the node's present value and the
    // look itself changes nothing.
    std::string shownZone() {
        std::string text;
        openNetwork([&](CCfgPropertySheet& s, OrvueNTPSettings& page) {
            text = page.itemText(OrvueNTPSettings::kTimeZone);
            s.pressButton(fw::IdCancel);
        });
        return text;
    }
};

TEST_F(NtpFlow, ListedOffsetShowsItsEntry) {
    // The value is seeded under the key ending in 0. A write of the same item has 1 in that place
    // followed by the new value, as in k:6,2,200,5,4,1,39600, so a check on the prefix with 1 sees
    // writes only.
    link.node().setValue("k:6,2,200,5,4,0", "19800");
    EXPECT_EQ(shownZone(), "(GMT+05:30) Bombay, Calcutta, Madras, New Delhi");
}

TEST_F(NtpFlow, UnlistedOffsetSurvivesTheDropDown) {
    link.node().setValue("k:6,2,200,5,4,0", "1800");
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        auto* zone = page.control<QComboBox>(OrvueNTPSettings::kTimeZone);
        EXPECT_EQ(page.itemText(OrvueNTPSettings::kTimeZone), "(GMT+00:30:00) Unlisted offset");
        // Opening and closing the list without a pick must not move the offset to a listed zone;
        // the offset field has to stay at 1800.
        zone->showPopup();
        zone->hidePopup();
        EXPECT_EQ(page.itemText(OrvueNTPSettings::kOffset), "1800");
        s.pressButton(fw::IdOk);
    });
    // OK with nothing changed sends no write for the offset.
    EXPECT_TRUE(sent("k:6,2,200,5,4,1,").empty());
    EXPECT_EQ(link.node().value("k:6,2,200,5,4,0"), "1800");
    // Shown again on the next opening, once only.
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        // 30 listed zones plus the one entry added for 1800. A second copy of that entry would
        // make 32.
        EXPECT_EQ(page.control<QComboBox>(OrvueNTPSettings::kTimeZone)->count(), 31);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(NtpFlow, ChosenZoneIsWrittenAndReadBack) {
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        auto* zone = page.control<QComboBox>(OrvueNTPSettings::kTimeZone);
        // Entry 28 stands for 39600 seconds, 11 hours. The drop-down is then closed, as it would
        // be after a user's pick.
        zone->setCurrentIndex(28);
        zone->hidePopup();
        s.pressButton(fw::IdOk);
    });
    // Comparing the whole vector also proves that the offset is written once and not repeated.
    EXPECT_EQ(sent("k:6,2,200,5,4,1,"), std::vector<std::string>{"k:6,2,200,5,4,1,39600"});
    EXPECT_EQ(shownZone(), "(GMT+11:00) Maqadan, Soloman Is., New Caledonia");
}

TEST_F(NtpFlow, NewProposesAnIndexAndAnIndexInUseOnlyWarns) {
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        auto& servers = *page.Servers();
        ASSERT_EQ(servers.GetItemCount(), 0);
        serverDialog(
            [](OrvueNewNtpDlg& d) {
                // An empty list proposes 1.
                EXPECT_EQ(d.itemText(OrvueNewNtpDlg::kIndex), "1");
                // Only the address is filled in. The dialog's own defaults supply the rest, which
                // the last check of this test shows to be "not preferred" and "active".
                d.setItemText(OrvueNewNtpDlg::kAddress, "10.0.0.31");
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [&page] { page.OnNewServer(); });
        // Puts a row in the list without the dialog; -1 would mean it was not added. With 1 and 2
        // taken, the next proposal is 3.
        ASSERT_NE(servers.newServer("2", "0", "10.0.0.32", "1", 0), -1);
        serverDialog(
            [](OrvueNewNtpDlg& d) {
                EXPECT_EQ(d.itemText(OrvueNewNtpDlg::kIndex), "3");
                // isVisibleTo asks whether the warning would show within the dialog, so the answer
                // does not depend on the dialog itself being on screen.
                EXPECT_FALSE(d.control(OrvueNewNtpDlg::kInUse)->isVisibleTo(&d));
                d.setItemText(OrvueNewNtpDlg::kIndex, "2");
                EXPECT_TRUE(d.control(OrvueNewNtpDlg::kInUse)->isVisibleTo(&d));
                // The warning does not block OK. The dialog is cancelled here, so no second row
                // with index 2 comes into the list.
                EXPECT_TRUE(d.isItemEnabled(fw::IdOk));
                d.endDialog(fw::IdCancel);
            },
            [&page] { page.OnNewServer(); });
        s.pressButton(fw::IdOk);
    });
    std::vector<std::string> shown;
    openNetwork([&](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        shown = rows(*page.Servers());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"1|not preferred|10.0.0.31|active", "2|not preferred|10.0.0.32|active"}));
}

TEST_F(NtpFlow, RemoveDestroysAndModifyKeepsTheIndex) {
    // One line per server: index;preferred;address;status. Preferred 0 is shown as "not
    // preferred", status 1 as "active" and 2 as "not in service".
    link.node().setValue("sim:ntp", "1;1;10.0.0.1;1\n5;0;10.0.0.5;1\n");
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        auto& servers = *page.Servers();
        ASSERT_EQ(servers.GetItemCount(), 2);
        // Row numbers start at 0, so this selects the second row, server 5.
        servers.SelectRows({1});
        serverDialog(
            [](OrvueNewNtpDlg& d) {
                // Modify shows the index but locks it, so a change cannot turn one server into
                // another.
                EXPECT_FALSE(d.isItemEnabled(OrvueNewNtpDlg::kIndex));
                EXPECT_EQ(d.itemText(OrvueNewNtpDlg::kIndex), "5");
                // Box position 1 is "not in service", which the node stores as 2.
                d.control<QComboBox>(OrvueNewNtpDlg::kStatus)->setCurrentIndex(1);
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [&page] { page.OnModifyServer(); });
        // Now server 1 goes, before anything was sent, so a single OK carries both the change and
        // the removal.
        servers.SelectRows({0});
        page.OnRemoveServers();
        s.pressButton(fw::IdOk);
    });
    // The removal went to the node as the destroyed status.
    const auto writes = sent("m:6,2,200,5,3,");
    EXPECT_NE(std::find_if(writes.begin(), writes.end(),
                           [](const std::string& w) { return w.find(",1,0x0a000001,1,6") != std::string::npos; }),
              writes.end());
    std::vector<std::string> shown;
    openNetwork([&](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        shown = rows(*page.Servers());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(shown, std::vector<std::string>{"5|not preferred|10.0.0.5|not in service"});
}

// A server removed and entered again as the node holds it before OK is no change: the node keeps it,
// even when it would refuse to set it again.
TEST_F(NtpFlow, AServerRemovedAndEnteredAgainIsLeftOnTheNode) {
    // Set up before the sheet opens, so that a failure report is closed instead of blocking the
    // test. Its count is checked at the end and must be 0.
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    // Server 1 has status 2 and is never touched; it must come through unchanged as well.
    const std::string servers = "1;1;10.0.0.1;2\n3;0;10.0.0.3;1\n";
    link.node().setValue("sim:ntp", servers);
    openNetwork([&](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        ASSERT_EQ(page.Servers()->GetItemCount(), 2);
        page.Servers()->SelectRows({1});
        page.OnRemoveServers();
        serverDialog(
            [](OrvueNewNtpDlg& d) {
                d.setItemText(OrvueNewNtpDlg::kIndex, "3");
                d.setItemText(OrvueNewNtpDlg::kAddress, "10.0.0.3");
                // Both boxes at position 0 give "not preferred" and "active", exactly the 0 and 1
                // the node holds for server 3. With any other value the new row would be a real
                // change.
                d.control<QComboBox>(OrvueNewNtpDlg::kPreferred)->setCurrentIndex(0);
                d.control<QComboBox>(OrvueNewNtpDlg::kStatus)->setCurrentIndex(0);
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [&page] { page.OnNewServer(); });
        // Cleared just before OK, so only what OK sends is counted. The fault makes the node
        // refuse writes for server 3, so a needless removal or new entry would show up as a
        // failure too.
        link.node().clearReceived();
        link.node().injectFault("m:6,2,200,5,3,0,3,", sim::Fault::RefuseFunctional);
        s.pressButton(fw::IdOk);
    });
    link.node().clearFaults();
    EXPECT_TRUE(sent("m:6,2,200,5,3,").empty());
    EXPECT_EQ(link.node().value("sim:ntp").value_or(""), servers);
    EXPECT_EQ(failures.count(), 0);
}

// A status the node holds that the box does not offer stays the node's through a Modify of another
// field; a status picked replaces it.
TEST_F(NtpFlow, ModifyKeepsAStatusTheBoxDoesNotOfferUnlessAnotherIsPicked) {
    struct Case {
        // Position in the status box, not the status value: position 1 is stored as 2.
        int pick;  // -1: the status box is left as it opens
        // The line the node must hold after OK. Preferred goes from 0 to 1 in both cases; the
        // status stays 3 without a pick and becomes 2 with one.
        const char* row;
    };
    for (const Case c : {Case{-1, "5;1;10.0.0.5;3\n"}, Case{1, "5;1;10.0.0.5;2\n"}}) {
        SCOPED_TRACE(c.pick);
        // Seeded again in each round, because the round before wrote to the node.
        link.node().setValue("sim:ntp", "5;0;10.0.0.5;3\n");
        openNetwork([&](CCfgPropertySheet& s, OrvueNTPSettings& page) {
            auto& servers = *page.Servers();
            ASSERT_EQ(servers.GetItemCount(), 1);
            servers.SelectRows({0});
            serverDialog(
                [&](OrvueNewNtpDlg& d) {
                    auto* box = d.control<QComboBox>(OrvueNewNtpDlg::kStatus);
                    // The box gains an entry that names the unoffered value, so the user sees what
                    // the node has instead of a wrong first choice.
                    EXPECT_EQ(box->currentText().toStdString(), "3 (the node's setting; not offered here)");
                    d.control<QComboBox>(OrvueNewNtpDlg::kPreferred)->setCurrentIndex(1);
                    if (c.pick >= 0) box->setCurrentIndex(c.pick);
                    d.control<QPushButton>(fw::IdOk)->click();
                },
                [&page] { page.OnModifyServer(); });
            s.pressButton(fw::IdOk);
        });
        EXPECT_EQ(link.node().value("sim:ntp"), c.row);
    }
}

// A failed check inside an opened sheet fails at once and closes the sheet, so the test goes on.
TEST_F(NtpFlow, ASheetLeftOpenFailsAtOnce) {
    int opened = 0;
    // Passes only if the statement gives exactly one non-fatal failure whose text contains "left
    // the sheet open". The empty act stands for a test that returned early.
    EXPECT_NONFATAL_FAILURE(opened = openNetwork([](CCfgPropertySheet&, OrvueNTPSettings&) {}),
                            "left the sheet open");
    EXPECT_EQ(opened, 1);
    // No modal window may remain, or it would block whatever runs next.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A list's rows the user changed are marked until the node has them; a table the node took is read anew
// the next time, no longer marked.
TEST_F(NtpFlow, AChangedListIsMarkedUntilTheNodeTakesIt) {
    link.node().setValue("sim:ntp", "1;1;10.0.0.1;1\n5;0;10.0.0.5;1\n");
    // Both start at the opposite of what is expected, so the test also fails if the lambda never
    // runs.
    bool before = true, removed = false;
    openNetwork([&](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        before = CfgCtrlIsShownUnsent(page.Servers()->GetWindow());
        page.Servers()->SelectRows({0});
        page.OnRemoveServers();
        // Checked before OK: the mark appears with the change itself, not with the sending.
        removed = CfgCtrlIsShownUnsent(page.Servers()->GetWindow());
        tesktest::shoot(s, "settings_unsent_ntp_list.png");
        s.pressButton(fw::IdOk);
    });
    EXPECT_FALSE(before);
    EXPECT_TRUE(removed);
    // Starts as true for the same reason: a second opening that never happened must not pass.
    bool after = true;
    std::vector<std::string> shown;
    openNetwork([&](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        after = CfgCtrlIsShownUnsent(page.Servers()->GetWindow());
        shown = rows(*page.Servers());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(shown, std::vector<std::string>{"5|not preferred|10.0.0.5|active"});
}

// A node file's servers, opened offline: Modify and Remove act on the row chosen, and the item (what
// the file saves) holds exactly the rows the page shows.
class OfflineNtpEnv : public tesk::CfgPageEnvironment {
public:
    // Fixed at 1, the state in which the pages work offline, whatever the simulated link is doing.
    int ConnectionState() override { return 1; }
};

std::string ServerText(const char* index, const char* address, const char* status = "1") {
    return std::string("{INDEX:") + index + " PREFERRED:0 ADDRESS:" + address + " STATUS:" + status + "}";
}

// Selects the list row of the server with that index; false when none shows it.
bool SelectServer(CCfgCtrlNTPTable& servers, const std::string& index) {
    for (int r = 0; r < servers.GetItemCount(); ++r)
        if (servers.GetItemText(r, 0) == index) {
            // SelectRows wants the row's position, which differs from the server's index and
            // shifts when a row above is removed.
            servers.SelectRows({r});
            return true;
        }
    return false;
}

// One user action on a server. Steps run in order, each on the list as the step before left it.
struct NtpStep {
    char action;  // 'M' modify (status to not in service), 'R' remove
    // The server index as the list shows it, not a row number.
    const char* index;
};

// Runs inside an open sheet and leaves it open; the caller still has to press OK or Cancel.
void RunNtpSteps(OrvueNTPSettings& page, const std::vector<NtpStep>& steps) {
    auto& servers = *page.Servers();
    for (const NtpStep& step : steps) {
        if (!SelectServer(servers, step.index)) {
            // A missing server is recorded but does not stop the run, so the caller still gets to
            // close the sheet.
            ADD_FAILURE() << "no server " << step.index;
            continue;
        }
        if (step.action == 'R') {
            page.OnRemoveServers();
            continue;
        }
        tesktest::ModalWatch<OrvueNewNtpDlg> dialog([&](OrvueNewNtpDlg& d) {
            // Proves that Modify opened on the selected row and not on another one.
            EXPECT_EQ(d.itemText(OrvueNewNtpDlg::kIndex), step.index);
            d.control<QComboBox>(OrvueNewNtpDlg::kStatus)->setCurrentIndex(1);
            d.control<QPushButton>(fw::IdOk)->click();
        });
        page.OnModifyServer();
        EXPECT_EQ(dialog.count(), 1);
    }
}

TEST_F(NtpFlow, FileServersAreChangedAndRemovedEachByItsOwnRow) {
    const std::string one = ServerText("1", "10.0.0.1"), two = ServerText("2", "10.0.0.2"),
                      three = ServerText("3", "10.0.0.3");
    // In the last case, removing 2 moves server 3 from row 2 to row 1 before it is modified. The
    // file must then hold 1 unchanged and 3 with status 2; a row position kept from before the
    // removal would hit the wrong server.
    const struct {
        std::vector<NtpStep> steps;
        std::vector<std::string> shown;
        std::string file;
    } cases[] = {
        {{{'R', "3"}}, {"1", "2"}, one + " " + two},
        {{{'R', "1"}}, {"2", "3"}, two + " " + three},
        {{{'M', "2"}}, {"1", "2", "3"}, one + " " + ServerText("2", "10.0.0.2", "2") + " " + three},
        {{{'M', "3"}, {'R', "3"}}, {"1", "2"}, one + " " + two},
        {{{'R', "2"}, {'M', "3"}}, {"1", "3"}, one + " " + ServerText("3", "10.0.0.3", "2")},
    };
    // The item behind the page's list. It is filled and read back directly, so the check does not
    // rely on the page.
    CCfgObject* item =
        app->GetNodePtr()->SeekCfgObject(0, 1541, static_cast<unsigned>(-1), static_cast<unsigned>(-1));
    ASSERT_NE(item, nullptr);
    OfflineNtpEnv offline;
    tesk::setCfgPageEnvironment(&offline);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.shown) + " " + c.file);
        // Each case starts from the same three servers, since the OK of the case before changed
        // the item.
        ASSERT_EQ(item->SetValueFromString(one + " " + two + " " + three), 1);
        std::vector<std::string> shown;
        openNetwork([&](CCfgPropertySheet& s, OrvueNTPSettings& page) {
            EXPECT_EQ(page.Servers()->GetItemCount(), 3);
            RunNtpSteps(page, c.steps);
            for (int r = 0; r < page.Servers()->GetItemCount(); ++r)
                shown.push_back(page.Servers()->GetItemText(r, 0));
            s.pressButton(fw::IdOk);
        });
        EXPECT_EQ(shown, c.shown);
        std::string file;
        // Compared as exact text, so the order of the servers and the single space between them
        // count as well.
        EXPECT_EQ(item->GetValueAsString(file), c.file);
    }
    tesk::setCfgPageEnvironment(nullptr);
}

// Connected: the node ends with exactly the servers the page showed, whatever was changed, removed
// or typed before OK (a node server numbered 100 beside a typed one included).
TEST_F(NtpFlow, TheNodeEndsWithTheServersThePageShows) {
    // The typed cases put a row the node does not know beside one it holds. When server 7 is
    // modified, the node must receive it once, already with status 2; when it is removed, the node
    // must end with server 100 alone.
    const struct {
        const char* what;
        const char* node;
        bool typeOne;  // a server of index 7 typed in the dialog first
        std::vector<NtpStep> steps;
        std::vector<std::string> shown;
        std::string after;
    } cases[] = {
        {"changed, then removed",
         "1;1;10.0.0.1;1\n5;0;10.0.0.5;1\n",
         false,
         {{'M', "5"}, {'R', "5"}},
         {"1"},
         "1;1;10.0.0.1;1\n"},
        {"changed twice, then removed",
         "1;1;10.0.0.1;1\n5;0;10.0.0.5;1\n",
         false,
         {{'M', "5"}, {'M', "5"}, {'R', "5"}},
         {"1"},
         "1;1;10.0.0.1;1\n"},
        {"changed",
         "1;1;10.0.0.1;1\n5;0;10.0.0.5;1\n",
         false,
         {{'M', "5"}},
         {"1", "5"},
         "1;1;10.0.0.1;1\n5;0;10.0.0.5;2\n"},
        {"typed row removed beside node row 100",
         "100;0;10.0.0.100;1\n",
         true,
         {{'R', "7"}},
         {"100"},
         "100;0;10.0.0.100;1\n"},
        {"typed row changed beside node row 100",
         "100;0;10.0.0.100;1\n",
         true,
         {{'M', "7"}},
         {"100", "7"},
         "100;0;10.0.0.100;1\n7;0;10.0.0.7;2\n"},
        {"node row 100 removed beside a typed row",
         "100;0;10.0.0.100;1\n",
         true,
         {{'R', "100"}},
         {"7"},
         "7;0;10.0.0.7;1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        link.node().setValue("sim:ntp", c.node);
        link.node().clearReceived();
        std::vector<std::string> shown;
        openNetwork([&](CCfgPropertySheet& s, OrvueNTPSettings& page) {
            if (c.typeOne) {
                // Added straight to the list, without the dialog, before any of the steps.
                EXPECT_NE(page.Servers()->newServer("7", "0", "10.0.0.7", "1", 0), -1);
            }
            RunNtpSteps(page, c.steps);
            for (int r = 0; r < page.Servers()->GetItemCount(); ++r)
                shown.push_back(page.Servers()->GetItemText(r, 0));
            s.pressButton(fw::IdOk);
        });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(link.node().value("sim:ntp").value_or("<none>"), c.after);
        std::vector<std::string> again;
        openNetwork([&](CCfgPropertySheet& s, OrvueNTPSettings& page) {
            for (int r = 0; r < page.Servers()->GetItemCount(); ++r)
                again.push_back(page.Servers()->GetItemText(r, 0));
            s.pressButton(fw::IdCancel);
        });
        std::vector<std::string> want = c.shown;
        // Both lists are sorted as text, because a fresh read may order the rows differently from
        // a page where 7 was added below 100. Only the set of servers matters here.
        std::sort(want.begin(), want.end());
        std::sort(again.begin(), again.end());
        EXPECT_EQ(again, want);
    }
}

TEST_F(NtpFlow, FiveServersAtMost) {
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        auto& servers = *page.Servers();
        // All five share one address, as only their number matters for the limit.
        for (int i = 1; i <= 5; ++i) ASSERT_NE(servers.newServer(std::to_string(i), "0", "10.0.0.9", "1", 0), -1);
        servers.SelectRows({0});
        // The rows were added past the page's own handlers, so the buttons have to be brought up
        // to date by hand.
        page.UpdateButtons();
        EXPECT_FALSE(page.isItemEnabled(OrvueNTPSettings::kNew));
        EXPECT_FALSE(page.isItemEnabled(OrvueNTPSettings::kCopy));
        // A selected row can still be modified in a full list; only New and Copy would add a row.
        EXPECT_TRUE(page.isItemEnabled(OrvueNTPSettings::kModify));
        // Calls the handler directly, past the disabled button: it must refuse by itself and leave
        // the count at 5.
        page.OnNewServer();
        EXPECT_EQ(servers.GetItemCount(), 5);
        s.pressButton(fw::IdCancel);
    });
}

}  // namespace
