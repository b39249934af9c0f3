// What one wizard run knows about the node: the family strategy, the preparation items and the
// diagnostic tests.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NodeClient.h"
#include "TestFactoryStrategy.h"

namespace medrin {

class CTestSession {
public:
    CTestSession();
    ~CTestSession();
    CTestSession(const CTestSession&) = delete;
    CTestSession& operator=(const CTestSession&) = delete;

    // Reads the node type ("m:4,1") and makes its strategy; an unknown type leaves none. On success
    // the equipment is read and the containers rebuilt. CTaskException passes on.
    void DetectNodeStrategy(const std::string& waypoint, std::string& nodeType, const ProgressSink* sink);
    void ReadEquipment(const std::string& nodeType, NodeClient& client);
    bool IsNodeProtectionOn();
    void CreateTestList(const ProgressSink* sink);
    void CreateContainers();
    bool HasStrategy() const { return m_strategy != nullptr; }

    // -1 matches any hop or owner; the tests stay the session's.
    std::vector<CTestCase*> GetTests(int hop, int owner) const;
    std::vector<CTestCase*> GetContainers() const;

    std::vector<int> GetHopOwners();
    std::vector<int> GetHopList(int owner);
    bool IsHopOperating(int hop, int owner);
    bool IsHopStateRead(int hop, int owner);
    bool IsHopProtected(int hop, int owner);
    std::string DescribeHop(int hop, int owner);
    std::vector<std::string> GetUnread() const {
        return m_strategy ? m_strategy->GetUnread() : std::vector<std::string>{};
    }

    // Tests hand their strategy in directly.
    void SetStrategy(std::unique_ptr<CTestFactoryStrategy> strategy) { m_strategy = std::move(strategy); }

private:
    std::vector<std::unique_ptr<CTestCase>> m_tests;
    std::vector<std::unique_ptr<CTestCase>> m_containers;
    std::unique_ptr<CTestFactoryStrategy> m_strategy;
    std::unique_ptr<NodeClient> m_client;
};

}  // namespace medrin
