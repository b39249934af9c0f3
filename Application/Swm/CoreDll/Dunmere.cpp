/*
 * Keeps a node's units, the software banks read from them and the user's selection, and starts the
 * work done on them. Near units are listed first and far ones appended behind them; a position in
 * that list is the feIndex which reads and bank queries take. A configuration read is registered,
 * started through ActivateTransaction, and parsed into the bank map by its transfer callback. The
 * other operations go to the transaction manager after a snapshot of the selection. A read needs a
 * link and a model attached first. Unit numbers above 1000 are far units: hop times 1000 plus the
 * far number.
 */
#include "Dunmere.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <set>

#include "CfgItems/QelResults.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/QelFem.h"
#include "SwmTransOps.h"
#include "SwmTransaction.h"
#include "ovra/OvraResults.h"
#include "tftp/TftpApi.h"

namespace {
constexpr const char* kNotResponding = "One or more units did not respond.\nPlease refresh Equipment View and Software window.";

// A near unit such as 3 is its own target and its command stays untouched. A far one such as 2003
// goes to target 126, and AddFarEndPrefix works on the caller's own string, so call this before
// taking the command's data or size.
short targetOf(short unit, std::string& command) {
    if (unit > 1000) {
        CSwmTransaction::AddFarEndPrefix(unit, command);
        return 126;
    }
    return unit;
}

// A failed transfer of the configuration read as an error report naming the unit and the
// transfer's reason (data[1] of the transfer's event, when it gave one).
std::int32_t reportTransferFailure(CSwmCallback& cb, std::int32_t id, short unit, const std::intptr_t* data) {
    // With a null data the report still goes out: the reason is worked out from a null text and
    // refused is false.
    SSwmErrorDetail detail;
    detail.unit = unit;
    detail.reason = swm::transferFailureText(data ? reinterpret_cast<const char*>(data[1]) : nullptr);
    detail.refused = data && data[0] == 1;
    // The callback gets bare addresses of detail, which lives on this stack frame, so a receiver
    // must copy what it wants to keep before it returns.
    std::intptr_t words[3] = {108, 0, reinterpret_cast<std::intptr_t>(&detail)};
    return cb.CBTransactionReport(id, SWM_REPORT_ERROR, words);
}
}  // namespace

CDunmere::CDunmere() {
    m_manager.SetCore(this);
    m_tftpHandle = TFTPRegisterSubsystem(kSwmTftpSubsystem);
}

// Delegates first, so the manager knows its core and the TFTP subsystem is registered by the time
// the callback is attached.
CDunmere::CDunmere(CSwmCallback* callback) : CDunmere() {
    m_callback = callback;
    if (callback) callback->Attach(this);
}

// Transactions and transfers are killed before the lists go, because their callbacks reach into
// the units and selections freed below. The callback, the link and the model are only borrowed and
// are not deleted here.
CDunmere::~CDunmere() {
    m_manager.KillAll();
    TFTPKillAllTransaction(m_tftpHandle);
    TFTPUnregisterSubsystem(m_tftpHandle);
    m_callback = nullptr;
    ClearSelectionList();
    DestroySWUnits();
    DestroyFEs();
}

void CDunmere::AttachOvraCore(COvraCore* link) {
    m_manager.AttachOvraCore(link);
}
void CDunmere::DetachOvraCore() {
    m_manager.DetachOvraCore();
}
// The model is borrowed and held twice, here and in the manager, so attaching and detaching must
// always set both.
void CDunmere::AttachQEL(CQel* model) {
    m_model = model;
    m_manager.AttachQEL(model);
}
void CDunmere::DetachQEL() {
    m_model = nullptr;
    m_manager.DetachQEL();
}

// Rebuilds the list from nothing and returns how many near and far units were added. Units that
// don't answer are left out of both the list and the count, and lead to one message at the end
// however many there are.
int CDunmere::ReadFEConfiguration() {
    DestroyFEs();
    if (!m_model) return 0;
    int count = 0;
    // The first query, with no buffer, only asks for the number of records; the second fills a
    // buffer of that size.
    if (m_model->QueryFEConfiguration(nullptr, &count) < 0 || count <= 0) return 0;
    std::vector<FE_DATA> records(static_cast<std::size_t>(count));
    int capacity = count;
    if (m_model->QueryFEConfiguration(records.data(), &capacity) < 0) return 0;
    // The second query may return fewer records than the first announced. Without the cut, the
    // zeroed remainder would be walked as well.
    if (capacity < count) records.resize(static_cast<std::size_t>(std::max(capacity, 0)));
    // Cleared before the near units are walked and not again before the far ones, since both
    // passes set it and the message below covers both.
    m_notResponding = false;
    int nearCount = 0;
    for (const FE_DATA& r : records) {
        if (r.fe == 0) continue;
        const int unit = static_cast<int>(r.fe), hop = 0;
        if (!m_model->amIAlive(unit, hop)) {
            m_notResponding = true;
            continue;
        }
        auto* fe = new CSwmFE;
        fe->FEData() = r;
        m_fes.push_back(fe);
        ++nearCount;
    }
    const int farCount = ReadFarEndFeConfiguration();
    if (m_notResponding && m_message) m_message(kNotResponding);
    return nearCount + farCount;
}

// Only an indoor unit is skipped, so a radio whose type name is also VAMO stays listed. The lambda
// takes an unsigned char because tolower is undefined for negative values, which a plain char can
// hold.
bool SwmSkipsFarUnit(bool indoor, const std::string& typeName) {
    std::string lower = typeName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return indoor && lower == "vamo";
}

// Appends the far units to the near ones already in m_fes and returns how many it added. The near
// entries are its starting points, so ReadFEConfiguration must have listed them first; with an
// empty list nothing is found.
int CDunmere::ReadFarEndFeConfiguration() {
    if (!m_model) return 0;
    auto ne = m_model->GetNode();
    if (!ne || !ne->IsFarEndActive()) return 0;
    CQelQueryLock lock(m_model);
    auto* fem = dynamic_cast<CQelFem*>(&ne->GetFEM());
    if (!fem) return 0;
    int added = 0;
    // A unit of the far node: listed unless it is dead or a VAMO indoor unit.
    const auto add = [&](CQelFarNode& far, CQelFarFe* u, int hop, bool indoor) {
        if (!u) return;
        std::string slot = "Unknown", type;
        far.TransSlotByteToSlotname(slot, u->GetFeSlotByte());
        if (slot.empty()) slot = "Unknown";
        if (u->GetFeTypeName(type) < 0) type.clear();
        // Puts the hop into the number: far unit 3 behind hop 2 becomes 2003. Dividing by 1000
        // gives the hop back, which the configuration read relies on.
        const int unit = hop * 1000 + static_cast<int>(u->GetFeNumber());
        // The fault poll keeps a far unit's death by its far number, per hop.
        if (!m_model->amIAlive(static_cast<int>(u->GetFeNumber()), hop)) {
            m_notResponding = true;
            return;
        }
        if (SwmSkipsFarUnit(indoor, type)) return;
        AddSwmFe(unit, "FarEnd " + slot + ":" + type, slot);
        ++added;
    };
    // Walks a copy, because add pushes into m_fes and could reallocate it under a running
    // iterator. The copy also keeps the walk to the entries that were there at the start.
    const std::vector<CSwmFE*> listed = m_fes;
    // Both near radios of a protected hop lead to the same far node: list its units once.
    std::set<int> hopsListed;
    for (CSwmFE* entry : listed) {
        const std::string key = entry->GetFeSlotID();
        CQelFe* nearUnit = ne->GetFe(key.c_str());
        if (!nearUnit) break;
        BYTE slot = 255;
        if (nearUnit->GetFeSlotByte(slot) < 0) slot = 255;
        const int hop = fem->GetHopIDFromNearRadio(slot);
        if (hop <= 0 || !hopsListed.insert(hop).second) continue;
        CQelFarNode* far = fem->GetFarNode(hop);
        if (!far) break;
        CQelPtrDoublet<CQelFarFe> indoor;
        far->GetIndoorUnit(indoor);
        add(*far, indoor.a, hop, true);
        add(*far, indoor.b, hop, true);
        CQelFarHop* farHop = far->GetHop();
        if (!farHop) break;
        CQelPtrDoublet<CQelFarFe> radios;
        farHop->GetFarRadio(radios);
        add(*far, radios.a, hop, false);
        add(*far, radios.b, hop, false);
    }
    return added;
}

// m_fes owns the new entry, and DestroyFEs deletes it. Pointers handed out by GetFEAt end with it.
int CDunmere::AddSwmFe(int unit, const std::string& name, const std::string& slot) {
    auto* fe = new CSwmFE;
    fe->SetFeNumber(unit);
    fe->SetFeName(name);
    fe->SetFeSlotID(slot);
    m_fes.push_back(fe);
    return 1;
}

CSwmFE* CDunmere::GetFEAt(int index) const {
    if (index < 0 || index >= GetNumberOfFEs()) return nullptr;
    return m_fes[static_cast<std::size_t>(index)];
}

// Gives -1 for an index outside the list. The register methods test for this negative number
// instead of checking the index themselves.
short CDunmere::GetFENumber(int index) const {
    const CSwmFE* fe = GetFEAt(index);
    return fe ? static_cast<short>(fe->GetFeNumber()) : static_cast<short>(-1);
}

int CDunmere::ClearFEConfiguration() {
    DestroyFEs();
    return 0;
}

void CDunmere::DestroyFEs() {
    for (CSwmFE* fe : m_fes) delete fe;
    m_fes.clear();
}

// A negative feIndex counts the banks of all units.
int CDunmere::GetNumberOfSWUnits(int feIndex) const {
    int n = 0;
    for (const auto& [key, u] : m_units)
        if (feIndex < 0 || u->GetFEIndex() == feIndex) ++n;
    return n;
}

CSwmSwUnit* CDunmere::GetSWUnitFirst(Position& pos, int feIndex) const {
    pos = m_units.begin();
    return GetSWUnitNext(pos, feIndex);
}

// Moves pos past the bank it returns, so the caller passes the same pos again until it gets null.
// The map keeps ownership, and clearing the banks makes pos invalid.
CSwmSwUnit* CDunmere::GetSWUnitNext(Position& pos, int feIndex) const {
    while (pos != m_units.end()) {
        CSwmSwUnit* u = pos->second.get();
        ++pos;
        if (feIndex < 0 || u->GetFEIndex() == feIndex) return u;
    }
    return nullptr;
}

int CDunmere::ClearSWConfiguration() {
    DestroySWUnits();
    return 0;
}

void CDunmere::DestroySWUnits() {
    // Units that selections or rows still hold live on with them.
    m_units.clear();
}

// The buffer must hold at least 13 characters: the longer name has 12 and its end mark.
char* CDunmere::CreateSWConfigurationFileName(char* buffer, short unit) {
    std::strcpy(buffer, unit < 0 ? "SWUnitConfNE" : "SWUnitConf");
    return buffer;
}

// Only registers the upload; ActivateTransaction starts it with the returned id. The callback may
// be null, and then the core's own is used. A given one serves this read alone and must have this
// core as its parent, because SwmTftpCallback finds the core through it.
long CDunmere::RegisterReadSWConfiguration(int feIndex, CSwmCallback* callback) {
    const short unit = GetFENumber(feIndex);
    if (unit < 0) return -1;
    if (!m_manager.GetOvraCore() || !m_model) return -1;
    CSwmCallback* cb = callback ? callback : m_callback;
    if (cb) cb->AttachOvraCore(m_manager.GetOvraCore());
    char name[16];
    CreateSWConfigurationFileName(name, unit);
    const long id =
        TFTPRegisterUpload(m_tftpHandle, name, unit, &SwmTftpCallback, cb, m_manager.GetOvraCore(), m_model);
    if (id < 0) return id;
    // Set only after a successful registration, so a failed one leaves an earlier read's id, unit
    // and index alone. The parser takes the unit and index from here, as the transfer callback
    // doesn't carry them.
    m_readId = id;
    m_currentUnit = unit;
    m_currentIndex = feIndex;
    return id;
}

// Clears the read id only while it is still this one, in one atomic step, so a late end can't wipe
// out a newer read. The exchange writes the found value into its first argument, hence the local
// copy.
void CDunmere::EndRead(long id) {
    long expected = id;
    m_readId.compare_exchange_strong(expected, -1);
}

void CDunmere::StopRead(long id) {
    if (id < 0 || id != m_readId) return;
    // Killed first: its callback reports nothing after this, not even a finished file as another's.
    TFTPKillTransaction(static_cast<std::int32_t>(id));
    EndRead(id);
}

// The key comes from the unit itself, so callers set its number and bank record before handing it
// over. A second bank with the same key replaces the first.
void CDunmere::addUnit(std::shared_ptr<CSwmSwUnit> unit) {
    std::string key;
    unit->GetKey(key);
    // A unit replaced here lives on while a selection, a row or the active info holds it.
    m_units[key] = std::move(unit);
}

// Adds the banks of a finished file to the map and returns 0 only when the file can't be opened;
// an empty file gives 1. Banks already in the map that the file doesn't name stay there.
int CDunmere::ProcessConfigurationData(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return 0;
    const short unit = m_currentUnit;
    const int hop = unit / 1000;
    // Asked once for the whole file, since each call goes out over the link. A near unit keeps 0,
    // while a far one gets 1 to 4 or a negative reason that ReverseHopFailure can put into words.
    const int reverse = unit > 1000 ? GetReverseHopId(hop) : 0;
    for (long r = 0;; ++r) {
        SSwmSwUnitInformation rec;
        // Records are fixed-size and follow each other directly. A partial one at the end fails
        // the read and is dropped.
        if (!f.read(reinterpret_cast<char*>(&rec), sizeof rec)) break;
        ConvertSWUnitBEToLE(&rec);
        auto u = std::make_shared<CSwmSwUnit>();
        u->SetFE(unit);
        u->SetFEIndex(m_currentIndex);
        u->SetLValue(r);
        u->SetSWInfo(&rec);
        if (unit > 1000) {
            u->SetHopID(hop);
            u->SetReverseHopID(reverse);
        }
        addUnit(std::move(u));
    }
    return 1;
}

int CDunmere::ProcessConfigurationData(const SSwmSwUnitInformation* records, int count) {
    // Null records add nothing and still return 1.
    for (int r = 0; records && r < count; ++r) {
        SSwmSwUnitInformation rec = records[r];
        ConvertSWUnitBEToLE(&rec);
        auto u = std::make_shared<CSwmSwUnit>();
        u->SetFE(m_currentUnit);
        u->SetFEIndex(m_currentIndex);
        u->SetLValue(r);
        u->SetSWInfo(&rec);
        if (m_currentUnit > 1000) u->SetHopID(m_currentUnit / 1000);
        addUnit(std::move(u));
    }
    return 1;
}

// Writes into the existing bank objects instead of replacing them, so selections and rows that
// share them see the new state. Banks not in the map are ignored. Any negative unit is looked up
// under -1.
int CDunmere::ProcessRefreshConfigurationData(const SSwmSwUnitInformation* records, int count, short unit) {
    for (int r = 0; records && r < count; ++r) {
        SSwmSwUnitInformation rec = records[r];
        ConvertSWUnitBEToLE(&rec);
        const auto it = m_units.find(CSwmSwUnit::MakeKey(unit < 0 ? -1 : unit, rec.id));
        if (it != m_units.end()) it->second->SetSWInfo(&rec);
    }
    return 1;
}

// Takes over all of the file or nothing: every known bank of the unit is checked against the list
// before the first one is changed. Returns 0 when the file can't be opened and -1 when a known
// bank is not in it.
int CDunmere::ProcessRefreshConfigurationData(const std::string& path, short unit) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return 0;
    std::vector<SSwmSwUnitInformation> records;
    SSwmSwUnitInformation rec;
    while (f.read(reinterpret_cast<char*>(&rec), sizeof rec)) records.push_back(rec);
    // A bank of the unit the list no longer holds: the list was cut short, and that bank would keep
    // what it held before as the node's.
    const short key = unit < 0 ? -1 : unit;
    for (const auto& entry : m_units) {
        const CSwmSwUnit* known = entry.second.get();
        if (!known || known->GetFE() != key) continue;
        // The record is taken by value on purpose. Its bytes are converted for the comparison
        // only, and the overload called below expects records still in the node's byte order.
        const bool listed = std::any_of(records.begin(), records.end(), [known](SSwmSwUnitInformation r) {
            ConvertSWUnitBEToLE(&r);
            return r.id == known->GetSoftwareID();
        });
        if (!listed) return -1;
    }
    ProcessRefreshConfigurationData(records.data(), static_cast<int>(records.size()), unit);
    return 1;
}

// The list takes ownership of item, and clearing the selection deletes it. The result is the
// item's position.
int CDunmere::AddSelection(CSwmSelItem* item) {
    const auto lock = LockSelections();
    m_selections.push_back(item);
    return static_cast<int>(m_selections.size()) - 1;
}

int CDunmere::ClearAllSelections() {
    ClearSelectionList();
    return 0;
}

// The mutex is recursive, so a caller already holding LockSelections can clear the list without
// blocking itself.
void CDunmere::ClearSelectionList() {
    const auto lock = LockSelections();
    for (CSwmSelItem* s : m_selections) delete s;
    m_selections.clear();
}

// A given callback is not just for this call: it becomes the core's default for later operations
// that pass none.
CSwmCallback* CDunmere::chooseCallback(CSwmCallback* given) {
    if (given) {
        m_callback = given;
        given->Attach(this);
    }
    return m_callback;
}

// The snapshot has to come first, because t is moved into the manager and is empty afterwards.
long CDunmere::registerTransaction(std::unique_ptr<CSwmTransaction> t, short unit, CSwmCallback* callback) {
    t->TakeSelectionSnapshot(m_selections);
    return m_manager.Register(std::move(t), unit, chooseCallback(callback));
}

long CDunmere::RegisterDoSTBA(CSwmCallback* cb) {
    return registerTransaction(std::make_unique<CSwmTransActivation>(), -1, cb);
}
long CDunmere::RegisterCancelSTBA(CSwmCallback* cb) {
    return registerTransaction(std::make_unique<CSwmTransInactivation>(), -1, cb);
}
long CDunmere::RegisterErase(CSwmCallback* cb) {
    return registerTransaction(std::make_unique<CSwmTransErase>(), -1, cb);
}
long CDunmere::RegisterValidation(CSwmCallback* cb) {
    return registerTransaction(std::make_unique<CSwmTransValidation>(), -1, cb);
}
long CDunmere::RegisterFEsReset(CSwmCallback* cb) {
    return registerTransaction(std::make_unique<CSwmTransFEReset>(), -1, cb);
}
// A label that isn't allowed is turned away before the callback is stored or a transaction is
// made.
long CDunmere::RegisterChngUL(const std::string& label, CSwmCallback* cb) {
    if (!CSwmTransChngUL::IsLabelAllowed(label)) return -1;
    return registerTransaction(std::make_unique<CSwmTransChngUL>(label), -1, cb);
}
// The three compatibility reads aim at one listed unit, so the index is turned into its number,
// and an index outside the list gives -1 with nothing registered. The other operations register
// with unit -1.
long CDunmere::RegisterSWSWCompatibilityRead(int feIndex, CSwmCallback* cb) {
    const short unit = GetFENumber(feIndex);
    if (unit < 0) return -1;
    return registerTransaction(std::make_unique<CSwmTransSWSWCompatibility>(), unit, cb);
}
long CDunmere::RegisterHWSWCompatibilityRead(int feIndex, CSwmCallback* cb) {
    const short unit = GetFENumber(feIndex);
    if (unit < 0) return -1;
    return registerTransaction(std::make_unique<CSwmTransHWSWCompatibility>(), unit, cb);
}
long CDunmere::RegisterHWHWCompatibilityRead(int feIndex, CSwmCallback* cb) {
    const short unit = GetFENumber(feIndex);
    if (unit < 0) return -1;
    return registerTransaction(std::make_unique<CSwmTransHWHWCompatibility>(), unit, cb);
}
long CDunmere::RegisterCopy(CSwmCallback* cb) {
    return registerTransaction(std::make_unique<CSwmTransCopy>(), -1, cb);
}
long CDunmere::RegisterDownload(const std::string& imagePath, bool resume, CSwmCallback* cb) {
    const long tid = registerTransaction(std::make_unique<CSwmTransDownload>(imagePath, resume), -1, cb);
    // Done only after a successful registration, so a refused download leaves the manager's
    // setting as it was.
    if (tid >= 0 && m_model) m_manager.SetContinueOnError(m_model->GetSwdlContinue() ? 1 : 0);
    return tid;
}
long CDunmere::RegisterFreshSWConfiguration(CSwmCallback* cb) {
    return registerTransaction(std::make_unique<CSwmTransRefresh>(), -1, cb);
}

// Ids come from two places: the configuration read's belongs to TFTP, the others to the manager.
// The read is tested first, and the check for a negative id matters because m_readId is -1 when no
// read is under way.
long CDunmere::ActivateTransaction(long tid) {
    if (tid >= 0 && tid == m_readId) return TFTPActivateTransaction(static_cast<std::int32_t>(tid));
    return m_manager.Resume(tid);
}

void CDunmere::StopTransaction(long tid) {
    m_manager.StopAndWait(tid, 2000);
    m_manager.Kill(tid);
}

// Fills info only after the whole answer has been checked, so it is untouched whenever the result
// isn't 0.
long CDunmere::GetSWPacketInfo(CSwmPacketStateInfo& info, short unit) {
    COvraCore* link = m_manager.GetOvraCore();
    if (!link) return static_cast<long>(0xFFFFFFFFu);
    std::string command = "k:11,1,200,1";
    const short target = targetOf(unit, command);
    std::uint8_t answer[2048];
    int length = sizeof answer;
    const long r = link->SendMenuCommand(target, reinterpret_cast<const BYTE*>(command.data()),
                                         static_cast<int>(command.size()), answer, &length, 1, -1, -1, -1, -1, nullptr,
                                         CString());
    // Why the state was not read: the link's failure or the node's refusal, else an answer cut short.
    if (swm::isFailure(r)) return r;
    std::uint8_t data[2048];
    int n = 0;
    // Exactly 20 data bytes are expected, which means an answer of 25 bytes with its four leading
    // bytes and one trailing byte.
    if (DecodeKMenuAnswer(answer, length, data, sizeof data, n) != 0 || n != 20) return ovra::kBadAnswer;
    info.SetData(data);
    return 0;
}

// Counts hops from 1 where the node counts from 0: a tarvex of 2 gives 3. A failed read comes back
// as its own negative code, and running out of memory is turned into such a code too.
int CDunmere::GetReverseHopId(int hop) {
    COvraCore* link = m_manager.GetOvraCore();
    if (!link) return static_cast<int>(ovra::kNotConnected);
    long tarvex = -1;
    long r = 0;
    try {
        r = CQelFem::ReadManagedTarvex(tarvex, link, hop);
    } catch (const std::bad_alloc&) {
        r = QEL_E_OUTOFMEMORY;
    }
    if (r < 0) return static_cast<int>(r);
    // A down hop has no managed tarvex: the node answers a number none has.
    return tarvex >= 0 && tarvex <= 3 ? static_cast<int>(tarvex) + 1 : kReverseHopDown;
}

// The order of the tests matters: kReverseHopDown is itself negative, so it is singled out before
// the remaining negative values are looked up as refusals or failures.
std::string CDunmere::ReverseHopFailure(int reverse, int hop) {
    if (reverse > 0) return {};
    const std::string what = "the far end's way back over hop " + std::to_string(hop) + " is not known: ";
    if (reverse == 0) return what + "it was not read";
    if (reverse == kReverseHopDown) return what + "the hop is down";
    const std::string refusal = QelRefusalText(reverse);
    if (!refusal.empty()) return what + "the node refused its read (" + refusal + ")";
    const std::string failure = QelFailureText(reverse);
    if (!failure.empty()) return what + "its read failed (" + failure + ")";
    if (reverse == QEL_E_CFG_COMMAND_FAILED) return what + "the node did not answer its read";
    if (reverse == QEL_E_NODE_ANSWER) return what + "the node's answer was no number";
    return what + "its read failed";
}

// Accepts two kinds of answer. One has a first byte below 9 and a digit 0 to 7 behind it; its data
// lie after four bytes and before a last one, so 25 bytes give 20 and five or fewer give none. The
// other starts with a carriage return and has no data. Success can therefore mean outLength 0, and
// callers must check the length.
long CDunmere::DecodeKMenuAnswer(const std::uint8_t* answer, int length, std::uint8_t* out, int capacity,
                                 int& outLength) {
    outLength = 0;
    if (!answer || length < 1) return QEL_E_FAIL;
    if (length >= 2 && answer[0] < 9 && answer[1] >= '0' && answer[1] <= '7') {
        if (length - 1 > 4) {
            const int n = length - 5;
            if (!out || n > capacity) return QEL_E_FAIL;
            std::memcpy(out, answer + 4, static_cast<std::size_t>(n));
            outLength = n;
        }
        return 0;
    }
    if (answer[0] == 13) return 0;
    return QEL_E_FAIL;
}

// Turns the transfer's events into step reports while id is the core's current read: -2 while it
// runs, -3 once it has ended. Failures become error reports, and other events pass through
// unchanged.
std::int32_t SwmTftpCallback(void* ctx, std::int32_t id, std::uint16_t event, std::intptr_t* data) {
    auto* cb = static_cast<CSwmCallback*>(ctx);
    if (!cb) return 0;
    CDunmere* core = cb->GetParent();
    if (event == kTftpEventProgress && core && id == core->ReadTransferId()) {
        // A first word of -1 marks the end of the transfer, with the file's path in the second.
        // The path may be null; then no banks are added, but the read still ends and is reported.
        if (data[0] == -1) {
            if (data[1]) core->ProcessConfigurationData(reinterpret_cast<const char*>(data[1]));
            // The read is over: a later transaction drawing the same id must not start it again.
            core->EndRead(id);
            std::intptr_t words[3] = {-3, -1, reinterpret_cast<std::intptr_t>(data)};
            return cb->CBTransactionReport(id, SWM_REPORT_STEP, words);
        }
        std::intptr_t words[3] = {-2, -1, reinterpret_cast<std::intptr_t>(data)};
        return cb->CBTransactionReport(id, SWM_REPORT_STEP, words);
    }
    if (event == kTftpEventFailed) {
        if (!core) return reportTransferFailure(*cb, id, -1, data);
        const short unit = core->ReadUnit();
        core->EndRead(id);
        return reportTransferFailure(*cb, id, unit, data);
    }
    return cb->CBTransactionReport(id, event, data);
}

// Works like SwmTftpCallback, but the finished file only updates banks already known under unit -1
// and adds none. Packet events of the current read are swallowed and not passed on.
std::int32_t SwmFreshCfgTftpCallback(void* ctx, std::int32_t id, std::uint16_t event, std::intptr_t* data) {
    auto* cb = static_cast<CSwmCallback*>(ctx);
    if (!cb) return 0;
    CDunmere* core = cb->GetParent();
    if (core && id == core->ReadTransferId()) {
        if (event == kTftpEventPackets) return 0;
        if (event == kTftpEventProgress && data[0] == -1) {
            if (data[1]) core->ProcessRefreshConfigurationData(reinterpret_cast<const char*>(data[1]), -1);
            core->EndRead(id);
            std::intptr_t words[3] = {-3, -1, reinterpret_cast<std::intptr_t>(data)};
            return cb->CBTransactionReport(id, SWM_REPORT_STEP, words);
        }
        if (event == kTftpEventProgress) {
            std::intptr_t words[3] = {-2, -1, reinterpret_cast<std::intptr_t>(data)};
            return cb->CBTransactionReport(id, SWM_REPORT_STEP, words);
        }
    }
    if (event == kTftpEventFailed) return reportTransferFailure(*cb, id, -1, data);
    return cb->CBTransactionReport(id, event, data);
}
