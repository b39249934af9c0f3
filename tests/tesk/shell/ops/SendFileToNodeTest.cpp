/*
 * Checks the retry loop of CSendFileToNodeRun without a node or real windows. A derived class
 * overrides the steps the loop calls, feeding it prepared attempt results and logging what it does
 * in response, while ScriptedInteraction supplies the message-box answers and keeps the messages
 * shown. Each table row pairs a sequence of attempt results and answers with the expected actions,
 * messages, icons and final result. One parameterised test replays the rows, and a separate test
 * follows the password from one attempt to the next.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "CfgItems/QelResults.h"
#include "node-settings/RestartPages.h"
#include "shell/app/TeskApp.h"
#include "shell/ops/OpsStrings.h"
#include "shell/ops/SendFileToNode.h"
#include "support/qt/ScriptedInteraction.h"
#include "ui/Interaction.h"

namespace {

constexpr long kOk = 0;
// Serves both as an attempt's result and as a reset's result. As an attempt it has no dialogue of
// its own, so the loop reports it and ends.
constexpr long kFailed = QEL_RESULT(0x82100804u);

// The loop with every node and window step scripted: attempts answer from a queue, and each action is
// written down.
class ScriptedRun : public CSendFileToNodeRun {
public:
    ScriptedRun(CTeskApp& app, std::vector<Attempt> attempts) : CSendFileToNodeRun(nullptr, app) {
        for (auto& a : attempts) m_attempts.push_back(a);
    }
    std::vector<std::string> actions;
    std::vector<std::string> passwords;  // presented, per attempt
    // These three settings are read when the loop reaches the matching step, so they must be set
    // before Run is called.
    long resetResult = 0;
    bool sheetOk = true;
    bool passwordOk = true;

protected:
    Attempt SendOnce(const std::string& password) override {
        // Logged before the queue is checked, so an attempt beyond the script still shows up in
        // the list.
        passwords.push_back(password);
        if (m_attempts.empty()) {
            // ADD_FAILURE marks the test failed but does not stop it, so a result must still be
            // returned. kFailed is one that ends the loop instead of asking for another attempt.
            ADD_FAILURE() << "an attempt more than scripted";
            return Attempt{kFailed};
        }
        Attempt a = m_attempts.front();
        m_attempts.pop_front();
        return a;
    }
    long ResetActiveUnit() override {
        actions.push_back("reset");
        return resetResult;
    }
    void ShowComparison(const std::string& report) override { actions.push_back("compare:" + report); }
    bool OpenPortSheet(long code) override {
        // Any code other than the Fenk one is logged as the lmp page.
        actions.push_back(code == tesk::kSendFileFenkPortDiffers ? "fenk page" : "lmp page");
        return sheetOk;
    }
    bool OpenRadioSheet(int unit, const std::string& title) override {
        actions.push_back("radio page " + std::to_string(unit) + " " + title);
        return sheetOk;
    }
    bool AskPassword(std::string& password) override {
        actions.push_back("password");
        // Filled in even when passwordOk is false, so a cancelled prompt also leaves text behind.
        // The loop has to go by the return value.
        password = "s3cret";
        return passwordOk;
    }
    void ShowSendFailure(long, int messageId) override { actions.push_back("failures " + std::to_string(messageId)); }
    void PutBackNextMode() override { actions.push_back("put back"); }

private:
    std::deque<Attempt> m_attempts;
};

using Attempt = CSendFileToNodeRun::Attempt;

// Rows fill this by position, so the field order matters. The last three fields have defaults; a
// row that sets only resetResult must still spell out the two flags before it.
struct SendCase {
    const char* name;
    std::vector<Attempt> attempts;
    std::vector<int> answers;  // message-box answers, in order
    std::vector<std::string> actions;
    std::vector<unsigned> messages;  // string ids of the messages shown, in order
    std::vector<unsigned> icons;     // their icons
    long result;
    bool sheetOk = true;
    bool passwordOk = true;
    long resetResult = 0;
};

std::string messageText(unsigned id) {
    return tesk::OpsStr(id);
}

class SendFileLoop : public ::testing::TestWithParam<SendCase> {
protected:
    CTeskApp app;
    // Never passed to the run, yet it answers and records the run's messages, so it must exist
    // before Run is called.
    fw::test::ScriptedInteraction ui;
};

TEST_P(SendFileLoop, EachAnswerTakesItsActionAndTheLoopEnds) {
    const SendCase& c = GetParam();
    for (int a : c.answers) ui.answerMessage(a);
    ScriptedRun run(app, c.attempts);
    run.sheetOk = c.sheetOk;
    run.passwordOk = c.passwordOk;
    run.resetResult = c.resetResult;
    EXPECT_EQ(run.Run(), c.result);
    EXPECT_EQ(run.actions, c.actions);
    // Fatal on a mismatch, because the loop below indexes both lists. The icons list is not
    // checked for length, so each row needs one icon per message.
    ASSERT_EQ(ui.messages().size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
        // Id 0 means the text is not compared; the icon still is. ResetCapped uses this.
        if (c.messages[i]) {
            EXPECT_EQ(ui.messages()[i].text, messageText(c.messages[i])) << i;
        }
        EXPECT_EQ(ui.messages()[i].flags & fw::kIconMask, c.icons[i]) << i;
    }
    // Catches a loop that stops before using up its script. One that runs too long is already
    // caught in SendOnce.
    EXPECT_EQ(run.GetAttemptCount(), static_cast<int>(c.attempts.size()));
}

const Attempt ok{kOk};
const Attempt opModes{tesk::kSendFileOpModesDiffer};
// The outcome depends on the reset. With 0 the file is sent again; with kFailed the loop ends and
// nothing is put back; with the declined, not started, missing rights or QEL_E_FAIL results the
// next mode is put back. In all the ending cases Run returns this code, not the reset's.
const Attempt resetIu{tesk::kSendFileResetActiveUnit};
const Attempt fenk{tesk::kSendFileFenkPortDiffers, "FENK REPORT"};
const Attempt lmp{tesk::kSendFileLmpDiffers, "LMP REPORT"};
const Attempt noPassword{tesk::kSendFileNoPassword};
const Attempt badPassword{tesk::kSendFileBadPassword};
// Shares its code with plugin below, but only this one leads to a comparison and a settings page.
// The 16 arrives as the unit, and the two names are joined into the title "OU A Settings -
// ZentriVantor".
const Attempt radio{QEL_E_HW_INCOMPATIBLE, "HW REPORT", 2, 16, "OU A", "ZentriVantor"};
const Attempt plugin{QEL_E_HW_INCOMPATIBLE, "HW REPORT", 7, 13, "TV", "TV"};
const Attempt structure{QEL_E_EQ_STRUCTURE_DIFFERS, "EQ REPORT"};
const Attempt failed{kFailed};

constexpr unsigned Q = fw::kIconQuestion, X = fw::kIconExclamation, E = fw::kIconError;

// Actions and messages are kept in separate lists, so a row fixes the order within each but not
// between them. ResetCapped needs four attempts for three resets: the fourth request brings the
// error message instead of another reset.
INSTANTIATE_TEST_SUITE_P(
    Results, SendFileLoop,
    ::testing::Values(
        SendCase{"Success", {ok}, {}, {}, {}, {}, kOk},
        SendCase{"OpModesYes", {opModes, ok}, {fw::IdYes}, {}, {248}, {Q}, kOk},
        SendCase{"OpModesNo", {opModes}, {fw::IdNo}, {}, {248}, {Q}, tesk::kSendFileOpModesDiffer},
        SendCase{"ResetThenRetry", {resetIu, ok}, {}, {"reset"}, {}, {}, kOk},
        SendCase{"ResetFails", {resetIu}, {}, {"reset"}, {}, {}, tesk::kSendFileResetActiveUnit, true, true, kFailed},
        // A restart not made: the node's next mode, which the send replaced, goes back.
        SendCase{"ResetDeclined", {resetIu}, {}, {"reset", "put back"}, {}, {}, tesk::kSendFileResetActiveUnit, true,
                 true, tesk::kUnitRestartDeclined},
        SendCase{"ResetNotStarted", {resetIu}, {}, {"reset", "put back"}, {}, {}, tesk::kSendFileResetActiveUnit,
                 true, true, tesk::kUnitRestartNotStarted},
        SendCase{"ResetRefused", {resetIu}, {}, {"reset", "put back"}, {}, {}, tesk::kSendFileResetActiveUnit, true,
                 true, QEL_E_CFG_MISSING_RIGHTS},
        SendCase{"ResetNoActiveUnit", {resetIu}, {}, {"reset", "put back"}, {}, {}, tesk::kSendFileResetActiveUnit,
                 true, true, QEL_E_FAIL},
        // The node keeps asking for a reset: three resets, then the user is told and the loop ends.
        SendCase{"ResetCapped",
             {resetIu, resetIu, resetIu, resetIu},
             {fw::IdOk},
             {"reset", "reset", "reset"},
             {0},
             {E},
             tesk::kSendFileResetActiveUnit},
        SendCase{"FenkPortYesOk", {fenk, ok}, {fw::IdYes}, {"compare:FENK REPORT", "fenk page"}, {110}, {Q}, kOk},
        SendCase{"LmpYesCancel",
             {lmp},
             {fw::IdYes},
             {"compare:LMP REPORT", "lmp page"},
             {110},
             {Q},
             tesk::kSendFileLmpDiffers,
             false},
        SendCase{"LmpNo", {lmp}, {fw::IdNo}, {"compare:LMP REPORT"}, {110}, {Q}, tesk::kSendFileLmpDiffers},
        SendCase{"NoPasswordOk", {noPassword, ok}, {}, {"password"}, {}, {}, kOk},
        SendCase{"NoPasswordCancel", {noPassword}, {}, {"password"}, {}, {}, tesk::kSendFileNoPassword, true, false},
        SendCase{"BadPassword", {badPassword, ok}, {fw::IdOk}, {"password"}, {176}, {X}, kOk},
        SendCase{"RadioYesOk",
             {radio, ok},
             {fw::IdYes},
             {"compare:HW REPORT", "radio page 16 OU A Settings - ZentriVantor"},
             {110},
             {Q},
             kOk},
        SendCase{"OtherUnitKind", {plugin}, {fw::IdOk}, {}, {167}, {X}, QEL_E_HW_INCOMPATIBLE},
        SendCase{"StructureDiffers", {structure}, {fw::IdOk}, {"compare:EQ REPORT"}, {167}, {E}, QEL_E_EQ_STRUCTURE_DIFFERS},
        SendCase{"OtherFailure", {failed}, {}, {"failures 177"}, {}, {}, kFailed}),
    [](const ::testing::TestParamInfo<SendCase>& i) { return std::string(i.param.name); });

TEST(SendFileLoopPassword, TheTypedPasswordIsPresentedNextAndTheFileHasNone) {
    CTeskApp app;
    fw::test::ScriptedInteraction ui;
    ui.answerMessage(fw::IdOk);  // "not correct"
    // The prompt opens twice, once after each password result, and the script types the same text
    // both times. That gives three attempts: the first with an empty password, the next two with
    // the typed one.
    ScriptedRun run(app, {noPassword, badPassword, ok});
    EXPECT_EQ(run.Run(), kOk);
    // Nothing is presented before the user typed a password.
    EXPECT_EQ(run.passwords, (std::vector<std::string>{"", "s3cret", "s3cret"}));
}

}  // namespace
