/*
 * Runs fw::PropertySheet with pages that write each callback into a shared log, so that a test can
 * compare the exact order of calls. OK asks the active page to leave and then applies the created
 * pages in page order. Each page validates its field, counts the unfinished pages through
 * querySiblings, and "sends" when it finds only itself left. A page that fails to validate brings
 * itself to the front, clears the done flags of its siblings and leaves the sheet running. Most
 * tests run the sheet modeless, so that each button press has finished before the next check.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "ui/PropertySheet.h"

namespace {

using Log = std::vector<std::string>;

// A page that behaves like a settings page: leaving it neither validates nor stores; OK validates,
// and the last page to finish "sends" for the whole sheet.
class SettingsLikePage : public fw::PropertyPage {
public:
    // The page keeps a reference to the log, so the log must outlive it. Control 1000 is the one
    // that exchange() reads and fills.
    SettingsLikePage(int id, const std::string& name, Log& log)
        : PropertyPage(id, name), m_name(name), m_log(log) {
        auto* edit = new QLineEdit(this);
        addControl(1000, edit);
        auto* l = new QVBoxLayout(this);
        l->addWidget(edit);
    }
    int value = 5;
    bool done = false;

    void exchange(fw::DataExchange& dx) override { dx.number(1000, value, 1, 10); }
    bool onInitDialog() override {
        m_log.push_back(m_name + ":init");
        return PropertyPage::onInitDialog();
    }
    bool onSetActive() override {
        m_log.push_back(m_name + ":setActive");
        return true;
    }
    // Does not call the base, which would validate the field on leaving. A wrong text can
    // therefore stay in a page that is not active until onApply() finds it.
    bool onKillActive() override {
        m_log.push_back(m_name + ":killActive");
        return true;
    }
    bool onApply() override {
        m_log.push_back(m_name + ":apply");
        // Validation comes before onOK(), so a page with a bad value never marks itself done. The
        // failing page makes itself active and sends query 2, so that pages which had already
        // finished count as unfinished in the next attempt.
        if (!updateData(true)) {
            sheet()->setActivePage(this);
            querySiblings(2, 0);
            return false;
        }
        onOK();
        return true;
    }
    void onOK() override {
        m_log.push_back(m_name + ":ok");
        int unfinished = 0;
        // The page counts itself too, because done is set only afterwards; a result of 1 therefore
        // means that it is the last. With A and B both created, A counts 2 and stays quiet, then B
        // counts 1 and sends. The address of the local travels as an integer, which works because
        // the query has finished when the call returns.
        querySiblings(1, reinterpret_cast<std::intptr_t>(&unfinished));
        if (unfinished == 1) m_log.push_back(m_name + ":send");
        done = true;
    }
    void onCancel() override { m_log.push_back(m_name + ":cancel"); }
    // Query 1 adds one to the caller's counter for an unfinished page, and query 2 clears the done
    // flag. The answer is 0 in both cases, so that the query goes on to the next page.
    std::intptr_t onQuerySiblings(std::uintptr_t w, std::intptr_t l) override {
        if (w == 1 && !done) ++*reinterpret_cast<int*>(l);
        if (w == 2) done = false;
        return 0;
    }
    void setText(const std::string& t) { setItemText(1000, t); }

private:
    std::string m_name;
    Log& m_log;
};

// Members are destroyed in reverse order: the sheet goes before the pages it points to, and the
// pages go before the log they write to.
struct TwoPageSheet : ::testing::Test {
    Log log;
    SettingsLikePage a{101, "A", log};
    SettingsLikePage b{102, "B", log};
    fw::PropertySheet sheet{"Unit settings"};
    fw::test::ScriptedInteraction ui;
    void SetUp() override {
        sheet.setApplyButton(false);
        sheet.addPage(&a);
        sheet.addPage(&b);
    }
};

TEST_F(TwoPageSheet, ActivatesLazilyInOrder) {
    sheet.showModeless();
    EXPECT_EQ(log, (Log{"A:init", "A:setActive"}));
    EXPECT_TRUE(a.isCreated());
    EXPECT_FALSE(b.isCreated());
    EXPECT_TRUE(sheet.setActivePage(1));
    // A is asked to leave before B is built, and B gets its init only now, on its first
    // activation.
    EXPECT_EQ(log, (Log{"A:init", "A:setActive", "A:killActive", "B:init", "B:setActive"}));
    EXPECT_EQ(sheet.activePage(), &b);
    EXPECT_FALSE(sheet.button(fw::IdApplyNow)->isVisible());
    EXPECT_EQ(a.itemText(1000), "5");  // filled on creation
}

TEST_F(TwoPageSheet, OkAppliesEveryCreatedPageInOrderAndTheLastSends) {
    sheet.showModeless();
    sheet.setActivePage(1);
    a.setText("7");
    b.setText("3");
    log.clear();
    ASSERT_TRUE(sheet.pressButton(fw::IdOk));
    // Only the active page, B, is asked to leave. Applying then starts with A, whichever page is
    // in front.
    EXPECT_EQ(log, (Log{"B:killActive", "A:apply", "A:ok", "B:apply", "B:ok", "B:send"}));
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_EQ(sheet.result(), fw::IdOk);
    EXPECT_EQ(a.value, 7);
    EXPECT_EQ(b.value, 3);
}

TEST_F(TwoPageSheet, UnopenedPageIsNotCountedSoTheFirstPageSends) {
    sheet.showModeless();
    log.clear();
    sheet.pressButton(fw::IdOk);
    // B was never opened, so the query does not reach it. A counts 1, itself, and sends.
    EXPECT_EQ(log, (Log{"A:killActive", "A:apply", "A:ok", "A:send"}));
    EXPECT_FALSE(b.isCreated());
}

TEST_F(TwoPageSheet, ValidationFailureKeepsTheSheetOpenOnTheFailingPage) {
    sheet.showModeless();
    sheet.setActivePage(1);
    sheet.setActivePage(0);
    // B has been created by the earlier visit but is not active now, and 99 is outside its range
    // of 1 to 10. The failure must therefore bring it to the front.
    b.setText("99");
    ui.answerMessage(fw::IdOk);
    log.clear();
    sheet.pressButton(fw::IdOk);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Please enter an integer between 1 and 10.");
    EXPECT_EQ(ui.messages()[0].flags & fw::kIconMask, fw::kIconExclamation);
    EXPECT_TRUE(sheet.isRunning());
    EXPECT_EQ(sheet.activePage(), &b);
    EXPECT_FALSE(a.done);  // every page starts the sequence again
    EXPECT_EQ(b.value, 5);
    // No page sent.
    for (const auto& e : log) EXPECT_EQ(e.find(":send"), std::string::npos) << e;

    b.setText("4");
    log.clear();
    sheet.pressButton(fw::IdOk);
    // A sends nothing here because its done flag was cleared by the failure. Had the flag stayed
    // set, A would have counted only B, got 1 and sent as well.
    EXPECT_EQ(log, (Log{"B:killActive", "A:apply", "A:ok", "B:apply", "B:ok", "B:send"}));
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_EQ(b.value, 4);
}

TEST_F(TwoPageSheet, SiblingQueryStopsAtTheFirstNonZeroAnswer) {
    sheet.showModeless();
    sheet.setActivePage(1);
    int unfinished = 0;
    EXPECT_EQ(a.querySiblings(1, reinterpret_cast<std::intptr_t>(&unfinished)), 0);
    // The asking page is included: A and B are both unfinished.
    EXPECT_EQ(unfinished, 2);
    b.done = true;
    unfinished = 0;
    sheet.querySiblings(1, reinterpret_cast<std::intptr_t>(&unfinished));
    EXPECT_EQ(unfinished, 1);
    sheet.querySiblings(2, 0);
    EXPECT_FALSE(b.done);
}

TEST_F(TwoPageSheet, CancelRestoresOnlyCreatedPages) {
    sheet.showModeless();
    log.clear();
    sheet.pressButton(fw::IdCancel);
    EXPECT_EQ(log, (Log{"A:cancel"}));
    EXPECT_EQ(sheet.result(), fw::IdCancel);
    EXPECT_FALSE(sheet.isRunning());
}

TEST_F(TwoPageSheet, EscapeCancelsAndPagesOutliveTheSheet) {
    auto s = std::make_unique<fw::PropertySheet>();
    Log l2;
    auto p = std::make_unique<SettingsLikePage>(1, "P", l2);
    s->addPage(p.get());
    s->showModeless();
    s->reject();  // what Esc and the close box do
    EXPECT_EQ(s->result(), fw::IdCancel);
    // The page is still alive when its sheet is destroyed, so its back pointer must have been
    // cleared.
    s.reset();
    EXPECT_EQ(p->sheet(), nullptr);  // not deleted with the sheet
}

TEST_F(TwoPageSheet, ModalRunEndsThroughItsButtons) {
    // Driven from the event loop so the modal run never waits for a person.
    fw::test::ModalGuard guard;
    // The timer fires only once an event loop runs, which happens inside doModal() below; the
    // lambda then works on a sheet that is already running.
    QTimer::singleShot(0, &sheet, [this] {
        sheet.setActivePage(1);
        b.setText("2");
        sheet.button(fw::IdOk)->click();
    });
    EXPECT_EQ(sheet.doModal(), fw::IdOk);
    EXPECT_EQ(b.value, 2);
}

TEST_F(TwoPageSheet, ClickingATabGoesThroughTheProtocolAndARefusalKeepsThePage) {
    // A page that validates when it is left (the base behaviour).
    struct Strict : fw::PropertyPage {
        Strict() : PropertyPage(7, "Strict") {
            auto* e = new QLineEdit(this);
            addControl(1000, e);
        }
        int value = 1;
        void exchange(fw::DataExchange& dx) override { dx.number(1000, value, 1, 9); }
    } strict;
    // Declared after the strict page, so the sheet is destroyed first.
    fw::PropertySheet s;
    s.addPage(&strict);
    s.addPage(&a);
    s.showModeless();
    auto* tabs = s.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "A");
    strict.setItemText(1000, "0");
    ui.answerMessage(fw::IdOk);
    // The tab bar has already moved to index 1 when the sheet hears of it. Since 0 is outside 1 to
    // 9 the page refuses to be left, and the sheet has to set the tab back to 0.
    tabs->setCurrentIndex(1);  // what a click does
    EXPECT_EQ(s.activePage(), &strict);
    EXPECT_EQ(tabs->currentIndex(), 0);
    strict.setItemText(1000, "3");
    tabs->setCurrentIndex(1);
    EXPECT_EQ(s.activePage(), &a);
    EXPECT_EQ(strict.value, 3);
    a.setTitle("Renamed");
    EXPECT_EQ(tabs->tabText(1), "Renamed");
}

TEST_F(TwoPageSheet, ASecondRunCreatesThePagesAgain) {
    sheet.showModeless();
    sheet.pressButton(fw::IdCancel);
    log.clear();
    sheet.showModeless();
    EXPECT_EQ(log, (Log{"A:init", "A:setActive"}));
    EXPECT_FALSE(b.isCreated());
}

TEST_F(TwoPageSheet, EnterPressesOk) {
    sheet.showModeless();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&sheet, &enter);
    EXPECT_EQ(sheet.result(), fw::IdOk);
}

TEST(PropertySheetBase, ApplyButtonFollowsModifiedAndKeepsTheSheetOpen) {
    Log log;
    SettingsLikePage p(1, "P", log);
    fw::PropertySheet sheet;
    sheet.addPage(&p);
    sheet.showModeless();
    EXPECT_FALSE(sheet.button(fw::IdApplyNow)->isEnabled());
    // A disabled button cannot be pressed from code either; pressButton() reports that by
    // returning false.
    EXPECT_FALSE(sheet.pressButton(fw::IdApplyNow));
    p.setModified();
    EXPECT_TRUE(sheet.button(fw::IdApplyNow)->isEnabled());
    EXPECT_TRUE(sheet.pressButton(fw::IdApplyNow));
    EXPECT_TRUE(sheet.isRunning());
    EXPECT_FALSE(sheet.button(fw::IdApplyNow)->isEnabled());
    EXPECT_NE(std::find(log.begin(), log.end(), "P:ok"), log.end());
}

TEST(PropertySheetBase, PagesRemovedWhileRunning) {
    Log log;
    SettingsLikePage a(1, "A", log), b(2, "B", log), c(3, "C", log);
    fw::PropertySheet sheet;
    sheet.addPage(&a);
    sheet.addPage(&b);
    sheet.addPage(&c);
    sheet.setActivePage(1);  // before the run: the start page
    sheet.showModeless();
    EXPECT_EQ(sheet.activePage(), &b);
    sheet.removePage(&b);
    EXPECT_EQ(sheet.pageCount(), 2);
    // B stood at index 1, and C moves into that place when B is removed.
    EXPECT_EQ(sheet.activePage(), &c);  // the neighbour takes over
    EXPECT_EQ(b.sheet(), nullptr);
    {
        // This page is destroyed at the end of the block while the sheet is still running, so the
        // sheet must drop it or keep a dangling pointer.
        SettingsLikePage d(4, "D", log);
        sheet.addPage(&d);
        EXPECT_EQ(sheet.pageCount(), 3);
    }  // a page deleted first leaves the sheet
    EXPECT_EQ(sheet.pageCount(), 2);
    sheet.pressButton(fw::IdOk);
    EXPECT_EQ(sheet.result(), fw::IdOk);
}

}  // namespace
