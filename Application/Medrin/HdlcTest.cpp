/*
 * Runs the timed cable test over the buses of a hop and words its verdict. Prepare opens
 * monitoring access, SetUp takes the starting counters and alarm history, Run repeats the checks,
 * and CleanUp undoes the changes on the node. Run looks at the counters about every five seconds
 * and adds signal quality and alarms about once a minute. The first failure of each kind of read
 * is remembered for the whole run, so a run without a finding passes only if nothing stayed
 * unread. Units whose alarm log holds the marker entry are tracked separately, because their
 * alarms may have been missed.
 */
#include "HdlcTest.h"

#include <algorithm>
#include <cstdio>

#include "HardwareModel.h"
#include "MedrinStrings.h"
#include "Monitoring.h"
#include "NodeClient.h"
#include "TaskException.h"
#include "base/BusLabel.h"
#include "base/Clock.h"
#include "base/Format.h"

namespace medrin {

// Owner 0 and the first family are the defaults for a plain hop.
CVantorHDLCTestCase::CVantorHDLCTestCase(CHardwareModel* model, int hop)
    : CVantorHDLCTestCase(model, hop, 0, false) {}

CVantorHDLCTestCase::CVantorHDLCTestCase(CHardwareModel* model, int hop, int owner, bool secondFamily)
    : CTestCase(model), m_second(secondFamily) {
    m_hop = hop;
    m_owner = owner;
    m_testingTime = 300;
    m_minTestingTime = 300;
    m_maxTestingTime = 86400;
    m_timeConfigurable = true;
    m_progressTotal = 60;
    m_filters.push_back({0, 104, 139});
    for (const std::string& ou : model->GetOuNames(hop, true, owner)) {
        auto bus = std::make_unique<CTarvex>(ou, 0, model, secondFamily);
        // The filters are added before the support check, so alarms of a bus that is not offered
        // still count in the alarm check of this test.
        m_filters.push_back({bus->GetOuFe(), 1, 45});
        m_filters.push_back({bus->GetOwningFe(), bus->GetBus(), 0});
        if (bus->IsSupported()) {
            m_buses.push_back(std::move(bus));
            continue;
        }
        // Whether the bus could be tested depends on the units' software, which the node did not give.
        const std::size_t notes = m_notOffered.size();
        // The outdoor unit is looked at first and the loop stops at the first unread identity, so
        // a bus gets one note even when both units were not read.
        for (int fe : {bus->GetOuFe(), bus->GetIndoorFe()}) {
            const CFe* unit = model->FindFe(fe);
            if (!unit || unit->GetIdUnreadReason().empty()) continue;
            m_notOffered.push_back(bus->GetName() + ": Tarvex test (non-intrusive) not offered: the software of " +
                                   unit->GetSlotName() + " was not read (" + unit->GetIdUnreadReason() + ")");
            break;
        }
        // An unchanged size means the loop found no reason; only then is the bus's own reason
        // used, which keeps it to one note.
        if (m_notOffered.size() == notes && !bus->IndoorCounterUnknown().empty())
            m_notOffered.push_back(bus->GetName() + ": Tarvex test (non-intrusive) not offered: " +
                                   bus->IndoorCounterUnknown());
    }
    // Comes last because the name depends on how many buses were kept.
    UpdateName(m_testingTime);
}

bool CVantorHDLCTestCase::Monitoring(int fe, int hop, bool on) {
    return SetMonitoring(*m_model, fe, hop, on, m_second ? 0 : 2000);
}

// Passes on whether Prepare got access for this unit. A non-empty answer is text about something
// left on the node and is noted for the user.
void CVantorHDLCTestCase::MonitoringOff(int fe, int hop) {
    const std::string left =
        SwitchMonitoringOff(*m_model, fe, hop, !m_noAccess.count({fe, hop}), m_second ? 0 : 2000);
    if (!left.empty()) NoteLeftOnNode(left);
}

// Names the test after its supported buses and marks it unavailable unless there are one or two.
// It also sets the testing time, so Run can call it again with the time really spent.
void CVantorHDLCTestCase::UpdateName(int seconds) {
    std::string label;
    const CFe* vamo = m_second ? m_model->FindFe(m_owner) : nullptr;
    const std::string vamoSlot = vamo ? vamo->GetSlotName() : std::string();
    if (m_second) {
        if (m_buses.size() == 1)
            label = m_buses[0]->GetName();
        else if (m_buses.size() == 2)
            label = base::TarvexBusLabel(vamoSlot, "1&2");
        else
            label = vamoSlot;
        m_unavailable = m_buses.size() != 1 && m_buses.size() != 2;
    } else if (m_buses.size() == 1) {
        label = m_buses[0]->GetName();
        m_unavailable = false;
    } else if (m_buses.size() == 2) {
        // With two buses, mode 2 labels both as buses of IUA; the other modes label them as bus 1
        // of IUA and IUB.
        label = m_model->GetProtectionMode(0, 0) == 2 ? base::TarvexBusLabel("IUA", "1&2")
                                                      : base::TarvexBusLabel("IUA&IUB", "1");
        m_unavailable = false;
    } else {
        label = "NA";
        m_unavailable = true;
    }
    m_name = label + ": Tarvex test (non-intrusive)";
    SetTestingTime(seconds);
}

void CVantorHDLCTestCase::SetTestingTime(int seconds) {
    m_testingTime = seconds;
    // One progress unit stands for the five-second wait of a pass, and minutes are rounded down:
    // 330 seconds give 66 units and a description of 5 minutes.
    m_progressTotal = seconds / 5;
    m_description = FillInt(Str(6124), seconds / 60);
}

void CVantorHDLCTestCase::Step(const ProgressSink* sink, const std::string& text) {
    ReportProgress(sink, m_progressPosition, m_progressTotal, m_name + ":\n" + text);
}

void CVantorHDLCTestCase::Prepare(const ProgressSink* sink) {
    Step(sink, "Preparing for the test");
    std::vector<std::pair<int, int>> opened;
    m_noAccess.clear();
    try {
        for (const auto& bus : m_buses) {
            for (const auto& [fe, hop] : bus->GetMonitoredUnits()) {
                // Recorded before the switch, so that a unit whose switching throws halfway is
                // closed as well.
                opened.emplace_back(fe, hop);
                // A refused unit does not stop the preparation; it is remembered so that
                // MonitoringOff can take it into account.
                if (!Monitoring(fe, hop, true)) m_noAccess.emplace(fe, hop);
            }
        }
    } catch (const CTaskException&) {
        // A failed preparation gets no clean-up: close what was opened here.
        CleanupScope restore;
        for (const auto& [fe, hop] : opened) MonitoringOff(fe, hop);
        throw;
    }
    ReportProgress(sink, m_progressPosition, m_progressTotal, m_name);
}

// Works on the records last collected, so it has to follow CollectHistory. Entries in m_marked
// last across the calls of a run, while done only keeps one call from handling a unit twice.
void CVantorHDLCTestCase::ResetMarkedUnits() {
    std::vector<int> done;
    for (const FaultRecord& r : m_reader.GetRecords()) {
        if (r.subBlock != 101 || r.faultCode != 162) continue;
        if (std::find(done.begin(), done.end(), r.feNumber) != done.end()) continue;
        done.push_back(r.feNumber);
        auto unit = std::find_if(m_marked.begin(), m_marked.end(),
                                 [&r](const MarkedUnit& u) { return u.fe == r.feNumber; });
        // A unit is entered even when clearing is not wanted, because HistoryText and
        // AlarmsMayBeMissed must still report it.
        if (unit == m_marked.end()) unit = m_marked.insert(m_marked.end(), {r.feNumber, false, {}, false});
        if (!m_clearHistory) continue;
        if (m_reader.ResetHistory(r.feNumber) == 0) {
            // A later success does not erase an earlier failure: alarms may have been lost in
            // between. A unit can thus carry both, and HistoryText then says both.
            unit->cleared = true;
        } else if (unit->failure.empty()) {
            unit->failure = m_reader.LastFailure().empty() ? std::string("no answer") : m_reader.LastFailure();
            while (!unit->failure.empty() && unit->failure.back() == '.') unit->failure.pop_back();
            unit->unanswered = m_reader.LastClearUnanswered();
        }
    }
}

// A marked unit counts when its history was left alone by choice or when at least one clear
// failed.
bool CVantorHDLCTestCase::AlarmsMayBeMissed() const {
    return std::any_of(m_marked.begin(), m_marked.end(),
                       [this](const MarkedUnit& u) { return !m_clearHistory || !u.failure.empty(); });
}

std::string CVantorHDLCTestCase::HistoryText() const {
    static const char* const kMayMiss =
        " Alarms raised during the test may have found no room in that log, so the alarm check may have "
        "missed them.";
    std::string text;
    const auto add = [&text](const std::string& line) { text += (text.empty() ? "" : "<p />") + line; };
    for (const MarkedUnit& u : m_marked) {
        const CFe* fe = m_model->FindFe(u.fe);
        const std::string number = "unit " + std::to_string(u.fe);
        // A known slot is shown with its number, as "slot (unit 3)"; without a slot name just
        // "unit 3" is shown.
        const std::string name =
            Escape(fe && !fe->GetSlotName().empty() ? fe->GetSlotName() + " (" + number + ")" : number);
        const std::string unit = "The alarm history of " + name;
        if (!m_clearHistory) {
            add(unit + " was not cleared, at the user's choice, although its log holds the marker entry (sub-block 101, "
                       "fault code 162)." + kMayMiss);
            continue;
        }
        if (u.cleared)
            add(unit + " was cleared: its log held the marker entry (sub-block 101, fault code 162).");
        if (!u.failure.empty() && u.unanswered)
            add(unit + " may have been cleared: the node did not answer the clear." + kMayMiss);
        else if (!u.failure.empty())
            add(unit + " could not be cleared: " + Escape(u.failure) + "." + kMayMiss);
    }
    return text;
}

void CVantorHDLCTestCase::SetUp(const ProgressSink* sink) {
    Step(sink, Str(6022));
    // The measurement is switched on before the run so that CheckSignalQuality has values to read,
    // and the starting counters are taken so that Run sees only later changes. A failure here
    // leaves SetUp by exception.
    for (const auto& bus : m_buses) {
        bus->SetSignalQualityMeasurement(true);
        bus->ReadInitialCounters();
    }
    Step(sink, Str(6106));
    m_reader.SetClient(&m_model->GetClient());
    // Without the unit list the alarm filters of the buses' units could never match.
    if (m_reader.ReadUnits() != 0)
        throw CTaskException("The unit list could not be read: " + m_reader.LastFailure());
    // Without the newest entry of every unit the run's alarm checks would take old alarms for new.
    if (m_reader.CollectHistory(2) < 0)
        throw CTaskException("The alarm history could not be read: " + m_reader.LastFailure());
    // Cleared only here, so marks found in this first look stay for the report at the end of the
    // run.
    m_marked.clear();
    ResetMarkedUnits();
}

void CVantorHDLCTestCase::Wait(const ProgressSink* sink, long ms) {
    while (ms > 0 && !Interrupted()) {
        // A remainder under one second is slept in one piece. A wait of 2500 ms shows two
        // countdown steps and then sleeps 500 ms.
        if (ms < 1000) {
            base::sleepMs(ms);
            return;
        }
        Step(sink, base::formatCount(Str(6092).c_str(), ms / 1000).c_str());
        // The second is split into four slices so that a stop is noticed within about 250 ms.
        for (int slice = 0; slice < 4 && !Interrupted(); ++slice) base::sleepMs(250);
        ms -= 1000;
    }
}

// Returns true and fills body only when a collected record matches a filter. A failed read is kept
// in m_alarmFailure and gives no finding by itself.
bool CVantorHDLCTestCase::CheckAlarms(std::string& body, const ProgressSink* sink) {
    Step(sink, Str(6106));
    // An alarm check that could not read the history cannot clear the cable: the run keeps why.
    // A later good read does not clear it: the alarms of the failed one may be gone.
    std::string failure;
    try {
        if (m_reader.CollectHistory(1) < 0)
            failure = m_reader.LastFailure().empty() ? std::string("no answer") : m_reader.LastFailure();
    } catch (const CTaskException& e) {
        failure = e.what();
    }
    if (m_alarmFailure.empty()) m_alarmFailure = failure;
    std::string list;
    for (const AlarmFilter& f : m_filters) {
        for (const FaultRecord& r : m_reader.GetRecords()) {
            if (r.feNumber != f.feNumber || r.subBlock != f.subBlock || r.faultCode != f.faultCode) continue;
            if (!list.empty()) list += ", ";
            list += "\"" + Escape(r.text) + "\"";
            // One matching record per filter is enough, so repeats of the same alarm are listed
            // once.
            break;
        }
    }
    // Done after the list is built, so that clearing a unit's history cannot come before its
    // records are checked.
    ResetMarkedUnits();
    ReportProgress(sink, m_progressPosition, m_progressTotal, m_name);
    if (list.empty()) return false;
    body = Fill(Str(6127), list);
    return true;
}

// Returns true at the first finding and leaves the remaining buses unread in that pass. Signal
// quality is read only in a full pass.
bool CVantorHDLCTestCase::CheckTarvexes(std::string& body, const ProgressSink* sink, bool full) {
    bool readFailed = false;
    m_counterFailure.resize(m_buses.size());
    m_qualityFailure.resize(m_buses.size());
    m_qualityRead.resize(m_buses.size());
    for (std::size_t i = 0; i < m_buses.size(); ++i) {
        const auto& bus = m_buses[i];
        bool error = false;
        std::string reason;
        // A failure stays on the verdict: the bit error rate and lock of the gap are not known.
        if (!bus->CheckCable(error, &reason)) {
            readFailed = true;
            if (m_counterFailure[i].empty())
                m_counterFailure[i] = reason.empty() ? std::string("no answer") : reason;
        }
        // Tested whatever CheckCable said about reading, since a broken link shown by a failed
        // read also arrives as error.
        if (error) {
            body = Fill(Str(6125), Escape(bus->GetName()));
            return true;
        }
        if (full) {
            bool fault = false;
            std::string why;
            if (bus->CheckSignalQuality(fault, &why))
                m_qualityRead[i] = true;
            else if (m_qualityFailure[i].empty())
                m_qualityFailure[i] = why.empty() ? std::string("no answer") : why;
            if (fault) {
                body = Fill(Str(6128), Escape(bus->GetName()));
                return true;
            }
        }
    }
    // A failed counter read brings the alarm check forward, after ten seconds, instead of leaving
    // it to the next full pass.
    if (readFailed) {
        Wait(sink, 10000);
        return CheckAlarms(body, sink);
    }
    if (full) return CheckAlarms(body, sink);
    return false;
}

// Empty only when every needed value was read. Failures stay listed even if a later read worked,
// because the gap was not observed.
std::string CVantorHDLCTestCase::UnreadText() const {
    std::string text;
    // Chooses the advice: a bus whose indoor counter was unknown at construction is not looked up
    // again by a rerun, so the diagnosis has to start over.
    bool madeBlind = false;  // what the test was made without is read again only when it is made again
    for (const auto& bus : m_buses) {
        if (bus->IndoorCounterUnknown().empty()) continue;
        madeBlind = true;
        text += "The indoor error counter of " + Escape(bus->GetName()) +
                " was not watched: " + Escape(bus->IndoorCounterUnknown()) + "<p />";
    }
    for (std::size_t i = 0; i < m_counterFailure.size() && i < m_buses.size(); ++i) {
        if (m_counterFailure[i].empty()) continue;
        text += "The error counters of " + Escape(m_buses[i]->GetName()) +
                " could not be read: " + Escape(m_counterFailure[i]) + "<p />";
    }
    for (std::size_t i = 0; i < m_buses.size(); ++i) {
        const std::string why = i < m_qualityFailure.size() ? m_qualityFailure[i] : std::string();
        if (!why.empty())
            text += "The signal quality of " + Escape(m_buses[i]->GetName()) +
                    " could not be read: " + Escape(why) + "<p />";
        else if (i >= m_qualityRead.size() || !m_qualityRead[i])
            text += "The signal quality of " + Escape(m_buses[i]->GetName()) + " was never read.<p />";
    }
    if (!m_alarmFailure.empty())
        text += "The alarm history could not be read: " + Escape(m_alarmFailure) + "<p />";
    if (text.empty()) return text;
    return "Not everything the test needs could be read, so it gives no verdict on the cable.<p />" + text +
           (madeBlind ? "Workaround:<p />Check the connection to the node and start the diagnosis again from its "
                        "first page."
                      : "Workaround:<p />Check the connection to the node and run the test again.");
}

std::string CVantorHDLCTestCase::Run(const ProgressSink* sink) {
    m_status = kStatusPassed;
    // The results of an earlier run are dropped; the marks and access notes come from SetUp and
    // Prepare and must be kept.
    m_counterFailure.assign(m_buses.size(), std::string());
    m_qualityFailure.assign(m_buses.size(), std::string());
    m_qualityRead.assign(m_buses.size(), false);
    m_alarmFailure.clear();
    std::string body = Str(6126);
    double threshold = 60.0, elapsed = 0.0;
    const std::int64_t start = base::nowMs();
    for (;;) {
        Wait(sink, 5000);
        if (Interrupted()) break;
        // Uses the time measured in the previous pass, so the first pass shows 0. At 150 of 300
        // seconds with 60 units the position is 30.
        m_progressPosition = static_cast<int>(elapsed / m_testingTime * m_progressTotal);
        Step(sink, Str(6022));
        elapsed = static_cast<double>(base::nowMs() - start) / 1000.0;
        const bool full = elapsed >= threshold;
        // Moves on in fixed steps, so a late pass does not shift the following ones: a full pass
        // at 64 seconds sets the next to 120, not 124.
        if (full) threshold += 60.0;
        if (CheckTarvexes(body, sink, full)) {
            m_status = kStatusFailed;
            break;
        }
        // Tested after the checks, so the pass that reaches the testing time is still judged. For
        // 300 seconds that last pass is a full one.
        if (elapsed >= m_testingTime || Interrupted()) break;
    }
    // What was done to the user's alarm histories is said on every road, a stop included.
    const std::string history = HistoryText();
    if (m_cancelRequested) {
        // A stop before the minimum time gives no verdict, only what happened to the alarm
        // histories. A later stop is judged like a full run, and the name and description take the
        // time spent.
        if (elapsed < m_minTestingTime) {
            m_status = kStatusCancelled;
            return history.empty() ? std::string() : FormatMessage(history);
        }
        UpdateName(static_cast<int>(elapsed));
    }
    // No finding is a pass only when the last look read what it asked for.
    if (m_status == kStatusPassed) {
        const std::string unread = UnreadText();
        if (!unread.empty()) {
            m_status = kStatusProblems;
            body = unread;
        } else if (AlarmsMayBeMissed()) {
            m_status = kStatusWarning;
        }
    }
    return FormatMessage(history.empty() ? body : body + "<p />" + history);
}

// Gives just the alarm history text, and nothing when no unit was marked.
std::string CVantorHDLCTestCase::SaidWithoutVerdict() {
    const std::string history = HistoryText();
    return history.empty() ? std::string() : FormatMessage(history);
}

void CVantorHDLCTestCase::CleanUp(const ProgressSink* sink) {
    ReportProgress(sink, m_progressPosition, m_progressTotal, Fill(Str(6019), m_name));
    for (const auto& bus : m_buses) {
        // Caught for each bus, so that one failure does not leave the monitoring access of this
        // and the following buses open. The measurement is switched off while that access is still
        // there.
        try {
            bus->SetSignalQualityMeasurement(false);
        } catch (const CTaskException& e) {
            NoteLeftOnNode("the signal quality measurement of " + bus->GetName() + LeftReason(e));
        }
        for (const auto& [fe, hop] : bus->GetMonitoredUnits()) MonitoringOff(fe, hop);
    }
    ReportProgress(sink, m_progressTotal, m_progressTotal, "");
}

}  // namespace medrin
