// The non-intrusive Tarvex test of one radio hop: watches the HDLC error counters of the hop's buses
// every 5 seconds, their signal quality and the node's alarms once a minute, for the testing time.
#pragma once
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "FaultHistoryReader.h"
#include "HdlcCounter.h"
#include "TestCase.h"

namespace medrin {

class CVantorHDLCTestCase : public CTestCase {
public:
    struct AlarmFilter {
        int feNumber;
        int subBlock;
        unsigned faultCode;
    };

    CVantorHDLCTestCase(CHardwareModel* model, int hop);

    void SetTestingTime(int seconds) override;
    void UpdateName(int seconds);
    const std::vector<std::unique_ptr<CTarvex>>& GetBuses() const { return m_buses; }
    const std::vector<AlarmFilter>& GetFilters() const { return m_filters; }

protected:
    // owner: the VAMO unit of a second-family hop.
    CVantorHDLCTestCase(CHardwareModel* model, int hop, int owner, bool secondFamily);
    void Prepare(const ProgressSink* sink) override;
    void SetUp(const ProgressSink* sink) override;
    std::string Run(const ProgressSink* sink) override;
    void CleanUp(const ProgressSink* sink) override;

private:
    void Step(const ProgressSink* sink, const std::string& text);
    void Wait(const ProgressSink* sink, long ms);
    bool CheckTarvexes(std::string& body, const ProgressSink* sink, bool full);
    bool CheckAlarms(std::string& body, const ProgressSink* sink);
    void ResetMarkedUnits();
    // False: the unit has no monitoring access (it refused the on with '?').
    bool Monitoring(int fe, int hop, bool on);
    // Switches monitoring access off; one that fails is named as left on the node, with the reason.
    void MonitoringOff(int fe, int hop);

    // Why the run could give no verdict on the cable: what its last look could not read.
    std::string UnreadText() const;

    std::vector<std::unique_ptr<CTarvex>> m_buses;
    std::vector<AlarmFilter> m_filters;
    // Per bus, why its counters could not be read at some check of the run; empty: always read.
    std::vector<std::string> m_counterFailure;
    // Per bus, why its signal quality could not be read at some check; empty: always read.
    std::vector<std::string> m_qualityFailure;
    // Per bus, whether its signal quality was read at least once.
    std::vector<bool> m_qualityRead;
    // Why the alarm history could not be read at some alarm check of the run; empty: read.
    std::string m_alarmFailure;
    CFaultHistoryReader m_reader;
    // Units (FE, hop) without monitoring access: their '?' to the off is no refusal of it.
    std::set<std::pair<int, int>> m_noAccess;
    bool m_second = false;
};

// The twin for a hop of one VAMO unit.
class CVamoHDLCTestCase : public CVantorHDLCTestCase {
public:
    CVamoHDLCTestCase(CHardwareModel* model, int hop, int vamoFe) : CVantorHDLCTestCase(model, hop, vamoFe, true) {}
};

}  // namespace medrin
