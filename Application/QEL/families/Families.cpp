/*
 * Turns type numbers and node type names into objects of the node families. QelInstallNodeFamilies
 * hands makeUnit to CQelFe and a network-element maker to the root. For a unit, a registered maker
 * comes first, then the built-in switch, and last a generic unit. The registered makers are shared
 * by the process and guarded by one mutex.
 */
#include "families/Families.h"

#include <map>
#include <mutex>

#include "NodeModel/Qel.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
#include "units/AuxFe.h"
#include "units/DavFe.h"
#include "units/GenericFe.h"
#include "units/LumoFe.h"
#include "units/OrnisFe.h"
#include "units/PeltaFe.h"
#include "units/PlugIn2MFe.h"
#include "units/TRESKFe.h"
#include "units/TormFe.h"
#include "units/TvFe.h"
#include "units/UnitCommon.h"

namespace {
std::mutex g_mutex;
// Built on first use, so a registration that runs during static initialisation already finds the
// map.
std::map<int, std::function<CQelFe*()>>& makers() {
    static std::map<int, std::function<CQelFe*()>> m;
    return m;
}

CQelFe* makeUnit(int type) {
    std::function<CQelFe*()> maker;
    {
        // The maker is copied under the lock and run after it, so a maker may itself register
        // others without a deadlock.
        std::lock_guard<std::mutex> g(g_mutex);
        auto it = makers().find(type);
        if (it != makers().end()) maker = it->second;
    }
    if (maker) return maker();
    switch (type) {
        case 1:
            return new CQelPeltaFe;
        case 2:
        case 3:
            return new CQelOrnisFe(type);
        case 4:
            return new CQelLumoFe;
        case 5:
            return new CQel4x2Fe;
        case 6:
            return new CQel16x2Fe;
        case 7:
            return new CQelSarkoFe;
        case 8:
            return new CQelDavFe;
        case 9:
            return new CQelAuxFe;
        case 10:
            return new CQelTormFe;
        case 11:
            return new CQelTRESKFe;
        default:
            return new CQelGenericFe(type);
    }
}
}  // namespace

// A later registration replaces an earlier one and goes before the built-in class of that type. An
// empty function brings the built-in choice back.
void QelRegisterUnitMaker(int type, std::function<CQelFe*()> maker) {
    std::lock_guard<std::mutex> g(g_mutex);
    makers()[type] = std::move(maker);
}

void QelInstallNodeFamilies(CQel& root) {
    qelunits::RegisterSubBlockStrings();
    CQelFe::SetUnitFactory(makeUnit);
    root.SetNeFactory([](const std::string& nodeType, CQel* model) -> CQelNe* {
        if (nodeType == "Vantor 19" || nodeType == "Cordane") return new CQelPeltaNe(model);
        if (nodeType == "Vantor TRESK") return new CQelTRESKNe(model);
        // Null for a node type that no family here covers.
        return nullptr;
    });
}
