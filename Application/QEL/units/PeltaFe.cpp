/*
 * Builds the attributes and sub-blocks of one indoor unit, reads the attributes it must have from
 * the node, and answers what its software release supports through InList checks. Items are
 * created first, and the three forced-indication lists kept then are what GetForcedIndication
 * looks at later. The cross-connection helpers in qelunits work on any CQelFe, and the unit's
 * overrides merely forward to them. Sub-blocks get their type number from IsA(), and
 * CreateUnitSbItems turns that number into a set of items while keeping the index and count of the
 * measurement attributes in step.
 */
#include "units/PeltaFe.h"

#include <memory>
#include <new>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "NodeModel/ProgressInfo.h"
#include "units/UnitCommon.h"

using qelunits::Add;
using qelunits::AddList;
using qelunits::InList;

namespace {
constexpr unsigned kForceList = 10317;
}  // namespace

// ---- shared indoor-unit helpers

namespace qelunits {

namespace {
constexpr unsigned kCcoGuids[] = {1229, 1230, 1232};
}

// Returns true at the first existing item that has not been read; an item the unit lacks does not
// count as stale. The base class is called with its qualified name because a virtual call would
// land in the override that forwards here, and recurse without end.
bool NeedFreshTarvexAttributes(CQelFe& unit) {
    for (unsigned sb : {1u, 2u})
        for (unsigned guid : kCcoGuids)
            if (CCfgObject* item = unit.SeekCfgObject(guid, sb, CFG_NO_PARAM); item && !item->IsReadAlready())
                return true;
    return unit.CQelFe::NeedFreshCCOAttributes();
}

// Bit 1 of the mask makes the items count as unread, bit 2 clears their edit marks, and 3 does
// both. The base class gets the same mask for its own attributes.
void SetTarvexAttributesStatus(CQelFe& unit, int mask) {
    for (unsigned sb : {1u, 2u}) {
        for (unsigned guid : kCcoGuids) {
            CCfgObject* item = unit.SeekCfgObject(guid, sb, CFG_NO_PARAM);
            if (!item) continue;
            if (mask & 1) item->ResetRead();
            if (mask & 2) CfgItemMarks::ClearEdit(*item);
        }
    }
    unit.CQelFe::SetCCOAttributesStatus(mask);
}

// Reads the six items again, two sub-blocks times three, which is the 6 given to SetActionString,
// then lets the base class read its own. A failed read ends the run only if option 1 is set;
// otherwise it goes to the failure list and does not show in the return value.
long FreshTarvexAttributes(CQelFe& unit, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                           unsigned textId) {
    progress.SetActionString(ProgressText(textId), 6);
    CQelProgressActor* actor = progress.GetActor();
    int position = 0;
    for (unsigned sb : {1u, 2u}) {
        for (unsigned guid : kCcoGuids) {
            CCfgObject* item = nullptr;
            const long r =
                unit.ReReadCfgItem(&item, link, buffer, unit.GetFeNumber(), guid, sb, CFG_NO_PARAM);
            if (r < 0) {
                if (actor && item)
                    actor->AddToFailureListAsReadError(item, r, unit.GetFeNumber(), sb, CFG_NO_PARAM);
                if (progress.CheckOption(1)) return r;
            }
            // The position advances after a failed read too, so it reaches 6 whenever the loop
            // runs to its end.
            progress.SetPgPosition(++position);
            if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
        }
    }
    return unit.CQelFe::FreshCCOAttributes(link, buffer, progress, textId);
}

// Reports 1 for green, 2 for yellow and 3 for red. The first list whose attribute is 1 wins, so
// green hides a forced red. Null lists are skipped, and colour is left untouched when the result
// is false.
bool ForcedIndication(CCfgList* green, CCfgList* yellow, CCfgList* red, unsigned& colour) {
    CCfgList* items[] = {green, yellow, red};
    for (unsigned i = 0; i < 3; ++i) {
        if (items[i] && items[i]->GetFenkAttr() == 1) {
            colour = i + 1;
            return true;
        }
    }
    return false;
}

}  // namespace qelunits

// ---- CQelPeltaFe

long CQelPeltaFe::CreateCfgItems() {
    std::string type;
    // The result is kept because a successful run returns it at the end instead of a plain 0.
    const long typeResult = GetFeType(m_feNumber, type);
    if (typeResult < 0) return typeResult;
    auto* unitType = dynamic_cast<CCfgString*>(Add(*this, 10046, CfgItemKind::String));
    if (!unitType) return QEL_E_OUTOFMEMORY;
    *unitType = type;
    auto* unitName = dynamic_cast<CCfgString*>(Add(*this, 10047, CfgItemKind::String));
    if (!unitName) return QEL_E_OUTOFMEMORY;
    *unitName = type;
    for (unsigned def : {10050u, 10051u, 10052u, 10053u, 10054u})
        if (!Add(*this, def, CfgItemKind::String)) return QEL_E_OUTOFMEMORY;
    // Which items exist depends on the release lists, so code that seeks one of these optional
    // items must cope with its absence.
    if (InList(this, 78)) {
        if (!Add(*this, 20560, CfgItemKind::ReleaseName) || !Add(*this, 20600, CfgItemKind::String) ||
            !Add(*this, 20601, CfgItemKind::String))
            return QEL_E_OUTOFMEMORY;
    }
    if (InList(this, 50) && !Add(*this, 20399, CfgItemKind::HexString)) return QEL_E_OUTOFMEMORY;
    std::string date, time;
    MakeInstallDateAndTime(date, time);
    auto* d = dynamic_cast<CCfgString*>(Add(*this, 10055, CfgItemKind::String));
    if (!d) return QEL_E_OUTOFMEMORY;
    *d = date;
    auto* t = dynamic_cast<CCfgString*>(Add(*this, 10056, CfgItemKind::String));
    if (!t) return QEL_E_OUTOFMEMORY;
    *t = time;
    if (!Add(*this, 10057, CfgItemKind::String) || !Add(*this, 10058, CfgItemKind::String))
        return QEL_E_OUTOFMEMORY;
    // The array holds the addresses of the member pointers, so the loop fills m_green, m_yellow
    // and m_red themselves. If one creation fails, the lists after it keep their earlier value.
    CCfgList** force[] = {&m_green, &m_yellow, &m_red};
    const unsigned forceDefs[] = {10258, 10259, 10260};
    for (int i = 0; i < 3; ++i) {
        *force[i] = AddList(*this, forceDefs[i], kForceList);
        if (!*force[i]) return QEL_E_OUTOFMEMORY;
        // Forcing an indication is a command: there is nothing to read back.
        (*force[i])->EraseFenkReadCmd();
    }
    if (!(m_indicationStatus = AddList(*this, 20318, 20319))) return QEL_E_OUTOFMEMORY;
    if (InList(this, 83)) {
        CCfgList* filter = AddList(*this, 20564, 20565);
        if (!filter) return QEL_E_OUTOFMEMORY;
        filter->SetSelectedItemGUID(2);
        if (!Add(*this, 20604, CfgItemKind::String) || !Add(*this, 20605, CfgItemKind::String))
            return QEL_E_OUTOFMEMORY;
    }
    return typeResult;
}

// Only 0 means the child fits. Both error codes are positive, so a test for a negative result
// would miss them. Type 5 is accepted at position 3, gives 0x02020401 at position 4, and gives
// 0x02020410 at position 5, where no type is accepted.
long CQelPeltaFe::VerifyChild(unsigned position, int type) {
    switch (position) {
        case 1:
        case 2:
            return (type == 5 || type == 10) ? 0 : 0x02020401;
        case 3:
            return (type == 5 || type == 7) ? 0 : 0x02020401;
        case 4:
            return type == 6 ? 0 : 0x02020401;
        case 6:
        case 7:
            return (type >= 2 && type <= 4) ? 0 : 0x02020401;
        default:
            return 0x02020410;
    }
}

long CQelPeltaFe::ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    CQelProgressActor* actor = progress.GetActor();
    const bool stop = progress.CheckOption(1);
    progress.SetActionString("Reading basic attributes...", 3);
    // The item is a temporary that lives for this call; what remains of it is the flag
    // m_diversityHW.
    std::unique_ptr<CCfgString> diversity;
    try {
        diversity = std::make_unique<CCfgString>(10215, nullptr);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    long r = diversity->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), qelunits::kBufferSize,
                                         m_feNumber, CFG_NO_PARAM, CFG_NO_PARAM);
    // An item that is known to always return an error is neither reported nor allowed to stop the
    // run, even with option 1 set. The flag then keeps its value.
    if (r < 0 && !diversity->ReturnsAlwaysError()) {
        if (actor)
            actor->SafeAddToFailureListAsReadError(diversity.get(), r, m_feNumber, CFG_NO_PARAM,
                                                   CFG_NO_PARAM);
        if (stop) return r;
    } else if (r >= 0) {
        std::string v;
        diversity->GetValueAsString(v);
        // The value must contain D700 and also 0000 or 0001, in any place, to clear the flag. D700
        // alone leaves it as it is.
        if (v.find("D700") != std::string::npos &&
            (v.find("0000") != std::string::npos || v.find("0001") != std::string::npos))
            m_diversityHW = false;
    }
    for (unsigned sb : {1u, 2u}) {
        if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
        progress.SetPgPosition(static_cast<int>(sb));
        // Starts as null so that a failure before an item was found can be told apart; only a real
        // item can go on the failure list.
        CCfgObject* item = nullptr;
        r = RefreshCfgItem(&item, link, buffer, m_feNumber, 1230, sb, CFG_NO_PARAM);
        if (r < 0) {
            if (actor && item) actor->AddToFailureListAsReadError(item, r, m_feNumber, sb, CFG_NO_PARAM);
            if (stop) return r;
        }
    }
    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    progress.SetPgPosition(3);
    // The base class reads last, after the three steps announced above, and its result becomes the
    // result of the whole read.
    return CQelFe::ReadMandatoryCfgItemsFromNode(link, buffer, progress);
}

// The caller's last argument is unnamed because it is ignored: the base class is given 1 whatever
// was passed.
long CQelPeltaFe::SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                             int skipControl, int) {
    // Plug-in and radio units go first.
    return CQelFe::SendToNode(link, buffer, progress, modifiedOnly, skipControl, 1);
}

long CQelPeltaFe::FreshCCOAttributes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                     unsigned textId) {
    return qelunits::FreshTarvexAttributes(*this, link, buffer, progress, textId);
}

bool CQelPeltaFe::NeedFreshCCOAttributes() {
    return qelunits::NeedFreshTarvexAttributes(*this);
}

void CQelPeltaFe::SetCCOAttributesStatus(int mask) {
    qelunits::SetTarvexAttributesStatus(*this, mask);
}

long CQelPeltaFe::CreateSbs() {
    // The strings are registered before any sub-block is created from the rows.
    qelunits::RegisterSubBlockStrings();
    std::vector<qelunits::SbRow> rows = {{15001, true, 0},  {15002, true, 0},  {15058, false, 0},
                                         {15004, false, 0}, {15005, false, 0}, {15006, false, 0},
                                         {15069, false, 0}};
    // Both ends are included, which gives 48 rows; with the others the table has 66. The ids are
    // not in ascending order, so do not derive a row's place from its id.
    for (unsigned id = 15007; id <= 15054; ++id) rows.push_back({id, false, 0});
    rows.push_back({15055, false, 0});
    rows.push_back({15057, false, 0});
    for (unsigned id : {15071u, 15072u, 15073u}) rows.push_back({id, false, 15});
    for (unsigned id : {15065u, 15066u, 15067u, 15068u, 15070u}) rows.push_back({id, false, 0});
    rows.push_back({15074, false, 36});
    return qelunits::CreateSbsFromRows<CQelPeltaSb, CQelPeltaTarvexSb>(this, rows, 12);
}

bool CQelPeltaFe::GetCfgBackUpSupportFlag() {
    return InList(this, 21);
}
bool CQelPeltaFe::GetCfgBackUpServerSupportFlag() {
    return InList(this, 48);
}
bool CQelPeltaFe::GetSWDLContinueSupport() {
    return InList(this, 42);
}

void CQelPeltaFe::GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) {
    a = 1052;
    b = 1053;
    c = 1050;
}

bool CQelPeltaFe::GetForcedIndication(unsigned& colour) {
    return qelunits::ForcedIndication(m_green, m_yellow, m_red, colour);
}

// Gives 9999 only when the release supports the channels and the selector is not 1; every other
// case gives 9998. The node is not asked.
long CQelPeltaFe::QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int selector, int& number) {
    number = (QueryFeSupportSWDLFenkChannels() && selector != 1) ? 9999 : 9998;
    return 0;
}

bool CQelPeltaFe::QueryFeSupportSWDLFenkChannels() {
    return InList(this, 32);
}

long CQelPeltaFe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    return qelunits::ReadVersionPattern(link, buffer, m_feNumber, 10053, 10054, version);
}

// The flag found by ReadMandatoryCfgItemsFromNode counts only for releases in both list 9 and list
// 26. For others the answer is true, even if the flag is false.
long CQelPeltaFe::IsDiversityHWPresent(bool& present) {
    present = true;
    if (InList(this, 9) && InList(this, 26)) present = m_diversityHW;
    return 0;
}

// ---- CQelPeltaSb

int CQelPeltaSb::IsA() {
    // The numbers returned here select the item set in CreateUnitSbItems, so changing one changes
    // which attributes the sub-block gets.
    switch (m_definitionId) {
        case 15001:
        case 15002:
            return 1;
        case 15003:
            return 2;
        case 15058:
            return 3;
        case 15004:
            return 4;
        case 15005:
            return 5;
        case 15006:
            return 6;
        case 15069:
            return 7;
        default:
            return CQelSb::IsA();
    }
}

namespace {

// Adds an item that moves the first-measurement index.
bool addMoving(CQelSb& sb, CCfgObject* item) {
    if (!item) return false;
    sb.SetMeasurementAttrs(sb.GetFirstMeasurementAttrIndex() + 1, sb.GetCountOfMeasurementAttrs());
    return true;
}
// Counts one more measurement without moving the first index, so measurements have to be added in
// one unbroken run.
bool addMeasurement(CQelSb& sb, CCfgObject* item) {
    if (!item) return false;
    sb.SetMeasurementAttrs(sb.GetFirstMeasurementAttrIndex(), sb.GetCountOfMeasurementAttrs() + 1);
    return true;
}

}  // namespace

// The base class adds its items only after the unit's own set was created without error.
long CQelPeltaSb::CreateCfgItems() {
    const long r = qelunits::CreateUnitSbItems(*this, IsA(), false);
    return r < 0 ? r : CQelSb::CreateCfgItems();
}

namespace qelunits {

// Adds type and name, then measurements, then the items of the given sub-block type; tresk selects
// other value lists and conditions. For type 4 the index ends at 2 and the count at 2, so the
// measurements are the third and fourth items. A failure returns at once and leaves the items
// added so far in place.
long CreateUnitSbItems(CQelSb& sb, int type, bool tresk) {
    sb.SetMeasurementAttrs(0, 0);
    if (!addMoving(sb, AddTypeItem(sb, 10048))) return QEL_E_OUTOFMEMORY;
    if (!addMoving(sb, AddNameItem(sb, 10049))) return QEL_E_OUTOFMEMORY;
    CQelFeVersionInfo* unit = VersionOf(&sb);
    bool ok = true;
    if (type == 4 || type == 5) {
        ok = addMeasurement(sb, AddList(sb, 10202, 10320)) &&
             addMeasurement(sb, Add(sb, 10063, CfgItemKind::UInt));
    } else if (type == 6) {
        ok = addMeasurement(sb, Add(sb, 10062, CfgItemKind::UInt));
    }
    if (!ok) return QEL_E_OUTOFMEMORY;
    // Types 3, 4, 5, 9 and 10 use plain adds here: these items follow the measurements and must
    // not shift their index.
    switch (type) {
        case 1: {
            CCfgList* loop = AddList(sb, 10206, 10303);
            if (!addMoving(sb, loop)) return QEL_E_OUTOFMEMORY;
            loop->SetPropertyBit_LoopBack();
            ok = addMoving(sb, AddList(sb, 10244, 10306)) && addMoving(sb, AddList(sb, 10245, 10307));
            break;
        }
        case 3: {
            const unsigned leaf = tresk ? 10321 : (InList(unit, 51) ? 10324 : 10316);
            ok = Add(sb, 10257, CfgItemKind::IntInt, leaf) != nullptr;
            break;
        }
        case 4:
            ok = Add(sb, 10246, CfgItemKind::IntInt, tresk ? 10322 : 10310) &&
                 Add(sb, 10247, CfgItemKind::IntInt, tresk ? 10323 : 10311) && AddList(sb, 10248, 10308) &&
                 Add(sb, 10261, CfgItemKind::IntInt, tresk ? 20256 : 20252);
            break;
        case 5:
            ok = Add(sb, 10249, CfgItemKind::IntInt, tresk ? 20506 : 10312) &&
                 Add(sb, 10250, CfgItemKind::IntInt, tresk ? 20507 : 10313) && AddList(sb, 10251, 10309) &&
                 Add(sb, 10262, CfgItemKind::IntInt, tresk ? 20256 : 20252);
            break;
        case 9:
            // Type 9 gets its loopback list only in the tresk variant; otherwise it keeps just
            // type and name.
            if (tresk) {
                CCfgList* loop = AddList(sb, 20273, 10302);
                if (!loop) return QEL_E_OUTOFMEMORY;
                loop->SetPropertyBit_LoopBack();
            }
            break;
        case 10: {
            CCfgList* loop = AddList(sb, 10207, 10302);
            if (!loop) return QEL_E_OUTOFMEMORY;
            loop->SetPropertyBit_LoopBack();
            break;
        }
        default:
            break;
    }
    if (!ok) return QEL_E_OUTOFMEMORY;
    // From here on only type 1 is handled. It has no measurements, so each item still moves the
    // index: without tresk it ends at 9, or at 12 when the release is in list 25.
    if (type != 1) return 0;
    if (!addMoving(sb, AddList(sb, 10252, 10165)) || !addMoving(sb, AddList(sb, 10253, 10166)))
        return QEL_E_OUTOFMEMORY;
    CCfgList* bfi = AddList(sb, 10256, 10315);
    if (!addMoving(sb, bfi)) return QEL_E_OUTOFMEMORY;
    const unsigned number = sb.GetSbNumber();
    // Sub-block 1 starts with attribute 3 and sub-block 2 with 2; other numbers keep what AddList
    // set.
    if (number == 1 || number == 2) bfi->SetFenkAttr(number == 1 ? 3 : 2);
    auto addAis = [&] {
        return addMoving(sb, AddList(sb, 20378, 10214)) && addMoving(sb, AddList(sb, 20379, 10212)) &&
               addMoving(sb, AddList(sb, 20380, 10213));
    };
    // The two variants differ in order as well as in condition: without tresk the three optional
    // lists come before 20222, with tresk after it, and 20222 is then limited to sub-blocks 1 and
    // 2.
    if (!tresk) {
        if (InList(unit, 25) && !addAis()) return QEL_E_OUTOFMEMORY;
        if (!addMoving(sb, AddList(sb, 20222, 20207))) return QEL_E_OUTOFMEMORY;
    } else {
        if ((number == 1 || number == 2) && !addMoving(sb, AddList(sb, 20222, 20207)))
            return QEL_E_OUTOFMEMORY;
        if (InList(unit, 38) && !addAis()) return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

}  // namespace qelunits

// Adds or removes the G.826 items to suit the new equipment. Values 1 and 9 give them to both
// sub-blocks, 3 to 15002 alone, and any other value removes them. Other definitions are left
// alone.
long CQelPeltaSb::AdjustToNewProtectionEQ(int equipment) {
    const bool belongs = (m_definitionId == 15001 && (equipment == 1 || equipment == 9)) ||
                         (m_definitionId == 15002 && (equipment == 1 || equipment == 3 || equipment == 9));
    if (m_definitionId != 15001 && m_definitionId != 15002) return 0;
    // One value serves both the add and the delete call, so both work on the same set of items.
    const bool ais = qelunits::InList(qelunits::VersionOf(this), 25);
    if (belongs) return qelunits::AddG826Items(*this, ais);
    qelunits::DeleteG826Items(*this, ais);
    return 0;
}
