#include "alarms-performance/core/PmCore.h"

#include <algorithm>

#include "alarms-performance/core/PmResults.h"
#include "ovra/OvraResults.h"

namespace {

std::uint32_t be32(const std::uint8_t* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

int stepOf(std::size_t count) {
    return count ? CPMCore::kRange / static_cast<int>(count) : 0;
}

// A lost link, or three time-outs in a row, end a pass: every further item would only wait out the
// same silence before the user hears that the node does not answer.
struct Silence {
    int timeouts = 0;
    bool gaveUp = false;
    base::Result cause = base::kOk;  // what ended the pass
    bool note(base::Result r) {
        if (gaveUp) return true;
        timeouts = r == ovra::kTimeout ? timeouts + 1 : 0;
        gaveUp = r == ovra::kLinkLost || timeouts >= 3;
        if (gaveUp) cause = r;
        return gaveUp;
    }
};

}  // namespace

CPMCore::CPMCore(PmCoreEnv& env) : m_env(env) {
    m_command.SetLinkSource([this] { return m_env.Link(); });
    m_db.SetTimeSource(this);
}

CPMCore::~CPMCore() {
    StopMonitoring();
}

CPMCore::Catalogue* CPMCore::CatalogOf(int type) {
    switch (type) {
        case kCounters:
            return &m_counters;
        case kStatistics:
            return &m_statistics;
        case kMeasurements:
            return &m_measurements;
        default:
            return nullptr;
    }
}

const CPMCore::Catalogue* CPMCore::CatalogOf(int type) const {
    return const_cast<CPMCore*>(this)->CatalogOf(type);
}

// ------------------------------------------------------------------------------ database

base::Result CPMCore::CreateDb(Flag& goOn, Position& position) {
    const base::Result r = BuildDb(goOn, position);
    // A failed or cancelled build is built again at the next window.
    m_dbCreated = !base::failed(r);
    return r;
}

base::Result CPMCore::BuildDb(Flag& goOn, Position& position) {
    std::vector<int> units;
    PmNodeModel* model = m_env.Model();
    base::Result r = base::kOk;
    if (model) {
        std::vector<int> far;
        model->FarUnits(far);
        r = model->NearUnits(units);
        if (base::failed(r)) return r;
        units.insert(units.end(), far.begin(), far.end());
        if (units.size() > kMaxUnits) units.resize(kMaxUnits);
    }
    {
        // A build starts from nothing, so building again after a failure lists no unit twice.
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_db.Clear();
        m_counters.count = m_statistics.count = m_measurements.count = 0;
    }
    if (model) {
        if (!goOn) return pm::kCancelled;
        const int step = stepOf(units.size());
        int failures = 0;
        for (int unit : units)
            if (m_changed || unit >= 1000) failures += base::failed(BuildUnit(unit, position, step)) ? 1 : 0;
        r = failures ? pm::kFail : base::kOk;
    } else {
        r = pm::kNoModel;
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_db.RemoveEmptyFes();
    }
    // A failed build is done again in full by the next one.
    if (!base::failed(r)) ClearEquipmentChanged();
    position = kRange;
    return r;
}

base::Result CPMCore::BuildUnit(int unit, Position& position, int step) {
    PmNodeModel* model = m_env.Model();
    const std::uint32_t type = model ? model->UnitType(unit) : 0;
    base::Result r = base::kOk;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        r = m_db.AddFe(unit);
        if (base::failed(r)) return r;
        m_db.SetFeType(unit, type);
    }
    FmtBytes sbs;
    r = m_command.ReadSbList(unit, sbs);
    if (base::failed(r) || sbs.empty()) return r;
    ReadRecordFormat(unit);
    const int sub = step / static_cast<int>(sbs.size());
    for (std::uint8_t sb : sbs) {
        position += sub;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            m_db.AddSb(unit, sb);
        }
        FmtBytes items;
        r = m_command.ReadItemList(unit, sb, items);
        if (base::failed(r)) continue;
        std::lock_guard<std::recursive_mutex> g(m_lock);
        for (std::size_t at = 0; at + kPmItemRecordSize <= items.size(); at += kPmItemRecordSize) {
            m_db.AddItem(unit, sb, items.data() + at);
            AddToCatalog(unit, sb, items.data() + at);
        }
    }
    return r;
}

base::Result CPMCore::ReadRecordFormat(int unit) {
    std::uint16_t value = 0;
    const base::Result r = m_command.ReadRecordFormat(unit, value);
    if (!base::failed(r)) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_db.SetRecordFormat(unit, value > 1001 ? 1 : 0);
    }
    return r;
}

void CPMCore::AddToCatalog(int unit, int sb, const std::uint8_t* record) {
    const std::uint32_t id = be32(record);
    int type = -1;
    if (id >= 1 && id <= 99)
        type = kStatistics;
    else if ((id >= 100 && id <= 199) || (id >= 300 && id <= 399))
        type = kCounters;
    else if ((id >= 200 && id <= 299) || (id >= 400 && id <= 499))
        type = kMeasurements;
    Catalogue* c = CatalogOf(type);
    if (!c || c->count >= kCatalogSize) return;
    CPMMeasurement& slot = c->slots[c->count];
    slot.item = PmItemDesc{};
    slot.item.id = id;
    m_db.GetItemInfo(unit, sb, slot.item);
    slot.unit = unit;
    slot.sb = static_cast<std::uint8_t>(sb);
    ++c->count;
}

void CPMCore::RemoveUnitFromCatalogs(int unit) {
    for (Catalogue* c : {&m_counters, &m_statistics, &m_measurements}) {
        auto end = std::remove_if(c->slots.begin(), c->slots.begin() + static_cast<std::ptrdiff_t>(c->count),
                                  [unit](const CPMMeasurement& s) { return s.unit == unit; });
        c->count = static_cast<std::size_t>(end - c->slots.begin());
    }
}

void CPMCore::CurrentUnits(std::vector<int>& current) {
    current.clear();
    PmNodeModel* model = m_env.Model();
    std::vector<int> units, far;
    if (!model || base::failed(model->NearUnits(units))) return;
    model->FarUnits(far);
    units.insert(units.end(), far.begin(), far.end());
    for (int unit : units) {
        FmtBytes sbs;
        if (current.size() < kMaxUnits && !base::failed(m_command.ReadSbList(unit, sbs)) && !sbs.empty())
            current.push_back(unit);
    }
}

base::Result CPMCore::RefreshDb(Flag&, Position& position) {
    PmNodeModel* model = m_env.Model();
    if (!model) return pm::kFail;
    std::vector<int> current;
    CurrentUnits(current);
    std::vector<int> known;
    GetUnits(known);
    const int step = stepOf(current.size());
    for (std::size_t i = 0; i < current.size(); ++i) {
        const int unit = current[i];
        const std::uint32_t type = model->UnitType(unit);
        if (std::find(known.begin(), known.end(), unit) != known.end()) {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            std::uint32_t stored = 0;
            m_db.GetFeType(unit, stored);
            if (stored == type) continue;
            m_db.RemoveFe(unit);
            RemoveUnitFromCatalogs(unit);
        }
        position = static_cast<int>(i) * step;
        BuildUnit(unit, position, step);
        ClearEquipmentChanged();
    }
    for (int unit : known)
        if (std::find(current.begin(), current.end(), unit) == current.end()) {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            m_db.RemoveFe(unit);
            RemoveUnitFromCatalogs(unit);
        }
    std::vector<int> units;
    GetUnits(units);
    for (int unit : units) ReadRecordFormat(unit);
    position = kRange;
    return base::kOk;
}

void CPMCore::InvalidateDb() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_db.Clear();
    m_counters.count = m_statistics.count = m_measurements.count = 0;
    m_dbCreated = false;
    m_changed = true;
}

base::Result CPMCore::GetRecordFormat(int unit, std::uint32_t& flag) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_db.GetRecordFormat(unit, flag);
}

void CPMCore::GetUnits(std::vector<int>& units) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_db.GetFeNumbers(units);
}

// ------------------------------------------------------------------------------ catalogues

base::Result CPMCore::GetCatalog(int type, std::vector<CPMMeasurement>& slots) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const Catalogue* c = CatalogOf(type);
    if (!c) return pm::kBadCatalog;
    slots.assign(c->slots.begin(), c->slots.begin() + static_cast<std::ptrdiff_t>(c->count));
    return base::kOk;
}

base::Result CPMCore::SetCatalog(int type, const std::vector<CPMMeasurement>& slots) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    Catalogue* c = CatalogOf(type);
    if (!c) return pm::kBadCatalog;
    std::copy_n(slots.begin(), std::min(slots.size(), c->count), c->slots.begin());
    return base::kOk;
}

base::Result CPMCore::ClearSelection(int type) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    Catalogue* c = CatalogOf(type);
    if (!c) return pm::kBadCatalog;
    for (auto& s : c->slots) s.wantLatest = s.wantLatest2 = 0;
    return base::kOk;
}

// ------------------------------------------------------------------------------ reads

void CPMCore::ReadReferenceTime() {
    std::uint64_t time = m_referenceTime;
    m_command.ReadNodeTime(time, 0);
    m_referenceTime = time;
}

base::Result CPMCore::ReadCounters(std::vector<CPMMeasurement>& slots, Flag& goOn, Position& position) {
    // The node is asked from a copy, so the windows are never held up by an exchange.
    std::vector<CPMMeasurement> work;
    int step = kRange;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        const auto wanted = std::count_if(m_counters.slots.begin(), m_counters.slots.end(),
                                          [](const CPMMeasurement& s) { return s.wantLatest != 0; });
        if (wanted) step = kRange / static_cast<int>(wanted);
        work.assign(m_counters.slots.begin(),
                    m_counters.slots.begin() + static_cast<std::ptrdiff_t>(m_counters.count));
    }
    base::Result r = base::kOk;
    Silence silence;
    base::Result stopped = base::kOk;
    base::Result unanswered = base::kOk;
    for (CPMMeasurement& s : work) {
        if (!s.wantLatest) continue;
        position += step;
        // Stopped or given up: what this pass did not read is not readable, never the last value.
        if (!goOn) stopped = pm::kCancelled;
        if (base::failed(stopped)) {
            s.latestValid = 0;
            continue;
        }
        FmtBytes records;
        r = m_command.ReadLatest(s.unit, s.sb, s.item.id, s.item.attr[1], records);
        if (silence.note(r)) stopped = r;
        // A read the node did not answer makes the pass a failed one, even when the link goes on.
        if (r == ovra::kTimeout || r == ovra::kLinkLost) unanswered = r;
        std::lock_guard<std::recursive_mutex> g(m_lock);
        s.latestValid =
            !base::failed(r) && !records.empty() &&
            !base::failed(m_db.StoreCurrent(s.unit, s.sb, 4, records.data(), records.size(), false));
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        for (CPMMeasurement& s : work) r = m_db.GetCurrent(s.unit, s.sb, 4, s.item, s.latest);
        // The catalogue takes the results unless a rebuild changed it meanwhile.
        if (work.size() == m_counters.count)
            for (std::size_t i = 0; i < work.size(); ++i) {
                CPMMeasurement& c = m_counters.slots[i];
                if (c.unit != work[i].unit || c.sb != work[i].sb || c.item.id != work[i].item.id) continue;
                c.latestValid = work[i].latestValid;
                c.latest = work[i].latest;
                c.item = work[i].item;
            }
    }
    slots = std::move(work);
    position = kRange;
    if (base::failed(stopped)) return stopped;
    return base::failed(unanswered) ? unanswered : r;
}

base::Result CPMCore::ReadMeasurementList(std::vector<CPMMeasurement>& slots, Flag& goOn,
                                          Position& position) {
    const int step = stepOf(slots.size());
    ReadReferenceTime();
    m_historyTimeRule = false;
    bool error = false;
    base::Result r = base::kOk;
    Silence silence;
    for (CPMMeasurement& s : slots) {
        if (!goOn) return pm::kCancelled;
        position += step;
        if (silence.gaveUp) {
            s.latestValid = s.history15Valid = s.history24Valid = 0;
            continue;
        }
        // A current value this pass did not get is not readable: never the last good one.
        bool latestFailed = false;
        if (s.wantLatest || s.wantLatest2) {
            FmtBytes records;
            r = m_command.ReadLatest(s.unit, s.sb, s.item.id, s.item.attr[1], records);
            silence.note(r);
            if (base::failed(r)) {
                error = true;
                latestFailed = true;
                s.latestValid = 0;
            } else {
                s.latestValid = 1;
                std::lock_guard<std::recursive_mutex> g(m_lock);
                r = m_db.StoreCurrent(s.unit, s.sb, 1, records.data(), records.size(), false);
                if (base::failed(r)) s.latestValid = 0;
            }
        }
        const struct {
            std::uint8_t want;
            std::uint8_t& valid;
            int operation, kind;
        } histories[] = {{s.want15Min, s.history15Valid, 1, 2}, {s.want24h, s.history24Valid, 2, 3}};
        for (const auto& h : histories) {
            if (!h.want) continue;
            h.valid = 1;
            FmtBytes records;
            r = silence.gaveUp
                    ? r
                    : m_command.ReadValues(s.unit, s.sb, s.item.id, s.item.id, h.operation, records);
            silence.note(r);
            if (base::failed(r)) {
                h.valid = 0;
                error = true;
                continue;
            }
            if (!latestFailed) s.latestValid = 1;
            std::lock_guard<std::recursive_mutex> g(m_lock);
            r = m_db.StoreHistory(s.unit, s.sb, h.kind, records.data(), records.size(), false);
            if (base::failed(r)) h.valid = 0;
        }
    }
    position = kRange;
    return error ? pm::kFail : r;
}

base::Result CPMCore::ReadMeasurements(std::vector<CPMMeasurement>& slots, Flag& goOn, Position& position) {
    base::Result r = base::kOk;
    if (!m_monitoring) r = ReadMeasurementList(slots, goOn, position);
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (CPMMeasurement& s : slots)
        if ((s.wantLatest || s.wantLatest2) &&
            base::failed(m_db.GetCurrent(s.unit, s.sb, 1, s.item, s.latest)))
            s.latestValid = 0;
    m_newMonitoringData = false;
    return base::failed(r) ? pm::kFail : base::kOk;
}

void CPMCore::GetMeasurementResults(std::vector<CPMMeasurement>& slots) {
    Flag goOn{true};
    Position position{0};
    ReadMeasurements(slots, goOn, position);
}

base::Result CPMCore::ReadValueRange(int unit, int sb, std::uint32_t first, std::uint32_t last,
                                     int operation) {
    if (operation < 1 || operation > 3) return pm::kBadOperation;
    FmtBytes records;
    base::Result r = m_command.ReadValues(unit, sb, first, last, operation, records);
    if (base::failed(r)) return r;
    const int kind = operation == 1 ? 2 : operation == 2 ? 3 : 0;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_db.StoreHistory(unit, sb, kind, records.data(), records.size(), first != last);
}

base::Result CPMCore::ReadStatistics(std::vector<CPMMeasurement>& slots, Flag& goOn, Position& position) {
    const int step = stepOf(slots.size());
    ReadReferenceTime();
    m_historyTimeRule = true;
    {
        // Until this read gets them, the catalogue's values are not current: a cancelled or failed read
        // never leaves the last good ones to be printed as current.
        std::lock_guard<std::recursive_mutex> g(m_lock);
        for (std::size_t i = 0; i < m_statistics.count; ++i) {
            CPMMeasurement& c = m_statistics.slots[i];
            c.latestValid = c.history15Valid = c.history24Valid = 0;
        }
    }
    struct Group {
        int unit, sb;
        std::uint32_t low, high;
    };
    std::vector<Group> groups;
    Silence silence;
    for (CPMMeasurement& s : slots) {
        position += step;
        if (!s.wantLatest) continue;
        if (!goOn) {
            m_historyTimeRule = false;
            return pm::kCancelled;
        }
        if (s.item.attr[1]) {
            s.history15Valid = s.history24Valid = 0;
            for (int operation : {1, 2}) {
                if (silence.gaveUp) break;
                const base::Result h = ReadValueRange(s.unit, s.sb, s.item.id, s.item.id, operation);
                silence.note(h);
                (operation == 1 ? s.history15Valid : s.history24Valid) = !base::failed(h);
            }
            if (!s.history15Valid || !s.history24Valid) m_historyTimeRule = false;
        }
        auto g2 = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& x) { return x.unit == s.unit && x.sb == s.sb; });
        if (g2 == groups.end())
            groups.push_back({s.unit, s.sb, s.item.id, s.item.id});
        else {
            g2->low = std::min(g2->low, s.item.id);
            g2->high = std::max(g2->high, s.item.id);
        }
    }
    std::vector<std::pair<int, int>> unreadable, failed;
    base::Result r = base::kOk;
    for (const Group& grp : groups) {
        if (!silence.gaveUp) {
            r = ReadValueRange(grp.unit, grp.sb, grp.low, grp.high, 3);
            silence.note(r);
        }
        if (base::failed(r) || silence.gaveUp) {
            failed.emplace_back(grp.unit, grp.sb);
            if (unreadable.size() < kMaxUnreadable) unreadable.emplace_back(grp.unit, grp.sb);
            m_historyTimeRule = false;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // A current value is readable when its sub-block's read succeeded; the printout and the export
        // build from the catalogue, so it keeps what this read got, as the window shows it.
        for (CPMMeasurement& s : slots) {
            if (!s.wantLatest) continue;
            s.latestValid =
                std::find(failed.begin(), failed.end(), std::make_pair(s.unit, int{s.sb})) == failed.end();
        }
        if (slots.size() == m_statistics.count)
            for (std::size_t i = 0; i < slots.size(); ++i) {
                CPMMeasurement& c = m_statistics.slots[i];
                if (c.unit != slots[i].unit || c.sb != slots[i].sb || c.item.id != slots[i].item.id) continue;
                c.latestValid = slots[i].latestValid;
                c.history15Valid = slots[i].history15Valid;
                c.history24Valid = slots[i].history24Valid;
            }
        m_unreadable = std::move(unreadable);
    }
    m_historyTimeRule = false;
    position = kRange;
    return silence.gaveUp ? silence.cause : r;
}

bool CPMCore::IsStatisticsUnreadable(const CPMMeasurement& slot) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return std::find(m_unreadable.begin(), m_unreadable.end(), std::make_pair(slot.unit, int{slot.sb})) !=
           m_unreadable.end();
}

base::Result CPMCore::GetRecords(const CPMMeasurement& slot, int kind,
                                 std::vector<CPMMcData>& records) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_db.GetRecords(slot.unit, slot.sb, kind, slot.item.id, records);
}

// ------------------------------------------------------------------------------ monitoring

base::Result CPMCore::StartMonitoring(unsigned seconds, const std::vector<CPMMeasurement>& slots) {
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_monitored = slots;
        m_measurements.count = std::min(slots.size(), kCatalogSize);
    }
    m_monitoring = true;
    FmtTimers* timers = m_env.Timers();
    if (!timers) return pm::kFail;
    m_monitoringTimerId = timers->Register(seconds, this);
    return m_monitoringTimerId ? base::kOk : pm::kFail;
}

void CPMCore::StopMonitoring() {
    m_monitoring = false;
    if (const unsigned id = m_monitoringTimerId.exchange(0)) {
        if (FmtTimers* timers = m_env.Timers()) timers->Unregister(id);
    }
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_monitored.clear();
}

void CPMCore::OnTimer(unsigned id) {
    if (id == 0 || id != m_monitoringTimerId) return;
    Flag goOn{true};
    Position position{0};
    std::vector<CPMMeasurement> list;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        list = m_monitored;
    }
    ReadMeasurementList(list, goOn, position);
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (m_monitoring && m_monitored.size() == list.size()) m_monitored = std::move(list);
    }
    m_newMonitoringData = true;
}

int CPMCore::GetMonitoringCountdown() {
    FmtTimers* timers = m_env.Timers();
    const unsigned id = m_monitoringTimerId;
    return timers && id ? timers->GetCountdown(id) : 0;
}

void CPMCore::CopyMonitoredValidFlags(std::vector<CPMMeasurement>& slots) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (std::size_t i = 0; i < slots.size() && i < m_monitored.size(); ++i)
        slots[i].latestValid = m_monitored[i].latestValid;
}

// ------------------------------------------------------------------------------ counter reset

base::Result CPMCore::IsResetByUnitCommand(int unit, bool& byUnitCommand) {
    PmNodeModel* model = m_env.Model();
    if (!model) return pm::kFail;
    byUnitCommand = true;
    if (unit >= 1 && unit <= 998) return model->QueryPMReset(unit, byUnitCommand);
    return base::kOk;
}

base::Result CPMCore::ResetAllCounters() {
    if (m_changed) {
        Flag goOn{true};
        Position position{0};
        RefreshDb(goOn, position);
    }
    std::vector<int> units;
    if (!m_dbCreated)
        CurrentUnits(units);
    else
        GetUnits(units);
    if (units.empty()) return pm::kFail;
    base::Result failure = base::kOk;
    for (int unit : units) {
        bool byUnit = true;
        if (base::failed(IsResetByUnitCommand(unit, byUnit))) byUnit = true;
        if (!byUnit) {
            FmtBytes sbs;
            base::Result r = m_command.ReadSbList(unit, sbs);
            if (base::failed(r)) failure = r;
            for (std::uint8_t sb : sbs)
                for (auto [first, last] : {std::pair{100u, 199u}, std::pair{300u, 399u}})
                    if (const base::Result c = m_command.ResetCounters(unit, sb, first, last);
                        base::failed(c))
                        failure = c;
        }
        if (const base::Result f = m_command.FinishReset(unit); base::failed(f)) failure = f;
    }
    return failure;
}
