// The wizard's model of the connected node as far as the test cases need it: the waypoint and the
// node-command clients through which tests talk to the node, with a retry policy on top.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NodeClient.h"

namespace medrin {

class CHardwareModel {
public:
    CHardwareModel() = default;
    virtual ~CHardwareModel();
    CHardwareModel(const CHardwareModel&) = delete;
    CHardwareModel& operator=(const CHardwareModel&) = delete;

    // Keeps the waypoint and opens the model's own client to it.
    void SetWaypoint(const std::string& waypoint);
    const std::string& GetWaypoint() const { return m_waypoint; }

    // A test's client: commands go through the newest one until it is closed again.
    void OpenClient();
    void CloseClient();

    // Sends to unit on hop; on a CTaskException tries again up to retries times, pauseMs apart
    // (on the process clock), and raises the last failure.
    std::string SendCommandAsString(int unit, int hop, const std::string& command, int retries = 1,
                                    int pauseMs = 2000);
    // The same, the answer read as a whole number; an answer that is none raises CTaskException.
    int SendCommandAsInt(int unit, int hop, const std::string& command, int retries = 1, int pauseMs = 2000);

private:
    NodeClient& current();

    std::string m_waypoint;
    std::mutex m_lock;
    std::vector<std::unique_ptr<NodeClient>> m_clients;  // the last one is current
};

}  // namespace medrin
