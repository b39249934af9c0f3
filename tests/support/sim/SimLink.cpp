#include "support/sim/SimLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "nodesim/src/InProcess.h"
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
        return r;
    }
    base::Result read(ovra::Bytes& in, base::TimePoint deadline, const std::atomic<bool>* goOn) override {
        return m_inner->read(in, deadline, goOn);
    }
    void discardInput() override { m_inner->discardInput(); }
    bool checksummed() const override { return m_inner->checksummed(); }
    void close() override { m_inner->close(); }

private:
    std::unique_ptr<ovra::Transport> m_inner;
    std::shared_ptr<SimLink::Hooks> m_hooks;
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
