#include <gtest/gtest.h>

#include "CfgItems/CfgList.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>
#include <thread>
#include <chrono>
#include <filesystem>
#include <unistd.h>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/BaseFrame.h"
#include "families/Families.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "ui/Help.h"

namespace {

// A window kind that opens a plain document, so the frame's own steps before opening can be seen.
tesk::WindowClasses plainDocWindow() {
    tesk::WindowClasses c;
    c.document = [] { return std::make_unique<tesktest::PlainDoc>(); };
    c.view = [](CapwDocument&) { return new QWidget; };
    return c;
}

class FrameConnected : public tesktest::ConnectFlow {
protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::shellSeams().windows[15] = plainDocWindow();
        tesk::shellSeams().windows[16] = plainDocWindow();
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
};

TEST_F(FrameConnected, ConnectedLoopbacksReadTheAttributesFirst) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    const std::size_t before = log.size();
    ASSERT_TRUE(frame().Execute(32122));
    EXPECT_NE(frame().GetDocumentSlot(15), nullptr);
    EXPECT_TRUE(ui.messages().empty());
    // The node was asked, off the UI thread.
    EXPECT_GT(log.size(), before);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u) << log.all();

    // Open already: no second read.
    const std::size_t after = log.size();
    frame().Execute(32122);
    EXPECT_EQ(log.size(), after);
}

// The connection text says when the node stopped answering, and when it answers again.
TEST_F(FrameConnected, TheStatusBarSaysWhenTheConnectedNodeDoesNotAnswer) {
    CApwConnection::SetNodeChooser([this](std::string& a) {
        a = link.nodeName() + ",TIME=300,RETRY=0";
        return true;
    });
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    const auto text = [this] {
        return frame().GetStatusBar().GetPaneText(CApwStatusbar::ConnectionTextPane);
    };
    // Waits (serving the event loop, whose idle turns update the text) until the text holds part or not.
    const auto shows = [&](const std::string& part, bool held = true) {
        for (int i = 0; i < 1000 && (text().find(part) != std::string::npos) != held; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return (text().find(part) != std::string::npos) == held;
    };
    ASSERT_EQ(text().rfind("Connected to ", 0), 0u) << text();
    EXPECT_EQ(text().find("answer"), std::string::npos) << text();
    // A command of another thread (the poller's, a window's) over the program's link.
    const auto ask = [this] {
        base::Result r = base::kOk;
        std::thread([&] {
            const char probe[] = "m:4,1";
            BYTE answer[256];
            int length = sizeof answer;
            r = app->GetCommCore()->SendMenuCommand(0, reinterpret_cast<const BYTE*>(probe), 5, answer, &length, 0,
                                                    -1, -1, -1, -1, nullptr, CString());
        }).join();
        return r;
    };
    link.node().injectFault("*", sim::Fault::Silence);
    base::Result r = base::kOk;
    r = ask();
    EXPECT_LT(r, 0);
    EXPECT_TRUE(shows(" - the node does not answer")) << text();
    EXPECT_EQ(text().rfind("Connected to ", 0), 0u) << text();
    link.node().clearFaults();
    r = ask();
    EXPECT_GE(r, 0);
    EXPECT_TRUE(shows(" - the node does not answer", false)) << text();
    EXPECT_EQ(text().rfind("Connected to ", 0), 0u) << text();
}

TEST_F(FrameConnected, FailedReadListsTheFailureAndKeepsTheWindowClosed) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    link.node().injectFault("*", sim::Fault::DropLink);
    int icon = 0, rows = 0;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& dlg) {
        icon = dlg.GetIconId();
        rows = dlg.GetRowCount();
        dlg.endDialog(fw::IdOk);
    });
    frame().Execute(32122);
    EXPECT_EQ(frame().GetDocumentSlot(15), nullptr);
    EXPECT_EQ(result.count(), 1);
    EXPECT_EQ(icon, 32513);  // an error, not a cancel
    EXPECT_GT(rows, 0);
}

// The program runs until its last window closes: an open help window ends with the main window.
TEST_F(FrameConnected, ExitClosesAnOpenHelpWindowWithTheMainWindow) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    fw::HelpSystem* help = fw::HelpSystem::installed();
    ASSERT_NE(help, nullptr);
    help->showContents();
    ASSERT_TRUE(help->window()->isVisible());
    app->GetRegistryInfo()->m_bVerifyOnExit = false;
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });  // disconnect and exit
    frame().Execute(57665);
    EXPECT_FALSE(frame().isVisible());
    EXPECT_FALSE(help->window()->isVisible());
}

TEST_F(FrameConnected, OfflineFileOpensWithoutTouchingTheNode) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    // The model stays as read; the program now manages it as a file.
    app->SetConnectionState(1, "/tmp/site.nod");
    link.node().injectFault("*", sim::Fault::DropLink);
    const std::size_t before = log.size();
    ASSERT_TRUE(frame().Execute(32148));
    EXPECT_NE(frame().GetDocumentSlot(16), nullptr);
    EXPECT_EQ(log.size(), before);
}

TEST_F(FrameConnected, TitleAndStatusNameTheConnectedNode) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    std::string name, address;
    app->GetNodePtr()->GetNodeName(name);
    app->GetNodePtr()->GetNodeFenkBusAddress(address);
    EXPECT_EQ(frame().windowTitle().toStdString(), name + ", Fenk Address: " + address + " - Vantor Manager");
    int port = -1;
    ASSERT_GE(app->GetNodePtr()->GetNodeCommunicationPort(port), 0);
    const std::string shown = frame().GetStatusBar().GetPaneText(CApwStatusbar::ConnectionTextPane);
    EXPECT_EQ(shown.rfind("Connected to \"" + name + "\"", 0), 0u) << shown;
    EXPECT_NE(shown, "Connected to \"" + name + "\"");

    connection().Disconnect();
    EXPECT_EQ(frame().windowTitle().toStdString(), "Vantor Manager");
}

// A node reached over TCP/IP has no serial speed: the status bar names the link and its address.
TEST_F(FrameConnected, StatusOfATcpLinkNamesItInsteadOfAnUnknownSpeed) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    const std::string waypoint = app->GetCommCore()->GetWaypoint();
    ASSERT_EQ(waypoint.rfind("WP=", 0), std::string::npos) << waypoint;
    ASSERT_LT(app->GetCommCore()->GetActualBaudRate(), 1);
    // The node answers on its local management port, as over a serial cable.
    CQelNe* ne = app->GetNodePtr();
    auto* port = dynamic_cast<CCfgList*>(ne->SeekCfgObject(ne->GetFeNumber(), 1264, CFG_NO_PARAM, CFG_NO_PARAM));
    ASSERT_NE(port, nullptr);
    port->SetFenkAttr(1);
    frame().OnUpdateFrameTitle();
    const std::string shown = frame().GetStatusBar().GetPaneText(CApwStatusbar::ConnectionTextPane);
    EXPECT_EQ(shown.find("unknown speed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("over TCP/IP (" + waypoint + ")"), std::string::npos) << shown;
}

// The control timeout of the connected node's own unit.
CCfgObject* controlTimeout(CTeskApp& app) {
    CQelNe* ne = app.GetNodePtr();
    return ne ? ne->SeekCfgObject(ne->GetFeNumber(), kControlTimeoutItem, CFG_NO_PARAM, CFG_NO_PARAM) : nullptr;
}

std::string valueOf(CCfgObject& item) {
    std::string v;
    item.GetValueAsString(v);
    return v;
}

TEST_F(FrameConnected, ControlTimeoutIsSentWhenModifiedAndRestoredWhenDeclined) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CCfgObject* item = controlTimeout(*app);
    ASSERT_NE(item, nullptr);
    CBaseView view;
    EXPECT_FALSE(view.IsControlTimeoutModified());

    const std::string before = valueOf(*item);
    item->Save();
    ASSERT_GE(item->SetValueFromString("900"), 0);
    item->SetAsModified();
    EXPECT_TRUE(view.IsControlTimeoutModified());

    // Declined: nothing goes to the node and the old value is back.
    app->GetRegistryInfo()->m_bVerifyOnSend = true;
    ui.answerMessage(fw::IdNo);
    const std::size_t sent = log.size();
    view.SendControlTimeout();
    EXPECT_EQ(log.size(), sent);
    EXPECT_EQ(valueOf(*item), before);

    ASSERT_GE(item->SetValueFromString("900"), 0);
    item->SetAsModified();
    ui.answerMessage(fw::IdYes);
    view.SendControlTimeout();
    EXPECT_NE(log.all().find("k:6,1,2,1,1,900"), std::string::npos) << log.all();
    EXPECT_FALSE(view.IsControlTimeoutModified());
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u);
}

TEST_F(FrameConnected, ToNormalStateWritesTheCommandAndRefreshesTheWindow) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CBaseView view;
    int refreshed = 0;
    view.onCommand(32091, [&] { ++refreshed; });
    view.OnToNormalState();
    EXPECT_EQ(link.node().value("sim:normal").value_or(""), "1");
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u) << log.all();

    // Declined: no command and no refresh.
    app->GetRegistryInfo()->m_bVerifyOnSend = true;
    ui.answerMessage(fw::IdNo);
    view.OnToNormalState();
    EXPECT_EQ(link.node().value("sim:normal").value_or(""), "1");
    EXPECT_EQ(refreshed, 1);

    // Refused by the node: the failure is listed and the window still reads its state again.
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    link.node().injectFault("m:5,1", sim::Fault::RefuseFunctional);
    int listed = 0;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        listed = d.GetRowCount();
        d.endDialog(fw::IdOk);
    });
    view.OnToNormalState();
    EXPECT_EQ(result.count(), 1);
    EXPECT_GT(listed, 0);
    EXPECT_EQ(refreshed, 2);
}

TEST_F(FrameConnected, BarShowsTheNodesControlTimeout) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    class Bar : public CBaseWndDlgBar {
    public:
        void SetControlTimeout(int seconds) override { shown.push_back(seconds); }
        std::vector<int> shown;
    } bar;
    bar.RefreshControlTimeout();
    EXPECT_EQ(bar.shown, std::vector<int>{600});
    EXPECT_NE(log.all().find("k:6,1,2,1,0"), std::string::npos);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u);
}

TEST_F(FrameConnected, NodeTypeEnablesTheCrossConnectionCommands) {
    ASSERT_TRUE(start());
    frame().onCommand(32221, [] {});  // the AUX and PPP sheet is not part of the shell
    EXPECT_FALSE(frame().Query(32148).enabled());
    EXPECT_FALSE(frame().Query(32221).enabled());
    ASSERT_TRUE(connection().Connect());
    std::string type;
    app->GetNodePtr()->GetNodeType(type);
    ASSERT_EQ(type, "Vantor 19");
    EXPECT_TRUE(frame().Query(32148).enabled());
    EXPECT_TRUE(frame().Query(32221).enabled());
}

}  // namespace

namespace {

// Save As while connected: the read before the save, as the settings ask for it.
class FrameSaveAs : public FrameConnected {
protected:
    void SetUp() override {
        FrameConnected::SetUp();
        tesk::installNodeFileCommands();
        ASSERT_TRUE(start());
        ASSERT_TRUE(connection().Connect());
        path = (std::filesystem::temp_directory_path() /
                ("saveas_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".nod"))
                   .string();
        std::filesystem::remove(path);
    }
    void TearDown() override {
        std::filesystem::remove(path);
        FrameConnected::TearDown();
    }
    std::string path;
};

TEST_F(FrameSaveAs, DecliningTheReadSavesWithoutReading) {
    app->GetRegistryInfo()->m_bVerifyOnRead = true;
    ui.answerMessage(fw::IdNo);
    ui.answerFile(path);
    const std::size_t before = log.size();
    ASSERT_TRUE(frame().Execute(32154));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Do you want to read information from the network element?");
    EXPECT_EQ(ui.messages()[0].flags, fw::kYesNo | fw::kIconQuestion);
    EXPECT_EQ(log.size(), before);
    EXPECT_TRUE(std::filesystem::exists(path));
}

// An edit the node has not got stays marked unsent through Save As, and the read before the save
// passes over it while it reads what is still unread.
TEST_F(FrameSaveAs, UnsentEditsSurviveTheReadAndStayUnsent) {
    struct Case {
        bool verify;
        std::vector<int> answers;
        bool read;
    };
    const Case cases[] = {
        {true, {fw::IdNo}, false},  // no read: saved as it stands
        {true, {fw::IdYes}, true},
        {false, {}, true},
    };
    CQelNe* ne = app->GetNodePtr();
    CCfgObject* name = ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(name, nullptr);
    // Another item of the node, made unread, shows that the read took place.
    CCfgObject* other = nullptr;
    for (CCfgObject* item : ne->GetCfgListPtr())
        if (item != name && !item->GetReadTemplate().empty() && !item->IsFenkControl() && item->IsReadAlready()) {
            other = item;
            break;
        }
    ASSERT_NE(other, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "verify " << c.verify << ", answers " << c.answers.size());
        std::filesystem::remove(path);
        app->GetRegistryInfo()->m_bVerifyOnRead = c.verify;
        name->SetValueFromString("UNSENT");
        name->SetAsModified();
        name->ResetRead();
        other->ResetRead();
        ui.clear();
        for (int a : c.answers) ui.answerMessage(a);
        ui.answerFile(path);
        EXPECT_TRUE(frame().Execute(32154));
        EXPECT_EQ(ui.messages().size(), c.answers.size());
        EXPECT_EQ(other->IsReadAlready(), c.read);
        EXPECT_TRUE(std::filesystem::exists(path));
        std::string value;
        name->GetValueAsString(value);
        EXPECT_EQ(value, "UNSENT");
        // Saving never marks the edit sent: Send All still has it.
        EXPECT_TRUE(name->IsModified());
        EXPECT_TRUE(app->GetModel()->CheckModifiedCfgItems());
        CfgItemMarks::ClearEdit(*name);
    }
}

// The node does not answer the control timeout's read before the save: the file holds no value for
// it, so the file, opened and sent, leaves the node's 900 (its default would be 60).
TEST_F(FrameSaveAs, AnItemTheNodeDidNotAnswerIsSavedWithoutAValue) {
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    const unsigned unit = app->GetNodePtr()->GetFeNumber();
    link.node().setValue("k:6,1,2,1,0", "900", static_cast<int>(unit));
    CCfgObject* timeout = controlTimeout(*app);
    ASSERT_NE(timeout, nullptr);
    CfgItemMarks::ClearAll(*timeout);
    link.node().injectFault("k:6,1,2,1,0", sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.answerFile(path);
    ASSERT_TRUE(frame().Execute(32154));
    EXPECT_EQ(result.count(), 1);
    link.node().clearFaults();

    CQel opened;
    QelInstallNodeFamilies(opened);
    CFioFileNode reader(&opened);
    ASSERT_TRUE(reader.Open(path));
    CQelNe* ne = opened.GetNodePtr();
    ASSERT_NE(ne, nullptr);
    CCfgObject* saved = ne->SeekCfgObject(unit, kControlTimeoutItem, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->IsValueUnknown());
    // Sent as Send All of the file sends it: marked, written only when its value is known.
    saved->SetAsModified();
    link.node().clearReceived();
    char buffer[4096];
    EXPECT_EQ(saved->WriteIntoNode(app->GetCommCore(), buffer, sizeof buffer, unit), 0);
    EXPECT_EQ(link.node().value("k:6,1,2,1,0", static_cast<int>(unit)).value_or(""), "900");
}

// A Cancel of the read before the save saves nothing and says so.
TEST_F(FrameSaveAs, ACancelledReadSavesNothingAndSaysWhy) {
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    link.node().injectFault("*", sim::Fault::Silence);
    // Time stands still: the silent read can only end by the Cancel, however late a busy machine
    // lets the window show.
    clock->clock().setAutoAdvance(false);
    tesktest::ModalWatch<CPrgsDlg> cancel([](CPrgsDlg& d) { d.CancelButton()->click(); });
    const int delay = CPrgsDlg::ShowDelayMs();
    CPrgsDlg::SetShowDelayMs(0);
    ui.answerMessage(fw::IdOk);
    frame().Execute(32154);
    CPrgsDlg::SetShowDelayMs(delay);
    clock->clock().setAutoAdvance(true);
    link.node().clearFaults();
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "The node file was not saved: reading it from the node was cancelled.");
}

TEST_F(FrameSaveAs, AFailedReadListsTheMissedItemsAndStillSaves) {
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    link.node().injectFault("*", sim::Fault::DropLink);
    int icon = 0, rows = 0;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& dlg) {
        icon = dlg.GetIconId();
        rows = dlg.GetRowCount();
        dlg.endDialog(fw::IdOk);
    });
    ui.answerFile(path);
    ASSERT_TRUE(frame().Execute(32154));
    EXPECT_EQ(result.count(), 1);
    EXPECT_EQ(icon, 32513);
    EXPECT_GT(rows, 0);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
