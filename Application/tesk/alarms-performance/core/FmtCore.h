// The fault-management engine of a connected node: unit fault status for the equipment view, the
// current alarms and the alarm history, the monitoring timers, troubleshooting texts and clearing
// of the node's alarm history.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "alarms-performance/core/FmtAlarmDB.h"
#include "alarms-performance/core/FmtCommand.h"
#include "alarms-performance/core/FmtRows.h"

class CQel;
class COvraCore;

// The timer service as the core uses it (one-second countdowns, reloaded by the service).
class FmtTimerClient {
public:
    virtual ~FmtTimerClient() = default;
    virtual void OnTimer(unsigned id) = 0;
};
class FmtTimers {
public:
    virtual ~FmtTimers() = default;
    virtual unsigned Register(unsigned seconds, FmtTimerClient* client) = 0;  // 0: failed
    virtual void Unregister(unsigned id) = 0;
    virtual int GetCountdown(unsigned id) = 0;
};

// What the core reaches through the application; asked anew at every use.
class FmtCoreEnv {
public:
    virtual ~FmtCoreEnv() = default;
    virtual CQel* Model() = 0;
    virtual FmtLink* Link() = 0;          // null: no connection object
    virtual COvraCore* OvraLink() = 0;    // for the model's own name reads; may be null
    virtual FmtTimers* Timers() = 0;      // may be null
};

class CFarEndInfo {
public:
    virtual ~CFarEndInfo() = default;
    void SetPresent() { m_present = 1; }
    void ClearPresent() { m_present = 0; }
    void SetSelected() { m_selected = 1; }
    void ClearSelected() { m_selected = 0; }
    bool GetPresent() const { return m_present != 0; }
    bool GetSelected() const { return m_selected != 0; }
    void SetHop(int hop) { m_hop = hop; }
    int GetHop() const { return m_hop; }
    // Why the far-end model has no far node for this hop although there was one to read: the build's
    // result (0: none such) and what failed.
    void SetNotRead(base::Result result, std::string why) {
        m_notRead = result;
        m_notReadWhy = std::move(why);
    }
    base::Result GetNotRead() const { return m_notRead; }
    const std::string& GetNotReadWhy() const { return m_notReadWhy; }
    void SetUnits(const std::vector<int>& numbers);
    std::vector<std::pair<int, std::uint8_t>> GetUnits() const;
    void SetStatus(const std::uint8_t* status, std::size_t length);

private:
    std::uint8_t m_present = 0;
    std::uint8_t m_selected = 0;
    // As many as a far node's status reply can tell of.
    std::array<std::pair<int, std::uint8_t>, 50> m_units{};
    int m_unitCount = 0;
    int m_hop = 0;
    base::Result m_notRead = 0;
    std::string m_notReadWhy;
};

// A unit whose current alarms could not be read: hop 0 is the near node; unit -1 stands for every
// unit of a far node whose status could not be read.
struct FmtUnreadUnit {
    int hop = 0;
    int unit = 0;
    std::string name;
    base::Result result = 0;  // why: a refusal, or the link's failure
    bool notAsked = false;    // never asked: the node had stopped answering (or the wait was cancelled) before
};

// What the last alarm-history clear did, unit by unit (near units, by number): the units whose history
// the node cleared, and those that kept it (refused, busy, left unanswered or not asked).
struct FmtHistoryClear {
    std::vector<int> cleared;
    std::vector<FmtUnreadUnit> notCleared;
};

class CFMTCore : public FmtTimerClient {
public:
    static constexpr int kMaxUnits = 50;
    // One per hop the far-end model knows.
    static constexpr int kFarEnds = 4;
    static constexpr int kHistoryPage = 70;

    explicit CFMTCore(FmtCoreEnv& env);
    ~CFMTCore() override;
    CFMTCore(const CFMTCore&) = delete;
    CFMTCore& operator=(const CFMTCore&) = delete;

    base::Result Init();
    base::Result Close() { return base::kOk; }

    static int DecodeStatusByte(std::uint8_t b);
    static bool IsStatusSkipped(std::uint8_t b) { return b == 0 || b == 0xC0; }

    // Monitoring timers.
    base::Result StartMonitoring(unsigned interval, unsigned timeFrame);
    base::Result StopMonitoring();
    void OnTimer(unsigned id) override;
    int GetMonitoringCountdown();
    int GetRequest() const { return m_request.load(); }

    base::Result ReadStatus();
    base::Result ReadFaultStatus();
    // Fails with the list untouched when the node's status could not be read; when only some units
    // failed, the list holds what the others answered and GetUnreadUnits names the rest.
    base::Result ReadCurrentAlarms();
    std::vector<FmtUnreadUnit> GetUnreadUnits() const;
    // Fails when some units' history could not be read; the list holds what the others answered.
    // GetUnreadHistoryUnits names the units that failed when at least one other unit was read.
    base::Result ReadAlarmHistory();
    std::vector<FmtUnreadUnit> GetUnreadHistoryUnits() const;
    base::Result ClearAlarmList(int list);
    std::size_t GetCurrentAlarmCount() const;
    base::Result GetCurrentAlarm(CFMTAlarmObjUI& row, std::size_t index) const;
    std::size_t GetHistoryAlarmCount() const;
    base::Result GetHistoryAlarm(CFMTAlarmObjUI& row, std::size_t index) const;
    base::Result ReadTroubleshootingText(CFMTAlarmObjUI* row);

    bool IsFarEndManagementOn();
    base::Result DetectFarEnds();
    base::Result ReadFarEndUnits();
    bool IsFarEndPresent(int index) const;
    // Why a far end the node has could not be read when the far ends were built (its alarms cannot be
    // read until they are built again): the build's result, 0 when it was read or there is none, and
    // what failed.
    base::Result GetFarEndNotRead(int index, std::string* why = nullptr) const;
    bool IsFarEndSelected(int index) const;
    void SetFarEndSelected(int index, int flag);

    bool CanClearAlarmHistory();
    // Clears each unit that supports it; stops at the first unit the node leaves unanswered (or a
    // cancelled wait), whose result it returns.
    base::Result ClearAlarmHistory();
    FmtHistoryClear GetHistoryClearOutcome() const;
    bool CanClearUnitHistory(unsigned unit);
    // Tests (and nodes without a version database) give the per-unit rule directly.
    void SetUnitClearRule(std::function<bool(unsigned unit)> rule) { m_unitClearRule = std::move(rule); }
    // Names for the alarm lists; by default the model's.
    void SetNames(FmtNames* names) { m_names = names; }

    // Snapshots for tests and the windows.
    int GetUnitCount() const;
    std::vector<std::uint8_t> GetStatusBytes() const;
    // The units of the far end at index whose alarms the core reads.
    std::vector<int> GetFarEndUnits(int index) const;
    std::uint64_t GetHistorySince() const;
    CFMTDravoFenkCommand& Command() { return m_command; }
    CFMTAlarmDB& Database() { return m_db; }

private:
    // Far nodes are asked only after the near node answered; failedHops gets those that did not, each
    // with why, farStatus the status bytes of those that did.
    base::Result ReadStatusInto(std::vector<std::uint8_t>& near, bool& nearOk,
                                std::vector<std::pair<int, base::Result>>* failedHops = nullptr,
                                std::map<int, std::vector<std::uint8_t>>* farStatus = nullptr);
    // The far node's status bytes, or fmt::kHopDown, unasked, while the status scan found its hop down,
    // or when it did not answer and the near node says its hop is down.
    base::Result ReadFarStatusUnlessHopDown(std::vector<std::uint8_t>& far, int hop);
    base::Result ResolveNames(int list);
    void NameUnreadUnits(std::vector<FmtUnreadUnit>& unread);

    FmtCoreEnv& m_env;
    // Guards the status bytes and far-end records, which the status poller and the windows'
    // readers refresh from their own threads.
    mutable std::recursive_mutex m_lock;
    int m_unitCount = 0;
    int m_prevUnitCount = 0;
    std::array<std::uint8_t, kMaxUnits> m_status{};
    // Held across each use of the alarm database (reads run on workers, rows are copied on the UI).
    mutable std::recursive_mutex m_dbLock;
    std::uint64_t m_historySince = 0;
    // Node time of each unit's last complete history read.
    std::map<int, std::uint64_t> m_unitSince;
    std::vector<FmtUnreadUnit> m_unread;  // of the last current-alarm read
    std::vector<FmtUnreadUnit> m_unreadHistory;  // of the last history read
    int m_historyUnitsRead = 0;                  // units the last history read got in full
    FmtHistoryClear m_lastClear;                 // of the last history clear
    // Read by the timer service's thread.
    std::atomic<unsigned> m_readTimer{0};
    std::atomic<unsigned> m_frameTimer{0};
    int m_statusValid = 0;
    std::atomic<int> m_request{2};
    CFMTAlarmDB m_db;
    CFMTDravoFenkCommand m_command;
    std::array<CFarEndInfo, kFarEnds> m_farEnds;
    std::atomic<std::uint8_t> m_femOn{0};  // asked from the side bar and the readers alike
    std::function<bool(unsigned)> m_unitClearRule;
    FmtNames* m_names = nullptr;
};
