// A node window closed by a program-wide road while its own progress window waits on a silent node:
// the window goes (it leaves the frame's slots at once), its run ends, and nothing is used after it
// is gone. The re-read after a software activation is such a road: it runs from a timer, so from
// whatever event loop is up, a progress window's included; the user's commands (Disconnect, Exit)
// cannot reach the program under a modal progress window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "../../ConnectFixture.h"
#include "ProgramParts.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/equipment/StatusPoller.h"
#include "shell/frame/ApwDocument.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ModalWatch.h"

namespace {

struct CupWindow {
    const char* name;
    int command;
    int kind;
    const char* silenced;     // the commands the node leaves unanswered once the window's read starts
    const char* cutReadSays;  // what the window says of a read cut short while it is open
    bool chooses = false;     // the command asks a choice first, answered OK
    const char* profile = "pelta_single";
};

struct CupRoad {
    const char* name;
    std::function<void(CapwFrameWnd&, CApwConnection&)> close;
};

struct CupCase {
    CupWindow window;
    CupRoad road;
};

void PrintTo(const CupCase& c, std::ostream* os) {
    *os << c.window.name << "/" << c.road.name;
}

class ClosedUnderProgress : public tesktest::ConnectFlow, public ::testing::WithParamInterface<CupCase> {
protected:
    ClosedUnderProgress() : ConnectFlow(GetParam().window.profile, false) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::resetShellSeams();
        tesk::installProgramParts();
        // The window's run ends because its window closed, the road's own progress windows on their
        // Cancel, not because the link gives up: it would wait far longer than the test runs.
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = link.nodeName() + ",TIME=30000,RETRY=0";
            return true;
        });
        // The user says Yes to the road's questions (re-read the node, disconnect) and OK otherwise.
        ui.onMessage([this](const fw::MessageRequest& r) {
            asked.push_back(r.text);
            const unsigned buttons = r.flags & fw::kButtonMask;
            return buttons == fw::kYesNo || buttons == fw::kYesNoCancel ? int(fw::IdYes) : int(fw::IdOk);
        });
    }
    void TearDown() override {
        link.node().clearFaults();
        ConnectFlow::TearDown();
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    std::vector<std::string> asked;
};

TEST_P(ClosedUnderProgress, TheWindowClosedWhileItsProgressWaitsOnTheNodeGoesAndItsRunEnds) {
    const CupCase c = GetParam();
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect()) << ::testing::PrintToString(asked);
    auto* view = dynamic_cast<CEqvView*>(frame().GetViewSlot(1));
    ASSERT_NE(view, nullptr);
    view->Poller()->SetEnabled(false);
    ASSERT_TRUE(view->Poller()->WaitIdle([] { QApplication::processEvents(); }, 60000));
    link.node().injectFault(c.window.silenced, sim::Fault::Silence);

    // As the window's progress shows (its worker then waits for the node), the road runs from the
    // event loop the progress window serves, as a posted message or a timer would.
    int shows = 0;
    bool openAtShow = false;
    bool cancelledByClose = false;
    QPointer<CPrgsDlg> shown;
    tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& dlg) {
        if (shows++ > 0) return;
        shown = &dlg;
        openAtShow = frame().GetDocumentSlot(c.window.kind) != nullptr;
        c.road.close(frame(), connection());
        // The close ended the run's wait on the node at once, as a Cancel would.
        cancelledByClose = shown && shown->IsCancelled();
    });
    // The road's own progress windows (the re-read) are cancelled by a watch of their own: a timer is
    // not run again while its own handler (the road above) runs.
    tesktest::ModalWatch<CPrgsDlg> road([&](CPrgsDlg& dlg) {
        if (shows > 0 && &dlg != shown.data()) dlg.CancelButton()->click();
    });
    // The re-read cancelled on a busy machine may end before the far ends were read: the list of what
    // was not read is shown and read by the user.
    tesktest::ModalWatch<QDialog> choice([&](QDialog& d) {
        if (dynamic_cast<CPrgsResultDlg*>(&d) || (c.window.chooses && !dynamic_cast<CPrgsDlg*>(&d)))
            d.accept();
    });
    frame().Execute(c.window.command);
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (shows == 0 || CPrgs::AnyActorRunning() || (shown && shown->isVisible())) &&
         std::chrono::steady_clock::now() < end;) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(shows, 1) << c.window.name << " showed no progress window";
    EXPECT_TRUE(openAtShow) << c.window.name << " was not open while its progress showed";
    EXPECT_TRUE(cancelledByClose) << c.window.name << "'s run went on after its window closed";
    EXPECT_FALSE(CPrgs::AnyActorRunning());
    // The window is gone from the frame, and its widgets once the event loop has deleted them.
    EXPECT_EQ(frame().GetDocumentSlot(c.window.kind), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* f = dynamic_cast<CapwChildFrame*>(w)) {
            EXPECT_TRUE(f->GetDocument() != nullptr) << "a closed frame stays";
        }
    }
    // Closed, the window says nothing of the read its closing cut short; a road's own wait ended on its
    // Cancel, not on the link giving up.
    for (const std::string& t : asked) {
        EXPECT_EQ(t.find(c.window.cutReadSays), std::string::npos) << t;
        EXPECT_EQ(t.find("could not communicate"), std::string::npos) << t;
    }
}

// The demo node's units hold the banks' release-name items the window reads under its progress.
const CupWindow kSoftware{"Software", 32137, 11, "k:11,1,200,10,", "was not read", false, "demo"};
const CupWindow kReport{"ConfigurationReport", 32115, 5, "*", "Reading the report", true};

const CupRoad kReRead{"ReReadAfterActivation",
                      [](CapwFrameWnd& f, CApwConnection&) { f.OnRefreshAfterActivatedSw(1, 0); }};
// The node windows' close that the re-read, a unit restart and the equipment rebuilds share.
const CupRoad kCloseNodeWindows{"CloseNodeWindows",
                                [](CapwFrameWnd& f, CApwConnection&) { f.CloseNodeWindows(); }};

INSTANTIATE_TEST_SUITE_P(Roads, ClosedUnderProgress,
                         ::testing::Values(CupCase{kSoftware, kReRead}, CupCase{kSoftware, kCloseNodeWindows},
                                           CupCase{kReport, kReRead}, CupCase{kReport, kCloseNodeWindows}),
                         [](const ::testing::TestParamInfo<CupCase>& i) {
                             return std::string(i.param.window.name) + "_" + i.param.road.name;
                         });

}  // namespace
