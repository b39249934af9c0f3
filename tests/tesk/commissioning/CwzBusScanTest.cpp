// The bus-scan page on the connected simulated node: the ticked buses are powered, the node's
// equipment is read again until their outdoor units answer or the time runs out, and Next powers
// the empty buses off and installs what was found.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "commissioning/CwzBusScan.h"
#include "commissioning/CwzSheet.h"
#include "nodesim/src/SimNode.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ActAndClose.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/Shots.h"
#include "tesk/commissioning/CwzFinish.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

using tesk::cwz::CwzBusTable;
using tesktest::ModalWatch;

TEST(CwzBusTable, BusesOfTheSecondIndoorUnitHaveBitsOfTheirOwn) {
    CwzBusTable t;
    t.ApplyUnit(1, "ORVU 19", "IUA", false);
    t.ApplyUnit(5, "ORVU 19", "IUB", false);
    ASSERT_EQ(t.Count(), 4);
    EXPECT_EQ(t[2].label, "IUB - Tarvex 1");
    EXPECT_EQ(t[2].unit, 5);
    EXPECT_EQ(t[2].bus, 1);
    unsigned all = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all & t[i].bit, 0u) << i;
        all |= t[i].bit;
    }
    // A unit on IU A's first bus marks that bus only.
    const unsigned found = t.FoundBits(all, [](const std::string& key) { return key == "16"; });
    EXPECT_EQ(t[2].posKey, "26");
    EXPECT_EQ(found, t[0].bit);
}

TEST(CwzBusTable, MoreThanFourBusesAreCutInWalkOrder) {
    CwzBusTable t;
    t.ApplyUnit(1, "ORVU 19", "IUA", false);
    t.ApplyUnit(2, "TV", "SLOT3A", true);
    t.ApplyUnit(3, "ZentriVantor", "OU3A", false);
    t.ApplyUnit(4, "ORVU 19", "IUB", false);
    ASSERT_EQ(t.Count(), 4);
    const char* labels[] = {"IUA - Tarvex 1", "IUA - Tarvex 2", "IUA - Tarvex 3", "IUA - Tarvex 4"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t[i].label, labels[i]);
    EXPECT_EQ(t[2].unit, 2);
    EXPECT_EQ(t[2].bus, 3);
    EXPECT_TRUE(t[2].present);
    EXPECT_FALSE(t[3].present);
    // A TRESK node's two buses; other units give none.
    CwzBusTable tresk;
    tresk.ApplyUnit(1, "TRESK", "IU", false);
    tresk.ApplyUnit(2, "AUX", "SLOT1A", false);
    ASSERT_EQ(tresk.Count(), 2);
    EXPECT_EQ(tresk[1].ouSlot, "OU2");
}

void tickAndStart(CCwzPage015& p, std::initializer_list<int> buses) {
    for (int i : buses) p.control<QCheckBox>(CCwzPage015::kBoxes[i])->click();
    p.startTimer = [](unsigned id, int) { return id; };
    p.control<QPushButton>(CCwzPage015::kStart)->click();
}

// The demo node: IU A with both radios and the bus plug-in unit in slot 3A.
class CwzBusScanFlow : public tesktest::NodeSettingsFlow {
protected:
    CwzBusScanFlow() : NodeSettingsFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        // The second radio is gone: its bus is free. A radio waits on the plug-in unit's first bus.
        std::vector<sim::Unit> units = link.node().units();
        units.erase(
            std::remove_if(units.begin(), units.end(), [](const sim::Unit& u) { return u.position == "17"; }),
            units.end());
        link.node().setUnits(units);
        link.node().setValue("sim:bus-unit:3", "ZentriVantor|ZVR300102 C0", 2);
        // The equipment view reads the units in again after they are installed.
        tesk::installEquipmentWindow();
        connectNode();
        tesk::installCommissioningWizard();
    }
    int commission(const std::function<void(CCwzPropertySheet&)>& act) {
        ModalWatch<CCwzPropertySheet> watch(
            [&](CCwzPropertySheet& s) { tesktest::actAndClose(s, [&] { act(s); }); });
        app->GetMainFrame()->runCommand(32089);
        return watch.count();
    }
    static std::string status(CCwzPage015* p, int i) {
        return p->control<QLineEdit>(CCwzPage015::kStatus[i])->text().toStdString();
    }
    static void tick(CCwzPage015* p, int i) { p->control<QCheckBox>(CCwzPage015::kBoxes[i])->click(); }
    static QPushButton* start(CCwzPage015* p) { return p->control<QPushButton>(CCwzPage015::kStart); }
    // From the welcome page to the bus scan, the bus ticked and its scan run to its end; null when the
    // scan page did not show.
    static CCwzPage015* scanToEnd(CCwzPropertySheet& s, int bus) {
        if (!s.pressButton(fw::IdWizNext) || s.activePage() != s.BusScan()) return nullptr;
        CCwzPage015* p = s.BusScan();
        tick(p, bus);
        p->startTimer = [](unsigned id, int) { return id; };
        start(p)->click();
        for (int t = 0; t <= CCwzPage015::kCountdown && p->Scanning(); ++t) p->onTimer(CCwzPage015::kTimer);
        return p;
    }
};

TEST_F(CwzBusScanFlow, APartialFindReportsUnitNotFoundAndStillInstalls) {
    std::vector<std::string> labels;
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage015* p = s.BusScan();
        ASSERT_EQ(s.activePage(), p);
        for (int i = 0; i < p->Buses().Count(); ++i) labels.push_back(p->Buses()[i].label);
        ASSERT_GE(p->Buses().Count(), 3);
        // The bus whose radio the node has is found already and stays as it is.
        EXPECT_FALSE(p->isItemEnabled(CCwzPage015::kBoxes[0]));
        EXPECT_EQ(status(p, 0), "Outdoor unit found");
        EXPECT_FALSE(start(p)->isEnabled());
        tick(p, 1);
        tick(p, 2);
        EXPECT_TRUE(start(p)->isEnabled());
        p->startTimer = [](unsigned id, int) { return id; };
        start(p)->click();
        EXPECT_TRUE(p->Scanning());
        EXPECT_EQ(start(p)->text().toStdString(), "&Cancel");
        EXPECT_FALSE(s.button(fw::IdWizNext)->isEnabled());
        EXPECT_EQ(status(p, 2), "Outdoor unit found");
        EXPECT_EQ(status(p, 1), "Searching...");
        // Back and Next are refused while scanning.
        EXPECT_EQ(p->onWizardNext(), fw::kStay);
        for (int tickNo = 1; tickNo <= 18; ++tickNo) {
            p->onTimer(CCwzPage015::kTimer);
            ASSERT_TRUE(p->Scanning()) << tickNo;
            EXPECT_EQ(status(p, 1), "Searching...");
        }
        p->onTimer(CCwzPage015::kTimer);
        EXPECT_FALSE(p->Scanning());
        EXPECT_EQ(status(p, 1), "Unit not found");
        EXPECT_EQ(status(p, 2), "Outdoor unit found");
        EXPECT_EQ(start(p)->text().toStdString(), "&Start");
        EXPECT_TRUE(s.button(fw::IdWizNext)->isEnabled());
        EXPECT_TRUE(p->isItemEnabled(CCwzPage015::kBoxes[1]));
        link.node().clearReceived();
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.Identification());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(labels[0], "IUA - Tarvex 1");
    EXPECT_EQ(labels[2], "IUA - Tarvex 3");
    // Only the empty bus went off; the unit found was installed.
    EXPECT_EQ(sent("m:6,5,2,200,2,2").size(), 1u);
    EXPECT_TRUE(sent("m:6,5,1,200,2,2").empty());
    EXPECT_TRUE(sent("m:6,5,3,200,2,2").empty());
    EXPECT_FALSE(sent("m:6,2,2,1").empty());
    bool installed = false;
    for (const auto& u : link.node().units())
        if (u.position == "131") installed = u.installed && u.present;
    EXPECT_TRUE(installed);
    EXPECT_EQ(link.node().value("k:6,5,3,200,2", 2).value_or(""), "1");
    EXPECT_EQ(link.node().value("k:6,5,2,200,2", 1).value_or(""), "2");
    // The program's model lists the new unit as installed.
    bool inModel = false;
    EXPECT_GE(app->GetNodePtr()->IsInstalledUnit(inModel, "131", app->GetNodePtr()->GetPresentRecords()), 0);
    EXPECT_TRUE(inModel);
    std::string type;
    EXPECT_GE(app->GetNodePtr()->GetFeType(4, type), 0);
    EXPECT_EQ(type, "ZentriVantor");
}

// A setting the node refuses at every read of its units is said once in the walk: at the wizard's read
// of the node, not again at each scan's rebuild nor at the install of the unit found.
TEST_F(CwzBusScanFlow, ARefusedSettingIsSaidOnceThroughTheScanAndTheInstall) {
    std::vector<std::string> said;
    ui.onMessage([&](const fw::MessageRequest& r) {
        said.push_back(r.text);
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
    });
    link.node().injectFault("k:4,6,0", sim::Fault::RefuseIllegal);
    // The identification page lists its own refused read.
    ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    commission([&](CCwzPropertySheet& s) {
        CCwzPage015* p = scanToEnd(s, 2);
        ASSERT_NE(p, nullptr);
        ASSERT_FALSE(p->Scanning());
        EXPECT_EQ(status(p, 2), "Outdoor unit found");
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.Identification());
        s.pressButton(fw::IdCancel);
    });
    link.node().clearFaults();
    ui.onMessage({});
    const auto times = std::count_if(said.begin(), said.end(), [](const std::string& t) {
        return t.find("They show as not read") != std::string::npos &&
               t.find("Site name") != std::string::npos;
    });
    EXPECT_EQ(times, 1) << ::testing::PrintToString(said);
}

// The unit found is installed on Next with the wizard's quiet Send Install All. Its Cancel, while the
// node does not answer, ends that Next: the user is asked whether to read the node's equipment again
// (quiet asks too), No leaves the picture said to be unsure in the status bar, nothing more goes to the
// node (no status read) and the page stays; the next Next installs and goes on.
TEST_F(CwzBusScanFlow, ACancelledInstallOnNextAsksKeepsThePageAndSaysThePictureIsUnsure) {
    std::vector<std::string> afterCancel;
    std::string note;
    int cancelled = 0;
    commission([&](CCwzPropertySheet& s) {
        CCwzPage015* p = scanToEnd(s, 2);
        ASSERT_NE(p, nullptr);
        ASSERT_FALSE(p->Scanning());
        ASSERT_EQ(status(p, 2), "Outdoor unit found");
        link.node().injectFault("m:6,2,2,1", sim::Fault::Silence);
        // Time stands until the Cancel: the send waits for the silent node until then.
        clock->clock().setAutoAdvance(false);
        QTimer poke;
        poke.setInterval(2);
        QObject::connect(&poke, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = dynamic_cast<CPrgsDlg*>(w);
                if (cancelled || !d || !d->isVisible() || !d->CancelButton()->isEnabled()) continue;
                if (sent("m:6,2,2,1").empty()) continue;
                ++cancelled;
                link.node().clearReceived();
                d->CancelButton()->click();
                clock->clock().setAutoAdvance(true);
            }
        });
        poke.start();
        ui.answerMessage(fw::IdNo);
        EXPECT_TRUE(s.pressButton(fw::IdWizNext));
        poke.stop();
        clock->clock().setAutoAdvance(true);
        afterCancel = link.node().received();
        note = app->GetMainFrame()->statusBar()->currentMessage().toStdString();
        EXPECT_EQ(s.activePage(), p);
        link.node().clearFaults();
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.Identification());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(afterCancel.empty()) << ::testing::PrintToString(afterCancel);
    ASSERT_FALSE(ui.messages().empty());
    bool asked = false;
    for (const auto& m : ui.messages())
        asked = asked || m.text.find("Read the node's equipment again now?") != std::string::npos;
    EXPECT_TRUE(asked);
    EXPECT_NE(note.find("may no longer match the node"), std::string::npos) << note;
    // The second Next installed the unit and read the picture again: the note is gone.
    EXPECT_EQ(app->GetMainFrame()->statusBar()->currentMessage().toStdString().find("may no longer match"),
              std::string::npos);
}

TEST_F(CwzBusScanFlow, ATimerThatCannotStartLeavesThePageUsable) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage015* p = s.BusScan();
        ASSERT_EQ(s.activePage(), p);
        tick(p, 1);
        p->startTimer = [](unsigned, int) { return 0u; };
        ui.clear();
        ui.answerMessage(fw::IdOk);
        start(p)->click();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "There is no way to create the timer.");
        EXPECT_FALSE(p->Scanning());
        EXPECT_EQ(start(p)->text().toStdString(), "&Start");
        EXPECT_TRUE(s.button(fw::IdWizNext)->isEnabled());
        EXPECT_TRUE(s.button(fw::IdCancel)->isEnabled());
        EXPECT_TRUE(p->isItemEnabled(CCwzPage015::kBoxes[1]));
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.Identification());
        s.pressButton(fw::IdCancel);
    });
}

// A bus the node will not power is said to be refused, with the node's reason, and never reported
// as a unit not found; the other ticked bus is searched as usual (the timer is driven by hand).
TEST_F(CwzBusScanFlow, ARefusedPowerOnIsSaidWithTheReasonAndNotTakenForAMissingUnit) {
    link.node().injectFault("m:6,5,2,200,2,1", sim::Fault::RefuseFunctional);
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage015* p = s.BusScan();
        ASSERT_EQ(s.activePage(), p);
        tick(p, 1);
        tick(p, 2);
        p->startTimer = [](unsigned id, int) { return id; };
        ui.clear();
        ui.answerMessage(fw::IdOk);
        start(p)->click();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(
            ui.messages()[0].text,
            "The node refused to switch on the power of these Tarvexes, so their outdoor units cannot be "
            "searched for:\nIUA - Tarvex 2: functional error");
        EXPECT_EQ(status(p, 1), "Power refused by the node");
        EXPECT_TRUE(p->Scanning());  // the plug-in bus is searched
        for (int tickNo = 0; tickNo <= CCwzPage015::kCountdown && p->Scanning(); ++tickNo)
            p->onTimer(CCwzPage015::kTimer);
        EXPECT_FALSE(p->Scanning());
        EXPECT_EQ(status(p, 1), "Power refused by the node");
        EXPECT_EQ(status(p, 2), "Outdoor unit found");
        s.pressButton(fw::IdCancel);
    });
    // The refused bus was not switched to its operation mode.
    EXPECT_TRUE(sent("m:6,5,2,200,1,2").empty());
}

// With only refused buses ticked no search starts: there is nothing that could answer.
TEST_F(CwzBusScanFlow, WhenEveryTickedBusIsRefusedNoSearchStarts) {
    link.node().injectFault("m:6,5,2,200,2,1", sim::Fault::RefuseIllegal);
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage015* p = s.BusScan();
        tick(p, 1);
        p->startTimer = [](unsigned id, int) { return id; };
        ui.clear();
        ui.answerMessage(fw::IdOk);
        start(p)->click();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_NE(ui.messages()[0].text.find("IUA - Tarvex 2: illegal command"), std::string::npos);
        EXPECT_FALSE(p->Scanning());
        EXPECT_EQ(status(p, 1), "Power refused by the node");
        EXPECT_TRUE(s.button(fw::IdWizNext)->isEnabled());
        s.pressButton(fw::IdCancel);
    });
}

// A power-on that got no answer (the node silent, or its answer lost) is said as such, never as the
// node's refusal: the bus may be powered, and it goes off when the page is left.
TEST_F(CwzBusScanFlow, AnUnansweredPowerOnIsSaidAsNoAnswer) {
    for (sim::Fault fault : {sim::Fault::Silence, sim::Fault::AnswerLost}) {
        SCOPED_TRACE(fault == sim::Fault::Silence ? "silent" : "answer lost");
        link.node().clearFaults();
        link.node().injectFault("m:6,5,2,200,2,1", fault);
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
        commission([&](CCwzPropertySheet& s) {
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            CCwzPage015* p = s.BusScan();
            ASSERT_EQ(s.activePage(), p);
            ui.clear();
            tickAndStart(*p, {1});
            link.node().clearFaults();
            // A failure here still leaves by the Cancel below.
            EXPECT_EQ(ui.messages().size(), 1u);
            const std::string said = ui.messages().empty() ? std::string() : ui.messages()[0].text;
            EXPECT_EQ(said.find("refused"), std::string::npos) << said;
            EXPECT_NE(said.find("did not answer when the power of these Tarvexes was switched on"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("IUA - Tarvex 2"), std::string::npos) << said;
            EXPECT_NE(said.find("switched off when you leave this page"), std::string::npos) << said;
            EXPECT_EQ(status(p, 1), "No answer from the node");
            EXPECT_FALSE(p->Scanning());
            link.node().clearReceived();
            s.pressButton(fw::IdCancel);
        });
        EXPECT_EQ(sent("m:6,5,2,200,2,2").size(), 1u) << ::testing::PrintToString(link.node().received());
        if (fault == sim::Fault::AnswerLost) {
            EXPECT_EQ(link.node().value("k:6,5,2,200,2", 1).value_or(""), "2");
        }
    }
}

// Next powers the empty buses off; a refusal says which bus stays powered and why.
// Next switches off only the buses the page powered for its scan: an empty bus the node keeps powered
// by its own setting, and one the user never scanned, are left as the node has them.
TEST_F(CwzBusScanFlow, NextLeavesThePowerOfBusesThePageDidNotPowerAsTheNodeHasIt) {
    link.node().setValue("k:6,5,2,200,2", "1", 1);  // the empty second bus is powered
    const auto before = link.node().allValues();
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.BusScan());
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.Identification());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_TRUE(sent("m:6,5,").empty()) << ::testing::PrintToString(sent("m:6,5,"));
    EXPECT_EQ(link.node().value("k:6,5,2,200,2", 1).value_or(""), "1");
    EXPECT_EQ(link.node().allValues(), before);
}

// Every page through to the summary, sent, and the wizard finished.
void finish(CCwzPropertySheet& s) {
    for (int i = 0; i < 24 && s.activePage()->dialogId() != 517; ++i)
        if (!s.pressButton(fw::IdWizNext)) break;
    ASSERT_EQ(s.activePage()->dialogId(), 517);
    ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { d.findChild<QPushButton*>("yes")->click(); });
    s.pressButton(fw::IdWizNext);
    ASSERT_EQ(yes.count(), 1);
    cwztest::finishFromMonitor(s);
}

// The bus the node kept powered at Next goes off with the wizard's end, by Cancel or by Finish.
TEST_F(CwzBusScanFlow, ARefusedPowerOffAtNextIsSaidAndTriedAgainAtTheEnd) {
    for (const bool finishing : {false, true}) {
        SCOPED_TRACE(finishing ? "Finish" : "Cancel");
        link.node().clearFaults();
        link.node().injectFault("m:6,5,2,200,2,2", sim::Fault::RefuseIllegal);
        commission([&](CCwzPropertySheet& s) {
            // The bus is powered for a scan that finds nothing on it.
            CCwzPage015* p = scanToEnd(s, 1);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(status(p, 1), "Unit not found");
            ui.clear();
            ui.answerMessage(fw::IdOk);
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text,
                      "The node refused to switch off the power of these Tarvexes; they stay powered:\n"
                      "IUA - Tarvex 2: illegal command");
            EXPECT_EQ(s.activePage(), s.Identification());
            link.node().clearFaults();
            if (!finishing) {
                s.pressButton(fw::IdCancel);
                return;
            }
            finish(s);
        });
        EXPECT_EQ(link.node().value("k:6,5,2,200,2", 1).value_or(""), "2");
    }
}

// Without the node's protection the plug-in's fourth Tarvex is not known: it is not listed, its power
// is not switched at Next, no page offers it, and the page says why.
TEST_F(CwzBusScanFlow, AnUnreadProtectionLeavesThePlugInsFourthTarvexAloneAndSaysSo) {
    link.node().injectFault("k:6,5,72,200,2,0", sim::Fault::RefuseFunctional);
    std::vector<std::string> said;
    ui.onMessage([&said](const fw::MessageRequest& r) {
        said.push_back(r.text);
        return fw::IdOk;
    });
    ModalWatch<CPrgsResultDlg> results([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage015* p = s.BusScan();
        ASSERT_EQ(s.activePage(), p);
        EXPECT_TRUE(p->FourthBusUnknown());
        for (int i = 0; i < p->Buses().Count(); ++i) EXPECT_NE(p->Buses()[i].bus, 4) << p->Buses()[i].label;
        EXPECT_FALSE(p->control<QCheckBox>(CCwzPage015::kBoxes[3])->isVisible());
        EXPECT_TRUE(p->control<QWidget>(CCwzPage015::kFourthBusNote)->isVisible());
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        for (int i = 0; i < 24 && s.activePage()->dialogId() != 517; ++i)
            if (!s.pressButton(fw::IdWizNext)) break;
        ASSERT_EQ(s.activePage(), s.Summary());
        const std::string summary = s.BuildSummaryText();
        EXPECT_EQ(summary.find("Tarvex 4"), std::string::npos) << summary;
        s.pressButton(fw::IdCancel);
    });
    EXPECT_TRUE(sent("m:6,5,4,200,2,2").empty());
}

// A node that falls silent once the bus is powered is said to be silent: its buses are marked so and
// the scan ends, instead of twenty unanswered reads that end in "Unit not found".
TEST_F(CwzBusScanFlow, ANodeSilentAfterPoweringTheBusIsSaidSilentNotUnitNotFound) {
    std::vector<std::string> said;
    ui.onMessage([&said](const fw::MessageRequest& r) {
        said.push_back(r.text);
        return fw::IdOk;
    });
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage015* p = s.BusScan();
        ASSERT_EQ(s.activePage(), p);
        tick(p, 1);
        p->startTimer = [](unsigned id, int) { return id; };
        start(p)->click();
        ASSERT_TRUE(p->Scanning());
        link.node().injectFault("*", sim::Fault::Silence);
        link.node().clearReceived();
        // The first read left unanswered ends the scan: no further read waits for the node.
        p->onTimer(CCwzPage015::kTimer);
        EXPECT_FALSE(p->Scanning());
        for (int tickNo = 0; tickNo < CCwzPage015::kCountdown && p->Scanning(); ++tickNo)
            p->onTimer(CCwzPage015::kTimer);
        EXPECT_EQ(status(p, 1), "No answer from the node");
        EXPECT_TRUE(s.button(fw::IdWizNext)->isEnabled());
        link.node().clearFaults();
        s.pressButton(fw::IdCancel);
    });
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& t) {
        return t.find("did not answer while its Tarvexes were scanned") != std::string::npos;
    })) << ::testing::PrintToString(said);
}

// A scan pass whose equipment read or unit version read the node refuses ends the scan and says what
// the node refused and why: its buses are marked refused, never as a node that did not answer.
TEST_F(CwzBusScanFlow, ARefusedReadDuringTheScanIsSaidWithTheNodesReason) {
    const struct {
        const char* command;
        sim::Fault fault;
        const char* said;
    } refusals[] = {
        {"k:6,2,1,1", sim::Fault::RefuseIllegal,
         "Whether outdoor units are on the Tarvexes is not known: the node refused to give its equipment "
         "structure (illegal command).\n\nPress Start to scan again."},
        {"k:4,20,5", sim::Fault::RefuseFunctional,
         "Whether outdoor units are on the Tarvexes is not known: the node refused to give these settings:\n"
         "ORVU 19 1: software version (functional error)\n\nPress Start to scan again."},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.command);
        std::vector<std::string> said;
        ui.onMessage([&said](const fw::MessageRequest& r) {
            said.push_back(r.text);
            return fw::IdOk;
        });
        commission([&](CCwzPropertySheet& s) {
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            CCwzPage015* p = s.BusScan();
            ASSERT_EQ(s.activePage(), p);
            tickAndStart(*p, {1});
            ASSERT_TRUE(p->Scanning());
            said.clear();
            link.node().injectFault(refusal.command, refusal.fault);
            p->onTimer(CCwzPage015::kTimer);
            link.node().clearFaults();
            EXPECT_FALSE(p->Scanning());
            EXPECT_EQ(status(p, 1), "Read refused by the node");
            tesktest::shoot(s, "bus-scan-read-refused.png");
            EXPECT_TRUE(s.button(fw::IdWizNext)->isEnabled());
            EXPECT_EQ(said, std::vector<std::string>{refusal.said});
            s.pressButton(fw::IdCancel);
        });
    }
}

// Each wait of the bus scan on a silent node has a working Cancel, and one Cancel ends the whole step:
// no further read, power switch or scan follows it.
struct BusScanWait {
    const char* name;
    // Brings the page to the wait while the node answers.
    void (*before)(CCwzPage015& p);
    // Runs the wait; the node is silent.
    void (*wait)(CCwzPage015& p);
    // What the page shows of the bus after the Cancel.
    const char* status;
};

void PrintTo(const BusScanWait& w, std::ostream* os) {
    *os << w.name;
}

const BusScanWait kBusScanWaits[] = {
    {"ReadDuringTheScan",
     [](CCwzPage015& p) {
         tickAndStart(p, {1});
         ASSERT_TRUE(p.Scanning());
     },
     [](CCwzPage015& p) { p.onTimer(CCwzPage015::kTimer); }, "Search cancelled"},
    {"PowerOnAtStart", [](CCwzPage015&) {},
     [](CCwzPage015& p) {
         tickAndStart(p, {1, 2});
     },
     ""},
};

class CwzBusScanCancel : public CwzBusScanFlow, public ::testing::WithParamInterface<BusScanWait> {};

TEST_P(CwzBusScanCancel, OneCancelEndsTheWaitAndTheScan) {
    const BusScanWait& w = GetParam();
    std::vector<std::string> afterCancel;
    int pressed = 0;
    bool gaveUp = false;
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage015* p = s.BusScan();
        ASSERT_EQ(s.activePage(), p);
        ASSERT_NO_FATAL_FAILURE(w.before(*p));
        link.node().injectFault("*", sim::Fault::Silence);
        link.node().clearReceived();
        {
            tesktest::CancelWhenOffered cancel(clock->clock(),
                                               [&] { return !link.node().received().empty(); });
            w.wait(*p);
            pressed = cancel.pressed;
            gaveUp = cancel.gaveUp;
        }
        EXPECT_FALSE(p->Scanning());
        EXPECT_EQ(status(p, 1), w.status);
        EXPECT_TRUE(s.button(fw::IdWizNext)->isEnabled());
        EXPECT_TRUE(s.button(fw::IdCancel)->isEnabled());
        afterCancel = link.node().received();
        link.node().clearFaults();
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(gaveUp) << w.name << ": no Cancel was offered";
    // The one command the Cancel ended, and nothing after it (no second bus, no further read).
    EXPECT_LE(afterCancel.size(), 1u) << ::testing::PrintToString(afterCancel);
}

INSTANTIATE_TEST_SUITE_P(Waits, CwzBusScanCancel, ::testing::ValuesIn(kBusScanWaits),
                         [](const ::testing::TestParamInfo<BusScanWait>& i) {
                             return std::string(i.param.name);
                         });

// A bus powered for the scan on which no unit was found goes off on every road that leaves the page,
// also after a power-on whose answer was lost; one the node powered before the scan stays on. A bus
// whose power the node did not give (refused or unanswered) is switched on only when the user agrees,
// and never switched off: the node may have had it on.
struct BusScanLeaving {
    const char* name;
    bool answerLost;
    bool poweredBefore;
    void (*leave)(CCwzPropertySheet& s);
    // The node's answer to the read of the bus's power; none: it gives the power.
    std::optional<sim::Fault> powerRead = std::nullopt;
    // The user's answer to the offer to power a bus whose power was not read.
    bool agree = false;
};

void PrintTo(const BusScanLeaving& l, std::ostream* os) {
    *os << l.name;
}

void backAndCancel(CCwzPropertySheet& s) {
    ASSERT_TRUE(s.pressButton(fw::IdWizBack));
    EXPECT_EQ(s.activePage(), s.Welcome());
    s.pressButton(fw::IdCancel);
}

void nextAndCancel(CCwzPropertySheet& s) {
    ASSERT_TRUE(s.pressButton(fw::IdWizNext));
    EXPECT_EQ(s.activePage(), s.Identification());
    s.pressButton(fw::IdCancel);
}

void cancel(CCwzPropertySheet& s) {
    s.pressButton(fw::IdCancel);
}

void closeBox(CCwzPropertySheet& s) {
    s.close();
}

const BusScanLeaving kBusScanLeavings[] = {
    {"Back", false, false, backAndCancel},
    {"Next", false, false, nextAndCancel},
    {"Cancel", false, false, cancel},
    {"CloseBox", false, false, closeBox},
    {"Finish", false, false, finish},
    {"CancelAfterALostPowerOnAnswer", true, false, cancel},
    {"PoweredBefore_Back", false, true, backAndCancel},
    {"PoweredBefore_Next", false, true, nextAndCancel},
    {"PoweredBefore_Cancel", false, true, cancel},
    {"PoweredBefore_CloseBox", false, true, closeBox},
    {"PowerReadRefused_Back", false, true, backAndCancel, sim::Fault::RefuseIllegal, true},
    {"PowerReadRefused_Next", false, true, nextAndCancel, sim::Fault::RefuseIllegal, true},
    {"PowerReadFunctionalError_Cancel", false, true, cancel, sim::Fault::RefuseFunctional, true},
    {"PowerReadFunctionalError_CloseBox", false, true, closeBox, sim::Fault::RefuseFunctional, true},
    {"PowerReadSilent_Next", false, true, nextAndCancel, sim::Fault::Silence, true},
    {"PowerReadRefused_Finish", false, true, finish, sim::Fault::RefuseIllegal, true},
    {"PowerReadRefused_OffBefore_Cancel", false, false, cancel, sim::Fault::RefuseIllegal, true},
    {"PowerReadRefused_Declined_Next", false, false, nextAndCancel, sim::Fault::RefuseIllegal, false},
    {"PowerReadSilent_Declined_Back", false, true, backAndCancel, sim::Fault::Silence, false},
};

class CwzBusScanLeaving : public CwzBusScanFlow, public ::testing::WithParamInterface<BusScanLeaving> {};

TEST_P(CwzBusScanLeaving, ThePowerGoesBackToWhatTheNodeHad) {
    const BusScanLeaving& l = GetParam();
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        if ((r.flags & fw::kButtonMask) != fw::kYesNo) return int(fw::IdOk);
        asked.push_back(r.text);
        return int(l.agree ? fw::IdYes : fw::IdNo);
    });
    if (l.answerLost) link.node().injectFault("m:6,5,2,200,2,1", sim::Fault::Silence);
    if (l.poweredBefore) link.node().setValue("k:6,5,2,200,2", "1", 1);
    const bool unread = l.powerRead.has_value();
    const auto before = link.node().value("k:6,5,2,200,2", 1);
    std::size_t poweredOn = 0;
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage015* p = s.BusScan();
        ASSERT_EQ(s.activePage(), p);
        if (unread) link.node().injectFault("k:6,5,2,200,2,0", *l.powerRead);
        asked.clear();
        tickAndStart(*p, {1});
        if (unread) {
            link.node().clearFaults();
            ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
            EXPECT_NE(asked[0].find("did not give the power state of these Tarvexes:\nIUA - Tarvex 2: "),
                      std::string::npos)
                << asked[0];
        }
        for (int tickNo = 0; tickNo <= CCwzPage015::kCountdown && p->Scanning(); ++tickNo)
            p->onTimer(CCwzPage015::kTimer);
        ASSERT_FALSE(p->Scanning());
        if (unread && !l.agree) {
            EXPECT_EQ(status(p, 1), "Power state not read");
        } else if (!l.answerLost) {
            ASSERT_EQ(status(p, 1), "Unit not found");
            ASSERT_EQ(link.node().value("k:6,5,2,200,2", 1).value_or(""), "1");
        }
        poweredOn = sent("m:6,5,2,200,2,1").size();
        link.node().clearReceived();
        l.leave(s);
    });
    EXPECT_EQ(sent("m:6,5,2,200,2,2").size(), l.poweredBefore || unread ? 0u : 1u)
        << ::testing::PrintToString(link.node().received());
    if (unread && !l.agree) {
        EXPECT_EQ(link.node().value("k:6,5,2,200,2", 1), before);
    } else if (!l.answerLost) {
        const bool on = l.poweredBefore || unread;
        EXPECT_EQ(link.node().value("k:6,5,2,200,2", 1).value_or(""), on ? "1" : "2");
    }
    // Declined: nothing is switched.
    if (unread && !l.agree) EXPECT_EQ(poweredOn, 0u);
    // Only the bus the page powered goes off.
    EXPECT_TRUE(sent("m:6,5,3,200,2,2").empty());
}

INSTANTIATE_TEST_SUITE_P(Roads, CwzBusScanLeaving, ::testing::ValuesIn(kBusScanLeavings),
                         [](const ::testing::TestParamInfo<BusScanLeaving>& i) {
                             return std::string(i.param.name);
                         });

// A node whose indoor unit has no bus plug-in unit: two buses.
class CwzBusScanTwoBuses : public tesktest::NodeSettingsFlow {
protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        std::vector<sim::Unit> units = link.node().units();
        std::erase_if(units, [](const sim::Unit& u) { return u.position == "13"; });
        link.node().setUnits(units);
        connectNode();
        tesk::installCommissioningWizard();
    }
};

TEST_F(CwzBusScanTwoBuses, ThePlugInBoxesAreHidden) {
    ModalWatch<CCwzPropertySheet> watch([&](CCwzPropertySheet& s) {
        tesktest::actAndClose(s, [&] {
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            CCwzPage015* p = s.BusScan();
            ASSERT_EQ(s.activePage(), p);
            EXPECT_EQ(p->Buses().Count(), 2);
            EXPECT_TRUE(p->control<QCheckBox>(CCwzPage015::kBoxes[0])->isVisible());
            EXPECT_EQ(p->control<QCheckBox>(CCwzPage015::kBoxes[1])->text().toStdString(), "IUA - Tarvex 2");
            for (int i : {2, 3}) {
                EXPECT_FALSE(p->control<QCheckBox>(CCwzPage015::kBoxes[i])->isVisible()) << i;
                EXPECT_FALSE(p->control<QLineEdit>(CCwzPage015::kStatus[i])->isVisible()) << i;
            }
            s.pressButton(fw::IdCancel);
        });
    });
    app->GetMainFrame()->runCommand(32089);
    EXPECT_EQ(watch.count(), 1);
}

}  // namespace
