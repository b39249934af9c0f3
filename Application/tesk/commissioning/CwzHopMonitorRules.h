// The hop monitor of the commissioning wizard without its window: which radios it lists, the texts
// of a row, and the run of a started monitor (30 further scans 3 seconds apart, then it stops).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tesk::cwz {

struct HopRow {
    bool present = false;
    unsigned unit = 0;
    std::string slot, name, type;
    bool selected = false;
    std::string status, rx;
};

// The label of a row: "slot: type,name" for a radio, "Tarvex <n>" (n counted from 1) otherwise.
std::string HopRowLabel(const HopRow& row, int index);

// rowCount rows (the node's outdoor units); the buses of side 1, then of side 2 when there are two
// indoor units; query(bus, unit, side) below 0 or a unit above 20 is no radio on that bus.
std::vector<HopRow> FindHopRows(int rowCount, bool twoSides, int buses,
                                const std::function<long(unsigned bus, unsigned& unit, int side)>& query,
                                const std::function<void(HopRow&)>& describe);

enum class ScanKind { None, FirstFamily, SecondFamily };
ScanKind ScanKindOf(const std::string& type);
// The second family's radio state as the monitor shows it ("" for an unknown state).
std::string RadioStateText(int state);
// States whose commissioning status is appended to the status text.
bool ShowsCommissioningStatus(int state);
// The value text of the commissioning status without trailing blanks.
std::string TrimRight(std::string text);

// A started monitor.
class HopMonitorRun {
public:
    static constexpr int kCountdown = 30;
    static constexpr int kPeriodMs = 3000;
    bool Scanning() const { return m_scanning; }
    int Countdown() const { return m_countdown; }
    void Start() {
        m_scanning = true;
        m_countdown = kCountdown;
    }
    void Stop() { m_scanning = false; }
    // One timer tick: true while the monitor goes on after this tick's scan.
    bool Tick() {
        --m_countdown;
        if (m_countdown < 0) m_scanning = false;
        return m_scanning;
    }

private:
    bool m_scanning = false;
    int m_countdown = kCountdown;
};

}  // namespace tesk::cwz
