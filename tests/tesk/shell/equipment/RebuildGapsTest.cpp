// The roads that build the model anew from the node's changed units (Refresh, Install All's re-read,
// the re-read after a software activation, the commissioning wizard's read of the node) say what the rebuild did not get: a basic item the node
// refused shows as not read everywhere and is named to the user, and a far end the rebuild lost is
// named with why.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/FmtShellCore.h"
#include "alarms-performance/PmShellCore.h"
#include "alarms-performance/core/FmtCore.h"
#include "commissioning/CwzBusScan.h"
#include "commissioning/CwzSheet.h"
#include "farend/QelFem.h"
#include "node-settings/SelectObjDlg.h"
#include "shell/app/RegistryInfo.h"
#include "shell/equipment/EquipmentDialog.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFile.h"
#include "shell/ops/NodeOps.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ActAndClose.h"
#include "tesk/ConnectFixture.h"
#include "tesk/FarEndFailCases.h"
#include "tesk/ModalWatch.h"

namespace {

struct GapRoad {
    const char* name;
    std::function<void(CapwFrameWnd&)> run;
};

const GapRoad kRebuildGapRoads[] = {
    {"Refresh", [](CapwFrameWnd& f) { f.Execute(32091); }},
    {"ReadAfterSoftwareActivation", [](CapwFrameWnd& f) { f.OnRefreshAfterActivatedSw(1, 0); }},
    {"SendInstallAll", [](CapwFrameWnd& f) { f.SendInstallAll(false, true); }},
    // Its first Next reads the node's units anew; then the wizard is left.
    {"CommissioningWizard",
     [](CapwFrameWnd& f) {
         tesktest::ModalWatch<CCwzPropertySheet> wizard([](CCwzPropertySheet& s) {
             s.pressButton(fw::IdWizNext);
             s.pressButton(fw::IdCancel);
         });
         f.runCommand(32089);
     }},
};

void PrintTo(const GapRoad& r, std::ostream* os) {
    *os << r.name;
}

// Connected with the equipment window open, the roads' windows and commands installed.
class RebuildFlow : public tesktest::ConnectFlow {
public:
    explicit RebuildFlow(const char* profile) : ConnectFlow(profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installNodeOperations();
        tesk::installEquipmentWindow();
        tesk::installFrameTools();
        tesk::installNodeSettings();
        tesk::installCommissioningWizard();
    }
    // Connected with the equipment window open and the node's units changed since; every question is
    // answered Yes (OK), and what was said is noted.
    void ConnectAndChangeUnits(bool changeUnits = true) {
        ASSERT_TRUE(start());
        app->GetRegistryInfo()->m_bFem = farEndManagement;
        ASSERT_TRUE(connection().Connect() && app->GetNodePtr());
        app->GetRegistryInfo()->m_bVerifyOnRead = false;
        app->GetRegistryInfo()->m_bVerifyOnSend = false;
        app->GetMainFrame()->OpenEquipmentView();
        ASSERT_NE(view(), nullptr);
        auto units = link.node().units();
        ASSERT_GT(units.size(), 1u);
        if (changeUnits) units.pop_back();
        link.node().setUnits(units);
        records = Records();
        ui.onMessage([this](const fw::MessageRequest& r) {
            said.push_back(r.text);
            return (r.flags & fw::kButtonMask) == fw::kYesNo || (r.flags & fw::kButtonMask) == fw::kYesNoCancel
                       ? int(fw::IdYes)
                       : int(fw::IdOk);
        });
    }
    CEqvView* view() { return dynamic_cast<CEqvView*>(app->GetMainFrame()->GetViewSlot(1)); }
    std::size_t Records() {
        CQelNe* ne = app->GetNodePtr();
        return ne->GetPresentRecords().size() + ne->GetAbsentRecords().size();
    }
    // The one message that contains part; empty when none or more than one does.
    std::string SaidOnce(const std::string& part) {
        std::string found;
        int n = 0;
        for (const std::string& s : said)
            if (s.find(part) != std::string::npos) {
                found = s;
                ++n;
            }
        return n == 1 ? found : std::string();
    }
    std::vector<std::string> said;
    std::size_t records = 0;
    bool farEndManagement = true;  // the user's setting the connect reads with
    std::vector<std::string> lists;  // each result list shown: its text, then its rows
    tesktest::ModalWatch<CPrgsResultDlg> listWatch{noteResultList(lists)};
};

class RebuildGaps : public RebuildFlow, public ::testing::WithParamInterface<GapRoad> {
public:
    explicit RebuildGaps(const char* profile = "pelta_single") : RebuildFlow(profile) {}
};

// A site name the node refuses: the rebuild takes the units, names the item with the node's reason,
// and the picture, the print header and a saved file's header show no default as the node's.
TEST_P(RebuildGaps, ARefusedBasicItemShowsAsNotReadAndIsNamed) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndChangeUnits());
    link.node().injectFault("k:4,6,0", sim::Fault::RefuseIllegal);
    GetParam().run(*app->GetMainFrame());
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(Records(), records) << "the rebuild did not take the node's units";
    const std::string told = SaidOnce("They show as not read");
    ASSERT_FALSE(told.empty()) << ::testing::PrintToString(said);
    EXPECT_NE(told.find(": Site name (illegal command)"), std::string::npos) << told;
    CQelNe* ne = app->GetNodePtr();
    std::string site;
    EXPECT_EQ(ne->GetNodeSiteName(site), QEL_S_VALUE_NOT_READ);
    EXPECT_EQ(site, "Not read");
    std::string header[10];
    ASSERT_EQ(app->GetModel()->GetHeaderData(QelPrintDefault, header), 0);
    EXPECT_EQ(header[3], "Site Name: Not read");
    ASSERT_NE(view()->Dialog(), nullptr);
    view()->Dialog()->RefreshFromModel();
    EXPECT_EQ(view()->Dialog()->itemText(1574), "Not read");
    CFioFileHeader file(tesk::kNodeFileKind, tesk::kNodeFileFormat);
    ASSERT_TRUE(file.FillFromModel(app->GetModel()));
    EXPECT_EQ(file.Get(CFioFileHeader::kSiteName), "");
    // The items the node gave keep their values.
    std::string name;
    EXPECT_EQ(ne->GetNodeName(name), 0);
    EXPECT_NE(name, "Not read");
    link.node().clearFaults();
}

// A rebuild whose equipment read or unit version read the node refuses keeps the old units and says
// what the node refused and its reason, once, never that the node could not be reached.
TEST_P(RebuildGaps, ARefusedEquipmentOrVersionReadKeepsTheUnitsAndSaysWhatAndWhy) {
    const struct {
        const char* command;
        sim::Fault fault;
        const char* named;
    } refusals[] = {
        {"k:4,20,5", sim::Fault::RefuseFunctional, "\nORVU 19 1: software version (functional error)"},
        {"k:6,2,1,1", sim::Fault::RefuseIllegal, "its equipment structure (illegal command)."},
    };
    const auto units = link.node().units();
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.command);
        link.node().setUnits(units);
        ASSERT_NO_FATAL_FAILURE(ConnectAndChangeUnits());
        said.clear();
        link.node().injectFault(refusal.command, refusal.fault);
        GetParam().run(*app->GetMainFrame());
        QCoreApplication::sendPostedEvents();
        link.node().clearFaults();
        EXPECT_EQ(Records(), records) << "the old units were not kept";
        EXPECT_FALSE(SaidOnce(refusal.named).empty()) << ::testing::PrintToString(said);
        for (const std::string& text : said) {
            EXPECT_EQ(text.find("could not communicate"), std::string::npos) << text;
            EXPECT_EQ(text.find("answer"), std::string::npos) << text;
        }
        app->GetCommCore()->setLogSink(nullptr);
        app.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, RebuildGaps, ::testing::ValuesIn(kRebuildGapRoads),
                         [](const ::testing::TestParamInfo<GapRoad>& i) { return std::string(i.param.name); });

// The same roads on the built-in node with its far node silent: the rebuild names the far end it
// removed from the picture, and why.
class RebuildLosesAFarEnd : public RebuildGaps {
public:
    RebuildLosesAFarEnd() : RebuildGaps("demo") {}
};

TEST_P(RebuildLosesAFarEnd, NamesTheHopAndWhy) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndChangeUnits());
    auto* fem = dynamic_cast<CQelFem*>(&app->GetNodePtr()->GetFEM());
    ASSERT_NE(fem, nullptr);
    ASSERT_NE(fem->GetFarNode(1), nullptr);
    link.farNode(1).injectFault("*", sim::Fault::Silence);
    GetParam().run(*app->GetMainFrame());
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(Records(), records) << "the rebuild did not take the node's units";
    EXPECT_EQ(fem->GetFarNode(1), nullptr);
    const std::string told = SaidOnce("removed from the picture");
    ASSERT_FALSE(told.empty()) << ::testing::PrintToString(said);
    EXPECT_EQ(told.rfind("These far ends were removed from the picture because the far node did not answer:", 0), 0u)
        << told;
    EXPECT_NE(told.find("\nHop 1: "), std::string::npos) << told;
    // The read that failed is listed too, as the connect lists it.
    EXPECT_NE(std::find(lists.begin(), lists.end(), "Equipment/unit type | no answer"), lists.end())
        << ::testing::PrintToString(lists);
    link.farNode(1).clearFaults();
}

INSTANTIATE_TEST_SUITE_P(Roads, RebuildLosesAFarEnd, ::testing::ValuesIn(kRebuildGapRoads),
                         [](const ::testing::TestParamInfo<GapRoad>& i) { return std::string(i.param.name); });

// The built-in node's far node did not answer while the connect read it, its hop up all along: once
// it answers again, the user's Refresh reads it back into the picture.
class FarEndBack : public RebuildFlow {
public:
    FarEndBack() : RebuildFlow("demo") {}
};

TEST_F(FarEndBack, RefreshReadsAFarEndSilentAtTheConnect) {
    link.farNode(1).injectFault("*", sim::Fault::Silence);
    ASSERT_NO_FATAL_FAILURE(ConnectAndChangeUnits(false));
    auto* fem = dynamic_cast<CQelFem*>(&app->GetNodePtr()->GetFEM());
    ASSERT_NE(fem, nullptr);
    ASSERT_EQ(fem->GetFarNode(1), nullptr);
    link.farNode(1).clearFaults();
    app->GetMainFrame()->Execute(32091);
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(fem->GetFarNode(1), nullptr) << ::testing::PrintToString(said);
}

// The user's Refresh asks the node each hop's state to see whether a far end must be read again. A
// state the node did not give (refused for any reason, no number, no answer) is no change: the far
// node stands as last read and the user is told which hop and why. A hop the node says is down is one.
struct HopStateCase {
    const char* name;
    std::function<void(sim::SimNode&)> put;
    bool farKept;
    const char* told;  // the line naming hop 1; null: the hops' states are not named
};

void PrintTo(const HopStateCase& c, std::ostream* os) {
    *os << c.name;
}

class RefreshHopState : public RebuildFlow, public ::testing::WithParamInterface<HopStateCase> {
public:
    RefreshHopState() : RebuildFlow("demo") {}
};

TEST_P(RefreshHopState, AStateTheNodeDidNotGiveKeepsTheFarEndAndIsSaid) {
    const HopStateCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectAndChangeUnits(false));
    auto* fem = dynamic_cast<CQelFem*>(&app->GetNodePtr()->GetFEM());
    ASSERT_NE(fem, nullptr);
    ASSERT_NE(fem->GetFarNode(1), nullptr);
    c.put(link.node());
    app->GetMainFrame()->Execute(32091);
    QCoreApplication::sendPostedEvents();
    link.node().clearFaults();
    EXPECT_EQ(fem->GetFarNode(1) != nullptr, c.farKept) << ::testing::PrintToString(said);
    const std::string told = SaidOnce("did not give the state of these hops");
    if (c.told)
        EXPECT_NE(told.find(std::string("\nHop 1: ") + c.told + "\n"), std::string::npos) << ::testing::PrintToString(said);
    else
        EXPECT_EQ(told, "") << ::testing::PrintToString(said);
}

INSTANTIATE_TEST_SUITE_P(
    Far, RefreshHopState,
    ::testing::Values(HopStateCase{"Up", [](sim::SimNode&) {}, true, nullptr},
                      HopStateCase{"Down", [](sim::SimNode& n) { n.setValue("hop.1.down", "1"); }, false, nullptr},
                      HopStateCase{"RefusedFunctionalError",
                                   [](sim::SimNode& n) { n.injectFault("k:20,4,1", sim::Fault::RefuseFunctional); },
                                   true, "the node refused it (functional error)"},
                      HopStateCase{"RefusedIllegal",
                                   [](sim::SimNode& n) { n.injectFault("k:20,4,1", sim::Fault::RefuseIllegal); },
                                   true, "the node refused it (illegal command)"},
                      HopStateCase{"NoNumber", [](sim::SimNode& n) { n.setValue("k:20,4,1", "up"); }, true,
                                   "the answer could not be read"},
                      HopStateCase{"NotAnswered",
                                   [](sim::SimNode& n) { n.injectFault("k:20,4,1", sim::Fault::Silence); }, true,
                                   "the node does not answer"}),
    [](const ::testing::TestParamInfo<HopStateCase>& i) { return std::string(i.param.name); });

// The roads that build the model anew from the node's units, on the built-in node with a far
// node: the near node and the far node each lost a unit. Afterwards the fault core reads the alarms
// of the far node's units as they are now, and the performance core lists the units as they are now.
class RebuildMakesCoresAnew : public RebuildGaps {
public:
    RebuildMakesCoresAnew() : RebuildGaps("demo") {}
    void SetUp() override {
        RebuildGaps::SetUp();
        tesk::installAlarmWindows();
        tesk::installPmCore();
    }
    // The cores list the far node's last unit (a performance window was opened before); the far node
    // then loses it. Its number.
    void FarNodeLosesAUnit(int& farGone) {
        CFMTCore* fault = tesk::FaultCoreOf(app->GetFaultCore());
        ASSERT_NE(fault, nullptr);
        const std::vector<int> farBefore = fault->GetFarEndUnits(0);
        auto farUnits = link.farNode(1).units();
        ASSERT_GT(farUnits.size(), 1u);
        CPMCore* pmBefore = tesk::AppPmCore();
        ASSERT_NE(pmBefore, nullptr);
        ASSERT_TRUE(tesk::RunPmDatabase(*pmBefore, false, nullptr));
        std::vector<int> listedBefore;
        pmBefore->GetUnits(listedBefore);
        ASSERT_NE(std::find(listedBefore.begin(), listedBefore.end(), 1000 + farUnits.back().feNumber),
                  listedBefore.end())
            << ::testing::PrintToString(listedBefore);
        farGone = farUnits.back().feNumber;
        ASSERT_NE(std::find(farBefore.begin(), farBefore.end(), farGone), farBefore.end());
        farUnits.pop_back();
        link.farNode(1).setUnits(farUnits);
    }
    // The fault core reads the alarms of the far node's units as they are now, and the performance
    // core lists them as they are now.
    void ExpectCoresWithout(int farGone) {
        CFMTCore* fault = tesk::FaultCoreOf(app->GetFaultCore());
        ASSERT_NE(fault, nullptr);
        const std::vector<int> farNow = fault->GetFarEndUnits(0);
        EXPECT_EQ(std::find(farNow.begin(), farNow.end(), farGone), farNow.end())
            << "the fault core still reads the far unit the node no longer has: " << ::testing::PrintToString(farNow);
        EXPECT_FALSE(farNow.empty());
        CPMCore* pm = tesk::AppPmCore();
        ASSERT_NE(pm, nullptr);
        // As a performance window brings its database up to date before it lists anything.
        if (!pm->IsDbCreated() || pm->IsEquipmentChanged())
            ASSERT_TRUE(tesk::RunPmDatabase(*pm, pm->IsDbCreated(), nullptr));
        std::vector<int> listed;
        pm->GetUnits(listed);
        EXPECT_FALSE(listed.empty());
        EXPECT_EQ(std::find(listed.begin(), listed.end(), 1000 + farGone), listed.end())
            << ::testing::PrintToString(listed);
    }
};

TEST_P(RebuildMakesCoresAnew, ThePmAndAlarmCoresSeeTheNewUnits) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndChangeUnits());
    int farGone = 0;
    ASSERT_NO_FATAL_FAILURE(FarNodeLosesAUnit(farGone));
    GetParam().run(*app->GetMainFrame());
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(Records(), records) << "the rebuild did not take the node's units";
    ExpectCoresWithout(farGone);
}

// The commissioning wizard's bus scan reads the node's units at each tick: a far unit gone during a
// scan that found nothing is gone from the cores after Next too.
TEST_F(RebuildMakesCoresAnew, ABusScanThatFoundNothingStillMakesTheCoresAnewOnNext) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndChangeUnits());
    int farGone = 0;
    bool scanned = false;
    tesktest::ModalWatch<CCwzPropertySheet> wizard([&](CCwzPropertySheet& s) {
        tesktest::actAndClose(s, [&] {
            s.pressButton(fw::IdWizNext);  // the node is read: the cores follow it
            CCwzPage015* scan = s.BusScan();
            ASSERT_EQ(s.activePage(), scan);
            int empty = -1;
            for (int i = 0; i < scan->Buses().Count() && empty < 0; ++i)
                if (scan->Buses()[i].listed && !scan->Buses()[i].present) empty = i;
            ASSERT_GE(empty, 0);
            ASSERT_NO_FATAL_FAILURE(FarNodeLosesAUnit(farGone));
            scan->control<QCheckBox>(CCwzPage015::kBoxes[empty])->click();
            scan->startTimer = [](unsigned id, int) { return id; };
            scan->control<QPushButton>(CCwzPage015::kStart)->click();
            ASSERT_TRUE(scan->Scanning());
            scan->control<QPushButton>(CCwzPage015::kStart)->click();  // Cancel: nothing found
            ASSERT_FALSE(scan->Scanning());
            ASSERT_FALSE(scan->Buses()[empty].present);
            scanned = s.pressButton(fw::IdWizNext) && s.activePage() != scan;
            s.pressButton(fw::IdCancel);
        });
    });
    app->GetMainFrame()->runCommand(32089);
    ASSERT_EQ(wizard.count(), 1);
    ASSERT_TRUE(scanned);
    QCoreApplication::sendPostedEvents();
    ExpectCoresWithout(farGone);
}

INSTANTIATE_TEST_SUITE_P(Roads, RebuildMakesCoresAnew, ::testing::ValuesIn(kRebuildGapRoads),
                         [](const ::testing::TestParamInfo<GapRoad>& i) { return std::string(i.param.name); });

// Far-end management off: Refresh after the near node lost a unit remakes no core, and the alarm and
// performance cores still see the node's units as they are now.
class NearOnlyRebuild : public RebuildFlow {
public:
    NearOnlyRebuild() : RebuildFlow("demo") { farEndManagement = false; }
    void SetUp() override {
        RebuildFlow::SetUp();
        tesk::installAlarmWindows();
        tesk::installPmCore();
    }
};

TEST_F(NearOnlyRebuild, ThePmAndAlarmCoresSeeTheNewUnits) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndChangeUnits(false));
    ASSERT_FALSE(app->GetNodePtr()->IsFarEndActive());
    // A performance window was opened before: the core's database lists the unit about to go.
    CPMCore* pmBefore = tesk::AppPmCore();
    ASSERT_NE(pmBefore, nullptr);
    ASSERT_TRUE(tesk::RunPmDatabase(*pmBefore, false, nullptr));
    auto units = link.node().units();
    const int gone = units.back().feNumber;
    std::vector<int> listed;
    pmBefore->GetUnits(listed);
    ASSERT_NE(std::find(listed.begin(), listed.end(), gone), listed.end()) << ::testing::PrintToString(listed);
    CFMTCore* fault = tesk::FaultCoreOf(app->GetFaultCore());
    ASSERT_NE(fault, nullptr);
    ASSERT_FALSE(base::failed(fault->ReadFaultStatus()));
    ASSERT_GT(fault->GetUnitCount(), gone);

    units.pop_back();
    link.node().setUnits(units);
    app->GetMainFrame()->Execute(32091);
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(Records(), records) << "the rebuild did not take the node's units";
    fault = tesk::FaultCoreOf(app->GetFaultCore());
    ASSERT_NE(fault, nullptr);
    ASSERT_FALSE(base::failed(fault->ReadFaultStatus()));
    EXPECT_EQ(fault->GetUnitCount(), gone) << "the fault core reads a unit the node no longer has";
    CPMCore* pm = tesk::AppPmCore();
    ASSERT_NE(pm, nullptr);
    // As a performance window brings its database up to date before it lists anything.
    if (!pm->IsDbCreated() || pm->IsEquipmentChanged()) ASSERT_TRUE(tesk::RunPmDatabase(*pm, pm->IsDbCreated(), nullptr));
    listed.clear();
    pm->GetUnits(listed);
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), gone), listed.end()) << ::testing::PrintToString(listed);
}

// A far end that fails while the model is built anew lists what it did not give as the connect
// lists it, with the node's reason: Refresh after the near node's units changed, the far ends' own
// rebuild and the commissioning wizard's read. A hop the near node reports down is no failure.
struct FarRoad {
    const char* name;
    bool unitsChange;
    std::function<void(CapwFrameWnd&, CEqvView&)> run;
};

const FarRoad kFarRoads[] = {
    {"Refresh", true, [](CapwFrameWnd& f, CEqvView&) { f.Execute(32091); }},
    {"FarEndRebuild", false, [](CapwFrameWnd&, CEqvView& v) { v.RefreshFarEndModel(true, true); }},
    // Its first Next reads the node's units and installs them, two rebuilds: the failure is listed once.
    {"CommissioningWizard", true, [](CapwFrameWnd& f, CEqvView&) { kRebuildGapRoads[3].run(f); }},
};

void PrintTo(const FarRoad& r, std::ostream* os) {
    *os << r.name;
}

class RebuildListsFarFailures : public RebuildFlow,
                                public ::testing::WithParamInterface<std::tuple<FarRoad, tesktest::FarCase>> {
public:
    RebuildListsFarFailures() : RebuildFlow("demo") {}
};

TEST_P(RebuildListsFarFailures, AsTheConnectDoes) {
    const auto& [road, fail] = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectAndChangeUnits(road.unitsChange));
    ASSERT_TRUE(app->GetNodePtr()->GetFEM().HasFarNodes());
    lists.clear();
    fail.fault(link.node());
    road.run(*app->GetMainFrame(), *view());
    QCoreApplication::sendPostedEvents();
    if (road.unitsChange) EXPECT_NE(Records(), records) << "the rebuild did not take the node's units";
    EXPECT_EQ(lists, tesktest::ResultListOf(fail));
    EXPECT_EQ(app->GetNodePtr()->GetFEM().HasFarNodes(), fail.farNodeKept);
    link.node().clearFaults();
    link.farNode(1).clearFaults();
}

INSTANTIATE_TEST_SUITE_P(Far, RebuildListsFarFailures,
                         ::testing::Combine(::testing::ValuesIn(kFarRoads),
                                            ::testing::ValuesIn(tesktest::FarEndFailCases())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
