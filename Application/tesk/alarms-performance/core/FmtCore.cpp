#include "alarms-performance/core/FmtCore.h"

#include <algorithm>
#include <optional>

#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "alarms-performance/core/FmtResults.h"
#include "farend/QelFarNode.h"
#include "farend/QelFem.h"
#include "ovra/OvraResults.h"

// ------------------------------------------------------------------------------ far-end record

void CFarEndInfo::SetUnits(const std::vector<int>& numbers) {
    m_unitCount = 0;
    for (int n : numbers) {
        if (m_unitCount >= static_cast<int>(m_units.size())) break;
        m_units[static_cast<std::size_t>(m_unitCount++)] = {n, 0};
    }
}

std::vector<std::pair<int, std::uint8_t>> CFarEndInfo::GetUnits() const {
    return {m_units.begin(), m_units.begin() + m_unitCount};
}

void CFarEndInfo::SetStatus(const std::uint8_t* status, std::size_t length) {
    for (int i = 0; i < m_unitCount; ++i) {
        auto& u = m_units[static_cast<std::size_t>(i)];
        if (u.first >= 0 && static_cast<std::size_t>(u.first) < length) u.second = status[u.first];
    }
}

// ------------------------------------------------------------------------------ core

CFMTCore::CFMTCore(FmtCoreEnv& env) : m_env(env) {
    m_command.SetLinkSource([this] { return m_env.Link(); });
}

CFMTCore::~CFMTCore() {
    StopMonitoring();
}

int CFMTCore::DecodeStatusByte(std::uint8_t b) {
    if (b & 0x01) return 1;
    if (b & 0x02) return 3;
    return 0;
}

base::Result CFMTCore::Init() {
    m_db.SetCommand(&m_command);
    base::Result r = DetectFarEnds();
    if (base::failed(r)) return r;
    r = ReadFarEndUnits();
    if (base::failed(r)) return r;
    return ReadStatus();
}

// ------------------------------------------------------------------------------ timers

base::Result CFMTCore::StartMonitoring(unsigned interval, unsigned timeFrame) {
    FmtTimers* timers = m_env.Timers();
    if (!timers) return fmt::kFail;
    StopMonitoring();
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_readTimer = timers->Register(interval, this);
    m_frameTimer = timers->Register(timeFrame, this);
    m_request = 0;
    return base::kOk;
}

base::Result CFMTCore::StopMonitoring() {
    FmtTimers* timers = m_env.Timers();
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (timers) {
        if (m_readTimer) timers->Unregister(m_readTimer);
        if (m_frameTimer) timers->Unregister(m_frameTimer);
    }
    m_readTimer = m_frameTimer = 0;
    m_request = 2;
    return base::kOk;
}

void CFMTCore::OnTimer(unsigned id) {
    // The timer thread only stores the request; the window acts on it.
    // A read due after the time frame ran out does not start monitoring again.
    int due = 0;
    if (id != 0 && id == m_readTimer) m_request.compare_exchange_strong(due, 1);
    if (id != 0 && id == m_frameTimer) m_request = 2;
}

int CFMTCore::GetMonitoringCountdown() {
    FmtTimers* timers = m_env.Timers();
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return timers && m_readTimer ? timers->GetCountdown(m_readTimer) : 0;
}

// ------------------------------------------------------------------------------ status

bool CFMTCore::IsFarEndManagementOn() {
    if (CQelFem* fem = FmtFemOf(m_env.Model())) m_femOn = fem->IsFEMEnabled() ? 1 : 0;
    return m_femOn != 0;
}

base::Result CFMTCore::DetectFarEnds() {
    CQel* model = m_env.Model();
    if (!model) return fmt::kFail;
    CQelFem* fem = FmtFemOf(model);
    if (!fem || !IsFarEndManagementOn()) return base::kOk;
    std::map<int, CQelFem::FarEndNotRead> notRead;
    {
        CQelQueryLock hold(model);
        notRead = fem->GetFarEndsNotRead();
    }
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (int i = 0; i < kFarEnds; ++i) {
        CFarEndInfo& info = m_farEnds[static_cast<std::size_t>(i)];
        info.SetHop(i + 1);
        if (fem->GetFarNode(i + 1))
            info.SetPresent();
        else
            info.ClearPresent();
        const auto why = notRead.find(i + 1);
        if (!info.GetPresent() && why != notRead.end())
            info.SetNotRead(static_cast<base::Result>(why->second.result), why->second.why);
        else
            info.SetNotRead(0, {});
    }
    return base::kOk;
}

base::Result CFMTCore::ReadFarEndUnits() {
    CQel* model = m_env.Model();
    if (!model) return fmt::kFail;
    CQelFem* fem = FmtFemOf(model);
    if (!fem) return base::kOk;
    for (int i = 0; i < kFarEnds; ++i) {
        CFarEndInfo& info = m_farEnds[static_cast<std::size_t>(i)];
        CQelFarNode* far = nullptr;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            if (!info.GetPresent()) continue;
            far = fem->GetFarNode(info.GetHop());
        }
        if (!far) continue;
        // Every unit the far node gave can raise alarms, not only those its far model holds.
        std::vector<unsigned> given;
        if (far->QueryGivenUnits(qoo_alarms, given) < 0 || given.empty()) continue;
        const std::vector<int> numbers(given.begin(), given.end());
        std::lock_guard<std::recursive_mutex> g(m_lock);
        info.SetUnits(numbers);
    }
    return base::kOk;
}

bool CFMTCore::IsFarEndPresent(int index) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return index >= 0 && index < kFarEnds && m_farEnds[static_cast<std::size_t>(index)].GetPresent();
}

base::Result CFMTCore::GetFarEndNotRead(int index, std::string* why) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (index < 0 || index >= kFarEnds) return 0;
    const CFarEndInfo& info = m_farEnds[static_cast<std::size_t>(index)];
    if (why) *why = info.GetNotReadWhy();
    return info.GetNotRead();
}

std::vector<int> CFMTCore::GetFarEndUnits(int index) const {
    std::vector<int> out;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (index < 0 || index >= kFarEnds) return out;
    for (const auto& unit : m_farEnds[static_cast<std::size_t>(index)].GetUnits()) out.push_back(unit.first);
    return out;
}

bool CFMTCore::IsFarEndSelected(int index) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return index >= 0 && index < kFarEnds && m_farEnds[static_cast<std::size_t>(index)].GetSelected();
}

void CFMTCore::SetFarEndSelected(int index, int flag) {
    if (index < 0 || index >= kFarEnds) return;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (flag == 1)
        m_farEnds[static_cast<std::size_t>(index)].SetSelected();
    else
        m_farEnds[static_cast<std::size_t>(index)].ClearSelected();
}

base::Result CFMTCore::ReadStatus() {
    std::vector<std::uint8_t> near;
    bool ok = false;
    return ReadStatusInto(near, ok);
}

base::Result CFMTCore::ReadStatusInto(std::vector<std::uint8_t>& near, bool& nearOk,
                                      std::vector<std::pair<int, base::Result>>* failedHops,
                                      std::map<int, std::vector<std::uint8_t>>* farStatus) {
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_statusValid = 0;
    }
    base::Result r = m_command.ReadUnitStatus(near);
    nearOk = r == base::kOk;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (nearOk) {
            m_unitCount = static_cast<int>(near.size());
            std::copy(near.begin(), near.end(), m_status.begin());
            m_statusValid = 1;
        }
    }
    // Far nodes are reached through the near one: when it did not answer, they are not asked.
    if (!m_femOn || base::failed(r)) return r;
    for (int i = 0; i < kFarEnds; ++i) {
        int hop = 0;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            if (!m_farEnds[static_cast<std::size_t>(i)].GetPresent()) continue;
            hop = m_farEnds[static_cast<std::size_t>(i)].GetHop();
        }
        std::vector<std::uint8_t> far;
        r = ReadFarStatusUnlessHopDown(far, hop);
        if (r == base::kOk) {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            m_farEnds[static_cast<std::size_t>(i)].SetStatus(far.data(), far.size());
            if (farStatus) (*farStatus)[hop] = far;
        } else if (failedHops) {
            failedHops->emplace_back(hop, r);
        }
    }
    return r;
}

static_assert(CFMTCore::kFarEnds < CQel::kDeathRowHops, "every far end polled keeps its dead units");

base::Result CFMTCore::ReadFarStatusUnlessHopDown(std::vector<std::uint8_t>& far, int hop) {
    CQel* model = m_env.Model();
    CQelFem* fem = model ? FmtFemOf(model) : nullptr;
    bool saidDown = false;
    if (fem) {
        CQelQueryLock g(model);
        saidDown = fem->NearEndSaysHopDown(hop);
    }
    if (saidDown) {
        // The far node can't be reached over a down hop: the question would only wait out the link. The
        // near radios' state is the last status round's, which may be long ago (the equipment window's
        // refresh off): the near node says at once whether the hop is still down.
        bool up = false;
        if (m_command.ReadHopUp(hop, up) != base::kOk || !up) return fmt::kHopDown;
    }
    const base::Result r = m_command.ReadFarEndStatus(far, hop);
    // No answer over the hop: the near node tells whether the hop is down, which is then the reason.
    if (base::failed(r) && fmt::RefusalText(r)[0] == '\0' && !ovra::wasCancelled(r)) {
        bool up = true;
        if (m_command.ReadHopUp(hop, up) == base::kOk && !up) return fmt::kHopDown;
    }
    return r;
}

base::Result CFMTCore::ReadFaultStatus() {
    CQel* model = m_env.Model();
    std::vector<std::uint8_t> near;
    base::Result result = m_command.ReadUnitStatus(near);
    const bool nearOk = result == base::kOk;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (nearOk) {
            m_unitCount = static_cast<int>(near.size());
            std::copy(near.begin(), near.end(), m_status.begin());
        }
        m_statusValid = nearOk ? 1 : 0;
    }
    if (!model) return result;
    model->flushDeathRow();
    if (nearOk) {
        for (std::size_t i = 0; i < near.size(); ++i) {
            const int unit = static_cast<int>(i);
            if (near[i] == 0xC0) {
                model->setFeDead(unit, 0);
                continue;
            }
            // A unit the model does not hold (yet) is skipped; the rest of the poll goes on.
            model->SetFmtFaultStatus(static_cast<unsigned>(i), DecodeStatusByte(near[i]));
        }
        for (int unit = static_cast<int>(near.size()); unit < kMaxUnits; ++unit) model->setFeDead(unit, 0);
    }
    CQelFem* fem = FmtFemOf(model);
    if (!IsFarEndManagementOn() || !fem) return result;
    for (int i = 0; i < kFarEnds; ++i) {
        int hop = 0;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            if (!m_farEnds[static_cast<std::size_t>(i)].GetPresent()) continue;
            hop = m_farEnds[static_cast<std::size_t>(i)].GetHop();
        }
        if (!fem->GetFarNode(hop)) continue;
        std::vector<std::uint8_t> far;
        // Over a down hop its units are not read this poll.
        result = ReadFarStatusUnlessHopDown(far, hop);
        {
            // Units whose status this poll did not get show as not read, not in their last colours.
            CQelQueryLock g(model);
            if (CQelFarNode* node = fem->GetFarNode(hop)) node->SetFaultStatusResult(result == base::kOk ? 0 : result);
        }
        if (result != base::kOk) continue;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            m_farEnds[static_cast<std::size_t>(i)].SetStatus(far.data(), far.size());
        }
        for (std::size_t u = 0; u < far.size(); ++u) {
            const int unit = static_cast<int>(u);
            if (far[u] == 0xC0) {
                model->setFeDead(unit, hop);
                continue;
            }
            const long w = model->SetFarendFaultStatus(hop, unit, DecodeStatusByte(far[u]));
            if (w < 0) result = static_cast<base::Result>(w);
        }
        for (int unit = static_cast<int>(far.size()); unit < kMaxUnits; ++unit) model->setFeDead(unit, hop);
    }
    return result;
}

int CFMTCore::GetUnitCount() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_unitCount;
}

std::vector<std::uint8_t> CFMTCore::GetStatusBytes() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return {m_status.begin(), m_status.begin() + m_unitCount};
}

std::uint64_t CFMTCore::GetHistorySince() const {
    std::lock_guard<std::recursive_mutex> g(m_dbLock);
    return m_historySince;
}

// ------------------------------------------------------------------------------ alarms

base::Result CFMTCore::ResolveNames(int list) {
    if (m_names) return m_db.ResolveNames(list, *m_names);
    FmtModelNames names(m_env.Model(), m_env.OvraLink());
    return m_db.ResolveNames(list, names);
}

base::Result CFMTCore::ReadCurrentAlarms() {
    std::lock_guard<std::recursive_mutex> db(m_dbLock);
    m_unread.clear();
    std::vector<std::uint8_t> near;
    bool nearOk = false;
    std::vector<std::pair<int, base::Result>> failedHops;
    std::map<int, std::vector<std::uint8_t>> farStatus;
    const base::Result statusResult = ReadStatusInto(near, nearOk, &failedHops, &farStatus);
    // The monitoring request is served either way: the window waits for its next interval.
    m_request = 0;
    // Without the node's status nothing is known of its alarms: the last list stays.
    if (!nearOk) return base::failed(statusResult) ? statusResult : fmt::kFail;
    m_db.ClearList(0);
    base::Result failure = base::kOk;
    const std::vector<std::uint8_t> status = GetStatusBytes();
    FmtBytes payload;
    for (std::size_t i = 0; i < status.size(); ++i) {
        if (IsStatusSkipped(status[i])) continue;
        if (const base::Result r = m_command.ReadCurrentAlarms(static_cast<int>(i), payload);
            base::failed(r)) {
            failure = r;
            m_unread.push_back({0, static_cast<int>(i), {}, r});
            continue;
        }
        for (std::size_t k = 0; k + kFmtRecordSize <= payload.size(); k += kFmtRecordSize)
            m_db.AddAlarm(0, static_cast<int>(i), payload.data() + k, 0);
    }
    if (m_femOn) {
        std::vector<std::pair<int, std::vector<int>>> farEnds;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            for (const CFarEndInfo& f : m_farEnds) {
                if (!f.GetSelected() || !f.GetPresent()) continue;
                std::vector<int> units;
                for (const auto& unit : f.GetUnits()) units.push_back(unit.first);
                farEnds.push_back({f.GetHop(), units});
            }
        }
        for (auto& [hop, units] : farEnds) {
            // A far node whose status was not read may have alarms on any of its units.
            const auto failed = std::find_if(failedHops.begin(), failedHops.end(),
                                             [hop = hop](const auto& f) { return f.first == hop; });
            if (failed != failedHops.end()) {
                failure = base::failed(failed->second) ? failed->second : fmt::kFail;
                m_unread.push_back({hop, -1, {}, failure});
                continue;
            }
            // The units the far node listed, and any other its status says has alarms; each judged by
            // this read's status alone. The reply ends after the far node's last unit: a listed unit past
            // it is gone, as the status poll takes it; only a number no status byte can tell of is asked.
            // An empty reply tells nothing (every far node has its unit 0): each listed unit is asked.
            const std::vector<std::uint8_t>& bytes = farStatus[hop];
            for (std::size_t u = 0; u < bytes.size(); ++u)
                if (!IsStatusSkipped(bytes[u]) && std::find(units.begin(), units.end(), static_cast<int>(u)) == units.end())
                    units.push_back(static_cast<int>(u));
            std::sort(units.begin(), units.end());
            base::Result farSilence = base::kOk;
            for (const int unit : units) {
                if (unit >= 0 && static_cast<std::size_t>(unit) < bytes.size() &&
                    IsStatusSkipped(bytes[static_cast<std::size_t>(unit)]))
                    continue;
                if (!bytes.empty() && unit >= 0 && unit < kMaxUnits && static_cast<std::size_t>(unit) >= bytes.size())
                    continue;
                // A far node that left one unit unanswered is asked nothing more: one wait, not one per unit.
                if (base::failed(farSilence)) {
                    m_unread.push_back({hop, unit, {}, farSilence, true});
                    continue;
                }
                if (const base::Result r = m_command.ReadFarCurrentAlarms(hop, unit, payload); base::failed(r)) {
                    failure = r;
                    m_unread.push_back({hop, unit, {}, r});
                    if (r == ovra::kTimeout || r == ovra::kAnswerLost) farSilence = r;
                    continue;
                }
                for (std::size_t k = 0; k + kFmtRecordSize <= payload.size(); k += kFmtRecordSize)
                    m_db.AddAlarm(0, unit, payload.data() + k, hop);
            }
        }
    }
    if (m_db.GetCurrentCount() > 0) {
        // A literal that cannot be read shows its fallback text; it does not fail the read, or a
        // monitoring window would read again every second for as long as the node refuses it.
        ResolveNames(0);
        m_db.SetSecondsCurrent();
    }
    NameUnreadUnits(m_unread);
    return m_unread.empty() ? base::kOk : (base::failed(failure) ? failure : fmt::kFail);
}

void CFMTCore::NameUnreadUnits(std::vector<FmtUnreadUnit>& unread) {
    if (unread.empty()) return;
    std::optional<FmtModelNames> model;
    FmtNames* names = m_names;
    if (!names) names = &model.emplace(m_env.Model(), m_env.OvraLink());
    for (FmtUnreadUnit& u : unread) {
        std::string name;
        if (u.hop == 0) {
            if (base::failed(names->UnitLongTypeName(static_cast<unsigned>(u.unit), name)) || name.empty())
                name = "Unit " + std::to_string(u.unit);
            u.name = name;
        } else if (u.unit < 0) {
            u.name = "Hop " + std::to_string(u.hop) + " Far-end";
        } else {
            if (base::failed(names->FarUnitName(u.hop, u.unit, name)) || name.empty())
                name = "Unit " + std::to_string(u.unit);
            u.name = "Hop " + std::to_string(u.hop) + " Far-end: " + name;
        }
    }
}

std::vector<FmtUnreadUnit> CFMTCore::GetUnreadUnits() const {
    std::lock_guard<std::recursive_mutex> db(m_dbLock);
    return m_unread;
}

base::Result CFMTCore::ReadAlarmHistory() {
    std::lock_guard<std::recursive_mutex> db(m_dbLock);
    m_unreadHistory.clear();
    m_historyUnitsRead = 0;
    // Only this read's status tells which units to ask: the last one's may name a unit dead since or
    // miss one come since.
    std::vector<std::uint8_t> status;
    bool statusOk = false;
    const base::Result statusResult = ReadStatusInto(status, statusOk);
    if (!statusOk) return base::failed(statusResult) ? statusResult : fmt::kFail;
    const int count = static_cast<int>(status.size());
    if (count != m_prevUnitCount) {
        m_prevUnitCount = count;
        m_db.ClearList(1);
        m_historySince = 0;
        m_unitSince.clear();
    }
    std::uint64_t nodeTime = 0;
    const base::Result t = m_command.ReadNodeTime(nodeTime);
    if (base::failed(t)) return t;
    // A node clock set back (or restarted) logs its new events before the times the units were last
    // asked from: the whole history is asked again, as after a change of the node's units.
    if (std::any_of(m_unitSince.begin(), m_unitSince.end(), [nodeTime](const auto& u) { return u.second > nodeTime; })) {
        m_db.ClearList(1);
        m_historySince = 0;
        m_unitSince.clear();
    }
    bool error = false;
    bool added = false;
    FmtBytes payload;
    for (int i = 0; i < count; ++i) {
        if (status[static_cast<std::size_t>(i)] == 0xC0) continue;
        // Each unit keeps the time of its own last complete read: a unit that fails is asked from
        // the same time again, and its events of a cut read are taken only when the whole read holds.
        const auto known = m_unitSince.find(i);
        const std::uint64_t since = known == m_unitSince.end() ? 0 : known->second;
        FmtBytes records;
        bool unitOk = true;
        for (int first = 0;; first += kHistoryPage) {
            if (const base::Result r = m_command.ReadHistoryPage(i, payload, first, kHistoryPage, since);
                base::failed(r)) {
                m_unreadHistory.push_back({0, i, {}, r});
                unitOk = false;
                break;
            }
            if (payload.size() < kFmtRecordSize) break;
            records.insert(records.end(), payload.begin(),
                           payload.begin() +
                               static_cast<std::ptrdiff_t>(payload.size() / kFmtRecordSize * kFmtRecordSize));
            if (payload.size() < kHistoryPage * kFmtRecordSize) break;
        }
        if (!unitOk) {
            error = true;
            continue;
        }
        for (std::size_t k = 0; k + kFmtRecordSize <= records.size(); k += kFmtRecordSize) {
            // The node gives the events from the asked time on, that time included. The time is the
            // node's at the start of the last read: an event logged while that read went on, or in
            // its very millisecond, comes again and is listed once.
            const std::uint8_t* record = records.data() + k;
            if (since != 0 && m_db.HasHistory(i, record)) continue;
            m_db.AddAlarm(1, i, record, 0);
            added = true;
        }
        m_unitSince[i] = nodeTime;
        ++m_historyUnitsRead;
    }
    if (added) m_db.SetSecondsHistory();
    // Entries whose literal failed keep their fallback and are tried again at the next read.
    ResolveNames(1);
    if (!error) m_historySince = nodeTime;
    if (m_historyUnitsRead > 0) NameUnreadUnits(m_unreadHistory);
    return error ? fmt::kFail : base::kOk;
}

std::vector<FmtUnreadUnit> CFMTCore::GetUnreadHistoryUnits() const {
    std::lock_guard<std::recursive_mutex> db(m_dbLock);
    return m_historyUnitsRead > 0 ? m_unreadHistory : std::vector<FmtUnreadUnit>{};
}

base::Result CFMTCore::ClearAlarmList(int list) {
    std::lock_guard<std::recursive_mutex> db(m_dbLock);
    const base::Result r = m_db.ClearList(list);
    if (list == 1) {
        m_historySince = 0;
        m_unitSince.clear();
    }
    return r;
}

std::size_t CFMTCore::GetCurrentAlarmCount() const {
    std::lock_guard<std::recursive_mutex> db(m_dbLock);
    return m_db.GetCurrentCount();
}

base::Result CFMTCore::GetCurrentAlarm(CFMTAlarmObjUI& row, std::size_t index) const {
    std::lock_guard<std::recursive_mutex> db(m_dbLock);
    return m_db.CopyCurrent(row, index);
}

std::size_t CFMTCore::GetHistoryAlarmCount() const {
    std::lock_guard<std::recursive_mutex> db(m_dbLock);
    return m_db.GetHistoryCount();
}

base::Result CFMTCore::GetHistoryAlarm(CFMTAlarmObjUI& row, std::size_t index) const {
    std::lock_guard<std::recursive_mutex> db(m_dbLock);
    return m_db.CopyHistory(row, index);
}

base::Result CFMTCore::ReadTroubleshootingText(CFMTAlarmObjUI* row) {
    if (!row) return base::kOk;
    std::string text;
    const base::Result r =
        row->farEnd ? m_command.ReadFarTroubleshootingText(row->hop, row->unit, row->faultCode, row->subBlock, text)
                    : m_command.ReadTroubleshootingText(row->unit, row->faultCode, row->subBlock, text);
    if (base::succeeded(r)) row->troubleshootingText = text;
    return r;
}

// ------------------------------------------------------------------------------ history clearing

bool CFMTCore::CanClearUnitHistory(unsigned unit) {
    if (m_unitClearRule) return m_unitClearRule(unit);
    CQel* model = m_env.Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    CQelFe* fe = ne ? ne->FindFe(unit) : nullptr;
    if (!fe) return false;
    CVersionDB db;
    auto feature = [&](unsigned list, unsigned number) { return db.GetCompatibilityStatus(list, number, model); };
    const int type = fe->IsA();
    if (type == 1) return feature(80, unit);
    if (type >= 5 && type <= 10) {
        CQelFe* parent = fe->GetParentFe();
        return parent && feature(80, parent->GetFeNumber());
    }
    if (type == 2 || type == 3) return feature(81, unit);
    if (type == 4) return feature(82, unit);
    return unit == 0 && feature(80, unit);
}

bool CFMTCore::CanClearAlarmHistory() {
    CQel* model = m_env.Model();
    if (!model) return false;
    int count = 0;
    if (model->QueryFEConfiguration(nullptr, &count) < 0 || count <= 0) return false;
    std::vector<FE_DATA> records(static_cast<std::size_t>(count));
    if (model->QueryFEConfiguration(records.data(), &count) < 0) return false;
    for (int i = 0; i < count && i < static_cast<int>(records.size()); ++i)
        if (CanClearUnitHistory(records[static_cast<std::size_t>(i)].fe)) return true;
    return false;
}

base::Result CFMTCore::ClearAlarmHistory() {
    {
        std::lock_guard<std::recursive_mutex> db(m_dbLock);
        m_lastClear = {};
    }
    CQel* model = m_env.Model();
    if (!model) return fmt::kFail;
    int count = 0;
    long q = model->QueryFEConfiguration(nullptr, &count);
    if (q < 0) return static_cast<base::Result>(q);
    std::vector<FE_DATA> records(static_cast<std::size_t>(std::max(count, 0)));
    q = model->QueryFEConfiguration(records.data(), &count);
    if (q < 0) return static_cast<base::Result>(q);
    static const std::string kClear = "k:6,200,13,1";
    base::Result result = base::kOk;
    base::Result unanswered = base::kOk;
    FmtHistoryClear outcome;
    for (int i = 0; i < count && i < static_cast<int>(records.size()); ++i) {
        const unsigned unit = records[static_cast<std::size_t>(i)].fe;
        if (!CanClearUnitHistory(unit)) continue;
        // Unanswered: the next units would wait in vain; they keep their history, not asked.
        if (base::failed(unanswered)) {
            outcome.notCleared.push_back({0, static_cast<int>(unit), {}, unanswered, true});
            continue;
        }
        FmtLink* link = m_env.Link();
        if (!link) {
            result = fmt::kNoLink;
            outcome.notCleared.push_back({0, static_cast<int>(unit), {}, result});
            continue;
        }
        std::vector<std::uint8_t> reply(4096, 0);
        int length = 4095;
        const base::Result r = link->SendMenuCommand(static_cast<int>(unit),
                                                     reinterpret_cast<const std::uint8_t*>(kClear.data()),
                                                     static_cast<int>(kClear.size()), reply.data(), &length, 1);
        if (base::failed(r)) {
            unanswered = r;
            outcome.notCleared.push_back({0, static_cast<int>(unit), {}, r});
        } else if (ovra::isRefusal(r) || r == ovra::kNodeBusy) {
            // Refused or busy, the unit kept its history.
            result = r;
            outcome.notCleared.push_back({0, static_cast<int>(unit), {}, r});
        } else {
            outcome.cleared.push_back(static_cast<int>(unit));
        }
    }
    NameUnreadUnits(outcome.notCleared);
    {
        std::lock_guard<std::recursive_mutex> db(m_dbLock);
        m_lastClear = std::move(outcome);
    }
    return base::failed(unanswered) ? unanswered : result;
}

FmtHistoryClear CFMTCore::GetHistoryClearOutcome() const {
    std::lock_guard<std::recursive_mutex> db(m_dbLock);
    return m_lastClear;
}
