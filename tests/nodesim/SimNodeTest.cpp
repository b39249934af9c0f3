#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nodesim/src/InProcess.h"
#include "nodesim/src/SimNode.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/sw_banks.h"
#include "tftp/Channel.h"
#include "tftp/Client.h"
#include "ovra/OvraCore.h"

namespace {

std::string answerText(sim::SimNode& n, const std::string& cmd, int unit = 0) {
    const sim::Reply r = n.process(sim::Bytes(cmd.begin(), cmd.end()), unit);
    EXPECT_EQ(r.kind, sim::Reply::Kind::Answer) << cmd;
    return std::string(r.data.begin(), r.data.end());
}

// A node says a hop is down in its answers, never by refusing the query: the managed tarvex is no
// tarvex 0 to 3 and the hop status is busy, while the hop is down and after, until it comes back.
TEST(FarManager, AHopDownIsSaidInTheAnswersNotByARefusal) {
    auto n = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(n);
    const auto state = [&](int hop) {
        const std::string h = std::to_string(hop);
        const std::string cmd = "k:20,0," + h;
        const sim::Reply r = n->process(sim::Bytes(cmd.begin(), cmd.end()), 126);
        const std::string kind = r.kind == sim::Reply::Kind::Busy ? "busy" : std::string(r.data.begin(), r.data.end());
        return answerText(*n, "k:20,4," + h, 126) + " " + kind;
    };
    struct Step {
        const char* down;  // hop 1's "hop.1.down"
        const char* hop1;
        const char* hop2;  // demo's hop 2 leads to no far node
    } steps[] = {{"0", "0 \r", "255 busy"}, {"1", "255 busy", "255 busy"}, {"1", "255 busy", "255 busy"}, {"0", "0 \r", "255 busy"}};
    for (const Step& s : steps) {
        n->setValue("hop.1.down", s.down);
        EXPECT_EQ(state(1), s.hop1) << "hop.1.down " << s.down;
        EXPECT_EQ(state(2), s.hop2) << "hop.1.down " << s.down;
    }
}

// A down hop is down in every answer that tells of it: the bus to its radio loses RX lock and gets
// AIS, the radio has no lock (first family) or a hop status not 0 (second family), the far-end
// manager says busy and no tarvex, and what is sent to the far node gets no answer at all. Another
// hop going down changes none of it, and the hop comes back whole.
TEST(FarManager, ADownHopIsDownInEveryAnswerThatTellsOfIt) {
    struct Case {
        const char* profile;
        int hop;
        int busUnit;  // the FE number of the unit that carries the radio's bus
        int bus;
        int radio;
        bool firstFamily;
        int otherHop;  // a hop whose going down leaves this one up
    } cases[] = {
        {"demo", 1, 1, 1, 3, true, 2},          {"far_hops", 2, 1, 2, 6, false, 1},
        {"far_hops", 3, 2, 3, 3, true, 4},      {"far_hops", 4, 2, 4, 4, true, 3},
        {"pelta_protected", 1, 1, 1, 3, true, 2}, {"pelta_protected", 1, 5, 1, 6, true, 2},
        {"tresk_hops", 2, 1, 2, 3, true, 1},
    };
    for (const Case& c : cases) {
        auto n = sim::SimNode::fromProfile(c.profile);
        ASSERT_TRUE(n) << c.profile;
        const std::string h = std::to_string(c.hop);
        const auto run = [&](const std::string& cmd, int unit) { return n->process(sim::Bytes(cmd.begin(), cmd.end()), unit); };
        // Everything said of the hop, in one line.
        const auto picture = [&] {
            const sim::Reply bus = run("k:7,200,1," + std::to_string(c.bus), c.busUnit);
            std::string s = bus.data.size() >= 8 ? "lock " + std::to_string(bus.data[6]) + " ais " + std::to_string(bus.data[7]) : "bus?";
            const sim::Reply radio = run(c.firstFamily ? "m:8,200,200,1,2" : "k:11,200,11", c.radio);
            s += " radio " + std::string(radio.data.begin(), radio.data.end());
            s += run("k:20,0," + h, 126).kind == sim::Reply::Kind::Busy ? " busy" : " up";
            const sim::Reply tarvex = run("k:20,4," + h, 126);
            s += " tarvex " + std::string(tarvex.data.begin(), tarvex.data.end());
            for (const std::string& far : {"k:20,1," + h + ",0,m:4,1", "k:20,2," + h + ",1"})
                s += run(far, 126).kind == sim::Reply::Kind::Silence ? " silent" : " answered";
            return s;
        };
        const std::string up = std::string("lock 1 ais 0 radio ") + (c.firstFamily ? "On" : "0") + " up tarvex";
        const std::string down = std::string("lock 0 ais 1 radio ") + (c.firstFamily ? "Off" : "1") +
                                 " busy tarvex 255 silent silent";
        const std::string at = std::string(c.profile) + " hop " + h + " radio " + std::to_string(c.radio);
        EXPECT_EQ(picture().rfind(up, 0), 0u) << at << ": " << picture();
        EXPECT_NE(picture().find("answered answered"), std::string::npos) << at << ": " << picture();
        n->setValue("hop." + std::to_string(c.otherHop) + ".down", "1");
        EXPECT_EQ(picture().rfind(up, 0), 0u) << at << ", other hop down: " << picture();
        n->setValue("hop." + h + ".down", "1");
        EXPECT_EQ(picture(), down) << at;
        n->setValue("hop." + h + ".down", "0");
        EXPECT_EQ(picture().rfind(up, 0), 0u) << at << ", back: " << picture();
        EXPECT_NE(picture().find("answered answered"), std::string::npos) << at << ", back: " << picture();
    }
}

// A far node's files travel over its hop: behind a down hop a transfer gets no answer, as a command
// does, while the near node's own files are served all the same.
TEST(FarManager, AFarNodeBehindADownHopServesNoFile) {
    auto n = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(n);
    const std::uint16_t port = sim::swTftpPort(n);
    ASSERT_NE(port, 0);
    tftp::Endpoint server;
    ASSERT_TRUE(tftp::resolve("127.0.0.1", port, server));
    const auto read = [&](const std::string& file) {
        tftp::Bytes data;
        return tftp::get(server, file, data, {});
    };
    EXPECT_TRUE(read("1001/SWUnitConf").ok);
    n->setValue("hop.1.down", "1");
    EXPECT_TRUE(read("1/SWUnitConf").ok);
    n->clearReceived();
    // Only silence is waited for here.
    const tftp::Timing usual = tftp::timing();
    tftp::setTiming({50, 1});
    const tftp::ClientResult far = read("1001/SWUnitConf");
    tftp::setTiming(usual);
    EXPECT_FALSE(far.ok);
    EXPECT_FALSE(far.refused) << far.error;
    EXPECT_TRUE(n->filesRead().empty());
    n->setValue("hop.1.down", "0");
    EXPECT_TRUE(read("1001/SWUnitConf").ok);
}

TEST(Profiles, ShippedProfilesLoadWithFarEnds) {
    struct Case {
        const char* name;
        const char* family;
        bool isProtected;
        std::size_t units;
    } cases[] = {
        {"pelta_single", "Vantor 19", false, 4},
        {"pelta_protected", "Vantor 19", true, 6},
        {"tresk_single", "Vantor TRESK", false, 3},
        {"demo", "Vantor 19", false, 4},
    };
    for (const auto& c : cases) {
        std::string error;
        auto n = sim::SimNode::fromProfile(c.name, &error);
        ASSERT_TRUE(n) << c.name << ": " << error;
        EXPECT_EQ(n->family(), c.family);
        EXPECT_EQ(n->isProtected(), c.isProtected);
        EXPECT_EQ(n->units().size(), c.units);
        ASSERT_NE(n->farNode(1), nullptr) << c.name;
        EXPECT_EQ(n->farNode(2), nullptr);
        EXPECT_EQ(answerText(*n, "m:4,1"), c.family);
    }
}

// The demo node lays its units out as the family does: radios at the hop positions, a far
// radio behind hop 1, and every unit answering its own version.
TEST(Profiles, DemoUnitsSitWhereTheFamilyHasThem) {
    auto n = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(n);
    struct Case {
        int hop;  // 0: the near node
        int fe;
        const char* type;
        const char* code;
        const char* version;
    } cases[] = {
        {0, 1, "ORVU 19", "OVU190004", "B4"},      {0, 2, "TV", "SRK700001", "A1"},
        {0, 3, "ZentriVantor", "ZVR300102", "C0"}, {0, 4, "PolviVantor", "PVR400001", "F0"},
        {1, 1, "ORVU 19", "OVU190004", "B4"},      {1, 3, "ZentriVantor", "ZVR300102", "C0"},
    };
    for (const auto& c : cases) {
        const std::string at = std::to_string(c.hop) + ":" + std::to_string(c.fe);
        sim::SimNode* node = c.hop ? n->farNode(c.hop) : n.get();
        ASSERT_NE(node, nullptr) << at;
        EXPECT_EQ(answerText(*node, "m:4,1", c.fe), c.type) << at;
        EXPECT_EQ(answerText(*node, "k:4,20,4", c.fe), c.code) << at;
        EXPECT_EQ(answerText(*node, "k:4,20,5", c.fe), c.version) << at;
    }
    std::vector<std::string> near;
    for (const sim::Unit& u : n->units()) near.push_back(u.position);
    EXPECT_EQ(near, (std::vector<std::string>{"1", "13", "16", "17"}));
    std::vector<std::string> far;
    for (const sim::Unit& u : n->farNode(1)->units()) far.push_back(u.position);
    EXPECT_EQ(far, (std::vector<std::string>{"1", "16"}));
    // The node's own version, as the far-end support check reads it.
    EXPECT_EQ(answerText(*n, "k:4,20,4"), "OVU190004");
}

// The program's built-in node is the demo profile, compiled in.
TEST(Profiles, BuiltInDemoNodeAnswersAsTheDemoProfile) {
    auto file = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(file);
    ASSERT_TRUE(sim::registerDemoNode());
    COvraCore core;
    CString name = "demo";
    ASSERT_EQ(core.ConnectToNode(name, nullptr), base::kOk);
    for (const std::string cmd : {"k:6,2,1,1", "k:20,1,1,0,k:6,2,1,1"}) {
        const int unit = cmd.rfind("k:20,", 0) == 0 ? 126 : 0;
        std::vector<BYTE> buf(4096, 0);
        int length = static_cast<int>(buf.size()) - 1;
        ASSERT_EQ(core.SendMenuCommand(unit, reinterpret_cast<const BYTE*>(cmd.data()),
                                       static_cast<int>(cmd.size()), buf.data(), &length, 1, -1, -1, -1, -1,
                                       nullptr, CString()),
                  base::kOk)
            << cmd;
        ASSERT_GE(length, 0) << cmd;
        const sim::Reply want = file->process(sim::Bytes(cmd.begin(), cmd.end()), unit);
        EXPECT_EQ(sim::Bytes(buf.begin(), buf.begin() + length), want.data) << cmd;
    }
    core.CloseT();
    ovra::unregisterInProcessNode("demo");
}

TEST(Profiles, BadProfilesAreRefusedWithAReason) {
    const char* bad[] = {
        "not json",
        "[]",
        R"({"family": "Toaster"})",
        R"({"units": [{"position": "1x", "fe": 1, "type": "TV"}]})",
        R"({"units": [{"position": "1", "fe": 0, "type": "TV"}]})",
        R"({"units": [{"fe": 1, "type": "TV"}]})",
        R"({"faults": [{"pattern": "m:", "fault": "explode"}]})",
        R"({"far": [{"hop": 9, "node": {}}]})",
        R"({"values": [1, 2]})",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(sim::SimNode::fromJsonText(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string error;
    EXPECT_FALSE(sim::SimNode::fromProfile("../etc/passwd", &error));
    EXPECT_FALSE(sim::SimNode::fromProfile("no_such_profile", &error));
}

TEST(ParameterStore, WriteShapesFindTheirReadKey) {
    auto n = sim::SimNode::fromJsonText(R"({"values": {
        "k:6,1,1,1,2,0": "1",
        "k:6,200,11,0,5": "2",
        "k:6,2,200,1,1,1,10,0,2": "3",
        "k:5,2,1,0": "4",
        "m:6,5,2,6,0": "5",
        "k:4,22,0": "6",
        "k:6,6,1,2,3,4,0": "7"
    }})");
    ASSERT_TRUE(n);
    struct Case {
        const char* write;
        const char* key;
        const char* value;
    } cases[] = {
        {"k:6,1,1,1,2,1,42", "k:6,1,1,1,2,0", "42"},                // P,1,v
        {"k:6,200,11,1,5,77", "k:6,200,11,0,5", "77"},              // P,1,x,v
        {"k:6,2,200,1,1,1,10,2,9", "k:6,2,200,1,1,1,10,0,2", "9"},  // P,n,v
        {"k:5,2,1,8", "k:5,2,1,0", "8"},                            // P,v
        {"k:6,5,2,6,3", "m:6,5,2,6,0", "3"},                        // read is an "m:" command
        {"k:4,22,1,a,b", "k:4,22,0", "a,b"},                        // a text value with a comma
        {"k:6,6,1,2,3,4,1,65535", "k:6,6,1,2,3,4,0", "65535"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answerText(*n, c.write), "\r") << c.write;
        EXPECT_EQ(n->value(c.key).value_or("<none>"), c.value) << c.write;
        EXPECT_EQ(answerText(*n, c.key), c.value) << c.write;
    }
    EXPECT_EQ(answerText(*n, "k:9,9,0"), "?");
    EXPECT_EQ(answerText(*n, "k:9,9,1,5"), "?");
    EXPECT_FALSE(n->value("k:9,9,0"));
}

// A text written as a data block (the command, a zero byte, '0', a two-byte length, the text) lands
// whole on the read key, also with the request's closing CR; a block whose length disagrees is refused.
TEST(ParameterStore, ATextWrittenAsADataBlockLandsOnItsReadKey) {
    auto n = sim::SimNode::fromJsonText(R"({"values": {"k:4,22,0": "old"}})");
    ASSERT_TRUE(n);
    const auto block = [](const std::string& text, std::size_t length) {
        return std::string("k:4,22,1") + '\0' + '0' + char(length >> 8) + char(length & 0xFF) + text;
    };
    const std::string longText(300, 'x');
    const struct {
        std::string write;
        const char* value;
    } cases[] = {
        {block("Rack 7, row 2\n\nspare", 20), "Rack 7, row 2\n\nspare"},
        {block("with CR", 7) + "\r", "with CR"},
        {block(longText, longText.size()), longText.c_str()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answerText(*n, c.write), "\r");
        EXPECT_EQ(n->value("k:4,22,0").value_or("<none>"), c.value);
        EXPECT_EQ(answerText(*n, "k:4,22,0"), c.value);
    }
    EXPECT_EQ(answerText(*n, block("short", 9)), "?");
    EXPECT_EQ(n->value("k:4,22,0").value_or("<none>"), longText);
}

// A single node answers "no protection method" (9) at the read keys of the future and current
// items; a write of the method lands on the future key, not on a key of its own.
TEST(ParameterStore, AFutureProtectionWriteLandsOnItsReadKey) {
    auto n = sim::SimNode::fromJsonText(R"({"values": {}})");
    ASSERT_TRUE(n);
    EXPECT_EQ(answerText(*n, "k:6,5,72,200,3,99"), "9");
    EXPECT_EQ(answerText(*n, "k:6,5,72,200,3,1"), "\r");
    EXPECT_EQ(answerText(*n, "k:6,5,72,200,3,0"), "1");
    EXPECT_FALSE(n->value("k:6,5,72,200,3,1"));
    EXPECT_EQ(answerText(*n, "k:6,5,72,200,4,2"), "\r");
    EXPECT_EQ(answerText(*n, "k:6,5,72,200,4,0"), "2");
    EXPECT_FALSE(n->value("k:6,5,72,200,4,2"));
}

// Clearing a connection list the node holds none of leaves the node as it was; one it holds is
// emptied.
TEST(ParameterStore, ClearingAnEmptyListLeavesTheNodeAsItWas) {
    auto n = sim::SimNode::fromJsonText(R"({"values": {}})");
    ASSERT_TRUE(n);
    EXPECT_EQ(answerText(*n, "k:6,200,5,3"), "\r");
    EXPECT_FALSE(n->value("sim:auxpi"));
    EXPECT_EQ(answerText(*n, "k:6,200,5,1,1,3,2"), "\r");
    EXPECT_EQ(answerText(*n, "k:6,200,5,3"), "\r");
    EXPECT_EQ(n->value("sim:auxpi"), std::optional<std::string>(""));
}

// An address the node holds dotted is written as one number: the node keeps and answers it dotted.
TEST(ParameterStore, AnAddressWrittenAsANumberIsKeptDotted) {
    auto n = sim::SimNode::fromJsonText(R"({"values": {
        "k:6,2,200,1,1,1,10,0,1": "10.0.0.1",
        "k:6,2,200,1,2,0": "3"
    }})");
    ASSERT_TRUE(n);
    const struct {
        const char *write, *key, *value;
    } cases[] = {
        {"k:6,2,200,1,1,1,10,1,167772162", "k:6,2,200,1,1,1,10,0,1", "10.0.0.2"},
        {"k:6,2,200,1,1,1,10,1,4294967040", "k:6,2,200,1,1,1,10,0,1", "255.255.255.0"},
        {"k:6,2,200,1,1,1,10,1,4294967296", "k:6,2,200,1,1,1,10,0,1", "4294967296"},  // no address
        {"k:6,2,200,1,2,1,167772162", "k:6,2,200,1,2,0", "167772162"},                // not held dotted
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answerText(*n, c.write), "\r") << c.write;
        EXPECT_EQ(answerText(*n, c.key), c.value) << c.write;
    }
}

// A PPP interface may not take a time slot another interface holds, whatever its numbering; the
// holder may write its own slot again, and the slot is free once the holder gives it up.
TEST(ParameterStore, APppTimeSlotAnotherInterfaceHoldsIsRefused) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    const std::string top = "4279247103", topUnnumbered = "4262469887", right = "4279251199",
                      none = "4294967295";
    struct Step {
        int ppp;
        std::string value;
        const char* answer;
        std::string held;  // the interface's slot afterwards
    } steps[] = {
        {1, top, "\r", top},
        {0, top, "#\r", none},
        {0, topUnnumbered, "#\r", none},
        {2, right, "\r", right},
        {1, top, "\r", top},
        {1, none, "\r", none},
        {0, topUnnumbered, "\r", topUnnumbered},
        {2, top, "#\r", right},
    };
    for (const Step& s : steps) {
        const std::string n1 = std::to_string(s.ppp + 11);
        EXPECT_EQ(answerText(*n, "k:6,2,200,1,1,1," + n1 + ",3," + s.value), s.answer)
            << s.ppp << " " << s.value;
        EXPECT_EQ(answerText(*n, "k:6,2,200,1,1,1," + n1 + ",0,3"), s.held) << s.ppp << " " << s.value;
    }
}

// An item whose value is one of a list (Proxy ARP, an OSPF interface's status and authentication)
// takes only its choices: any other value is refused as out of range and the node keeps its own.
TEST(FamilyItems, AValueNoneOfAnItemsChoicesIsRefused) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    n->setRights(true);
    struct Case {
        const char* write;
        const char* read;
        const char* answer;
        const char* held;
    } cases[] = {
        {"k:6,2,200,7,1,1,1", "k:6,2,200,7,1,0", "\r", "1"},
        {"k:6,2,200,7,1,1,3", "k:6,2,200,7,1,0", "#", "1"},
        {"k:6,2,200,7,1,1,0", "k:6,2,200,7,1,0", "#", "1"},
        {"k:6,2,200,7,1,1,", "k:6,2,200,7,1,0", "#", "1"},
        {"k:6,2,200,7,1,1,2", "k:6,2,200,7,1,0", "\r", "2"},
        {"k:6,2,200,6,2,1,2,1", "k:6,2,200,6,2,1,2,0", "\r", "1"},
        {"k:6,2,200,6,2,1,2,3", "k:6,2,200,6,2,1,2,0", "#", "1"},
        {"k:6,2,200,6,2,11,2,9", "k:6,2,200,6,2,11,2,0", "#", "2"},
        {"k:6,2,200,6,2,1,3,1,1,2", "k:6,2,200,6,2,1,3,1,0", "\r", "2"},
        {"k:6,2,200,6,2,1,3,1,1,3", "k:6,2,200,6,2,1,3,1,0", "#", "2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answerText(*n, c.write), c.answer) << c.write;
        EXPECT_EQ(answerText(*n, c.read), c.held) << c.write;
    }
    // The far node behind a hop refuses a value outside an item's choices alike.
    auto demo = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(demo);
    demo->setRights(true);
    EXPECT_EQ(answerText(*demo, "k:20,1,1,0,k:6,2,200,7,1,1,3", 126), "#");
    EXPECT_EQ(answerText(*demo, "k:20,1,1,0,k:6,2,200,7,1,1,2", 126), "\r");
    EXPECT_EQ(answerText(*demo, "k:20,1,1,0,k:6,2,200,7,1,0", 126), "2");
}

TEST(ParameterStore, UnitValuesComeBeforeTheNodes) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    EXPECT_EQ(answerText(*n, "k:4,2,0", 1), "IU-A");
    EXPECT_EQ(answerText(*n, "k:4,2,0", 2), "Pelta North");
    EXPECT_EQ(answerText(*n, "k:4,2,1,IU-X", 1), "\r");
    EXPECT_EQ(n->value("k:4,2,0", 1).value_or(""), "IU-X");
    EXPECT_EQ(n->value("k:4,2,0").value_or(""), "Pelta North");
    EXPECT_EQ(answerText(*n, "k:4,20,4", 3), "ZVR300102");
    EXPECT_EQ(answerText(*n, "k:4,20,5", 3), "C0");
    EXPECT_EQ(answerText(*n, "k:4,1", 1), "ORVU 19");
    // Unit 4 is installed but not present; unit 9 does not exist.
    EXPECT_EQ(answerText(*n, "k:4,1", 4), "?");
    EXPECT_EQ(answerText(*n, "k:4,20,4", 9), "?");
}

// A unit the structure lists but the node does not detect answers nothing of its own, whatever the
// node stored for it before: every read and write is refused as illegal, as the status read does. Once
// detected again it answers from what it kept.
TEST(ParameterStore, AUnitNotPresentRefusesEveryCommandAndAnswersAgainOnceBack) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    constexpr int kRadio = 3;
    n->setValue("k:4,2,0", "Radio East", kRadio);
    n->setValue("k:5,2,1,0", "3", kRadio);
    auto setPresent = [&](bool present) {
        std::vector<sim::Unit> units = n->units();
        for (sim::Unit& u : units)
            if (u.feNumber == kRadio) u.present = present;
        n->setUnits(units);
    };
    setPresent(false);
    const struct {
        const char* command;
        const char* what;
    } cases[] = {
        {"k:4,2,0", "a value stored for the unit"},
        {"k:5,2,1,0", "a loop stored for the unit"},
        {"k:6,1,1,1,2,0", "a value only the node holds"},
        {"k:4,20,4", "its software product code"},
        {"k:4,2,1,Radio West", "a write of a stored value"},
        {"k:5,2,1,1", "a loop release"},
    };
    for (const auto& c : cases) EXPECT_EQ(answerText(*n, c.command, kRadio), "?") << c.what;
    const sim::Reply name = n->processDatalink(sim::Bytes{0x71, kRadio, 1}, 0);
    EXPECT_EQ(std::string(name.data.begin(), name.data.end()), "?") << "its sub-block name";
    EXPECT_EQ(n->value("k:4,2,0", kRadio).value_or(""), "Radio East");
    EXPECT_EQ(n->value("k:5,2,1,0", kRadio).value_or(""), "3");
    // The node itself still answers.
    EXPECT_EQ(answerText(*n, "k:4,2,0"), "Pelta North");
    setPresent(true);
    EXPECT_EQ(answerText(*n, "k:4,2,0", kRadio), "Radio East");
    EXPECT_EQ(answerText(*n, "k:5,2,1,0", kRadio), "3");
}

// Identification items answer in the node's own forms, and a renamed sub-block keeps its name
// for the data-link name read.
TEST(FamilyItems, IdentificationInTheNodesFormsAndSubBlockNamesKept) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    EXPECT_EQ(answerText(*n, "k:4,21,1,0", 1), "2026-01-01");
    EXPECT_EQ(answerText(*n, "k:4,21,2,0", 1), "12:00:00");
    EXPECT_EQ(answerText(*n, "k:4,200,2", 1), "0 17 34 51 68 85");
    auto nameRead = [&](int unit, int sb) {
        const sim::Reply r = n->processDatalink(
            sim::Bytes{0x71, static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(sb)}, 0);
        return std::string(r.data.begin(), r.data.end());
    };
    EXPECT_EQ(nameRead(1, 3), "Interface");
    EXPECT_EQ(answerText(*n, "k:4,4,3,1,Line A", 1), "\r");
    EXPECT_EQ(nameRead(1, 3), "Line A");
    EXPECT_EQ(answerText(*n, "k:4,4,3,0", 1), "Line A");
    EXPECT_EQ(nameRead(1, 4), "Interface");  // another sub-block keeps its own
    EXPECT_EQ(nameRead(2, 3), "Interface");  // and so does another unit
}

// Every unit of every shipped node, near and far, has its own serial number, and its product code
// names its kind: a commissioning report tells the units apart.
// A hop joins radios of one family: a second-family radio can't carry a hop to a first-family one.
TEST(Profiles, EveryHopJoinsRadiosOfOneFamily) {
    auto family = [](const sim::Unit& u) {
        if (u.typeName == "ZentriVantor" || u.typeName == "Cordane") return std::string("first");
        if (u.typeName == "PolviVantor") return std::string("second");
        return std::string();
    };
    // The hop of a near radio by its position, as the far-end manager numbers them without protection.
    auto hopOf = [](const std::string& position) {
        if (position == "16" || position == "26") return 1;
        if (position == "17" || position == "27") return 2;
        if (position == "131" || position == "231") return 3;
        if (position == "132" || position == "232") return 4;
        return 0;
    };
    std::size_t hops = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sim::SimNode::profileDir())) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().stem().string();
        auto n = sim::SimNode::fromProfile(name);
        ASSERT_TRUE(n) << name;
        for (int hop = 1; hop <= 4; ++hop) {
            sim::SimNode* far = n->farNode(hop);
            if (!far) continue;
            std::set<std::string> families;
            for (const sim::Unit& u : n->units())
                if (hopOf(u.position) == hop && !family(u).empty()) families.insert(family(u));
            for (const sim::Unit& u : far->units())
                if (!family(u).empty()) families.insert(family(u));
            EXPECT_LE(families.size(), 1u) << name << " hop " << hop;
            ++hops;
        }
    }
    EXPECT_GE(hops, 10u);
}

TEST(FamilyItems, EveryUnitOfEveryProfileHasItsOwnIdentification) {
    std::map<std::string, std::string> owner;  // serial number -> where it was read
    std::function<void(sim::SimNode&, const std::string&)> walk = [&](sim::SimNode& n,
                                                                      const std::string& at) {
        const std::string nodeCode = answerText(n, "k:4,20,1");
        EXPECT_EQ(answerText(n, "m:4,20,1"), nodeCode) << at;
        std::vector<int> fes{0};
        for (const sim::Unit& u : n.units())
            if (u.present) fes.push_back(u.feNumber);
        for (int fe : fes) {
            const std::string where = at + " unit " + std::to_string(fe);
            const std::string serial = answerText(n, "k:4,20,3", fe);
            EXPECT_FALSE(serial.empty()) << where;
            EXPECT_LE(serial.size(), 11u) << where;
            EXPECT_EQ(answerText(n, "m:4,20,3", fe), serial) << where;
            const auto [it, fresh] = owner.emplace(serial, where);
            EXPECT_TRUE(fresh) << where << " has the serial number of " << it->second << ": " << serial;
            if (fe != 0) {
                EXPECT_NE(answerText(n, "k:4,20,1", fe), nodeCode) << where;
            }
        }
        for (int hop = 1; hop <= 4; ++hop)
            if (sim::SimNode* far = n.farNode(hop)) walk(*far, at + " hop " + std::to_string(hop));
    };
    std::size_t profiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sim::SimNode::profileDir())) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().stem().string();
        auto n = sim::SimNode::fromProfile(name);
        ASSERT_TRUE(n) << name;
        walk(*n, name);
        ++profiles;
    }
    EXPECT_GE(profiles, 12u);
    // Units of one kind share a product code; units of different kinds do not.
    auto n = sim::SimNode::fromProfile("pelta_units");
    ASSERT_TRUE(n);
    EXPECT_EQ(answerText(*n, "k:4,20,1", 1), answerText(*n, "k:4,20,1", 11));
    EXPECT_NE(answerText(*n, "k:4,20,1", 1), answerText(*n, "k:4,20,1", 5));
    EXPECT_NE(answerText(*n, "k:4,20,1", 5), answerText(*n, "k:4,20,1", 6));
    // A value the unit was given wins; the node's own never answers for a unit.
    n->setValue("k:4,20,3", "NODE0000001");
    n->setValue("k:4,20,3", "UNIT0000005", 5);
    EXPECT_EQ(answerText(*n, "k:4,20,3"), "NODE0000001");
    EXPECT_EQ(answerText(*n, "k:4,20,3", 5), "UNIT0000005");
    EXPECT_NE(answerText(*n, "k:4,20,3", 6), "NODE0000001");
}

TEST(FamilyItems, UnitInstallAndUninstallChangeTheStructure) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    auto installed = [&](int fe) {
        for (const sim::Unit& u : n->units())
            if (u.feNumber == fe) return u.installed;
        return false;
    };
    EXPECT_EQ(answerText(*n, "m:6,2,2,3,2"), "\r");
    EXPECT_FALSE(installed(2));
    EXPECT_EQ(answerText(*n, "m:6,2,2,2,2"), "\r");
    EXPECT_TRUE(installed(2));
    EXPECT_EQ(answerText(*n, "m:6,2,2,2,99"), "#");  // no such unit
    EXPECT_EQ(answerText(*n, "m:6,2,2,2,x"), "?");
}

TEST(SimPrivilege, PasswordGrantsRightsForProtectedWrites) {
    auto n = sim::SimNode::fromProfile("pelta_protected");
    ASSERT_TRUE(n);
    EXPECT_EQ(answerText(*n, "k:6,1,1,1,2,1,3"), "!");
    EXPECT_EQ(answerText(*n, "m:10,1,wrong"), "!");
    EXPECT_FALSE(n->hasRights());
    EXPECT_EQ(answerText(*n, "m:10,1," + n->password()), "\r");
    EXPECT_EQ(answerText(*n, "k:6,1,1,1,2,1,3"), "\r");
    EXPECT_EQ(answerText(*n, "m:10,4,3,newpw12"), "\r");
    EXPECT_EQ(n->password(), "newpw12");
    // Turning protection off is itself a protected write; afterwards writes need no rights.
    EXPECT_EQ(answerText(*n, "m:10,4,2,1,2"), "\r");
    EXPECT_EQ(answerText(*n, "m:10,3"), "\r");
    EXPECT_FALSE(n->hasRights());
    EXPECT_FALSE(n->isProtected());
    EXPECT_EQ(answerText(*n, "k:6,1,1,1,2,1,4"), "\r");
}

TEST(Faults, RulesCountDownAndNewestWins) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    n->injectFault("k:6,1", sim::Fault::RefuseFunctional, 2);
    n->injectFault("k:6,1,1,1,2,0", sim::Fault::Busy, 1);
    const std::string cmd = "k:6,1,1,1,2,0";
    EXPECT_EQ(n->process(sim::Bytes(cmd.begin(), cmd.end()), 0).kind, sim::Reply::Kind::Busy);
    EXPECT_EQ(answerText(*n, cmd), "#");
    EXPECT_EQ(answerText(*n, cmd), "#");
    EXPECT_EQ(answerText(*n, cmd), "17");
    // A profile speed: silent at every other speed.
    n->injectFault("*", sim::Fault::OnlyAtSpeed, -1, 9600);
    EXPECT_EQ(n->process(sim::Bytes(cmd.begin(), cmd.end()), 0, 19200).kind, sim::Reply::Kind::Silence);
    EXPECT_EQ(n->process(sim::Bytes(cmd.begin(), cmd.end()), 0, 9600).kind, sim::Reply::Kind::Answer);
}

// Silence drops the command; a lost answer is a command the node took: its value changes.
TEST(Faults, ALostAnswerLeavesTheCommandTakenAndSilenceDoesNot) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    const std::string write = "k:6,1,1,1,2,1,3";
    const std::string before = n->value("k:6,1,1,1,2,0").value_or("");
    ASSERT_NE(before, "3");
    n->injectFault("k:6,1,1,1,2,1", sim::Fault::Silence, 1);
    EXPECT_EQ(n->process(sim::Bytes(write.begin(), write.end()), 0).kind, sim::Reply::Kind::Silence);
    EXPECT_EQ(n->value("k:6,1,1,1,2,0").value_or(""), before);
    n->injectFault("k:6,1,1,1,2,1", sim::Fault::AnswerLost, 1);
    EXPECT_EQ(n->process(sim::Bytes(write.begin(), write.end()), 0).kind, sim::Reply::Kind::Silence);
    EXPECT_EQ(n->value("k:6,1,1,1,2,0").value_or(""), "3");
    // The rule is used up: the next command is answered.
    EXPECT_EQ(answerText(*n, "k:6,1,1,1,2,0"), "3");
}

// A moved answer is another value of the same form; a refusal, an acknowledgement and a far node's
// text answer keep their shape.
TEST(Faults, AMovedAnswerIsAnotherValueOfItsForm) {
    auto n = sim::SimNode::fromProfile("tresk_single");
    ASSERT_TRUE(n);
    const std::string value = answerText(*n, "k:6,1,1,1,2,0");
    const std::string far = answerText(*n, "k:20,1,1,0,k:4,2,0", 126);
    n->injectFault("k:6,1,1,1,2,0", sim::Fault::Moved);
    n->injectFault("k:20,1,1,0,k:4,2,0", sim::Fault::Moved);
    n->injectFault("k:20,1,3", sim::Fault::Moved);
    const std::string moved = answerText(*n, "k:6,1,1,1,2,0");
    EXPECT_NE(moved, value);
    EXPECT_EQ(moved.size(), value.size()) << moved;
    EXPECT_EQ(answerText(*n, "k:20,1,1,0,k:4,2,0", 126), far + "X");
    EXPECT_EQ(answerText(*n, "k:20,1,3,0,m:4,1", 126), "#");
    n->clearFaults();
    EXPECT_EQ(answerText(*n, "k:6,1,1,1,2,0"), value);
    EXPECT_TRUE(n->answerMovable("k:6,1,1,1,2,0", false));
    EXPECT_TRUE(n->answerMovesByValue("k:6,1,1,1,2,0"));
    EXPECT_FALSE(n->answerMovable("k:20,1,3,0,m:4,1"));
    EXPECT_FALSE(n->answerMovesByValue("k:20,1,3,0,m:4,1"));
    // A frame the node knows no layout of: its last record byte moves, its length and ends stay.
    const std::string frame = answerText(*n, "k:6,2,1,1");
    ASSERT_GT(frame.size(), 5u);
    ASSERT_EQ(frame.front(), '\x02');
    EXPECT_TRUE(n->answerMovable("k:6,2,1,1"));
    EXPECT_FALSE(n->answerMovable("k:6,2,1,1", false));
    EXPECT_FALSE(n->answerMovesByValue("k:6,2,1,1"));
    n->injectFault("k:6,2,1,1", sim::Fault::Moved);
    std::string moved2 = answerText(*n, "k:6,2,1,1");
    ASSERT_EQ(moved2.size(), frame.size());
    EXPECT_EQ(static_cast<char>(moved2[moved2.size() - 2] - 1), frame[frame.size() - 2]);
    moved2[moved2.size() - 2] = frame[frame.size() - 2];
    EXPECT_EQ(moved2, frame);
}

// Lists and records the node builds as it is asked: a moved answer moves a value in every record, not
// only the last byte, and keeps the records' count and size; near and far alike; the node's own state
// stays, so the next answer is the node's again.
TEST(Faults, AMovedListMovesEveryRecord) {
    auto n = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(n);
    for (sim::SimNode* node : {n.get(), n->farNode(1)}) {
        // The node's clock stands still: an answer that carries the node's time is the same asked again.
        node->alarmStore()->setNodeTime(1700000000000ull, true);
        node->alarmStore()->clearAll();
        node->alarmStore()->raise(1, 1, 0x01, 1234);
        node->alarmStore()->raise(1, 2, 0x08, 55);
        node->alarmStore()->clear(1, 2, 55);
    }
    n->setValue("sim:cco:banks", "0;0;Default\n1;1;Backup\n");
    n->setValue("sim:cco:active", "0");
    n->setValue("sim:cco:conn:1", "1;16;19;16;35;Ring east\n");
    const auto cco = [](const char* head, std::string payload) {
        return std::string(head) + std::string(1, '\0') + "1" + std::string(1, '\0') +
               std::string(1, static_cast<char>(payload.size())) + payload;
    };
    const std::string conn = cco("k:14,6,7,1", std::string("\x01\x10\x13\x00\x01", 5));
    struct Case {
        std::string command;
        int unit;
        std::size_t head, record;  // bytes before the records; a record's size
    } cases[] = {
        {"k:13,2", 1, 4, 12},
        {"k:13,4,0,10,0", 1, 4, 12},
        {"k:15,1,1,1,4,1,0", 1, 4, 16},
        {"k:7,1,400,0", 2, 20, 4},
        {"k:11,1,1,1", 1, 4, 140},
        {"k:11,1,1,2,1", 1, 4, 140},
        {"k:14,6,1,1", 0, 4, 1},
        {cco("k:14,6,1,13", std::string(1, '\x01')), 0, 4, 2},
        {cco("k:14,6,1,15", std::string(1, '\x01')), 0, 4, 32},
        {conn, 0, 4, 75},
        {"k:20,1,1,1,k:13,2", 126, 4, 12},
        {"k:7,200,1", 1, 4, 1},
        {"k:7,200,1,1", 0, 4, 1},
        {"k:6,5,1,100,2,4", 3, 4, 2},
        {"k:6,5,1,100,1,1,2", 3, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto ask = [&] { return n->process(sim::Bytes(c.command.begin(), c.command.end()), c.unit).data; };
        const sim::Bytes clean = ask();
        ASSERT_GT(clean.size(), c.head + c.record) << "no records";
        EXPECT_TRUE(n->answerMovable(c.command));
        EXPECT_FALSE(n->answerMovable(c.command, false));
        EXPECT_TRUE(n->answerMovesByValue(c.command));
        n->injectFault(c.command, sim::Fault::Moved);
        const sim::Bytes moved = ask();
        n->clearFaults();
        ASSERT_EQ(moved.size(), clean.size());
        EXPECT_EQ(sim::Bytes(moved.begin(), moved.begin() + 4), sim::Bytes(clean.begin(), clean.begin() + 4));
        EXPECT_EQ(moved.back(), clean.back());
        const std::size_t end = clean.size() - 1;
        ASSERT_EQ((end - c.head) % c.record, 0u);
        for (std::size_t at = c.head; at < end; at += c.record)
            EXPECT_FALSE(std::equal(clean.begin() + at, clean.begin() + at + c.record, moved.begin() + at))
                << "record at " << at << " stands";
        EXPECT_EQ(ask(), clean);
    }
    // Asked of a unit with no alarms after, the list still moves where another unit gave one.
    const std::string list = "k:13,4,0,10,0";
    EXPECT_EQ(n->process(sim::Bytes(list.begin(), list.end()), 3).data.size(), 5u);
    EXPECT_TRUE(n->answerMovable(list));
}

// A moved answer moves the node's times a window dates a value by (the clock, a current value's time,
// the RX level period) far enough that every field shown moves: a day, an hour, a minute and a second;
// a history interval's end stays, as every counter of the sub-block shares it.
TEST(Faults, AMovedAnswerMovesTheTimesItDatesItsValuesBy) {
    auto n = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(n);
    n->alarmStore()->setNodeTime(1700000000000ull, true);
    constexpr std::uint64_t kMoved = ((24 * 60 + 61) * 60 + 1) * 1000ull;
    struct Case {
        std::string command;
        int unit;
        std::vector<std::size_t> times;  // where an 8-byte time starts in the answer
        std::uint64_t by;
    } cases[] = {
        {"k:11,50,30,0", 0, {4}, kMoved},
        {"k:15,1,1,1,1,3,0", 1, {8}, kMoved},
        {"k:7,1,400,0", 2, {4, 12}, kMoved},
        {"k:15,1,1,1,1,1,0", 1, {8, 24}, 0},
    };
    const auto timeAt = [](const sim::Bytes& b, std::size_t at) {
        std::uint64_t t = 0;
        for (std::size_t k = 0; k < 8; ++k) t = t << 8 | b.at(at + k);
        return t;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto ask = [&] { return n->process(sim::Bytes(c.command.begin(), c.command.end()), c.unit).data; };
        const sim::Bytes clean = ask();
        n->injectFault(c.command, sim::Fault::Moved);
        const sim::Bytes moved = ask();
        n->clearFaults();
        ASSERT_EQ(moved.size(), clean.size());
        for (const std::size_t at : c.times) EXPECT_EQ(timeAt(moved, at) - timeAt(clean, at), c.by) << "time at " << at;
    }
}

// A file read is noted apart from the commands, and only a rule written for files acts on it.
TEST(Faults, AFileReadTakesOnlyRulesForFiles) {
    auto n = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(n);
    n->injectFault("*", sim::Fault::RefuseFunctional);
    EXPECT_EQ(n->fileRead("1/SWUnitConf"), sim::Fault::None);
    n->injectFault("tftp:1/", sim::Fault::Moved, 1);
    EXPECT_EQ(n->fileRead("1/SWUnitConf"), sim::Fault::Moved);
    EXPECT_EQ(n->fileRead("1/SWUnitConf"), sim::Fault::None);
    EXPECT_TRUE(n->received().empty());
    EXPECT_EQ(n->filesRead(), (std::vector<std::string>{"tftp:1/SWUnitConf", "tftp:1/SWUnitConf", "tftp:1/SWUnitConf"}));
    EXPECT_TRUE(n->answerMovable("tftp:1/SWUnitConf"));
    EXPECT_FALSE(n->answerMovable("tftp:1/SWUnitConf", false));
    EXPECT_TRUE(n->answerMovesByValue("tftp:1/SWUnitConf"));
    n->clearReceived();
    EXPECT_TRUE(n->filesRead().empty());
}

TEST(FarEnd, BadPrefixesAreRefused) {
    auto n = sim::SimNode::fromProfile("tresk_single");
    ASSERT_TRUE(n);
    EXPECT_EQ(answerText(*n, "k:20,1,1,0,k:4,2,0", 126), "Tresk West");
    EXPECT_EQ(answerText(*n, "k:20,1,x,0,m:4,1", 126), "?");
    EXPECT_EQ(answerText(*n, "k:20,1,1", 126), "?");
    EXPECT_EQ(answerText(*n, "k:20,1,3,0,m:4,1", 126), "#");
    // Only unit 126 unwraps.
    EXPECT_EQ(answerText(*n, "k:20,1,1,0,m:4,1", 0), "?");
}

}  // namespace

namespace {

// A node answers the protection state in one shape, the link's binary frame, whether it is asked
// directly or as the far node of a hop.
TEST(SimFrames, ProtectionStateHasOneShapeNearAndFar) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    ASSERT_NE(n->farNode(1), nullptr);
    n->setValue("k:7,200,1", "2,0,1");
    n->farNode(1)->setValue("k:7,200,1", "2,0,1");
    auto ask = [](sim::SimNode& node, const std::string& cmd, int unit) {
        return node.process(sim::Bytes(cmd.begin(), cmd.end()), unit).data;
    };
    const sim::Bytes framed = {0x02, '1', 0, 3, 2, 0, 1, 0x03};
    EXPECT_EQ(ask(*n, "k:7,200,1", 0), framed);
    EXPECT_EQ(ask(*n, "k:20,1,1,0,k:7,200,1", 126), framed);
}

}  // namespace

namespace {

// The node keeps a new protection setting as its future one until the indoor unit is reset.
TEST(SimProtection, FutureSettingTakenAtTheIndoorUnitReset) {
    auto n = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(n);
    const std::string current = n->value("k:6,5,72,200,2,99").value_or("<none>");
    ASSERT_EQ(
        n->process(sim::Bytes{'k', ':', '6', ',', '5', ',', '7', '2', ',', '2', '0', '0', ',', '2', ',', '2'},
                   0)
            .kind,
        sim::Reply::Kind::Answer);
    EXPECT_EQ(n->value("k:6,5,72,200,2,0").value_or(""), "2");
    EXPECT_EQ(n->value("k:6,5,72,200,2,99").value_or(""), current);
    const std::string reset = "m:11,2";
    EXPECT_EQ(n->process(sim::Bytes(reset.begin(), reset.end()), 1).kind, sim::Reply::Kind::AcceptedReset);
    EXPECT_EQ(n->value("k:6,5,72,200,2,99").value_or(""), "2");
}

// A port that requires confirmation takes a changed setting only once its confirmation follows; a
// second change before that drops the first. Without the requirement a change takes at once.
TEST(SimPorts, UnconfirmedPortChangesAreDropped) {
    auto n = sim::SimNode::fromProfile("demo");
    ASSERT_TRUE(n);
    auto send = [&](const std::string& cmd) {
        return n->process(sim::Bytes(cmd.begin(), cmd.end()), 0).kind;
    };
    n->setValue("k:6,1,1,1,10,0", "1");  // the Fenk port requires confirmation
    const std::string group = n->value("k:6,1,1,1,3,0").value_or("");
    ASSERT_EQ(send("k:6,1,1,1,3,1,4055"), sim::Reply::Kind::Answer);
    EXPECT_EQ(n->value("k:6,1,1,1,3,0").value_or(""), group);
    ASSERT_EQ(send("k:6,1,1,1,2,1,99"), sim::Reply::Kind::Answer);  // the group change is dropped
    ASSERT_EQ(send("k:6,1,1,1,11"), sim::Reply::Kind::Answer);
    EXPECT_EQ(n->value("k:6,1,1,1,3,0").value_or(""), group);
    EXPECT_EQ(n->value("k:6,1,1,1,2,0").value_or(""), "99");
    ASSERT_EQ(send("k:6,1,1,2,10,1,2"), sim::Reply::Kind::Answer);
    ASSERT_EQ(send("k:6,1,1,2,2,1,7"), sim::Reply::Kind::Answer);
    EXPECT_EQ(n->value("k:6,1,1,2,2,0").value_or(""), "7");
}

// Management port confirmations are counted per port; the communication port is answered.
TEST(SimPorts, ConfirmationsCountedAndTheCommunicationPortRead) {
    auto n = sim::SimNode::fromProfile("tresk_single");
    ASSERT_TRUE(n);
    for (const std::string cmd : {"k:6,1,1,1,11", "k:6,1,1,1,11", "k:6,1,1,2,11"})
        EXPECT_EQ(n->process(sim::Bytes(cmd.begin(), cmd.end()), 0).kind, sim::Reply::Kind::Answer) << cmd;
    EXPECT_EQ(n->value("sim:confirmed-fenk").value_or(""), "2");
    EXPECT_EQ(n->value("sim:confirmed-lmp").value_or(""), "1");
    EXPECT_FALSE(answerText(*n, "k:11,4").empty());
}

}  // namespace
