#include "HardwareModel.h"

#include <cerrno>
#include <cstdlib>

#include "TaskException.h"
#include "base/Clock.h"

namespace medrin {

CHardwareModel::~CHardwareModel() {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& c : m_clients) c->Close();
}

void CHardwareModel::SetWaypoint(const std::string& waypoint) {
    m_waypoint = waypoint;
    OpenClient();
}

void CHardwareModel::OpenClient() {
    std::unique_ptr<NodeClient> client = MakeNodeClient();
    client->Open(m_waypoint);
    std::lock_guard<std::mutex> g(m_lock);
    m_clients.push_back(std::move(client));
}

void CHardwareModel::CloseClient() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_clients.empty()) return;
    m_clients.back()->Close();
    m_clients.pop_back();
}

NodeClient& CHardwareModel::current() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_clients.empty()) throw CTaskException("The connection is not open.");
    return *m_clients.back();
}

std::string CHardwareModel::SendCommandAsString(int unit, int hop, const std::string& command, int retries,
                                                int pauseMs) {
    for (int attempt = 0;; ++attempt) {
        try {
            return current().SendCommand(unit, hop, command);
        } catch (const CTaskException&) {
            if (attempt >= retries) throw;
        }
        base::sleepMs(pauseMs);
    }
}

int CHardwareModel::SendCommandAsInt(int unit, int hop, const std::string& command, int retries, int pauseMs) {
    const std::string answer = SendCommandAsString(unit, hop, command, retries, pauseMs);
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(answer.c_str(), &end, 10);
    if (end == answer.c_str() || errno != 0) throw CTaskException("Command " + command + " gave no number.");
    return static_cast<int>(v);
}

}  // namespace medrin
