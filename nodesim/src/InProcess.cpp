/*
 * Lets a link in the same process talk to a simulated node without a socket. A write runs the
 * node's session at once on the caller's thread and queues the answer; a later read takes the
 * whole queue. One mutex guards the queue, the session and the lost and closed flags. Registering
 * a node makes it reachable by name for links and, separately, for TFTP, which does go over a
 * loopback port.
 */
#include "nodesim/src/InProcess.h"

#include <condition_variable>
#include <mutex>

#include "nodesim/DemoProfile.h"
#include "nodesim/src/Session.h"
#include "nodesim/src/handlers/sw_banks.h"
#include "ovra/OvraResults.h"
#include "tftp/TftpApi.h"

namespace sim {

namespace {

// The node answers on the sender's thread, so an answer is there before the sender reads.
class InProcessTransport final : public ovra::Transport {
public:
    // The session gets the same speed > 0 condition that checksummed() reports, so both ends agree
    // on the framing.
    InProcessTransport(std::shared_ptr<SimNode> node, int speed)
        : m_session(std::move(node), speed > 0), m_speed(speed) {}

    base::Result write(const ovra::Bytes& bytes) override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_lost) return ovra::kLinkLost;
        bool drop = false;
        const Bytes out = m_session.onBytes(bytes.data(), bytes.size(), m_speed, &drop);
        m_in.insert(m_in.end(), out.begin(), out.end());
        // The answer is queued before the link is marked lost, so the reader still gets these last
        // bytes.
        if (drop) m_lost = true;
        return base::kOk;
    }

    base::Result read(ovra::Bytes& in, base::TimePoint deadline, const std::atomic<bool>* goOn) override {
        std::unique_lock<std::mutex> lk(m_mutex);
        if (m_in.empty() && !m_lost) {
            // Nothing more can come: wait out the time-out on the process clock.
            base::clock().waitUntil(lk, m_cv, deadline,
                                    [this, goOn] { return m_closed || (goOn && !*goOn); });
        }
        // Queued bytes win over a lost or closed link; the error comes only once the queue is
        // empty.
        if (!m_in.empty()) {
            in.insert(in.end(), m_in.begin(), m_in.end());
            m_in.clear();
            return base::kOk;
        }
        return m_lost || m_closed ? ovra::kLinkLost : ovra::kTimeout;
    }

    void discardInput() override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_in.clear();
    }

    bool checksummed() const override { return m_speed > 0; }

    void close() override {
        {
            // The flag changes under the mutex so that a reader about to wait can't miss it.
            std::lock_guard<std::mutex> g(m_mutex);
            m_closed = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    Session m_session;
    int m_speed;
    Bytes m_in;
    bool m_lost = false;
    bool m_closed = false;
};

}  // namespace

std::unique_ptr<ovra::Transport> makeInProcessTransport(std::shared_ptr<SimNode> node, int speed) {
    return std::make_unique<InProcessTransport>(std::move(node), speed);
}

void registerNode(const std::string& name, std::shared_ptr<SimNode> node) {
    // The lambda's copy of the pointer keeps the node alive for as long as it is registered.
    ovra::registerInProcessNode(name, [node](int speed) { return makeInProcessTransport(node, speed); });
    // Units' files (software lists, images) travel by TFTP to the node's own loopback port.
    std::weak_ptr<SimNode> weak = node;
    // Holds the node weakly, so this entry doesn't prolong its life. A port of 0 is reported as
    // failure.
    tftp::registerPeer(name, [weak](std::string& host, std::uint16_t& port) {
        host = "127.0.0.1";
        port = swTftpPort(weak.lock());
        return port != 0;
    });
}

bool registerDemoNode() {
    auto node = SimNode::fromJsonText(kDemoProfile);
    if (!node) return false;
    registerNode("demo", node);
    return true;
}

}  // namespace sim
