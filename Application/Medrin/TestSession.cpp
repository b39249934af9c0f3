/*
 * Keeps the registry of strategy makers and the session that uses it. DetectNodeStrategy opens the
 * node, asks for its type, looks up a maker by that text and has the strategy read the equipment
 * and build the containers; CreateTestList fills the test list in a separate call. The hop queries
 * go to the strategy and fall back to a fixed answer without one. The registry is shared by all
 * sessions and guarded by a mutex; a session's own members have no lock.
 */
#include "TestSession.h"

#include <map>
#include <mutex>

#include "MedrinStrings.h"
#include "TaskException.h"

namespace medrin {

namespace {

std::mutex& makersLock() {
    static std::mutex m;
    return m;
}

std::map<std::string, StrategyMaker>& makers() {
    static std::map<std::string, StrategyMaker> m;
    return m;
}

const char* const kNoStrategy = "NodeStrategy not created!";

}  // namespace

std::string CTestFactoryStrategy::DescribeHop(int hop, int) {
    return std::to_string(hop);
}

void RegisterNodeStrategy(const std::string& nodeType, StrategyMaker maker) {
    std::lock_guard<std::mutex> g(makersLock());
    if (maker)
        makers()[nodeType] = std::move(maker);
    else
        makers().erase(nodeType);
}

StrategyMaker FindNodeStrategy(const std::string& nodeType) {
    std::lock_guard<std::mutex> g(makersLock());
    auto it = makers().find(nodeType);
    // Returns a copy, so the maker runs outside the lock and may itself use the registry.
    return it == makers().end() ? StrategyMaker() : it->second;
}

CTestSession::CTestSession() : m_client(MakeNodeClient()) {}

CTestSession::~CTestSession() {
    // The strategy and the tests go while the client still exists, in case they refer to it.
    m_strategy.reset();
    m_tests.clear();
    m_containers.clear();
    if (m_client) m_client->Close();
}

void CTestSession::DetectNodeStrategy(const std::string& waypoint, std::string& nodeType, const ProgressSink*) {
    // The old strategy goes first, so an exception from Open or SendCommand leaves HasStrategy
    // false. nodeType is filled even when no maker is found.
    m_strategy.reset();
    m_client->Close();
    m_client->Open(waypoint);
    nodeType = m_client->SendCommand(0, 0, Str(1024));
    StrategyMaker maker = FindNodeStrategy(nodeType);
    if (!maker) return;
    m_strategy = maker(waypoint);
    if (!m_strategy) return;
    ReadEquipment(nodeType, *m_client);
    CreateContainers();
}

void CTestSession::ReadEquipment(const std::string& nodeType, NodeClient& client) {
    if (m_strategy) m_strategy->ReadEquipment(nodeType, client);
}

bool CTestSession::IsNodeProtectionOn() {
    // No fallback here, unlike the hop queries: without a strategy the protection state is
    // unknown, and a plain false would hide that.
    if (!m_strategy) throw CTaskException(kNoStrategy);
    return m_strategy->IsNodeProtectionOn();
}

void CTestSession::CreateTestList(const ProgressSink* sink) {
    m_tests.clear();
    if (!m_strategy) return;
    auto report = [sink](int p, int t, const char* text) {
        if (sink && sink->function) sink->function(sink->context, p, t, text);
    };
    report(0, 1, "Creating test list");
    m_strategy->CreateTests(m_tests);
    report(1, 1, "Finished");
}

void CTestSession::CreateContainers() {
    m_containers.clear();
    if (m_strategy) m_strategy->CreateContainers(m_containers);
}

std::vector<CTestCase*> CTestSession::GetTests(int hop, int owner) const {
    std::vector<CTestCase*> out;
    for (const auto& t : m_tests) {
        // Both conditions must hold: hop 1 with owner -1 gives hop 1 of every owner. The pointers
        // last until the list is next rebuilt.
        if ((hop == -1 || t->GetHop() == hop) && (owner == -1 || t->GetOwner() == owner)) out.push_back(t.get());
    }
    return out;
}

std::vector<CTestCase*> CTestSession::GetContainers() const {
    std::vector<CTestCase*> out;
    for (const auto& c : m_containers) out.push_back(c.get());
    return out;
}

std::vector<int> CTestSession::GetHopOwners() {
    return m_strategy ? m_strategy->GetHopOwners() : std::vector<int>{};
}

std::vector<int> CTestSession::GetHopList(int owner) {
    return m_strategy ? m_strategy->GetHopList(owner) : std::vector<int>{};
}

bool CTestSession::IsHopOperating(int hop, int owner) {
    return m_strategy && m_strategy->IsHopOperating(hop, owner);
}

bool CTestSession::IsHopStateRead(int hop, int owner) {
    return !m_strategy || m_strategy->IsHopStateRead(hop, owner);
}

std::string CTestSession::DescribeHop(int hop, int owner) {
    return m_strategy ? m_strategy->DescribeHop(hop, owner) : std::to_string(hop);
}

bool CTestSession::IsHopProtected(int hop, int owner) {
    return m_strategy && m_strategy->IsHopProtected(hop, owner);
}

}  // namespace medrin
