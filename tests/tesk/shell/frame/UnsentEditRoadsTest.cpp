// Every kind of edit the model holds unsent (items of the node, of a unit below it and of a far node,
// an alarm's severity, PI bits and permanent state, PI-bit and AUX line cross-connections, a table, the
// cross-connection banks), on every road that leaves the node or builds the model anew: the road's
// question names the edit, and its No keeps the session (or the old model) and the edit, and sends
// nothing. A unit's reset, which reads the protection again, asks of the kinds a changed protection
// builds anew (of every kind when it reads the units again too); a Refresh while a hop is down, which
// reads the far ends anew, of the far nodes' edits. Every other kind stays on those roads. Each road
// asks once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "cross-connections/CcoInstall.h"
#include "cross-connections/core/CcoNodeFileIF.h"
#include "farend/QelFem.h"
#include "node-settings/NeSheet.h"
#include "node-settings/SelectObjDlg.h"
#include "shell/app/RegistryInfo.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/ops/NodeOps.h"
#include "tesk/ConnectFixture.h"
#include "support/sim/SimLink.h"
#include "tesk/UnsentAlarmSetting.h"

namespace {

struct EditKind {
    const char* name;
    const char* profile;
    // Leaves the edit in the model; the part of its name the questions show.
    std::function<bool(CTeskApp&, std::string& named)> arrange;
    bool protectionBound = false;  // a changed protection builds it anew
    bool far = false;              // held by a far node, which a read of the far ends builds anew
};

// What a road builds anew, and so asks of.
enum class UerDrops { Everything, ProtectionBound, FarNodes };

struct UnsentRoad {
    const char* name;
    bool rebuilds;  // builds the model anew from the node's changed units
    std::function<void(CapwFrameWnd&, CApwConnection&)> run;
    UerDrops drops = UerDrops::Everything;
    bool hopDown = false;  // hop 1 goes down before the road
    bool modeChange = false;  // the node takes a new operating mode with the road's reset
};

CQelNe* uerNeOf(CTeskApp& app) {
    return app.GetNodePtr();
}

bool uerNearItem(CTeskApp& app, std::string& named) {
    CCfgObject* item = uerNeOf(app)->SeekCfgObject(uerNeOf(app)->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM);
    if (!item) return false;
    item->SetAsModified();
    named = item->GetName();
    return true;
}

bool uerFarItem(CTeskApp& app, std::string& named) {
    auto* fem = dynamic_cast<CQelFem*>(&uerNeOf(app)->GetFEM());
    CQelFarNode* far = fem ? fem->GetFarNode(1) : nullptr;
    if (!far) return false;
    for (CCfgObject* item : far->GetCfgListPtr())
        if (!item->GetWriteTemplate().empty()) {
            item->SetAsModified();
            named = item->GetName();
            return true;
        }
    return false;
}

bool uerAlarmSetting(CTeskApp& app, std::string& named) {
    return tesktest::MarkAnAlarmSettingUnsent(app, named);
}

bool uerAlarmPiBits(CTeskApp& app, std::string& named) {
    return tesktest::MarkAnAlarmSettingUnsent(app, named, tesktest::AlarmSettingKind::PiBits);
}

bool uerAlarmPermanentState(CTeskApp& app, std::string& named) {
    return tesktest::MarkAnAlarmSettingUnsent(app, named, tesktest::AlarmSettingKind::PermanentState);
}

// The first item of a list the user can send.
CCfgObject* uerFirstSendable(CQelVg::CfgList& items) {
    for (CCfgObject* item : items)
        if (!item->GetWriteTemplate().empty()) return item;
    return nullptr;
}

// A setting of a unit below the node (a radio's, a plug-in's).
bool uerUnitItem(CTeskApp& app, std::string& named) {
    for (CQelFe* unit : uerNeOf(app)->GetChildren())
        if (CCfgObject* item = uerFirstSendable(unit->GetCfgListPtr())) {
            item->SetAsModified();
            named = item->GetName();
            return true;
        }
    return false;
}

CQelAuxCCContext* uerAuxOf(CTeskApp& app) {
    return dynamic_cast<CQelAuxCCContext*>(uerNeOf(app)->GetAuxCrossConnectionContext());
}

bool uerPiConnection(CTeskApp& app, std::string& named) {
    named = "PI-bit cross-connections";
    return uerAuxOf(app) && uerAuxOf(app)->AddPICrossConnection(0x11, 2, 5) == 0;
}

bool uerAuxLine(CTeskApp& app, std::string& named) {
    named = "AUX fast and slow line cross-connections";
    return uerAuxOf(app) && uerAuxOf(app)->AddFSCrossConnection(0x11, 1, 2, 0x10) == 0;
}

CCfgObject* uerFirstTable(CQelFe& unit) {
    auto table = [](CQelVg::CfgList& items) -> CCfgObject* {
        for (CCfgObject* i : items) {
            const std::string kind = i->GetClassName();
            if (kind.find("Table") != std::string::npos || kind == "CCfgFaultTraps" || kind == "CCfgOSPFArea")
                return i;
        }
        return nullptr;
    };
    if (CCfgObject* t = table(unit.GetCfgListPtr())) return t;
    for (CQelSb* sb : unit.GetSbList())
        if (CCfgObject* t = table(sb->GetCfgListPtr())) return t;
    for (CQelFe* c : unit.GetChildren())
        if (CCfgObject* t = uerFirstTable(*c)) return t;
    return nullptr;
}

bool uerTableItem(CTeskApp& app, std::string& named) {
    CCfgObject* table = uerFirstTable(*uerNeOf(app));
    if (!table) return false;
    table->SetAsModified();
    named = table->GetName();
    return true;
}

bool uerBanks(CTeskApp& app, std::string& named) {
    auto* storage = dynamic_cast<CCcoNodeFileIF*>(uerNeOf(app)->GetCCOInterfaceObject());
    if (!storage) return false;
    CcoStorageBank bank;
    bank.id = 0;
    bank.name = "Typed";
    storage->SetBanks({bank}, 0);
    named = "Cross-connection banks";
    return true;
}

const EditKind uerKKinds[] = {
    {"NodeItem", "pelta_aux", uerNearItem},         {"FarNodeItem", "demo", uerFarItem, false, true},
    {"UnitItem", "pelta_aux", uerUnitItem},
    {"AlarmSetting", "pelta_aux", uerAlarmSetting, true},
    {"AlarmPiBits", "pelta_aux", uerAlarmPiBits, true},
    {"AlarmPermanentState", "pelta_aux", uerAlarmPermanentState, true},
    {"PiBitConnection", "pelta_aux", uerPiConnection, true},
    {"AuxLineConnection", "pelta_aux", uerAuxLine, true},
    {"Table", "pelta_aux", uerTableItem},
    {"Banks", "demo", uerBanks},
};

const UnsentRoad uerKRoads[] = {
    {"Disconnect", false, [](CapwFrameWnd&, CApwConnection& c) { c.Disconnect(); }},
    {"Exit", false, [](CapwFrameWnd& f, CApwConnection&) { f.close(); }},
    {"ClosingTheEquipmentWindow", false,
     [](CapwFrameWnd& f, CApwConnection&) { f.GetDocumentSlot(1)->GetFrame()->close(); }},
    {"Refresh", true, [](CapwFrameWnd& f, CApwConnection&) { f.Execute(32091); }},
    {"SendInstallAll", true, [](CapwFrameWnd& f, CApwConnection&) { f.SendInstallAll(false, true); }},
    {"ReadAfterSoftwareActivation", true,
     [](CapwFrameWnd& f, CApwConnection&) { f.OnRefreshAfterActivatedSw(1, 0); }},
    // The reset the user agreed to on the node's sheet, for a protection change.
    {"ProtectionChangeReset", false,
     [](CapwFrameWnd&, CApwConnection&) {
         CProtectionEQChecker checker(0);
         checker.Remember();
         checker.SetResetRequested(true);
         tesk::RunNeSheetFollowUp(checker);
     },
     UerDrops::ProtectionBound},
    // The link to the far node lost: a Refresh while hop 1 is down reads the far ends anew.
    {"RefreshWithTheHopDown", false, [](CapwFrameWnd& f, CApwConnection&) { f.Execute(32091); },
     UerDrops::FarNodes, true},
};

// The reset of a protection change that also changes the operating mode: the equipment is scanned
// anew after it, and a changed one rebuilt.
const UnsentRoad uerKModeChangeReset = {"ModeChangeReset", true, uerKRoads[6].run, UerDrops::Everything, false,
                                        true};

bool UerResetSent(const std::vector<std::string>& received) {
    return std::find(received.begin(), received.end(), std::string("m:11,2")) != received.end();
}

struct UnsentCase {
    UnsentRoad road;
    EditKind kind;
};

void PrintTo(const UnsentCase& c, std::ostream* os) {
    *os << c.road.name << " with " << c.kind.name;
}

// A session with the equipment window's roads, and the model's answer to "which unsent edits".
class UerSession : public tesktest::ConnectFlow {
public:
    explicit UerSession(const char* profile) : ConnectFlow(profile) {}
    // Connected, the equipment window open and the kind's edit held (named: the part of its name the
    // questions show); null when any of it failed.
    CapwFrameWnd* ConnectHolding(const EditKind& kind, std::string& named) {
        if (!start() || !connection().Connect() || !app->GetNodePtr()) return nullptr;
        app->GetRegistryInfo()->m_bVerifyOnRead = false;
        app->GetRegistryInfo()->m_bVerifyOnSend = false;
        CapwFrameWnd& frame = *app->GetMainFrame();
        frame.OpenEquipmentView();
        if (!frame.GetDocumentSlot(1) || !kind.arrange(*app, named) || !Holds(named)) return nullptr;
        return &frame;
    }
    // The node's future protection (as the node's sheet sent it) is one of another operating mode: the
    // reset makes it the current one.
    bool ChangeTheOperatingMode() {
        CQelNe* ne = app->GetNodePtr();
        auto* future = dynamic_cast<CCfgList*>(ne->SeekCfgObject(0, 1440, 72, static_cast<unsigned>(-1)));
        if (!future) return false;
        future->SetFenkAttr(3);
        future->ForgetEdit();
        link.node().setValue("k:6,5,72,200,2,0", "3");
        return true;
    }
    // The node loses a unit: the next Refresh builds the model anew.
    bool RemoveAUnit() {
        auto units = link.node().units();
        if (units.size() < 2) return false;
        units.pop_back();
        link.node().setUnits(units);
        return true;
    }
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installCrossConnections();
        tesk::installNodeOperations();
        tesk::installEquipmentWindow();
        tesk::installNodeSettings();
    }
    std::size_t Records() {
        CQelNe* ne = app->GetNodePtr();
        return ne->GetPresentRecords().size() + ne->GetAbsentRecords().size();
    }
    bool Holds(const std::string& named) {
        CQelQueryLock hold(app->GetModel());
        std::vector<std::string> names;
        app->GetNodePtr()->UnsentEdits(&names);
        for (const std::string& n : names)
            if (n.find(named) != std::string::npos) return true;
        return false;
    }
};

class UnsentEditRoads : public UerSession, public ::testing::WithParamInterface<UnsentCase> {
public:
    UnsentEditRoads() : UerSession(GetParam().kind.profile) {}
};

TEST_P(UnsentEditRoads, TheRoadsQuestionNamesTheEditAndNoKeepsIt) {
    const UnsentCase& c = GetParam();
    std::string named;
    CapwFrameWnd* held = ConnectHolding(c.kind, named);
    ASSERT_NE(held, nullptr);
    CapwFrameWnd& frame = *held;
    if (c.road.rebuilds) ASSERT_TRUE(RemoveAUnit());
    if (c.road.modeChange) ASSERT_TRUE(ChangeTheOperatingMode());
    if (c.road.hopDown) link.node().setValue("hop.1.down", "1");
    const std::size_t records = Records();
    std::vector<std::string> questions;
    ui.onMessage([&](const fw::MessageRequest& r) {
        if (r.text.find("have not reached the node") != std::string::npos) {
            questions.push_back(r.text);
            return (r.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdNo) : int(fw::IdCancel);
        }
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
    });
    link.node().clearReceived();
    c.road.run(frame, connection());
    QCoreApplication::sendPostedEvents();
    const bool drops = c.road.drops == UerDrops::Everything ||
                       (c.road.drops == UerDrops::ProtectionBound && c.kind.protectionBound) ||
                       (c.road.drops == UerDrops::FarNodes && c.kind.far);
    // A road that leaves this kind alone need not ask of it; one that asks names it.
    if (drops) ASSERT_EQ(questions.size(), 1u) << "the road did not ask, or asked again";
    ASSERT_LE(questions.size(), 1u) << "the road asked again";
    if (!questions.empty()) EXPECT_NE(questions[0].find(named), std::string::npos) << questions[0];
    EXPECT_TRUE(Holds(named)) << "the edit is gone";
    if (drops) EXPECT_FALSE(UerResetSent(link.node().received())) << "the road went on after its No";
    EXPECT_EQ(app->GetConnectionState(), 2);
    EXPECT_NE(frame.GetDocumentSlot(1), nullptr);
    EXPECT_EQ(Records(), records) << "the model was built anew";
}

std::vector<UnsentCase> uerAllCases() {
    std::vector<UnsentCase> out;
    for (const UnsentRoad& r : uerKRoads)
        for (const EditKind& k : uerKKinds) out.push_back({r, k});
    for (const EditKind& k : uerKKinds) out.push_back({uerKModeChangeReset, k});
    return out;
}

INSTANTIATE_TEST_SUITE_P(RoadsByKinds, UnsentEditRoads, ::testing::ValuesIn(uerAllCases()),
                         [](const ::testing::TestParamInfo<UnsentCase>& i) {
                             return std::string(i.param.road.name) + "_" + i.param.kind.name;
                         });

// A rebuild the user agreed to that goes back to the old units (the node refused the protection
// equipment they are built on, or fell silent at the protection read) ends with every kind of edit as
// it was before the question: unsent, and named by the next road that leaves the node.
struct RebuildFailure {
    const char* name;
    const char* command;
    sim::Fault fault;
};

const RebuildFailure uerKRebuildFailures[] = {
    {"EquipmentRefused", "k:6,5,72,200,2,99", sim::Fault::RefuseIllegal},
    {"ProtectionSilent", "k:6,5,72,200,", sim::Fault::Silence},
};

struct FailedRebuildCase {
    UnsentCase edit;
    RebuildFailure failure;
};

void PrintTo(const FailedRebuildCase& c, std::ostream* os) {
    *os << c.edit.road.name << " with " << c.edit.kind.name << ", " << c.failure.name;
}

class UnsentEditsOfAFailedRebuild : public UerSession, public ::testing::WithParamInterface<FailedRebuildCase> {
public:
    UnsentEditsOfAFailedRebuild() : UerSession(GetParam().edit.kind.profile) {}
};

TEST_P(UnsentEditsOfAFailedRebuild, KeepsTheEditUnsentWithTheOldUnits) {
    const FailedRebuildCase& c = GetParam();
    std::string named;
    CapwFrameWnd* held = ConnectHolding(c.edit.kind, named);
    ASSERT_NE(held, nullptr);
    CapwFrameWnd& frame = *held;
    ASSERT_TRUE(RemoveAUnit());
    const bool modeChange = c.edit.road.modeChange;
    if (modeChange) ASSERT_TRUE(ChangeTheOperatingMode());
    const std::size_t records = Records();
    std::vector<std::string> questions;
    bool agree = true;
    link.node().clearReceived();
    ui.onMessage([&](const fw::MessageRequest& r) {
        const bool yesNo = (r.flags & fw::kButtonMask) == fw::kYesNo;
        if (r.text.find("have not reached the node") != std::string::npos) {
            questions.push_back(r.text);
            if (!agree) return yesNo ? int(fw::IdNo) : int(fw::IdCancel);
        }
        return yesNo ? int(fw::IdYes) : int(fw::IdOk);
    });
    // A reset's re-scan fails in its rebuild, once the node has the reset.
    bool injected = false;
    if (modeChange)
        link.setBetween([&](testsupport::SimLink::Moment m) {
            if (m == testsupport::SimLink::Moment::BeforeNode && !injected && UerResetSent(link.node().received())) {
                injected = true;
                link.node().injectFault(c.failure.command, c.failure.fault);
            }
        });
    else
        link.node().injectFault(c.failure.command, c.failure.fault);
    c.edit.road.run(frame, connection());
    QCoreApplication::sendPostedEvents();
    link.setBetween({});
    link.node().clearFaults();
    if (modeChange) ASSERT_TRUE(injected) << "the node never got the reset";
    EXPECT_EQ(questions.size(), 1u) << "the road did not ask, or asked again";
    EXPECT_EQ(Records(), records) << "the rebuild did not go back to the old units";
    EXPECT_TRUE(Holds(named)) << "the edit is gone with the failed rebuild";

    agree = false;
    questions.clear();
    connection().Disconnect();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find(named), std::string::npos) << questions[0];
    EXPECT_TRUE(Holds(named));
    EXPECT_EQ(app->GetConnectionState(), 2);
}

// The rebuilding roads with every kind; a unit's reset, which reads the protection again, with the kinds
// a changed protection builds anew and the node refusing that read (a silent node ends the reset road in
// its own failure window); and those kinds on a reset with a new operating mode whose re-scan's rebuild
// the node refuses.
std::vector<FailedRebuildCase> uerFailedRebuildCases() {
    std::vector<FailedRebuildCase> out;
    for (const UnsentRoad& r : uerKRoads)
        for (const EditKind& k : uerKKinds)
            for (const RebuildFailure& f : uerKRebuildFailures)
                if (r.rebuilds || (r.drops == UerDrops::ProtectionBound && k.protectionBound &&
                                   f.fault != sim::Fault::Silence))
                    out.push_back({{r, k}, f});
    for (const EditKind& k : uerKKinds)
        if (k.protectionBound) out.push_back({{uerKModeChangeReset, k}, uerKRebuildFailures[0]});
    return out;
}

INSTANTIATE_TEST_SUITE_P(RebuildsByKinds, UnsentEditsOfAFailedRebuild, ::testing::ValuesIn(uerFailedRebuildCases()),
                         [](const ::testing::TestParamInfo<FailedRebuildCase>& i) {
                             return std::string(i.param.edit.road.name) + "_" + i.param.edit.kind.name + "_" +
                                    i.param.failure.name;
                         });

// A reset with a new operating mode whose re-scan takes the node's new units: the edits a changed
// protection builds anew go with the old units, as the user agreed when asked, and the model holds the
// node's new protection.
class UnsentEditsOfAReScannedReset : public UerSession, public ::testing::WithParamInterface<EditKind> {
public:
    UnsentEditsOfAReScannedReset() : UerSession(GetParam().profile) {}
};

void PrintTo(const EditKind& k, std::ostream* os) {
    *os << k.name;
}

TEST_P(UnsentEditsOfAReScannedReset, DropsTheEditTheUserAgreedToLose) {
    std::string named;
    CapwFrameWnd* held = ConnectHolding(GetParam(), named);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(RemoveAUnit());
    ASSERT_TRUE(ChangeTheOperatingMode());
    const std::size_t records = Records();
    std::vector<std::string> questions;
    ui.onMessage([&](const fw::MessageRequest& r) {
        if (r.text.find("have not reached the node") != std::string::npos) questions.push_back(r.text);
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
    });
    uerKModeChangeReset.run(*held, connection());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(questions.size(), 1u) << "the road did not ask, or asked again";
    EXPECT_NE(questions[0].find(named), std::string::npos) << questions[0];
    ASSERT_NE(Records(), records) << "the re-scan did not take the node's new units";
    EXPECT_FALSE(Holds(named)) << "the edit outlived the units it was made on";
    unsigned mode = 0;
    EXPECT_GE(app->GetNodePtr()->QueryOperatingMode(mode), 0);
    EXPECT_EQ(mode, 2u) << "the model kept the old protection";
    EXPECT_EQ(app->GetConnectionState(), 2);
}

std::vector<EditKind> uerProtectionBoundKinds() {
    std::vector<EditKind> out;
    for (const EditKind& k : uerKKinds)
        if (k.protectionBound) out.push_back(k);
    return out;
}

INSTANTIATE_TEST_SUITE_P(ProtectionBoundKinds, UnsentEditsOfAReScannedReset,
                         ::testing::ValuesIn(uerProtectionBoundKinds()),
                         [](const ::testing::TestParamInfo<EditKind>& i) { return std::string(i.param.name); });

// The commissioning wizard's rebuild takes the units the alarm settings point into: it drops those
// settings with them (the wizard had the user agree first), so none is named or reached through a
// unit that is gone.
class WizardRebuild : public tesktest::ConnectFlow {
public:
    WizardRebuild() : ConnectFlow("pelta_aux") {}
};

TEST_F(WizardRebuild, DropsTheAlarmSettingsOfTheOldUnits) {
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    std::string named;
    ASSERT_TRUE(uerAlarmSetting(*app, named));
    CQelNe* ne = app->GetNodePtr();
    std::vector<std::string> names;
    ASSERT_TRUE(ne->UnsentEdits(&names));
    std::uint32_t found = 0;
    ASSERT_EQ(ne->BuildNewEQStructure(app->GetCommCore(), found, 3), 0);
    names.clear();
    EXPECT_FALSE(ne->UnsentEdits(&names)) << ::testing::PrintToString(names);
}

}  // namespace
