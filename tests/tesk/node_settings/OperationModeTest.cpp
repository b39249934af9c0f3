// The operation mode page: the one choice the hardware allows, "None" shown as "Single", method and
// primary transmitter forced to "None" for a single unit, and only changed items written.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodePages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OperationModePage.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/UnitSheets.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/progress/Prgs.h"
#include "tesk/ActAndClose.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "ui/Text.h"

namespace {

TEST(OperationModeRules, IndoorUnitConfigBySlot) {
    // Without tresk, slot IUB raises the configuration from 1 to 2, while IU and OU1A leave a 2 as
    // it is. With tresk the result is 1 in each case: IU brings 2 down to 1, and IUB does not
    // raise it.
    const struct {
        bool tresk;
        const char* slot;
        int current, want;
    } cases[] = {{false, "IUB", 1, 2}, {false, "IUA", 1, 1}, {false, "IU", 2, 2}, {false, "OU1A", 2, 2},
                 {true, "IU", 2, 1},   {true, "IUB", 1, 1},  {true, "OU1", 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CNESPage1::ConfigForSlot(c.tresk, c.slot, c.current), c.want) << c.slot << c.tresk;
}

TEST(OperationModeRules, BoxChoiceToItemIndex) {
    // The offered box has a single entry, so choice 0 means different things: index 1, "Single",
    // with one indoor unit, and index 3, "2IU+2OU Protected", with two.
    EXPECT_EQ(CNESPage1::EquipmentIndexForChoice(1, 0), 1);
    EXPECT_EQ(CNESPage1::EquipmentIndexForChoice(2, 0), 3);
}

// Connects to a simulated node built from the named profile and then empties the node's log, so
// each test sees only its own traffic. Most tests seed an item, open the page with withPage and
// close it with OK or Cancel; they then look at the telegrams through sent or protectionWrites, or
// at the value the node holds.
class OperationModeFlow : public tesktest::ConnectFlow {
public:
    explicit OperationModeFlow(const char* profile = "pelta_single") : ConnectFlow(profile) {}

protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installNodeSettings();
        // Indoor-unit software older than the deferred protection items.
        auto units = link.node().units();
        // The version has to be changed before start and Connect, so that the connection already
        // finds the older software.
        for (auto& u : units)
            if (u.typeName == "ORVU 19") u.version = "OVU190002 B1";
        link.node().setUnits(units);
        ASSERT_TRUE(start());
        // Connect may bring up this modal report. The watch answers it with OK and has to exist
        // before the call, or Connect would wait for a user.
        tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        ASSERT_TRUE(connection().Connect());
        // Drops the telegrams of the connection itself, which would otherwise be counted by sent.
        link.node().clearReceived();
    }
    void TearDown() override {
        // These hooks are global and outlive the fixture, so they are emptied before the
        // connection they work on is torn down.
        tesk::nodeSettingsSeams() = {};
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        CEqvView::RefreshUnitNames() = {};
        ConnectFlow::TearDown();
    }
    // Runs act on a node sheet holding the operation mode page (the program shows it on software
    // without deferred protection items); act ends it.
    void withPage(const std::function<void(CCfgPropertySheet&, CNESPage1*)>& act) {
        // Runner and actor are built for each call and take their model and link from the
        // environment, so withPage needs the connection made in SetUp.
        CPrgs runner(true, tesk::cfgPageEnvironment().MainWindow());
        CPrgsCfgActor actor;
        actor.m_pModel = tesk::cfgPageEnvironment().Model();
        actor.m_pLink = tesk::cfgPageEnvironment().Link();
        runner.SetActor(&actor);
        CNESPage1 page(0, &runner, &actor);
        CCfgPropertySheet sheet(tesk::cfgPageEnvironment().MainWindow());
        sheet.addPage(&page);
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { tesktest::actAndClose(s, [&] { act(s, &page); }); });
        sheet.doModal();
        // The page is a local of this function, so it is taken out of the sheet before either of
        // them is destroyed.
        sheet.removePage(&page);
        ASSERT_EQ(watch.count(), 1);
    }
    // Returns the received telegrams that begin with prefix, in order of arrival. Reads are logged
    // too, so the prefix must reach far enough to tell a write from a read.
    std::vector<std::string> sent(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& t : link.node().received())
            if (t.rfind(prefix, 0) == 0) out.push_back(t);
        return out;
    }
    static std::string text(QComboBox* box) { return box ? fw::fromQ(box->currentText()) : "<none>"; }
    // The writes of the three protection items (their reads end in 0 or 99).
    std::vector<std::string> protectionWrites() {
        std::vector<std::string> out;
        for (const std::string& t : sent("k:6,5,72,200,")) {
            // The last field is the value written: k:6,5,72,200,3,9 counts as a write,
            // k:6,5,72,200,3,0 is a read and is left out.
            const std::string last = t.substr(t.rfind(',') + 1);
            if (last != "0" && last != "99") out.push_back(t);
        }
        return out;
    }
};

TEST_F(OperationModeFlow, OneIndoorUnitOffersSingleAndForcesNone) {
    // The node starts with method 1, HSB, which a single unit cannot use, so OK has something to
    // correct.
    link.node().setValue("k:6,5,72,200,3,0", "1");
    link.node().clearReceived();
    withPage([](CCfgPropertySheet& s, CNESPage1* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->IndoorUnitConfig(), 1);
        // This box holds only what the hardware allows, while kEquipmentItem below shows the
        // item's own value.
        auto* box = page->control<QComboBox>(CNESPage1::kEquipmentBox);
        ASSERT_EQ(box->count(), 1);
        EXPECT_EQ(text(box), "Single");
        EXPECT_EQ(text(page->control<QComboBox>(CNESPage1::kEquipmentItem)), "Single");
        EXPECT_EQ(page->control<QComboBox>(CNESPage1::kMethod)->count(), 1);
        EXPECT_EQ(text(page->control<QComboBox>(CNESPage1::kMethod)), "None");
        EXPECT_FALSE(page->control<QComboBox>(CNESPage1::kMethod)->isEnabled());
        EXPECT_FALSE(page->control<QComboBox>(CNESPage1::kPrimaryOu)->isEnabled());
        EXPECT_FALSE(page->control<QCheckBox>(CNESPage1::kModify)->isVisible());
        EXPECT_EQ(page->GetSummaryText(),
                  "Operation Mode:\r\n    Protection equipment\t: Single\r\n    Protection method\t: None\r\n");
        s.pressButton(fw::IdOk);
    });
    // The method read as HSB goes to "None"; the equipment did not change and is not written.
    EXPECT_EQ(sent("k:6,5,72,200,3,9"), std::vector<std::string>{"k:6,5,72,200,3,9"});
    EXPECT_TRUE(sent("k:6,5,72,200,2,1").empty());
}

TEST_F(OperationModeFlow, NoneIsShownAndStoredAsSingle) {
    // Equipment 9 is "None". The page turns it into index 1, so OK writes 1 although the user
    // touched nothing.
    link.node().setValue("k:6,5,72,200,2,0", "9");
    link.node().clearReceived();
    withPage([](CCfgPropertySheet& s, CNESPage1* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(text(page->control<QComboBox>(CNESPage1::kEquipmentItem)), "Single");
        EXPECT_EQ(page->EquipmentIndex(), 1);
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(sent("k:6,5,72,200,2,1"), std::vector<std::string>{"k:6,5,72,200,2,1"});
    EXPECT_EQ(link.node().value("k:6,5,72,200,2,0").value_or("<none>"), "1");
}

class OperationModeProtected : public OperationModeFlow {
public:
    OperationModeProtected() : OperationModeFlow("pelta_protected") {}
};

TEST_F(OperationModeProtected, SecondIndoorUnitOffersOnlyTheProtectedPair) {
    withPage([](CCfgPropertySheet& s, CNESPage1* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->IndoorUnitConfig(), 2);
        auto* box = page->control<QComboBox>(CNESPage1::kEquipmentBox);
        ASSERT_EQ(box->count(), 1);
        EXPECT_EQ(text(box), "2IU+2OU Protected");
        // Index 3 in the item's full list, although the same choice is the only entry of the box
        // above.
        EXPECT_EQ(page->control<QComboBox>(CNESPage1::kEquipmentItem)->currentIndex(), 3);
        EXPECT_TRUE(page->control<QComboBox>(CNESPage1::kMethod)->isEnabled());
        s.pressButton(fw::IdCancel);
    });
}

// A protected node: the sheet opens on this page, the user changes only a command timeout. The page
// shows the protection the node runs and writes none of it.
struct KeepCase {
    const char* profile;
    const char* equipment;  // the node's protection equipment, as the box shows it
    // Whether setRights(true) is called on the node before the sheet opens.
    bool rights;
};

// Found by GoogleTest when it prints a parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const KeepCase& c, std::ostream* os) {
    *os << c.profile;
}

class OperationModeKeepsProtection : public OperationModeFlow,
                                     public ::testing::WithParamInterface<KeepCase> {
public:
    // GoogleTest sets the parameter before it builds the fixture, so GetParam can already choose
    // the profile here.
    OperationModeKeepsProtection() : OperationModeFlow(GetParam().profile) {}
};

TEST_P(OperationModeKeepsProtection, TimeoutOnlyEditWritesNoProtectionItem) {
    const KeepCase& c = GetParam();
    if (c.rights) link.node().setRights(true);
    // The single profile is switched to equipment 2, "1IU+2OU Protected", so both cases start from
    // a protected node.
    if (std::string(c.equipment) == "1IU+2OU Protected") link.node().setValue("k:6,5,72,200,2,0", "2");
    // A precondition: were the method not HSB at the start, an unwanted change to it could go
    // unnoticed.
    ASSERT_EQ(link.node().value("k:6,5,72,200,3,0").value_or("<none>"), "1");  // HSB
    const std::string equipmentBefore = link.node().value("k:6,5,72,200,2,0").value_or("<none>");
    link.node().clearReceived();
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        auto* page = dynamic_cast<CNESPage1*>(s.activePage());
        if (!page) {
            ADD_FAILURE() << "the sheet opens on another page";
            // The sheet is modal, so even a failed check has to close it before returning;
            // otherwise OpenUnitSheet would not come back.
            s.pressButton(fw::IdCancel);
            return;
        }
        EXPECT_EQ(text(page->control<QComboBox>(CNESPage1::kEquipmentBox)), c.equipment);
        EXPECT_EQ(text(page->control<QComboBox>(CNESPage1::kEquipmentItem)), c.equipment);
        EXPECT_EQ(text(page->control<QComboBox>(CNESPage1::kMethod)), "HSB");
        CNESPage2* timeouts = nullptr;
        // Stops at the first command timeouts page and makes it active, as a user would before
        // typing in it.
        for (int i = 0; i < s.pageCount() && !timeouts; ++i)
            if ((timeouts = dynamic_cast<CNESPage2*>(s.page(i)))) s.setActivePage(i);
        if (!timeouts) {
            ADD_FAILURE() << "no command timeouts page";
            s.pressButton(fw::IdCancel);
            return;
        }
        timeouts->setItemText(CNESPage2::kControl, "300");
        s.pressButton(fw::IdOk);
    });
    // Opens the program's own unit sheet instead of using withPage, because the edit needs a
    // second page beside the operation mode page.
    OpenUnitSheet(0, 0);
    ASSERT_EQ(watch.count(), 1);
    EXPECT_EQ(sent("k:6,1,2,1,1,"), std::vector<std::string>{"k:6,1,2,1,1,300"});
    // Empty means that none of the three protection items was written, not even with the value it
    // already had.
    EXPECT_EQ(protectionWrites(), std::vector<std::string>{});
    EXPECT_EQ(link.node().value("k:6,5,72,200,3,0").value_or("<none>"), "1");
    EXPECT_EQ(link.node().value("k:6,5,72,200,2,0").value_or("<none>"), equipmentBefore);
}

// The last argument names each case after its profile, so a failure reads pelta_single or
// pelta_protected instead of a number.
INSTANTIATE_TEST_SUITE_P(Nodes, OperationModeKeepsProtection,
                         ::testing::Values(KeepCase{"pelta_single", "1IU+2OU Protected", false},
                                           KeepCase{"pelta_protected", "2IU+2OU Protected", true}),
                         [](const ::testing::TestParamInfo<KeepCase>& i) {
                             return std::string(i.param.profile);
                         });

// The method the node runs is kept in the list beside "None", and "None" is still the user's to choose.
TEST_F(OperationModeProtected, ChoosingNoneTurnsTheMethodOff) {
    link.node().setRights(true);
    link.node().clearReceived();
    withPage([](CCfgPropertySheet& s, CNESPage1* page) {
        auto* method = page->control<QComboBox>(CNESPage1::kMethod);
        EXPECT_EQ(method->count(), 2);
        EXPECT_EQ(text(method), "HSB");
        // Looked up by its text, so the test does not depend on the order of the two entries.
        method->setCurrentIndex(method->findText(QStringLiteral("None")));
        s.pressButton(fw::IdOk);
    });
    // Only the method is written; the equipment and the primary transmitter keep their values and
    // send nothing.
    EXPECT_EQ(protectionWrites(), std::vector<std::string>{"k:6,5,72,200,3,9"});
}

}  // namespace
