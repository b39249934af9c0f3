/*
 * Runs the cross-connection model and its core on hand-made data, with no equipment model and no
 * link behind them. The tests start with the decoding of a kind and value byte into port and
 * channel, which the capacity pairs then rely on, and go on to banks, port names, hardware
 * channels and the bank calls of the core. Each test builds its own objects, so no state passes
 * from one to the next. Expected results are literal numbers: a changed table or error code in the
 * core shows up here as a failed row.
 */
#include <gtest/gtest.h>

#include "ScriptedLink.h"
#include "cross-connections/core/CcoCore.h"

namespace {

using ccotest::conn;

// Gives the core neither model nor link and a connection state of 0, so what these tests see comes
// from the core's own data.
struct NoEnv : CcoEnvironment {
    CQel* Model() override { return nullptr; }
    COvraCore* Link() override { return nullptr; }
    int ConnectionState() override { return 0; }
};

// For kinds 16 and 32 the value holds the bus in its high four bits and the channel in the low
// four: 0x23 is bus 2, channel 3, and 63 (0x3F) is bus 3, channel 15. That is why 15 (bus 0) and
// 64 (bus 4) are refused. Kinds 17 to 20 and 35 decode to port 0.
TEST(CcoModel, DecodeTable) {
    NoEnv env;
    CCCOCore core(env, 1);
    struct Case {
        BYTE kind, value;
        long result;
        int port, channel;
    } cases[] = {
        {16, 0x23, 0, 2, 3},  {16, 0x10, 0, 1, 0},  {16, 63, 0, 3, 15},   {19, 4, 0, 0, 11},
        {17, 1, 0, 0, 0},     {18, 2, 0, 0, 5},     {20, 16, 0, 0, 15},   {32, 0x23, 0, 2, 3},
        {35, 4, 0, 0, 11},    {21, 1, CCO_E_BAD_KIND, -1, -1},             {0, 0, CCO_E_BAD_KIND, -1, -1},
        // A bus value outside the three buses names no channel: a failure, not stale numbers.
        {16, 15, CCO_E_BAD_VALUE, -1, -1}, {16, 64, CCO_E_BAD_VALUE, -1, -1}, {17, 0, CCO_E_BAD_VALUE, -1, -1},
    };
    for (const auto& c : cases) {
        // Both start at -1, the number the refused rows expect, so a refused decode that leaves a
        // half-made port or channel behind fails the row.
        int port = -1, channel = -1;
        EXPECT_EQ(core.DecodeConnectionPoint(port, channel, c.kind, c.value), c.result) << int(c.kind) << "," << int(c.value);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(channel, c.channel);
    }
}

TEST(CcoModel, CapacityTableForBusValue0x14) {
    CCCBank bank;
    ASSERT_EQ(bank.AddConnection(conn(16, 0x14, 17, 1)), 0);
    // This bank has its bus value on the end side, the other one on the start side; the check has
    // to look at both. 0x13 is channel 3, the fourth, so code 2 is enough here and code 1 is not.
    CCCBank low;
    ASSERT_EQ(low.AddConnection(conn(17, 1, 16, 0x13)), 0);
    EXPECT_EQ(low.CheckBusCapacity(2, 1, 16), 0);
    EXPECT_EQ(low.CheckBusCapacity(1, 1, 16), QEL_E_FAIL);
    struct Case {
        int code;
        long result;
    } cases[] = {// 0x14 is the fifth channel of the bus: it needs eight channels.
                 {0, QEL_E_FAIL}, {1, QEL_E_FAIL}, {2, QEL_E_FAIL}, {3, 0}, {4, 0}, {5, QEL_E_FAIL}};
    // Codes 3 and 4 pass and 5 fails again, so the codes can't be compared as if a larger one
    // meant more channels.
    for (const auto& c : cases) EXPECT_EQ(bank.CheckBusCapacity(c.code, 1, 16), c.result) << c.code;
    // Another bus or kind is not touched.
    EXPECT_EQ(bank.CheckBusCapacity(0, 2, 16), 0);
    EXPECT_EQ(bank.CheckBusFree(1, 16), QEL_E_FAIL);
    EXPECT_EQ(bank.CheckBusFree(2, 16), 0);
}

// Adding a bank under an id already in use replaces its name and empties its connections, but
// keeps its position in the list and its active flag.
TEST(CcoModel, AddBankOnAnExistingIdKeepsItsPlace) {
    CCCFenkModel m;
    m.AddBank("zero", 0);
    // Id 1 is left out on purpose: the removal at the end needs an id that lies between existing
    // ones and still isn't found.
    m.AddBank("two", 2);
    m.AddBank("three", 3);
    m.SetActiveBank(2);
    const CCCConnection c = conn(16, 0x11, 17, 1);
    m.AddConnections(2, &c, 1);
    ASSERT_EQ(m.AddBank("renamed", 2), 0);
    std::vector<BYTE> ids;
    m.GetBankIds(ids);
    EXPECT_EQ(ids, (std::vector<BYTE>{0, 2, 3}));
    EXPECT_EQ(m.FindBank(2)->GetName(), "renamed");
    EXPECT_EQ(m.FindBank(2)->GetConnectionCount(), 0);
    EXPECT_EQ(m.FindBank(2)->GetActive(), 1);
    EXPECT_EQ(m.RemoveBank(1), CCO_E_BANK_NOT_FOUND);
}

TEST(CcoModel, CopyAppendsAndPortNamesShareSlots) {
    CCCFenkModel m;
    m.AddBank("a", 0);
    m.AddBank("b", 1);
    const CCCConnection c1 = conn(16, 0x11, 17, 1), c2 = conn(16, 0x12, 17, 2);
    m.AddConnections(0, &c1, 1);
    m.AddConnections(1, &c2, 1);
    ASSERT_EQ(m.CopyBank(0, 1), 0);
    ASSERT_EQ(m.FindBank(1)->GetConnectionCount(), 2);
    // The copied connection comes second, behind the one bank 1 already had: a copy adds to the
    // target and does not replace it.
    EXPECT_TRUE(m.FindBank(1)->GetConnections()[1].SameEndPoints(c1));
    EXPECT_EQ(m.CopyBank(0, 3), CCO_E_COPY_MISSING);

    CCCPort port;
    // Name indexes 0 and 1 reach the same slot, so the name set through 1 is read back through 0.
    // Indexes -1 and 4 are refused.
    EXPECT_EQ(port.SetName(1, "x"), 0);
    std::string n;
    EXPECT_EQ(port.GetName(0, n), 0);
    EXPECT_EQ(n, "x");
    EXPECT_EQ(port.GetName(4, n), CCO_E_BAD_NAME_INDEX);
    EXPECT_EQ(port.SetName(-1, "y"), CCO_E_BAD_NAME_INDEX);
}

TEST(CcoModel, CapacityPairsLandOnTheirChannels) {
    CCCHWModel hw;
    hw.SetPortType(2, 32);
    // Kind 18 with value 2 decodes to port 0, channel 5, so the pair lands there although it was
    // handed over for port 2.
    hw.TakeCapacityPair(2, 18, 2);
    hw.TakeCapacityPair(2, 16, 0x23);
    hw.TakeCapacityPair(2, 16, 0x05);  // no bus channel: left out
    CCC2MChannel p0[16], p2[16];
    hw.GetChannels(0, p0);
    hw.GetChannels(2, p2);
    EXPECT_EQ(p0[5].GetKind(), 18);
    EXPECT_EQ(p0[5].GetNumber(), 2);
    EXPECT_EQ(p0[5].GetState(), 0);
    // Channel numbers on a bus count from 1: 0x23 is index 3 and number 4. State 0 marks a channel
    // the capacity pairs brought, state 1 one that is not there.
    EXPECT_EQ(p2[3].GetNumber(), 4);
    EXPECT_EQ(p2[3].GetValue(), 0x23);
    EXPECT_EQ(p2[5].GetState(), 1);
    // Taking the port type away makes the channel absent again, even though its capacity pair was
    // taken earlier.
    hw.SetPortType(2, 0);
    hw.GetChannels(2, p2);
    EXPECT_EQ(p2[3].GetState(), 1);
    EXPECT_EQ(hw.SetState(4, 0, 0), CCO_E_BAD_PORT);
}

TEST(CcoModel, BankOperationsOfTheCore) {
    NoEnv env;
    CCCOCore core(env, 1);
    for (BYTE id = 0; id < 4; ++id) ASSERT_EQ(core.AddBank(id, "b" + std::to_string(id)), 0);
    EXPECT_EQ(core.AddBank(3, "fifth"), 0);  // a fifth bank is not added, nor is bank 3 emptied
    std::string name;
    core.GetBankName(3, name);
    EXPECT_EQ(name, "b3");
    // One character over the longest accepted name would be enough to be refused; 33 is refused
    // here, and bank 0 already exists, so the name is what fails.
    EXPECT_EQ(core.AddBank(0, std::string(33, 'n')), CCO_E_BAD_NAME);
    EXPECT_TRUE(core.IsModified());
    EXPECT_EQ(core.RemoveBank(7), CCO_E_BANK_NOT_FOUND);
}

}  // namespace
