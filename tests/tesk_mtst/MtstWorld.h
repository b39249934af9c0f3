// A connected node model for the maintenance-test cores, and a recorder of their notifications.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "CfgItems/CfgList.h"
#include "NodeModel/QelNe.h"
#include "qel/families/FamilyWorld.h"

namespace mtsttest {

struct Posted {
    base::MessageId id;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

class Recorder : public base::MessageTarget {
public:
    bool post(base::MessageId id, std::uintptr_t w, std::intptr_t l) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_posted.push_back({id, w, l});
        return true;
    }
    std::vector<Posted> posted() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_posted;
    }

private:
    std::mutex m_mutex;
    std::vector<Posted> m_posted;
};

// Waits (in real time, up to 10 s) until done() holds.
inline bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A connected node of a profile, its model built.
class ConnectedWorld : public familytest::World {
public:
    // beside: the test's first node, whose clock this one shares.
    explicit ConnectedWorld(const std::string& profile, bool sideB = false, World* beside = nullptr)
        : World(profile, beside) {
        if (profile.rfind("tresk", 0) == 0)
            familytest::TreskLayout(link.node());
        else
            familytest::PeltaLayout(link.node(), sideB);
        CQelProgressInfo sink(prgs_info_refresh);
        connected = Connect(sink) >= 0 && ne() != nullptr;
    }
    CCfgList* item(unsigned fe, unsigned guid, unsigned sb) {
        return dynamic_cast<CCfgList*>(ne()->SeekCfgObject(fe, guid, sb, CFG_NO_PARAM));
    }
    bool connected = false;
};

}  // namespace mtsttest
