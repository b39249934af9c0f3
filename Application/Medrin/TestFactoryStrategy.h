// What a node family contributes to the wizard: its tests, its preparation items and the answers
// about its radio hops. Families register a maker under the node type texts they serve.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestCase.h"

namespace medrin {

class NodeClient;

class CTestFactoryStrategy {
public:
    virtual ~CTestFactoryStrategy() = default;
    // Reads the node's equipment structure through the session's client.
    virtual void ReadEquipment(const std::string& nodeType, NodeClient& client) = 0;
    virtual void CreateTests(std::vector<std::unique_ptr<CTestCase>>& tests) = 0;
    virtual void CreateContainers(std::vector<std::unique_ptr<CTestCase>>& containers) = 0;
    virtual bool IsNodeProtectionOn() = 0;
    virtual std::vector<int> GetHopList(int owner) = 0;
    virtual bool IsHopOperating(int hop, int owner) = 0;
    // Whether the hop's operating state was read from the node.
    virtual bool IsHopStateRead(int, int) { return true; }
    virtual bool IsHopProtected(int hop, int owner) = 0;
    virtual std::vector<int> GetHopOwners() = 0;
    // The words that tell a hop from the others in the selection tree: its number, the module that
    // owns it and its radios ("1, OU1A and OU1B").
    virtual std::string DescribeHop(int hop, int owner);
    // What the preparation could not read from the node, one line each.
    virtual std::vector<std::string> GetUnread() { return {}; }
};

using StrategyMaker = std::function<std::unique_ptr<CTestFactoryStrategy>(const std::string& waypoint)>;

// The maker for an exact (case-sensitive) node type text; an empty maker removes it.
void RegisterNodeStrategy(const std::string& nodeType, StrategyMaker maker);
StrategyMaker FindNodeStrategy(const std::string& nodeType);

}  // namespace medrin
