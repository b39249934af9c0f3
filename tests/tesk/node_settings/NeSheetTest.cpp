// What follows the node's settings sheet: the re-scan decision, the reset target, the protection
// checker, and the status poller's pause around every settings sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "CfgItems/CfgList.h"
#include "NodeModel/QelNe.h"
#include "node-settings/BinderPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NeSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/UnitSheets.h"
#include "shell/equipment/EquipmentView.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

// Checks the decision functions by table, then opens real settings sheets to see what happens
// around them: the poller's pause, the checker at hand while a sheet is open, the captions and the
// page list. The flow tests look at the sheet inside a watcher's callback and press a button
// there, which lets the opening call return; the results are compared after that. The environment
// and the sheet hooks are global, so the fixtures that touch them clear them in TearDown before
// the base class runs its own.
TEST(NeSheetRules, ReScanDecision) {
    const struct {
        // Mode 2 decides. Entering it wants a re-scan even with one indoor unit; leaving it wants
        // one from two units up, so 2 to 0 gives true with 2 and false with 1.
        unsigned cur, fut, indoor;
        bool wanted;
    } cases[] = {
        {0, 0, 1, false}, {2, 2, 2, false},  // no change
        {0, 2, 1, true},  {1, 2, 1, true},   // to two protected indoor units
        {2, 0, 2, true},  {2, 1, 3, true},   // from them with more than one counted
        {2, 0, 1, false}, {2, 1, 0, false},  // from them with one or none
        {0, 1, 2, false}, {1, 0, 2, false},  // between the others
    };
    for (const auto& c : cases)
        EXPECT_EQ(tesk::ReScanWanted(c.cur, c.fut, c.indoor), c.wanted) << c.cur << "->" << c.fut << " " << c.indoor;
}

// A Vantor 19 whose node does the reset gives unit 0, even with unit 5 active. In the other rows
// the active unit is the target, and without one there is no target. The TRESK row with the flag
// set still gives 7, so the flag alone does not choose unit 0.
TEST(NeSheetRules, ResetTargetChoice) {
    const struct {
        const char* type;
        bool nodeResets;
        std::optional<unsigned> active, target;
    } cases[] = {
        {"Vantor 19", true, 5u, 0u},
        {"Vantor 19", true, std::nullopt, 0u},
        {"Vantor 19", false, 5u, 5u},
        {"Vantor TRESK", true, 7u, 7u},
        {"Vantor 19", false, std::nullopt, std::nullopt},
        {"Vantor TRESK", false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tesk::ResetTargetUnit(c.type, c.nodeResets, c.active), c.target) << c.type << " " << c.nodeResets;
}

// The program's environment, counting the poller's pauses and resumptions.
class CountingEnv : public tesk::CfgPageEnvironment {
public:
    // Both overrides count without passing the call on to the base class, so the counters are all
    // that changes.
    void SuspendAutoRefresh() override { ++suspended; }
    void ApplyRefreshSettings() override { ++resumed; }
    int suspended = 0, resumed = 0;
};

class NeSheetFlow : public tesktest::NodeSettingsFlow {
protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::setCfgPageEnvironment(&env);
    }
    // The environment goes first because env is a member of this fixture and ends with it. The two
    // hooks are reached through static accessors and would otherwise carry over into the next
    // test.
    void TearDown() override {
        tesk::setCfgPageEnvironment(nullptr);
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        NodeSettingsFlow::TearDown();
    }
    CountingEnv env;
};

TEST_F(NeSheetFlow, PollerResumedAfterOkCancelAndAnException) {
    for (int button : {fw::IdOk, fw::IdCancel}) {
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            // One pause is outstanding while the sheet is open. Comparing the difference lets the
            // counters run on from the OK round into the Cancel round.
            EXPECT_EQ(env.suspended, env.resumed + 1);
            s.pressButton(button);
        });
        tesk::OpenUnitSettingsSheet(0, "");
        EXPECT_EQ(watch.count(), 1);
        EXPECT_EQ(env.suspended, env.resumed) << button;
    }
    const int before = env.resumed;
    EXPECT_THROW(
        {
            const tesk::AutoRefreshPause pause;
            throw std::runtime_error("page failed");
        },
        std::runtime_error);
    // The resume comes from the destructor of pause while the exception unwinds the block, before
    // EXPECT_THROW catches it.
    EXPECT_EQ(env.resumed, before + 1);
    EXPECT_EQ(env.suspended, env.resumed);
}

TEST_F(NeSheetFlow, CheckerSeesAChangedProtectionItemAndTheOpenSheetHandsItOut) {
    CProtectionEQChecker checker(0);
    checker.Remember();
    EXPECT_FALSE(checker.IsChanged());
    // The cast gives null when the item is missing or is not a list; the change check is then
    // skipped and the checks on the open sheet still run.
    auto* item = dynamic_cast<CCfgList*>(app->GetNodePtr()->SeekCfgObject(0, 1041, 72, static_cast<unsigned>(-1)));
    if (item) {
        const int before = item->GetFenkAttr();
        // Picks a value that surely differs: 0 becomes 2, anything else becomes 0.
        item->SetFenkAttr(before == 0 ? 2 : 0);
        EXPECT_TRUE(checker.IsChanged());
        // With the old value back the checker must report no change, so it compares values and
        // does not just note that something was set.
        item->SetFenkAttr(before);
        EXPECT_FALSE(checker.IsChanged());
    }
    EXPECT_EQ(tesk::CurrentNeChecker(), nullptr);
    bool seen = false;
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        // The checker is handed out while the sheet is open; before and after, the pointer has to
        // be null.
        seen = tesk::CurrentNeChecker() != nullptr;
        s.pressButton(fw::IdCancel);
    });
    tesk::OpenUnitSettingsSheet(0, "");
    EXPECT_TRUE(seen);
    EXPECT_EQ(tesk::CurrentNeChecker(), nullptr);
}

}  // namespace

namespace {

// Numbers 16 apart share a label, as 18 and 34 or 19 and 35 do, and 0 gets SLOT1 just like 17.
TEST(NeSheetRules, SlotLabel) {
    const std::pair<unsigned, const char*> cases[] = {{18, "SLOT2:AUX"}, {34, "SLOT2:AUX"}, {19, "SLOT3:AUX"},
                                                      {35, "SLOT3:AUX"}, {17, "SLOT1:AUX"}, {0, "SLOT1:AUX"}};
    for (const auto& [slot, text] : cases) EXPECT_EQ(tesk::FormatSlotLabel(slot, "AUX"), text) << slot;
}

class SheetTitles : public tesktest::NodeSettingsFlow {
public:
    SheetTitles() : NodeSettingsFlow("pelta_units") {}

protected:
    void TearDown() override {
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        NodeSettingsFlow::TearDown();
    }
    // The caption of the settings sheet of the first unit of that type.
    std::string titleOf(const std::string& type) {
        CQelNe* ne = app->GetNodePtr();
        for (unsigned unit = 0; unit < 64; ++unit) {
            std::string t;
            if (unit != 0 && (ne->GetFeType(unit, t) < 0 || t != type)) continue;
            if (unit == 0 && !type.empty()) continue;
            std::string title = "<none>";
            tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
                title = s.windowTitle().toStdString();
                s.pressButton(fw::IdCancel);
            });
            ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
            tesk::OpenUnitSettingsSheet(unit, type);
            return title;
        }
        return "<no unit>";
    }
};

TEST_F(SheetTitles, EachKindOfSheetHasItsCaption) {
    EXPECT_EQ(titleOf(""), "Pelta Units Settings - Vantor 19");  // node name, node type
    EXPECT_EQ(titleOf("ORVU 19"), "ORVU 19 Settings - IU-A");     // type, name
    EXPECT_EQ(titleOf("TV"), "TV Settings - SLOT3A, Pelta Units");  // type, slot name, name
    // Not two protected indoor units: as the TV.
    EXPECT_EQ(titleOf("TORM"), "TORM Settings - SLOT2A, Pelta Units");
}

}  // namespace

namespace {

class NodePageSet : public tesktest::NodeSettingsFlow {
protected:
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            for (int i = 0; i < s.pageCount(); ++i) out.push_back(s.page(i)->title());
            s.pressButton(fw::IdCancel);
        });
        tesk::OpenUnitSettingsSheet(0, "");
        return out;
    }
};

TEST_F(NodePageSet, PerformancePageOnlyWithMeasurements) {
    const auto with = titles();
    // The expectation follows the node's model, so the test holds for a profile with measurements
    // and for one without.
    const bool measured = app->GetNodePtr()->GetCountOfMeasurementAttrs() != 0;
    EXPECT_EQ(std::count(with.begin(), with.end(), "Performance Management"), measured ? 1 : 0);
    // Stops the test before begin() + 6 below could run past the end of a shorter list.
    ASSERT_GE(with.size(), 6u);
    // The operation mode page first, then the timeouts, the branching bridge, the two ports, faults.
    EXPECT_EQ(std::vector<std::string>(with.begin(), with.begin() + 6),
              (std::vector<std::string>{"Operation Mode", "Command Timeouts", "Fenk Branching Bridge", "Fenk Port",
                                        "Local Management Port (LMP)", "Fault Handling"}));
}

}  // namespace
