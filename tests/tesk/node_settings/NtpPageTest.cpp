// The NTP page against the simulated node: the time-zone list and an offset it lacks, the server
// dialog's index proposal, servers destroyed on removal, and what a fresh read shows after OK.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NtpPage.h"
#include "node-settings/UnitSheets.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/CfgCtrlTables.h"

namespace {

TEST(NtpRules, OffsetsMapToTheirEntries) {
    ASSERT_EQ(tesk::TimeZones().size(), 30u);
    const std::pair<int, int> cases[] = {{-43200, 0}, {0, 13},  {19800, 21}, {39600, 28},
                                         {43200, 29}, {1800, -1}, {-1, -1},   {-12600, 9}};
    for (const auto& [offset, at] : cases) EXPECT_EQ(tesk::TimeZoneOf(offset), at) << offset;
    EXPECT_EQ(std::string(tesk::TimeZones()[21].text), "(GMT+05:30) Bombay, Calcutta, Madras, New Delhi");
    EXPECT_EQ(tesk::UnlistedTimeZoneText(1800), "(GMT+00:30:00) Unlisted offset");
    EXPECT_EQ(tesk::UnlistedTimeZoneText(-3601), "(GMT-01:00:01) Unlisted offset");
}

class NtpFlow : public tesktest::NodeSettingsFlow {
protected:
    NtpFlow() { indoorVersion = "OVU190003 C1"; }
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        if (!tesk::HasFeature(53, 0)) GTEST_SKIP() << "software without the NTP page";
    }
    int openNetwork(const std::function<void(CCfgPropertySheet&, OrvueNTPSettings&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            auto* page = find<OrvueNTPSettings>(s);
            ASSERT_NE(page, nullptr);
            act(s, *page);
        });
        tesk::OpenNetworkSettingsSheet();
        return watch.count();
    }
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
    link.node().setValue("k:6,2,200,5,4,0", "19800");
    EXPECT_EQ(shownZone(), "(GMT+05:30) Bombay, Calcutta, Madras, New Delhi");
}

TEST_F(NtpFlow, UnlistedOffsetSurvivesTheDropDown) {
    link.node().setValue("k:6,2,200,5,4,0", "1800");
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        auto* zone = page.control<QComboBox>(OrvueNTPSettings::kTimeZone);
        EXPECT_EQ(page.itemText(OrvueNTPSettings::kTimeZone), "(GMT+00:30:00) Unlisted offset");
        zone->showPopup();
        zone->hidePopup();
        EXPECT_EQ(page.itemText(OrvueNTPSettings::kOffset), "1800");
        s.pressButton(fw::IdOk);
    });
    EXPECT_TRUE(sent("k:6,2,200,5,4,1,").empty());
    EXPECT_EQ(link.node().value("k:6,2,200,5,4,0"), "1800");
    // Shown again on the next opening, once only.
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        EXPECT_EQ(page.control<QComboBox>(OrvueNTPSettings::kTimeZone)->count(), 31);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(NtpFlow, ChosenZoneIsWrittenAndReadBack) {
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        auto* zone = page.control<QComboBox>(OrvueNTPSettings::kTimeZone);
        zone->setCurrentIndex(28);
        zone->hidePopup();
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(sent("k:6,2,200,5,4,1,"), std::vector<std::string>{"k:6,2,200,5,4,1,39600"});
    EXPECT_EQ(shownZone(), "(GMT+11:00) Maqadan, Soloman Is., New Caledonia");
}

TEST_F(NtpFlow, NewProposesAnIndexAndAnIndexInUseOnlyWarns) {
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        auto& servers = *page.Servers();
        ASSERT_EQ(servers.GetItemCount(), 0);
        serverDialog(
            [](OrvueNewNtpDlg& d) {
                EXPECT_EQ(d.itemText(OrvueNewNtpDlg::kIndex), "1");
                d.setItemText(OrvueNewNtpDlg::kAddress, "10.0.0.31");
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [&page] { page.OnNewServer(); });
        ASSERT_NE(servers.newServer("2", "0", "10.0.0.32", "1", 0), -1);
        serverDialog(
            [](OrvueNewNtpDlg& d) {
                EXPECT_EQ(d.itemText(OrvueNewNtpDlg::kIndex), "3");
                EXPECT_FALSE(d.control(OrvueNewNtpDlg::kInUse)->isVisibleTo(&d));
                d.setItemText(OrvueNewNtpDlg::kIndex, "2");
                EXPECT_TRUE(d.control(OrvueNewNtpDlg::kInUse)->isVisibleTo(&d));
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
    link.node().setValue("sim:ntp", "1;1;10.0.0.1;1\n5;0;10.0.0.5;1\n");
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        auto& servers = *page.Servers();
        ASSERT_EQ(servers.GetItemCount(), 2);
        servers.SelectRows({1});
        serverDialog(
            [](OrvueNewNtpDlg& d) {
                EXPECT_FALSE(d.isItemEnabled(OrvueNewNtpDlg::kIndex));
                EXPECT_EQ(d.itemText(OrvueNewNtpDlg::kIndex), "5");
                d.control<QComboBox>(OrvueNewNtpDlg::kStatus)->setCurrentIndex(1);
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [&page] { page.OnModifyServer(); });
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

TEST_F(NtpFlow, FiveServersAtMost) {
    openNetwork([](CCfgPropertySheet& s, OrvueNTPSettings& page) {
        auto& servers = *page.Servers();
        for (int i = 1; i <= 5; ++i) ASSERT_NE(servers.newServer(std::to_string(i), "0", "10.0.0.9", "1", 0), -1);
        servers.SelectRows({0});
        page.UpdateButtons();
        EXPECT_FALSE(page.isItemEnabled(OrvueNTPSettings::kNew));
        EXPECT_FALSE(page.isItemEnabled(OrvueNTPSettings::kCopy));
        EXPECT_TRUE(page.isItemEnabled(OrvueNTPSettings::kModify));
        page.OnNewServer();
        EXPECT_EQ(servers.GetItemCount(), 5);
        s.pressButton(fw::IdCancel);
    });
}

}  // namespace
