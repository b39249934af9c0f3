// The simulated node's fault management: alarms raised and cleared with the node's own time, the
// alarm log read page by page, the status bytes, and refusals.
#include <gtest/gtest.h>

#include "nodesim/src/handlers/alarm_store.h"
#include "ovra/OvraResults.h"
#include "support/sim/SimLink.h"

namespace {

// The records of a data frame answer: (sub-block, flags, code, time) each.
std::vector<sim::SimAlarm> records(const std::string& answer) {
    std::vector<sim::SimAlarm> out;
    if (answer.size() < 5) return out;
    for (std::size_t i = 4; i + 12 <= answer.size() - 1; i += 12) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(answer.data() + i);
        sim::SimAlarm a;
        a.subBlock = b[0];
        a.flags = b[1];
        a.code = (b[2] << 8) | b[3];
        for (int k = 4; k < 12; ++k) a.time = (a.time << 8) | b[k];
        out.push_back(a);
    }
    return out;
}

}  // namespace

TEST(SimAlarms, RaisedAlarmsAreCurrentAndLoggedWithTheNodeTime) {
    testsupport::SimLink link("pelta_single");
    auto store = link.node().alarmStore();
    store->setNodeTime(1000);
    store->raise(2, 5, 0x01, 300);
    store->raise(2, 5, 0x01, 300);  // already active: nothing new
    store->setNodeTime(2000);
    store->raise(2, 6, 0x02, 301);
    auto current = records(link.send("k:13,2", nullptr, 2));
    ASSERT_EQ(current.size(), 2u);
    EXPECT_EQ(current[0].code, 300);
    EXPECT_EQ(current[0].time, 1000u);
    store->setNodeTime(3000);
    EXPECT_TRUE(store->clear(2, 5, 300));
    EXPECT_FALSE(store->clear(2, 5, 300));
    base::Result r = 0;
    EXPECT_EQ(link.send("k:13,2", &r, 1), "\r");  // a unit without alarms answers a bare CR
    current = records(link.send("k:13,2", nullptr, 2));
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].code, 301);
    // The log: raise (bit 7 set), raise, cancellation (bit 7 clear); since filters, pages cut.
    auto log = records(link.send("k:13,4,0,70,0", nullptr, 2));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].flags, 0x81);
    EXPECT_EQ(log[2].flags, 0x01);
    EXPECT_EQ(log[2].time, 3000u);
    EXPECT_EQ(records(link.send("k:13,4,0,70,2000", nullptr, 2)).size(), 2u);
    EXPECT_EQ(records(link.send("k:13,4,1,1,0", nullptr, 2))[0].code, 301);
    // The node clock command reads the same time.
    const std::string t = link.send("k:11,50,30,0");
    ASSERT_EQ(t.size(), 13u);
    EXPECT_EQ(static_cast<std::uint8_t>(t[10]), 3000 >> 8);
}

TEST(SimAlarms, StatusBytesOneAUnitDeadForAbsentUnits) {
    testsupport::SimLink link("pelta_single");
    auto store = link.node().alarmStore();
    store->raise(1, 1, 0x01, 10);
    store->raise(2, 1, 0x08, 11);
    store->raise(3, 1, 0x10, 12);
    COvraCore& core = link.core();
    const std::uint8_t cmd = 0x01;
    std::uint8_t reply[4096] = {};
    int length = 4095;
    ASSERT_EQ(core.SendDatalinkCmd(0, &cmd, 1, reply, &length, nullptr), base::kOk);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(reply[0], 0x00);
    EXPECT_EQ(reply[1], 0x01);
    EXPECT_EQ(reply[2], 0x02);
    EXPECT_EQ(reply[3], 0x04);  // a disturbance alone
    EXPECT_EQ(reply[4], 0xC0);  // unit 4 is not fitted
    // Misbehaviour: an answer of any length, as given.
    store->setStatusOverride(sim::Bytes(51, 0));
    length = 4095;
    core.SendDatalinkCmd(0, &cmd, 1, reply, &length, nullptr);
    EXPECT_EQ(length, 51);
}

TEST(SimAlarms, FarStatusAndFarAlarmsGoThroughTheHop) {
    testsupport::SimLink link("pelta_single");
    link.farNode(1).alarmStore()->raise(3, 2, 0x01, 900);
    const std::string status = link.send("k:20,2,1,1", nullptr, 126);
    ASSERT_GE(status.size(), 5u);
    EXPECT_EQ(static_cast<std::uint8_t>(status[4 + 3]), 0x01);
    EXPECT_EQ(records(link.send("k:20,1,1,3,k:13,2", nullptr, 126)).size(), 1u);
    EXPECT_EQ(link.send("k:20,2,2,1", nullptr, 126), "#");  // nothing behind hop 2
}

TEST(SimAlarms, HistoryClearAndRefusals) {
    testsupport::SimLink link("pelta_single");
    auto store = link.node().alarmStore();
    store->raise(1, 1, 0x01, 10);
    store->raise(3, 1, 0x01, 11);
    store->setHistoryClearable(3, false);
    EXPECT_EQ(link.send("k:6,200,13,1", nullptr, 1), "\r");
    EXPECT_EQ(store->historySize(1), 0u);
    EXPECT_EQ(link.send("k:6,200,13,1", nullptr, 3), "?");
    EXPECT_EQ(store->historySize(3), 1u);
    link.node().injectFault("k:13,2", sim::Fault::RefuseRights, 1);
    EXPECT_EQ(link.send("k:13,2", nullptr, 1), "!");
    EXPECT_EQ(link.send("k:13,2", nullptr, 4), "?");  // not fitted
    // Literals of the node's own codes; other texts of that shape stay item reads.
    store->setFaultText(10, "Frame loss");
    EXPECT_NE(link.send("k:6,6,1,1,10,1", nullptr, 1).find("Frame loss"), std::string::npos);
    EXPECT_EQ(link.send("k:6,6,1,1,999,1", nullptr, 1), "?");
}

TEST(SimAlarms, ProfileRaisesAlarmsAndNamesTheirTexts) {
    std::string error;
    auto node = sim::SimNode::fromJsonText(
        R"({"family": "Vantor 19", "units": [{"position": "1", "fe": 1, "type": "ORVU 19"}],
            "alarms": {"nodeTime": 5000, "texts": {"7": "Power low"}, "noHistoryClear": [1],
                       "active": [{"unit": 1, "subBlock": 2, "flags": 1, "code": 7}],
                       "cleared": [{"unit": 1, "subBlock": 3, "flags": 4, "code": 8}]}})",
        &error);
    ASSERT_NE(node, nullptr) << error;
    auto store = node->alarmStore();
    ASSERT_EQ(store->active(1).size(), 1u);
    EXPECT_GE(store->active(1)[0].time, 5000u);
    EXPECT_EQ(store->faultText(7).value_or(""), "Power low");
    EXPECT_FALSE(store->historyClearable(1));
    EXPECT_EQ(store->historySize(1), 3u);  // raised, raised and cancelled
}
