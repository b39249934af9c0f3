/*
 * Gives the AUX pages null-tolerant access to the node and its auxiliary contexts, and a common
 * way to run an actor and report what failed. The accessors look the model up anew at each call
 * and keep no pointer. RunActor shows a result list for failures, and TellCancelledSend covers the
 * cancelled send for which no list appeared. ItemUndo holds item values for a page's Cancel.
 */
#include "cross-connections/AuxPagesCommon.h"

#include <cstdio>

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/equipment/Composition.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Interaction.h"

namespace tesk::aux {

CQelNe* Ne() {
    CQel* model = cfgPageEnvironment().Model();
    return model ? model->GetNodePtr() : nullptr;
}

// Null without a model or a node, or when the context is of another class; callers have to test
// for it.
CQelAuxCCContext* CCContext() {
    CQelNe* ne = Ne();
    return ne ? dynamic_cast<CQelAuxCCContext*>(ne->GetAuxCrossConnectionContext()) : nullptr;
}

CQelAuxFaultContext* FaultContext() {
    CQelNe* ne = Ne();
    return ne ? dynamic_cast<CQelAuxFaultContext*>(ne->GetAuxFaultContext()) : nullptr;
}

bool Connected() { return cfgPageEnvironment().ConnectionState() == 2; }

// A failed mode query counts as no protected pair.
bool ProtectedPairMode() {
    CQelNe* ne = Ne();
    unsigned mode = 0;
    return ne && ne->QueryOperatingMode(mode) >= 0 && mode == 2 && CNodeComposition().m_nIndoorUnits > 1;
}

std::string UnitTitle(CQelFe* fe) {
    if (!fe) return {};
    std::string type, slotName;
    fe->GetFeType(type);
    if (ProtectedPairMode()) {
        BYTE slot = 0;
        fe->GetFeSlotByte(slot);
        // Partner slots share a number, so units in slots 18 and 34 are both titled SLOT2. Slots
        // other than these four give 1.
        const int n = (slot == 18 || slot == 34) ? 2 : (slot == 19 || slot == 35) ? 3 : 1;
        return "SLOT" + std::to_string(n) + ":" + type;
    }
    fe->GetFeSlotname(slotName);
    return slotName + ": " + type;
}

std::string UnitCaption(CQelFe* fe, bool isProtected) {
    const std::string title = UnitTitle(fe);
    if (!ProtectedPairMode()) return title;
    return title + (isProtected ? "\n(protected)" : "\n(not protected)");
}

// A null actor fails before a runner is made. The list is shown for a real error, or for a cancel
// that left failed items in either actor; a plain cancel passes silently.
long RunActor(CQelProgressActor* actor, int captionId, bool canCancel, bool send, CPrgsCfgActor* pageActor,
              QWidget* parent) {
    if (!actor) return QEL_E_FAIL;
    CPrgs runner(captionId, !canCancel, parent);
    runner.SetActor(actor);
    runner.StopOnSilence();
    const long r = send ? runner.Send() : runner.Refresh();
    // A cancelled wait is listed too when it cut the run's (or the page's) reads or writes short.
    const bool failed = (r < 0 && r != RESULT_CANCELLED) ||
                        (r == RESULT_CANCELLED && (actor->GetCountOfFailedItems() > 0 ||
                                                   (pageActor && pageActor->GetCountOfFailedItems() > 0)));
    if (failed) {
        CPrgsResultDlg dlg(actor, parent);
        dlg.Show(32515, 0);
    }
    return r;
}

void TellCancelledSend(long result, CQelProgressActor* actor, CPrgsCfgActor* pageActor, const std::string& what,
                       QWidget* parent) {
    // Stays quiet if either actor has failed items, since RunActor has then shown its list.
    if (result != RESULT_CANCELLED || (actor && actor->GetCountOfFailedItems() > 0) ||
        (pageActor && pageActor->GetCountOfFailedItems() > 0))
        return;
    fw::interaction().message("Sending " + what + " to the node was cancelled: the connections not sent yet did not "
                              "reach the node.",
                              fw::kOk | fw::kIconInformation, 0, parent);
}

// The first record of an item wins, so taking it again after an edit does not replace the original
// value. The pointer is not owned: the item must live until Restore.
void ItemUndo::Take(CCfgObject* item) {
    if (!item) return;
    for (const Entry& e : m_entries)
        if (e.item == item) return;
    std::string value;
    item->GetValueAsString(value);
    m_entries.push_back({item, value, item->GetStatusBits()});
}

void ItemUndo::Restore() {
    for (const Entry& e : m_entries) {
        std::string now;
        // The value is set only if it differs. The status bits follow, so that they end as
        // recorded whatever setting the value did to them.
        if (e.item->GetValueAsString(now) != e.value) e.item->SetValueFromString(e.value);
        e.item->SetStatusBits(e.status);
    }
}

}  // namespace tesk::aux
