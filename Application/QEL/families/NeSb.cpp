/*
 * Builds the configuration items of the node's sub-blocks for two node families. IsA turns a
 * definition id into the family's own type number, CreateCfgItems uses that number and the node's
 * version lists to choose the items, and the base class then adds its part.
 * AdjustToNewProtectionEQ later adds or removes the G.826 items of one sub-block when the
 * protection equipment changes. The helpers in the unnamed namespace return false or null when an
 * item can't be made, which CreateCfgItems reports as QEL_E_OUTOFMEMORY.
 */
#include "families/NeSb.h"

#include "CfgItems/CfgList.h"
#include "units/UnitCommon.h"

using qelunits::Add;
using qelunits::AddList;
using qelunits::InList;

namespace {

bool typeAndName(CQelSb& sb) {
    return qelunits::AddTypeItem(sb, 10003) && qelunits::AddNameItem(sb, 10004);
}

// A protection item whose node attribute starts at "Single".
bool addSingle(CQelSb& sb, unsigned def, unsigned list) {
    CCfgList* item = AddList(sb, def, list);
    if (!item) return false;
    item->SetFenkAttr(1);
    return true;
}

// Returns the list itself, not a bool as addSingle does, so that the caller can go on to set its
// node attribute.
CCfgList* addLocal(CQelSb& sb, unsigned def, unsigned list) {
    CCfgList* item = AddList(sb, def, list);
    if (!item) return nullptr;
    // The node has no such command: the value is the model's own.
    item->EraseFenkReadCmd();
    item->EraseFenkWriteCmd();
    return item;
}

}  // namespace

// The numbers don't follow the order of the ids: 15206 gives 1, 15200 gives 2 and 15207 gives 3.
// An unknown id gives 0, the same as 15208, so 0 alone doesn't identify a sub-block.
int CQelPeltaNESb::IsA() {
    switch (m_definitionId) {
        case 15208:
            return 0;
        case 15209:
            return 9;
        case 15210:
            return 10;
        case 15211:
            return 11;
        case 15212:
            return 12;
        case 15200:
            return 2;
        case 15201:
            return 4;
        case 15202:
            return 5;
        case 15203:
            return 6;
        case 15204:
            return 7;
        case 15205:
            return 8;
        case 15206:
            return 1;
        case 15207:
            return 3;
        default:
            return 0;
    }
}

long CQelPeltaNESb::CreateCfgItems() {
    if (!typeAndName(*this)) return QEL_E_OUTOFMEMORY;
    CQelFeVersionInfo* node = qelunits::VersionOf(this);
    const int type = IsA();
    bool ok = true;
    if (type == 2) {
        // Nodes outside list 9 get one item for each of the lists 10159, 10160 and 10161. Nodes in
        // it get two of each under other ids, for example 20305 and 20306 both on 10159, and only
        // the 10159 items have their attribute set by addSingle.
        if (!InList(node, 9)) {
            ok = addSingle(*this, 10043, 10159) && AddList(*this, 10044, 10160) &&
                 AddList(*this, 10045, 10161);
        } else {
            ok = addSingle(*this, 20305, 10159) && AddList(*this, 20307, 10160) &&
                 AddList(*this, 20309, 10161) && addSingle(*this, 20306, 10159) &&
                 AddList(*this, 20308, 10160) && AddList(*this, 20310, 10161);
        }
        ok = ok && AddList(*this, 10241, 10300) && AddList(*this, 10242, 10301) &&
             AddList(*this, 10243, 10301);
    } else if (type >= 9 && type <= 12 && InList(node, 70)) {
        ok = Add(*this, 20528, CfgItemKind::IP) && AddList(*this, 20529, 10154) &&
             AddList(*this, 20530, 20546) && Add(*this, 20531, CfgItemKind::AuthenticationData) &&
             Add(*this, 20532, CfgItemKind::UInt) && Add(*this, 20533, CfgItemKind::UInt);
        // The Proxy ARP state is the node's one switch, written by the node unit's item: here the
        // interface's number would fill the value's place and be written as the state.
        if (CCfgList* proxyArp = ok ? AddList(*this, 20544, 10154) : nullptr)
            proxyArp->EraseFenkWriteCmd();
        else
            ok = false;
    }
    if (!ok) return QEL_E_OUTOFMEMORY;
    return CQelSb::CreateCfgItems();
}

// Only sub-block 15206 reacts. Equipment 2 or 3 adds the G.826 items and any other value deletes
// them; the same version flag goes to both calls so that they work on the same set.
long CQelPeltaNESb::AdjustToNewProtectionEQ(int equipment) {
    if (m_definitionId != 15206) return 0;
    const bool ais = InList(qelunits::VersionOf(this), 25);
    if (equipment == 2 || equipment == 3) return qelunits::AddG826Items(*this, ais);
    qelunits::DeleteG826Items(*this, ais);
    return 0;
}

int CQelTRESKNeSb::IsA() {
    switch (m_definitionId) {
        case 15246:
            return 1;
        case 15200:
            return 3;
        case 15201:
            return 5;
        case 15202:
            return 6;
        case 15203:
            return 7;
        case 15204:
            return 8;
        case 15205:
            return 9;
        case 15206:
            return 2;
        case 15207:
            return 4;
        default:
            return 0;
    }
}

long CQelTRESKNeSb::CreateCfgItems() {
    if (!typeAndName(*this)) return QEL_E_OUTOFMEMORY;
    // Type 3 is id 15200, the same sub-block that has type 2 in the other family, so type numbers
    // can't be compared between the two classes.
    if (IsA() == 3) {
        const bool future = InList(qelunits::VersionOf(this), 10);
        bool ok;
        if (!future) {
            // Outside list 10 all three items are local, without read or write commands. The first
            // still gets attribute 1, as addSingle would give it, which is why its pointer is
            // kept.
            CCfgList* equipment = addLocal(*this, 10043, 20270);
            ok = equipment && addLocal(*this, 10044, 10160) && addLocal(*this, 10045, 20271);
            if (equipment) equipment->SetFenkAttr(1);
        } else {
            ok = addSingle(*this, 20305, 20270) && addSingle(*this, 20306, 20270) &&
                 AddList(*this, 20307, 10160) && AddList(*this, 20308, 10160) &&
                 AddList(*this, 20309, 20271) && AddList(*this, 20310, 20271);
        }
        ok = ok && AddList(*this, 10242, 10301) && AddList(*this, 10243, 10301);
        if (!ok) return QEL_E_OUTOFMEMORY;
    }
    return CQelSb::CreateCfgItems();
}

long CQelTRESKNeSb::AdjustToNewProtectionEQ(int equipment) {
    if (m_definitionId != 15206) return 0;
    const bool ais = InList(qelunits::VersionOf(this), 38);
    // Here only equipment 2 adds the items; 3 deletes them, unlike in CQelPeltaNESb.
    if (equipment == 2) return qelunits::AddG826Items(*this, ais);
    qelunits::DeleteG826Items(*this, ais);
    return 0;
}
