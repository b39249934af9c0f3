// The second-family radio page's decisions as tables: open commands, the guard-channel warning, what
// an apply refuses or asks, and the radio operations after OK against a scripted unit.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "radio-hop/PolviRules.h"

using namespace radiohop;

namespace {

TEST(PolviRules, CommandEnableRules) {
    const struct {
        PolviControlState s;
        bool sync, allowed, setChannel, methods;
    } cases[] = {
        // offline: set channel open, the rest closed
        {{false, true, true, true, kModeComm}, true, false, true, false},
        {{false, true, false, false, kModeTdd}, false, false, true, false},
        // connected: allowed channels needs master, autosearch and RX or COMM
        {{true, true, true, true, kModeComm}, true, true, true, true},
        {{true, true, true, true, kModeRx}, true, true, true, false},
        {{true, true, true, true, kModeTx}, true, false, true, false},
        {{true, true, true, true, kModeTdd}, true, false, false, false},
        {{true, true, false, true, kModeComm}, false, false, true, true},
        {{true, true, true, false, kModeComm}, true, false, true, true},
        // no channel data: nothing that needs the channel table
        {{true, false, true, true, kModeComm}, true, false, true, false},
    };
    for (const auto& c : cases) {
        const auto e = PolviEnablesFor(c.s);
        const std::string at = std::to_string(c.s.connected) + std::to_string(c.s.master) +
                               std::to_string(c.s.autosearch) + " mode " + std::to_string(c.s.mode);
        EXPECT_EQ(e.sync, c.sync) << at;
        EXPECT_EQ(e.allowedChannels, c.allowed) << at;
        EXPECT_EQ(e.setChannel, c.setChannel) << at;
        EXPECT_EQ(e.methods, c.methods) << at;
    }
}

// A greyed button says why, naming what the user can change; an enabled one says nothing.
TEST(PolviRules, GreyedButtonsSayWhy) {
    const struct {
        PolviControlState s;
        const char* allowedWhy;  // a word the reason holds; null: enabled, no reason
        const char* setChannelWhy;
    } cases[] = {
        {{false, true, true, true, kModeComm}, "connect", nullptr},
        {{true, false, true, true, kModeComm}, "channel list", nullptr},
        {{true, true, false, true, kModeComm}, "Master", nullptr},
        {{true, true, true, true, kModeTx}, "Commissioning (COMM)", nullptr},
        {{true, true, true, false, kModeRx}, "Autosearch", nullptr},
        {{true, true, true, true, kModeTdd}, "Commissioning (COMM)", "Operating (TDD)"},
        {{true, true, true, true, kModeComm}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto e = PolviEnablesFor(c.s);
        const std::string at = std::to_string(c.s.connected) + std::to_string(c.s.channelData) +
                               std::to_string(c.s.master) + std::to_string(c.s.autosearch) + " mode " +
                               std::to_string(c.s.mode);
        EXPECT_EQ(e.allowedChannels, c.allowedWhy == nullptr) << at;
        EXPECT_EQ(e.setChannel, c.setChannelWhy == nullptr) << at;
        if (c.allowedWhy)
            EXPECT_NE(e.allowedWhy.find(c.allowedWhy), std::string::npos) << at << ": " << e.allowedWhy;
        else
            EXPECT_EQ(e.allowedWhy, "") << at;
        if (c.setChannelWhy)
            EXPECT_NE(e.setChannelWhy.find(c.setChannelWhy), std::string::npos)
                << at << ": " << e.setChannelWhy;
        else
            EXPECT_EQ(e.setChannelWhy, "") << at;
    }
}

TEST(PolviRules, GuardChannelWarning) {
    const struct {
        bool spacingRead;
        int spacing;
        bool countRead;
        int count, channel;
        bool guard;
    } cases[] = {
        {true, 1, true, 20, 1, true},   {true, 1, true, 20, 20, true},  {true, 1, true, 20, 2, false},
        {true, 1, true, 20, 19, false}, {true, 2, true, 40, 1, true},   {true, 2, true, 40, 2, true},
        {true, 2, true, 40, 39, true},  {true, 2, true, 40, 40, true},  {true, 2, true, 40, 38, false},
        {true, 2, true, 20, 1, false},  {true, 1, true, 40, 1, false},
        // Not read: spacing 2 and ten channels, which has no guard channels.
        {false, 1, false, 20, 1, false}, {false, 1, true, 40, 1, true}, {true, 1, false, 20, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PolviGuardWarning(c.spacingRead, c.spacing, c.countRead, c.count, c.channel), c.guard)
            << c.spacing << "/" << c.count << " ch " << c.channel;
}

TEST(PolviRules, ApplyRefusalTable) {
    using K = PolviApplyDecision;
    const struct {
        PolviApplyInput in;
        K::Kind kind;
        const char* starts;
    } cases[] = {
        {{kModeTx, false, kModeRx}, K::Refuse, "Transmitting (TX) mode cannot be used"},
        {{kModeTx, true, kModeRx}, K::Proceed, ""},
        {{kModeTdd, true, kModeRx, true}, K::Refuse, "The changes made require that the hop be commissioned"},
        {{kModeTdd, true, kModeTdd, false, true}, K::Refuse, "The changes made require"},
        {{kModeTdd, true, kModeTdd, false, false, true}, K::Refuse, "The changes made require"},
        {{kModeTdd, true, kModeTdd, false, false, false, true}, K::Ask, "This will interrupt any payload"},
        {{kModeTdd, true, kModeTdd, false, false, false, false, true}, K::Ask, "This will interrupt any payload"},
        {{kModeTdd, true, kModeTdd}, K::Proceed, ""},
        {{kModeRx, true, kModeTdd}, K::Ask, "This will place the radio in Receiving only (RX)"},
        {{kModeTx, true, kModeTdd}, K::Ask, "This will place the radio in Forced Transmit (TX)"},
        {{kModeComm, false, kModeTdd}, K::Ask, "This will re-commission an operating radio hop"},
        {{kModeRx, true, kModeComm}, K::Proceed, ""},
        {{kModeComm, true, kModeRx}, K::Proceed, ""},
    };
    for (const auto& c : cases) {
        const auto d = PolviApplyFor(c.in);
        EXPECT_EQ(d.kind, c.kind) << c.starts;
        EXPECT_EQ(d.text.rfind(c.starts, 0), 0u) << d.text;
    }
}

// A unit that records each operation and fails the ones named.
struct ScriptedUnit {
    std::vector<std::string> calls;
    std::set<std::string> failing;
    unsigned state = kModeRx;
    long op(const std::string& name) {
        calls.push_back(name);
        return failing.count(name) ? -1 : 0;
    }
    PolviRadioOps ops() {
        PolviRadioOps o;
        o.scan = [this](unsigned& s) {
            s = state;
            return op("scan");
        };
        o.setMode = [this](unsigned m) { return op("mode" + std::to_string(m)); };
        o.cancelCommissioning = [this] { return op("cancel"); };
        o.prepare = [this] { return op("prepare"); };
        o.sendExcluded = [this] { return op("excluded"); };
        o.gotoManual = [this] { return op("manual"); };
        o.gotoAutosearch = [this] { return op("auto"); };
        return o;
    }
};

TEST(PolviRules, OkModeSequenceAgainstAScriptedUnit) {
    const struct {
        PolviOkInput in;
        unsigned unitState;
        std::set<std::string> failing;
        std::vector<std::string> calls;
        const char* failure;  // contained in the message; "" none
    } cases[] = {
        // Nothing changed: nothing runs.
        {{kModeRx, kModeRx, kModeRx}, 1, {}, {}, ""},
        // Offline or without the channel table: nothing runs.
        {{kModeTdd, kModeRx, kModeRx, true, false, false, false, false, false}, 1, {}, {}, ""},
        {{kModeTdd, kModeRx, kModeRx, true, false, false, false, false, true, false}, 1, {}, {}, ""},
        // TDD from RX: straight to mode 0; from TX through RX first.
        {{kModeTdd, kModeRx, kModeRx}, 1, {}, {"mode0"}, ""},
        {{kModeTdd, kModeTx, kModeTx}, 1, {}, {"mode1", "mode0"}, ""},
        {{kModeTdd, kModeTx, kModeTx}, 1, {"mode0"}, {"mode1", "mode0"}, "could not be set to Operating (TDD)"},
        // RX with allowed channels changed sends them.
        {{kModeRx, kModeRx, kModeRx, false, true}, 1, {}, {"mode1", "excluded"}, ""},
        {{kModeRx, kModeRx, kModeRx, false, true}, 1, {"excluded"}, {"mode1", "excluded"}, "channel settings"},
        {{kModeRx, kModeTdd, kModeTdd}, 1, {"mode1"}, {"mode1"}, "the transmitter mode could not set."},
        // TX from TDD passes RX; from RX goes straight.
        {{kModeTx, kModeTdd, kModeTdd}, 1, {}, {"mode1", "mode2"}, ""},
        {{kModeTx, kModeRx, kModeRx}, 1, {}, {"mode2"}, ""},
        {{kModeTx, kModeTdd, kModeTdd}, 1, {"mode1"}, {"mode1"}, "the transmitter mode could not set."},
        // COMM manual: cancel a running commissioning, prepare, make sure of RX, start.
        {{kModeComm, kModeRx, kModeRx, true, false, false, true}, 3, {}, {"prepare", "scan", "mode1", "manual"}, ""},
        {{kModeComm, kModeComm, kModeComm, true, false, false, false}, 1, {}, {"cancel", "prepare", "manual"}, ""},
        {{kModeComm, kModeComm, kModeComm, true}, 1, {"cancel"}, {"cancel"}, "commissioning could not be canceled"},
        {{kModeComm, kModeRx, kModeRx}, 1, {"prepare"}, {"prepare"}, "manual channel commissioning."},
        {{kModeComm, kModeRx, kModeRx, false, false, false, true}, 1, {"prepare"}, {"prepare", "scan", "manual"}, ""},
        {{kModeComm, kModeRx, kModeRx}, 1, {"manual"}, {"prepare", "manual"}, "manual commissioning could not be"},
        // COMM autosearch: the excluded channels replace the prepare result.
        {{kModeComm, kModeRx, kModeRx, false, true, false, false, true}, 1, {"prepare"},
         {"prepare", "excluded", "auto"}, ""},
        {{kModeComm, kModeRx, kModeRx, false, false, false, false, true}, 1, {}, {"prepare", "auto"}, ""},
        {{kModeComm, kModeRx, kModeRx, false, true, false, false, true}, 1, {"excluded"}, {"prepare", "excluded"},
         "autosearch commissioning."},
        {{kModeComm, kModeRx, kModeRx, false, false, false, false, true}, 1, {"auto"}, {"prepare", "auto"},
         "autosearch commissioning could not be started."},
    };
    int i = 0;
    for (const auto& c : cases) {
        ScriptedUnit unit;
        unit.state = c.unitState;
        unit.failing = c.failing;
        const std::string failure = PolviRunModeSequence(c.in, unit.ops());
        EXPECT_EQ(unit.calls, c.calls) << "case " << i;
        if (*c.failure)
            EXPECT_NE(failure.find(c.failure), std::string::npos) << "case " << i << ": " << failure;
        else
            EXPECT_EQ(failure, "") << "case " << i;
        ++i;
    }
}

}  // namespace
