// The management branching page of the commissioning wizard on the simulated demo node.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "commissioning/CwzBranching.h"
#include "commissioning/CwzSheet.h"
#include "nodesim/src/SimNode.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ActAndClose.h"
#include "tesk/commissioning/CwzFinish.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

using tesktest::ModalWatch;

// Runs the commissioning wizard against a simulated node and compares what the branching page
// shows, what the summary says and which commands reach the node. A test first puts switch values
// into the node, then calls commissionWith, which walks the pages and hands the branching page to
// the test's callback. The summary it returns and the node's log and values are checked once the
// wizard has ended. The node keeps its values and log from one walk to the next, so a test that
// walks repeatedly sets the switches and clears the log each round.
class CwzBranchingFlow : public tesktest::NodeSettingsFlow {
protected:
    CwzBranchingFlow() : NodeSettingsFlow("demo") {}
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::installCommissioningWizard();
        // The node's external management ports are all switched off ("Off" is 2).
        setPortsOn("");
    }
    // The external-port switches the node has on, by their key digit: 1 ports 1&2, 2 port 2, 6 port 1.
    void setPortsOn(const std::string& on) {
        // All three switches are written at each call, so nothing stays on from an earlier one:
        // "26" gives key 1 the value "2" and keys 2 and 6 the value "1".
        for (char k : std::string("126"))
            link.node().setValue(std::string("k:6,2,3,1,") + k + ",0",
                                 on.find(k) != std::string::npos ? "1" : "2");
    }
    // Walks to the branching page, lets act choose, sends; the summary shown.
    std::string commissionWith(const std::function<void(CCwzPage07&)>& act) {
        std::string summary;
        // The watch has to be in place before the menu command below opens the sheet. A failed
        // ASSERT inside leaves only the inner lambda, so the caller still goes on, with an empty
        // summary.
        ModalWatch<CCwzPropertySheet> watch([&](CCwzPropertySheet& s) {
            tesktest::actAndClose(s, [&] {
                ASSERT_TRUE(s.pressButton(fw::IdWizNext));
                // The limit of ten keeps a page that refuses Next from hanging the test; the
                // ASSERT after the loop then reports it.
                for (int i = 0; i < 10 && s.activePage()->dialogId() != 513; ++i)
                    s.pressButton(fw::IdWizNext);
                ASSERT_EQ(s.activePage(), s.Branching());
                act(*s.Branching());
                for (int i = 0; i < 10 && s.activePage() != s.Summary(); ++i) s.pressButton(fw::IdWizNext);
                ASSERT_EQ(s.activePage(), s.Summary());
                // The text is copied out here because the sheet is gone by the time the caller
                // looks at it.
                summary = s.Summary()->control<QWidget>(1000)->property("plainText").toString().toStdString();
                // Set up before Next is pressed, since that press on the summary page brings up
                // the confirmation this answers with yes.
                ModalWatch<CCwzConfirmDlg> yes(
                    [](CCwzConfirmDlg& d) { d.findChild<QPushButton*>("yes")->click(); });
                s.pressButton(fw::IdWizNext);
                cwztest::finishFromMonitor(s);
            });
        });
        app->GetMainFrame()->runCommand(32089);
        EXPECT_EQ(watch.count(), 1);
        return summary;
    }
};

TEST_F(CwzBranchingFlow, AllOffReadFromTheNodeSendsNoPortSwitch) {
    bool embedded = false;
    const std::string summary = commissionWith([&](CCwzPage07& page) {
        EXPECT_TRUE(page.control<QRadioButton>(CCwzPage07::kAllOff)->isChecked());
        // Taken from the page rather than assumed, so the checks below hold for a node with or
        // without these channels.
        embedded = page.HasEmbeddedChannels();
        EXPECT_EQ(page.control<QCheckBox>(CCwzPage07::kBus1)->isVisible(), embedded);
        // Without embedded-operations channels the diagram draws no bus switches.
        EXPECT_EQ(page.DiagramState().topBus == -1, !embedded);
    });
    // Both lines are searched as one string, which also proves their order and that nothing stands
    // between them.
    EXPECT_NE(summary.find("    Fenk-1\t\t\t: Off\n    Fenk-2\t\t\t: Off\n"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("    TV1\t\t\t: ") != std::string::npos, embedded) << summary;
    // A key ending in ",1," followed by a value is a write, one ending in ",0" a read. These three
    // writes must be missing because the switches were already off.
    EXPECT_TRUE(sent("k:6,2,3,1,1,1,").empty());
    EXPECT_TRUE(sent("k:6,2,3,1,2,1,").empty());
    EXPECT_TRUE(sent("k:6,2,3,1,6,1,").empty());
    EXPECT_EQ(sent("k:6,2,3,1,5,16,83,0").empty(), !embedded);
}

TEST_F(CwzBranchingFlow, OnlyTheChosenPortSwitchIsSent) {
    const std::string summary = commissionWith([&](CCwzPage07& page) {
        page.control<QRadioButton>(CCwzPage07::kFenk1)->click();
        EXPECT_EQ(page.DiagramState().fenk1Hub, 1);
        EXPECT_EQ(page.DiagramState().fenk2Changeover, 0);
        EXPECT_EQ(page.DiagramState().processorChangeover, 1);
    });
    EXPECT_NE(summary.find("    Fenk-1\t\t\t: On\n    Fenk-2\t\t\t: Off\n"), std::string::npos) << summary;
    // Comparing the whole list proves the write went out exactly once and with the value 1.
    EXPECT_EQ(sent("k:6,2,3,1,6,1,"), (std::vector<std::string>{"k:6,2,3,1,6,1,1"}));
    EXPECT_TRUE(sent("k:6,2,3,1,1,1,").empty());
    EXPECT_TRUE(sent("k:6,2,3,1,2,1,").empty());
    EXPECT_EQ(link.node().value("k:6,2,3,1,6,0").value_or(""), "1");
}

// "All Off" writes Off to each port switch the node has on, and nothing to one already off.
TEST_F(CwzBranchingFlow, AllOffSwitchesOffEachPortThatIsOn) {
    for (const char* on : {"6", "2", "1", "26", "126"}) {
        setPortsOn(on);
        // Without this the writes of the previous round would be counted again in this one.
        link.node().clearReceived();
        const std::string summary = commissionWith([](CCwzPage07& page) {
            // With any port on, the page must not come up as all off; the click below is then a
            // real change.
            EXPECT_FALSE(page.control<QRadioButton>(CCwzPage07::kAllOff)->isChecked());
            page.control<QRadioButton>(CCwzPage07::kAllOff)->click();
        });
        EXPECT_NE(summary.find("    Fenk-1\t\t\t: Off\n    Fenk-2\t\t\t: Off\n"), std::string::npos)
            << summary;
        for (char k : std::string("126")) {
            const std::string key = std::string("k:6,2,3,1,") + k + ",";
            const bool wasOn = std::string(on).find(k) != std::string::npos;
            // With "26" on, key 2 expects the single write "k:6,2,3,1,2,1,2", while key 1 expects
            // an empty list.
            EXPECT_EQ(sent(key + "1,"),
                      wasOn ? std::vector<std::string>{key + "1,2"} : std::vector<std::string>{})
                << "on: " << on << ", switch " << k;
            EXPECT_EQ(link.node().value(key + "0").value_or(""), "2") << "on: " << on << ", switch " << k;
        }
    }
}

// Switches the node did not give are neither chosen for the user nor sent: the summary says they
// were not read, and the node keeps its own (ports 1&2 on, the bus, processor and embedded-operations
// switches off).
TEST_F(CwzBranchingFlow, SwitchesTheNodeDidNotGiveAreSaidAndLeftAlone) {
    // One switch is on so that a wrongly assumed "all off" would show as a changed value at the
    // end.
    setPortsOn("1");
    link.node().setValue("k:6,2,3,1,3,0", "2");
    link.node().setValue("k:6,2,3,1,4,0", "2");
    // Only the read commands, ending in ",0", are refused, so a write sent by mistake would still
    // appear in the log.
    for (const char* k : {"1", "2", "3", "4", "6"})
        link.node().injectFault(std::string("k:6,2,3,1,") + k + ",0", sim::Fault::RefuseFunctional);
    for (const char* k : {"81", "82", "83"}) {
        link.node().setValue(std::string("k:6,2,3,1,5,16,") + k + ",0", "2");
        link.node().injectFault(std::string("k:6,2,3,1,5,16,") + k + ",0", sim::Fault::RefuseFunctional);
    }
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    // Starts as true so that the check after the walk fails if the callback never ran.
    bool anyPortChosen = true;
    const std::string summary = commissionWith([&](CCwzPage07& page) {
        anyPortChosen = false;
        for (int id : {CCwzPage07::kBoth, CCwzPage07::kFenk2, CCwzPage07::kFenk1, CCwzPage07::kAllOff})
            anyPortChosen |= page.control<QRadioButton>(id)->isChecked();
    });
    EXPECT_FALSE(anyPortChosen);
    const std::string notRead = "Not read (left as the node has it)\n";
    EXPECT_NE(summary.find("    Fenk-1\t\t\t: " + notRead + "    Fenk-2\t\t\t: " + notRead +
                           "    TarVex\t\t: " + notRead + "    Processor\t\t: " + notRead),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("    TV1\t\t\t: " + notRead + "    TV2\t\t\t: " + notRead + "    TV3\t\t\t: " + notRead),
              std::string::npos)
        << summary;
    for (const char* k : {"81", "82", "83"}) EXPECT_TRUE(sent(std::string("k:6,2,3,1,5,16,") + k + ",1,").empty()) << k;
    EXPECT_TRUE(sent("k:6,2,3,1,1,1,").empty());
    EXPECT_TRUE(sent("k:6,2,3,1,2,1,").empty());
    EXPECT_TRUE(sent("k:6,2,3,1,3,1,").empty());
    EXPECT_TRUE(sent("k:6,2,3,1,4,1,").empty());
    EXPECT_TRUE(sent("k:6,2,3,1,6,1,").empty());
    link.node().clearFaults();
    // Only key 1 was on before the walk, so it alone must still hold "1".
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"1", "1"}, {"2", "2"}, {"6", "2"}, {"3", "2"}, {"4", "2"}})
        EXPECT_EQ(link.node().value("k:6,2,3,1," + k + ",0").value_or(""), v) << k;
    for (const char* k : {"81", "82", "83"})
        EXPECT_EQ(link.node().value(std::string("k:6,2,3,1,5,16,") + k + ",0").value_or(""), "2") << k;
}

// Indoor-unit software without embedded-operations switches.
class CwzBranchingOldFlow : public CwzBranchingFlow {
protected:
    // Calls the connection set-up directly and not the parent's, because the software version has
    // to be in the node before connectNode reads it.
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        link.node().setValue("k:4,20,5", "A0");
        connectNode();
        tesk::installCommissioningWizard();
        setPortsOn("");
    }
};

TEST_F(CwzBranchingOldFlow, WithoutEmbeddedChannelsNoneIsShownReadOrSent) {
    const std::string summary = commissionWith([&](CCwzPage07& page) {
        EXPECT_FALSE(page.HasEmbeddedChannels());
        EXPECT_FALSE(page.control<QCheckBox>(CCwzPage07::kBus1)->isVisible());
        EXPECT_EQ(page.DiagramState().topBus, -1);
        // The hidden box is flipped on purpose: even a changed state must not lead to a command.
        page.control<QCheckBox>(CCwzPage07::kBus1)->setChecked(!page.control<QCheckBox>(CCwzPage07::kBus1)->isChecked());
    });
    EXPECT_EQ(summary.find("TV1"), std::string::npos) << summary;
    // The short prefix covers reads and writes alike, for example "k:6,2,3,1,5,16,83,0" and
    // "k:6,2,3,1,5,16,83,1,2".
    EXPECT_TRUE(sent("k:6,2,3,1,5,").empty());
}

}  // namespace
