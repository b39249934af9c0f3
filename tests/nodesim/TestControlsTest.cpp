// The simulated node's loopbacks and forced controls: they hold across commands and end on the
// node's own clock when its control timeout runs out, or when the node is taken back to normal.
#include <gtest/gtest.h>

#include <string>

#include "nodesim/src/SimNode.h"
#include "support/core/ScopedFakeClock.h"

namespace {

// Text of an answer without its frame (the answer's text sits between the status and the end).
std::string AnswerOf(sim::SimNode& n, const std::string& cmd, int unit) {
    const sim::Reply r = n.process(sim::Bytes(cmd.begin(), cmd.end()), unit);
    return std::string(r.data.begin(), r.data.end());
}

class SimLoops : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(node); }
    std::string state(const std::string& key) { return node->value(key, 1).value_or("?"); }
    testsupport::ScopedFakeClock clock{false};
    std::shared_ptr<sim::SimNode> node = sim::SimNode::fromProfile("pelta_single");
};

TEST_F(SimLoops, ALoopHoldsUntilTheControlTimeoutRunsOut) {
    AnswerOf(*node, "k:6,1,2,1,1,30", 0);  // the node's control timeout: 30 s
    ASSERT_EQ(node->value("k:6,1,2,1,0").value_or(""), "30");
    AnswerOf(*node, "k:5,2,16,0", 1);
    AnswerOf(*node, "k:5,2,16,2", 1);
    EXPECT_EQ(state("k:5,2,16,0"), "2");
    clock.clock().advance(std::chrono::seconds(29));
    AnswerOf(*node, "k:5,2,16,0", 1);
    EXPECT_EQ(state("k:5,2,16,0"), "2");
    clock.clock().advance(std::chrono::seconds(2));
    AnswerOf(*node, "k:5,2,16,0", 1);
    EXPECT_EQ(state("k:5,2,16,0"), "1");
}

TEST_F(SimLoops, ALoopSetBeforeAnyReadEndsInTheNormalState) {
    AnswerOf(*node, "k:5,2,1,3", 1);
    EXPECT_EQ(state("k:5,2,1,0"), "3");
    clock.clock().advance(std::chrono::seconds(601));  // the profile's timeout is 600 s
    AnswerOf(*node, "k:5,2,1,0", 1);
    EXPECT_EQ(state("k:5,2,1,0"), "1");
}

TEST_F(SimLoops, BackToNormalEndsEveryLoopAtOnce) {
    AnswerOf(*node, "k:5,2,1,2", 1);
    AnswerOf(*node, "k:5,2,17,2", 1);
    AnswerOf(*node, "m:5,1", 1);
    EXPECT_EQ(state("k:5,2,1,0"), "1");
    EXPECT_EQ(state("k:5,2,17,0"), "1");
    EXPECT_EQ(node->value("sim:normal").value_or(""), "1");  // still counted
}

TEST_F(SimLoops, TurningALoopOffEndsItsTimer) {
    AnswerOf(*node, "k:5,2,1,2", 1);
    AnswerOf(*node, "k:5,2,1,1", 1);
    AnswerOf(*node, "k:5,2,1,3", 1);
    clock.clock().advance(std::chrono::seconds(599));
    AnswerOf(*node, "k:5,2,1,0", 1);
    EXPECT_EQ(state("k:5,2,1,0"), "3");
}

TEST_F(SimLoops, AForcedControlEndsWithItsFactoryValue) {
    AnswerOf(*node, "k:5,4,16,1", 1);  // forced before any read; the node's own value is 2
    EXPECT_EQ(state("k:5,4,16,0"), "1");
    clock.clock().advance(std::chrono::seconds(601));
    EXPECT_NE(AnswerOf(*node, "k:5,4,16,0", 1).find('2'), std::string::npos);
    EXPECT_EQ(state("k:5,4,16,0"), "2");
}

TEST_F(SimLoops, AnUnknownStateOrAMissingUnitIsRefused) {
    EXPECT_NE(AnswerOf(*node, "k:5,2,1,7", 1).find('?'), std::string::npos);
    EXPECT_NE(AnswerOf(*node, "k:5,2,1,2", 42).find('?'), std::string::npos);
    EXPECT_EQ(state("k:5,2,1,0"), "?");
}

// A selector of a sub-block (a PRBS generator or detector, a measured signal, the internal test) is
// read back as its choice and both parameters, whatever number of parameters its set carried.
struct SelectorCase {
    const char* name;
    const char* set;
    const char* read;
    const char* holds;
};

const SelectorCase kSelectors[] = {
    {"NoParameter", "k:5,5,9,200,1,99", "k:5,5,9,200,1,0", "99"},
    {"OneParameter", "k:5,5,9,200,2,2,17", "k:5,5,9,200,2,0", "2 17 17"},
    {"TwoParameters", "k:5,5,9,200,1,1,11,3", "k:5,5,9,200,1,0", "1 11 3"},
    {"MeasuredChannel", "k:5,5,8,200,1,2,20", "k:5,5,8,200,1,0", "2 20 20"},
    {"TimedTest", "m:9,5,9,200,2,120", "k:9,5,9,200,0", "2 120 120"},
};

void PrintTo(const SelectorCase& c, std::ostream* os) {
    *os << c.name;
}

class SimSelectors : public SimLoops, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(SimSelectors, AReadAnswersTheChoiceAndBothParameters) {
    const SelectorCase& c = GetParam();
    ASSERT_EQ(AnswerOf(*node, c.set, 1).find('?'), std::string::npos);
    EXPECT_EQ(state(c.read), c.holds);
    EXPECT_NE(AnswerOf(*node, c.read, 1).find(c.holds), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sim, SimSelectors, ::testing::ValuesIn(kSelectors),
                         [](const ::testing::TestParamInfo<SelectorCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
