#include "alarms-performance/core/PmCore.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "alarms-performance/core/PmResults.h"
#include "base/Clock.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"

namespace {

std::uint32_t be32(const std::uint8_t* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

int stepOf(std::size_t count) {
    return count ? CPMCore::kRange / static_cast<int>(count) : 0;
}

// One rule for the reads of counters, measurements and statistics: a read that got every value is
// good; one that got some is good in part (its values are taken, the others are not readable); one
// that got none keeps the last values, and says why: the user's Cancel, the node's silence, the lost
// link or the node's refusal.
base::Result outcome(std::size_t asked, std::size_t got, bool cancelled, base::Result failure) {
    if (got == asked) return base::kOk;
    if (got > 0) return pm::kReadInPart;
    if (cancelled) return pm::kCancelled;
    return base::failed(failure) ? failure : pm::kFail;
}

// What a read's answer leaves a value marked with: a wait the user cancelled got no answer to read,
// so the value is not read, never refused.
base::Result markOf(base::Result r) {
    return ovra::wasCancelled(r) ? pm::kNotReadYet : r;
}

// The catalogue takes a read's results, slot by slot, unless a rebuild changed it meanwhile.
template <class Take>
void takeInto(CPMMeasurement* catalogue, std::size_t count, const std::vector<CPMMeasurement>& read, Take take) {
    if (read.size() != count) return;
    for (std::size_t i = 0; i < count; ++i) {
        CPMMeasurement& c = catalogue[i];
        if (c.unit == read[i].unit && c.sb == read[i].sb && c.item.id == read[i].item.id) take(c, read[i]);
    }
}

}  // namespace

// A lost link, or three time-outs in a row on one way to the node, end what goes that way: every
// further item would only wait out the same silence before the user hears that the node does not
// answer. The ways are the near node and each hop's far node; a far command goes through the near
// node, so the near node's silence ends them all, while a far node's leaves the near units readable.
class PmSilence {
public:
    // True when the unit's way has given up.
    bool note(int unit, base::Result r) {
        const int way = wayOf(unit);
        if (r == ovra::kLinkLost) {
            m_all = true;
            cause = r;
        } else if (r == ovra::kTimeout) {
            if (++m_timeouts[way] >= 3) {
                if (way == 0)
                    m_all = true;
                else
                    m_silent.insert(way);
                cause = r;
            }
        } else if (!ovra::wasCancelled(r)) {
            // An answer through a hop is also the near node's.
            m_timeouts[way] = 0;
            m_timeouts[0] = 0;
        }
        return gaveUp(unit);
    }
    bool gaveUp(int unit) const { return m_all || m_silent.count(wayOf(unit)) != 0; }
    bool all() const { return m_all; }
    base::Result cause = base::kOk;  // what ended a way

private:
    static int wayOf(int unit) { return unit >= 1000 ? unit / 1000 : 0; }
    std::map<int, int> m_timeouts;
    std::set<int> m_silent;
    bool m_all = false;
};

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
        m_leftOut.clear();
        m_db.Clear();
        m_counters.count = m_statistics.count = m_measurements.count = 0;
    }
    if (model) {
        if (!goOn) return pm::kCancelled;
        const int step = stepOf(units.size());
        std::size_t failures = 0;
        PmSilence silence;
        for (int unit : units) {
            if (!goOn || silence.all()) break;
            if (m_changed || unit >= 1000) {
                const base::Result built = BuildUnit(unit, position, step, silence, goOn);
                if (base::failed(built) && goOn) {
                    ++failures;
                    NoteLeftOut(unit, built);
                }
            }
        }
        // What the node gave of the other units is kept; the ones left out are named.
        r = !goOn ? pm::kCancelled : silence.all() ? silence.cause
            : failures == 0                          ? base::kOk
            : failures < units.size()                ? pm::kReadInPart
                                                     : pm::kFail;
    } else {
        r = pm::kNoModel;
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_db.RemoveEmptyFes();
    }
    // A failed build is done again in full by the next one; units left out are read at the next refresh.
    if (r == pm::kReadInPart) OnEquipmentChanged();
    else if (!base::failed(r)) ClearEquipmentChanged();
    position = kRange;
    return r;
}

base::Result CPMCore::BuildUnit(int unit, Position& position, int step, PmSilence& silence, Flag& goOn) {
    if (silence.gaveUp(unit)) return silence.cause;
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
    silence.note(unit, r);
    if (base::failed(r) || sbs.empty()) return r;
    r = ReadRecordFormat(unit);
    if (silence.note(unit, r)) return silence.cause;
    // Without its record format the unit's values cannot be told apart: it is not built.
    if (base::failed(r)) return r;
    const int sub = step / static_cast<int>(sbs.size());
    // A sub-block's list the node refused leaves the unit in part: the first refusal says why.
    base::Result refused = base::kOk;
    for (std::uint8_t sb : sbs) {
        if (!goOn) return pm::kCancelled;
        position += sub;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            m_db.AddSb(unit, sb);
        }
        FmtBytes items;
        r = m_command.ReadItemList(unit, sb, items);
        if (silence.note(unit, r)) return r;
        if (base::failed(r)) {
            if (!base::failed(refused)) refused = r;
            continue;
        }
        std::lock_guard<std::recursive_mutex> g(m_lock);
        for (std::size_t at = 0; at + kPmItemRecordSize <= items.size(); at += kPmItemRecordSize) {
            m_db.AddItem(unit, sb, items.data() + at);
            AddToCatalog(unit, sb, items.data() + at);
        }
    }
    return refused;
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
    // A slot freed by a removed unit still holds that entry's choice and values: a new entry starts
    // from none of them.
    CPMMeasurement& slot = c->slots[c->count];
    slot = CPMMeasurement{};
    slot.item.id = id;
    m_db.GetItemInfo(unit, sb, slot.item);
    slot.unit = unit;
    m_db.GetFeType(unit, slot.unitType);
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

base::Result CPMCore::CurrentUnits(std::vector<int>& current, PmSilence& silence, Flag& goOn,
                                   std::vector<LeftOut>* unanswered) {
    current.clear();
    PmNodeModel* model = m_env.Model();
    std::vector<int> units, far;
    if (!model) return pm::kNoModel;
    if (const base::Result r = model->NearUnits(units); base::failed(r)) return r;
    model->FarUnits(far);
    units.insert(units.end(), far.begin(), far.end());
    for (int unit : units) {
        if (!goOn) return pm::kCancelled;
        if (silence.all()) return silence.cause;
        if (silence.gaveUp(unit)) {
            if (unanswered) unanswered->push_back({unit, silence.cause});
            continue;
        }
        FmtBytes sbs;
        const base::Result r = m_command.ReadSbList(unit, sbs);
        silence.note(unit, r);
        if (base::failed(r) && unanswered) unanswered->push_back({unit, r});
        if (current.size() < kMaxUnits && !base::failed(r) && !sbs.empty()) current.push_back(unit);
    }
    return silence.all() ? silence.cause : base::kOk;
}

base::Result CPMCore::RefreshDb(Flag& goOn, Position& position) {
    PmNodeModel* model = m_env.Model();
    if (!model) return pm::kFail;
    std::vector<int> current;
    std::vector<LeftOut> unanswered;
    PmSilence silence;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_leftOut.clear();
    }
    // A node that did not answer leaves the database as it is: its units are not gone.
    if (const base::Result r = CurrentUnits(current, silence, goOn, &unanswered); base::failed(r)) return r;
    auto unread = [&unanswered](int unit) {
        return std::any_of(unanswered.begin(), unanswered.end(), [unit](const LeftOut& l) { return l.unit == unit; });
    };
    std::vector<int> known;
    GetUnits(known);
    const int step = stepOf(current.size());
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (!goOn) return pm::kCancelled;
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
        const base::Result built = BuildUnit(unit, position, step, silence, goOn);
        if (silence.all()) return silence.cause;
        if (base::failed(built) && goOn) unanswered.push_back({unit, built});
        ClearEquipmentChanged();
    }
    for (int unit : known)
        // A unit the node did not answer (alone, or behind a hop that fell silent) is not known to be
        // gone: its entries and the user's choices of them stay.
        if (std::find(current.begin(), current.end(), unit) == current.end() && !silence.gaveUp(unit) &&
            !unread(unit)) {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            m_db.RemoveFe(unit);
            RemoveUnitFromCatalogs(unit);
        }
    std::vector<int> units;
    GetUnits(units);
    for (int unit : units)
        if (!goOn || silence.all() || silence.gaveUp(unit) || silence.note(unit, ReadRecordFormat(unit))) continue;
    position = kRange;
    if (!goOn) return pm::kCancelled;
    if (silence.all()) return silence.cause;
    if (unanswered.empty()) return base::kOk;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_leftOut = unanswered;
    }
    // Read again at the next refresh.
    m_changed = true;
    return pm::kReadInPart;
}

void CPMCore::ReadFarSbNames(Flag& goOn) {
    PmNodeModel* model = m_env.Model();
    if (!model) return;
    std::vector<std::pair<int, int>> blocks;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        for (const Catalogue* c : {&m_counters, &m_statistics, &m_measurements})
            for (std::size_t i = 0; i < c->count; ++i) {
                const std::pair<int, int> block{c->slots[i].unit, c->slots[i].sb};
                if (block.first >= 1000 && std::find(blocks.begin(), blocks.end(), block) == blocks.end())
                    blocks.push_back(block);
            }
    }
    PmSilence silence;
    for (const auto& [unit, sb] : blocks)
        if (goOn && !silence.gaveUp(unit)) silence.note(unit, model->ReadFarSbName(unit, sb));
}

std::vector<int> CPMCore::GetRefreshUnreadUnits() const {
    std::vector<int> units;
    for (const LeftOut& l : GetLeftOutUnits()) units.push_back(l.unit);
    return units;
}

std::vector<CPMCore::LeftOut> CPMCore::GetLeftOutUnits() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_leftOut;
}

void CPMCore::NoteLeftOut(int unit, base::Result why) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_leftOut.push_back({unit, why});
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

base::Result CPMCore::ReadReferenceTime() {
    std::uint64_t time = m_referenceTime;
    const base::Result r = m_command.ReadNodeTime(time, 0);
    // A refused or garbled answer is no clock: the last one read stays.
    if (!base::failed(r)) m_referenceTime = time;
    return r;
}

bool CPMCore::Untimed(int unit, base::Result clock) const {
    // A short record's time counts from the node's clock: without this pass's read of the clock its
    // time would be made up, so the values of such a unit are not taken (not readable, for why).
    if (!base::failed(clock)) return false;
    std::uint32_t longRecords = 1;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_db.GetRecordFormat(unit, longRecords);
    return longRecords == 0;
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
    PmSilence silence;
    std::size_t asked = 0, got = 0;
    base::Result failure = base::kOk;
    for (CPMMeasurement& s : work) {
        if (!s.wantLatest) continue;
        ++asked;
        position += step;
        // What this pass does not read is not readable, never the last value.
        s.latestValid = 0;
        // After a Cancel the node was never asked: not read, not refused.
        s.latestResult = goOn ? base::kOk : pm::kNotReadYet;
        if (!goOn || silence.gaveUp(s.unit)) continue;
        FmtBytes records;
        const base::Result r = m_command.ReadLatest(s.unit, s.sb, s.item.id, s.item.attr[1], records);
        silence.note(s.unit, r);
        s.latestResult = markOf(r);
        std::lock_guard<std::recursive_mutex> g(m_lock);
        s.latestValid =
            !base::failed(r) && !records.empty() &&
            !base::failed(m_db.StoreCurrent(s.unit, s.sb, 4, records.data(), records.size(), false));
        if (s.latestValid)
            ++got;
        else
            failure = base::failed(r) ? r : pm::kFail;
    }
    position = kRange;
    const base::Result result = outcome(asked, got, !goOn, silence.all() ? silence.cause : failure);
    if (base::failed(result)) {
        // Nothing read: the catalogue and the caller keep the last values.
        GetCatalog(kCounters, slots);
        return result;
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        for (CPMMeasurement& s : work) m_db.GetCurrent(s.unit, s.sb, 4, s.item, s.latest);
        takeInto(m_counters.slots.data(), m_counters.count, work, [](CPMMeasurement& c, const CPMMeasurement& r) {
            c.latestValid = r.latestValid;
            c.latestResult = r.latestResult;
            c.latest = r.latest;
            c.item = r.item;
        });
    }
    slots = std::move(work);
    return result;
}

base::Result CPMCore::ReadMeasurementList(std::vector<CPMMeasurement>& slots, Flag& goOn,
                                          Position& position) {
    const int step = stepOf(slots.size());
    const std::vector<CPMMeasurement> before = slots;
    PmSilence silence;
    const base::Result clock = ReadReferenceTime();
    silence.note(0, clock);
    m_historyTimeRule = false;
    std::size_t asked = 0, got = 0;
    base::Result failure = base::kOk;
    for (CPMMeasurement& s : slots) {
        position += step;
        // A value this pass did not get is not readable: never the last good one.
        const bool latest = s.wantLatest || s.wantLatest2;
        const bool noTime = Untimed(s.unit, clock);
        if (latest) {
            ++asked;
            s.latestValid = 0;
            s.latestResult = noTime ? clock : goOn ? base::kOk : pm::kNotReadYet;
            if (noTime) failure = clock;
            if (goOn && !silence.gaveUp(s.unit) && !noTime) {
                FmtBytes records;
                const base::Result r = m_command.ReadLatest(s.unit, s.sb, s.item.id, s.item.attr[1], records);
                silence.note(s.unit, r);
                s.latestResult = markOf(r);
                if (!base::failed(r)) {
                    std::lock_guard<std::recursive_mutex> g(m_lock);
                    s.latestValid =
                        !base::failed(m_db.StoreCurrent(s.unit, s.sb, 1, records.data(), records.size(), false));
                }
                if (s.latestValid)
                    ++got;
                else
                    failure = base::failed(r) ? r : pm::kFail;
            }
        }
        const struct {
            std::uint8_t want;
            std::uint8_t& valid;
            base::Result& result;
            int operation, kind;
        } histories[] = {{s.want15Min, s.history15Valid, s.history15Result, 1, 2},
                         {s.want24h, s.history24Valid, s.history24Result, 2, 3}};
        for (const auto& h : histories) {
            if (!h.want) continue;
            ++asked;
            h.valid = 0;
            h.result = noTime ? clock : goOn ? base::kOk : pm::kNotReadYet;
            if (noTime) failure = clock;
            if (!goOn || silence.gaveUp(s.unit) || noTime) continue;
            FmtBytes records;
            const base::Result r = m_command.ReadValues(s.unit, s.sb, s.item.id, s.item.id, h.operation, records);
            silence.note(s.unit, r);
            h.result = markOf(r);
            if (base::failed(r)) {
                failure = r;
                continue;
            }
            std::lock_guard<std::recursive_mutex> g(m_lock);
            h.valid = !base::failed(m_db.StoreHistory(s.unit, s.sb, h.kind, records.data(), records.size(), false));
            if (!h.valid) {
                failure = pm::kFail;
                continue;
            }
            ++got;
            if (!latest) s.latestValid = 1;
        }
    }
    position = kRange;
    const base::Result result = outcome(asked, got, !goOn, silence.all() ? silence.cause : failure);
    // Nothing read: the slots keep the last values.
    if (base::failed(result)) slots = before;
    return result;
}

base::Result CPMCore::ReadMeasurements(std::vector<CPMMeasurement>& slots, Flag& goOn, Position& position) {
    // While monitoring, the timer's last pass is the read.
    const base::Result r = m_monitoring ? m_monitorResult.load() : ReadMeasurementList(slots, goOn, position);
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!base::failed(r))
        for (CPMMeasurement& s : slots)
            if ((s.wantLatest || s.wantLatest2) && base::failed(m_db.GetCurrent(s.unit, s.sb, 1, s.item, s.latest)))
                s.latestValid = 0;
    m_newMonitoringData = false;
    return r;
}

base::Result CPMCore::GetMeasurementResults(std::vector<CPMMeasurement>& slots) {
    Flag goOn{true};
    Position position{0};
    return ReadMeasurements(slots, goOn, position);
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
    const std::vector<CPMMeasurement> before = slots;
    PmSilence silence;
    const base::Result clock = ReadReferenceTime();
    silence.note(0, clock);
    m_historyTimeRule = true;
    struct Group {
        int unit, sb;
        std::uint32_t low, high;
    };
    std::vector<Group> groups;
    std::size_t asked = 0, got = 0;
    base::Result failure = base::kOk;
    for (CPMMeasurement& s : slots) {
        position += step;
        if (!s.wantLatest) continue;
        if (s.item.attr[1]) {
            s.history15Valid = s.history24Valid = 0;
            // The histories' records are timed; the current value is shown without its time.
            const bool noTime = Untimed(s.unit, clock);
            s.history15Result = s.history24Result = noTime ? clock : base::kOk;
            if (noTime) failure = clock;
            for (int operation : {1, 2}) {
                ++asked;
                if (!goOn && !noTime) (operation == 1 ? s.history15Result : s.history24Result) = pm::kNotReadYet;
                if (!goOn || silence.gaveUp(s.unit) || noTime) continue;
                const base::Result h = ReadValueRange(s.unit, s.sb, s.item.id, s.item.id, operation);
                silence.note(s.unit, h);
                (operation == 1 ? s.history15Valid : s.history24Valid) = !base::failed(h);
                (operation == 1 ? s.history15Result : s.history24Result) = markOf(h);
                if (base::failed(h))
                    failure = h;
                else
                    ++got;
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
    std::vector<std::pair<int, int>> failed;
    std::vector<base::Result> failedResults;
    for (const Group& grp : groups) {
        ++asked;
        base::Result r = goOn ? base::kOk : pm::kNotReadYet;
        if (goOn && !silence.gaveUp(grp.unit)) {
            r = ReadValueRange(grp.unit, grp.sb, grp.low, grp.high, 3);
            silence.note(grp.unit, r);
            if (!base::failed(r)) {
                ++got;
                continue;
            }
            failure = r;
        }
        failed.emplace_back(grp.unit, grp.sb);
        failedResults.push_back(markOf(r));
        m_historyTimeRule = false;
    }
    m_historyTimeRule = false;
    position = kRange;
    const base::Result result = outcome(asked, got, !goOn, silence.all() ? silence.cause : failure);
    if (base::failed(result)) {
        // Nothing read: the window, the printout and the export keep the last values, as that read's.
        slots = before;
        m_statisticsReadFailed = true;
        return result;
    }
    m_statisticsReadTime = base::wallNow();
    m_statisticsReadFailed = false;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // A current value is readable when its sub-block's read succeeded; the printout and the export
    // build from the catalogue, so it keeps what this read got, as the window shows it.
    for (CPMMeasurement& s : slots) {
        if (!s.wantLatest) continue;
        const auto f = std::find(failed.begin(), failed.end(), std::make_pair(s.unit, int{s.sb}));
        s.latestValid = f == failed.end();
        s.latestResult = s.latestValid ? base::kOk : failedResults[static_cast<std::size_t>(f - failed.begin())];
    }
    takeInto(m_statistics.slots.data(), m_statistics.count, slots, [](CPMMeasurement& c, const CPMMeasurement& r) {
        c.latestValid = r.latestValid;
        c.history15Valid = r.history15Valid;
        c.history24Valid = r.history24Valid;
        c.latestResult = r.latestResult;
        c.history15Result = r.history15Result;
        c.history24Result = r.history24Result;
    });
    m_unreadable = std::move(failed);
    return result;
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
        m_monitorResult = base::kOk;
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
    Position position{0};
    std::vector<CPMMeasurement> list;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        list = m_monitored;
    }
    base::Result result = base::kOk;
    {
        // Stopping the monitoring ends the pass and its wait on the node: the stop (a window
        // closing) waits for a pass under way.
        ovra::CancelScope cancel(&m_monitoring);
        result = ReadMeasurementList(list, m_monitoring, position);
    }
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_monitoring) return;
    m_monitorResult = result;
    if (m_monitored.size() == list.size()) m_monitored = std::move(list);
    m_newMonitoringData = true;
}

int CPMCore::GetMonitoringCountdown() {
    FmtTimers* timers = m_env.Timers();
    const unsigned id = m_monitoringTimerId;
    return timers && id ? timers->GetCountdown(id) : 0;
}

void CPMCore::CopyMonitoredValidFlags(std::vector<CPMMeasurement>& slots) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // The histories' marks too: a history the last pass did not get is not shown as read.
    for (std::size_t i = 0; i < slots.size() && i < m_monitored.size(); ++i) {
        slots[i].latestValid = m_monitored[i].latestValid;
        slots[i].history15Valid = m_monitored[i].history15Valid;
        slots[i].history24Valid = m_monitored[i].history24Valid;
        slots[i].latestResult = m_monitored[i].latestResult;
        slots[i].history15Result = m_monitored[i].history15Result;
        slots[i].history24Result = m_monitored[i].history24Result;
    }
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
    if (!m_dbCreated) {
        Flag goOn{true};
        PmSilence silence;
        CurrentUnits(units, silence, goOn);
    } else
        GetUnits(units);
    if (units.empty()) return pm::kFail;
    base::Result failure = base::kOk;
    // A silent node or hop is not asked unit after unit; after the user's Cancel no unit is.
    PmSilence silence;
    bool cancelled = false;
    auto note = [&](int unit, base::Result r) {
        silence.note(unit, r);
        if (base::failed(r)) failure = r;
        cancelled = cancelled || ovra::wasCancelled(r);
        return !silence.gaveUp(unit) && !cancelled;
    };
    for (int unit : units) {
        if (cancelled) return pm::kCancelled;
        if (silence.gaveUp(unit)) continue;
        bool byUnit = true;
        if (base::failed(IsResetByUnitCommand(unit, byUnit))) byUnit = true;
        if (!byUnit) {
            FmtBytes sbs;
            if (!note(unit, m_command.ReadSbList(unit, sbs))) continue;
            for (std::uint8_t sb : sbs)
                for (auto [first, last] : {std::pair{100u, 199u}, std::pair{300u, 399u}})
                    if (!silence.gaveUp(unit) && !cancelled) note(unit, m_command.ResetCounters(unit, sb, first, last));
        }
        if (!silence.gaveUp(unit) && !cancelled) note(unit, m_command.FinishReset(unit));
    }
    if (cancelled) return pm::kCancelled;
    return silence.all() ? silence.cause : failure;
}
