/*
 * Checks how a COvraCore deals with missing rights, what it lets into its log and how it shares
 * one link between threads. The tests send commands through send() to a simulated node and then
 * compare the returned code with the node's own state. For rights, ScriptedPrivilege plays the
 * user: the core calls it while a command is under way, and its counters show which prompts
 * appeared. For the log, Recorder collects text through a sink, while FakeWindow takes one message
 * at a time and needs MsgLogged before the next one comes. The last tests run send() on worker
 * threads against a single core.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "ovra/LogMask.h"
#include "ovra/OvraCore.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace {

using testsupport::SimLink;

// len goes in as the size of buf and comes back as the length of the answer. The answer is copied
// whatever the result was, so a caller has to look at the returned code as well. The copy goes by
// length and not by a closing zero, so binary answers survive it.
base::Result send(COvraCore& core, const std::string& cmd, std::string* answer = nullptr, int unit = 0) {
    BYTE buf[4096];
    int len = sizeof buf;
    const base::Result r =
        core.SendMenuCommand(unit, reinterpret_cast<const BYTE*>(cmd.data()), static_cast<int>(cmd.size()),
                             buf, &len, 0, -1, -1, -1, -1, nullptr, "");
    if (answer) answer->assign(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    return r;
}

// Answers from a script: the stored password, then the typed ones in order.
class ScriptedPrivilege : public COvraPrivilegeInterface {
public:
    std::string stored;
    std::vector<std::string> typed;
    bool closeAfterTyped = false;
    int asked = 0;
    std::vector<int> promptModes;
    std::vector<int> attempts;
    // The two hooks run inside the core's call, before the password is handed over. A test uses
    // them to cancel or to reset at exactly that moment of a running command.
    std::function<void()> onAsk;
    std::function<void()> onGetPassword;

    base::Result IsNodeProtectionOn(int* on) override {
        *on = 1;
        return 0;
    }
    base::Result GetPassword(CString& password) override {
        if (onGetPassword) onGetPassword();
        password = stored;
        return 0;
    }
    base::Result GetPasswordRecord(BYTE** record, const CString& password) override {
        // The caller gets a pointer into m_record, so the record holds until the next call or the
        // end of this object. The password "bad1" gives "m:10,1,bad1".
        m_record = "m:10,1," + password;
        *record = reinterpret_cast<BYTE*>(m_record.data());
        return 0;
    }
    // Counts the call first and then picks the password by that count. With two typed entries,
    // calls 1 and 2 return typed[0] and typed[1], and call 3 ends the prompt with a close or a
    // failure. With no entries the first call already ends it. RESULT_PRIVILEGE_RETRY tells the
    // core to try the password just filled in.
    base::Result AskPassword(CString& password, int attempt) override {
        ++asked;
        attempts.push_back(attempt);
        if (onAsk) onAsk();
        if (static_cast<std::size_t>(asked) > typed.size()) {
            return closeAfterTyped ? ovra::RESULT_PRIVILEGE_CLOSE : base::kBadArgument;
        }
        password = typed[static_cast<std::size_t>(asked - 1)];
        return ovra::RESULT_PRIVILEGE_RETRY;
    }
    bool IsPromptEnabled() override { return true; }
    void SetPromptMode(int far) override { promptModes.push_back(far); }

private:
    std::string m_record;
};

// Both methods take the lock and text() returns a copy, so a test may read the log while another
// thread is still writing to it.
class Recorder : public ovra::LogSink {
public:
    void logged(const std::string& text) override {
        std::lock_guard<std::mutex> g(m);
        all += text;
    }
    std::string text() {
        std::lock_guard<std::mutex> g(m);
        return all;
    }

private:
    std::mutex m;
    std::string all;
};

// These commands read with a last field of 0 and write with 1 followed by the value. The refused
// write of 5 must therefore leave the 17 that the read shows.
TEST(Privilege, ProtectedWriteWithoutRightsAndWithoutInterfaceIsRefused) {
    SimLink link("pelta_protected");
    EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,5"), ovra::kMissingRights);
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "17");
    // Reads need no rights.
    std::string a;
    EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,0", &a), base::kOk);
    EXPECT_EQ(a, "17");
}

TEST(Privilege, StoredPasswordIsPresentedAndTheCommandRepeated) {
    SimLink link("pelta_protected");
    ScriptedPrivilege p;
    p.stored = link.node().password();
    link.core().AttachPrivilegeInterface(&p);
    EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,5"), ovra::kDone);
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "5");
    EXPECT_TRUE(link.node().hasRights());
    // No prompt may appear when the stored password is enough.
    EXPECT_EQ(p.asked, 0);
}

// The stored password is tried before any prompt. In the first half it fails, "bad1" fails as
// well, and the second prompt brings the right one, so asked is 2. In the second half four wrong
// passwords are ready, but the attempts stop at 1, 2, 3 and the fourth is not asked for.
TEST(Privilege, WrongPasswordsAskAgainUpToTheLimit) {
    SimLink link("pelta_protected");
    ScriptedPrivilege p;
    p.stored = "wrong";
    p.typed = {"bad1", link.node().password()};
    link.core().AttachPrivilegeInterface(&p);
    EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,6"), ovra::kDone);
    EXPECT_EQ(p.asked, 2);
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "6");

    SimLink other("pelta_protected");
    ScriptedPrivilege never;
    never.typed = {"a", "b", "c", "d"};
    other.core().AttachPrivilegeInterface(&never);
    EXPECT_EQ(send(other.core(), "k:6,1,1,1,2,1,6"), ovra::kMissingRights);
    EXPECT_EQ(never.attempts, (std::vector<int>{1, 2, 3}));
}

// Only the node's '!' to the password says the password was wrong. A password the node did not answer,
// was too busy for or refused for another cause ends the command with that reason: no prompt follows
// as if the password were wrong, and the next command presents it again.
TEST(Privilege, APasswordTheNodeDidNotRefuseAsWrongEndsTheCommandWithTheNodesReason) {
    struct Case {
        sim::Fault fault;
        base::Result result;
    };
    for (const Case& c : {Case{sim::Fault::Silence, ovra::kTimeout},
                          Case{sim::Fault::RefuseFunctional, ovra::kFunctionalError},
                          Case{sim::Fault::RefuseIllegal, ovra::kIllegalCommand},
                          Case{sim::Fault::Busy, ovra::kNodeBusy}}) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        testsupport::ScopedFakeClock clock;
        SimLink link("pelta_protected");
        ScriptedPrivilege p;
        p.stored = link.node().password();
        // The right password waits at the prompt on purpose: a prompt shown by mistake would let
        // the write succeed, and both the result and the count would give it away.
        p.typed = {link.node().password()};
        link.core().AttachPrivilegeInterface(&p);
        // The fault sits on the password command and not on the write. The write still gets its
        // refusal for rights first, and the trouble starts when the password is presented.
        link.node().injectFault("m:10,1", c.fault);
        EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,6"), c.result);
        EXPECT_EQ(p.asked, 0);
        EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "17");
        link.node().clearFaults();
        // With the fault gone the same write succeeds from the stored password alone, so the
        // earlier failure has not marked that password as wrong.
        EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,6"), ovra::kDone);
        EXPECT_EQ(p.asked, 0);
        EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "6");
    }
}

// No password is typed, so the first prompt closes at once. The second command is refused without
// a prompt and asked stays 1. After the reset the third command prompts again, and its attempt
// counts from 1, which gives {1, 1} and not {1, 2}.
TEST(Privilege, CloseAtThePromptSetsTheStatusWordUntilReset) {
    SimLink link("pelta_protected");
    ScriptedPrivilege p;
    p.closeAfterTyped = true;
    link.core().AttachPrivilegeInterface(&p);
    EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,6"), ovra::kMissingRights);
    EXPECT_TRUE(link.core().GetCloseConnectionFlag());
    EXPECT_NE(link.core().m_lStatus.load(), 0);
    // A refused prompt is not repeated until the program resets the handler.
    EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,6"), ovra::kMissingRights);
    EXPECT_EQ(p.asked, 1);
    link.core().ResetPrivilegeFaultHandler();
    EXPECT_EQ(link.core().m_lStatus.load(), 0);
    EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,6"), ovra::kMissingRights);
    EXPECT_EQ(p.attempts, (std::vector<int>{1, 1}));
}

// A command cancelled after the node refused it for rights asks the user nothing more (a run started
// after the Cancel may be waiting for it), its refusal stands, and a prompt the cancel ended is no
// refusal of the user's: the next command asks again.
TEST(Privilege, ACancelledCommandAsksNothingAndLaterCommandsStillMay) {
    struct Case {
        const char* when;
        bool duringThePrompt;
        int asked;  // prompts the cancelled command showed
    };
    for (const Case& c : {Case{"before the prompt", false, 0}, Case{"during the prompt", true, 1}}) {
        SCOPED_TRACE(c.when);
        SimLink link("pelta_protected");
        ScriptedPrivilege p;
        // The flag is declared outside the scope that points to it, so it outlives every look the
        // core takes at it during the command.
        std::atomic<bool> goOn{true};
        // The program's prompt answers a failure once the run it was for is cancelled.
        (c.duringThePrompt ? p.onAsk : p.onGetPassword) = [&] { goOn = false; };
        link.core().AttachPrivilegeInterface(&p);
        {
            // The scope covers this one command. goOn is still false when the next command runs
            // outside it, which shows that a cancel does not outlast its scope.
            const ovra::CancelScope scope(&goOn);
            EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,6"), ovra::kMissingRights);
        }
        EXPECT_EQ(p.asked, c.asked);
        EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "17");
        // The hooks are taken off so that the second command meets a plain prompt. That prompt has
        // no typed password and fails, hence the refusal again and exactly one more prompt than
        // before: 1 in the first case, 2 in the second.
        p.onAsk = p.onGetPassword = nullptr;
        EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,6"), ovra::kMissingRights);
        EXPECT_EQ(p.asked, c.asked + 1);
    }
}

// The second command shows that the closed prompt still holds, with asked at 1. Connecting again
// clears the flag without a call to ResetPrivilegeFaultHandler, and the next command brings the
// count to 2.
TEST(Privilege, ANewConnectionAsksAgainAfterARefusedPrompt) {
    SimLink link("pelta_protected");
    ScriptedPrivilege p;
    p.closeAfterTyped = true;
    link.core().AttachPrivilegeInterface(&p);
    EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,6"), ovra::kMissingRights);
    EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,6"), ovra::kMissingRights);
    EXPECT_EQ(p.asked, 1);
    CString address = link.nodeName();
    ASSERT_GE(link.core().ConnectToNode(address, nullptr), 0);
    EXPECT_FALSE(link.core().GetCloseConnectionFlag());
    EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,6"), ovra::kMissingRights);
    EXPECT_EQ(p.asked, 2);
}

TEST(Privilege, OtherThreadsMayResetWhileAPromptIsOpen) {
    SimLink link("pelta_protected");
    ScriptedPrivilege p;
    p.typed = {link.node().password()};
    // The prompt waits for another thread (the UI) that resets the handler meanwhile.
    p.onAsk = [&] {
        std::thread ui([&] { link.core().ResetPrivilegeFaultHandler(); });
        // The join keeps the prompt open until the reset has returned. If the core held a lock
        // across AskPassword that the reset also needs, neither thread could go on and the test
        // would hang here.
        ui.join();
    };
    link.core().AttachPrivilegeInterface(&p);
    EXPECT_EQ(send(link.core(), "k:6,1,1,1,2,1,9"), ovra::kDone);
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0").value_or(""), "9");
}

// The write travels inside a k:20 command, and the password that opens it is the far node's.
// Rights must appear there and not on the near node, and the prompt must have been switched once,
// to mode 1, before the user was asked.
TEST(Privilege, FarEndRightsGoToTheFarNode) {
    SimLink link("pelta_protected");
    ScriptedPrivilege p;
    p.typed = {link.farNode(1).password()};
    link.core().AttachPrivilegeInterface(&p);
    EXPECT_EQ(send(link.core(), "k:20,1,1,0,k:6,1,1,1,2,1,8", nullptr, 126), ovra::kDone);
    EXPECT_TRUE(link.farNode(1).hasRights());
    EXPECT_FALSE(link.node().hasRights());
    ASSERT_EQ(p.promptModes.size(), 1u);
    EXPECT_EQ(p.promptModes[0], 1);
}

// The mask depends on the fields in front of the value, and it covers all that follows them:
// "pri,vate" becomes one **** despite its comma. A command wrapped in k:20 is masked by its inner
// text. Near misses stay readable, as with m:10,4,2 beside the masked m:10,4,3.
TEST(LogMask, SecretsAreMaskedInCommandsAndAnswers) {
    struct Case {
        const char* command;
        const char* shown;
    } cases[] = {
        {"m:10,1,sesame7", "> [0] m:10,1,****\r\n"},
        {"m:10,4,3,newpass", "> [0] m:10,4,3,****\r\n"},
        {"k:6,2,200,2,2,1,1,public", "> [0] k:6,2,200,2,2,1,1,****\r\n"},
        {"k:6,2,200,2,2,2,1,pri,vate", "> [0] k:6,2,200,2,2,2,1,****\r\n"},
        {"k:6,2,200,3,4,1,2kpw", "> [0] k:6,2,200,3,4,1,****\r\n"},
        {"m:6,2,200,6,2,3,3,2,1,ospfkey", "> [0] m:6,2,200,6,2,3,3,2,1,****\r\n"},
        {"k:20,1,1,0,m:10,1,farpw", "> [0] k:20,1,1,0,m:10,1,****\r\n"},
        {"k:6,2,200,2,1,1,1,1\x01\x0a\x00\x00\x01public", "> [0] k:6,2,200,2,1,1,1,1****\r\n"},
        {"k:6,2,200,2,1,1,1,2,3", "> [0] k:6,2,200,2,1,1,1,2,3\r\n"},
        {"k:6,1,1,1,2,1,42", "> [0] k:6,1,1,1,2,1,42\r\n"},
        {"m:10,4,2,1,1", "> [0] m:10,4,2,1,1\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            ovra::logCommand(0, reinterpret_cast<const std::uint8_t*>(c.command), std::strlen(c.command)),
            c.shown);
    }
    const std::string read = "k:6,2,200,2,2,2,0";
    const std::string secret = "private";
    // An answer does not say what it holds, so logAnswer is given the command too and decides by
    // that.
    EXPECT_EQ(ovra::logAnswer(reinterpret_cast<const std::uint8_t*>(read.data()), read.size(),
                              reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()),
              "< ****\r\n");
    const std::string trapRow = "k:6,2,200,2,1,1,1,0,2";
    // The row starts with a zero byte, so its length is given: 1 + 3 + 9 = 13. The literal is
    // split because a hex escape takes in every hex digit after it, and both the "1" and the "c"
    // of "community" would be swallowed.
    const std::string row("\x00" "1\x01\x1a" "community", 13);
    EXPECT_EQ(ovra::logAnswer(reinterpret_cast<const std::uint8_t*>(trapRow.data()), trapRow.size(),
                              reinterpret_cast<const std::uint8_t*>(row.data()), row.size()),
              "< ****\r\n");
    // One field fewer than the row read above: this one returns the list of rows, which holds no
    // secret and is logged as it is.
    const std::string list = "k:6,2,200,2,1,1,1,0";
    EXPECT_EQ(ovra::logAnswer(reinterpret_cast<const std::uint8_t*>(list.data()), list.size(),
                              reinterpret_cast<const std::uint8_t*>("1,2"), 3),
              "< 1,2\r\n");
    // Bytes that can't be printed appear as two hex digits in angle brackets, while the '1'
    // between them stays a plain character.
    const std::uint8_t bin[] = {0x02, '1', 0x00, 0x0D};
    EXPECT_EQ(ovra::logAnswer(reinterpret_cast<const std::uint8_t*>("x"), 1, bin, 4), "< <02>1<00><0D>\r\n");
}

TEST(LogMask, NoSecretReachesTheSinkInClear) {
    SimLink link("pelta_protected");
    Recorder rec;
    link.core().setLogSink(&rec);
    ScriptedPrivilege p;
    p.typed = {"guess12", link.node().password()};
    link.core().AttachPrivilegeInterface(&p);
    EXPECT_EQ(send(link.core(), "k:6,2,200,2,2,2,1,topsecret"), ovra::kDone);
    std::string community;
    // Reading the value back sends the secret through the answer path as well, so the log is
    // tested in both directions.
    EXPECT_EQ(send(link.core(), "k:6,2,200,2,2,2,0", &community), base::kOk);
    EXPECT_EQ(community, "topsecret");
    const std::string log = rec.text();
    EXPECT_EQ(log.find("topsecret"), std::string::npos) << log;
    EXPECT_EQ(log.find(link.node().password()), std::string::npos) << log;
    EXPECT_EQ(log.find("guess12"), std::string::npos) << log;
    // Proves that the password commands were logged at all. With an empty log the three searches
    // above would pass without testing anything.
    EXPECT_NE(log.find("m:10,1,****"), std::string::npos) << log;
    // rec is declared after link and so is destroyed before it. The sink is taken off here so that
    // the core keeps no pointer to a dead object.
    link.core().setLogSink(nullptr);
}

// A window that holds each text until the test acknowledges it.
class FakeWindow : public base::MessageTarget {
public:
    // Copies the text during the call, so the test does not depend on how long the pointer stays
    // valid. It does not acknowledge the message: that is left to the test, through MsgLogged.
    bool post(base::MessageId id, std::uintptr_t, std::intptr_t l) override {
        std::lock_guard<std::mutex> g(m);
        EXPECT_EQ(id, base::registerMessage("OvraSendLogMsgToLogWindow"));
        texts.emplace_back(reinterpret_cast<const char*>(l));
        cv.notify_all();
        return true;
    }
    // Returns the number of texts present and not whether the wait succeeded. After ten seconds it
    // may be less than n, so callers compare the result.
    std::size_t waitFor(std::size_t n) {
        std::unique_lock<std::mutex> lk(m);
        cv.wait_for(lk, std::chrono::seconds(10), [&] { return texts.size() >= n; });
        return texts.size();
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> texts;
};

TEST(LogWindow, OneTextAtATimeUntilAcknowledged) {
    COvraCore core;
    FakeWindow w;
    core.AttachLogWindow(&w);
    core.LOG("one\r\n");
    core.LOG("two\r\n");
    ASSERT_EQ(w.waitFor(1), 1u);
    {
        // The second text waits for MsgLogged.
        std::unique_lock<std::mutex> lk(w.m);
        EXPECT_FALSE(w.cv.wait_for(lk, std::chrono::milliseconds(20), [&] { return w.texts.size() > 1; }));
    }
    core.MsgLogged();
    ASSERT_EQ(w.waitFor(2), 2u);
    EXPECT_EQ(w.texts[0], "one\r\n");
    EXPECT_EQ(w.texts[1], "two\r\n");
    // Acknowledges "two" before the window is detached. Otherwise "three" could be missing just
    // because the second text was still open, and the test would say nothing about
    // DetachLogWindow.
    core.MsgLogged();
    core.DetachLogWindow();
    core.LOG("three\r\n");
    std::lock_guard<std::mutex> g(w.m);
    EXPECT_EQ(w.texts.size(), 2u);
}

// Every thread reads a key of its own with a value of its own: thread 3 asks for k:4,21,3,0 and
// must get "v3". An answer handed to the wrong thread is therefore counted in wrong. The node must
// have received exactly 8 * 40 = 320 commands, so none was lost or repeated.
TEST(Concurrency, EachThreadGetsItsOwnAnswer) {
    SimLink link;
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    for (int t = 0; t < kThreads; ++t)
        link.node().setValue("k:4,21," + std::to_string(t) + ",0", "v" + std::to_string(t));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                std::string a;
                if (send(link.core(), "k:4,21," + std::to_string(t) + ",0", &a) != base::kOk ||
                    a != "v" + std::to_string(t)) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(link.node().received().size(), static_cast<std::size_t>(kThreads * kRounds));
}

TEST(Concurrency, CloseEndsACommandInFlight) {
    // Time stands still: without the close the silent node would hold the sender for ever.
    testsupport::ScopedFakeClock clock(false);
    SimLink link;
    link.node().injectFault("k:4,6,0", sim::Fault::Silence);
    // Written by the worker and read after the join, when the command has surely returned.
    std::atomic<base::Result> result{0};
    std::thread worker([&] { result = send(link.core(), "k:4,6,0"); });
    // Close once the worker's command is in flight.
    while (link.node().received().empty() || link.node().received().back() != "k:4,6,0")
        std::this_thread::yield();
    // Called from this thread while the worker is still inside its command. The close has to get
    // through without waiting for that command to finish, and the worker then returns with
    // kLinkLost.
    EXPECT_EQ(link.core().CloseT(), base::kOk);
    worker.join();
    EXPECT_EQ(result.load(), ovra::kLinkLost);
    EXPECT_EQ(link.core().GetAction(), 0);
}

}  // namespace
