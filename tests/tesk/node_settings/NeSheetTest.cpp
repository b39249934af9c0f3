// What follows the node's settings sheet: the re-scan decision, the reset target, the protection
// checker, and the status poller's pause around every settings sheet.
#include <gtest/gtest.h>

#include <stdexcept>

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

TEST(NeSheetRules, ReScanDecision) {
    const struct {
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
    EXPECT_EQ(env.resumed, before + 1);
    EXPECT_EQ(env.suspended, env.resumed);
}

TEST_F(NeSheetFlow, CheckerSeesAChangedProtectionItemAndTheOpenSheetHandsItOut) {
    CProtectionEQChecker checker(0);
    checker.Remember();
    EXPECT_FALSE(checker.IsChanged());
    auto* item = dynamic_cast<CCfgList*>(app->GetNodePtr()->SeekCfgObject(0, 1041, 72, static_cast<unsigned>(-1)));
    if (item) {
        const int before = item->GetFenkAttr();
        item->SetFenkAttr(before == 0 ? 2 : 0);
        EXPECT_TRUE(checker.IsChanged());
        item->SetFenkAttr(before);
        EXPECT_FALSE(checker.IsChanged());
    }
    EXPECT_EQ(tesk::CurrentNeChecker(), nullptr);
    bool seen = false;
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        seen = tesk::CurrentNeChecker() != nullptr;
        s.pressButton(fw::IdCancel);
    });
    tesk::OpenUnitSettingsSheet(0, "");
    EXPECT_TRUE(seen);
    EXPECT_EQ(tesk::CurrentNeChecker(), nullptr);
}

}  // namespace
