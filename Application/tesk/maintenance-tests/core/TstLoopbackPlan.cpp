/*
 * Walks the node's tree of units once, each parent before its children, and returns the loopback
 * pages to show in that order. The slot name or type of a unit picks the kind of page, and the
 * operating mode decides how radios and TORM units are treated. The plan is built from queries
 * alone and changes nothing in the node model.
 */
#include "TstLoopbackPlan.h"

#include <set>

#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"

namespace {

constexpr int kTormType = 10;

std::string slotOf(CQelFe* fe) {
    std::string s;
    if (fe) fe->GetFeSlotname(s);
    return s;
}

BYTE slotByteOf(CQelFe* fe) {
    BYTE b = 0;
    if (fe) fe->GetFeSlotByte(b);
    return b;
}

// 0 means not known, which is also the result for a node of neither family; addTormPages relies on
// that.
BYTE activeIndoorSlot(CQelNe* ne) {
    BYTE slot = 0;
    if (auto* p = dynamic_cast<CQelPeltaNe*>(ne)) p->QScActiveIU(slot);
    if (auto* t = dynamic_cast<CQelTRESKNe*>(ne)) t->QScActiveIU(slot);
    return slot;
}

// The partner of a protected radio, -1 when it is not protected.
int protectedPartner(CQelNe* ne, CQelFe* radio) {
    unsigned first = 0, second = 0;
    bool isProtected = false;
    int secondActive = 0;
    long r = QEL_E_FAIL;
    if (auto* p = dynamic_cast<CQelPeltaNe*>(ne))
        r = p->QueryProtectedRadioPairInfo(radio->GetFeNumber(), isProtected, secondActive, first, second);
    else if (auto* t = dynamic_cast<CQelTRESKNe*>(ne))
        r = t->QueryProtectedRadioPairInfo(radio->GetFeNumber(), isProtected, secondActive, first, second);
    // A node of neither family keeps the initial failure code and ends here as not protected.
    if (r < 0 || !isProtected) return -1;
    // The pair may come in either order: for radio 4 in the pair 3 and 4 the result is 3, for
    // radio 3 it is 4.
    return static_cast<int>(first == radio->GetFeNumber() ? second : first);
}

// In operating mode 2 a TORM at slot 0x12 (in the indoor unit at 0x10) pairs with one at 0x22 (0x20).
CQelFe* partnerTorm(CQelNe* ne, CQelFe* torm, unsigned mode) {
    if (mode != 2) return nullptr;
    const BYTE slot = slotByteOf(torm);
    if (slot != 0x12 && slot != 0x22) return nullptr;
    CQelFe* partner = ne->FindFe(static_cast<BYTE>(slot == 0x12 ? 0x22 : 0x12));
    // The unit in the opposite slot counts only if it is a different unit and a TORM as well.
    return partner && partner != torm && partner->IsA() == kTormType ? partner : nullptr;
}

// The page shows the TORM of the active indoor unit. While that unit is not read, neither TORM is
// taken for it: both get a page, and each says why.
void addTormPages(CQelNe* ne, CQelFe* torm, unsigned mode, std::vector<LoopbackPagePlan>& out) {
    CQelFe* partner = partnerTorm(ne, torm, mode);
    if (!partner) {
        out.push_back({LoopbackPageKind::Torm, torm->GetFeNumber()});
        return;
    }
    const BYTE active = activeIndoorSlot(ne);
    if (active == 0) {
        out.push_back({LoopbackPageKind::Torm, torm->GetFeNumber(), -1, kTormActiveNotRead, true});
        out.push_back({LoopbackPageKind::Torm, partner->GetFeNumber(), -1, kTormActiveNotRead, false});
        return;
    }
    // Example: this TORM is at 0x22, so its indoor unit is 0x20; with 0x10 active, the partner at
    // 0x12 gets the page.
    const BYTE indoor = slotByteOf(torm) == 0x12 ? 0x10 : 0x20;
    out.push_back({LoopbackPageKind::Torm, (active == indoor ? torm : partner)->GetFeNumber()});
}

void walk(CQelNe* ne, CQelFe* fe, unsigned mode, bool& tormDone, std::vector<LoopbackPagePlan>& out) {
    const std::string slot = slotOf(fe);
    static const std::set<std::string> radios = {"OU1", "OU2", "OU1A", "OU2A", "OU3A", "OU4A",
                                                 "OU1B", "OU2B", "OU3B", "OU4B"};
    if (slot == "IU" || slot == "IUA" || slot == "IUB") {
        out.push_back({LoopbackPageKind::IndoorUnit, fe->GetFeNumber()});
    } else if (fe->IsA() == kTormType && !tormDone) {
        // Set at the first TORM reached, since addTormPages deals with its partner too; the
        // partner must not add pages again when the walk gets to it.
        tormDone = true;
        addTormPages(ne, fe, mode, out);
    } else if (radios.count(slot)) {
        const int partner = protectedPartner(ne, fe);
        // Without a known partner, the slot name decides: OU2A is a protected hop in mode 1 but an
        // outdoor unit in mode 2, while OU1A is a protected hop in both.
        static const std::set<std::string> mode1 = {"OU1", "OU2", "OU1A", "OU2A", "OU1B", "OU2B"};
        if (partner >= 0)
            out.push_back({LoopbackPageKind::ProtectedHop, fe->GetFeNumber(), partner});
        else if ((mode == 1 && mode1.count(slot)) || (mode == 2 && (slot == "OU1A" || slot == "OU1B")))
            out.push_back({LoopbackPageKind::ProtectedHop, fe->GetFeNumber()});
        else
            out.push_back({LoopbackPageKind::OutdoorUnit, fe->GetFeNumber()});
    }
    for (CQelFe* child : fe->GetChildren())
        if (child) walk(ne, child, mode, tormDone, out);
}

}  // namespace

const char* const kTormActiveNotRead =
    "The active indoor unit was not read from the node, so which indoor unit's TORM plug-in unit is the "
    "active one is not known: the TORM plug-in units of both indoor units are shown.";

std::vector<LoopbackPagePlan> PlanLoopbackPages(CQelNe* ne) {
    std::vector<LoopbackPagePlan> out;
    if (!ne) return out;
    unsigned mode = 0;
    // Mode 0 matches none of the mode checks, so TORM units are not paired and radios without a
    // partner become outdoor units.
    if (ne->QueryOperatingMode(mode) < 0) mode = 0;
    bool tormDone = false;
    // The node is itself the root unit of the walk.
    walk(ne, ne, mode, tormDone, out);
    return out;
}
