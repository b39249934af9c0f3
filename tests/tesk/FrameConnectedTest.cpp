/*
 * Runs frame commands against a simulated node and checks what happens around the opening of a
 * window. Plain documents stand in for the real windows in slots 15 and 16, so whatever reaches
 * the log or the user comes from the frame's own steps. Each test connects first, then compares
 * log counts, document slots or shown texts before and after a command.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "shell/ApwFrameWnd.h"
#include "shell/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"

namespace {

// A window kind that opens a plain document, so the frame's own steps before opening can be seen.
class PlainDoc : public CapwDocument {};

tesk::WindowClasses plainWindow() {
    tesk::WindowClasses c;
    c.document = [] { return std::make_unique<PlainDoc>(); };
    c.view = [](CapwDocument&) { return new QWidget; };
    return c;
}

class FrameConnected : public tesktest::ConnectFlow {
protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        // Command 32122 opens slot 15 and command 32148 slot 16 in the tests below.
        tesk::shellSeams().windows[15] = plainWindow();
        tesk::shellSeams().windows[16] = plainWindow();
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
};

TEST_F(FrameConnected, ConnectedLoopbacksReadTheAttributesFirst) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    // Counted after the connect, whose own traffic would otherwise satisfy the check for a read.
    const std::size_t before = log.texts.size();
    ASSERT_TRUE(frame().Execute(32122));
    EXPECT_NE(frame().GetDocumentSlot(15), nullptr);
    EXPECT_TRUE(ui.messages().empty());
    // The node was asked, off the UI thread.
    EXPECT_GT(log.texts.size(), before);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u) << log.all();

    // Open already: no second read.
    const std::size_t after = log.texts.size();
    frame().Execute(32122);
    EXPECT_EQ(log.texts.size(), after);
}

TEST_F(FrameConnected, FailedReadListsTheFailureAndKeepsTheWindowClosed) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    // Set only once connected, so the connect succeeds and the command's read is what fails.
    link.node().injectFault("*", sim::Fault::DropLink);
    int icon = 0, rows = 0;
    // Must exist before the command runs: the list is modal, and the watch's timer closes it from
    // the event loop. The values are copied out while the dialog is still open.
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

TEST_F(FrameConnected, OfflineFileOpensWithoutTouchingTheNode) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    // The model stays as read; the program now manages it as a file.
    app->SetConnectionState(1, "/tmp/site.nod");
    // With the link set to drop, a read could not pass unnoticed.
    link.node().injectFault("*", sim::Fault::DropLink);
    const std::size_t before = log.texts.size();
    ASSERT_TRUE(frame().Execute(32148));
    EXPECT_NE(frame().GetDocumentSlot(16), nullptr);
    EXPECT_EQ(log.texts.size(), before);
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
    // Finding the text at position 0 makes this a prefix test; the next check requires something
    // after the quoted name.
    EXPECT_EQ(shown.rfind("Connected to \"" + name + "\"", 0), 0u) << shown;
    EXPECT_NE(shown, "Connected to \"" + name + "\"");

    connection().Disconnect();
    EXPECT_EQ(frame().windowTitle().toStdString(), "Vantor Manager");
}

}  // namespace
