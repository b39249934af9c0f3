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
    if (r < 0 || !isProtected) return -1;
    return static_cast<int>(first == radio->GetFeNumber() ? second : first);
}

// In operating mode 2 the page shows the TORM of the active indoor unit: slot 0x12 sits in the indoor
// unit at 0x10 and pairs with 0x22 in the one at 0x20.
CQelFe* tormOfActiveIndoor(CQelNe* ne, CQelFe* torm, unsigned mode) {
    if (mode != 2) return torm;
    const BYTE slot = slotByteOf(torm);
    if (slot != 0x12 && slot != 0x22) return torm;
    const BYTE indoor = slot == 0x12 ? 0x10 : 0x20;
    if (activeIndoorSlot(ne) == indoor) return torm;
    CQelFe* partner = ne->FindFe(static_cast<BYTE>(slot == 0x12 ? 0x22 : 0x12));
    return partner && partner->IsA() == kTormType ? partner : torm;
}

void walk(CQelNe* ne, CQelFe* fe, unsigned mode, bool& tormDone, std::vector<LoopbackPagePlan>& out) {
    const std::string slot = slotOf(fe);
    static const std::set<std::string> radios = {"OU1", "OU2", "OU1A", "OU2A", "OU3A", "OU4A",
                                                 "OU1B", "OU2B", "OU3B", "OU4B"};
    if (slot == "IU" || slot == "IUA" || slot == "IUB") {
        out.push_back({LoopbackPageKind::IndoorUnit, fe->GetFeNumber()});
    } else if (fe->IsA() == kTormType && !tormDone) {
        tormDone = true;
        out.push_back({LoopbackPageKind::Torm, tormOfActiveIndoor(ne, fe, mode)->GetFeNumber()});
    } else if (radios.count(slot)) {
        const int partner = protectedPartner(ne, fe);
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

std::vector<LoopbackPagePlan> PlanLoopbackPages(CQelNe* ne) {
    std::vector<LoopbackPagePlan> out;
    if (!ne) return out;
    unsigned mode = 0;
    if (ne->QueryOperatingMode(mode) < 0) mode = 0;
    bool tormDone = false;
    walk(ne, ne, mode, tormDone, out);
    return out;
}
