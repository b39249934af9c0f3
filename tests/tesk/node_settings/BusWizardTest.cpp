// The commissioning form of the indoor unit's bus page, shown on its own in a wizard: an operating
// hop kept unless the user ticks its modify box, the protected form's one capacity, the summary.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <memory>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "node-settings/BusInterfacePage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/progress/Prgs.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "tesk/radio-hop/ProtectedHopNode.h"

namespace {

// Shows the indoor unit's bus page in a modeless wizard over a connected simulated node and
// compares its controls, its summary text and the marks left on the model's items. SetUp hands the
// actor the model and link and gives the actor to the runner, and a test then builds a page, adds
// it to the wizard and shows it. Tests flip controls, call SaveToModel or onWizardNext, and look
// up the node's items to see what was touched. The two derived protected fixtures repeat this for
// the protected page, one with hop states given by the test, one with states asked of the node.
class BusWizard : public tesktest::NodeSettingsFlow {
protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        actor.m_pModel = tesk::cfgPageEnvironment().Model();
        actor.m_pLink = tesk::cfgPageEnvironment().Link();
        runner.SetActor(&actor);
        wizard.setWizardMode(true);
    }
    void TearDown() override {
        // The wizard holds a bare pointer to a page the fixture owns, so the page leaves the
        // wizard before reset destroys it. It is null when a test stopped before building one.
        if (page) wizard.removePage(page.get());
        wizard.close();
        page.reset();
        NodeSettingsFlow::TearDown();
    }
    // The indoor unit "IUA" and its slot byte.
    unsigned indoorUnit(BYTE& slot) {
        // Without an "IUA" unit both results are 0: the slot is cleared before the early return.
        CQelFe* fe = app->GetNodePtr()->FindFeFromSlotName("IUA");
        slot = 0;
        if (!fe) return 0;
        fe->GetFeSlotByte(slot);
        return fe->GetFeNumber();
    }
    // Callers fill in only the bus and its flags, since the slot byte is stamped on each entry
    // here. SetWizard comes before the page is added and shown. The returned pointer is borrowed
    // and lasts until TearDown.
    COrvuSettingPage1* make(int dialog, int equipment, std::vector<tesk::bus::WizardBusState> table) {
        BYTE slot = 0;
        const unsigned unit = indoorUnit(slot);
        for (auto& e : table) e.iuSlot = slot;
        page = std::make_unique<COrvuSettingPage1>(dialog, unit, 1, &runner, &actor);
        page->SetWizard(equipment, table, [this](unsigned, int bus, int c) { busUse.push_back({bus, c}); });
        wizard.addPage(page.get());
        wizard.showModeless();
        return page.get();
    }
    CPrgs runner{true, nullptr};
    CPrgsCfgActor actor;
    CCfgPropertySheet wizard{nullptr};
    std::unique_ptr<COrvuSettingPage1> page;
    // The bus and the third callback argument for each call the page makes; the unit number is
    // dropped.
    std::vector<std::pair<int, int>> busUse;
};

// Only bus 2 is in the table, as an up hop with modify off, so bus 2 must be locked behind its
// modify box while bus 1 stays open and shows no such box.
TEST_F(BusWizard, OperatingHopKeptUnlessModifyIsTicked) {
    tesk::bus::WizardBusState hop2;
    hop2.bus = 2;
    hop2.hopUp = true;
    hop2.modify = false;
    auto* p = make(313, 0, {hop2});
    EXPECT_EQ(p->itemText(COrvuSettingPage1::kHeader), "Tarvexes in IUA");
    EXPECT_FALSE(p->control<QCheckBox>(COrvuSettingPage1::kModify1)->isVisible());
    auto* modify2 = p->control<QCheckBox>(COrvuSettingPage1::kModify2);
    EXPECT_TRUE(modify2->isVisible());
    EXPECT_FALSE(modify2->isChecked());
    EXPECT_FALSE(p->control<QCheckBox>(COrvuSettingPage1::kUse2)->isEnabled());
    EXPECT_FALSE(p->control<QComboBox>(COrvuSettingPage1::kCapacity2)->isEnabled());
    EXPECT_TRUE(p->control<QCheckBox>(COrvuSettingPage1::kUse1)->isEnabled());
    EXPECT_FALSE(p->control<QCheckBox>(COrvuSettingPage1::kPower1)->isVisible());
    const std::string summary = p->GetSummaryText();
    // rfind with start position 0 can match only at index 0, so this tests that the summary begins
    // with the text.
    EXPECT_EQ(summary.rfind("Tarvex Interface:\r\n    Tarvexes in IUA\r\n        Tarvex 1\t\t: ", 0), 0u) << summary;
    EXPECT_NE(summary.find("        Tarvex 2\t\t: unchanged\r\n"), std::string::npos) << summary;

    // The wizard saves: the untouched hop's use item stays as the node has it.
    auto* use2 = p->control<QCheckBox>(COrvuSettingPage1::kUse2);
    // setChecked also works on a disabled box, so the control now differs from the model. Had
    // SaveToModel taken the value over, the item below would be marked modified.
    use2->setChecked(!use2->isChecked());
    p->SaveToModel();
    BYTE slot = 0;
    CCfgObject* item = app->GetNodePtr()->SeekCfgObject(indoorUnit(slot), 1229, 2, static_cast<unsigned>(-1));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsModified());
    // Ticking the box frees the bus.
    modify2->click();
    // BusState counts from 0, so index 1 is bus 2.
    EXPECT_TRUE(p->BusState(1).modify);
    EXPECT_TRUE(p->control<QCheckBox>(COrvuSettingPage1::kUse2)->isEnabled());
    EXPECT_EQ(p->onWizardNext(), 0);
    // The record was empty when the page was built, so the count covers both buses, the freed one
    // included.
    EXPECT_EQ(busUse.size(), 2u);
}

// The second capacity box is hidden but still has to follow the first, which is why its index is
// compared even though the user can't see it.
TEST_F(BusWizard, ProtectedFormCarriesOneCapacityForBothBuses) {
    auto* p = make(316, 1, {});
    EXPECT_TRUE(p->IsProtectedCapacity());
    auto* first = p->control<QComboBox>(COrvuSettingPage1::kCapacity1);
    auto* second = p->control<QComboBox>(COrvuSettingPage1::kCapacity2);
    EXPECT_FALSE(second->isVisible());
    // The lists can be empty on this node, and then there is no index to compare.
    if (first->count() > 0 && second->count() > 0) {
        first->setCurrentIndex(0);
        // The handler is called directly because setCurrentIndex(0) signals nothing when index 0
        // is already current.
        p->OnCapacityChanged(0);
        EXPECT_EQ(second->currentIndex(), 0);
    }
    const std::string summary = p->GetSummaryText();
    EXPECT_EQ(summary.rfind("Tarvex Interface:\r\n    Protected Tarvexes in IUA\r\n        Capacity\t\t: ", 0), 0u)
        << summary;
}

class ProtectedBusWizard : public tesktest::NodeSettingsFlow {
public:
    ProtectedBusWizard() : NodeSettingsFlow("pelta_protected") {}

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        prepareWizard();
    }
    // Kept apart from SetUp so that a derived fixture can prepare and connect the node in its own
    // way and still share this wiring.
    void prepareWizard() {
        link.node().setRights(true);
        actor.m_pModel = tesk::cfgPageEnvironment().Model();
        actor.m_pLink = tesk::cfgPageEnvironment().Link();
        runner.SetActor(&actor);
        wizard.setWizardMode(true);
    }
    void TearDown() override {
        if (page) wizard.removePage(page.get());
        wizard.close();
        page.reset();
        NodeSettingsFlow::TearDown();
    }
    CPrgs runner{true, nullptr};
    CPrgsCfgActor actor;
    CCfgPropertySheet wizard{nullptr};
    std::unique_ptr<COrvuSettingPage1prot> page;
};

// The predicate answers true for hop 2 alone. The page's arrays count from 0, so hop 2 is
// kModify[1], and the boxes at indexes 0 and 2 must stay hidden.
TEST_F(ProtectedBusWizard, OnlyTheOperatingHopOfUnitABusTwoIsKept) {
    CQelFe* iua = app->GetNodePtr()->FindFeFromSlotName("IUA");
    ASSERT_NE(iua, nullptr);
    page = std::make_unique<COrvuSettingPage1prot>(330, iua->GetFeNumber(), &runner, &actor, true);
    std::vector<std::pair<unsigned, int>> handed;
    // The callback refers to a local of this test while the page lives on until TearDown, so it
    // may be called only while the test body runs.
    page->SetWizard([](int hop) { return hop == 2; }, [&](unsigned u, int bus, int) { handed.push_back({u, bus}); });
    wizard.addPage(page.get());
    wizard.showModeless();
    auto* p = page.get();
    using P = COrvuSettingPage1prot;
    EXPECT_FALSE(p->control<QCheckBox>(P::kModify[0])->isVisible());
    EXPECT_TRUE(p->control<QCheckBox>(P::kModify[1])->isVisible());
    EXPECT_FALSE(p->control<QCheckBox>(P::kModify[1])->isChecked());
    EXPECT_FALSE(p->control<QCheckBox>(P::kModify[2])->isVisible());
    EXPECT_FALSE(p->control<QComboBox>(P::kBox[1])->isEnabled());
    EXPECT_FALSE(p->control<QCheckBox>(P::kUse[1])->isEnabled());
    EXPECT_TRUE(p->control<QCheckBox>(P::kUse[3])->isEnabled());
    const std::string summary = p->GetSummaryText();
    EXPECT_NE(summary.find("    Tarvex 2 in IUA\r\n        unchanged\r\n"), std::string::npos) << summary;
    EXPECT_EQ(summary.rfind("Tarvex Interface:\r\n    Protected Tarvex 1 in IUA and IUB\r\n        Capacity\t\t: ", 0),
              0u)
        << summary;
    // Saving leaves unit A's bus-2 use as the node has it.
    auto* use = p->control<QCheckBox>(P::kUse[1]);
    // Flips the locked box behind the user's back, so an unmodified item after SaveToModel shows
    // that the page skipped it.
    use->setChecked(!use->isChecked());
    p->SaveToModel();
    CCfgObject* item = app->GetNodePtr()->SeekCfgObject(p->UnitA(), 1229, 2, static_cast<unsigned>(-1));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsModified());
    EXPECT_EQ(p->onWizardNext(), 0);
    EXPECT_FALSE(handed.empty());
}

}  // namespace

namespace {

// The wizard asks the node whether each hop is up before it lets the page change a hop's bus. A question
// the node refuses leaves the hop's state unknown: the page guards it as an operating hop (its settings
// kept unless the user ticks Modify) and the summary says its state was not read, instead of taking it
// for a hop that is down and changing it unasked.
// The node's far ends managed: the wizard asks the node for each hop's state.
class ProtectedBusWizardFarEnds : public ProtectedBusWizard {
protected:
    // Calls ConnectFlow's SetUp directly, because the protected hops have to be set up on the
    // simulated node before connectNode reads it.
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        tesktest::ProtectedHopNode(link.node());
        connectNode();
        prepareWizard();
    }
};

TEST_F(ProtectedBusWizardFarEnds, AHopWhoseStateTheNodeRefusedIsKeptAsAnOperatingOne) {
    CQelFe* iua = app->GetNodePtr()->FindFeFromSlotName("IUA");
    ASSERT_NE(iua, nullptr);
    // The count of -1 keeps the refusal standing, so asking again does not bring an answer.
    link.node().injectFault("k:20,4,1", sim::Fault::RefuseFunctional, -1);
    page = std::make_unique<COrvuSettingPage1prot>(330, iua->GetFeNumber(), &runner, &actor, true);
    // No hop predicate is given here, unlike in the test above, so the state has to come from the
    // node.
    page->SetWizard({}, [](unsigned, int, int) {});
    wizard.addPage(page.get());
    wizard.showModeless();
    using P = COrvuSettingPage1prot;
    auto* p = page.get();
    EXPECT_TRUE(p->control<QCheckBox>(P::kModify[0])->isVisible());
    EXPECT_FALSE(p->control<QCheckBox>(P::kModify[0])->isChecked());
    EXPECT_FALSE(p->control<QComboBox>(P::kBox[0])->isEnabled());
    EXPECT_FALSE(p->Modify(0));
    const std::string summary = p->GetSummaryText();
    // The reason in brackets sets this apart from the plain "unchanged" of a hop known to be up.
    EXPECT_EQ(summary.rfind("Tarvex Interface:\r\n    Protected Tarvex 1 in IUA and IUB\r\n        unchanged (hop "
                            "status not read)\r\n",
                            0),
              0u)
        << summary;
}

}  // namespace
