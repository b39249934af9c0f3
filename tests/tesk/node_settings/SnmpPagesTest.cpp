// The SNMP pages against the simulated node: which controls each software shows and binds, the trap
// destination dialog's index rules and row limit, destinations that a fresh read shows after OK, and
// communities that never appear in clear.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "node-settings/CfgPropertySheet.h"
#include "node-settings/SnmpPages.h"
#include "node-settings/UnitSheets.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/node_settings/IndoorSoftware.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/CfgCtrlTables.h"
#include "ui/Text.h"

namespace {

TEST(SnmpRules, FirstFreeIndex) {
    const std::pair<std::vector<int>, int> cases[] = {
        {{}, 1}, {{1, 2, 4}, 3}, {{2, 3}, 1}, {{1, 2, 3, 4, 5}, 6}, {{5, 1}, 2}};
    for (const auto& [inUse, free] : cases) EXPECT_EQ(tesk::FirstFreeIndex(inUse), free);
}

using tesktest::IndoorSoftwareWith;

class SnmpFlow : public tesktest::NodeSettingsFlow {
protected:
    void SetUp() override { ConnectFlow::SetUp(); }
    void connect(const std::string& version = "OVU190003 C1") {
        indoorVersion = version;
        connectNode();
    }
    int openNetwork(const std::function<void(CCfgPropertySheet&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s); }); });
        tesk::OpenNetworkSettingsSheet();
        return watch.count();
    }
    static void trapDialog(const std::function<void(OrvueNewTrapDlg&)>& act, const std::function<void()>& open) {
        tesktest::ModalWatch<OrvueNewTrapDlg> watch([&](OrvueNewTrapDlg& d) { act(d); });
        open();
        EXPECT_EQ(watch.count(), 1);
    }
    static std::vector<std::string> rows(CCfgCtrlFaultTrap& traps) {
        std::vector<std::string> out;
        for (int r = 0; r < traps.GetItemCount(); ++r) {
            std::string row;
            for (int c = 0; c < 6; ++c) row += (c ? "|" : "") + traps.GetItemText(r, c);
            out.push_back(row);
        }
        return out;
    }
};

TEST_F(SnmpFlow, ControlsFollowTheSoftwaresFeatures) {
    const struct {
        bool f53, f70, f87;
    } cases[] = {{true, true, true}, {true, false, false}, {false, false, false}, {true, true, false}};
    int tried = 0;
    for (const auto& c : cases) {
        const std::string version = IndoorSoftwareWith({{53, c.f53}, {70, c.f70}, {87, c.f87}});
        if (version.empty()) continue;
        SCOPED_TRACE(version);
        ++tried;
        if (app) TearDown(), SetUp();
        connect(version);
        openNetwork([&](CCfgPropertySheet& s) {
            auto* page = find<OrvueSNMPSettings>(s);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->control(OrvueSNMPSettings::kEnable)->isVisibleTo(page), c.f53);
            EXPECT_EQ(page->control(OrvueSNMPSettings::kHistory)->isVisibleTo(page), c.f53);
            EXPECT_EQ(page->control(OrvueSNMPSettings::kName)->isVisibleTo(page), c.f87);
            EXPECT_EQ(page->control(OrvueSNMPSettings::kNameGroup)->isVisibleTo(page), c.f87);
            EXPECT_EQ(page->Binder(OrvueSNMPSettings::kEnable) != nullptr, c.f70);
            EXPECT_EQ(page->Binder(OrvueSNMPSettings::kHistory) != nullptr, c.f53);
            EXPECT_EQ(page->Binder(OrvueSNMPSettings::kName) != nullptr, c.f87);
            if (c.f53 && !c.f70) {
                // Always on: shown checked and out of reach.
                EXPECT_EQ(page->buttonState(OrvueSNMPSettings::kEnable), 1);
                EXPECT_FALSE(page->isItemEnabled(OrvueSNMPSettings::kEnable));
            }
            s.pressButton(fw::IdOk);
        });
        EXPECT_EQ(sent("k:6,2,200,2,4,").empty(), !c.f70);
        EXPECT_EQ(sent("k:6,2,200,2,1,1,6,").empty(), !c.f53);
        EXPECT_EQ(sent("m:6,200,1,9,").empty(), !c.f87);
    }
    EXPECT_GE(tried, 2);
}

TEST_F(SnmpFlow, NameRefusesSpaceAndComma) {
    connect(IndoorSoftwareWith({{87, true}}));
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueSNMPSettings>(s);
        ASSERT_NE(page, nullptr);
        auto* name = dynamic_cast<CCfgCtrlMaskedEdit*>(page->Binder(OrvueSNMPSettings::kName));
        ASSERT_NE(name, nullptr);
        EXPECT_NE(name->GetMask().find(' '), std::string::npos);
        EXPECT_NE(name->GetMask().find(','), std::string::npos);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(SnmpFlow, CommunitiesAreMaskedOnThePageAndInTheLog) {
    connect();
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueSNMPSettings>(s);
        ASSERT_NE(page, nullptr);
        for (int id : {OrvueSNMPSettings::kReadOnly, OrvueSNMPSettings::kReadWrite})
            EXPECT_EQ(page->control<QLineEdit>(id)->echoMode(), QLineEdit::Password) << id;
        page->setItemText(OrvueSNMPSettings::kReadOnly, "peekaboo7");
        page->setItemText(OrvueSNMPSettings::kReadWrite, "letmein42");
        auto* traps = find<OrvueFaultTrapPage>(s);
        ASSERT_NE(traps, nullptr);
        trapDialog(
            [](OrvueNewTrapDlg& d) {
                EXPECT_EQ(d.control<QLineEdit>(OrvueNewTrapDlg::kCommunity)->echoMode(), QLineEdit::Password);
                d.setItemText(OrvueNewTrapDlg::kCommunity, "trapsecret9");
                d.setItemText(OrvueNewTrapDlg::kAddress, "10.0.0.77");
                d.setItemText(OrvueNewTrapDlg::kPort, "162");
                d.setItemText(OrvueNewTrapDlg::kOwner, "noc");
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [traps] { traps->OnNewTrap(); });
        for (const auto& r : rows(*traps->Traps())) EXPECT_EQ(r.find("trapsecret9"), std::string::npos) << r;
        s.pressButton(fw::IdOk);
    });
    // The node took all three.
    EXPECT_EQ(sent("k:6,2,200,2,2,1,1,"), std::vector<std::string>{"k:6,2,200,2,2,1,1,peekaboo7"});
    EXPECT_EQ(sent("k:6,2,200,2,2,2,1,"), std::vector<std::string>{"k:6,2,200,2,2,2,1,letmein42"});
    EXPECT_FALSE(sent("k:6,2,200,2,1,1,1,1").empty());
    const std::string logged = log.all();
    ASSERT_NE(logged.find("k:6,2,200,2,2,1,1,"), std::string::npos);
    for (const char* secret : {"peekaboo7", "letmein42", "trapsecret9"})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    // A fresh read shows the new destination.
    std::vector<std::string> shown;
    openNetwork([&](CCfgPropertySheet& s) {
        shown = rows(*find<OrvueFaultTrapPage>(s)->Traps());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_NE(std::find(shown.begin(), shown.end(), "1|********|10.0.0.77|162|noc|active"), shown.end());
}

TEST_F(SnmpFlow, NewProposesTheFirstFreeIndexAndAnIndexInUseDisablesOk) {
    link.node().setValue("sim:traps",
                         "1;c1;1;10.0.0.1;162;a;1\n2;c2;1;10.0.0.2;162;b;1\n4;c4;1;10.0.0.4;162;d;1\n");
    connect();
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueFaultTrapPage>(s);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->Traps()->GetItemCount(), 3);
        trapDialog(
            [](OrvueNewTrapDlg& d) {
                EXPECT_EQ(d.itemText(OrvueNewTrapDlg::kIndex), "3");
                EXPECT_FALSE(d.control(OrvueNewTrapDlg::kInUse)->isVisibleTo(&d));
                d.setItemText(OrvueNewTrapDlg::kCommunity, "c");
                d.setItemText(OrvueNewTrapDlg::kPort, "162");
                d.setItemText(OrvueNewTrapDlg::kOwner, "o");
                EXPECT_TRUE(d.isItemEnabled(fw::IdOk));
                d.setItemText(OrvueNewTrapDlg::kIndex, "4");
                EXPECT_TRUE(d.control(OrvueNewTrapDlg::kInUse)->isVisibleTo(&d));
                EXPECT_FALSE(d.isItemEnabled(fw::IdOk));
                d.setItemText(OrvueNewTrapDlg::kIndex, "5");
                EXPECT_TRUE(d.isItemEnabled(fw::IdOk));
                d.setItemText(OrvueNewTrapDlg::kOwner, "");
                EXPECT_FALSE(d.isItemEnabled(fw::IdOk));
                d.endDialog(fw::IdCancel);
            },
            [page] { page->OnNewTrap(); });
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(SnmpFlow, FiveRowsAtMost) {
    connect();
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueFaultTrapPage>(s);
        ASSERT_NE(page, nullptr);
        auto& traps = *page->Traps();
        for (int i = traps.GetItemCount(); i < 4; ++i)
            ASSERT_NE(traps.newTrap(std::to_string(i + 10), "c", "10.0.0.9", "162", "o", "1"), -1);
        traps.SelectRows({0});
        page->UpdateButtons();
        EXPECT_TRUE(page->isItemEnabled(OrvueFaultTrapPage::kNew));
        EXPECT_TRUE(page->isItemEnabled(OrvueFaultTrapPage::kCopy));
        // The fifth by Copy: the dialog proposes a free index and keeps the rest.
        trapDialog(
            [](OrvueNewTrapDlg& d) {
                EXPECT_EQ(d.itemText(OrvueNewTrapDlg::kIndex), "1");
                EXPECT_EQ(d.itemText(OrvueNewTrapDlg::kOwner), "o");
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [page] { page->OnCopyTrap(); });
        ASSERT_EQ(traps.GetItemCount(), 5);
        traps.SelectRows({0});
        page->UpdateButtons();
        EXPECT_FALSE(page->isItemEnabled(OrvueFaultTrapPage::kNew));
        EXPECT_FALSE(page->isItemEnabled(OrvueFaultTrapPage::kCopy));
        EXPECT_TRUE(page->isItemEnabled(OrvueFaultTrapPage::kModify));
        traps.SelectRows({});
        page->UpdateButtons();
        EXPECT_FALSE(page->isItemEnabled(OrvueFaultTrapPage::kNew));
        page->OnNewTrap();  // even called directly: no sixth row
        EXPECT_EQ(traps.GetItemCount(), 5);
        traps.SelectRows({0, 1});
        page->UpdateButtons();
        EXPECT_FALSE(page->isItemEnabled(OrvueFaultTrapPage::kModify));
        EXPECT_TRUE(page->isItemEnabled(OrvueFaultTrapPage::kRemove));
        page->OnRemoveTraps();
        EXPECT_EQ(traps.GetItemCount(), 3);
        EXPECT_TRUE(page->isItemEnabled(OrvueFaultTrapPage::kNew));
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(SnmpFlow, ModifyKeepsTheIndexAndAFreshReadShowsTheNewStatus) {
    link.node().setValue("sim:traps", "3;c3;1;10.0.0.3;162;ops;1\n");
    connect();
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueFaultTrapPage>(s);
        ASSERT_NE(page, nullptr);
        page->Traps()->SelectRows({0});
        trapDialog(
            [](OrvueNewTrapDlg& d) {
                EXPECT_FALSE(d.isItemEnabled(OrvueNewTrapDlg::kIndex));
                EXPECT_EQ(d.itemText(OrvueNewTrapDlg::kIndex), "3");
                // The node never gives the community back: it must be given again.
                d.setItemText(OrvueNewTrapDlg::kCommunity, "c3");
                d.control<QComboBox>(OrvueNewTrapDlg::kStatus)->setCurrentIndex(1);
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [page] { page->OnModifyTrap(); });
        s.pressButton(fw::IdOk);
    });
    std::vector<std::string> shown;
    openNetwork([&](CCfgPropertySheet& s) {
        shown = rows(*find<OrvueFaultTrapPage>(s)->Traps());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(shown, std::vector<std::string>{"3|********|10.0.0.3|162|ops|not in service"});
}

// A status the node holds that the box does not offer is shown as the node's own: a Modify that
// changes another field keeps the node's status, and only a status the user picks replaces it.
TEST_F(SnmpFlow, ModifyKeepsAStatusTheBoxDoesNotOfferUnlessAnotherIsPicked) {
    struct Case {
        int pick;  // -1: the status box is left as it opens
        const char* status;
    };
    link.node().setValue("sim:traps", "3;c3;1;10.0.0.3;162;ops;4\n");
    connect();
    for (const Case c : {Case{-1, "4"}, Case{0, "1"}}) {
        SCOPED_TRACE(c.pick);
        link.node().setValue("sim:traps", "3;c3;1;10.0.0.3;162;ops;4\n");
        openNetwork([&](CCfgPropertySheet& s) {
            auto* page = find<OrvueFaultTrapPage>(s);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(rows(*page->Traps()),
                      std::vector<std::string>{"3|********|10.0.0.3|162|ops|4 (the node's setting)"});
            page->Traps()->SelectRows({0});
            trapDialog(
                [&](OrvueNewTrapDlg& d) {
                    auto* box = d.control<QComboBox>(OrvueNewTrapDlg::kStatus);
                    EXPECT_EQ(box->currentText().toStdString(), "4 (the node's setting; not offered here)");
                    d.setItemText(OrvueNewTrapDlg::kCommunity, "c3");
                    d.setItemText(OrvueNewTrapDlg::kOwner, "noc");
                    if (c.pick >= 0) box->setCurrentIndex(c.pick);
                    d.control<QPushButton>(fw::IdOk)->click();
                },
                [page] { page->OnModifyTrap(); });
            s.pressButton(fw::IdOk);
        });
        EXPECT_EQ(link.node().value("sim:traps"), std::string("3;c3;1;10.0.0.3;162;noc;") + c.status + "\n");
    }
}

TEST_F(SnmpFlow, RefusedDestinationIsListedWithoutItsCommunity) {
    link.node().injectFault("k:6,2,200,2,1,1,1,1", sim::Fault::RefuseFunctional);
    connect();
    std::string listed;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        for (int r = 0; d.List() && r < d.List()->topLevelItemCount(); ++r)
            for (int c = 0; c < d.List()->columnCount(); ++c) listed += fw::fromQ(d.List()->topLevelItem(r)->text(c)) + " ";
        d.endDialog(fw::IdOk);
    });
    openNetwork([](CCfgPropertySheet& s) {
        auto* page = find<OrvueFaultTrapPage>(s);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->Traps()->newTrap("2", "hushhush5", "10.0.0.8", "162", "noc", "1"), -1);
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(result.count(), 1);
    EXPECT_NE(listed.find("Fault Trapping Table"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("hushhush5"), std::string::npos) << listed;
    EXPECT_EQ(log.all().find("hushhush5"), std::string::npos);
    link.node().clearFaults();
    std::vector<std::string> shown;
    openNetwork([&](CCfgPropertySheet& s) {
        shown = rows(*find<OrvueFaultTrapPage>(s)->Traps());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_TRUE(shown.empty());
}

}  // namespace
