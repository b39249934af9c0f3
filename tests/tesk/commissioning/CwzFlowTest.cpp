// The commissioning wizard on the connected simulated node: the user walks the pages, the summary
// shows what will be sent, the confirmation decides, and the node holds the new values afterwards.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <algorithm>
#include <map>
#include <set>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "commissioning/CwzBranching.h"
#include "commissioning/CwzSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OperationModePage.h"
#include "node-settings/ProtectionPage.h"
#include "nodesim/src/SimNode.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "support/core/ScopedFakeClock.h"
#include "tesk/ActAndClose.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/Shots.h"
#include "tesk/commissioning/CwzFinish.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/Help.h"

namespace {

using tesktest::ModalWatch;

class CwzFlow : public tesktest::NodeSettingsFlow {
protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        // The radio runs 16-state: its bus carries 16x2M.
        link.node().setValue("k:6,5,1,200,1,0", "4", 1);
        tesk::installCommissioningWizard();
    }
    // Runs Commission; act drives the wizard while it is shown.
    int commission(const std::function<void(CCwzPropertySheet&)>& act) {
        ModalWatch<CCwzPropertySheet> watch(
            [&](CCwzPropertySheet& s) { tesktest::actAndClose(s, [&] { act(s); }); });
        app->GetMainFrame()->runCommand(32089);
        return watch.count();
    }
    // Next until the page (at most a dozen pages); the dialog ids of the pages passed.
    static std::vector<int> nextTo(CCwzPropertySheet& s, int dialog) {
        std::vector<int> passed;
        for (int i = 0; i < 12 && s.activePage()->dialogId() != dialog; ++i) {
            passed.push_back(s.activePage()->dialogId());
            if (!s.pressButton(fw::IdWizNext)) break;
        }
        EXPECT_EQ(s.activePage()->dialogId(), dialog);
        return passed;
    }
    // Connected, the bus scan follows the welcome.
    static void passBusScan(CCwzPropertySheet& s) {
        ASSERT_EQ(s.activePage()->dialogId(), 538);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
    }
    static void toSummary(CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));  // welcome
        passBusScan(s);
        ASSERT_EQ(s.activePage(), s.Identification());
        nextTo(s, 517);
    }
    // The node refuses the protection equipment's read (key); the wizard walks to the protection page
    // (dialog), where Next is pressed, then Modify is ticked and Next pressed again; chosen sees the
    // page after that. Whether the first Next stayed, whether the second moved on, what was said.
    // With no hop in the way (hopDown) the Modify box never shows: the user chooses in the equipment
    // box instead, and shown is what that box showed before. With a hop, once Modify is ticked, the
    // box shows shownOnModify, the method box (methodId) is open or not, and Next stays or not
    // (saying saidOnModify) before the user picks "Single".
    struct UnreadEquipmentWalk {
        bool stayed = false, movedOn = false;
        std::vector<std::string> said;
        std::string shown;
        std::string shownOnModify;
        bool methodOpen = true, stayedOnModify = false;
        std::vector<std::string> saidOnModify;
    };
    static std::string shownIn(const QComboBox& box) {
        return box.currentIndex() < 0 ? "(none) " + box.placeholderText().toStdString()
                                      : box.currentText().toStdString();
    }
    UnreadEquipmentWalk nextWithUnreadEquipment(const char* key, int dialog, int modifyId, int methodId,
                                                const std::function<void(fw::PropertyPage&)>& chosen = {},
                                                bool hopDown = false) {
        link.node().injectFault(key, sim::Fault::RefuseFunctional);
        // No receiver locked on either bus: no hop operates.
        if (hopDown)
            for (const sim::Unit& u : link.node().units())
                for (const char* lock : {"k:7,200,1,1", "k:7,200,1,2", "m:8,200,200,1,2"})
                    link.node().setValue(lock, lock[0] == 'm' ? "Off" : "1,1,0,0,1,0", u.feNumber);
        UnreadEquipmentWalk walk;
        ui.onMessage([&walk](const fw::MessageRequest& r) {
            walk.said.push_back(r.text);
            return fw::IdOk;
        });
        ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        commission([&](CCwzPropertySheet& s) {
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            passBusScan(s);
            nextTo(s, dialog);
            fw::PropertyPage* protection = s.activePage();
            auto* modify = protection->control<QCheckBox>(modifyId);
            ASSERT_NE(modify, nullptr);
            EXPECT_EQ(modify->isVisible(), !hopDown)
                << "whether the node's hop is taken as possibly operating";
            auto* box = protection->control<QComboBox>(CNESPage1::kEquipmentBox);
            ASSERT_NE(box, nullptr);
            auto* method = protection->control<QComboBox>(methodId);
            ASSERT_NE(method, nullptr);
            walk.shown = shownIn(*box);
            if (hopDown)
                tesktest::shoot(
                    s, (std::string("protection-not-read-") + std::to_string(dialog) + ".png").c_str());
            walk.said.clear();
            s.pressButton(fw::IdWizNext);
            walk.stayed = s.activePage() == protection;
            if (walk.stayed) {
                if (!hopDown) {
                    modify->click();
                    walk.shownOnModify = shownIn(*box);
                    const std::size_t before = walk.said.size();
                    s.pressButton(fw::IdWizNext);
                    walk.stayedOnModify = s.activePage() == protection;
                    walk.saidOnModify.assign(walk.said.begin() + static_cast<std::ptrdiff_t>(before),
                                             walk.said.end());
                    if (!walk.stayedOnModify) {
                        s.pressButton(fw::IdCancel);
                        return;
                    }
                }
                walk.methodOpen = method->isEnabled();
                const int single = box->findText(QStringLiteral("Single"));
                EXPECT_GE(single, 0);
                box->setCurrentIndex(single);
                emit box->activated(single);
                walk.movedOn = s.pressButton(fw::IdWizNext) && s.activePage() != protection;
                if (chosen) chosen(*protection);
            }
            s.pressButton(fw::IdCancel);
        });
        ui.onMessage({});
        return walk;
    }
    // Modify ticked, the box holds no equipment of the program's: it shows not read, the method waits
    // for an equipment, and Next asks the user to choose one.
    static void expectChoiceAskedOnModify(const UnreadEquipmentWalk& walk) {
        EXPECT_EQ(walk.shown, "(none) Not read") << "before Modify is ticked";
        EXPECT_EQ(walk.shownOnModify, "(none) Not read");
        EXPECT_FALSE(walk.methodOpen) << "the protection method is open before an equipment is chosen";
        EXPECT_TRUE(walk.stayedOnModify) << "Next made the pages for an equipment the user did not choose";
        ASSERT_EQ(walk.saidOnModify.size(), 1u);
        EXPECT_NE(walk.saidOnModify[0].find("Choose the protection equipment, or press Cancel."),
                  std::string::npos)
            << walk.saidOnModify[0];
        EXPECT_EQ(walk.saidOnModify[0].find("Tick the box"), std::string::npos) << walk.saidOnModify[0];
    }
    static void pressYes(CCwzConfirmDlg& d) { d.findChild<QPushButton*>("yes")->click(); }
    static void pressNo(CCwzConfirmDlg& d) { d.findChild<QPushButton*>("no")->click(); }
};

// A failed check inside the open wizard fails at once and closes it, so the test goes on.
TEST_F(CwzFlow, AWizardLeftOpenFailsAtOnce) {
    int opened = 0;
    EXPECT_NONFATAL_FAILURE(opened = commission([](CCwzPropertySheet&) {}), "left the sheet open");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(CwzFlow, CommissionSendsTheIdentificationAndTheNodeKeepsIt) {
    std::string summary;
    std::vector<int> pages;
    EXPECT_EQ(commission([&](CCwzPropertySheet& s) {
                  EXPECT_EQ(s.Mode(), 5);
                  ASSERT_TRUE(s.pressButton(fw::IdWizNext));
                  passBusScan(s);
                  s.Identification()->control<QLineEdit>(1001)->setText("Wizard North");
                  ASSERT_TRUE(s.pressButton(fw::IdWizNext));
                  pages = nextTo(s, 517);
                  summary = s.Summary()->control<QPlainTextEdit>(1000)->toPlainText().toStdString();
                  ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) {
                      EXPECT_EQ(d.Question()->text().toStdString(),
                                "Are you sure you want to send these settings to the network element?");
                      pressYes(d);
                  });
                  s.pressButton(fw::IdWizNext);
                  EXPECT_EQ(yes.count(), 1);
                  // The hop monitor follows the send.
                  EXPECT_EQ(s.activePage()->dialogId(), 539);
                  cwztest::finishFromMonitor(s);
              }),
              1);
    EXPECT_NE(summary.find("Node name:\n    Equipment name\t\t: Wizard North\n"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Fenk Port Settings:"), std::string::npos);
    // Protection, the interfaces of the indoor unit and of the TV unit, management addresses, the
    // branching and the first-family radio.
    EXPECT_EQ(pages, (std::vector<int>{548, 313, 313, 512, 513, 514})) << ::testing::PrintToString(pages);
    EXPECT_EQ(link.node().value("k:4,2,0").value_or(""), "Wizard North");
    // Only what changed was written: the ports were left alone.
    EXPECT_TRUE(sent("k:6,1,1,1,11").empty());
}

// Names and port settings the node did not give: the summary says so and the send leaves them as
// the node has them.
TEST_F(CwzFlow, NamesAndPortSettingsTheNodeDidNotGiveAreSaidAndNotSent) {
    const char* const refused[] = {"k:4,2,0", "k:4,7,0",       "k:4,6,0",
                                   "k:4,8,0", "k:6,1,1,1,1,0", "k:6,1,1,2,1,0"};
    std::vector<std::string> held;
    for (const char* read : refused) held.push_back(link.node().value(read).value_or("(none)"));
    for (const char* read : refused) link.node().injectFault(read, sim::Fault::RefuseFunctional);
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::string summary;
    commission([&](CCwzPropertySheet& s) {
        toSummary(s);
        summary = s.Summary()->control<QPlainTextEdit>(1000)->toPlainText().toStdString();
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        ASSERT_EQ(s.activePage()->dialogId(), 539);
        cwztest::finishFromMonitor(s);
    });
    const std::string notRead = "Not read (left as the node has it)\n";
    for (const char* line : {"    Equipment name\t\t: ", "    Group name\t\t: ", "    Site name\t\t: ",
                             "    Site location\t\t: "})
        EXPECT_NE(summary.find(line + notRead), std::string::npos) << line << "\n" << summary;
    EXPECT_NE(summary.find("Fenk Port Settings:\n    Baud rate\t\t: " + notRead), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("LMP Settings:\n    Baud rate\t\t: " + notRead), std::string::npos) << summary;
    link.node().clearFaults();
    for (std::size_t i = 0; i < std::size(refused); ++i)
        EXPECT_EQ(link.node().value(refused[i]).value_or("(none)"), held[i]) << refused[i];
}

// A protection equipment the node did not give makes no pages: the protection page says why and
// stays until the user chooses one.
TEST_F(CwzFlow, AProtectionEquipmentTheNodeDidNotGiveIsChosenBeforeThePagesAreMade) {
    const UnreadEquipmentWalk walk =
        nextWithUnreadEquipment("k:6,5,72,200,2,99", 548, CNESPage1Prot::kModify, CNESPage1Prot::kMethodBox);
    EXPECT_TRUE(walk.stayed);
    expectChoiceAskedOnModify(walk);
    EXPECT_TRUE(walk.movedOn);
    ASSERT_FALSE(walk.said.empty());
    EXPECT_EQ(walk.said[0].rfind("The protection equipment of the node could not be read", 0), 0u)
        << walk.said[0];
}

// Indoor-unit software older than the deferred protection items: the wizard shows the older
// protection page. An equipment the node did not give stops Next there as on the newer page, and
// the page says which read failed.
class CwzOlderProtection : public CwzFlow {
public:
    CwzOlderProtection() { indoorVersion = "OVU190002 B1"; }
};

TEST_F(CwzOlderProtection, AProtectionEquipmentTheNodeDidNotGiveIsChosenBeforeThePagesAreMade) {
    int chosen = -1;
    const UnreadEquipmentWalk walk = nextWithUnreadEquipment(
        "k:6,5,72,200,2,0", 509, CNESPage1::kModify, CNESPage1::kMethod, [&chosen](fw::PropertyPage& page) {
            if (auto* older = dynamic_cast<CNESPage1*>(&page)) chosen = older->EquipmentIndex();
        });
    EXPECT_TRUE(walk.stayed);
    expectChoiceAskedOnModify(walk);
    EXPECT_TRUE(walk.movedOn);
    // The pages follow the equipment the user picked: "Single".
    EXPECT_EQ(chosen, 1);
    ASSERT_FALSE(walk.said.empty());
    EXPECT_EQ(walk.said[0].rfind("The protection equipment of the node could not be read", 0), 0u)
        << walk.said[0];
}

// With no operating hop the equipment box is open from the start: an equipment the node did not
// give shows not read there, not a choice of the program's, and Next waits until the user chooses.
struct UnreadEquipmentPage {
    const char* name;
    const char* indoorVersion;  // empty: the newer page
    const char* key;
    int dialog, modifyId, methodId;
};

void PrintTo(const UnreadEquipmentPage& p, std::ostream* os) {
    *os << p.name;
}

class CwzUnreadEquipmentNoHop : public CwzFlow, public ::testing::WithParamInterface<UnreadEquipmentPage> {
public:
    CwzUnreadEquipmentNoHop() { indoorVersion = GetParam().indoorVersion; }
};

TEST_P(CwzUnreadEquipmentNoHop, TheBoxShowsNotReadUntilTheUserChooses) {
    const UnreadEquipmentPage& p = GetParam();
    const UnreadEquipmentWalk walk =
        nextWithUnreadEquipment(p.key, p.dialog, p.modifyId, p.methodId, {}, true);
    EXPECT_EQ(walk.shown, "(none) Not read");
    EXPECT_FALSE(walk.methodOpen) << "the protection method is open before an equipment is chosen";
    EXPECT_TRUE(walk.stayed);
    EXPECT_TRUE(walk.movedOn);
    ASSERT_FALSE(walk.said.empty());
    EXPECT_EQ(walk.said[0].rfind("The protection equipment of the node could not be read", 0), 0u)
        << walk.said[0];
    EXPECT_EQ(walk.said[0].find("Tick the box"), std::string::npos)
        << "no box to tick is shown: " << walk.said[0];
}

INSTANTIATE_TEST_SUITE_P(
    Pages, CwzUnreadEquipmentNoHop,
    ::testing::Values(UnreadEquipmentPage{"Newer", "", "k:6,5,72,200,2,99", 548, CNESPage1Prot::kModify,
                                          CNESPage1Prot::kMethodBox},
                      UnreadEquipmentPage{"Older", "OVU190002 B1", "k:6,5,72,200,2,0", 509,
                                          CNESPage1::kModify, CNESPage1::kMethod}),
    [](const ::testing::TestParamInfo<UnreadEquipmentPage>& i) { return std::string(i.param.name); });

// The method and primary outdoor unit the node gave wait, untouched, while the equipment is not read:
// once the user chooses one, their boxes offer the node's own values, not the first of the list.
TEST_F(CwzFlow, ChoosingAnEquipmentTheNodeDidNotGiveKeepsTheNodesMethodAndPrimaryUnit) {
    link.node().injectFault("k:6,5,72,200,2,99", sim::Fault::RefuseFunctional);
    for (const sim::Unit& u : link.node().units())
        for (const char* lock : {"k:7,200,1,1", "k:7,200,1,2", "m:8,200,200,1,2"})
            link.node().setValue(lock, lock[0] == 'm' ? "Off" : "1,1,0,0,1,0", u.feNumber);
    link.node().setValue("k:6,5,72,200,4,0", "2");
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    int primary = -1;
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        passBusScan(s);
        nextTo(s, 548);
        fw::PropertyPage* page = s.activePage();
        auto* box = page->control<QComboBox>(CNESPage1Prot::kEquipmentBox);
        ASSERT_NE(box, nullptr);
        const int protectedHop = box->findData(2);
        ASSERT_GE(protectedHop, 0);
        box->setCurrentIndex(protectedHop);
        emit box->activated(protectedHop);
        primary = page->control<QComboBox>(CNESPage1Prot::kPrimaryBox)->currentData().toInt();
        s.pressButton(fw::IdCancel);
    });
    ui.onMessage({});
    EXPECT_EQ(primary, 2) << "the node's primary unit OU2A";
}

// A No sends nothing and decides nothing: the resets stay for the next Yes.
TEST_F(CwzFlow, UntickingResetAndAnsweringNoKeepsTheReasonsAndStays) {
    commission([&](CCwzPropertySheet& s) {
        toSummary(s);
        s.resetNeeded = true;
        s.protectionChanged = true;
        ModalWatch<CCwzConfirmDlg> no([](CCwzConfirmDlg& d) {
            EXPECT_TRUE(d.ResetBox()->isVisible());
            EXPECT_TRUE(d.ResetBox()->isChecked());
            d.ResetBox()->setChecked(false);
            pressNo(d);
        });
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(no.count(), 1);
        EXPECT_TRUE(s.resetNeeded);
        EXPECT_TRUE(s.protectionChanged);
        EXPECT_EQ(s.activePage(), s.Summary());
        EXPECT_FALSE(s.Summary()->Sent());
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(CwzFlow, ManagementAddressesOutsideTheLimitsOrNotNumbersAreRefused) {
    const struct {
        const char* group;
        const char* address;
        int focus;  // the field that takes the focus
    } cases[] = {{"4049", "12", 1010},  {"4060", "12", 1010},   {"4051", "4000", 1011},
                 {"4051", "abc", 1011}, {"4049", "4000", 1010}, {"", "12", 1010}};
    const auto address = link.node().value("k:6,1,1,1,2,0");
    const auto group = link.node().value("k:6,1,1,1,3,0");
    ASSERT_TRUE(address && group);
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 512);
        CCwzPage06* page = s.Management();
        for (const auto& c : cases) {
            ui.clear();
            page->control<QLineEdit>(1010)->setText(c.group);
            page->control<QLineEdit>(1011)->setText(c.address);
            ui.answerMessage(fw::IdOk);
            s.pressButton(fw::IdWizNext);
            EXPECT_EQ(s.activePage(), page) << c.group << " " << c.address;
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text, "Check that the values are between the limits.");
            EXPECT_EQ(page->control<QLineEdit>(1010)->selectedText().isEmpty(), c.focus != 1010 || !*c.group);
        }
        page->control<QLineEdit>(1010)->setText("4051");
        page->control<QLineEdit>(1011)->setText("12");
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(s.activePage(), s.Branching());
        s.pressButton(fw::IdCancel);
    });
    // Nothing of the port was written.
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0"), address);
    EXPECT_EQ(link.node().value("k:6,1,1,1,3,0"), group);
}

// An address the node refused to give is no value to check: Next moves on without asking the user
// to make one up, and the send leaves the node's address as it is. The other address is changed.
struct UnreadAddress {
    const char* name;
    const char* refused;  // the read the node refuses
    const char* other;    // the other address, changed by the user
    int otherControl;
    const char* otherValue;
};

void PrintTo(const UnreadAddress& c, std::ostream* os) { *os << c.name; }

class CwzUnreadAddress : public CwzFlow, public ::testing::WithParamInterface<UnreadAddress> {};

TEST_P(CwzUnreadAddress, NextMovesOnAndTheSendLeavesItAlone) {
    const UnreadAddress& c = GetParam();
    link.node().setValue("k:6,1,1,1,2,0", "1234");
    link.node().setValue("k:6,1,1,1,3,0", "4052");
    const auto kept = link.node().value(c.refused);
    ASSERT_TRUE(kept);
    std::vector<std::string> said;
    ui.onMessage([&said](const fw::MessageRequest& r) {
        said.push_back(r.text);
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    ModalWatch<CPrgsResultDlg> refusal([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    link.node().injectFault(c.refused, sim::Fault::RefuseIllegal);
    int movedTo = 0;
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        passBusScan(s);
        nextTo(s, 512);
        s.Management()->control<QLineEdit>(c.otherControl)->setText(c.otherValue);
        said.clear();
        s.pressButton(fw::IdWizNext);
        movedTo = s.activePage()->dialogId();
        if (movedTo != 513) {
            s.pressButton(fw::IdCancel);
            return;
        }
        nextTo(s, 517);
        link.node().clearFaults();
        link.node().clearReceived();
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(yes.count(), 1);
        cwztest::finishFromMonitor(s);
    });
    EXPECT_EQ(movedTo, 513) << ::testing::PrintToString(said);
    EXPECT_EQ(link.node().value(c.refused), kept);
    EXPECT_TRUE(sent(std::string(c.refused).substr(0, 11) + ",1").empty())
        << ::testing::PrintToString(link.node().received());
    EXPECT_EQ(link.node().value(c.other).value_or(""), c.otherValue);
}

const UnreadAddress kUnreadAddresses[] = {
    {"Address", "k:6,1,1,1,2,0", "k:6,1,1,1,3,0", 1010, "4057"},
    {"GroupAddress", "k:6,1,1,1,3,0", "k:6,1,1,1,2,0", 1011, "321"},
};

INSTANTIATE_TEST_SUITE_P(Refused, CwzUnreadAddress, ::testing::ValuesIn(kUnreadAddresses),
                         [](const ::testing::TestParamInfo<UnreadAddress>& i) { return std::string(i.param.name); });

// The node drops a port change that no confirmation follows: each confirmation goes right after
// its own setting, so the node keeps every new address.
TEST_F(CwzFlow, EachPortConfirmationFollowsItsSettingAndTheNodeKeepsTheNewAddresses) {
    link.node().setValue("k:6,1,1,1,10,0", "1");
    link.node().setValue("k:6,1,1,2,10,0", "1");
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        passBusScan(s);
        nextTo(s, 512);
        CCwzPage06* page = s.Management();
        page->control<QLineEdit>(1010)->setText("4053");
        page->control<QLineEdit>(1011)->setText("44");
        auto* lmpBaud = page->control<QComboBox>(1013);
        lmpBaud->setCurrentIndex(lmpBaud->currentIndex() == 0 ? 1 : 0);
        nextTo(s, 517);
        link.node().clearReceived();
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(yes.count(), 1);
        cwztest::finishFromMonitor(s);
    });
    std::vector<std::string> ports;
    for (const auto& t : link.node().received())
        if (t.rfind("k:6,1,1,", 0) == 0 && t.compare(t.size() - 2, 2, ",0") != 0) ports.push_back(t);
    ASSERT_EQ(ports.size(), 6u) << ::testing::PrintToString(ports);
    EXPECT_EQ(ports[0], "k:6,1,1,1,3,1,4053");
    EXPECT_EQ(ports[1], "k:6,1,1,1,11");
    EXPECT_EQ(ports[2], "k:6,1,1,1,2,1,44");
    EXPECT_EQ(ports[3], "k:6,1,1,1,11");
    EXPECT_EQ(ports[4].rfind("k:6,1,1,2,1,1,", 0), 0u);
    EXPECT_EQ(ports[5], "k:6,1,1,2,11");
    EXPECT_EQ(link.node().value("k:6,1,1,1,3,0").value_or(""), "4053");
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "44");
    EXPECT_EQ(link.node().value("k:6,1,1,2,1,0").value_or(""), ports[4].substr(14));
}

TEST_F(CwzFlow, ResetListSkipsRemovedUnitsAndReportsFailures) {
    commission([&](CCwzPropertySheet& s) {
        s.resetNeeded = true;
        s.AddCommandItem(1);
        s.AddCommandItem(99);  // a unit the node does not have
        s.RemoveCommandItem(1);
        EXPECT_TRUE(s.ResetListedUnits().empty());
        EXPECT_TRUE(sent("m:11,2").empty());
        EXPECT_TRUE(s.Resets().Entries().empty());
        s.pressButton(fw::IdCancel);
    });
}

// The wait for a reset unit to restart has its Cancel: it ends the wait and the resets still to come,
// and the user learns that the reset's outcome is not known.
TEST_F(CwzFlow, ACancelledUnitResetSaysItsOutcomeIsUnknownAndResetsNoMore) {
    std::vector<std::string> said;
    ui.onMessage([&said](const fw::MessageRequest& r) {
        said.push_back(r.text);
        return fw::IdOk;
    });
    int pressed = 0;
    bool gaveUp = false;
    std::vector<int> failed;
    commission([&](CCwzPropertySheet& s) {
        s.resetNeeded = true;
        s.AddCommandItem(3);
        s.AddCommandItem(1);
        link.node().clearReceived();
        {
            tesktest::CancelWhenOffered cancel(clock->clock(), [&] { return !sent("m:11,2").empty(); });
            failed = s.ResetListedUnits();
            pressed = cancel.pressed;
            gaveUp = cancel.gaveUp;
        }
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(gaveUp) << "the reset's wait offered no Cancel";
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(sent("m:11,2").size(), 1u);
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& t) {
        return t.find("whether unit 3 took it is not known") != std::string::npos &&
               t.find("These units were not reset: 1.") != std::string::npos;
    })) << ::testing::PrintToString(said);
}

TEST_F(CwzFlow, AnUnchangedSingleNodeIsNoProtectionChange) {
    // The single node keeps "HSB" in its current method item; the page shows "None" for a single
    // equipment. That is no change, so no reset is offered.
    commission([&](CCwzPropertySheet& s) {
        toSummary(s);
        EXPECT_FALSE(s.protectionChanged);
        bool offered = true;
        ModalWatch<CCwzConfirmDlg> no([&](CCwzConfirmDlg& d) {
            offered = d.ResetOffered();
            pressNo(d);
        });
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(no.count(), 1);
        EXPECT_FALSE(offered);
        s.pressButton(fw::IdCancel);
    });
}

// On a connected node, choosing two indoor units turns Next into Finish. Finish takes the summary's
// send road: it asks (offering the reset), and on Yes sends what the pages up to it hold, resets the
// node and closes; on No nothing is sent and the wizard stays on the page.
TEST_F(CwzFlow, FinishAfterChoosingTwoIndoorUnitsTakesTheSendRoad) {
    for (const bool yes : {false, true}) {
        bool offered = false, closed = false;
        int asked = 0;
        fw::PropertyPage* stayedOn = nullptr;
        commission([&](CCwzPropertySheet& s) {
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            passBusScan(s);
            s.Identification()->control<QLineEdit>(1001)->setText("Finish North");
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            auto* page = dynamic_cast<CNESPage1Prot*>(s.activePage());
            ASSERT_NE(page, nullptr);
            // The demo node's hops operate: the settings change only once Modify is ticked.
            if (auto* modify = page->control<QCheckBox>(CNESPage1Prot::kModify); !modify->isChecked())
                modify->click();
            auto* box = page->control<QComboBox>(CNESPage1Prot::kEquipmentBox);
            ASSERT_TRUE(box->isEnabled());
            const int two = box->findData(3);
            ASSERT_GE(two, 0);
            box->setCurrentIndex(two);
            emit box->activated(two);
            QCoreApplication::processEvents();
            ASSERT_EQ(s.wizardButtons(), unsigned(fw::kWizBack | fw::kWizFinish));
            tesktest::shoot(s, "cwz_protection_finish.png");
            link.node().clearReceived();
            ModalWatch<CCwzConfirmDlg> answer([&](CCwzConfirmDlg& d) {
                ++asked;
                offered = d.ResetOffered() && d.ResetBox()->isChecked();
                yes ? pressYes(d) : pressNo(d);
            });
            s.pressButton(fw::IdWizFinish);
            closed = !s.isVisible();
            if (closed) return;
            stayedOn = s.activePage();
            EXPECT_EQ(stayedOn, s.ProtectionPage());
            s.pressButton(fw::IdCancel);
        });
        EXPECT_EQ(asked, 1) << yes;
        EXPECT_TRUE(offered) << yes;
        EXPECT_EQ(closed, yes);
        EXPECT_EQ(sent("k:4,2,1,").empty(), !yes) << ::testing::PrintToString(link.node().received());
        EXPECT_EQ(sent("k:6,5,72,200,2,3").empty(), !yes);  // the future equipment: two indoor units
        EXPECT_EQ(sent("m:11,2").empty(), !yes);
        EXPECT_EQ(link.node().value("k:4,2,0").value_or("") == "Finish North", yes);
    }
}

// The first Next reads the node's units: on a silent node that wait offers a Cancel that works, or
// ends by itself and says that the node does not answer; either way the wizard does not go on.
class CwzSilentNext : public CwzFlow {
protected:
    // Next on the welcome page with the node silent; the page the wizard stays on.
    int nextOnASilentNode(bool cancel) {
        ui.onMessage([this](const fw::MessageRequest& r) {
            said.push_back(r.text);
            return fw::IdOk;
        });
        int stayedOn = 0;
        commission([&](CCwzPropertySheet& s) {
            link.node().injectFault("*", sim::Fault::Silence);
            // The give-up waits on the fake clock: held still, the read waits for the Cancel however
            // slowly its window shows on a loaded machine.
            if (cancel) clock->clock().setAutoAdvance(false);
            ModalWatch<CPrgsDlg> wait([&](CPrgsDlg& d) {
                cancelEnabled = d.CancelButton()->isEnabled();
                if (cancel) d.CancelButton()->click();
                clock->clock().setAutoAdvance(true);
            });
            // The window shows at once: a read that gives up early must still have offered its Cancel.
            const int delay = CPrgsDlg::ShowDelayMs();
            CPrgsDlg::SetShowDelayMs(0);
            s.pressButton(fw::IdWizNext);
            CPrgsDlg::SetShowDelayMs(delay);
            shown = wait.count();
            stayedOn = s.activePage()->dialogId();
            link.node().clearFaults();
            s.pressButton(fw::IdCancel);
        });
        return stayedOn;
    }
    bool noAnswerSaid() const {
        return std::any_of(said.begin(), said.end(),
                           [](const std::string& t) { return t.rfind("The node does not answer", 0) == 0; });
    }
    std::vector<std::string> said;
    int shown = 0;
    bool cancelEnabled = false;
};

TEST_F(CwzSilentNext, CancelEndsTheWaitAndTheWizardStays) {
    EXPECT_EQ(nextOnASilentNode(true), 507);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(cancelEnabled);
    EXPECT_FALSE(noAnswerSaid()) << ::testing::PrintToString(said);
}

// The link's give-up time passes on a fake clock.
class CwzSilentNextGivenUp : public CwzSilentNext {};

TEST_F(CwzSilentNextGivenUp, TheWaitEndsSaysTheNodeDoesNotAnswerAndTheWizardStays) {
    EXPECT_EQ(nextOnASilentNode(false), 507);
    EXPECT_TRUE(noAnswerSaid()) << ::testing::PrintToString(said);
}

// A node without protection runs no method, whatever its method item holds: the page names none.
TEST_F(CwzFlow, TheProtectionPageOfANodeWithoutProtectionNamesNoCurrentMethod) {
    link.node().setValue("k:6,5,72,200,2,0", "1");
    link.node().setValue("k:6,5,72,200,3,0", "1");
    std::string equipment, method;
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        passBusScan(s);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        auto* page = dynamic_cast<CNESPage1Prot*>(s.activePage());
        ASSERT_NE(page, nullptr);
        equipment = page->itemText(CNESPage1Prot::kCurrentEquipment);
        method = page->itemText(CNESPage1Prot::kCurrentMethod);
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(equipment, "Single");
    EXPECT_EQ(method, "None");
}

// The identification page offers no < Back and says why; the summary's values stand in one column
// whatever the length of their labels and the count of tabs before them.
TEST_F(CwzFlow, TheIdentificationPageSaysWhyItHasNoBackAndTheSummaryLinesUpItsValues) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        passBusScan(s);
        ASSERT_EQ(s.activePage(), s.Identification());
        EXPECT_FALSE(s.button(fw::IdWizBack)->isEnabled());
        auto* why = s.Identification()->findChild<QLabel*>(QStringLiteral("noBack"));
        EXPECT_TRUE(why && why->isVisibleTo(&s));
        EXPECT_TRUE(why && why->text().startsWith(QStringLiteral("< Back is not available")));
        nextTo(s, 517);
        auto* text = s.Summary()->control<QPlainTextEdit>(1000);
        int lines = 0, left = 1 << 20, right = -1;
        std::set<int> tabCounts;
        for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next()) {
            const QString line = b.text();
            const int colon = static_cast<int>(line.indexOf(QStringLiteral("\t: ")));
            if (colon < 0) continue;
            int tabs = 0;
            for (int i = colon; i >= 0 && line[i] == QLatin1Char('\t'); --i) ++tabs;
            tabCounts.insert(tabs);
            QTextCursor at(b);
            at.setPosition(b.position() + colon + 1);
            const int x = text->cursorRect(at).left();
            left = std::min(left, x);
            right = std::max(right, x);
            ++lines;
        }
        EXPECT_GE(lines, 10);
        EXPECT_GE(tabCounts.size(), 2u);  // lines with different tab counts are compared
        EXPECT_LE(right - left, 8) << text->toPlainText().toStdString();
        s.pressButton(fw::IdCancel);
    });
}

TEST(CwzOffline, WelcomeWithoutANodeStays) {
    CCwzPropertySheet s(4);
    s.showModeless();
    EXPECT_FALSE(s.Welcome()->control<QCheckBox>(1034)->isVisible());
    s.pressButton(fw::IdWizNext);
    EXPECT_EQ(s.activePage(), s.Welcome());
    EXPECT_EQ(s.pageCount(), 1);
    s.pressButton(fw::IdCancel);
}

}  // namespace

namespace {

struct OfflineEnv : tesk::CfgPageEnvironment {
    int ConnectionState() override { return 1; }
};

TEST(CwzOffline, ConfirmationOffersNoResetOnAFileAndKeepsTheReasons) {
    OfflineEnv env;
    tesk::setCfgPageEnvironment(&env);
    {
        CCwzPropertySheet s(4);
        s.resetNeeded = true;
        s.protectionChanged = true;
        CCwzConfirmDlg d;
        d.Init(2, &s);
        EXPECT_FALSE(d.ResetOffered());
        EXPECT_TRUE(d.ResetBox()->isHidden());
        EXPECT_TRUE(s.resetNeeded);
        EXPECT_TRUE(s.protectionChanged);
        // Offline no unit is reset, whatever the list says.
        s.AddCommandItem(1);
        EXPECT_TRUE(s.ResetListedUnits().empty());
        EXPECT_EQ(s.Resets().Live(), (std::vector<int>{1}));
    }
    tesk::setCfgPageEnvironment(nullptr);
}

// The wizard's first reading of the node builds the model anew: an edit to the node's own settings
// that has not reached the node is named first, No keeps it and the wizard on its first page, Yes
// goes on and is not asked again.
class CwzUnsentBeforeReading : public CwzFlow, public ::testing::WithParamInterface<bool> {};

TEST_P(CwzUnsentBeforeReading, TheEditIsNamedAndNoKeepsIt) {
    const bool agree = GetParam();
    CQelNe* ne = app->GetNodePtr();
    CCfgObject* name = ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(name, nullptr);
    name->SetAsModified();
    std::string itemName;
    name->GetNameString(itemName);
    const char* const unsent = "have not reached the node";
    std::vector<std::string> asked, told;
    ui.onMessage([&](const fw::MessageRequest& r) {
        if (r.text.find(unsent) == std::string::npos) {
            told.push_back(r.text);
            return int(fw::IdOk);
        }
        asked.push_back(r.text);
        return agree ? int(fw::IdYes) : int(fw::IdNo);
    });
    bool stillMarked = false;
    commission([&](CCwzPropertySheet& s) {
        s.pressButton(fw::IdWizNext);
        if (agree) {
            passBusScan(s);
            EXPECT_EQ(s.activePage(), s.Identification());
        } else {
            EXPECT_EQ(s.activePage(), s.Welcome());
            stillMarked = name->IsModified();
        }
        s.pressButton(fw::IdCancel);
    });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(itemName), std::string::npos) << asked[0];
    if (!agree) {
        EXPECT_TRUE(stillMarked);
        EXPECT_TRUE(name->IsModified());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("the changes not sent to the node are kept"), std::string::npos) << told[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CwzUnsentBeforeReading, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Yes" : "No");
                         });

}  // namespace

// The wizard opens big enough for its pages, keeps every page whole as pages are added, heads each
// page, and its Help opens the wizard's page (its text sends the user there).
TEST_F(CwzFlow, TheWizardShowsEveryPageWholeWithAHeadingAndItsHelp) {
    EXPECT_EQ(
        commission([&](CCwzPropertySheet& s) {
            EXPECT_EQ(s.windowTitle(), QStringLiteral("Commissioning Wizard"));
            auto* heading = s.findChild<QLabel*>(QStringLiteral("heading"));
            ASSERT_NE(heading, nullptr);
            EXPECT_TRUE(heading->isVisibleTo(&s));
            EXPECT_FALSE(heading->text().isEmpty());
            ASSERT_TRUE(s.button(fw::IdHelp)->isVisibleTo(&s));
            ASSERT_TRUE(s.pressButton(fw::IdHelp));
            ASSERT_NE(fw::HelpSystem::installed(), nullptr);
            // What the help window shows, said when it is not the wizard's page.
            EXPECT_TRUE(fw::HelpSystem::installed()->currentPage().endsWith(
                QStringLiteral("/commissioning-wizard.html")))
                << "page \"" << fw::HelpSystem::installed()->currentPage().toStdString() << "\", text \""
                << fw::HelpSystem::installed()->window()->browser()->toPlainText().left(200).toStdString()
                << "\"";
            fw::HelpSystem::installed()->window()->close();
            for (int i = 0; i < 12; ++i) {
                QWidget* page = s.activePage();
                const QSize need = page->minimumSizeHint();
                EXPECT_GE(page->width(), need.width()) << s.activePage()->dialogId();
                EXPECT_GE(page->height(), need.height()) << s.activePage()->dialogId();
                tesktest::shoot(s, ("commissioning-" + std::to_string(i) + ".png").c_str());
                if (s.activePage()->dialogId() == 517 || !s.pressButton(fw::IdWizNext)) break;
            }
            s.pressButton(fw::IdCancel);
        }),
        1);
}

namespace {

// The protection page after a read the node refused in part: what the node gave is shown, the refused
// item "Not read"; Next goes on with the equipment the node gave, is never turned into Finish, and a
// value not read is no change of the protection (no reset is offered for it).
struct ProtectionPartlyRead {
    const char* name;
    const char* profile;
    const char* refused;
    bool hopDown;
    // What shows "Not read": a current setting's label or a box; none: every read answered.
    const char* notRead;
};

void PrintTo(const ProtectionPartlyRead& r, std::ostream* os) {
    *os << r.name;
}

class CwzProtectionPartlyRead : public tesktest::NodeSettingsFlow,
                                public ::testing::WithParamInterface<ProtectionPartlyRead> {
public:
    CwzProtectionPartlyRead() : NodeSettingsFlow(GetParam().profile) {}

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::installCommissioningWizard();
    }
};

TEST_P(CwzProtectionPartlyRead, ShowsWhatTheNodeGaveAndGoesOnWithIt) {
    const ProtectionPartlyRead& row = GetParam();
    if (row.hopDown)
        for (const sim::Unit& u : link.node().units())
            for (const char* lock : {"k:7,200,1,1", "k:7,200,1,2", "m:8,200,200,1,2"})
                link.node().setValue(lock, lock[0] == 'm' ? "Off" : "1,1,0,0,1,0", u.feNumber);
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::map<std::string, std::string> shown;
    bool finish = true, wentOn = false, changed = true;
    ModalWatch<CCwzPropertySheet> watch([&](CCwzPropertySheet& s) {
        tesktest::actAndClose(s, [&] {
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            ASSERT_EQ(s.activePage()->dialogId(), 538);
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            ASSERT_EQ(s.activePage(), s.Identification());
            link.node().injectFault(row.refused, sim::Fault::RefuseFunctional);
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            link.node().clearFaults();
            auto* page = dynamic_cast<CNESPage1Prot*>(s.activePage());
            ASSERT_NE(page, nullptr);
            // As the user meets the page: with the buttons it posted for itself.
            QCoreApplication::processEvents();
            for (const auto& [name, id] : {std::pair{"current equipment", CNESPage1Prot::kCurrentEquipment},
                                           std::pair{"current method", CNESPage1Prot::kCurrentMethod},
                                           std::pair{"current primary", CNESPage1Prot::kCurrentPrimary}})
                shown[name] = page->itemText(id);
            for (const auto& [name, id] : {std::pair{"equipment", CNESPage1Prot::kEquipmentBox},
                                           std::pair{"method", CNESPage1Prot::kMethodBox},
                                           std::pair{"primary", CNESPage1Prot::kPrimaryBox}}) {
                auto* box = page->control<QComboBox>(id);
                shown[name] = box->currentIndex() < 0 ? "(none) " + box->placeholderText().toStdString()
                                                      : box->currentText().toStdString();
            }
            finish = (s.wizardButtons() & unsigned(fw::kWizFinish)) != 0;
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            wentOn = s.activePage() != page;
            changed = s.protectionChanged;
            s.pressButton(fw::IdCancel);
        });
    });
    app->GetMainFrame()->runCommand(32089);
    ASSERT_EQ(watch.count(), 1);
    const bool single = std::string(row.profile) == "pelta_single";
    std::map<std::string, std::string> expected = {
        {"current equipment", single ? "Single" : "2IU+2OU Protected"},
        {"current method", single ? "None" : "HSB"},
        // A single node has no primary OU, whatever its item holds.
        {"current primary", single ? "None" : "OU1A"},
        {"equipment", single ? "Single" : "2IU+2OU Protected"},
        {"method", single ? "None" : "HSB"},
        {"primary", single ? "None" : "OU1A"}};
    if (row.notRead)
        expected[row.notRead] = std::string(row.notRead).rfind("current", 0) == 0 ? "Not read" : "(none) Not read";
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(finish);
    EXPECT_TRUE(wentOn);
    EXPECT_FALSE(changed);
}

const ProtectionPartlyRead kProtectionPartlyRead[] = {
    {"Clean", "pelta_protected_hop", "k:9,9,9", false, nullptr},
    {"CurrentMethod", "pelta_protected_hop", "k:6,5,72,200,3,99", false, "current method"},
    {"CurrentPrimary", "pelta_protected_hop", "k:6,5,72,200,4,99", false, "current primary"},
    {"PendingEquipment", "pelta_protected_hop", "k:6,5,72,200,2,0", false, "equipment"},
    {"PendingMethod", "pelta_protected_hop", "k:6,5,72,200,3,0", false, "method"},
    {"PendingPrimary", "pelta_protected_hop", "k:6,5,72,200,4,0", false, "primary"},
    {"Clean_HopDown", "pelta_protected_hop", "k:9,9,9", true, nullptr},
    {"CurrentMethod_HopDown", "pelta_protected_hop", "k:6,5,72,200,3,99", true, "current method"},
    {"CurrentPrimary_HopDown", "pelta_protected_hop", "k:6,5,72,200,4,99", true, "current primary"},
    {"PendingEquipment_HopDown", "pelta_protected_hop", "k:6,5,72,200,2,0", true, "equipment"},
    {"PendingMethod_HopDown", "pelta_protected_hop", "k:6,5,72,200,3,0", true, "method"},
    {"PendingPrimary_HopDown", "pelta_protected_hop", "k:6,5,72,200,4,0", true, "primary"},
    {"Single_PendingEquipment", "pelta_single", "k:6,5,72,200,2,0", true, "equipment"},
};

INSTANTIATE_TEST_SUITE_P(Refused, CwzProtectionPartlyRead, ::testing::ValuesIn(kProtectionPartlyRead),
                         [](const ::testing::TestParamInfo<ProtectionPartlyRead>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
