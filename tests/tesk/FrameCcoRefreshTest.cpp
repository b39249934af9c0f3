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

class FrameCcoRefresh : public tesktest::ConnectFlow {
protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::shellSeams().windows[15] = plainWindow();
        tesk::shellSeams().windows[16] = plainWindow();
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
};

TEST_F(FrameCcoRefresh, ConnectedLoopbacksReadTheAttributesFirst) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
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

TEST_F(FrameCcoRefresh, FailedReadListsTheFailureAndKeepsTheWindowClosed) {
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

TEST_F(FrameCcoRefresh, OfflineFileOpensWithoutTouchingTheNode) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    // The model stays as read; the program now manages it as a file.
    app->SetConnectionState(1, "/tmp/site.nod");
    link.node().injectFault("*", sim::Fault::DropLink);
    const std::size_t before = log.texts.size();
    ASSERT_TRUE(frame().Execute(32148));
    EXPECT_NE(frame().GetDocumentSlot(16), nullptr);
    EXPECT_EQ(log.texts.size(), before);
}

}  // namespace
