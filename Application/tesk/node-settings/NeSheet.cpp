/*
 * Decides and carries out what must happen once the node's settings sheet has closed.
 * CProtectionEQChecker compares the live protection items with the values it remembered, and
 * RunNeSheetFollowUp turns that, together with the user's reset request, into one of two paths. A
 * reset asked for while connected restarts a unit and then re-scans the equipment or re-senses the
 * protection; otherwise a changed item leads to a re-sense alone. Remember must run before the
 * sheet edits the items, or there is nothing sensible to compare with. The small functions without
 * side effects hold the choices of re-scan, target unit and captions.
 */
#include "node-settings/NeSheet.h"

#include <memory>
#include <new>

#include "CfgItems/CfgList.h"
#include "CfgItems/QelResults.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/BinderPage.h"
#include "node-settings/CallActor.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/RestartPages.h"
#include "shell/equipment/Composition.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/WaitActors.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;
using tesk::Ne;

namespace {
constexpr int kResetWaitMs = 45000;

void OutOfMemory() {
    fw::interaction().message(tesk::NsString(tesk::IDS_NS_OUT_OF_MEMORY), fw::kOk | fw::kIconError, 0,
                              cfgPageEnvironment().MainWindow());
}

// Protection re-sense: the equipment and the method, each from the node or from the model alone. The
// node is read on a worker behind a progress window, whose Cancel ends a wait on a silent node; the
// user is told when the node did not give them.
void ReSenseProtection(bool equipmentFromNode, bool methodFromNode) {
    auto& env = cfgPageEnvironment();
    CQelNe* ne = Ne();
    if (!ne) return;
    const auto resense = [&](CQelProgressInfo* progress) {
        int protection = 0, method = 0, primary = 0;
        const long eq = ne->ReSenseProtectionEQ(protection, equipmentFromNode,
                                                equipmentFromNode ? env.Link() : nullptr, progress, false, 0);
        const long how = ne->ReSenseProtectionMethod(method, primary, methodFromNode,
                                                     methodFromNode ? env.Link() : nullptr, progress);
        // Both steps have run by now: a failed equipment step does not stop the method step. Its
        // error is the one returned when both fail.
        return eq < 0 ? eq : how;
    };
    // With nothing to take from the node, or no link, the work runs directly on the calling
    // thread. There is no progress window, and the result is dropped, so no message can follow.
    if (!(equipmentFromNode || methodFromNode) || !env.Link()) {
        resense(nullptr);
        return;
    }
    long r = 0;
    {
        // The inner block destroys the actor and then the runner before the message box below can
        // open. The actor's lambda refers to the runner, so the runner has to be declared first.
        CPrgs runner(false, env.MainWindow());
        CCallActor actor(
            [&] {
                // Taken inside the callable and held until both re-sense steps have returned.
                CQelQueryLock hold(env.Model());
                return resense(&runner.GetDialog());
            },
            "Reading the protection settings...");
        runner.SetActor(&actor);
        runner.StopOnSilence();
        r = runner.Send();
    }
    if (r >= 0) return;
    fw::interaction().message(r == RESULT_CANCELLED
                                  ? "Reading the protection settings from the node was cancelled: the equipment "
                                    "view may show the protection as it was before."
                                  : "The node did not give its protection settings: the equipment view may show "
                                    "the protection as it was before. Refresh reads them again.",
                              fw::kOk | fw::kIconExclamation, 0, env.MainWindow());
}
}  // namespace

namespace tesk {

bool ReScanWanted(unsigned currentMode, unsigned futureMode, unsigned indoorUnits) {
    // For example, 1 to 2 gives true with one unit; 2 to 1 gives true with two units but false
    // with one; 2 to 2 is always false.
    if (currentMode == futureMode) return false;
    return futureMode == 2 || (currentMode == 2 && indoorUnits > 1);
}

std::optional<unsigned> ResetTargetUnit(const std::string& nodeType, bool nodeResets,
                                        std::optional<unsigned> activeIndoorUnit) {
    // Unit 0 is a real target here: the optional holds a value, so the caller's test for "no
    // target" does not catch it.
    if (nodeType == "Vantor 19" && nodeResets) return 0u;
    return activeIndoorUnit;
}

std::string FormatSlotLabel(unsigned slotByte, const std::string& type) {
    // Slot byte 35 with type "TV" gives "SLOT3:TV". A byte outside the four listed ones falls into
    // slot 1.
    const int slot = (slotByte == 18 || slotByte == 34) ? 2 : (slotByte == 19 || slotByte == 35) ? 3 : 1;
    return "SLOT" + std::to_string(slot) + ":" + type;
}

std::string UnitSheetTitle(unsigned unit, const std::string& type) {
    CQelNe* ne = Ne();
    if (!ne) return type + " Settings";
    const auto two = [](const std::string& a, const std::string& b) { return a + " Settings - " + b; };
    const auto three = [](const std::string& a, const std::string& b, const std::string& c) {
        return a + " Settings - " + b + ", " + c;
    };
    // For the node itself the type passed in is not used: the caption takes the node's own name
    // and type.
    if (unit == 0) {
        std::string name, nodeType;
        ne->GetNodeName(name);
        ne->GetNodeType(nodeType);
        return two(name, nodeType);
    }
    std::string name, slot;
    // Unit 999 is not looked up, so its name and slot stay empty in the caption.
    if (unit != 999) {
        ne->GetFeName(unit, name);
        ne->GetFeSlotname(unit, slot);
    }
    if (type == "TV") return three(type, slot, name);
    if (type == "AUX" || type == "TORM") {
        // In mode 2 with more than one indoor unit the slot label replaces slot name and unit
        // name: type "AUX" with slot byte 18 gives "AUX Settings - SLOT2:AUX". If the unit is not
        // found or its slot byte cannot be read, the three-part caption is used instead.
        BYTE slotByte = 0;
        CQelFe* fe = ne->FindFe(unit);
        if (fe && OperatingMode() == 2 && CNodeComposition(ne).m_nIndoorUnits > 1 && fe->GetFeSlotByte(slotByte) >= 0)
            return two(type, FormatSlotLabel(slotByte, type));
        return three(type, slot, name);
    }
    return two(type, name);
}

AutoRefreshPause::AutoRefreshPause() {
    cfgPageEnvironment().SuspendAutoRefresh();
}

// No earlier poller state is kept: the end of the pause applies the refresh settings again.
AutoRefreshPause::~AutoRefreshPause() {
    cfgPageEnvironment().ApplyRefreshSettings();
}

void RunNeSheetFollowUp(CProtectionEQChecker& checker, bool methodFromNode) {
    auto& env = cfgPageEnvironment();
    CQelNe* ne = Ne();
    if (!ne) return;
    // A reset asked for without a connection falls through to the change check below. Once inside,
    // every path returns, so the two follow-ups never both run.
    if (checker.IsResetRequested() && env.ConnectionState() == 2) {
        unsigned cur = 0, fut = 0;
        ne->QueryOperatingMode(cur);
        ne->QueryOperatingModeFut(fut);
        // Has to be settled before the restart: ReScanWanted compares the current with the future
        // mode and answers false as soon as they are equal.
        const bool reScan = ReScanWanted(cur, fut, CNodeComposition(ne).m_nIndoorUnits);
        std::string type;
        ne->GetNodeType(type);
        std::optional<unsigned> active;
        BYTE slot = 0;
        // Slot byte 0 is the node's own: a node that reports it has no active indoor unit.
        if (ne->QueryActiveIUSlotByte(slot) >= 0 && slot != 0)
            if (CQelFe* fe = ne->FindFe(slot); fe && fe != ne) active = fe->GetFeNumber();
        const std::optional<unsigned> target = ResetTargetUnit(type, HasFeature(26, 0), active);
        if (!target) {
            // The user agreed to a reset: say why none happens.
            fw::interaction().message(NsString(IDS_NS_RESET_NO_TARGET), fw::kOk | fw::kIconExclamation, 0,
                                      env.MainWindow());
            return;
        }
        std::unique_ptr<CCfgVoid> item;
        // Done before the poller is paused and the restart begins, so running out of memory leaves
        // nothing to undo.
        try {
            item = std::make_unique<CCfgVoid>(kResetDefinition, ne);
        } catch (const std::bad_alloc&) {
            OutOfMemory();
            return;
        }
        item->SetPropertyBits(item->GetPropertyBits() | 0x8000);  // the node never answers a reset
        // Lives until the branch returns, so the poller stays paused through the restart, its
        // messages, the re-scan and the re-sense.
        const AutoRefreshPause pause;
        // A re-scan that goes back to the old units must find the unsent alarm and AUX edits where they were.
        const long r = RunUnitRestart(*target, item.get(), IDS_NS_RESETTING, 122, kResetWaitMs, nullptr,
                                      env.MainWindow(), reScan ? kRestartCallerReadsProtection : 0u);
        if (r == kUnitRestartNotStarted) {
            // The user kept a window open: the reset the change needs is still to be made.
            fw::interaction().message("The unit was not reset: a window was kept open. The change takes effect "
                                      "when the unit is reset.",
                                      fw::kOk | fw::kIconExclamation, 0, env.MainWindow());
            return;
        }
        if (r == kUnitRestartDeclined) {
            fw::interaction().message("The change takes effect when the unit is reset.",
                                      fw::kOk | fw::kIconExclamation, 0, env.MainWindow());
            return;
        }
        bool reScanned = false;
        // Reached after a failed restart too: only "not started" and "declined" have returned by
        // now. The views below are updated only when the restart succeeded.
        if (reScan) {
            fw::WaitCursor wait;
            reScanned = env.RefreshEquipment();
        }
        if (r >= 0) {
            // A successful re-scan takes the place of the re-sense. When none was wanted, or it
            // failed, equipment and method are both read from the node.
            if (!reScanned) ReSenseProtection(true, true);
            env.RefreshFarEndAfterReset(reScan);
            env.UpdateEquipmentView();
        }
        return;
    }
    if (checker.IsChanged()) {
        // A node file is never read: its protection items are what the file holds.
        ReSenseProtection(false, methodFromNode && env.ConnectionState() == 2);
        env.UpdateEquipmentView();
        env.ResyncCoresAfterRestart();
    }
}

}  // namespace tesk

// ---- protection items

CProtectionEQChecker::CProtectionEQChecker(int) {
    // The items are looked up once and kept as plain pointers that the checker never deletes, so
    // they must stay alive as long as it is used. An item that is absent or not a CCfgList leaves
    // a null pointer.
    if (CQelNe* ne = Ne())
        for (std::size_t i = 0; i < m_items.size(); ++i)
            m_items[i] = dynamic_cast<CCfgList*>(ne->SeekCfgObject(0, kItems[i], kSubBlock, static_cast<unsigned>(-1)));
}

std::array<int, 4> CProtectionEQChecker::Current() const {
    std::array<int, 4> now{};
    // A null item counts as kMissing, so an item absent both times compares as unchanged.
    for (std::size_t i = 0; i < m_items.size(); ++i) now[i] = m_items[i] ? m_items[i]->GetFenkAttr() : kMissing;
    return now;
}

void CProtectionEQChecker::Remember() {
    // Until this runs the remembered values are all kMissing, and any item with another value
    // makes IsChanged true.
    m_remembered = Current();
}

bool CProtectionEQChecker::IsChanged() const {
    return Current() != m_remembered;
}

bool CProtectionEQChecker::Differs(int equipment, int method, int primaryOu, int stationType) const {
    // The order must be that of kItems, with the station type first although it is the last
    // parameter. With {0, 1, 1, 0} remembered, Differs(-1, 2, -1, -1) compares only the method, 2
    // against 1, and returns true.
    const int given[4] = {stationType, equipment, method, primaryOu};
    for (std::size_t i = 0; i < 4; ++i)
        if (given[i] != -1 && given[i] != m_remembered[i]) return true;
    return false;
}
