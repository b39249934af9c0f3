// The test windows on a node that does not answer: opening one reads the node's control timeout behind
// a Cancel that works, a read that got no answer is said and never shown as the node's value, and a
// read time belongs only to a scan the node answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/LoopbackView.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/TestWindowFrame.h"
#include "maintenance-tests/core/TstPaneTexts.h"
#include "maintenance-tests/core/TstScanner.h"
#include "shell/app/RegistryInfo.h"
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"

namespace {

struct SilentOpenCase {
    const char* name;
    unsigned command;
    int kind;
    bool cancel;  // the user cancels the read, else the link gives it up
};

class TestWindowOpening : public tesktest::ConnectFlow, public ::testing::WithParamInterface<SilentOpenCase> {
protected:
    TestWindowOpening() : ConnectFlow("pelta_single") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
    }
    CAlarmMeasurementTestsWndDlgBar* bar() {
        CapwDocument* doc = app->GetMainFrame()->GetDocumentSlot(GetParam().kind);
        auto* f = doc ? dynamic_cast<CBaseFrame*>(doc->GetFrame()) : nullptr;
        return f ? dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(f->GetDlgBar()) : nullptr;
    }
};

// The node holds 600 s and falls silent: the window opens behind a progress window whose Cancel is
// enabled; a cancelled read ends before the link gives any command up, a read the link gave up is
// listed with its reason. Either way the timeout box stays empty (the built-in 60 is no value of the
// node's) and the item stays unread.
TEST_P(TestWindowOpening, TheControlTimeoutReadHasAWorkingCancelAndAFailedReadShowsNoValue) {
    const SilentOpenCase c = GetParam();
    familytest::PeltaLayout(link.node(), false);
    familytest::KnownVersions(link.node());
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    CQelNe* ne = app->GetNodePtr();
    link.node().setValue("k:6,1,2,1,0", "600", static_cast<int>(ne->GetFeNumber()));
    // Only the opening read goes to the node.
    app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;
    app->GetRegistryInfo()->m_nLoopsRefresh = -1;
    link.node().injectFault("*", sim::Fault::Silence);

    int progress = 0;
    bool cancelEnabled = false;
    tesktest::ModalWatch<CPrgsDlg> shown([&](CPrgsDlg& d) {
        ++progress;
        cancelEnabled = d.CancelButton() && d.CancelButton()->isEnabled();
    });
    // Time stands still until the Cancel, pressed once the node has the read: only the Cancel, never
    // the link's give-up, ends the wait on a loaded machine.
    link.node().clearReceived();
    std::optional<tesktest::CancelWhenOffered> cancel;
    if (c.cancel)
        cancel.emplace(clock->clock(), [this] {
            for (const std::string& r : link.node().received())
                if (r.rfind("k:6,1,2,1,", 0) == 0) return true;
            return false;
        });
    int results = 0;
    std::string reason;
    tesktest::ModalWatch<CPrgsResultDlg> listed([&](CPrgsResultDlg& d) {
        ++results;
        if (d.List()->topLevelItemCount() > 0) reason = d.List()->topLevelItem(0)->text(2).toStdString();
        d.reject();
    });
    // A cancelled read is said once: the window opens without the node's time-out.
    const std::size_t askedBefore = ui.messages().size();
    if (c.cancel) ui.answerMessage(fw::IdOk);
    // The Loopbacks command lives in the program's menus; its window opens the same way.
    if (c.kind == 15)
        app->GetMainFrame()->OpenKind(15, 8315);
    else
        app->GetMainFrame()->Execute(c.command);
    ASSERT_NE(app->GetMainFrame()->GetViewSlot(c.kind), nullptr);
    if (c.cancel) {
        EXPECT_GE(progress, 1);
        EXPECT_TRUE(cancelEnabled);
        EXPECT_EQ(cancel->pressed, 1);
        EXPECT_FALSE(cancel->gaveUp) << "no Cancel was offered";
        // Ended by the Cancel, not by the link giving the command up.
        EXPECT_EQ(app->GetCommCore()->GetConsecutiveTimeouts(), 0);
        EXPECT_EQ(results, 0);
        ASSERT_EQ(ui.messages().size(), askedBefore + 1);
        EXPECT_EQ(ui.messages().back().text,
                  "The control time-out was not read: reading it from the node was cancelled.");
    } else {
        EXPECT_EQ(results, 1);
        EXPECT_NE(reason.find("no answer"), std::string::npos) << reason;
    }
    CAlarmMeasurementTestsWndDlgBar* b = bar();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetTimeout(), CAlarmMeasurementTestsWndDlgBar::kNotRead);
    auto* edit = qobject_cast<QLineEdit*>(b->Control(8506));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), "");
    CCfgObject* item = b->GetControlTimeoutItem();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsReadAlready());
    EXPECT_FALSE(item->IsModified());
    link.node().clearFaults();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TestWindowOpening,
    ::testing::Values(SilentOpenCase{"ForcedControlsCancelled", 32123, kForcedControlsWindow, true},
                      SilentOpenCase{"ForcedControlsGivenUp", 32123, kForcedControlsWindow, false},
                      SilentOpenCase{"MeasurementInterfaceCancelled", 32124, kMeasurementInterfaceWindow, true},
                      SilentOpenCase{"MeasurementInterfaceGivenUp", 32124, kMeasurementInterfaceWindow, false},
                      SilentOpenCase{"InternalTestsCancelled", 32125, kInternalTestsWindow, true},
                      SilentOpenCase{"InternalTestsGivenUp", 32125, kInternalTestsWindow, false},
                      SilentOpenCase{"LoopbacksCancelled", 32122, 15, true},
                      SilentOpenCase{"LoopbacksGivenUp", 32122, 15, false}),
    [](const ::testing::TestParamInfo<SilentOpenCase>& i) { return std::string(i.param.name); });

// Opened on a node that answers, with scans an hour apart, each window shows a read time of its
// own first scan at once: a first scan that found the pages still being built, or gave way to the
// window, is followed at once, not an interval later.
class TestWindowFirstScan : public tesktest::ConnectFlow, public ::testing::WithParamInterface<SilentOpenCase> {
protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
    }
};

TEST_P(TestWindowFirstScan, OpenedOnANodeThatAnswersItShowsTheNodesValuesWithoutWaitingTheInterval) {
    const SilentOpenCase c = GetParam();
    familytest::PeltaLayout(link.node(), false);
    familytest::KnownVersions(link.node());
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    app->GetRegistryInfo()->m_nForcedControlsRefresh = 3600;
    app->GetRegistryInfo()->m_nLoopsRefresh = 3600;
    // The window takes a read time of 0 for never read: the fake clock, which starts at 0 and may
    // still be there after the connect, is moved a minute on first.
    clock->clock().advance(base::Millis(60000));
    app->GetMainFrame()->Execute(c.command);
    // The fake clock moves on by itself while every thread waits: the read is timed on it.
    const std::int64_t opened = mtst::CTstScanner::NowSeconds();
    QWidget* view = app->GetMainFrame()->GetViewSlot(c.kind);
    ASSERT_NE(view, nullptr);
    const auto readTime = [&] {
        if (auto* loops = dynamic_cast<CTstLoopbackView*>(view)) return loops->GetActiveLastScanTime();
        return dynamic_cast<CTestingViewIF*>(view)->GetActiveLastScanTime();
    };
    ASSERT_TRUE(tesktest::pumpUntil([&] { return readTime() > 0; }));
    EXPECT_LT(readTime() - opened, 600) << c.name << " waited out its interval";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TestWindowFirstScan,
    ::testing::Values(SilentOpenCase{"ForcedControls", 32123, kForcedControlsWindow, false},
                      SilentOpenCase{"MeasurementInterface", 32124, kMeasurementInterfaceWindow, false},
                      SilentOpenCase{"InternalTests", 32125, kInternalTestsWindow, false},
                      SilentOpenCase{"Loopbacks", 32122, 15, false}),
    [](const ::testing::TestParamInfo<SilentOpenCase>& i) { return std::string(i.param.name); });

class ForcedControlsScans : public tesktest::ConnectFlow {
protected:
    ForcedControlsScans() : ConnectFlow("pelta_single", true) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
    }
    CTestingChildWnd* frame() {
        CapwDocument* doc = app->GetMainFrame()->GetDocumentSlot(kForcedControlsWindow);
        return doc ? dynamic_cast<CTestingChildWnd*>(doc->GetFrame()) : nullptr;
    }
    template <class F>
    bool until(F done) {
        return tesktest::pumpUntil(done);
    }
};

// With nothing read the status line says so (not the current time); a scan the node answered dates
// the page; a later scan the node leaves unanswered keeps that date, says the node does not answer,
// and the control it could not read shows no choice (not the value the model held before).
TEST_F(ForcedControlsScans, OnlyAnAnsweredScanDatesThePageAndAFailedOneShowsItsControlsUnread) {
    familytest::PeltaLayout(link.node(), false);
    familytest::KnownVersions(link.node());
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;
    app->GetMainFrame()->Execute(32123);
    auto* view = dynamic_cast<CTestingForceView*>(app->GetMainFrame()->GetViewSlot(kForcedControlsWindow));
    ASSERT_NE(view, nullptr);
    CTestingChildWnd* f = frame();
    ASSERT_NE(f, nullptr);
    const auto now = std::exchange(CTestingChildWnd::Now(), [] { return std::time_t(86400 * 365); });
    f->OnTimer();
    EXPECT_EQ(f->PaneText(0), "Not read");

    view->Sheet()->setCurrentIndex(1);
    CTstForcedControlList* list = view->Core().FindList(view->Lists()[1]);
    ASSERT_NE(list, nullptr);
    QComboBox* led = view->Page(1)->findChildren<QComboBox*>()[0];
    view->SetScanInterval(0);
    ASSERT_TRUE(until([&] { return list->HasRead(); }));
    f->OnTimer();
    EXPECT_EQ(f->PaneText(0).rfind("Read ", 0), 0u) << f->PaneText(0);
    ASSERT_TRUE(until([&] { return led->currentIndex() >= 0; }));

    link.node().injectFault("*", sim::Fault::Silence);
    ASSERT_TRUE(until([&] { return list->LastScanFailed() && led->currentIndex() < 0; }));
    // Scans that fail date nothing (one under way when the node fell silent may have ended well).
    const std::int64_t read = list->GetLastReadTime();
    const int scans = list->GetScanCount();
    ASSERT_TRUE(until([&] { return list->GetScanCount() >= scans + 2; }));
    view->SetScanInterval(-1);
    EXPECT_EQ(list->GetLastReadTime(), read);
    EXPECT_TRUE(list->LastScanFailed());
    f->OnTimer();
    EXPECT_EQ(f->PaneText(0).rfind("The node does not answer (last read ", 0), 0u) << f->PaneText(0);
    CTestingChildWnd::Now() = now;
    link.node().clearFaults();
}

// What ends a forced-controls scan that is no silence of the near node: the UI thread's turn at the
// model lock cutting a read short, or a far node's command another thread left unanswered. Neither
// fails the scan nor says the node does not answer.
struct NotSilenceCase {
    const char* name;
    bool uiLock;  // else a far node's silence met by another thread's command
};

class ForcedControlsNotSilent : public tesktest::ConnectFlow, public ::testing::WithParamInterface<NotSilenceCase> {
protected:
    // The UI's turn ends a wait the link would hold for seconds: the real clock then.
    ForcedControlsNotSilent() : ConnectFlow("pelta_single", !GetParam().uiLock) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
    }
};

TEST_P(ForcedControlsNotSilent, ScanIsNotFailedNorSaidUnanswered) {
    familytest::PeltaLayout(link.node(), false);
    familytest::KnownVersions(link.node());
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;
    app->GetMainFrame()->Execute(32123);
    auto* view = dynamic_cast<CTestingForceView*>(app->GetMainFrame()->GetViewSlot(kForcedControlsWindow));
    ASSERT_NE(view, nullptr);
    CapwDocument* doc = app->GetMainFrame()->GetDocumentSlot(kForcedControlsWindow);
    auto* f = doc ? dynamic_cast<CTestingChildWnd*>(doc->GetFrame()) : nullptr;
    ASSERT_NE(f, nullptr);
    view->Sheet()->setCurrentIndex(1);
    CTstForcedControlList* list = view->Core().FindList(view->Lists()[1]);
    ASSERT_NE(list, nullptr);
    view->SetScanInterval(0);
    ASSERT_TRUE(tesktest::pumpUntil([&] { return list->HasRead(); }));
    if (GetParam().uiLock) {
        // The scan's read of the control timeout (under the model lock) waits on the node; the UI
        // thread then wants the model lock.
        link.node().injectFault("k:6,1,2,1,0", sim::Fault::Silence);
        link.node().clearReceived();
        const auto asked = [&] {
            const auto r = link.node().received();
            return std::find(r.begin(), r.end(), "k:6,1,2,1,0") != r.end();
        };
        ASSERT_TRUE(tesktest::pumpUntil(asked));
        const int scans = list->GetScanCount();
        CQel* root = view->Core().GetModelRoot();
        CSingleLock* lock = nullptr;
        ASSERT_NE(root->LockNE(lock), nullptr);
        ASSERT_TRUE(tesktest::pumpUntil([&] { return list->GetScanCount() > scans; }));
        EXPECT_FALSE(list->LastScanFailed());
        link.node().clearFaults();
        root->UnLockNE(lock);
    } else {
        link.node().injectFault("k:20,1,1,", sim::Fault::Silence);
        // A worker holds the model lock while a scan under way waits for it, and meanwhile asks the far
        // node, which leaves the command unanswered.
        CQel* root = view->Core().GetModelRoot();
        int scans = 0;
        std::thread([&] {
            CSingleLock* lock = nullptr;
            ASSERT_NE(root->LockNE(lock), nullptr);
            for (int i = 0; i < 5000 && root->LockWaiters() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_GT(root->LockWaiters(), 0);
            scans = list->GetScanCount();
            BYTE answer[64] = {};
            int length = sizeof answer - 1;
            const std::string cmd = "k:20,1,1,0,m:4,1";
            EXPECT_EQ(app->GetCommCore()->SendMenuCommand(126, reinterpret_cast<const BYTE*>(cmd.data()),
                                                          static_cast<int>(cmd.size()), answer, &length, 0, 0, 0,
                                                          0, 0, nullptr, CString()),
                      ovra::kTimeout);
            root->UnLockNE(lock);
        }).join();
        ASSERT_TRUE(tesktest::pumpUntil([&] { return list->GetScanCount() > scans; }));
        view->SetScanInterval(-1);
        EXPECT_FALSE(list->LastScanFailed());
    }
    view->SetScanInterval(-1);
    f->OnTimer();
    EXPECT_EQ(f->PaneText(0).find("does not answer"), std::string::npos) << f->PaneText(0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForcedControlsNotSilent,
                         ::testing::Values(NotSilenceCase{"UiLockRequest", true},
                                           NotSilenceCase{"FarNodeSilence", false}),
                         [](const ::testing::TestParamInfo<NotSilenceCase>& i) { return std::string(i.param.name); });

TEST(TestWindowPanes, TheReadPaneSaysWhatWasRead) {
    EXPECT_EQ(mtst::ReadStateText(0, false), "Not read");
    EXPECT_EQ(mtst::ReadStateText(0, true), "The node does not answer (not read)");
    EXPECT_EQ(mtst::ReadStateText(86400 * 365, false), mtst::ReadTimeText(86400 * 365));
    EXPECT_EQ(mtst::ReadStateText(86400 * 365, true),
              "The node does not answer (last r" + mtst::ReadTimeText(86400 * 365).substr(1) + ")");
}

}  // namespace
