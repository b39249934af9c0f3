// The class of service and VLAN pages of the Ethernet plug-in's sheet against the simulated node: what
// the class-of-service switch enables on both pages, the mode-change reset that follows only a changed
// state, the remapping dialog's Cancel, and the VLAN entry rules and limit.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CfgItems/tables/RemappingTable.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/CosVlanPages.h"
#include "node-settings/TormPages.h"
#include "node-settings/UnitSheets.h"
#include "shell/connect/Connection.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/Shots.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "tesk/NotReadTable.h"
#include "ui/CfgCtrlTables.h"

namespace {

// Opens the settings sheet of an Ethernet plug-in on the simulated node, works its class of
// service and VLAN pages, and checks what they show, what is sent and what the node holds
// afterwards. CosVlanFlow carries the shared steps: the node's state is set first, openTorm runs
// the test's actions inside the modal sheet, and withDialog does the same for a dialog opened from
// a page. Many tests open the sheet a second time to read the result back. Derived fixtures cover
// a remapping table and port defaults that could not be read, and a separate one adds a second
// plug-in.
ipFenkVLANEntry Vlan(int index, int id) {
    ipFenkVLANEntry e;
    e.index = static_cast<std::uint16_t>(index);
    e.vlanId = static_cast<std::uint16_t>(id);
    return e;
}

TEST(VlanRules, IdAvailability) {
    const std::vector<ipFenkVLANEntry> all = {Vlan(0, 10), Vlan(1, 20)};
    // An own index of 0xFFFF stands for a new entry with no row yet. Usable ids run from 1 to
    // 4094. With own index 0 the id 10 is free because row 0 holds it, while 20 belongs to row 1
    // and is refused.
    const struct {
        int id, own;
        bool ok;
    } cases[] = {
        {10, 0xFFFF, false},  // another row's id
        {10, 0, true},        // the row's own id on modify
        {20, 0, false},
        {0, 0xFFFF, false},
        {4095, 0xFFFF, false},
        {4094, 0xFFFF, true},
        {1, 0xFFFF, true},
        {-5, 0xFFFF, false},
    };
    for (const auto& c : cases) EXPECT_EQ(tesk::IsVlanIdAvailable(c.id, c.own, all), c.ok) << c.id << "/" << c.own;
}

class CosVlanFlow : public tesktest::NodeSettingsFlow {
public:
    CosVlanFlow() : NodeSettingsFlow("pelta_units") {}

protected:
    static constexpr unsigned kTorm = 3;
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        // A skip in SetUp keeps the test body from running. The question is put after the base
        // SetUp, when the node is connected.
        if (!tesk::TormCosSupported(kTorm)) GTEST_SKIP() << "plug-in without class of service";
    }
    // The node codes the switch as 1 for on and 2 for off, not as 1 and 0.
    void cosInNode(bool on) { link.node().setValue("k:6,200,21,0", on ? "1" : "2", static_cast<int>(kTorm)); }
    int openTorm(const std::function<void(CCfgPropertySheet&)>& act) {
        // The watch must exist before the sheet opens, because the open call returns only after
        // the sheet has closed.
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s); }); });
        tesk::OpenUnitSettingsSheet(kTorm, "TORM");
        return watch.count();
    }
    template <class Dlg>
    static void withDialog(const std::function<void(Dlg&)>& act, const std::function<void()>& open) {
        // The dialog runs inside open(), so its actions are registered first. The count of exactly
        // one catches a dialog that did not appear, whose checks would otherwise be skipped in
        // silence.
        tesktest::ModalWatch<Dlg> watch([&](Dlg& d) { act(d); });
        open();
        EXPECT_EQ(watch.count(), 1);
    }
    // Modify on the selected remapping row, the queue chosen and OK in its dialog.
    static void chooseQueue(CCoSSettingsPage& cos, const std::string& queue) {
        // A row must be selected beforehand. In a list that can't be edited, setCurrentText
        // changes nothing when the text is not among the entries, so the queue has to be one the
        // dialog offers.
        withDialog<CoSModifyMappingDlg>(
            [&](CoSModifyMappingDlg& d) {
                d.control<QComboBox>(CoSModifyMappingDlg::kQueue)->setCurrentText(QString::fromStdString(queue));
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [&cos] { cos.OnModify(); });
    }
    // Finds the reset planned for item 1638 among the sheet actor's entries, or null when none is
    // planned. The record stays owned by its entry, so use it only while the sheet is open.
    static const CPrgsResetRecord* resetOf(CCfgPropertyPage& page) {
        for (const auto& e : page.GetSheetActor()->Entries())
            if (e.m_pItem && e.m_pItem->GetGUID() == 1638 && e.m_pReset) return e.m_pReset.get();
        return nullptr;
    }
};

TEST_F(CosVlanFlow, SheetEndsWithClassOfServiceAndVlan) {
    std::vector<std::string> titles;
    openTorm([&](CCfgPropertySheet& s) {
        for (int i = 0; i < s.pageCount(); ++i) titles.push_back(s.page(i)->title());
        s.pressButton(fw::IdCancel);
    });
    // Checked first because size() is unsigned: with fewer than two titles, size() - 2 would wrap
    // round to a huge index.
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[titles.size() - 2], "Class of Service");
    EXPECT_EQ(titles.back(), "VLAN");
}

// A capacity sharing the node does not give leaves the Operation Mode page's slider at a default: no
// Ethernet capacity is worked out from it, and the sharing box shows no number as the node's, until the
// user moves the slider.
TEST_F(CosVlanFlow, CapacitiesAreNotWorkedOutFromASharingNotRead) {
    link.node().injectFault("k:6,5,3,200,3,2,0", sim::Fault::RefuseFunctional);
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    // The refused read brings up a result dialog, which is modal and would hold up the test if
    // nobody closed it.
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::vector<std::string> before, after;
    std::string sharingShown, placeholder;
    openTorm([&](CCfgPropertySheet& s) {
        TormSwitchSettings* mode = nullptr;
        // Stops at the first page of this type and makes it active, so that its boxes are filled
        // before they are read.
        for (int i = 0; i < s.pageCount() && !mode; ++i)
            if ((mode = dynamic_cast<TormSwitchSettings*>(s.page(i)))) s.setActivePage(i);
        ASSERT_NE(mode, nullptr);
        // Boxes 439 and 440 hold the two Ethernet capacities and 441 the sharing; they are read
        // before and after the slider moves.
        for (int id : {439, 440}) before.push_back(mode->itemText(id));
        placeholder = mode->control<QLineEdit>(439)->placeholderText().toStdString();
        sharingShown = mode->itemText(441);
        tesktest::shoot(s, "torm-operation-mode-sharing-not-read.png");
        mode->Slider()->setValue(128);
        for (int id : {439, 440}) after.push_back(mode->itemText(id));
        s.pressButton(fw::IdCancel);
    });
    // "Not read" is only the placeholder. The text itself stays empty, so it can't be taken for a
    // value.
    EXPECT_EQ(before, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(placeholder, "Not read");
    // all_of is true for an empty text, so emptiness is tested first; a blank box is a correct
    // answer here.
    EXPECT_FALSE(!sharingShown.empty() && std::all_of(sharingShown.begin(), sharingShown.end(), ::isdigit))
        << "the sharing box shows " << sharingShown;
    // Moved by the user, the slider is the sharing: the shares follow it (or stay blank with no SIO
    // capacity to share).
    ASSERT_EQ(after.size(), 2u);
    // Either both shares are worked out or neither is; one filled alone would be wrong whatever
    // the node's capacity.
    EXPECT_EQ(after[0].empty(), after[1].empty());
}

// The class of service page follows its own tick at once, but the VLAN page opens only when the
// node already has the switch on and the page keeps it on. So off in the node and on in the page
// gives enabled class of service controls and disabled VLAN ones.
TEST_F(CosVlanFlow, TheSwitchEnablesBothPages) {
    const struct {
        bool inNode, onPage, vlanEnabled;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inNode) + "/" + std::to_string(c.onPage));
        cosInNode(c.inNode);
        openTorm([&](CCfgPropertySheet& s) {
            auto* cos = find<CCoSSettingsPage>(s);
            ASSERT_NE(cos, nullptr);
            EXPECT_EQ(cos->buttonState(CCoSSettingsPage::kEnable), c.inNode ? 1 : 0);
            // The box starts at the node's state, so one click is needed only when the wanted
            // state differs.
            if (c.onPage != c.inNode) cos->control<QCheckBox>(CCoSSettingsPage::kEnable)->click();
            for (int id : {CCoSSettingsPage::kMethod, CCoSSettingsPage::kRemap, CCoSSettingsPage::kDefaults[0],
                           CCoSSettingsPage::kDefaults[3]})
                EXPECT_EQ(cos->isItemEnabled(id), c.onPage) << id;
            EXPECT_FALSE(cos->isItemEnabled(CCoSSettingsPage::kModify));  // nothing selected
            EXPECT_TRUE(s.IsSharedKnown());
            // The sheet carries the page's state to its other pages as 1 or 0, unlike the node's 1
            // and 2.
            EXPECT_EQ(s.GetSharedValue(), c.onPage ? 1 : 0);
            // Looked up after the click, so the VLAN page is judged with the new shared state.
            auto* vlan = find<VLANSettingsPage>(s);
            ASSERT_NE(vlan, nullptr);
            for (int id : {VLANSettingsPage::kNew, VLANSettingsPage::kList, VLANSettingsPage::kDefaults[0]})
                EXPECT_EQ(vlan->isItemEnabled(id), c.vlanEnabled) << id;
            s.pressButton(fw::IdCancel);
        });
    }
}

// Turning the switch on announces the reset with text 275 and turning it off with 276. OK on an
// unchanged state must plan no reset and send no write.
TEST_F(CosVlanFlow, ModeResetOnlyWhenTheStateChanged) {
    const struct {
        bool before, after;
        unsigned text;  // 0: no reset
    } cases[] = {{false, true, 275}, {true, false, 276}, {true, true, 0}, {false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + ">" + std::to_string(c.after));
        cosInNode(c.before);
        // Leaves only the commands of this opening to be counted; earlier passes would add theirs.
        link.node().clearReceived();
        openTorm([&](CCfgPropertySheet& s) {
            auto* cos = find<CCoSSettingsPage>(s);
            ASSERT_NE(cos, nullptr);
            if (c.before != c.after) cos->control<QCheckBox>(CCoSSettingsPage::kEnable)->click();
            s.pressButton(fw::IdOk);
            // Read inside the callback, while the page and the actor that owns the record are
            // still there.
            const CPrgsResetRecord* reset = resetOf(*cos);
            if (c.text == 0) {
                EXPECT_EQ(reset, nullptr);
            } else {
                ASSERT_NE(reset, nullptr);
                EXPECT_EQ(reset->m_nCountdownTextId, c.text);
                EXPECT_EQ(reset->m_nWaitSeconds, 120);
                EXPECT_EQ(reset->m_nResetItemId, 20495u);
            }
        });
        // With on before and on after the count is 0 and the node still holds "1"; with off to on
        // there is one write and "1" replaces "2".
        EXPECT_EQ(sent("k:6,200,21,1,").size(), c.before != c.after ? 1u : 0u);
        EXPECT_EQ(link.node().value("k:6,200,21,0", static_cast<int>(kTorm)), c.after ? "1" : "2");
    }
}

// The VLAN page only shows class of service: having been shown, it never writes the old state back.
TEST_F(CosVlanFlow, SwitchKeptAfterTheVlanPageWasShown) {
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "on>off" : "off>on");
        cosInNode(before);
        link.node().clearReceived();
        openTorm([&](CCfgPropertySheet& s) {
            auto* cos = find<CCoSSettingsPage>(s);
            ASSERT_NE(cos, nullptr);
            ASSERT_NE(find<VLANSettingsPage>(s), nullptr);  // shown with the old state
            cos = find<CCoSSettingsPage>(s);
            cos->control<QCheckBox>(CCoSSettingsPage::kEnable)->click();
            // A second visit just before OK makes the VLAN page the last one shown, the moment at
            // which a stale state would be saved over the new one.
            ASSERT_NE(find<VLANSettingsPage>(s), nullptr);
            s.pressButton(fw::IdOk);
        });
        EXPECT_EQ(link.node().value("k:6,200,21,0", static_cast<int>(kTorm)), before ? "2" : "1");
        // Exactly one write: the final value alone would not reveal a switch that was written back
        // and then set again.
        EXPECT_EQ(sent("k:6,200,21,1,").size(), 1u);
    }
}

TEST_F(CosVlanFlow, RemapCancelDiscardsAndOkKeepsTheRowSelected) {
    cosInNode(true);
    std::string before;
    openTorm([&](CCfgPropertySheet& s) {
        auto* cos = find<CCoSSettingsPage>(s);
        ASSERT_NE(cos, nullptr);
        auto& remap = *cos->Remapping();
        remap.SelectRows({0});  // P bit 7
        before = remap.GetItemText(0, 1);
        // Picks a queue sure to differ from the present one: 3 becomes 0, and anything else
        // becomes 3.
        const std::string other = before == "3" ? "0" : "3";
        withDialog<CoSModifyMappingDlg>(
            [&](CoSModifyMappingDlg& d) {
                EXPECT_EQ(d.itemText(CoSModifyMappingDlg::kLabel), "Priority remapping for P bit 7:");
                // The choice is really changed before Cancel, so the checks below show that the
                // dialog's value was dropped and not merely left alone.
                d.control<QComboBox>(CoSModifyMappingDlg::kQueue)->setCurrentText(QString::fromStdString(other));
                d.endDialog(fw::IdCancel);
            },
            [cos] { cos->OnModify(); });
        EXPECT_EQ(remap.GetItemText(0, 1), before);
        EXPECT_FALSE(cos->BoundItem(CCoSSettingsPage::kRemap)->IsModified());
        chooseQueue(*cos, other);
        EXPECT_EQ(remap.GetItemText(0, 1), other);
        // The selection has to survive the edit, or Modify would go grey and the user would have
        // to pick the row again.
        EXPECT_TRUE(remap.HasSelection());
        EXPECT_TRUE(cos->isItemEnabled(CCoSSettingsPage::kModify));
        s.pressButton(fw::IdOk);
    });
    std::string after;
    // A second sheet shows what the OK of the first one left behind.
    openTorm([&](CCfgPropertySheet& s) {
        after = find<CCoSSettingsPage>(s)->Remapping()->GetItemText(0, 1);
        s.pressButton(fw::IdCancel);
    });
    EXPECT_NE(after, before);
}

// OK with no queue changed writes no remapping: the node's table stays as the node has it.
TEST_F(CosVlanFlow, OkWithoutAChangedQueueWritesNoRemapping) {
    cosInNode(true);
    // The last of the eight entries is P bit 7, which row 0 shows, so row 0 must read "0". A table
    // taken from the front would show "3" there.
    const std::string onNode = "3 2 1 0 3 2 1 0";
    link.node().setValue("sim:remap:" + std::to_string(kTorm), onNode);
    std::map<std::pair<int, std::string>, std::string> shown;
    ASSERT_EQ(openTorm([&](CCfgPropertySheet& s) {
                  // Fills each page before OK, so that the saving of all of them is put to the
                  // test and not just that of the first.
                  for (int i = 0; i < s.pageCount(); ++i) s.setActivePage(i);
                s.setActivePage(0);
                  auto* cos = find<CCoSSettingsPage>(s);
                  ASSERT_NE(cos, nullptr);
                  EXPECT_EQ(cos->Remapping()->GetItemText(0, 1), "0");  // P bit 7
                  // Taken after the pages have done their reading, so a difference later can come
                  // only from OK.
                  shown = link.node().allValues();
                  link.node().clearReceived();
                  s.pressButton(fw::IdOk);
              }),
              1);
    EXPECT_TRUE(sent("k:6,200,20,3,2,1").empty());
    // Comparing the whole node also catches a write sent under some other key.
    EXPECT_EQ(link.node().allValues(), shown);
}

// A new queue is an edit, marked for the send: the sheet's Cancel puts the node's queue back, and so
// does a write the node refuses (the model never keeps a refused value).
TEST_F(CosVlanFlow, RemapChoiceIsPutBackByCancelAndByARefusal) {
    cosInNode(true);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused write" : "cancel");
        // Only the write key, ending in 2,1, is refused. The read under 2,0 still works, so the
        // table starts with the node's queues.
        if (refused) link.node().injectFault("k:6,200,20,3,2,1", sim::Fault::RefuseIllegal);
        tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        // The bound item is still used after the sheet has closed, so it is kept here outside the
        // callback, unlike the page.
        CCfgObject* item = nullptr;
        std::string before;
        openTorm([&](CCfgPropertySheet& s) {
            auto* cos = find<CCoSSettingsPage>(s);
            ASSERT_NE(cos, nullptr);
            item = cos->BoundItem(CCoSSettingsPage::kRemap);
            auto& remap = *cos->Remapping();
            remap.SelectRows({0});
            before = remap.GetItemText(0, 1);
            const std::string other = before == "3" ? "0" : "3";
            chooseQueue(*cos, other);
            EXPECT_EQ(remap.GetItemText(0, 1), other);
            EXPECT_TRUE(item->IsModified());
            // The refusal can only be met through OK, which sends; Cancel takes the edit back
            // without sending.
            s.pressButton(refused ? fw::IdOk : fw::IdCancel);
        });
        ASSERT_NE(item, nullptr);
        auto* table = dynamic_cast<CfgRemappingTable*>(item);
        ASSERT_NE(table, nullptr);
        // GetSelected takes the P bit and not the row: bit 7 is what row 0 showed, so the model is
        // compared with the text read before the edit.
        EXPECT_EQ(std::to_string(table->GetSelected(7).value), before);
        EXPECT_FALSE(item->IsModified());
        // Removes the refused write again so that it does not reach beyond its pass.
        link.node().clearFaults();
    }
}

// The node takes the remapping only as a whole table: after its read was refused the table says
// "not read" instead of the built-in queues, a new queue is refused with what to read first, and
// nothing reaches the node. The same on a node file saved after that read.
class CosRemapNotRead : public CosVlanFlow, public ::testing::WithParamInterface<bool> {
protected:
    // Goes straight to ConnectFlow's SetUp so that the node file commands are installed before the
    // node connects. That bypasses CosVlanFlow's SetUp, so the check for class of service is
    // repeated here.
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        tesk::installNodeFileCommands();
        connectNode();
        if (!tesk::TormCosSupported(kTorm)) GTEST_SKIP() << "plug-in without class of service";
    }
};

TEST_P(CosRemapNotRead, TheTableShowsNotReadAndNoQueueIsWritten) {
    const bool nodeFile = GetParam();
    const std::string onNode = "3 2 1 0 3 2 1 0";
    cosInNode(true);
    link.node().setValue("sim:remap:" + std::to_string(kTorm), onNode);
    // Refuses the read of the table, not its write, so a write that got through would be visible
    // on the node.
    link.node().injectFault("k:6,200,20,3,2,0", sim::Fault::RefuseIllegal);
    int failuresShown = 0;
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        ++failuresShown;
        d.endDialog(fw::IdOk);
    });
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time from sharing one file.
    const fs::path file = fs::temp_directory_path() / ("cos_remap_" + std::to_string(::getpid()) + ".nod");
    if (nodeFile) {
        // The page is shown, so its table is read (and refused) before the file is saved.
        openTorm([](CCfgPropertySheet& s) {
            for (int i = 0; i < s.pageCount(); ++i)
                if (dynamic_cast<CCoSSettingsPage*>(s.page(i))) s.setActivePage(i);
            s.pressButton(fw::IdCancel);
        });
        // The model is saved with its refused read, the node is disconnected, and the file is
        // opened in its place. The file answer is queued first because the command asks for it
        // while it runs.
        ASSERT_TRUE(CFioFileNode(app->GetModel()).Save(file.string()));
        connection().Disconnect();
        ui.answerFile(file.string());
        ASSERT_TRUE(app->GetMainFrame()->Execute(32218));
        ASSERT_EQ(app->GetConnectionState(), 1);
    }
    link.node().clearReceived();
    int dialogs = 0;
    // This dialog is expected not to open. If it did, it would choose a queue and press OK, so a
    // missing guard would show up both in the count and as a write.
    tesktest::ModalWatch<CoSModifyMappingDlg> modify([&](CoSModifyMappingDlg& d) {
        ++dialogs;
        d.control<QComboBox>(CoSModifyMappingDlg::kQueue)->setCurrentText("1");
        d.control<QPushButton>(fw::IdOk)->click();
    });
    ASSERT_EQ(openTorm([&](CCfgPropertySheet& s) {
                  auto* cos = find<CCoSSettingsPage>(s);
                  ASSERT_NE(cos, nullptr);
                  auto& remap = *cos->Remapping();
                  ASSERT_EQ(remap.GetItemCount(), 8);
                  for (int row = 0; row < 8; ++row) EXPECT_EQ(remap.GetItemText(row, 1), "Not read") << row;
                  remap.SelectRows({0});
                  // The answer is queued before OnModify, since the message waits for it inside
                  // that call.
                  ui.answerMessage(fw::IdOk);
                  cos->OnModify();
                  EXPECT_EQ(dialogs, 0);
                  const auto& said = ui.messages();
                  EXPECT_TRUE(!said.empty() &&
                              said.back().text.find("priority remapping table was not read") != std::string::npos);
                  EXPECT_FALSE(cos->BoundItem(CCoSSettingsPage::kRemap)->IsModified());
                  // OK and not Cancel, so the checks below cover a sheet that really saves.
                  s.pressButton(fw::IdOk);
              }),
              1);
    EXPECT_GE(failuresShown, 1) << "the refused read was not said";
    EXPECT_TRUE(sent("k:6,200,20,3,2,1").empty());
    EXPECT_EQ(link.node().value("sim:remap:" + std::to_string(kTorm)), onNode);
    if (nodeFile) {
        // Should the command ask anything, it is told No. The temporary file is removed after the
        // command has run.
        ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdNo); });
        app->GetMainFrame()->Execute(32155);
        fs::remove(file);
    }
}

// Runs the test twice, on the live node for false and on a saved node file for true, and names the
// runs accordingly.
INSTANTIATE_TEST_SUITE_P(Roads, CosRemapNotRead, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "NodeFile" : "Node"; });

TEST_F(CosVlanFlow, VlansAddedModifiedAndRemovedReadBack) {
    cosInNode(true);
    link.node().setValue("sim:vlans", "");
    openTorm([&](CCfgPropertySheet& s) {
        auto* page = find<VLANSettingsPage>(s);
        ASSERT_NE(page, nullptr);
        auto& vlans = *page->Vlans();
        withDialog<VLANNewEntryDlg>(
            [](VLANNewEntryDlg& d) {
                // A new entry starts at id 0, which lies outside 1 to 4094, so OK is off and the
                // notice shows until a free id is typed.
                EXPECT_EQ(d.itemText(VLANNewEntryDlg::kVlanId), "0");
                EXPECT_FALSE(d.isItemEnabled(fw::IdOk));
                EXPECT_TRUE(d.control(VLANNewEntryDlg::kNotAvailable)->isVisibleTo(&d));
                d.setItemText(VLANNewEntryDlg::kVlanId, "100");
                EXPECT_TRUE(d.isItemEnabled(fw::IdOk));
                // The third choice for the first port is what the list later shows as "tagged".
                // The second VLAN leaves its ports alone and ends as "none".
                d.control<QComboBox>(VLANNewEntryDlg::kPorts[0])->setCurrentIndex(2);
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [page] { page->OnNewVlan(); });
        withDialog<VLANNewEntryDlg>(
            [](VLANNewEntryDlg& d) {
                d.setItemText(VLANNewEntryDlg::kVlanId, "200");
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [page] { page->OnNewVlan(); });
        ASSERT_EQ(vlans.GetItemCount(), 2);
        vlans.SelectRows({0});
        withDialog<VLANNewEntryDlg>(
            [](VLANNewEntryDlg& d) {
                EXPECT_TRUE(d.isItemEnabled(fw::IdOk));  // its own id
                // Three tries on the row holding 100: 200 belongs to the other row, 4095 is out of
                // range, and 150 is free and accepted.
                d.setItemText(VLANNewEntryDlg::kVlanId, "200");
                EXPECT_FALSE(d.isItemEnabled(fw::IdOk));
                d.setItemText(VLANNewEntryDlg::kVlanId, "4095");
                EXPECT_FALSE(d.isItemEnabled(fw::IdOk));
                d.setItemText(VLANNewEntryDlg::kVlanId, "150");
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [page] { page->OnModifyVlan(); });
        EXPECT_TRUE(vlans.HasSelection());
        // Names the id created a moment ago, so the default and the VLAN list have to go out in
        // the same OK.
        page->setItemText(VLANSettingsPage::kDefaults[1], "150");
        s.pressButton(fw::IdOk);
    });
    // The default went out with the new value, not the old one.
    EXPECT_EQ(sent("k:6,200,20,2,1,1,"), std::vector<std::string>{"k:6,200,20,2,1,1,150"});
    std::vector<std::string> shown;
    openTorm([&](CCfgPropertySheet& s) {
        auto& vlans = *find<VLANSettingsPage>(s)->Vlans();
        for (int r = 0; r < vlans.GetItemCount(); ++r) shown.push_back(vlans.GetItemText(r, 0) + ":" + vlans.GetItemText(r, 1));
        s.pressButton(fw::IdCancel);
    });
    // Sorted so that the order of the rows does not matter to the comparison.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"150:tagged", "200:none"}));
}

// With two VLANs selected, Modify changes the one its dialog showed and Remove names both in its
// question: the other selected VLAN is never deleted unasked.
TEST_F(CosVlanFlow, ModifyWithTwoVlansSelectedChangesOnlyTheOneShown) {
    cosInNode(true);
    const std::string key = "sim:vlan:" + std::to_string(kTorm);
    // Each line holds the row index, the id and four further fields: row 0 is VLAN 10 and row 1 is
    // VLAN 20.
    link.node().setValue(key, "0;10;1;1;1;1\n1;20;1;1;1;1\n");
    std::string question;
    openTorm([&](CCfgPropertySheet& s) {
        auto* page = find<VLANSettingsPage>(s);
        ASSERT_NE(page, nullptr);
        auto& vlans = *page->Vlans();
        ASSERT_EQ(vlans.GetItemCount(), 2);
        vlans.SelectRows({0, 1});
        // The answer No is queued before Remove asks, so both rows must still be there afterwards.
        ui.answerMessage(fw::IdNo);
        page->OnRemoveVlan();
        ASSERT_FALSE(ui.messages().empty());
        question = ui.messages().back().text;
        EXPECT_EQ(vlans.GetItemCount(), 2);
        withDialog<VLANNewEntryDlg>(
            [](VLANNewEntryDlg& d) {
                // With rows 0 and 1 selected the dialog shows the first of them, and that is the
                // one the edit must reach.
                EXPECT_EQ(d.itemText(VLANNewEntryDlg::kVlanId), "10");
                d.setItemText(VLANNewEntryDlg::kVlanId, "15");
                d.control<QPushButton>(fw::IdOk)->click();
            },
            [page] { page->OnModifyVlan(); });
        EXPECT_EQ(vlans.GetItemCount(), 2);
        s.pressButton(fw::IdOk);
    });
    EXPECT_NE(question.find("10"), std::string::npos) << question;
    EXPECT_NE(question.find("20"), std::string::npos) << question;
    const std::string held = link.node().value(key).value_or("");
    // The semicolons on both sides make 15 match as a whole field, not as part of a longer number.
    // The next check wants VLAN 20's line unchanged.
    EXPECT_NE(held.find(";15;"), std::string::npos) << held;
    EXPECT_NE(held.find("1;20;1;1;1;1"), std::string::npos) << held;
}

TEST_F(CosVlanFlow, SixtyFourVlansAtMost) {
    cosInNode(true);
    openTorm([&](CCfgPropertySheet& s) {
        auto* page = find<VLANSettingsPage>(s);
        ASSERT_NE(page, nullptr);
        auto& vlans = *page->Vlans();
        // Fills only the page's own table up to 64 rows. Starting from none, the ids run from 1000
        // to 1063, all different and in range; add returns -1 when it takes no row.
        for (int i = vlans.GetItemCount(); i < 64; ++i) ASSERT_NE(vlans.add(Vlan(0xFFFF, 1000 + i)), -1);
        ui.answerMessage(fw::IdOk);
        page->OnNewVlan();
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_EQ(ui.messages().back().text, "Maximum number of VLANs in use.");
        EXPECT_EQ(vlans.GetItemCount(), 64);
        // Cancel, so the rows added for the test are not sent to the node.
        s.pressButton(fw::IdCancel);
    });
}

}  // namespace

namespace {

// Two indoor units, each with an Ethernet plug-in: A's at slot byte 0x12 (FE 3), B's at 0x22 (FE 14).
// The per-port defaults of both pages show what the node gave, also after a page is filled again (a
// read retried on the return to it), and one the node did not give is neither judged nor sent: OK
// writes only what the user changed.
struct PortDefaultsCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    bool vlan;            // the VLAN page, else class of service
    const char* refused;  // the read refused
    int times;            // how often (once: read again on the return to the page)
    const char* typed;    // given to the second port's default; empty: no edit
};

class PortDefaults : public CosVlanFlow, public ::testing::WithParamInterface<PortDefaultsCase> {};

TEST_P(PortDefaults, KeepTheNodesValuesAndOneNotReadIsLeftAlone) {
    // The order matters: the first four are the class of service defaults and the last four the
    // VLAN defaults, each in the order of the page's kDefaults. The VLAN page's second port is
    // entry 1 + 4, which is "200".
    const std::vector<std::pair<std::string, std::string>> onNode = {
        {"k:6,200,20,1,2,0", "5"},   {"k:6,200,20,2,2,0", "6"},   {"k:6,200,20,6,2,0", "3"},
        {"k:6,200,20,7,2,0", "2"},   {"k:6,200,20,1,1,0", "100"}, {"k:6,200,20,2,1,0", "200"},
        {"k:6,200,20,6,1,0", "300"}, {"k:6,200,20,7,1,0", "400"}};
    const int unit = static_cast<int>(kTorm);
    const PortDefaultsCase& c = GetParam();
    {
        cosInNode(true);
        for (const auto& [key, value] : onNode) link.node().setValue(key, value, unit);
        link.node().clearFaults();
        link.node().injectFault(c.refused, sim::Fault::RefuseIllegal, c.times);
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        ui.clear();
        tesktest::notread::NodeState before;
        std::vector<std::string> shown, expected;
        bool stayed = false;
        openTorm([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                // Every page shown once, then the page under test again.
                for (int i = 0; i < s.pageCount(); ++i) s.setActivePage(i);
                s.setActivePage(0);
                fw::PropertyPage* page = c.vlan ? static_cast<fw::PropertyPage*>(find<VLANSettingsPage>(s))
                                                : find<CCoSSettingsPage>(s);
                ASSERT_NE(page, nullptr);
                const int(&ids)[4] = c.vlan ? VLANSettingsPage::kDefaults : CCoSSettingsPage::kDefaults;
                for (int n = 0; n < 4; ++n) {
                    shown.push_back(page->itemText(ids[n]));
                    const std::string& value = onNode[static_cast<std::size_t>(n + (c.vlan ? 4 : 0))].second;
                    // Only the first port is expected blank, and only when the refusal lasts
                    // (times below 0). After a single refusal all four values must be the node's.
                    expected.push_back(n == 0 && c.times < 0 ? "" : value);
                }
                // Taken once the pages are filled, so a change found later comes from the edit and
                // OK alone.
                before = tesktest::notread::Snapshot(link.node());
                link.node().clearReceived();
                if (*c.typed) page->setItemText(ids[1], c.typed);
                s.pressButton(fw::IdOk);
                // A sheet still visible after OK means that a page objected. It is then cancelled
                // so that the modal run can end, and the test fails on the flag afterwards.
                stayed = s.isVisible();
                if (stayed) s.pressButton(fw::IdCancel);
            });
        });
        EXPECT_EQ(shown, expected);
        EXPECT_FALSE(stayed);
        // No message is expected at all: the value that was not read must not be judged.
        for (const auto& m : ui.messages()) ADD_FAILURE() << "told: " << m.text;
        const std::string second = c.vlan ? "k:6,200,20,2,1," : "k:6,200,20,2,2,";
        std::set<std::string> want;
        // A typed VLAN default for unit 3 gives "0/3/k:6,200,20,2,1,0", the only key allowed to
        // differ between the two snapshots.
        if (*c.typed) want.insert("0/" + std::to_string(unit) + "/" + second + "0");
        EXPECT_EQ(tesktest::notread::Changed(before, tesktest::notread::Snapshot(link.node())), want);
        std::vector<std::string> writes;
        // Commands ending in ",0" are the reads and are left out. "k:6,200,20,2,2,0" is dropped
        // while "k:6,200,20,2,2,1,4" stays.
        for (const char* port : {"k:6,200,20,1,", "k:6,200,20,2,", "k:6,200,20,6,", "k:6,200,20,7,"})
            for (const auto& w : sent(port))
                if (w.compare(w.size() - 2, 2, ",0") != 0) writes.push_back(w);
        EXPECT_EQ(writes, *c.typed ? std::vector<std::string>{second + "1," + c.typed} : std::vector<std::string>{});
    }
}

// The first two cases refuse one read once and edit nothing. The last two refuse the first port's
// default for good and type a new value for the second port, 4 or 222.
const PortDefaultsCase kPortDefaults[] = {
    {"CosFilledAgain", false, "k:6,200,20,3,1,0", 1, ""},
    {"VlanFilledAgain", true, "k:6,200,20,7,1,0", 1, ""},
    {"CosDefaultNotRead", false, "k:6,200,20,1,2,0", -1, "4"},
    {"VlanDefaultNotRead", true, "k:6,200,20,1,1,0", -1, "222"},
};
INSTANTIATE_TEST_SUITE_P(Pages, PortDefaults, ::testing::ValuesIn(kPortDefaults),
                         [](const ::testing::TestParamInfo<PortDefaultsCase>& i) { return i.param.name; });

class CosVlanPairFlow : public tesktest::NodeSettingsFlow {
public:
    CosVlanPairFlow() : NodeSettingsFlow("pelta_units") {}

protected:
    static constexpr unsigned kTormA = 3, kTormB = 14;
    // Uses ConnectFlow's SetUp, which leaves the node unconnected, because the second plug-in has
    // to be in the unit list before the node is read.
    void SetUp() override {
        ConnectFlow::SetUp();
        auto units = link.node().units();
        sim::Unit b;
        b.position = "22";
        b.feNumber = static_cast<int>(kTormB);
        b.typeName = "TORM";
        b.version = "TRM100001 B0";
        // The new unit takes its type from the plug-in already on the node, so both are of the
        // same kind.
        for (const auto& u : units)
            if (u.typeName == "TORM") b.type = u.type;
        units.push_back(b);
        link.node().setUnits(units);
    }
    // Connects with the protection setting that makes the operating mode the one asked for; false
    // when none does.
    bool connectInMode(unsigned mode) {
        // Tries one protection setting after another, each on a fresh application and node, since
        // the value must be set before connecting. On success the application stays connected in
        // the wanted mode.
        for (const char* code : {"1", "2", "3", "4", "5", "0"}) {
            if (app) TearDown(), SetUp();
            link.node().setValue("k:6,5,72,200,2,0", code);
            link.node().setValue("k:6,5,72,200,2,99", code);
            connectNode();
            if (tesk::OperatingMode() == mode) return true;
        }
        return false;
    }
};

TEST_F(CosVlanPairFlow, ActiveUnitAndPartner) {
    if (!connectInMode(2)) GTEST_SKIP() << "no protected operating mode on this node";
    ASSERT_NE(app->GetNodePtr()->FindFe(kTormB), nullptr);
    CPrgs runner;
    CPrgsCfgActor actor;
    // Indoor unit A is the active one: either plug-in's pages edit A's.
    const std::pair<unsigned, unsigned> cases[] = {{kTormA, kTormA}, {kTormB, kTormA}};
    for (const auto& [asked, edited] : cases) {
        // The pages are built without a sheet; only the unit each one settles on is asked.
        EXPECT_EQ(CCoSSettingsPage(asked, &runner, &actor).Unit(), edited) << asked;
        EXPECT_EQ(VLANSettingsPage(asked, &runner, &actor).Unit(), edited) << asked;
    }
    // The partner is found from either side, although the pages themselves edit only unit A's
    // plug-in.
    ASSERT_NE(tesk::FindPartnerTorm(kTormA), nullptr);
    EXPECT_EQ(static_cast<unsigned>(tesk::FindPartnerTorm(kTormA)->GetFeNumber()), kTormB);
    ASSERT_NE(tesk::FindPartnerTorm(kTormB), nullptr);
    EXPECT_EQ(static_cast<unsigned>(tesk::FindPartnerTorm(kTormB)->GetFeNumber()), kTormA);
}

TEST_F(CosVlanPairFlow, OutsideTheProtectedModeEachPlugInIsItsOwn) {
    // The second mode is tried only when the first can't be had, and the test is skipped only when
    // neither can.
    if (!connectInMode(1) && !connectInMode(0)) GTEST_SKIP() << "no unprotected operating mode on this node";
    CPrgs runner;
    CPrgsCfgActor actor;
    // Plug-in 14 is now edited as itself, where the protected mode would have led to 3, and no
    // partner is found.
    EXPECT_EQ(CCoSSettingsPage(kTormB, &runner, &actor).Unit(), kTormB);
    EXPECT_EQ(tesk::FindPartnerTorm(kTormA), nullptr);
}

}  // namespace
