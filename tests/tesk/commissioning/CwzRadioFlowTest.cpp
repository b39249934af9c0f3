// The radio stage of the commissioning wizard on the simulated demo node: the radio and channel
// pages, what the node receives, the commissioning start and the hop monitor.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimeEdit>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "commissioning/CmrSignature.h"
#include "commissioning/CwzBranching.h"
#include "commissioning/CwzBusScan.h"
#include "commissioning/CwzChannel.h"
#include "commissioning/CwzHopMonitor.h"
#include "commissioning/CwzRadio.h"
#include "commissioning/CwzSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "nodesim/src/SimNode.h"
#include "radio-hop/RadioKit.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/ShellStrings.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ActAndClose.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/Shots.h"
#include "tesk/commissioning/CwzFinish.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/CfgCtrl.h"

namespace {

using tesktest::ModalWatch;

// A table's case is named by its first field in the test's name.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& i) {
    return i.param.name;
}

class CwzRadioFlow : public tesktest::NodeSettingsFlow {
protected:
    CwzRadioFlow() : NodeSettingsFlow("demo") {}
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::installCommissioningWizard();
    }
    int commission(const std::function<void(CCwzPropertySheet&)>& act) {
        ModalWatch<CCwzPropertySheet> watch(
            [&](CCwzPropertySheet& s) { tesktest::actAndClose(s, [&] { act(s); }); });
        app->GetMainFrame()->runCommand(32089);
        return watch.count();
    }
    // To the summary, with a protection change and unit 4 listed: the send wants resets.
    static void toSummaryWantingResets(CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 517);
        s.protectionChanged = true;
        s.resetNeeded = true;
        s.AddCommandItem(4);
    }
    int resetsSent() {
        int resets = 0;
        for (const auto& t : link.node().received()) resets += t == "m:11,2";
        return resets;
    }
    static std::vector<int> nextTo(CCwzPropertySheet& s, int dialog) {
        std::vector<int> passed;
        for (int i = 0; i < 14 && s.activePage()->dialogId() != dialog; ++i) {
            passed.push_back(s.activePage()->dialogId());
            if (!s.pressButton(fw::IdWizNext)) break;
        }
        EXPECT_EQ(s.activePage()->dialogId(), dialog) << ::testing::PrintToString(passed);
        return passed;
    }
    static void pressYes(CCwzConfirmDlg& d) { d.findChild<QPushButton*>("yes")->click(); }
    // From the wizard's start through the send to the monitor, its first scan done and every row
    // ticked; null when the monitor is not shown.
    static CCwzPage12* toMonitorWithEveryRowTicked(CCwzPropertySheet& s) {
        EXPECT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 517);
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        CCwzPage12* monitor = s.HopMonitor();
        if (!monitor || s.activePage() != monitor) return nullptr;
        monitor->WaitForScan();
        for (int i = 0; i < monitor->List()->topLevelItemCount(); ++i)
            monitor->List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
        return monitor;
    }
    // Every row unticked (the scan stops), then the wizard finished from the monitor.
    static void untickAndFinish(CCwzPropertySheet& s, CCwzPage12& monitor) {
        for (int i = 0; i < monitor.List()->topLevelItemCount(); ++i)
            monitor.List()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        monitor.WaitForScan();
        cwztest::finishFromMonitor(s);
    }
    // From the wizard's start to the first first-family radio page; null when it is not shown.
    static CCwzPage08* toFirstFamilyRadio(CCwzPropertySheet& s) {
        EXPECT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 513);
        EXPECT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage08* radio = s.FirstFamily(1);
        return radio && s.activePage() == radio ? radio : nullptr;
    }
    // The demo node's hops operate once its status is read (the bus scan reads it): the
    // second-family page leaves the radio alone until the user ticks Modify.
    static void modifyOperatingHop(CCwzPropertySheet& s, CCwzPage09* radio) {
        ASSERT_NE(radio, nullptr);
        ASSERT_EQ(s.activePage(), radio);
        ASSERT_TRUE(radio->Position().hopUp);
        auto* modify = radio->control<QCheckBox>(CCwzPage09::kModify);
        ASSERT_TRUE(modify->isVisible());
        ASSERT_FALSE(modify->isChecked());
        EXPECT_FALSE(radio->SettingsApply());
        EXPECT_FALSE(radio->control<QLineEdit>(CCwzPage09::kHopId)->isEnabled());
        modify->click();
        ASSERT_TRUE(radio->SettingsApply());
        EXPECT_TRUE(radio->control<QLineEdit>(CCwzPage09::kHopId)->isEnabled());
    }
    // From the wizard's start to the second-family radio, its operating hop opened for change and its
    // hop end set to Master (autosearch unless the case picks manual).
    static void toRadioAsMaster(CCwzPropertySheet& s, CCwzPage09*& radio) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 515);
        radio = s.SecondFamily(1);
        ASSERT_NO_FATAL_FAILURE(modifyOperatingHop(s, radio));
        radio->control<QComboBox>(CCwzPage09::kHopEnd)->setCurrentIndex(1);
    }
    // The radio on channel 4, from the wizard's start to its channel page as Master: the channel list
    // (manual) or the autosearch channels.
    static void toChannelPage(CCwzPropertySheet& s, bool manual, CCwzChannelPageBase*& page) {
        CCwzPage09* radio = nullptr;
        ASSERT_NO_FATAL_FAILURE(toRadioAsMaster(s, radio));
        if (manual) radio->control<QRadioButton>(CCwzPage09::kManual)->setChecked(true);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        page = manual ? static_cast<CCwzChannelPageBase*>(s.ChannelList(1))
                      : static_cast<CCwzChannelPageBase*>(s.AutosearchChannels(1));
        ASSERT_EQ(s.activePage(), page);
    }
    // Every message the wizard shows, answered OK.
    void recordMessages(std::vector<std::string>& said) {
        ui.onMessage([&said](const fw::MessageRequest& r) {
            said.push_back(r.text);
            return fw::IdOk;
        });
    }
};

// Master, manual selection: the channel list follows; the node takes the channel, starts its
// commissioning, and a fresh read (the hop monitor's) shows it commissioning.
TEST_F(CwzRadioFlow, ManualChannelCommissioningLeavesTheNodeCommissioning) {
    std::string summary;
    std::string status;
    commission([&](CCwzPropertySheet& s) {
        CCwzPage09* radio = nullptr;
        ASSERT_NO_FATAL_FAILURE(toRadioAsMaster(s, radio));
        radio->control<QRadioButton>(CCwzPage09::kManual)->setChecked(true);
        radio->control<QLineEdit>(CCwzPage09::kHopId)->setText("7");
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage10* channels = s.ChannelList(1);
        ASSERT_EQ(s.activePage(), channels);
        ASSERT_GE(channels->List()->topLevelItemCount(), 4);
        // Ticking a second channel unticks the first; unticking the only one leaves Back alone.
        channels->SetRowChecked(1, true);
        channels->SetRowChecked(3, true);
        EXPECT_FALSE(channels->RowChecked(1));
        EXPECT_EQ(channels->Selected(), 3);
        channels->SetRowChecked(3, false);
        EXPECT_EQ(s.wizardButtons(), unsigned(fw::kWizBack));
        channels->SetRowChecked(2, true);
        EXPECT_EQ(s.wizardButtons(), unsigned(fw::kWizBack | fw::kWizNext));
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.Summary());
        summary = s.Summary()->control<QPlainTextEdit>(1000)->toPlainText().toStdString();
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(yes.count(), 1);
        CCwzPage12* monitor = s.HopMonitor();
        ASSERT_EQ(s.activePage(), monitor);
        monitor->WaitForScan();
        for (const auto& r : monitor->Rows())
            if (r.type == "PolviVantor") status = r.status;
        cwztest::finishFromMonitor(s);
    });
    EXPECT_NE(summary.find("\tHop end\t\t: Master\n\tHop ID\t\t: 7\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\tSelected channels\t: "), std::string::npos) << summary;
    EXPECT_EQ(link.node().value("k:6,200,1,0", 4).value_or(""), "1");  // hop end Master
    EXPECT_FALSE(sent("k:6,200,2,1,3").empty());                       // the third channel
    EXPECT_EQ(link.node().value("k:6,200,2,0", 4).value_or(""), "3");
    EXPECT_FALSE(sent("k:11,200,1,3").empty());                        // manual commissioning started
    EXPECT_EQ(link.node().value("k:5,200,3,0", 4).value_or(""), "3");
    EXPECT_EQ(status, "Commissioning (COMM): Searching for the far end");
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(CwzRadioFlow, HopIdThatDoesNotPrintBackIsRefused) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 515);
        CCwzPage09* radio = s.SecondFamily(1);
        modifyOperatingHop(s, radio);
        radio->control<QLineEdit>(CCwzPage09::kHopId)->setText("007");
        ui.answerMessage(fw::IdOk);
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(s.activePage(), radio);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "Check that the values are between the limits.");
        EXPECT_EQ(radio->control<QLineEdit>(CCwzPage09::kHopId)->selectedText(), "007");
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(CwzRadioFlow, SlaveInAutosearchGetsNoChannelPageMasterGetsTheAutosearchList) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 515);
        CCwzPage09* radio = s.SecondFamily(1);
        modifyOperatingHop(s, radio);
        radio->control<QComboBox>(CCwzPage09::kHopEnd)->setCurrentIndex(0);  // Slave
        radio->control<QRadioButton>(CCwzPage09::kAutosearch)->setChecked(true);
        EXPECT_FALSE(radio->control<QCheckBox>(CCwzPage09::kSync)->isEnabled());
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.Summary());
        ASSERT_TRUE(s.pressButton(fw::IdWizBack));
        ASSERT_EQ(s.activePage(), radio);
        radio->control<QComboBox>(CCwzPage09::kHopEnd)->setCurrentIndex(1);  // Master
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage105* allowed = s.AutosearchChannels(1);
        ASSERT_EQ(s.activePage(), allowed);
        ASSERT_GT(allowed->List()->topLevelItemCount(), 0);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.Summary());
        // The summary follows the page order: radio, its channels, nothing twice.
        EXPECT_EQ(s.pageIndex(s.Summary()), s.pageIndex(allowed) + 1);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(CwzRadioFlow, FailedCommissioningStartIsReported) {
    link.node().injectFault("k:11,200,1,", sim::Fault::RefuseFunctional);
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 515);
        modifyOperatingHop(s, s.SecondFamily(1));
        nextTo(s, 517);
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        ui.answerMessage(fw::IdOk);
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(s.activePage(), s.HopMonitor());
        cwztest::finishFromMonitor(s);
    });
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.rfind("Starting the commissioning failed for PolviVantor OU connected to", 0), 0u)
        << ui.messages()[0].text;
}

// The radio page's current modulation comes from the node: a read of it the node refused shows as not
// read, never as the list's first modulation.
TEST_F(CwzRadioFlow, ACurrentModulationTheNodeRefusedIsShownAsNotRead) {
    link.node().injectFault("k:6,5,1,100,5,99", sim::Fault::RefuseIllegal);
    ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    commission([&](CCwzPropertySheet& s) {
        CCwzPage08* radio = toFirstFamilyRadio(s);
        ASSERT_NE(radio, nullptr);
        auto* current = radio->control<QLabel>(CCwzPage08::kCurrentMod);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->text().toStdString(), kCfgCtrlNotReadText);
        s.pressButton(fw::IdCancel);
    });
    EXPECT_GE(failures.count(), 1) << "the refused read was not said";
}

// A radio taken over whose frequency or power the node refused to give: the setting left as Not
// read is no value to check, so Next moves on.
TEST_F(CwzRadioFlow, ARadioSettingTheNodeDidNotGiveDoesNotHoldTheRadioPage) {
    for (const char* refused : {"k:6,5,1,100,1,1,0", "k:6,5,1,100,2,2,0"}) {
        SCOPED_TRACE(refused);
        link.node().injectFault(refused, sim::Fault::RefuseIllegal);
        ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        std::vector<std::string> said;
        int movedTo = 0;
        commission([&](CCwzPropertySheet& s) {
            CCwzPage08* radio = toFirstFamilyRadio(s);
            ASSERT_NE(radio, nullptr);
            radio->control<QCheckBox>(CCwzPage08::kModify)->click();
            ASSERT_TRUE(radio->SettingsApply());
            recordMessages(said);
            s.pressButton(fw::IdWizNext);
            movedTo = s.activePage()->dialogId();
            s.pressButton(fw::IdCancel);
        });
        link.node().clearFaults();
        EXPECT_GE(failures.count(), 1);
        EXPECT_EQ(movedTo, 515) << ::testing::PrintToString(said);
    }
}

TEST_F(CwzRadioFlow, FirstFamilyFrequencyOffTheGridAndSixteenStateOnASmallBus) {
    link.node().setValue("k:4,200,200,3,6,0", "0", 3);  // the 1750 kHz grid
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 513);
        // The bus pages planned 2x2M for the radio's bus: its 16-state goes back to 4-state.
        s.SetBusUse(1, 1, 2);
        ui.answerMessage(fw::IdOk);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage08* radio = s.FirstFamily(1);
        ASSERT_EQ(s.activePage(), radio);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.rfind("This modulation is not compatiblie with the Tarvex capacity.", 0), 0u);
        EXPECT_EQ(radio->control<QComboBox>(CCwzPage08::kModulation)->currentIndex(), 0);
        EXPECT_FALSE(radio->SixteenStateAllowed());
        ASSERT_TRUE(radio->LimitsKnown());
        ASSERT_EQ(radio->FrequencyStep(), 1750u);
        // The hop operates (the bus scan read the node's status): the user takes it over.
        ASSERT_TRUE(radio->Position().hopUp);
        auto* modify = radio->control<QCheckBox>(CCwzPage08::kModify);
        ASSERT_FALSE(modify->isChecked());
        modify->click();
        ASSERT_TRUE(radio->SettingsApply());
        // Inside the limits but off the grid, which counts from 0 kHz.
        unsigned long f = radio->FrequencyLow() - radio->FrequencyLow() % 1750 + 1750 + 1000;
        radio->control<QLineEdit>(CCwzPage08::kTxFreq)->setText(QString::number(f));
        ui.clear();
        ui.answerMessage(fw::IdOk);
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(s.activePage(), radio);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.rfind("The entered frequency is not within the unit frequency grid. The "
                                              "frequency grid is (=1750kHz)", 0),
                  0u)
            << ui.messages()[0].text;
        s.pressButton(fw::IdCancel);
    });
}

// An operating hop left alone keeps the node's values: one the checks would refuse does not hold
// the user on the page (its controls are disabled), and Back works too; taken over, it is refused.
TEST_F(CwzRadioFlow, AnOperatingHopLeftAloneIsNotCheckedTakenOverItIs) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 514);
        CCwzPage08* radio = s.FirstFamily(1);
        ASSERT_EQ(s.activePage(), radio);
        ASSERT_TRUE(radio->Position().hopUp);
        ASSERT_FALSE(radio->SettingsApply());
        ASSERT_TRUE(radio->LimitsKnown());
        auto* freq = radio->control<QLineEdit>(CCwzPage08::kTxFreq);
        EXPECT_FALSE(freq->isEnabled());
        freq->setText(QString::number(radio->FrequencyHigh() + 1750));
        ui.clear();
        ASSERT_TRUE(s.pressButton(fw::IdWizBack));
        EXPECT_NE(s.activePage(), radio);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), radio);
        freq->setText(QString::number(radio->FrequencyHigh() + 1750));
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage()->dialogId(), 515);
        EXPECT_TRUE(ui.messages().empty());
        ASSERT_TRUE(s.pressButton(fw::IdWizBack));
        ASSERT_EQ(s.activePage(), radio);
        radio->control<QCheckBox>(CCwzPage08::kModify)->click();
        freq->setText(QString::number(radio->FrequencyHigh() + 1750));
        ui.answerMessage(fw::IdOk);
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(s.activePage(), radio);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.rfind("The entered frequency is not in the available frequency sub-bands.", 0),
                  0u)
            << ui.messages()[0].text;
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(CwzRadioFlow, AnOperatingHopIsLeftAloneUnlessTheUserSaysSo) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 514);
        CCwzPage08* radio = s.FirstFamily(1);
        ASSERT_TRUE(s.pressButton(fw::IdWizBack));
        tesk::cwz::OuPosition up = radio->Position();
        up.hopUp = true;
        up.hopDown = false;
        radio->SetPosition(up);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), radio);
        auto* modify = radio->control<QCheckBox>(CCwzPage08::kModify);
        EXPECT_TRUE(modify->isVisible());
        EXPECT_FALSE(modify->isChecked());
        EXPECT_FALSE(radio->control<QLineEdit>(CCwzPage08::kTxFreq)->isEnabled());
        EXPECT_NE(radio->GetSummaryText().find("    settings unchanged\r\n\r\n"), std::string::npos);
        auto* freq = radio->control<QLineEdit>(CCwzPage08::kTxFreq);
        freq->setText(QString::number(freq->text().toULong() + 1750));
        radio->SaveToModel();  // nothing is stored while the hop is left alone
        EXPECT_FALSE(radio->BoundItem(CCwzPage08::kTxFreq)->IsModified());
        modify->click();
        EXPECT_TRUE(freq->isEnabled());
        EXPECT_EQ(radio->GetSummaryText().find("settings unchanged"), std::string::npos);
        radio->SaveToModel();
        EXPECT_TRUE(radio->BoundItem(CCwzPage08::kTxFreq)->IsModified());
        s.pressButton(fw::IdCancel);
    });
}

// A hop status the node refused is no "down": the radio is guarded as an operating one, its page
// and the summary say the status was not read, and the user is told why.
TEST_F(CwzRadioFlow, ARefusedHopStatusGuardsTheRadioAndIsSaid) {
    link.node().injectFault("k:7,200,1,", sim::Fault::RefuseFunctional);
    std::vector<std::string> said;
    recordMessages(said);
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 514);
        CCwzPage08* radio = s.FirstFamily(1);
        ASSERT_EQ(s.activePage(), radio);
        EXPECT_TRUE(radio->Position().hopUp);
        EXPECT_TRUE(radio->Position().hopNotRead);
        EXPECT_FALSE(radio->SettingsApply());
        auto* modify = radio->control<QCheckBox>(CCwzPage08::kModify);
        EXPECT_TRUE(modify->isVisible());
        EXPECT_FALSE(modify->isChecked());
        EXPECT_EQ(modify->text().toStdString(), tesk::cwz::kModifyNotReadText);
        EXPECT_FALSE(radio->control<QLineEdit>(CCwzPage08::kTxFreq)->isEnabled());
        EXPECT_NE(radio->GetSummaryText().find("settings unchanged (hop status not read)"), std::string::npos);
        s.pressButton(fw::IdCancel);
    });
    const auto told = std::find_if(said.begin(), said.end(), [](const std::string& m) {
        return m.find("Hop status command") != std::string::npos && m.find("not read") != std::string::npos;
    });
    EXPECT_NE(told, said.end()) << ::testing::PrintToString(said);
}

namespace {
struct FileEnv : tesk::CfgPageEnvironment {
    int ConnectionState() override { return 1; }
};
}  // namespace

// The radio is only prepared for commissioning on a connected node.
TEST_F(CwzRadioFlow, PreparationOnlyWhileConnected) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 515);
        CCwzPage09* radio = s.SecondFamily(1);
        modifyOperatingHop(s, radio);
        link.node().clearReceived();
        {
            FileEnv file;
            tesk::setCfgPageEnvironment(&file);
            radio->PrepareOnNode();
            tesk::setCfgPageEnvironment(nullptr);
        }
        EXPECT_TRUE(sent("k:5,200,3").empty());
        EXPECT_EQ(radio->PrepareResult(), 0);
        radio->PrepareOnNode();
        EXPECT_FALSE(sent("k:5,200,3").empty());
        EXPECT_GE(radio->PrepareResult(), 0);
        // A refused preparation is reported.
        link.node().injectFault("k:5,200,3,0", sim::Fault::RefuseFunctional);
        ui.answerMessage(fw::IdOk);
        radio->PrepareOnNode();
        EXPECT_LT(radio->PrepareResult(), 0);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.rfind("Preparing the commissioning failed for PolviVantor", 0), 0u);
        link.node().clearFaults();
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(CwzRadioFlow, UntickingResetSendsNoReset) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_NO_FATAL_FAILURE(toSummaryWantingResets(s));
        ModalWatch<CCwzConfirmDlg> untick([](CCwzConfirmDlg& d) {
            ASSERT_TRUE(d.ResetOffered());
            d.ResetBox()->setChecked(false);
            pressYes(d);
        });
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(untick.count(), 1);
        cwztest::finishFromMonitor(s);
    });
    for (const auto& t : link.node().received()) EXPECT_NE(t, "m:11,2");
}

// A radio whose frequency changed with a new bus capacity: the capacity goes out first, followed by
// the unit reset that makes the radio take it, and is not sent again by the summary's send.
// The 35-second wait after the reset runs on the fixture's fake clock, which outlives the program's
// threads.
class CwzCapacityFlow : public CwzRadioFlow {
protected:
    // Radio 3's bus (unit 1, bus 1) set to a new capacity, its frequency changed with it.
    static CCfgList* changeCapacity() {
        CQelFe* radio = tesk::cfgPageEnvironment().Model()->GetNodePtr()->FindFe(3u);
        EXPECT_TRUE(radio);
        if (!radio) return nullptr;
        unsigned unit = 0, bus = 0;
        CCfgList* capacity = radiohop::CapacityItem(radio, unit, bus);
        EXPECT_TRUE(capacity);
        EXPECT_EQ(unit, 1u);
        EXPECT_EQ(bus, 1u);
        CCfgObject* frequency = radio->SeekCfgObject(1105, CFG_NO_PARAM, CFG_NO_PARAM);
        EXPECT_TRUE(frequency);
        if (!capacity || !frequency) return nullptr;
        capacity->SetFenkAttr(3);
        capacity->SetAsModified();
        frequency->SetAsModified();
        return capacity;
    }
};

TEST_F(CwzCapacityFlow, CapacityChangeIsSentWithAResetThatReachesTheNode) {
    commission([&](CCwzPropertySheet& s) {
        CCfgList* capacity = changeCapacity();
        ASSERT_TRUE(capacity);
        link.node().clearReceived();
        EXPECT_GE(s.SendRadioCapacityChanges(), 0) << ::testing::PrintToString(link.node().received());
        EXPECT_FALSE(capacity->IsModified());
        s.pressButton(fw::IdCancel);
    });
    const auto& rx = link.node().received();
    const auto write = std::find(rx.begin(), rx.end(), "k:6,5,1,200,1,3");
    ASSERT_NE(write, rx.end()) << ::testing::PrintToString(rx);
    EXPECT_NE(std::find(write, rx.end(), "m:11,2"), rx.end()) << ::testing::PrintToString(rx);
    EXPECT_EQ(link.node().value("k:6,5,1,200,1,0", 1).value_or(""), "3");
}

// A capacity the node refuses is said with its reason; the settings made for it do not go out and
// the wizard stays on the summary.
TEST_F(CwzCapacityFlow, ARefusedCapacityIsSaidAndNothingElseIsSent) {
    link.node().injectFault("k:6,5,1,200,1,", sim::Fault::RefuseIllegal);
    std::vector<std::string> said;
    recordMessages(said);
    std::vector<std::string> reasons;
    ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            reasons.push_back(d.List()->topLevelItem(i)->text(2).toStdString());
        d.endDialog(fw::IdOk);
    });
    int stayedOn = 0;
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 517);
        ASSERT_TRUE(changeCapacity());
        link.node().clearReceived();
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        stayedOn = s.activePage()->dialogId();
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(stayedOn, 517);
    EXPECT_GE(failures.count(), 1);
    ASSERT_FALSE(reasons.empty());
    EXPECT_NE(reasons[0].find("illegal command"), std::string::npos) << reasons[0];
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& t) {
        return t.find("sent nothing else") != std::string::npos;
    })) << ::testing::PrintToString(said);
    // No unit was reset for a capacity it did not take, and the summary's send did not run.
    for (const auto& t : link.node().received()) EXPECT_NE(t, "m:11,2");
    EXPECT_NE(link.node().value("k:6,5,1,200,1,0", 1).value_or(""), "3");
}

// The capacity's send offers Cancel: pressed while the write waits on a silent node, the capacity
// stays unsent and nothing more goes out; pressed in the wait for the unit's restart, the run ends and
// says the unit restarts with the capacity the node took (the wait's own end on Cancel is
// CfgActorReset's). Time stands still until the press.
struct CapacityCancel {
    const char* name;
    const char* silent;    // the command the node leaves unanswered, or nullptr
    const char* pressAt;   // the press is due once the node has had this command
    bool took;             // the node took the capacity
    const char* says;
};

void PrintTo(const CapacityCancel& c, std::ostream* os) { *os << c.name; }

class CwzCapacityCancel : public CwzCapacityFlow, public ::testing::WithParamInterface<CapacityCancel> {};

TEST_P(CwzCapacityCancel, CancelEndsTheWaitAndSaysWhatTheNodeHas) {
    const CapacityCancel& c = GetParam();
    std::vector<std::string> said;
    recordMessages(said);
    ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    long r = 0;
    int pressed = 0;
    bool gaveUp = false, modified = false;
    commission([&](CCwzPropertySheet& s) {
        CCfgList* capacity = changeCapacity();
        ASSERT_TRUE(capacity);
        if (c.silent) link.node().injectFault(c.silent, sim::Fault::Silence);
        link.node().clearReceived();
        {
            tesktest::CancelWhenOffered cancel(clock->clock(), [&] { return !sent(c.pressAt).empty(); });
            r = s.SendRadioCapacityChanges();
            pressed = cancel.pressed;
            gaveUp = cancel.gaveUp;
        }
        modified = capacity->IsModified();
        link.node().clearFaults();
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(gaveUp) << "no Cancel was offered";
    EXPECT_EQ(r, RESULT_CANCELLED);
    EXPECT_EQ(modified, !c.took);
    EXPECT_EQ(link.node().value("k:6,5,1,200,1,0", 1).value_or("") == "3", c.took);
    EXPECT_EQ(!sent("m:11,2").empty(), c.took) << "the unit's reset";
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& t) {
        return t.find(c.says) != std::string::npos && t.find("sent nothing else") != std::string::npos;
    })) << ::testing::PrintToString(said);
}

const CapacityCancel kCapacityCancels[] = {
    {"WhileTheWriteWaits", "k:6,5,1,200,1,3", "k:6,5,1,200,1,3", false, "Sending the Tarvex capacity was cancelled"},
    {"WhileTheUnitRestarts", nullptr, "m:11,2", true, "unit 1 restarts with it"},
};

INSTANTIATE_TEST_SUITE_P(Roads, CwzCapacityCancel, ::testing::ValuesIn(kCapacityCancels),
                         CaseName<CapacityCancel>);

// A capacity the node refuses stops the summary's send before the radios are touched: the channel
// chosen is not written and no radio is switched for its commissioning, so "sent nothing else" holds.
TEST_F(CwzCapacityFlow, ARefusedCapacityLeavesTheRadiosChannelAndModeAlone) {
    link.node().injectFault("k:6,5,1,200,1,", sim::Fault::RefuseIllegal);
    std::vector<std::string> said;
    recordMessages(said);
    ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::vector<std::string> atSend;
    commission([&](CCwzPropertySheet& s) {
        CCwzPage09* radio = nullptr;
        ASSERT_NO_FATAL_FAILURE(toRadioAsMaster(s, radio));
        radio->control<QRadioButton>(CCwzPage09::kManual)->setChecked(true);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.ChannelList(1));
        s.ChannelList(1)->SetRowChecked(2, true);
        nextTo(s, 517);
        ASSERT_TRUE(changeCapacity());
        link.node().clearReceived();
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(s.activePage()->dialogId(), 517);
        atSend = link.node().received();
        s.pressButton(fw::IdCancel);
    });
    for (const std::string& t : atSend) {
        EXPECT_NE(t.rfind("k:6,200,2,1", 0), 0u) << t;  // the channel
        EXPECT_NE(t.rfind("k:5,200,3,1", 0), 0u) << t;  // the radio's mode
    }
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& t) {
        return t.find("sent nothing else") != std::string::npos;
    })) << ::testing::PrintToString(said);
}

// A protection change with "Reset units" left ticked resets the indoor unit once; the listed
// units restarted with it and are not reset again.
TEST_F(CwzCapacityFlow, KeptResetResetsTheIndoorUnitOnce) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_NO_FATAL_FAILURE(toSummaryWantingResets(s));
        ModalWatch<CCwzConfirmDlg> keep([](CCwzConfirmDlg& d) {
            ASSERT_TRUE(d.ResetOffered());
            EXPECT_TRUE(d.ResetBox()->isChecked());
            pressYes(d);
        });
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(keep.count(), 1);
        EXPECT_TRUE(s.Resets().Entries().empty());
        cwztest::finishFromMonitor(s);
    });
    EXPECT_EQ(resetsSent(), 1);
}

// "Reset units" decides when the user answers Yes, as the box then shows: unticked at a send the
// user declined, or unticked and ticked again, it still resets the indoor unit once.
TEST_F(CwzCapacityFlow, TheResetBoxAsShownAtYesDecides) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_NO_FATAL_FAILURE(toSummaryWantingResets(s));
        int asked = 0;
        ModalWatch<CCwzConfirmDlg> answer([&](CCwzConfirmDlg& d) {
            ++asked;
            EXPECT_TRUE(d.ResetOffered());
            EXPECT_TRUE(d.ResetBox()->isChecked());
            d.ResetBox()->setChecked(false);
            if (asked == 1) {
                d.findChild<QPushButton*>("no")->click();
                return;
            }
            d.ResetBox()->setChecked(true);
            pressYes(d);
        });
        s.pressButton(fw::IdWizNext);
        ASSERT_EQ(s.activePage()->dialogId(), 517);  // No keeps the wizard on the summary
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(asked, 2);
        cwztest::finishFromMonitor(s);
    });
    EXPECT_EQ(resetsSent(), 1);
}

TEST_F(CwzRadioFlow, BusUseReadFromTheNode) {
    commission([&](CCwzPropertySheet& s) {
        s.ReadBusUseFromNode();
        EXPECT_EQ(s.BusUse().Get(1, 1), 4);
        EXPECT_EQ(s.BusUse().Get(1, 0), -1);
        EXPECT_EQ(s.BusUse().Get(1, 5), -1);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(CwzRadioFlow, MonitorShowsReceivingOnlyWithTheStatusAndStopsWhenNothingIsTicked) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 517);
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        CCwzPage12* monitor = s.HopMonitor();
        ASSERT_EQ(s.activePage(), monitor);
        monitor->WaitForScan();
        link.node().setValue("k:5,200,3,0", "1", 4);
        link.node().setValue("m:11,200,1,4", "Hop ID mismatch   ", 4);
        auto* start = monitor->control<QPushButton>(CCwzPage12::kStart);
        ASSERT_TRUE(start->isEnabled());
        start->click();
        EXPECT_TRUE(monitor->Scanning());
        EXPECT_EQ(start->text(), "&Stop");
        monitor->WaitForScan();
        std::string status;
        for (const auto& r : monitor->Rows())
            if (r.type == "PolviVantor") status = r.status;
        EXPECT_EQ(status, "Receiving only (RX): Hop ID mismatch");
        // Unticking the last ticked row stops the scan and disables Start.
        for (int i = 0; i < monitor->List()->topLevelItemCount(); ++i)
            monitor->List()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        EXPECT_FALSE(monitor->Scanning());
        EXPECT_FALSE(start->isEnabled());
        EXPECT_EQ(start->text(), "&Start");
        cwztest::finishFromMonitor(s);
    });
}

// A radio receiving only shows the node's commissioning status beside its state; a status the node
// refused or left unanswered is shown as not read, with the reason, never as the state alone.
TEST_F(CwzRadioFlow, AMonitoredCommissioningStatusTheNodeDidNotGiveIsShownAsNotRead) {
    const struct {
        const char* name;
        std::optional<sim::Fault> fault;  // on the commissioning status read
        const char* status;
    } cases[] = {
        {"answered", std::nullopt, "Receiving only (RX): Hop ID mismatch"},
        {"refused", sim::Fault::RefuseFunctional,
         "Receiving only (RX): commissioning status not read (refused by the node: functional error)"},
        {"unanswered", sim::Fault::Silence,
         "Receiving only (RX): commissioning status not read (no answer from the node)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string status;
        commission([&](CCwzPropertySheet& s) {
            CCwzPage12* monitor = toMonitorWithEveryRowTicked(s);
            ASSERT_NE(monitor, nullptr);
            link.node().setValue("k:5,200,3,0", "1", 4);
            link.node().setValue("m:11,200,1,4", "Hop ID mismatch   ", 4);
            if (c.fault) link.node().injectFault("m:11,200,1", *c.fault);
            monitor->control<QPushButton>(CCwzPage12::kStart)->click();
            monitor->WaitForScan();
            link.node().clearFaults();
            for (const auto& r : monitor->Rows())
                if (r.type == "PolviVantor") status = r.status;
            untickAndFinish(s, *monitor);
        });
        EXPECT_EQ(status, c.status);
    }
}

// The radio the bus scan finds on the plug-in unit joins the radios the node had: each gets its radio
// page after the branching page, and the second-family radio its channel page, as without a scan.
TEST_F(CwzRadioFlow, ARadioFoundByTheBusScanJoinsTheRadioPages) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage015* scan = s.BusScan();
        ASSERT_EQ(s.activePage(), scan);
        ASSERT_GE(scan->Buses().Count(), 3);
        ASSERT_EQ(scan->Buses()[2].ouSlot, "OU3A");
        scan->control<QCheckBox>(CCwzPage015::kBoxes[2])->click();
        scan->startTimer = [](unsigned id, int) { return id; };
        scan->control<QPushButton>(CCwzPage015::kStart)->click();
        scan->onTimer(CCwzPage015::kTimer);  // the unit answered: the scan ends at the next tick
        ASSERT_FALSE(scan->Scanning());
        ASSERT_TRUE(scan->Buses()[2].present);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.Identification());
        nextTo(s, 513);
        std::vector<std::string> seen;
        for (int i = 0; i < 6 && s.activePage()->dialogId() != 515; ++i) {
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            if (auto* radio = dynamic_cast<CCwzPage08*>(s.activePage())) {
                std::string slot;
                tesk::cfgPageEnvironment().Model()->GetNodePtr()->GetFeSlotname(radio->Unit(), slot);
                seen.push_back(slot);
            }
        }
        // In the order of the unit walk: the plug-in unit's radio first.
        EXPECT_EQ(seen, (std::vector<std::string>{"OU3A", "OU1A"}));
        ASSERT_NE(s.FirstFamily(1), nullptr);
        EXPECT_EQ(s.FirstFamily(1)->Title(), "ZentriVantor OU connected to Tarvex 3 in IUA");
        CCwzPage09* radio = s.SecondFamily(1);
        modifyOperatingHop(s, radio);
        radio->control<QComboBox>(CCwzPage09::kHopEnd)->setCurrentIndex(1);  // Master
        radio->control<QRadioButton>(CCwzPage09::kManual)->setChecked(true);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.ChannelList(1));
        s.pressButton(fw::IdCancel);
    });
}

// The whole connected run ends on the installation details: the monitor's Next shows them (Finish
// only there), and their Finish writes the node's installation date, time and name and closes the
// wizard.
TEST_F(CwzRadioFlow, MonitorLeadsToTheInstallationDetailsWhoseFinishWritesThemAndCloses) {
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    CCwzPropertySheet* shown = nullptr;
    bool closed = false;
    const int runs = commission([&](CCwzPropertySheet& s) {
        shown = &s;
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 517);
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        CCwzPage12* monitor = s.HopMonitor();
        ASSERT_EQ(s.activePage(), monitor);
        EXPECT_EQ(s.wizardButtons() & unsigned(fw::kWizFinish), 0u);
        monitor->WaitForScan();
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        auto* details = dynamic_cast<CCwzSignature*>(s.activePage());
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->dialogId(), 519);
        EXPECT_EQ(s.pageIndex(details), s.pageIndex(monitor) + 1);
        EXPECT_EQ(s.wizardButtons() & unsigned(fw::kWizFinish), unsigned(fw::kWizFinish));
        details->DatePicker()->setDate(QDate(2026, 6, 15));
        details->TimePicker()->setTime(QTime(8, 45, 0));
        details->control<QLineEdit>(CCwzSignature::kName)->setText("R. Fitter");
        ASSERT_GE(details->Units()->topLevelItemCount(), 1);
        details->Units()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        link.node().clearReceived();
        s.pressButton(fw::IdWizFinish);
        closed = !s.isVisible();
    });
    EXPECT_EQ(runs, 1);
    EXPECT_NE(shown, nullptr);
    EXPECT_TRUE(closed);
    EXPECT_EQ(link.node().value("k:4,21,1,0").value_or(""), "2026-06-15");
    EXPECT_EQ(link.node().value("k:4,21,2,0").value_or(""), "08:45:00");
    EXPECT_EQ(link.node().value("k:4,21,3,0").value_or(""), "R. Fitter");
    // Finish says what was written where the user still looks: no box to dismiss; the date in the
    // program's form, though the node's item keeps its own.
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(app->GetMainFrame()->statusBar()->currentMessage().toStdString(),
              "Installation details written to the network element and 1 unit: date 15-06-2026, time "
              "08:45:00, installer R. Fitter.");
}

// The summary's send that the node refuses in part, or that the user cancels, stops what depends on
// it: no radio starts its commissioning, no hop monitor follows, the wizard stays on the summary and
// says so; the radio switched to receive only transmits again when the wizard is left.
struct SummarySendEnd {
    const char* name;
    sim::Fault fault;
    bool cancel;
    const char* says;
};

void PrintTo(const SummarySendEnd& e, std::ostream* os) { *os << e.name; }

class CwzSummarySendEnd : public CwzRadioFlow, public ::testing::WithParamInterface<SummarySendEnd> {};

TEST_P(CwzSummarySendEnd, NothingThatDependsOnTheSendFollows) {
    const SummarySendEnd& e = GetParam();
    std::vector<std::string> said;
    recordMessages(said);
    ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    int stayedOn = 0, pressed = 0;
    bool monitorListed = true;
    commission([&](CCwzPropertySheet& s) {
        CCwzPage09* radio = nullptr;
        ASSERT_NO_FATAL_FAILURE(toRadioAsMaster(s, radio));
        radio->control<QRadioButton>(CCwzPage09::kManual)->setChecked(true);
        radio->control<QLineEdit>(CCwzPage09::kHopId)->setText("7");
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        s.ChannelList(1)->SetRowChecked(2, true);
        nextTo(s, 517);
        link.node().injectFault("k:6,200,4,1", e.fault);
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        if (e.cancel) {
            tesktest::CancelWhenOffered cancel(clock->clock(), [&] { return !sent("k:6,200,4,1").empty(); });
            s.pressButton(fw::IdWizNext);
            pressed = cancel.pressed;
        } else {
            s.pressButton(fw::IdWizNext);
        }
        stayedOn = s.activePage()->dialogId();
        monitorListed = s.HopMonitor() && s.pageIndex(s.HopMonitor()) >= 0;
        link.node().clearFaults();
        s.pressButton(fw::IdCancel);
    });
    if (e.cancel) {
        EXPECT_EQ(pressed, 1);
    }
    EXPECT_EQ(stayedOn, 517);
    EXPECT_FALSE(monitorListed);
    EXPECT_TRUE(sent("k:11,200,1,").empty()) << "the commissioning was started";
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& t) {
        return t.find(e.says) != std::string::npos && t.find("no radio's commissioning was started") != std::string::npos;
    })) << ::testing::PrintToString(said);
    // Left, the wizard gave the radio back its mode.
    EXPECT_EQ(link.node().value("k:5,200,3,0", 4).value_or(""), "0");
}

const SummarySendEnd kSummarySendEnds[] = {
    {"Refused", sim::Fault::RefuseFunctional, false, "did not take all the settings"},
    {"Cancelled", sim::Fault::Silence, true, "cancelled"},
};

INSTANTIATE_TEST_SUITE_P(Ends, CwzSummarySendEnd, ::testing::ValuesIn(kSummarySendEnds),
                         CaseName<SummarySendEnd>);

// The channel pages switch an operating radio to receive only to measure; every road that leaves the
// step gives it its mode again, also after a switch whose answer was lost.
struct ChannelStepRoad {
    const char* name;
    bool answerLost;
    void (*leave)(CCwzPropertySheet& s, sim::SimNode& node);
};

void PrintTo(const ChannelStepRoad& r, std::ostream* os) { *os << r.name; }

const ChannelStepRoad kChannelStepRoads[] = {
    {"Cancel", false, [](CCwzPropertySheet& s, sim::SimNode&) { s.pressButton(fw::IdCancel); }},
    {"CloseBox", false, [](CCwzPropertySheet& s, sim::SimNode&) { s.close(); }},
    {"BackThenCancel", false,
     [](CCwzPropertySheet& s, sim::SimNode& node) {
         ASSERT_TRUE(s.pressButton(fw::IdWizBack));
         EXPECT_EQ(s.activePage(), s.SecondFamily(1));
         // Back leaves the step: the radio transmits again at once.
         EXPECT_EQ(node.value("k:5,200,3,0", 4).value_or(""), "0");
         s.pressButton(fw::IdCancel);
     }},
    {"CancelAfterALostAnswer", true, [](CCwzPropertySheet& s, sim::SimNode&) { s.pressButton(fw::IdCancel); }},
};

class CwzChannelStepLeaving : public CwzRadioFlow, public ::testing::WithParamInterface<ChannelStepRoad> {};

TEST_P(CwzChannelStepLeaving, TheRadioTransmitsAgain) {
    const ChannelStepRoad& road = GetParam();
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    std::string shown;
    commission([&](CCwzPropertySheet& s) {
        CCwzPage09* radio = nullptr;
        ASSERT_NO_FATAL_FAILURE(toRadioAsMaster(s, radio));
        radio->control<QRadioButton>(CCwzPage09::kManual)->setChecked(true);
        ASSERT_EQ(link.node().value("k:5,200,3,0", 4).value_or(""), "0");
        if (road.answerLost) link.node().injectFault("k:5,200,3,1,1", sim::Fault::Silence);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.ChannelList(1));
        link.node().clearFaults();
        // The node took the switch whose answer was lost.
        if (road.answerLost) link.node().setValue("k:5,200,3,0", "1", 4);
        shown = link.node().value("k:5,200,3,0", 4).value_or("");
        link.node().clearReceived();
        road.leave(s, link.node());
    });
    EXPECT_EQ(shown, "1");
    EXPECT_EQ(sent("k:5,200,3,1,0").size(), 1u) << ::testing::PrintToString(link.node().received());
    EXPECT_EQ(link.node().value("k:5,200,3,0", 4).value_or(""), "0");
}

INSTANTIATE_TEST_SUITE_P(Roads, CwzChannelStepLeaving, ::testing::ValuesIn(kChannelStepRoads),
                         CaseName<ChannelStepRoad>);

// Closing the wizard while its hop monitor scans a node that fell silent cancels the scan's commands
// before the page waits for its thread: time stands still, so an uncancelled wait would never end.
TEST_F(CwzRadioFlow, ClosingTheWizardWhileTheMonitorScansASilentNodeEndsTheScanAtOnce) {
    std::atomic<bool> closed{false}, gaveUp{false};
    std::thread escape;
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 517);
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        CCwzPage12* monitor = s.HopMonitor();
        ASSERT_EQ(s.activePage(), monitor);
        monitor->WaitForScan();
        link.node().injectFault("*", sim::Fault::Silence);
        link.node().clearReceived();
        clock->clock().setAutoAdvance(false);
        const int before = monitor->ScansStarted();
        monitor->control<QPushButton>(CCwzPage12::kStart)->click();
        ASSERT_EQ(monitor->ScansStarted(), before + 1);
        for (int i = 0; i < 30000 && link.node().received().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(link.node().received().empty()) << "the scan asked the node nothing";
        // Should the close wait for the scan, time runs again after a long while: the test fails, not hangs.
        escape = std::thread([&] {
            for (int i = 0; i < 2000 && !closed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (closed.load()) return;
            gaveUp = true;
            clock->clock().setAutoAdvance(true);
        });
        s.pressButton(fw::IdCancel);
    });
    closed = true;
    if (escape.joinable()) escape.join();
    clock->clock().setAutoAdvance(true);
    EXPECT_FALSE(gaveUp.load()) << "closing waited for the scan of the silent node";
    link.node().clearFaults();
}

// A node whose outdoor units are all missing: the monitor lists nothing and offers no Start.
class CwzNoRadioFlow : public CwzRadioFlow {
protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        std::vector<sim::Unit> units;
        for (sim::Unit u : link.node().units()) {
            if (u.typeName == "ZentriVantor" || u.typeName == "PolviVantor") u.present = false;
            units.push_back(u);
        }
        link.node().setUnits(units);
        connectNode();
        tesk::installCommissioningWizard();
    }
};

TEST_F(CwzNoRadioFlow, MonitorWithoutOutdoorUnitsLeavesStartDisabled) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 517);
        EXPECT_EQ(s.FirstFamily(1), nullptr);
        EXPECT_EQ(s.SecondFamily(1), nullptr);
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        CCwzPage12* monitor = s.HopMonitor();
        ASSERT_EQ(s.activePage(), monitor);
        for (const auto& r : monitor->Rows()) EXPECT_FALSE(r.present);
        EXPECT_FALSE(monitor->control<QPushButton>(CCwzPage12::kStart)->isEnabled());
        EXPECT_EQ(monitor->ScansStarted(), 0);
        cwztest::finishFromMonitor(s);
    });
}

// A node file: the summary offers Finish, which saves like Next, and nothing reaches a node.
TEST_F(CwzRadioFlow, NodeFileSummaryFinishesWithTheSameSteps) {
    FileEnv file;
    tesk::setCfgPageEnvironment(&file);
    link.node().clearReceived();
    {
        CCwzPropertySheet s(4);
        s.showModeless();
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        s.Identification()->control<QLineEdit>(1001)->setText("File North");
        nextTo(s, 515);
        CCwzPage09* radio = s.SecondFamily(1);
        // Offline the commissioning-mode buttons are disabled and no channel page follows.
        EXPECT_FALSE(radio->control<QRadioButton>(CCwzPage09::kManual)->isEnabled());
        radio->control<QComboBox>(CCwzPage09::kHopEnd)->setCurrentIndex(1);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.Summary());
        EXPECT_EQ(s.wizardButtons(), unsigned(fw::kWizBack | fw::kWizFinish));
        EXPECT_TRUE(s.pressButton(fw::IdWizFinish));
        EXPECT_TRUE(s.Summary()->Sent());
        EXPECT_EQ(s.HopMonitor(), nullptr);
    }
    tesk::setCfgPageEnvironment(nullptr);
    CQelNe* ne = tesk::cfgPageEnvironment().Model()->GetNodePtr();
    CCfgObject* name = ne->SeekCfgObject(1001, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_TRUE(name);
    std::string text;
    name->GetValueAsString(text);
    EXPECT_EQ(text, "File North");
    CCfgObject* hopEnd = ne->FindFe(4u)->SeekCfgObject(1136, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_TRUE(hopEnd);
    EXPECT_TRUE(hopEnd->IsModified());
    EXPECT_TRUE(link.node().received().empty()) << ::testing::PrintToString(link.node().received());
}

// A started monitor scans on its worker at each tick and stops by itself after 31 ticks; a tick that
// meets a scan still running starts no second one.
TEST_F(CwzRadioFlow, MonitorStopsByItselfAfterItsCountdown) {
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 517);
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        CCwzPage12* monitor = s.HopMonitor();
        ASSERT_EQ(s.activePage(), monitor);
        monitor->WaitForScan();
        auto* start = monitor->control<QPushButton>(CCwzPage12::kStart);
        start->click();
        // The ticks are the test's: the page's own 3-second timer, still running, never comes due
        // while a slow machine waits for the scans.
        monitor->timers().setTimer(CCwzPage12::kTimer, 24 * 3600 * 1000);
        const int first = monitor->ScansStarted();
        monitor->OnTimer();  // the scan of the click is still running or done: at most one more
        EXPECT_LE(monitor->ScansStarted(), first + 1);
        monitor->WaitForScan();
        for (int tick = 1; tick < 31; ++tick) {
            EXPECT_TRUE(monitor->Scanning()) << tick;
            monitor->OnTimer();
            monitor->WaitForScan();
        }
        EXPECT_FALSE(monitor->Scanning());
        EXPECT_EQ(start->text(), "&Start");
        EXPECT_GE(monitor->ScansStarted(), 31);
        cwztest::finishFromMonitor(s);
    });
}

// A channel the factory disabled is grey on both channel pages and keeps its tick.
TEST_F(CwzRadioFlow, FactoryDisabledChannelKeepsItsTick) {
    link.node().setValue("k:6,200,11,2,2", "1", 4);
    commission([&](CCwzPropertySheet& s) {
        CCwzPage09* radio = nullptr;
        ASSERT_NO_FATAL_FAILURE(toRadioAsMaster(s, radio));
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage105* allowed = s.AutosearchChannels(1);
        ASSERT_EQ(s.activePage(), allowed);
        ASSERT_TRUE(allowed->Rows().at(1).factoryDisabled);
        EXPECT_FALSE(allowed->RowChecked(1));
        allowed->SetRowChecked(1, true);
        EXPECT_FALSE(allowed->RowChecked(1));
        EXPECT_EQ(allowed->List()->topLevelItem(1)->foreground(0).color(),
                  allowed->palette().color(QPalette::Disabled, QPalette::Text));
        // The other rows keep theirs: unticking one works.
        allowed->SetRowChecked(2, false);
        EXPECT_FALSE(allowed->RowChecked(2));
        ASSERT_TRUE(s.pressButton(fw::IdWizBack));
        radio->control<QRadioButton>(CCwzPage09::kManual)->setChecked(true);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage10* list = s.ChannelList(1);
        ASSERT_EQ(s.activePage(), list);
        list->SetRowChecked(1, true);
        EXPECT_FALSE(list->RowChecked(1));
        EXPECT_NE(list->Selected(), 1);
        s.pressButton(fw::IdCancel);
    });
}

// The radio refuses the channels the automatic search may use: the installer hears it with the
// node's reason, and the radio's commissioning is not started on channels it did not take.
TEST_F(CwzRadioFlow, AutosearchChannelsTheRadioRefusesAreSaidAndItsCommissioningIsNotStarted) {
    link.node().injectFault("k:6,200,11,1,", sim::Fault::RefuseFunctional);
    std::vector<std::string> said;
    recordMessages(said);
    commission([&](CCwzPropertySheet& s) {
        CCwzPage09* radio = nullptr;
        ASSERT_NO_FATAL_FAILURE(toRadioAsMaster(s, radio));
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage105* allowed = s.AutosearchChannels(1);
        ASSERT_EQ(s.activePage(), allowed);
        allowed->SetRowChecked(2, false);
        nextTo(s, 517);
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        EXPECT_FALSE(allowed->ChannelsTaken());
        cwztest::finishFromMonitor(s);
    });
    EXPECT_FALSE(sent("k:6,200,11,1,").empty());
    EXPECT_NE(std::find(said.begin(), said.end(),
                        "The radio OU2A did not take the channels the automatic search may use: functional error. "
                        "Its commissioning is not started."),
              said.end())
        << ::testing::PrintToString(said);
    EXPECT_TRUE(sent("k:11,200,1,").empty());  // no commissioning started
}

// A refused noise measurement leaves no number to choose by: every row says it was not measured.
TEST_F(CwzRadioFlow, ARefusedNoiseMeasurementShowsNoValues) {
    link.node().injectFault("k:11,200,5", sim::Fault::RefuseIllegal);
    std::vector<std::string> said;
    recordMessages(said);
    commission([&](CCwzPropertySheet& s) {
        CCwzChannelPageBase* page = nullptr;
        ASSERT_NO_FATAL_FAILURE(toChannelPage(s, true, page));
        CCwzPage10* channels = s.ChannelList(1);
        ASSERT_GE(channels->List()->topLevelItemCount(), 4);
        for (int i = 0; i < channels->List()->topLevelItemCount(); ++i)
            EXPECT_EQ(channels->List()->topLevelItem(i)->text(1).toStdString(), "Not measured") << i;
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_EQ(said[0], "The noise of the channels of OU2A could not be measured: illegal command.");
        // Measured again once the radio takes the command.
        link.node().clearFaults();
        channels->Measure();
        EXPECT_EQ(channels->List()->topLevelItem(0)->text(1).toStdString().find("Not"), std::string::npos);
        s.pressButton(fw::IdCancel);
    });
}

// A channel list the radio would not give is said on the page and in a message, not left empty.
TEST_F(CwzRadioFlow, AFailedChannelReadIsSaid) {
    link.node().injectFault("k:6,200,11,", sim::Fault::RefuseFunctional);
    std::vector<std::string> said;
    recordMessages(said);
    commission([&](CCwzPropertySheet& s) {
        CCwzPage09* radio = nullptr;
        ASSERT_NO_FATAL_FAILURE(toRadioAsMaster(s, radio));
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage105* allowed = s.AutosearchChannels(1);
        ASSERT_EQ(s.activePage(), allowed);
        EXPECT_FALSE(allowed->DataRead());
        auto* unread = allowed->control<QLabel>(CCwzChannelPageBase::kUnread);
        ASSERT_NE(unread, nullptr);
        EXPECT_TRUE(unread->isVisibleTo(allowed));
        EXPECT_EQ(unread->text().toStdString(), "The channels of OU2A could not be read: functional error.");
        EXPECT_NE(std::find(said.begin(), said.end(), unread->text().toStdString()), said.end())
            << ::testing::PrintToString(said);
        s.pressButton(fw::IdCancel);
    });
}

// A node that fell silent costs the monitor's scan one wait, not one per radio: the radios after the
// first are not asked.
TEST_F(CwzRadioFlow, AMonitorScanOfASilentNodeAsksOnlyItsFirstRadio) {
    std::vector<std::string> asked;
    int ticked = 0;
    commission([&](CCwzPropertySheet& s) {
        CCwzPage12* monitor = toMonitorWithEveryRowTicked(s);
        ASSERT_NE(monitor, nullptr);
        for (const auto& r : monitor->Rows()) ticked += r.present && r.selected ? 1 : 0;
        link.node().injectFault("*", sim::Fault::Silence);
        link.node().clearReceived();
        monitor->control<QPushButton>(CCwzPage12::kStart)->click();
        monitor->WaitForScan();
        asked = link.node().received();
        link.node().clearFaults();
        untickAndFinish(s, *monitor);
    });
    ASSERT_GE(ticked, 2);
    const std::set<std::string> commands(asked.begin(), asked.end());
    EXPECT_EQ(commands.size(), 1u) << ::testing::PrintToString(asked);
}

// A monitor scan the node refuses says so with the node's reason, and one left unanswered says that,
// never a connection error; the RX level of a radio whose status was not read is not read.
TEST_F(CwzRadioFlow, AMonitorScanSaysTheNodesRefusalAndSilence) {
    const struct {
        sim::Fault fault;
        const char* status;
    } cases[] = {{sim::Fault::RefuseFunctional, "Refused by the node: functional error"},
                 {sim::Fault::RefuseIllegal, "Refused by the node: illegal command"},
                 {sim::Fault::Silence, "No answer from the node"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<std::pair<std::string, std::string>> shown;
        commission([&](CCwzPropertySheet& s) {
            CCwzPage12* monitor = toMonitorWithEveryRowTicked(s);
            ASSERT_NE(monitor, nullptr);
            link.node().injectFault("*", c.fault);
            monitor->control<QPushButton>(CCwzPage12::kStart)->click();
            monitor->WaitForScan();
            link.node().clearFaults();
            for (const auto& r : monitor->Rows())
                if (r.present && r.selected) shown.emplace_back(r.status, r.rx);
            untickAndFinish(s, *monitor);
        });
        ASSERT_GE(shown.size(), 2u);
        for (const auto& [status, rx] : shown) {
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(rx, "Not read");
        }
    }
}

// With the send question on, a No on the summary sends nothing: no radio is switched to receive
// only, no commissioning starts, no monitor follows; a later Next that is answered Yes sends it all.
TEST_F(CwzRadioFlow, ANoToTheSendQuestionSwitchesNoRadioAndStartsNothing) {
    app->GetRegistryInfo()->m_bVerifyOnSend = true;
    const std::string question = tesk::LoadStr(158);
    int asked = 0;
    int answer = fw::IdNo;
    std::vector<std::string> said;
    ui.onMessage([&](const fw::MessageRequest& r) {
        if (r.text != question) {
            said.push_back(r.text);
            return int(fw::IdOk);
        }
        ++asked;
        return answer;
    });
    std::vector<std::string> afterNo;
    int stayedOn = 0;
    bool monitorListed = true;
    commission([&](CCwzPropertySheet& s) {
        CCwzPage09* radio = nullptr;
        ASSERT_NO_FATAL_FAILURE(toRadioAsMaster(s, radio));
        radio->control<QComboBox>(CCwzPage09::kHopEnd)->setCurrentIndex(0);  // Slave: no channel page
        radio->control<QRadioButton>(CCwzPage09::kAutosearch)->setChecked(true);
        radio->control<QLineEdit>(CCwzPage09::kHopId)->setText("7");
        nextTo(s, 517);
        link.node().clearReceived();
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(asked, 1);
        afterNo = link.node().received();
        stayedOn = s.activePage()->dialogId();
        monitorListed = s.HopMonitor() && s.pageIndex(s.HopMonitor()) >= 0;
        answer = fw::IdYes;
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(s.activePage(), s.HopMonitor());
        cwztest::finishFromMonitor(s);
    });
    EXPECT_EQ(stayedOn, 517);
    EXPECT_FALSE(monitorListed);
    EXPECT_TRUE(std::none_of(afterNo.begin(), afterNo.end(), [](const std::string& t) {
        return t.rfind("k:5,200,3,1", 0) == 0 || t.rfind("k:11,", 0) == 0 || t.rfind("k:6,200,1,1", 0) == 0;
    })) << ::testing::PrintToString(afterNo);
    // Yes the second time: the settings the pages hold went out and the commissioning started.
    EXPECT_FALSE(sent("k:11,200,1").empty());
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
}

// A radio whose commissioning the wizard did not start (its channels refused, its start refused)
// transmits again when the wizard finishes, and the message says so.
struct NotStartedRadio {
    const char* name;
    const char* refused;
    bool master;
};

void PrintTo(const NotStartedRadio& r, std::ostream* os) { *os << r.name; }

class CwzNotStartedRadio : public CwzRadioFlow, public ::testing::WithParamInterface<NotStartedRadio> {};

TEST_P(CwzNotStartedRadio, TransmitsAgainAfterFinish) {
    const NotStartedRadio& c = GetParam();
    link.node().injectFault(c.refused, sim::Fault::RefuseFunctional);
    std::vector<std::string> said;
    recordMessages(said);
    std::string during;
    commission([&](CCwzPropertySheet& s) {
        CCwzPage09* radio = nullptr;
        ASSERT_NO_FATAL_FAILURE(toRadioAsMaster(s, radio));
        if (!c.master) radio->control<QComboBox>(CCwzPage09::kHopEnd)->setCurrentIndex(0);
        nextTo(s, 517);
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        ASSERT_EQ(s.activePage(), s.HopMonitor());
        during = link.node().value("k:5,200,3,0", 4).value_or("");
        cwztest::finishFromMonitor(s);
    });
    EXPECT_EQ(during, "0") << "the radio was left receiving only after the send";
    EXPECT_EQ(link.node().value("k:5,200,3,0", 4).value_or(""), "0");
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& t) {
        return t.find("transmit again as before:\nPolviVantor") != std::string::npos;
    })) << ::testing::PrintToString(said);
}

const NotStartedRadio kNotStartedRadios[] = {
    {"ChannelsRefused", "k:6,200,11,1,", true},
    {"StartRefused", "k:11,200,1,", false},
};

INSTANTIATE_TEST_SUITE_P(Roads, CwzNotStartedRadio, ::testing::ValuesIn(kNotStartedRadios),
                         CaseName<NotStartedRadio>);

// The second-family radio's waits on a silent node offer Cancel; a switch whose wait was cancelled
// may have been taken, so the radio is given its mode back when the wizard is left.
struct SilentRadioWait {
    const char* name;
    const char* silent;  // the command the node leaves unanswered
    bool manual;         // manual channel selection (else Slave in autosearch)
    int waitOn;          // the page whose Next meets the wait
    const char* mode;    // the radio's mode at the end: its own, or commissioning when started
};

void PrintTo(const SilentRadioWait& w, std::ostream* os) { *os << w.name; }

class CwzSilentRadioWait : public CwzRadioFlow, public ::testing::WithParamInterface<SilentRadioWait> {};

TEST_P(CwzSilentRadioWait, OffersCancelAndTheRadioTransmitsAgain) {
    const SilentRadioWait& w = GetParam();
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    int pressed = 0;
    bool gaveUp = false;
    commission([&](CCwzPropertySheet& s) {
        CCwzPage09* radio = nullptr;
        ASSERT_NO_FATAL_FAILURE(toRadioAsMaster(s, radio));
        if (w.manual) {
            radio->control<QRadioButton>(CCwzPage09::kManual)->setChecked(true);
        } else {
            radio->control<QComboBox>(CCwzPage09::kHopEnd)->setCurrentIndex(0);
            radio->control<QRadioButton>(CCwzPage09::kAutosearch)->setChecked(true);
        }
        if (w.waitOn != 515) {
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            if (w.manual) s.ChannelList(1)->SetRowChecked(2, true);
            nextTo(s, w.waitOn);
        }
        link.node().injectFault(w.silent, sim::Fault::Silence);
        // No unit reset: its wait for the restarting unit would stand still with the clock.
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) {
            d.ResetBox()->setChecked(false);
            pressYes(d);
        });
        {
            tesktest::CancelWhenOffered cancel(clock->clock(), [&] { return !sent(w.silent).empty(); });
            s.pressButton(fw::IdWizNext);
            pressed = cancel.pressed;
            gaveUp = cancel.gaveUp;
        }
        link.node().clearFaults();
        // The channel page's switch to receive only whose answer was lost: the node took it.
        if (w.waitOn == 515) link.node().setValue("k:5,200,3,0", "1", 4);
        if (s.activePage() == s.HopMonitor())
            cwztest::finishFromMonitor(s);
        else
            s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(gaveUp) << "no Cancel was offered";
    EXPECT_EQ(link.node().value("k:5,200,3,0", 4).value_or(""), w.mode);
}

const SilentRadioWait kSilentRadioWaits[] = {
    {"ChannelPageSwitch", "k:5,200,3,1,1", true, 515, "0"},
    {"SummarySwitch", "k:5,200,3,1,1", false, 517, "3"},
    {"ChannelChoice", "k:6,200,2,1,", true, 517, "0"},
    {"CommissioningStart", "k:11,200,1,", true, 517, "0"},
};

INSTANTIATE_TEST_SUITE_P(Waits, CwzSilentRadioWait, ::testing::ValuesIn(kSilentRadioWaits),
                         CaseName<SilentRadioWait>);

// While the hop monitor scans a node that fell silent (time standing still), the model lock is not
// held across the silence: Next ends the scan, and a user-interface thread that wants the lock makes
// the scan give way. An uncancelled scan would hold it for ever; the test then fails instead of hanging.
struct MonitorLockRoad {
    const char* name;
    bool next;
};

void PrintTo(const MonitorLockRoad& r, std::ostream* os) { *os << r.name; }

class CwzMonitorLock : public CwzRadioFlow, public ::testing::WithParamInterface<MonitorLockRoad> {};

TEST_P(CwzMonitorLock, ASilentScanGivesTheLockUp) {
    const MonitorLockRoad& road = GetParam();
    std::atomic<bool> locked{false}, gaveUp{false};
    std::thread escape;
    bool held = false;
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 517);
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        CCwzPage12* monitor = s.HopMonitor();
        ASSERT_EQ(s.activePage(), monitor);
        monitor->WaitForScan();
        link.node().injectFault("*", sim::Fault::Silence);
        link.node().clearReceived();
        clock->clock().setAutoAdvance(false);
        monitor->control<QPushButton>(CCwzPage12::kStart)->click();
        for (int i = 0; i < 30000 && link.node().received().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(link.node().received().empty()) << "the scan asked the node nothing";
        escape = std::thread([&] {
            for (int i = 0; i < 2000 && !locked.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (locked.load()) return;
            gaveUp = true;
            clock->clock().setAutoAdvance(true);
        });
        if (road.next) {
            // The node answers again, but not the command the scan waits for: only a Cancel ends that wait.
            link.node().clearFaults();
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            EXPECT_EQ(s.activePage()->dialogId(), 519);
            // The scan ended with Next: the lock is free without asking anyone to give way.
            CQelQueryLock lock(app->GetModel(), false);
            held = lock.Held();
        } else {
            CQelQueryLock lock(app->GetModel());
            held = lock.Held();
        }
        locked = true;
        escape.join();
        clock->clock().setAutoAdvance(true);
        link.node().clearFaults();
        s.pressButton(fw::IdCancel);
    });
    if (escape.joinable()) escape.join();
    clock->clock().setAutoAdvance(true);
    EXPECT_TRUE(held);
    EXPECT_FALSE(gaveUp.load()) << "the lock waited for the scan of the silent node";
}

const MonitorLockRoad kMonitorLockRoads[] = {{"Next", true}, {"UiLock", false}};

INSTANTIATE_TEST_SUITE_P(Roads, CwzMonitorLock, ::testing::ValuesIn(kMonitorLockRoads),
                         CaseName<MonitorLockRoad>);

}  // namespace

namespace {

// A case of the channel tables below: its name and the one thing it turns on.
struct ChannelCase {
    const char* name;
    bool on;
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

// The radio on channel 4, the messages noted; the case's fault on the node.
class CwzChannelCase : public CwzRadioFlow, public ::testing::WithParamInterface<ChannelCase> {
protected:
    void onChannel4(const char* refused, std::vector<std::string>& said) {
        link.node().setValue("k:6,200,2,0", "4", 4);
        if (refused) link.node().injectFault(refused, sim::Fault::RefuseFunctional);
        recordMessages(said);
    }
};

// The radio uses channel 4. Read, the list ticks it and the send keeps the radio on it; refused, no
// channel is ticked for the user, the page says so and Next waits for the user's choice.
using CwzChannelInUse = CwzChannelCase;
const ChannelCase kChannelsInUse[] = {{"Read", false}, {"Refused", true}};

TEST_P(CwzChannelInUse, OnlyTheNodesChannelIsTickedAndOnlyAChosenOneIsSent) {
    const bool refused = GetParam().on;
    std::vector<std::string> said;
    onChannel4(refused ? "k:6,200,2,0" : nullptr, said);
    std::vector<int> ticked;
    std::string note;
    unsigned buttons = 0;
    commission([&](CCwzPropertySheet& s) {
        CCwzChannelPageBase* page = nullptr;
        ASSERT_NO_FATAL_FAILURE(toChannelPage(s, true, page));
        CCwzPage10* channels = s.ChannelList(1);
        ASSERT_GE(channels->List()->topLevelItemCount(), 5);
        for (int i = 0; i < channels->List()->topLevelItemCount(); ++i)
            if (channels->RowChecked(i)) ticked.push_back(i);
        auto* unread = channels->control<QLabel>(CCwzChannelPageBase::kUnread);
        if (unread && unread->isVisibleTo(channels)) note = unread->text().toStdString();
        buttons = s.wizardButtons();
        if (refused) {
            // Next is not there to press: the user cancels.
            s.pressButton(fw::IdWizNext);
            EXPECT_EQ(s.activePage(), channels);
            s.pressButton(fw::IdCancel);
            return;
        }
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.Summary());
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        ASSERT_EQ(s.activePage(), s.HopMonitor());
        cwztest::finishFromMonitor(s);
    });
    auto& node = link.node();
    EXPECT_EQ(node.value("k:6,200,2,0", 4).value_or(""), "4");  // the radio stays on channel 4
    EXPECT_EQ(node.value("k:6,200,1,0", 4).value_or(""), "1");  // Master
    if (refused) {
        EXPECT_EQ(ticked, std::vector<int>{}) << ::testing::PrintToString(ticked);
        EXPECT_EQ(buttons, unsigned(fw::kWizBack));
        EXPECT_EQ(note, "The channel OU2A uses now could not be read: functional error. Tick the channel it is "
                        "to use.");
        EXPECT_NE(std::find(said.begin(), said.end(), note), said.end()) << ::testing::PrintToString(said);
        EXPECT_TRUE(sent("k:6,200,2,1,").empty());
        EXPECT_TRUE(sent("k:11,200,1,").empty());
        EXPECT_EQ(node.value("k:5,200,3,0", 4).value_or(""), "0");  // transmits as before
    } else {
        EXPECT_EQ(ticked, std::vector<int>{3}) << ::testing::PrintToString(ticked);
        EXPECT_EQ(buttons, unsigned(fw::kWizBack | fw::kWizNext));
        EXPECT_EQ(note, "");
        EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
        EXPECT_EQ(node.value("k:5,200,3,0", 4).value_or(""), "3");  // commissioning on channel 4
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, CwzChannelInUse, ::testing::ValuesIn(kChannelsInUse), CaseName<ChannelCase>);

// The radio gives no channel list: neither channel page offers Next, and nothing is started on
// channels never read. The radio keeps its channel, hop end and mode.
class CwzUnreadChannelList : public CwzChannelCase {};
const ChannelCase kUnreadLists[] = {{"Autosearch", false}, {"Manual", true}};

TEST_P(CwzUnreadChannelList, OffersNoNextAndStartsNothing) {
    const bool manual = GetParam().on;
    std::vector<std::string> said;
    onChannel4("k:6,200,11,", said);
    unsigned buttons = 0;
    commission([&](CCwzPropertySheet& s) {
        CCwzChannelPageBase* page = nullptr;
        ASSERT_NO_FATAL_FAILURE(toChannelPage(s, manual, page));
        EXPECT_FALSE(page->DataRead());
        buttons = s.wizardButtons();
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(s.activePage(), page);
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(buttons, unsigned(fw::kWizBack));
    EXPECT_NE(std::find(said.begin(), said.end(), "The channels of OU2A could not be read: functional error."),
              said.end())
        << ::testing::PrintToString(said);
    auto& node = link.node();
    EXPECT_TRUE(sent("k:11,200,1,").empty());
    EXPECT_TRUE(sent("k:6,200,2,1,").empty());
    EXPECT_EQ(node.value("k:6,200,2,0", 4).value_or(""), "4");
    EXPECT_EQ(node.value("k:6,200,1,0", 4).value_or(""), "1");
    EXPECT_EQ(node.value("k:5,200,3,0", 4).value_or(""), "0");
}

INSTANTIATE_TEST_SUITE_P(Pages, CwzUnreadChannelList, ::testing::ValuesIn(kUnreadLists), CaseName<ChannelCase>);

}  // namespace

namespace {

// Values the node did not give are no values: the radio pages' summary says so and the send leaves
// them as the node has them; the hop end, which decides the channel page and the search, the user
// must choose.
TEST_F(CwzRadioFlow, TheSummarySaysWhatTheNodeDidNotGiveAndTheSendLeavesIt) {
    auto& node = link.node();
    node.setValue("k:6,200,8,0", "0", 4);        // active synchronisation Off
    node.setValue("k:6,200,2,0", "4", 4);
    for (const char* read : {"k:6,200,1,0", "k:6,200,8,0"}) node.injectFault(read, sim::Fault::RefuseFunctional);
    std::vector<std::string> said;
    recordMessages(said);
    ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::string summary, title, shownHopEnd;
    int hopEndIndex = 0;
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 515);
        CCwzPage09* radio = s.SecondFamily(1);
        ASSERT_NO_FATAL_FAILURE(modifyOperatingHop(s, radio));
        title = radio->Title();
        hopEndIndex = radio->control<QComboBox>(CCwzPage09::kHopEnd)->currentIndex();
        shownHopEnd = radio->control<QLabel>(CCwzPage09::kCurrentHopEnd)->text().toStdString();
        said.clear();
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(s.activePage(), radio);
        if (s.activePage() != radio) {
            s.pressButton(fw::IdCancel);
            return;
        }
        radio->control<QComboBox>(CCwzPage09::kHopEnd)->setCurrentIndex(1);  // Master
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.AutosearchChannels(1));
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.Summary());
        summary = s.Summary()->control<QPlainTextEdit>(1000)->toPlainText().toStdString();
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        ASSERT_EQ(s.activePage(), s.HopMonitor());
        cwztest::finishFromMonitor(s);
    });
    EXPECT_EQ(hopEndIndex, -1);
    EXPECT_EQ(shownHopEnd, "Not read");
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0], "The hop end of " + title + " could not be read. Choose Slave or Master.");
    EXPECT_NE(summary.find("\tHop end\t\t: Master\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\tActive sync\t: Not read (left as the node has it)\n"), std::string::npos) << summary;
    EXPECT_TRUE(sent("k:6,200,8,1,").empty());
    node.clearFaults();
    EXPECT_EQ(node.value("k:6,200,8,0", 4).value_or(""), "0");
    EXPECT_EQ(node.value("k:6,200,1,0", 4).value_or(""), "1");  // Master, as chosen
    EXPECT_EQ(node.value("k:6,200,2,0", 4).value_or(""), "4");
    EXPECT_EQ(node.value("k:5,200,3,0", 4).value_or(""), "3");  // searching, as a Master with its channels
}

}  // namespace

namespace {

// The first-family radio's transmitter state the node did not give: its one read, the status scan's,
// refused. The hop is guarded as one that may operate and the user is told; taken over, the summary
// says the transmitter was not read (not the connect's reading) and the send leaves it as the node has it.
TEST_F(CwzRadioFlow, AFirstFamilyTransmitterTheNodeDidNotGiveIsSaidInTheSummaryAndNotSent) {
    link.node().injectFault("k:6,5,1,100,2,1,0", sim::Fault::RefuseFunctional);
    std::vector<std::string> said;
    recordMessages(said);
    ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::string summary;
    bool hopNotRead = false;
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 514);
        CCwzPage08* radio = s.FirstFamily(1);
        ASSERT_EQ(s.activePage(), radio);
        hopNotRead = radio->Position().hopNotRead;
        radio->control<QCheckBox>(CCwzPage08::kModify)->click();
        ASSERT_TRUE(radio->SettingsApply());
        nextTo(s, 517);
        ASSERT_EQ(s.activePage(), s.Summary());
        summary = s.Summary()->control<QPlainTextEdit>(1000)->toPlainText().toStdString();
        s.Summary()->control<QPlainTextEdit>(1000)->find(QStringLiteral("TX power\t\t"));
        tesktest::shoot(s, "cwz-summary-not-read.png");
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        ASSERT_EQ(s.activePage(), s.HopMonitor());
        cwztest::finishFromMonitor(s);
    });
    EXPECT_TRUE(hopNotRead);
    EXPECT_NE(std::find_if(said.begin(), said.end(),
                           [](const std::string& m) { return m.find("TX-Power status") != std::string::npos; }),
              said.end())
        << ::testing::PrintToString(said);
    EXPECT_NE(summary.find("\tTX power\t\t: Not read (left as the node has it)\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\tTX frequency\t: 38000000 kHz\n"), std::string::npos) << summary;
    EXPECT_TRUE(sent("k:6,5,1,100,2,1,1,").empty());
    link.node().clearFaults();
    EXPECT_EQ(link.node().value("k:6,5,1,100,2,1,0", 3).value_or(""), "1");
}

// The radio runs as synchronising master; the page shows it as Master. Left on Master the wizard sends
// no hop end (the node stays a synchronising master); Slave chosen is sent.
struct SyncMasterCase {
    const char* name;
    int hopEndIndex;          // the hop end the user leaves or picks: 0 Slave, 1 Master
    const char* hopEndAfter;  // the node's hop end afterwards
    bool unread = false;      // the radio refuses its hop end read (it runs as Master)
};

class CwzSyncMaster : public CwzRadioFlow, public ::testing::WithParamInterface<SyncMasterCase> {};

TEST_P(CwzSyncMaster, MasterShownForASynchronisingMasterIsNoChange) {
    const SyncMasterCase& c = GetParam();
    link.node().setValue("k:6,200,1,0", c.unread ? "1" : "2", 4);
    link.node().setValue("k:6,200,8,0", "1", 4);
    if (c.unread) link.node().injectFault("k:6,200,1,0", sim::Fault::RefuseFunctional);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::string current, shown;
    commission([&](CCwzPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        nextTo(s, 515);
        CCwzPage09* radio = s.SecondFamily(1);
        ASSERT_NO_FATAL_FAILURE(modifyOperatingHop(s, radio));
        current = radio->itemText(CCwzPage09::kCurrentHopEnd);
        auto* hopEnd = radio->control<QComboBox>(CCwzPage09::kHopEnd);
        shown = hopEnd->currentIndex() < 0 ? hopEnd->placeholderText().toStdString() : hopEnd->currentText().toStdString();
        hopEnd->setCurrentIndex(c.hopEndIndex);
        radio->control<QRadioButton>(CCwzPage09::kManual)->setChecked(true);
        radio->control<QLineEdit>(CCwzPage09::kHopId)->setText("7");
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage10* channels = s.ChannelList(1);
        ASSERT_EQ(s.activePage(), channels);
        channels->SetRowChecked(2, true);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.Summary());
        link.node().clearReceived();
        ModalWatch<CCwzConfirmDlg> yes([](CCwzConfirmDlg& d) { pressYes(d); });
        s.pressButton(fw::IdWizNext);
        EXPECT_EQ(yes.count(), 1);
        ASSERT_EQ(s.activePage(), s.HopMonitor());
        cwztest::finishFromMonitor(s);
    });
    link.node().clearFaults();
    EXPECT_EQ(current, c.unread ? "Not read" : "Synchronising master");
    EXPECT_EQ(shown, c.unread ? "Not read" : "Master");
    EXPECT_EQ(link.node().value("k:6,200,1,0", 4).value_or(""), c.hopEndAfter);
    EXPECT_EQ(sent("k:6,200,1,1,").empty(), std::string(c.hopEndAfter) == "2");
    EXPECT_EQ(link.node().value("k:6,200,4,0", 4).value_or(""), "7");  // the hop ID typed is sent
    EXPECT_EQ(link.node().value("k:6,200,2,0", 4).value_or(""), "3");  // the third channel
}

INSTANTIATE_TEST_SUITE_P(HopEnd, CwzSyncMaster,
                         ::testing::Values(SyncMasterCase{"MasterLeft", 1, "2"}, SyncMasterCase{"SlaveChosen", 0, "0"},
                                           SyncMasterCase{"SlaveChosenUnread", 0, "0", true}),
                         CaseName<SyncMasterCase>);

}  // namespace
