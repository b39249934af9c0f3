// The node's fault management: active alarms per unit, the alarm log per unit, the node's own
// clock, fault-code literals and troubleshooting texts. Tests and profiles raise and clear alarms.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nodesim/src/SimNode.h"

namespace sim {

// One alarm or one logged event, as the node's 12-byte alarm record carries it.
struct SimAlarm {
    int subBlock = 0;
    int flags = 0;  // bit 0 A, 1 B, 2 C, 3 W, 4 disturbance; in the log bit 7 marks the raising event
    int code = 0;
    std::uint64_t time = 0;  // node time, ms since 1970
};

class AlarmStore {
public:
    AlarmStore();

    // Node time in ms since 1970: runs on from the last setting unless frozen.
    std::uint64_t nodeTime() const;
    void setNodeTime(std::uint64_t ms, bool frozen = true);

    // Raises an alarm on unit (stamped with the node time) and logs it; a second raise of the same
    // (sub-block, code) on the unit changes nothing.
    void raise(int unit, int subBlock, int flags, int code);
    // Clears it and logs the cancellation; false when no such alarm was active.
    bool clear(int unit, int subBlock, int code);
    std::vector<SimAlarm> active(int unit) const;
    // The unit's log from since on (records logged at or after it), oldest first.
    std::vector<SimAlarm> history(int unit, std::uint64_t since) const;
    std::size_t historySize(int unit) const;
    // Forgets every alarm and logged event (a test's own start, whatever the profile raised).
    void clearAll();
    void clearHistory(int unit);
    // Replaces the unit's log with records given as lines "sb,flags,fc,time[,text]", in the given
    // order (tests build logs out of time order too); a text becomes the code's literal.
    void setHistoryLines(int unit, const std::string& lines);

    // Units that refuse the history-clear command ('?').
    void setHistoryClearable(int unit, bool clearable);
    bool historyClearable(int unit) const;

    void setFaultText(int code, const std::string& text);
    std::optional<std::string> faultText(int code) const;
    void setTroubleshootingText(int code, const std::string& text);
    std::string troubleshootingText(int code) const;
    // A code with a text, or raised on the unit (its literal is then "Fault <code>").
    bool knowsCode(int unit, int code) const;

    // The status answer exactly as given (misbehaviour: too many or too few bytes); none: computed.
    void setStatusOverride(std::optional<Bytes> bytes);
    std::optional<Bytes> statusOverride() const;

    // Status byte of a unit from its active alarms: bit 0 a class A alarm, bit 1 another class,
    // bit 2 a disturbance alone; 0 none.
    std::uint8_t statusByte(int unit) const;

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_base;
    std::int64_t m_setAt;  // steady clock ms when the time was set
    bool m_frozen = false;
    std::map<int, std::vector<SimAlarm>> m_active;
    std::map<int, std::vector<SimAlarm>> m_log;
    std::map<int, bool> m_clearable;
    std::map<int, std::string> m_texts;
    std::map<int, std::string> m_help;
    std::optional<Bytes> m_status;

    std::uint64_t nowLocked() const;
};

}  // namespace sim
