#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <mutex>
#include <thread>

#include "CfgItems/CfgObject.h"
#include "NodeModel/NodeActors.h"
#include "NodeModel/QelNe.h"
#include "nodesim/src/InProcess.h"
#include "nodesim/src/Server.h"
#include "ovra/ScopedConfigDir.h"
#include "qel/families/FamilyWorld.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/connect/Connection.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/app/QelModelCore.h"
#include "shell/connect/SecPrivilege.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"

namespace {

using tesktest::ConnectFlow;

TEST_F(ConnectFlow, ConnectByNameReadsTheNodeOffTheUiThread) {
    ASSERT_TRUE(start());
    ASSERT_NE(CApwConnection::Of(*app->GetMainFrame()), nullptr);
    EXPECT_TRUE(app->GetMainFrame()->Query(32072).enabled());
    EXPECT_TRUE(connection().Connect());
    EXPECT_EQ(app->GetConnectionState(), 2);
    EXPECT_EQ(app->GetLinkState(), 1);
    ASSERT_NE(app->GetNodePtr(), nullptr);
    std::string name;
    app->GetNodePtr()->GetNodeName(name);
    EXPECT_EQ(name, "Pelta North");
    EXPECT_TRUE(ui.messages().empty());
    // Opening the link and every node command of the read ran on a progress worker.
    EXPECT_GT(log.size(), 10u);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u) << log.all();

    EXPECT_TRUE(app->GetMainFrame()->Query(32090).enabled());
    connection().Disconnect();
    expectNothingOpen();
}

TEST_F(ConnectFlow, ConnectAtStartFromTheCommandLine) {
    ASSERT_TRUE(start({"kestrix", "-sobriquet", link.nodeName()}));
    EXPECT_EQ(app->GetConnectionState(), 2);
    EXPECT_NE(app->GetNodePtr(), nullptr);
    app.reset();

    // A name found nowhere: the failure is shown and the program does not start.
    ui.answerMessage(fw::IdOk);
    EXPECT_FALSE(start({"kestrix", "-sobriquet", "no-such-node"}));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.rfind("Vantor Manager could not open the connection to the network element.", 0),
              0u);
    EXPECT_NE(ui.messages()[0].text.find("\n\nThe Fenk error was: "), std::string::npos);
    EXPECT_EQ(ui.messages()[0].flags & fw::kIconMask, fw::kIconExclamation);
}

TEST_F(ConnectFlow, BuiltInDemoNodeAtStartAsRunShStartsIt) {
    ASSERT_TRUE(sim::registerDemoNode());
    // The demo node runs software the program knows: no unknown-software question.
    tesktest::ModalWatch<CIncompatUnitRepDlg> asked([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
    ASSERT_TRUE(start({"kestrix", "-sobriquet", "demo"}));
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(app->GetConnectionState(), 2);
    EXPECT_EQ(app->GetLinkState(), 1);
    EXPECT_NE(app->GetNodePtr(), nullptr);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ConnectFlow, CancelDuringTheReadSaysSoAndLeavesNothingOpen) {
    ASSERT_TRUE(start());
    // The node stops answering during the read and time stands still until Cancel, so the read is
    // still waiting when Cancel lands, however fast the build; only the Cancel can end that wait.
    link.node().injectFault("k:6,1,1,1,2,0", sim::Fault::Silence);
    clock->clock().setAutoAdvance(false);
    tesktest::ModalWatch<CPrgsDlg> cancel([this](CPrgsDlg& d) {
        if (!dynamic_cast<CQelConnectProgressActor*>(d.GetActor())) return;
        d.CancelButton()->click();
        clock->clock().setAutoAdvance(true);
    });
    ui.answerMessage(fw::IdOk);
    EXPECT_FALSE(connection().Connect());
    EXPECT_GE(cancel.count(), 1);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "The node was not connected: reading it from the node was cancelled.");
    EXPECT_EQ(ui.messages()[0].flags & fw::kIconError, 0);
    expectNothingOpen();
}

struct SilenceCase {
    const char* name;
    const char* command;  // the node goes silent from this command on
    std::vector<std::string> shown;
};

class NodeGoesSilent : public ConnectFlow, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(NodeGoesSilent, FailureIsShownAndNothingHalfBuiltStays) {
    ASSERT_TRUE(start());
    link.node().injectFault(GetParam().command, sim::Fault::Silence);
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(1);
    std::vector<std::string> shown;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        shown.push_back(d.itemText(9004));
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            shown.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + " | " +
                            d.List()->topLevelItem(i)->text(2).toStdString());
        d.endDialog(fw::IdOk);
    });
    ui.onMessage([&](const fw::MessageRequest& r) {
        shown.push_back(r.text.substr(0, r.text.find('.') + 1));
        return int(fw::IdOk);
    });
    EXPECT_FALSE(connection().Connect());
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_GT(ticks, 0);  // the window kept running its loop while the link waited
    expectNothingOpen();
}

INSTANTIATE_TEST_SUITE_P(
    Reads, NodeGoesSilent,
    ::testing::Values(
        SilenceCase{"ItemRead",
                    "k:6,1,1,1,2,0",
                    {"Vantor Manager encountered a problem reading configuration data from the network element.",
                     "Fenk Port - Fenk address | no answer in time"}},
        SilenceCase{"VersionRead",
                    "k:4,20,5",
                    {"Vantor Manager could not read the software version information from the network element."}},
        // An address that takes the connection but never answers: the node did not answer, not a node
        // just switched on.
        SilenceCase{"Everything",
                    "*",
                    {"Vantor Manager could not read the hardware configuration of the network element: the node "
                     "did not answer."}}),
    [](const auto& info) { return std::string(info.param.name); });

// A node that refuses the site-location read is not connected: Connect says so, and the failure
// names the refused item and the node's reason.
// Connect on a node that refuses the command with a functional error: it fails, showing the one
// failure row given, and leaves nothing open.
void ConnectRefusedShows(ConnectFlow& flow, const char* command, const std::string& row) {
    ASSERT_TRUE(flow.start());
    flow.link.node().injectFault(command, sim::Fault::RefuseFunctional);
    std::vector<std::string> shown;
    EXPECT_FALSE(flow.connectNoting(shown));
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Vantor Manager encountered a problem reading configuration data from the network element.",
                         row}));
    flow.expectNothingOpen();
}

TEST_F(ConnectFlow, ARefusedSiteLocationReadFailsTheConnectAndSaysWhy) {
    ConnectRefusedShows(*this, "k:4,8,0", "Site location | functional error");
}

// A unit whose software version the node refuses: Connect says which unit and the node's reason.
TEST_F(ConnectFlow, ARefusedVersionReadFailsTheConnectAndNamesTheUnit) {
    ConnectRefusedShows(*this, "k:4,20,5", "ORVU 19 1: software version | functional error");
}

TEST_F(ConnectFlow, DecliningTheUnknownSoftwareWarningShowsNothing) {
    auto units = link.node().units();
    units[0].version = "OVU199999 Z9";
    link.node().setUnits(units);
    ASSERT_TRUE(start());
    std::vector<std::pair<std::string, std::string>> rows;
    tesktest::ModalWatch<CIncompatUnitRepDlg> decline([&](CIncompatUnitRepDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            rows.emplace_back(d.List()->topLevelItem(i)->text(0).toStdString(),
                              d.List()->topLevelItem(i)->text(1).toStdString());
        d.endDialog(fw::IdCancel);
    });
    EXPECT_FALSE(connection().Connect());
    EXPECT_EQ(decline.count(), 1);
    // The question names the unknown unit and its software, not "Empty".
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"IUA:ORVU 19", "OVU199999 Z9"}}));
    EXPECT_TRUE(ui.messages().empty());
    expectNothingOpen();
}

class ProtectedNode : public ConnectFlow {
protected:
    ProtectedNode() : ConnectFlow("pelta_protected") {}
};

TEST_F(ProtectedNode, RefusedWriteAsksForThePasswordOnTheUiThread) {
    ASSERT_TRUE(start({"kestrix", "-sobriquet", link.nodeName()}));
    ASSERT_EQ(app->GetConnectionState(), 2);
    auto* security = dynamic_cast<CSecPrivilegeCore*>(app->GetSecurityCore());
    ASSERT_NE(security, nullptr);
    BYTE* record = nullptr;
    EXPECT_GE(security->GetPasswordRecord(&record, "abc1234"), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(record), "m:10,1,abc1234");

    CPrgsCfgActor actor;
    actor.m_pModel = app->GetModel();
    actor.m_pLink = app->GetCommCore();
    CCfgObject* timeout = nullptr;
    ASSERT_EQ(actor.AddCfgObject(0, 1262, -1, -1, &timeout), 0);
    timeout->SetValueFromString("900");
    timeout->SetAsModified();

    const std::string password = link.node().password();
    bool onUi = false;
    tesktest::ModalWatch<CSecPrivPasswordOvraDlg> prompt([&](CSecPrivPasswordOvraDlg& d) {
        onUi = QThread::currentThread() == QApplication::instance()->thread();
        d.setItemText(9202, password);
        d.control<QPushButton>(9207)->click();
    });
    long r;
    {
        CPrgs prgs;
        prgs.SetActor(&actor);
        r = prgs.Send();
    }
    EXPECT_EQ(r, 0) << log.all();
    EXPECT_EQ(prompt.count(), 1);
    EXPECT_TRUE(onUi);
    EXPECT_FALSE(timeout->IsModified());
    EXPECT_EQ(link.node().value("m:10,4,1,0"), "900");
    const auto received = link.node().received();
    EXPECT_NE(std::find(received.begin(), received.end(), "m:10,1," + password), received.end());
    // The password never reaches the log in clear.
    EXPECT_EQ(log.all().find(password), std::string::npos) << log.all();
    EXPECT_NE(log.all().find("m:10,1,****"), std::string::npos);
}

TEST_F(ProtectedNode, EveryRefusedWriteAsksAgainAndAWrongPasswordSaysSo) {
    ASSERT_TRUE(start({"kestrix", "-sobriquet", link.nodeName()}));
    ASSERT_EQ(app->GetConnectionState(), 2);
    auto sendTimeout = [&](const char* value) {
        CPrgsCfgActor actor;
        actor.m_pModel = app->GetModel();
        actor.m_pLink = app->GetCommCore();
        CCfgObject* timeout = nullptr;
        EXPECT_EQ(actor.AddCfgObject(0, 1262, -1, -1, &timeout), 0);
        timeout->SetValueFromString(value);
        timeout->SetAsModified();
        CPrgs prgs;
        prgs.SetActor(&actor);
        return prgs.Send();
    };
    // Each prompt: cancel, then a wrong password, then the right one.
    const std::vector<std::string> typed = {"", "wrong77", link.node().password()};
    std::vector<std::size_t> messagesAtPrompt;
    tesktest::ModalWatch<CSecPrivPasswordOvraDlg> prompt([&](CSecPrivPasswordOvraDlg& d) {
        messagesAtPrompt.push_back(ui.messages().size());
        const std::size_t i = messagesAtPrompt.size() - 1;
        if (i >= typed.size() || typed[i].empty()) {
            d.endDialog(fw::IdCancel);
            return;
        }
        d.setItemText(9202, typed[i]);
        d.control<QPushButton>(9207)->click();
    });
    ui.answerMessage(fw::IdOk);
    EXPECT_LT(sendTimeout("700"), 0);
    EXPECT_EQ(prompt.count(), 1);
    EXPECT_EQ(link.node().value("m:10,4,1,0"), "600");
    // The next write asks again; the refused password is told before the next prompt.
    EXPECT_EQ(sendTimeout("800"), 0) << log.all();
    EXPECT_EQ(prompt.count(), 3);
    EXPECT_EQ(link.node().value("m:10,4,1,0"), "800");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "The node has not accepted this password.");
    EXPECT_EQ(messagesAtPrompt, (std::vector<std::size_t>{0, 0, 1}));
}

// The serial path is real: a pseudo-terminal and real time-outs.
class LocalConnect : public ConnectFlow {
protected:
    LocalConnect() : ConnectFlow("pelta_single", false), ports("h14-local") {}
    ovratest::ScopedConfigDir ports;
};

TEST_F(LocalConnect, SpeedScanFindsTheNodesSpeedOverAPty) {
    sim::Server server(link.nodePtr());
    const std::string pty = server.openPty();
    ASSERT_FALSE(pty.empty());
    server.start();
    ports.write("ports", "1 " + pty + "\n");
    link.node().injectFault("*", sim::Fault::OnlyAtSpeed, -1, 115200);

    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nSerialPort = 1;
    app->GetRegistryInfo()->m_nSerialSpeed = 0;
    std::vector<std::string> captions;
    tesktest::ShowCounter<CPrgsDlg> seen([&](CPrgsDlg& d) {
        captions.push_back(d.windowTitle().toStdString());
        return true;
    });
    EXPECT_TRUE(connection().ConnectLocally());
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(app->GetConnectionState(), 2);
    EXPECT_EQ(app->GetLinkState(), 1);
    EXPECT_EQ(app->GetCommCore()->GetActualBaudRate(), 115200);
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "Autoscan for connection speed..."), 1);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u) << log.all();

    // The local link counts as open, so a disconnect closes it.
    connection().Disconnect();
    expectNothingOpen();
    server.stop();
}

// A speed scan at which no speed answers ends with the reason in the message: nothing answered on
// that port, not only "could not open the connection".
TEST_F(ConnectFlow, ConnectLocallyWhereNoSpeedAnswersSaysSo) {
    ovratest::ScopedConfigDir ports("h146-nospeed");
    ports.write("ports", "1 sim:" + link.nodeName() + "\n");
    link.node().injectFault("*", sim::Fault::Silence);
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nSerialPort = 1;
    app->GetRegistryInfo()->m_nSerialSpeed = 0;
    ui.answerMessage(fw::IdOk);
    EXPECT_FALSE(connection().ConnectLocally());
    ASSERT_EQ(ui.messages().size(), 1u);
    const std::string& said = ui.messages()[0].text;
    EXPECT_NE(said.find("could not open the connection"), std::string::npos) << said;
    EXPECT_NE(said.find("No node answered on serial port 1 (sim:" + link.nodeName() + ") at any speed"),
              std::string::npos)
        << said;
    expectNothingOpen();
}

}  // namespace

namespace {

// The Connect dialog tells what may be typed and lists the configured serial ports.
TEST(ConnectPrompt, SaysWhatCanBeTypedAndListsThePorts) {
    std::string text;
    {
        ovratest::ScopedConfigDir config("connect-prompt");
        config.write("ports", "# serial ports\n1 /dev/ttyUSB0\n2 sim:demo\n");
        text = CApwConnection::ConnectPromptText();
    }
    EXPECT_NE(text.find("host:port"), std::string::npos) << text;
    EXPECT_NE(text.find("demo"), std::string::npos) << text;
    EXPECT_NE(text.find("1 /dev/ttyUSB0"), std::string::npos) << text;
    EXPECT_NE(text.find("2 sim:demo"), std::string::npos) << text;
    EXPECT_EQ(text.find("serial ports\n"), std::string::npos) << text;  // comments are not ports
}

}  // namespace
