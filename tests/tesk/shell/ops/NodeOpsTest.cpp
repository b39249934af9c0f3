#include <gtest/gtest.h>

#include "ui/Help.h"

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QFocusEvent>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "units/LumoFe.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/FrameTools.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "shell/ops/OpsStrings.h"
#include "shell/ops/StruCmpReportDlg.h"
#include "shell/connect/SecPasswordDlgs.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ModalWatch.h"
#include "support/sim/LinkHolder.h"
#include "shell/app/RegistryInfo.h"
#include "CfgItems/CfgList.h"
#include "shell/options/ManagerOptionsSheet.h"
#include "shell/frame/SpinArrows.h"
#include "tesk/ConnectFixture.h"
#include "tesk/KeptSecretsWatch.h"
#include "ovra/ScopedConfigDir.h"

namespace {

// A window whose document answers the send request as told and notes that it was asked.
class AnsweringDoc : public CapwDocument {
public:
    explicit AnsweringDoc(bool answer, std::vector<int>& asked, int kind) : m_answer(answer), m_asked(asked), m_kind(kind) {}
    bool SendPendingChanges() override {
        m_asked.push_back(m_kind);
        return m_answer;
    }

private:
    bool m_answer;
    std::vector<int>& m_asked;
    int m_kind;
};

class NodeOps : public tesktest::ConnectFlow {
public:
    explicit NodeOps(const char* profile = "pelta_single") : ConnectFlow(profile) {}

protected:
    // A node file carries no secrets: after a file's send the node's kept ones are shown.
    tesktest::KeptSecretsWatch keptSecrets;

    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::resetOpsSeams();
        tesk::installNodeOperations();
        tesk::installFrameTools();
        tesk::installEquipmentWindow();
        tesk::installNodeFileCommands();
    }
    void TearDown() override {
        ConnectFlow::TearDown();
        tesk::resetOpsSeams();
    }
    void window(int kind, bool answer) {
        tesk::shellSeams().windows[static_cast<std::size_t>(kind)].document = [this, kind, answer] {
            return std::make_unique<AnsweringDoc>(answer, asked, kind);
        };
        tesk::shellSeams().windows[static_cast<std::size_t>(kind)].view = [](CapwDocument&) { return new QWidget; };
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    CCfgObject* nameItem() {
        CQelNe* ne = app->GetNodePtr();
        return ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM);
    }
    std::size_t sentWithPrefix(const std::string& prefix) {
        std::size_t n = 0;
        for (const std::string& c : link.node().received())
            if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    void OfflineRoad(int speed, const std::string& device = {});
    void NetworkRoad(bool restart);
    // The node's first second-family radio, or null.
    CQelLumoFe* firstPolviRadio() {
        CQelLumoFe* radio = nullptr;
        std::function<void(CQelFe&)> find = [&](CQelFe& fe) {
            if (!radio) radio = dynamic_cast<CQelLumoFe*>(&fe);
            for (CQelFe* child : fe.GetChildren()) find(*child);
        };
        find(*app->GetNodePtr());
        return radio;
    }
    std::vector<int> asked;
};

TEST_F(NodeOps, SendAllConnectedStopsAtTheFirstWindowThatRefuses) {
    window(2, true);
    window(12, false);
    window(13, true);
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    for (int kind : {13, 12, 2}) frame().OpenKind(kind, 8313);
    nameItem()->SetValueFromString("NEWNAME");
    nameItem()->SetAsModified();
    link.node().clearReceived();
    frame().SendAll(false);
    // Alarms first, then forced controls, which refuses: internal tests is never asked.
    EXPECT_EQ(asked, (std::vector<int>{2, 12}));
    EXPECT_EQ(sentWithPrefix("k:4,2,1"), 0u);
    EXPECT_TRUE(nameItem()->IsModified());
    // The refusing window is in front.
    EXPECT_EQ(frame().GetMdiArea()->activeSubWindow(), frame().GetDocumentSlot(12)->GetFrame());
}

TEST_F(NodeOps, SendAllConnectedSendsTheModelsEditsOffTheUiThread) {
    window(2, true);
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    frame().OpenKind(2, 2801);
    nameItem()->SetValueFromString("NEWNAME");
    nameItem()->SetAsModified();
    link.node().clearReceived();
    const std::size_t before = log.onThread(std::this_thread::get_id());
    frame().SendAll(false);
    EXPECT_EQ(asked, (std::vector<int>{2}));
    EXPECT_EQ(sentWithPrefix("k:4,2,1,NEWNAME"), 1u);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), before);
    EXPECT_FALSE(nameItem()->IsModified());
}

// The window of Send All names what it sends, not a read (the node file's send is checked with its road).
TEST_F(NodeOps, SendAllConnectedNamesTheSendInItsWindowsCaption) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    nameItem()->SetValueFromString("NEWNAME");
    nameItem()->SetAsModified();
    std::vector<std::string> captions;
    tesktest::ShowCounter<CPrgsDlg> progress([&](CPrgsDlg& d) {
        captions.push_back(d.windowTitle().toStdString());
        return true;
    });
    frame().SendAll(false);
    EXPECT_EQ(sentWithPrefix("k:4,2,1,NEWNAME"), 1u);
    EXPECT_EQ(captions, (std::vector<std::string>{"Sending model to the network element..."}));
}

// The whole road of a node file: saved from the node, opened offline, a name changed, sent back with
// Send All through the node chosen after the serial port failed. The node was reached over serial
// port 2 (no node was reached over the network), so the send tries the serial port of the options.
// With a device, serial port 1 is that device (one that exists but is no serial line).
void NodeOps::OfflineRoad(int speed, const std::string& device) {
    const std::string path = (std::filesystem::temp_directory_path() / ("i22_" + std::to_string(::getpid()) + ".nod")).string();
    ovratest::ScopedConfigDir config("nodeops-ports");
    config.write("ports", (device.empty() ? std::string() : "1 " + device + "\n") + "2 sim:" + link.nodeName() + "\n");
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nSerialPort = 2;
    app->GetRegistryInfo()->m_nSerialSpeed = 9600;
    std::vector<std::string> captions;
    tesktest::ShowCounter<CPrgsDlg> seen([&](CPrgsDlg& d) {
        captions.push_back(d.windowTitle().toStdString());
        return true;
    });
    ASSERT_TRUE(connection().ConnectLocally());
    ui.answerFile(path);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    connection().Disconnect();
    app->GetRegistryInfo()->m_nSerialPort = device.empty() ? 250 : 1;  // 250: no such port here
    app->GetRegistryInfo()->m_nSerialSpeed = speed;
    ASSERT_EQ(app->GetConnectionState(), 0);
    ui.answerFile(path);
    ASSERT_EQ(CApwNodeFiles::Of(frame())->OpenNodeFile(), 1);
    nameItem()->SetValueFromString("FILENAME");
    nameItem()->SetAsModified();
    EXPECT_TRUE(frame().Query(32093).enabled());
    link.node().clearReceived();
    ui.clear();
    ui.onMessage([](const fw::MessageRequest& m) {
        // Yes to string 256 (send these settings), to the second-family radios the send switches (the
        // demo node has one) and to string 118 (connect with the connection tool instead), then OK to
        // what the send says at its end.
        return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    frame().Execute(32093);
    // The radio question, when there is one, comes right after the first.
    const std::size_t radios =
        ui.messages().size() > 1 && ui.messages()[1].text.rfind("Sending places each of these radios", 0) == 0;
    ASSERT_GE(ui.messages().size(), 3u + radios);
    EXPECT_EQ(ui.messages()[2 + radios].text, "The node file was sent to the node.");
    // Before it, the secrets the node kept.
    EXPECT_EQ(keptSecrets.reports().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text == tesk::OpsStr(256) || ui.messages()[0].text == tesk::OpsStr(255));
    // The missing port is named at once, before the offer of the connection tool; no speed is scanned.
    const std::string reason = device.empty() ? "There is no serial port 250 (/dev/ttyS249) on this computer."
                                              : "The serial port 1 (" + device + ") cannot be opened: ";
    EXPECT_EQ(ui.messages()[1 + radios].text.rfind(reason, 0), 0u) << ui.messages()[1 + radios].text;
    EXPECT_NE(ui.messages()[1 + radios].text.find(".\n\n" + tesk::OpsStr(118)), std::string::npos) << ui.messages()[1 + radios].text;
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "Autoscan for connection speed..."), 0);
    EXPECT_EQ(sentWithPrefix("k:4,2,1,FILENAME"), 1u) << log.all();
    // The node keeps what it was sent.
    EXPECT_EQ(link.send("k:4,2,0", nullptr, static_cast<int>(app->GetNodePtr()->GetFeNumber())), "FILENAME");
    // The file stays as it was opened, offline.
    EXPECT_EQ(app->GetConnectionState(), 1);
    std::string name;
    nameItem()->GetValueAsString(name);
    EXPECT_EQ(name, "FILENAME");
    std::filesystem::remove(path);
}

TEST_F(NodeOps, SendAllOfflineSendsTheFileToTheNodeAndKeepsItsValues) {
    OfflineRoad(9600);
}

// A port whose device exists but is no serial line (a /dev/ttyS of a machine without the hardware) is
// named at once too, before any speed is scanned.
TEST_F(NodeOps, SendAllOfflineNamesAPortThatCannotBeOpenedWithoutScanningSpeeds) {
    OfflineRoad(0, "/dev/null");
}

// A node reached over the network gets its node file back the same way, although serial port 1 is set,
// exists and leads to a node: no serial speed is scanned first, and the user confirms the node of the
// connect, offered first. So it does when the program was started again between the two.
void NodeOps::NetworkRoad(bool restart) {
    const std::string path = (std::filesystem::temp_directory_path() / ("tcp_" + std::to_string(::getpid()) + ".nod")).string();
    ovratest::ScopedConfigDir config("nodeops-tcp");
    config.write("ports", "1 sim:" + link.nodeName() + "\n");
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nSerialPort = 1;
    app->GetRegistryInfo()->m_nSerialSpeed = 0;  // left to the scan
    std::vector<std::string> offered;
    CApwConnection::SetNodeChooser([&](std::string& a) {
        offered.push_back(a);
        a = link.nodeName();
        return true;
    });
    std::vector<std::string> captions;
    tesktest::ShowCounter<CPrgsDlg> seen([&](CPrgsDlg& d) {
        captions.push_back(d.windowTitle().toStdString());
        return true;
    });
    ASSERT_TRUE(connection().Connect());
    ui.answerFile(path);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    connection().Disconnect();
    if (restart) {
        app->ExitInstance();
        app.reset();
        ASSERT_TRUE(start());
        ASSERT_EQ(app->GetRegistryInfo()->m_nSerialSpeed, 0);
    }
    ui.answerFile(path);
    ASSERT_EQ(CApwNodeFiles::Of(frame())->OpenNodeFile(), 1);
    nameItem()->SetValueFromString("FILENAME");
    nameItem()->SetAsModified();
    link.node().clearReceived();
    offered.clear();
    captions.clear();
    ui.clear();
    ui.onMessage([](const fw::MessageRequest& m) {
        return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    frame().Execute(32093);
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "Autoscan for connection speed..."), 0) << log.all();
    EXPECT_EQ(offered, std::vector<std::string>{link.nodeName()});
    for (const auto& m : ui.messages()) EXPECT_EQ(m.text.find(tesk::OpsStr(118)), std::string::npos) << m.text;
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text, "The node file was sent to the node.");
    EXPECT_EQ(sentWithPrefix("k:4,2,1,FILENAME"), 1u) << log.all();
    EXPECT_EQ(app->GetConnectionState(), 1);
    std::filesystem::remove(path);
}

TEST_F(NodeOps, SendAllOfflineGoesToTheNodeReachedOverTheNetworkWithoutScanningSpeeds) {
    NetworkRoad(false);
}

TEST_F(NodeOps, SendAllOfflineGoesToTheNodeReachedOverTheNetworkAlsoAfterTheProgramStartedAgain) {
    NetworkRoad(true);
}

// The same on the node the program offers as "demo".
class DemoNodeOps : public NodeOps {
public:
    DemoNodeOps() : NodeOps("demo") {}
};
// The serial speed left to the scan, as the program starts.
TEST_F(DemoNodeOps, SendAllOfflineReachesTheDemoNode) {
    OfflineRoad(0);
}

// Send All walks the connected node's units only: a far node's edit is named and stays marked, with or
// without an edit of the node to send beside it.
class FarSendAll : public NodeOps, public ::testing::WithParamInterface<bool> {
public:
    FarSendAll() : NodeOps("far_hops") {}
};

TEST_P(FarSendAll, NamesTheFarNodesEditsItDoesNotSend) {
    const bool nearEdit = GetParam();
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    CQelFe* far = app->GetNodePtr()->GetFEM().FindFEMFe(1, 0);
    ASSERT_TRUE(far && !far->GetCfgListPtr().empty());
    CCfgObject* farEdit = far->GetCfgListPtr().front();
    farEdit->SetAsModified();
    std::string farName;
    farEdit->GetNameString(farName);
    if (nearEdit) {
        nameItem()->SetValueFromString("NEWNAME");
        nameItem()->SetAsModified();
    }
    std::vector<std::string> said;
    ui.onMessage([&](const fw::MessageRequest& r) {
        said.push_back(r.text);
        return fw::IdOk;
    });
    link.node().clearReceived();
    frame().SendAll(false);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_NE(said[0].find("not sent"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(farName), std::string::npos) << said[0];
    EXPECT_TRUE(farEdit->IsModified());
    EXPECT_EQ(sentWithPrefix("k:4,2,1,NEWNAME"), nearEdit ? 1u : 0u);
    EXPECT_FALSE(nameItem()->IsModified());
}

INSTANTIATE_TEST_SUITE_P(WithAnEditOfTheNode, FarSendAll, ::testing::Bool());

// Send All on a node with second-family radios: a radio with nothing of its own to send keeps its mode
// (and the hop its traffic); one with settings to send is named before the send, with a way out, and
// named again once it receives only.
struct PolviSendCase {
    const char* name;
    bool radioEdited;
    int answer;  // to the question before the send
    bool asked, radioSent, switched;
};
void PrintTo(const PolviSendCase& c, std::ostream* os) {
    *os << c.name;
}

class PolviSendAll : public NodeOps, public ::testing::WithParamInterface<PolviSendCase> {
public:
    PolviSendAll() : NodeOps("polvi_hop") {}
};

TEST_P(PolviSendAll, ARadioIsSwitchedOnlyWithSettingsOfItsOwnAndNamedBeforeAndAfter) {
    const PolviSendCase& c = GetParam();
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CQelLumoFe* radio = firstPolviRadio();
    ASSERT_NE(radio, nullptr);
    const int unit = static_cast<int>(radio->GetFeNumber());
    std::string radioName;
    radio->GetFeName(radioName);
    link.send("k:5,200,3,1,0", nullptr, unit);  // the radio transmits
    ASSERT_EQ(link.send("k:5,200,3,0", nullptr, unit), "0");
    nameItem()->SetValueFromString("NEWNAME");
    nameItem()->SetAsModified();
    if (c.radioEdited) {
        CCfgObject* person = radio->FindCfgItem(1132);
        ASSERT_NE(person, nullptr);
        person->SetValueFromString("Installer");
        person->SetAsModified();
    }
    link.node().clearReceived();
    ui.clear();
    if (c.asked) ui.answerMessage(c.answer);
    if (c.switched) ui.answerMessage(fw::IdOk);
    frame().SendAll(false);
    // Mode writes only: the status poller reads the mode on its own.
    std::size_t modeCommands = 0;
    for (const std::string& cmd : link.node().received()) modeCommands += cmd.rfind("k:5,200,3,1,", 0) == 0;
    ASSERT_EQ(ui.messages().size(), (c.asked ? 1u : 0u) + (c.switched ? 1u : 0u));
    if (c.asked) {
        EXPECT_NE(ui.messages()[0].text.find("Receiving only (RX)"), std::string::npos);
        EXPECT_NE(ui.messages()[0].text.find(radioName), std::string::npos) << ui.messages()[0].text;
    }
    if (c.switched) {
        EXPECT_NE(ui.messages().back().text.find("receive only"), std::string::npos);
        EXPECT_NE(ui.messages().back().text.find(radioName), std::string::npos) << ui.messages().back().text;
    }
    const bool sentAnything = c.answer == fw::IdYes || !c.asked;
    EXPECT_EQ(sentWithPrefix("k:4,2,1,NEWNAME"), sentAnything ? 1u : 0u);
    EXPECT_EQ(sentWithPrefix("k:4,21,3,1,Installer"), c.radioSent ? 1u : 0u);
    if (!c.switched) {
        EXPECT_EQ(modeCommands, 0u);
    }
    EXPECT_EQ(link.send("k:5,200,3,0", nullptr, unit), c.switched ? "1" : "0");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PolviSendAll,
    ::testing::Values(PolviSendCase{"NodeNameOnly", false, 0, false, false, false},
                      PolviSendCase{"RadioEditedAndCancelled", true, fw::IdNo, true, false, false},
                      PolviSendCase{"RadioEditedAndSent", true, fw::IdYes, true, true, true}),
    [](const ::testing::TestParamInfo<PolviSendCase>& i) { return std::string(i.param.name); });

// A node file sent to a node with a second-family radio: the radio is named before the send, with the
// connected Send All's question and its way out, and named again when the send ends; File > Close then
// closes the file at once.
class PolviFileSend : public NodeOps {
public:
    PolviFileSend() : NodeOps("polvi_hop") {}
};

TEST_F(PolviFileSend, TheRadiosAreNamedBeforeAndWhenTheSendEndsAndCloseCloses) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("polvi_file_" + std::to_string(::getpid()) + ".nod")).string();
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nSerialPort = 250;  // no such port here
    ASSERT_TRUE(connection().Connect());
    CQelLumoFe* radio = firstPolviRadio();
    ASSERT_NE(radio, nullptr);
    const int unit = static_cast<int>(radio->GetFeNumber());
    std::string radioName;
    radio->GetFeName(radioName);
    ui.answerFile(path);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    connection().Disconnect();
    ASSERT_EQ(app->GetConnectionState(), 0);
    for (const int answer : {fw::IdNo, fw::IdYes}) {
        SCOPED_TRACE(answer == fw::IdYes ? "sent" : "declined");
        link.send("k:5,200,3,1,0", nullptr, unit);  // the radio transmits
        ASSERT_EQ(link.send("k:5,200,3,0", nullptr, unit), "0");
        ui.answerFile(path);
        ASSERT_EQ(CApwNodeFiles::Of(frame())->OpenNodeFile(), 1);
        nameItem()->SetValueFromString("FILENAME");
        nameItem()->SetAsModified();
        link.node().clearReceived();
        ui.clear();
        ui.onMessage([&](const fw::MessageRequest& m) -> int {
            if (m.text.find("Receiving only (RX)") != std::string::npos) return answer;
            return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
        });
        frame().Execute(32093);
        const auto& said = ui.messages();
        ASSERT_GE(said.size(), 2u);
        EXPECT_NE(said[1].text.find("Receiving only (RX)"), std::string::npos) << said[1].text;
        EXPECT_NE(said[1].text.find(radioName), std::string::npos) << said[1].text;
        EXPECT_EQ(sentWithPrefix("k:4,2,1,FILENAME"), answer == fw::IdYes ? 1u : 0u);
        EXPECT_EQ(link.send("k:5,200,3,0", nullptr, unit), answer == fw::IdYes ? "1" : "0");
        if (answer == fw::IdYes) {
            ASSERT_GE(said.size(), 4u);
            EXPECT_EQ(said[said.size() - 2].text, "The node file was sent to the node.");
            EXPECT_NE(said.back().text.find("receive only"), std::string::npos) << said.back().text;
            EXPECT_NE(said.back().text.find(radioName), std::string::npos) << said.back().text;
        } else {
            EXPECT_EQ(said.size(), 2u);
        }
        // One Close closes the file, and says nothing more of the radios.
        ui.clear();
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdNo; });
        frame().Execute(32155);
        EXPECT_EQ(app->GetConnectionState(), 0);
        for (const auto& m : ui.messages()) EXPECT_EQ(m.text.find("receive only"), std::string::npos) << m.text;
    }
    std::filesystem::remove(path);
}

struct ProtectionCase {
    const char* name;
    const char* typed;  // null: the password dialog is cancelled
    bool refuse;        // the node refuses the protection write
    bool protectedAfter, sent;
};
void PrintTo(const ProtectionCase& c, std::ostream* os) {
    *os << c.name;
}

class FileProtection : public NodeOps, public ::testing::WithParamInterface<ProtectionCase> {};

// A node file whose protection is on, sent to a node without protection: the node's password is asked for
// before anything is sent, and a refusal of the switch is listed with its item, the password masked.
TEST_P(FileProtection, SwitchingProtectionOnAsksForThePasswordFirst) {
    const ProtectionCase& c = GetParam();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("prot_" + std::to_string(::getpid()) + "_" + c.name + ".nod"))
            .string();
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nSerialPort = 250;  // no such port here
    ASSERT_TRUE(connection().Connect());
    ASSERT_FALSE(link.node().isProtected());
    ui.answerFile(path);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    connection().Disconnect();
    ui.answerFile(path);
    ASSERT_EQ(CApwNodeFiles::Of(frame())->OpenNodeFile(), 1);
    CQelNe* ne = app->GetNodePtr();
    auto* protection =
        dynamic_cast<CCfgList*>(ne->SeekCfgObject(ne->GetFeNumber(), 1261, CFG_NO_PARAM, CFG_NO_PARAM));
    ASSERT_NE(protection, nullptr);
    protection->SetFenkAttr(1);
    protection->SetAsModified();
    nameItem()->SetValueFromString("FILENAME");
    nameItem()->SetAsModified();
    if (c.refuse) link.node().injectFault("m:10,4,2,1", sim::Fault::RefuseFunctional);
    link.node().clearReceived();
    std::size_t sentBeforeAsked = 0;
    tesktest::ModalWatch<CSecPasswordDlg> password([&](CSecPasswordDlg& d) {
        // Nothing but the speed comparison's reads (the port the link ends on, its speed) goes first.
        sentBeforeAsked = sentWithPrefix("k:") - sentWithPrefix("k:11,4") - sentWithPrefix("k:6,1,1,1,1,0") -
                          sentWithPrefix("k:6,1,1,2,1,0") + sentWithPrefix("m:10,4,2,1");
        if (!c.typed) {
            d.endDialog(fw::IdCancel);
            return;
        }
        d.setItemText(9202, c.typed);
        d.control<QAbstractButton>(9207)->click();
    });
    std::vector<std::string> failures;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i) {
            std::string row;
            for (int col = 0; col < d.List()->columnCount(); ++col)
                row += d.List()->topLevelItem(i)->text(col).toStdString() + "|";
            failures.push_back(row);
        }
        d.endDialog(fw::IdOk);
    });
    ui.answerMessage(fw::IdYes);  // send these settings (to the node of the connect)
    if (c.sent && !c.refuse) ui.answerMessage(fw::IdOk);  // the file was sent
    frame().Execute(32093);
    EXPECT_EQ(password.count(), 1);
    EXPECT_EQ(sentBeforeAsked, 0u) << log.all();
    EXPECT_EQ(link.node().isProtected(), c.protectedAfter);
    EXPECT_EQ(sentWithPrefix("k:4,2,1,FILENAME"), c.sent ? 1u : 0u);
    EXPECT_EQ(result.count(), c.refuse ? 1 : 0);
    if (c.refuse) {
        ASSERT_FALSE(failures.empty());
        EXPECT_TRUE(std::any_of(failures.begin(), failures.end(),
                                [](const std::string& r) { return r.find("Node protection") != std::string::npos; }))
            << failures.front();
    }
    for (const std::string& r : failures) EXPECT_EQ(r.find("pelta77"), std::string::npos) << r;
    // The file still asks for protection: a later send asks again.
    EXPECT_EQ(protection->GetFenkAttr(), 1);
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileProtection,
                         ::testing::Values(ProtectionCase{"Typed", "pelta77", false, true, true},
                                           ProtectionCase{"Cancelled", nullptr, false, false, false},
                                           ProtectionCase{"Refused", "pelta77", true, false, true}),
                         [](const ::testing::TestParamInfo<ProtectionCase>& i) { return std::string(i.param.name); });

TEST_F(NodeOps, SendAllOfflineAnsweredNoSendsNothing) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    app->SetConnectionState(1, "/tmp/site.nod");
    nameItem()->SetValueFromString("FILENAME");
    nameItem()->SetAsModified();
    link.node().clearReceived();
    ui.answerMessage(fw::IdNo);
    frame().SendAll(false);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].flags & fw::kIconMask, fw::kIconExclamation);
    EXPECT_TRUE(ui.messages()[0].flags & fw::kDefButton2);
    EXPECT_EQ(sentWithPrefix("k:4,2,1"), 0u);
    EXPECT_TRUE(nameItem()->IsModified());
}

TEST_F(NodeOps, SendInstallAllWithNothingToInstallNeitherWaitsNorRereads) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    frame().SendInstallAll(true, true);  // now the node has installed what it holds
    link.node().clearReceived();
    // The sleeps, not the clock: under load a wait on another thread can let the fake clock jump.
    const auto before = clock->clock().sleptMs();
    frame().SendInstallAll(false, false);
    EXPECT_EQ(sentWithPrefix("m:6,2,2,1"), 0u);
    EXPECT_LT(clock->clock().sleptMs() - before, 45000);
}

TEST_F(NodeOps, SendInstallAllCommandForcesTheInstallWaitsAndRereads) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    link.node().clearReceived();
    const auto before = clock->clock().elapsedMs();
    ASSERT_TRUE(frame().Execute(32196));
    EXPECT_EQ(sentWithPrefix("m:6,2,2,1"), 1u);
    EXPECT_GE(clock->clock().elapsedMs() - before, 45000);
    EXPECT_GT(link.node().received().size(), 1u);  // the structure read again
}

// How Send Install All, and a unit's Uninstall, end after a Cancel, or after a send that failed for certain.
struct InstallCancelCase {
    const char* name;
    int command;           // 32196 Send Install All, 32213 Uninstall unit (the TV unit in SLOT3A)
    const char* prefix;    // the command the node gets
    const char* cancelAt;  // the progress text whose Cancel is pressed ("" none)
    bool silentInstall;    // the node takes the command but does not answer it
    bool holdLink;         // another thread's read of the silent node holds the link meanwhile
    bool refuse;           // the node refuses the command
    int answer;            // the answer to the question (0: none is asked)
    int installsSent;      // commands of prefix the node got
    bool reread;           // the node's equipment is read again
    const char* told;      // a message that must have been shown ("" none)
    bool lost = false;     // the node takes the command and its answer is lost: the link gives up
};

void PrintTo(const InstallCancelCase& c, std::ostream* os) {
    *os << c.name;
}

class InstallAllCancel : public NodeOps, public ::testing::WithParamInterface<InstallCancelCase> {};

// One Cancel ends the command. When the command may have reached the node (cancelled after it went
// out, or its answer lost), the user is asked whether to read the node's equipment now (Yes the
// default): Yes reads it, No sends nothing more and the status bar says the picture may no longer match
// the node. A send that surely did not reach the node, or that the node refused, asks nothing and reads
// nothing; none waits out Install All's 45 s.
TEST_P(InstallAllCancel, OneCancelEndsItAndAsksWhetherToReadTheNodeOnlyWhenItMayHoldIt) {
    const InstallCancelCase& c = GetParam();
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    // Only the command under test talks to the node.
    app->GetRegistryInfo()->m_bShowHopAndStatus = false;
    auto* eqv = dynamic_cast<CEqvView*>(frame().GetViewSlot(1));
    ASSERT_NE(eqv, nullptr);
    eqv->SuspendAutoRefresh();
    if (c.command == 32213) {
        CQelFe* tv = app->GetNodePtr()->FindFeFromSlotName("SLOT3A");
        ASSERT_NE(tv, nullptr);
        eqv->SetSelectedUnit(static_cast<int>(tv->GetFeNumber()), true, true);
    }
    if (c.silentInstall) link.node().injectFault(c.prefix, sim::Fault::Silence);
    if (c.refuse) link.node().injectFault(c.prefix, sim::Fault::RefuseIllegal);
    if (c.lost) link.node().injectFault(c.prefix, sim::Fault::AnswerLost);
    // Time stands until the Cancel: no wait ends by itself. A lost answer's wait ends by the link's
    // own time-out.
    clock->clock().setAutoAdvance(c.lost);
    std::optional<testsupport::LinkHolder> holder;
    if (c.holdLink) {
        holder.emplace(app->GetCommCore(), link.node());
        ASSERT_TRUE(holder->WaitHolding());
    }
    link.node().clearReceived();
    int cancelled = 0;
    QTimer poke;
    poke.setInterval(2);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (!*c.cancelAt || cancelled) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<CPrgsDlg*>(w);
            if (!d || !d->isVisible() || !d->CancelButton()->isEnabled()) continue;
            if (!d->TextControl()->toPlainText().contains(QString::fromLatin1(c.cancelAt))) continue;
            // A silent node's Cancel comes while the worker waits for its answer.
            if (c.silentInstall && sentWithPrefix(c.prefix) == 0) continue;
            ++cancelled;
            d->CancelButton()->click();
            clock->clock().setAutoAdvance(true);
        }
    });
    poke.start();
    int listed = 0;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        ++listed;
        d.endDialog(fw::IdOk);
    });
    if (c.answer) ui.answerMessage(c.answer);
    if (*c.told) ui.answerMessage(fw::IdOk);
    const std::size_t before = ui.messages().size();
    const auto slept = clock->clock().sleptMs();
    ASSERT_TRUE(frame().Execute(c.command));
    poke.stop();
    clock->clock().setAutoAdvance(true);
    if (holder) holder->End();
    link.node().clearFaults();
    EXPECT_EQ(cancelled, *c.cancelAt ? 1 : 0);
    EXPECT_EQ(listed, c.refuse || c.lost ? 1 : 0);
    EXPECT_EQ(sentWithPrefix(c.prefix), static_cast<std::size_t>(c.installsSent));
    // The holder's read may be repeated once time runs again: it is no read of the equipment.
    const std::vector<std::string> got = link.node().received();
    const auto others = std::count_if(got.begin(), got.end(), [&](const std::string& cmd) {
        return cmd.rfind(c.prefix, 0) != 0 && cmd != "k:6,1,1,1,2,0";
    });
    EXPECT_EQ(others > 0, c.reread) << ::testing::PrintToString(got);
    EXPECT_LT(clock->clock().sleptMs() - slept, 45000);
    std::vector<fw::test::ScriptedInteraction::Asked> said(
        ui.messages().begin() + static_cast<std::ptrdiff_t>(before), ui.messages().end());
    const auto question = std::find_if(said.begin(), said.end(), [](const auto& m) {
        return m.text.find("Read the node's equipment again now?") != std::string::npos;
    });
    EXPECT_EQ(question != said.end(), c.answer != 0);
    if (question != said.end()) {
        EXPECT_EQ(question->flags & fw::kButtonMask, fw::kYesNo);
        EXPECT_EQ(question->flags & (fw::kDefButton2 | fw::kDefButton3), 0) << "Yes is the default";
    }
    if (*c.told) {
        EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const auto& m) {
            return m.text.find(c.told) != std::string::npos;
        })) << c.told;
    }
    // Said only when the picture was left as it was after the node may have changed.
    const bool unsure =
        frame().statusBar()->currentMessage().contains(QStringLiteral("may no longer match the node"));
    EXPECT_EQ(unsure, c.answer == fw::IdNo) << frame().statusBar()->currentMessage().toStdString();
    // The note goes with the picture.
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    connection().Disconnect();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame().GetViewSlot(1), nullptr);
    EXPECT_FALSE(frame().statusBar()->currentMessage().contains(QStringLiteral("may no longer match the node")));
}

constexpr int kInstallAll = 32196;
constexpr int kUninstall = 32213;
const char* const kInstallAllCommand = "m:6,2,2,1";
const char* const kUninstallCommand = "m:6,2,2,3";

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallAllCancel,
    ::testing::Values(InstallCancelCase{"SendCancelledThenYes", kInstallAll, kInstallAllCommand,
                                        "Installing units", true, false, false, fw::IdYes, 1, true, ""},
                      InstallCancelCase{"SendCancelledThenNo", kInstallAll, kInstallAllCommand,
                                        "Installing units", true, false, false, fw::IdNo, 1, false, ""},
                      InstallCancelCase{"WaitCancelledThenYes", kInstallAll, kInstallAllCommand, "Waiting",
                                        false, false, false, fw::IdYes, 1, true, ""},
                      InstallCancelCase{"WaitCancelledThenNo", kInstallAll, kInstallAllCommand, "Waiting",
                                        false, false, false, fw::IdNo, 1, false, ""},
                      InstallCancelCase{"CancelledBeforeItWentOut", kInstallAll, kInstallAllCommand,
                                        "Installing units", false, true, false, 0, 0, false,
                                        "Install All: sending it to the node was cancelled."},
                      InstallCancelCase{"Refused", kInstallAll, kInstallAllCommand, "", false, false, true, 0,
                                        1, false, ""},
                      InstallCancelCase{"AnswerLostThenYes", kInstallAll, kInstallAllCommand, "", false, false,
                                        false, fw::IdYes, 2, true, "", true},
                      InstallCancelCase{"AnswerLostThenNo", kInstallAll, kInstallAllCommand, "", false, false,
                                        false, fw::IdNo, 2, false, "", true},
                      InstallCancelCase{"UninstallCancelledThenYes", kUninstall, kUninstallCommand,
                                        "Uninstalling unit", true, false, false, fw::IdYes, 1, true, ""},
                      InstallCancelCase{"UninstallCancelledThenNo", kUninstall, kUninstallCommand,
                                        "Uninstalling unit", true, false, false, fw::IdNo, 1, false, ""},
                      InstallCancelCase{"UninstallCancelledBeforeItWentOut", kUninstall, kUninstallCommand,
                                        "Uninstalling unit", false, true, false, 0, 0, false,
                                        "Uninstall unit: sending it to the node was cancelled."}),
    [](const ::testing::TestParamInfo<InstallCancelCase>& i) { return std::string(i.param.name); });

// Options sheet ------------------------------------------------------------------------------------------

struct RangeCase {
    int page;  // tab index
    int edit;
    const char* bad;
    const char* good;
};

class OptionsRange : public NodeOps, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(OptionsRange, OutOfRangeKeepsTheSheetOpenUntilCorrected) {
    ASSERT_TRUE(start());
    const RangeCase& c = GetParam();
    CManagerOptionsSheet sheet("Manager Options", &frame(), c.page);
    sheet.showModeless();
    fw::PropertyPage* page = sheet.page(c.page);
    page->control<QLineEdit>(c.edit)->setText(QString::fromLatin1(c.bad));
    ui.answerMessage(fw::IdOk);
    sheet.pressButton(fw::IdOk);
    EXPECT_TRUE(sheet.isRunning()) << c.bad;
    ASSERT_EQ(ui.messages().size(), 1u);
    page->control<QLineEdit>(c.edit)->setText(QString::fromLatin1(c.good));
    sheet.pressButton(fw::IdOk);
    EXPECT_FALSE(sheet.isRunning()) << c.good;
}

INSTANTIATE_TEST_SUITE_P(Fields, OptionsRange,
                         ::testing::Values(RangeCase{0, 1036, "9", "10"}, RangeCase{0, 1040, "3601", "3600"},
                                           RangeCase{0, 1047, "0", "10"}, RangeCase{0, 1053, "3601", "3600"},
                                           RangeCase{0, 1058, "9", "3600"}, RangeCase{0, 1046, "0", "1"},
                                           RangeCase{0, 1046, "169", "168"}, RangeCase{1, 1066, "99", "100"},
                                           RangeCase{1, 1066, "10001", "10000"}, RangeCase{3, 1072, "0", "1"},
                                           RangeCase{3, 1072, "256", "255"}));

TEST_F(NodeOps, OptionsSpeedListPreselectsTheStoredSpeed) {
    ASSERT_TRUE(start());
    struct Row {
        int speed;
        int index;
    };
    for (const Row& r : {Row{0, 0}, Row{19200, 6}, Row{115200, 9}, Row{300, -1}}) {
        app->GetRegistryInfo()->m_nSerialSpeed = r.speed;
        CManagerOptionsSheet sheet("Manager Options", &frame(), 3);
        sheet.showModeless();
        EXPECT_EQ(sheet.m_page1.control<QComboBox>(1073)->currentIndex(), r.index) << r.speed;
        sheet.pressButton(fw::IdCancel);
    }
}

TEST_F(NodeOps, OptionsArrowsStayInRangeAndTypingDoesNotModify) {
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nAlarmsRefreshRate = 3600;
    app->GetRegistryInfo()->m_nMonitoringTimeFrame = 1;
    CManagerOptionsSheet sheet("Manager Options", &frame(), 0);
    sheet.showModeless();
    sheet.m_page2.control<CSpinArrows>(1043)->step(+1);
    EXPECT_EQ(sheet.m_page2.m_nAlarms, 3600);
    sheet.m_page2.control<CSpinArrows>(1049)->step(-1);
    EXPECT_EQ(sheet.m_page2.m_nTimeFrame, 1);
    EXPECT_FALSE(sheet.m_page2.isModified());
    QLineEdit* eq = sheet.m_page2.control<QLineEdit>(1036);
    eq->setText("20");
    emit eq->textEdited(eq->text());
    EXPECT_EQ(sheet.m_page2.m_nEqView, 20);
    EXPECT_FALSE(sheet.m_page2.isModified());
    sheet.pressButton(fw::IdOk);
    EXPECT_EQ(app->GetRegistryInfo()->m_nEqViewRefresh, 20);
}

TEST_F(NodeOps, OptionsCancelAfterApplyKeepsTheAppliedValues) {
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nLoopsRefresh = 60;
    {
        CManagerOptionsSheet sheet("Manager Options", &frame(), 0);
        sheet.showModeless();
        sheet.m_page2.control<QLineEdit>(1053)->setText("120");
        sheet.m_page2.control<CSpinArrows>(1055)->step(+1);  // 61, and the page is modified
        sheet.m_page2.control<QLineEdit>(1053)->setText("120");
        sheet.pressButton(fw::IdApplyNow);
        EXPECT_EQ(app->GetRegistryInfo()->m_nLoopsRefresh, 120);
        sheet.m_page2.control<QLineEdit>(1053)->setText("240");
        sheet.pressButton(fw::IdCancel);
    }
    EXPECT_EQ(app->GetRegistryInfo()->m_nLoopsRefresh, 120);
}

TEST_F(NodeOps, OptionsOkGivesTheOpenEquipmentViewItsNewPeriod) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    auto* view = dynamic_cast<CEqvView*>(frame().GetViewSlot(1));
    ASSERT_NE(view, nullptr);
    CManagerOptionsSheet sheet("Manager Options", &frame(), 0);
    sheet.showModeless();
    sheet.m_page2.control<QLineEdit>(1036)->setText("45");
    sheet.pressButton(fw::IdOk);
    EXPECT_EQ(app->GetRegistryInfo()->m_nEqViewRefresh, 45);
    EXPECT_EQ(view->RefreshPeriod(), 45);
}

TEST_F(NodeOps, OptionsCompatibilityCheckEnablesTheMajorOnlyBox) {
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_bVersionChecking = true;
    CManagerOptionsSheet sheet("Manager Options", &frame(), 2);
    sheet.showModeless();
    EXPECT_TRUE(sheet.m_page5.isItemEnabled(1076));
    sheet.m_page5.control<QAbstractButton>(1075)->click();
    EXPECT_FALSE(sheet.m_page5.isItemEnabled(1076));
    sheet.setActivePage(0);
    sheet.setActivePage(2);
    EXPECT_FALSE(sheet.m_page5.isItemEnabled(1076));
    sheet.pressButton(fw::IdOk);
    EXPECT_FALSE(app->GetRegistryInfo()->m_bVersionChecking);
}

// Tools --------------------------------------------------------------------------------------------------

TEST(AlarmConfigMessages, EachStatusHasItsMessage) {
    struct Row {
        int status;
        unsigned text;
    };
    for (const Row& r : {Row{1, 269}, Row{-1, 270}, Row{-3, 271}, Row{-10, 272}, Row{-20, 274}, Row{0, 0}, Row{2, 0},
                         Row{-2, 0}})
        EXPECT_EQ(tesk::AlarmConfigMessage(r.status), r.text) << r.status;
}

TEST(RxLevelSupport, FollowsTypeAndCapability) {
    struct Row {
        int type;
        bool cap73, cap76, supported;
    };
    for (const Row& r : {Row{2, true, false, true}, Row{3, true, false, true}, Row{2, false, true, false},
                         Row{4, false, true, true}, Row{4, true, false, false}, Row{1, true, true, false},
                         Row{7, true, true, false}})
        EXPECT_EQ(tesk::SupportsRxLevelMonitoring(r.type, r.cap73, r.cap76), r.supported) << r.type;
}

TEST(Commissioning, TwoIuModeNeedsTwoIndoorUnits) {
    EXPECT_FALSE(tesk::CanCommissionConnected(2, 1));
    EXPECT_TRUE(tesk::CanCommissionConnected(2, 2));
    EXPECT_TRUE(tesk::CanCommissionConnected(1, 1));
    EXPECT_TRUE(tesk::CanCommissionConnected(0, 1));
}

TEST_F(NodeOps, AlarmConfigurationIsDisabledUntilItsSeamIsFilledThenRunsAndReports) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    EXPECT_FALSE(frame().Query(32231).enabled());
    std::string waypoint;
    int mode = -1;
    tesk::toolSeams().configAlarms = [&](const std::string& w, int m, int unit, int show) {
        waypoint = w;
        mode = m;
        EXPECT_EQ(unit, -1);
        EXPECT_EQ(show, 1);
        return -10;
    };
    EXPECT_TRUE(frame().Query(32231).enabled());
    ui.answerMessage(fw::IdOk);
    frame().Execute(32231);
    EXPECT_EQ(mode, 1);
    EXPECT_FALSE(waypoint.empty());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, tesk::OpsStr(272));
    EXPECT_EQ(ui.messages()[0].helpContext, 61458u);
    // Done: nothing to say.
    tesk::toolSeams().configAlarms = [](const std::string&, int, int, int) { return 0; };
    ui.clear();
    frame().Execute(32230);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(NodeOps, CommissionOfflineRunsTheWizardOnTheFile) {
    int wizardMode = -1;
    tesk::toolSeams().commissioningWizard = [&](CapwFrameWnd&, int m) { wizardMode = m; };
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_bFemFullSupport = true;
    // Offline the wizard opens on the file.
    ASSERT_TRUE(connection().Connect());
    app->SetConnectionState(1, "/tmp/x.nod");
    frame().Execute(32089);
    EXPECT_EQ(wizardMode, 4);
}

// With nothing open the command would run the wizard on nothing: it is greyed and does nothing.
TEST_F(NodeOps, CommissionIsGreyedWithNothingOpen) {
    int runs = 0;
    tesk::toolSeams().commissioningWizard = [&](CapwFrameWnd&, int) { ++runs; };
    ASSERT_TRUE(start());
    ASSERT_EQ(app->GetConnectionState(), 0);
    EXPECT_FALSE(frame().Query(32089).enabled());
    frame().Execute(32089);
    EXPECT_EQ(runs, 0);
    app->SetConnectionState(1, "/tmp/x.nod");
    EXPECT_TRUE(frame().Query(32089).enabled());
}

TEST_F(NodeOps, HelpOpensOurPagesAndAMissingOneSaysSo) {
    ASSERT_TRUE(start());
    std::vector<std::string> opened;
    bool exists = true;
    tesk::toolSeams().openDocument = [&](const std::string& p) {
        opened.push_back(p);
        return exists;
    };
    frame().Execute(32226);
    frame().Execute(32225);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0].find("/Manuals/ZVP/cdconts.html"), std::string::npos);
    EXPECT_NE(opened[1].find("/AlarmHelp.html"), std::string::npos);
    EXPECT_TRUE(ui.messages().empty());
    exists = false;
    ui.answerMessage(fw::IdOk);
    ui.answerMessage(fw::IdOk);
    frame().Execute(32226);
    frame().Execute(32225);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, tesk::OpsStr(61489));
    EXPECT_EQ(ui.messages()[1].text, tesk::OpsStr(2802));
    EXPECT_EQ(ui.messages()[1].flags & fw::kIconMask, fw::kIconError);
}

// An open node file that holds a change shows the desktop's unsaved mark in the title until saved.
TEST_F(NodeOps, AChangedNodeFileShowsTheUnsavedMarkInTheTitle) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("mark_" + std::to_string(::getpid()) + ".nod")).string();
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    ui.answerFile(path);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    connection().Disconnect();
    ui.answerFile(path);
    ASSERT_EQ(CApwNodeFiles::Of(frame())->OpenNodeFile(), 1);
    const std::string name = std::filesystem::path(path).stem().string();
    frame().UpdateModifiedMark();
    EXPECT_EQ(frame().windowTitle().toStdString(), name + " - Vantor Manager");
    nameItem()->SetValueFromString("FILENAME");
    nameItem()->SetAsModified();
    frame().UpdateModifiedMark();
    EXPECT_EQ(frame().windowTitle().toStdString(), name + "* - Vantor Manager");
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFile());
    frame().UpdateModifiedMark();
    EXPECT_EQ(frame().windowTitle().toStdString(), name + " - Vantor Manager");
    std::filesystem::remove(path);
}

// The node keeps the secrets a node file cannot carry. A send of the file that fails after it came to
// them names them as a send that went well does, beside the failure; one that stops before it comes to
// them names none, not even those an earlier send left.
TEST_F(NodeOps, AFileSendThatFailsPartWayStillNamesTheSecretsItLeftOnTheNode) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("fsecrets_" + std::to_string(::getpid()) + ".nod")).string();
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nSerialPort = 250;  // no such port here
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    ASSERT_TRUE(connection().Connect());
    ASSERT_NO_FATAL_FAILURE(saveAsAndReopen(path));
    ui.onMessage([](const fw::MessageRequest& m) {
        return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    int results = 0;
    tesktest::ModalWatch<CPrgsResultDlg> resultList([&](CPrgsResultDlg& d) {
        ++results;
        d.reject();
    });
    nameItem()->SetValueFromString("FILENAME");
    nameItem()->SetAsModified();
    frame().Execute(32093);
    ASSERT_EQ(keptSecrets.reports().size(), 1u);
    const std::string whole = keptSecrets.reports()[0];
    EXPECT_NE(whole.find("NE\tRead-Write Access Community String"), std::string::npos) << whole;
    EXPECT_EQ(results, 0);
    struct Case {
        const char* name;
        const char* command;  // the write that fails
        sim::Fault fault;
        bool named;  // the secrets come before it in the send
    } const cases[] = {
        {"AUnitsWriteRefusedAfterThem", "k:4,4,9,1,", sim::Fault::RefuseFunctional, true},
        {"TheLinkLostAtTheFirstWrite", "k:4,2,1,", sim::Fault::DropLink, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = keptSecrets.reports().size();
        nameItem()->SetValueFromString(c.name);
        nameItem()->SetAsModified();
        link.node().injectFault(c.command, c.fault);
        frame().Execute(32093);
        link.node().clearFaults();
        ASSERT_EQ(keptSecrets.reports().size(), before + (c.named ? 1 : 0));
        if (c.named) EXPECT_EQ(keptSecrets.reports().back(), whole);
    }
    std::filesystem::remove(path);
}

// Send All of a node file shows its progress and its result, and leaves the file's unsaved mark as it
// was before the send: a file just opened stays unmarked, a changed one stays marked.
class NodeFileSendAll : public NodeOps, public ::testing::WithParamInterface<bool> {};

TEST_P(NodeFileSendAll, ShowsProgressAndResultAndKeepsTheFilesMark) {
    const bool changed = GetParam();
    CPrgsDlg::SetShowDelayMs(0);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("fsend_" + std::to_string(::getpid()) + (changed ? "c" : "u") + ".nod"))
                                 .string();
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nSerialPort = 250;  // no such port here
    ASSERT_TRUE(connection().Connect());
    ui.answerFile(path);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    connection().Disconnect();
    ui.answerFile(path);
    ASSERT_EQ(CApwNodeFiles::Of(frame())->OpenNodeFile(), 1);
    if (changed) {
        nameItem()->SetValueFromString("FILENAME");
        nameItem()->SetAsModified();
    }
    frame().UpdateModifiedMark();
    const std::string title = frame().windowTitle().toStdString();
    EXPECT_EQ(title.find('*') != std::string::npos, changed) << title;
    // Counted as shown: a poll can miss a window that opens and closes between two of its turns.
    tesktest::ShowCounter<CPrgsDlg> progress([](CPrgsDlg&) { return true; });
    ui.clear();
    ui.answerMessage(fw::IdYes);  // send these settings (to the node of the connect)
    ui.answerMessage(fw::IdOk);   // the result
    frame().Execute(32093);
    CPrgsDlg::SetShowDelayMs(100);
    EXPECT_GE(progress.count(), 1);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].text, "The node file was sent to the node.");
    frame().UpdateModifiedMark();
    EXPECT_EQ(frame().windowTitle().toStdString(), title);
    EXPECT_EQ(app->GetConnectionState(), 1);
    std::filesystem::remove(path);
}

// A node that takes the whole file at once still shows the send's window, with its caption, before the
// result is said: the delay before other progress windows does not apply. Meanwhile the title keeps the
// file's mark and the status bar names the send; after it, the status bar names the file again.
TEST_P(NodeFileSendAll, ShowsItsWindowHoweverQuicklyTheNodeTakesTheFile) {
    const bool changed = GetParam();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("fquick_" + std::to_string(::getpid()) + (changed ? "c" : "u") + ".nod"))
                                 .string();
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nSerialPort = 250;  // no such port here
    ASSERT_TRUE(connection().Connect());
    ui.answerFile(path);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    connection().Disconnect();
    ui.answerFile(path);
    ASSERT_EQ(CApwNodeFiles::Of(frame())->OpenNodeFile(), 1);
    if (changed) {
        nameItem()->SetValueFromString("FILENAME");
        nameItem()->SetAsModified();
    }
    frame().UpdateModifiedMark();
    const std::string title = frame().windowTitle().toStdString();
    struct Shown {
        std::string caption;
        std::size_t messages;
        bool running;
        std::string title;
        std::string status;
    };
    std::vector<Shown> shown;
    tesktest::ShowCounter<CPrgsDlg> progress([&](CPrgsDlg& d) {
        Shown s{d.windowTitle().toStdString(), ui.messages().size(), d.IsRunning(), {}, {}};
        // The window's last moment, once the node has the file (every item still marked to go): an
        // idle turn of the frame then redraws its title and status bar.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (CPrgs::AnyActorRunning() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frame().OnUpdateFrameTitle();
        s.title = frame().windowTitle().toStdString();
        s.status = frame().GetStatusBar().GetPaneText(CApwStatusbar::ConnectionTextPane);
        shown.push_back(s);
        return true;
    });
    ui.clear();
    ui.answerMessage(fw::IdYes);  // send these settings (to the node of the connect)
    ui.answerMessage(fw::IdOk);   // the result
    // Other runs show their window only once they last an hour: none of this send's steps does.
    CPrgsDlg::SetShowDelayMs(3600 * 1000);
    frame().Execute(32093);
    CPrgsDlg::SetShowDelayMs(100);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Sending node file to the network element...");
    EXPECT_EQ(shown[0].messages, 1u);  // the question, not yet the result
    EXPECT_TRUE(shown[0].running);
    EXPECT_EQ(shown[0].title, title);
    EXPECT_EQ(shown[0].status, "Sending node file to the node");
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].text, "The node file was sent to the node.");
    // Back to the file: the status bar says so, and the file keeps its mark.
    const std::string status = frame().GetStatusBar().GetPaneText(CApwStatusbar::ConnectionTextPane);
    EXPECT_NE(status.find("Managing node file"), std::string::npos) << status;
    EXPECT_NE(status.find(path), std::string::npos) << status;
    frame().UpdateModifiedMark();
    EXPECT_EQ(frame().windowTitle().toStdString(), title);
    EXPECT_EQ(app->GetConnectionState(), 1);
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Files, NodeFileSendAll, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Changed" : "JustOpened");
                         });

// Closing a node file asks to save it only when it holds a change, whatever the close setting says.
TEST_F(NodeOps, ClosingANodeFileAsksOnlyWhenItHoldsAChange) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("close_" + std::to_string(::getpid()) + ".nod")).string();
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    ui.answerFile(path);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    connection().Disconnect();
    app->GetRegistryInfo()->m_bVerifyOnClose = true;
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "just opened");
        ui.answerFile(path);
        ASSERT_EQ(CApwNodeFiles::Of(frame())->OpenNodeFile(), 1);
        if (changed) {
            nameItem()->SetValueFromString("FILENAME");
            nameItem()->SetAsModified();
        }
        ui.clear();
        if (changed) ui.answerMessage(fw::IdNo);
        CApwNodeFiles::Of(frame())->CloseNodeFile();
        EXPECT_EQ(ui.messages().size(), changed ? 1u : 0u);
        EXPECT_EQ(app->GetConnectionState(), 0);
    }
    std::filesystem::remove(path);
}

// Without a desktop browser: the manual and the alarm help open in the program's own help window.
TEST_F(NodeOps, HelpPagesOpenInTheProgramsOwnHelpWindow) {
    ASSERT_TRUE(start());
    tesk::toolSeams().openDocument = nullptr;
    fw::HelpSystem* help = fw::HelpSystem::installed();
    ASSERT_NE(help, nullptr);
    for (const auto& [command, page] : {std::pair<unsigned, const char*>{32226, "Manuals/ZVP/cdconts.html"},
                                        std::pair<unsigned, const char*>{32225, "AlarmHelp.html"}}) {
        frame().Execute(command);
        EXPECT_TRUE(help->currentPage().endsWith(QString::fromLatin1(page))) << page;
        EXPECT_TRUE(help->window()->isVisible()) << page;
    }
    EXPECT_TRUE(ui.messages().empty());
    help->window()->close();
}

TEST(StruCmpReport, OpensAtTheStartWithNothingSelected) {
    std::string report;
    for (int i = 0; i < 200; ++i) report += "Line " + std::to_string(i) + "\r\n";
    CApwStruCmpReportDlg dlg(report);
    dlg.showModeless();
    QPlainTextEdit* edit = dlg.ReportEdit();
    EXPECT_EQ(edit->textCursor().position(), 0);
    EXPECT_FALSE(edit->textCursor().hasSelection());
    EXPECT_EQ(edit->toPlainText().count('\r'), 0);
    edit->selectAll();
    edit->clearFocus();
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &in);
    EXPECT_FALSE(edit->textCursor().hasSelection());
    dlg.endDialog(fw::IdOk);
}

}  // namespace

// A node file saved when the node did not give its protection holds none: its send leaves the node's
// protection as it is (on stays on, off stays off, no password asked for a switch the file never asked
// for), and the file still holds no protection afterwards.
class FileWithoutProtection : public NodeOps, public ::testing::WithParamInterface<const char*> {
protected:
    FileWithoutProtection() : NodeOps(GetParam()) {}
};

TEST_P(FileWithoutProtection, LeavesTheNodesProtection) {
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("noprot_" + std::to_string(::getpid()) + "_" + GetParam() + ".nod"))
            .string();
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nSerialPort = 250;  // no such port here
    const bool wasProtected = link.node().isProtected();
    link.node().injectFault("m:10,4,2,0", sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> notRead([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.onMessage([](const fw::MessageRequest& r) {
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
    });
    ASSERT_TRUE(connection().Connect());
    saveAsAndReopen(path);
    link.node().clearFaults();
    CQelNe* ne = app->GetNodePtr();
    auto* protection =
        dynamic_cast<CCfgList*>(ne->SeekCfgObject(ne->GetFeNumber(), 1261, CFG_NO_PARAM, CFG_NO_PARAM));
    ASSERT_NE(protection, nullptr);
    ASSERT_TRUE(protection->HoldsNoNodeValue());
    nameItem()->SetValueFromString("FILENAME");
    nameItem()->SetAsModified();
    int asked = 0;
    tesktest::ModalWatch<CSecPasswordDlg> password([&](CSecPasswordDlg& d) {
        ++asked;
        d.setItemText(9202, "pelta77");
        d.control<QAbstractButton>(9207)->click();
    });
    link.node().clearReceived();
    frame().Execute(32093);
    EXPECT_EQ(sentWithPrefix("k:4,2,1,FILENAME"), 1u);
    EXPECT_EQ(link.node().isProtected(), wasProtected);
    EXPECT_EQ(sentWithPrefix("m:10,4,2,1,"), 0u) << log.all();
    // A protected node needs its password for the writes; an open one asks none.
    EXPECT_EQ(asked, wasProtected ? 1 : 0);
    EXPECT_TRUE(protection->HoldsNoNodeValue()) << "the file now holds a protection";
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Nodes, FileWithoutProtection, ::testing::Values("pelta_protected", "pelta_single"));
