// The second radio family: items by version, radio state and mode changes, commissioning,
// the status scan and the send that silences the radio first.
#include <gtest/gtest.h>
#include <thread>
#include <atomic>

#include <functional>
#include <string>
#include <vector>

#include "qel/families/FamilyWorld.h"
#include "qel/units/UnitsWorld.h"
#include "units/LumoFe.h"

namespace {

using unitstest::Built;
using unitstest::Sent;

// Drives CQelLumoFe in two ways: built alone for a version, to check its items and sub-blocks, and
// connected to a simulated node, to check what it writes and what state it keeps. The node tests
// share a fixture that connects and then empties the list of received commands. A test stores the
// node's answer, calls the radio, and compares the recorded writes and the QSc getters with a
// table row. Rows of one table run on the same radio, so what one row leaves behind is where the
// next one starts.
constexpr unsigned kLumoFe = 10;  // "17" in pelta_units, version in lists 28, 59 and 74

TEST(LumoItems, ItemsAndSubBlocksFollowTheVersion) {
    struct Case {
        const char* version;
        std::size_t sbs;
        std::size_t radioInterfaceItems;
        bool spacing;
    };
    const Case cases[] = {{"PVR400001 F0", 7, 2, true}, {"PVR400001 A0", 6, 14, false}};
    for (const Case& c : cases) {
        Built unit(new CQelLumoFe, "", c.version);
        EXPECT_GE(unit.itemsResult, 0);
        EXPECT_EQ(unit->GetSbList().size(), c.sbs) << c.version;
        EXPECT_EQ(unit->FindSb(1)->GetCfgListPtr().size(), c.radioInterfaceItems) << c.version;
        // Two items of the radio interface are not measurements: 2 items give a count of 0, 14
        // give 12.
        EXPECT_EQ(unit->FindSb(1)->GetCountOfMeasurementAttrs(), static_cast<int>(c.radioInterfaceItems) - 2);
        EXPECT_EQ(unit->FindCfgItem(1552) != nullptr, c.spacing) << c.version;
        EXPECT_EQ(unitstest::Value(&*unit, 1121), "PolviVantor");
        EXPECT_EQ(unitstest::List(&*unit, 1134)->GetFenkAttr(), 1);
        EXPECT_EQ(unit->FindCfgItem(1194)->GetPropertyBits() & 0x4000u, 0x4000u);
    }
}

TEST(LumoState, StartsAsReceivingOnly) {
    CQelLumoFe unit;
    // 99 is no state the radio can report, so the 1 below must have been written by the call.
    unsigned state = 99;
    EXPECT_EQ(unit.QScRadioState(state), 0);
    EXPECT_EQ(state, 1u);
}

class LumoNode : public testing::Test {
protected:
    void SetUp() override {
        // Connecting itself sends commands to the node. They are cleared at the end of the set-up,
        // so a test finds just its own traffic in Writes() and Sent().
        CQelProgressInfo sink;
        ASSERT_EQ(w.Connect(sink, false), 0);
        radio = dynamic_cast<CQelLumoFe*>(w.ne()->FindFe(kLumoFe));
        ASSERT_NE(radio, nullptr);
        node().clearReceived();
    }
    sim::SimNode& node() { return w.link.node(); }
    // Changes what the node answers for its mode, not what the radio object holds. The object
    // follows when one of its calls reads the mode again.
    void NodeMode(const char* mode) { node().setValue("k:5,200,3,0", mode, static_cast<int>(kLumoFe)); }
    // The writes the node got, commands that change something.
    std::vector<std::string> Writes() {
        std::vector<std::string> out;
        // rfind with position 0 tests for a prefix, and the order of arrival is kept. The closing
        // comma of a prefix matters: the hop read "k:11,200,11" would match "k:11,200,1" but not
        // "k:11,200,1,". Another kind of write has to be added here before a test can see it.
        for (const auto& c : node().received())
            if (c.rfind("k:5,200,3,1,", 0) == 0 || c.rfind("k:11,200,1,", 0) == 0 ||
                c.rfind("k:11,200,4,3,", 0) == 0 || c.rfind("k:6,200,2,1,", 0) == 0)
                out.push_back(c);
        return out;
    }

    // Google Test builds a new fixture for each test, so node values and faults do not pass from
    // one test to the next.
    familytest::World w{"pelta_units"};
    // Points into the equipment held by w and is not owned here.
    CQelLumoFe* radio = nullptr;
    // ScanStatus gets this as a bare pointer without a size, so it has to stay large enough for an
    // answer.
    std::vector<BYTE> buffer = std::vector<BYTE>(4096);
};

TEST_F(LumoNode, RadioModeChanges) {
    struct Case {
        const char* name;
        const char* nodeMode;
        unsigned target;
        long result;
        std::vector<std::string> writes;
        unsigned state;
    };
    // Leaving commissioning takes an abort, "k:11,200,1,2", which by itself ends in receiving (1).
    // Forced transmit (2) therefore needs a second write after it, and receiving needs none. The
    // last row depends on the one before: its refusal leaves the kept state at 2 although the node
    // now says 0.
    const Case cases[] = {
        {"commissioning_to_forced_tx", "3", 2, 0, {"k:11,200,1,2", "k:5,200,3,1,2"}, 2},
        {"commissioning_to_rx", "3", 1, 0, {"k:11,200,1,2"}, 1},
        {"operating_to_rx", "0", 1, 0, {"k:5,200,3,1,1"}, 1},
        {"already_there", "2", 2, 0, {}, 2},
        {"to_commissioning_refused", "0", 3, QEL_E_LUMO_RADIO_MODE, {}, 2},
    };
    for (const Case& c : cases) {
        NodeMode(c.nodeMode);
        node().clearReceived();
        EXPECT_EQ(radio->ChangeRadioMode(&w.link.core(), c.target, nullptr), c.result) << c.name;
        EXPECT_EQ(Writes(), c.writes) << c.name;
        unsigned state = 9;
        radio->QScRadioState(state);
        EXPECT_EQ(state, c.state) << c.name;
    }
    // The list was last cleared at the start of the final row, so this says that the refused
    // target 3 was turned down without asking the node for its mode.
    EXPECT_TRUE(Sent(node(), "k:5,200,3,0").empty());
}

TEST_F(LumoNode, ScanRadioStateChecksAndKeepsAPendingEdit) {
    // Item 1134 is the editable mode. The radio keeps the scanned state apart from it, which is
    // why the two can differ below.
    CCfgList* mode = unitstest::List(radio, 1134);
    unsigned state = 9;
    NodeMode("2");
    EXPECT_EQ(radio->ScanRadioState(&w.link.core(), state, nullptr), 0);
    EXPECT_EQ(state, 2u);
    EXPECT_EQ(mode->GetFenkAttr(), 2);
    // An edit the user has not sent yet stays; the kept state still follows the node.
    mode->SetFenkAttr(1);
    NodeMode("0");
    EXPECT_EQ(radio->ScanRadioState(&w.link.core(), state, nullptr), 0);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(mode->GetFenkAttr(), 1);
    EXPECT_TRUE(mode->IsModified());
    // A state the list doesn't know is refused and the kept state stays.
    NodeMode("7");
    EXPECT_LT(radio->ScanRadioState(&w.link.core(), state, nullptr), 0);
    // Asks for the kept state anew, since the variable was also the output of the failed scan.
    radio->QScRadioState(state);
    EXPECT_EQ(state, 0u);
    // A refused read is recorded against the unit.
    node().injectFault("k:5,200,3,0", sim::Fault::RefuseRights);
    CQelProgressInfo sink;
    CQelProgressActor actor;
    sink.AttachActor(&actor);
    EXPECT_EQ(radio->ScanRadioState(&w.link.core(), state, &sink), QEL_E_LUMO_NODE);
    EXPECT_EQ(unitstest::FailureLines(actor), (std::vector<std::string>{"10 -1 Transmitter mode"}));
    // Locals die in reverse order, so the actor goes before the sink. Detaching leaves the sink no
    // pointer to a dead actor.
    sink.AttachActor(nullptr);
}

TEST_F(LumoNode, Commissioning) {
    struct Case {
        const char* name;
        const char* nodeMode;
        const char* flag;
        bool manual;
        std::vector<std::string> writes;
    };
    // Manual commissioning first reads a flag. At "1" it goes straight to "k:11,200,1,3"; at "0"
    // it must set the flag before that write, so the order of the two entries counts. The
    // automatic search writes neither of them.
    const Case cases[] = {
        {"manual_flag_on", "1", "1", true, {"k:11,200,1,3"}},
        {"manual_flag_off", "1", "0", true, {"k:11,200,4,3,1", "k:11,200,1,3"}},
        {"auto_search", "1", "1", false, {"k:11,200,1,1"}},
    };
    for (const Case& c : cases) {
        NodeMode(c.nodeMode);
        node().setValue("k:11,200,4,2", c.flag, static_cast<int>(kLumoFe));
        node().clearReceived();
        const long r = c.manual ? radio->GotoManualCommissioning(&w.link.core(), nullptr)
                                : radio->GotoAutoSearchCommissioning(&w.link.core(), nullptr);
        EXPECT_GE(r, 0) << c.name;
        EXPECT_EQ(Writes(), c.writes) << c.name;
        unsigned state = 0;
        radio->QScRadioState(state);
        EXPECT_EQ(state, 3u) << c.name;
    }
    // A flag that is neither 0 nor 1 gives an error of its own and is not taken as on or off.
    node().setValue("k:11,200,4,2", "5", static_cast<int>(kLumoFe));
    EXPECT_EQ(radio->GotoManualCommissioning(&w.link.core(), nullptr), QEL_E_LUMO_COMMISSIONING_FLAG);
    // Prepare: a radio that only listens needs nothing; a commissioning one is aborted.
    unsigned state = 0;
    NodeMode("1");
    node().clearReceived();
    EXPECT_GE(radio->PrepareRadioCommissioning(&w.link.core(), state, nullptr), 0);
    EXPECT_EQ(state, 1u);
    EXPECT_TRUE(Writes().empty());
    NodeMode("3");
    EXPECT_GE(radio->PrepareRadioCommissioning(&w.link.core(), state, nullptr), 0);
    // The first Prepare wrote nothing and the list was not cleared since, so the one entry is the
    // abort of the second call.
    EXPECT_EQ(Writes(), (std::vector<std::string>{"k:11,200,1,2"}));
    EXPECT_GE(radio->AbortCommissioning(&w.link.core(), nullptr), 0);
    radio->QScRadioState(state);
    EXPECT_EQ(state, 1u);
}

// After a failed read of the radio's state, a mode change the node confirmed gives the state again;
// one the node refused leaves it unknown.
TEST_F(LumoNode, AConfirmedModeWriteMakesTheStateKnownAfterAFailedRead) {
    const struct {
        const char* name;
        const char* nodeMode;
        // A function for each row, because the rows call different methods that must all restore
        // the state in the same way.
        std::function<long(CQelLumoFe&, COvraCore*)> write;
        unsigned state;
    } cases[] = {
        {"operating_to_rx", "0", [](CQelLumoFe& r, COvraCore* l) { return r.ChangeRadioMode(l, 1, nullptr); }, 1},
        {"commissioning_to_forced_tx", "3",
         [](CQelLumoFe& r, COvraCore* l) { return r.ChangeRadioMode(l, 2, nullptr); }, 2},
        {"manual_commissioning", "1",
         [](CQelLumoFe& r, COvraCore* l) { return r.GotoManualCommissioning(l, nullptr); }, 3},
        {"abort", "3", [](CQelLumoFe& r, COvraCore* l) { return r.AbortCommissioning(l, nullptr); }, 1},
    };
    // With the flag already on, manual commissioning needs one write and no flag change.
    node().setValue("k:11,200,4,2", "1", static_cast<int>(kLumoFe));
    for (const auto& c : cases) {
        NodeMode(c.nodeMode);
        // The count of 1 uses the fault up in the scan below. The mode change after it must reach
        // a node that answers again.
        node().injectFault("k:5,200,3,0", sim::Fault::RefuseRights, 1);
        unsigned scanned = 9;
        ASSERT_LT(radio->ScanRadioState(&w.link.core(), scanned, nullptr), 0) << c.name;
        int state = 9;
        // Proves the starting point: without an unknown state here, the success after the write
        // would show nothing.
        ASSERT_EQ(radio->QScRadioState(state), QEL_E_HOP_NOT_READ) << c.name;
        EXPECT_GE(c.write(*radio, &w.link.core()), 0) << c.name;
        EXPECT_EQ(radio->QScRadioState(state), 0) << c.name;
        EXPECT_EQ(state, static_cast<int>(c.state)) << c.name;
    }
    // A known state and a switch the node refuses: whether it was taken is not known.
    NodeMode("0");
    unsigned scanned = 9;
    // Makes the state known first, so that the unread result further down can come from nothing
    // but the refused write.
    ASSERT_EQ(radio->ScanRadioState(&w.link.core(), scanned, nullptr), 0);
    node().injectFault("k:5,200,3,1", sim::Fault::RefuseFunctional);
    EXPECT_LT(radio->ChangeRadioMode(&w.link.core(), 1, nullptr), 0);
    int state = 9;
    EXPECT_EQ(radio->QScRadioState(state), QEL_E_HOP_NOT_READ);
    node().clearFaults();
}

TEST_F(LumoNode, ChannelsAndNoiseLimit) {
    // Comes before CreateChannelData, and even index 0 is refused. Index 4 is accepted below once
    // the channel data exists.
    EXPECT_EQ(radio->SetManualModeChannel(&w.link.core(), 0, nullptr), QEL_E_LUMO_CHANNEL_INDEX);
    // The node counts the limit in steps of 1/256: 5120 / 256 = 20.0.
    node().setValue("k:11,200,8", "5120", static_cast<int>(kLumoFe));
    float limit = 0;
    EXPECT_GE(radio->GetInternalNoiseLimit(&w.link.core(), limit, nullptr), 0);
    EXPECT_FLOAT_EQ(limit, 20.0f);
    int count = 0;
    ASSERT_GE(radio->CreateChannelData(&w.link.core(), count, nullptr), 0);
    EXPECT_GE(radio->SetManualModeChannel(&w.link.core(), 4, nullptr), 0);
    // Indexes start at 0 and the node's channels at 1, so index 4 is sent as 5 and read back as 4.
    // The single entry also shows that the refused index 0 sent nothing.
    EXPECT_EQ(Writes(), (std::vector<std::string>{"k:6,200,2,1,5"}));
    int channel = -1;
    EXPECT_GE(radio->GetActualChannel(&w.link.core(), channel, nullptr), 0);
    EXPECT_EQ(channel, 4);
    // A refused read names no channel: not the first, not the one read before.
    node().injectFault("k:6,200,2,0", sim::Fault::RefuseFunctional);
    EXPECT_LT(radio->GetActualChannel(&w.link.core(), channel, nullptr), 0);
    EXPECT_EQ(channel, -1);
}

TEST_F(LumoNode, ScanPaths) {
    struct Case {
        const char* name;
        const char* mode;
        const char* hop;
        const char* level;
        bool asked;
        const char* shown;
        std::size_t failures;
    };
    // The level is asked for when the hop is up ("0") and the radio is not in forced transmit. The
    // rows alternate good and bad scans, so "N/A" has to replace a level shown before and a good
    // answer has to bring one back.
    const Case cases[] = {
        {"hop_up", "0", "0", "-52", true, "-52 dBm", 0},
        {"hop_down", "0", "3", "-52", false, "N/A", 0},
        {"forced_transmit", "2", "0", "-52", false, "N/A", 0},
        {"level_short", "1", "0", "hex:0231000103", true, "N/A", 1},
        {"level_data_missing", "1", "0", "hex:02310004C40003", true, "N/A", 1},
        {"hop_up_again", "1", "0", "-70", true, "-70 dBm", 0},
    };
    // No scan has read the hop yet: it is neither up nor down.
    bool unread = true;
    EXPECT_EQ(radio->QScHopUp(unread), QEL_E_HOP_NOT_READ);
    EXPECT_FALSE(unread);
    for (const Case& c : cases) {
        NodeMode(c.mode);
        node().setValue("k:11,200,11", c.hop, static_cast<int>(kLumoFe));
        node().setValue("k:7,1,200", c.level, static_cast<int>(kLumoFe));
        node().clearReceived();
        CQelProgressInfo sink;
        CQelProgressActor actor;
        sink.AttachActor(&actor);
        bool changed = false;
        radio->ScanStatus(changed, &w.link.core(), sink, buffer.data());
        EXPECT_EQ(Sent(node(), "k:7,1,200").size(), c.asked ? 1u : 0u) << c.name;
        std::string level;
        radio->QScRxLevel(level);
        EXPECT_EQ(level, c.shown) << c.name;
        EXPECT_EQ(actor.GetFailureList().size(), c.failures) << c.name;
        unsigned ber = 9;
        radio->QScBERStatus(ber);
        // The condition groups as (failures or not asked) ? 2 : 0. A level that was asked for but
        // could not be read counts the same as one not asked for.
        EXPECT_EQ(ber, c.failures || !c.asked ? 2u : 0u) << c.name;
        sink.AttachActor(nullptr);
    }
    // A scan whose hop read fails leaves no state of the hop; the next good one reads it again.
    for (const bool refused : {true, false}) {
        node().clearFaults();
        if (refused) node().injectFault("k:11,200,11", sim::Fault::RefuseFunctional);
        CQelProgressInfo sink;
        bool changed = false;
        radio->ScanStatus(changed, &w.link.core(), sink, buffer.data());
        // Starts as the opposite of what is expected: true before the refused round, which must
        // give false, and false before the good one.
        bool up = refused;
        EXPECT_EQ(radio->QScHopUp(up), refused ? QEL_E_HOP_NOT_READ : 0) << refused;
        EXPECT_EQ(up, !refused) << refused;
    }
    node().clearFaults();
}

TEST_F(LumoNode, SendListensFirstAndSendsNoTransmitterMode) {
    NodeMode("0");
    // Item 1136 gets an edit so that the send has something to carry besides the mode.
    CCfgList* hopEnd = unitstest::List(radio, 1136);
    hopEnd->SetFenkAttr(2);
    CQelProgressInfo sink;
    EXPECT_EQ(radio->SendToNode(&w.link.core(), buffer.data(), sink, 1, 0, 1), 0);
    // One mode write, to receiving, is the whole list. The transmitter mode item does not follow
    // as a second one.
    EXPECT_EQ(Writes(), (std::vector<std::string>{"k:5,200,3,1,1"}));
    EXPECT_EQ(hopEnd->GetFenkAttr(), 1);
    // Writes() has no prefix for this command, so it is looked up separately.
    EXPECT_EQ(Sent(node(), "k:6,200,1,1,").size(), 1u);
}

// The poller scans on its thread while the equipment picture reads the status on the UI thread:
// every read sees a whole value (tools/tsan.sh checks the sharing itself).
TEST_F(LumoNode, StatusIsReadWhileTheScanRuns) {
    NodeMode("0");
    node().setValue("k:11,200,11", "0", static_cast<int>(kLumoFe));
    node().setValue("k:7,1,200", "-52", static_cast<int>(kLumoFe));
    std::atomic<bool> done{false};
    // The lambda reaches radio and buffer through the fixture. While it runs, the buffer belongs
    // to this thread and the loop below must leave it alone.
    std::thread poller([&] {
        CQelProgressInfo sink;
        for (int i = 0; i < 40; ++i) {
            bool changed = false;
            radio->ScanStatus(changed, &w.link.core(), sink, buffer.data());
        }
        done = true;
    });
    int odd = 0;
    // Reads at least once, even if the poller finishes first.
    do {
        std::string level;
        radio->QScRxLevel(level);
        unsigned ber = 9;
        radio->QScBERStatus(ber);
        bool on = false, up = false;
        radio->QScTxPowerStatus(on);
        radio->QScHopUp(up);
        int state = -1;
        radio->QScRadioState(state);
        // The level may still be empty before the first scan ends. The node's values stay fixed,
        // so another text, or a number out of range, is a torn or unset value. The reads are
        // counted rather than checked one by one to get a single failure.
        if ((!level.empty() && level != "N/A" && level != "-52 dBm") || ber > 2 || state < 0 || state > 3) ++odd;
    } while (!done);
    // After the join the last scan is complete, so the level must now be the node's and no longer
    // may be empty or "N/A".
    poller.join();
    EXPECT_EQ(odd, 0);
    std::string level;
    radio->QScRxLevel(level);
    EXPECT_EQ(level, "-52 dBm");
}

}  // namespace
