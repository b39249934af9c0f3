#include <gtest/gtest.h>

#include "nodesim/src/SimNode.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/pm_store.h"

namespace {

// Unit 1 of the demo node is its indoor unit, whose performance data lie in sub-block 1.
sim::Bytes rawAnswer(sim::SimNode& n, const std::string& cmd, int unit = 1) {
    return n.process(sim::Bytes(cmd.begin(), cmd.end()), unit).data;
}

// Payload of a data frame: header (2), length (2), payload, end byte.
sim::Bytes payload(const sim::Bytes& frame) {
    if (frame.size() < 5) return {};
    return sim::Bytes(frame.begin() + 4, frame.end() - 1);
}

std::uint32_t be32(const sim::Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The value of the first long record of a current-values read.
std::uint32_t current(sim::SimNode& n, int id, int unit = 1) {
    const sim::Bytes p =
        payload(rawAnswer(n, "k:15,1,1," + std::to_string(id) + "," + std::to_string(id) + ",3,0", unit));
    EXPECT_EQ(p.size(), 16u);
    return p.size() >= 16 ? be32(p, 12) : 0;
}

struct PmCountersTest : ::testing::Test {
    void SetUp() override {
        node = sim::SimNode::fromProfile("demo");
        ASSERT_TRUE(node);
        node->alarmStore()->setNodeTime(1700000000000ull);
        node->pmStore();
    }
    void advance(std::uint64_t ms) { node->alarmStore()->setNodeTime(node->alarmStore()->nodeTime() + ms); }
    std::shared_ptr<sim::SimNode> node;
};

}  // namespace

TEST_F(PmCountersTest, CountersGrowWithTheClockAndResetPerRangeAndUnit) {
    EXPECT_EQ(current(*node, 1), 0u);
    advance(10 * 60000);
    EXPECT_EQ(current(*node, 1), 10u);  // ES: one a minute
    EXPECT_EQ(current(*node, 1, 3), 10u);
    EXPECT_EQ(rawAnswer(*node, "k:15,1,1,1,99,5,0"), sim::Bytes{'\r'});
    EXPECT_EQ(current(*node, 1), 0u);
    EXPECT_EQ(current(*node, 1, 3), 10u);  // another unit keeps its counts
    advance(60000);
    EXPECT_EQ(current(*node, 1), 1u);
    EXPECT_EQ(rawAnswer(*node, "k:8,3,121", 3), sim::Bytes{'\r'});
    EXPECT_EQ(current(*node, 1, 3), 0u);
    EXPECT_EQ(node->pmStore()->resets(3), 1);
}

TEST_F(PmCountersTest, ListsFormatsAndRefusals) {
    EXPECT_EQ(payload(rawAnswer(*node, "k:15,2")), sim::Bytes{1});
    EXPECT_EQ(payload(rawAnswer(*node, "k:15,3,1")).size() % 25, 0u);
    EXPECT_EQ(payload(rawAnswer(*node, "k:15,4")), (sim::Bytes{0x03, 0xEA}));
    node->pmStore()->setRecordFormat(1, 0);
    EXPECT_EQ(rawAnswer(*node, "k:15,4"), sim::Bytes{'?'});
    EXPECT_EQ(payload(rawAnswer(*node, "k:15,1,1,1,4,3,0")).size(), 4u * 12);  // ES..UAS, short records
    EXPECT_EQ(rawAnswer(*node, "k:15,3,9"), sim::Bytes{'#'});                  // no such SB
    node->pmStore()->setSbs(1, {});
    EXPECT_TRUE(payload(rawAnswer(*node, "k:15,2")).empty());
}

// Each unit lists the sub-blocks it has: the node unit its Ethernet interface, a TV plug-in its 2M
// interface (Tarvex 3), the indoor unit and the radios their first sub-block.
TEST_F(PmCountersTest, EachUnitListsPerformanceDataInItsOwnSubBlocks) {
    const struct {
        int unit;
        std::uint8_t sb;
    } units[] = {{0, 10}, {1, 1}, {2, 3}, {3, 1}, {4, 1}};
    for (auto u : units) {
        SCOPED_TRACE(u.unit);
        EXPECT_EQ(payload(rawAnswer(*node, "k:15,2", u.unit)), sim::Bytes{u.sb});
        EXPECT_FALSE(payload(rawAnswer(*node, "k:15,3," + std::to_string(u.sb), u.unit)).empty());
        if (u.sb != 1) {
            EXPECT_EQ(rawAnswer(*node, "k:15,3,1", u.unit), sim::Bytes{'#'});
        }
    }
    // A reset of the TV's counters reaches its own sub-block.
    advance(10 * 60000);
    EXPECT_EQ(payload(rawAnswer(*node, "k:15,1,3,1,1,3,0", 2)).size(), 16u);
    EXPECT_EQ(rawAnswer(*node, "k:8,3,121", 2), sim::Bytes{'\r'});
    const sim::Bytes after = payload(rawAnswer(*node, "k:15,1,3,1,1,3,0", 2));
    ASSERT_EQ(after.size(), 16u);
    EXPECT_EQ(be32(after, 12), 0u);
}

TEST_F(PmCountersTest, HistoryIntervalsBeforeTheStartHaveNoResults) {
    const sim::Bytes p = payload(rawAnswer(*node, "k:15,1,1,1,1,1,0"));
    ASSERT_EQ(p.size(), 4u * 16);
    for (std::size_t at = 0; at < p.size(); at += 16) EXPECT_EQ(p[at], 4);  // status "No results ready"
    advance(2 * 3600 * 1000ull);
    const sim::Bytes later = payload(rawAnswer(*node, "k:15,1,1,1,1,1,0"));
    EXPECT_EQ(later[0], 0);
    EXPECT_EQ(be32(later, 12), 15u);
}

// A radio's level is one state: its own RX-level reading, its performance values (current and every
// history interval, results from its first minute) and its RX-level monitoring all give it.
TEST_F(PmCountersTest, ARadiosLevelIsOneValueInEveryReading) {
    const struct {
        int unit;
        std::int32_t level;
    } radios[] = {{3, -45}, {4, -52}};
    node->setValue("k:7,1,200", "-61", 3);
    for (auto r : radios) {
        const std::int32_t level = r.unit == 3 ? -61 : r.level;
        SCOPED_TRACE(r.unit);
        EXPECT_EQ(static_cast<std::int32_t>(current(*node, 201, r.unit)), level);
        const sim::Bytes history = payload(rawAnswer(*node, "k:15,1,1,201,201,1,0", r.unit));
        ASSERT_EQ(history.size(), 4u * 16);
        for (std::size_t at = 0; at < history.size(); at += 16) {
            EXPECT_EQ(history[at], 0);  // results, not "No results ready"
            EXPECT_EQ(static_cast<std::int32_t>(be32(history, at + 12)), level);
        }
        const sim::Bytes monitor = payload(rawAnswer(*node, "k:7,1,400,0", r.unit));
        ASSERT_EQ(monitor.size(), 28u);
        EXPECT_EQ(static_cast<std::int32_t>(be32(monitor, 24)), level * 100);  // the average
        EXPECT_LE(static_cast<std::int32_t>(be32(monitor, 16)), level * 100);
        EXPECT_GE(static_cast<std::int32_t>(be32(monitor, 20)), level * 100);
    }
}
