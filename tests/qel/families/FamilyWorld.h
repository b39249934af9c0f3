// Test world of the node families: an in-process simulated node and a model root with the
// Pelta and TRESK families installed.
#pragma once
#include <memory>
#include <string>

#include "NodeModel/NodeActors.h"
#include "NodeModel/Qel.h"
#include "NodeModel/families/Families.h"
#include "NodeModel/families/PeltaNe.h"
#include "NodeModel/families/TRESKNe.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace familytest {

// Versions the compatibility table knows, so the connect asks nothing.
inline void KnownVersions(sim::SimNode& node, const std::string& indoor = "") {
    auto units = node.units();
    for (auto& u : units) {
        if (u.typeName == "ORVU 19") u.version = indoor.empty() ? "OVU190003 C0" : indoor;
        if (u.typeName == "TRESK") u.version = indoor.empty() ? "TRK110003 A0" : indoor;
        if (u.typeName == "ZentriVantor" || u.typeName == "Cordane") u.version = "ZVR300102 B0";
        if (u.typeName == "PolviVantor") u.version = "PVR400001 C1";
        if (u.typeName == "TV") u.version = "SRK700001 A1";
    }
    node.setUnits(units);
}

class World {
public:
    explicit World(const std::string& profile) : link(profile) {
        root = std::make_unique<CQel>();
        QelInstallNodeFamilies(*root);
    }
    ~World() {
        root.reset();
        CQelFe::SetUnitFactory(nullptr);
    }
    long Connect(CQelProgressInfo& sink, bool readAll = true) {
        CQelConnectProgressActor actor(root.get(), &link.core(), "", -1, 0, readAll);
        sink.AttachActor(&actor);
        const long r = actor.ActRefresh(sink);
        sink.AttachActor(nullptr);
        return r;
    }
    CQelNe* ne() { return root->GetNodePtr(); }
    CQelPeltaNe* pelta() { return dynamic_cast<CQelPeltaNe*>(ne()); }
    CQelTRESKNe* tresk() { return dynamic_cast<CQelTRESKNe*>(ne()); }

    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link;
    std::unique_ptr<CQel> root;
};

}  // namespace familytest
