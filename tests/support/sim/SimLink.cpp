#include "support/sim/SimLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "nodesim/src/InProcess.h"
#include "ovra/OvraResults.h"
#include "ovra/Transport.h"

namespace testsupport {

namespace {
std::atomic<int> g_serial{0};
}

struct SimLink::Hooks {
    std::mutex mutex;
    Between between;
    void run(Moment moment) {
        Between hook;
        {
            std::lock_guard<std::mutex> g(mutex);
            hook = between;
        }
        if (hook) hook(moment);
    }

    // The slow node's answers: -1 answers at once; else the commands still answered at once.
    std::mutex holdMutex;
    std::condition_variable holdCv;
    int holdAfter = -1;
    std::string holdPattern;  // only commands starting with it are counted and held
    std::weak_ptr<sim::SimNode> node;
    int released = 0;  // the release generation: a held answer waits for the next one
    int waiting = 0;
    int held = 0;
    // Whether the answer to the command just written is held; the generation it waits past.
    bool holdNext(int& generation) {
        std::lock_guard<std::mutex> g(holdMutex);
        if (holdAfter < 0) return false;
        if (!holdPattern.empty()) {
            const auto n = node.lock();
            const std::vector<std::string> got = n ? n->received() : std::vector<std::string>();
            if (got.empty() || got.back().rfind(holdPattern, 0) != 0) return false;
        }
        if (holdAfter > 0) {
            --holdAfter;
            return false;
        }
        ++held;
        generation = released;
        return true;
    }
    // Waits for the release past generation, or the sender's Cancel; true when released. A sender
    // that no Cancel can reach would wait for ever: after a minute it gets no answer, and its test
    // sees the time-out.
    bool waitRelease(int generation, const std::atomic<bool>* goOn) {
        std::unique_lock<std::mutex> lk(holdMutex);
        ++waiting;
        holdCv.notify_all();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // The Cancel flag has no wake-up of its own: looked at in short real-time slices.
        while (released == generation && !(goOn && !goOn->load()) && std::chrono::steady_clock::now() < giveUp)
            holdCv.wait_for(lk, std::chrono::milliseconds(5));
        --waiting;
        return released != generation;
    }
};

namespace {

// The node's own transport, with the test's hook around each request.
class BetweenTransport final : public ovra::Transport {
public:
    BetweenTransport(std::unique_ptr<ovra::Transport> inner, std::shared_ptr<SimLink::Hooks> hooks)
        : m_inner(std::move(inner)), m_hooks(std::move(hooks)) {}
    base::Result write(const ovra::Bytes& bytes) override {
        m_hooks->run(SimLink::Moment::BeforeNode);
        const base::Result r = m_inner->write(bytes);
        m_hooks->run(SimLink::Moment::AfterNode);
        m_held = m_hooks->holdNext(m_generation);
        return r;
    }
    base::Result read(ovra::Bytes& in, base::TimePoint deadline, const std::atomic<bool>* goOn) override {
        if (m_held) {
            // The answer is on its way: nothing arrives before the release, whatever the deadline.
            if (!m_hooks->waitRelease(m_generation, goOn)) return ovra::kTimeout;
            m_held = false;
        }
        return m_inner->read(in, deadline, goOn);
    }
    void discardInput() override { m_inner->discardInput(); }
    bool checksummed() const override { return m_inner->checksummed(); }
    void close() override { m_inner->close(); }

private:
    std::unique_ptr<ovra::Transport> m_inner;
    std::shared_ptr<SimLink::Hooks> m_hooks;
    bool m_held = false;  // the answer to the last command written waits for a release
    int m_generation = 0;
};

}  // namespace

SimLink::SimLink(const std::string& profile) {
    std::string error;
    m_node = sim::SimNode::fromProfile(profile, &error);
    EXPECT_TRUE(m_node) << "profile " << profile << ": " << error;
    if (!m_node) m_node = std::make_shared<sim::SimNode>();
    m_name = "simlink-" + std::to_string(++g_serial) + "-" + profile;
    sim::registerNode(m_name, m_node);
    m_hooks = std::make_shared<Hooks>();
    m_hooks->node = m_node;
    ovra::registerInProcessNode(m_name, [node = m_node, hooks = m_hooks](int speed) {
        return std::make_unique<BetweenTransport>(sim::makeInProcessTransport(node, speed), hooks);
    });
    m_core = std::make_unique<COvraCore>();
    CString address = m_name;
    const base::Result r = m_core->ConnectToNode(address, nullptr);
    EXPECT_GE(r, 0) << "connect to " << m_name;
}

SimLink::~SimLink() {
    m_core.reset();
    ovra::unregisterInProcessNode(m_name);
}

sim::SimNode& SimLink::farNode(int hop) {
    sim::SimNode* far = m_node->farNode(hop);
    EXPECT_NE(far, nullptr) << "no far node at hop " << hop;
    return far ? *far : *m_node;
}

void SimLink::holdAnswers(int after, const std::string& pattern) {
    {
        std::lock_guard<std::mutex> g(m_hooks->holdMutex);
        m_hooks->holdAfter = after;
        m_hooks->holdPattern = pattern;
    }
    if (after < 0) releaseAnswers();
}

void SimLink::releaseAnswers() {
    {
        std::lock_guard<std::mutex> g(m_hooks->holdMutex);
        ++m_hooks->released;
    }
    m_hooks->holdCv.notify_all();
}

int SimLink::waitingForHeldAnswers() const {
    std::lock_guard<std::mutex> g(m_hooks->holdMutex);
    return m_hooks->waiting;
}

int SimLink::answersHeld() const {
    std::lock_guard<std::mutex> g(m_hooks->holdMutex);
    return m_hooks->held;
}

void SimLink::setBetween(Between hook) {
    std::lock_guard<std::mutex> g(m_hooks->mutex);
    m_hooks->between = std::move(hook);
}

std::string SimLink::send(const std::string& command, base::Result* result, int unit) {
    BYTE answer[4096];
    int length = sizeof answer;
    const base::Result r = m_core->SendMenuCommand(unit, reinterpret_cast<const BYTE*>(command.data()),
                                                   static_cast<int>(command.size()), answer, &length, 0, -1,
                                                   -1, -1, -1, nullptr, CString());
    if (result) *result = r;
    if (length < 0 || length >= static_cast<int>(sizeof answer)) return {};
    return std::string(reinterpret_cast<const char*>(answer), static_cast<std::size_t>(length));
}

}  // namespace testsupport
