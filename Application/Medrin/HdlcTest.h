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
    // Whether the run clears the alarm history of a unit whose log holds the marker entry, so that
    // new alarms find room in it; the user answers it before the run. Off: the history is kept.
    void SetHistoryClearing(bool on) { m_clearHistory = on; }

protected:
    // owner: the VAMO unit of a second-family hop.
    CVantorHDLCTestCase(CHardwareModel* model, int hop, int owner, bool secondFamily);
    void Prepare(const ProgressSink* sink) override;
    void SetUp(const ProgressSink* sink) override;
    std::string Run(const ProgressSink* sink) override;
    void CleanUp(const ProgressSink* sink) override;
    std::string SaidWithoutVerdict() override;

private:
    void Step(const ProgressSink* sink, const std::string& text);
    void Wait(const ProgressSink* sink, long ms);
    bool CheckTarvexes(std::string& body, const ProgressSink* sink, bool full);
    bool CheckAlarms(std::string& body, const ProgressSink* sink);
    void ResetMarkedUnits();
    // What the run did with the marked units' histories, for the report; empty for none.
    std::string HistoryText() const;
    // A marked unit's history was kept or could not be cleared: alarms may have gone unlogged.
    bool AlarmsMayBeMissed() const;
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
    bool m_clearHistory = false;
    // The units whose log held the marker in this run: cleared at least once, why a clear failed.
    struct MarkedUnit {
        int fe;
        bool cleared;
        std::string failure;
        bool unanswered = false;  // the clear went out without an answer: it may have been taken
    };
    std::vector<MarkedUnit> m_marked;
};

// The twin for a hop of one VAMO unit.
class CVamoHDLCTestCase : public CVantorHDLCTestCase {
public:
    CVamoHDLCTestCase(CHardwareModel* model, int hop, int vamoFe) : CVantorHDLCTestCase(model, hop, vamoFe, true) {}
};

}  // namespace medrin
