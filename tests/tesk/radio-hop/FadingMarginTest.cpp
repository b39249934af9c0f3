// The fading margin measurement against a scripted node on the fake clock: rounding, the waits and
// retries, the chain stopping at the first failure, a point without a result and a cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "radio-hop/FadingMargin.h"
#include "support/core/ScopedFakeClock.h"

using namespace radiohop;

namespace {

TEST(FadingMargin, WholeDbRoundsHalfAwayFromZero) {
    const std::pair<long, int> cases[] = {{0, 0},       {49, 0},     {50, 1},      {1049, 10},  {1050, 11},
                                          {1099, 11},   {-49, 0},    {-50, -1},    {-1049, -10}, {-1050, -11},
                                          {65535, 655}, {-32600, -326}};
    for (const auto& [raw, db] : cases) EXPECT_EQ(FmWholeDb(raw), db) << raw;
}

// Answers from queues per question, and notes each question with the clock's time.
struct ScriptedNode : FmNode {
    long start = 0;
    long startResult = 0;
    int port = 2;
    std::map<std::string, std::deque<long>> results;  // "<hop>:<second>" -> raw values; -1000000 fails
    std::deque<bool> hopUp;
    std::vector<std::string> log;
    long ReadStart(const FmPoint& p, long& value, std::string& error) override {
        log.push_back(at() + "start " + std::to_string(p.unit));
        error = "no answer";
        value = start;
        return startResult;
    }
    long ReadResult(const FmPoint& p, bool second, long& raw) override {
        const std::string key = std::to_string(p.hop) + ":" + std::to_string(second);
        log.push_back(at() + "result " + key);
        auto& q = results[key];
        const long v = q.empty() ? 0 : q.front();
        if (q.size() > 1) q.pop_front();
        if (v == -1000000) return -1;
        raw = v;
        return 0;
    }
    long QueryHopUp(int hop, bool& up) override {
        log.push_back(at() + "up " + std::to_string(hop));
        up = hopUp.empty() ? true : hopUp.front();
        if (hopUp.size() > 1) hopUp.pop_front();
        return 0;
    }
    long QueryPort(int& p) override {
        p = port;
        return 0;
    }
    long t0 = base::nowMs();
    std::string at() const { return std::to_string((base::nowMs() - t0) / 1000) + "s "; }
};

const FmPoint kNear1{0, 3}, kNear2{0, 5}, kFar1{1, 3}, kFar2{1, 5};

TEST(FadingMargin, TheFirstPointWaitsByPortThenRetriesEvery15Seconds) {
    for (int port : {0, 2}) {
        testsupport::ScopedFakeClock clock;
        ScriptedNode node;
        node.port = port;
        node.results["0:0"] = {0, 0, 1049};
        FmMeasurement m(node, false, nullptr);
        std::vector<FmReading> shown;
        std::string error;
        EXPECT_EQ(m.Run({kNear1}, [&](size_t, const FmReading& r) { shown.push_back(r); }, error), FmOutcome::Done);
        const std::string first = port == 0 ? "70s " : "30s ";
        const std::string second = port == 0 ? "85s " : "45s ";
        const std::string third = port == 0 ? "100s " : "60s ";
        EXPECT_EQ(node.log, (std::vector<std::string>{"0s start 3", first + "result 0:0", second + "result 0:0",
                                                      third + "result 0:0"}));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, 10);
        EXPECT_FALSE(shown[0].noResult);
    }
}

TEST(FadingMargin, APointThatNeverGivesAResultSaysSo) {
    testsupport::ScopedFakeClock clock;
    ScriptedNode node;
    node.results["0:0"] = {0};
    FmMeasurement m(node, false, nullptr);
    FmReading shown;
    std::string error;
    EXPECT_EQ(m.Run({kNear1}, [&](size_t, const FmReading& r) { shown = r; }, error), FmOutcome::Done);
    // One read after the first wait and twenty more, 15 s apart.
    EXPECT_EQ(std::count_if(node.log.begin(), node.log.end(),
                            [](const std::string& s) { return s.find("result") != std::string::npos; }),
              21);
    EXPECT_EQ(node.log.back(), "330s result 0:0");
    EXPECT_TRUE(shown.noResult);
    EXPECT_EQ(FmLine(shown.first, shown.noResult), "No results available");
    EXPECT_EQ(FmLine(kFmNoValue, false), "N/A");
    EXPECT_EQ(FmLine(-10, false), "-10");
}

// A node that falls silent during the retries failed the measurement: never "No results available";
// one that answers again before the retries end still counts its answer.
TEST(FadingMargin, ANodeThatStopsAnsweringDuringTheRetriesFailsTheRun) {
    struct Case {
        std::deque<long> answers;
        FmOutcome outcome;
        size_t shown;
    };
    const Case cases[] = {{{0, 0, -1000000}, FmOutcome::NoAnswer, 0u},
                          {{0, -1000000, 1049}, FmOutcome::Done, 2u}};
    for (const Case& c : cases) {
        testsupport::ScopedFakeClock clock;
        ScriptedNode node;
        node.results["0:0"] = c.answers;
        FmMeasurement m(node, false, nullptr);
        std::vector<FmReading> shown;
        std::string error;
        EXPECT_EQ(m.Run(
                      {kNear1, kNear2}, [&](size_t, const FmReading& r) { shown.push_back(r); }, error),
                  c.outcome);
        EXPECT_EQ(shown.size(), c.shown);
        for (const FmReading& r : shown) EXPECT_FALSE(r.noResult);
    }
    EXPECT_NE(FmMessage(FmOutcome::NoAnswer, "").find("stopped answering"), std::string::npos);
}

// A margin the node has not measured answers 0: it shows as not measured, never as 0 dB, at either
// end and for the second radio of a pair.
TEST(FadingMargin, AMarginNotMeasuredIsNeverZero) {
    testsupport::ScopedFakeClock clock;
    ScriptedNode node;
    node.results["1:0"] = {0};
    node.results["1:1"] = {0};
    FmMeasurement m(node, true, nullptr);
    FmReading shown;
    std::string error;
    EXPECT_EQ(m.Run(
                  {kFar1}, [&](size_t, const FmReading& r) { shown = r; }, error),
              FmOutcome::Done);
    EXPECT_EQ(FmLine(shown.first, shown.noResult), "N/A");
    EXPECT_EQ(FmLine(shown.second, false), "N/A");
    const FmReading last = m.ReadLast(kFar1);
    EXPECT_EQ(FmLine(last.first, last.noResult), "N/A");
    EXPECT_EQ(FmLine(last.second, false), "N/A");
    EXPECT_EQ(FmMargin(1049), 10);
    EXPECT_EQ(FmMargin(-49), 0);  // a measured margin that rounds to 0 stays 0
}

TEST(FadingMargin, TheStartAnswerDecides) {
    const struct {
        long result, value;
        FmOutcome outcome;
        const char* message;
    } cases[] = {
        {-1, 0, FmOutcome::NotSent, "could not be sent. Check the cable and any connection settings.\n\n Fenk error "
                                    "message is: no answer"},
        {0, 2, FmOutcome::Incompatible, "versions of the software in all the outdoor units are not compatible."},
        {0, 1, FmOutcome::Refused, "The hop may not be up or the far-end does not support this function."},
    };
    for (const auto& c : cases) {
        testsupport::ScopedFakeClock clock;
        ScriptedNode node;
        node.startResult = c.result;
        node.start = c.value;
        FmMeasurement m(node, true, nullptr);
        std::string error;
        EXPECT_EQ(m.Run({kNear1, kNear2}, nullptr, error), c.outcome);
        EXPECT_EQ(node.log.size(), 1u);
        EXPECT_NE(FmMessage(c.outcome, error).find(c.message), std::string::npos) << FmMessage(c.outcome, error);
    }
}

TEST(FadingMargin, TheChainStopsAtTheFirstFailure) {
    testsupport::ScopedFakeClock clock;
    ScriptedNode node;
    node.results["0:0"] = {1049};
    node.results["0:1"] = {-1000000};  // the second result is no failure: N/A
    // The far hop stays down for every question, then its result cannot be read.
    node.hopUp = {false};
    node.results["1:0"] = {-1000000};
    FmMeasurement m(node, true, nullptr);
    std::vector<size_t> shown;
    std::vector<FmReading> readings;
    std::string error;
    EXPECT_EQ(m.Run({kNear1, kNear2, kFar1, kFar2},
                    [&](size_t i, const FmReading& r) {
                        shown.push_back(i);
                        readings.push_back(r);
                    },
                    error),
              FmOutcome::PointFailed);
    EXPECT_EQ(shown, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(readings[0].second, kFmNoValue);
    // One hop question and twenty more, then one read; far 2 is never asked.
    EXPECT_EQ(std::count_if(node.log.begin(), node.log.end(),
                            [](const std::string& s) { return s.find("up 1") != std::string::npos; }),
              21);
    EXPECT_NE(node.log.back().find("result 1:0"), std::string::npos);
    EXPECT_NE(FmMessage(FmOutcome::PointFailed, "").find("Measurements cannot be done."), std::string::npos);
}

TEST(FadingMargin, CancelEndsTheRunWithinOneStep) {
    testsupport::ScopedFakeClock clock;
    ScriptedNode node;
    node.results["0:0"] = {0};
    bool cancel = false;
    long cancelledAt = 0;
    // The user presses Cancel 40 s into the run.
    FmMeasurement m(node, false, [&] {
        if (!cancel && base::nowMs() - node.t0 >= 40000) {
            cancel = true;
            cancelledAt = base::nowMs();
        }
        return cancel;
    });
    std::string error;
    EXPECT_EQ(m.Run({kNear1, kFar1}, nullptr, error), FmOutcome::Cancelled);
    EXPECT_LE(base::nowMs() - cancelledAt, 500);
    EXPECT_EQ(node.log.back(), "30s result 0:0");
}

TEST(FadingMargin, LastResultsAtOpening) {
    testsupport::ScopedFakeClock clock;
    ScriptedNode node;
    node.results["0:0"] = {0};
    node.results["1:0"] = {0};
    node.results["1:1"] = {-1049};
    FmMeasurement m(node, true, nullptr);
    // A 0 is no earlier measurement, at either end.
    EXPECT_EQ(m.ReadLast(kNear1).first, kFmNoValue);
    EXPECT_EQ(m.ReadLast(kFar1).first, kFmNoValue);
    EXPECT_EQ(m.ReadLast(kFar1).second, -10);
    node.hopUp = {false};
    EXPECT_EQ(m.ReadLast(kFar2).first, kFmNoValue);
    EXPECT_EQ(m.ReadLast(kFar2).unread, "");  // a hop that is down holds no result: nothing failed
}

// A question the node leaves unanswered or refuses is named; a point the node holds no result for
// is N/A without a failure.
TEST(FadingMargin, ALastResultTheNodeDidNotGiveSaysWhy) {
    struct Case {
        const char* name;
        FmPoint point;
        bool hopQueryFails;
        std::string error;  // the node's error text, "" when it gave none
        std::string unread;
    };
    struct FailingNode : ScriptedNode {
        bool hopQueryFails = false;
        std::string error;
        long QueryHopUp(int hop, bool& up) override {
            if (hopQueryFails) return -1;
            return ScriptedNode::QueryHopUp(hop, up);
        }
        std::string LastError() const override { return error; }
    };
    const Case cases[] = {
        {"near, no answer", kNear1, false, "", "the node did not answer"},
        {"near, refused", kNear1, false, "command refused by the unit", "command refused by the unit"},
        {"far, no answer", kFar1, false, "", "the node did not answer"},
        {"far, the hop query unanswered", kFar1, true, "", "the node did not answer"},
    };
    for (const Case& c : cases) {
        FailingNode node;
        node.hopQueryFails = c.hopQueryFails;
        node.error = c.error;
        node.results["0:0"] = {-1000000};
        node.results["1:0"] = {-1000000};
        FmMeasurement m(node, false, nullptr);
        const FmReading r = m.ReadLast(c.point);
        EXPECT_EQ(r.first, kFmNoValue) << c.name;
        EXPECT_EQ(r.unread, c.unread) << c.name;
    }
}

// The second unit's result the node did not give (refused or unanswered) is said with why, at opening
// and in a run: "N/A" would say the node holds no result. A 0 is still no result, shown as N/A.
TEST(FadingMargin, ASecondResultTheNodeDidNotGiveIsNotReadNeverNA) {
    struct RefusingNode : ScriptedNode {
        std::string error;
        std::string LastError() const override { return error; }
    };
    const struct {
        const char* name;
        std::string error, says;
    } cases[] = {{"refused", "command refused by the unit", "Not read (command refused by the unit)"},
                 {"unanswered", "", "Not read (the node did not answer)"}};
    for (const auto& c : cases) {
        testsupport::ScopedFakeClock clock;
        RefusingNode node;
        node.error = c.error;
        node.results["0:0"] = {1049};
        node.results["0:1"] = {-1000000};
        node.results["1:0"] = {1230};
        node.results["1:1"] = {0};
        FmMeasurement m(node, true, nullptr);
        const FmReading last = m.ReadLast(kNear1);
        EXPECT_EQ(FmSecondLine(last), c.says) << c.name;
        std::vector<FmReading> shown;
        std::string error;
        EXPECT_EQ(m.Run({kNear1, kFar1}, [&](size_t, const FmReading& r) { shown.push_back(r); }, error),
                  FmOutcome::Done)
            << c.name;
        ASSERT_EQ(shown.size(), 2u) << c.name;
        EXPECT_EQ(FmLine(shown[0].first, shown[0].noResult), "10") << c.name;
        EXPECT_EQ(FmSecondLine(shown[0]), c.says) << c.name;
        EXPECT_EQ(FmSecondLine(shown[1]), "N/A") << c.name;
        EXPECT_EQ(shown[1].secondUnread, "") << c.name;
    }
}

// A start whose answer never came may have started the measurement: never said as not started.
TEST(FadingMargin, AnUnansweredStartIsNotSaidAsNotStarted) {
    struct LosingNode : ScriptedNode {
        bool LastUnanswered() const override { return true; }
    };
    testsupport::ScopedFakeClock clock;
    LosingNode node;
    node.startResult = -1;
    FmMeasurement m(node, false, nullptr);
    std::string error;
    EXPECT_EQ(m.Run({kNear1}, nullptr, error), FmOutcome::StartUnanswered);
    const std::string text = FmMessage(FmOutcome::StartUnanswered, "no answer in time");
    EXPECT_EQ(text.find("not started"), std::string::npos) << text;
    EXPECT_NE(text.find("(no answer in time)"), std::string::npos) << text;
    EXPECT_NE(text.find("may have started the measurement"), std::string::npos) << text;
}

// A far point's hop question the near node leaves unanswered or refuses is no hop that is down: the
// run ends at once, as unanswered or as the hop's state not read with the node's reason, instead of
// asking twenty times more and blaming the hop.
TEST(FadingMargin, AHopQuestionTheNearNodeLeavesUnansweredOrRefusesIsNoHopDown) {
    struct HopNode : ScriptedNode {
        bool refused = false;
        long QueryHopUp(int hop, bool& up) override {
            log.push_back(at() + "up " + std::to_string(hop));
            up = false;
            return -1;
        }
        bool LastRefused() const override { return refused; }
        std::string LastError() const override { return refused ? "functional error" : ""; }
    };
    const struct {
        const char* name;
        bool refused;
        FmOutcome outcome;
        const char* says;
    } cases[] = {
        {"Unanswered", false, FmOutcome::NoAnswer, "the node stopped answering"},
        {"Refused", true, FmOutcome::HopNotRead, "the hop's state was not read (functional error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedFakeClock clock;
        HopNode node;
        node.refused = c.refused;
        node.results["0:0"] = {1049};
        node.results["1:0"] = {-1000000};
        FmMeasurement m(node, false, nullptr);
        std::string error;
        const FmOutcome outcome = m.Run({kNear1, kFar1}, nullptr, error);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(std::count_if(node.log.begin(), node.log.end(),
                                [](const std::string& s) { return s.find("up 1") != std::string::npos; }),
                  1);
        const std::string text = FmMessage(outcome, error);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find("may not be up"), std::string::npos) << text;
    }
}

}  // namespace
