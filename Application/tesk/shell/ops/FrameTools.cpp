/*
 * Connects the main frame's tool commands to functions held in the tool seams. installFrameTools
 * registers an extension that, run for a frame, gives the command ids their actions and enabling
 * rules; a seam-backed tool stays disabled while its seam is empty. Several actions pause the
 * equipment view around the tool they run and resume it afterwards, so those two calls must stay
 * paired. A counter reset goes from ResetPerformanceCounters through its seam to
 * AfterCounterReset, which reports the result and has the counter windows refreshed.
 */
#include "shell/ops/FrameTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "alarms-performance/core/FmtResults.h"
#include "alarms-performance/core/PmResults.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
#include "node-settings/SelectObjDlg.h"
#include "ovra/OvraCore.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/equipment/Composition.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "shell/ops/OpsStrings.h"
#include "shell/options/ManagerOptionsSheet.h"
#include "ui/Help.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace tesk {

// Callers test the result for 0 before loading a string: status -3 gives 271 and a message, while
// status 0 falls to the default and shows nothing.
unsigned AlarmConfigMessage(int status) {
    switch (status) {
        case 1: return 269;
        case -1: return 270;
        case -3: return 271;
        case -10: return 272;
        case -20: return 274;
        default: return 0;
    }
}

// Each family looks at its own capability: type 4 with 73 but not 76 is refused, and so is type 2
// with 76 but not 73. Types outside 2 to 4 are refused whatever the capabilities.
bool SupportsRxLevelMonitoring(int typeNumber, bool capability73, bool capability76) {
    return ((typeNumber == 2 || typeNumber == 3) && capability73) || (typeNumber == 4 && capability76);
}

// Operating mode 2 needs exactly two indoor units, so mode 2 with one unit is refused; in other
// modes the count plays no part.
bool CanCommissionConnected(unsigned operatingMode, int indoorUnits) {
    return operatingMode != 2 || indoorUnits == 2;
}

std::string UserManualPath() {
    return fw::fromQ(help::folder()) + "/Manuals/ZVP/cdconts.html";
}

std::string AlarmHelpPath() {
    return fw::fromQ(help::folder()) + "/AlarmHelp.html";
}

}  // namespace tesk

namespace {

constexpr unsigned kSettingsHelpContext = tesk::help::kNodeSettings;

// Returns false for a missing file or help system and leaves the message to the caller, which
// knows which document was wanted. A filled seam answers alone, before the file is looked for.
bool openDocument(const std::string& path) {
    if (auto& seam = tesk::toolSeams().openDocument) return seam(path);
    // A missing page is the program's to report.
    if (!QFileInfo(fw::toQ(path)).isFile()) return false;
    // Every help page opens in the program's one help window: no desktop browser is needed.
    fw::HelpSystem* help = fw::HelpSystem::installed();
    if (!help) return false;
    // showPage gets a path relative to the help system's folder, so the full path is cut down
    // first: AlarmHelp.html directly in that folder becomes just its file name.
    const QString relative = QDir(help->folder()).relativeFilePath(fw::toQ(path));
    return help->showPage(relative, QStringLiteral("Help"));
}

// The outdoor unit the user picks for a hop tool; null when none.
CQelFe* pickOutdoorUnit(CapwFrameWnd& frame, CTeskApp& app, const std::vector<std::string>& types,
                        unsigned prompt, const std::string& notListed = {},
                        std::function<bool(unsigned)> serves = {}, std::string reason = {}) {
    CSelectObjDlg dlg(&frame, 1);
    dlg.SetTypeFilter(&types);
    if (serves) dlg.SetUnitFilter(std::move(serves), std::move(reason));
    dlg.SetRootNotSelectable(true);
    dlg.SetPrompt(tesk::OpsStr(prompt) + notListed);
    // OK with no unit selected leaves a negative number and counts as a cancel. This test must
    // come before the cast to unsigned below, which would turn -1 into a huge unit number.
    if (dlg.doModal() != fw::IdOk || dlg.m_nSelectedUnit < 0) return nullptr;
    // The node is fetched after the dialog closes, not before it opens, because it may have
    // changed or gone while the user was choosing.
    CQelNe* ne = app.GetNodePtr();
    return ne ? ne->FindFe(static_cast<unsigned>(dlg.m_nSelectedUnit)) : nullptr;
}

std::string waypointOf(CTeskApp& app) {
    COvraCore* link = app.GetCommCore();
    return link ? std::string(link->GetWaypoint()) : std::string();
}

}  // namespace

void CapwFrameWnd::ResetPerformanceCounters(bool ask) {
    const tesk::ToolSeams& seams = tesk::toolSeams();
    // Without a performance core or a reset function the call ends silently, before the user is
    // asked anything.
    if (!m_app.GetPMCore() || !seams.resetAllCounters) return;
    // With ask false both the question and the success message are left out, since ask is also
    // passed on as sayDone; a failure is still reported.
    if (ask && fw::interaction().message(tesk::OpsStr(5718), fw::kOkCancel | fw::kIconExclamation) != fw::IdOk) return;
    tesk::AfterCounterReset(seams.resetAllCounters(), ask, this);
}

namespace tesk {

// Separates an uncertain outcome from a definite one. The uncertain cases are tested first,
// because there the text must not claim that the counters are unchanged. Otherwise a refusal known
// to the fault core supplies the reason, and any other result is explained by its own code.
std::string CounterResetFailureText(long result) {
    // The performance core's refusals carry the fault core's codes.
    static_assert(pm::kRefusedIllegal == fmt::kRefusedIllegal && pm::kRefusedRights == fmt::kRefusedRights &&
                  pm::kRefusedFunctional == fmt::kRefusedFunctional && pm::kNodeBusy == fmt::kNodeBusy);
    // A reset whose answer never came (or whose wait the user cut) may have reached the node.
    if (QelIsUnconfirmedWrite(result) || result == pm::kCancelled) {
        // An empty reason drops the colon as well. A cancelled wait reads "may have been reset or
        // not: cancelled", followed by the sentence about the open windows.
        const std::string why = result == pm::kCancelled ? std::string("cancelled") : QelFailureText(result);
        return "The performance counters may have been reset or not" + (why.empty() ? "" : ": " + why) +
               ". The open Counters and Statistics windows read them again.";
    }
    const std::string text = OpsStr(5725);
    const std::string refusal = fmt::RefusalText(static_cast<base::Result>(result));
    return refusal.empty() ? QelWithReason(text, result) : QelWithRefusal(text, refusal);
}

void AfterCounterReset(long result, bool sayDone, QWidget* parent) {
    // Negative results alone are failures; zero and positive ones count as done and are reported
    // just when sayDone is set.
    if (result < 0)
        fw::interaction().message(CounterResetFailureText(result), fw::kOk | fw::kIconError, 0, parent);
    else if (sayDone)
        fw::interaction().message(OpsStr(5727), fw::kOk, 0, parent);
    CTeskApp* app = AfxGetTeskApp();
    CapwFrameWnd* frame = app ? app->GetMainFrame() : nullptr;
    // The windows are refreshed after a failure too, because an unconfirmed reset may have taken
    // effect and the message promises that they read the counters again.
    if (frame && toolSeams().refreshCounterWindows) toolSeams().refreshCounterWindows(*frame);
}

}  // namespace tesk

namespace tesk {

void installFrameTools() {
    // The handlers are registered on the frame that the extension receives and hold it by
    // reference, so that frame must outlive them. Without an application object no tool is
    // registered.
    shellSeams().frameExtensions.push_back([](CapwFrameWnd& frame) {
        CTeskApp* app = AfxGetTeskApp();
        if (!app) return;
        const ToolSeams& seams = toolSeams();
        // The connection state is read anew at each call, because the handlers are installed once
        // while connections come and go.
        auto state = [app] { return app->GetConnectionState(); };
        // A tool of a later part: its command runs the seam and is live only while the seam is filled.
        // A rule that reads the node's items holds the model lock: a rebuild on a worker replaces them
        // under it, and a check that finds it taken keeps its last answer.
        auto tool = [&frame](int id, const std::function<void()>& run, std::function<bool()> rule,
                             std::function<bool()> filled) {
            // The handler checks the seam again but not the enabling rule, so an action must check
            // for itself whatever it can't do without. The functions are captured by copy because
            // they outlive this helper's arguments.
            frame.onCommand(id, [run, filled] {
                if (filled()) run();
            });
            // The seam is tested first, so a tool with an empty seam never runs its rule or takes
            // the model lock.
            frame.onUpdate(id, [rule, filled](fw::CommandUi& ui) { ui.enable(filled() && rule()); });
        };

        frame.onCommand(32135, [&frame] {
            CManagerOptionsSheet sheet("Manager Options", &frame, 0);
            sheet.setHelpContext(tesk::help::kManagerOptions);
            sheet.DoModal();
        });
        frame.onUpdate(32135, [](fw::CommandUi& ui) { ui.enable(true); });

        frame.onCommand(32226, [] {
            if (!openDocument(UserManualPath())) fw::interaction().message(OpsStr(61489), fw::kIconError);
        });
        frame.onCommand(32225, [] {
            if (!openDocument(AlarmHelpPath())) fw::interaction().message(OpsStr(2802), fw::kIconError);
        });
        frame.onCommand(57667, [] {
            if (fw::HelpSystem* help = fw::HelpSystem::installed()) help->showContents();
        });
        frame.onUpdate(57667, [](fw::CommandUi& ui) { ui.enable(fw::HelpSystem::installed() != nullptr); });

        tool(32215, [&frame] { toolSeams().softwareSettingsDialog(frame); }, [] { return true; },
             [] { return bool(toolSeams().softwareSettingsDialog); });
        tool(32235, [&frame] { toolSeams().factoryDefaultsSheet(frame); }, [state] { return state() == 2; },
             [] { return bool(toolSeams().factoryDefaultsSheet); });
        tool(32236, [&frame] { toolSeams().configurationBackupSheet(frame); }, [state] { return state() == 2; },
             [] { return bool(toolSeams().configurationBackupSheet); });

        tool(32224,
             [&frame, app] {
                 // The dialog is given this list's address, so the list must outlive it; being
                 // static, it is also built just once.
                 static const std::vector<std::string> types = {"ZentriVantor", "KAPU", "Cordane", "PolviVantor"};
                 // Radios whose type or software lacks the monitoring are not offered; the choice says why.
                 auto serves = [app](unsigned fe) {
                     CQelNe* ne = app->GetNodePtr();
                     CQelFe* unit = ne ? ne->FindFe(fe) : nullptr;
                     const CVersionDB db;
                     return unit && SupportsRxLevelMonitoring(
                                        unit->IsA(), db.GetCompatibilityStatus(73, fe, app->GetModel()),
                                        db.GetCompatibilityStatus(76, fe, app->GetModel()));
                 };
                 // The filter is passed as a copy, so serves can still be called on the next line.
                 CQelFe* unit = pickOutdoorUnit(frame, *app, types, 61488, {}, serves, "RX-level monitoring");
                 // The chosen unit is checked once more before the equipment view is paused, so
                 // this return needs no resume.
                 if (!unit || !serves(unit->GetFeNumber())) return;
                 const unsigned fe = unit->GetFeNumber();
                 frame.PauseEquipmentView();
                 toolSeams().rxLevelMonitoring(frame, static_cast<int>(fe));
                 frame.ResumeEquipmentView();
             },
             [state, app] {
                 const CQelQueryLock hold(app->GetModel());
                 CNodeComposition c;
                 return state() == 2 && (c.m_nZentriRadios > 0 || c.m_nPolviRadios > 0);
             },
             [] { return bool(toolSeams().rxLevelMonitoring); });

        tool(32223,
             [&frame, app] {
                 static const std::vector<std::string> types = {"ZentriVantor", "KAPU", "Cordane"};
                 // Radios of the second family are left out of the list: say why, so none seems lost.
                 const std::string notListed = CNodeComposition().m_nPolviRadios > 0
                                                   ? "\n\nPolviVantor radios are not listed: they do not "
                                                     "support the automatic fading margin "
                                                     "measurement."
                                                   : std::string();
                 CQelFe* unit = pickOutdoorUnit(frame, *app, types, 61487, notListed);
                 if (!unit) return;
                 // The type is tested by number here, in addition to the dialog's filter by name.
                 // The view isn't paused yet, so returning leaves nothing to undo.
                 if (unit->IsA() != 2 && unit->IsA() != 3) {
                     fw::interaction().message("This unit does not support the automatic fading margin measurement.");
                     return;
                 }
                 frame.PauseEquipmentView();
                 int first = static_cast<int>(unit->GetFeNumber()), partner = -1;
                 CQelNe* ne = app->GetNodePtr();
                 bool isProtected = false;
                 int secondActive = 0;
                 unsigned a = 0, b = 0;
                 // Starting at -1 makes a node of neither class look like a failed query, so the
                 // chosen unit is then measured alone.
                 long r = -1;
                 if (auto* pelta = dynamic_cast<CQelPeltaNe*>(ne))
                     r = pelta->QueryProtectedRadioPairInfo(unit->GetFeNumber(), isProtected, secondActive, a, b);
                 else if (auto* tresk = dynamic_cast<CQelTRESKNe*>(ne))
                     r = tresk->QueryProtectedRadioPairInfo(unit->GetFeNumber(), isProtected, secondActive, a, b);
                 // The pair counts just when the query succeeded and reports protection. If unit 3
                 // is picked and the pair comes back as 2 and 3, first becomes 2 and partner 3; an
                 // unprotected unit 3 stays first with partner -1.
                 if (r >= 0 && isProtected) {
                     first = static_cast<int>(a);
                     partner = static_cast<int>(b);
                 }
                 const bool farEnd = ne && ne->GetFEM().HasFarNodes();
                 toolSeams().fadingMargin(frame, first, partner, farEnd);
                 frame.ResumeEquipmentView();
             },
             [state, app] {
                 const CQelQueryLock hold(app->GetModel());
                 return state() == 2 && CNodeComposition().m_nZentriRadios > 0;
             },
             [] { return bool(toolSeams().fadingMargin); });

        tool(32228,
             [&frame, app] {
                 std::string type;
                 // The shared pointer keeps the node alive while its type is read. Without a node
                 // the type stays empty, and the wizard is started all the same.
                 if (const std::shared_ptr<CQelNe> ne = app->GetNode()) ne->GetNodeType(type);
                 const std::string waypoint = waypointOf(*app);
                 frame.PauseEquipmentView();
                 toolSeams().testWizard(waypoint, type);
                 frame.ResumeEquipmentView();
             },
             [state] { return state() == 2; }, [] { return bool(toolSeams().testWizard); });

        // Two commands share one action: 32230 runs mode 0 and 32231 mode 1. The mode is captured
        // by value because the handlers run long after the loop has ended.
        for (int mode : {0, 1}) {
            tool(mode == 0 ? 32230 : 32231,
                 [&frame, app, mode] {
                     const std::string waypoint = waypointOf(*app);
                     frame.PauseEquipmentView();
                     const int status = toolSeams().configAlarms(waypoint, mode, -1, 1);
                     // The view resumes before the message box opens, so it isn't held up until
                     // the user closes the box.
                     frame.ResumeEquipmentView();
                     if (const unsigned text = AlarmConfigMessage(status))
                         fw::interaction().message(OpsStr(text), fw::kIconExclamation, kSettingsHelpContext);
                 },
                 [state] { return state() == 2; }, [] { return bool(toolSeams().configAlarms); });
        }

        tool(32232,
             [&frame] {
                 // Asking comes first, so an answer other than Yes leaves the earlier status bar
                 // text in place.
                 if (fw::interaction().message(OpsStr(61490), fw::kYesNo | fw::kIconExclamation) != fw::IdYes) return;
                 // An earlier clear's word must not stand for this one.
                 UnsayInStatusBar(&frame, kHistoryCleared);
                 long r = 0;
                 std::string notCleared;
                 {
                     // The inner block ends the wait cursor before a message box can appear. Any
                     // nonzero result counts as a failure here, unlike the counter reset, where
                     // negative ones alone do.
                     fw::WaitCursor wait;
                     r = toolSeams().clearAlarmHistory(notCleared);
                 }
                 if (r != 0)
                     fw::interaction().message(HistoryNotClearedText(r, notCleared), fw::kIconError);
                 else
                     SayInStatusBar(&frame, kHistoryCleared);
             },
             [state] { return state() == 2 && toolSeams().canClearAlarmHistory && toolSeams().canClearAlarmHistory(); },
             [] { return bool(toolSeams().clearAlarmHistory); });

        tool(32208,
             [&frame] {
                 // The counter windows are refreshed just when the dialog returns true and a
                 // refresh function is present.
                 if (toolSeams().resetUnitsDialog(frame) && toolSeams().refreshCounterWindows)
                     toolSeams().refreshCounterWindows(frame);
             },
             [state] { return state() != 1; }, [] { return bool(toolSeams().resetUnitsDialog); });

        tool(32210, [&frame] { toolSeams().faultSettingsSheet(frame); },
             [state, app] {
                 // A connected node enables the tool at once, without the lock. In state 1 at
                 // least one auxiliary unit is needed, and in any other state the tool stays
                 // disabled.
                 if (state() == 2) return true;
                 const CQelQueryLock hold(app->GetModel());
                 return state() == 1 && CNodeComposition().m_nAuxUnits > 0;
             },
             [] { return bool(toolSeams().faultSettingsSheet); });

        tool(32221, [&frame] { toolSeams().auxPppSheet(frame); },
             [app] {
                 const CQelQueryLock hold(app->GetModel());
                 const std::shared_ptr<CQelNe> ne = app->GetNode();
                 std::string type;
                 // A failed read disables the tool, and so does any type text that isn't exactly
                 // this one. The connection state isn't consulted.
                 return ne && ne->GetNodeType(type) >= 0 && type == "Vantor 19";
             },
             [] { return bool(toolSeams().auxPppSheet); });

        tool(32089,
             [&frame, app] {
                 const int s = app->GetConnectionState();
                 if (s == 2) {
                     unsigned mode = 0;
                     // Without a model the mode stays 0, which CanCommissionConnected accepts for
                     // any number of indoor units.
                     if (CQel* model = app->GetModel()) model->QueryOperatingMode(mode);
                     if (!CanCommissionConnected(mode, CNodeComposition().m_nIndoorUnits)) {
                         fw::interaction().message(OpsStr(61451), fw::kIconError);
                         frame.ResumeEquipmentView();
                         return;
                     }
                 }
                 // States other than 1 and 2 stop here, before the view is paused. The wizard then
                 // gets 5 for a connected node and 4 for state 1.
                 if (s != 1 && s != 2) return;
                 frame.PauseEquipmentView();
                 toolSeams().commissioningWizard(frame, s == 2 ? 5 : 4);
                 frame.ResumeEquipmentView();
             },
             [state, app] {
                 // With nothing open the wizard has neither a file nor a node to work on.
                 if (state() == 0) return false;
                 if (state() != 2) return true;
                 // The port starts at -1, so without a node it can't equal 1, and the full-support
                 // setting alone decides.
                 int port = -1;
                 const CQelQueryLock hold(app->GetModel());
                 if (const std::shared_ptr<CQelNe> ne = app->GetNode()) ne->GetNodeCommunicationPort(port);
                 const CRegistryInfo* s = app->GetRegistryInfo();
                 return port == 1 || (s && s->m_bFemFullSupport);
             },
             [] { return bool(toolSeams().commissioningWizard); });

        // This uses the same wizard function as the command above, but with 6, and is enabled in
        // state 1 alone.
        tool(32189, [&frame] { toolSeams().commissioningWizard(frame, 6); }, [state] { return state() == 1; },
             [] { return bool(toolSeams().commissioningWizard); });

        tool(32214,
             [&frame] {
                 frame.PauseEquipmentView();
                 toolSeams().commissioningReport(frame);
                 frame.ResumeEquipmentView();
             },
             [state] { return state() == 2; }, [] { return bool(toolSeams().commissioningReport); });
        (void)seams;
    });
}

}  // namespace tesk
