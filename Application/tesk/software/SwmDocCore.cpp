/*
 * Reads software information from a node and its far ends, and registers the transfers that read
 * or download it. A configuration read first asks for release names, a short question that shows
 * whether a unit answers, and goes on to the longer file transfer unless the unit stays silent.
 * What stayed unread is remembered as names, units and hops under one mutex, so that later steps
 * can skip or report it. Registering only prepares a transfer; ActivateTransaction starts the one
 * held in m_tid. Reports come back through the callback, which passes them to a replaceable sink.
 */
#include "SwmDocCore.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "NodeModel/ProgressInfo.h"
#include "ovra/OvraResults.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "farend/QelFem.h"
#include "ovra/OvraCore.h"

// Copies the words of the report into a value of its own before passing it on. The sink is called
// with the mutex held, so once SetSink returns, no call to the old sink is still running. In
// return, a sink must not call this object's locking methods, or it would deadlock.
int CDunmereCallback::CBTransactionReport(long tid, std::uint16_t event, std::intptr_t* data) {
    SSwmTransactionReport r;
    r.tid = tid;
    r.event = event;
    if (data) {
        r.hasData = true;
        // Event 1 carries {code, argument}, event 6 {step, item, unit address}; the window never uses
        // the address. Other events pass the transfer's own data: only its first word is sure.
        const int n = (event == SWM_REPORT_ERROR || event == SWM_REPORT_STEP) ? 2 : 1;
        for (int i = 0; i < n; ++i) r.data[i] = static_cast<long>(data[i]);
        if (event == SWM_REPORT_ERROR && data[2]) {
            // For an error, the third word is the address of a detail record, or zero when there
            // is none.
            const auto* detail = reinterpret_cast<const SSwmErrorDetail*>(data[2]);
            r.unit = detail->unit;
            r.softwareId = detail->softwareId;
            r.reason = detail->reason;
            r.refused = detail->refused;
        }
    }
    std::function<void(const SSwmTransactionReport&)> late;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        const bool outcome = event == SWM_REPORT_ERROR && r.hasData && r.data[0] == swm::kStopNotConfirmed;
        // Stored even when a sink takes it, because the sink's owner confirms the telling
        // separately through MarkStopOutcomeSaid. Without that mark, TakeUntoldStopOutcomes hands
        // the outcome out again.
        if (outcome) m_stopOutcomes[tid] = r;
        if (m_sink) m_sink(r);
        else if (outcome && m_lateTeller && m_stopOutcomesSaid.insert(tid).second) late = m_lateTeller;
    }
    // Called after the lock is released, so the teller may use this object's methods.
    if (late) late(r);
    return 0;
}

// The teller is used only while no sink is set, and only for stop outcomes that nobody has told
// yet.
void CDunmereCallback::SetLateTeller(std::function<void(const SSwmTransactionReport&)> teller) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_lateTeller = std::move(teller);
}

// True for the first caller with this tid and false for later ones. The late teller and
// TakeUntoldStopOutcomes use the same set, so whoever gets true is the one to tell the user.
bool CDunmereCallback::MarkStopOutcomeSaid(long tid) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_stopOutcomesSaid.insert(tid).second;
}

// Marks what it returns as said, so a second call gives only outcomes that arrived in between. The
// stored reports themselves stay in the map.
std::vector<SSwmTransactionReport> CDunmereCallback::TakeUntoldStopOutcomes() {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<SSwmTransactionReport> untold;
    for (const auto& [tid, r] : m_stopOutcomes)
        if (m_stopOutcomesSaid.insert(tid).second) untold.push_back(r);
    return untold;
}

void CDunmereCallback::SetSink(std::function<void(const SSwmTransactionReport&)> sink) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_sink = std::move(sink);
}

CSwmDocCore::CSwmDocCore(COvraCore* link, CQel* model) : m_core(&m_callback), m_link(link), m_model(model) {
    if (link) m_core.AttachOvraCore(link);
    if (model) m_core.AttachQEL(model);
}

// The work must end before the detaching, since running workers still use the link and the model.
CSwmDocCore::~CSwmDocCore() {
    EndWork();
    m_core.DetachOvraCore();
    m_core.DetachQEL();
}

void CSwmDocCore::EndWork() {
    // The sink goes first, so that reports raised by the stopping below no longer reach its owner;
    // a stop outcome among them goes to the late teller, if one is set.
    m_callback.SetSink(nullptr);
    const long read = m_core.ReadTransferId();
    if (read >= 0) m_core.StopRead(read);
    // Every worker is asked at once; none may outlive the link and the model it uses.
    m_core.Manager().KillAll();
}

// A negative index is turned away before keep sees it, here and in the two methods below.
long CSwmDocCore::RegisterSWSWCompatibilityRead(int index) {
    if (index < 0) return -1;
    return keep(m_core.RegisterSWSWCompatibilityRead(index));
}
long CSwmDocCore::RegisterHWSWCompatibilityRead(int index) {
    if (index < 0) return -1;
    return keep(m_core.RegisterHWSWCompatibilityRead(index));
}
long CSwmDocCore::RegisterHWHWCompatibilityRead(int index) {
    if (index < 0) return -1;
    return keep(m_core.RegisterHWHWCompatibilityRead(index));
}

long CSwmDocCore::RegisterDownload(const std::string& path) {
    // Without a resume callback, the download is registered as one that may be resumed.
    const bool resume = m_resume ? m_resume() : true;
    return keep(m_core.RegisterDownload(path, resume));
}

// Reads one unit by its index in the list of units. Index 0 must be read first in a pass, because
// it clears the marks of the earlier pass; the following indexes add to them. A negative result
// says why no transfer was registered.
long CSwmDocCore::ReadSWConfiguration(int index) {
    if (index < 0) return -1;
    const short unit = m_core.GetFENumber(index);
    if (index == 0) {
        // A whole read starts: what an earlier one missed says nothing of this one.
        std::lock_guard<std::mutex> g(m_unreadMutex);
        m_unreadNames.clear();
        m_unreadUnits.clear();
        m_downHops.clear();
    }
    // Far units are numbered as hop times 1000 plus the unit: 2003 is unit 3 behind hop 2, while a
    // near unit such as 5 gives hop 0.
    const int hop = unit > 1000 ? unit / 1000 : 0;
    if (hop && IsHopDown(hop)) {
        // Its far node can't be reached: asking would only wait out the link again.
        std::lock_guard<std::mutex> g(m_unreadMutex);
        m_unreadUnits.insert(unit);
        return kUnitSilent;
    }
    std::atomic<bool> silent{false}, unitSilent{false}, hopDown{false};
    if (!onNode([&] {
            // A refused name is that bank's alone, but a node that did not answer is not asked again.
            ovra::StopOnSilenceScope quiet;
            const int answered = namesAnswered();
            const int asked = namesAsked();
            // Bank 1 is asked when bank 0 was read, when no question went out for it, or when the
            // node refused it, which still counts as an answer. Only a question met by silence
            // skips bank 1.
            if (RefreshReleaseName(unit, 0) || namesAsked() == asked || namesAnswered() > answered)
                RefreshReleaseName(unit, 1);
            // Not a word from the node, or from a far unit: its file transfer would only wait out the
            // same silence.
            silent = quiet.Silent() && namesAnswered() == answered;
            // Example: if asked goes from 3 to 4 while answered stays at 2, the unit is silent. If
            // nothing was asked, the unit is not blamed.
            unitSilent = namesAsked() > asked && namesAnswered() == answered;
            // A far unit's silence: the near node tells whether its hop went down.
            if (unitSilent && hop) hopDown = m_core.GetReverseHopId(hop) == CDunmere::kReverseHopDown;
        }))
        return kReadCancelled;
    // Tested before the single unit, because a silent link says nothing about this unit in
    // particular, which is therefore not marked unread.
    if (silent) return kNodeSilent;
    if (unitSilent) {
        std::lock_guard<std::mutex> g(m_unreadMutex);
        m_unreadUnits.insert(unit);
        if (hopDown) m_downHops.insert(hop);
        return kUnitSilent;
    }
    const long id = m_core.RegisterReadSWConfiguration(index, nullptr);
    // A unit that is there, on a link and a model: only its file transfer was not taken.
    if (id < 0 && unit >= 0 && m_link && m_model) return keep(kTransferNotStarted);
    return keep(id);
}

// Reads again the banks in the selection list. It asks their release names first, takes silent
// units out of the list, and registers one transfer for the rest. Units that fail on the way are
// marked unread.
long CSwmDocCore::RefreshSWConfiguration() {
    // The unit and bank numbers are copied out under the selection lock, so the lock is not held
    // during the slow questions to the node.
    std::vector<std::pair<int, int>> banks;
    {
        const auto lock = m_core.LockSelections();
        for (CSwmSelItem* item : m_core.GetSelectionList()) {
            CSwmSwUnit* u = item ? item->GetReference() : nullptr;
            if (u) banks.emplace_back(u->GetFE(), std::atoi(u->GetStringSoftwareUnitID().c_str()));
        }
    }
    std::set<int> units;
    for (const auto& bank : banks) units.insert(bank.first);
    {
        // Until this read says otherwise, the units keep what an earlier read left unread.
        std::lock_guard<std::mutex> g(m_unreadMutex);
        m_refreshUnits = units;
    }
    std::set<int> silent;
    if (!banks.empty() && !onNode([&] {
            std::set<int> pending;
            for (const auto& bank : banks) pending.insert(bank.first);
            // A unit just restarted may be silent for a moment: it is asked again before it is given
            // up, the tries sharing one give-up of the link, so a unit that stays silent costs no more.
            const int tries = m_mayRestart ? kRestartTries : 1;
            // The tries split the link's give-up time: with 9000 ms and three tries, each waits
            // 3000 ms. The lower bound of 1 keeps the division from giving a limit of zero.
            const int tryMs = m_link ? std::max(1, m_link->GetGiveUpMs() / tries) : 0;
            for (int attempt = 0; attempt < tries && !pending.empty(); ++attempt) {
                std::optional<ovra::WaitLimitScope> brief;
                if (tries > 1 && tryMs > 0) brief.emplace(tryMs);
                ovra::StopOnSilenceScope quiet;
                std::map<int, std::pair<int, int>> outcome;  // unit -> {asked, answered}
                for (const auto& [unit, bank] : banks) {
                    if (!pending.count(unit)) continue;
                    auto& [asked, answered] = outcome[unit];
                    // One unanswered name is enough: the unit's other banks would wait the same.
                    if (asked > 0 && answered == 0) continue;
                    // The counters are shared by all units, so the difference around the call
                    // gives this unit's share. A refusal raises both counts, silence only the
                    // first.
                    const int askedBefore = namesAsked(), answeredBefore = namesAnswered();
                    RefreshReleaseName(unit, bank);
                    asked += namesAsked() - askedBefore;
                    answered += namesAnswered() - answeredBefore;
                }
                // A unit leaves the pending set once it answered anything, or when there was no
                // name to ask of it. The others go into the next try.
                for (const auto& [unit, counts] : outcome)
                    if (counts.first == 0 || counts.second > 0) pending.erase(unit);
            }
            silent = pending;
        })) {
        // After a cancelled run it is not known which units answered, so all units of this refresh
        // are marked.
        MarkRefreshUnread(-1);
        return kReadCancelled;
    }
    {
        // Only this read's units change their mark: another unit left unread before stays so.
        std::lock_guard<std::mutex> g(m_unreadMutex);
        for (int unit : units) m_unreadUnits.erase(unit);
        m_unreadUnits.insert(silent.begin(), silent.end());
        // Silent units are already marked, and what remains is the set the transfer covers. A
        // later MarkRefreshUnread must concern only those.
        for (int unit : silent) m_refreshUnits.erase(unit);
    }
    if (!silent.empty()) {
        // The units that did not answer get no file transfer: it would only wait out their silence.
        const auto lock = m_core.LockSelections();
        auto& list = m_core.GetSelectionList();
        for (auto it = list.begin(); it != list.end();) {
            CSwmSwUnit* u = *it ? (*it)->GetReference() : nullptr;
            if (u && silent.count(u->GetFE())) {
                // The list owns its selection items, so the item is deleted along with its entry;
                // the software unit it refers to is left alone.
                delete *it;
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        // With all selected units silent, there is nothing left to transfer and none is
        // registered.
        if (list.empty()) return kNodeSilent;
    }
    const long tid = keep(m_core.RegisterFreshSWConfiguration());
    if (tid < 0) MarkRefreshUnread(-1);
    return tid;
}

// A negative failedUnit marks all units of the current refresh; otherwise that unit and those with
// higher numbers are marked. With units 1, 2 and 5 and a failure at 2, units 2 and 5 are marked
// and returned, while 1 counts as read.
std::set<int> CSwmDocCore::MarkRefreshUnread(int failedUnit) {
    std::lock_guard<std::mutex> g(m_unreadMutex);
    std::set<int> marked;
    for (int unit : m_refreshUnits)
        if (failedUnit < 0 || unit >= failedUnit) marked.insert(unit);
    m_unreadUnits.insert(marked.begin(), marked.end());
    return marked;
}

// Takes the mutex itself, so it must not be called while m_unreadMutex is held.
bool CSwmDocCore::IsHopDown(int hop) const {
    std::lock_guard<std::mutex> g(m_unreadMutex);
    return m_downHops.count(hop) != 0;
}

std::set<int> CSwmDocCore::UnreadUnits() const {
    std::lock_guard<std::mutex> g(m_unreadMutex);
    return m_unreadUnits;
}

void CSwmDocCore::MarkUnitUnread(int unit) {
    std::lock_guard<std::mutex> g(m_unreadMutex);
    m_unreadUnits.insert(unit);
}

bool CSwmDocCore::IsUnitUnread(int unit) const {
    std::lock_guard<std::mutex> g(m_unreadMutex);
    return m_unreadUnits.count(unit) != 0;
}

std::string CSwmDocCore::FeName(int unit) const {
    for (int i = 0; i < GetNumberOfFEs(); ++i) {
        const CSwmFE* fe = m_core.GetFEAt(i);
        // The name pointer is checked too, because building a std::string from a null pointer is
        // undefined.
        if (fe && fe->GetFeNumber() == unit && fe->GetFeName()) return fe->GetFeName();
    }
    return {};
}

// Gives -2 when no transfer has been registered successfully, without asking the core.
long CSwmDocCore::ActivateTransaction() {
    if (m_tid < 0) return -2;
    return m_core.ActivateTransaction(m_tid);
}

// Finds a near unit (1 to 998) in the node and a far unit (above 1000) through far-end management.
// Null alone means the unit is unknown; null with farEndOff set means far ends are not managed at
// present, which callers treat differently.
CQelFe* CSwmDocCore::FindModelUnit(int unit, bool& farEndOff) const {
    farEndOff = false;
    CQelNe* ne = m_model ? m_model->GetNodePtr() : nullptr;
    if (!ne) return nullptr;
    if (unit >= 1 && unit <= 998) return ne->FindFe(static_cast<unsigned>(unit));
    if (unit > 1000) {
        auto* fem = dynamic_cast<CQelFem*>(&ne->GetFEM());
        if (!fem || !fem->IsFEMEnabled()) {
            farEndOff = true;
            return nullptr;
        }
        return ne->GetFEM().FindFEMFe(unit / 1000, unit % 1000);
    }
    return nullptr;
}

bool CSwmDocCore::IsDownloadContinueSupported(int unit) const {
    bool off = false;
    CQelFe* fe = FindModelUnit(unit, off);
    return fe && fe->GetSWDLContinueSupport();
}

// Takes the name from the model without asking the node, so it is as old as the last read. The
// name is left untouched when the unit is unknown, and cleared when the unit has no such item.
bool CSwmDocCore::GetReleaseName(int unit, int softwareId, std::string& name) const {
    bool off = false;
    CQelFe* fe = FindModelUnit(unit, off);
    if (!fe) return false;
    CCfgObject* item = fe->SeekCfgObject(SwmReleaseNameItem(softwareId), static_cast<unsigned>(-1),
                                         static_cast<unsigned>(-1));
    if (!item) {
        name.clear();
        return false;
    }
    item->GetValueAsString(name);
    return SwmUsableReleaseName(name);
}

// Trims trailing blanks in place, even when the result is false. "Not Available " becomes "Not
// Available" and is refused, as the comparison ignores case.
bool SwmUsableReleaseName(std::string& name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return !name.empty() && lower != "not available";
}

// True does not prove that a name was read: it also covers units that have no name to ask, far
// ends that are off, and a missing item or link. Callers compare namesAsked before and after to
// learn whether a question really went out.
bool CSwmDocCore::RefreshReleaseName(int unit, int softwareId) {
    if (!m_model || !m_model->GetNodePtr()) return false;
    if (unit < 1 || unit == 999 || unit == 1000) return true;
    bool off = false;
    CQelFe* fe = FindModelUnit(unit, off);
    if (off) return true;
    if (!fe) return false;
    CCfgObject* item = fe->SeekCfgObject(SwmReleaseNameItem(softwareId), static_cast<unsigned>(-1),
                                         static_cast<unsigned>(-1));
    if (item && m_link) {
        std::vector<char> buffer(1024, 0);
        // The address is the unit within its own node, so 2003 is asked as 3.
        const long r = item->ReadOnceFromNode(m_link, buffer.data(), 1024, static_cast<unsigned>(unit % 1000),
                                              static_cast<unsigned>(-1), static_cast<unsigned>(-1));
        const bool failed = QEL_FAILED(r);
        // A failure with a refusal text is an answer; a failure without one is taken as silence.
        noteReleaseNameRead(unit, softwareId, !failed, failed ? QelRefusalText(r) : std::string());
        return !failed;
    }
    return true;
}

// A refused name counts as answered but still stays in the unread map, with the reason as its
// value. Silence leaves an empty reason, and a later successful read removes the entry.
void CSwmDocCore::noteReleaseNameRead(int unit, int softwareId, bool answered, const std::string& refusal) {
    std::lock_guard<std::mutex> g(m_unreadMutex);
    ++m_namesAsked;
    if (answered || !refusal.empty()) ++m_namesAnswered;
    if (answered) m_unreadNames.erase({unit, softwareId});
    else m_unreadNames[{unit, softwareId}] = refusal;
}

int CSwmDocCore::namesAnswered() const {
    std::lock_guard<std::mutex> g(m_unreadMutex);
    return m_namesAnswered;
}

int CSwmDocCore::namesAsked() const {
    std::lock_guard<std::mutex> g(m_unreadMutex);
    return m_namesAsked;
}

// The core's own read transfer is stopped through StopRead; for another id, a stop is only
// requested.
void CSwmDocCore::StopRead(long id) {
    if (id < 0) return;
    if (id == m_core.ReadTransferId()) m_core.StopRead(id);
    else m_core.RequestStop(id);
}

std::map<std::pair<int, int>, std::string> CSwmDocCore::UnreadReleaseNames() const {
    std::lock_guard<std::mutex> g(m_unreadMutex);
    return m_unreadNames;
}

bool CSwmDocCore::IsReleaseNameUnread(int unit, int softwareId) const {
    std::lock_guard<std::mutex> g(m_unreadMutex);
    return m_unreadNames.count({unit, softwareId}) != 0;
}

// Gives 1 with the item's text in code, and 0 when the unit has no product code item. The failures
// are -94 without a node or unit, -95 when the unit names no item, -4217 when far ends are off,
// and -93 when the read failed, with the reason in code.
int CSwmDocCore::ReadProductCode(int unit, std::string& code) {
    CQelNe* ne = m_model ? m_model->GetNodePtr() : nullptr;
    if (!ne) return -94;
    bool off = false;
    CQelFe* fe = FindModelUnit(unit, off);
    if (off) return -4217;
    if (!fe) return -94;
    unsigned a = 0, b = 0, c = 0;
    fe->GetSWDLGuid(a, b, c);
    const unsigned none = static_cast<unsigned>(-1);
    if (a == none || b == none || c == none) return -95;
    CCfgObject* item = fe->SeekCfgObject(a, none, none);
    if (!item) return 0;
    // A value read earlier is used as it stands, without traffic to the node.
    if (!item->IsReadAlready() && m_link) {
        long r = ovra::kCancelledBeforeSend;
        onNode([&] {
            // The item must be directed to the hop before the read, as the address below no longer
            // carries it.
            if (unit > 1000) item->MakeItBeFarEndCommand(unit / 1000);
            std::vector<char> buffer(4096, 0);
            r = item->ReadFromNode(m_link, buffer.data(), 4096, static_cast<unsigned>(unit % 1000), none, none);
        });
        // A code the node did not give is no code to compare the image with.
        if (!item->IsReadAlready()) {
            code = QelFailureText(r);
            if (code.empty()) code = "the node did not answer";
            return -93;
        }
    }
    item->GetValueAsString(code);
    return 1;
}

// The return value tells only whether the unit could be tested; the outcome is in result. That is
// set inside the run on the node, so the caller should preset it in case the run is cancelled. Far
// units are not tested.
bool CSwmDocCore::TestChannel(int unit, long& result, int& available, int& current, std::string& error) {
    CQelNe* ne = m_model ? m_model->GetNodePtr() : nullptr;
    if (!ne || !m_link || unit < 1 || unit > 998) return false;
    CQelFe* fe = ne->FindFe(static_cast<unsigned>(unit));
    if (!fe) return false;
    available = -1;
    current = -1;
    error.clear();
    onNode([&] { result = fe->SelectSWDLFenkChannel(m_link, 0, available, current, error); });
    return true;
}

long CSwmDocCore::GetSWPacketInfo(CSwmPacketStateInfo& info, int unit) {
    // A read that never ran (its run was cancelled first) read nothing.
    long r = ovra::kCancelledBeforeSend;
    onNode([&] { r = m_core.GetSWPacketInfo(info, static_cast<short>(unit)); });
    return r;
}

// Empty when the unit is not in the model or far ends are off.
std::string CSwmDocCore::UnitTypeName(int unit) const {
    bool off = false;
    CQelFe* fe = FindModelUnit(unit, off);
    std::string type;
    if (fe) fe->GetFeType(type);
    return type;
}
