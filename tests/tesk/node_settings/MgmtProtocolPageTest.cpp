// The 2K protocol page against the simulated node: the password fields' request and mismatch rules,
// the items' ranges, the password change as the node takes it, and passwords that never show.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "node-settings/CfgPropertySheet.h"
#include "node-settings/MgmtProtocolPage.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/UnitSheets.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/Text.h"

namespace {

// Tests the password rule as a plain function first, then drives the page through the real modal
// sheet. The fixture sets a watcher, opens the sheet and hands sheet and page to the test's
// callback, which types, checks and presses a button. After the sheet has closed, the tests
// compare what the node received, what it holds and what the log or the result window shows.
// Received commands, messages and node values last through a whole test, so the loops reset them
// between cases.
TEST(MgmtProtocolRules, PasswordFieldsDecideRequestAndMismatch) {
    const struct {
        const char *oldPw, *newPw, *confirm;
        // No row sets both flags. Both stay false when new and confirm are empty, even with an old
        // password typed: the old one alone asks for nothing.
        bool request, mismatch;
        // Old and new password joined by a comma. An empty old password still leaves the comma, so
        // "" with new1 gives ",new1"; without a request the text is empty.
        const char* hidden;
    } cases[] = {
        {"", "", "", false, false, ""},
        {"", "new1", "new1", true, false, ",new1"},
        {"old", "new1", "new1", true, false, "old,new1"},
        {"old", "new1", "", false, true, ""},
        {"old", "", "new1", false, true, ""},
        {"old", "new1", "new2", false, true, ""},
        {"old", "", "", false, false, ""},
    };
    for (const auto& c : cases) {
        const auto r = tesk::ReadPasswordFields(c.oldPw, c.newPw, c.confirm);
        EXPECT_EQ(r.request, c.request) << c.oldPw << "/" << c.newPw << "/" << c.confirm;
        EXPECT_EQ(r.mismatch, c.mismatch) << c.oldPw << "/" << c.newPw << "/" << c.confirm;
        EXPECT_EQ(r.hidden, c.hidden) << c.oldPw << "/" << c.newPw << "/" << c.confirm;
    }
}

class MgmtProtocolFlow : public tesktest::NodeSettingsFlow {
protected:
    // The watcher has to exist before the sheet opens, because act runs while
    // OpenNetworkSettingsSheet is still on the stack. Locals that act captures by reference can
    // therefore be read once this returns.
    int openNetwork(const std::function<void(CCfgPropertySheet&, Orvue2kSettings&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                auto* page = find<Orvue2kSettings>(s);
                // A failed assertion leaves this inner lambda alone, before page is dereferenced;
                // act is skipped and the test itself goes on.
                ASSERT_NE(page, nullptr);
                act(s, *page);
            });
        });
        tesk::OpenNetworkSettingsSheet();
        return watch.count();
    }
    // Types a password change on the page and presses OK.
    int changePassword(const char* oldPassword, const char* newPassword) {
        return openNetwork([&](CCfgPropertySheet& s, Orvue2kSettings& page) {
            page.setItemText(Orvue2kSettings::kOld, oldPassword);
            page.setItemText(Orvue2kSettings::kNew, newPassword);
            // The new password goes into both fields, so the mismatch rule cannot stop the change
            // and the node is the one to judge it.
            page.setItemText(Orvue2kSettings::kConfirm, newPassword);
            s.pressButton(fw::IdOk);
        });
    }
};

// Tries both edges of 60 to 600 and the values just outside. 59 and 601 must bring a message, keep
// the sheet open and send nothing; 60 and 600 must reach the node.
TEST_F(MgmtProtocolFlow, TimeoutRange) {
    const std::pair<const char*, bool> cases[] = {{"59", false}, {"601", false}, {"60", true}, {"600", true}};
    for (const auto& [text, ok] : cases) {
        SCOPED_TRACE(text);
        // Without these two clears the write of the 60 case would satisfy the check of the 600
        // case, and the message of the 59 case that of the 601 case.
        link.node().clearReceived();
        ui.clear();
        // The init captures make real variables of text and ok, since C++17 does not let a lambda
        // capture structured bindings.
        openNetwork([&, text = text, ok = ok](CCfgPropertySheet& s, Orvue2kSettings& page) {
            page.setItemText(Orvue2kSettings::kTimeout, text);
            // The answer is prepared before the press, because the refusal message comes up inside
            // pressButton.
            if (!ok) ui.answerMessage(fw::IdOk);
            s.pressButton(fw::IdOk);
            if (!ok) {
                EXPECT_TRUE(s.isVisible());
                ASSERT_FALSE(ui.messages().empty());
                page.setItemText(Orvue2kSettings::kTimeout, "600");
                s.pressButton(fw::IdCancel);
            }
        });
        if (ok) {
            EXPECT_EQ(link.node().value("k:6,2,200,3,2,0"), text);
        }
        // The key ending in 2,1, carries a written timeout, while 2,0 above names the value held.
        // For 59 the list has to be empty, for 60 it must not be.
        EXPECT_EQ(sent("k:6,2,200,3,2,1,").empty(), !ok);
    }
}

// Port, timeout and session count are spin boxes with their items' limits.
TEST_F(MgmtProtocolFlow, NumberFieldsAreSpinBoxesWithTheItemsLimits) {
    openNetwork([](CCfgPropertySheet& s, Orvue2kSettings& page) {
        const struct {
            int spin, edit, min, max;
        } cases[] = {{Orvue2kSettings::kPortSpin, Orvue2kSettings::kPort, 1, 65535},
                     {Orvue2kSettings::kTimeoutSpin, Orvue2kSettings::kTimeout, 60, 600},
                     {Orvue2kSettings::kSessionsSpin, Orvue2kSettings::kSessions, 1, 10}};
        for (const auto& c : cases) {
            auto* spin = page.control<QSpinBox>(c.spin);
            ASSERT_NE(spin, nullptr) << c.spin;
            EXPECT_EQ(spin->minimum(), c.min);
            EXPECT_EQ(spin->maximum(), c.max);
            // Read through the edit's id and from the spin box, the text must agree: both ids
            // reach one value.
            EXPECT_EQ(spin->text().toStdString(), page.itemText(c.edit));
        }
        // The session count stops at 10.
        page.setItemText(Orvue2kSettings::kSessions, "10");
        // QSpinBox clamps a step beyond its maximum unless wrapping is on; with wrapping this step
        // would give 1.
        page.control<QSpinBox>(Orvue2kSettings::kSessionsSpin)->stepUp();
        EXPECT_EQ(page.itemText(Orvue2kSettings::kSessions), "10");
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(MgmtProtocolFlow, PasswordChangeReachesTheNodeAndNeverShows) {
    // The node checks the old password of a change, so it has to hold old1 before the page sends
    // it.
    link.node().setValue("sim:2kpassword", "old1");
    openNetwork([](CCfgPropertySheet& s, Orvue2kSettings& page) {
        for (int id : {Orvue2kSettings::kOld, Orvue2kSettings::kNew, Orvue2kSettings::kConfirm})
            EXPECT_EQ(page.control<QLineEdit>(id)->echoMode(), QLineEdit::Password) << id;
        // isVisibleTo asks whether the control would show if the page did, so a page that is
        // itself hidden cannot make this pass.
        EXPECT_FALSE(page.control(Orvue2kSettings::kHidden)->isVisibleTo(&page));
        for (int id : {Orvue2kSettings::kOld, Orvue2kSettings::kNew, Orvue2kSettings::kConfirm})
            EXPECT_TRUE(page.isItemEnabled(id)) << id;
        page.setItemText(Orvue2kSettings::kOld, "old1");
        page.setItemText(Orvue2kSettings::kNew, "fresh99");
        page.setItemText(Orvue2kSettings::kConfirm, "fresh99");
        EXPECT_TRUE(page.PasswordRequested());
        s.pressButton(fw::IdOk);
    });
    // Comparing the whole list also proves that the change went out once.
    EXPECT_EQ(sent("k:6,2,200,3,4,1,"), std::vector<std::string>{"k:6,2,200,3,4,1,old1,fresh99"});
    EXPECT_EQ(link.node().value("sim:2kpassword"), "fresh99");
    const std::string logged = log.all();
    // The command itself has to be in the log; otherwise the two absences below could come from a
    // log that missed the send.
    EXPECT_NE(logged.find("k:6,2,200,3,4,1,"), std::string::npos);
    EXPECT_EQ(logged.find("fresh99"), std::string::npos);
    EXPECT_EQ(logged.find("old1"), std::string::npos);
    // Never read, and not sent again by a sheet where nothing was typed.
    link.node().clearReceived();
    openNetwork([](CCfgPropertySheet& s, Orvue2kSettings&) { s.pressButton(fw::IdOk); });
    // This prefix stops before the digit that tells a read from a write, so it matches both.
    EXPECT_TRUE(sent("k:6,2,200,3,4,").empty());
}

// Typing New alone leaves Confirm empty, so the two differ. The first OK must be stopped with one
// message and this page on top; with New emptied again the fields agree and the second OK sends no
// password.
TEST_F(MgmtProtocolFlow, MismatchKeepsTheSheetOpenUntilBothAreEmptied) {
    openNetwork([this](CCfgPropertySheet& s, Orvue2kSettings& page) {
        page.setItemText(Orvue2kSettings::kNew, "abc");
        EXPECT_TRUE(page.PasswordMismatch());
        ui.answerMessage(fw::IdOk);
        s.pressButton(fw::IdOk);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "New password does not match with confirmed password.\nPassword not set.");
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.activePage(), &page);
        page.setItemText(Orvue2kSettings::kNew, "");
        EXPECT_FALSE(page.PasswordMismatch());
        s.pressButton(fw::IdOk);
    });
    EXPECT_TRUE(sent("k:6,2,200,3,4,").empty());
}

TEST_F(MgmtProtocolFlow, WrongOldPasswordIsRefusedAndListedMasked) {
    link.node().setValue("sim:2kpassword", "right1");
    // Stays at -1 if the result window never opens, which tells that case from a window with no
    // rows.
    int rows = -1;
    std::string listed;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        rows = d.GetRowCount();
        // Every cell of the rows is joined into one text, so a password shown in any column is
        // found below.
        for (int r = 0; d.List() && r < d.List()->topLevelItemCount(); ++r)
            for (int c = 0; c < d.List()->columnCount(); ++c) listed += fw::fromQ(d.List()->topLevelItem(r)->text(c)) + " ";
        d.endDialog(fw::IdOk);
    });
    changePassword("wrong1", "fresh99");
    EXPECT_EQ(rows, 1);
    EXPECT_NE(listed.find("2k Password"), std::string::npos) << listed;
    for (const char* secret : {"wrong1", "fresh99"}) EXPECT_EQ(listed.find(secret), std::string::npos) << listed;
    EXPECT_EQ(link.node().value("sim:2kpassword"), "right1");
}

// The node checks the old password of the change, so the link must not repeat a change whose answer
// it lost: the node refused the repeat of a change it had made, and the user was told the change
// failed while the node held the new password. Sent once, an unanswered change is listed as one the
// node did not confirm, and the node holds the new password only when it took the one command.
class LostPasswordAnswer : public MgmtProtocolFlow {};

TEST_F(LostPasswordAnswer, IsSentOnceAndSaidToBeUnconfirmed) {
    const struct {
        const char* name;
        sim::Fault fault;
        // What the node must hold afterwards: the new password if it took the command and lost the
        // answer, the old one if it stayed silent.
        const char* held;
    } cases[] = {{"taken, answer lost", sim::Fault::AnswerLost, "fresh99"},
                 {"not taken", sim::Fault::Silence, "old1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().setValue("sim:2kpassword", "old1");
        link.node().clearReceived();
        // The fault hits one command. A repeat by the link would get through and show as a second
        // entry in the count below.
        link.node().injectFault("k:6,2,200,3,4,1,", c.fault, 1);
        std::vector<std::string> reasons;
        tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
            for (int r = 0; d.List() && r < d.List()->topLevelItemCount(); ++r)
                reasons.push_back(fw::fromQ(d.List()->topLevelItem(r)->text(0)) + ": " +
                                  fw::fromQ(d.List()->topLevelItem(r)->text(2)));
            d.endDialog(fw::IdOk);
        });
        changePassword("old1", "fresh99");
        link.node().clearFaults();
        EXPECT_EQ(sent("k:6,2,200,3,4,1,").size(), 1u);
        EXPECT_EQ(link.node().value("sim:2kpassword"), c.held);
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_EQ(reasons[0].rfind("2k Password: ", 0), 0u) << reasons[0];
        EXPECT_NE(reasons[0].find("may hold the old or the new value"), std::string::npos) << reasons[0];
        // These are the words of a node's refusal, which a repeated change would have brought.
        EXPECT_EQ(reasons[0].find("functional error"), std::string::npos) << reasons[0];
    }
}

// Reports state 1 whatever the fixture's real link is doing, which the page has to treat as
// offline.
class OfflineMgmtEnv : public tesk::CfgPageEnvironment {
public:
    int ConnectionState() override { return 1; }
};

TEST_F(MgmtProtocolFlow, PasswordFieldsDisabledOffline) {
    OfflineMgmtEnv env;
    // The environment is held by pointer, so it is taken out again at the end, before env goes out
    // of scope.
    tesk::setCfgPageEnvironment(&env);
    openNetwork([](CCfgPropertySheet& s, Orvue2kSettings& page) {
        for (int id : {Orvue2kSettings::kOld, Orvue2kSettings::kNew, Orvue2kSettings::kConfirm})
            EXPECT_FALSE(page.isItemEnabled(id)) << id;
        // The user field stays enabled, so the lock covers the password fields and not the whole
        // page.
        EXPECT_TRUE(page.isItemEnabled(Orvue2kSettings::kUser));
        s.pressButton(fw::IdCancel);
    });
    tesk::setCfgPageEnvironment(nullptr);
}

}  // namespace
