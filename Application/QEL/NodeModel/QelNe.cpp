/*
 * Builds a network element's model from equipment records and answers questions about its units,
 * items and unsent edits. SetupEqStructure stores the records in m_present; CreateNewFile and
 * CreateFileFromWizard then build the unit tree, and a full build goes on with release info,
 * items, sub-blocks and protection. The install queries work on m_present and m_absent, while the
 * edit and mark walks go from a unit to its sub-blocks, their faults and its child units. Identity
 * getters reach m_items through indexes the family sets, and fail until that is done.
 */
#include "NodeModel/QelNe.h"

#include <algorithm>
#include <cstring>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgList.h"
#include "NodeModel/LoopbackStrategies.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelItems.h"
#include "NodeModel/QelSb.h"

// The far-end factory gets this node while it is still under construction: members declared after
// m_fem and the family's derived part do not exist yet, so it can keep the reference but must not
// rely on them.
CQelNe::CQelNe(CQel* root) : m_root(root), m_fem(QelMakeFarEndManager(*this)) {}

CQelNe::~CQelNe() {
    DestroyEqStructure();
    // Units go before the far-end manager and the release info, whose items they may reach.
    DeleteSbs(nullptr);
    DeleteChildren();
    DeleteCfgItems(nullptr);
}

void CQelNe::Notify() {
    if (m_root) m_root->GetNotifier().QelNotifyNodeModelChanged();
}

long CQelNe::IdentityItem(int index, std::string& out) {
    // An index the family has not set is -1 and ends here, with out untouched.
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return QEL_E_FAIL;
    CCfgObject* item = m_items[index];
    // A value the node never gave is shown as not read, never as the item's default.
    if (item->HoldsNoNodeValue()) {
        item->ShownValue(out);
        return QEL_S_VALUE_NOT_READ;
    }
    item->GetValueAsString(out);
    return 0;
}

bool CQelNe::IsIdentityItemReadNow(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return false;
    const CCfgObject* item = m_items[static_cast<std::size_t>(index)];
    return !item->HoldsNoNodeValue() && item->IsReadAlready();
}

bool CQelNe::IsIdentityItemUnsent(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_items.size() &&
           m_items[static_cast<std::size_t>(index)]->IsModified();
}

bool CQelNe::IsIdentityItemGiven(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return false;
    const CCfgObject* item = m_items[static_cast<std::size_t>(index)];
    // An edit counts as given even if the node never answered. Without one, the item needs a node
    // value and either an answered latest read or the time of an earlier one.
    if (item->IsModified()) return true;
    return !item->HoldsNoNodeValue() && (item->LatestReadEnd() == CfgReadEnd::Answered || item->LastReadMs());
}

long CQelNe::GetNodeVariable(std::string& out) {
    out = m_nodeVariable.empty() ? std::string("WP=COM,PORT=1,WP=NEFenk,ADDR=4095") : m_nodeVariable;
    return 0;
}

long CQelNe::GetNodeCommunicationPort(int& port) {
    if (m_idxCommPort < 0 || static_cast<std::size_t>(m_idxCommPort) >= m_items.size()) return QEL_E_FAIL;
    auto* item = dynamic_cast<CCfgList*>(m_items[m_idxCommPort]);
    if (!item) return QEL_E_FAIL;
    const int attribute = item->GetFenkAttr();
    // The port is written only for attributes 0 to 2; on each failure the caller's value stays as
    // it was.
    if (attribute < 0 || attribute > 2) return QEL_E_FAIL;
    port = attribute;
    return 0;
}

CQelSb* CQelNe::FindSb(unsigned fe, unsigned sb) {
    // CFG_NO_PARAM stands for no sub-block, so it must not reach the unit's search.
    if (sb == CFG_NO_PARAM) return nullptr;
    CQelFe* unit = FindFe(fe);
    return unit ? unit->FindSb(sb) : nullptr;
}

CCfgObject* CQelNe::SeekCfgObject(unsigned fe, unsigned itemId, unsigned sb, unsigned fault) {
    CQelFe* unit = FindFe(fe);
    return unit ? unit->SeekCfgObject(itemId, sb, fault) : nullptr;
}

CCfgObject* CQelNe::SeekCfgObject(CQel* root, unsigned fe, unsigned itemId, unsigned sb, unsigned fault) {
    CQelNe* ne = root ? root->GetNodePtr() : nullptr;
    return ne ? ne->SeekCfgObject(fe, itemId, sb, fault) : nullptr;
}

long CQelNe::IsDirty(bool& dirty) {
    // A true passed in stays true, so a caller can gather several sources in one flag. The tree is
    // walked only when neither that nor m_dirty settles the answer.
    if (!dirty) dirty = m_dirty;
    if (!dirty) dirty = UnsentEdits(nullptr);
    return 0;
}

namespace {
// The edited items of a unit, its sub-blocks, their faults and its children, each named after its owner.
// False when names is null and one was found.
bool unsentItems(CQelFe& unit, std::vector<std::string>* names) {
    // Without names the walk returns false at the first edited item, and that false ends the whole
    // recursion. With names it adds a line per edit and returns true, so nothing is skipped.
    auto walk = [names](CQelVg& owner, CQelVg::CfgList& items) {
        for (CCfgObject* item : items) {
            if (!item->IsModified()) continue;
            if (!names) return false;
            std::string where, name;
            owner.GetVgName(where);
            item->GetNameString(name);
            names->push_back(where.empty() ? name : where + ": " + name);
        }
        return true;
    };
    if (!walk(unit, unit.GetCfgListPtr())) return false;
    for (CQelSb* sb : unit.GetSbList()) {
        if (!walk(*sb, sb->GetCfgListPtr())) return false;
        for (CQelFault* f : sb->GetFaultListPtr())
            if (!walk(*f, f->GetCfgListPtr())) return false;
    }
    for (CQelFe* c : unit.GetChildren())
        if (!unsentItems(*c, names)) return false;
    return true;
}
}  // namespace

bool CQelNe::UnsentEdits(std::vector<std::string>* names, UnsentScope scope) {
    // The list may already hold lines from the caller; the result must tell only whether this call
    // added some.
    const std::size_t before = names ? names->size() : 0;
    std::vector<std::string> kinds;
    // This scope returns before the far nodes are asked, since it covers just what a changed
    // protection builds anew.
    if (scope == UnsentScope::ProtectionBound) {
        if (CQelAuxFaultContextIF* faults = GetAuxFaultContext()) faults->UnsentNames(kinds, names == nullptr);
        if (CQelAuxCCContextIF* aux = GetAuxCrossConnectionContext()) aux->UnsentNames(kinds);
        if (names) names->insert(names->end(), kinds.begin(), kinds.end());
        return !kinds.empty();
    }
    if (scope == UnsentScope::All) {
        // The whole tree: units, sub-blocks and faults hold settings the user edits too.
        if (!unsentItems(*this, names)) return true;
        if (CQelAuxFaultContextIF* faults = GetAuxFaultContext()) faults->UnsentNames(kinds, names == nullptr);
        if (CQelAuxCCContextIF* aux = GetAuxCrossConnectionContext()) aux->UnsentNames(kinds);
        bool banks = false;
        // The storage tells only whether something changed, so the banks get a single line however
        // many edits they hold.
        if (m_storage) m_storage->IsDirty(banks);
        if (banks) kinds.push_back("Cross-connection banks");
        if (!names && !kinds.empty()) return true;
        if (names) names->insert(names->end(), kinds.begin(), kinds.end());
    }
    // A far node's settings go through this node: an edit there is this node's unsent edit too, named
    // after its far node.
    if (!m_fem) return names && names->size() > before;
    // Must start false: the base far-end manager's IsDirty leaves the flag untouched.
    bool farDirty = false;
    m_fem->IsDirty(farDirty);
    if (!farDirty) return names && names->size() > before;
    if (!names) return true;
    std::size_t farNamed = 0;
    for (const CQelFemIF::FarNodeUnitList& far : m_fem->FarNodeUnits()) {
        std::vector<std::string> farNames;
        for (CQelFe* unit : far.units) unsentItems(*unit, &farNames);
        for (const std::string& n : farNames) names->push_back(far.name + " - " + n);
        farNamed += farNames.size();
    }
    // The far end can report an edit that no item of its listed units shows. This general line
    // keeps a true result from coming with nothing to tell the user.
    if (farNamed == 0) names->push_back("Changed settings of the far nodes");
    return true;
}

namespace {
void clearStatus(CQelFe* unit) {
    for (CCfgObject* i : unit->GetCfgListPtr()) CfgItemMarks::ClearAll(*i);
    for (CQelSb* sb : unit->GetSbList()) {
        for (CCfgObject* i : sb->GetCfgListPtr()) CfgItemMarks::ClearAll(*i);
        for (CQelFault* f : sb->GetFaultListPtr())
            for (CCfgObject* i : f->GetCfgListPtr()) CfgItemMarks::ClearAll(*i);
    }
    for (CQelFe* c : unit->GetChildren()) clearStatus(c);
}
}  // namespace

void CQelNe::ClearAllCfgItemStatus() {
    clearStatus(this);
}

void CQelNe::MarkCfgDwldItems() {
    // A std::function captured by reference, so that the lambda can call itself for child units.
    // The virtual overload does the marking and learns the level from its null arguments: no
    // sub-block for a unit's own items, no fault for a sub-block's.
    std::function<void(CQelFe*)> walk = [&](CQelFe* unit) {
        MarkCfgDwldItems(unit->GetCfgListPtr(), unit, nullptr, nullptr);
        for (CQelSb* sb : unit->GetSbList()) {
            MarkCfgDwldItems(sb->GetCfgListPtr(), unit, sb, nullptr);
            for (CQelFault* f : sb->GetFaultListPtr()) MarkCfgDwldItems(f->GetCfgListPtr(), unit, sb, f);
        }
        for (CQelFe* c : unit->GetChildren()) walk(c);
    };
    walk(this);
}

long CQelNe::LookupEQStruct(bool& found, const std::string& key) {
    return LookupEQStruct(found, key, m_present);
}

long CQelNe::LookupEQStruct(bool& found, const std::string& key, const Records& records) {
    found = std::any_of(records.begin(), records.end(),
                        [&](const CQelFePosition& r) { return r.GetPosKey() == key; });
    return 0;
}

long CQelNe::IsInstalledUnit(bool& installed, const std::string& key, const Records& records) {
    for (const auto& r : records) {
        if (r.GetPosKey() == key) {
            // An unknown key leaves installed untouched and gives QEL_E_FAIL, so the result has to
            // be checked first.
            installed = r.IsInstalled();
            return 0;
        }
    }
    return QEL_E_FAIL;
}

long CQelNe::QuerySlotEQSStatus(const std::string& key, int& status, int& type) {
    // Status is a set of bits: 1 for a known position, 2 for a unit in the tree, 4 for a record
    // marked installed. A unit in the tree with an installed record gives 3 | 4 = 7; an installed
    // record found only in m_absent gives 1 | 4 = 5; an unknown key gives 0.
    status = 0;
    type = 0;
    if (CQelFe* unit = FindFe(key.c_str())) {
        type = unit->IsA();
        status |= 3;
        for (const auto& r : m_present) {
            if (r.GetPosKey() == key) {
                if (r.IsInstalled()) status |= 4;
                break;
            }
        }
        return 0;
    }
    for (auto& r : m_absent) {
        if (r.GetPosKey() == key) {
            status |= 1;
            if (r.IsInstalled()) status |= 4;
            type = r.GetFeType();
            break;
        }
    }
    return 0;
}

long CQelNe::GetUnitFromEqStruct(int index, std::string& typeName, int& fe, int which, std::string& key) {
    const Records& recs = which == 0 ? m_present : m_absent;
    key.clear();
    // Past the end the result is still 0, and typeName and fe keep their old values; the empty key
    // is what tells the caller there is no such record.
    if (index < 0 || static_cast<std::size_t>(index) >= recs.size()) return 0;
    key = recs[index].GetPosKey();
    typeName = recs[index].GetTypeName();
    fe = recs[index].m_feNumber;
    return 0;
}

long CQelNe::QueryNeedInstallAll(int& need) {
    int count = 0;
    return QueryNeedInstallAll(need, count);
}

long CQelNe::QueryNeedInstallAll(int& need, int& count) {
    need = 0;
    count = 0;
    // Each present unit that is not installed counts. The absent records matter only when there is
    // none, and then the first installed one that is not present sets count to 1: two new units
    // give need 1 and count 2, three removed ones give need 1 and count 1.
    for (const auto& r : m_present)
        if (r.IsPresent() && !r.IsInstalled()) ++count;
    if (count) {
        need = 1;
        return 0;
    }
    for (const auto& r : m_absent) {
        if (r.IsInstalled() && !r.IsPresent()) {
            need = 1;
            count = 1;
            break;
        }
    }
    return 0;
}

// A unit found in neither list leaves need at 0 with result 0. For installing, both lists ask for
// a present unit not yet installed. For uninstalling, m_present asks for one that is installed and
// present, m_absent for one that is installed but no longer present.
long CQelNe::QueryNeedUnitInstall(int& need, int fe, int uninstall) {
    need = 0;
    auto it = std::find_if(m_present.begin(), m_present.end(),
                           [&](const CQelFePosition& r) { return r.m_feNumber == fe; });
    if (it != m_present.end()) {
        need = uninstall ? (it->IsInstalled() && it->IsPresent()) : (it->IsPresent() && !it->IsInstalled());
        return 0;
    }
    it = std::find_if(m_absent.begin(), m_absent.end(),
                      [&](const CQelFePosition& r) { return r.m_feNumber == fe; });
    if (it != m_absent.end())
        need = uninstall ? (it->IsInstalled() && !it->IsPresent()) : (it->IsPresent() && !it->IsInstalled());
    return 0;
}

long CQelNe::QueryNeedUnitInstall(int& need, BYTE slotByte, int uninstall) {
    // The records are searched by unit number, so the slot byte must first lead to a unit in the
    // tree; a removed unit that has left the tree gives QEL_E_SLOT_UNIT_MISSING.
    CQelFe* unit = FindFe(slotByte);
    if (!unit) return QEL_E_SLOT_UNIT_MISSING;
    return QueryNeedUnitInstall(need, static_cast<int>(unit->GetFeNumber()), uninstall);
}

long CQelNe::DestroyEqStructure() {
    m_present.clear();
    m_absent.clear();
    return 0;
}

long CQelNe::SetupEqStructure(const CQelFePosition* records, int count) {
    // Tested before anything is cleared, so a refused call keeps the old structure. A count of 0
    // is valid and empties it, without marking the model dirty or notifying.
    if (count < 0 || count > kMaxRecords || (count > 0 && !records)) return QEL_E_FAIL;
    // The old records go before the copy is made: the source must not lie in m_present, and
    // running out of memory leaves the structure empty.
    DestroyEqStructure();
    if (count == 0) return 0;
    try {
        m_present.assign(records, records + count);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    m_dirty = true;
    Notify();
    return 0;
}

long CQelNe::CreateNewFile() {
    Records records;
    // The steps depend on their order: the records must be stored before units are built from
    // them, and the units must exist before their items and sub-blocks. A negative result stops
    // the build and leaves what was made so far.
    long r = RunNewFileWizard(records);
    if (r < 0) return r;
    if ((r = SetupEqStructure(records.data(), static_cast<int>(records.size()))) < 0) return r;
    CQelFePosition* rec = GetEQStructurePtr();
    unsigned remaining = static_cast<unsigned>(m_present.size());
    if (rec && (r = Genitals(rec, remaining, nullptr, nullptr)) < 0) return r;
    if ((r = m_releaseInfo.CreateNewFile(this, -1)) < 0) return r;
    if ((r = CreateCfgItems()) < 0) return r;
    if ((r = CreateSbs()) < 0) return r;
    int protection = 9;
    r = ReSenseProtectionEQ(protection, false, nullptr, nullptr, false, -1);
    // Comes last so that marks set on items during the build do not make a new file look edited.
    ClearAllCfgItemStatus();
    return r;
}

long CQelNe::CreateFileFromWizard(CQelFePosition* records, CQelFePosition* stored, unsigned count,
                                  unsigned storedCount, unsigned mode) {
    long r = SetupEqStructure(records, static_cast<int>(count));
    if (r < 0) return r;
    int protection = 9;
    if (mode == 1) {
        // The tree keeps the units that the new records still name, as they are; the records
        // that name no kept unit are built.
        std::vector<CQelFePosition> fresh(records, records + std::min<unsigned>(count, kMaxRecords));
        // The two calls below are given kMaxRecords as their length whatever count is, so the copy
        // is padded: 3 records become 3 plus 17 default ones.
        fresh.resize(kMaxRecords);
        RemoveOldItems(fresh.data(), stored, kMaxRecords);
        CQelFePosition* rec = fresh.data();
        if ((r = CwzGenitals(rec, kMaxRecords, nullptr)) < 0) return r;
        if (CQelAuxCCContextIF* aux = GetAuxCrossConnectionContext()) aux->ValidateHeaps(0xFFFFFFFFu);
        // Returns without clearing the item marks, so edits in the units that were kept still
        // count as unsent.
        return ReSenseProtectionEQ(protection, false, nullptr, nullptr, false, -1);
    }
    CQelFePosition* rec = GetEQStructurePtr();
    unsigned remaining = static_cast<unsigned>(m_present.size());
    if (rec && (r = Genitals(rec, remaining, nullptr, nullptr)) < 0) return r;
    if ((r = m_releaseInfo.CreateNewFile(this, -1)) < 0) return r;
    if ((r = CreateCfgItems()) < 0) return r;
    if ((r = CreateSbs()) < 0) return r;
    if ((r = ReSenseProtectionEQ(protection, false, nullptr, nullptr, false, -1)) < 0) return r;
    ClearAllCfgItemStatus();
    return r;
}

long CQelNe::PatchVersionStrings() {
    if (m_present.empty()) return QEL_E_FAIL;
    const QelDefPCode* table = GetDefPCodePtr();
    const int dim = GetDefPCodeArrayDim();
    if (!table || dim <= 0) return 0;
    for (auto& r : m_present) {
        // A record without a version stays empty instead of showing a bare product code.
        if (r.m_version.empty()) continue;
        const int type = r.GetFeType();
        for (int i = 0; i < dim; ++i) {
            if (table[i].type == type) {
                // The code is put in front at every call, so this must run once for each newly
                // read set of versions. A type the table does not list keeps its version as it is.
                r.m_version = std::string(table[i].productCode) + " " + r.m_version;
                break;
            }
        }
    }
    return 0;
}

std::string FormatDbmFromBytes(const BYTE* answer, int answerLength, int n) {
    // The field ends just before the answer's last byte.
    if (!answer || n <= 0 || n > 8 || answerLength < n + 1) return {};
    // The field is n bytes, highest first. With n = 2 and an answer of 6 bytes it starts at index
    // 3; FF CE there gives "-50 dBm".
    const BYTE* p = answer + answerLength - 1 - n;
    // Starting from all ones when the top bit is set extends the sign of fields shorter than 8
    // bytes. The shift below is done unsigned, as shifting a negative number is not portable.
    std::int64_t v = (p[0] & 0x80) ? -1 : 0;
    for (int i = 0; i < n; ++i) v = static_cast<std::int64_t>((static_cast<std::uint64_t>(v) << 8) | p[i]);
    return std::to_string(v) + " dBm";
}

std::string FormatDbmFromByte(const BYTE* answer, int answerLength) {
    if (!answer || answerLength < 3) return {};
    // The level is one signed byte, third from the end: D8 gives "-40 dBm". Three bytes are thus
    // the least an answer can have.
    return std::to_string(static_cast<int>(static_cast<std::int8_t>(answer[answerLength - 3]))) + " dBm";
}

long CQelNe::AdoptStrategyOperatingMode(CStrategyOperatingMode*& strategy) {
    return QelAdoptStrategyOperatingMode(this, strategy);
}

bool CQelNe::ProtectionEquipmentRead() {
    const auto read = [](const CCfgObject* item) {
        // No item means nothing was left unread: the base queries succeed with a null item, so a
        // family without these items passes.
        if (!item) return true;
        const auto& error = item->GetError();
        return item->IsReadAlready() && error.GetMajorCode() == 0 && error.GetErrorText().empty();
    };
    CCfgObject* current = nullptr;
    CCfgObject* future = nullptr;
    // A query that fails does not count as unread either; just an item that was found can make the
    // answer false.
    if (QueryOperatingModeCo(current) >= 0 && !read(current)) return false;
    return QueryOperatingModeFutCo(future) < 0 || read(future);
}

void CQelNe::LeaveOutBusesOfUnreadProtection() {
    // Call it right after the build and its reads, because a later clearing of the read marks
    // would make protection that was read look unread and drop its buses.
    if (!ProtectionEquipmentRead()) DropProtectionOnlyBuses();
}
