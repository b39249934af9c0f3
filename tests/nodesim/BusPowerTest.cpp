// The outdoor-unit bus power of the simulated node: a radio waiting on a bus joins the equipment
// structure when the bus is powered and leaves it again when the bus goes off before it was
// installed; the power reads back as written.
#include <gtest/gtest.h>

#include <algorithm>

#include "nodesim/src/SimNode.h"

namespace {

std::string unitAnswer(sim::SimNode& n, const std::string& cmd, int unit) {
    const sim::Reply r = n.process(sim::Bytes(cmd.begin(), cmd.end()), unit);
    EXPECT_EQ(r.kind, sim::Reply::Kind::Answer) << cmd;
    return std::string(r.data.begin(), r.data.end());
}

const sim::Unit* at(const sim::SimNode& n, const std::string& position, std::vector<sim::Unit>& keep) {
    keep = n.units();
    auto it = std::find_if(keep.begin(), keep.end(), [&](const sim::Unit& u) { return u.position == position; });
    return it == keep.end() ? nullptr : &*it;
}

TEST(BusPower, AWaitingRadioComesWithThePowerAndGoesWithoutIt) {
    auto n = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(n);
    std::vector<sim::Unit> units;
    // The demo's bus plug-in unit (FE 2, slot 3A) has a radio waiting on its first bus.
    ASSERT_EQ(at(*n, "131", units), nullptr);
    EXPECT_EQ(unitAnswer(*n, "k:6,5,3,200,2", 2), "2");
    EXPECT_EQ(unitAnswer(*n, "m:6,5,3,200,2,1", 2), "\r");
    EXPECT_EQ(unitAnswer(*n, "m:6,5,3,200,1,2", 2), "\r");
    EXPECT_EQ(unitAnswer(*n, "k:6,5,3,200,2", 2), "1");
    EXPECT_EQ(unitAnswer(*n, "k:6,5,3,200,1", 2), "2");
    const sim::Unit* radio = at(*n, "131", units);
    ASSERT_NE(radio, nullptr);
    EXPECT_TRUE(radio->present);
    EXPECT_FALSE(radio->installed);
    EXPECT_EQ(radio->typeName, "ZentriVantor");
    EXPECT_EQ(radio->feNumber, 5);
    EXPECT_EQ(unitAnswer(*n, "k:4,20,4", 5), "ZVR300101");
    // The structure lists it in pre-order: below its plug-in unit, before the indoor unit's radios.
    std::vector<std::string> order;
    for (const sim::Unit& u : n->units()) order.push_back(u.position);
    EXPECT_EQ(order, (std::vector<std::string>{"1", "13", "131", "16", "17"}));
    // Powering on again adds nothing.
    unitAnswer(*n, "m:6,5,3,200,2,1", 2);
    EXPECT_EQ(n->units().size(), 5u);
    // Off before it was installed: gone.
    unitAnswer(*n, "m:6,5,3,200,2,2", 2);
    EXPECT_EQ(at(*n, "131", units), nullptr);
    EXPECT_EQ(unitAnswer(*n, "k:6,5,3,200,2", 2), "2");
    // A bus with nothing on it: powered, and still nothing.
    unitAnswer(*n, "m:6,5,4,200,2,1", 2);
    EXPECT_EQ(at(*n, "132", units), nullptr);
    // An installed radio stays in the structure, absent.
    unitAnswer(*n, "m:6,5,3,200,2,1", 2);
    unitAnswer(*n, "m:6,2,2,1", 0);
    unitAnswer(*n, "m:6,5,3,200,2,2", 2);
    radio = at(*n, "131", units);
    ASSERT_NE(radio, nullptr);
    EXPECT_TRUE(radio->installed);
    EXPECT_FALSE(radio->present);
}

TEST(BusPower, BusesAUnitDoesNotCarryAreRefused) {
    auto n = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(n);
    const struct {
        const char* command;
        int unit;
    } cases[] = {{"m:6,5,3,200,2,1", 1},  // the indoor unit's buses are 1 and 2
                 {"m:6,5,1,200,2,1", 2},  // the plug-in unit's are 3 and 4
                 {"m:6,5,1,200,2,1", 9},  // no such unit
                 {"m:6,5,1,200,2,7", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(unitAnswer(*n, c.command, c.unit), "?") << c.command << " @" << c.unit;
    // A node that refuses the power command (the scan then finds nothing).
    n->injectFault("m:6,5,1,200,2,", sim::Fault::RefuseFunctional);
    EXPECT_EQ(unitAnswer(*n, "m:6,5,1,200,2,1", 1), "#");
}

}  // namespace
