// The reset of the indoor unit that the user agreed to on the node's settings sheet: the reset sent
// to its target, the far end rebuilt after it, and the user told when there is nothing to reset.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <string>
#include <vector>

#include "CfgItems/CfgList.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "node-settings/BinderPage.h"
#include "node-settings/NeSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/app/RegistryInfo.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

// The program's environment, noting the steps of the follow-up.
class FollowUpEnv : public tesk::CfgPageEnvironment {
public:
    void RefreshFarEndAfterReset(bool editsAgreed) override {
        ++farEnd;
        if (!skipFarEnd) tesk::CfgPageEnvironment::RefreshFarEndAfterReset(editsAgreed);
    }
    bool RefreshEquipment() override {
        ++rescans;
        return false;
    }
    void SuspendAutoRefresh() override { ++suspended; }
    void ApplyRefreshSettings() override { ++resumed; }
    int farEnd = 0, rescans = 0, suspended = 0, resumed = 0;
    bool skipFarEnd = false;
};

class NeResetFlow : public tesktest::NodeSettingsFlow {
public:
    explicit NeResetFlow(const char* profile = "pelta_single") : NodeSettingsFlow(profile) {}

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::setCfgPageEnvironment(&env);
        link.node().clearReceived();
    }
    void TearDown() override {
        tesk::setCfgPageEnvironment(nullptr);
        NodeSettingsFlow::TearDown();
    }
    // The follow-up of an OK on the node's sheet after the user agreed to the reset.
    void followUpAfterYes() {
        CProtectionEQChecker checker(0);
        checker.Remember();
        checker.SetResetRequested(true);
        tesk::RunNeSheetFollowUp(checker);
    }
    FollowUpEnv env;
};

TEST_F(NeResetFlow, ResetIsSentWaitedForAndTheFarEndRebuilt) {
    const auto before = base::nowMs();
    followUpAfterYes();
    EXPECT_EQ(sent("m:11,2"), std::vector<std::string>{"m:11,2"});
    EXPECT_GE(base::nowMs() - before, 45000);
    EXPECT_EQ(env.farEnd, 1);
    EXPECT_EQ(env.suspended, env.resumed);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(NeResetFlow, FailedResetShowsTheResultAndLeavesTheFarEndAlone) {
    link.node().injectFault("m:11,2", sim::Fault::RefuseFunctional);
    int shown = 0;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        ++shown;
        d.endDialog(fw::IdOk);
    });
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    followUpAfterYes();
    EXPECT_TRUE(shown == 1 || !ui.messages().empty());
    EXPECT_EQ(env.farEnd, 0);
    EXPECT_EQ(env.suspended, env.resumed);
}

// A restart the node refuses is told as the node's refusal with its reason, not as a read that failed
// or a link to check: the node answered, and the unit was not restarted.
TEST_F(NeResetFlow, ARefusedResetSaysTheNodeRefusedItWithItsReason) {
    const struct {
        sim::Fault fault;
        const char* reason;
    } cases[] = {{sim::Fault::RefuseIllegal, "illegal command"},
                 {sim::Fault::RefuseFunctional, "functional error"},
                 {sim::Fault::Busy, "busy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        link.node().clearFaults();
        link.node().injectFault("m:11,2", c.fault);
        int listed = 0;
        tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
            ++listed;
            d.endDialog(fw::IdOk);
        });
        ui.clear();
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
        followUpAfterYes();
        EXPECT_EQ(listed, 0);
        ASSERT_EQ(ui.messages().size(), 1u);
        const std::string& told = ui.messages()[0].text;
        EXPECT_NE(told.find("was not restarted: the node refused it"), std::string::npos) << told;
        EXPECT_NE(told.find(c.reason), std::string::npos) << told;
        EXPECT_EQ(told.find("Check the cable"), std::string::npos) << told;
        EXPECT_EQ(env.farEnd, 0);
    }
    link.node().clearFaults();
}

TEST_F(NeResetFlow, NoResetWithoutTheUsersYes) {
    CProtectionEQChecker checker(0);
    checker.Remember();
    tesk::RunNeSheetFollowUp(checker);
    EXPECT_TRUE(sent("m:11,2").empty());
    EXPECT_EQ(env.farEnd, 0);
}

// A changed protection after the sheet is read again from the node on a worker, never on the UI thread:
// on a node that stopped answering, the progress window's Cancel ends the wait and the user is told.
TEST_F(NeResetFlow, TheProtectionRecheckReadsOffTheUiThreadAndCancelEndsIt) {
    CProtectionEQChecker checker(0);
    checker.Remember();
    CQelNe* ne = app->GetNodePtr();
    ASSERT_NE(ne, nullptr);
    auto* method = dynamic_cast<CCfgList*>(ne->SeekCfgObject(0, CProtectionEQChecker::kItems[2],
                                                              CProtectionEQChecker::kSubBlock, static_cast<unsigned>(-1)));
    ASSERT_NE(method, nullptr);
    method->SetFenkAttr(method->GetFenkAttr() == 1 ? 2 : 1);
    ASSERT_TRUE(checker.IsChanged());
    link.node().injectFault("*", sim::Fault::Silence);
    link.node().clearReceived();
    clock->clock().setAutoAdvance(false);  // the silent read can only end by the Cancel
    const std::size_t onUiBefore = log.onThread(std::this_thread::get_id());
    tesktest::ModalWatch<CPrgsDlg> cancel([&](CPrgsDlg& d) {
        for (int i = 0; i < 30000 && link.node().received().empty(); ++i) {
            QApplication::processEvents();
            QThread::msleep(1);
        }
        d.CancelButton()->click();
    });
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    tesk::RunNeSheetFollowUp(checker);
    clock->clock().setAutoAdvance(true);
    link.node().clearFaults();
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_FALSE(link.node().received().empty());
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), onUiBefore) << log.all();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("Reading the protection settings from the node was cancelled"),
              std::string::npos)
        << ui.messages()[0].text;
}

// A TRESK node whose indoor card is not where the active one is found: nothing to reset, and the user, who
// agreed to a reset, is told.
class NoIndoorUnit : public NeResetFlow {
public:
    NoIndoorUnit() : NeResetFlow("tresk_single") {}

protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        auto units = link.node().units();
        // The card sits in the second indoor position, where the node's first card is looked for.
        for (auto& u : units) u.position[0] = '2';
        link.node().setUnits(units);
        connectNode();
        tesk::setCfgPageEnvironment(&env);
        link.node().clearReceived();
    }
};

TEST_F(NoIndoorUnit, UserIsToldThatNoResetWasSent) {
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    followUpAfterYes();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, tesk::NsString(tesk::IDS_NS_RESET_NO_TARGET));
    EXPECT_TRUE(sent("m:11,2").empty());
    EXPECT_EQ(env.farEnd, 0);
    EXPECT_EQ(env.suspended, env.resumed);
}

// A node managing its far ends: after the reset the far-end model is built again from the node.
class NeResetFarEnd : public NeResetFlow {
public:
    NeResetFarEnd() : NeResetFlow("far_hops") {}

protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installNodeOperations();
        tesk::installFrameTools();
        tesk::installNodeSettings();
        ASSERT_TRUE(start());
        app->GetRegistryInfo()->m_bFemFullSupport = true;
        tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        ASSERT_TRUE(connection().Connect());
        ASSERT_EQ(app->GetConnectionState(), 2);
        tesk::setCfgPageEnvironment(&env);
        link.node().clearReceived();
    }
};

TEST_F(NeResetFarEnd, FarEndIsReadAgainAfterTheReset) {
    ASSERT_TRUE(app->GetNodePtr()->IsFarEndActive());
    const auto hopReads = [&] {
        const auto got = link.node().received();
        const auto reset = std::find(got.begin(), got.end(), "m:11,2");
        EXPECT_NE(reset, got.end());
        return std::count_if(reset, got.end(),
                             [](const std::string& t) { return t.rfind("k:20,4,", 0) == 0; });
    };
    followUpAfterYes();
    EXPECT_EQ(env.farEnd, 1);
    // The hops' state is read afresh after the reset...
    EXPECT_GT(hopReads(), 0);
    // ...and only by the far-end step.
    link.node().clearReceived();
    env.skipFarEnd = true;
    followUpAfterYes();
    EXPECT_EQ(hopReads(), 0);
}

}  // namespace
