// Test world of the node families: an in-process simulated node and a model root with the
// Pelta and TRESK families installed.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CfgItems/CfgList.h"
#include "NodeModel/NodeActors.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelSb.h"
#include "base/MessageTarget.h"
#include "families/Families.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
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
    explicit World(const std::string& profile) : World(profile, nullptr) {}
    // A second node of the same test: its time is the first node's clock, which stays the program's.
    World(const std::string& profile, World* beside)
        : clock(beside ? &beside->clock : nullptr), link(profile), previousFactory(CQelFe::GetUnitFactory()) {
        root = std::make_unique<CQel>();
        QelInstallNodeFamilies(*root);
    }
    ~World() {
        // A clock put in place and ended while this node ran left its waits on the computer's time.
        if (&base::clock() != &clock.clock()) ADD_FAILURE() << "the program's clock is no longer the test's";
        root.reset();
        // Put back what was there before: another world may still be building units with it.
        CQelFe::SetUnitFactory(std::move(previousFactory));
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

private:
    CQelFe::UnitFactory previousFactory;
};

}  // namespace familytest

namespace familytest {

// A Pelta node laid out as the family has it: indoor unit A with a TV plug-in unit in slot 3
// and two radios, and, with sideB, indoor unit B with two radios.
inline void PeltaLayout(sim::SimNode& node, bool sideB, const std::string& version = "OVU190003 C2") {
    std::vector<sim::Unit> units = {
        {"1", 1, 1, "ORVU 19", version, true, true},
        {"13", 2, 7, "TV", "SRK700001 A1", true, true},
        {"16", 3, 3, "ZentriVantor", "ZVR300102 B0", true, true},
        {"17", 4, 3, "ZentriVantor", "ZVR300102 B0", true, true},
    };
    if (sideB) {
        units.push_back({"2", 5, 1, "ORVU 19", version, true, true});
        units.push_back({"26", 6, 3, "ZentriVantor", "ZVR300102 B0", true, true});
        units.push_back({"27", 7, 3, "ZentriVantor", "ZVR300102 B0", true, true});
    }
    node.setUnits(units);
}

// The Pelta layout with both indoor units, each with a TORM plug-in unit (slots 0x12 and 0x22).
inline void PeltaLayoutWithTorms(sim::SimNode& node) {
    PeltaLayout(node, true);
    auto units = node.units();
    units.push_back({"12", 8, 10, "TORM", "TRM100001 B0", true, true});
    units.push_back({"22", 9, 10, "TORM", "TRM100001 B0", true, true});
    // A node lists its units depth first: a unit after another indoor unit's would be taken for its own.
    std::stable_sort(units.begin(), units.end(),
                     [](const sim::Unit& x, const sim::Unit& y) { return x.position < y.position; });
    node.setUnits(units);
}

inline void TreskLayout(sim::SimNode& node, const std::string& version = "TRK110003 A0") {
    node.setUnits({{"1", 1, 11, "TRESK", version, true, true},
                   {"16", 2, 3, "ZentriVantor", "ZVR300102 B0", true, true},
                   {"17", 3, 3, "ZentriVantor", "ZVR300102 B0", true, true}});
}

// Sets a list item of the node's operation-mode sub-block in the model. A value the list
// doesn't offer is taken as a node answer would be, so the item holds an unknown selection.
inline void SetOperation(CQelNe& ne, unsigned guid, int attribute) {
    CQelSb* sb = ne.CQelFe::FindSb(72);
    auto* item = sb ? dynamic_cast<CCfgList*>(sb->FindCfgItem(guid)) : nullptr;
    if (item && !item->SetFenkAttr(attribute)) item->SetValueFromString(std::to_string(attribute));
}

// Answers warnings on its own thread, as the progress window does.
class AnsweringSink : public CQelProgressInfo, public base::MessageTarget {
public:
    explicit AnsweringSink(long answer) : m_answer(answer) {}
    ~AnsweringSink() override {
        if (m_thread.joinable()) m_thread.join();
    }
    base::MessageTarget* GetWarningProcessorHWnd() override { return this; }
    bool post(base::MessageId, std::uintptr_t, std::intptr_t code) override {
        codes.push_back(static_cast<long>(code));
        if (m_thread.joinable()) m_thread.join();
        m_thread = std::thread([this] { WarningProcessed(m_answer); });
        return true;
    }
    std::vector<long> codes;

private:
    long m_answer;
    std::thread m_thread;
};

}  // namespace familytest
