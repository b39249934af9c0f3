/*
 * Exercises the bank management dialog and the bank name dialog against a real core that has no
 * model or link behind it. The tests fill the core with banks and show a dialog modelessly, so the
 * test body keeps control and can call the dialog's handlers itself. Results are read back from
 * button states, list rows, message texts and the core's bank ids. Message boxes take their
 * answers from the fixture's queue, so answers must be queued before the handler that asks.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPushButton>

#include "cross-connections/BankManagementDlg.h"
#include "cross-connections/core/CcoCore.h"
#include "support/qt/ScriptedInteraction.h"
#include "ui/ListView.h"

namespace {

struct NoEnv : CcoEnvironment {
    CQel* Model() override { return nullptr; }
    COvraCore* Link() override { return nullptr; }
    int ConnectionState() override { return 1; }
};

struct BankDialog : ::testing::Test {
    // Must stay declared before core: members are initialised in declaration order, and core is
    // constructed from env.
    NoEnv env;
    CCCOCore core{env, 1};
    fw::test::ScriptedInteraction ui;
    bool enabled(CBankManagementDlg& dlg, int id) { return dlg.control(id)->isEnabled(); }
};

TEST_F(BankDialog, ButtonsFollowTheRowsAndAddTakesTheLowestFreeId) {
    core.AddBank(0, "Zero");
    core.ActivateBank(0);
    CBankManagementDlg dlg(&core);
    dlg.showModeless();
    EXPECT_EQ(dlg.List().itemCount(), 1);
    EXPECT_EQ(dlg.List().itemText(0, 1), "Active");
    EXPECT_FALSE(enabled(dlg, CBankManagementDlg::kDelete));
    EXPECT_FALSE(enabled(dlg, CBankManagementDlg::kActivate));
    EXPECT_TRUE(enabled(dlg, CBankManagementDlg::kAdd));
    core.AddBank(1, "One");
    core.AddBank(3, "Three");
    // The two banks went straight into the core, so the list is refilled before the dialog is used
    // again.
    dlg.FillList();
    // Takes the place of a user typing in the name dialog; returning true accepts the name.
    dlg.SetNameAsker([](CEditNameDlg& name) {
        name.SetName("Two");
        return true;
    });
    // Ids 0, 1 and 3 are taken, so the new bank must fill the gap at 2 rather than become 4.
    dlg.OnAddBank();
    std::string n;
    core.GetBankName(2, n);
    EXPECT_EQ(n, "Two");
    EXPECT_EQ(dlg.List().itemCount(), 4);
    EXPECT_FALSE(enabled(dlg, CBankManagementDlg::kAdd));
    EXPECT_FALSE(enabled(dlg, CBankManagementDlg::kCopy));
    EXPECT_TRUE(enabled(dlg, CBankManagementDlg::kDelete));
    dlg.endDialog(fw::IdOk);
}

TEST_F(BankDialog, NameDialogRefusesEmptyAndExistingNames) {
    core.AddBank(0, "Zero");
    CEditNameDlg dlg(&core);
    dlg.SetMode(CEditNameDlg::Rename);
    dlg.SetName("Zero");
    dlg.showModeless();
    // One answer per expected refusal: the existing name, the empty name, three blank names and "
    // Zero " make six. The final "zero" is accepted without a message.
    for (int i = 0; i < 6; ++i) ui.answerMessage(fw::IdOk);
    dlg.accept();  // its own name exists too
    EXPECT_FALSE(dlg.isFinished());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Bank name already exists. Change the name.");
    dlg.SetName("");
    dlg.updateData(false);
    dlg.accept();
    EXPECT_EQ(ui.messages().back().text, "Bank name can not be empty.");
    // Blanks are no name, and blanks around a name do not make it another.
    for (const char* blanks : {" ", "   ", "\t "}) {
        dlg.SetName(blanks);
        dlg.updateData(false);
        dlg.accept();
        EXPECT_FALSE(dlg.isFinished()) << "[" << blanks << "]";
        EXPECT_EQ(ui.messages().back().text, "Bank name can not be empty.") << "[" << blanks << "]";
    }
    dlg.SetName(" Zero ");
    dlg.updateData(false);
    dlg.accept();
    EXPECT_FALSE(dlg.isFinished());
    EXPECT_EQ(ui.messages().back().text, "Bank name already exists. Change the name.");
    dlg.SetName("zero");  // names compare case-sensitively
    dlg.updateData(false);
    dlg.accept();
    EXPECT_TRUE(dlg.isFinished());
    EXPECT_EQ(dlg.GetName(), "zero");
}

// The two columns share the list's width as it is on screen, so a bank's name and its status are not cut
// to "..." in columns sized before the dialog had its place.
TEST_F(BankDialog, ColumnsShareTheListsWidthOnScreen) {
    core.AddBank(0, "Default");
    core.AddBank(1, "Backup");
    core.ActivateBank(0);
    CBankManagementDlg dlg(&core);
    dlg.showModeless();
    // Lets pending layout and resize events run, so the widths below are the on-screen ones.
    QCoreApplication::processEvents();
    fw::ListView& list = dlg.List();
    const int viewport = list.viewport()->width();
    ASSERT_GT(viewport, 200);
    EXPECT_EQ(list.columnWidth(0), viewport * 70 / 100);
    // The second column gets the remainder less 4 pixels: a viewport of 301 gives 210 and 87.
    EXPECT_EQ(list.columnWidth(1), viewport - viewport * 70 / 100 - 4);
    const QFontMetrics metrics(list.font());
    for (int row = 0; row < list.itemCount(); ++row)
        for (int column = 0; column < 2; ++column)
            EXPECT_LT(metrics.horizontalAdvance(QString::fromStdString(list.itemText(row, column))),
                      list.columnWidth(column))
                << row << "," << column;
    dlg.endDialog(fw::IdOk);
}

TEST_F(BankDialog, DeleteRefusesTheActiveBankButRemovesTheOthers) {
    core.AddBank(0, "Zero");
    core.AddBank(1, "One");
    core.AddBank(2, "Two");
    core.ActivateBank(1);
    CBankManagementDlg dlg(&core);
    dlg.showModeless();
    dlg.List().setMultiSelect(true);
    for (int row = 0; row < 3; ++row) dlg.List().setItemSelected(row, true);
    ui.answerMessage(fw::IdYes);  // the question, before bank 0 goes
    ui.answerMessage(fw::IdOk);   // the refusal of bank 1
    // One question covers the whole selection. Refusing active bank 1 must not stop the run: bank
    // 2 still goes, leaving only id 1 and exactly two messages.
    dlg.OnDeleteBank();
    std::vector<BYTE> ids;
    core.GetBankIds(ids);
    EXPECT_EQ(ids, (std::vector<BYTE>{1}));
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Are you sure you want to remove the selected bank(s)?");
    EXPECT_EQ(ui.messages()[1].text, "You cannot remove active bank.");
    dlg.endDialog(fw::IdOk);
}

}  // namespace
