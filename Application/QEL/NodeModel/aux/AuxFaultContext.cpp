/*
 * Reads from the node which fault codes its sub-blocks can raise, and keeps for these codes the
 * configurable severity, PI-bit and status items. The build actor calls BuildFaultHeapFromNode,
 * which walks the sub-blocks and has CreateFaultContainersFromNode ask for and decode one list at
 * a time. The results lie in m_heap under sub-block number and slot byte, and the lookup methods
 * search that heap without asking the node. Lists the node refused are noted in m_layoutNotRead,
 * so that a later build can fetch just those. Fault descriptions come from a built-in table and do
 * not depend on the node.
 */
#include "NodeModel/aux/AuxFaultContext.h"

#include <mutex>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "base/BigEndian.h"
#include "base/Format.h"

namespace {

// Room for the 4 leading bytes and 2046 codes of two bytes. A reported length above this is taken
// as no answer at all.
constexpr int kFaultAnswerSize = 4096;

// Known fault codes: code, description, notes, default severity, property bits.
void AddDescriptorStrings() {
    // The descriptor heap can be built many times, but the strings are registered once per
    // process. If registering throws, call_once leaves the flag unset and the next call tries
    // again.
    static std::once_flag once;
    std::call_once(once, [] {
        CfgAddStrings({
            {20000, "|0|Fault in power supply||A|0"},
            {20001, "|1|Total loss of power supply|||0"},
            {20002, "|2|Loss of back up power supply|||0"},
            {20003, "|17|Loop to equipment||A|0"},
            {20004, "|18|Loop to interface||A|0"},
            {20005, "|20|Blocked from use||A|0"},
            {20006, "|21|Loop to interface|Looped to Tarvex|A|0"},
            {20007, "|22|Loop to equipment||A|0"},
            {20008, "|25|Test generator on||A|0"},
            {20009, "|45|No outgoing radio signal||A|0"},
            {20010, "|48|Loss of incoming signal||A|0"},
            {20011, "|59|Incoming signal level incorrect||A|0"},
            {20012, "|60|No incoming radio signal||A|0"},
            {20013, "|64|Alarm signal received|OU is sending PSEUDO frame (OU not locked to Rx-signal)|B|0"},
            {20014, "|66|AIS 2M||B|0"},
            {20015, "|81|Loss of frame alignment||A|0"},
            {20016, "|96|Excessive error rate||A|0"},
            {20017, "|99|Error rate > 1E-3||A|0"},
            {20018, "|100|Error rate > 1E-4||B|0"},
            {20019, "|101|Error rate > 1E-5||B|0"},
            {20020, "|102|Error rate > 1E-6||B|0"},
            {20021, "|113|Buffer overflow (or underflow)||B|0"},
            {20022, "|137|Fault in oscillator||A|0"},
            {20023, "|139|Subrack is missing units||A|0"},
            {20024, "|140|Subrack has excessive units||B|0"},
            {20025, "|141|Forced control on||B|0"},
            {20026, "|142|Fault in installation of equipment||A|0"},
            {20027, "|143|Fault in change over function||A|0"},
            {20028, "|144|Operating error||B|0"},
            {20029, "|145|Temperature alarm||A|0"},
            {20030, "|148|Equipment reset||W|0"},
            {20031, "|149|Forced indication||B|0"},
            {20032, "|150|Fault in unit||A|0"},
            {20033, "|165|Real time lost fault||B|0"},
            {20034, "|179|Far-end alarm||B|0"},
            {20035, "|184|Real time updated||B|0"},
            {20036, "|185|Settings have changed||B|0"},
            {20037, "|186|Configuration error||A|0"},
            {20038, "|240|Active alarm point||B|0"},
            {20039, "|256|15min G826 ES threshold crossed||C|0"},
            {20040, "|257|15min G826 SES threshold crossed||C|0"},
            {20041, "|258|15min G826 BBE threshold crossed||C|0"},
            {20042, "|259|24h G826 ES threshold crossed||C|0"},
            {20043, "|260|24h G826 SES threshold crossed||C|0"},
            {20044, "|261|24h G826 BBE threshold crossed||C|0"},
            {20045, "|262|Unavailability||B|0"},
            {20046, "|263|Statistics reset||C|0"},
            {20047, "|23|Test mode active||B|0"},
            {20048, "|24|Loop||A|0"},
            {20049, "|128|Fault in equipment||A|0"},
            {20050, "|222|Corrupt data||B|0"},
            {20051, "|40|No free channel||B|0"},
            {20052, "|162|Database full||W|0"},
            {20053, "|168|Equipment door open||C|0"},
            {20054, "|103|Error rate > 1E-7||B|0"},
            {20055, "|126|Unit function degraded|The ALC measurement is out of range|B|0"},
            {20061, "<<!!Last fault code resource ID!!>>"},
        });
    });
}

// Definition numbers of the three items a fault code gets; they differ by kind of unit.
struct ItemDefs {
    unsigned severity, piBits, status;
};

// The network element flag takes precedence over the unit type. For an unlisted type the result is
// false and d is left unset, so the caller must not read it.
bool defsOf(int unitType, bool networkElement, ItemDefs& d) {
    if (networkElement) {
        d = {10038, 10039, 10035};
        return true;
    }
    switch (unitType) {
        case 1:
        case 7:
        case 11:
            d = {10068, 10069, 10065};
            return true;
        case 2:
        case 3:
            d = {10119, 10120, 10116};
            return true;
        case 4:
            d = {10150, 10151, 10147};
            return true;
        case 5:
            d = {10089, 10090, 10086};
            return true;
        case 6:
            d = {10236, 10237, 10233};
            return true;
        case 8:
            d = {20246, 20247, 20243};
            return true;
        case 9:
        case 10:
            d = {20338, 20339, 20335};
            return true;
        default:
            return false;
    }
}

}  // namespace

void CQelFaultCodeDescriptor::ParseFaultString(const std::string& text) {
    const std::string code = GetDefStringField(text, 0);
    // A code field that is empty or holds anything but digits and spaces gives 0xFFFFFFFF, the
    // mark by which BuildFaultDescriptorHeap drops the entry. The closing marker string of the
    // table is such a case.
    m_code = code.empty() || code.find_first_not_of(" 0123456789") != std::string::npos
                 ? 0xFFFFFFFFu
                 : static_cast<std::uint32_t>(GetDefStringFieldLong(text, 0));
    m_description = GetDefStringField(text, 1);
    m_notes = GetDefStringField(text, 2);
    m_severity = GetDefStringField(text, 3);
    m_property = GetDefStringFieldBits(text, 4);
}

CQelAuxFaultCfgData::CQelAuxFaultCfgData(std::uint32_t code, int unitType, bool networkElement,
                                         CQelAuxFaultCfgContainer* owner)
    : m_code(code), m_owner(owner) {
    ItemDefs d;
    // With an unlisted unit type the three items stay null while the code itself is kept. Users of
    // the items must therefore allow for null, as the PI-bit methods and itemsOf do.
    if (!defsOf(unitType, networkElement, d)) return;
    m_severity = std::make_unique<CCfgList>(d.severity, 10156, nullptr, true);
    m_status = std::make_unique<CCfgList>(d.status, 10155, nullptr, true);
    m_piBits = std::make_unique<CCfgInt>(d.piBits, nullptr);
}

CQelAuxFaultCfgData::~CQelAuxFaultCfgData() = default;

// Bits are counted from 1, with bit 1 the lowest: a value of 5 means bits 1 and 3 are on. A bit
// outside 1..8 or an absent item reads as off.
bool CQelAuxFaultCfgData::GetPIBitStatus(int bit) const {
    if (!m_piBits || bit < 1 || bit > 8) return false;
    return (m_piBits->GetValue() >> (bit - 1)) & 1;
}

void CQelAuxFaultCfgData::SetPIBitStatus(int bit, bool on) {
    if (!m_piBits || bit < 1 || bit > 8) return;
    const long old = m_piBits->GetValue();
    // From a value of 5, switching bit 2 on gives 7 and switching bit 3 off gives 1; the other
    // bits stay as they were.
    const long now = on ? (old | (1L << (bit - 1))) : (old & ~(1L << (bit - 1)));
    // Setting a bit to the state it already has must not mark the item, or UnsentNames would list
    // a change that is none.
    if (now == old) return;
    *m_piBits = now;
    m_piBits->SetAsModified();
}

// A code that comes twice in one answer ends as a single entry: the later object replaces the
// earlier one, which is destroyed.
void CQelAuxFaultCfgContainer::AddFault(std::uint32_t code) {
    m_data[code] = std::make_unique<CQelAuxFaultCfgData>(code, m_unitType, m_networkElement, this);
}

long CQelBuildFaultHeapFromNodeActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    return m_context->BuildFaultHeapFromNode(m_link, &progress);
}

CQelAuxFaultContext::~CQelAuxFaultContext() {
    DestroyFaultCodeHeap();
}

// The context owns the actor and keeps one at a time, so a pointer from an earlier call is dead
// after the next. Null means there was no memory for it.
CQelProgressActor* CQelAuxFaultContext::GetBuildFaultHeapFromNodeActor(COvraCore* link) {
    try {
        m_buildActor = std::make_unique<CQelBuildFaultHeapFromNodeActor>(link, this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return m_buildActor.get();
}

// Destroys the fault objects, so pointers handed out by the GetFaultCfg methods are invalid
// afterwards. What SetAside stored is not touched, which is why SetAside can end with this call.
void CQelAuxFaultContext::DestroyFaultCodeHeap() {
    m_heap.clear();
    m_layoutNotRead.clear();
    DestroyFaultDescriptorHeap();
    m_initialized = false;
}

void CQelAuxFaultContext::SetAside() {
    // The containers are moved, not copied, so the fault objects and their unsent edits survive at
    // the same addresses. A second call before PutBack replaces what was set aside first.
    m_aside = Aside{m_initialized, std::move(m_layoutNotRead), std::move(m_heap)};
    DestroyFaultCodeHeap();
}

// Whatever was built since SetAside is replaced. Descriptors were not set aside;
// GetFaultDescription rebuilds them when it finds none.
void CQelAuxFaultContext::PutBack() {
    if (!m_aside) return;
    m_initialized = m_aside->initialized;
    m_layoutNotRead = std::move(m_aside->layoutNotRead);
    m_heap = std::move(m_aside->heap);
    m_aside.reset();
}

// Numbers without a text are passed over; the table above, for one, has none for 20056 to 20060.
// Running this again over a filled heap changes nothing, as emplace keeps existing entries.
void CQelAuxFaultContext::BuildFaultDescriptorHeap() {
    AddDescriptorStrings();
    for (unsigned id = kFirstDescriptor; id <= kLastDescriptor; ++id) {
        std::string text;
        if (!CfgLoadString(id, text)) continue;
        auto d = std::make_unique<CQelFaultCodeDescriptor>(text);
        if (d->GetFaultCode() == 0xFFFFFFFFu) continue;
        m_descriptors.emplace(d->GetFaultCode(), std::move(d));  // the first entry of a code wins
    }
}

// Code 17 gives "FC17 - Loop to equipment"; a code without a known description gives just "FC" and
// its number. The returned reference is the caller's own text.
std::string& CQelAuxFaultContext::GetFaultDescription(unsigned code, std::string& text) {
    text.clear();
    if (m_descriptors.empty()) BuildFaultDescriptorHeap();
    const auto it = m_descriptors.find(code);
    if (it != m_descriptors.end() && !it->second->GetFaultDescription().empty())
        text = base::format("FC%u - %s", code, it->second->GetFaultDescription().c_str());
    else
        text = base::format("FC%u", code);
    return text;
}

long CQelAuxFaultContext::BuildFaultHeapFromNode(COvraCore* link, CQelProgressInfo* progress) {
    if (!m_ne) return QEL_E_UNEXPECTED;
    // A heap built without some lists asks only for those: the alarm settings it holds, unsent edits
    // among them, stay.
    const bool again = m_initialized && !m_layoutNotRead.empty();
    // A copy, because the walk below erases from and inserts into m_layoutNotRead while it still
    // has to know what was missing at the start.
    const std::set<Key> missing = m_layoutNotRead;
    // A heap with no lists missing is dropped as well and read afresh in full.
    if (!again) DestroyFaultCodeHeap();
    try {
        BuildFaultDescriptorHeap();
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    auto& records = m_ne->GetPresentRecords();
    if (progress)
        progress->SetActionString("Reading fault code layout...", static_cast<int>(records.size()) + 1);
    long result = 0;
    // A list the node refused leaves its sub-block marked not read and the others are read on; a node
    // that does not answer, or a Cancel, ends the read.
    auto layout = [&](CQelSb* sb) {
        // A sub-block without a parent unit has no key to note it under.
        // CreateFaultContainersFromNode answers QEL_E_UNEXPECTED for it, which ends the build.
        auto* unit = sb ? dynamic_cast<CQelFe*>(sb->GetParentVg()) : nullptr;
        if (!unit) return CreateFaultContainersFromNode(sb, link, progress);
        const Key key{sb->GetSbNumber(), QelSlotByte(unit)};
        // Lists already held must be skipped: the heap accepts several containers under one key,
        // so reading one again would add a second beside the edited one.
        if (again && !missing.count(key)) return 0L;
        bool refused = false;
        const long r = CreateFaultContainersFromNode(sb, link, progress, &refused);
        if (r >= 0) {
            m_layoutNotRead.erase(key);
            return r;
        }
        if (!refused) return r;
        m_layoutNotRead.insert(key);
        return 0L;
    };
    // The node's own sub-blocks come first and make up the one extra progress step; after that
    // there is one step per present record.
    for (CQelSb* sb : m_ne->GetSbList()) {
        result = layout(sb);
        // Leaving early does not set m_initialized. After a broken first build it is still false,
        // so the next call clears the partial heap and starts over; a broken repeat keeps its
        // lists and its remaining gaps.
        if (result < 0) return result;
    }
    int pos = 1;
    if (progress) progress->SetPgPosition(pos);
    for (auto& rec : records) {
        // Cancel is looked at here once per record, so the sub-blocks of a unit already begun are
        // still gone through.
        if (progress && !progress->GetContinueFlag()) return QEL_E_CANCELLED;
        // Number 0 is left out, and a record whose unit is not found is passed over but still
        // counts as a progress step.
        if (CQelFe* fe = m_ne->FindFe(static_cast<unsigned>(rec.m_feNumber)); fe && rec.m_feNumber != 0) {
            for (CQelSb* sb : fe->GetSbList()) {
                result = layout(sb);
                if (result < 0) return result;
            }
        }
        if (progress) progress->SetPgPosition(++pos);
    }
    // Set even when lists were refused. Together with a non-empty m_layoutNotRead, this is what
    // makes the next call a repeat for the missing lists only.
    m_initialized = true;
    return result;
}

// Fetches one sub-block's list and adds it to the heap as one container. With refused, the caller
// can tell a list this node will not give, or gives unreadably, from a failure that should end the
// whole build.
long CQelAuxFaultContext::CreateFaultContainersFromNode(CQelSb* sb, COvraCore* link, CQelProgressInfo* progress,
                                                        bool* refused) {
    if (refused) *refused = false;
    if (!sb || !link) return QEL_E_UNEXPECTED;
    CQelFe* fe = dynamic_cast<CQelFe*>(sb->GetParentVg());
    if (!fe) return QEL_E_UNEXPECTED;
    const unsigned unit = fe->GetFeNumber();
    const char* name = "Read supervison block fault codes";
    // For sub-block 3 the command is "k:6,6,12,3,1".
    const std::string cmd = base::format("k:6,6,12,%u,1", sb->GetSbNumber());
    std::vector<std::uint8_t> answer(kFaultAnswerSize, 0);
    // Goes in as the size of the buffer and comes back as the length of the answer.
    int length = kFaultAnswerSize;
    // The link's record says why a command failed (no answer in time, a refusal): the list shows it.
    COvraFenkCSError error;
    long r = link->ReadMenuCommand(static_cast<int>(unit), reinterpret_cast<const BYTE*>(cmd.data()),
                                   static_cast<int>(cmd.size()), answer.data(), &length, 1, &error);
    // Without a progress object or an actor there is no failure list, and the return code alone
    // reports the failure.
    auto fail = [&](long code, const std::string& reason) {
        if (progress && progress->GetActor())
            progress->GetActor()->AddToFailureList(name, cmd, code, unit, static_cast<unsigned>(-1),
                                                   static_cast<unsigned>(-1), reason);
    };
    if (CCfgObject::CFG_FENKCOMMAND_FAILED(r)) {
        fail(r, error.GetErrorText());
        // These four codes mean that the node did answer and turned the command down. Any other
        // failure leaves refused false, so the build stops instead of trying each remaining
        // sub-block.
        if (refused)
            *refused = r == QEL_E_CFG_ILLEGAL_COMMAND || r == QEL_E_CFG_FUNCTIONAL_ERROR ||
                       r == QEL_E_CFG_MISSING_RIGHTS || r == QEL_E_CFG_NODE_BUSY;
        return QEL_E_UNIT_COMMAND;
    }
    // An impossible length becomes 0 and then fails the size check below, so nothing is read past
    // the buffer.
    if (length < 0 || length > kFaultAnswerSize) length = 0;
    const std::size_t L = static_cast<std::size_t>(length);
    // An answer starting with a carriage return carries no list: it counts as success, and no
    // container is made.
    if (L >= 1 && answer[0] == '\r') return 0;
    // Every fault code counted must lie inside the answer.
    if (L < 4 || answer[1] != '1' || 4u + base::be16(&answer[2]) > L) {
        fail(QEL_E_HW_INCOMPATIBLE, "the answer could not be read");
        if (refused) *refused = true;
        return QEL_E_HW_INCOMPATIBLE;
    }
    // Bytes 2 and 3 hold the size of the code list in bytes, high byte first. A size of 6 means
    // three codes, at offsets 4, 6 and 8, and needs an answer of at least 10 bytes. The last byte
    // of an odd size is ignored.
    const std::size_t n = base::be16(&answer[2]) / 2;
    try {
        auto container = std::make_unique<CQelAuxFaultCfgContainer>(sb, fe->IsA(), fe == m_ne || unit == 0);
        for (std::size_t i = 0; i < n; ++i) container->AddFault(base::be16(&answer[4 + 2 * i]));
        // The container goes in only once it is filled, so running out of memory on the way leaves
        // no half-filled list in the heap.
        m_heap.emplace(Key{sb->GetSbNumber(), QelSlotByte(fe)}, std::move(container));
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return r;
}

// Searches all containers under the key and takes the first that has the code. The heap keeps
// ownership of the result; data is null when nothing is found.
long CQelAuxFaultContext::GetFaultCfgData(std::uint8_t slot, unsigned sb, unsigned code,
                                          CQelAuxFaultCfgData*& data) {
    data = nullptr;
    auto [b, e] = m_heap.equal_range(Key{sb, slot});
    for (auto it = b; it != e; ++it) {
        const auto f = it->second->faults().find(code);
        if (f != it->second->faults().end()) {
            data = f->second.get();
            return 0;
        }
    }
    return QEL_E_FAIL;
}

void CQelAuxFaultContext::GetFaultCfgData(std::vector<CQelAuxFaultCfgData*>& list) {
    list.clear();
    for (auto& [k, c] : m_heap)
        for (auto& [code, d] : c->faults()) list.push_back(d.get());
}

void CQelAuxFaultContext::GetFaultCodes(std::uint8_t slot, unsigned sb, std::vector<unsigned>& codes) {
    codes.clear();
    auto [b, e] = m_heap.equal_range(Key{sb, slot});
    for (auto it = b; it != e; ++it)
        for (auto& [code, d] : it->second->faults()) codes.push_back(code);
}

namespace {
void itemsOf(const CQelAuxFaultCfgData& d, std::vector<CCfgObject*>& list, bool skipAbsent) {
    // The casts give the three different item types one common pointer type, which the list in the
    // loop needs. The order is severity, PI bits, status.
    for (CCfgObject* item : {static_cast<CCfgObject*>(d.GetFaultSeverityCfgObject()),
                             static_cast<CCfgObject*>(d.GetPIBitsCfgObject()),
                             static_cast<CCfgObject*>(d.GetFaultStatusCfgObject())})
        if (item || !skipAbsent) list.push_back(item);
}
}  // namespace

void CQelAuxFaultContext::GetFaultCfgObjects(std::vector<CCfgObject*>& list) {
    list.clear();
    for (auto& [k, c] : m_heap)
        for (auto& [code, d] : c->faults()) itemsOf(*d, list, true);
}

// Appends to out without clearing it, so names from several sources can be gathered. With
// stopAtFirst it returns after one name, enough for a caller who only asks whether anything is
// unsent.
void CQelAuxFaultContext::UnsentNames(std::vector<std::string>& out, bool stopAtFirst) {
    for (auto& [k, c] : m_heap) {
        for (auto& [code, d] : c->faults()) {
            std::vector<CCfgObject*> items;
            itemsOf(*d, items, true);
            for (CCfgObject* item : items) {
                if (!item || !item->IsModified()) continue;
                std::string where;
                // Without a sub-block, or with an empty name, the " of ..." part is left out of
                // the text.
                if (CQelSb* sb = c->GetSbPtr()) sb->GetVgName(where);
                std::string description;
                GetFaultDescription(code, description);
                out.push_back("Alarm settings" + (where.empty() ? std::string() : " of " + where) + ": " +
                              description + ": " + item->GetName());
                if (stopAtFirst) return;
            }
        }
    }
}

void CQelAuxFaultContext::GetFaultCfgObjects(std::uint8_t slot, unsigned sb, std::vector<CCfgObject*>& list) {
    list.clear();
    auto [b, e] = m_heap.equal_range(Key{sb, slot});
    for (auto it = b; it != e; ++it)
        for (auto& [code, d] : it->second->faults()) itemsOf(*d, list, true);
}

void CQelAuxFaultContext::GetFaultCfgObjects(std::uint8_t slot, unsigned sb, unsigned code,
                                             std::vector<CCfgObject*>& list) {
    list.clear();
    CQelAuxFaultCfgData* d = nullptr;
    // An unknown code leaves the list empty, and so does a fault whose unit type has no items.
    if (GetFaultCfgData(slot, sb, code, d) >= 0 && d) itemsOf(*d, list, true);
}
