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
    EXPECT_EQ(unitAnswer(*n, "k:6,5,3,200,2,0", 2), "1");  // the OU power supply item's read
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
    EXPECT_EQ(unitAnswer(*n, "k:6,5,3,200,2,0", 2), "2");
    EXPECT_EQ(unitAnswer(*n, "k:6,5,1,200,2,0", 1), "1");  // the indoor unit's first radio is there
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

// Whether a bus interface is in use: the node says it in words to the "m:" read and as a number to the
// "k:" read. A bus that carries an installed radio is in use; one without is not; a write is kept, and a
// value outside the choices, or a write without rights, is refused with the node unchanged.
TEST(BusInUse, ABusThatCarriesARadioIsInUseAndAWriteIsKept) {
    const struct {
        const char* profile;
        const char* command;
        int unit;
        const char* answer;
    } reads[] = {
        {"pelta_single", "m:6,5,1,6,0", 1, "Yes"},  // a radio at 16
        {"pelta_single", "m:6,5,2,6,0", 1, "Yes"},  // installed at 17, away for now
        {"pelta_single", "m:6,5,3,6,0", 2, "No"},   // nothing behind the plug-in's bus
        {"pelta_single", "k:6,5,1,6,0", 1, "1"},
        {"pelta_single", "k:6,5,3,6,0", 2, "2"},
        {"tresk_single", "m:6,5,1,6,0", 1, "Yes"},
        {"tresk_single", "m:6,5,2,6,0", 1, "Yes"},
        {"polvi_hop", "m:6,5,1,6,0", 1, "Yes"},
        {"polvi_hop", "m:6,5,2,6,0", 1, "Yes"},
        {"polvi_hop", "m:6,5,4,6,0", 2, "No"},
        {"demo", "m:6,5,3,6,0", 2, "No"},             // its radio waits for the power
        {"pelta_units", "m:6,5,3,6,0", 4, "Yes"},     // radios behind the plug-in
        {"pelta_units", "m:6,5,2,6,0", 11, "No"},     // nothing at 27
        {"pelta_protected", "m:6,5,1,6,0", 99, "?"},  // no such unit
    };
    for (const auto& c : reads) {
        auto n = sim::SimNode::fromProfile(c.profile);
        ASSERT_TRUE(n) << c.profile;
        EXPECT_EQ(unitAnswer(*n, c.command, c.unit), c.answer)
            << c.profile << " " << c.command << " @" << c.unit;
    }

    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    const auto before = n->allValues();
    EXPECT_EQ(unitAnswer(*n, "k:6,5,1,6,3", 1), "#");
    EXPECT_EQ(n->allValues(), before);
    EXPECT_EQ(unitAnswer(*n, "k:6,5,1,6,2", 1), "\r");
    EXPECT_EQ(unitAnswer(*n, "k:6,5,3,6,1", 2), "\r");
    EXPECT_EQ(unitAnswer(*n, "m:6,5,1,6,0", 1), "No");
    EXPECT_EQ(unitAnswer(*n, "k:6,5,1,6,0", 1), "2");
    EXPECT_EQ(unitAnswer(*n, "m:6,5,2,6,0", 1), "Yes");
    EXPECT_EQ(unitAnswer(*n, "m:6,5,3,6,0", 2), "Yes");

    // A protected node takes no write without rights.
    auto p = sim::SimNode::fromProfile("pelta_protected");
    ASSERT_TRUE(p);
    EXPECT_EQ(unitAnswer(*p, "m:6,5,1,6,0", 1), "Yes");
    EXPECT_EQ(unitAnswer(*p, "k:6,5,1,6,2", 1), "!");
    EXPECT_EQ(unitAnswer(*p, "m:6,5,1,6,0", 1), "Yes");
}

}  // namespace
