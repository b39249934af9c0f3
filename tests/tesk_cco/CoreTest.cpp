#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ScriptedLink.h"
#include "cross-connections/core/CcoCore.h"
#include "cross-connections/core/CcoWindowLogic.h"
#include "qel/families/FamilyWorld.h"

namespace {

using ccotest::conn;
using ccotest::ScriptedLink;

struct OnlineEnv : CcoEnvironment {
    CQel* model = nullptr;
    COvraCore* link = nullptr;
    int state = 2;
    CQel* Model() override { return model; }
    COvraCore* Link() override { return link; }
    int ConnectionState() override { return state; }
};

// Records the position at every request.
struct PositionLink : ScriptedLink {
    std::atomic<int>* position = nullptr;
    std::vector<int> seen;
    long Send(int unit, const std::uint8_t* request, int length, std::uint8_t* answer, int* answerLength,
              int flag) override {
        if (position && (seen.empty() || seen.back() != *position)) seen.push_back(*position);
        return ScriptedLink::Send(unit, request, length, answer, answerLength, flag);
    }
};

CCCUIConnection ui(int p1, int c1, int p2, int c2, const std::string& name = "") {
    CCCUIConnection c;
    c.SetStartPoint(p1, c1);
    c.SetEndPoint(p2, c2);
    c.name = name;
    return c;
}

struct CoreTest : ::testing::Test {
    OnlineEnv env;
    PositionLink link;
    CCCOCore core{env, 1};
    std::atomic<bool> goOn{true};
    std::atomic<int> position{-1};
    void SetUp() override {
        core.SetLinkSource(&link);
        link.position = &position;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (std::size_t i = 0; i < link.requests.size(); ++i) t.push_back(link.text(i));
        return t;
    }
    std::vector<int> firstPayloadBytes() const {
        std::vector<int> out;
        for (const auto& r : link.requests) {
            auto z = std::find(r.begin(), r.end(), 0);
            out.push_back(z != r.end() && z + 4 < r.end() ? z[4] : -1);
        }
        return out;
    }
};

TEST_F(CoreTest, WritingTheRunningBankGoesThroughAScratchBank) {
    core.AddBank(1, "one");
    core.AddBank(3, "three");
    core.ActivateBank(1);
    core.SetCurrentBank(1);
    const CCCConnection c1 = conn(16, 0x11, 17, 1), c2 = conn(16, 0x12, 17, 2);
    // Straight into the node-side model: the hardware model is empty here.
    const_cast<CCCFenkModel&>(core.FenkModel()).AddConnections(1, &c1, 1);
    const_cast<CCCFenkModel&>(core.FenkModel()).AddConnections(1, &c2, 1);
    link.answerData({1, 3});  // the node's banks: the model was not read from it
    link.answerData({1});     // the node runs bank 1
    for (int i = 0; i < 2; ++i) link.answerData({0, 1, 16, 0x11, 0, 1, 16, 0x12, 0, 2});
    ASSERT_EQ(core.SendToNode(goOn, position), 0);
    const std::vector<std::string> expected = {
        "k:14,6,1,2",  "k:14,6,1,1",  "k:14,6,1,8", "k:14,6,1,9",  "k:14,6,1,9", "k:14,6,1,3", "k:14,6,1,5",
        "k:14,6,1,16", "k:14,6,1,3", "k:14,6,1,4",  "k:14,6,1,8", "k:14,6,1,16", "k:14,6,1,4", "k:14,6,1,4"};
    EXPECT_EQ(texts(), expected);
    // Banks: scratch 0 written, activated, copied to 1; 1 named and run; 0 deleted; 3; then 0 and 2 deleted.
    EXPECT_EQ(firstPayloadBytes(), (std::vector<int>{-1, -1, 0, 0, 0, 0, 0, 1, 1, 0, 3, 3, 0, 2}));
    EXPECT_FALSE(core.IsModified());
    EXPECT_EQ(position, 1000);
}

TEST_F(CoreTest, WritingAnotherBankWritesItInPlaceWithItsProgress) {
    core.AddBank(0, "zero");
    core.AddBank(2, "two");
    core.ActivateBank(2);
    link.answerData({0});  // the node's banks
    link.answerData({0});  // the node runs bank 0
    ASSERT_EQ(core.SendToNode(goOn, position), 0);
    const std::vector<std::string> expected = {"k:14,6,1,2", "k:14,6,1,1", "k:14,6,1,8",  "k:14,6,1,16",
                                               "k:14,6,1,3", "k:14,6,1,8", "k:14,6,1,16", "k:14,6,1,4",
                                               "k:14,6,1,4"};
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(firstPayloadBytes(), (std::vector<int>{-1, -1, 2, 2, 2, 0, 0, 1, 3}));
    link.seen.push_back(position);
    EXPECT_EQ(link.seen, (std::vector<int>{0, 250, 500, 1000}));
}

// The window's Send command asks for the change mark on the UI thread while the send's worker clears
// it once the node took the model: the check reads it whole, before or after (ThreadSanitizer).
TEST_F(CoreTest, TheSendsWorkerClearsTheChangeMarkWhileTheSendCommandsCheckReadsIt) {
    core.AddBank(0, "zero");
    core.AddBank(2, "two");
    core.ActivateBank(2);
    link.answerData({0});
    link.answerData({0});
    ASSERT_TRUE(core.IsModified());
    std::atomic<bool> done{false};
    long result = 1;
    std::thread worker([&] {
        result = core.SendToNode(goOn, position);
        done = true;
    });
    // The enable check, as the window's idle update runs it (counted, so no compiler drops the read).
    std::atomic<int> offered{0};
    while (!done.load()) {
        if (core.IsModified()) ++offered;
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(core.IsModified());
}

TEST_F(CoreTest, AnEmptyModelIsNeverWritten) {
    EXPECT_EQ(core.SendToNode(goOn, position), CCO_E_NO_BANKS_TO_WRITE);
    EXPECT_TRUE(link.requests.empty());
}

TEST_F(CoreTest, AFailedWriteNamesItsBank) {
    core.AddBank(0, "zero");
    core.AddBank(2, "two");
    core.ActivateBank(2);
    link.answerData({2});  // the node's banks
    link.answerData({2});
    // Scratch 0 emptied, then its content, activation, copy, name, activation, delete; bank 0 fails at its name.
    for (int i = 0; i < 6; ++i) link.answerDone();
    link.script.push_back({0, {'\r'}});  // "k:14,6,1,8" for bank 0
    link.answerRefusal('#');              // "k:14,6,1,16" for bank 0
    EXPECT_EQ(core.SendToNode(goOn, position), QEL_E_CFG_FUNCTIONAL_ERROR);
    EXPECT_EQ(core.FenkModel().GetFailedBank(), 0);
    EXPECT_EQ(core.FenkModel().GetFailedCommand(), "k:14,6,1,16");
    EXPECT_TRUE(core.IsModified());
    CCcoProgressActor actor(&core);
    actor.SetMode(0);
    link.requests.clear();
    link.answerData({2});
    for (int i = 0; i < 6; ++i) link.answerDone();
    link.answerDone();
    link.answerRefusal('#');
    CQelProgressInfo sink(prgs_info_send);
    sink.AttachActor(&actor);
    EXPECT_LT(actor.ActSend(sink), 0);
    sink.AttachActor(nullptr);
    EXPECT_EQ(actor.GetCountOfFailedItems(), 1);
}

// The running bank 0 is rewritten through scratch bank 1; a failure once the node may run the scratch
// bank switches it back to bank 0 (opening a broken link again first) and says which bank runs.
TEST_F(CoreTest, AFailureAfterTheSwitchToTheScratchBankSwitchesBack) {
    struct Step {
        enum Kind { Done, Refused, Lost } kind;
    };
    const char* const kBefore = "runs cross-connection bank 1 as before";
    const char* const kEither = "may run either cross-connection bank 1 or the unnamed scratch bank 2";
    // Once the copy into bank 1 may have been carried out, the message says what bank 1 holds.
    const char* const kMayHoldNew = "runs cross-connection bank 1, which may already hold the cross-connections of this send";
    const char* const kHoldsNew = "runs cross-connection bank 1, which already holds the cross-connections of this send";
    const struct Case {
        const char* what;
        int failAt;                            // index of the failing command in the write
        bool lost;                             // the link breaks there, else the node refuses
        std::vector<Step::Kind> afterFailure;  // answers to the switches back
        std::vector<long> reopens;
        int running;  // -1: no answer says which
        bool scratch;
        std::vector<std::string> tail;  // the commands after the failed one
        const char* says;
    } cases[] = {
        // Back on bank 1, the node has the unnamed scratch bank deleted at once.
        {"copy refused", 3, false, {Step::Done}, {}, 0, false, {"k:14,6,1,3", "k:14,6,1,4"}, kBefore},
        {"link lost at the copy, back once reopened",
         3,
         true,
         {Step::Lost, Step::Done},
         {0},
         0,
         false,
         {"k:14,6,1,3", "k:14,6,1,3", "k:14,6,1,4"},
         kMayHoldNew},
        // The switch back may have reached the node before the link broke: either bank may run.
        {"link lost for good",
         3,
         true,
         {Step::Lost},
         {ovra::kLinkLost},
         -1,
         false,
         {"k:14,6,1,3", "k:14,6,1,1"},
         kEither},
        {"switch back refused, link lost at the query",
         3,
         false,
         {Step::Refused},
         {},
         1,
         true,
         {"k:14,6,1,3", "k:14,6,1,1"},
         "it runs the unnamed scratch bank 2"},
        {"link lost at the switch itself",
         2,
         true,
         {Step::Done},
         {},
         0,
         false,
         {"k:14,6,1,3", "k:14,6,1,4"},
         kBefore},
        {"name refused", 4, false, {Step::Done}, {}, 0, false, {"k:14,6,1,3", "k:14,6,1,4"}, kHoldsNew},
        {"final activation refused",
         5,
         false,
         {Step::Done},
         {},
         0,
         false,
         {"k:14,6,1,3", "k:14,6,1,4"},
         kHoldsNew},
    };
    const std::vector<std::string> write = {"k:14,6,1,1", "k:14,6,1,8",  "k:14,6,1,3",
                                            "k:14,6,1,5", "k:14,6,1,16", "k:14,6,1,3"};
    for (const Case& c : cases) {
        link.requests.clear();
        link.script.clear();
        link.reopens.assign(c.reopens.begin(), c.reopens.end());
        link.reopenCount = 0;
        const_cast<CCCFenkModel&>(core.FenkModel()).RemoveAllBanks();
        core.AddBank(0, "zero");
        core.ActivateBank(0);
        link.answerData({0});  // the node's banks
        link.answerData({0});  // the node runs bank 0
        for (int i = 1; i < c.failAt; ++i) link.answerDone();
        if (c.lost)
            link.failLink(ovra::kLinkLost);
        else
            link.answerRefusal('#');
        for (Step::Kind k : c.afterFailure) {
            if (k == Step::Done) link.answerDone();
            if (k == Step::Lost) link.failLink(ovra::kLinkLost);
            if (k == Step::Refused) link.answerRefusal('#');
        }
        if (c.tail.back() == "k:14,6,1,1") link.failLink(ovra::kLinkLost);  // the active-bank query
        EXPECT_LT(core.SendToNode(goOn, position), 0) << c.what;
        std::vector<std::string> expected{"k:14,6,1,2"};
        expected.insert(expected.end(), write.begin(), write.begin() + c.failAt + 1);
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(texts(), expected) << c.what;
        // Every switch back names bank 0.
        for (std::size_t i = static_cast<std::size_t>(c.failAt) + 2; i < link.requests.size(); ++i)
            if (link.text(i) == "k:14,6,1,3") {
                EXPECT_EQ(firstPayloadBytes()[i], 0) << c.what;
            }
        EXPECT_EQ(link.reopenCount, static_cast<int>(c.reopens.size())) << c.what;
        EXPECT_EQ(core.FenkModel().GetRunningBank(), c.running) << c.what;
        EXPECT_EQ(core.FenkModel().IsScratchRunning(), c.scratch) << c.what;
        EXPECT_TRUE(core.IsModified()) << c.what;
        const std::string said = CcoSendFailedText(core);
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
        // A scratch bank the node may still hold is named, and the next read offered to delete it; one
        // deleted once the node ran bank 1 again is not.
        EXPECT_EQ(said.find("unnamed scratch bank 2") != std::string::npos, c.running != 0)
            << c.what << ": " << said;
    }
    // A failure before the switch leaves the running bank alone and says nothing of it.
    link.requests.clear();
    link.script.clear();
    link.answerData({0});
    // The node's refusal in its own words, with the code it gave.
    link.script.push_back({ovra::kFunctionalError, {'#', '4', '2', '\r'}});
    EXPECT_LT(core.SendToNode(goOn, position), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"k:14,6,1,1", "k:14,6,1,8"}));
    EXPECT_EQ(CcoSendFailedText(core),
              "Sending the cross-connections to the \n network element failed\n\nThe "
              "cross-connections stopped while bank 1 was being replaced: refused by the "
              "node ('#42': functional error).");
}

TEST_F(CoreTest, CancelStopsAtTheCheckpoints) {
    core.AddBank(0, "zero");
    goOn = false;
    EXPECT_EQ(core.SendToNode(goOn, position), CCO_E_CANCELLED);
    EXPECT_TRUE(link.requests.empty());
}

TEST_F(CoreTest, ReadTakesBanksConnectionsActiveAndStatus) {
    link.answerData({0, 2});
    link.answerData(CcoBytes{'A', ' ', ' '});
    link.answerData(CcoBytes{'B'});
    link.answerData({16, 0x11, 0, 1, 16, 0x12, 0, 2, 16, 0x13, 0, 3});  // bank 0: three connections
    for (BYTE v : {0x11, 0x12, 0x13}) {
        const CcoConnectionRecord r = MakeConnectionRecord(0, conn(16, v, 17, static_cast<BYTE>(v - 0x10)));
        link.answerData(CcoBytes(r.begin(), r.end()));
    }
    link.answerRefusal('?');  // bank 2's ids: the bank stays, not read
    link.answerData({2});
    link.answerData({0, 5});
    link.answerData({0, 6});
    ASSERT_EQ(core.ReadFromNode(goOn, position), 0);
    std::vector<int> seen = link.seen;
    EXPECT_EQ(seen, (std::vector<int>{-1, 83, 166, 249, 1000}));
    std::vector<BYTE> ids;
    core.GetBankIds(ids);
    EXPECT_EQ(ids, (std::vector<BYTE>{0, 2}));
    std::string name;
    core.GetBankName(0, name);
    EXPECT_EQ(name, "A");
    EXPECT_EQ(core.FenkModel().FindBank(0)->GetConnectionCount(), 3);
    EXPECT_EQ(core.FenkModel().FindBank(2)->GetStatus(), 6);
    EXPECT_EQ(core.GetNotReadBanks(), std::vector<BYTE>{2});
    EXPECT_EQ(core.FenkModel().FindBank(2)->NotReadReason(),
              "its connection list, refused by the node ('?': illegal command)");
    BYTE active = 9;
    core.GetActiveBankId(active);
    EXPECT_EQ(active, 2);
}

TEST_F(CoreTest, FiveBanksGiveNoModelAndAFailedReadKeepsTheChanges) {
    link.answerData({0, 1, 2, 3, 4});
    link.answerData({1});
    EXPECT_EQ(core.ReadFromNode(goOn, position), 0);
    EXPECT_EQ(core.FenkModel().GetBankCount(), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"k:14,6,1,2", "k:14,6,1,1"}));

    core.AddBank(0, "mine");
    ASSERT_TRUE(core.IsModified());
    link.failLink(ovra::kLinkLost);
    EXPECT_EQ(core.ReadFromNode(goOn, position), ovra::kLinkLost);
    EXPECT_TRUE(core.IsModified());
}

TEST_F(CoreTest, InterfaceGroupsAndPortNames) {
    struct Case {
        unsigned type;
        int channel;
        long result;
        int group;
    } cases[] = {{7, 9, 0, 3}, {7, 0, 0, 1}, {7, 5, 0, 2}, {8, 9, 0, 1}, {0, 9, CCO_E_NO_2M, -1}};
    for (const auto& c : cases) {
        core.HWModel().SetPortType(0, c.type);
        int group = -1;
        EXPECT_EQ(core.GetInterfaceGroup(c.channel, group), c.result);
        EXPECT_EQ(group, c.group);
    }
    core.HWModel().SetPortType(0, 15);
    core.HWModel().SetPortType(1, 16);
    core.HWModel().SetPortType(2, 64);
    core.HWModel().SetPortType(3, 512);
    core.UpdatePortNames();
    std::string n;
    const std::pair<std::pair<int, int>, const char*> names[] = {
        {{0, 0}, "16x2M"},   {{0, 2}, "4x2M P2"},  {{0, 3}, "4x2M P3"}, {{1, 0}, "IUA TV1"},
        {{2, 0}, "Plug-in TV3"}, {{3, 0}, "IUA TV1 "}, {{3, 2}, "IUB TV1 "}};
    for (const auto& [where, text] : names) {
        core.GetPortName(where.first, n, where.second);
        EXPECT_EQ(n, text);
    }
}

TEST_F(CoreTest, UIConnectionsGoThroughTheHardwareModel) {
    core.HWModel().SetPortType(0, 8);
    core.HWModel().SetPortType(1, 16);
    core.HWModel().TakeCapacityPair(0, 20, 12);
    core.HWModel().TakeCapacityPair(1, 16, 0x13);
    core.AddBank(0, "b");
    core.SetCurrentBank(0);
    const CCCUIConnection c = ui(0, 11, 1, 3, "x");
    ASSERT_EQ(core.AddConnections(&c, 1), 0);
    std::vector<CCCConnection> stored;
    core.GetBankConnections(0, stored);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].SameEndPoints(conn(20, 12, 16, 0x13)));
    std::vector<CCCUIConnection> out;
    core.GetUIConnections(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].start.GetChannel(), 11);
    int state = 0;
    core.GetChannelState(1, 3, state);
    EXPECT_EQ(state, 2);
    CCCUIConnection found;
    EXPECT_EQ(core.FindConnectionAt(1, 3, found), 0);
    EXPECT_EQ(found.name, "x");
    EXPECT_EQ(core.FindConnectionAt(0, 0, found), CCO_E_BAD_KIND);
    ASSERT_EQ(core.RemoveConnections(&c, 1), 0);
    core.GetChannelState(1, 3, state);
    EXPECT_EQ(state, 0);
}

}  // namespace
