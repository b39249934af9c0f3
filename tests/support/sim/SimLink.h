// Test fixture: an in-process simulated node and a COvraCore connected to it.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "nodesim/src/SimNode.h"
#include "ovra/OvraCore.h"

namespace testsupport {

// Profiles: "pelta_single", "pelta_protected", "tresk_single" (each with a far end at hop 1).
// Each fixture registers its node under a name of its own, so fixtures don't share state.
// Faults: node().injectFault("k:6,2,1,1", sim::Fault::Busy, 1) and the like. A silent, short or
// garbled answer makes the link wait out its time-out (5 s, one repeat): use a ScopedFakeClock then.
class SimLink {
public:
    explicit SimLink(const std::string& profile = "pelta_single");
    ~SimLink();
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    COvraCore& core() { return *m_core; }
    // The near node: read and set item values directly, inject faults.
    sim::SimNode& node() { return *m_node; }
    std::shared_ptr<sim::SimNode> nodePtr() { return m_node; }
    // The far node behind hop (1-based); fails the test when absent.
    sim::SimNode& farNode(int hop = 1);
    const std::string& nodeName() const { return m_name; }

    // Sends a text command to unit; the answer as text, the result in *result.
    std::string send(const std::string& command, base::Result* result = nullptr, int unit = 0);

    // Runs on the sender's thread around each request's arrival at the node: before the node takes
    // it, and once it has answered but before the link hands the answer on. A test does there what
    // happens while a command is out (an edit, another read's steps); it must not use this link.
    enum class Moment { BeforeNode, AfterNode };
    using Between = std::function<void(Moment)>;
    void setBetween(Between hook);

    // A slow node: after `after` more commands answered at once, the node takes each command at once
    // but its answer reaches the sender only at releaseAnswers() (in real time, not the process
    // clock's). The sender's Cancel ends its wait as for any answer; the answer then arrives late,
    // at the release. With a pattern only commands starting with it count and wait. Off again with
    // holdAnswers(-1).
    void holdAnswers(int after, const std::string& pattern = {});
    void releaseAnswers();
    // How many senders wait for a held answer now, and how many answers were held in all.
    int waitingForHeldAnswers() const;
    int answersHeld() const;
    struct Hooks;

private:
    std::shared_ptr<Hooks> m_hooks;
    std::string m_name;
    std::shared_ptr<sim::SimNode> m_node;
    std::unique_ptr<COvraCore> m_core;
};

}  // namespace testsupport
