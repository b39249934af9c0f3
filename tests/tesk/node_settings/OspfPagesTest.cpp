// The OSPF pages against the simulated node: key validation, the area ID combos, the interface
// dialog, and areas, ranges and virtual links that a fresh read shows after OK.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CfgItems/tables/OSPFArea.h"
#include "NodeModel/QelNe.h"
#include "node-settings/BinderPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OspfPages.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/UnitSheets.h"
#include "nodesim/src/SimNode.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/NotReadTable.h"
#include "tesk/Shots.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/CfgCtrlTables.h"
#include "ui/UnsentMark.h"
#include "base/Clock.h"

namespace {

void clickButton(fw::Dialog& d, int id) {
    d.control<QPushButton>(id)->click();
}

TEST(OspfRules, AuthenticationValidation) {
    const struct {
        int type;
        std::string data;
        bool ok;
    } cases[] = {
        {0, "", true},
        {0, "x", false},
        {1, "", false},
        {1, "12345678", true},
        {1, "123456789", false},
        {2, "1234567890123456", true},
        {2, "12345678901234567", false},
        {2, "", false},
        {2, "ab,cd", false},   // would split the node command
        {1, "ab\rcd", false},  // would end it
        {2, std::string("ab\0c", 4), false},
    };
    for (const auto& c : cases) EXPECT_EQ(tesk::IsValidOspfKey(c.type, c.data), c.ok) << c.type << " [" << c.data << "]";
}

class OspfFlow : public tesktest::NodeSettingsFlow {
public:
    // Indoor-unit software with OSPF.
    OspfFlow() { indoorVersion = "OVU190003 C1"; }

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        if (!tesk::HasFeature(70, 0)) GTEST_SKIP() << "node without OSPF";
    }
    // Runs act on the OSPF page of the network settings sheet; act ends the sheet.
    void onPage(const std::function<void(OrvueOSPF&, CCfgPropertySheet&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                for (int i = 0; i < s.pageCount(); ++i)
                    if (auto* p = dynamic_cast<OrvueOSPF*>(s.page(i))) {
                        s.setActivePage(i);
                        act(*p, s);
                        return;
                    }
                ADD_FAILURE() << "no OSPF page";
                s.pressButton(fw::IdCancel);
            });
        });
        tesk::OpenNetworkSettingsSheet();
        EXPECT_EQ(watch.count(), 1);
    }
    template <class Dlg>
    static void withDialog(const std::function<void(Dlg&)>& act, const std::function<void()>& open) {
        tesktest::ModalWatch<Dlg> watch([&](Dlg& d) { act(d); });
        open();
        EXPECT_EQ(watch.count(), 1);
    }
    static void newArea(OrvueOSPF& page, const char* id, int type = -1) {
        withDialog<OrvueNewOSPFAreaDlg>(
            [&](OrvueNewOSPFAreaDlg& d) {
                EXPECT_EQ(d.itemText(OrvueNewOSPFAreaDlg::kType), "stub");
                d.setItemText(OrvueNewOSPFAreaDlg::kAreaId, id);
                if (type >= 0) d.control<QComboBox>(OrvueNewOSPFAreaDlg::kType)->setCurrentIndex(type);
                clickButton(d, fw::IdOk);
            },
            [&] { page.OnNewArea(); });
    }
    static std::vector<std::string> areaRows(OrvueOSPF& page) {
        std::vector<std::string> out;
        auto& a = *page.Areas();
        for (int r = 0; r < a.GetItemCount(); ++r) out.push_back(a.GetItemText(r, 1) + "|" + a.GetItemText(r, 2) + "|" + a.GetItemText(r, 3));
        return out;
    }
    static std::vector<std::string> comboEntries(OrvueOSPF& page, int n) {
        std::vector<std::string> out;
        auto* c = page.control<QComboBox>(OrvueOSPF::kAreaId[n]);
        for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
        return out;
    }
};

TEST_F(OspfFlow, AreasRangesAndLinksReachTheNodeAndReadBack) {
    onPage([](OrvueOSPF& page, CCfgPropertySheet& s) {
        // Without an area a range has no parent.
        if (page.Areas()->GetItemCount() == 0) {
            EXPECT_FALSE(page.isItemEnabled(OrvueOSPF::kNewRange));
        }
        newArea(page, "0.0.0.7", 1);
        EXPECT_TRUE(page.isItemEnabled(OrvueOSPF::kNewRange));
        withDialog<OrvueNewOSPFRangeDlg>(
            [](OrvueNewOSPFRangeDlg& d) {
                d.setItemText(OrvueNewOSPFRangeDlg::kAddress, "10.7.0.0");
                d.setItemText(OrvueNewOSPFRangeDlg::kMask, "255.255.0.0");
                clickButton(d, fw::IdOk);
            },
            [&] { page.OnNewRange(); });
        withDialog<OrvueNewOSPFVLink>(
            [](OrvueNewOSPFVLink& d) {
                d.setItemText(OrvueNewOSPFVLink::kDestination, "10.0.0.9");
                d.setItemText(OrvueNewOSPFVLink::kArea, "0.0.0.7");
                clickButton(d, fw::IdOk);
            },
            [&] { page.OnAddLink(); });
        s.pressButton(fw::IdOk);
    });
    onPage([](OrvueOSPF& page, CCfgPropertySheet& s) {
        const auto rows = areaRows(page);
        EXPECT_NE(std::find(rows.begin(), rows.end(), "0.0.0.7|normal|"), rows.end()) << ::testing::PrintToString(rows);
        bool range = false;
        for (const auto& r : rows) range = range || r.find("10.7.0.0") != std::string::npos;
        EXPECT_TRUE(range) << ::testing::PrintToString(rows);
        bool linkShown = false;
        auto& links = *page.Links();
        for (int r = 0; r < links.GetItemCount(); ++r)
            linkShown = linkShown || (links.GetItemText(r, 0) == "10.0.0.9" && links.GetItemText(r, 1) == "0.0.0.7");
        EXPECT_TRUE(linkShown);
        s.pressButton(fw::IdCancel);
    });
}

// With two links selected, Modify changes the one its dialog showed: the other stays on the node.
TEST_F(OspfFlow, ModifyWithTwoLinksSelectedChangesOnlyTheOneShown) {
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    link.node().setValue("sim:vlinks", "1;10.0.0.1;0.0.0.1\n2;10.0.0.2;0.0.0.1\n");
    onPage([](OrvueOSPF& page, CCfgPropertySheet& s) {
        auto& links = *page.Links();
        ASSERT_EQ(links.GetItemCount(), 2);
        links.SelectRows({0, 1});
        withDialog<OrvueNewOSPFVLink>(
            [](OrvueNewOSPFVLink& d) {
                EXPECT_EQ(d.itemText(OrvueNewOSPFVLink::kDestination), "10.0.0.1");
                d.setItemText(OrvueNewOSPFVLink::kDestination, "10.0.0.5");
                clickButton(d, fw::IdOk);
            },
            [&] { page.OnModifyLink(); });
        EXPECT_EQ(links.GetItemCount(), 2);
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(failures.count(), 0);
    const std::string held = link.node().value("sim:vlinks").value_or("");
    EXPECT_NE(held.find("10.0.0.2;0.0.0.1"), std::string::npos) << held;
    EXPECT_NE(held.find("10.0.0.5;0.0.0.1"), std::string::npos) << held;
    EXPECT_EQ(held.find("10.0.0.1;"), std::string::npos) << held;
}

// A link removed and entered again in one OK stays on the node; opened again, the list carries the
// node's numbers, so Remove takes the chosen link and no other.
TEST_F(OspfFlow, LinkRemovedAndEnteredAgainStaysAndRemoveTakesTheChosenRow) {
    // No send may fail: a result window would say so.
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    link.node().setValue("sim:vlinks", "1;10.0.0.1;0.0.0.1\n2;10.0.0.2;0.0.0.1\n");
    onPage([](OrvueOSPF& page, CCfgPropertySheet& s) {
        auto& links = *page.Links();
        ASSERT_EQ(links.GetItemCount(), 2);
        links.SelectRows({0});
        page.OnRemoveLinks();
        links.add(0x0A000001, 1);
        links.add(0x0A000003, 1);
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(link.node().value("sim:vlinks").value_or(""),
              "1;10.0.0.1;0.0.0.1\n2;10.0.0.2;0.0.0.1\n3;10.0.0.3;0.0.0.1\n");
    onPage([](OrvueOSPF& page, CCfgPropertySheet& s) {
        auto& links = *page.Links();
        std::vector<std::string> shown;
        int third = -1;
        for (int r = 0; r < links.GetItemCount(); ++r) {
            shown.push_back(std::to_string(links.GetItemData(r)) + ":" + links.GetItemText(r, 0));
            if (links.GetItemText(r, 0) == "10.0.0.3") third = r;
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"1:10.0.0.1", "2:10.0.0.2", "3:10.0.0.3"}));
        ASSERT_GE(third, 0);
        links.SelectRows({third});
        page.OnRemoveLinks();
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(link.node().value("sim:vlinks").value_or(""), "1;10.0.0.1;0.0.0.1\n2;10.0.0.2;0.0.0.1\n");
    EXPECT_EQ(failures.count(), 0);
}

// An area whose type is changed and changed back before OK is no change: the node keeps its type and
// gets no command for it; a node that refuses the list read by then fails nothing.
TEST_F(OspfFlow, AnAreaTypeChangedAndChangedBackIsNotSent) {
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    const std::string areas = "A;3;0.0.0.1;2\nA;4;0.0.0.2;1\n";
    link.node().setValue("sim:ospf", areas);
    onPage([&](OrvueOSPF& page, CCfgPropertySheet& s) {
        for (const int type : {ospf_area_stub, ospf_area_nssa}) {
            page.Areas()->SelectRows({0});
            withDialog<OrvueNewOSPFAreaDlg>(
                [&](OrvueNewOSPFAreaDlg& d) {
                    d.control<QComboBox>(OrvueNewOSPFAreaDlg::kType)->setCurrentIndex(type);
                    clickButton(d, fw::IdOk);
                },
                [&] { page.OnModifyArea(); });
        }
        link.node().clearReceived();
        link.node().injectFault("k:6,2,200,6,3,0", sim::Fault::RefuseFunctional);
        s.pressButton(fw::IdOk);
    });
    link.node().clearFaults();
    for (const auto& sent : link.node().received())
        EXPECT_EQ(sent.rfind("k:6,2,200,6,3,", 0), std::string::npos) << sent;
    EXPECT_EQ(link.node().value("sim:ospf").value_or(""), areas);
    EXPECT_EQ(failures.count(), 0);
}

TEST_F(OspfFlow, RemovingAnAreaRefillsTheCombosAndReselectsTheFirst) {
    onPage([](OrvueOSPF& page, CCfgPropertySheet& s) {
        newArea(page, "0.0.0.21");
        newArea(page, "0.0.0.22");
        auto* combo = page.control<QComboBox>(OrvueOSPF::kAreaId[0]);
        for (int n = 0; n < 4; ++n) {
            const auto entries = comboEntries(page, n);
            EXPECT_NE(std::find(entries.begin(), entries.end(), "0.0.0.22"), entries.end()) << n;
        }
        combo->setCurrentIndex(combo->findText(QStringLiteral("0.0.0.22")));
        auto& areas = *page.Areas();
        int row = -1;
        for (int r = 0; r < areas.GetItemCount(); ++r)
            if (areas.GetItemText(r, 1) == "0.0.0.22") row = r;
        ASSERT_GE(row, 0);
        areas.SelectRows({row});
        page.UpdateAreaButtons();
        EXPECT_TRUE(page.isItemEnabled(OrvueOSPF::kModifyArea));
        page.OnRemoveArea();
        const auto entries = comboEntries(page, 0);
        EXPECT_EQ(std::find(entries.begin(), entries.end(), "0.0.0.22"), entries.end());
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(combo->currentText().toStdString(), entries.front());
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(OspfFlow, UncheckedInterfaceStoresNoArea) {
    onPage([](OrvueOSPF& page, CCfgPropertySheet& s) {
        newArea(page, "0.0.0.31");
        for (int n : {0, 2}) {
            page.checkButton(OrvueOSPF::kUse[n], 1);
            page.OnUseOspf(n);
            auto* c = page.control<QComboBox>(OrvueOSPF::kAreaId[n]);
            c->setCurrentIndex(c->findText(QStringLiteral("0.0.0.31")));
        }
        page.checkButton(OrvueOSPF::kUse[2], 0);
        page.OnUseOspf(2);
        EXPECT_FALSE(page.isItemEnabled(OrvueOSPF::kAreaId[2]));
        EXPECT_TRUE(page.isItemEnabled(OrvueOSPF::kAreaId[0]));
        s.pressButton(fw::IdOk);
    });
    // 0.0.0.31 = 31: sent for eth0 (sub-block 10), not for ppp1 (12).
    EXPECT_EQ(sent("k:6,2,200,6,2,10,1,1,"), std::vector<std::string>{"k:6,2,200,6,2,10,1,1,31"});
    EXPECT_TRUE(sent("k:6,2,200,6,2,12,1,1,").empty());
}

// OSPF on an interface needs its area: an empty or malformed area ID is refused, named, and nothing
// is sent.
TEST_F(OspfFlow, UsedInterfaceWithoutAnAreaIdIsRefused) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "Enter the area ID for OSPF in ppp0: an address of four numbers from 0 to 255."},
        {"0.0.300.1", "The area ID for OSPF in ppp0 is not an address: enter four numbers from 0 to 255."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ui.clear();
        link.node().clearReceived();
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
        onPage([&](OrvueOSPF& page, CCfgPropertySheet& s) {
            page.checkButton(OrvueOSPF::kUse[1], 1);
            page.OnUseOspf(1);
            page.control<QComboBox>(OrvueOSPF::kAreaId[1])->setEditText(QString::fromLatin1(c.text));
            s.pressButton(fw::IdOk);
            EXPECT_TRUE(s.isVisible());
            EXPECT_EQ(s.activePage(), &page);
            s.pressButton(fw::IdCancel);
        });
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, c.message);
    }
}

// The node's OSPF as none of the program's starting values: two areas (one with a range), each
// interface in an area, ppp1 not using OSPF.
void GiveContraryOspf(sim::SimNode& node) {
    node.setValue("sim:ospf", "A;1;0.0.0.3;1\nA;2;0.0.0.5;0\nR;2;1;10.5.0.0;255.255.0.0;1\n");
    const char* const ids[4] = {"0.0.0.5", "0.0.0.3", "0.0.0.5", "0.0.0.3"};
    for (int n = 0; n < 4; ++n) {
        const std::string sb = std::to_string(10 + n);
        node.setValue("k:6,2,200,6,2," + sb + ",1,0", ids[n]);
        node.setValue("k:6,2,200,6,2," + sb + ",2,0", n == 2 ? "2" : "1");
    }
}

// A refused read of the area ID box's item (the area list, or the interface's own area ID): the page
// opens on the contrary node, the user changes the router ID and presses OK. shown: each box's text;
// listNote: the entries (the rows an earlier read got, and the box's own area) end with the list's
// not-read line; unread: the box left empty with the
// not-read text, or -1. The sheet closes with nothing said but the refused read, the node changes
// in the router ID alone, and no area ID is written.
struct AreaIdCase {
    std::vector<std::string> shown;
    bool listNote;
    int unread;
};

void CheckAreaIdBoxesAndOk(sim::SimNode& node, fw::test::ScriptedInteraction& ui,
                           const std::function<void(const std::function<void(OrvueOSPF&, CCfgPropertySheet&)>&)>& onPage,
                           const AreaIdCase& c) {
    const std::string listNote = "Not read: the node refused the read (illegal command)";
    node.setValue("k:6,2,200,6,1,0", "10.0.0.1");
    const tesktest::notread::NodeState before = tesktest::notread::Snapshot(node);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    const std::size_t said = ui.messages().size();
    // Whatever is asked is noted below and answered so that the sheet can end.
    ui.onMessage([](const fw::MessageRequest& r) {
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
    });
    bool closed = false;
    onPage([&](OrvueOSPF& page, CCfgPropertySheet& s) {
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE(n);
            auto* box = page.control<QComboBox>(OrvueOSPF::kAreaId[n]);
            EXPECT_EQ(box->currentText().toStdString(), c.shown[static_cast<std::size_t>(n)]);
            std::vector<std::string> entries;
            for (int i = 0; i < box->count(); ++i) entries.push_back(box->itemText(i).toStdString());
            const bool noted = !entries.empty() && entries.back().rfind(listNote, 0) == 0;
            EXPECT_EQ(noted, c.listNote) << ::testing::PrintToString(entries);
            EXPECT_EQ(box->lineEdit()->placeholderText().toStdString(), n == c.unread ? "Not read" : "");
            if (c.listNote) {
                // Its own area stays among the entries; the note line cannot be chosen.
                EXPECT_NE(std::find(entries.begin(), entries.end(), c.shown[static_cast<std::size_t>(n)]), entries.end());
                // No ASSERT here: the sheet must still be ended below.
                const auto* model = qobject_cast<const QStandardItemModel*>(box->model());
                const QStandardItem* last = model && box->count() > 0 ? model->item(box->count() - 1) : nullptr;
                EXPECT_TRUE(last && !last->isEnabled()) << "the not-read line can be chosen";
                EXPECT_EQ(box->lineEdit()->toolTip().toStdString().rfind(listNote, 0), 0u);
            }
        }
        page.setItemText(OrvueOSPF::kRouterId, "10.9.9.9");
        s.pressButton(fw::IdOk);
        closed = !s.isVisible();
        if (!closed) s.pressButton(fw::IdCancel);
    });
    EXPECT_TRUE(closed) << "OK did not close the sheet";
    for (std::size_t i = said; i < ui.messages().size(); ++i) ADD_FAILURE() << "said: " << ui.messages()[i].text;
    EXPECT_EQ(tesktest::notread::Changed(before, tesktest::notread::Snapshot(node)),
              (std::set<std::string>{"0/0/k:6,2,200,6,1,0"}));
    // Written as one number, kept dotted as the node held it.
    EXPECT_EQ(node.value("k:6,2,200,6,1,0").value_or(""), "10.9.9.9");
    for (const std::string& t : node.received())
        for (int sb = 10; sb <= 13; ++sb)
            EXPECT_NE(t.rfind("k:6,2,200,6,2," + std::to_string(sb) + ",1,1,", 0), 0u) << "area ID written: " << t;
}

// The area list refused after a read got it: each box keeps its interface's own area among the
// earlier read's areas, with the list's not-read line and the reason as its last entry.
TEST_F(OspfFlow, AreaListRefusedAfterAReadKeepsEachBoxsAreaAndOkChangesOnlyTheUsersEdit) {
    GiveContraryOspf(link.node());
    // A first opening reads everything once.
    onPage([](OrvueOSPF&, CCfgPropertySheet& s) { s.pressButton(fw::IdCancel); });
    link.node().injectFault("k:6,2,200,6,3,0", sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    CheckAreaIdBoxesAndOk(link.node(), ui, [this](const auto& act) { onPage(act); },
                          {{"0.0.0.5", "0.0.0.3", "0.0.0.5", "0.0.0.3"}, true, -1});
    EXPECT_GE(failures.count(), 1) << "the refused read was not said";
    link.node().clearFaults();
}

// A read refused from the connect on, so the node never gave it: the area list (each box keeps its
// interface's area, with the not-read line as its other entry) or eth0's area ID (its box shows the
// not-read text and offers the areas). OK stores and sends nothing for them.
struct RefusedFromConnect {
    const char* name;
    const char* refused;
    AreaIdCase boxes;
};

class OspfFlowRefusedFromConnect : public OspfFlow, public ::testing::WithParamInterface<RefusedFromConnect> {
protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        GiveContraryOspf(link.node());
        link.node().injectFault(GetParam().refused, sim::Fault::RefuseIllegal);
        connectNode();
        if (!tesk::HasFeature(70, 0)) GTEST_SKIP() << "node without OSPF";
    }
};

TEST_P(OspfFlowRefusedFromConnect, TheBoxesShowWhatWasNotReadAndOkChangesOnlyTheUsersEdit) {
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    onPage([](OrvueOSPF&, CCfgPropertySheet& s) { s.pressButton(fw::IdCancel); });
    CheckAreaIdBoxesAndOk(link.node(), ui, [this](const auto& act) { onPage(act); }, GetParam().boxes);
    EXPECT_GE(failures.count(), 1) << "the refused read was not said";
    CQelNe* ne = app->GetNodePtr();
    if (GetParam().boxes.unread >= 0) {
        CCfgObject* item = ne->SeekCfgObject(0, 1581, static_cast<unsigned>(10 + GetParam().boxes.unread),
                                             static_cast<unsigned>(-1));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->HoldsNoNodeValue()) << "an area ID the node never gave was stored";
    } else {
        auto* areas = dynamic_cast<CCfgOSPFArea*>(ne->SeekCfgObject(0, 1605, static_cast<unsigned>(-1),
                                                                    static_cast<unsigned>(-1)));
        ASSERT_NE(areas, nullptr);
        EXPECT_FALSE(areas->RowsHeld());
    }
    link.node().clearFaults();
}

const RefusedFromConnect kRefusedFromConnect[] = {
    {"AreaList", "k:6,2,200,6,3,0", {{"0.0.0.5", "0.0.0.3", "0.0.0.5", "0.0.0.3"}, true, -1}},
    {"Eth0AreaId", "k:6,2,200,6,2,10,1,0", {{"", "0.0.0.3", "0.0.0.5", "0.0.0.3"}, false, 0}},
};

INSTANTIATE_TEST_SUITE_P(Reads, OspfFlowRefusedFromConnect, ::testing::ValuesIn(kRefusedFromConnect),
                         [](const ::testing::TestParamInfo<RefusedFromConnect>& i) { return std::string(i.param.name); });

// The page opened again on a node that refuses the router ID's re-read: the box keeps the ID the first
// opening read, marked with the time of that read and the refusal, and OK sends none of it; an opening
// whose read gets the ID shows it unmarked.
TEST_F(OspfFlow, ARefusedReReadShowsTheRouterIdWithTheTimeOfTheReadItIsFrom) {
    const char* const routerId = "k:6,2,200,6,1,0";
    link.node().setValue(routerId, "10.0.0.7");
    const std::int64_t opened = base::nowMs();
    onPage([](OrvueOSPF&, CCfgPropertySheet& s) { s.pressButton(fw::IdCancel); });
    const std::int64_t closed = base::nowMs();
    clock->clock().advance(base::Millis(600000));
    const tesktest::notread::Moment reopened;
    link.node().injectFault(routerId, sim::Fault::RefuseFunctional);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    const tesktest::notread::NodeState before = tesktest::notread::Snapshot(link.node());
    onPage([&](OrvueOSPF& page, CCfgPropertySheet& s) {
        auto* box = page.control<QLineEdit>(OrvueOSPF::kRouterId);
        const std::string shown = CfgCtrlStaleNote(box);
        const std::set<std::string> first = tesktest::notread::ReadTimeNotes(opened, closed, reopened);
        EXPECT_EQ(box->text().toStdString(), "10.0.0.7");
        EXPECT_TRUE(first.count(shown)) << shown << " / " << *first.begin();
        EXPECT_NE(box->toolTip().toStdString().find(shown + ": the node refused the latest read"), std::string::npos)
            << box->toolTip().toStdString();
        EXPECT_FALSE(CfgCtrlIsShownUnsent(box));
        s.pressButton(fw::IdOk);
        if (s.isVisible()) {
            ADD_FAILURE() << "OK did not close the sheet";
            s.pressButton(fw::IdCancel);
        }
    });
    EXPECT_GE(failures.count(), 1) << "the refused read was not said";
    EXPECT_EQ(tesktest::notread::Changed(before, tesktest::notread::Snapshot(link.node())), std::set<std::string>{});
    EXPECT_TRUE(sent("k:6,2,200,6,1,1").empty());
    link.node().clearFaults();
    onPage([](OrvueOSPF& page, CCfgPropertySheet& s) {
        auto* box = page.control<QLineEdit>(OrvueOSPF::kRouterId);
        EXPECT_EQ(box->text().toStdString(), "10.0.0.7");
        EXPECT_EQ(CfgCtrlStaleNote(box), "");
        EXPECT_FALSE(box->font().italic());
        s.pressButton(fw::IdCancel);
    });
}

// The page opened again on a node that has fallen silent: each value the first opening read stays,
// marked with the time of that read and the missing answer, also where the read stopped before it.
TEST_F(OspfFlow, ASilentReOpeningMarksEachValueWithTheTimeOfTheReadItIsFrom) {
    GiveContraryOspf(link.node());
    link.node().setValue("k:6,2,200,6,1,0", "10.0.0.7");
    const std::int64_t opened = base::nowMs();
    onPage([](OrvueOSPF&, CCfgPropertySheet& s) { s.pressButton(fw::IdCancel); });
    const std::int64_t closed = base::nowMs();
    clock->clock().advance(base::Millis(600000));
    const tesktest::notread::Moment reopened;
    link.node().injectFault("*", sim::Fault::Silence);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    onPage([&](OrvueOSPF& page, CCfgPropertySheet& s) {
        std::vector<std::pair<std::string, QWidget*>> controls{{"router ID", page.control<QWidget>(OrvueOSPF::kRouterId)}};
        for (int n = 0; n < 4; ++n) {
            controls.emplace_back("use " + std::to_string(n), page.control<QWidget>(OrvueOSPF::kUse[n]));
            controls.emplace_back("area ID " + std::to_string(n), page.control<QWidget>(OrvueOSPF::kAreaId[n]));
        }
        const std::set<std::string> first = tesktest::notread::ReadTimeNotes(opened, closed, reopened);
        for (const auto& [name, control] : controls) {
            SCOPED_TRACE(name);
            ASSERT_NE(control, nullptr);
            const std::string shown = CfgCtrlStaleNote(control);
            EXPECT_TRUE(first.count(shown)) << shown << " / " << *first.begin();
            // The read the node left unanswered, or one it never reached as the read stopped there.
            const std::string tip = control->toolTip().toStdString();
            EXPECT_TRUE(tip.find("the node gave no answer to the latest read") != std::string::npos ||
                        tip.find("the latest read stopped before it reached this value") != std::string::npos)
                << tip;
        }
        tesktest::shoot(s, "ospf-last-read.png");
        s.pressButton(fw::IdCancel);
    });
    EXPECT_GE(failures.count() + static_cast<int>(ui.messages().size()), 1) << "the silence was not said";
    link.node().clearFaults();
}

// A value of the interface dialog the node did not give (its read refused) shows as not read, is not
// judged with the key rules, and stays off the node: another interface's edit goes out alone, and eth0's
// MD5 key is not refused for a type the node never gave. A value typed where none was read is the
// user's, sent also when it equals the item's starting value (the priority's 0).
TEST_F(OspfFlow, InterfaceDialogShowsWhatWasNotReadAndLeavesItAlone) {
    const std::map<std::string, std::string> node = {{"k:6,2,200,6,2,10,3,1,0", "2"},
                                                     {"m:6,2,200,6,2,10,3,2,0", "k3y"},
                                                     {"k:6,2,200,6,2,10,4,0", "7"},
                                                     {"k:6,2,200,6,2,11,5,0", "30"}};
    for (const auto& [key, value] : node) link.node().setValue(key, value);
    for (const char* read : {"k:6,2,200,6,2,10,3,1,0", "k:6,2,200,6,2,10,4,0", "k:6,2,200,6,2,11,5,0"})
        link.node().injectFault(read, sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::vector<std::string> said;
    ui.onMessage([&](const fw::MessageRequest& r) {
        said.push_back(r.text);
        return int(fw::IdOk);
    });
    link.node().clearReceived();
    onPage([this](OrvueOSPF& page, CCfgPropertySheet& s) {
        link.node().clearFaults();
        bool closed = false;
        withDialog<OrvueOSPFInterfaceSettings>(
            [&](OrvueOSPFInterfaceSettings& d) {
                EXPECT_EQ(d.itemText(OrvueOSPFInterfaceSettings::kPriority), "");
                EXPECT_EQ(d.itemText(OrvueOSPFInterfaceSettings::kMetric[1]), "");
                EXPECT_EQ(d.itemText(OrvueOSPFInterfaceSettings::kMetric[0]), "10");
                EXPECT_EQ(d.control<QComboBox>(OrvueOSPFInterfaceSettings::kType[0])->currentIndex(), -1);
                tesktest::shoot(d, "ospf-interface-not-read.png");
                d.setItemText(OrvueOSPFInterfaceSettings::kMetric[3], "77");
                d.setItemText(OrvueOSPFInterfaceSettings::kPriority, "0");
                clickButton(d, fw::IdOk);
                closed = d.isFinished();
                if (!closed) clickButton(d, fw::IdCancel);
            },
            [&] { page.OnMoreInterfaceSettings(); });
        EXPECT_TRUE(closed) << "OK refused";
        s.pressButton(fw::IdOk);
    });
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    for (const char* write : {"k:6,2,200,6,2,10,3,1,1,", "m:6,2,200,6,2,10,3,2,1,", "k:6,2,200,6,2,11,5,1,"})
        EXPECT_TRUE(sent(write).empty()) << write;
    EXPECT_EQ(sent("k:6,2,200,6,2,13,5,1,"), std::vector<std::string>{"k:6,2,200,6,2,13,5,1,77"});
    EXPECT_EQ(sent("k:6,2,200,6,2,10,4,1,"), std::vector<std::string>{"k:6,2,200,6,2,10,4,1,0"});
    for (const auto& [key, value] : node)
        EXPECT_EQ(link.node().value(key).value_or(""), key == "k:6,2,200,6,2,10,4,0" ? "0" : value) << key;
}

TEST_F(OspfFlow, InterfaceDialogRefusesBadKeysAndCancelMarksNothing) {
    onPage([this](OrvueOSPF& page, CCfgPropertySheet& s) {
        const OspfInterfaceValues before = page.InterfaceValues();
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
        withDialog<OrvueOSPFInterfaceSettings>(
            [](OrvueOSPFInterfaceSettings& d) {
                auto* type = d.control<QComboBox>(OrvueOSPFInterfaceSettings::kType[1]);
                auto* data = d.control<QLineEdit>(OrvueOSPFInterfaceSettings::kData[1]);
                EXPECT_EQ(data->echoMode(), QLineEdit::Password);
                type->setCurrentIndex(2);
                data->setText(QStringLiteral("123456789012"));
                type->setCurrentIndex(1);  // 12 characters under "password"
                clickButton(d, fw::IdOk);
                EXPECT_FALSE(d.isFinished());
                type->setCurrentIndex(0);  // "none" with a text
                clickButton(d, fw::IdOk);
                EXPECT_FALSE(d.isFinished());
                d.setItemText(OrvueOSPFInterfaceSettings::kMetric[3], "77");
                clickButton(d, fw::IdCancel);
            },
            [&] { page.OnMoreInterfaceSettings(); });
        EXPECT_EQ(ui.messages().size(), 2u);
        for (const auto& m : ui.messages()) EXPECT_EQ(m.text, "Invalid password.");
        EXPECT_EQ(page.InterfaceValues(), before);
        for (unsigned sb : {10u, 11u, 12u, 13u})
            for (unsigned id : {1583u, 1584u, 1585u, 1586u})
                if (CCfgObject* item = app->GetNodePtr()->SeekCfgObject(0, id, sb, static_cast<unsigned>(-1))) {
                    EXPECT_FALSE(item->IsModified()) << id << "/" << sb;
                }
        // A change that passes is stored at once, and only that item is marked.
        withDialog<OrvueOSPFInterfaceSettings>(
            [](OrvueOSPFInterfaceSettings& d) {
                d.setItemText(OrvueOSPFInterfaceSettings::kMetric[3], "77");
                clickButton(d, fw::IdOk);
            },
            [&] { page.OnMoreInterfaceSettings(); });
        EXPECT_EQ(page.InterfaceValues().interfaces[3].metric, 77u);
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(sent("k:6,2,200,6,2,13,5,1,"), std::vector<std::string>{"k:6,2,200,6,2,13,5,1,77"});
    for (int sb : {10, 11, 12, 13}) {
        EXPECT_TRUE(sent("m:6,2,200,6,2," + std::to_string(sb) + ",3,2,1,").empty()) << sb;
        EXPECT_TRUE(sent("k:6,2,200,6,2," + std::to_string(sb) + ",3,1,1,").empty()) << sb;
    }
}

}  // namespace

namespace {

// One edit of the area list, the sheet's only one: OK sends it, and the node's OSPF table becomes
// rows. row: the list row the edit starts from ("area|type|address"), or empty.
struct AreaEditCase {
    const char* name;
    const char* row;
    std::function<void(OrvueOSPF&)> edit;
    const char* rows;
};

}  // namespace

TEST_F(OspfFlow, EachAreaListEditAloneReachesTheNode) {
    const char* const contrary = "A;1;0.0.0.3;1\nA;2;0.0.0.5;0\nR;2;1;10.5.0.0;255.255.0.0;1\n";
    const AreaEditCase cases[] = {
        {"new area", "", [](OrvueOSPF& page) { newArea(page, "0.0.0.9", ospf_area_nssa); },
         "A;1;0.0.0.3;1\nA;2;0.0.0.5;0\nR;2;1;10.5.0.0;255.255.0.0;1\nA;3;0.0.0.9;2\n"},
        {"new range", "",
         [](OrvueOSPF& page) {
             withDialog<OrvueNewOSPFRangeDlg>(
                 [](OrvueNewOSPFRangeDlg& d) {
                     d.control<QComboBox>(OrvueNewOSPFRangeDlg::kParent)->setCurrentIndex(0);
                     d.setItemText(OrvueNewOSPFRangeDlg::kAddress, "10.3.0.0");
                     d.setItemText(OrvueNewOSPFRangeDlg::kMask, "255.255.0.0");
                     clickButton(d, fw::IdOk);
                 },
                 [&] { page.OnNewRange(); });
         },
         "A;1;0.0.0.3;1\nA;2;0.0.0.5;0\nR;2;1;10.5.0.0;255.255.0.0;1\nR;1;1;10.3.0.0;255.255.0.0;1\n"},
        {"modified type", "0.0.0.3|normal|",
         [](OrvueOSPF& page) {
             withDialog<OrvueNewOSPFAreaDlg>(
                 [](OrvueNewOSPFAreaDlg& d) {
                     d.control<QComboBox>(OrvueNewOSPFAreaDlg::kType)->setCurrentIndex(ospf_area_nssa);
                     clickButton(d, fw::IdOk);
                 },
                 [&] { page.OnModifyArea(); });
         },
         "A;1;0.0.0.3;2\nA;2;0.0.0.5;0\nR;2;1;10.5.0.0;255.255.0.0;1\n"},
        {"removed range", "||10.5.0.0", [](OrvueOSPF& page) { page.OnRemoveArea(); },
         "A;1;0.0.0.3;1\nA;2;0.0.0.5;0\n"},
        {"removed area", "0.0.0.3|normal|", [](OrvueOSPF& page) { page.OnRemoveArea(); },
         "A;2;0.0.0.5;0\nR;2;1;10.5.0.0;255.255.0.0;1\n"},
    };
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    for (const AreaEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().setValue("sim:ospf", contrary);
        onPage([&](OrvueOSPF& page, CCfgPropertySheet& s) {
            if (*c.row) {
                const auto shown = areaRows(page);
                const auto at = std::find(shown.begin(), shown.end(), c.row);
                if (at == shown.end()) {
                    ADD_FAILURE() << "no row " << c.row << " in " << ::testing::PrintToString(shown);
                    s.pressButton(fw::IdCancel);
                    return;
                }
                page.Areas()->SelectRows({static_cast<int>(at - shown.begin())});
                page.UpdateAreaButtons();
            }
            c.edit(page);
            s.pressButton(fw::IdOk);
            if (s.isVisible()) {
                ADD_FAILURE() << "OK did not close the sheet";
                s.pressButton(fw::IdCancel);
            }
        });
        EXPECT_EQ(link.node().value("sim:ospf").value_or(""), c.rows);
    }
    EXPECT_EQ(failures.count(), 0);
}
