// More unit settings pages against the simulated node: configuration backup, proxy ARP, the
// performance thresholds, AIS of an indoor unit and the Ethernet plug-in's locking and partner copy.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "node-settings/AisPage.h"
#include "node-settings/BackupPage.h"
#include "node-settings/BinderPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/ChangeNameDlg.h"
#include "node-settings/NodePages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OscCalibration.h"
#include "node-settings/PerformancePage.h"
#include "node-settings/RestartPages.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/TormPages.h"
#include "node-settings/UnitSheets.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/NotReadTable.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/Text.h"
#include "tesk/Shots.h"

namespace {

constexpr unsigned kIndoorA = 1;

void pressOk(QWidget& w) {
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == QStringLiteral("OK")) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no OK button";
}

class PagesOnNode : public tesktest::NodeSettingsFlow {
public:
    explicit PagesOnNode(const char* profile = "pelta_single", const char* indoor = "")
        : NodeSettingsFlow(profile) {
        indoorVersion = indoor;
    }

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        // A password-protected node: the session has the rights already.
        link.node().setRights(true);
        actor.m_pModel = app->GetModel();
        actor.m_pLink = app->GetCommCore();
        runner.SetActor(&actor);
        link.node().clearReceived();
    }
    void TearDown() override {
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        NodeSettingsFlow::TearDown();
    }
    // Shows page alone in a sheet and runs act while it is shown; act ends the sheet.
    void show(CCfgPropertyPage& page, const std::function<void(CCfgPropertySheet&)>& act) {
        CCfgPropertySheet sheet;
        sheet.addPage(&page);
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s); }); });
        sheet.doModal();
        sheet.removePage(&page);
        EXPECT_EQ(watch.count(), 1);
    }
    std::string node(const std::string& key, int unit = 0) {
        return link.node().value(key, unit).value_or("<none>");
    }
    std::string sim(const std::string& key) { return link.node().value(key).value_or(""); }
    // Opens the unit's settings sheet as the equipment view does; the number of sheets shown.
    void OpenUnitSheetFor(unsigned unit) { tesk::OpenUnitSettingsSheet(unit, tesk::UnitTypeText(unit)); }

    CPrgs runner;
    CPrgsCfgActor actor;
};

// ---- configuration backup

class BackupPage : public PagesOnNode {
protected:
    explicit BackupPage(const char* profile = "pelta_single") : PagesOnNode(profile) {}
    void TearDown() override {
        EXPECT_EQ(failures, 0);
        PagesOnNode::TearDown();
    }
    // A failure list would stop the run: noted (its rows, "name: reason") and closed.
    int failures = 0;
    std::vector<std::string> listed;
    std::vector<std::string> places;  // the Location column of the same rows
    tesktest::ModalWatch<CPrgsResultDlg> failureList{[this](CPrgsResultDlg& d) {
        ++failures;
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            listed.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + ": " +
                             d.List()->topLevelItem(i)->text(2).toStdString());
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            places.push_back(d.List()->topLevelItem(i)->text(1).toStdString());
        d.endDialog(fw::IdOk);
    }};

    using Action = void (CUnitCBSettingPage::*)();
    struct SwitchFault {
        sim::Fault fault;
        const char* reason;
    };
    static constexpr SwitchFault kSwitchFaults[] = {{sim::Fault::RefuseFunctional, "functional error"},
                                                    {sim::Fault::AnswerLost, "no answer"}};
    static std::string ActionName(Action action) {
        return action == &CUnitCBSettingPage::OnBackupNow ? "backup, " : "restore, ";
    }
    // A backup or restore, answered Yes, on a node holding a backup of the unit, its automatic storing
    // on and restoring off, while the node meets pattern with fault: from the page's opening (its own
    // read too), or from the action's start. listed holds what the action's result window listed.
    void RunActionMeeting(Action action, const char* pattern, sim::Fault fault, bool fromOpening) {
        link.node().setValue("sim:cb:ids:3", "1");
        link.node().setValue("sim:cb:storing:1", "1");
        link.node().setValue("sim:cb:restoring:1", "2");
        link.node().setValue("sim:cb:log", "");
        if (fromOpening) link.node().injectFault(pattern, fault);
        failures = 0;
        CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
        show(page, [&](CCfgPropertySheet& s) {
            listed.clear();
            link.node().clearReceived();
            if (!fromOpening) link.node().injectFault(pattern, fault);
            ui.onMessage([](const fw::MessageRequest& r) {
                return int((r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk);
            });
            (page.*action)();
            link.node().clearFaults();
            ui.onMessage({});
            s.pressButton(fw::IdCancel);
        });
    }
};

TEST_F(BackupPage, StoredBackupEnablesBothActions) {
    link.node().setValue("sim:cb:ids:3", "1");  // the radio holds indoor unit A's backup
    CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
    ASSERT_NE(page.Context(), nullptr);
    show(page, [&](CCfgPropertySheet& s) {
        EXPECT_TRUE(page.isItemEnabled(CUnitCBSettingPage::kBackupNow));
        EXPECT_TRUE(page.isItemEnabled(CUnitCBSettingPage::kRestoreNow));
        s.pressButton(fw::IdCancel);
    });
    EXPECT_FALSE(sent("k:6,200,25,3").empty());
}

// The scan asks every unit that can hold indoor unit A's backup: on this protected node the other
// indoor unit and both radios. One that refuses or does not answer says nothing of the others: a
// backup another holder gave stays restorable, and the failed holder is named (its place) with the
// node's reason. Restore is off only when no holder that answered keeps the backup.
class ProtectedBackupPage : public BackupPage {
protected:
    ProtectedBackupPage() : BackupPage("pelta_protected") {}
};

TEST_F(ProtectedBackupPage, AHolderWhoseReadFailsLeavesTheRestoreToTheHoldersThatAnswered) {
    const struct {
        const char* name;
        int holder;     // the unit that keeps the backup
        int failedAt;   // which of the lists asked for (in the node's unit order) the node does not give
        sim::Fault fault;
        const char* reason;
        bool restore;
    } cases[] = {
        {"another refused after it", 3, 3, sim::Fault::RefuseFunctional, "functional error", true},
        {"another refused before it", 6, 1, sim::Fault::RefuseIllegal, "illegal command", true},
        {"the last silent", 5, 3, sim::Fault::Silence, "no answer", true},
        {"the holder refused", 3, 1, sim::Fault::RefuseFunctional, "functional error", false},
        {"the holder silent", 6, 3, sim::Fault::Silence, "no answer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int unit : {1, 3, 5, 6})
            link.node().setValue("sim:cb:ids:" + std::to_string(unit), unit == c.holder ? "1" : "");
        failures = 0;
        listed.clear();
        places.clear();
        CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
        show(page, [&](CCfgPropertySheet& s) {
            // Lists answered normally first, then the one the node does not give.
            link.node().injectFault("k:6,200,25,3", c.fault, c.fault == sim::Fault::Silence ? -1 : 1, 0, c.failedAt);
            page.RefreshBackupState();
            link.node().clearFaults();
            EXPECT_TRUE(page.isItemEnabled(CUnitCBSettingPage::kBackupNow));
            EXPECT_EQ(page.isItemEnabled(CUnitCBSettingPage::kRestoreNow), c.restore);
            s.pressButton(fw::IdCancel);
        });
        EXPECT_EQ(failures, 1);
        ASSERT_EQ(listed.size(), 1u) << ::testing::PrintToString(listed);
        EXPECT_NE(listed[0].find(c.reason), std::string::npos) << listed[0];
        // The list names the failed holder by its place: indoor unit B, or the radios of side A and B.
        const char* const asked[] = {"IUA:", "OU1A:", "IUB:", "OU1B:"};
        EXPECT_EQ(places[0].rfind(asked[c.failedAt], 0), 0u) << places[0];
    }
    failures = 0;
}

// A backup whose rescan does not hear from the unit that would keep it cannot say that no unit holds
// it: it says that this is not known, beside the list that names the unit and why.
TEST_F(ProtectedBackupPage, ABackupWhoseRescanMissesAHolderDoesNotSayNoUnitHoldsIt) {
    link.node().setValue("sim:cb:store-to:1", "3 1");
    for (int unit : {1, 3, 5, 6}) link.node().setValue("sim:cb:ids:" + std::to_string(unit), "");
    CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
    show(page, [&](CCfgPropertySheet& s) {
        ASSERT_TRUE(page.isItemEnabled(CUnitCBSettingPage::kBackupNow));
        link.node().injectFault("k:6,200,25,3", sim::Fault::RefuseFunctional, 1, 0, 1);  // the radio of side A
        ui.answerMessage(fw::IdYes);
        ui.answerMessage(fw::IdOk);
        page.OnBackupNow();
        link.node().clearFaults();
        EXPECT_FALSE(page.isItemEnabled(CUnitCBSettingPage::kRestoreNow));
        ASSERT_EQ(ui.messages().size(), 2u);
        EXPECT_EQ(ui.messages()[1].text.find("no unit holds it"), std::string::npos) << ui.messages()[1].text;
        EXPECT_NE(ui.messages()[1].text.find("whether a unit holds it is not known"), std::string::npos)
            << ui.messages()[1].text;
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(sim("sim:cb:ids:3"), "1");  // the node has it
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].rfind("OU1A:", 0), 0u) << places[0];
    failures = 0;
}

TEST_F(BackupPage, BackupThenTheRescanAfterTheWaitOffersTheRestore) {
    link.node().setValue("sim:cb:store-to:1", "3 1");
    CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
    show(page, [&](CCfgPropertySheet& s) {
        EXPECT_TRUE(page.isItemEnabled(CUnitCBSettingPage::kBackupNow));
        EXPECT_FALSE(page.isItemEnabled(CUnitCBSettingPage::kRestoreNow));
        ui.answerMessage(fw::IdYes);
        ui.answerMessage(fw::IdOk);
        const auto before = base::nowMs();
        page.OnBackupNow();
        EXPECT_GE(base::nowMs() - before, CUnitCBSettingPage::kRescanDelayMs);
        EXPECT_TRUE(page.isItemEnabled(CUnitCBSettingPage::kRestoreNow));
        // The backup says how it went.
        ASSERT_EQ(ui.messages().size(), 2u);
        EXPECT_EQ(ui.messages()[1].text.rfind("The settings of ", 0), 0u) << ui.messages()[1].text;
        EXPECT_NE(ui.messages()[1].text.find(" are backed up; they can be restored now."), std::string::npos);
        s.pressButton(fw::IdCancel);
    });
    EXPECT_NE(sim("sim:cb:log").find("store 1\n"), std::string::npos) << sim("sim:cb:log");
    EXPECT_EQ(sim("sim:cb:ids:3"), "1");
}

// "Backup settings now" on a node that stops answering its command: Cancel is live and ends the wait,
// and the user is told the backup's fate is not known (no window waits on the UI thread meanwhile).
TEST_F(BackupPage, ABackupWaitingOnASilentNodeEndsOnCancelAndSaysSo) {
    link.node().setValue("sim:cb:store-to:1", "3 1");
    CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
    show(page, [&](CCfgPropertySheet& s) {
        ASSERT_TRUE(page.isItemEnabled(CUnitCBSettingPage::kBackupNow));
        link.node().injectFault("m:5,200,25,2", sim::Fault::Silence);
        link.node().clearReceived();
        clock->clock().setAutoAdvance(false);
        bool enabled = false;
        int shown = 0;
        tesktest::ModalWatch<CPrgsDlg> cancel([&](CPrgsDlg& d) {
            // Only the backup's own window; the read of the holder's list that follows runs as it will.
            if (++shown > 1) return;
            // Time stands still: the store command waits for its answer, where Cancel lands.
            for (int i = 0; i < 30000 && sent("m:5,200,25,2").empty(); ++i) {
                QApplication::processEvents();
                QThread::msleep(1);
            }
            enabled = d.CancelButton()->isEnabled();
            if (enabled) d.CancelButton()->click();
            clock->clock().setAutoAdvance(true);
        });
        ui.answerMessage(fw::IdYes);
        ui.answerMessage(fw::IdOk);
        page.OnBackupNow();
        link.node().clearFaults();
        EXPECT_TRUE(enabled);
        EXPECT_GE(cancel.count(), 1);
        ASSERT_EQ(ui.messages().size(), 2u);
        EXPECT_NE(ui.messages()[1].text.find("was cancelled: the node may or may not have taken the backup"),
                  std::string::npos)
            << ui.messages()[1].text;
        s.pressButton(fw::IdCancel);
    });
    failures = 0;  // a cut command may be listed; the list is another test's
}

// The backup and the restore turn the node's automatic storing off while they run. A node that
// refuses that, or leaves it unanswered, still takes the backup or the restore: the user is told of
// the switch with the node's reason, and the node keeps its own switches afterwards.
TEST_F(BackupPage, ARefusedSwitchOffOfAutomaticStoringIsListedAlsoWhenTheActionGoesThrough) {
    for (const Action action : {&CUnitCBSettingPage::OnBackupNow, &CUnitCBSettingPage::OnRestoreNow})
        for (const auto& f : kSwitchFaults) {
            SCOPED_TRACE(ActionName(action) + f.reason);
            RunActionMeeting(action, "m:6,200,25,2,2", f.fault, false);
            EXPECT_NE(sim("sim:cb:log"), "") << "the action did not reach the node";
            ASSERT_EQ(listed.size(), 1u) << ::testing::PrintToString(listed);
            EXPECT_EQ(listed[0].rfind("CB - Automatic storing status: ", 0), 0u) << listed[0];
            EXPECT_NE(listed[0].find(f.reason), std::string::npos) << listed[0];
            EXPECT_EQ(sim("sim:cb:storing:1"), "1");
            EXPECT_EQ(sim("sim:cb:restoring:1"), "2");
        }
    failures = 0;
}

// The action turns automatic restoring on while it runs and puts the node's own back after. When the
// node does not give its own (refused, or the answer lost), it could not be put back: the switch is
// left alone and the action stops before its command. The user is told it was not made and why (the
// node answered: no "could not communicate"), the node keeps both switches as it had them, and a
// restore that never went out leaves what was read of the unit as read.
TEST_F(BackupPage, AnAutomaticRestoringTheNodeDidNotGiveIsLeftAsTheNodeHasIt) {
    for (const Action action : {&CUnitCBSettingPage::OnBackupNow, &CUnitCBSettingPage::OnRestoreNow})
        for (const auto& f : kSwitchFaults) {
            SCOPED_TRACE(ActionName(action) + f.reason);
            CQelFe* unit = app->GetModel()->GetNodePtr()->FindFe(kIndoorA);
            ASSERT_NE(unit, nullptr);
            auto unknownItems = [unit] {
                return std::count_if(unit->GetCfgListPtr().begin(), unit->GetCfgListPtr().end(),
                                     [](CCfgObject* item) { return item->IsValueUnknown(); });
            };
            const auto unknownBefore = unknownItems();
            RunActionMeeting(action, "m:6,200,25,1,0", f.fault, true);
            EXPECT_TRUE(sent("m:6,200,25,1,1").empty()) << "automatic restoring switched on";
            EXPECT_TRUE(sent("m:5,200,25,").empty()) << "the action's command went out";
            EXPECT_EQ(sim("sim:cb:storing:1"), "1");
            EXPECT_EQ(sim("sim:cb:restoring:1"), "2");
            EXPECT_TRUE(listed.empty()) << ::testing::PrintToString(listed);
            ASSERT_EQ(ui.messages().size(), 2u);
            const std::string& said = ui.messages()[1].text;
            EXPECT_NE(
                said.find(" stopped before its command was sent: " +
                          std::string(action == &CUnitCBSettingPage::OnBackupNow
                                          ? "nothing was backed up"
                                          : "the unit keeps its settings") +
                          ".\nCB - Automatic restoring status was not read: " + std::string(f.reason) + "."),
                std::string::npos)
                << said;
            EXPECT_EQ(said.find("could not communicate"), std::string::npos) << said;
            EXPECT_EQ(unknownItems(), unknownBefore) << "the unit's values were marked unknown";
            ui.clear();
        }
    failures = 0;
}

// The demo node keeps its indoor unit's backup in its first radio: a backup made there can be restored.
class DemoBackupPage : public BackupPage {
protected:
    DemoBackupPage() : BackupPage("demo") {}
};

TEST_F(DemoBackupPage, ABackupMadeOnTheDemoNodeCanBeRestored) {
    CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
    show(page, [&](CCfgPropertySheet& s) {
        EXPECT_TRUE(page.isItemEnabled(CUnitCBSettingPage::kBackupNow));
        ui.answerMessage(fw::IdYes);
        ui.answerMessage(fw::IdOk);
        page.OnBackupNow();
        EXPECT_TRUE(page.isItemEnabled(CUnitCBSettingPage::kRestoreNow));
        tesktest::shoot(s, "backup-page.png");
        ASSERT_EQ(ui.messages().size(), 2u);
        EXPECT_NE(ui.messages()[1].text.find(" are backed up; they can be restored now."), std::string::npos)
            << ui.messages()[1].text;
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(BackupPage, NoToEitherQuestionSendsNothing) {
    CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
    show(page, [&](CCfgPropertySheet& s) {
        link.node().clearReceived();
        for (auto action : {&CUnitCBSettingPage::OnBackupNow, &CUnitCBSettingPage::OnRestoreNow}) {
            ui.answerMessage(fw::IdNo);
            (page.*action)();
        }
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(ui.messages().size(), 2u);
    EXPECT_TRUE(sent("m:5,200,25,").empty());
    EXPECT_TRUE(sent("m:6,200,25,").empty());
}

TEST_F(BackupPage, AutomaticBackupIsSentOnceWithTheSheet) {
    link.node().setValue("sim:cb:storing:1", "2");
    CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
    show(page, [&](CCfgPropertySheet& s) {
        EXPECT_EQ(page.buttonState(CUnitCBSettingPage::kAutoBackup), 0);
        page.checkButton(CUnitCBSettingPage::kAutoBackup, 1);
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(sent("m:6,200,25,2,1"), std::vector<std::string>{"m:6,200,25,2,1"});
    EXPECT_EQ(sim("sim:cb:storing:1"), "1");
}

// OK with nothing changed leaves the node's automatic restoring as the node has it, read or not: the
// page has no box the user could set it with.
TEST_F(BackupPage, OkLeavesTheAutomaticRestoringAsTheNodeHasIt) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "restoring read refused" : "restoring read");
        link.node().setValue("sim:cb:restoring:1", "2");
        if (refused) link.node().injectFault("m:6,200,25,1,0", sim::Fault::RefuseFunctional);
        failures = 0;
        CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
        show(page, [&](CCfgPropertySheet& s) { s.pressButton(fw::IdOk); });
        link.node().clearFaults();
        for (const char* write : {"m:6,200,25,1,1", "m:6,200,25,1,2"}) EXPECT_TRUE(sent(write).empty()) << write;
        EXPECT_EQ(sim("sim:cb:restoring:1"), "2");
        link.node().clearReceived();
    }
    failures = 0;  // the refused read was listed
}

// The restore waits 45 seconds for the unit; Cancel ends the wait early and the model is read again
// all the same, and the sheet's items are read afresh at their next activation.
TEST_F(BackupPage, RestoreWaitEndsOnCancelAndTheReadFollows) {
    link.node().setValue("sim:cb:ids:3", "1");
    CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
    show(page, [&](CCfgPropertySheet& s) {
        ASSERT_TRUE(page.isItemEnabled(CUnitCBSettingPage::kRestoreNow));
        link.node().clearReceived();
        clock->clock().setAutoAdvance(false);
        bool waiting = false;
        tesktest::ModalWatch<CPrgsDlg> cancel([&](CPrgsDlg& d) {
            // Time stands still: the run stops in its wait, where Cancel lands.
            for (int i = 0; i < 5000 && !waiting; ++i) {
                QApplication::processEvents();
                waiting = d.TextControl()->toPlainText().contains(QStringLiteral("Waiting after restore"));
                if (!waiting) QThread::msleep(1);
            }
            d.CancelButton()->click();
            clock->clock().setAutoAdvance(true);
        });
        ui.answerMessage(fw::IdYes);
        // The sleeps, not the clock: under load a wait on another thread can let the fake clock jump.
        const auto before = clock->clock().sleptMs();
        page.OnRestoreNow();
        EXPECT_TRUE(waiting);
        EXPECT_LT(clock->clock().sleptMs() - before, 45000);
        s.pressButton(fw::IdCancel);
    });
    const auto got = link.node().received();
    const auto restore = std::find(got.begin(), got.end(), "m:5,200,25,3");
    ASSERT_NE(restore, got.end());
    EXPECT_NE(std::find(restore, got.end(), "k:4,2,0"), got.end());
}

// The user cancels while the restore command waits on a node that stopped answering it: the action is
// still closed on the node, automatic storing switched on again as the node had it.
TEST_F(BackupPage, ACancelledRestoreStillClosesTheActionOnTheNode) {
    link.node().setValue("sim:cb:ids:3", "1");
    link.node().setValue("sim:cb:storing:1", "1");
    CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
    show(page, [&](CCfgPropertySheet& s) {
        ASSERT_TRUE(page.isItemEnabled(CUnitCBSettingPage::kRestoreNow));
        link.node().injectFault("m:5,200,25,3", sim::Fault::Silence);
        link.node().clearReceived();
        clock->clock().setAutoAdvance(false);
        tesktest::ModalWatch<CPrgsDlg> cancel([&](CPrgsDlg& d) {
            // Time stands still: the restore command waits for its answer, where Cancel lands.
            for (int i = 0; i < 30000 && sent("m:5,200,25,3").empty(); ++i) {
                QApplication::processEvents();
                QThread::msleep(1);
            }
            d.CancelButton()->click();
        });
        ui.answerMessage(fw::IdYes);
        page.OnRestoreNow();
        clock->clock().setAutoAdvance(true);
        link.node().clearFaults();
        EXPECT_EQ(cancel.count(), 1);
        s.pressButton(fw::IdCancel);
    });
    failures = 0;  // the cut restore is listed; the list is another test's
    const auto got = link.node().received();
    const auto restore = std::find(got.begin(), got.end(), "m:5,200,25,3");
    ASSERT_NE(restore, got.end());
    EXPECT_NE(std::find(got.begin(), restore, "m:6,200,25,2,2"), restore);
    EXPECT_NE(std::find(restore, got.end(), "m:6,200,25,2,1"), got.end());
    EXPECT_EQ(sim("sim:cb:storing:1"), "1");
}

// Restoring one unit's settings makes the items it may have changed unread; another page's edit the
// node has not got stays, marked, and the next read passes it by.
TEST_F(BackupPage, RestoreKeepsAnotherPagesUnsentEdit) {
    link.node().setValue("sim:cb:ids:3", "1");
    CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
    CCfgObject* edited = nullptr;
    ASSERT_EQ(actor.AddCfgObject(0, 1262, -1, -1, &edited), 0);  // the privilege timeout
    ASSERT_EQ(actor.AddCfgObject(0, 1261, -1, -1, nullptr), 0);
    show(page, [&](CCfgPropertySheet& s) {
        CQelProgressInfo sink;
        ASSERT_EQ(actor.ActRefresh(sink), 0);
        std::string was, now;
        const std::string unsent = edited->GetValueAsString(was) == "600" ? "900" : "600";
        edited->SetValueFromString(unsent);
        edited->SetAsModified();
        ui.answerMessage(fw::IdYes);
        page.OnRestoreNow();
        EXPECT_TRUE(actor.IsRefreshNeeded());
        EXPECT_TRUE(edited->IsModified());
        EXPECT_EQ(actor.ActRefresh(sink), 0);
        EXPECT_EQ(edited->GetValueAsString(now), unsent);
        EXPECT_TRUE(edited->IsModified());
        s.pressButton(fw::IdCancel);
    });
    CfgItemMarks::ClearEdit(*edited);
}

// The restore's re-read of every unit's name passes by a name the node has not got: it keeps the
// typed name and its mark, and OK sends it; a name nobody touched comes from the node.
TEST_F(BackupPage, RestoreRereadsOnlyTheUnitNamesNobodyEdited) {
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "edited name" : "untouched name");
        link.node().setValue("sim:cb:ids:3", "1");
        link.node().setValue("k:4,2,0", "Indoor before", kIndoorA);
        std::string type;
        app->GetNodePtr()->GetFeType(kIndoorA, type);
        CPrgsCfgActor names;
        names.m_pModel = app->GetModel();
        names.m_pLink = app->GetCommCore();
        CPrgs sheetRunner;
        sheetRunner.SetActor(&names);
        CCfgObject* name = nullptr;
        ASSERT_EQ(names.AddCfgObject(static_cast<int>(kIndoorA),
                                     static_cast<unsigned>(GetUnitNameItemId(kIndoorA, type)), -1, -1, &name),
                  0);
        CUnitCBSettingPage page(kIndoorA, "ORVU 19", &sheetRunner, &names);
        show(page, [&](CCfgPropertySheet& s) {
            CQelProgressInfo sink;
            ASSERT_EQ(names.ActRefresh(sink), 0);
            if (typed) {
                name->SetValueFromString("Typed unsent");
                name->SetAsModified();
            }
            // Somebody renames the unit on the node meanwhile.
            link.node().setValue("k:4,2,0", "Renamed on node", kIndoorA);
            ui.answerMessage(fw::IdYes);
            page.OnRestoreNow();
            std::string now;
            EXPECT_EQ(name->GetValueAsString(now), typed ? "Typed unsent" : "Renamed on node");
            EXPECT_EQ(name->IsModified(), typed);
            s.pressButton(fw::IdOk);
        });
        EXPECT_EQ(node("k:4,2,0", kIndoorA), typed ? "Typed unsent" : "Renamed on node");
        EXPECT_FALSE(name->IsModified());
    }
}

TEST_F(BackupPage, RestoreWithoutCancelWaitsTheFullTime) {
    link.node().setValue("sim:cb:ids:3", "1");
    CUnitCBSettingPage page(kIndoorA, "ORVU 19", &runner, &actor);
    show(page, [&](CCfgPropertySheet& s) {
        ui.answerMessage(fw::IdYes);
        const auto before = base::nowMs();
        page.OnRestoreNow();
        EXPECT_GE(base::nowMs() - before, 45000);
        s.pressButton(fw::IdCancel);
    });
    EXPECT_NE(sim("sim:cb:log").find("restore 1\n"), std::string::npos);
}

// ---- proxy ARP: feature 53 puts the page in the sheet, feature 70 lets it be changed

struct ProxyArpCase {
    const char* indoor;
    bool editable;
};

class ProxyArp : public PagesOnNode, public ::testing::WithParamInterface<ProxyArpCase> {
public:
    ProxyArp() : PagesOnNode("pelta_single", GetParam().indoor) {}
};

TEST_P(ProxyArp, CheckBoxFollowsTheSoftwareAndOkWritesOnlyWhenChanged) {
    ASSERT_TRUE(tesk::HasFeature(53, 0));
    EXPECT_EQ(tesk::HasFeature(70, 0), GetParam().editable);
    link.node().setValue("k:6,2,200,7,1,0", "2");
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        actAndClose(s, [&] {
            auto* page = find<OrvueProxyARP>(s);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->isItemEnabled(OrvueProxyARP::kEnable), GetParam().editable);
            if (GetParam().editable) {
                EXPECT_EQ(page->buttonState(OrvueProxyARP::kEnable), 0);
                page->checkButton(OrvueProxyARP::kEnable, 1);
            }
            s.pressButton(fw::IdOk);
        });
    });
    tesk::OpenNetworkSettingsSheet();
    EXPECT_EQ(watch.count(), 1);
    if (GetParam().editable) {
        EXPECT_EQ(sent("k:6,2,200,7,1,1,"), std::vector<std::string>{"k:6,2,200,7,1,1,1"});
        EXPECT_EQ(node("k:6,2,200,7,1,0"), "1");
    } else {
        EXPECT_TRUE(sent("k:6,2,200,7,1,1,").empty());
        EXPECT_EQ(node("k:6,2,200,7,1,0"), "2");
    }
}

// A node holding a Proxy ARP state outside On and Off: OK with nothing changed writes nothing, so the
// node keeps its own; a tick writes On, never a value the node would refuse.
TEST_P(ProxyArp, AStateOutsideTheChoicesIsNeverWrittenBack) {
    link.node().setValue("k:6,2,200,7,1,0", "3");
    for (const bool tick : {false, true}) {
        SCOPED_TRACE(tick ? "ticked" : "unchanged");
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                auto* page = find<OrvueProxyARP>(s);
                ASSERT_NE(page, nullptr);
                if (tick && GetParam().editable) page->checkButton(OrvueProxyARP::kEnable, 1);
                s.pressButton(fw::IdOk);
            });
        });
        tesk::OpenNetworkSettingsSheet();
        EXPECT_EQ(watch.count(), 1);
        for (const std::string& write : sent("k:6,2,200,7,1,1,")) EXPECT_EQ(write, "k:6,2,200,7,1,1,1");
        EXPECT_EQ(sent("k:6,2,200,7,1,1,").size(), tick && GetParam().editable ? 1u : 0u);
        EXPECT_EQ(node("k:6,2,200,7,1,0"), tick && GetParam().editable ? "1" : "3");
    }
}

INSTANTIATE_TEST_SUITE_P(Software, ProxyArp,
                         ::testing::Values(ProxyArpCase{"OVU190003 C0", false},
                                           ProxyArpCase{"OVU190003 C2", true}));

// ---- performance thresholds

class PerformanceOnNode : public PagesOnNode {
protected:
    // The thresholds page of a new opening: its own sheet actor and runner, so it reads the node again.
    struct Opening {
        explicit Opening(CTeskApp& app) {
            actor.m_pModel = app.GetModel();
            actor.m_pLink = app.GetCommCore();
            runner.SetActor(&actor);
        }
        CPrgsCfgActor actor;
        CPrgs runner;
        COrvuSettingPage2 page{kIndoorA, "ORVU 19", &runner, &actor};
    };
};

TEST_F(PerformanceOnNode, ThresholdChangedInItsDialogIsSentAndReadBack) {
    COrvuSettingPage2 page(kIndoorA, "ORVU 19", &runner, &actor);
    std::string name, before, after;
    show(page, [&](CCfgPropertySheet& s) {
        ASSERT_GT(page.BlockCount(), 0);
        QTreeWidget* list = page.List();
        ASSERT_GT(list->topLevelItemCount(), 0);
        EXPECT_FALSE(page.isItemEnabled(COrvuSettingPage2::kEdit));
        list->setCurrentItem(list->topLevelItem(0));
        list->topLevelItem(0)->setSelected(true);
        page.OnListClick();
        EXPECT_TRUE(page.isItemEnabled(COrvuSettingPage2::kEdit));
        name = fw::fromQ(list->topLevelItem(0)->text(0));
        before = fw::fromQ(list->topLevelItem(0)->text(1));
        // The threshold dialog: the item's next value.
        tesktest::ModalWatch<CChangeThresholdDlg> dialog([](CChangeThresholdDlg& d) {
            if (auto* combo = d.control<QComboBox>(CChangeThresholdDlg::kListValue);
                combo && combo->count() > 1) {
                combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
            } else {
                const auto v = d.itemInt(CChangeThresholdDlg::kValue);
                d.setItemText(CChangeThresholdDlg::kValue,
                              std::to_string(v ? (*v > 0 ? *v - 1 : *v + 1) : 1));
            }
            pressOk(d);
        });
        link.node().clearReceived();
        page.OnEdit();
        EXPECT_EQ(dialog.count(), 1);
        after = fw::fromQ(list->topLevelItem(0)->text(1));
        // Another block and back: the unsent value still shows.
        if (page.Blocks()->count() > 1) {
            page.Blocks()->setCurrentIndex(1);
            page.OnBlockChanged();
            page.Blocks()->setCurrentIndex(0);
            page.OnBlockChanged();
            EXPECT_EQ(fw::fromQ(page.List()->topLevelItem(0)->text(1)), after);
        }
        link.node().clearReceived();
        s.pressButton(fw::IdOk);
    });
    EXPECT_NE(before, after) << name;
    // Only the changed threshold was written.
    const auto writes = link.node().received();
    EXPECT_EQ(writes.size(), 1u) << ::testing::PrintToString(writes);
    // A fresh page reads the node again and shows the new value.
    Opening opening(*app);
    COrvuSettingPage2& fresh = opening.page;
    show(fresh, [&](CCfgPropertySheet& s) {
        EXPECT_EQ(fw::fromQ(fresh.List()->topLevelItem(0)->text(1)), after);
        s.pressButton(fw::IdCancel);
    });
}

// Thresholds whose re-read the node refuses keep the values an earlier opening read, each with the time
// of that read beside it.
TEST_F(PerformanceOnNode, ARefusedReReadShowsEachThresholdWithTheTimeOfTheReadItIsFrom) {
    std::vector<std::string> before;
    const std::int64_t opened = base::nowMs();
    {
        COrvuSettingPage2 page(kIndoorA, "ORVU 19", &runner, &actor);
        show(page, [&](CCfgPropertySheet& s) {
            for (int i = 0; i < page.List()->topLevelItemCount(); ++i)
                before.push_back(fw::fromQ(page.List()->topLevelItem(i)->text(1)));
            s.pressButton(fw::IdCancel);
        });
    }
    const std::int64_t closed = base::nowMs();
    ASSERT_FALSE(before.empty());
    clock->clock().advance(base::Millis(600000));
    link.node().injectFault("*", sim::Fault::RefuseFunctional);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    const tesktest::notread::Moment reopened;
    Opening opening(*app);
    COrvuSettingPage2& again = opening.page;
    show(again, [&](CCfgPropertySheet& s) {
        const std::set<std::string> notes = tesktest::notread::ReadTimeNotes(opened, closed, reopened);
        ASSERT_EQ(static_cast<std::size_t>(again.List()->topLevelItemCount()), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            const std::string shown = fw::fromQ(again.List()->topLevelItem(static_cast<int>(i))->text(1));
            bool dated = false;
            for (const std::string& note : notes) dated = dated || shown == before[i] + " (" + note + ")";
            EXPECT_TRUE(dated) << shown << " / " << before[i] << " (" << *notes.begin() << ")";
        }
        s.pressButton(fw::IdCancel);
    });
    EXPECT_GE(failures.count(), 1) << "the refused reads were not said";
    link.node().clearFaults();
}

}  // namespace

namespace {

// ---- AIS of an indoor unit whose software has it

struct AisCase {
    const char* profile;
    const char* indoor;
    unsigned mode;
    const char* first;
    const char* second;  // empty: no second group
    unsigned firstItemsUnit;
};

class IndoorAis : public PagesOnNode, public ::testing::WithParamInterface<AisCase> {
public:
    IndoorAis() : PagesOnNode(GetParam().profile, GetParam().indoor) {}

protected:
    void TearDown() override {
        EXPECT_TRUE(failed.empty()) << failed;
        PagesOnNode::TearDown();
    }
    std::string failed;
    tesktest::ModalWatch<CPrgsResultDlg> failureList{[this](CPrgsResultDlg& d) {
        for (int i = 0; d.List() && i < d.List()->topLevelItemCount(); ++i)
            failed +=
                fw::fromQ(d.List()->topLevelItem(i)->text(0) + " " + d.List()->topLevelItem(i)->text(1)) +
                "; ";
        d.endDialog(fw::IdOk);
    }};
};

TEST_P(IndoorAis, PageFollowsTheModeAndOkWritesTheChangedThreshold) {
    const AisCase& c = GetParam();
    ASSERT_TRUE(tesk::HasFeature(25, kIndoorA));
    ASSERT_EQ(tesk::OperatingMode(), c.mode);
    std::string chosen;
    {
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                auto* page = find<CfgOrvuSettingsAis>(s);
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(page->ActionItem(), 1486u);
                EXPECT_EQ(page->FirstItemsUnit(), c.firstItemsUnit);
                EXPECT_EQ(page->itemText(228), c.first);
                // The labels' mnemonics lead to their combos (a label without a buddy draws the '&').
                EXPECT_EQ(page->control<QLabel>(363)->buddy(), page->control<QWidget>(358));
                EXPECT_EQ(page->control<QLabel>(364)->buddy(), page->control<QWidget>(123));
                if (*c.second) {
                    EXPECT_EQ(page->itemText(229), c.second);
                } else {
                    EXPECT_EQ(page->SecondInterface(), -1);
                    EXPECT_FALSE(page->control<QWidget>(229)->isVisibleTo(page));
                }
                auto* threshold = page->control<QComboBox>(358);
                ASSERT_NE(threshold, nullptr);
                ASSERT_GT(threshold->count(), 1);
                threshold->setCurrentIndex((threshold->currentIndex() + 1) % threshold->count());
                chosen = fw::fromQ(threshold->currentText());
                link.node().clearReceived();
                s.pressButton(fw::IdOk);
            });
        });
        if (c.mode == 0) {
            OpenUnitSheetFor(kIndoorA);
        } else {
            // The protected pair's sheet: the page alone.
            CfgOrvuSettingsAis page(kIndoorA, "ORVU 19", &runner, &actor, 325);
            CCfgPropertySheet sheet;
            sheet.addPage(&page);
            sheet.doModal();
            sheet.removePage(&page);
        }
        EXPECT_EQ(watch.count(), 1);
    }
    // Only the changed threshold, on the unit that holds the first interface's items.
    const auto writes = sent("k:6,7,1,811,4,1,");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(link.node().received().size(), 1u) << ::testing::PrintToString(link.node().received());
    const std::string attr = writes[0].substr(std::string("k:6,7,1,811,4,1,").size());
    EXPECT_EQ(node("k:6,7,1,811,4,0", static_cast<int>(c.firstItemsUnit)), attr);
    // A fresh sheet reads the node and shows the new choice.
    std::string shown;
    tesktest::ModalWatch<CCfgPropertySheet> again([&](CCfgPropertySheet& s) {
        shown = fw::fromQ(find<CfgOrvuSettingsAis>(s)->control<QComboBox>(358)->currentText());
        s.pressButton(fw::IdCancel);
    });
    CPrgsCfgActor freshActor;
    freshActor.m_pModel = app->GetModel();
    freshActor.m_pLink = app->GetCommCore();
    CPrgs freshRunner;
    freshRunner.SetActor(&freshActor);
    CfgOrvuSettingsAis page(kIndoorA, "ORVU 19", &freshRunner, &freshActor, 325);
    for (auto* item : {page.BoundItem(357), page.BoundItem(358), page.BoundItem(123)})
        if (item) CfgItemMarks::ClearAll(*item);
    CCfgPropertySheet sheet;
    sheet.addPage(&page);
    sheet.doModal();
    sheet.removePage(&page);
    EXPECT_EQ(shown, chosen);
}

INSTANTIATE_TEST_SUITE_P(Modes, IndoorAis,
                         ::testing::Values(AisCase{"pelta_single", "OVU190003 C2", 0, "Tarvex 1", "Tarvex 2",
                                                   kIndoorA},
                                           AisCase{"pelta_units", "OVU190003 C2", 1, "Tarvex 1 && 2", "", 0},
                                           AisCase{"pelta_protected", "OVU190004 B4", 2,
                                                   "Tarvex 1 in IUA and IUB", "Tarvex 2", 0}));

}  // namespace

namespace {

// ---- the Ethernet plug-in: class of service takes over, the switch mode, the 2M window

struct CosCase {
    bool cosOn;
    int switchMode;  // index of 485: 0 channel separation, 1 full switch, 2 shared capacity
    bool modeEditable, sharingEditable, portSettingsEditable, buffersEditable;
};

class TormLocking : public PagesOnNode, public ::testing::WithParamInterface<CosCase> {
public:
    TormLocking() : PagesOnNode("pelta_units") {}
};

constexpr unsigned kTorm = 3;

TEST_P(TormLocking, ClassOfServiceAndTheSwitchModeLockTheirControls) {
    const CosCase& c = GetParam();
    ASSERT_TRUE(tesk::TormCosSupported(kTorm));
    link.node().setValue("k:6,200,21,0", c.cosOn ? "1" : "2", static_cast<int>(kTorm));
    link.node().setValue("k:6,5,3,200,1,0", std::to_string(c.switchMode + 1), static_cast<int>(kTorm));
    int shown = 0;
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        actAndClose(s, [&] {
            ++shown;
            auto* ethernet = find<TormEthernetSettings>(s);
            ASSERT_NE(ethernet, nullptr);
            for (int id : {483, 482, 300, 301})
                EXPECT_EQ(ethernet->isItemEnabled(id), c.portSettingsEditable) << id;
            auto* sw = find<TormSwitchSettings>(s);
            ASSERT_NE(sw, nullptr);
            EXPECT_EQ(sw->control<QComboBox>(485)->currentIndex(), c.switchMode);
            EXPECT_EQ(sw->isItemEnabled(485), c.modeEditable);
            EXPECT_EQ(sw->isItemEnabled(484), c.sharingEditable);
            EXPECT_EQ(sw->Slider()->isEnabled(), c.sharingEditable);
            auto* sio = find<TormSioSettings>(s);
            ASSERT_NE(sio, nullptr);
            for (int id : {332, 334}) EXPECT_EQ(sio->isItemEnabled(id), c.buffersEditable) << id;
            s.pressButton(fw::IdCancel);
        });
    });
    tesk::OpenUnitSettingsSheet(kTorm, "TORM");
    EXPECT_EQ(shown, 1);
}

INSTANTIATE_TEST_SUITE_P(CosAndMode, TormLocking,
                         ::testing::Values(CosCase{false, 2, true, true, true, true},
                                           CosCase{false, 1, true, false, true, true},
                                           CosCase{false, 0, true, false, true, true},
                                           CosCase{true, 2, false, false, false, false}));

// The program with the 2M cross-connection window open, or with a node file instead of a node.
class TormStateEnv : public tesk::CfgPageEnvironment {
public:
    int ConnectionState() override { return state ? state : tesk::CfgPageEnvironment::ConnectionState(); }
    bool IsCrossConnectionWindowOpen() override { return crossConnections; }
    int state = 0;
    bool crossConnections = false;
};

class TormWithEnv : public PagesOnNode {
public:
    explicit TormWithEnv(const char* profile = "pelta_units") : PagesOnNode(profile) {}

protected:
    void SetUp() override {
        PagesOnNode::SetUp();
        tesk::setCfgPageEnvironment(&env);
    }
    void TearDown() override {
        tesk::setCfgPageEnvironment(nullptr);
        PagesOnNode::TearDown();
    }
    CCfgList* item(unsigned unit, unsigned id, int sb) {
        return dynamic_cast<CCfgList*>(
            app->GetNodePtr()->SeekCfgObject(unit, id, static_cast<unsigned>(sb), static_cast<unsigned>(-1)));
    }
    TormStateEnv env;
};

TEST_F(TormWithEnv, OpenCrossConnectionWindowKeepsTheSioCapacitiesAsTheyAre) {
    env.crossConnections = true;
    link.node().setValue("k:6,5,4,200,1,0", "4", static_cast<int>(kTorm));
    TormSioSettings page(kTorm, &runner, &actor);
    show(page, [&](CCfgPropertySheet& s) {
        EXPECT_FALSE(page.isItemEnabled(331));
        EXPECT_FALSE(page.isItemEnabled(333));
        EXPECT_TRUE(page.control<QWidget>(502)->isVisibleTo(&page));
        EXPECT_EQ(page.control<QComboBox>(331)->currentIndex(), 2);  // "4 Mbit/s", as read
        s.pressButton(fw::IdOk);
    });
    EXPECT_TRUE(sent("k:6,5,4,200,1,1,").empty());
    EXPECT_EQ(node("k:6,5,4,200,1,0", static_cast<int>(kTorm)), "4");
}

// A protected pair of indoor units, each with an Ethernet plug-in in its slot 2.
class TormPair : public TormWithEnv {
public:
    TormPair() : TormWithEnv("pelta_protected_torm") {}
    static constexpr unsigned kTormA = 7, kTormB = 8;
};

TEST_F(TormPair, ConnectedThePagesEditTheActiveIndoorUnitsPlugIn) {
    ASSERT_EQ(tesk::OperatingMode(), 2u);
    ASSERT_NE(tesk::FindPartnerTorm(kTormA), nullptr);
    EXPECT_EQ(tesk::FindPartnerTorm(kTormA)->GetFeNumber(), kTormB);
    EXPECT_EQ(tesk::FindPartnerTorm(kTormB)->GetFeNumber(), kTormA);
    EXPECT_EQ(tesk::FindPartnerTorm(1), nullptr);
    // Indoor unit A is the active one.
    for (unsigned given : {kTormA, kTormB}) {
        TormEthernetSettings ethernet(given, &runner, &actor);
        TormSioSettings sio(given, &runner, &actor);
        TormSwitchSettings sw(given, &sio, &runner, &actor);
        EXPECT_EQ(ethernet.Unit(), kTormA) << given;
        EXPECT_EQ(sio.Unit(), kTormA) << given;
    }
}

TEST_F(TormPair, OfflineOkCopiesEveryChangeToThePartner) {
    env.state = 1;  // a node file: nothing goes to the node, the pair is kept in step here
    TormEthernetSettings ethernet(kTormB, &runner, &actor);
    TormSioSettings sio(kTormB, &runner, &actor);
    TormSwitchSettings sw(kTormB, &sio, &runner, &actor);
    ASSERT_EQ(ethernet.Unit(), kTormB);  // offline the given unit stays
    CCfgPropertySheet sheet;
    for (CCfgPropertyPage* p : std::initializer_list<CCfgPropertyPage*>{&ethernet, &sw, &sio})
        sheet.addPage(p);
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        s.setActivePage(&ethernet);
        auto* mode = ethernet.control<QComboBox>(480);
        mode->setCurrentIndex((mode->currentIndex() + 1) % mode->count());
        s.setActivePage(&sw);
        auto* swMode = sw.control<QComboBox>(485);
        swMode->setCurrentIndex((swMode->currentIndex() + 1) % swMode->count());
        sw.setItemText(441, "77");
        s.setActivePage(&sio);
        auto* buffer = sio.control<QComboBox>(332);
        buffer->setCurrentIndex((buffer->currentIndex() + 1) % buffer->count());
        s.pressButton(fw::IdOk);
    });
    sheet.doModal();
    for (CCfgPropertyPage* p : std::initializer_list<CCfgPropertyPage*>{&ethernet, &sw, &sio})
        sheet.removePage(p);
    ASSERT_EQ(watch.count(), 1);
    EXPECT_TRUE(sent("k:6,").empty());
    const struct {
        unsigned id;
        int sb;
    } copied[] = {{1554, 1}, {1555, 3}, {1558, 4}};
    for (const auto& c : copied) {
        CCfgList* own = item(kTormB, c.id, c.sb);
        CCfgList* partner = item(kTormA, c.id, c.sb);
        ASSERT_NE(own, nullptr) << c.id;
        ASSERT_NE(partner, nullptr) << c.id;
        EXPECT_EQ(partner->GetFenkAttr(), own->GetFenkAttr()) << c.id;
        EXPECT_TRUE(own->GetStatusBits() & CFG_STATUS_MODIFIED) << c.id;
        EXPECT_TRUE(partner->GetStatusBits() & CFG_STATUS_MODIFIED) << c.id;
    }
    auto* sharing =
        dynamic_cast<CCfgInt*>(app->GetNodePtr()->SeekCfgObject(kTormA, 1563, 3, static_cast<unsigned>(-1)));
    ASSERT_NE(sharing, nullptr);
    EXPECT_EQ(sharing->GetValue(), 77);
}

// A node file that lacks the partner's value (never read when it was saved) still gets the pair in step:
// the value entered is copied to the partner even when it equals the partner's starting value.
TEST_F(TormPair, OfflineOkCopiesToAPartnerWhoseValueTheFileLacks) {
    env.state = 1;
    auto* own = dynamic_cast<CCfgInt*>(app->GetNodePtr()->SeekCfgObject(kTormB, 1563, 3, static_cast<unsigned>(-1)));
    auto* partner = dynamic_cast<CCfgInt*>(app->GetNodePtr()->SeekCfgObject(kTormA, 1563, 3, static_cast<unsigned>(-1)));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(partner, nullptr);
    ASSERT_NE(own->GetValue(), 77);
    partner->SetValueFromString("77");
    partner->SetValueUnknown(true);
    ASSERT_TRUE(partner->HoldsNoNodeValue());
    TormSioSettings sio(kTormB, &runner, &actor);
    TormSwitchSettings sw(kTormB, &sio, &runner, &actor);
    CCfgPropertySheet sheet;
    for (CCfgPropertyPage* p : std::initializer_list<CCfgPropertyPage*>{&sw, &sio}) sheet.addPage(p);
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        s.setActivePage(&sw);
        sw.setItemText(441, "77");
        s.pressButton(fw::IdOk);
    });
    sheet.doModal();
    for (CCfgPropertyPage* p : std::initializer_list<CCfgPropertyPage*>{&sw, &sio}) sheet.removePage(p);
    ASSERT_EQ(watch.count(), 1);
    EXPECT_EQ(own->GetValue(), 77);
    EXPECT_TRUE(own->IsModified());
    EXPECT_EQ(partner->GetValue(), 77);
    EXPECT_TRUE(partner->IsModified());
    EXPECT_FALSE(partner->IsValueUnknown());
}

}  // namespace

namespace {

// ---- the 45-second wait after a unit restart ends on Cancel; the follow-up runs all the same

class RestartWait : public PagesOnNode, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        PagesOnNode::SetUp();
        tesk::nodeSettingsHooks().afterUnitRestart.push_back([this] { ++restarts; });
    }
    void TearDown() override {
        tesk::nodeSettingsHooks() = {};
        PagesOnNode::TearDown();
    }
    int restarts = 0;
};

TEST_P(RestartWait, CancelEndsTheWaitAndTheViewsStillComeBack) {
    const bool factoryDefaults = GetParam();
    clock->clock().setAutoAdvance(false);
    bool waiting = false;
    tesktest::ModalWatch<CPrgsDlg> cancel([&](CPrgsDlg& d) {
        // Time stands still: the run stops in its wait, where Cancel lands.
        for (int i = 0; i < 5000 && !waiting; ++i) {
            QApplication::processEvents();
            waiting = d.TextControl()->toPlainText().contains(QStringLiteral("Waiting after"));
            if (!waiting) QThread::msleep(1);
        }
        d.CancelButton()->click();
        clock->clock().setAutoAdvance(true);
    });
    ui.answerMessage(fw::IdYes);
    ui.answerMessage(fw::IdOk);  // "The wait was cancelled: ..."
    // The sleeps, not the clock: under load a wait on another thread can let the fake clock jump.
    const auto before = clock->clock().sleptMs();
    if (factoryDefaults) {
        CFactoryDefaults page(kIndoorA, "ORVU 19", &runner, &actor);
        page.OnRestoreFactoryDefaults();
    } else {
        COrvuSettingPageReset page(kIndoorA, "ORVU 19", &runner, &actor);
        page.OnSendReset();
    }
    EXPECT_TRUE(waiting);
    // Both roads say that the unit may still be restarting.
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text.rfind("The wait was cancelled: ", 0), 0u) << ui.messages().back().text;
    EXPECT_LT(clock->clock().sleptMs() - before, 45000);
    EXPECT_EQ(sent(factoryDefaults ? "m:5,200,25,5" : "m:11,2").size(), 1u);
    EXPECT_EQ(restarts, 1);
}

INSTANTIATE_TEST_SUITE_P(ResetAndFactoryDefaults, RestartWait, ::testing::Bool());

// ---- AIS of the TV plug-in: Tarvex 3, and Tarvex 4 only when the unit has that sub-block

class TvAis : public PagesOnNode {};

TEST_F(TvAis, ThirdTarvexOnTheUnitItself) {
    CQelNe* ne = app->GetNodePtr();
    unsigned tv = 0;
    for (unsigned u = 1; u < 64 && !tv; ++u)
        if (tesk::UnitTypeText(u) == "TV") tv = u;
    ASSERT_NE(tv, 0u);
    CfgOrvuSettingsAis page(tv, "TV", &runner, &actor, 325);
    EXPECT_EQ(page.FirstInterface(), 3);
    EXPECT_EQ(page.SecondInterface(), ne->FindFe(tv)->FindSb(4) ? 4 : -1);
    EXPECT_EQ(page.FirstItemsUnit(), tv);
    show(page, [&](CCfgPropertySheet& s) {
        EXPECT_EQ(page.itemText(228), "Tarvex 3");
        if (page.SecondInterface() == 4)
            EXPECT_EQ(page.itemText(229), "Tarvex 4");
        else
            EXPECT_FALSE(page.control<QWidget>(229)->isVisibleTo(&page));
        s.pressButton(fw::IdCancel);
    });
}

}  // namespace

namespace {

// ---- a refused write: listed by the item's name, and the node keeps its value

struct RefusalCase {
    const char* what;
    const char* command;  // the write the node refuses
    const char* itemName;
    const char* readKey;
    int unit;
    const char* initial;
};

class RefusedWrite : public PagesOnNode, public ::testing::WithParamInterface<RefusalCase> {
public:
    RefusedWrite() : PagesOnNode("pelta_single", "OVU190003 C2") {}
};

TEST_P(RefusedWrite, IsListedByNameAndTheNodeKeepsItsValue) {
    const RefusalCase& c = GetParam();
    link.node().setValue(c.readKey, c.initial, c.unit);
    link.node().injectFault(c.command, sim::Fault::RefuseIllegal);
    std::string listed;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        for (int i = 0; d.List() && i < d.List()->topLevelItemCount(); ++i)
            listed += fw::fromQ(d.List()->topLevelItem(i)->text(0)) + ";";
        d.endDialog(fw::IdOk);
    });
    const auto change = [&](CCfgPropertySheet& s) {
        if (std::string(c.what) == "proxy ARP") {
            auto* page = find<OrvueProxyARP>(s);
            ASSERT_NE(page, nullptr);
            page->checkButton(OrvueProxyARP::kEnable, page->buttonState(OrvueProxyARP::kEnable) ? 0 : 1);
        } else {
            auto* page = find<CfgOrvuSettingsAis>(s);
            ASSERT_NE(page, nullptr);
            auto* threshold = page->control<QComboBox>(358);
            threshold->setCurrentIndex((threshold->currentIndex() + 1) % threshold->count());
        }
        s.pressButton(fw::IdOk);
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    };
    {
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { change(s); }); });
        if (std::string(c.what) == "proxy ARP")
            tesk::OpenNetworkSettingsSheet();
        else
            tesk::OpenUnitSettingsSheet(kIndoorA, "ORVU 19");
        ASSERT_EQ(watch.count(), 1);
    }
    EXPECT_NE(listed.find(c.itemName), std::string::npos) << listed;
    EXPECT_EQ(node(c.readKey, c.unit), c.initial);
    EXPECT_EQ(sent(c.command).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Pages, RefusedWrite,
                         ::testing::Values(RefusalCase{"proxy ARP", "k:6,2,200,7,1,1,",
                                                       "OSPF Proxy ARP state", "k:6,2,200,7,1,0", 0, "2"},
                                           RefusalCase{"AIS", "k:6,7,1,811,4,1,", "AIS BER alarm threshold",
                                                       "k:6,7,1,811,4,0", static_cast<int>(kIndoorA), "4"}));

}  // namespace

namespace {

// ---- oscillator calibration: a status reply shorter than the full status is refused, not read

class CalibrationStatus : public PagesOnNode {};

TEST_F(CalibrationStatus, ShortStatusIsReportedAndNoValueIsTakenFromIt) {
    link.node().setValue("sim:osc:short", "6", static_cast<int>(kIndoorA));  // value byte, no original
    OscillatorCalibrationStartPage start;
    OscillatorCalibrationCalibratePage calibrate;
    start.SetCalibratePage(&calibrate);
    start.onSetActive();
    ASSERT_EQ(start.onWizardNext(), 0);
    calibrate.setItemText(OscillatorCalibrationCalibratePage::kOriginal, "");
    ui.answerMessage(fw::IdOk);
    calibrate.onSetActive();
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(calibrate.itemText(OscillatorCalibrationCalibratePage::kOriginal), "");
    // The full status is read as before.
    link.node().setValue("sim:osc:short", "", static_cast<int>(kIndoorA));
    calibrate.onSetActive();
    EXPECT_EQ(calibrate.itemText(OscillatorCalibrationCalibratePage::kOriginal), "128");
    calibrate.onCancel();
}

}  // namespace
