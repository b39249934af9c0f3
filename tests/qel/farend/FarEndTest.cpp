// The far-end model end to end: connect with far ends, the far tree, names, far items, far
// ends that fail, and rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "farend/QelFarNodeTypes.h"
#include "farend/QelFarUnits.h"
#include "farend/QelFarVamo.h"
#include "farend/QelFem.h"
#include "qel/families/FamilyWorld.h"

namespace {

using familytest::World;

CQelFem& Fem(World& w) {
    return dynamic_cast<CQelFem&>(w.ne()->GetFEM());
}

// "hop:type fe=name ..." per far node, hop 1 first.
std::string FarTree(CQelFem& fem) {
    std::string out;
    std::vector<CQelFarNode*> nodes;
    fem.GetFarNodes(nodes);
    std::reverse(nodes.begin(), nodes.end());
    for (CQelFarNode* node : nodes) {
        const auto* standard = dynamic_cast<CQelFarStdNode*>(node);
        const std::string type = standard                                   ? standard->Traits().nodeType
                                 : dynamic_cast<CQelFarHurnVamoNode*>(node) ? "FEM_VAMO"
                                                                            : "?";
        out += std::to_string(node->GetHopId()) + ":" + type;
        int count = 0;
        node->QueryFEConfiguration(0, nullptr, &count);
        std::vector<FE_DATA> units(static_cast<std::size_t>(count));
        node->QueryFEConfiguration(0, units.data(), &count);
        for (const FE_DATA& u : units) out += " " + std::to_string(u.fe) + "=" + u.name;
        out += "\n";
    }
    return out;
}

bool WasSent(sim::SimNode& node, const std::string& prefix) {
    for (const std::string& c : node.received())
        if (c.rfind(prefix, 0) == 0) return true;
    return false;
}

struct ProfileCase {
    const char* profile;
    const char* tree;
};

void PrintTo(const ProfileCase& c, std::ostream* os) {
    *os << c.profile;
}

class FarEndConnect : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(FarEndConnect, BuildsTheFarNodeOfEachHop) {
    World w(GetParam().profile);
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    ASSERT_TRUE(w.ne()->IsFarEndActive());
    EXPECT_EQ(FarTree(Fem(w)), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, FarEndConnect,
    ::testing::Values(ProfileCase{"far_hops",
                                  "1:Vantor 19 1=IUA:ORVU 19 3=OU1A:ZentriVantor 4=SLOT3A:TV 5=SLOT4A:TORM\n"
                                  "2:Vantor TRESK 1=IU:TRESK 3=OU1:PolviVantor\n"
                                  "3:Vantor JOST 1=IUA:JOST 3=OU1A:ZentriVantor 4=SLOT3A:TV\n"
                                  "4:Vantor NUBO 1=IUA:NUBO 3=OU1A:ZentriVantor\n"},
                      // Far units keep their own node's slots behind a near node of the other family.
                      ProfileCase{"tresk_hops",
                                  "1:Vantor 19 1=IUA:ORVU 19 2=SLOT3A:TV 3=OU1A:ZentriVantor 4=IUB:ORVU 19\n"
                                  "2:Vantor TRESK 1=IU:TRESK 2=OU1:ZentriVantor\n"},
                      // Hop 4's far end is a VAMO module: its interface unit and the radio of
                      // the unprotected hop, its second outdoor unit left out.
                      ProfileCase{"far_types",
                                  "1:2GBTSORVU 1=IUA:ZEMI 3=OU1A:ZentriVantor\n"
                                  "2:3GBTSORVU 1=IUA:WOKA 3=OU1A:PolviVantor\n"
                                  "3:WOKBORVU 1=IUA:WOKB 3=OU1A:ZentriVantor\n"
                                  "4:FEM_VAMO 1=2:VAMO 2=OU1:ZentriVantor\n"}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.profile); });

// The shipped near profiles, laid out with outdoor units and versions that manage far ends.
class ShippedProfiles : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ShippedProfiles, ConnectWithTheirFarEnd) {
    World w(GetParam().profile);
    sim::SimNode& node = w.link.node();
    if (node.family() == "Vantor TRESK") {
        familytest::KnownVersions(node);
        node.setValue("k:4,20,4", "TRK110003");
        node.setValue("k:4,20,5", "A0");
    } else {
        familytest::PeltaLayout(node, node.isProtected(), "OVU190003 C5");
        node.setValue("k:4,20,4", "OVU190003");
        node.setValue("k:4,20,5", "C5");
    }
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    ASSERT_TRUE(w.ne()->IsFarEndActive());
    EXPECT_EQ(FarTree(Fem(w)), GetParam().tree);
    // Hop 2 has a radio but nothing behind it.
    EXPECT_EQ(Fem(w).GetFarNode(2), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ShippedProfiles,
                         ::testing::Values(ProfileCase{"pelta_single", "1:Vantor 19 1=IUA:ORVU 19 3=OU1A:ZentriVantor\n"},
                                           ProfileCase{"pelta_protected",
                                                       "1:Vantor 19 1=IUA:ORVU 19 3=OU1A:ZentriVantor\n"},
                                           ProfileCase{"tresk_single", "1:Vantor TRESK 1=IU:TRESK\n"}),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) {
                             return std::string(info.param.profile);
                         });

// Every shipped profile runs unit software the compatibility table knows: a connect asks nothing.
class ShippedProfileVersions : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedProfileVersions, ConnectAsksNoUnknownSoftwareQuestion) {
    World w(GetParam());
    familytest::AnsweringSink sink(1);
    ASSERT_GE(w.Connect(sink), 0);
    EXPECT_TRUE(sink.codes.empty()) << GetParam();
    std::string report;
    EXPECT_EQ(w.ne()->CompatiblityCheckOfUnitVersions(report), 0) << report;
}

INSTANTIATE_TEST_SUITE_P(Profiles, ShippedProfileVersions,
                         ::testing::Values("demo", "pelta_single", "pelta_protected", "tresk_single", "pelta_units",
                                           "far_hops", "far_types", "tresk_hops"));

// The shipped Pelta profiles keep their radios in outdoor-unit slots: the first one carries hop 1.
TEST(FarEnd, ShippedPeltaProfilesHaveAFarNodeOnHopOne) {
    for (const char* profile : {"pelta_single", "pelta_protected"}) {
        World w(profile);
        CQelProgressInfo sink;
        ASSERT_GE(w.Connect(sink), 0) << profile;
        EXPECT_NE(Fem(w).GetFarNode(1), nullptr) << profile;
    }
}

TEST(FarEnd, AVamoManagedFarEndIsNotAskedForItsNodeType) {
    World w("far_types");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    EXPECT_TRUE(WasSent(w.link.node(), "k:20,1,4,126,m:4,1"));
    EXPECT_FALSE(WasSent(w.link.node(), "k:20,1,4,0,m:4,1"));
    EXPECT_TRUE(WasSent(w.link.node(), "k:20,1,3,0,m:4,1"));
    // The module gets its own far node, built from the module's equipment structure.
    auto* vamo = dynamic_cast<CQelFarHurnVamoNode*>(Fem(w).GetFarNode(4));
    ASSERT_NE(vamo, nullptr);
    EXPECT_EQ(vamo->GetFEM(), &Fem(w));
    EXPECT_EQ(vamo->GetManagingIUSlotByte(), 2);
    EXPECT_TRUE(WasSent(w.link.node(), "k:20,1,4,126,k:6,2,1,1"));
    EXPECT_NE(Fem(w).FindFEMFe(4, 1), nullptr);
}

// An edit held by a far unit (its indoor unit or radio, not only the far node itself) is an unsent
// edit of the node, named after its far node; a freshly built far end holds none.
TEST(FarEnd, AnEditOfAFarUnitIsAnUnsentEditOfTheNode) {
    World w("far_types");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    std::vector<std::string> names;
    EXPECT_FALSE(w.ne()->UnsentEdits(&names));
    EXPECT_TRUE(names.empty()) << names.front();
    struct Unit {
        int hop, fe;
        const char* farNode;
    } units[] = {{1, 0, "Far node of hop 1 - "},
                 {1, 1, "Far node of hop 1 - "},
                 {1, 3, "Far node of hop 1 - "},
                 {4, 1, "Far node of hop 4 - "},
                 {4, 2, "Far node of hop 4 - "}};
    for (const auto& u : units) {
        CQelFe* unit = w.ne()->GetFEM().FindFEMFe(u.hop, u.fe);
        ASSERT_NE(unit, nullptr) << u.hop << "," << u.fe;
        auto& items = unit->GetCfgListPtr();
        const auto it = std::find_if(items.begin(), items.end(), [](CCfgObject* i) {
            return dynamic_cast<CCfgString*>(i) && !i->GetWriteTemplate().empty();
        });
        ASSERT_NE(it, items.end()) << u.hop << "," << u.fe;
        auto* edited = dynamic_cast<CCfgString*>(*it);
        *edited = "Edited " + std::to_string(u.fe);
        names.clear();
        EXPECT_TRUE(w.ne()->UnsentEdits(&names)) << u.hop << "," << u.fe;
        EXPECT_TRUE(w.ne()->UnsentEdits(nullptr)) << u.hop << "," << u.fe;
        ASSERT_EQ(names.size(), 1u) << u.hop << "," << u.fe;
        EXPECT_EQ(names[0].rfind(u.farNode, 0), 0u) << names[0];
        EXPECT_NE(names[0].find(edited->GetName()), std::string::npos) << names[0];
        CfgItemMarks::ClearEdit(*edited);
    }
}

TEST(FarEnd, UnitsAreNumberedByHopAndNamedFromTheirOwnItems) {
    World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    // FEM FE numbers: hop x 1000 + far unit, 0 being the far node.
    CQelFe* node = w.ne()->GetFEM().FindFEMFe(2, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(w.ne()->GetFEM().FindFEMFe(3, 4), nullptr);
    EXPECT_EQ(w.ne()->GetFEM().FindFEMFe(2, 4), nullptr);
    // The model root reaches far units by FEM FE number.
    auto* pluginIU = dynamic_cast<CQelFarFe*>(w.ne()->GetFEM().FindFEMFe(1, 1));
    ASSERT_NE(pluginIU, nullptr);
    EXPECT_EQ(pluginIU->GetAlarmStatus(), 99);
    EXPECT_EQ(w.root->SetFarendFaultStatus(1, 1, 3), 0);
    EXPECT_EQ(pluginIU->GetAlarmStatus(), 2);
    EXPECT_EQ(w.root->SetFarendFaultStatus(1, 9, 3), QEL_E_FAIL);
    EXPECT_TRUE(w.root->QueryFeSupportSWDLFenkChannels(1001));  // its version passes list 32
    auto* far = dynamic_cast<CQelFarNode*>(node);
    ASSERT_NE(far, nullptr);
    std::string name;
    // The unit names come from the units' own items once read, without a further command.
    CQelFarFe* iu = far->FindFeNr(1);
    ASSERT_NE(iu, nullptr);
    CCfgString* item = nullptr;
    ASSERT_EQ(iu->GetFeName(item), 0);
    char buffer[4096];
    ASSERT_GE(item->ReadFromNode(&w.link.core(), buffer, sizeof buffer, iu->GetFeNumber()), 0);
    w.link.node().clearReceived();
    ASSERT_EQ(far->QueryFeName(name, 1, &w.link.core()), 0);
    EXPECT_EQ(name, "Tresk West IU");
    EXPECT_TRUE(w.link.node().received().empty());
    // A sub-block name is read once over the hop, then answered from the cache.
    w.link.farNode(1).setValue("k:4,4,16,0", "Line 1", 1);
    CQelFarNode* pelta = Fem(w).GetFarNode(1);
    ASSERT_EQ(pelta->QuerySbName(name, 1, 16, &w.link.core()), 0);
    EXPECT_EQ(name, "Line 1");
    EXPECT_TRUE(WasSent(w.link.node(), "k:20,2,1,71,1,10"));
    w.link.node().clearReceived();
    ASSERT_EQ(pelta->QuerySbName(name, 1, 16, &w.link.core()), 0);
    EXPECT_TRUE(w.link.node().received().empty());
}

// A refused name read is no name: the caller's text stays and the next query asks again.
TEST(FarEnd, RefusedNameReadIsNotCached) {
    World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    CQelFarNode* far = Fem(w).GetFarNode(1);
    ASSERT_NE(far, nullptr);
    struct Query {
        const char* command;
        std::function<long(std::string&)> ask;
    };
    const Query queries[] = {
        {"k:20,1,1,9,k:4,2,0", [&](std::string& n) { return far->QueryFeName(n, 9, &w.link.core()); }},
        {"k:20,2,1,71,1,2d", [&](std::string& n) { return far->QuerySbName(n, 1, 45, &w.link.core()); }},
    };
    for (const auto& q : queries) {
        w.link.node().injectFault(q.command, sim::Fault::RefuseFunctional, 1);
        std::string name = "mine";
        EXPECT_EQ(q.ask(name), QEL_E_CFG_FUNCTIONAL_ERROR) << q.command;
        EXPECT_EQ(name, "mine") << q.command;
        w.link.node().clearReceived();
        q.ask(name);
        EXPECT_TRUE(WasSent(w.link.node(), q.command)) << q.command;
        EXPECT_NE(name, "#") << q.command;
    }
}

// The alarm core and the performance database ask and drop far sub-block names from their own
// threads: every name a reader gets is the node's, whatever the others do meanwhile.
TEST(FarEnd, SubBlockNamesHoldUnderReadersOfManyThreads) {
    World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    CQelFarNode* far = Fem(w).GetFarNode(1);
    ASSERT_NE(far, nullptr);
    constexpr unsigned kSbs = 6;
    auto nameOf = [](unsigned sb) { return "Line " + std::to_string(sb); };
    for (unsigned sb = 1; sb <= kSbs; ++sb)
        w.link.farNode(1).setValue("k:4,4," + std::to_string(sb) + ",0", nameOf(sb), 1);
    CQelSbNameCache& cache = far->SbNameCache();
    std::atomic<int> wrong{0}, read{0};
    auto reader = [&](unsigned seed) {
        std::mt19937 random(seed);
        for (int i = 0; i < 300; ++i) {
            const unsigned sb = 1 + random() % kSbs;
            std::string name;
            switch (random() % 8) {
                case 0:
                    cache.UnCache(1, sb);
                    break;
                case 1:
                    if (random() % 8 == 0) cache.UnCacheAll();
                    break;
                case 2:
                case 3:
                    if (cache.CachedName(1, sb, name) && name != nameOf(sb)) ++wrong;
                    break;
                default:
                    if (far->QuerySbName(name, 1, sb, &w.link.core()) < 0) break;
                    ++read;
                    if (name != nameOf(sb)) ++wrong;
                    break;
            }
        }
    };
    for (unsigned round = 0; round < 4; ++round) {
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 4; ++t) threads.emplace_back(reader, round * 4 + t);
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(read, 0);
    // Once read, every name is answered from the cache.
    for (unsigned sb = 1; sb <= kSbs; ++sb) {
        std::string name;
        ASSERT_EQ(far->QuerySbName(name, 1, sb, &w.link.core()), 0);
        EXPECT_EQ(name, nameOf(sb));
    }
    w.link.node().clearReceived();
    for (unsigned sb = 1; sb <= kSbs; ++sb) {
        std::string name;
        ASSERT_EQ(far->QuerySbName(name, 1, sb, &w.link.core()), 0);
        EXPECT_EQ(name, nameOf(sb));
    }
    EXPECT_TRUE(w.link.node().received().empty());
}

struct ChannelCase {
    const char* name;
    unsigned fe;  // FEM FE number, or a near unit's
    long result;
    int channel;
};

void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << c.name;
}

class SoftwareChannel : public ::testing::TestWithParam<ChannelCase> {};

// The model root splits FEM FE numbers from 1000 up; 1000 is the far node of hop 1.
TEST_P(SoftwareChannel, ReachesTheUnitTheNumberNames) {
    World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    int channel = 0;
    EXPECT_EQ(w.root->QuerySWDLFenkChannelNumber(&w.link.core(), GetParam().fe, 0, channel),
              GetParam().result);
    EXPECT_EQ(channel, GetParam().channel);
}

INSTANTIATE_TEST_SUITE_P(Numbers, SoftwareChannel,
                         ::testing::Values(ChannelCase{"FarNodeOfHop1", 1000, 0, 9998},
                                           ChannelCase{"FarIndoorUnitOfHop1", 1001, 0, 9999},
                                           ChannelCase{"FarNodeOfHop2", 2000, 0, 9998},
                                           ChannelCase{"MissingFarUnit", 1009, QEL_E_FAIL, -1},
                                           ChannelCase{"NearIndoorUnit", 1, 0, 9999},
                                           ChannelCase{"MissingNearUnit", 999, QEL_E_FAIL, -1}),
                         [](const ::testing::TestParamInfo<ChannelCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FarEnd, FarItemsAreWrittenToTheFarNodeNeverToTheNearUnitOfTheSameNumber) {
    World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    CQelFarNode* far = Fem(w).GetFarNode(1);
    ASSERT_NE(far, nullptr);
    CQelFarFe* iu = far->FindFeNr(1);
    ASSERT_NE(iu, nullptr);
    char buffer[4096];

    CCfgString* name = nullptr;
    ASSERT_EQ(iu->GetFeName(name), 0);
    EXPECT_TRUE(name->IsFarEndCommand());
    *name = "Renamed";
    ASSERT_GE(name->WriteIntoNode(&w.link.core(), buffer, sizeof buffer, iu->GetFeNumber()), 0);
    EXPECT_EQ(w.link.farNode(1).value("k:4,2,0", 1), "Renamed");
    EXPECT_EQ(w.link.node().value("k:4,2,0", 1), "IU-A");

    // Every far sub-block item is a far-end item of the hop: a far loopback loops the far unit.
    CQelSb* sb = iu->FindSb(16);
    ASSERT_NE(sb, nullptr);
    for (CCfgObject* item : sb->GetCfgListPtr()) {
        EXPECT_TRUE(item->IsFarEndCommand()) << item->GetName();
        EXPECT_EQ(item->GetHopId(), 1) << item->GetName();
    }
    auto* loop = dynamic_cast<CCfgList*>(sb->FindCfgItem(1185));
    ASSERT_NE(loop, nullptr);
    w.link.farNode(1).setValue("k:5,2,16,0", "1", 1);
    ASSERT_TRUE(loop->SetFenkAttr(2));
    w.link.node().clearReceived();
    ASSERT_GE(loop->WriteIntoNode(&w.link.core(), buffer, sizeof buffer, iu->GetFeNumber(), 16), 0);
    ASSERT_EQ(w.link.node().received().size(), 1u);
    EXPECT_EQ(w.link.node().received()[0], "k:20,1,1,1,k:5,2,16,2");
}

struct FailCase {
    const char* name;
    const char* pattern;  // near command that fails
    sim::Fault fault;
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class FarEndFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(FarEndFailure, LeavesTheHopOutAndTheNearModelWhole) {
    World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    int nearUnits = 0;
    w.ne()->CountFes(nearUnits);
    w.link.node().injectFault(GetParam().pattern, GetParam().fault);
    CQelProgressActor actor;
    CQelProgressInfo far;
    far.AttachActor(&actor);
    EXPECT_EQ(Fem(w).BuildFarNodes(9, &w.link.core(), nullptr, far), 0);
    EXPECT_EQ(Fem(w).GetFarNode(2), nullptr);
    EXPECT_NE(Fem(w).GetFarNode(1), nullptr);
    EXPECT_NE(Fem(w).GetFarNode(3), nullptr);
    EXPECT_GT(actor.GetCountOfFailedItems(), 0);
    int after = 0;
    w.ne()->CountFes(after);
    EXPECT_EQ(after, nearUnits);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FarEndFailure,
    ::testing::Values(FailCase{"Refused", "k:20,1,2,", sim::Fault::RefuseFunctional},
                      FailCase{"Silent", "k:20,1,2,", sim::Fault::Silence},
                      FailCase{"StructureRefused", "k:20,1,2,0,k:6,2,1,1", sim::Fault::RefuseIllegal},
                      FailCase{"ManagedTarvexBusy", "k:20,4,2", sim::Fault::Busy}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

// The build's own hop queries judge the near node: a far node's command another thread left
// unanswered (the near node relayed it) is no silence of the near node's; the near node's own is.
TEST(FarEnd, OnlyTheNearNodesOwnSilenceFailsTheBuild) {
    World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    w.link.node().injectFault("k:20,1,1,", sim::Fault::Silence);
    std::thread([&] {
        BYTE answer[64] = {};
        int length = sizeof answer - 1;
        const std::string cmd = "k:20,1,1,0,m:4,1";
        EXPECT_EQ(w.link.core().SendMenuCommand(126, reinterpret_cast<const BYTE*>(cmd.data()),
                                                static_cast<int>(cmd.size()), answer, &length, 0, 0, 0, 0, 0,
                                                nullptr, CString()),
                  ovra::kTimeout);
    }).join();
    ASSERT_GT(w.link.core().GetConsecutiveTimeouts(), 0);
    EXPECT_EQ(CQelFem::NearNodeSilence(&w.link.core()), 0);
    CQelProgressInfo far;
    EXPECT_EQ(Fem(w).BuildFarNodes(9, &w.link.core(), nullptr, far), 0);
    EXPECT_EQ(Fem(w).GetFarNode(1), nullptr);
    EXPECT_NE(Fem(w).GetFarNode(2), nullptr);
    // The near node itself falls silent: the build says so.
    w.link.node().injectFault("*", sim::Fault::Silence);
    EXPECT_EQ(Fem(w).BuildFarNodes(9, &w.link.core(), nullptr, far), QEL_E_NODE_SILENT);
}

// An answer that is no number says nothing of the hop: it is a failure, the hop neither up nor down.
TEST(FarEnd, GarbledManagedTarvexAnswerFailsTheHop) {
    World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    ASSERT_NE(Fem(w).GetFarNode(2), nullptr);
    w.link.node().setValue("k:20,4,2", "up");
    bool up = true;
    EXPECT_EQ(Fem(w).QueryHopUp(up, &w.link.core(), 2, nullptr), QEL_E_NODE_ANSWER);
    EXPECT_FALSE(up);
    CQelProgressActor actor;
    CQelProgressInfo far;
    far.AttachActor(&actor);
    EXPECT_EQ(Fem(w).BuildFarNodes(9, &w.link.core(), nullptr, far), 0);
    EXPECT_EQ(Fem(w).GetFarNode(2), nullptr);
    EXPECT_NE(Fem(w).GetFarNode(1), nullptr);
    EXPECT_EQ(actor.GetCountOfFailedItems(), 1);
    far.AttachActor(nullptr);
}

TEST(FarEnd, AHopThatGoesDownAndComesBackAsksForARebuild) {
    World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    CQelFem& fem = Fem(w);
    COvraCore* link = &w.link.core();
    EXPECT_FALSE(fem.NeedRefreshment(link));
    // Hop 4 counts as much as the others.
    w.link.node().setValue("hop.4.down", "1");
    EXPECT_TRUE(fem.NeedRefreshment(link));
    fem.EnableStatusScan(3);
    fem.EnableStatusScan(4);
    fem.RefreshFEMmodel(link);
    EXPECT_EQ(fem.GetFarNode(4), nullptr);
    EXPECT_TRUE(fem.IsStatusScanEnabled(4));
    ASSERT_NE(fem.GetFarNode(3), nullptr);
    // The scan switch of a hop survives the rebuild.
    EXPECT_TRUE(fem.GetFarNode(3)->IsStatusScanEnabled());
    EXPECT_FALSE(fem.NeedRefreshment(link));
    w.link.node().setValue("hop.4.down", "0");
    EXPECT_TRUE(fem.NeedRefreshment(link));
    EXPECT_TRUE(fem.ScrewUp(link));
    fem.RefreshFEMmodel(link);
    ASSERT_NE(fem.GetFarNode(4), nullptr);
    EXPECT_TRUE(fem.GetFarNode(4)->IsStatusScanEnabled());
}

// The status scan reads every far node; one that fails fails the scan, whichever hop it is on, though the
// far nodes read after it answer. A far node that is not scanned fails nothing.
TEST(FarEnd, AFailingFarNodeFailsTheStatusScanWhereverItStands) {
    World w("far_hops");
    CQelProgressInfo connect;
    ASSERT_GE(w.Connect(connect), 0);
    CQelFem& fem = Fem(w);
    std::vector<CQelFarNode*> nodes;
    fem.GetFarNodes(nodes);
    ASSERT_GE(nodes.size(), 2u);
    std::vector<int> hops;
    for (CQelFarNode* node : nodes) hops.push_back(node->GetHopId());
    for (int hop : hops) fem.EnableStatusScan(hop);
    for (std::size_t failing = 0; failing < hops.size(); ++failing) {
        SCOPED_TRACE("hop " + std::to_string(hops[failing]));
        w.link.farNode(hops[failing]).injectFault("*", sim::Fault::RefuseFunctional);
        CQelProgressActor failures;
        CQelProgressInfo sink;
        sink.AttachActor(&failures);
        bool changed = false;
        EXPECT_LT(w.ne()->ScanStatus(changed, &w.link.core(), sink, nullptr), 0);
        sink.AttachActor(nullptr);
        EXPECT_GT(failures.GetCountOfFailedItems(), 0);
        // With its scan off, the others answer and the scan stands.
        fem.DisableStatusScan(hops[failing]);
        EXPECT_EQ(w.ne()->ScanStatus(changed, &w.link.core(), sink, nullptr), 0);
        fem.EnableStatusScan(hops[failing]);
        w.link.farNode(hops[failing]).clearFaults();
    }
}

// A far node that did not answer (or refused) while its hop was up is left out of the picture; once
// it answers again the user's Refresh reads it, though the near node's hop status never changed.
TEST(FarEnd, AFarEndLeftOutWhileItsHopWasUpIsReadAgain) {
    for (const auto fault : {sim::Fault::RefuseFunctional, sim::Fault::Silence}) {
        SCOPED_TRACE(static_cast<int>(fault));
        World w("far_hops");
        w.link.node().injectFault("k:20,1,1,", fault);
        CQelProgressInfo sink;
        ASSERT_GE(w.Connect(sink), 0);
        CQelFem& fem = Fem(w);
        COvraCore* link = &w.link.core();
        ASSERT_EQ(fem.GetFarNode(1), nullptr);
        ASSERT_NE(fem.GetFarNode(2), nullptr);
        w.link.node().clearFaults();
        EXPECT_TRUE(fem.NeedRefreshment(link));
        fem.RefreshFEMmodel(link);
        EXPECT_NE(fem.GetFarNode(1), nullptr);
        EXPECT_FALSE(fem.NeedRefreshment(link));
    }
}

TEST(FarEnd, ANearRebuildWithoutHopsDropsTheOldFarNodes) {
    World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    ASSERT_TRUE(Fem(w).HasFarNodes());
    // The near radios go: no hop is left, and no far node may keep the old radios.
    auto units = w.link.node().units();
    units.erase(
        std::remove_if(units.begin(), units.end(),
                       [](const sim::Unit& u) { return u.position.size() > 1 && u.position != "13"; }),
        units.end());
    w.link.node().setUnits(units);
    std::uint32_t out = 0;
    ASSERT_GE(w.ne()->BuildNewEQStructure(&w.link.core(), out, 0xF), 0);
    EXPECT_FALSE(Fem(w).HasFarNodes());
    EXPECT_EQ(Fem(w).GetHopIDFromNearRadio(0x16), -1);
    // Nothing changed since: no rebuild is asked for.
    EXPECT_FALSE(Fem(w).NeedRefreshment(&w.link.core()));
}

// Notes whether the model lock was held on every command the link sent.
class LockWitness : public ovra::LogSink {
public:
    explicit LockWitness(CQel* root) : m_root(root) {}
    void logged(const std::string&) override {
        ++commands;
        if (!m_root->IsLockedByMe()) ++unlocked;
    }
    int commands = 0;
    int unlocked = 0;

private:
    CQel* m_root;
};

struct RefreshCase {
    const char* name;
    std::function<void(CQelFem&, COvraCore*)> run;
};

void PrintTo(const RefreshCase& c, std::ostream* os) {
    *os << c.name;
}

class FarEndRefresh : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(FarEndRefresh, TalksToTheNodeOnlyUnderTheModelLock) {
    World w("far_hops");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    LockWitness witness(w.root.get());
    w.link.core().setLogSink(&witness);
    GetParam().run(Fem(w), &w.link.core());
    w.link.core().setLogSink(nullptr);
    EXPECT_GT(witness.commands, 0);
    EXPECT_EQ(witness.unlocked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FarEndRefresh,
    ::testing::Values(RefreshCase{"NeedRefreshment", [](CQelFem& f, COvraCore* l) { f.NeedRefreshment(l); }},
                      RefreshCase{"ScrewUp", [](CQelFem& f, COvraCore* l) { f.ScrewUp(l); }},
                      RefreshCase{"RefreshFEMmodel", [](CQelFem& f, COvraCore* l) { f.RefreshFEMmodel(l); }}),
    [](const ::testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

}  // namespace
namespace {

// A far node that refuses its status scan is no silent far node: the scan keeps the node's reason for
// its hop and in the failure list, so the user hears the refusal; one that does not answer stays silent.
TEST(FarEnd, AFarNodesRefusedStatusScanKeepsTheNodesReason) {
    const struct {
        sim::Fault fault;
        const char* reason;  // QelRefusalText of the hop's result; empty: no refusal
    } cases[] = {{sim::Fault::RefuseFunctional, "functional error"},
                 {sim::Fault::RefuseIllegal, "illegal command"},
                 {sim::Fault::Silence, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        World w("far_hops");
        CQelProgressInfo connect;
        ASSERT_GE(w.Connect(connect), 0);
        CQelFem& fem = Fem(w);
        fem.EnableStatusScan(2);
        w.link.farNode(2).injectFault("*", c.fault);
        CQelProgressActor failures;
        CQelProgressInfo sink;
        sink.AttachActor(&failures);
        bool changed = false;
        EXPECT_LT(w.ne()->ScanStatus(changed, &w.link.core(), sink, nullptr), 0);
        sink.AttachActor(nullptr);
        const std::vector<CQelFemIF::FailedHop> failed = fem.ScanFailedHops();
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].hop, 2);
        EXPECT_EQ(QelRefusalText(failed[0].result), c.reason);
        std::vector<std::string> reasons;
        for (const auto& f : failures.GetFailureList()) {
            std::string reason;
            f->GetFenkError(reason);
            reasons.push_back(reason);
        }
        ASSERT_FALSE(reasons.empty());
        if (*c.reason)
            for (const std::string& reason : reasons) EXPECT_EQ(reason, c.reason);
    }
}

}  // namespace
