// The status bar's link state while the connected node stops answering and answers again.
#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/equipment/EquipmentView.h"
#include "shell/equipment/StatusPoller.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/ApwStatusbar.h"
#include "tesk/ConnectFixture.h"

namespace {

constexpr const char* kLost = "Connection to node is lost. Refresh to attempt reconnection.";

struct Shown {
    std::string text;
    int icon;
};

class StatusBarLinkBase : public tesktest::ConnectFlow {
protected:
    explicit StatusBarLinkBase(const char* profile = "pelta_single") : ConnectFlow(profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installEquipmentWindow();
        // A short give-up time: the test is about what the bar says, not how long the link waits.
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = link.nodeName() + ",TIME=200,RETRY=0";
            return true;
        });
    }
    Shown shown() {
        CApwStatusbar& bar = app->GetMainFrame()->GetStatusBar();
        return {bar.GetPaneText(CApwStatusbar::ConnectionTextPane), bar.GetConnectionIcon()};
    }
    // Serves the event loop until done says so (or a long real-time limit), noting every change shown.
    bool until(const std::function<bool(const Shown&)>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            const Shown s = shown();
            if (seen.empty() || seen.back().text != s.text || seen.back().icon != s.icon) seen.push_back(s);
            if (done(s)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static bool connected(const Shown& s) {
        return s.icon == 0 && s.text.rfind("Connected to ", 0) == 0 && s.text.find(" - ") == std::string::npos;
    }
    std::string history() const {
        std::string out;
        for (const Shown& s : seen) out += std::to_string(s.icon) + " " + s.text + "\n";
        return out;
    }
    CEqvView* view() { return dynamic_cast<CEqvView*>(app->GetMainFrame()->GetViewSlot(1)); }
    std::string receivedText() {
        std::string out;
        for (const std::string& c : link.node().received()) out += c + "\n";
        return out;
    }
    std::vector<Shown> seen;
};

class StatusBarLink : public StatusBarLinkBase, public ::testing::WithParamInterface<bool> {};

// The node stops answering after the connect: the bar says so, with the poller's text and icon, and
// keeps saying so while every read fails, also over the link re-opened after a failed keep-alive;
// once the node answers again it says Connected.
TEST_P(StatusBarLink, SaysTheNodeDoesNotAnswerUntilItAnswersAgain) {
    ASSERT_TRUE(start());
    CRegistryInfo* settings = app->GetRegistryInfo();
    settings->m_nEqViewRefresh = 10;
    settings->m_bConnectionNotification = GetParam();  // keep-alives on the link
    ASSERT_TRUE(connection().Connect());
    ASSERT_NE(app->GetMainFrame()->GetDocumentSlot(1), nullptr);
    ASSERT_TRUE(until(connected)) << history();

    // Silent first: what the node got before (a round at full speed on a busy machine) is not counted.
    link.node().injectFault("*", sim::Fault::Silence);
    link.node().clearReceived();
    ASSERT_TRUE(until([](const Shown& s) { return s.text == kLost && s.icon == 1; })) << history();
    // A round that found the node silent asked it nothing more after its first unanswered command (one
    // more may have been in flight as the node fell silent); a busy machine may run more than one
    // round, each asking the same first command. Keep-alives are not counted.
    std::set<std::string> asked;
    for (const std::string& c : link.node().received())
        if (c.rfind("datalink:", 0) != 0) asked.insert(c);
    EXPECT_LE(asked.size(), 2u) << receivedText();
    // A title refresh (a window opened or activated, the model changed) says the same.
    app->GetMainFrame()->OnUpdateFrameTitle();
    EXPECT_EQ(shown().text, kLost);
    // Several failed rounds later nothing has said Connected.
    const std::size_t from = seen.size();
    CEqvStatusPoller* poller = view() ? view()->Poller() : nullptr;
    ASSERT_NE(poller, nullptr);
    for (int round = 0; round < 4; ++round) {
        const std::size_t before = link.node().received().size();
        poller->RequestRead();
        ASSERT_TRUE(until([&](const Shown&) { return link.node().received().size() > before && !poller->IsBusy(); }))
            << history();
    }
    for (std::size_t i = from; i < seen.size(); ++i)
        EXPECT_NE(seen[i].text.rfind("Connected to ", 0), 0u) << history();
    EXPECT_EQ(shown().text, kLost) << history();

    link.node().clearFaults();
    EXPECT_TRUE(until(connected)) << history();
}

// One command the node leaves unanswered while the link stays up: the bar says the node does not
// answer beside an amber lamp, never beside the green one, and goes back to green once it answers.
TEST_P(StatusBarLink, TheLampIsNotGreenWhileTheNodeDoesNotAnswer) {
    ASSERT_TRUE(start());
    CRegistryInfo* settings = app->GetRegistryInfo();
    settings->m_nEqViewRefresh = 3600;  // no status round during the test: only the test's command
    settings->m_bConnectionNotification = GetParam();
    ASSERT_TRUE(connection().Connect());
    ASSERT_TRUE(until(connected)) << history();
    COvraCore* core = app->GetCommCore();
    ASSERT_NE(core, nullptr);
    base::FakeClock& time = clock->clock();
    const auto ask = [core, &time](const char* command) {
        // Sent beside the UI thread, as a window's worker would; time is moved only while it waits.
        std::atomic<bool> done{false};
        std::thread worker([core, command, &done] {
            BYTE answer[256] = {};
            int length = sizeof answer;
            COvraFenkCSError error{};
            core->SendMenuCommand(1, reinterpret_cast<const BYTE*>(command), static_cast<int>(std::strlen(command)),
                                  answer, &length, 0, 0, 0, 0, 0, &error, CString());
            done = true;
        });
        while (!done) {
            time.advance(base::Millis(20));
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        worker.join();
    };
    // The status poller's first round over, time stands still: its rounds and keep-alives, whose
    // answers tell the bar that the node answers again, wait, so the bar shows the test's command alone.
    CEqvStatusPoller* poller = view() ? view()->Poller() : nullptr;
    ASSERT_NE(poller, nullptr);
    ASSERT_TRUE(until([poller](const Shown&) { return poller->GetRemainingSeconds() > 0 && !poller->IsBusy(); }))
        << history();
    time.setAutoAdvance(false);
    link.node().injectFault("k:4,2,0", sim::Fault::Silence);
    ask("k:4,2,0");
    ASSERT_TRUE(until([](const Shown& s) { return s.text.find(" - the node does not answer") != std::string::npos; }))
        << history();
    for (const Shown& s : seen) {
        if (s.text.find(" - the node does not answer") != std::string::npos) {
            EXPECT_EQ(s.icon, 2) << history();
        }
    }
    link.node().clearFaults();
    ask("k:4,2,0");
    time.setAutoAdvance(true);
    EXPECT_TRUE(until(connected)) << history();
}

INSTANTIATE_TEST_SUITE_P(KeepAlive, StatusBarLink, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "On" : "Off"); });

// A far node that fails while the connected node answers is not the link lost: the bar names the hop
// of the far node, a refusal with the node's reason rather than as silence, and says Connected again
// once it answers.
struct FarFailure {
    const char* name;
    sim::Fault fault;
    const char* said;
    const char* notSaid;
};

void PrintTo(const FarFailure& f, std::ostream* os) {
    *os << f.name;
}

// Four hops, each with its far node.
class StatusBarFarNode : public StatusBarLinkBase, public ::testing::WithParamInterface<FarFailure> {
protected:
    StatusBarFarNode() : StatusBarLinkBase("far_hops") {}
};

TEST_P(StatusBarFarNode, NamesTheHopOfTheFarNodeAndNotTheLinkLost) {
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nEqViewRefresh = 10;
    ASSERT_TRUE(connection().Connect());
    ASSERT_TRUE(until(connected)) << history();
    sim::SimNode* far = link.node().farNode(2);
    ASSERT_NE(far, nullptr);
    far->injectFault("*", GetParam().fault);
    const std::size_t from = seen.size();
    const std::string farText = GetParam().said;
    ASSERT_TRUE(until([&](const Shown& s) { return s.text.find(farText) != std::string::npos; })) << history();
    EXPECT_EQ(shown().icon, 2) << history();
    EXPECT_EQ(shown().text.rfind("Connected to ", 0), 0u) << history();
    for (const Shown& s : seen) EXPECT_EQ(s.text.find(GetParam().notSaid), std::string::npos) << history();
    // A title refresh says the same.
    app->GetMainFrame()->OnUpdateFrameTitle();
    EXPECT_NE(shown().text.find(farText), std::string::npos) << history();
    far->clearFaults();
    EXPECT_TRUE(until(connected)) << history();
    for (std::size_t i = from; i < seen.size(); ++i) EXPECT_NE(seen[i].text, kLost) << history();
}

// The keep-alives between two status rounds say only that the link answers: what the last round found
// of a far node or of the node's own status stays on the bar until a round finds otherwise.
struct BetweenRounds {
    const char* name;
    int hop;  // the far node that falls silent, 0 for a status read the near node refuses
    const char* said;
};

void PrintTo(const BetweenRounds& b, std::ostream* os) {
    *os << b.name;
}

class StatusBarBetweenRounds : public StatusBarLinkBase, public ::testing::WithParamInterface<BetweenRounds> {
protected:
    StatusBarBetweenRounds() : StatusBarLinkBase("far_hops") {}
    std::size_t keepAlives() {
        std::size_t n = 0;
        for (const std::string& c : link.node().received()) n += c.rfind("datalink:", 0) == 0;
        return n;
    }
};

TEST_P(StatusBarBetweenRounds, KeepAlivesLeaveWhatTheLastRoundFound) {
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nEqViewRefresh = 3600;  // one round, asked for by the test
    app->GetRegistryInfo()->m_bConnectionNotification = true;
    ASSERT_TRUE(connection().Connect());
    ASSERT_TRUE(until(connected)) << history();
    if (GetParam().hop)
        link.node().farNode(GetParam().hop)->injectFault("*", sim::Fault::Silence);
    else
        link.node().injectFault("k:7,200,1", sim::Fault::RefuseFunctional);
    CEqvStatusPoller* poller = view() ? view()->Poller() : nullptr;
    ASSERT_NE(poller, nullptr);
    poller->RequestRead();
    ASSERT_TRUE(until([&](const Shown& s) { return s.text.find(GetParam().said) != std::string::npos; })) << history();
    // Two keep-alives answered after the round; the second's report is queued once a third reached the node.
    const std::size_t from = seen.size();
    const std::size_t before = keepAlives();
    ASSERT_TRUE(until([&](const Shown&) { return keepAlives() >= before + 3; })) << history();
    QApplication::processEvents();
    EXPECT_NE(shown().text.find(GetParam().said), std::string::npos) << history();
    EXPECT_EQ(shown().icon, 2) << history();
    for (std::size_t i = from; i < seen.size(); ++i) EXPECT_FALSE(connected(seen[i])) << history();
}

INSTANTIATE_TEST_SUITE_P(Kept, StatusBarBetweenRounds,
                         ::testing::Values(BetweenRounds{"FarNodeSilent", 2, " - the far node behind hop 2 does not answer"},
                                           BetweenRounds{"NearStatusRefused", 0,
                                                         " - the node refused to give its status (functional error)"}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Far, StatusBarFarNode,
                         ::testing::Values(FarFailure{"Silent", sim::Fault::Silence,
                                                      " - the far node behind hop 2 does not answer", " refused"},
                                           FarFailure{"Refusing", sim::Fault::RefuseFunctional,
                                                      " - the far node behind hop 2 refused to give its status "
                                                      "(functional error)",
                                                      "does not answer"},
                                           FarFailure{"RefusingIllegal", sim::Fault::RefuseIllegal,
                                                      " - the far node behind hop 2 refused to give its status "
                                                      "(illegal command)",
                                                      "does not answer"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The connected node answers a status read with a refusal: the link is fine, so the bar does not say it
// is lost; it says what the node refused and why, beside the amber lamp, and Connected once the node
// gives its status again.
struct NearRefusal {
    const char* name;
    const char* profile;
    const char* command;  // a read of the status round
    sim::Fault fault;
    const char* reason;
};

void PrintTo(const NearRefusal& r, std::ostream* os) {
    *os << r.name;
}

class StatusBarNearRefusal : public StatusBarLinkBase, public ::testing::WithParamInterface<NearRefusal> {
protected:
    StatusBarNearRefusal() : StatusBarLinkBase(GetParam().profile) {}
};

TEST_P(StatusBarNearRefusal, SaysTheNodeRefusedItsStatusAndNotTheLinkLost) {
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nEqViewRefresh = 10;
    ASSERT_TRUE(connection().Connect());
    ASSERT_TRUE(until(connected)) << history();
    link.node().injectFault(GetParam().command, GetParam().fault);
    const std::size_t from = seen.size();
    const std::string refusedText = std::string(" - the node refused to give its status (") + GetParam().reason + ")";
    ASSERT_TRUE(until([&](const Shown& s) { return s.text.find(refusedText) != std::string::npos; })) << history();
    EXPECT_EQ(shown().icon, 2) << history();
    EXPECT_EQ(shown().text.rfind("Connected to ", 0), 0u) << history();
    // A title refresh says the same.
    app->GetMainFrame()->OnUpdateFrameTitle();
    EXPECT_NE(shown().text.find(refusedText), std::string::npos) << history();
    link.node().clearFaults();
    EXPECT_TRUE(until(connected)) << history();
    for (std::size_t i = from; i < seen.size(); ++i) EXPECT_NE(seen[i].text, kLost) << history();
}

INSTANTIATE_TEST_SUITE_P(
    Near, StatusBarNearRefusal,
    ::testing::Values(
        NearRefusal{"BusStatusFunctional", "pelta_single", "k:7,200,1", sim::Fault::RefuseFunctional, "functional error"},
        NearRefusal{"RadioStatusIllegal", "pelta_single", "k:6,5,1,100,2,1,0", sim::Fault::RefuseIllegal, "illegal command"},
        NearRefusal{"TarvexStatusIllegal", "pelta_single", "k:7,200,1,2", sim::Fault::RefuseIllegal, "illegal command"},
        NearRefusal{"TreskBusStatus", "tresk_single", "k:7,200,1", sim::Fault::RefuseFunctional, "functional error"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
