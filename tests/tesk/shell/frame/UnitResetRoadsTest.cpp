// Every road that resets a unit asks the same questions before the node gets the reset: of the unsent
// edits a changed protection builds anew (alarm settings, AUX cross-connections; No keeps them), and a
// node window's own (kept open, it stops the reset). With nothing pending none is asked and the node
// gets the reset once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CfgItems/CfgVoid.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "commissioning/CwzSheet.h"
#include "node-settings/NeSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/RestartPages.h"
#include "node-settings/SelectObjDlg.h"
#include "shell/app/ShellSeams.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/SendFileToNode.h"
#include "shell/progress/WaitActors.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/UnsentAlarmSetting.h"

namespace {

// Runs four ways of resetting a unit against four kinds of pending work, 16 cases in all, on a
// simulated node. Each case connects, prepares its pending work, installs a message handler that
// records and answers the questions, clears the node's record of commands and then runs its road.
// The verdict comes from two sides: which questions the handler saw, and how many reset commands
// the node received. The order matters, because the handler and the cleared record must be in
// place before the road runs, or traffic from the connect would be counted with it.
constexpr const char* kUrrUnsentQuestion = "have not reached the node";
// Compared as a whole text by the message handler, whereas the unsent question above is looked for
// as a part of a longer message that also names the edits.
constexpr const char* kUrrWindowQuestion = "The test window holds changes. Close it?";
constexpr int kUrrTestWindow = 15;

// A node window that asks before it goes; No keeps it open.
class UrrAskingDoc : public CapwDocument {
public:
    bool SaveModified() override {
        return fw::interaction().message(kUrrWindowQuestion, fw::kYesNo | fw::kIconQuestion) == fw::IdYes;
    }
};

// The using declarations open the constructors and the reset step to the test, so the road can run
// that step alone without going through a file transfer.
class UrrFileRun : public CSendFileToNodeRun {
public:
    using CSendFileToNodeRun::CSendFileToNodeRun;
    using CSendFileToNodeRun::ResetActiveUnit;
};

struct UrrRoad {
    const char* name;
    std::function<void(CapwFrameWnd&, CTeskApp&)> run;
};

const UrrRoad kUrrRoads[] = {
    // The settings pages' hardware reset and factory defaults.
    {"SettingsPage",
     [](CapwFrameWnd& f, CTeskApp& app) {
         CCfgVoid reset(kResetDefinition, app.GetNodePtr());
         reset.SetPropertyBit_ReturnsAlwaysError();
         tesk::RunUnitRestart(1, &reset, tesk::IDS_NS_RESETTING, 122, tesk::kUnitRestartWaitMs, nullptr, &f);
     }},
    // The reset the user agreed to on the node's sheet, for a protection change.
    {"ProtectionChange",
     [](CapwFrameWnd&, CTeskApp&) {
         CProtectionEQChecker checker(0);
         checker.Remember();
         // The user's agreement is set directly on the checker, so the follow-up runs without the
         // sheet being shown.
         checker.SetResetRequested(true);
         tesk::RunNeSheetFollowUp(checker);
     }},
    // Send Node File: the node takes the file's protection mode with the reset of its active indoor unit.
    {"NodeFile",
     [](CapwFrameWnd& f, CTeskApp& app) {
         UrrFileRun run(&f, app);
         run.ResetActiveUnit();
     }},
    // The commissioning wizard's list of units to reset after its send.
    {"WizardList",
     [](CapwFrameWnd& f, CTeskApp&) {
         // The watch has to exist before Run, since its callback works on the sheet while Run is
         // under way. The callback lists unit 1, resets the listed units and then presses Cancel
         // so that Run returns.
         tesktest::ModalWatch<CCwzPropertySheet> watch([](CCwzPropertySheet& s) {
             s.resetNeeded = true;
             s.AddCommandItem(1);
             s.ResetListedUnits();
             s.pressButton(fw::IdCancel);
         });
         CCwzPropertySheet sheet(5, &f);
         sheet.Run();
         // Without this check a sheet that never reached the callback would pass the cases that
         // expect no reset.
         EXPECT_EQ(watch.count(), 1);
     }},
};

enum class UrrPending { AlarmSettingUnsent, AuxConnectionUnsent, WindowKeptOpen, Nothing };

struct UrrCase {
    UrrRoad road;
    UrrPending pending;
};

const char* urrPendingName(UrrPending p) {
    switch (p) {
        case UrrPending::AlarmSettingUnsent:
            return "AlarmSettingUnsent";
        case UrrPending::AuxConnectionUnsent:
            return "AuxConnectionUnsent";
        case UrrPending::WindowKeptOpen:
            return "WindowKeptOpen";
        case UrrPending::Nothing:
            return "NothingPending";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "";
}

// Found by GoogleTest through the argument's namespace, so a failing case is shown by its road and
// pending work instead of as raw bytes of the struct.
void PrintTo(const UrrCase& c, std::ostream* os) {
    *os << c.road.name << " with " << urrPendingName(c.pending);
}

class UnitResetRoads : public tesktest::ConnectFlow, public ::testing::WithParamInterface<UrrCase> {
public:
    UnitResetRoads() : ConnectFlow("pelta_aux") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installNodeOperations();
        tesk::installEquipmentWindow();
        tesk::installNodeSettings();
        tesk::installCommissioningWizard();
        // The window kind must be registered here, before the test opens it by the same number.
        // Its document asks the question on closing; its view is an empty widget.
        tesk::WindowClasses asking;
        asking.document = [] { return std::make_unique<UrrAskingDoc>(); };
        asking.view = [](CapwDocument&) { return new QWidget; };
        tesk::shellSeams().windows[kUrrTestWindow] = asking;
    }
    // Counts exact matches of the reset command since the last clearReceived. The list is kept in
    // a local so that both iterators belong to one vector.
    std::size_t Resets() {
        const std::vector<std::string> got = link.node().received();
        return static_cast<std::size_t>(std::count(got.begin(), got.end(), std::string("m:11,2")));
    }
    // Looks for the text as a part of any unsent edit's name. The lock object lives until the
    // return, so it spans the reading of the model.
    bool Holds(const std::string& named) {
        CQelQueryLock hold(app->GetModel());
        std::vector<std::string> names;
        app->GetNodePtr()->UnsentEdits(&names);
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return n.find(named) != std::string::npos; });
    }
};

TEST_P(UnitResetRoads, AskTheQuestionsOfEveryResetBeforeTheNodeGetsIt) {
    const UrrCase& c = GetParam();
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    CapwFrameWnd& frame = *app->GetMainFrame();
    frame.OpenEquipmentView();
    // Text that identifies the prepared edit. It must turn up in the question and, after the No,
    // still among the node's unsent edits; it stays empty in the cases without an edit.
    std::string named;
    if (c.pending == UrrPending::AlarmSettingUnsent) ASSERT_TRUE(tesktest::MarkAnAlarmSettingUnsent(*app, named));
    if (c.pending == UrrPending::AuxConnectionUnsent) {
        auto* aux = dynamic_cast<CQelAuxCCContext*>(app->GetNodePtr()->GetAuxCrossConnectionContext());
        ASSERT_NE(aux, nullptr);
        ASSERT_EQ(aux->AddPICrossConnection(0x11, 2, 5), 0);
        named = "PI-bit cross-connections";
    }
    if (c.pending == UrrPending::WindowKeptOpen) {
        frame.OpenKind(kUrrTestWindow, 8315);
        ASSERT_NE(frame.GetViewSlot(kUrrTestWindow), nullptr);
    }
    std::vector<std::string> unsentAsked, windowAsked, said;
    // Answers No to the two questions under test and agrees to everything else: Yes to a yes/no
    // question, OK otherwise, so a road's own confirmation does not stop it early. The int casts
    // give all returns one type, which the lambda's deduced return type needs.
    ui.onMessage([&](const fw::MessageRequest& r) {
        said.push_back(r.text);
        if (r.text.find(kUrrUnsentQuestion) != std::string::npos) {
            unsentAsked.push_back(r.text);
            return int(fw::IdNo);
        }
        if (r.text == kUrrWindowQuestion) {
            windowAsked.push_back(r.text);
            return int(fw::IdNo);
        }
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
    });
    link.node().clearReceived();
    c.road.run(frame, *app);
    // Delivers what the road left queued before the counts are read.
    QCoreApplication::sendPostedEvents();
    switch (c.pending) {
        case UrrPending::AlarmSettingUnsent:
        case UrrPending::AuxConnectionUnsent:
            // Asserted rather than expected because the next line reads element 0.
            ASSERT_EQ(unsentAsked.size(), 1u) << ::testing::PrintToString(said);
            EXPECT_NE(unsentAsked[0].find(named), std::string::npos) << unsentAsked[0];
            EXPECT_TRUE(Holds(named)) << "the edit is gone";
            EXPECT_EQ(Resets(), 0u) << "the node got the reset";
            break;
        case UrrPending::WindowKeptOpen:
            EXPECT_TRUE(unsentAsked.empty()) << ::testing::PrintToString(unsentAsked);
            EXPECT_EQ(windowAsked.size(), 1u) << ::testing::PrintToString(said);
            EXPECT_NE(frame.GetViewSlot(kUrrTestWindow), nullptr) << "the window was closed";
            EXPECT_EQ(Resets(), 0u) << "the node got the reset";
            break;
        case UrrPending::Nothing:
            EXPECT_TRUE(unsentAsked.empty()) << ::testing::PrintToString(unsentAsked);
            EXPECT_TRUE(windowAsked.empty());
            EXPECT_EQ(Resets(), 1u) << ::testing::PrintToString(said);
            break;
    }
    // Holds for refused resets and for the one that went through: the connection state is the same
    // at the end.
    EXPECT_EQ(app->GetConnectionState(), 2);
}

// Pairs each road with each pending state, road by road, so SettingsPage with its four states
// comes first. Each case holds its own copy of the road.
std::vector<UrrCase> urrCases() {
    std::vector<UrrCase> out;
    for (const UrrRoad& r : kUrrRoads)
        for (UrrPending p : {UrrPending::AlarmSettingUnsent, UrrPending::AuxConnectionUnsent, UrrPending::WindowKeptOpen,
                             UrrPending::Nothing})
            out.push_back({r, p});
    return out;
}

INSTANTIATE_TEST_SUITE_P(RoadsByPending, UnitResetRoads, ::testing::ValuesIn(urrCases()),
                         [](const ::testing::TestParamInfo<UrrCase>& i) {
                             // Gives names such as WizardList_AuxConnectionUnsent. GoogleTest
                             // requires them to be unique and made of letters, digits and
                             // underscores, so a new road's name must keep to that.
                             return std::string(i.param.road.name) + "_" + urrPendingName(i.param.pending);
                         });

}  // namespace
