// The settings-page protocol on a sheet of fake pages: which page sends, when, and what is put back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CfgItems/CfgString.h"
#include "node-settings/CfgPropertyPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "nodesim/src/SimNode.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "support/core/ScopedFakeClock.h"
#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "support/sim/SimLink.h"
#include "tesk/ModalWatch.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/Interaction.h"
#include "ui/Text.h"
#include "ui/UnsentMark.h"

namespace {

// Gives the pages a link, a connection state and a scripted answer to the send question, and
// counts how often they ask or call for a repaint. Tests change the fields directly; as the pages
// hold no copy made by this class, a change counts from the next call on.
class HarnessEnv : public tesk::CfgPageEnvironment {
public:
    CQel* Model() override { return nullptr; }
    COvraCore* Link() override { return link; }
    int ConnectionState() override { return state; }
    QWidget* MainWindow() override { return &window; }
    // Counts the question before answering, so a declined send is counted as asked too.
    bool ConfirmSendToNode() override {
        ++asked;
        return confirm;
    }
    void InvalidateReportView() override { ++repaints; }
    void UpdateEquipmentView() override {}
    void UpdateFrameTitle() override {}

    // Null until SetUp points it at the simulated link; the offline test sets it back to null.
    COvraCore* link = nullptr;
    int state = 2;
    bool confirm = true;
    int asked = 0;
    int repaints = 0;
    QWidget window;
};

// Counts the sends and then lets the real actor do them. The count goes up before the outcome is
// known, so a send that fails is counted as well.
class CountingActor : public CPrgsCfgActor {
public:
    long ActSend(CQelProgressInfo& progress) override {
        ++sends;
        return CPrgsCfgActor::ActSend(progress);
    }
    // Atomic so that the count stays well defined should the runner call ActSend on a thread other
    // than the one that reads it.
    std::atomic<int> sends{0};
};

// One edit bound to one item; remembers whether its OK was the one that sent.
class FakePage : public CCfgPropertyPage {
public:
    // The edit is added under id 100, the id that exchange and edit() use to find it. The item is
    // registered here, in the constructor, so whether it is already modified when the page is
    // built matters, as the last test of the file shows.
    FakePage(int id, CCfgString& item, CPrgs* runner, CountingActor* actor)
        : CCfgPropertyPage(id, runner, actor), m_actor(actor) {
        auto* layout = new QVBoxLayout(this);
        auto* edit = new QLineEdit(this);
        layout->addWidget(edit);
        addControl(100, edit);
        setTitle("Page " + std::to_string(id));
        m_binder.AttachObject(&item);
        RegisterItem(&item, 0);
    }
    void exchange(fw::DataExchange& dx) override { m_binder.DoDataExchange(&dx, 100, nullptr); }
    // The typed text has to be in the item before the base class runs, because the base OK is what
    // may send. Comparing the count around that call tells which page sent: with three pages
    // opened, only the one whose base call moves it from 0 to 1 raises sentHere.
    void onOK() override {
        m_binder.SaveCtrlData();
        const int before = m_actor->sends;
        CCfgPropertyPage::onOK();
        if (m_actor->sends != before) ++sentHere;
    }
    QLineEdit* edit() { return control<QLineEdit>(100); }
    int sentHere = 0;

private:
    CCfgCtrlEdit m_binder;
    CountingActor* m_actor;
};

// A sheet of three fake pages over a simulated node, with one runner and one actor shared by all
// pages. Sends are therefore counted for the whole sheet in the actor and per page in sentHere.
class SheetHarness : public ::testing::Test {
protected:
    void SetUp() override {
        // Spares the tests the time a progress dialog stays up at its end. The setting is static
        // and outlives the fixture, so TearDown sets 500 again.
        CPrgsDlg::SetEndHoldMs(0);
        env.link = &link.core();
        tesk::setCfgPageEnvironment(&env);
        runner = std::make_unique<CPrgs>(true, nullptr);
        runner->SetActor(&actor);
        // The actor has its own link pointer beside the one in the environment; both must lead to
        // the same simulated node.
        actor.m_pLink = &link.core();
        // The order ties each index to a node key used in the tests: item 0 is read with k:4,2,0,
        // item 1 with k:4,7,0 and item 2 with k:4,6,0.
        for (unsigned def : {10002u, 10007u, 10006u})
            items.push_back(std::make_unique<CCfgString>(def, nullptr));
        // Page ids start at 1 while the indexes used by open() and value() start at 0, so page id
        // 2 is pages[1].
        for (int i = 0; i < 3; ++i)
            pages.push_back(
                std::make_unique<FakePage>(i + 1, *items[static_cast<std::size_t>(i)], runner.get(), &actor));
        sheet.setApplyButton(false);
        for (auto& p : pages) sheet.addPage(p.get());
    }
    // The pages are destroyed while the environment is still installed, and the environment is
    // taken out before env itself goes.
    void TearDown() override {
        pages.clear();
        tesk::setCfgPageEnvironment(nullptr);
        CPrgsDlg::SetEndHoldMs(500);
    }
    void open(int index) { ASSERT_TRUE(sheet.setActivePage(index)); }
    // Looks the value up in the simulated node directly, without a command over the link, so it
    // neither adds to the received commands nor meets an injected fault.
    std::string node(const char* key) { return link.node().value(key).value_or("<none>"); }
    std::string value(int i) { return items[static_cast<std::size_t>(i)]->GetValue(); }
    // True if any command received so far contains the text. The record covers the whole test, so
    // a check on a later stretch needs clearReceived() first.
    bool sawRead(const std::string& cmd) {
        const auto r = link.node().received();
        return std::any_of(r.begin(), r.end(),
                           [&](const std::string& t) { return t.find(cmd) != std::string::npos; });
    }

    // Declaration order matters: the link, environment, actor and runner come before the pages and
    // the sheet that use them, so they are destroyed after them.
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link{"pelta_single"};
    fw::test::ScriptedInteraction ui;
    fw::test::ModalGuard guard;
    HarnessEnv env;
    CountingActor actor;
    std::unique_ptr<CPrgs> runner;
    std::vector<std::unique_ptr<CCfgString>> items;
    std::vector<std::unique_ptr<FakePage>> pages;
    CCfgPropertySheet sheet;
};

// Showing the sheet opens page 0 alone. OK then reads, asks about and sends that page's item and
// leaves the other two uncreated.
TEST_F(SheetHarness, OnlyTheOpenedPageCountsAndSendsAlone) {
    sheet.showModeless();
    EXPECT_EQ(value(0), node("k:4,2,0"));  // read when first shown
    pages[0]->edit()->setText("Harness name");
    ASSERT_TRUE(sheet.pressButton(fw::IdOk));
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_EQ(actor.sends, 1);
    EXPECT_EQ(pages[0]->sentHere, 1);
    EXPECT_EQ(node("k:4,2,0"), "Harness name");
    // The pages never shown were neither read nor asked.
    EXPECT_FALSE(pages[1]->isCreated());
    EXPECT_FALSE(pages[2]->isCreated());
    EXPECT_FALSE(sawRead("k:4,7,0"));
    EXPECT_FALSE(sawRead("k:4,6,0"));
    EXPECT_EQ(env.asked, 1);
}

// A value stored while the sheet's write of the item is out is not what the node got: the sheet's
// send confirms the value it wrote and leaves the later one marked for the next send.
TEST_F(SheetHarness, AnEditMadeWhileTheSheetsWriteIsOutStaysMarked) {
    // The sheet reads the item as it is shown, before the hook is set, so the hook sees only what
    // OK sets off.
    sheet.showModeless();
    pages[0]->edit()->setText("Harness name");
    CCfgString& item = *items[0];
    int fired = 0;
    link.setBetween([&](testsupport::SimLink::Moment moment) {
        // fired is raised only at BeforeNode moments, as the first test cuts the second short. The
        // first such moment finds 0 and stores the later text; a further one would only raise the
        // count to 2, so the check for 1 also shows that there was just one.
        if (moment != testsupport::SimLink::Moment::BeforeNode || fired++) return;
        const CfgItemEdit edit(&item);
        item = std::string("Later name");
    });
    ASSERT_TRUE(sheet.pressButton(fw::IdOk));
    // The hook refers to locals of this test, so it is taken out before they go.
    link.setBetween(nullptr);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(actor.sends, 1);
    EXPECT_EQ(node("k:4,2,0"), "Harness name");
    EXPECT_EQ(value(0), "Later name");
    EXPECT_TRUE(item.IsModified());
}

// All three pages are opened and the fault lies on the middle one, which is not the one showing.
// The failed OK must leave nothing sent and no page done, or the next OK could not go through all
// of them again. That one sends from page 2, the last in sheet order, although page 1 is showing
// and page 0 was visited after page 2.
TEST_F(SheetHarness, ValidationFailureOnPageTwoReopensItAndTheNextOkSendsOnceFromTheLast) {
    sheet.showModeless();
    open(1);
    open(2);
    open(0);
    pages[1]->edit()->setText("Group,B");  // a comma would split the node command
    // The answer is queued beforehand because the message comes up inside pressButton.
    ui.answerMessage(fw::IdOk);
    ASSERT_TRUE(sheet.pressButton(fw::IdOk));
    EXPECT_TRUE(sheet.isRunning());
    EXPECT_EQ(sheet.activePage(), pages[1].get());
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(actor.sends, 0);
    for (auto& p : pages) EXPECT_FALSE(p->IsDone()) << p->title();
    EXPECT_NE(node("k:4,7,0"), "Group,B");

    pages[1]->edit()->setText("Group B");
    ASSERT_TRUE(sheet.pressButton(fw::IdOk));
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_EQ(actor.sends, 1);
    EXPECT_EQ(pages[2]->sentHere, 1);
    EXPECT_EQ(pages[0]->sentHere + pages[1]->sentHere, 0);
    EXPECT_EQ(node("k:4,7,0"), "Group B");
}

// Declining does not keep the sheet open: OK still closes it, but acts like Cancel on the items,
// for both opened pages and after a single question.
TEST_F(SheetHarness, DeclinedSendQuestionPutsEveryPageBack) {
    env.confirm = false;
    sheet.showModeless();
    open(1);
    // Taken after both pages were opened, so these are the values read from the node.
    const std::string name = value(0), group = value(1);
    pages[0]->edit()->setText("Not sent");
    pages[1]->edit()->setText("Not sent either");
    ASSERT_TRUE(sheet.pressButton(fw::IdOk));
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_EQ(env.asked, 1);
    EXPECT_EQ(actor.sends, 0);
    EXPECT_EQ(value(0), name);
    EXPECT_EQ(value(1), group);
    EXPECT_FALSE(items[0]->IsModified());
    EXPECT_EQ(node("k:4,2,0"), name);
}

// With nothing modified, OK closes the sheet without the send question, yet the report view is
// still told to repaint.
TEST_F(SheetHarness, ConnectedWithoutChangesAsksNothingAndSendsNothing) {
    sheet.showModeless();
    open(1);
    ASSERT_TRUE(sheet.pressButton(fw::IdOk));
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_EQ(env.asked, 0);
    EXPECT_EQ(actor.sends, 0);
    EXPECT_GE(env.repaints, 1);
}

// State and link are changed before the sheet is shown, because showing a page while connected
// reads its item. The empty list of received commands at the end proves that no read went out
// either.
TEST_F(SheetHarness, OfflineEditsStayInTheModelMarkedModified) {
    env.state = 1;
    env.link = nullptr;
    sheet.showModeless();
    pages[0]->edit()->setText("Offline name");
    ASSERT_TRUE(sheet.pressButton(fw::IdOk));
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_EQ(actor.sends, 0);
    EXPECT_EQ(env.asked, 0);
    EXPECT_EQ(value(0), "Offline name");
    EXPECT_TRUE(items[0]->IsModified());
    EXPECT_GE(env.repaints, 1);
    EXPECT_TRUE(link.node().received().empty());
}

// Covers both places an edit can be: item 0 is changed itself, while on page 1 only the control
// has the new text.
TEST_F(SheetHarness, CancelRestoresTheItemsOfEveryOpenedPage) {
    sheet.showModeless();
    open(1);
    const std::string name = value(0), group = value(1);
    // Values that reached the items (a page's own store) are put back too.
    items[0]->operator=(std::string("Edited"));
    pages[1]->edit()->setText("Typed only");
    ASSERT_TRUE(sheet.pressButton(fw::IdCancel));
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_EQ(value(0), name);
    EXPECT_EQ(value(1), group);
    EXPECT_EQ(actor.sends, 0);
}

// The fault is set for one use: the first visit to page 1 is refused and lists the failure, the
// page stays unfilled, and the return from page 0 reads it again. The dialog count staying at 1
// shows that the second read raised no failure.
TEST_F(SheetHarness, FailedReadIsListedAndTriedAgainAtTheNextActivation) {
    link.node().injectFault("k:4,7,0", sim::Fault::RefuseIllegal, 1);
    int shown = 0;
    // The watch must exist before the page is opened, since the result dialog comes up modally
    // inside open() and only this handler ends it.
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        ++shown;
        d.endDialog(fw::IdOk);
    });
    sheet.showModeless();
    open(1);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(pages[1]->IsFilled());
    open(0);
    open(1);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(pages[1]->IsFilled());
    EXPECT_EQ(value(1), node("k:4,7,0"));
    EXPECT_EQ(fw::fromQ(pages[1]->edit()->text()), value(1));
    sheet.pressButton(fw::IdCancel);
}

// A choice typed on a page whose read failed stays through every later visit, whether the read then
// succeeds (once refused) or keeps failing, and OK sends it.
class ChoiceAfterFailedRead : public SheetHarness, public ::testing::WithParamInterface<int> {};

// The parameter is how often the read is refused: 1 for once, -1 for every time. The text is only
// typed, never stored in the item by the test, so it has to survive in the control through two
// returns, from page 0 and from page 2.
TEST_P(ChoiceAfterFailedRead, StaysOnEveryReturnAndOkSendsIt) {
    link.node().injectFault("k:4,7,0", sim::Fault::RefuseIllegal, GetParam());
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    sheet.showModeless();
    open(1);
    ASSERT_FALSE(pages[1]->IsFilled());
    pages[1]->edit()->setText("Chosen group");
    for (int other : {0, 2}) {
        open(other);
        open(1);
        EXPECT_EQ(fw::fromQ(pages[1]->edit()->text()), "Chosen group") << "back from page " << other + 1;
    }
    ASSERT_TRUE(sheet.pressButton(fw::IdOk));
    EXPECT_FALSE(sheet.isRunning());
    // Taken from the simulated node itself, so the check holds even while reads of this key are
    // still refused.
    EXPECT_EQ(node("k:4,7,0"), "Chosen group");
}

INSTANTIATE_TEST_SUITE_P(SheetHarness, ChoiceAfterFailedRead, ::testing::Values(1, -1),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 1 ? "ReadThenSucceeds" : "ReadKeepsFailing");
                         });

// An edit that went into an item after its read failed (as a page's own dialog does) is never read
// over when the page is shown again: OK sends it, and Cancel still goes back to where the page began.
class EditAfterFailedRead : public SheetHarness, public ::testing::WithParamInterface<bool> {};

// The edit goes into the item rather than the control, which marks it modified. That mark is what
// keeps the return to page 1 from reading, even though the page was never filled.
TEST_P(EditAfterFailedRead, IsNotReadOverOnReturn) {
    const bool ok = GetParam();
    link.node().injectFault("k:4,7,0", sim::Fault::RefuseIllegal, 1);
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    sheet.showModeless();
    open(1);
    // The read has failed, so this is what the item held when the page began and not the node's
    // value. Cancel must go back to this one.
    const std::string before = value(1);
    const std::string onNode = node("k:4,7,0");
    *items[1] = std::string("Dialog group");
    ASSERT_TRUE(items[1]->IsModified());
    // Brings the item's new text into the edit, which otherwise would still show the old one.
    pages[1]->updateData(false);
    // Drops the refused first read from the record, which would otherwise satisfy sawRead below.
    link.node().clearReceived();
    open(0);
    open(1);
    EXPECT_FALSE(sawRead("k:4,7,0"));
    EXPECT_EQ(value(1), "Dialog group");
    EXPECT_TRUE(items[1]->IsModified());
    EXPECT_EQ(fw::fromQ(pages[1]->edit()->text()), "Dialog group");
    ASSERT_TRUE(sheet.pressButton(ok ? fw::IdOk : fw::IdCancel));
    EXPECT_FALSE(sheet.isRunning());
    if (ok) {
        EXPECT_EQ(node("k:4,7,0"), "Dialog group");
    } else {
        EXPECT_EQ(value(1), before);
        EXPECT_FALSE(items[1]->IsModified());
        EXPECT_EQ(node("k:4,7,0"), onNode);
    }
}

INSTANTIATE_TEST_SUITE_P(SheetHarness, EditAfterFailedRead, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Ok" : "Cancel");
                         });

// Calls SendChanges on the page directly instead of going through the sheet's OK. The refused
// write gives a negative result and one row in the result dialog, and the item keeps both its text
// and its modified mark, so another send would include it.
TEST_F(SheetHarness, WizardSendKeepsAFailedValueForTheNextTry) {
    sheet.showModeless();
    const std::string before = node("k:4,2,0");
    link.node().injectFault("k:4,2,1", sim::Fault::RefuseIllegal);
    // Starts at -1 so that a dialog that never came up is told apart from one with no rows.
    int rows = -1;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        rows = d.GetRowCount();
        d.endDialog(fw::IdOk);
    });
    pages[0]->edit()->setText("Wizard name");
    // The fake page stores its text in the item only in onOK, which does not run here, so the item
    // is given the same text by hand afterwards.
    ASSERT_TRUE(pages[0]->updateData(true));
    *items[0] = std::string("Wizard name");
    EXPECT_LT(pages[0]->SendChanges(), 0);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(node("k:4,2,0"), before);
    EXPECT_EQ(value(0), "Wizard name");
    EXPECT_TRUE(items[0]->IsModified());
    sheet.pressButton(fw::IdCancel);
}

// A null check box leaves the shared value as it was, here 1, and does not make it known; setting
// the value by SetSharedValue does not make it known either.
TEST(CfgPropertySheet, SharedValueFollowsTheCheckBoxOnlyWhenOneIsGiven) {
    CCfgPropertySheet sheet;
    EXPECT_EQ(sheet.GetSharedValue(), 0);
    EXPECT_FALSE(sheet.IsSharedKnown());
    sheet.SetSharedValue(1);
    sheet.TakeCheckState(nullptr);
    EXPECT_EQ(sheet.GetSharedValue(), 1);
    EXPECT_FALSE(sheet.IsSharedKnown());
}

}  // namespace

namespace {

// An edit the node has not got when the sheet lists its item stays marked on every page that lists it,
// and no page reads over it; an item the sheet itself changed after its first page listed it starts
// clean on a later page, as the sheet's own change is the sheet's to put back.
TEST_F(SheetHarness, AnEditFromBeforeTheSheetStaysMarkedOnEveryPageThatListsIt) {
    // Both cases build two pages over one item and differ only in when it becomes modified: before
    // the first page registers it, or after the first and before the second.
    const struct {
        const char* name;
        bool before;  // modified before the first page lists it, else between the two pages
        bool marked;
    } cases[] = {{"BeforeTheSheet", true, true}, {"ByTheSheetBetweenItsPages", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCfgString shared(10002, nullptr);
        shared = std::string("Typed before");
        // Removes whatever marks the assignment left, so that the only modification is the one
        // each case makes on purpose.
        CfgItemMarks::ClearAll(shared);
        CountingActor sheetActor;
        sheetActor.m_pLink = &link.core();
        CPrgs sheetRunner(true, nullptr);
        sheetRunner.SetActor(&sheetActor);
        if (c.before) shared.SetAsModified();
        auto first = std::make_unique<FakePage>(11, shared, &sheetRunner, &sheetActor);
        if (!c.before) shared.SetAsModified();
        // Building this page is the deciding step. If the item was modified before the first page,
        // the mark survives; if it was modified in between, registering it here clears the mark.
        auto second = std::make_unique<FakePage>(12, shared, &sheetRunner, &sheetActor);
        EXPECT_EQ(shared.IsModified(), c.marked);
        CCfgPropertySheet two;
        two.setApplyButton(false);
        two.addPage(first.get());
        two.addPage(second.get());
        two.showModeless();
        ASSERT_TRUE(two.setActivePage(1));
        EXPECT_EQ(CfgCtrlIsShownUnsent(first->edit()), c.marked);
        EXPECT_EQ(CfgCtrlIsShownUnsent(second->edit()), c.marked);
        // A marked item is not read over and still shows "Typed before". An unmarked one is read
        // from the node when shown, so its text must differ. Comparing the equality with the flag
        // checks both directions.
        EXPECT_EQ(fw::fromQ(second->edit()->text()) == "Typed before", c.marked);
        ASSERT_TRUE(two.pressButton(fw::IdCancel));
    }
}

}  // namespace
