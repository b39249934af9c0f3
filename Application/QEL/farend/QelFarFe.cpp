/*
 * Gives a far unit its names, versions, items and sub-blocks. A unit finds its far node at most
 * one step up, through its parent, and the node turns the unit's slot byte into a slot name. Items
 * are looked up by GUID in the unit's list, and the identification classes do the same through a
 * table of ids that starts out as -1. Items made here carry the hop number, so the hop must be set
 * before items and sub-blocks are created.
 */
#include "farend/QelFarFe.h"

#include <memory>
#include <new>

#include "CfgItems/CfgFactory.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "NodeModel/ProgressInfo.h"
#include "farend/QelFarNode.h"
#include "units/UnitCommon.h"

namespace {
constexpr unsigned kDefSwProductCode = 10053;
constexpr unsigned kDefSwProductVersion = 10054;
constexpr unsigned kDefSbType = 10048;
constexpr unsigned kDefSbName = 10049;
constexpr unsigned kDefChannelLoopback = 10207;
constexpr unsigned kListLoopback = 10302;
}  // namespace

// 99 lies outside the status range 0..3, so GetAlarmStatus answers 99 until SetAlarmStatus has
// stored a real status.
CQelFarFe::CQelFarFe(int hop) : m_hop(hop) {
    m_feNumber = 0xFFFFFFFFu;
    m_faultStatus = 99;
}

CQelFarFe::~CQelFarFe() {
    DeleteSbs(nullptr);
}

CQelFarFe* CQelFarFe::GetParentFarFe() const {
    return dynamic_cast<CQelFarFe*>(m_parent);
}

// Looks at the direct parent and no further: a unit whose parent is a far unit but not the node
// gets null.
CQelFarNode* CQelFarFe::GetFarNode() {
    CQelFarFe* top = GetParentFarFe();
    return dynamic_cast<CQelFarNode*>(top ? top : this);
}

// The top unit must have number 0; a new unit without a parent still has 0xFFFFFFFF and fails
// here. Unit 0 gets the fixed text, another unit its slot and type: slot name S1 and type ABC give
// S1:ABC.
long CQelFarFe::GetVgName(std::string& name) {
    CQelFarFe* top = GetParentFarFe();
    if (!top) top = this;
    if (top->GetFeNumber() != 0) return QEL_E_FAIL;
    if (GetFeNumber() == 0) {
        name = "Network Element";
        return 0;
    }
    CQelFarNode* node = dynamic_cast<CQelFarNode*>(top);
    if (!node) return QEL_E_FAIL;
    std::string slot;
    node->TransSlotByteToSlotname(slot, m_farSlot);
    if (slot.empty()) return QEL_E_FAIL;
    std::string type;
    GetFeTypeName(type);
    name = slot + ":" + type;
    return 0;
}

// Depends on the order in which the items were created: type at index 0, name at index 1. An item
// of another class at index 1 counts as missing.
long CQelFarFe::GetFeName(CCfgString*& item) {
    item = m_items.size() > 1 ? dynamic_cast<CCfgString*>(m_items[1]) : nullptr;
    return item ? 0 : QEL_E_FAIL;
}

long CQelFarFe::GetFeName(std::string& name) {
    CCfgString* item = nullptr;
    if (const long r = GetFeName(item); r < 0) return r;
    item->GetValueAsString(name);
    return 0;
}

long CQelFarFe::GetFeTypeName(std::string& type) {
    if (m_items.empty() || !m_items[0]) return QEL_E_FAIL;
    m_items[0]->GetValueAsString(type);
    return 0;
}

// The progress object lives only for this call, so failures listed in it are gone on return and
// the caller has just the result code.
long CQelFarFe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    CQelProgressInfo progress;
    return ReadVersionFromNode(link, buffer, progress, version);
}

// The status is stored unsigned, so -1 becomes 4294967295, fails the test and gives 99.
int CQelFarFe::GetAlarmStatus() {
    // Far units never force an indication, so the LED colour is that of the status.
    return m_faultStatus <= 3 ? GetLedColour() : 99;
}

// Returns 0 even when the name stays empty, as it does for a unit without a parent, so a caller
// has to test the text.
long CQelFarFe::GetFeSlotname(std::string& name) {
    name.clear();
    CQelFarFe* parent = GetParentFarFe();
    if (auto* node = dynamic_cast<CQelFarNode*>(parent)) node->TransSlotByteToSlotname(name, m_farSlot);
    return 0;
}

// The search ends at the first item with this id. If that item is not a text item the result is
// QEL_E_FAIL, even when a later one would fit.
long CQelFarFe::GetNameCfgItem(unsigned id, CCfgString*& item) {
    item = nullptr;
    for (CCfgObject* o : m_items) {
        if (o && o->GetGUID() == id) {
            item = dynamic_cast<CCfgString*>(o);
            break;
        }
    }
    return item ? 0 : QEL_E_FAIL;
}

long CQelFarFe::GetListCfgItem(unsigned id, CCfgList*& item) {
    item = nullptr;
    for (CCfgObject* o : m_items) {
        if (o && o->GetGUID() == id) {
            item = dynamic_cast<CCfgList*>(o);
            break;
        }
    }
    return item ? 0 : QEL_E_FAIL;
}

// The item gets the hop held now; SetHopId changes only m_hop and does not revisit items already
// added.
CCfgObject* CQelFarFe::AddFarItem(unsigned definitionId, int kind) {
    CCfgObject* item = qelunits::Add(*this, definitionId, static_cast<CfgItemKind>(kind));
    if (item) item->MakeItBeFarEndCommand(m_hop);
    return item;
}

// Reads two temporary items that never join the unit's list. A failed first read leaves version as
// the caller passed it, a failed second one leaves the product code alone in it.
long CQelFarFe::ReadFarVersion(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, unsigned fe,
                               std::string& version) {
    CQelProgressActor* actor = progress.GetActor();
    auto* buf = reinterpret_cast<char*>(buffer);
    std::string text;
    for (unsigned def : {kDefSwProductCode, kDefSwProductVersion}) {
        std::unique_ptr<CCfgString> item;
        try {
            item = std::make_unique<CCfgString>(m_hop, def, nullptr);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        long r = item->ReadOnceFromNode(link, buf, 4096, fe, CFG_NO_PARAM, CFG_NO_PARAM);
        // For such an item the error is neither listed nor returned, and its current text still
        // goes into version.
        if (item->ReturnsAlwaysError()) {
            r = 0;
        } else if (r < 0) {
            if (actor) actor->SafeAddToFailureListAsReadError(item.get(), r, fe, CFG_NO_PARAM, CFG_NO_PARAM);
            return r;
        }
        if (def == kDefSwProductCode) {
            version = item->GetValue();
        } else {
            version += " " + item->GetValue();
            return r;
        }
    }
    return 0;
}

// The index is not checked, so which must be an enum value below Count.
long CQelFarIdentificationIF1::Get(int which, CCfgString*& item) {
    return CQelFarIdentificationIFHelper::GetNameCfgItem(m_owner, static_cast<unsigned>(m_ids[which]), item);
}

long CQelFarIdentificationIF2::Get(int which, CCfgString*& item) {
    return CQelFarIdentificationIFHelper::GetNameCfgItem(m_owner, static_cast<unsigned>(m_ids[which]), item);
}

long CQelFarIdentificationIFHelper::GetNameCfgItem(CQelFarFe* unit, unsigned id, CCfgString*& item) {
    item = nullptr;
    // An id that was never filled in arrives as 0xFFFFFFFF; it is refused before the search so
    // that it cannot match an item's GUID.
    if (!unit || id == static_cast<unsigned>(-1)) return QEL_E_FAIL;
    for (CCfgObject* o : unit->GetCfgListPtr()) {
        if (o && o->GetGUID() == id) {
            item = dynamic_cast<CCfgString*>(o);
            break;
        }
    }
    return item ? 0 : QEL_E_FAIL;
}

// 15007 to 15054 inclusive gives 48 sub-blocks. An error ends the loop, and those already appended
// stay in m_sbs.
long CQelFarIndoorUnit::CreateSbs() {
    // The channel sub-blocks take their numbers from these definitions; a far node may be
    // built before any near unit has registered them.
    qelunits::RegisterSubBlockStrings();
    for (unsigned def = 15007; def <= 15054; ++def) {
        std::unique_ptr<CQelFarSb> sb;
        try {
            sb = std::make_unique<CQelFarSb>(this, def, true);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        long r = sb->CreateCfgItems();
        if (r >= 0) r = sb->CreateFaults();
        if (r < 0) return r;
        try {
            // sb owns the sub-block until the append has succeeded; releasing it earlier would
            // leak it when push_back throws.
            m_sbs.push_back(sb.get());
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        sb.release();
    }
    return 0;
}

// The hop is -1 when the parent is not a far unit. The type item goes in before the name item, and
// the base class runs last.
long CQelFarSb::CreateCfgItems() {
    auto* unit = dynamic_cast<CQelFarFe*>(m_parent);
    const int hop = unit ? unit->GetHopId() : -1;
    CCfgObject* type = qelunits::AddTypeItem(*this, kDefSbType);
    if (!type) return QEL_E_OUTOFMEMORY;
    CCfgObject* name = qelunits::AddNameItem(*this, kDefSbName);
    if (!name) return QEL_E_OUTOFMEMORY;
    type->MakeItBeFarEndCommand(hop);
    name->MakeItBeFarEndCommand(hop);
    if (IsA() == 10) {
        CCfgList* loop = qelunits::AddList(*this, kDefChannelLoopback, kListLoopback);
        if (!loop) return QEL_E_OUTOFMEMORY;
        loop->SetPropertyBit_LoopBack();
        loop->MakeItBeFarEndCommand(hop);
    }
    return CQelSb::CreateCfgItems();
}
