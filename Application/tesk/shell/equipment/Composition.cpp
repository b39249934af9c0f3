/*
 * Tallies the units of a network element once, while the object is being built. The constructor
 * settles whether the node is a TRESK before the walk starts, because Count applies other slot
 * names and rules to that type. Walk goes down the unit tree from number 0, CountFe reads a unit's
 * facts from the model, and Count turns them into the public totals. Without a network element the
 * totals stay 0.
 */
#include "shell/equipment/Composition.h"

#include "NodeModel/Qel.h"
#include "shell/app/TeskApp.h"

namespace {
bool isZentri(const std::string& t) {
    return t == "ZentriVantor" || t == "Cordane";
}
}  // namespace

CNodeComposition::CNodeComposition() : CNodeComposition(AfxGetTeskApp() ? AfxGetTeskApp()->GetNodePtr() : nullptr) {}

CNodeComposition::CNodeComposition(CQelNe* ne) : m_pNe(ne) {
    if (!m_pNe) return;
    std::string type;
    m_pNe->GetNodeType(type);
    m_bTreskNode = type == "Vantor TRESK";
    Walk(0);
}

void CNodeComposition::Walk(unsigned parent) {
    unsigned n = 0;
    m_pNe->GetChildFeCount(parent, n);
    for (unsigned i = 0; i < n; ++i) {
        unsigned child = 0;
        if (m_pNe->GetChildFeNumber(parent, i, child) < 0) continue;
        unsigned grandChildren = 0;
        m_pNe->GetChildFeCount(child, grandChildren);
        // A unit with children is counted before its subtree is walked. A childless number 0 is
        // left out below: 0 is where the walk starts, and also what child holds before the query
        // fills it.
        if (grandChildren > 0) {
            if (m_pNe->FindFe(child)) CountFe(child);
            Walk(child);
        } else if (child != 0 && m_pNe->FindFe(child)) {
            CountFe(child);
        }
    }
}

void CNodeComposition::CountFe(unsigned fe) {
    CQelFe* unit = m_pNe->FindFe(fe);
    if (!unit) return;
    UnitFacts f;
    unit->GetFeSlotname(f.slot);
    unit->GetFeType(f.type);
    unit->GetFeSlotByte(f.slotByte);
    if (CQelFe* parent = unit->GetParentFe()) parent->GetFeSlotByte(f.parentSlotByte);
    if (!m_bTreskNode && m_pNe->QueryActiveIUSlotByte(f.activeSlotByte) < 0) f.activeSlotByte = 0;
    Count(f);
}

void CNodeComposition::Count(const UnitFacts& u) {
    const std::string& s = u.slot;
    const std::string& t = u.type;
    if (m_bTreskNode) {
        if (s == "IU") m_nIndoorUnits = 1;
        if (s == "OU1" || s == "OU2") {
            ++m_nOutdoorUnits;
            if (isZentri(t)) {
                ++m_nZentriRadiosOU12A;
                ++m_nZentriRadios;
            } else if (t == "PolviVantor") {
                ++m_nPolviRadios;
            }
        }
        return;
    }
    // An indoor unit brings two interfaces to one side: if the active slot byte is 1, a unit at
    // byte 1 adds 2 to the active count and one at byte 2 adds 2 to the standby count.
    if (s == "IUA" || s == "IUB") {
        ++m_nIndoorUnits;
        (u.slotByte == u.activeSlotByte ? m_nActiveTvInterfaces : m_nStandbyTvInterfaces) += 2;
    }
    static const char* const kOuSlots[] = {"OU1A", "OU2A", "OU3A", "OU4A", "OU1B", "OU2B", "OU3B", "OU4B"};
    for (const char* ou : kOuSlots) {
        if (s != ou) continue;
        ++m_nOutdoorUnits;
        // A Zentri radio in OU1A raises all three Zentri counts, one in OU2B only the total.
        if (isZentri(t)) {
            ++m_nZentriRadios;
            if (s == "OU1A" || s == "OU2A") ++m_nZentriRadiosOU12A;
            if (s == "OU1A" || s == "OU1B") ++m_nZentriRadiosOU1;
        } else if (t == "PolviVantor") {
            ++m_nPolviRadios;
        }
    }
    if (t == "AUX") ++m_nAuxUnits;
    if (t == "TORM") ++m_nTormUnits;
    if (t == "TV") (u.parentSlotByte == u.activeSlotByte ? m_nActiveTvInterfaces : m_nStandbyTvInterfaces) += 2;
}
