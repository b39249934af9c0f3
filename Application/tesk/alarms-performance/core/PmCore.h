// The performance-management engine of a connected node: builds the catalogue of what the node's
// units (near and far end) can measure, reads counters, measurements and statistics, monitors
// measurements on a timer and resets the counters.
#pragma once
#include <array>
#include <atomic>
#include <ctime>
#include <cstdint>
#include <mutex>
#include <vector>

#include "alarms-performance/core/FmtCore.h"
#include "alarms-performance/core/PmCommand.h"
#include "alarms-performance/core/PmDB.h"

class PmSilence;

// The node model as the core needs it.
class PmNodeModel {
public:
    virtual ~PmNodeModel() = default;
    // Near-end unit numbers in record order.
    virtual base::Result NearUnits(std::vector<int>& units) = 0;
    // Far-end units as hop * 1000 + unit, when far-end management is on.
    virtual void FarUnits(std::vector<int>& units) = 0;
    // The unit's type; 0 when the model does not know the unit.
    virtual std::uint32_t UnitType(int unit) = 0;
    // Negative: no network element. byUnitCommand stays true where the node has no per-unit rule.
    virtual base::Result QueryPMReset(int unit, bool& byUnitCommand) = 0;
    // Reads the name of a far unit's sub-block for the labels, which are made without asking the node.
    virtual base::Result ReadFarSbName(int unit, int sb) { return 0; }
};

class PmCoreEnv {
public:
    virtual ~PmCoreEnv() = default;
    virtual PmNodeModel* Model() = 0;  // null: no node model
    virtual FmtLink* Link() = 0;
    virtual FmtTimers* Timers() = 0;
};

class CPMCore : public FmtTimerClient, public PmTimeSource {
public:
    static constexpr std::size_t kCatalogSize = 1500;
    static constexpr std::size_t kMaxUnits = 256;
    static constexpr int kRange = 1000;
    enum Catalog { kCounters = 0, kStatistics = 1, kMeasurements = 2 };
    using Flag = std::atomic<bool>;
    using Position = std::atomic<int>;

    explicit CPMCore(PmCoreEnv& env);
    ~CPMCore() override;
    CPMCore(const CPMCore&) = delete;
    CPMCore& operator=(const CPMCore&) = delete;

    // Database.
    bool IsDbCreated() const { return m_dbCreated; }
    base::Result CreateDb(Flag& goOn, Position& position);
    // Units the node did not answer keep their entries and the user's choices: the refresh then gives
    // pm::kReadInPart, GetRefreshUnreadUnits names them and the equipment stays marked changed.
    base::Result RefreshDb(Flag& goOn, Position& position);
    // The names of the far units' sub-blocks in the catalogues, for the windows' labels.
    void ReadFarSbNames(Flag& goOn);
    std::vector<int> GetRefreshUnreadUnits() const;
    // A unit the last build or refresh left out (in whole or in part) and the node's answer.
    struct LeftOut {
        int unit;
        base::Result why;
    };
    std::vector<LeftOut> GetLeftOutUnits() const;
    void InvalidateDb();
    bool IsEquipmentChanged() const { return m_changed; }
    void ClearEquipmentChanged() { m_changed = false; }
    // The model was rebuilt.
    void OnEquipmentChanged() { m_changed = true; }
    base::Result GetRecordFormat(int unit, std::uint32_t& flag) const;
    void GetUnits(std::vector<int>& units) const;

    // Catalogues.
    base::Result GetCatalog(int type, std::vector<CPMMeasurement>& slots) const;
    base::Result SetCatalog(int type, const std::vector<CPMMeasurement>& slots);
    base::Result ClearSelection(int type);

    // Reads of counters, measurements and statistics, one rule for all: every value read gives 0; some
    // read gives pm::kReadInPart, the others marked not readable; none read gives the failure (the
    // cancel, the silence, the lost link or the refusal) and leaves the slots and the catalogue as
    // they were.
    base::Result ReadCounters(std::vector<CPMMeasurement>& slots, Flag& goOn, Position& position);
    base::Result ReadMeasurements(std::vector<CPMMeasurement>& slots, Flag& goOn, Position& position);
    // While monitoring: the timer's last pass, with the rule of a read.
    base::Result GetMeasurementResults(std::vector<CPMMeasurement>& slots);
    base::Result ReadStatistics(std::vector<CPMMeasurement>& slots, Flag& goOn, Position& position);
    bool IsStatisticsUnreadable(const CPMMeasurement& slot) const;
    // When the last statistics read that got values ended (0: none yet), and whether a read after it
    // got nothing: the values held are that read's, not current.
    std::time_t StatisticsReadTime() const { return m_statisticsReadTime; }
    bool StatisticsReadSinceFailed() const { return m_statisticsReadFailed; }
    base::Result GetRecords(const CPMMeasurement& slot, int kind, std::vector<CPMMcData>& records) const;

    // Monitoring.
    base::Result StartMonitoring(unsigned seconds, const std::vector<CPMMeasurement>& slots);
    void StopMonitoring();
    void OnTimer(unsigned id) override;
    bool HasNewMonitoringData() const { return m_newMonitoringData; }
    int GetMonitoringCountdown();
    void CopyMonitoredValidFlags(std::vector<CPMMeasurement>& slots) const;

    // Counter reset of every unit, far units included.
    base::Result ResetAllCounters();
    base::Result IsResetByUnitCommand(int unit, bool& byUnitCommand);

    std::uint64_t GetReferenceTime() const override { return m_referenceTime; }
    bool IsHistoryTimeRule() const override { return m_historyTimeRule; }

    CPMDravoFenkCommand& Command() { return m_command; }

private:
    struct Catalogue {
        std::array<CPMMeasurement, kCatalogSize> slots{};
        std::size_t count = 0;
    };
    Catalogue* CatalogOf(int type);
    const Catalogue* CatalogOf(int type) const;

    base::Result BuildDb(Flag& goOn, Position& position);
    base::Result BuildUnit(int unit, Position& position, int step, PmSilence& silence, Flag& goOn);
    void AddToCatalog(int unit, int sb, const std::uint8_t* record);
    void RemoveUnitFromCatalogs(int unit);
    base::Result ReadRecordFormat(int unit);
    base::Result ReadReferenceTime();
    // Whether a unit's records of a pass whose clock read gave clock would carry a made-up time.
    bool Untimed(int unit, base::Result clock) const;
    base::Result ReadMeasurementList(std::vector<CPMMeasurement>& slots, Flag& goOn, Position& position);
    base::Result ReadValueRange(int unit, int sb, std::uint32_t first, std::uint32_t last, int operation);
    // unanswered (when given) gets the units whose read failed: not known to be gone.
    base::Result CurrentUnits(std::vector<int>& units, PmSilence& silence, Flag& goOn,
                              std::vector<LeftOut>* unanswered = nullptr);

    PmCoreEnv& m_env;
    CPMDravoFenkCommand m_command;
    // Held by every reader and writer of the database and the catalogues: the monitoring timer
    // writes them on its own thread while the windows read them.
    mutable std::recursive_mutex m_lock;
    CPMDB m_db;
    std::atomic<bool> m_changed{true};
    std::atomic<bool> m_dbCreated{false};
    std::atomic<bool> m_newMonitoringData{false};
    std::atomic<bool> m_monitoring{false};
    std::atomic<base::Result> m_monitorResult{base::kOk};
    std::atomic<bool> m_historyTimeRule{false};
    std::atomic<unsigned> m_monitoringTimerId{0};
    std::vector<CPMMeasurement> m_monitored;
    Catalogue m_measurements;
    Catalogue m_counters;
    Catalogue m_statistics;
    // Every (unit, sub-block) whose current values the last statistics read did not get: one left off
    // would show an earlier read's values as read.
    std::vector<std::pair<int, int>> m_unreadable;
    std::vector<LeftOut> m_leftOut;  // of the last build or refresh; under m_lock
    void NoteLeftOut(int unit, base::Result why);
    std::atomic<std::uint64_t> m_referenceTime{0};
    std::atomic<std::time_t> m_statisticsReadTime{0};
    std::atomic<bool> m_statisticsReadFailed{false};
};
