// Test doubles for the wizard: a scripted node client and the frames it answers, a strategy and small
// test cases.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HardwareModel.h"
#include "NodeClient.h"
#include "TaskException.h"
#include "TestCase.h"
#include "TestFactoryStrategy.h"

namespace medrintest {

// Answers commands from a table; listed commands fail (the node refuses them) or get no answer;
// every command that goes out is recorded, with the wait limit it went out with (0: the link's own).
struct FakeNode {
    std::map<std::string, std::string> answers;
    std::set<std::string> failing;
    std::set<std::string> illegal;  // refused with '?'
    std::set<std::string> silent;
    std::vector<std::string> sent;
    std::vector<int> waitLimits;
    // Called for each command after it went out, before its answer; may throw, as the link does
    // when a stop cuts the wait.
    std::function<void(const std::string&)> onSend;
    bool mute = false;  // no command gets an answer
    bool refuseOpen = false;
    int opens = 0;
};

class FakeClient : public medrin::NodeClient {
public:
    explicit FakeClient(FakeNode& node) : m_node(node) {}
    void Open(const std::string& waypoint) override {
        if (waypoint.empty() || m_node.refuseOpen) throw medrin::CTaskException("cannot open " + waypoint);
        ++m_node.opens;
        m_open = true;
    }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    // The link's rules of a run (a stop, a silent node, a clean-up's brief try) as the real client.
    std::string SendCommand(int, int hop, const std::string& command) override {
        const int limit = medrin::RunWatch::BeforeCommand(hop);
        m_node.sent.push_back(command);
        m_node.waitLimits.push_back(limit);
        if (m_node.onSend) m_node.onSend(command);
        if (m_node.mute || m_node.silent.count(command)) {
            medrin::RunWatch::NoAnswer(hop);
            throw medrin::CTaskException(
                std::string(medrin::kNodeDoesNotAnswer) + " Command " + command + " got no answer.",
                medrin::CTaskException::kNoAnswer);
        }
        if (m_node.failing.count(command)) throw medrin::CTaskException("no answer to " + command);
        if (m_node.illegal.count(command))
            throw medrin::CTaskException("Command " + command + " was refused by the network element.",
                                         medrin::CTaskException::kRefusedIllegal);
        auto it = m_node.answers.find(command);
        if (it == m_node.answers.end()) throw medrin::CTaskException("unknown " + command);
        return it->second;
    }

private:
    FakeNode& m_node;
    bool m_open = false;
};

// The answer frame of a bit error rate read that carries word.
inline std::string berFrame(unsigned word) {
    std::string payload(12, '\0');
    for (int i = 0; i < 4; ++i) payload[8 + i] = static_cast<char>(word >> (8 * (3 - i)));
    return std::string("\x02" "1\x00\x0c", 4) + payload + '\x03';
}

// The node's answers to every command of the first family's loopback test of OU1A (BFI 83): the
// bridge at 1, the control timeout 600 s and the gating time 5 before the test, no bit errors.
inline void AnswerTheLoopbackTest(FakeNode& node) {
    for (const char* ok : {"m:5,1", "m:9,5,10,200,9", "m:9,5,10,200,1", "m:5,5,10,200,1,89,1,1",
                           "m:5,5,10,200,2,89,1,1", "m:5,2,1,3", "m:5,2,1,1", "m:8,2,10,300,1,121",
                           "m:6,1,2,1,1,180", "m:6,1,2,1,1,600"})
        node.answers[ok] = "OK";
    node.answers["k:6,2,3,1,5,16,83,1,2"] = "2";
    node.answers["k:6,2,3,1,5,16,83,1,1"] = "1";
    node.answers["k:6,2,3,1,5,16,83,0"] = "1";
    node.answers["m:6,1,2,1,0"] = "600";
    node.answers["m:6,200,7,10,211,1,0"] = "5";
    node.answers["k:7,10,211"] = berFrame(0);
}

// Installs the fake client for the life of a test.
class ScopedFakeNode {
public:
    ScopedFakeNode() {
        medrin::SetNodeClientFactory([this] { return std::make_unique<FakeClient>(node); });
    }
    ~ScopedFakeNode() { medrin::SetNodeClientFactory(nullptr); }
    FakeNode node;
};

// A test whose stages do what the test says.
class ScriptedTest : public medrin::CTestCase {
public:
    ScriptedTest(medrin::CHardwareModel* model, std::string name, int hop = 0, int owner = 0)
        : CTestCase(model) {
        m_name = std::move(name);
        m_hop = hop;
        m_owner = owner;
        m_selected = true;
    }
    std::function<void()> prepare, setUp, cleanUp;
    std::function<std::string(ScriptedTest&)> run;
    int status = medrin::kStatusPassed;
    int cleanUps = 0;

    void SetTimes(int time, int min, int max, bool configurable) {
        m_testingTime = time;
        m_minTestingTime = min;
        m_maxTestingTime = max;
        m_timeConfigurable = configurable;
    }
    void SetTestingTime(int seconds) override { m_testingTime = seconds; }
    void SetStatus(int s) { m_status = s; }

protected:
    void Prepare(const medrin::ProgressSink*) override {
        if (prepare) prepare();
    }
    void SetUp(const medrin::ProgressSink*) override {
        if (setUp) setUp();
    }
    void CleanUp(const medrin::ProgressSink*) override {
        ++cleanUps;
        if (cleanUp) cleanUp();
    }
    std::string Run(const medrin::ProgressSink*) override {
        m_status = status;
        return run ? run(*this) : FormatItem("Checked: ", "yes");
    }
};

// A strategy whose lists the test fills.
class FakeStrategy : public medrin::CTestFactoryStrategy {
public:
    std::function<void(std::vector<std::unique_ptr<medrin::CTestCase>>&)> tests, containers;
    bool protection = false;
    std::vector<int> owners{0};
    std::map<int, std::vector<int>> hops{{0, {1}}};
    std::set<int> operating, protectedHops;

    void ReadEquipment(const std::string&, medrin::NodeClient&) override {}
    void CreateTests(std::vector<std::unique_ptr<medrin::CTestCase>>& list) override {
        if (tests) tests(list);
    }
    void CreateContainers(std::vector<std::unique_ptr<medrin::CTestCase>>& list) override {
        if (containers) containers(list);
    }
    bool IsNodeProtectionOn() override { return protection; }
    std::vector<int> GetHopList(int owner) override { return hops[owner]; }
    bool IsHopOperating(int hop, int) override { return operating.count(hop) > 0; }
    bool IsHopProtected(int hop, int) override { return protectedHops.count(hop) > 0; }
    std::vector<int> GetHopOwners() override { return owners; }
};

}  // namespace medrintest
