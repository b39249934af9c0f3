#include "support/sim/SimLink.h"

#include <gtest/gtest.h>

#include <atomic>

#include "nodesim/src/InProcess.h"
#include "ovra/Transport.h"

namespace testsupport {

namespace {
std::atomic<int> g_serial{0};
}

SimLink::SimLink(const std::string& profile) {
    std::string error;
    m_node = sim::SimNode::fromProfile(profile, &error);
    EXPECT_TRUE(m_node) << "profile " << profile << ": " << error;
    if (!m_node) m_node = std::make_shared<sim::SimNode>();
    m_name = "simlink-" + std::to_string(++g_serial) + "-" + profile;
    sim::registerNode(m_name, m_node);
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
