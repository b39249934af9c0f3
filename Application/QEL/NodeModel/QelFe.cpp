/*
 * Implements a unit of the node together with the tree below it: a unit owns its child units, its
 * sub-blocks and its configuration items, and points back to its parent. Lookups and walks start
 * at one unit and recurse downwards, while position keys, depth and release information are worked
 * out by climbing the parent pointers. A tree is built from position records, either in pre-order
 * from the node (Genitals) or linked by index for a file (CwzGenitals), with unit objects coming
 * from one process-wide factory. A new unit must be attached before it is verified, and its
 * version selected before its items and sub-blocks are created. Negative results are errors and
 * usually end a walk.
 */
#include "NodeModel/QelFe.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>

#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "NodeModel/aux/FeCBContext.h"
#include "base/Clock.h"

namespace {
// Guards the function object behind factory(); take it before touching that reference.
std::mutex g_factoryMutex;
// The function-local static is built on first use, so a family may install its factory from a
// static initialiser without depending on initialisation order.
CQelFe::UnitFactory& factory() {
    static CQelFe::UnitFactory f;
    return f;
}
}  // namespace

void CQelFe::SetUnitFactory(UnitFactory f) {
    std::lock_guard<std::mutex> g(g_factoryMutex);
    factory() = std::move(f);
}

// Returns a copy, so the caller can go on using it unlocked even if another factory is installed
// meanwhile.
CQelFe::UnitFactory CQelFe::GetUnitFactory() {
    std::lock_guard<std::mutex> g(g_factoryMutex);
    return factory();
}

// The context was made with a pointer to this unit, so it goes first, while sub-blocks, children
// and items still exist. Virtual calls from a destructor reach the versions of this class, not
// those of a derived unit; what an override would release must be released by the derived
// destructor.
CQelFe::~CQelFe() {
    m_cbContext.reset();
    DeleteSbs(nullptr);
    DeleteChildren();
    DeleteCfgItems(nullptr);
}

void CQelFe::CBContextDeleter::operator()(CQelFeCBContext* context) const {
    delete context;
}

// A failed allocation leaves the pointer empty, so the next call tries again. Creation takes no
// lock, so the first use must not run on two threads at once.
CQelFeCBContext* CQelFe::GetCBContext() {
    if (!m_cbContext) {
        try {
            m_cbContext.reset(new CQelFeCBContext(this));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return m_cbContext.get();
}

// Null when the root of the tree is not a network element, for instance while a unit is still
// unattached; callers have to test for it.
CQelNe* CQelFe::GetNe() {
    return dynamic_cast<CQelNe*>(GetNodePtr());
}

// ---- type texts

int CQelFe::TranslateTypeString(const char* name) {
    return name ? qeltype::NearType(name) : 0;
}

int CQelFe::TranslateTypeString(std::string& canonical, const char* name) {
    if (!name) return 0;
    return qeltype::NearType(name, &canonical, true);
}

int CQelFe::TranslateFEMTypeString(const char* name) {
    return name ? qeltype::FarType(name, nullptr, false) : 0;
}

// Adds one text to what FarType knows: if that finds nothing, "hurn vamo" in any letter case gives
// 18 and the canonical spelling. The overload without canonical has no such fallback. On a null
// name canonical stays as it was.
int CQelFe::TranslateFEMTypeString(std::string& canonical, const char* name) {
    if (!name) return 0;
    const int t = qeltype::FarType(name, &canonical, false);
    if (t) return t;
    if (strcasecmp(name, "Hurn VAMO") == 0) {
        canonical = "Hurn VAMO";
        return 18;
    }
    return 0;
}

// The values 12 to 17 have no text and fall to the default. ChildBirth makes types 1 to 11 only,
// so 18 has a text here but is not built there. The results are literals and must not be freed.
const char* CQelFe::TypeText(int type) {
    switch (type) {
        case 1:
            return "ORVU 19";
        case 2:
            return "Cordane";
        case 3:
            return "ZentriVantor";
        case 4:
            return "PolviVantor";
        case 5:
            return "4x2M";
        case 6:
            return "16x2M";
        case 7:
            return "TV";
        case 8:
            return "DAV";
        case 9:
            return "AUX";
        case 10:
            return "TORM";
        case 11:
            return "TRESK";
        case 18:
            return "Hurn VAMO";
        default:
            return "***UnknownUnit***";
    }
}

// ---- names and types

long CQelFe::GetFeName(unsigned fe, std::string& name) {
    CQelFe* unit = FindFe(fe);
    if (!unit) return QEL_E_UNIT_NOT_IN_TREE;
    return unit->GetFeName(name);
}

long CQelFe::GetFeName(std::string& name) {
    CCfgObject* item = GetNameCfgObject();
    if (!item) return QEL_E_FAIL;
    item->GetValueAsString(name);
    return 0;
}

long CQelFe::GetChildFeCount(unsigned fe, unsigned& count) {
    CQelFe* unit = FindFe(fe);
    if (!unit) {
        count = 0;
        return QEL_E_CHILD_COUNT_NO_UNIT;
    }
    count = static_cast<unsigned>(unit->m_children.size());
    return 0;
}

long CQelFe::GetChildFeNumber(unsigned fe, unsigned index, unsigned& number) {
    // Set before the checks, so a caller that ignores the error sees 999 and not a stale number.
    number = 999;
    CQelFe* unit = FindFe(fe);
    if (!unit) return QEL_E_CHILD_NO_UNIT;
    if (index >= unit->m_children.size()) return QEL_E_CHILD_INDEX;
    CQelFe* child = unit->m_children[index];
    if (!child) return QEL_E_CHILD_MISSING;
    number = child->GetFeNumber();
    return 0;
}

long CQelFe::GetFeSlotname(unsigned fe, std::string& name) {
    CQelFe* unit = FindFe(fe);
    if (!unit) return QEL_E_UNIT_NOT_IN_TREE;
    return unit->GetFeSlotname(name);
}

// Goes through the lookup by number, which tests this unit first and so ends here at once;
// overriding the two-argument form therefore changes this one too.
long CQelFe::GetFeType(std::string& type) {
    return GetFeType(m_feNumber, type);
}

long CQelFe::GetFeType(unsigned fe, std::string& type) {
    CQelFe* unit = FindFe(fe);
    if (!unit) return QEL_E_UNIT_NOT_IN_TREE;
    type = TypeText(unit->IsA());
    return 0;
}

// Joins slot name and type text: slot "3" and type 5 give "3:4x2M". Without a slot name the colon
// is left out. Only the type lookup decides the result; a failed slot lookup does not show in it.
long CQelFe::GetVgName(std::string& name) {
    std::string slot, type;
    GetFeSlotname(slot);
    const long r = GetFeType(m_feNumber, type);
    name = slot;
    if (!slot.empty()) name += ':';
    name += type;
    return r;
}

// The question climbs to the root, which has to override this to give an answer; a root that does
// not ends it with the error.
long CQelFe::GetReleaseInfo(CQelReleaseInfo*& info) {
    if (!m_parent) return QEL_E_NO_RELEASE_INFO;
    return m_parent->GetReleaseInfo(info);
}

// ---- lookup

std::string CQelFe::GetPosKey() const {
    // The root has the empty key and each level below adds one character, so slot 3 under slot 2
    // gives "23". Slots above 9 run on in the character set: slot 10 becomes ':'. One character
    // per level keeps a key's length equal to the depth.
    if (!m_parent) return {};
    return m_parent->GetPosKey() + static_cast<char>('0' + m_slot);
}

// Searches in pre-order, so with duplicate numbers the unit nearest the front wins. A unit not yet
// numbered still has 0 and answers to that.
CQelFe* CQelFe::FindFe(unsigned fe) {
    if (m_feNumber == fe) return this;
    for (CQelFe* c : m_children)
        if (CQelFe* f = c->FindFe(fe)) return f;
    return nullptr;
}

// An empty key finds a unit without parent. Keys are rebuilt from the root for each unit visited,
// so this costs more than the search by number.
CQelFe* CQelFe::FindFe(const char* key) {
    if (!key) return nullptr;
    if (GetPosKey() == key) return this;
    for (CQelFe* c : m_children)
        if (CQelFe* f = c->FindFe(key)) return f;
    return nullptr;
}

// The argument's type alone picks this overload: a BYTE is taken as a slot byte and never as a
// unit number, so convert to unsigned to search by number.
CQelFe* CQelFe::FindFe(BYTE slotByte) {
    CQelNe* ne = GetNe();
    BYTE own = 0;
    if (ne && ne->TransSlotToSlotByte(GetPosKey(), own) >= 0 && own == slotByte) return this;
    for (CQelFe* c : m_children)
        if (CQelFe* f = c->FindFe(slotByte)) return f;
    return nullptr;
}

CQelFe* CQelFe::FindFeFromSlotName(const char* name) {
    if (!name || !*name) return nullptr;
    // The two names for the node itself match only unit 0 and do not descend, so the search has to
    // start at that unit to find it.
    if (strcasecmp(name, "Node") == 0 || strcasecmp(name, "NE") == 0) return m_feNumber == 0 ? this : nullptr;
    std::string slot;
    if (GetFeSlotname(slot) >= 0 && !slot.empty() && strcasecmp(slot.c_str(), name) == 0) return this;
    for (CQelFe* c : m_children)
        if (CQelFe* f = c->FindFeFromSlotName(name)) return f;
    return nullptr;
}

// Without a network element the result is 0 and name stays untouched. Pass in an empty string and
// test it afterwards, as FindFeFromSlotName does.
long CQelFe::GetFeSlotname(std::string& name) {
    CQelNe* ne = GetNe();
    if (!ne) return 0;
    return ne->TransSlotToSlotname(GetPosKey(), name);
}

long CQelFe::GetFeSlotByte(BYTE& slotByte) {
    CQelNe* ne = GetNe();
    if (!ne) return 0;
    return ne->TransSlotToSlotByte(GetPosKey(), slotByte);
}

long CQelFe::TranslateSlotToSlotname(std::string& name, const std::string& key) {
    CQelNe* ne = GetNe();
    if (!ne) return 0;
    return ne->TransSlotToSlotname(key, name);
}

CQelFe* CQelFe::FindChildFe(unsigned index) const {
    return index < m_children.size() ? m_children[index] : nullptr;
}

// Counts from 1, unlike FindChildFe: 1 is the first child and 0 gives null.
CQelFe* CQelFe::GetChild(unsigned n) const {
    if (n == 0 || n > m_children.size()) return nullptr;
    return m_children[n - 1];
}

CQelSb* CQelFe::FindSb(unsigned sb) const {
    for (CQelSb* s : m_sbs)
        if (s->GetSbNumber() == sb) return s;
    return nullptr;
}

// pos moves only on a hit, and then to the hit itself, not past it. To look for a further
// sub-block with the same number the caller must add 1.
CQelSb* CQelFe::FindSbFrom(std::size_t& pos, unsigned sb) const {
    for (std::size_t i = pos; i < m_sbs.size(); ++i) {
        if (m_sbs[i]->GetSbNumber() == sb) {
            pos = i;
            return m_sbs[i];
        }
    }
    return nullptr;
}

// Starts at the remembered place and falls back to the head, which makes queries in list order
// cheap. With sub-blocks 1, 2, 3 and pos 2, asking for 2 fails from there, succeeds from the head
// and leaves pos at 1.
CQelSb* CQelFe::FindSb(std::size_t& pos, unsigned sb) const {
    if (CQelSb* s = FindSbFrom(pos, sb)) return s;
    std::size_t head = 0;
    CQelSb* s = FindSbFrom(head, sb);
    if (s) pos = head;
    return s;
}

// The parameters choose the level: neither set means the unit's own items, sb alone those of the
// sub-block, both those of the fault. A fault without a sub-block finds nothing.
CCfgObject* CQelFe::SeekCfgObject(unsigned itemId, unsigned sb, unsigned fault) {
    if (sb == CFG_NO_PARAM) return fault == CFG_NO_PARAM ? FindCfgItem(itemId) : nullptr;
    CQelSb* s = FindSb(sb);
    if (!s) return nullptr;
    if (fault == CFG_NO_PARAM) return s->FindCfgItem(itemId);
    CQelFault* f = s->FindFault(fault);
    return f ? f->FindCfgItem(itemId) : nullptr;
}

// fe is looked up from the root, so any unit of the tree can serve the request for any other. The
// buffer must hold at least 4096 bytes, the length passed on with it.
long CQelFe::ReReadCfgItem(CCfgObject** found, COvraCore* link, BYTE* buffer, unsigned fe, unsigned itemId,
                           unsigned sb, unsigned fault) {
    if (found) *found = nullptr;
    if (!link || !buffer) return QEL_E_FAIL;
    CQelVg* root = GetNodePtr();
    CQelFe* rootFe = dynamic_cast<CQelFe*>(root);
    CQelFe* unit = rootFe ? rootFe->FindFe(fe) : nullptr;
    if (!unit) return QEL_E_FAIL;
    CCfgObject* item = unit->SeekCfgObject(itemId, sb, fault);
    if (!item) return QEL_E_FAIL;
    // Handed out before the read, so the caller can report on the item even when reading fails.
    if (found) *found = item;
    const long r = item->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), 4096, fe, sb, fault);
    return item->ReturnsAlwaysError() ? 0 : r;
}

// For an item with an unsent edit this returns 0 without using the link. In the other cases,
// including an unknown unit or item, ReReadCfgItem decides the result and resets found.
long CQelFe::RefreshCfgItem(CCfgObject** found, COvraCore* link, BYTE* buffer, unsigned fe, unsigned itemId,
                            unsigned sb, unsigned fault) {
    CQelFe* rootFe = dynamic_cast<CQelFe*>(GetNodePtr());
    CQelFe* unit = rootFe ? rootFe->FindFe(fe) : nullptr;
    CCfgObject* item = unit ? unit->SeekCfgObject(itemId, sb, fault) : nullptr;
    if (item && item->IsModified()) {
        if (found) *found = item;
        return 0;
    }
    return ReReadCfgItem(found, link, buffer, fe, itemId, sb, fault);
}

// A forced indication overrides the fault status. A status above 3 gives 0, the same as no known
// colour.
int CQelFe::GetLedColour() {
    unsigned colour = 0;
    if (GetForcedIndication(colour)) return static_cast<int>(colour);
    switch (m_faultStatus) {
        case 0:
            return 1;
        case 1:
        case 2:
            return 3;
        case 3:
            return 2;
        default:
            return 0;
    }
}

int CQelFe::GetCountOfMeasurementAttrs() const {
    int n = 0;
    for (CQelSb* s : m_sbs) n += s->GetCountOfMeasurementAttrs();
    return n;
}

// Adds to count and never resets it, so the caller must start from 0. The unit counts itself.
void CQelFe::CountFes(int& count) const {
    ++count;
    for (CQelFe* c : m_children) c->CountFes(count);
}

// Removes every sub-block with this number and returns 0 even if there was none. Pointers to them
// held elsewhere become invalid.
long CQelFe::RemoveSb(unsigned sb) {
    for (auto it = m_sbs.begin(); it != m_sbs.end();) {
        if ((*it)->GetSbNumber() == sb) {
            CQelSb* s = *it;
            it = m_sbs.erase(it);
            delete s;
        } else {
            ++it;
        }
    }
    return 0;
}

long CQelFe::MakeInstallDateAndTime(std::string& date, std::string& time) {
    const std::time_t now = base::wallNow();
    std::tm t{};
    localtime_r(&now, &t);
    char d[32], tm[32];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
    std::snprintf(d, sizeof d, "%4d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::snprintf(tm, sizeof tm, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    date = d;
    time = tm;
    return 0;
}

// ---- tree structure

void CQelFe::AddChild(CQelFe* child) {
    // The unit takes ownership: DeleteChildren later deletes the child. The child must not be in
    // another unit's list at the time, since only its parent pointer is replaced.
    if (!child) return;
    child->m_parent = this;
    m_children.push_back(child);
}

// Looks at direct children only and hands ownership back to the caller; null means that the unit
// was not a child and nothing changed.
CQelFe* CQelFe::RemoveChild(CQelFe* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return nullptr;
    m_children.erase(it);
    child->m_parent = nullptr;
    return child;
}

void CQelFe::DeleteChildren() {
    // Emptied by the swap first, so code run by the child destructors finds no list of
    // half-deleted units here.
    FeList doomed;
    doomed.swap(m_children);
    for (CQelFe* c : doomed) delete c;
}

void CQelFe::DeleteSbs(SbList* list) {
    SbList& l = list ? *list : m_sbs;
    SbList doomed;
    doomed.swap(l);
    for (CQelSb* s : doomed) delete s;
}

// Counts the unit itself as well: the root gives 1, its child 2. Verify and IsMyChild rely on this
// offset to index the position array.
int CQelFe::CountParents() {
    return m_parent ? m_parent->CountParents() + 1 : 1;
}

CQelFe* CQelFe::ChildBirth(int type) {
    UnitFactory f;
    {
        // The factory is copied under the lock and called outside it. The mutex is not recursive,
        // so a factory that called SetUnitFactory or GetUnitFactory under the lock would deadlock.
        std::lock_guard<std::mutex> g(g_factoryMutex);
        f = factory();
    }
    if (!f || type < 1 || type > 11) return nullptr;
    try {
        return f(type);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Tells only whether the record lies deeper than this unit. A child of the root has d = 1 and
// looks at m_position[1]: {2,3,0} is taken, {4,0,0} is not. The slots above are not compared, so
// the records must come in pre-order.
bool CQelFe::IsMyChild(const CQelFePosition* record) {
    if (!record) return false;
    if (!m_parent) return record->m_position[0] != 0;
    const int d = m_parent->CountParents();
    return d < 8 && record->m_position[d] != 0;
}

// Depth comes from the parent, so the unit has to be attached first. A unit directly under the
// root has d = 1; beyond 3 it is too deep. Entries 0 to d-1 must be set and the rest zero: at d =
// 2, {2,3,0} fits, {2,0,0} has a gap and {2,3,1} is too long. Slot and number are stored before
// the checks, so a rejected unit carries them too.
long CQelFe::Verify(CQelFePosition* record) {
    const int d = m_parent ? m_parent->CountParents() : 1;
    if (d - 1 >= 3) return QEL_E_POS_TOO_DEEP;
    m_slot = record->m_position[d - 1];
    m_feNumber = record->m_feNumber;
    for (int i = 0; i <= d - 1; ++i)
        if (record->m_position[i] == 0) return QEL_E_POS_GAP;
    for (int i = d; i < 8; ++i)
        if (record->m_position[i] != 0) return QEL_E_POS_TOO_LONG;
    return m_parent ? m_parent->VerifyChild(m_slot, record->GetFeType()) : 0;
}

long CQelFe::Genitals(CQelFePosition*& record, unsigned& remaining, int* count,
                      const std::atomic<bool>* goOn) {
    long r = 0;
    // record and remaining are references shared by the whole recursion, and remaining is tested
    // first so that no record past the end is read. With positions 2, 23, 4 the root builds 2, its
    // own call takes 23, both lower calls refuse 4, and the root loop takes it. After an error or
    // stop the units built so far remain in the tree.
    while (remaining > 0 && IsMyChild(record) && r >= 0) {
        CQelFe* child = ChildBirth(record->GetFeType());
        if (!child) return QEL_E_UNKNOWN_UNIT_TYPE;
        child->SetFixedPositions(record->GetOwnIndex(), record->GetParentIndex());
        AddChild(child);
        r = child->Verify(record);
        if (r < 0) {
            // A unit that does not fit its position has no place in the tree.
            delete RemoveChild(child);
            return r;
        }
        try {
            r = child->SelectVersion(record->m_version);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        if (r < 0) return r;
        r = child->CreateCfgItems();
        if (r < 0) return r;
        r = child->CreateSbs();
        if (r < 0) return r;
        if (goOn && !goOn->load()) return QEL_E_STOPPED;
        if (count) ++*count;
        --remaining;
        ++record;
        r = child->Genitals(record, remaining, count, goOn);
    }
    return r;
}

// Compares the index from the record, not the unit number, and returns the first match in
// pre-order. Only units already attached can be found.
CQelFe* CQelFe::FindParent(const FeList& units, int index) {
    for (CQelFe* u : units) {
        if (u->CheckPosition(index)) return u;
        if (CQelFe* f = FindParent(u->m_children, index)) return f;
    }
    return nullptr;
}

void CQelFe::SortFileFeNumbers(FeList& units) {
    // Each run numbers its own file from 1.
    unsigned next = 1;
    // The lambda calls itself, so it needs a named type. next is captured by reference, which lets
    // the numbering run on through the children: a unit with two children followed by a sibling
    // gives 1, 2, 3, 4.
    std::function<void(FeList&)> walk = [&](FeList& list) {
        for (CQelFe* u : list) {
            u->SetFeNumber(next++);
            walk(u->m_children);
        }
    };
    walk(units);
}

// The records name their parent by index, with -1 for this unit, so a parent's record must precede
// those of its children. A record with type 0 ends the list, and no more than 20 rounds are made.
long CQelFe::CwzGenitals(CQelFePosition*& records, int recordCount, int* count) {
    if (!records || recordCount <= 0) return 0;
    int i = 0;
    int type = records[0].GetFeType();
    if (type == 0) return 0;
    CQelFe* unit = ChildBirth(type);
    if (!unit) return QEL_E_UNKNOWN_UNIT_TYPE;
    unit->SetFixedPositions(records[0].GetOwnIndex(), records[0].GetParentIndex());
    long r = 0;
    for (int round = 0; round < 20 && unit; ++round) {
        CQelFePosition& rec = records[i];
        CQelFe* parent = rec.GetParentIndex() == -1 ? this : FindParent(m_children, rec.GetParentIndex());
        if (!parent) continue;  // tried again with the same unit
        parent->AddChild(unit);
        r = unit->Verify(&rec);
        if (r >= 0) {
            try {
                r = unit->SelectVersion(rec.m_version);
            } catch (const std::bad_alloc&) {
                return QEL_E_OUTOFMEMORY;
            }
            if (r < 0) return r;
            if ((r = unit->CreateCfgItems()) < 0) return r;
            if ((r = unit->CreateSbs()) < 0) return r;
            if (count) ++*count;
        } else {
            // A unit that does not fit its position has no place in the tree.
            delete parent->RemoveChild(unit);
        }
        // The unit now belongs to the tree or has been deleted; clearing the pointer keeps the
        // delete after the loop from touching it.
        unit = nullptr;
        if (++i >= recordCount) break;
        type = records[i].GetFeType();
        if (type == 0) break;
        unit = ChildBirth(type);
        if (!unit) {
            r = QEL_E_UNKNOWN_UNIT_TYPE;
            break;
        }
        unit->SetFixedPositions(records[i].GetOwnIndex(), records[i].GetParentIndex());
    }
    delete unit;  // a unit whose parent never turned up
    // Replaces the numbers that Verify took from the records. This unit itself keeps its number.
    SortFileFeNumbers(m_children);
    return r;
}

// Returns 0 when the unit may stay and 1 when it has to go. The first record with the same slot
// name decides, and type and version must both agree.
int CQelFe::CompareFe(CQelFe* unit, CQelFePosition* records, int recordCount) {
    std::string slot;
    unit->GetFeSlotname(slot);
    CQelNe* ne = GetNe();
    for (int i = 0; i < recordCount; ++i) {
        std::string recSlot;
        if (ne) ne->TransSlotToSlotname(records[i].GetPosKey(), recSlot);
        if (recSlot != slot) continue;
        std::string type, version;
        unit->GetFeType(type);
        unit->GetVersion(version);
        // An existing unit takes over the indices of the new records, so that FindParent can later
        // hang new units below it.
        unit->SetFixedPositions(records[i].GetOwnIndex(), records[i].GetParentIndex());
        if (type == records[i].GetTypeName() && version == records[i].m_version) {
            // Takes the matched record out of the caller's array by closing the gap, so it is not
            // used for another unit: A, B, C, empty becomes A, C, empty, empty when B matches.
            for (int k = i; k + 1 < recordCount; ++k) records[k] = records[k + 1];
            return 0;
        }
        return 1;
    }
    return 1;
}

// Works from the leaves up, while the units are still attached, because the slot name needs the
// parent chain. Deleting a unit takes with it whatever is left below it.
void CQelFe::ParseHwStructure(FeList& units, CQelFePosition* records, int recordCount) {
    for (auto it = units.begin(); it != units.end();) {
        CQelFe* u = *it;
        ParseHwStructure(u->m_children, records, recordCount);
        if (CompareFe(u, records, recordCount) == 1) {
            it = units.erase(it);
            delete u;
        } else {
            ++it;
        }
    }
}

void CQelFe::RemoveOldItems(CQelFePosition* records, CQelFePosition*, int recordCount) {
    ParseHwStructure(m_children, records, recordCount);
}

// ---- walks

bool CQelFe::ActOnCfgItems(int action) {
    // Goes through own items, sub-blocks, then children; the first true ends the walk, so units
    // after it are not visited.
    if (CQelVg::ActOnCfgItems(action)) return true;
    for (CQelSb* s : m_sbs)
        if (s->ActOnCfgItems(action)) return true;
    for (CQelFe* c : m_children)
        if (c->ActOnCfgItems(action)) return true;
    return false;
}

// Carries on after a failure so that the rest of the tree is still adjusted. The result is the
// last error met, not the first, or 0.
long CQelFe::AdjustToNewProtectionEQ(int protection) {
    long last = 0;
    for (CQelSb* s : m_sbs) {
        const long r = s->AdjustToNewProtectionEQ(protection);
        if (r < 0) last = r;
    }
    for (CQelFe* c : m_children) {
        const long r = c->AdjustToNewProtectionEQ(protection);
        if (r < 0) last = r;
    }
    return last;
}

// Only passes the call down. An override that drops its own buses has to call this as well, or its
// children are missed.
void CQelFe::DropProtectionOnlyBuses() {
    for (CQelFe* c : m_children) c->DropProtectionOnlyBuses();
}

// Items are stored under the position key, not the unit number, so they are found again after
// renumbering.
long CQelFe::SaveCfgItemsIntoFile(CQelFile& file) {
    if (m_items.empty()) return 0;
    const std::string key = GetPosKey();
    for (CCfgObject* item : m_items)
        if (qelwalk::WriteItemChunk(file, "CIFE", key, nullptr, 0, item) < 0) return QEL_E_UNIT_ITEMS_WRITE;
    return 0;
}

long CQelFe::SaveIntoFile(CQelFile& file) {
    long r = SaveCfgItemsIntoFile(file);
    if (r < 0) return QEL_E_UNIT_ITEMS_WRITE;
    for (CQelSb* s : m_sbs)
        if ((r = s->SaveIntoFile(file)) < 0) return r;
    for (CQelFe* c : m_children)
        if ((r = c->SaveIntoFile(file)) < 0) return r;
    return r;
}

long CQelFe::ReadCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                  int skipControl) {
    // CFG_NO_PARAM for sub-block and fault marks these as the unit's own items, the same
    // convention as in SeekCfgObject.
    return qelwalk::ReadItems(m_items, link, buffer, progress, skipControl, m_feNumber, CFG_NO_PARAM,
                              CFG_NO_PARAM);
}

long CQelFe::SendCfgItemsToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                                int skipControl) {
    return qelwalk::SendItems(m_items, link, buffer, progress, modifiedOnly, skipControl, m_feNumber,
                              CFG_NO_PARAM, CFG_NO_PARAM);
}

long CQelFe::ReadFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int skipControl) {
    long r = ReadCfgItemsFromNode(link, buffer, progress, skipControl);
    // Tested before the result, so a stop by the user is reported as such even if the read failed
    // too.
    if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
    // Link-stop codes pass unchanged so that callers can recognise them; other errors become the
    // general unit error.
    if (r < 0) return QelIsLinkStop(r) ? r : QEL_E_UNIT_COMMAND;
    for (CQelSb* s : m_sbs) {
        r = s->ReadFromNode(link, buffer, progress, skipControl);
        if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
        if (r < 0) return r;
    }
    // One step for the unit, and below one more after each child, which has already counted
    // itself. A unit with two leaf children therefore advances 5 steps; SendToNode advances 3 for
    // the same tree.
    progress.SetPgPosition(progress.GetPgPosition() + 1);
    for (CQelFe* c : m_children) {
        r = c->ReadFromNode(link, buffer, progress, skipControl);
        if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
        if (r < 0) return r;
        progress.SetPgPosition(progress.GetPgPosition() + 1);
    }
    return r;
}

long CQelFe::SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                        int skipControl, int childrenFirst) {
    long r = 0;
    if (childrenFirst) {
        for (CQelFe* c : m_children) {
            // Passes 0 on, so the children-first order holds for this level only; further down a
            // unit goes before its children.
            r = c->SendToNode(link, buffer, progress, modifiedOnly, skipControl, 0);
            if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
            if (r < 0) return r;
        }
    }
    r = SendCfgItemsToNode(link, buffer, progress, modifiedOnly, skipControl);
    if (r < 0) return r;
    for (CQelSb* s : m_sbs) {
        r = s->SendToNode(link, buffer, progress, modifiedOnly, skipControl);
        if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
        if (r < 0) return r;
    }
    progress.SetPgPosition(progress.GetPgPosition() + 1);
    if (!childrenFirst) {
        for (CQelFe* c : m_children) {
            r = c->SendToNode(link, buffer, progress, modifiedOnly, skipControl, 0);
            if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
            if (r < 0) return r;
        }
    }
    return r;
}

// Reads only the name item of each unit, before its children. The actor is given the original
// error, while the caller gets the general unit error, and the children are then not visited.
long CQelFe::ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    long r = 0;
    if (CCfgObject* name = GetNameCfgObject()) {
        r = RefreshCfgItem(nullptr, link, buffer, m_feNumber, name->GetGUID(), CFG_NO_PARAM, CFG_NO_PARAM);
        if (r < 0) {
            // A name the node did not give is no name: not read, and the user hears why.
            if (!name->IsModified() && !name->IsReadAlready()) name->SetValueUnknown(true);
            if (CQelProgressActor* actor = progress.GetActor())
                actor->AddToFailureListAsReadError(name, r, m_feNumber, CFG_NO_PARAM, CFG_NO_PARAM);
            return QEL_E_UNIT_COMMAND;
        }
    }
    for (CQelFe* c : m_children) {
        r = c->ReadMandatoryCfgItemsFromNode(link, buffer, progress);
        if (r < 0) break;
    }
    return r;
}

// This class has nothing of its own to refresh and only forwards. Here an error takes precedence
// over a stop, the reverse of ReadFromNode.
long CQelFe::FreshCCOAttributes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, unsigned textId) {
    long r = 0;
    for (CQelFe* c : m_children) {
        r = c->FreshCCOAttributes(link, buffer, progress, textId);
        if (r < 0) return r;
        if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
    }
    return r;
}

bool CQelFe::NeedFreshCCOAttributes() {
    for (CQelFe* c : m_children)
        if (c->NeedFreshCCOAttributes()) return true;
    return false;
}

void CQelFe::SetCCOAttributesStatus(int status) {
    for (CQelFe* c : m_children) c->SetCCOAttributesStatus(status);
}

// ---- software download channels

long CQelFe::QuerySWDLFenkChannelNumber(COvraCore* link, int kind, int& channel) {
    // Slot 0 of the cache serves a non-zero kind and slot 1 kind zero. A negative entry means
    // nothing is stored yet; this method does not fill it, SelectSWDLFenkChannel does.
    const int cached = m_swdlChannel[kind ? 0 : 1];
    if (cached >= 0) {
        channel = cached;
        return 0;
    }
    return QueryEffectiveSWDLFenkChannelNumber(link, kind, channel);
}

// Tries the effective channel with a test command when the link itself runs on a non-zero channel,
// and remembers the outcome for QuerySWDLFenkChannelNumber. Without a test both channel results
// are 0 and the effective number is stored as it is.
long CQelFe::SelectSWDLFenkChannel(COvraCore* link, int kind, int& useChannel, int& requestedChannel,
                                   std::string& errorText) {
    int effective = 9998;
    // The result is not looked at: if the query leaves effective alone it stays 9998, which below
    // means that no test is sent.
    QueryEffectiveSWDLFenkChannelNumber(link, kind, effective);
    int& cache = m_swdlChannel[kind ? 0 : 1];
    if (effective != 9998 && link && link->GetChannelNumber() != 0) {
        requestedChannel = link->GetChannelNumber();
        useChannel = 0;
        BYTE answer[256] = {};
        int answerLength = sizeof answer;
        COvraFenkCSError error;
        const long r =
            link->NPHSendMenuCommand(static_cast<int>(m_feNumber), reinterpret_cast<const BYTE*>("m:4,1"), 5,
                                     answer, &answerLength, 0, -1, -1, -1, effective, &error);
        // Three positive codes count as failure too, so testing for a negative result alone would
        // miss them.
        const bool failed = r < 0 || r == 0x3012402 || r == 0x3012403 || r == 0x3012404;
        // This one error is an answer rather than a failure: 9998 is remembered, useChannel stays
        // 0 and the call succeeds. After other errors the link's channel is still handed out and
        // the effective one remembered, but the text and an error code are returned.
        if (failed && error.GetMajorCode() == 60 && error.GetMinorCode() == 9) {
            cache = 9998;
            return 0;
        }
        long result = 0;
        if (failed) {
            errorText = error.GetErrorText();
            result = QEL_E_CHANNEL_TEST_FAILED;
        }
        useChannel = requestedChannel = link->GetChannelNumber();
        cache = effective;
        return result;
    }
    cache = effective;
    useChannel = requestedChannel = 0;
    return 0;
}
