// The TRESK indoor unit's bus page: a 4X2M-only radio on bus 1 while bus 3 stays free, the protected
// form's mirrored capacity, the commissioning form (operating hops, summary) and the cross-connection
// model told only of what the node took.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <array>
#include <string>
#include <vector>

#include "node-settings/BusInterfacePage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/TreskBusPage.h"
#include "node-settings/UnitSheets.h"
#include "nodesim/src/SimNode.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

// Drives the bus page against a simulated node and checks both what the page shows and which
// commands the node received. The fixture swaps a radio in the node's unit table before
// connecting, then installs hooks that stand for the cross-connection model and record what it is
// told. Sheet tests go through withPage, which opens the modal sheet, runs the test's steps on the
// page and returns once it is closed. Wizard tests show one page modeless instead and read its
// state directly. Buses count from 1 in commands and hook calls, but from 0 in the page's arrays
// and accessors.
TEST(TreskBusSummary, ProtectedListsOnlyTarvexThree) {
    tesk::bus::TreskSummaryInput in;
    in.protectedCapacity = true;
    in.use3 = true;
    // Set although the protected text must leave it out: only the third interface and capacity3
    // may appear in the expected string.
    in.capacity1 = "8X2Mbit/s";
    in.capacity3 = "4X2Mbit/s";
    EXPECT_EQ(tesk::bus::TreskSummaryText(in),
              "Tarvex Interface:\r\n    Tarvex 3\t\t: On\r\n    Capacity\t\t: 4X2Mbit/s\r\n");
    // The same input is reused, so use3, capacity1 and capacity3 carry over. With modify1 false
    // the first block says "unchanged" and has no capacity line, even though capacity1 still holds
    // 8X2Mbit/s.
    in.protectedCapacity = false;
    in.modify1 = false;
    in.use2 = true;
    in.capacity2 = "16X2Mbit/s";
    EXPECT_EQ(tesk::bus::TreskSummaryText(in),
              "Tarvex Interface:\r\n"
              "    Tarvex 1\t\t: unchanged\r\n\r\n"
              "    Tarvex 2\t\t: On\r\n    Capacity\t\t: 16X2Mbit/s\r\n\r\n"
              "    Tarvex 3\t\t: On\r\n    Capacity\t\t: 4X2Mbit/s\r\n");
}

class TreskBusFlow : public tesktest::NodeSettingsFlow {
public:
    TreskBusFlow() : NodeSettingsFlow("tresk_single") {}

protected:
    void SetUp() override {
        // Calls the ConnectFlow step directly because the unit table has to be changed before
        // connectNode runs further down.
        ConnectFlow::SetUp();
        // A PolviVantor (4X2M only) on bus 1, as the Pelta profile has one.
        auto pelta = sim::SimNode::fromProfile("pelta_single");
        ASSERT_TRUE(pelta);
        sim::Unit polvi;
        for (const auto& u : pelta->units())
            if (u.typeName == "PolviVantor") polvi = u;
        // This is a copy, so the edits below reach the node only through setUnits.
        auto units = link.node().units();
        for (auto& u : units)
            if (u.position == "16") {
                // Only the type, its name and the version are replaced. The unit keeps its
                // position and number, so it stays the radio at position 16 as far as the rest of
                // the node is concerned.
                u.type = polvi.type;
                u.typeName = polvi.typeName;
                u.version = polvi.version;
            }
        link.node().setUnits(units);
        connectNode();
        // A reference to shared state that outlives the fixture. The lambdas capture this, so
        // TearDown has to clear them before the fixture goes.
        auto& hooks = tesk::busCapacityHooks();
        // A negative answer is the cross-connections' refusal and 0 is consent. The flag is read
        // at each call, so a test can change the answer between two sheets.
        hooks.query = [this](int, int, int, int) { return ccoRefuses ? -1L : 0L; };
        // The order is unit, bus, new capacity code, old capacity code: bus 2 going from 3 to 1 is
        // recorded as {unit, 2, 1, 3}.
        hooks.capacityChanged = [this](int u, int b, int n, int o) { capacity.push_back({u, b, n, o}); };
        hooks.usageChanged = [this](int u, int b, int n, int o) { usage.push_back({u, b, n, o}); };
    }
    void TearDown() override {
        tesk::busCapacityHooks() = {};
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        NodeSettingsFlow::TearDown();
    }
    // Gives the number of the first TRESK in the node's table, or 0 when there is none.
    unsigned treskUnit() {
        for (const auto& u : link.node().units())
            if (u.typeName == "TRESK") return static_cast<unsigned>(u.feNumber);
        return 0;
    }
    // The watch must exist before the sheet opens, because act runs while the sheet is up. The
    // page pointer is null when the sheet has no such page, so each act checks it first. The
    // return value is the number of sheets seen.
    int withPage(const std::function<void(CCfgPropertySheet&, CTreskSettingTVPage*)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s, find<CTreskSettingTVPage>(s)); }); });
        tesk::OpenUnitSettingsSheet(treskUnit(), "TRESK");
        return watch.count();
    }
    // findText gives -1 for a text the box does not offer, which clears the selection instead of
    // choosing something.
    static void select(QComboBox* box, const char* text) { box->setCurrentIndex(box->findText(QString::fromUtf8(text))); }
    // Picks the capacity writes out of everything received. A read and a write differ only in the
    // last field: "k:6,5,3,200,1,0" reads bus 3 and is dropped, "k:6,5,3,200,1,1" sets code 1 and
    // is kept. The prefix test comes first, so the text is long enough for size() - 2.
    std::vector<std::string> capacityWrites() {
        std::vector<std::string> out;
        for (const auto& t : link.node().received())
            if (t.rfind("k:6,5,", 0) == 0 && t.find(",200,1,") != std::string::npos && t.compare(t.size() - 2, 2, ",0") != 0)
                out.push_back(t);
        return out;
    }
    bool ccoRefuses = false;
    std::vector<std::array<int, 4>> capacity, usage;
};

TEST_F(TreskBusFlow, FourByTwoRadioLimitsBusOneButNeverBusThree) {
    // The count of 1 proves that the lambda ran; without it, a sheet that never opened would skip
    // the checks inside unnoticed.
    ASSERT_EQ(withPage([](CCfgPropertySheet& s, CTreskSettingTVPage* page) {
                  ASSERT_NE(page, nullptr);
                  EXPECT_EQ(page->RadioType(0), 4);
                  auto* bus1 = page->control<QComboBox>(CTreskSettingTVPage::kCapacity[0]);
                  auto* bus3 = page->control<QComboBox>(CTreskSettingTVPage::kCapacity[2]);
                  ASSERT_EQ(bus1->count(), 1);
                  EXPECT_EQ(bus1->currentText().toStdString(), "4X2Mbit/s");
                  EXPECT_FALSE(bus1->isEnabled());
                  EXPECT_EQ(bus3->count(), 4);
                  EXPECT_TRUE(bus3->isEnabled());
                  s.pressButton(fw::IdCancel);
              }),
              1);
}

// A read refused for bus 1 keeps what the node gave for the other buses: their boxes offer their
// capacities and show the node's, and bus 3 can still be changed.
TEST_F(TreskBusFlow, ACapacityTheNodeRefusedLeavesTheOtherBusesFilled) {
    const unsigned unit = treskUnit();
    // Code 3 is shown as "8X2Mbit/s", and code 1, written further down, is "2X2Mbit/s".
    link.node().setValue("k:6,5,3,200,1,0", "3", unit);
    link.node().setValue("k:6,5,2,200,1,0", "3", unit);
    // Injected before the sheet opens, so it meets the page's own read of bus 1.
    link.node().injectFault("k:6,5,1,200,1,0", sim::Fault::RefuseIllegal);
    std::vector<std::string> refused;
    // The failure list is modal as well and has to be closed for the run to go on. Column 2 holds
    // the node's reason.
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            refused.push_back(d.List()->topLevelItem(i)->text(2).toStdString());
        d.endDialog(fw::IdOk);
    });
    withPage([](CCfgPropertySheet& s, CTreskSettingTVPage* page) {
        ASSERT_NE(page, nullptr);
        auto* bus2 = page->control<QComboBox>(CTreskSettingTVPage::kCapacity[1]);
        auto* bus3 = page->control<QComboBox>(CTreskSettingTVPage::kCapacity[2]);
        EXPECT_EQ(bus2->currentText().toStdString(), "8X2Mbit/s");
        EXPECT_EQ(bus3->count(), 4);
        EXPECT_EQ(bus3->currentText().toStdString(), "8X2Mbit/s");
        select(bus3, "2X2Mbit/s");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(failures.count(), 1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("illegal command"), std::string::npos) << refused[0];
    // Comparing the whole list also shows that nothing was sent for bus 1, which was not read, or
    // bus 2, which was not touched.
    EXPECT_EQ(capacityWrites(), std::vector<std::string>{"k:6,5,3,200,1,1"});
    EXPECT_EQ(link.node().value("k:6,5,3,200,1,0", unit).value_or(""), "1");
    EXPECT_EQ(link.node().value("k:6,5,2,200,1,0", unit).value_or(""), "3");
}

// A capacity the node did not give shows "Not read", not the list's first capacity as the node's: left
// so it is not sent, and that first capacity chosen is the user's edit and goes out.
struct UnreadCapacityCase {
    // Becomes the test's name suffix, so it must be unique and made of letters and digits.
    const char* name;
    const char* chosen;  // empty: left as shown
};

class TreskUnreadCapacity : public TreskBusFlow, public ::testing::WithParamInterface<UnreadCapacityCase> {};

TEST_P(TreskUnreadCapacity, ShowsNotReadAndEveryChoiceIsSent) {
    const UnreadCapacityCase& c = GetParam();
    const unsigned unit = treskUnit();
    // The stored codes 3 and 4 differ from the codes 1 and 2 that the cases choose, so a write
    // that should not happen would show in the values checked at the end.
    link.node().setValue("k:6,5,2,200,1,0", "3", unit);
    link.node().setValue("k:6,5,3,200,1,0", "4", unit);
    link.node().injectFault("k:6,5,2,200,1,0", sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    link.node().clearReceived();
    // Starts at 0, not -1, so the check below fails if the page was never shown.
    int shownIndex = 0;
    std::string placeholder, summary;
    withPage([&](CCfgPropertySheet& s, CTreskSettingTVPage* page) {
        ASSERT_NE(page, nullptr);
        auto* bus2 = page->control<QComboBox>(CTreskSettingTVPage::kCapacity[1]);
        // Taken before any choice is made, since selecting replaces what the page showed on
        // opening.
        shownIndex = bus2->currentIndex();
        placeholder = bus2->placeholderText().toStdString();
        summary = page->GetSummaryText();
        if (*c.chosen) select(bus2, c.chosen);
        s.pressButton(fw::IdOk);
        EXPECT_FALSE(s.isVisible());
    });
    // With no current entry, picking the first one moves the index from -1 to 0 and counts as an
    // edit. Had the box opened on index 0, the same pick would change nothing and could not be
    // told from leaving it alone.
    EXPECT_EQ(shownIndex, -1);
    EXPECT_EQ(placeholder, "Not read");
    EXPECT_NE(summary.find("Not read"), std::string::npos) << summary;
    for (const auto& m : ui.messages()) ADD_FAILURE() << "told: " << m.text;
    // "2X2Mbit/s" goes out as code 1 and "4X2Mbit/s" as 2. The case that leaves the box alone also
    // gets 2 here, but never uses it.
    const std::string code = std::string(c.chosen) == "2X2Mbit/s" ? "1" : "2";
    std::vector<std::string> bus2Writes;
    for (const auto& w : capacityWrites())
        if (w.rfind("k:6,5,2,", 0) == 0) bus2Writes.push_back(w);
    EXPECT_EQ(bus2Writes, *c.chosen ? std::vector<std::string>{"k:6,5,2,200,1," + code} : std::vector<std::string>{});
    // Reads the node's store directly, so the fault still set on the read command does not get in
    // the way.
    EXPECT_EQ(link.node().value("k:6,5,2,200,1,0", static_cast<int>(unit)).value_or(""), *c.chosen ? code : "3");
    EXPECT_EQ(link.node().value("k:6,5,3,200,1,0", static_cast<int>(unit)).value_or(""), "4");
}

const UnreadCapacityCase kUnreadCapacity[] = {{"Left", ""}, {"FirstCapacity", "2X2Mbit/s"}, {"OtherCapacity", "4X2Mbit/s"}};
INSTANTIATE_TEST_SUITE_P(Choices, TreskUnreadCapacity, ::testing::ValuesIn(kUnreadCapacity),
                         [](const ::testing::TestParamInfo<UnreadCapacityCase>& i) { return i.param.name; });

TEST_F(TreskBusFlow, BusThreeChangeIsWrittenAndNeverAskedAbout) {
    // Any question put to the cross-connections would now be refused and raise a message, so an
    // empty message list shows that bus 3 was not asked about.
    ccoRefuses = true;
    link.node().setValue("k:6,5,3,200,1,0", "4", treskUnit());
    link.node().setValue("k:6,5,1,200,1,0", "2", treskUnit());  // what the bus 1 radio carries
    withPage([](CCfgPropertySheet& s, CTreskSettingTVPage* page) {
        ASSERT_NE(page, nullptr);
        select(page->control<QComboBox>(CTreskSettingTVPage::kCapacity[2]), "2X2Mbit/s");
        s.pressButton(fw::IdOk);
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(capacityWrites(), std::vector<std::string>{"k:6,5,3,200,1,1"});
    EXPECT_TRUE(capacity.empty());  // bus 3 is not the cross-connections' business
}

TEST_F(TreskBusFlow, SmallerBusTwoRefusedByCrossConnectionsThenToldOnlyAfterTheNodeTookIt) {
    const unsigned unit = treskUnit();
    link.node().setValue("k:6,5,2,200,1,0", "3", unit);
    ccoRefuses = true;
    ui.answerMessage(fw::IdOk);
    withPage([](CCfgPropertySheet& s, CTreskSettingTVPage* page) {
        ASSERT_NE(page, nullptr);
        // Index 1 is bus 2. This starting code 3 is the old value the model is told at the end,
        // and going to 2X2Mbit/s makes the bus smaller.
        ASSERT_EQ(page->InitialCapacity(1), 3);
        select(page->control<QComboBox>(CTreskSettingTVPage::kCapacity[1]), "2X2Mbit/s");
        s.pressButton(fw::IdOk);
        // The refusal keeps the sheet open on this page, so Cancel is needed to end it.
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.activePage(), page);
        s.pressButton(fw::IdCancel);
    });
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("cross-connections exist"), std::string::npos);
    EXPECT_TRUE(capacityWrites().empty());

    // Refused by the node: the model hears nothing. Taken: it hears the change.
    ccoRefuses = false;
    // The last argument limits the fault to one write: the first round is refused and the second
    // goes through.
    link.node().injectFault("k:6,5,2,200,1,1", sim::Fault::RefuseIllegal, 1);
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    // After the refused round the node still holds 3, so choosing 2X2Mbit/s in the newly opened
    // sheet is a change once more.
    for (int round = 0; round < 2; ++round)
        withPage([](CCfgPropertySheet& s, CTreskSettingTVPage* page) {
            ASSERT_NE(page, nullptr);
            select(page->control<QComboBox>(CTreskSettingTVPage::kCapacity[1]), "2X2Mbit/s");
            s.pressButton(fw::IdOk);
        });
    // Exactly one entry for two attempts: the refused write told the model nothing.
    EXPECT_EQ(capacity, (std::vector<std::array<int, 4>>{{static_cast<int>(unit), 2, 1, 3}}));
    EXPECT_EQ(link.node().value("k:6,5,2,200,1,0", static_cast<int>(unit)).value_or(""), "1");
}

// The commissioning form, shown on its own in a wizard.
class TreskBusWizard : public TreskBusFlow {
protected:
    void SetUp() override {
        // Comes first because the model and link copied below belong to the connection it makes.
        TreskBusFlow::SetUp();
        actor.m_pModel = tesk::cfgPageEnvironment().Model();
        actor.m_pLink = tesk::cfgPageEnvironment().Link();
        runner.SetActor(&actor);
        wizard.setWizardMode(true);
    }
    void TearDown() override {
        // The fixture owns the page, so it is taken out of the sheet before being freed. The test
        // for null covers a test that never made one. The connection is closed last, after
        // everything that uses it.
        if (page) wizard.removePage(page.get());
        wizard.close();
        page.reset();
        TreskBusFlow::TearDown();
    }
    // Call it once per test: a second call would free the page the wizard still holds. The bus
    // states and the sink are set before the page is shown.
    CTreskSettingTVPage* make(int dialog, const std::vector<tesk::bus::WizardBusState>& table) {
        page = std::make_unique<CTreskSettingTVPage>(dialog, treskUnit(), "TRESK", &runner, &actor, true);
        page->SetWizardBusStates(table);
        page->SetBusUseSink([this](unsigned, int bus, int c) { busUse.push_back({bus, c}); });
        wizard.addPage(page.get());
        wizard.showModeless();
        return page.get();
    }
    CPrgs runner{true, nullptr};
    CPrgsCfgActor actor;
    CCfgPropertySheet wizard{nullptr};
    // Declared after the runner, actor and wizard it works with, so it would also be destroyed
    // before them.
    std::unique_ptr<CTreskSettingTVPage> page;
    // Pairs of bus number and capacity code, in the order the page reported them.
    std::vector<std::pair<int, int>> busUse;
};

TEST_F(TreskBusWizard, OperatingHopIsKeptUnlessTheUserTicksModify) {
    tesk::bus::WizardBusState hop1;
    hop1.bus = 1;
    hop1.hopUp = true;
    hop1.modify = false;
    auto* p = make(225, {hop1});
    auto* modify1 = p->control<QCheckBox>(CTreskSettingTVPage::kModify1);
    auto* modify2 = p->control<QCheckBox>(CTreskSettingTVPage::kModify2);
    EXPECT_TRUE(modify1->isVisible());
    EXPECT_FALSE(modify1->isChecked());
    // Bus 2 has no row in the table, so it gets no Modify box and its use box is free from the
    // start.
    EXPECT_FALSE(modify2->isVisible());
    EXPECT_FALSE(p->control<QCheckBox>(CTreskSettingTVPage::kUse[0])->isEnabled());
    EXPECT_TRUE(p->control<QCheckBox>(CTreskSettingTVPage::kUse[1])->isEnabled());
    EXPECT_FALSE(p->control<QCheckBox>(CTreskSettingTVPage::kPower[0])->isVisible());
    const std::string summary = p->GetSummaryText();
    // rfind from position 0 tests for a prefix. It stops before bus 2's state, which this test
    // does not fix.
    EXPECT_EQ(summary.rfind("Tarvex Interface:\r\n    Tarvex 1\t\t: unchanged\r\n\r\n    Tarvex 2\t\t: ", 0), 0u)
        << summary;
    // click() acts as the user would and emits clicked, which setChecked() does not.
    modify1->click();
    EXPECT_TRUE(p->BusState(0).modify);
    EXPECT_TRUE(p->control<QCheckBox>(CTreskSettingTVPage::kUse[0])->isEnabled());
    // Next returns 0 to let the wizard go on, and by then the sink has been given the bus use.
    EXPECT_EQ(p->onWizardNext(), 0);
    // Bus 1's radio offers 4X2M (attribute 2) only.
    ASSERT_FALSE(busUse.empty());
    EXPECT_EQ(busUse.front(), (std::pair<int, int>{1, 2}));
}

TEST_F(TreskBusWizard, ProtectedFormMirrorsTheCapacityAndListsOnlyTarvexThree) {
    // No 4X2M radio on bus 1 here: put a radio of the other family back.
    tesk::bus::WizardBusState hop2;
    hop2.bus = 2;
    hop2.hopUp = true;
    hop2.modify = false;
    auto* p = make(324, {hop2});
    // Dialog 324 selects the protected form, while the other wizard test uses 225 and gets a block
    // for each interface.
    EXPECT_TRUE(p->IsProtectedCapacity());
    // The protected form: bus 1 follows bus 2's operating hop.
    EXPECT_FALSE(p->BusState(0).modify);
    auto* first = p->control<QComboBox>(CTreskSettingTVPage::kCapacity[0]);
    auto* second = p->control<QComboBox>(CTreskSettingTVPage::kCapacity[1]);
    EXPECT_FALSE(second->isVisible());
    first->setCurrentIndex(first->count() - 1);
    // Called directly because setCurrentIndex emits no signal when the index stays the same, as it
    // does when the box has a single entry.
    p->OnCapacityChanged(0);
    EXPECT_EQ(second->currentIndex(), first->currentIndex());
    const std::string summary = p->GetSummaryText();
    EXPECT_EQ(summary.rfind("Tarvex Interface:\r\n    Tarvex 3\t\t: ", 0), 0u) << summary;
    EXPECT_EQ(summary.find("Tarvex 1"), std::string::npos);
}

}  // namespace
