// Another thread's read of a node that does not answer it: it holds the program's link until the test
// ends it, so a command of the code under test waits for the link.
#pragma once
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "nodesim/src/SimNode.h"
#include "ovra/OvraCore.h"

namespace testsupport {

class LinkHolder {
public:
    LinkHolder(COvraCore* core, sim::SimNode& node, std::string command = "k:6,1,1,1,2,0")
        : m_node(node), m_command(std::move(command)) {
        m_node.injectFault(m_command, sim::Fault::Silence);
        m_read = std::async(std::launch::async, [this, core] {
            ovra::CancelScope scope(&m_goOn);
            std::vector<BYTE> answer(4096);
            int length = 4096;
            return core->ReadMenuCommand(0, reinterpret_cast<const BYTE*>(m_command.data()),
                                         static_cast<int>(m_command.size()), answer.data(), &length, 0,
                                         nullptr);
        });
    }
    ~LinkHolder() { End(); }
    LinkHolder(const LinkHolder&) = delete;
    LinkHolder& operator=(const LinkHolder&) = delete;

    // True once the read is the last command the node got (within 20 s): the link is held.
    bool WaitHolding() {
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
            const std::vector<std::string> got = m_node.received();
            if (!got.empty() && got.back() == m_command) return true;
        }
        return false;
    }
    // Ends the read (its wait is cancelled) and gives its result.
    base::Result End() {
        m_goOn = false;
        if (m_read.valid()) m_result = m_read.get();
        return m_result;
    }

private:
    sim::SimNode& m_node;
    const std::string m_command;
    std::atomic<bool> m_goOn{true};
    std::future<base::Result> m_read;
    base::Result m_result = 0;
};

}  // namespace testsupport
