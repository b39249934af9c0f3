#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/QelNe.h"
#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/InternalTests.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/core/TstModel.h"
#include "shell/app/RegistryInfo.h"
#include "shell/connect/SecPrivilege.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/HelpAsked.h"
#include "tesk/ModalWatch.h"
#include "ui/Interaction.h"

namespace {

constexpr int kUnitA = 1;
const char* const kPrbs2 = "k:9,5,9,200,0";
const char* const kPrbsf = "k:9,5,10,200,0";

class InternalTests : public tesktest::ConnectFlow {
protected:
    explicit InternalTests(const char* profile = "pelta_single") : ConnectFlow(profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
    }
    // Node state first, then the window: its first scan and refresh show it.
    CTestingInternalView* open() {
        familytest::PeltaLayout(link.node(), true);
        familytest::KnownVersions(link.node());
        // Long enough that no control or test ends on its own while a test runs.
        link.node().setValue("k:6,1,2,1,0", "100000", 0);
        if (!start() || !connection().Connect() || !app->GetNodePtr()) return nullptr;
        app->GetRegistryInfo()->m_bVerifyOnRead = false;
        app->GetRegistryInfo()->m_bVerifyOnSend = false;
        app->GetMainFrame()->Execute(32125);
        auto* view = dynamic_cast<CTestingInternalView*>(app->GetMainFrame()->GetViewSlot(kInternalTestsWindow));
        if (view) reread(view);
        return view;
    }
    void reread(CTestingInternalView* view) {
        view->OnRefresh();
        for (int i = 0; i < view->PageCount(); ++i) view->Page(i)->Redisplay(false);
    }
    // The writes the node received since the mark, in order (reads end in ",0").
    std::vector<std::string> writesSince(std::size_t mark) {
        std::vector<std::string> out;
        const std::vector<std::string> all = link.node().received();
        for (std::size_t i = mark; i < all.size(); ++i) {
            const std::string& c = all[i];
            const bool test = c.rfind("m:9,5,", 0) == 0 || c.rfind("k:5,4,", 0) == 0;
            if (test && (c.size() < 2 || c.compare(c.size() - 2, 2, ",0") != 0)) out.push_back(c);
        }
        return out;
    }
    std::string nodeValue(const char* key) { return link.node().value(key, kUnitA).value_or("?"); }
    void choose(CTestingInternalPageIU* p, int test) {
        p->Test()->setCurrentIndex(p->Test()->findData(test));
        p->OnTestChanged();
    }
};

TEST_F(InternalTests, TheMaintenanceCommandOpensAPagePerIndoorUnitOnTheSharedFrame) {
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->PageCount(), 2);
    EXPECT_EQ(view->Sheet()->tabText(0).toStdString(), "IUA");
    EXPECT_EQ(view->Sheet()->tabText(1).toStdString(), "IUB");
    CTestingInternalPageIU* a = view->Page(0);
    EXPECT_NE(a->TestItem(0), nullptr);
    EXPECT_NE(a->TestItem(1), nullptr);
    EXPECT_NE(a->Status(), nullptr);
    EXPECT_NE(a->NormalCommand(), nullptr);
    ASSERT_EQ(a->Test()->count(), 2);
    EXPECT_EQ(a->Test()->itemText(0).toStdString(), "PRBS2");
    EXPECT_EQ(view->Core().GetActiveList(), a->GetList());
    CapwDocument* doc = app->GetMainFrame()->GetDocumentSlot(kInternalTestsWindow);
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CTestingChildWnd*>(doc->GetFrame());
    ASSERT_NE(frame, nullptr);
    frame->OnTimer();
    EXPECT_EQ(frame->PaneText(1), "Interval 60 secs");
    EXPECT_FALSE(view->IsAnyPageModified());
}

TEST_F(InternalTests, ATimedTestWhileTheOtherRunsInfiniteStopsThatOneFirstAndEndsOnTheNode) {
    link.node().setValue(kPrbs2, "1", kUnitA);  // PRBS2 runs infinite
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingInternalPageIU* a = view->Page(0);
    EXPECT_TRUE(a->Infinite()->isChecked());
    EXPECT_FALSE(a->Timed()->isEnabled());
    choose(a, 1);  // PRBSF, stopped
    EXPECT_TRUE(a->Timed()->isEnabled());
    a->Timed()->setChecked(true);
    a->OnTimedClicked();
    EXPECT_TRUE(a->Duration()->isEnabled());
    // The longest duration the page takes: waits of the send that a loaded machine lets the fake
    // clock jump over can never add up to it.
    a->Duration()->setText("86400");
    EXPECT_TRUE(view->IsAnyPageModified());
    const std::size_t mark = link.node().received().size();
    EXPECT_GE(view->SendChanges(false), 0);
    EXPECT_EQ(writesSince(mark), (std::vector<std::string>{"m:9,5,9,200,9", "m:9,5,10,200,2,86400"}));
    EXPECT_EQ(nodeValue(kPrbs2), "9");
    EXPECT_EQ(nodeValue(kPrbsf), "2 86400 86400");
    for (int id : view->ListIds()) EXPECT_FALSE(view->Core().FindList(id)->IsPaused());
    // The node ends the timed test after its time: performed.
    clock->clock().advance(base::Millis(86401000));
    reread(view);
    EXPECT_EQ(a->TestItem(1)->GetFenkAttr(), 0);
    EXPECT_FALSE(a->Timed()->isChecked());
}

// A state of a test the window does not know (a newer node's) stays the node's own: said as the node's
// with its raw value, never taken as stopped; a Send with nothing changed leaves the node's whole state,
// and the user may still start the test.
TEST_F(InternalTests, AStateOfTheTestTheWindowDoesNotKnowStaysTheNodesOwn) {
    link.node().setValue(kPrbs2, "5 7 7", kUnitA);
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingInternalPageIU* a = view->Page(0);
    EXPECT_TRUE(a->NodesState()->isVisibleTo(a));
    EXPECT_EQ(a->NodesState()->text().toStdString(),
              "Unknown (5 7 7) (the node's setting; this window does not offer it)");
    EXPECT_EQ(a->TestItem(0)->GetNodesOwnAttr(), 5);
    EXPECT_FALSE(a->TestItem(0)->IsModified());
    EXPECT_FALSE(a->Infinite()->isChecked());
    EXPECT_FALSE(a->Timed()->isChecked());
    EXPECT_FALSE(view->IsAnyPageModified());
    const auto before = link.node().allValues();
    const std::size_t mark = link.node().received().size();
    EXPECT_GE(view->SendChanges(false), 0);
    EXPECT_EQ(writesSince(mark), std::vector<std::string>{});
    EXPECT_EQ(link.node().allValues(), before);

    ASSERT_TRUE(a->Infinite()->isEnabled());
    a->Infinite()->setChecked(true);
    a->OnInfiniteClicked();
    EXPECT_GE(view->SendChanges(false), 0);
    EXPECT_EQ(nodeValue(kPrbs2), "1");
    reread(view);
    EXPECT_FALSE(a->NodesState()->isVisibleTo(a));
}

TEST_F(InternalTests, AnInfiniteTestStopsAtTheNodesControlTimeout) {
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    // Far beyond what the send's waits can let the fake clock jump on a loaded machine.
    link.node().setValue("k:6,1,2,1,0", "50000", 0);
    CTestingInternalPageIU* a = view->Page(0);
    a->Infinite()->setChecked(true);
    a->OnInfiniteClicked();
    ASSERT_GE(view->SendChanges(false), 0);
    EXPECT_EQ(nodeValue(kPrbs2), "1");
    clock->clock().advance(base::Millis(50001000));
    reread(view);
    EXPECT_EQ(a->TestItem(0)->GetFenkAttr(), 9);
    EXPECT_FALSE(a->Infinite()->isChecked());
}

TEST_F(InternalTests, RedWhileGreenIsOnSwitchesGreenOffFirst) {
    link.node().setValue("k:5,4,1,0", "1", kUnitA);  // green forced on
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingInternalPageIU* a = view->Page(0);
    ASSERT_TRUE(a->Radio(0)->isChecked());
    a->Radio(2)->setChecked(true);
    EXPECT_TRUE(view->IsAnyPageModified());
    const std::size_t mark = link.node().received().size();
    EXPECT_GE(view->SendChanges(false), 0);
    EXPECT_EQ(writesSince(mark), (std::vector<std::string>{"k:5,4,1,2", "k:5,4,3,1"}));
    reread(view);
    EXPECT_EQ(a->Status()->GetFenkAttr(), 3);
    EXPECT_TRUE(a->Radio(2)->isChecked());
}

TEST_F(InternalTests, NormalSendsOnlyTheNormalIndicationCommand) {
    link.node().setValue("k:5,4,2,0", "1", kUnitA);  // yellow forced on
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingInternalPageIU* a = view->Page(0);
    // The node's Yellow: the radio and the items 2, 1, 2, none of them a change.
    ASSERT_TRUE(a->Radio(1)->isChecked());
    EXPECT_EQ(a->Indication(0)->GetFenkAttr(), 2);
    EXPECT_EQ(a->Indication(1)->GetFenkAttr(), 1);
    EXPECT_EQ(a->Indication(2)->GetFenkAttr(), 2);
    for (int c = 0; c < 3; ++c) EXPECT_FALSE(a->Indication(c)->IsModified()) << c;
    a->Radio(3)->setChecked(true);
    const std::size_t mark = link.node().received().size();
    EXPECT_GE(view->SendChanges(false), 0);
    EXPECT_EQ(writesSince(mark), (std::vector<std::string>{"k:5,4,10"}));
    reread(view);
    EXPECT_EQ(a->Status()->GetFenkAttr(), 0);
    EXPECT_TRUE(a->Radio(3)->isChecked());
}

TEST_F(InternalTests, TheDurationMustBeFromOneTo86400Seconds) {
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingInternalPageIU* a = view->Page(0);
    a->Timed()->setChecked(true);
    a->OnTimedClicked();
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"0", false}, {"86401", false}, {"", false}, {"ten", false}, {"-5", false},
                 {"1", true},  {"86400", true}};
    for (const Case& c : cases) {
        a->Duration()->setText(c.text);
        std::string message;
        EXPECT_EQ(a->Validate(message), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(message, "The time entered for the internal test duration is not correct. It must be a value in "
                               "the range 1 - 86400 sec.");
        }
    }
    // A bad duration sends nothing, the control timeout neither, and shows its page.
    view->Sheet()->setCurrentIndex(1);
    a->Duration()->setText("0");
    CCfgObject* timeout = app->GetNodePtr()->SeekCfgObject(app->GetNodePtr()->GetFeNumber(), kControlTimeoutItem,
                                                           CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(timeout, nullptr);
    timeout->SetValueFromString("240");
    timeout->SetAsModified();
    const std::size_t mark = link.node().received().size();
    ui.answerMessage(fw::IdOk);
    EXPECT_EQ(view->SendChanges(false), RESULT_PAGE_INVALID);
    EXPECT_EQ(view->Sheet()->currentWidget(), a);
    EXPECT_TRUE(writesSince(mark).empty());
    const std::vector<std::string> all = link.node().received();
    for (std::size_t i = mark; i < all.size(); ++i) EXPECT_EQ(all[i].rfind("m:6,1,2,1,1,", 0), std::string::npos) << all[i];
    CfgItemMarks::ClearEdit(*timeout);
    // A test that already runs timed keeps its duration unchecked.
    {
        mtst::ModelLock hold(app->GetModel());
        a->TestItem(0)->SetFenkAttr(2);
    }
    std::string message;
    EXPECT_TRUE(a->Validate(message));
}

// Choices not yet sent stay on their page when another page is looked at, and when a failed duration
// check brings the page back; Send then sends them.
TEST_F(InternalTests, UnsentChoicesSurviveGoingToAnotherPageAndBack) {
    struct Case {
        const char* name;
        bool timed;            // else infinite
        const char* duration;  // typed for a timed test
        bool badFirst;         // the first Send fails the duration check and shows the page
        std::vector<std::string> writes;
    } cases[] = {
        {"InfiniteAndRed", false, "", false, {"m:9,5,9,200,1", "k:5,4,3,1"}},
        {"TimedAndRed", true, "120", false, {"m:9,5,9,200,2,120", "k:5,4,3,1"}},
        {"BadDurationBringsThePageBack", true, "0", true, {"m:9,5,9,200,2,90", "k:5,4,3,1"}},
    };
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->PageCount(), 2);
    CTestingInternalPageIU* a = view->Page(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->Sheet()->setCurrentIndex(0);
        // The node's state again: nothing runs, Normal.
        link.node().setValue(kPrbs2, "0", kUnitA);
        link.node().setValue("k:5,4,3,0", "2", kUnitA);
        reread(view);
        choose(a, 0);
        ASSERT_TRUE(a->Radio(3)->isChecked());
        QCheckBox* box = c.timed ? a->Timed() : a->Infinite();
        box->setChecked(true);
        if (c.timed) {
            a->OnTimedClicked();
            a->Duration()->setText(c.duration);
        } else {
            a->OnInfiniteClicked();
        }
        a->Radio(2)->setChecked(true);
        view->Sheet()->setCurrentIndex(1);
        view->Sheet()->setCurrentIndex(0);
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(a->Radio(2)->isChecked());
        EXPECT_TRUE(view->IsAnyPageModified());
        if (c.badFirst) {
            view->Sheet()->setCurrentIndex(1);
            ui.answerMessage(fw::IdOk);
            EXPECT_EQ(view->SendChanges(false), RESULT_PAGE_INVALID);
            ASSERT_EQ(view->Sheet()->currentWidget(), a);
            EXPECT_TRUE(box->isChecked());
            EXPECT_TRUE(a->Duration()->isEnabled());
            EXPECT_EQ(a->Duration()->text(), c.duration);
            EXPECT_TRUE(a->Radio(2)->isChecked());
            a->Duration()->setText("90");
        }
        // Sent from the other page.
        view->Sheet()->setCurrentIndex(1);
        const std::size_t mark = link.node().received().size();
        EXPECT_GE(view->SendChanges(false), 0);
        EXPECT_EQ(writesSince(mark), c.writes);
    }
}

TEST_F(InternalTests, ATestTheNodeEndedBeforeThePageHeardOfItIsNotStartedAgain) {
    link.node().setValue(kPrbs2, "2 30 30", kUnitA);
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingInternalPageIU* a = view->Page(0);
    ASSERT_TRUE(a->Timed()->isChecked());
    PauseLists(view->Core(), view->ListIds(), true);
    {
        // What a scan does before its end reaches the page: the test reads performed.
        mtst::ModelLock hold(app->GetModel());
        a->TestItem(0)->SetFenkAttr(0);
        CfgItemMarks::ClearEdit(*a->TestItem(0));
    }
    EXPECT_FALSE(view->IsAnyPageModified());
    PauseLists(view->Core(), view->ListIds(), false);
    const std::size_t mark = link.node().received().size();
    EXPECT_EQ(view->SendChanges(false), 0);
    EXPECT_TRUE(writesSince(mark).empty());
    // Nothing went out, and no list stays paused for it.
    for (int id : view->ListIds()) EXPECT_FALSE(view->Core().FindList(id)->IsPaused());
}

TEST_F(InternalTests, ARefusedStartIsListedAndClosingWithoutSendingKeepsNothingPaused) {
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingInternalPageIU* a = view->Page(0);
    a->Infinite()->setChecked(true);
    a->OnInfiniteClicked();
    link.node().setValue("sim:controls.refuse", "1");
    ui.answerMessage(fw::IdNo);
    EXPECT_TRUE(view->SendBeforeClose(true));  // "no": nothing sent, the window may close
    EXPECT_EQ(nodeValue(kPrbs2), "0");
    for (int id : view->ListIds()) EXPECT_FALSE(view->Core().FindList(id)->IsPaused());
    int shown = 0, rows = 0;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        ++shown;
        rows = d.GetRowCount();
        d.reject();
    });
    EXPECT_LT(view->SendChanges(false), 0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(nodeValue(kPrbs2), "0");
    for (int id : view->ListIds()) EXPECT_FALSE(view->Core().FindList(id)->IsPaused());
}

// An LED colour this window sent stays on in the node after it closes: closing asks, Yes switches
// it off, No leaves it on, Cancel keeps the window. A colour the node had before is not this window's.
TEST_F(InternalTests, ClosingWithAnLEDColourItSentStillOnOffersTheNormalState) {
    struct Case {
        const char* name;
        bool sentHere;
        int answer;
        bool closes;
        const char* green;  // on the node afterwards: 1 on, 2 off
    } cases[] = {{"YesSwitchesItOff", true, fw::IdYes, true, "2"},
                 {"NoLeavesItOn", true, fw::IdNo, true, "1"},
                 {"CancelKeepsTheWindow", true, fw::IdCancel, false, "1"},
                 {"OnBeforeTheWindow", false, 0, true, "1"}};
    bool started = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().setValue("k:5,4,1,0", c.sentHere ? "2" : "1", kUnitA);
        CTestingInternalView* view = nullptr;
        if (!started) {
            view = open();
            started = true;
        } else {
            app->GetMainFrame()->Execute(32125);
            view = dynamic_cast<CTestingInternalView*>(app->GetMainFrame()->GetViewSlot(kInternalTestsWindow));
            if (view) reread(view);
        }
        ASSERT_NE(view, nullptr);
        CTestingInternalPageIU* a = view->Page(0);
        if (c.sentHere) {
            a->Radio(0)->setChecked(true);
            ASSERT_GE(view->SendChanges(false), 0);
            ASSERT_EQ(nodeValue("k:5,4,1,0"), "1");
        }
        CapwDocument* doc = app->GetMainFrame()->GetDocumentSlot(kInternalTestsWindow);
        ASSERT_NE(doc, nullptr);
        const std::size_t before = ui.messages().size();
        if (c.sentHere) ui.answerMessage(c.answer);
        EXPECT_EQ(doc->SaveModified(), c.closes);
        ASSERT_EQ(ui.messages().size() - before, c.sentHere ? 1u : 0u);
        if (c.sentHere) {
            EXPECT_NE(ui.messages().back().text.find("IUA: LED green"), std::string::npos);
        }
        EXPECT_EQ(nodeValue("k:5,4,1,0"), c.green) << ::testing::PrintToString(writesSince(0));
        doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(app->GetMainFrame()->GetViewSlot(kInternalTestsWindow), nullptr);
    }
}

// A Refresh the Cancel ends before it read anything (here while another read holds the node) tells
// the user so, and asks the node nothing.
TEST_F(InternalTests, ARefreshCancelledBeforeItsFirstReadSaysSo) {
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        CSingleLock* lock = nullptr;
        app->GetModel()->LockNE(lock);
        held = true;
        // A hang guard far beyond any machine's load: a run that cannot be cancelled still ends.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!release && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        app->GetModel()->UnLockNE(lock);
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::size_t mark = link.node().received().size();
    const std::size_t told = ui.messages().size();
    ui.answerMessage(fw::IdOk);
    std::string shown;
    tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) {
        const QString waiting = QStringLiteral("Waiting for another read or send on the node to end...");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (d.TextControl()->toPlainText() != waiting && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        shown = d.TextControl()->toPlainText().toStdString();
        d.CancelButton()->click();
        release = true;
    });
    view->OnRefresh();
    release = true;
    holder.join();
    EXPECT_EQ(shown, "Waiting for another read or send on the node to end...");
    EXPECT_EQ(link.node().received().size(), mark) << "the cancelled Refresh asked the node";
    std::vector<std::string> texts;
    for (std::size_t i = told; i < ui.messages().size(); ++i) texts.push_back(ui.messages()[i].text);
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_NE(texts[0].find("cancelled"), std::string::npos) << texts[0];
}

// The help page speaks of the page's own controls, and of no result the window does not show.
TEST_F(InternalTests, TheHelpPageNamesThePagesControls) {
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingInternalPageIU* a = view->Page(0);
    EXPECT_EQ(tesktest::controlsTheHelpLeavesOut(*a, "internal-tests.html"), std::vector<std::string>{});
    QFile file(QStringLiteral(VM_HELP_DIR "/internal-tests.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("result column")));
}

TEST_F(InternalTests, TheSharedRateReachesTheInternalTestsWindow) {
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    app->GetMainFrame()->Execute(32123);
    app->GetRegistryInfo()->m_nForcedControlsRefresh = 300;
    app->GetMainFrame()->SyncTestWindowRates();
    EXPECT_EQ(view->GetActiveScanInterval(), 300);
}

class ProtectedInternalTests : public InternalTests {
protected:
    ProtectedInternalTests() : InternalTests("pelta_protected") {}
};

TEST_F(ProtectedInternalTests, APasswordAskedDuringASendLeavesTheWindowAnswering) {
    CTestingInternalView* view = open();
    ASSERT_NE(view, nullptr);
    link.node().setRights(false);
    CTestingInternalPageIU* a = view->Page(0);
    a->Infinite()->setChecked(true);
    a->OnInfiniteClicked();
    CapwDocument* doc = app->GetMainFrame()->GetDocumentSlot(kInternalTestsWindow);
    auto* frame = dynamic_cast<CTestingChildWnd*>(doc->GetFrame());
    ASSERT_NE(frame, nullptr);
    bool asked = false;
    // The prompt comes while the send holds the model: the window's command states, its tick and a
    // scan's end must not wait for it.
    tesktest::ModalWatch<CSecPrivPasswordOvraDlg> watch([&](CSecPrivPasswordOvraDlg& d) {
        asked = true;
        app->GetMainFrame()->Query(32092);
        frame->OnTimer();
        QCoreApplication::sendPostedEvents();
        d.reject();
    });
    int failures = 0;
    tesktest::ModalWatch<CPrgsResultDlg> results([&](CPrgsResultDlg& d) {
        ++failures;
        d.reject();
    });
    EXPECT_LT(view->SendChanges(false), 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(nodeValue(kPrbs2), "0");
}

}  // namespace
