#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QSizeGrip>
#include <atomic>
#include <functional>
#include <future>
#include <iterator>
#include <new>
#include <string>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "shell/connect/SecPasswordDlgs.h"
#include "shell/connect/SecPrivilege.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/PrgsStrings.h"
#include "tesk/ConnectFixture.h"
#include "ui/UnsentMark.h"
#include "tesk/ModalWatch.h"
#include "tesk/ScriptActor.h"
#include "ui/Messages.h"
#include "tesk/Shots.h"

namespace {

using namespace std::chrono_literals;

// A protected node, connected at start; its password is "pelta77".
class Security : public tesktest::ConnectFlow {
protected:
    Security() : ConnectFlow("pelta_protected") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        ASSERT_TRUE(start({"kestrix", "-sobriquet", link.nodeName()}));
        ASSERT_EQ(app->GetConnectionState(), 2);
        core = dynamic_cast<CSecPrivilegeCore*>(app->GetSecurityCore());
        ASSERT_NE(core, nullptr);
        link.node().clearReceived();
    }
    CCfgObject* item(unsigned id) { return CQelNe::SeekCfgObject(app->GetModel(), 0, id, CFG_NO_PARAM, CFG_NO_PARAM); }
    bool connected() { return app->GetConnectionState() == 2; }
    // The status bar's access-rights text; empty when not shown.
    std::string pane() {
        auto* label = app->GetMainFrame()->findChild<QLabel*>(QStringLiteral("accessRightsPane"));
        return label && label->isVisibleTo(app->GetMainFrame()) ? label->text().toStdString() : std::string();
    }
    // Activate Access Rights with the node's password, or Change Password from it to "north99", OK
    // pressed; the dialog, open or ended.
    std::unique_ptr<fw::Dialog> sendPassword(bool change) {
        std::unique_ptr<fw::Dialog> dlg;
        if (change) {
            dlg = std::make_unique<CSecPrivChngPasswordDlg>(app->GetModel(), app->GetCommCore(), true);
            dlg->showModeless();
            dlg->setItemText(9206, "pelta77");
            dlg->setItemText(9203, "north99");
            dlg->setItemText(9204, "north99");
            dlg->control<QPushButton>(9205)->click();
        } else {
            dlg = std::make_unique<CSecPrivPasswordDlg>(app->GetModel(), app->GetCommCore(), true);
            dlg->showModeless();
            dlg->setItemText(9202, "pelta77");
            dlg->control<QPushButton>(9207)->click();
        }
        return dlg;
    }
    std::vector<std::string> received() { return link.node().received(); }
    // The rights timeout set to value and sent, as a write that needs the rights.
    long sendTimeout(const char* value) {
        CPrgsCfgActor actor;
        actor.m_pModel = app->GetModel();
        actor.m_pLink = app->GetCommCore();
        item(1262)->SetValueFromString(value);
        item(1262)->SetAsModified();
        actor.AddCfgObject(item(1262), 0);
        CPrgs prgs(false, nullptr);
        prgs.SetActor(&actor);
        return prgs.Send();
    }

    // A write to the near node or to the far node's behind hop 1, as a window's send makes it; the link's
    // result.
    long writeTo(bool far, int value) {
        const std::string inner = "k:6,1,1,1,2,1," + std::to_string(value);
        const std::string command = far ? "k:20,1,1,0," + inner : inner;
        tesktest::ScriptActor actor;
        long linkResult = 0;
        actor.work = [&](CQelProgressInfo&) {
            BYTE answer[256];
            int length = sizeof answer;
            linkResult = app->GetCommCore()->SendMenuCommand(
                far ? 126 : 0, reinterpret_cast<const BYTE*>(command.data()), static_cast<int>(command.size()),
                answer, &length, 0, -1, -1, -1, -1, nullptr, "");
            return 0L;
        };
        CPrgs prgs(false, nullptr);
        prgs.SetActor(&actor);
        prgs.Send();
        return linkResult;
    }
    // The passwords a node was given ("m:10,1,..." on its own, not wrapped for another), each once
    // however often the link repeated it.
    using Given = std::vector<std::string>;
    static Given presented(const sim::SimNode& node) {
        Given given;
        for (const std::string& r : node.received())
            if (r.rfind("m:10,1,", 0) == 0 && std::find(given.begin(), given.end(), r.substr(7)) == given.end())
                given.push_back(r.substr(7));
        return given;
    }

    CSecPrivilegeCore* core = nullptr;
};

TEST_F(Security, CoreAnswersTheLinkFromTheModel) {
    auto* protection = dynamic_cast<CCfgList*>(item(1261));
    ASSERT_NE(protection, nullptr);
    int on = -1;
    for (auto [attribute, expected] : {std::pair{1, 1}, std::pair{2, 0}}) {
        protection->SetFenkAttr(attribute);
        EXPECT_EQ(core->IsNodeProtectionOn(&on), 0);
        EXPECT_EQ(on, expected) << attribute;
    }
    item(1260)->SetValueFromString("abc1234");
    std::string pw;
    EXPECT_EQ(core->GetPassword(pw), 0);
    EXPECT_EQ(pw, "abc1234");
    BYTE* record = nullptr;
    EXPECT_EQ(core->GetPasswordRecord(&record, "x9"), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(record), "m:10,1,x9");
    EXPECT_EQ(core->GetPasswordRecord(&record, std::string("a\rm:11,2", 8)), QEL_E_FAIL);
    EXPECT_EQ(record, nullptr);

    connection().Disconnect();  // no network element: nothing to answer from
    EXPECT_EQ(core->IsNodeProtectionOn(&on), QEL_E_FAIL);
    EXPECT_EQ(core->GetPassword(pw), QEL_E_FAIL);
}

TEST_F(Security, PromptsPastTheLimitAreRefusedUntilTheNodeWindowOpens) {
    std::string pw;
    int prompts = 0;
    tesktest::ModalWatch<CSecPrivPasswordOvraDlg> cancel([&](CSecPrivPasswordOvraDlg& d) {
        ++prompts;
        d.endDialog(fw::IdCancel);
    });
    EXPECT_EQ(core->AskPassword(pw, 1), ovra::RESULT_PRIVILEGE_CLOSE);  // asked on the UI thread itself
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(core->AskPassword(pw, 4), QEL_E_FAIL);
    EXPECT_TRUE(core->ArePromptsRefused());
    EXPECT_EQ(core->AskPassword(pw, 1), QEL_E_FAIL);
    EXPECT_EQ(prompts, 1);
    core->SetNodeWindow(true);
    ui.answerMessage(fw::IdOk);  // a later attempt first says the last password was refused
    EXPECT_EQ(core->AskPassword(pw, 5), ovra::RESULT_PRIVILEGE_CLOSE);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "The node has not accepted this password.");
    EXPECT_FALSE(core->ArePromptsRefused());
    EXPECT_EQ(prompts, 2);
}

// A link thread refused for rights asks through the prompt; once the run it sends for is cancelled,
// before the prompt shows or while it does, the user is asked nothing more and the thread goes on
// without waiting for the UI thread, which may itself be waiting for that run's end.
TEST_F(Security, APromptOfACancelledRunIsAnsweredAtOnceAndNotShown) {
    for (const bool whileShown : {false, true}) {
        SCOPED_TRACE(whileShown ? "cancelled while the prompt shows" : "cancelled before asking");
        std::atomic<bool> goOn{whileShown};
        int prompts = 0;
        bool endedByTest = false;
        tesktest::ModalWatch<CSecPrivPasswordOvraDlg> watch([&](CSecPrivPasswordOvraDlg& d) {
            ++prompts;
            if (!whileShown) {
                d.endDialog(fw::IdCancel);
                return;
            }
            goOn = false;  // the run's Cancel, as a closing window gives it
            // Only ends a hang: the prompt must go by itself long before.
            QTimer::singleShot(30000, &d, [&d, &endedByTest] {
                endedByTest = true;
                d.endDialog(fw::IdCancel);
            });
        });
        auto asked = std::async(std::launch::async, [&] {
            const ovra::CancelScope scope(&goOn);
            std::string pw;
            return core->AskPassword(pw, 1);
        });
        // A prompt shown runs inside this pump, which returns once it has gone.
        EXPECT_TRUE(tesktest::pumpUntil([&] { return asked.wait_for(0s) == std::future_status::ready; }));
        EXPECT_FALSE(endedByTest);
        EXPECT_EQ(prompts, whileShown ? 1 : 0);
        EXPECT_EQ(asked.get(), QEL_E_FAIL);
        EXPECT_FALSE(core->ArePromptsRefused());
    }
}

TEST_F(Security, PromptRefusesAnEmptyPasswordAndNamesTheFarEnd) {
    ui.answerMessage(fw::IdOk);
    CSecPrivPasswordOvraDlg dlg(app->GetModel(), true);
    dlg.showModeless();
    EXPECT_NE(dlg.itemText(9208).find("far-end of this radio hop"), std::string::npos);
    dlg.control<QPushButton>(9207)->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "An empty password is not a valid password. Give a password which is not empty.");
    EXPECT_FALSE(dlg.isFinished());
    dlg.setItemText(9202, "far0077");
    dlg.control<QPushButton>(9207)->click();
    EXPECT_TRUE(dlg.isFinished());
    EXPECT_EQ(dlg.GetTypedPassword(), "far0077");
    // The far end's password is not the near node's.
    std::string pw;
    core->GetPassword(pw);
    EXPECT_EQ(pw, "");
    EXPECT_TRUE(received().empty());  // the prompt sends nothing itself
}

TEST_F(Security, ActivatingRightsSendsThePasswordAndKeepsAskingWhileRefused) {
    CSecPrivPasswordDlg dlg(app->GetModel(), app->GetCommCore(), connected());
    dlg.showModeless();
    ui.answerMessage(fw::IdOk);
    dlg.setItemText(9202, "wrong12");
    dlg.control<QPushButton>(9207)->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "The node has not accepted this password.");
    EXPECT_FALSE(dlg.isFinished());
    std::string pw;
    core->GetPassword(pw);
    EXPECT_EQ(pw, "");  // the refused password is not kept
    dlg.setItemText(9202, "pelta77");
    dlg.control<QPushButton>(9207)->click();
    EXPECT_TRUE(dlg.isFinished());
    EXPECT_TRUE(link.node().hasRights());
    EXPECT_EQ(log.all().find("pelta77"), std::string::npos);
    EXPECT_EQ(log.all().find("wrong12"), std::string::npos);
}

struct ChangeCase {
    const char* name;
    const char* oldPw;
    const char* newPw;
    const char* confirm;
    const char* message;  // empty: the change goes through
};

class ChangePassword : public Security, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangePassword, ChecksThenOpensRightsAndChanges) {
    const ChangeCase c = GetParam();
    CSecPrivChngPasswordDlg dlg(app->GetModel(), app->GetCommCore(), connected());
    dlg.showModeless();
    if (c.message[0]) ui.answerMessage(fw::IdOk);
    dlg.setItemText(9206, c.oldPw);
    dlg.setItemText(9203, c.newPw);
    dlg.setItemText(9204, c.confirm);
    dlg.control<QPushButton>(9205)->click();
    if (c.message[0]) {
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, c.message);
        EXPECT_FALSE(dlg.isFinished());
        // What was typed stays for the user to mend.
        EXPECT_EQ(dlg.itemText(9206), c.oldPw);
        EXPECT_EQ(dlg.itemText(9203), c.newPw);
        EXPECT_EQ(dlg.itemText(9204), c.confirm);
        EXPECT_EQ(link.node().password(), "pelta77");
    } else {
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_TRUE(dlg.isFinished());
        EXPECT_EQ(dlg.result(), fw::IdOk);
        EXPECT_EQ(link.node().password(), c.newPw);
        // The rights lapse: the session presents the new password itself, nobody is asked.
        link.node().setRights(false);
        int prompts = 0;
        tesktest::ModalWatch<CSecPrivPasswordOvraDlg> asked([&](CSecPrivPasswordOvraDlg& d) {
            ++prompts;
            d.reject();
        });
        EXPECT_GE(sendTimeout("700"), 0);
        EXPECT_EQ(prompts, 0);
        EXPECT_EQ(link.node().value("m:10,4,1,0"), "700");
        EXPECT_FALSE(item(1260)->IsModified());
    }
    if (c.newPw[0]) {
        EXPECT_EQ(log.all().find(c.newPw), std::string::npos) << log.all();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangePassword,
    ::testing::Values(
        ChangeCase{"Changed", "pelta77", "north99", "north99", ""},
        ChangeCase{"Empty", "pelta77", "", "",
                   "New password: An empty password is not a valid password. Give a password which "
                   "is not empty."},
        ChangeCase{"TooShort", "pelta77", "north9", "north9",
                   "New password: The new password has to be seven characters long."},
        ChangeCase{"NotConfirmed", "pelta77", "north99", "north98",
                   "Confirm new password: Confirmation of the new password is not correct."},
        ChangeCase{"SameAsOld", "pelta77", "pelta77", "pelta77",
                   "New password: Previously used password can not be used again."},
        ChangeCase{"OldRefused", "wrong12", "north99", "north99",
                   "Old password: The old password has been refused by the node. Without giving the "
                   "correct password you can not change it."}),
    [](const auto& info) { return std::string(info.param.name); });

// The user cancels the password's send to a node that does not answer: the dialog closes and says
// that nothing was done, instead of closing without a word.
TEST_F(Security, ACancelledSendOfAPasswordIsSaid) {
    struct Case {
        const char* name;
        bool change;
        const char* said;
    } cases[] = {
        {"Activate", false, "The access rights were not activated: sending the password to the node was cancelled."},
        {"Change", true, "The password was not changed: sending the old password to the node was cancelled."},
    };
    // Time stands still: the wait on the node ends only by the Cancel.
    clock->clock().setAutoAdvance(false);
    link.node().injectFault("*", sim::Fault::Silence);
    tesktest::ModalWatch<CPrgsDlg> cancel([](CPrgsDlg& d) {
        QPointer<CPrgsDlg> p(&d);
        QTimer::singleShot(0, &d, [p] {
            if (p) p->CancelButton()->click();
        });
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ui.answerMessage(fw::IdOk);
        std::unique_ptr<fw::Dialog> dlg = sendPassword(c.change);
        EXPECT_TRUE(dlg->isFinished());
        EXPECT_EQ(dlg->result(), fw::IdCancel);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, c.said);
    }
    EXPECT_EQ(cancel.count(), 2);
    clock->clock().setAutoAdvance(true);
}

// A node that leaves the password unanswered until the link gives up has refused nothing: the user is
// told it does not answer, not that the password is wrong, and the dialog stays for another try.
TEST_F(Security, APasswordTheNodeLeftUnansweredIsNotCalledRefused) {
    struct Case {
        const char* name;
        bool change;
        const char* said;
    } cases[] = {
        // The password may have reached the node: the message says what the status bar says.
        {"Activate", false,
         "The node does not answer. The access rights are not confirmed: the node did not answer the password."},
        {"Change", true, "The node does not answer. The password was not changed."},
    };
    link.node().injectFault("m:10,1", sim::Fault::Silence);
    int listed = 0;
    tesktest::ModalWatch<CPrgsResultDlg> list([&](CPrgsResultDlg& d) {
        ++listed;
        d.endDialog(fw::IdOk);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ui.answerMessage(fw::IdOk);
        std::unique_ptr<fw::Dialog> dlg = sendPassword(c.change);
        EXPECT_FALSE(dlg->isFinished());
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, c.said);
        EXPECT_EQ(link.node().password(), "pelta77");
        EXPECT_FALSE(item(1260)->IsModified());
        EXPECT_FALSE(item(1263)->IsModified());
    }
    EXPECT_EQ(listed, 0);
}

// Activate Access Rights from the menu: the status bar says what the node did with the password, and a
// password left unanswered is neither active nor not active.
TEST_F(Security, TheAccessRightsPaneFollowsTheNodesAnswerToTheActivatedPassword) {
    const struct Case {
        const char* name;
        sim::Fault fault;
        const char* pane;
    } cases[] = {
        {"Accepted", sim::Fault::None, "Access rights: active"},
        {"Refused", sim::Fault::RefuseRights, "Access rights: not active"},
        {"Unanswered", sim::Fault::Silence, "Access rights: not confirmed (the node did not answer the password)"},
    };
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().setRights(false);
        item(1260)->SetValueFromString("");
        tesk::UpdateAccessRightsPane(*app->GetMainFrame());
        ASSERT_EQ(pane(), "Access rights: not active");
        if (c.fault != sim::Fault::None) link.node().injectFault("m:10,1", c.fault);
        // The password typed and sent; a dialog the send left open is then cancelled.
        tesktest::ModalWatch<CSecPrivPasswordDlg> typed([](CSecPrivPasswordDlg& d) {
            d.setItemText(9202, "pelta77");
            d.control<QPushButton>(9207)->click();
            if (!d.isFinished()) d.endDialog(fw::IdCancel);
        });
        app->GetMainFrame()->Execute(32186);
        link.node().clearFaults();
        EXPECT_EQ(typed.count(), 1);
        EXPECT_EQ(pane(), c.pane);
    }
    ui.onMessage({});
}

// A password command the node refuses for another cause than a wrong password says the node's reason,
// not that the password was wrong; the dialog stays for another try and the node is unchanged.
TEST_F(Security, APasswordRefusedForAnotherCauseSaysTheNodesReason) {
    const struct Case {
        const char* name;
        bool change;
        sim::Fault fault;
        const char* said;
    } cases[] = {
        {"ActivateFunctional", false, sim::Fault::RefuseFunctional,
         "The access rights were not activated: the node refused the password's command (functional error)."},
        {"ActivateIllegal", false, sim::Fault::RefuseIllegal,
         "The access rights were not activated: the node refused the password's command (illegal command)."},
        {"ChangeFunctional", true, sim::Fault::RefuseFunctional,
         "The password was not changed: the node refused the old password's command (functional error)."},
        {"ActivateWrong", false, sim::Fault::RefuseRights, "The node has not accepted this password."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().injectFault("m:10,1", c.fault);
        ui.clear();
        ui.answerMessage(fw::IdOk);
        const std::unique_ptr<fw::Dialog> dlg = sendPassword(c.change);
        EXPECT_FALSE(dlg->isFinished());
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, c.said);
        EXPECT_FALSE(link.node().hasRights());
        EXPECT_EQ(link.node().password(), "pelta77");
        link.node().clearFaults();
    }
}

// A write the node refuses for rights makes the link present the session's password. When that
// password goes unanswered or is refused for another cause, the write fails with that reason: no prompt
// says the node did not accept the password, and the user is not asked for another.
TEST_F(Security, AWritesPasswordTheNodeDidNotRefuseAsWrongFailsWithTheNodesReason) {
    const struct Case {
        const char* name;
        sim::Fault fault;
        const char* reason;
    } cases[] = {
        {"Silent", sim::Fault::Silence, "no answer"},
        {"Functional", sim::Fault::RefuseFunctional, "functional error"},
    };
    int prompts = 0;
    tesktest::ModalWatch<CSecPrivPasswordOvraDlg> prompt([&](CSecPrivPasswordOvraDlg& d) {
        ++prompts;
        d.setItemText(9202, "pelta77");
        d.control<QPushButton>(9207)->click();
    });
    core->SetNodeWindow(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        link.node().setRights(false);
        item(1260)->SetValueFromString("pelta77");  // the session's password, presented when a write needs it
        link.node().injectFault("m:10,1", c.fault);
        CPrgsCfgActor actor;
        actor.m_pModel = app->GetModel();
        actor.m_pLink = app->GetCommCore();
        CCfgObject* timeout = item(1262);
        timeout->SetValueFromString("900");
        timeout->SetAsModified();
        actor.AddCfgObject(timeout, 0);
        CQelProgressInfo sink;
        EXPECT_LT(actor.ActSend(sink), 0);
        ASSERT_EQ(actor.GetCountOfFailedItems(), 1);
        std::string error;
        actor.GetFailureList().front()->GetFenkError(error);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(prompts, 0);
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_NE(link.node().value("m:10,4,1,0").value_or(""), "900");
        link.node().clearFaults();
    }
}

TEST_F(Security, ChangingOfflineLeavesBothItemsForALaterSend) {
    CSecPrivChngPasswordDlg dlg(app->GetModel(), app->GetCommCore(), false);
    dlg.showModeless();
    dlg.setItemText(9206, "pelta77");
    dlg.setItemText(9203, "north99");
    dlg.setItemText(9204, "north99");
    dlg.control<QPushButton>(9205)->click();
    EXPECT_EQ(dlg.result(), fw::IdOk);
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(item(1260)->IsModified());
    EXPECT_TRUE(item(1263)->IsModified());
}

TEST_F(Security, CancellingRightsWritesNearAndFarAndForgetsThePassword) {
    item(1260)->SetValueFromString("pelta77");
    link.node().setRights(true);
    tesk::CancelAccessRights(app->GetModel(), app->GetCommCore(), connected(), nullptr);
    const auto r = received();
    EXPECT_EQ(std::count(r.begin(), r.end(), "m:10,3"), 1);
    EXPECT_FALSE(link.node().hasRights());
    std::string pw;
    core->GetPassword(pw);
    EXPECT_EQ(pw, "");
}

// Activate and Cancel Access Rights say what they did, and the status bar shows whether the rights
// are active.
TEST_F(Security, ActivateAndCancelSayWhatTheyDidAndTheStatusBarFollows) {
    tesktest::ModalWatch<CSecPrivPasswordDlg> activate([](CSecPrivPasswordDlg& d) {
        d.setItemText(9202, "pelta77");
        tesktest::shoot(d, "access-rights.png");
        d.control<QPushButton>(9207)->click();
    });
    ui.answerMessage(fw::IdOk);
    app->GetMainFrame()->runCommand(32186);
    ASSERT_EQ(activate.count(), 1);
    EXPECT_TRUE(link.node().hasRights());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "Access rights to the network element are active. Far-end units need their own password.");
    EXPECT_EQ(pane(), "Access rights: active");
    tesktest::shoot(*app->GetMainFrame(), "access-rights-pane.png");
    {
        // The status bar's own panes make way for it: nothing covers its text.
        QApplication::sendPostedEvents();
        auto* label = app->GetMainFrame()->findChild<QLabel*>(QStringLiteral("accessRightsPane"));
        ASSERT_NE(label, nullptr);
        QWidget* bar = label->parentWidget();
        for (QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w != label && w->isVisibleTo(bar) && !qobject_cast<QSizeGrip*>(w)) {
                EXPECT_FALSE(w->geometry().intersects(label->geometry()))
                    << w->metaObject()->className() << " " << w->objectName().toStdString();
            }
    }
    ui.clear();
    ui.answerMessage(fw::IdOk);
    app->GetMainFrame()->runCommand(32185);
    EXPECT_FALSE(link.node().hasRights());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(
        ui.messages()[0].text,
        "Access rights were cancelled on the network element and its far ends; the password is forgotten.");
    EXPECT_EQ(pane(), "Access rights: not active");
}

// A Cancel Access Rights the node refuses is listed with the node's reason, and the status bar does not
// call the rights ended: the node still grants them.
TEST_F(Security, ARefusedCancelOfTheRightsIsNotShownAsDone) {
    item(1260)->SetValueFromString("pelta77");
    link.node().setRights(true);
    link.node().injectFault("m:10,3", sim::Fault::RefuseFunctional);
    std::vector<std::string> shown;
    tesktest::ModalWatch<CPrgsResultDlg> listed(noteResultList(shown));
    app->GetMainFrame()->runCommand(32185);
    EXPECT_TRUE(link.node().hasRights());
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Vantor Manager encountered a problem sending modifications to the network element.",
                         "Cancel Privileges | functional error"}));
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(pane(), "Access rights: may still be active");
    // Once the node takes it, the rights are ended.
    link.node().clearFaults();
    ui.answerMessage(fw::IdOk);
    app->GetMainFrame()->runCommand(32185);
    EXPECT_FALSE(link.node().hasRights());
    EXPECT_EQ(pane(), "Access rights: not active");
}

struct SettingsCase {
    const char* name;
    int useSecurity;  // the box as the user leaves it
    const char* timeout;
    int answer;  // to "activate security?", 0 when not asked
    bool closes;
    int protectionAfter;  // the item's attribute after OK
    bool protectionModified;
};

class SecuritySettings : public Security, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SecuritySettings, OkChecksAndSendsOnlyWhatChanged) {
    const SettingsCase c = GetParam();
    link.node().setValue("m:10,4,2,0", "2");  // protection off on the node
    link.node().setRights(true);
    CSecPrivSettingsDlg dlg(app->GetModel(), app->GetCommCore(), connected());
    dlg.showModeless();
    EXPECT_EQ(dlg.buttonState(9203), 0);
    EXPECT_EQ(dlg.itemText(9204), "600");
    EXPECT_TRUE(dlg.isItemEnabled(9205));
    if (c.answer) ui.answerMessage(c.answer);
    if (std::string(c.timeout) == "59") ui.answerMessage(fw::IdOk);  // the range message
    dlg.checkButton(9203, c.useSecurity);
    dlg.setItemText(9204, c.timeout);
    link.node().clearReceived();
    dlg.control<QPushButton>(fw::IdOk)->click();
    EXPECT_EQ(dlg.isFinished(), c.closes);
    auto* protection = dynamic_cast<CCfgList*>(item(1261));
    ASSERT_NE(protection, nullptr);
    EXPECT_EQ(protection->GetFenkAttr(), c.protectionAfter);
    EXPECT_EQ(protection->IsModified(), c.protectionModified);
    if (!c.closes) {
        EXPECT_TRUE(received().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecuritySettings,
    ::testing::Values(SettingsCase{"SwitchOnYes", 1, "600", fw::IdYes, true, 1, false},
                      // Declining leaves protection off and unmarked, so no later send switches it on.
                      SettingsCase{"SwitchOnNo", 1, "600", fw::IdNo, false, 2, false},
                      SettingsCase{"TimeoutOnly", 0, "900", 0, true, 2, false},
                      SettingsCase{"TimeoutTooShort", 0, "59", 0, false, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Settings the node did not give show "Not read", not the item's default as if read, and OK sends
// nothing of them unless the user sets a value.
TEST_F(Security, SettingsTheNodeDidNotGiveShowNotReadAndOkSendsOnlyWhatTheUserSet) {
    link.node().setRights(true);  // the node takes the write without asking for a password
    for (const char* typed : {"", "900"}) {
        SCOPED_TRACE(*typed ? "timeout set" : "left as shown");
        link.node().injectFault("*", sim::Fault::Silence);
        int listed = 0;
        tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
            ++listed;
            d.endDialog(fw::IdOk);
        });
        CSecPrivSettingsDlg dlg(app->GetModel(), app->GetCommCore(), connected());
        dlg.showModeless();
        link.node().clearFaults();
        EXPECT_GE(listed, 1) << "the failed read was not said";
        auto* use = dlg.control<QCheckBox>(9203);
        auto* timeout = dlg.control<QLineEdit>(9204);
        ASSERT_TRUE(use && timeout);
        EXPECT_EQ(use->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(timeout->text().toStdString(), "");
        EXPECT_EQ(timeout->placeholderText().toStdString(), "Not read");
        dlg.setItemText(9204, typed);
        link.node().clearReceived();
        dlg.control<QPushButton>(fw::IdOk)->click();
        EXPECT_TRUE(dlg.isFinished());
        EXPECT_FALSE(item(1261)->IsModified());
        std::string value;
        item(1262)->GetValueAsString(value);
        if (*typed) {
            // What the user set reaches the node; protection, still shown not read, is not written.
            EXPECT_EQ(value, typed);
            EXPECT_FALSE(item(1262)->IsModified()) << "the timeout is still marked unsent";
            const auto got = received();
            EXPECT_NE(std::find(got.begin(), got.end(), "m:10,4,1,1,900"), got.end()) << ::testing::PrintToString(got);
            for (const std::string& r : received()) EXPECT_NE(r.rfind("m:10,4,2,1,", 0), 0u) << r;
        } else {
            EXPECT_TRUE(received().empty()) << ::testing::PrintToString(received());
        }
    }
}

// A setting whose write the node never confirmed stays the user's, unsent: opened again, the dialog shows
// it marked so (not as the node's value), and the other setting unmarked.
TEST_F(Security, ASettingTheNodeNeverConfirmedShowsUnsentWhenTheDialogOpensAgain) {
    link.node().setRights(true);
    link.node().injectFault("m:10,4,1,1", sim::Fault::AnswerLost);
    {
        tesktest::ModalWatch<CPrgsResultDlg> listed([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        CSecPrivSettingsDlg dlg(app->GetModel(), app->GetCommCore(), connected());
        dlg.showModeless();
        ASSERT_EQ(dlg.itemText(9204), "600");
        dlg.setItemText(9204, "700");
        dlg.control<QPushButton>(fw::IdOk)->click();
        ASSERT_TRUE(dlg.isFinished());
        EXPECT_EQ(listed.count(), 1);
    }
    link.node().clearFaults();
    ASSERT_TRUE(item(1262)->IsModified());
    CSecPrivSettingsDlg again(app->GetModel(), app->GetCommCore(), connected());
    again.showModeless();
    EXPECT_EQ(again.itemText(9204), "700");
    EXPECT_TRUE(CfgCtrlIsShownUnsent(again.control<QLineEdit>(9204)));
    EXPECT_FALSE(CfgCtrlIsShownUnsent(again.control<QCheckBox>(9203)));
    again.endDialog(fw::IdCancel);
}

// A setting the node refuses to take is listed with the node's reason, and the model keeps the value the
// node holds, not the user's value as if sent: protection stays on for the password prompts, and the
// timeout shows what the node has. Nothing on the node changes.
TEST_F(Security, ARefusedSettingKeepsTheNodesValue) {
    const struct Case {
        const char* name;
        const char* refused;  // the write the node refuses
        int useSecurity;
        const char* timeout;
    } cases[] = {
        {"timeout", "m:10,4,1,1", 1, "700"},
        {"protection off", "m:10,4,2,1", 0, "900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The node's own values, not the program's first ones: protection on, a timeout of 900.
        link.node().setValue("m:10,4,1,0", "900");
        link.node().setRights(true);
        link.node().injectFault(c.refused, sim::Fault::RefuseFunctional);
        std::vector<std::string> shown;
        tesktest::ModalWatch<CPrgsResultDlg> listed(noteResultList(shown));
        CSecPrivSettingsDlg dlg(app->GetModel(), app->GetCommCore(), connected());
        dlg.showModeless();
        ASSERT_EQ(dlg.itemText(9204), "900");
        ASSERT_EQ(dlg.buttonState(9203), 1);
        const auto before = link.node().allValues();
        dlg.checkButton(9203, c.useSecurity);
        dlg.setItemText(9204, c.timeout);
        dlg.control<QPushButton>(fw::IdOk)->click();
        EXPECT_TRUE(dlg.isFinished());
        ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
        EXPECT_NE(shown[1].find("| functional error"), std::string::npos) << shown[1];
        EXPECT_EQ(link.node().allValues(), before);
        EXPECT_TRUE(link.node().isProtected());
        auto* protection = dynamic_cast<CCfgList*>(item(1261));
        ASSERT_NE(protection, nullptr);
        EXPECT_EQ(protection->GetFenkAttr(), 1);
        int on = 0;
        core->IsNodeProtectionOn(&on);
        EXPECT_EQ(on, 1);
        std::string timeout;
        item(1262)->GetValueAsString(timeout);
        EXPECT_EQ(timeout, "900");
        EXPECT_FALSE(item(1261)->IsModified());
        EXPECT_FALSE(item(1262)->IsModified());
        link.node().clearFaults();
    }
}

// Where each progress window was while on screen, taken as it goes (the fake clock gives it no
// time on screen to be polled in).
class ProgressPlaces : public QObject {
public:
    ProgressPlaces() { qApp->installEventFilter(this); }
    ~ProgressPlaces() override { qApp->removeEventFilter(this); }
    std::vector<QPoint> centres;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        fw::acquirePostedMessages();
        if (e->type() == QEvent::Hide)
            if (auto* d = dynamic_cast<CPrgsDlg*>(o)) centres.push_back(d->frameGeometry().center());
        return false;
    }
};

// The settings dialog reads its items while it initialises, before it is on screen: the progress
// window opens centred on the main window, not in the screen's corner.
// A run started after a Cancel waits for the cancelled run's actor. That actor, refused for rights
// after the Cancel, asks the user nothing: the new run is not held by a prompt of a run that is over.
TEST_F(Security, ARunStartedAfterACancelIsNotHeldByThePromptOfTheCancelledRun) {
    int prompts = 0;
    tesktest::ModalWatch<CSecPrivPasswordOvraDlg> watch([&](CSecPrivPasswordOvraDlg& d) {
        ++prompts;
        d.endDialog(fw::IdCancel);
    });
    std::atomic<bool> outerStarted{false}, outerEnded{false}, innerBeforeOuterEnded{false};
    std::atomic<long> asked{0};
    tesktest::ScriptActor outer;
    outer.work = [&](CQelProgressInfo& p) {
        outerStarted = true;
        const auto end = std::chrono::steady_clock::now() + 60s;  // only ends a hang
        while (p.GetContinueFlag() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        // Its command was refused for rights: the link asks as it does for one.
        std::string pw;
        asked = core->AskPassword(pw, 1);
        outerEnded = true;
        return -1L;
    };
    tesktest::ScriptActor inner;
    inner.work = [&](CQelProgressInfo&) {
        innerBeforeOuterEnded = !outerEnded;
        return 4L;
    };
    const auto [outerResult, innerResult] = tesktest::RunNested(outer, outerStarted, inner, true);
    EXPECT_EQ(outerResult, RESULT_CANCELLED);
    EXPECT_EQ(innerResult, 4);
    EXPECT_EQ(inner.refreshes, 1);
    EXPECT_FALSE(innerBeforeOuterEnded);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(asked.load(), QEL_E_FAIL);
}

// The session prompt on a write the node refuses for rights: only a password the node took stays the
// session's, a refused one (stored or typed) is said at the next prompt and never presented again, and
// the status bar follows the rights the prompt gave.
TEST_F(Security, ThePromptKeepsOnlyAPasswordTheNodeTookAndSaysARefusedOne) {
    struct PromptCase {
        const char* name;
        const char* stored;              // the session's password before the write
        std::vector<const char*> typed;  // typed at each prompt; the last prompt is cancelled when empty
        int refusalsSaid;                // "not accepted" messages shown before prompts
        const char* kept;                // the session's password afterwards
        const char* pane;
    };
    const PromptCase cases[] = {
        {"StoredRefusedThenRight", "wrong12", {"pelta77"}, 1, "pelta77", "Access rights: active"},
        {"EmptyThenRight", "", {"pelta77"}, 0, "pelta77", "Access rights: active"},
        {"TypedRefusedThenCancelled", "", {"wrong34", ""}, 1, "", "Access rights: not active"},
        {"StoredAndTypedRefused", "wrong12", {"wrong34", ""}, 2, "", "Access rights: not active"},
        {"EveryPromptRefused", "", {"wrong34", "wrong35", "wrong36"}, 2, "", "Access rights: not active"},
    };
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().setRights(false);
        link.node().clearReceived();
        item(1260)->SetValueFromString(c.stored);
        tesk::UpdateAccessRightsPane(*app->GetMainFrame());
        ui.clear();
        std::size_t prompt = 0;
        {
            tesktest::ModalWatch<CSecPrivPasswordOvraDlg> asked([&](CSecPrivPasswordOvraDlg& d) {
                const char* typed = prompt < c.typed.size() ? c.typed[prompt] : "";
                ++prompt;
                if (!typed[0]) {
                    d.endDialog(fw::IdCancel);
                    return;
                }
                d.setItemText(9202, typed);
                d.control<QPushButton>(9207)->click();
            });
            sendTimeout("700");
        }
        EXPECT_EQ(prompt, c.typed.size());
        const auto said = std::count_if(ui.messages().begin(), ui.messages().end(), [](const auto& m) {
            return m.text == "The node has not accepted this password.";
        });
        EXPECT_EQ(said, c.refusalsSaid);
        std::string kept;
        core->GetPassword(kept);
        EXPECT_EQ(kept, c.kept);
        EXPECT_TRUE(tesktest::pumpUntil([&] { return pane() == c.pane; })) << pane();
        // The next write presents no password the node refused.
        item(1262)->ForgetEdit();
        link.node().setRights(false);
        link.node().clearReceived();
        tesktest::ModalWatch<CSecPrivPasswordOvraDlg> cancel(
            [](CSecPrivPasswordOvraDlg& d) { d.endDialog(fw::IdCancel); });
        sendTimeout("800");
        for (const std::string& r : received())
            for (const char* wrong : {"wrong12", "wrong34", "wrong35", "wrong36"})
                EXPECT_EQ(r.find(wrong), std::string::npos) << r;
        item(1262)->ForgetEdit();
        for (const char* secret : {"pelta77", "wrong12", "wrong34"})
            EXPECT_EQ(log.all().find(secret), std::string::npos) << secret;
    }
    ui.onMessage({});
}

// A far node's password kept for the connection leaves no character in memory once it is dropped (a
// refusal, the end of the connection) or replaced by another.
TEST(KeptPasswordTest, ItsCharactersAreOverwrittenWhenItIsDroppedOrReplaced) {
    const struct Case {
        const char* name;
        bool replaced;
    } cases[] = {{"Dropped", false}, {"Replaced", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A short password is held inside the object: its bytes are all there is to look at.
        alignas(KeptPassword) unsigned char storage[sizeof(KeptPassword)];
        auto* kept = new (storage) KeptPassword;
        const auto holds = [&](const std::string& text) {
            return std::search(std::begin(storage), std::end(storage), text.begin(), text.end()) != std::end(storage);
        };
        *kept = std::string("pelta77");
        ASSERT_EQ(kept->Text(), "pelta77");
        ASSERT_TRUE(holds("pelta77"));
        if (c.replaced) {
            *kept = std::string("x");
            EXPECT_EQ(kept->Text(), "x");
            EXPECT_FALSE(holds("lta77"));
        }
        kept->~KeptPassword();
        EXPECT_FALSE(holds("lta77"));
    }
}

// A password typed at a prompt is the password of the node that asked for it, the near node or the far
// node behind hop 1 (each checks its own): it is presented to that node alone, kept for that node's next
// write, and a refusal forgets that node's alone. It never reaches the log, and a far node's password
// is no part of the model (nothing saves it) nor of the near node's access rights.
TEST_F(Security, APasswordTypedForOneNodeIsPresentedToThatNodeAlone) {
    enum class Answer { Accepted, Refused, Silent };
    const struct Case {
        const char* name;
        bool far;
        Answer answer;
    } cases[] = {
        {"NearAccepted", false, Answer::Accepted}, {"NearRefused", false, Answer::Refused},
        {"NearSilent", false, Answer::Silent},     {"FarAccepted", true, Answer::Accepted},
        {"FarRefused", true, Answer::Refused},     {"FarSilent", true, Answer::Silent},
    };
    sim::SimNode& farNode = link.farNode(1);
    ASSERT_EQ(farNode.value("m:10,4,2,0").value_or(""), "1");
    ASSERT_NE(farNode.password(), link.node().password());
    const auto write = [&](bool far, int value) { return writeTo(far, value); };
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    core->SetNodeWindow(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimNode& target = c.far ? farNode : link.node();
        sim::SimNode& other = c.far ? link.node() : farNode;
        for (sim::SimNode* n : {&link.node(), &farNode}) {
            n->setRights(false);
            n->clearFaults();
            n->clearReceived();
        }
        item(1260)->SetValueFromString("");
        core->ForgetFarPasswords();
        tesk::UpdateAccessRightsPane(*app->GetMainFrame());
        const std::string typed = c.answer == Answer::Refused ? "wrong12" : target.password();
        if (c.answer == Answer::Silent) target.injectFault("m:10,1", sim::Fault::Silence);
        int prompts = 0;
        std::vector<bool> farPrompts;
        // The first prompt gets the typed password, any later one is cancelled.
        tesktest::ModalWatch<CSecPrivPasswordOvraDlg> asked([&](CSecPrivPasswordOvraDlg& d) {
            farPrompts.push_back(d.itemText(9208) == tesk::PrgsStr(9210));
            if (prompts++ > 0) {
                d.endDialog(fw::IdCancel);
                return;
            }
            d.setItemText(9202, typed);
            d.control<QPushButton>(9207)->click();
        });
        const base::Result first = write(c.far, 31);
        EXPECT_EQ(first, c.answer == Answer::Accepted  ? ovra::kDone
                         : c.answer == Answer::Refused ? ovra::kMissingRights
                                                       : ovra::kTimeout);
        EXPECT_EQ(prompts, c.answer == Answer::Refused ? 2 : 1);
        EXPECT_EQ(farPrompts, std::vector<bool>(static_cast<std::size_t>(prompts), c.far));
        EXPECT_EQ(presented(target), Given{typed});
        EXPECT_EQ(presented(other), Given{});
        EXPECT_EQ(target.hasRights(), c.answer == Answer::Accepted);
        // A far node's password is no near password: not in the model, no near rights said.
        std::string nearPassword;
        core->GetPassword(nearPassword);
        EXPECT_EQ(nearPassword, !c.far && c.answer != Answer::Refused ? typed : "");
        // A near password left unanswered may have given the rights: neither active nor not.
        const std::string shown = !c.far && c.answer == Answer::Accepted ? "Access rights: active"
                                  : !c.far && c.answer == Answer::Silent
                                      ? "Access rights: not confirmed (the node did not answer the password)"
                                      : "Access rights: not active";
        EXPECT_TRUE(tesktest::pumpUntil([&] { return pane() == shown; })) << pane();

        // The other node's write presents nothing typed for this one: it asks for its own.
        target.clearFaults();
        for (sim::SimNode* n : {&link.node(), &farNode}) n->clearReceived();
        prompts = 1;  // every prompt from now on is cancelled
        farPrompts.clear();
        write(!c.far, 32);
        EXPECT_EQ(presented(link.node()), Given{});
        EXPECT_EQ(presented(farNode), Given{});
        EXPECT_EQ(farPrompts, std::vector<bool>{!c.far});

        // The same node's next write presents its password again unless the node refused it.
        target.setRights(false);
        farPrompts.clear();
        const base::Result again = write(c.far, 33);
        EXPECT_EQ(presented(target), c.answer == Answer::Refused ? Given{} : Given{typed});
        EXPECT_EQ(presented(other), Given{});
        EXPECT_EQ(again, c.answer == Answer::Refused ? ovra::kMissingRights : ovra::kDone);
        EXPECT_EQ(farPrompts.size(), c.answer == Answer::Refused ? 1u : 0u);
        for (const char* secret : {"pelta77", "far0077", "wrong12"})
            EXPECT_EQ(log.all().find(secret), std::string::npos) << secret;
    }
    ui.onMessage({});
}

// A far node's password is kept for the connection only: cancelling the access rights forgets it, and so
// does the end of the connection, so the far node's next write asks for it again.
TEST_F(Security, AFarNodesPasswordIsForgottenWithItsRightsAndItsConnection) {
    const struct Road {
        const char* name;
        std::function<void()> run;
    } roads[] = {
        {"CancelAccessRights",
         [&] { tesk::CancelAccessRights(app->GetModel(), app->GetCommCore(), true, nullptr); }},
        {"Reconnect",
         [&] {
             connection().Disconnect();
             ASSERT_TRUE(connection().Connect());
         }},
    };
    sim::SimNode& farNode = link.farNode(1);
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    core->SetNodeWindow(true);
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        farNode.setRights(false);
        int prompts = 0;
        tesktest::ModalWatch<CSecPrivPasswordOvraDlg> asked([&](CSecPrivPasswordOvraDlg& d) {
            if (prompts++ > 0) {
                d.endDialog(fw::IdCancel);
                return;
            }
            d.setItemText(9202, farNode.password());
            d.control<QPushButton>(9207)->click();
        });
        EXPECT_EQ(writeTo(true, 41), ovra::kDone);
        EXPECT_EQ(prompts, 1);
        road.run();
        ASSERT_TRUE(connected());
        farNode.setRights(false);
        farNode.clearReceived();
        EXPECT_EQ(writeTo(true, 42), ovra::kMissingRights);
        EXPECT_EQ(prompts, 2);
        EXPECT_EQ(presented(farNode), Given{});
    }
    ui.onMessage({});
}

TEST_F(Security, SettingsProgressWindowOpensCentredOnTheMainWindow) {
    CapwFrameWnd* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    frame->setGeometry(100, 80, 500, 400);  // inside the offscreen screen (800x600)
    frame->show();
    QApplication::processEvents();
    ProgressPlaces places;
    CSecPrivSettingsDlg dlg(app->GetModel(), app->GetCommCore(), connected(), frame);
    dlg.showModeless();
    ASSERT_EQ(places.centres.size(), 1u);
    EXPECT_LE((places.centres[0] - frame->frameGeometry().center()).manhattanLength(), 8);
    dlg.endDialog(fw::IdCancel);
}

}  // namespace

namespace {

TEST_F(Security, RefusedPasswordWritesKeepThePasswordsOutOfFailuresAndLog) {
    CPrgsCfgActor actor;
    actor.m_pModel = app->GetModel();
    actor.m_pLink = app->GetCommCore();
    link.node().setRights(true);
    link.node().injectFault("m:10,4,3", sim::Fault::RefuseFunctional);
    link.node().injectFault("m:10,1", sim::Fault::RefuseFunctional);
    for (auto [id, secret] : {std::pair{1263u, "north99"}, std::pair{1260u, "pelta77"}}) {
        CCfgObject* i = item(id);
        i->SetValueFromString(secret);
        i->SetAsModified();
        actor.AddCfgObject(i, 0);
    }
    CQelProgressInfo sink;
    EXPECT_EQ(actor.ActSend(sink), QEL_E_FAIL);
    ASSERT_EQ(actor.GetCountOfFailedItems(), 2);
    for (const auto& failure : actor.GetFailureList()) {
        std::string command, error;
        failure->GetCommand(command);
        failure->GetFenkError(error);
        for (const char* secret : {"north99", "pelta77"}) {
            EXPECT_EQ(command.find(secret), std::string::npos) << command;
            EXPECT_EQ(error.find(secret), std::string::npos) << error;
        }
    }
    for (const char* secret : {"north99", "pelta77"}) EXPECT_EQ(log.all().find(secret), std::string::npos);
}

}  // namespace

namespace {

// A node with a far node behind each of its four hops.
class SecurityFarHops : public tesktest::ConnectFlow {
protected:
    SecurityFarHops() : ConnectFlow("far_hops") {}
};

TEST_F(SecurityFarHops, CancellingRightsReachesTheFarEndOfEveryHop) {
    ASSERT_TRUE(start({"kestrix", "-sobriquet", link.nodeName()}));
    ASSERT_EQ(app->GetConnectionState(), 2);
    link.node().clearReceived();
    tesk::CancelAccessRights(app->GetModel(), app->GetCommCore(), true, nullptr);
    int near = 0;
    std::vector<std::string> far;
    for (const std::string& t : link.node().received()) {
        if (t == "m:10,3")
            ++near;
        else if (t.find("m:10,3") != std::string::npos)
            far.push_back(t);
    }
    EXPECT_EQ(near, 1);
    ASSERT_EQ(far.size(), 4u) << ::testing::PrintToString(link.node().received());
    for (int hop = 1; hop <= 4; ++hop) {
        const std::string wrapped = "k:20,1," + std::to_string(hop) + ",";
        EXPECT_TRUE(std::any_of(far.begin(), far.end(), [&](const std::string& t) { return t.rfind(wrapped, 0) == 0; }))
            << hop << " " << ::testing::PrintToString(far);
    }
}

}  // namespace

namespace {
class SecurityOffline : public tesktest::ConnectFlow {
protected:
    SecurityOffline() : ConnectFlow("pelta_single") {}
};
}  // namespace

// A node file that lacks the privilege timeout (the node refused its read when the file was saved): the
// settings dialog offline shows it not read, not the program's 600 s; OK leaves it out of the file
// unless the user typed one, which is then the file's, unsent.
TEST_F(SecurityOffline, ATimeoutTheFileLacksShowsNotReadAndOkKeepsItOutUnlessTyped) {
    installSessionRoads();
    ASSERT_TRUE(start());
    link.node().setValue("m:10,4,1,0", "900");
    link.node().injectFault("m:10,4,1,0", sim::Fault::RefuseIllegal);
    ui.onMessage([](const fw::MessageRequest& r) {
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
    });
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ASSERT_TRUE(connection().Connect());
    const std::string file = ::testing::TempDir() + "h96-security-offline" + std::to_string(::getpid()) + ".nod";
    saveAsAndReopen(file);
    std::remove(file.c_str());
    ASSERT_EQ(app->GetConnectionState(), 1);
    CCfgObject* timeout = CQelNe::SeekCfgObject(app->GetModel(), 0, 1262, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(timeout, nullptr);
    ASSERT_TRUE(timeout->HoldsNoNodeValue());
    for (const char* typed : {"", "1200"}) {
        SCOPED_TRACE(*typed ? "timeout typed" : "left as shown");
        CSecPrivSettingsDlg dlg(app->GetModel(), app->GetCommCore(), false);
        dlg.showModeless();
        auto* box = dlg.control<QLineEdit>(9204);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), "");
        EXPECT_EQ(box->placeholderText().toStdString(), "Not read");
        dlg.setItemText(9204, typed);
        dlg.control<QPushButton>(fw::IdOk)->click();
        EXPECT_TRUE(dlg.isFinished());
        if (*typed) {
            std::string value;
            timeout->GetValueAsString(value);
            EXPECT_EQ(value, typed);
            EXPECT_TRUE(timeout->IsModified());
            EXPECT_FALSE(timeout->HoldsNoNodeValue());
        } else {
            EXPECT_FALSE(timeout->IsModified());
            EXPECT_TRUE(timeout->HoldsNoNodeValue());
        }
    }
}
