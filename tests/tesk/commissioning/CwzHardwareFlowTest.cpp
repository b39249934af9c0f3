// File > New on the running program: the wizard's hardware pages build a node file from the chosen
// units, which then opens in the equipment view; Configuration > Commission rebuilds an open file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <functional>

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "commissioning/CwzHardware.h"
#include "commissioning/CwzNewFile.h"
#include "commissioning/CwzSheet.h"
#include "families/Families.h"
#include "node-settings/SelectObjDlg.h"
#include "shell/app/RegistryInfo.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "tesk/ActAndClose.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/Shots.h"

namespace {

using tesktest::ModalWatch;

// Fixture for the wizard tests: it starts the program without a connection, run() opens a wizard
// sheet and plays the user in it, and item() and unitNumbers() then read the result from the open
// model. The profile given to the constructor selects the node behind the link.
class CwzNewFile : public tesktest::ConnectFlow {
public:
    explicit CwzNewFile(const char* profile = "pelta_single") : ConnectFlow(profile) {}

protected:
    // The windows, commands and tools are installed after the base set-up and before start(), so
    // the program finds them in place when it starts. A failed start ends the test here.
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installEquipmentWindow();
        tesk::installNodeFileCommands();
        tesk::installNodeOperations();
        tesk::installFrameTools();
        tesk::installNodeSettings();
        tesk::installCommissioningWizard();
        tesk::installNewNodeFileCommand();
        ASSERT_TRUE(start());
    }
    // The seams are reached through free functions and outlive a test, so they are reset before
    // the base class takes the program down. Otherwise a replacement set by one test would reach
    // the next.
    void TearDown() override {
        tesk::nodeSettingsSeams() = {};
        tesk::resetOpsSeams();
        ConnectFlow::TearDown();
    }
    // The watch must exist before the command runs, because runCommand returns only after the
    // modal sheet has closed. The result is the number of sheets the watch met. A failed ASSERT
    // inside act leaves only act, so the test body after run() still executes.
    int run(int command, const std::function<void(CCwzPropertySheet&)>& act) {
        ModalWatch<CCwzPropertySheet> watch(
            [&](CCwzPropertySheet& s) { tesktest::actAndClose(s, [&] { act(s); }); });
        app->GetMainFrame()->runCommand(command);
        return watch.count();
    }
    static QComboBox* combo(fw::PropertyPage* p, int id) { return p->control<QComboBox>(id); }
    // Selects by the entry's data key, so the order and wording of the list don't matter; a key
    // the list lacks fails the test. Qt also lets code change a disabled box, so whether the user
    // could choose has to be checked separately with isEnabled().
    static void choose(fw::PropertyPage* p, int id, int key) {
        QComboBox* c = combo(p, id);
        ASSERT_TRUE(c) << id;
        const int i = c->findData(key);
        ASSERT_GE(i, 0) << id << " " << key;
        c->setCurrentIndex(i);
    }
    // With no current entry this gives 0, which differs from 1, the key the tests expect in an
    // empty box.
    static int key(fw::PropertyPage* p, int id) { return combo(p, id)->currentData().toInt(); }
    // Works for check boxes and push buttons alike. QAbstractButton::click() does nothing on a
    // disabled button, so a click can pass without effect.
    static void click(fw::PropertyPage* p, int id) { p->control<QAbstractButton>(id)->click(); }
    std::string item(const char* slot, unsigned id) {
        CQelNe* ne = app->GetNodePtr();
        CQelFe* fe = ne ? ne->FindFeFromSlotName(slot) : nullptr;
        CCfgObject* o = fe ? fe->SeekCfgObject(id, unsigned(-1), unsigned(-1)) : nullptr;
        std::string v;
        if (o) o->GetValueAsString(v);
        return o ? v : "<none>";
    }
    // Keeps the order in which the node received the texts. rfind with start 0 tests the beginning
    // alone, so a prefix further inside a text doesn't count.
    std::vector<std::string> sent(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& t : link.node().received())
            if (t.rfind(prefix, 0) == 0) out.push_back(t);
        return out;
    }
    // Numbers come in record order. Without an open model the result is empty.
    std::vector<int> unitNumbers() {
        std::vector<int> out;
        if (CQelNe* ne = app->GetNodePtr())
            for (const auto& r : ne->GetPresentRecords()) out.push_back(r.m_feNumber);
        return out;
    }
};

TEST_F(CwzNewFile, NewFileStartsWithItsDefaultsAndBuildsTheChosenUnits) {
    EXPECT_EQ(run(32217,
                  [&](CCwzPropertySheet& s) {
                      // File > New gives mode 1; the rebuild of an open file further down gives
                      // mode 6.
                      EXPECT_EQ(s.Mode(), 1);
                      ASSERT_TRUE(s.pressButton(fw::IdWizNext));
                      CCwzHwPage1* p1 = s.HwPage1();
                      ASSERT_EQ(s.activePage(), p1);
                      EXPECT_EQ(p1->dialogId(), 542);
                      // The New File defaults: the first variant, no expansion unit, no IU B, empty slots.
                      EXPECT_EQ(combo(p1, 1143)->currentText().toStdString(), "ORVU19E HW D,E");
                      EXPECT_TRUE(combo(p1, 1143)->isEnabled());
                      // 1028 is the expansion unit's check box and 1029 that of IU B. Both are
                      // clear at the start, which is why the boxes that depend on them are
                      // disabled below.
                      EXPECT_EQ(p1->buttonState(1028), 0);
                      EXPECT_EQ(p1->buttonState(1029), 0);
                      for (int id : {1030, 1031, 1032}) EXPECT_EQ(combo(p1, id)->currentText().toStdString(), "<empty>");
                      for (int id : {1035, 1036, 1011, 1033, 1034}) EXPECT_FALSE(combo(p1, id)->isEnabled()) << id;
                      choose(p1, 1032, 3);  // the bus plug-in unit in 3A
                      // Key 8 is the TORM plug-in unit, here in 2A; it is looked up as SLOT2A at
                      // the end.
                      choose(p1, 1031, 8);
                      ASSERT_TRUE(s.pressButton(fw::IdWizNext));
                      CCwzHwPage2* p2 = s.HwPage2();
                      ASSERT_EQ(s.activePage(), p2);
                      EXPECT_EQ(p2->dialogId(), 543);
                      // A new file can end on this page, so Finish takes the place of Next.
                      EXPECT_FALSE(s.button(fw::IdWizNext)->isVisible());
                      EXPECT_TRUE(s.button(fw::IdWizFinish)->isVisible());
                      // IU B is not there: its boxes are closed and empty.
                      for (int id : {1007, 1009, 1008, 1010}) {
                          EXPECT_FALSE(combo(p2, id)->isEnabled()) << id;
                          EXPECT_EQ(key(p2, id), 1) << id;
                      }
                      // The box for OU3A is open only because the bus plug-in unit was put in 3A
                      // on the page before.
                      EXPECT_TRUE(combo(p2, 1004)->isEnabled());
                      // Key 4 in 1003 becomes OU1A with ZVR300101, and key 5 in 1004 becomes OU3A
                      // with PVR400001.
                      choose(p2, 1003, 4);
                      choose(p2, 1004, 5);
                      s.pressButton(fw::IdWizFinish);
                  }),
              1);
    // State 1 goes with an open node file; the tests that close the file expect 0 afterwards.
    EXPECT_EQ(app->GetConnectionState(), 1);
    EXPECT_NE(app->GetMainFrame()->GetViewSlot(1), nullptr);
    // The indoor unit, two plug-in units and two outdoor units make five records, numbered from 1
    // without gaps.
    EXPECT_EQ(unitNumbers(), (std::vector<int>{1, 2, 3, 4, 5}));
    // The version string a record is built with, "OVU190004 B4", arrives in the unit as two items,
    // the code in 1052 and the rest in 1053.
    EXPECT_EQ(item("IUA", 1052), "OVU190004");
    EXPECT_EQ(item("IUA", 1053), "B4");
    EXPECT_EQ(item("OU1A", 1098), "ZVR300101");
    EXPECT_EQ(item("OU1A", 1099), "G2");
    EXPECT_EQ(item("OU3A", 1128), "PVR400001");
    EXPECT_EQ(item("OU3A", 1129), "F1");
    EXPECT_NE(app->GetNodePtr()->FindFeFromSlotName("SLOT2A"), nullptr);
}

TEST_F(CwzNewFile, BackThenNextNumbersTheUnitsTheSameAndKeepsOneSetOfPages) {
    run(32217, [&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzHwPage2* p2 = s.HwPage2();
        // One outdoor unit beside the indoor unit, so the build has two units.
        choose(p2, 1005, 10);
        // Continue Commissioning builds and goes on to the identification.
        click(p2, CCwzHwPage2::kContinue);
        ASSERT_EQ(s.activePage(), s.Identification());
        const std::vector<int> first = unitNumbers();
        const int pages = s.pageCount();
        // The identification offers no Back; the wizard goes back to the hardware as it would.
        ASSERT_TRUE(s.setActivePage(p2));
        // The second build must replace the first. Numbering after the first build's units would
        // give 3 and 4, and adding the settings pages again would raise the page count.
        click(p2, CCwzHwPage2::kContinue);
        ASSERT_EQ(s.activePage(), s.Identification());
        EXPECT_EQ(unitNumbers(), first);
        EXPECT_EQ(first, (std::vector<int>{1, 2}));
        EXPECT_EQ(s.pageCount(), pages);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(CwzNewFile, ContinueCommissioningLeadsThroughTheSettingsOfTheNewFile) {
    std::vector<int> pages;
    run(32217, [&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        choose(s.HwPage1(), 1032, 3);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        choose(s.HwPage2(), 1003, 4);
        click(s.HwPage2(), CCwzHwPage2::kContinue);
        ASSERT_EQ(s.activePage(), s.Identification());
        // The name typed here must reach the model, where GetNodeName reads it after the wizard
        // has finished.
        s.Identification()->control<QLineEdit>(1001)->setText("New North");
        // The limit of 12 ends the loop if the summary is never reached. The page id is stored
        // before Next is pressed, so a page that refuses to go on is the last one in the list,
        // while the summary itself is not in it.
        for (int i = 0; i < 12 && s.activePage() != s.Summary(); ++i) {
            pages.push_back(s.activePage()->dialogId());
            if (!s.pressButton(fw::IdWizNext)) break;
        }
        ASSERT_EQ(s.activePage(), s.Summary());
        // Offline the summary finishes the wizard into the file.
        s.pressButton(fw::IdWizFinish);
    });
    // The new file's outdoor unit is a first-family radio: the branching and its radio page follow
    // the management page.
    EXPECT_EQ(pages, (std::vector<int>{508, 548, 313, 313, 512, 513, 514})) << ::testing::PrintToString(pages);
    EXPECT_EQ(app->GetConnectionState(), 1);
    std::string name;
    app->GetNodePtr()->GetNodeName(name);
    EXPECT_EQ(name, "New North");
}

TEST_F(CwzNewFile, FourOutdoorUnitsCloseTheEmptyBoxes) {
    run(32217, [&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzHwPage1* p1 = s.HwPage1();
        click(p1, 1029);
        // IU B together with a bus plug-in unit in both 3A and 3B opens all the outdoor boxes. A
        // box that closes below is therefore closed by the limit of four and not by a missing
        // plug-in unit.
        choose(p1, 1032, 3);
        choose(p1, 1011, 3);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzHwPage2* p2 = s.HwPage2();
        for (int id : CCwzHwPage2::kBox) EXPECT_TRUE(combo(p2, id)->isEnabled()) << id;
        for (int id : {1003, 1004, 1007, 1010}) choose(p2, id, 4);
        // Four units reach the limit, so the empty boxes close. The filled ones must stay open, or
        // the user could not take a unit back.
        for (int id : {1005, 1006, 1009, 1008}) {
            EXPECT_FALSE(combo(p2, id)->isEnabled()) << id;
            EXPECT_EQ(key(p2, id), 1) << id;
        }
        for (int id : {1003, 1004, 1007, 1010}) EXPECT_TRUE(combo(p2, id)->isEnabled()) << id;
        // Key 1 empties the box, which leaves three units and opens the closed boxes again.
        choose(p2, 1004, 1);
        for (int id : CCwzHwPage2::kBox) EXPECT_TRUE(combo(p2, id)->isEnabled()) << id;
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(CwzNewFile, A4x2PlugInUnitAndA16x2MNeverCoexist) {
    run(32217, [&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzHwPage1* p1 = s.HwPage1();
        click(p1, 1029);
        click(p1, 1028);
        EXPECT_TRUE(combo(p1, 1033)->isEnabled());
        EXPECT_TRUE(combo(p1, 1034)->isEnabled());
        // Key 2 is the 4x2 plug-in unit, set once in each indoor unit, so the 16x2M chosen next
        // (key 6) has to clear boxes on both sides.
        choose(p1, 1030, 2);
        choose(p1, 1036, 2);
        choose(p1, 1033, 6);
        // With IU B the other expansion slot follows.
        EXPECT_EQ(key(p1, 1034), 6);
        EXPECT_EQ(key(p1, 1030), 1);
        EXPECT_EQ(key(p1, 1036), 1);
        // The other direction: the last choice wins. One 4x2 unit in IU B empties both expansion
        // slots and keeps its own place.
        choose(p1, 1035, 2);
        EXPECT_EQ(key(p1, 1033), 1);
        EXPECT_EQ(key(p1, 1034), 1);
        EXPECT_EQ(key(p1, 1035), 2);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(CwzNewFile, VariantRulesForTheOldestOrvuAndTresk) {
    run(32217, [&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzHwPage1* p1 = s.HwPage1();
        // IU B is ticked first, so that the variant change below has a tick to remove.
        click(p1, 1029);
        ASSERT_EQ(p1->buttonState(1029), 1);
        combo(p1, 1143)->setCurrentIndex(3);  // "ORVU19 HW A"
        EXPECT_EQ(p1->buttonState(1029), 0);
        EXPECT_FALSE(p1->isItemEnabled(1029));
        // Leaving the variant makes IU B available again but does not bring the old tick back.
        combo(p1, 1143)->setCurrentIndex(2);
        EXPECT_TRUE(p1->isItemEnabled(1029));
        EXPECT_EQ(p1->buttonState(1029), 0);
        combo(p1, 1143)->setCurrentIndex(4);  // TRESK
        for (int id : {1030, 1031, 1032, 1035, 1036, 1011, 1033, 1034, 1028, 1029})
            EXPECT_FALSE(p1->isItemEnabled(id)) << id;
        EXPECT_FALSE(s.IsNonTreskNode());
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        // For TRESK the same page object shows another form, with its own dialog id and fewer
        // outdoor boxes.
        CCwzHwPage2* p2 = s.HwPage2();
        EXPECT_EQ(p2->dialogId(), 544);
        EXPECT_TRUE(p2->IsTreskForm());
        EXPECT_TRUE(combo(p2, 1003)->isVisible());
        EXPECT_FALSE(combo(p2, 1006)->isVisible());
        choose(p2, 1003, 10);
        choose(p2, 1005, 11);
        s.pressButton(fw::IdWizFinish);
    });
    EXPECT_EQ(app->GetConnectionState(), 1);
    EXPECT_EQ(unitNumbers(), (std::vector<int>{1, 2, 3}));
    // The TRESK units stand in slots without the letter A, so they are looked up as IU and OU2.
    // Key 11 in box 1005 is the ZVR300103 read below.
    EXPECT_EQ(item("IU", 1052), "TRK110003");
    EXPECT_EQ(item("OU2", 1098), "ZVR300103");
}

TEST_F(CwzNewFile, RebuildingAFileKeepsItsUnitsAndNumbersAfterThem) {
    run(32217, [&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        // Not the default variant: the rebuild can show it only if it reads it from the file.
        combo(s.HwPage1(), 1143)->setCurrentIndex(1);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        choose(s.HwPage2(), 1003, 4);
        // The second-family second variant: its own entry, so a rebuild keeps it.
        choose(s.HwPage2(), 1005, 13);
        s.pressButton(fw::IdWizFinish);
    });
    ASSERT_EQ(app->GetConnectionState(), 1);
    ASSERT_EQ(item("OU2A", 1128), "PVR400002");
    run(32189, [&](CCwzPropertySheet& s) {
        EXPECT_EQ(s.Mode(), 6);
        // Title and first page say the wizard works on the open file, not on the node.
        EXPECT_EQ(s.windowTitle().toStdString(), "Commissioning Wizard - Node File");
        fw::PropertyPage* welcome = s.activePage();
        ASSERT_NE(welcome, nullptr);
        // isVisibleTo asks whether the text is shown within its page, whatever the state of the
        // window around it.
        EXPECT_TRUE(welcome->control<QWidget>(1052)->isVisibleTo(welcome));
        EXPECT_NE(welcome->itemText(1052).find("reconfigures the open node file"), std::string::npos)
            << welcome->itemText(1052);
        EXPECT_NE(welcome->itemText(1052).find("nothing is sent to the network element"), std::string::npos);
        EXPECT_NE(welcome->itemText(1052).find("To send the file to a node, use Connection > Send All."),
                  std::string::npos);
        tesktest::shoot(s, "cwz_node_file_welcome.png");
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzHwPage1* p1 = s.HwPage1();
        // The rebuild has its own forms, 138 and 140 in place of 542 and 543, and the indoor
        // unit's variant can be seen there but not changed.
        EXPECT_EQ(p1->dialogId(), 138);
        EXPECT_FALSE(combo(p1, 1143)->isEnabled());
        EXPECT_EQ(combo(p1, 1143)->currentText().toStdString(), "ORVU19E HW A,B,C");
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzHwPage2* p2 = s.HwPage2();
        EXPECT_EQ(p2->dialogId(), 140);
        // The boxes are filled from the file's units: ZVR300101 gives key 4 and PVR400002 gives
        // key 13.
        EXPECT_EQ(key(p2, 1003), 4);
        EXPECT_EQ(key(p2, 1005), 13);
        // In a rebuild Next on the second hardware page builds the structure and goes on to the
        // identification, where a new file needs the Continue button.
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.Identification());
        // Three units in the open file: the rebuilt structure numbers from 4.
        const auto& built = p2->LastStructure().records;
        ASSERT_FALSE(built.empty());
        EXPECT_EQ(built.front().m_feNumber, 4);
        s.pressButton(fw::IdCancel);
    });
    // The wizard was cancelled after the build, and the file's units must still be there with
    // their codes.
    EXPECT_EQ(item("OU1A", 1098), "ZVR300101");
    EXPECT_EQ(item("OU2A", 1128), "PVR400002");
}

TEST_F(CwzNewFile, AModelThatCannotBeBuiltIsReportedAndTheWizardStays) {
    // The model cannot make a TORM plug-in unit.
    QelRegisterUnitMaker(QelFeTORM, [] { return static_cast<CQelFe*>(nullptr); });
    run(32217, [&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        choose(s.HwPage1(), 1031, 8);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        // Old messages are dropped so that the count below covers Finish alone. The answer is
        // queued beforehand because the message box is modal.
        ui.clear();
        ui.answerMessage(fw::IdOk);
        s.pressButton(fw::IdWizFinish);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "The node file could not be created from the chosen equipment.");
        EXPECT_EQ(s.activePage(), s.HwPage2());
        // The settings pages are made only after a successful build, so there is no identification
        // page yet.
        EXPECT_EQ(s.Identification(), nullptr);
        s.pressButton(fw::IdCancel);
    });
    // The maker's registration is global and would otherwise stay for the tests that follow. A
    // failed ASSERT above leaves only the lambda, so this line is still reached.
    QelRegisterUnitMaker(QelFeTORM, nullptr);
    EXPECT_EQ(app->GetConnectionState(), 0);
}

// The demo node's hardware, built by hand offline and then sent to the node.
class CwzNewFileToNode : public CwzNewFile {
public:
    CwzNewFileToNode() : CwzNewFile("demo") {}
};

TEST_F(CwzNewFileToNode, ANewFileOfTheNodesHardwareIsSentToIt) {
    run(32217, [&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        choose(s.HwPage1(), 1032, 3);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        choose(s.HwPage2(), 1003, 10);
        choose(s.HwPage2(), 1005, 5);
        s.pressButton(fw::IdWizFinish);
    });
    ASSERT_EQ(app->GetConnectionState(), 1);
    ASSERT_TRUE(app->GetNodePtr()->FindFeFromSlotName("OU2A"));
    // The node starts with another name, known here, so the comparison after the send has
    // something to change.
    ASSERT_EQ(link.node().value("k:4,2,0").value_or(""), "Pelta North");
    // From here on the received texts belong to the send alone.
    link.node().clearReceived();
    // The traffic warning, the second-family radio the send switches to receive only; then the
    // program's link to the node instead of the serial port.
    ui.answerMessage(fw::IdYes);
    ui.answerMessage(fw::IdYes);
    ui.answerMessage(fw::IdYes);
    // The end of the send: the file went to the node, and its second-family radio now only receives.
    ui.answerMessage(fw::IdOk);
    ui.answerMessage(fw::IdOk);
    app->GetMainFrame()->runCommand(32093);
    // Five answers were queued and five messages must have come; the indexes below rely on that
    // order.
    ASSERT_EQ(ui.messages().size(), 5u);
    EXPECT_EQ(ui.messages()[1].text.rfind("Sending places each of these radios", 0), 0u) << ui.messages()[1].text;
    EXPECT_EQ(ui.messages()[3].text, "The node file was sent to the node.");
    EXPECT_EQ(ui.messages()[4].text.rfind("These radios now receive only (RX)", 0), 0u) << ui.messages()[4].text;
    std::string name;
    app->GetNodePtr()->GetNodeName(name);
    // An empty name would equal the fallback for a value the node lacks, and the next check would
    // prove nothing.
    ASSERT_FALSE(name.empty());
    // The node now holds the file's settings: a fresh read gives the file's node name.
    EXPECT_EQ(link.node().value("k:4,2,0").value_or(""), name);
    EXPECT_FALSE(sent("k:4,2,1,").empty());
}

// The items of the open model that carry a change, named for a failure message.
std::string ModifiedItems(CQelNe* ne) {
    std::string out;
    auto list = [&](auto& items, unsigned unit, long sb) {
        for (CCfgObject* i : items)
            if (i->IsModified())
                out += " " + i->GetName() + " (unit " + std::to_string(unit) +
                       (sb >= 0 ? ", sb " + std::to_string(sb) : std::string()) + ")";
    };
    // A std::function, because the walk calls itself for the child units. The node is passed in as
    // the first unit, so its own items are covered too. A unit's own items are listed with -1,
    // which leaves the "sb" part out of the text.
    std::function<void(CQelFe*)> walk = [&](CQelFe* fe) {
        list(fe->GetCfgListPtr(), fe->GetFeNumber(), -1);
        for (CQelSb* sb : fe->GetSbList()) {
            list(sb->GetCfgListPtr(), fe->GetFeNumber(), sb->GetSbNumber());
            // Items of a fault are reported under the unit and sb number they belong to.
            for (CQelFault* f : sb->GetFaultListPtr())
                list(f->GetCfgListPtr(), fe->GetFeNumber(), sb->GetSbNumber());
        }
        for (CQelFe* c : fe->GetChildren()) walk(c);
    };
    if (ne) walk(ne);
    return out;
}

// Fixture for tests that start from a file with the node's real settings and not from one the
// wizard built.
class CwzNodeFile : public CwzNewFile {
protected:
    // The node's settings saved to path and opened as a node file, unchanged.
    void openTheNodesFile(const std::string& path) {
        // The settings come from the connected node, so the save has to happen before Disconnect.
        // The file answers are queued ahead of the dialogs that use them.
        ASSERT_TRUE(connection().Connect());
        ui.answerFile(path);
        ASSERT_TRUE(CApwNodeFiles::Of(*app->GetMainFrame())->SaveNodeFileAs());
        connection().Disconnect();
        ui.answerFile(path);
        ASSERT_EQ(CApwNodeFiles::Of(*app->GetMainFrame())->OpenNodeFile(), 1);
        // The model must be unmodified at this point, or a later change could not be put down to
        // the wizard. The message names the items that were changed.
        ASSERT_FALSE(app->GetModel()->CheckModel()) << ModifiedItems(app->GetNodePtr());
    }
    // The process id keeps test runs at the same time from sharing a file.
    static std::string tempFile(const char* stem) {
        return (std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()) + ".nod"))
            .string();
    }
};

// A rebuild that adds a unit, chosen on either page, keeps the units the file has, with their settings.
TEST_F(CwzNodeFile, ARebuildKeepsTheUnitsTheFileHasWithTheirSettings) {
    const std::string path = tempFile("cwz_keep_");
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    // The units at the indoor unit's and OU1A's places (their numbers change with a rebuild).
    auto name = [this](const char* position) -> CCfgObject* {
        // The unit is looked up anew on each call, so no pointer is held across a rebuild; the
        // tests compare copied text instead.
        CQelFe* fe = app->GetNodePtr()->FindFe(position);
        if (fe)
            for (CCfgObject* i : fe->GetCfgListPtr())
                if (i->GetName() == "Equipment/unit name") return i;
        return nullptr;
    };
    auto text = [](CCfgObject* o) {
        std::string v;
        if (o) o->GetValueAsString(v);
        return o ? v : "<none>";
    };
    // One case for each hardware page: an outdoor unit in OU2A appears at position 17, and a 4x2
    // unit in slot 2A at position 12.
    const struct {
        int page;  // 1 or 2
        int box, key;
        const char* added;  // the position of the unit added
    } cases[] = {{2, 1005, 4, "17"}, {1, CCwzHwPage1::kSlotA[1], 2, "12"}};
    for (const auto& c : cases) {
        openTheNodesFile(path);
        const std::string iuName = text(name("1")), ouName = text(name("16"));
        ASSERT_EQ(iuName, "IU-A");
        ASSERT_EQ(app->GetNodePtr()->FindFe(c.added), nullptr) << c.added;
        run(32189, [&](CCwzPropertySheet& s) {
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            if (c.page == 1) choose(s.HwPage1(), c.box, c.key);
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            ASSERT_EQ(s.activePage(), s.HwPage2());
            if (c.page == 2) choose(s.HwPage2(), c.box, c.key);
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            ASSERT_EQ(s.activePage(), s.Identification());
            s.pressButton(fw::IdCancel);
        });
        // The unit is there although the wizard was cancelled: leaving the second hardware page
        // had already rebuilt the open model.
        EXPECT_NE(app->GetNodePtr()->FindFe(c.added), nullptr) << c.added;
        for (const auto& [unit, was] : {std::pair{"1", iuName}, std::pair{"16", ouName}}) {
            EXPECT_EQ(text(name(unit)), was) << unit << " " << c.added;
            EXPECT_FALSE(name(unit) && name(unit)->IsModified()) << unit << " " << c.added;
        }
        // The added unit is a change, so closing asks about saving. The file on disk stays as it
        // was for the next case.
        ui.answerMessage(fw::IdNo);  // not saved
        app->GetMainFrame()->runCommand(32155);
        ASSERT_EQ(app->GetConnectionState(), 0);
    }
    std::filesystem::remove(path);
}

// Cancelling the node-file wizard without a change leaves the file unchanged, wherever the wizard was
// left: closing the file asks nothing.
TEST_F(CwzNodeFile, CancellingTheNodeFileWizardLeavesTheFileUnchanged) {
    const std::string path = tempFile("cwz_cancel_");
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    // The number of times Next is pressed before Cancel: 0 stops on the first page, 1 and 2 on the
    // hardware pages, 3 on the identification after the rebuild, 4 and 6 further on.
    for (int nexts : {0, 1, 2, 3, 4, 6}) {
        openTheNodesFile(path);
        // Stays -1 if the sheet's actions never ran; otherwise it tells in the failure message how
        // many pages were really passed.
        int passed = -1;
        EXPECT_EQ(run(32189,
                      [&](CCwzPropertySheet& s) {
                          for (passed = 0; passed < nexts && s.pressButton(fw::IdWizNext); ++passed) {
                          }
                          s.pressButton(fw::IdCancel);
                      }),
                  1);
        EXPECT_FALSE(app->GetModel()->CheckModel())
            << nexts << " (" << passed << " pages on):" << ModifiedItems(app->GetNodePtr());
        ui.clear();
        app->GetMainFrame()->runCommand(32155);
        // The text after << is evaluated only on failure, so front() is not called on an empty
        // list.
        EXPECT_TRUE(ui.messages().empty()) << nexts << ": " << ui.messages().front().text;
        EXPECT_EQ(app->GetConnectionState(), 0) << nexts;
        // A file still open would spoil the next round. The break still lets the temporary file be
        // removed.
        if (app->GetConnectionState() != 0) break;
    }
    std::filesystem::remove(path);
}

}  // namespace
