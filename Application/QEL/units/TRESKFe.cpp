/*
 * Implements an indoor unit: its identification items, its sub-blocks, the child types it accepts
 * and the features its version allows. Most of the work is passed to shared helpers, to which this
 * code supplies definition and list numbers. CreateCfgItems must run before the forced indication
 * is of use, as it sets the three lists read there. A sub-block's definition id decides its kind,
 * its items and how it reacts to a change of protection equipment.
 */
#include "units/TRESKFe.h"

#include <memory>
#include <new>
#include <vector>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "units/PeltaFe.h"
#include "units/UnitCommon.h"

using qelunits::Add;
using qelunits::AddList;
using qelunits::InList;

// The type is looked up before anything is added, so a failed lookup leaves the unit without items
// from here. On success the lookup's result is returned, not a plain 0. A later failure leaves the
// items made so far in place.
long CQelTRESKFe::CreateCfgItems() {
    std::string type;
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
    // The chain stops at the first list that can't be made, so the members after it keep their
    // null pointers.
    if (!(m_green = AddList(*this, 10258, 10317)) || !(m_yellow = AddList(*this, 10259, 10317)) ||
        !(m_red = AddList(*this, 10260, 10317)))
        return QEL_E_OUTOFMEMORY;
    return typeResult;
}

// Type 5 at position 1 gives 0x02150401, while position 3 gives 0x02150410 whatever the type. Both
// codes are positive, so a refusal shows as nonzero and not as negative.
long CQelTRESKFe::VerifyChild(unsigned position, int type) {
    if (position == 1 || position == 2) return (type >= 2 && type <= 4) ? 0 : 0x02150401;
    return 0x02150410;
}

long CQelTRESKFe::SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                             int skipControl, int) {
    // The caller's last argument is ignored: the base class is told 1 for childrenFirst in every
    // case.
    return CQelFe::SendToNode(link, buffer, progress, modifiedOnly, skipControl, 1);
}

long CQelTRESKFe::FreshCCOAttributes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                     unsigned textId) {
    return qelunits::FreshTarvexAttributes(*this, link, buffer, progress, textId);
}

bool CQelTRESKFe::NeedFreshCCOAttributes() {
    return qelunits::NeedFreshTarvexAttributes(*this);
}

void CQelTRESKFe::SetCCOAttributesStatus(int mask) {
    qelunits::SetTarvexAttributesStatus(*this, mask);
}

long CQelTRESKFe::CreateSbs() {
    qelunits::RegisterSubBlockStrings();
    std::vector<qelunits::SbRow> rows = {{15001, true, 0},  {15002, true, 0},  {15230, true, 0},
                                         {15241, false, 0}, {15242, false, 0}, {15243, false, 0},
                                         {15244, false, 0}, {15245, false, 0}};
    // The ranges are inclusive: 15007 to 15054 adds 48 rows. The ids 15056 and 15069 are left out,
    // so the separate rows below can't be merged into one loop.
    for (unsigned id = 15231; id <= 15234; ++id) rows.push_back({id, false, 0});
    for (unsigned id = 15007; id <= 15054; ++id) rows.push_back({id, false, 0});
    rows.push_back({15055, false, 0});
    rows.push_back({15057, false, 0});
    for (unsigned id : {15071u, 15072u, 15073u}) rows.push_back({id, false, 16});
    for (unsigned id : {15065u, 15066u, 15067u, 15068u, 15070u}) rows.push_back({id, false, 0});
    rows.push_back({15074, false, 37});
    return qelunits::CreateSbsFromRows<CQelTRESKSb, CQelTRESKTarvexSb>(this, rows, 13);
}

bool CQelTRESKFe::GetCfgBackUpSupportFlag() {
    // Worked out from the compatibility list at each call, as in the other support queries, so no
    // stored flag has to be kept in step.
    return InList(this, 22);
}
bool CQelTRESKFe::GetCfgBackUpServerSupportFlag() {
    return InList(this, 49);
}
bool CQelTRESKFe::GetSWDLContinueSupport() {
    return InList(this, 43);
}

void CQelTRESKFe::GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) {
    a = 1052;
    b = 1053;
    c = 1050;
}

bool CQelTRESKFe::GetForcedIndication(unsigned& colour) {
    return qelunits::ForcedIndication(m_green, m_yellow, m_red, colour);
}

long CQelTRESKFe::QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int selector, int& number) {
    // 9999 needs both a version in list 33 and a selector other than 1. Selector 1 gives 9998 even
    // on a unit that has the channels. The node is not asked, so this can't fail.
    number = (QueryFeSupportSWDLFenkChannels() && selector != 1) ? 9999 : 9998;
    return 0;
}

bool CQelTRESKFe::QueryFeSupportSWDLFenkChannels() {
    return InList(this, 33);
}

long CQelTRESKFe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    return qelunits::ReadVersionPattern(link, buffer, m_feNumber, 10053, 10054, version);
}

// Ids not named here, such as 15007, get the base class's answer. CreateCfgItems passes this value
// on when it makes the items, so a changed case also affects the item set.
int CQelTRESKSb::IsA() {
    switch (m_definitionId) {
        case 15001:
        case 15002:
        case 15230:
            return 1;
        case 15241:
            return 3;
        case 15242:
            return 4;
        case 15243:
            return 5;
        case 15244:
            return 6;
        case 15245:
            return 8;
        case 15231:
        case 15232:
        case 15233:
        case 15234:
            return 9;
        default:
            return CQelSb::IsA();
    }
}

// The base class adds its part last, and only if the unit-specific items succeeded. Its result
// then replaces theirs.
long CQelTRESKSb::CreateCfgItems() {
    const long r = qelunits::CreateUnitSbItems(*this, IsA(), true);
    return r < 0 ? r : CQelSb::CreateCfgItems();
}

// Sub-block 15230 has the G826 items with any equipment, 15001 and 15002 only with equipment 1 or
// 9. So 15001 loses them when the equipment becomes 2, while other sub-blocks return 0 unchanged.
long CQelTRESKSb::AdjustToNewProtectionEQ(int equipment) {
    bool belongs;
    if (m_definitionId == 15230)
        belongs = true;
    else if (m_definitionId == 15001 || m_definitionId == 15002)
        belongs = equipment == 1 || equipment == 9;
    else
        return 0;
    // Read once and handed to both the adding and the deleting helper, so the two work from the
    // same version check.
    const bool ais = InList(qelunits::VersionOf(this), 38);
    if (belongs) return qelunits::AddG826Items(*this, ais);
    qelunits::DeleteG826Items(*this, ais);
    return 0;
}
